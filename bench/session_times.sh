#!/usr/bin/env bash
# What a resume and one step of a rewind cost: both replay a session's key
# events from power-on in virtual time, as fast as the host allows. Times
# the headless replay of walking sessions of 1, 10 and 60 minutes (random
# walks with a fixed seed), three runs each, the best kept.
#
#   bench/session_times.sh [MAPWALK]   (default build/mapwalk)
set -euo pipefail
mapwalk=${1:-build/mapwalk}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for minutes in 1 10 60; do
  python3 - "$minutes" > "$work/walk.keys" <<'PY'
import random, sys
random.seed(7)
end = int(sys.argv[1]) * 60000
print("wait 600")
t = 600
while t < end:
    hold, rest = random.randint(100, 900), random.randint(50, 1500)
    print("press %s %d" % (random.choice(["Down", "Up", "Left", "Right", "Home", "PgUp", "End", "PgDn"]), hold))
    print("wait %d" % rest)
    t += hold + rest
print("off")
PY
  best=
  for run in 1 2 3; do
    start=$(date +%s%N)
    "$mapwalk" --headless --keys "$work/walk.keys" > /dev/null
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$minutes min session: replayed from power-on in $best ms"
done
