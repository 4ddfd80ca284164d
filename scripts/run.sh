#!/usr/bin/env bash
# Installs what is missing, builds FELDARIN and starts the window.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
cmake --preset default -DFELDARIN_BUILD_TESTS=OFF -DFELDARIN_BUILD_BENCH=OFF >/dev/null
cmake --build --preset default --target feldarin
exec build/default/app/feldarin "$@"
