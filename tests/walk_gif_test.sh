#!/usr/bin/env bash
# docs/walk.gif is what the code records from docs/walk.keys, byte for byte.
set -u
mapwalk=$1
source=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

(cd "$dir" && "$mapwalk" --headless --keys "$source/docs/walk.keys" --record "$dir/walk.gif" > "$dir/out") ||
  { echo "FAIL: the recording ended with status $?"; exit 1; }
[ "$(ls "$dir")" = "out
walk.gif" ] || { echo "FAIL: docs/walk.keys wrote into the current folder: $(ls "$dir")"; exit 1; }
if ! cmp -s "$dir/walk.gif" "$source/docs/walk.gif"; then
  echo "FAIL: docs/walk.gif is not what the code records; make it again with"
  echo "  $mapwalk --headless --keys $source/docs/walk.keys --record $source/docs/walk.gif"
  exit 1
fi
echo ok
