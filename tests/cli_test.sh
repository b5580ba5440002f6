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

# --record-keys of that walk replays to the same GIF, and the recorded script
# of a replay is the script again.
"$mapwalk" --headless --keys "$dir/walk.keys" --record-keys "$dir/rec.keys" > /dev/null || fail "record-keys run: status $?"
head -1 "$dir/rec.keys" | grep -q "^# mapwalk .*, --data .*gwmap.001 (256 bytes, CRC-32 " || fail "record-keys header: $(head -1 "$dir/rec.keys")"
"$mapwalk" --headless --keys "$dir/rec.keys" --record "$dir/rec.gif" --record-keys "$dir/rec2.keys" > /dev/null ||
  fail "replay of a recorded script: status $?"
cmp -s "$dir/walk.gif" "$dir/rec.gif" || fail "the recorded script replays to another GIF"
cmp -s "$dir/rec.keys" "$dir/rec2.keys" || fail "recording a replay gives another script"
grep -q "^off$" "$dir/rec.keys" && fail "a walk that Esc ended is recorded with off"

# In the window (SDL's dummy driver), a key script is a demo: here it presses
# Esc, and the walk ends with its credit line.
SDL_VIDEODRIVER=dummy "$mapwalk" --speed max --keys "$dir/esc.keys" --record-keys "$dir/demo.keys" > "$dir/out" 2> "$dir/err" ||
  fail "demo in the window: status $? $(cat "$dir/err")"
[ "$(cat "$dir/out")" = "Programmed by : Mirel Wunako (Trelk)" ] || fail "demo credit line: '$(cat "$dir/out")'"
grep -q "^down Esc$" "$dir/demo.keys" || fail "the demo's keys are not in the recording"

# off switches the PC off there: status 0, the program still running, nothing
# printed; recorded, the script ends with off again. A demo in the window
# switches off at its off as well.
printf 'wait 300\npress Down 200\nwait 100.5\noff\n' > "$dir/off.keys"
"$mapwalk" --headless --keys "$dir/off.keys" --record-keys "$dir/off-rec.keys" > "$dir/out" 2> "$dir/err" ||
  fail "off: status $? $(cat "$dir/err")"
[ -s "$dir/out" ] || [ -s "$dir/err" ] && fail "off: output '$(cat "$dir/out")' '$(cat "$dir/err")'"
[ "$(tail -1 "$dir/off-rec.keys")" = off ] || fail "off: recorded $(cat "$dir/off-rec.keys")"
"$mapwalk" --headless --keys "$dir/off-rec.keys" --record-keys "$dir/off-rec2.keys" > /dev/null ||
  fail "off: replay status $?"
cmp -s "$dir/off-rec.keys" "$dir/off-rec2.keys" || fail "off: recording the replay gives another script"
SDL_VIDEODRIVER=dummy "$mapwalk" --speed max --keys "$dir/off.keys" > "$dir/out" 2> "$dir/err" ||
  fail "off in a demo: status $? $(cat "$dir/err")"
[ -s "$dir/out" ] && fail "off in a demo: '$(cat "$dir/out")'"

# SIGTERM, or Ctrl+C's SIGINT, ends a window run as closing the window does:
# status 0, the GIF and the key script finished, at the slowest speed too.
# Headless, a signal ends the run with the signal's status, recordings
# finished as well. Either way the script ends with off, and its replay ends
# at the same point: the same GIF, nothing printed, status 0.
# SIGHUP (the terminal closed), SIGUSR1 and SIGALRM end a run as SIGTERM
# does; a second signal straight after the first is the same request.
temporaries() { ls -A "$dir" | grep '^\.part-'; }
wait_for_temporary() {  # until a temporary file is there, or 20 s
  for _ in $(seq 2000); do temporaries > /dev/null && return 0; sleep 0.01; done
  return 1
}
for run in "0.001 TERM 0" "1 INT 0" "max TERM 0" "1 HUP 0" "headless INT 130" "headless TERM 143" \
           "headless HUP 129" "headless USR1 138" "headless ALRM 142" "headless TERM+TERM 143" "1 TERM+INT 0"; do
  set -- $run
  rm -f "$dir/sig.gif" "$dir/sig.keys"
  if [ "$1" = headless ]; then
    # A recording of a program that polls on (its header, no halt): it runs long.
    printf '# mapwalk 0.1.0, --data data: recorded before runs halted\nwait 100000000\n' > "$dir/long.keys"
    "$mapwalk" --headless --keys "$dir/long.keys" --record "$dir/sig.gif" --record-keys "$dir/sig.keys" > /dev/null 2> "$dir/err" &
  else
    SDL_VIDEODRIVER=dummy "$mapwalk" --speed "$1" --record "$dir/sig.gif" --record-keys "$dir/sig.keys" > /dev/null 2> "$dir/err" &
  fi
  pid=$!
  wait_for_temporary || fail "$run: the recording never started"
  sleep 0.2
  for signal in ${2/+/ }; do kill -s "$signal" $pid; done
  wait $pid
  status=$?
  [ "$status" = "$3" ] || fail "$run: status $status $(cat "$dir/err")"
  [ "$(tail -c 1 "$dir/sig.gif")" = ";" ] || fail "$run: the GIF was not finished"
  head -1 "$dir/sig.keys" | grep -q "^# mapwalk " || fail "$run: no key script"
  temporaries && fail "$run: a temporary file was left"
  [ "$(tail -1 "$dir/sig.keys")" = off ] || fail "$run: the key script does not end with off"
  "$mapwalk" --headless --keys "$dir/sig.keys" --record "$dir/sig2.gif" > "$dir/out" 2> "$dir/err" ||
    fail "$run: replay status $? $(cat "$dir/err")"
  cmp -s "$dir/sig.gif" "$dir/sig2.gif" || fail "$run: the replay recorded another GIF"
  [ -s "$dir/out" ] && fail "$run: the replay printed '$(cat "$dir/out")'"
