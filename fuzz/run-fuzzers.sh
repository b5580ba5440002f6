#!/usr/bin/env bash
# Runs each fuzzer for a bounded time on its seeds and on the corpus that
# earlier runs left in the build folder.
#
#   fuzz/run-fuzzers.sh BUILD_DIR SECONDS [FUZZER...]
#
# FUZZER is key_script, pcx, palette_file or map (default: all of them).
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
[ ${#fuzzers[@]} -eq 0 ] && fuzzers=(key_script pcx palette_file map)

failed=0
for name in "${fuzzers[@]}"; do
  binary="$build/${name}_fuzzer"
  if [ ! -x "$binary" ]; then
    echo "$name: no fuzzer at $binary" >&2
    failed=1
    continue
  fi
  corpus="$build/corpus/$name"
  findings="$build/findings/$name"
  mkdir -p "$corpus" "$findings"
  log="$build/fuzz-$name.log"
  # -timeout: an input that runs longer than this is a hang; -rss_limit_mb
  # stays at the default 2 GB.
  "$binary" -max_total_time="$seconds" -timeout=30 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "fuzz/seeds/$name" > "$log" 2>&1
  status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  if [ $status -ne 0 ]; then
    echo "$name: FAILED after ${runs:-?} inputs; the input is in $findings/, the log in $log" >&2
    grep -E "finding:|ERROR:|runtime error|SUMMARY" "$log" | head -5 >&2
    failed=1
  else
    echo "$name: ${runs:-?} inputs in ${seconds} s, no finding"
  fi
done
exit $failed
