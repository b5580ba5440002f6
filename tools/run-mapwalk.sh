#!/usr/bin/env bash
# Sets up, builds and starts mapwalk; arguments go to mapwalk (try --help).
# It stays in the folder it was started from, so that file names among the
# arguments, and the commands mapwalk suggests, hold there.
set -euo pipefail
root=$(dirname "$0")/..
"$root/tools/setup-debian.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DMAPWALK_TESTS=OFF > /dev/null
cmake --build "$root/build" -j"$(nproc)"
# The program as the shell finds it from here.
program=$(realpath -s --relative-to=. "$root/build/mapwalk")
case $program in */*) ;; *) program=./$program ;; esac
exec "$program" "$@"
