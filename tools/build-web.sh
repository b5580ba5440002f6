#!/usr/bin/env bash
# Builds the page: mapwalk compiled to WebAssembly with Debian's emscripten,
# and writes the static site into OUT (default build-web/site): index.html,
# page.js, mapwalk.js, mapwalk.wasm and the data files gwmap.001 and
# gwpic.dat, which a native build of the tools makes from assets/.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-web/site}
tools/setup-debian.sh emscripten node-acorn
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# The data files, from a native build of the tools.
cmake -S . -B build-web/native -DMAPWALK_TESTS=OFF > /dev/null
cmake --build build-web/native --target game_data -j"$jobs"

# Emscripten's JavaScript optimiser needs acorn, which Debian keeps here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web/wasm -DCMAKE_BUILD_TYPE=Release -DMAPWALK_TESTS=OFF > /dev/null
cmake --build build-web/wasm -j"$jobs"

rm -rf "$out"
mkdir -p "$out"
cp platform/host/web/index.html platform/host/web/page.js platform/host/web/view.js platform/host/web/input.js \
   platform/host/web/files.js \
   build-web/wasm/platform/host/web/mapwalk.js build-web/wasm/platform/host/web/mapwalk.wasm \
   build-web/native/data/gwmap.001 build-web/native/data/gwpic.dat "$out"/
echo "The page is in $out ($(du -sb "$out" | cut -f1) bytes)"
