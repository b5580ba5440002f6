#!/usr/bin/env bash
# Sets up, builds and starts mapwalk; arguments go to mapwalk (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/setup-debian.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON -DMAPWALK_TESTS=OFF > /dev/null
cmake --build build -j"$(nproc)"
exec build/mapwalk "$@"