done

# A run that does not stop (here it waits for a reader of the FIFO that its
# shot goes to) ends at a second signal a second after the first, as the
# signal's default would; the GIF's temporary file goes with it.
rm -f "$dir/sig.gif" "$dir/sig.keys"
mkfifo "$dir/nobody.png"
printf 'wait 500\nshot %s\nwait 1000\n' "$dir/nobody.png" > "$dir/stuck.keys"
"$mapwalk" --headless --keys "$dir/stuck.keys" --record "$dir/sig.gif" > /dev/null 2> "$dir/err" &
pid=$!
wait_for_temporary || fail "stuck: the recording never started"
sleep 0.5
kill -s TERM $pid
sleep 1.2
kill -s TERM $pid
wait $pid
status=$?
[ "$status" = 143 ] || fail "stuck: status $status $(cat "$dir/err")"
temporaries && fail "stuck: a temporary file was left"
[ -e "$dir/sig.gif" ] && fail "stuck: a GIF that was never finished"
[ -p "$dir/nobody.png" ] || fail "stuck: the FIFO is gone"
rm "$dir/nobody.png"

# A key script is read as it is played: from an endless pipe the run goes on
# in memory that does not grow; a bad line is told when it is read, at once
# from an endless input too, and a read error is one line; all status 2.
rss() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
# (A sanitized build keeps what is freed for a while: not here.)
yes 'wait 1' | ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=0" \
  "$mapwalk" --headless --keys - > /dev/null 2> "$dir/err" &
pid=$!
sleep 1
before=$(rss $pid) || fail "endless script: the run ended at once: $(cat "$dir/err")"
sleep 3
after=$(rss $pid) || fail "endless script: the run ended: $(cat "$dir/err")"
kill $pid
wait $pid
[ $(( after - before )) -lt 20000 ] || fail "endless script: memory grew from $before to $after kB"
yes | timeout 20 "$mapwalk" --headless --keys - > /dev/null 2> "$dir/err"
[ $? = 2 ] || fail "yes: status $?"
[ "$(cat "$dir/err")" = "mapwalk: -: line 1: unknown command 'y' (down, up, press, wait, shot, clip, off, check, halt)" ] ||
  fail "yes: $(cat "$dir/err")"
timeout 20 "$mapwalk" --headless --keys /dev/urandom > /dev/null 2> "$dir/err"
[ $? = 2 ] || fail "/dev/urandom: status $?"
grep -q '^mapwalk: /dev/urandom: line 1: ' "$dir/err" || fail "/dev/urandom: $(cat "$dir/err")"
timeout 20 "$mapwalk" --headless --keys /proc/self/mem > /dev/null 2> "$dir/err"
[ $? = 2 ] || fail "read error: status $?"
[ "$(cat "$dir/err")" = "mapwalk: cannot read the key script /proc/self/mem: Input/output error" ] ||
  fail "read error: $(cat "$dir/err")"
{ printf 'wait 5000\ndown Esc\n'; yes 'jump'; } | timeout 20 "$mapwalk" --headless --keys - > /dev/null 2> "$dir/err"
[ $? = 2 ] || fail "a bad line after the first: status $?"
grep -q "^mapwalk: -: line 3: unknown command 'jump'" "$dir/err" || fail "a bad line after the first: $(cat "$dir/err")"

# A script that no recorder wrote halts a program that only polls, as a live
# session does: the longest wait it takes ends at once, and its recording
# says halt. A recording (the recorder's header) without halt polls on.
for wait in 1e9 10000000000000; do
  printf 'wait %s\n' $wait | timeout 20 "$mapwalk" --headless --keys - --record-keys "$dir/halted.keys" > /dev/null 2> "$dir/err"
  [ $? = 3 ] || fail "wait $wait: status $? $(cat "$dir/err")"
  grep -qx halt "$dir/halted.keys" || fail "wait $wait: the recording does not halt"
done
printf '# mapwalk 0.1.0, --data data: polling on\nwait 600000\n' | timeout 20 "$mapwalk" --headless --keys - \
  --record-keys "$dir/polled.keys" > /dev/null 2>&1
[ $? = 3 ] || fail "a recording that polls: status $?"
grep -qx halt "$dir/polled.keys" && fail "a recording that polls on halted"

echo ok
