#!/usr/bin/env bash
# Usage: fuzz/run.sh [SECONDS]
# Builds the libFuzzer targets with the "fuzz" preset and fuzzes the ISO-2022-JP answer
# conversion for SECONDS (default 30). Exits non-zero when the fuzzer finds a crash; the
# crashing input is left in the build directory's artifacts/ folder.
# FUZZ_BUILD_DIR overrides the preset's build directory (build/fuzz).
set -euo pipefail
seconds="${1:-30}"
cd "$(dirname "$0")/.."

build="${FUZZ_BUILD_DIR:-build/fuzz}"
cmake --preset fuzz -B "$build" >/dev/null
cmake --build "$build" --target fuzz_jisconvert -j "$(nproc)"

# New inputs go to the first directory, which lives under build/; the checked-in seeds are
# only read.
corpus="$build/corpus/jisconvert"
artifacts="$build/artifacts/"
mkdir -p "$corpus" "$artifacts"

echo "fuzzing ConvertJisResponse for ${seconds}s (corpus: $corpus)"
# The fuzzer's progress lines go to a log; its final statistics, and the whole log on a
# failure, are shown.
log="$build/fuzz_jisconvert.log"
status=0
"$build/fuzz/fuzz_jisconvert" \
  -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -dict=fuzz/jisconvert.dict -artifact_prefix="$artifacts" \
  "$corpus" fuzz/corpus/jisconvert >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz_jisconvert failed (exit $status); crashing input in $artifacts" >&2
  exit "$status"
fi
grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
