#!/usr/bin/env bash
# Checks a release that tools/release.sh wrote (default dist/) the way its
# users meet it:
#
#   - SHA256SUMS holds for every file, and the files are of this tree's version;
#   - lintian finds no error and no warning in either package;
#   - the tarball's programs and libraries need no newer glibc and libstdc++
#     than Ubuntu 22.04 has (Debian 12's are newer still);
#   - the site, unpacked from its zip and served, passes the page's smoke tests
#     in Chromium: the walk of a key script byte for byte as the tarball's
#     mapwalk walks it, the page in one file from the file system, the index
#     of the examples, the web app manifest;
#   - on a brand-new Debian root (fresh-debian, as root; it takes minutes):
#     apt-get install ./mapwalk_VERSION_amd64.deb pulls in nothing but the
#     declared dependencies; the installed mapwalk records docs/walk.gif byte
#     for byte from docs/walk.keys; without a display it names the installed
#     command in its hint; every program has its manual page and the version;
#     apt-get remove leaves no file of the package; the tarball, unpacked
#     under a folder whose name has a space, with only a desktop's libraries
#     installed, walks to the same GIF; the -dev package builds the template
#     with g++ and clang++, through CMake and through pkg-config, and runs it.
#
#   tools/check-release.sh [DIST]
#
# The fresh root gets the release in a clone of this repository's HEAD with
# the release committed on top (fresh-debian clones a repository's HEAD).
# FRESH_DEBIAN names the fresh-debian command (default: fresh-debian on the
# PATH, else ../shared/tools/fresh-debian beside the main checkout).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
version=$(sed -n 's/^project(mapwalk VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
deb=mapwalk_${version}_amd64.deb dev=libv256-dev_${version}_amd64.deb
tarball=mapwalk-$version-linux-x86_64 site=mapwalk-$version-site
# What every desktop Debian or Ubuntu has, and the tarball may take from the
# system: the libraries that SDL2 opens the display and the sound with (and
# xz, to unpack it).
desktop_libraries="libx11-6 libxext6 libxcursor1 libxi6 libxfixes3 libxrandr2 libxss1 libxkbcommon0
  libwayland-client0 libwayland-cursor0 libwayland-egl1 libdrm2 libgbm1 libasound2 libpulse0"

step() { echo "== $*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

# The part on the fresh root: run there, in the clone, with the release in DIST.
inside() {
  local dist=$1 repo=$PWD work log
  work=$(mktemp -d) log=$work/log
  export DEBIAN_FRONTEND=noninteractive
  quiet() { "$@" > "$log" 2>&1 || { tail -20 "$log" >&2; fail "$*"; }; }
  installed() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' | awk '$1 == "ii" { print $2 }' | sort; }
  quiet apt-get update -q

  step "apt-get install ./$deb pulls in only its declared dependencies"
  installed > "$work/before"
  quiet apt-get install -y -q "./$dist/$deb"
  installed > "$work/after"
  local declared new
  declared=$(dpkg-query -W -f='${Depends}' mapwalk | sed 's/([^)]*)//g; s/[|,]/ /g')
  # What those depend on, recommend and pre-depend on, all the way down (the
  # Recommends, because apt-get installs them by default).
  apt-cache depends --recurse --no-suggests --no-conflicts --no-breaks --no-replaces --no-enhances $declared |
    grep -v '^ ' | tr -d '<>' | sort -u > "$work/closure"
  new=$(comm -13 "$work/before" "$work/after" | grep -vx mapwalk || true)
  for p in $new; do grep -qx "${p%:*}" "$work/closure" || fail "$p was installed, and no declared dependency needs it"; done
  # And each declared dependency holds a library that the programs load.
  # (The library's path as ldd gives it, or as the package lists it: with
  # /lib and /usr/lib one folder, the two may differ by /usr.)
  for program in $(dpkg -L mapwalk | grep '^/usr/bin/.'); do ldd "$program"; done | awk '$3 ~ /^\// { print $3 }' |
    sort -u | while read -r lib; do
      dpkg -S "$lib" 2> /dev/null || dpkg -S "${lib#/usr}" 2> /dev/null || dpkg -S "/usr$lib" 2> /dev/null || true
    done | cut -d: -f1 | sort -u > "$work/loaded"
  for p in $declared; do grep -qx "$p" "$work/loaded" || fail "mapwalk depends on $p, whose libraries none of its programs loads"; done
  echo "   Depends: $(dpkg-query -W -f='${Depends}' mapwalk)"
  echo "   $(echo "$new" | wc -w) packages pulled in, each of them needed by these, each of these loaded by a program"

  step "the installed mapwalk records docs/walk.gif byte for byte"
  [ "$(command -v mapwalk)" = /usr/bin/mapwalk ] || fail "mapwalk is not /usr/bin/mapwalk"
  (cd "$work" && mapwalk --headless --keys "$repo/docs/walk.keys" --record walk.gif) > "$log" 2>&1 ||
    fail "mapwalk --headless: $(cat "$log")"
  cmp "$work/walk.gif" docs/walk.gif || fail "the installed mapwalk recorded another GIF than docs/walk.gif"

  step "mapwalk without a display names the installed command in its hint"
  local status=0
  env -u DISPLAY -u WAYLAND_DISPLAY mapwalk > /dev/null 2> "$work/err" < /dev/null || status=$?
  [ "$status" = 1 ] || fail "mapwalk without a display: status $status: $(cat "$work/err")"
  grep -qF "printf 'wait 500\ndown Esc\n' | mapwalk --headless --keys -" "$work/err" ||
    fail "the hint does not name the installed command: $(cat "$work/err")"
  printf 'wait 500\ndown Esc\n' | mapwalk --headless --keys - | grep -q "Programmed by" || fail "the hint's command does not run"
  sed 's/^/   /' "$work/err"

  step "every program has its manual page and this version; the menu entry's command and icon are there"
  dpkg -L mapwalk | sort > "$work/files"
  local programs
  programs=$(grep '^/usr/bin/.' "$work/files")
  for program in $programs; do
    name=${program##*/}
    grep -qx "/usr/share/man/man1/$name.1.gz" "$work/files" || fail "$name has no manual page"
    [ "$("$program" --version | head -1)" = "$name $version" ] || fail "$name --version: $("$program" --version)"
  done
  echo "   "$programs
  command -v "$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' /usr/share/applications/mapwalk.desktop)" > /dev/null ||
    fail "the desktop entry's command is not installed"
  [ -f /usr/share/icons/hicolor/512x512/apps/mapwalk.png ] || fail "no icon"
  [ -f /usr/share/metainfo/mapwalk.metainfo.xml ] || fail "no AppStream metadata"

  step "apt-get remove leaves no file of the package"
  quiet apt-get remove -y -q mapwalk
  while read -r path; do
    if [ -d "$path" ]; then
      # A folder stays only where another package has files in it.
      dpkg -S "$path" > /dev/null 2>&1 || fail "$path stays after apt-get remove"
    elif [ -e "$path" ] || [ -L "$path" ]; then
      fail "$path stays after apt-get remove"
    fi
  done < "$work/files"
  status=$(dpkg-query -W -f='${db:Status-Abbrev}' mapwalk 2> /dev/null || true)
  case $status in "" | "un "*) ;; *) fail "dpkg still has mapwalk as '$status'" ;; esac
  quiet apt-get autoremove --purge -y -q

  step "the tarball, under a folder whose name has a space, walks to the same GIF with a desktop's libraries"
  quiet apt-get install -y -q --no-install-recommends xz-utils $desktop_libraries
  for p in libsdl2-2.0-0 libpng16-16 libgif7; do
    installed | grep -qx "$p" && fail "$p is installed: the tarball would not be shown to carry it"
  done
  local folder="$work/a folder with spaces"
  mkdir "$folder"
  tar -C "$folder" -xJf "$dist/$tarball.tar.xz"
  local bin="$folder/$tarball/bin"
  for program in "$bin"/*; do
    ! ldd "$program" | grep "not found" || fail "${program##*/} lacks a library"
  done
  (cd / && "$bin/mapwalk" --headless --keys "$repo/docs/walk.keys" --record "$work/tar.gif") > "$log" 2>&1 ||
    fail "the tarball's mapwalk: $(cat "$log")"
  cmp "$work/tar.gif" docs/walk.gif || fail "the tarball's mapwalk recorded another GIF than docs/walk.gif"
  echo "   $(ldd "$bin/mapwalk" | grep -c "$folder/") of mapwalk's libraries from the tarball's lib/"
  printf 'wait 2000\npress Esc 200\nwait 3000\n' | "$bin/picshow" --headless --keys - > /dev/null 2> "$log" ||
    fail "the tarball's picshow: $(cat "$log")"

  step "the -dev package builds and runs the template with g++ and clang++, through CMake and pkg-config"
  quiet apt-get install -y -q "./$dist/$dev"
  quiet apt-get install -y -q --no-install-recommends cmake make g++ clang pkg-config
  local template=/usr/share/doc/libv256-dev/examples/template
  [ -f "$template/first.cpp" ] || fail "the -dev package has no template"
  printf 'wait 300\nshot colours.raw\npress Esc\n' > "$work/first.keys"
  for cxx in g++ clang++; do
    cp -r "$template" "$work/$cxx"
    quiet cmake -S "$work/$cxx" -B "$work/$cxx/build" -DCMAKE_CXX_COMPILER="$cxx"
    quiet cmake --build "$work/$cxx/build"
    (cd "$work/$cxx" && quiet "$cxx" -std=c++20 first.cpp $(pkg-config --cflags --libs mapwalk) -o first)
    for first in "$work/$cxx/build/first" "$work/$cxx/first"; do
      (cd "$work" && rm -f colours.raw && "$first" --headless --keys first.keys) > "$work/out" 2> "$log" ||
        fail "$first: $(cat "$log")"
      [ "$(cat "$work/out")" = "256 colours shown." ] || fail "$first printed $(cat "$work/out")"
      [ "$(stat -c %s "$work/colours.raw")" = 64768 ] || fail "$first took no shot"
    done
    echo "   $($cxx --version | head -1): built with CMake and with pkg-config, both ran"
  done
  echo "The release $version passed on the fresh root."
}

