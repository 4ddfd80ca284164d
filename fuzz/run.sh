#!/usr/bin/env bash
# Usage: fuzz/run.sh [SECONDS]
# Builds the libFuzzer targets with the "fuzz" preset and fuzzes each of them for SECONDS
# (default 7): the ISO-2022-JP answer conversion, the UTF-8 recoding, the answer
# classification, the name a check sends, the decoding of answers as received, the RDAP verdict,
# the fields of WHOIS and RDAP records and the delegation a DNS answer shows. Exits non-zero
# when a fuzzer finds a crash; the crashing input is left in the build directory's artifacts/
# folder.
# FUZZ_BUILD_DIR overrides the preset's build directory (build/fuzz).
set -euo pipefail
seconds="${1:-7}"
cd "$(dirname "$0")/.."

# target, corpus and dictionary name, and what it fuzzes
targets=(
  "jisconvert:ConvertJisResponse"
  "recodeutf8:RecodeUtf8Response"
  "classify:JudgeWhoisAnswer"
  "request:PlanCheck"
  "decodeanswer:DecodeAnswer"
  "rdapanswer:JudgeRdapAnswer"
  "whoisfields:ExtractWhoisFields"
  "rdapfields:ExtractRdapFields"
  "dnsanswer:ReadDelegationAnswer"
)

build="${FUZZ_BUILD_DIR:-build/fuzz}"
cmake --preset fuzz -B "$build" >/dev/null
names=()
for entry in "${targets[@]}"; do
  names+=("fuzz_${entry%%:*}")
done
cmake --build "$build" --target "${names[@]}" -j "$(nproc)"

artifacts="$build/artifacts/"
mkdir -p "$artifacts"
for entry in "${targets[@]}"; do
  name="${entry%%:*}"
  what="${entry#*:}"
  # New inputs go to the first directory, which lives under build/; the checked-in seeds are
  # only read.
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  echo "fuzzing $what for ${seconds}s (corpus: $corpus)"
  # The fuzzer's progress lines go to a log; its final statistics, and the whole log on a
  # failure, are shown.
  log="$build/fuzz_$name.log"
  status=0
  "$build/fuzz/fuzz_$name" \
    -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict="fuzz/$name.dict" -artifact_prefix="$artifacts" \
    "$corpus" "fuzz/corpus/$name" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz_$name failed (exit $status); crashing input in $artifacts" >&2
    exit "$status"
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
done
