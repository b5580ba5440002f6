#!/usr/bin/env bash
# The window's X server goes away while mapwalk records: the run ends with
# status 1 and a line that says so, both recordings finished up to that
# moment (the key script ending in off), no temporary file left, and the
# recorded script replays to the same GIF.
set -u
mapwalk=$1 data=$2
command -v Xvfb > /dev/null || { echo "no Xvfb: skipped"; exit 77; }
dir=$(mktemp -d)
cleanup() { [ -n "${server:-}" ] && kill "$server" 2> /dev/null; rm -rf "$dir"; }
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The server takes a free display of its own (other runs of the tests may
# have one at the same time) and names it once it is ready.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3> "$dir/display" > /dev/null 2>&1 &
server=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
display=$(cat "$dir/display")
[ -n "$display" ] || fail "Xvfb started no display"
cd "$dir"
DISPLAY=":$display" "$mapwalk" --data "$data" --record lost.gif --record-keys lost.keys > out 2> err &
walk=$!
# Once the run has begun (the key recording's temporary is there: a loaded
# machine takes a while to get so far) and has had two seconds in the window.
for _ in $(seq 200); do find . -maxdepth 1 -name '*part*' | grep -q . && break; sleep 0.1; done
sleep 2
kill "$server"
server=
wait "$walk"
status=$?
[ "$status" = 1 ] || fail "status $status: $(cat err)"
grep -q "the run ended from outside at .* s; the recordings end there" err || fail "no line: $(cat err)"
[ "$(tail -c 5 lost.keys)" = "$(printf '\noff\n' | tail -c 5)" ] || fail "the key script does not end in off: $(tail -3 lost.keys)"
[ "$(tail -c 1 lost.gif | od -An -c | tr -d ' ')" = ";" ] || fail "the GIF has no trailer"
ls -a | grep -q part && fail "a temporary file was left: $(ls -a)"
"$mapwalk" --data "$data" --headless --keys lost.keys --record replay.gif 2> replay.err || fail "replay: $(cat replay.err)"
cmp -s lost.gif replay.gif || fail "the replay's GIF differs"
echo ok
