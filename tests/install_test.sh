#!/usr/bin/env bash
# Installs the build into a prefix of its own and uses it as an outsider
# would: the public headers alone, the first program of the reference page
# (the template, examples/template/) built with find_package and with
# pkg-config and run headless, with each compiler named (the installed
# archives are plain object code that any of them links), and the installed
# mapwalk, picshow, pcxtool and maptool working from the prefix with their data.
# Given the page's build of the tree (tools/build-web.sh makes build-web/wasm),
# it installs that beside the native one and builds the template's page
# against the prefix as well.
#
#   install_test.sh BUILD_DIR SOURCE_DIR "CXX [CXX...]" [SANITIZERS [WEB_BUILD_DIR]]
#
# The first compiler also builds the headers and the recipes.
set -u
build=$1 source=$2 compilers=$3 sanitize=${4:-} web=${5:-}
read -r cxx _ <<< "$compilers"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
prefix=$dir/prefix

# The headers and the page's program compile without a warning. Built with
# sanitizers, the libraries want them in every program that links them.
flags="-Wall -Wextra -Wpedantic -Werror"
[ -n "$sanitize" ] && flags="$flags -fsanitize=$sanitize"

cmake --install "$build" --prefix "$prefix" > "$dir/install.log" 2>&1 || fail "install: $(tail -5 "$dir/install.log")"
include=$prefix/include/mapwalk

# The include folder: each header compiles on its own, with nothing but the
# folder, so none of them pulls in a header that was not installed.
headers=$(cd "$include" && find . -name '*.h' | sed 's|^\./||' | sort)
[ -n "$headers" ] || fail "no headers installed"
for h in $headers; do
  echo "#include \"$h\"" | "$cxx" -std=c++20 $flags -fsyntax-only -I"$include" -x c++ - 2> "$dir/h.err" ||
    fail "$h does not compile on its own: $(head -3 "$dir/h.err")"
done
for h in graphics/graphics.h picture/loadpcx.h keyboard/v256key.h platform/dos.h platform/host/run.h; do
  [ -f "$include/$h" ] || fail "$h not installed"
done
for h in platform/machine.h picture/loadpcx_state.h platform/host/headless.h; do
  [ -e "$include/$h" ] && fail "$h is the library's inside and must not be installed"
done

