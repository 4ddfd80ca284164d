#!/usr/bin/env bash
# Renders the checker window, with a few sample rows and long names, in English to
# docs/screenshot.png and in Japanese to docs/screenshot-ja.png, and the watch-list dialog of a
# sample list to docs/screenshot-watch.png and docs/screenshot-watch-ja.png, on Qt's offscreen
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
for language in en ja; do
  out=docs/screenshot.png
  watch=docs/screenshot-watch.png
  if [ "$language" != en ]; then
    out=docs/screenshot-$language.png
    watch=docs/screenshot-watch-$language.png
  fi
  QT_QPA_PLATFORM=offscreen "$build/ui/feldarin_screenshot" --screenshot "$out" \
    --watch-screenshot "$watch" --language "$language"
  echo "wrote $out and $watch"
done
