#!/usr/bin/env bash
# What a headless replay, a resume and one step of a rewind cost in walking
# sessions of 1, 10 and 60 minutes (random walks with a fixed seed).
#
# The headless replay of each session from power-on: three runs, the best
# kept. Then each session resumed in a live session (on a host whose clock
# moves only while the session sleeps), the rewind key held for 12 steps:
# the resume's time, the median (and longest) step with moments kept, and
# the median step of the same session replaying from power-on at each step
# (as the page does).
#
#   bench/session_times.sh [SITE]
#
# With SITE (the folder tools/build-web.sh wrote), the same scripts are also
# played in the page in headless Chromium (bench/page_session_times.py).
#
# Builds in MAPWALK_BENCH_BUILD (default build-bench), as bench/run does.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh libbenchmark-dev libsdl2-image-dev
build=${MAPWALK_BENCH_BUILD:-build-bench}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DMAPWALK_BENCH=ON \
  -DMAPWALK_TESTS=OFF > /dev/null
cmake --build "$build" -j"$(nproc)" --target mapwalk mapwalk_rewind_times > /dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for minutes in 1 10 60; do
  python3 - "$minutes" > "$work/walk-$minutes.keys" <<'PY'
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
    "$build/mapwalk" --headless --keys "$work/walk-$minutes.keys" > /dev/null
    ms=$(( ($(date +%s%N) - start) / 1000000 ))
    [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
  done
  echo "$minutes min session: replayed headless from power-on in $best ms"
done
"$build/bench/mapwalk_rewind_times" "$build/data" "$work"/walk-{1,10,60}.keys
[ $# -gt 0 ] && /usr/bin/python3 bench/page_session_times.py "$1" "$work"/walk-{1,10,60}.keys