if [ "${1:-}" = --inside ]; then
  # It installs and removes packages: on the fresh root only, never on the machine it is run from.
  ischroot || fail "--inside runs on the fresh root that this script starts"
  inside "$2"
  exit 0
fi

dist=$(realpath "${1:-dist}")
tools/setup-debian.sh lintian binutils unzip chromium chromium-driver python3-selenium
[ -f "$dist/SHA256SUMS" ] || fail "no release in $dist (tools/release.sh writes one)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

step "SHA256SUMS"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not hold"
for f in "$deb" "$dev" "$tarball.tar.xz" "$site.zip"; do
  grep -q " $f\$" "$dist/SHA256SUMS" || fail "$f is not in the release (version $version)"
done

step "lintian"
lintian --fail-on error,warning --info "$dist/$deb" "$dist/$dev" || fail "lintian"

step "the tarball's programs and libraries need no newer glibc and libstdc++ than Ubuntu 22.04's"
tar -C "$work" -xJf "$dist/$tarball.tar.xz"
newest() { objdump -T "$work/$tarball"/bin/* "$work/$tarball"/lib/* | grep -o "$1[0-9.]*" | sort -uV | tail -1; }
glibc=$(newest GLIBC_2\.) glibcxx=$(newest GLIBCXX_3\.4\.)
echo "   $glibc, $glibcxx"
[ "$(printf '%s\n' "$glibc" GLIBC_2.35 | sort -V | tail -1)" = GLIBC_2.35 ] || fail "the tarball needs $glibc"
[ "$(printf '%s\n' "$glibcxx" GLIBCXX_3.4.30 | sort -V | tail -1)" = GLIBCXX_3.4.30 ] || fail "the tarball needs $glibcxx"

step "the site of the zip, served, in Chromium"
unzip -q "$dist/$site.zip" -d "$work"
mkdir "$work/no-template"
(cd "$work" && /usr/bin/python3 "$root/tests/web/page_test.py" "$site" "$tarball/bin/mapwalk" no-template \
  PageTest.test_key_script_runs_as_natively_byte_for_byte \
  PageTest.test_the_examples_index_links_each_example_with_its_picture \
  FirstMinuteTest.test_the_page_in_one_file_walks_from_the_file_system_alone \
  FirstMinuteTest.test_index_html_from_the_file_system_says_what_to_do_in_one_line \
  OfflineTest.test_the_manifest_makes_the_page_installable) || fail "the site's smoke tests"

step "on a fresh Debian root"
fresh=${FRESH_DEBIAN:-$(command -v fresh-debian || echo "$(git rev-parse --path-format=absolute --git-common-dir)/../../shared/tools/fresh-debian")}
[ -x "$fresh" ] || fail "no fresh-debian (set FRESH_DEBIAN)"
git clone -q . "$work/mapwalk"
cp -r "$dist" "$work/mapwalk/release"
git -C "$work/mapwalk" add -f release
git -C "$work/mapwalk" -c user.name=check-release -c user.email=check-release@localhost commit -qm "The release to check"
"$fresh" -C "$work/mapwalk" -- tools/check-release.sh --inside release
echo "The release $version in $dist passed every check."
