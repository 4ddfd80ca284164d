#!/usr/bin/env bash
# Installs what is missing, builds FELDARIN and runs every test: the normal build, the
# AddressSanitizer + UndefinedBehaviorSanitizer build, the clang build (warnings are errors
# there), a short fuzzing run and the installation checks. Outside CI nothing is installed on
# the machine (see dist/check-install.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
jobs=${JOBS:-$(nproc)}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

echo "== formatting"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror

echo "== tests"
cmake --preset default -DFELDARIN_BUILD_TESTS=ON -DFELDARIN_BUILD_BENCH=ON
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" | tee -a "$log"

echo "== tests under ASan + UBSan"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs" | tee -a "$log"

echo "== clang build, warnings as errors"
cmake --preset clang
cmake --build --preset clang -j "$jobs"
ctest --preset clang -j "$jobs" | tee -a "$log"

if [ -f fuzz/run.sh ]; then
  echo "== fuzzing"
  # Seconds per fuzz target; four targets keep the step near half a minute.
  fuzz/run.sh "${FUZZ_SECONDS:-7}"
fi

if [ -f dist/check-install.sh ]; then
  echo "== installation"
  dist/check-install.sh
fi

# All three test runs passed (set -e stops at the first failure): one closing line for them.
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$log" | awk '{n += $1} END {print n + 0}')
echo "tests: $total passed, 0 failed"
