#!/usr/bin/env bash
# docs/walk.gif is what the code records from docs/walk.keys, byte for byte,
# on every processor level (MAPWALK_SIMD) this processor runs. A cross
# build's mapwalk runs under MAPWALK_TEST_EMULATOR (say qemu-aarch64 -L DIR).
set -u
mapwalk=$1
source=$2
read -r -a emulator <<< "${MAPWALK_TEST_EMULATOR:-}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

(cd "$dir" && "${emulator[@]}" "$mapwalk" --headless --keys "$source/docs/walk.keys" --record "$dir/walk.gif" > "$dir/out") ||
  { echo "FAIL: the recording ended with status $?"; exit 1; }
[ "$(ls "$dir")" = "out
walk.gif" ] || { echo "FAIL: docs/walk.keys wrote into the current folder: $(ls "$dir")"; exit 1; }
if ! cmp -s "$dir/walk.gif" "$source/docs/walk.gif"; then
  echo "FAIL: docs/walk.gif is not what the code records; make it again with"
  echo "  $mapwalk --headless --keys $source/docs/walk.keys --record $source/docs/walk.gif"
  exit 1
fi
for level in avx512 avx2 sse2 neon plain; do
  MAPWALK_SIMD=$level "${emulator[@]}" "$mapwalk" --headless --keys "$source/docs/walk.keys" --record "$dir/$level.gif" > /dev/null \
    2> "$dir/err" || { echo "FAIL: MAPWALK_SIMD=$level: status $?: $(cat "$dir/err")"; exit 1; }
  cmp -s "$dir/$level.gif" "$source/docs/walk.gif" || { echo "FAIL: MAPWALK_SIMD=$level records another GIF"; exit 1; }
done
echo ok
