#!/usr/bin/env bash
# Runs each fuzzer for a bounded time on its seeds and on the corpus that
# earlier runs left in the build folder, as many side by side as there are
# CPUs (MAPWALK_FUZZ_JOBS sets another number), each for the same seconds.
#
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS [FUZZER...]
#
# FUZZER is key_script, pcx, palette_file, map, map_editor or map_import
# (default: all of them).
# An input that makes a fuzzer fail is kept in BUILD_DIR/findings/; the
# script then ends with status 1. The last line per fuzzer gives the number
# of inputs it ran.
set -uo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [FUZZER...]" >&2
  exit 2
fi
build=$1
seconds=$2
shift 2
fuzzers=("$@")
[ ${#fuzzers[@]} -eq 0 ] && fuzzers=(key_script pcx palette_file map map_editor map_import)
jobs=${MAPWALK_FUZZ_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1

# One fuzzer; its verdict goes to BUILD_DIR/fuzz-NAME.verdict.
fuzz_one() {
  local name=$1
  local binary="$build/${name}_fuzzer"
  local verdict="$build/fuzz-$name.verdict"
  rm -f "$verdict"
  if [ ! -x "$binary" ]; then
    echo "$name: no fuzzer at $binary" > "$verdict"
    return 1
  fi
  local corpus="$build/corpus/$name" findings="$build/findings/$name" log="$build/fuzz-$name.log"
  mkdir -p "$corpus" "$findings"
  # -timeout: an input that runs longer than this is a hang; -rss_limit_mb
  # stays at the default 2 GB.
  "$binary" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/seeds/$name" > "$log" 2>&1
  local status=$?
  local runs
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $status -ne 0 ]; then
    { echo "$name: FAILED after ${runs:-?} inputs; the input is in $findings/, the log in $log"
      grep -E "finding:|ERROR:|runtime error|SUMMARY" "$log" | head -5; } > "$verdict"
    return 1
  fi
  echo "$name: ${runs:-?} inputs in ${seconds} s, no finding" > "$verdict"
}

mkdir -p "$build"
pids=()
for name in "${fuzzers[@]}"; do
  # Wait for a free CPU: at most `jobs` fuzzers at once.
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$name" &
  pids+=($!)
done

failed=0
for i in "${!fuzzers[@]}"; do
  wait "${pids[$i]}" 2>/dev/null
  verdict="$build/fuzz-${fuzzers[$i]}.verdict"
  if [ -f "$verdict" ] && grep -q ", no finding$" "$verdict"; then
    cat "$verdict"
  else
    cat "$verdict" >&2 2>/dev/null || echo "${fuzzers[$i]}: the fuzzer left no verdict" >&2
    failed=1
  fi
done
exit $failed
