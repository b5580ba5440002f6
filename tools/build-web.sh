#!/usr/bin/env bash
# Builds the pages with Debian's emscripten and writes the static site into
# OUT (default build-web/site): mapwalk's page at the top (index.html, its
# scripts, mapwalk.js, mapwalk.wasm, the data files, favicon.png), the same
# page in one file for the file system (mapwalk.html), the README as a page
# (readme.html), and under examples/ a page of the same kind for picshow and
# each recipe (served only: not in one file), with an index of them: a screenshot and one line each. Every
# page is made by mapwalk_add_program (cmake/mapwalk_program.cmake), the
# template's too, which stays in the build (build-web/wasm/examples/template/
# first/) for the tests.
#
# The data files, the pictures and the screenshots come from a native build
# of the tree: build-web/native, or the one MAPWALK_NATIVE_BUILD names.
set -euo pipefail
cd "$(dirname "$0")/.."
# OUT as a path from /, whether it was given so or from the tree's top.
out=$(realpath -m -- "${1:-build-web/site}")
tools/setup-debian.sh emscripten node-acorn
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
examples="picshow fadein bufshow twopics"

# The data files and pictures, and the examples to take the screenshots with.
native=${MAPWALK_NATIVE_BUILD:-build-web/native}
if [ -z "${MAPWALK_NATIVE_BUILD:-}" ]; then
  cmake -S . -B "$native" -DMAPWALK_TESTS=OFF > /dev/null
fi
cmake --build "$native" --target game_data app_icons $examples -j"$jobs"
native=$(cd "$native" && pwd)

# Emscripten's JavaScript optimiser needs acorn, which Debian keeps here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S . -B build-web/wasm -DCMAKE_BUILD_TYPE=Release -DMAPWALK_TESTS=OFF \
  -DMAPWALK_NATIVE_BUILD="$native" > /dev/null
cmake --build build-web/wasm -j"$jobs"

rm -rf "$out"
mkdir -p "$out/examples"
cp build-web/wasm/mapwalk/* "$out"/
# The examples' pages without their copies in one file: those are mapwalk's
# page over again for each, 0.9 MB apiece, and were more than half of the
# site; they stay in the build (build-web/wasm/examples/*/NAME/NAME.html).
for name in $examples; do
  page=$(find build-web/wasm/examples -type d -name "$name" -path '*/examples/*/*' | head -1)
  cp -r "$page" "$out/examples/$name"
  rm "$out/examples/$name/$name.html"
done

# The README, which the pages' title line links to, as text in a page.
{
  printf '<!doctype html>\n<html lang="en">\n<head>\n<meta charset="utf-8">\n'
  printf '<meta name="viewport" content="width=device-width, initial-scale=1">\n<title>mapwalk: README</title>\n'
  printf '<link rel="icon" type="image/png" href="favicon.png">\n</head>\n<body>\n'
  printf '<pre style="white-space: pre-wrap; max-width: 80ch; margin: 1em auto; padding: 0 1em; font-size: 14px">'
  sed 's/&/\&amp;/g; s/</\&lt;/g' README.md
  printf '</pre>\n</body>\n</html>\n'
} > "$out/readme.html"

# The index of the examples: each one's screenshot, taken headless (the
# recipes after a press of Space, which moves each on to its picture; the
# picture show on its title), and its line of --help.
entry() {
  local name=$1 program line space='press Space\nwait 4000\n'
  program=$(find "$native/examples" -type f -name "$name" -perm -u+x | head -1)
  [ "$name" = picshow ] && space=
  printf "wait 2000\n${space}shot %s\npress Esc 200\nwait 3000\n" "$out/examples/$name.png" |
    "$program" --headless --keys - > /dev/null
  line=$("$program" --help | sed -n 2p | sed "s/^$name: //; s/&/\&amp;/g; s/</\&lt;/g")
  printf '<li><a href="%s/"><img src="%s.png" width="320" height="200" alt=""><b>%s</b></a> %s</li>\n' \
    "$name" "$name" "$name" "$line"
}
{
  cat <<'HEAD'
<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>mapwalk: the examples</title>
<link rel="icon" type="image/png" href="../favicon.png">
<style>
  body { margin: 2em auto; max-width: 60em; padding: 0 1em; background: #000; color: #aaa; font: 15px sans-serif; }
  a { color: #ddd; }
  ul { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 2em; }
  li { width: 320px; }
  img { display: block; margin-bottom: 0.4em; image-rendering: pixelated; }
  b { margin-right: 0.5em; }
</style>
</head>
<body>
<h1>The examples</h1>
<p>Programs on the V256 library, each in a page of its own, as <a href="../">mapwalk</a> is.
A program of your own gets one from the same CMakeLists.txt that builds it natively: see
<code>examples/template/</code>.</p>
<ul>
HEAD
  for name in $examples; do entry "$name"; done
  printf '</ul>\n</body>\n</html>\n'
} > "$out/examples/index.html"

# mapwalk's page for use offline and as an installed app: the web app
# manifest, with the icons the native build draws from the map, named by the
# page (which links it where it is served, not from the file system); and the service worker, which keeps the page's files (those at the
# top of the site) in a cache named by a hash of all the site's files.
cp platform/host/web/manifest.webmanifest "$native/art/icon-192.png" "$native/art/icon-512.png" "$out"/
sed -i 's|</head>|<meta name="mapwalk-app" content="manifest.webmanifest">\n</head>|' "$out/index.html"
worker=$PWD/platform/host/web/sw.js
(
  cd "$out"
  version=$(find . -type f ! -name sw.js -print0 | sort -z | xargs -0 sha256sum | sha256sum | cut -c1-16)
  files=$(find . -maxdepth 1 -type f ! -name sw.js ! -name mapwalk.html -printf '"%P"\n' | sort | paste -sd,)
  { printf 'const kSite = { version: "%s", files: ["./",%s] };\n' "$version" "$files"; cat "$worker"; } > sw.js
)
page=$(find "$out" -maxdepth 1 -type f ! -name mapwalk.html ! -name readme.html -print0 | du -cb --files0-from=- | tail -1 | cut -f1)
echo "The site is in $out ($(du -sb "$out" | cut -f1) bytes; mapwalk's page $page, in one file $(du -b "$out/mapwalk.html" | cut -f1))"
