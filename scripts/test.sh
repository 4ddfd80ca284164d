#!/usr/bin/env bash
# Installs what is missing, builds FELDARIN and runs every test: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, a short fuzzing run and the
# installation checks.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=$(nproc)

echo "== tests"
cmake --preset default -DFELDARIN_BUILD_TESTS=ON -DFELDARIN_BUILD_BENCH=ON
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== tests under ASan + UBSan"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

if [ -f fuzz/run.sh ]; then
  echo "== fuzzing"
  fuzz/run.sh "${FUZZ_SECONDS:-30}"
fi

if [ -f dist/check-install.sh ]; then
  echo "== installation"
  dist/check-install.sh
fi
