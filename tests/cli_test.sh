#!/usr/bin/env bash
# End-to-end runs of the mapwalk executable, headless, on a data folder of its own.
set -u
mapwalk=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

mkdir "$dir/data"
touch "$dir/data/gwmap.001" "$dir/data/gwpic.dat"

# Missing data files: one line naming them, non-zero status.
"$mapwalk" --headless --keys /dev/null --data "$dir/none" 2> "$dir/err" && fail "missing data accepted"
grep -q "gwmap.001 and gwpic.dat not found" "$dir/err" || fail "missing-data message: $(cat "$dir/err")"

# A bad key script line is reported with its number before anything runs.
printf 'wait 10\npress Foo\n' > "$dir/bad.keys"
"$mapwalk" --headless --keys "$dir/bad.keys" --data "$dir/data" > "$dir/out" 2> "$dir/err" && fail "bad script accepted"
grep -q "line 2: unknown key 'Foo'" "$dir/err" || fail "bad-script message: $(cat "$dir/err")"
[ -s "$dir/out" ] && fail "the program ran despite a bad script"

# Bad options.
"$mapwalk" --speed fast 2> "$dir/err" && fail "bad --speed accepted"
grep -q -- "--speed" "$dir/err" || fail "bad-option message: $(cat "$dir/err")"

echo ok