# The reference page covers every function, record, type and global that the
# installed headers declare at file level.
names=$(cd "$include" && awk '
  { line = $0 }
  /^[ \t]/ || /^\/\// || /^#/ || /^}/ || /^$/ { next }
  { gsub(/\[\[[^]]*\]\] */, "", line); sub(/ *\/\/.*/, "", line) }
  line ~ /^(namespace|template|static_assert|using [a-z]+::)/ { next }
  line ~ /^(struct|class|union) [A-Za-z_]/ { split(line, w, /[ {:;]+/); print w[2]; next }
  line ~ /^using [A-Za-z_]+ =/ { split(line, w, /[ =]+/); print w[2]; next }
  line ~ /^typedef / { if (match(line, /[A-Za-z_0-9]+\[/)) print substr(line, RSTART, RLENGTH - 1); next }
  line ~ /^extern / {
    sub(/^extern +/, "", line); sub(/;.*/, "", line); gsub(/\[[^]]*\]/, "", line); gsub(/[(&*)]/, " ", line)
    n = split(line, parts, ",")
    for (i = 1; i <= n; i++) {
      m = split(parts[i], w, / +/)
      for (j = m; j >= 1; j--) if (w[j] != "") { print w[j]; break }
    }
    next
  }
  line ~ /\(/ { sub(/\(.*/, "", line); n = split(line, w, /[ *&:]+/); print w[n] }
' $headers | sort -u)
[ "$(echo "$names" | wc -w)" -gt 100 ] || fail "found too few names in the headers: $names"
uncovered=
for name in $names; do
  grep -qE "\`([a-z]+::)*$name([^A-Za-z0-9_]|$)" "$source/docs/reference.md" || uncovered="$uncovered $name"
done
[ -z "$uncovered" ] || fail "docs/reference.md does not cover$uncovered"

# The first program, its CMakeLists.txt and its pkg-config line, as the
# reference page gives them.
mkdir "$dir/first"
awk -v out="$dir/first" '
  /^<!-- file: .* -->$/ { name = $3; next }
  /^<!-- command: .* -->$/ { name = $3 ".sh"; next }
  /^```/ { if (inside) { inside = 0; name = "" } else if (name != "") inside = 1; next }
  inside { print > (out "/" name) }
' "$source/docs/reference.md"
for f in first.cpp CMakeLists.txt pkg-config.sh; do
  [ -s "$dir/first/$f" ] || fail "the reference page has no $f"
done
for f in first.cpp CMakeLists.txt; do
  cmp -s "$dir/first/$f" "$source/examples/template/$f" || fail "the reference page's $f is not examples/template/$f"
done

# With each compiler: CMake's find_package(mapwalk) and mapwalk_add_program,
# and pkg-config, from the page's command line. Both run headless from a key
# script: the colour columns are on the screen while the program waits, Esc
# ends it with its line on standard output.
pixel() { od -An -tu1 -j $(($2 * 320 + $1)) -N1 "$3" | tr -d ' '; }
for compiler in $compilers; do
  built=$dir/built-$(basename "$compiler")
  mkdir "$built"
  cmake -S "$dir/first" -B "$built/cmake" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$compiler" \
    -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" > "$dir/cmake.log" 2>&1 ||
    fail "$compiler: configure with find_package: $(tail -5 "$dir/cmake.log")"
  cmake --build "$built/cmake" > "$dir/build.log" 2>&1 ||
    fail "$compiler: build with find_package: $(tail -10 "$dir/build.log")"
  cp "$dir/first/first.cpp" "$built/"
  (cd "$built" && PKG_CONFIG_PATH="$prefix/lib/pkgconfig" CXX="$compiler" \
    bash -c "$(sed "s|^c++ |\"\$CXX\" $flags |" "$dir/first/pkg-config.sh")") > "$dir/pc.log" 2>&1 ||
    fail "$compiler: build with pkg-config: $(tail -10 "$dir/pc.log")"
  for first in "$built/cmake/first" "$built/first"; do
    [ -x "$first" ] || fail "$first was not built"
    printf 'wait 300\nshot %s\npress Esc\n' "$dir/colours.raw" > "$dir/first.keys"
    "$first" --headless --keys "$dir/first.keys" > "$dir/out" 2> "$dir/err" || fail "$first: status $?: $(cat "$dir/err")"
    [ "$(cat "$dir/out")" = "256 colours shown." ] || fail "$first printed: $(cat "$dir/out")"
    [ "$(stat -c %s "$dir/colours.raw")" = 64768 ] || fail "$first: no shot"
    for c in 0 1 15 40 128 255; do
      [ "$(pixel $((32 + c)) 100 "$dir/colours.raw")" = "$c" ] || fail "$first: colour $c not in its column"
    done
    [ "$(pixel 100 175 "$dir/colours.raw")" = 15 ] || fail "$first: no white bar"
    [ "$(pixel 10 10 "$dir/colours.raw")" = 0 ] || fail "$first: the screen was not cleared"
    rm -f "$dir/colours.raw"
  done
done

# The page's recipes, built from their files with the page's pkg-config line,
# run headless through to Esc on the installed picture show's pictures, as
# the page says; each ends showing what the same recipe built in the tree
# shows (recipes_test checks that one).
mkdir "$dir/recipes"
printf 'wait 300\npress Space\nwait 3600\npress Space\nwait 3600\nshot %s\npress Esc\nwait 100\n' "$dir/end.raw" \
  > "$dir/recipes.keys"
for recipe in fadein bufshow twopics; do
  cp "$source/examples/recipes/$recipe.cpp" "$dir/recipes/"
  (cd "$dir/recipes" && PKG_CONFIG_PATH="$prefix/lib/pkgconfig" CXX="$cxx" \
    bash -c "$(sed "s|^c++ |\"\$CXX\" $flags |; s|first|$recipe|g" "$dir/first/pkg-config.sh")") > "$dir/pc.log" 2>&1 ||
    fail "build $recipe with pkg-config: $(tail -10 "$dir/pc.log")"
  for where in outside tree; do
    built=$dir/recipes/$recipe data=$prefix/share/picshow/data
    [ $where = tree ] && built=$build/examples/recipes/$recipe data=$build/examples/recipes/data
    "$built" --headless --keys "$dir/recipes.keys" --data "$data" 2> "$dir/err" ||
      fail "$built: status $?: $(cat "$dir/err")"
    mv "$dir/end.raw" "$dir/$where.raw" 2> /dev/null || fail "$built: no shot"
  done
  cmp -s "$dir/outside.raw" "$dir/tree.raw" || fail "$recipe built outside does not end as the one built in the tree"
done

# The installed mapwalk finds its data under the prefix, started from anywhere.
printf 'wait 1000\nshot %s\npress Esc\nwait 500\n' "$dir/walk.raw" > "$dir/walk.keys"
(cd / && "$prefix/bin/mapwalk" --headless --keys "$dir/walk.keys") > "$dir/out" 2> "$dir/err" ||
  fail "installed mapwalk: $(cat "$dir/err")"
grep -q "Programmed by" "$dir/out" || fail "installed mapwalk printed: $(cat "$dir/out")"
[ "$(stat -c %s "$dir/walk.raw")" = 64768 ] || fail "installed mapwalk: no shot"
view_row=$(od -An -tu1 -v -j $((100 * 320 + 70)) -N180 "$dir/walk.raw" | tr -s ' \n' '\n' | grep -c -v '^0*$')
[ "$view_row" -gt 0 ] || fail "installed mapwalk: nothing drawn in the view"

# The installed picshow finds its pictures under the prefix and shows the title.
printf 'wait 2000\nshot %s\npress Esc 100\nwait 2500\n' "$dir/title.raw" > "$dir/show.keys"
(cd / && "$prefix/bin/picshow" --headless --keys "$dir/show.keys") > /dev/null 2> "$dir/err" ||
  fail "installed picshow: $(cat "$dir/err")"
[ "$(stat -c %s "$dir/title.raw" 2> /dev/null)" = 64768 ] || fail "installed picshow: no shot"
[ "$(pixel 62 90 "$dir/title.raw")" = 40 ] || fail "installed picshow: no title card"

# The installed pcxtool reads the installed picture sheet.
data=$prefix/share/mapwalk/data
"$prefix/bin/pcxtool" decode "$data/gwpic.dat" --at 13167 -o "$dir/tiles.png" 2> "$dir/err" ||
  fail "installed pcxtool: $(cat "$dir/err")"
[ -s "$dir/tiles.png" ] || fail "installed pcxtool wrote nothing"
# The installed maptool draws the installed map with the installed sheet, its default.
"$prefix/bin/maptool" export "$data/gwmap.001" -o "$dir/map.png" 2> "$dir/err" ||
  fail "installed maptool: $(cat "$dir/err")"
[ -s "$dir/map.png" ] || fail "installed maptool wrote nothing"

# The page's build of the library, installed into the same prefix, and the
# template built against it with emscripten: the site of its page.
if [ -n "$web" ]; then
  cmake --install "$web" --prefix "$prefix" > "$dir/install-web.log" 2>&1 ||
    fail "install the page's build: $(tail -5 "$dir/install-web.log")"
  [ -f "$prefix/lib/wasm32-emscripten/libv256_host.a" ] || fail "the page's libraries are not installed"
  cmp -s "$prefix/lib/libv256_host.a" "$build/libv256_host.a" || fail "the page's build replaced the native library"
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}  # emscripten's optimiser needs Debian's acorn
  emcmake cmake -S "$source/examples/template" -B "$dir/web-build" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release > "$dir/web.log" 2>&1 || fail "configure the template's page: $(tail -5 "$dir/web.log")"
  cmake --build "$dir/web-build" > "$dir/web.log" 2>&1 || fail "build the template's page: $(tail -10 "$dir/web.log")"
  site=$dir/web-build/first
  for f in index.html page.js view.js input.js files.js share.js settings.js editor.js first.js first.wasm favicon.png first.html; do
    [ -s "$site/$f" ] || fail "the template's page has no $f"
  done
  grep -q 'data-file="first.wasm"' "$site/first.html" || fail "first.html, the page in one file, has no module inside"
  grep -q '<script src="first.js">' "$site/index.html" || fail "the template's index.html does not load first.js"
  [ "$(head -c 4 "$site/first.wasm" | od -An -tx1 | tr -d ' ')" = 0061736d ] || fail "first.wasm is no WebAssembly module"
fi

# Moved elsewhere, the prefix still works: the .pc file and the package find
# their files from their own place.
mv "$prefix" "$dir/moved"
cflags=$(PKG_CONFIG_PATH="$dir/moved/lib/pkgconfig" pkg-config --cflags mapwalk)
[[ "$cflags" == *"-I$dir/moved/"* ]] || fail "the .pc file does not follow the prefix: $cflags"
cmake -S "$dir/first" -B "$dir/moved-build" -DCMAKE_PREFIX_PATH="$dir/moved" -DCMAKE_CXX_COMPILER="$cxx" \
  > "$dir/moved.log" 2>&1 || fail "find_package in the moved prefix: $(tail -5 "$dir/moved.log")"
grep -q "$dir/moved/include/mapwalk" "$dir/moved-build/compile_commands.json" 2> /dev/null ||
  grep -rq "$dir/moved/include/mapwalk" "$dir/moved-build/CMakeFiles" || fail "the package does not follow the prefix"

echo ok
