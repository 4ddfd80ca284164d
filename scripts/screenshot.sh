#!/usr/bin/env bash
# Renders the checker window, with a few sample rows, to docs/screenshot.png on Qt's offscreen
# platform (no display needed). Needs what scripts/deps.sh installs, IPAPGothic among it.
# BUILD_DIR picks another configured build directory (default: build/default).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${BUILD_DIR:-build/default}"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset default >/dev/null
fi
cmake --build "$build" --target feldarin_screenshot
mkdir -p docs
QT_QPA_PLATFORM=offscreen "$build/ui/feldarin_screenshot" --screenshot docs/screenshot.png
echo "wrote docs/screenshot.png"
