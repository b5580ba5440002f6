#!/usr/bin/env bash
# The picshow executable run headless as a user would: its pictures found in
# the data folder beside it, the title shown, Esc ending the show.
set -u
picshow=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

printf 'wait 2000\nshot %s\npress Esc 100\nwait 2500\n' "$dir/title.raw" |
  "$picshow" --headless --keys - > "$dir/out" 2> "$dir/err" || fail "status $?: $(cat "$dir/err")"
[ "$(stat -c %s "$dir/title.raw" 2> /dev/null)" = 64768 ] || fail "no shot of the title"
# The title card's gold frame is at (62, 90), inside the card at (60, 68); the corner of the screen stays black.
[ "$(od -An -tu1 -j $((90 * 320 + 62)) -N1 "$dir/title.raw" | tr -d ' ')" = 40 ] || fail "no title card"
[ "$(od -An -tu1 -j 0 -N1 "$dir/title.raw" | tr -d ' ')" = 0 ] || fail "the screen was not cleared"

# Without its pictures it says which are missing and does not start.
mkdir "$dir/empty"
"$picshow" --headless --keys /dev/null --data "$dir/empty" 2> "$dir/err" && fail "started without its pictures"
grep -q "title.pcc" "$dir/err" || fail "missing-pictures message: $(cat "$dir/err")"
# --help names picshow's own keys and controller, and none of the walk's.
"$picshow" --help > "$dir/help" || fail "--help: status $?"
grep -q "south button Space, Back Esc" "$dir/help" || fail "--help does not name the controller's Space: $(cat "$dir/help")"
grep -q "^  Space .*next picture" "$dir/help" || fail "--help does not name Space"
for walk in shoulder Tab Shift "d-pad" "walk"; do
  grep -qi "$walk" "$dir/help" && fail "--help names the walk's control '$walk': $(cat "$dir/help")"
done
echo ok
