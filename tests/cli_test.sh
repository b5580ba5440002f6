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

# With the data files the build made: Esc at once ends the walk with exactly the credit line.
printf 'wait 300\ndown Esc\n' > "$dir/esc.keys"
"$mapwalk" --headless --keys "$dir/esc.keys" > "$dir/out" 2> "$dir/err" || fail "Esc run: status $? $(cat "$dir/err")"
[ "$(cat "$dir/out")" = "Programmed by : Mirel Wunako (Trelk)" ] || fail "credit line: '$(cat "$dir/out")'"
[ "$(tail -c 1 "$dir/out" | od -An -c | tr -d ' ')" = ")" ] || fail "something follows the credit line"

# The same walk twice: byte-identical shots, and a GIF of it.
cat > "$dir/walk.keys" <<KEYS
wait 500
down Down
wait 700
shot $dir/a.raw
up Down
down Right
wait 600
up Right
shot $dir/b.raw
down Esc
KEYS
"$mapwalk" --headless --keys "$dir/walk.keys" --record "$dir/walk.gif" > /dev/null || fail "walk run: status $?"
mv "$dir/a.raw" "$dir/a1.raw"; mv "$dir/b.raw" "$dir/b1.raw"
"$mapwalk" --headless --keys "$dir/walk.keys" > /dev/null || fail "second walk run: status $?"
cmp -s "$dir/a.raw" "$dir/a1.raw" && cmp -s "$dir/b.raw" "$dir/b1.raw" || fail "two runs of one script differ"
cmp -s "$dir/a.raw" "$dir/b.raw" && fail "the walk did not move"
[ "$(head -c 6 "$dir/walk.gif")" = "GIF89a" ] || fail "no GIF recorded"

# DOS names ignore case: the same walk from a folder of upper-case names.
mkdir "$dir/upper"
cp "$(dirname "$mapwalk")/data/gwmap.001" "$dir/upper/GWMAP.001"
cp "$(dirname "$mapwalk")/data/gwpic.dat" "$dir/upper/GWPIC.DAT"
mv "$dir/a.raw" "$dir/a2.raw"; mv "$dir/b.raw" "$dir/b2.raw"
"$mapwalk" --headless --keys "$dir/walk.keys" --data "$dir/upper" > "$dir/out" 2> "$dir/err" ||
  fail "upper-case data: status $? $(cat "$dir/err")"
[ "$(cat "$dir/out")" = "Programmed by : Mirel Wunako (Trelk)" ] || fail "upper-case data: '$(cat "$dir/out")'"
cmp -s "$dir/a.raw" "$dir/a2.raw" && cmp -s "$dir/b.raw" "$dir/b2.raw" || fail "upper-case data: another walk"

echo ok
