#!/usr/bin/env bash
# Writes a release into OUT (default dist/), all of it of the one version in
# the top CMakeLists.txt's project(VERSION):
#
#   mapwalk_VERSION_amd64.deb            the programs, their data and manual pages,
#                                        the desktop entry and icons, AppStream
#                                        metadata (CPack, component "programs")
#   libv256-dev_VERSION_amd64.deb        the headers, static libraries, CMake
#                                        package, pkg-config file, reference and
#                                        template (component "dev")
#   mapwalk-VERSION-linux-x86_64.tar.xz  the programs as installed, with the
#                                        libraries a desktop may lack in lib/: runs
#                                        from wherever it is unpacked
#   mapwalk-VERSION-site.zip             the site of tools/build-web.sh
#   SHA256SUMS                           over the four
#
# The builds go to build-release/. tools/check-release.sh checks what this
# writes. Dated by the last commit (SOURCE_DATE_EPOCH), so that a release
# made twice of the same commit is the same.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-dist}")
tools/setup-debian.sh help2man dpkg-dev file xz-utils zip
version=$(sed -n 's/^project(mapwalk VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "release: no project(mapwalk VERSION ...) in CMakeLists.txt" >&2; exit 2; }
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct 2> /dev/null || date +%s)}
work=build-release
jobs=$(( $(nproc) < 6 ? $(nproc) : 6 ))
mkdir -p "$work" "$out"
rm -f "$out"/mapwalk_*.deb "$out"/libv256-dev_*.deb "$out"/mapwalk-*.tar.xz "$out"/mapwalk-*-site.zip "$out"/SHA256SUMS

# Debian's flags for packages (hardening, paths of the build left out of the
# binaries); CMake takes the preprocessor's with the compiler's.
flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get "$1"; }
cxxflags="$(flags CPPFLAGS) $(flags CXXFLAGS)" ldflags=$(flags LDFLAGS)
configure() {
  local dir=$1; shift
  CFLAGS="$(flags CPPFLAGS) $(flags CFLAGS)" CXXFLAGS="$cxxflags" LDFLAGS="$ldflags" \
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX=/usr -DMAPWALK_TESTS=OFF "$@" \
    > "$dir.log" || { cat "$dir.log" >&2; exit 1; }
  cmake --build "$dir" -j"$jobs" >> "$dir.log" 2>&1 || { tail -30 "$dir.log" >&2; exit 1; }
  for program in mapwalk pcxtool; do
    [ "$("$dir/$program" --version)" = "$program $version" ] || { echo "release: $dir/$program is not $version" >&2; exit 1; }
  done
}

# The two packages, of the build's install components.
echo "== the Debian packages"
configure "$work/deb"
rm -rf "$work/cpack"
(cd "$work/deb" && cpack -G DEB -B "$(cd .. && pwd)/cpack") > "$work/cpack.log" 2>&1 || { tail -30 "$work/cpack.log" >&2; exit 1; }
cp "$work/cpack/mapwalk_${version}_amd64.deb" "$work/cpack/libv256-dev_${version}_amd64.deb" "$out"/

# The tarball: the same programs built to find their libraries in ../lib
# (RPATH, which holds for the libraries' own libraries too), installed into a
# folder of their own, with those of their libraries that a desktop Debian
# or Ubuntu may not have. The C library and the C++ run-time are the
# system's: built on Debian 12, the programs need those of Debian 12 or
# Ubuntu 22.04 or later (glibc 2.34, GCC 11's libstdc++), which
# tools/check-release.sh checks.
echo "== the tarball"
configure "$work/tar" -DCMAKE_INSTALL_RPATH='$ORIGIN/../lib' \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags -Wl,--disable-new-dtags"
name=mapwalk-$version-linux-x86_64
stage=$work/stage/$name
rm -rf "$work/stage"
cmake --install "$work/tar" --component programs --prefix "$PWD/$stage" --strip > "$work/tar-install.log"
bundled="libSDL2-2.0.so.0 libpng16.so.16 libgif.so.7 libsamplerate.so.0 libdecor-0.so.0"
mkdir -p "$stage/lib" "$stage/share/doc/mapwalk/libraries"
for lib in $bundled; do
  path=$(ldd "$stage/bin/mapwalk" | awk -v lib="$lib" '$1 == lib { print $3 }')
  [ -f "$path" ] || { echo "release: mapwalk does not load $lib" >&2; exit 1; }
  cp -L "$path" "$stage/lib/$lib"
  strip --strip-unneeded "$stage/lib/$lib"
  package=$(dpkg -S "$(readlink -f "$path")" | cut -d: -f1 | head -1)
  cp "/usr/share/doc/$package/copyright" "$stage/share/doc/mapwalk/libraries/$package.copyright"
done
cat > "$stage/README.txt" <<EOF
mapwalk $version for Linux on x86-64

Runs from wherever this folder is: bin/mapwalk (the walk), and the other
programs beside it in bin/; each finds its data in share/ and the libraries
that a desktop may lack (SDL2, libpng, giflib, libsamplerate, libdecor) in
lib/. The rest (glibc, the C++ run-time, X11 or Wayland, ALSA or
PulseAudio) is the desktop's: that of Debian 12, Ubuntu 22.04 or later.

  bin/mapwalk                 the walk, in a window
  bin/mapwalk --help          its options and keys
  man share/man/man1/mapwalk.1.gz

share/doc/mapwalk/README.md is the whole README; the licences of the
libraries in lib/ are in share/doc/mapwalk/libraries/.
EOF
find "$work/stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
tar -C "$work/stage" --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" -cf - "$name" |
  xz -9 -T1 > "$out/$name.tar.xz"

# The site, of the package build's data files and examples.
echo "== the site"
site=$work/mapwalk-$version-site
MAPWALK_NATIVE_BUILD=$work/deb tools/build-web.sh "$site" > "$work/site.log" 2>&1 || { tail -30 "$work/site.log" >&2; exit 1; }
find "$site" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$out/mapwalk-$version-site.zip"
(cd "$work" && find "mapwalk-$version-site" | LC_ALL=C sort | zip -qX -@ "$out/mapwalk-$version-site.zip")

(cd "$out" && sha256sum "mapwalk_${version}_amd64.deb" "libv256-dev_${version}_amd64.deb" "$name.tar.xz" \
  "mapwalk-$version-site.zip" > SHA256SUMS)
echo "The release $version is in $out:"
(cd "$out" && ls -l --time-style=+ $(cut -d' ' -f3 SHA256SUMS) SHA256SUMS | awk '{ print "  " $NF, $5 }')
