#!/usr/bin/env bash
# Builds mapwalk for two other processors and tests it there: 64-bit ARM
# (aarch64), with Debian's cross compiler and its arm64 libraries, run under
# qemu-user, and 32-bit x86 (i686), with its i386 libraries, which this
# x86-64 machine runs as it is. For each: the unit tests (warnings as
# errors), the README's recording byte for byte, and a headless walk whose
# GIF and screenshots are byte for byte those of this machine's own build.
#
#   tools/check-ports.sh [aarch64|i686]...     (default: both)
#
# Installs what it needs where it is missing (the cross compilers, qemu-user,
# the libraries of the other architectures, which it adds to dpkg's), as
# tools/setup-debian.sh does. Builds in build-ports/ARCH and
# build-ports/native, MAPWALK_JOBS at a time (default: nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

ports=("$@")
[ ${#ports[@]} -gt 0 ] || ports=(aarch64 i686)
declare -A debian_arch=([aarch64]=arm64 [i686]=i386)
packages=(libgtest-dev)
for port in "${ports[@]}"; do
  arch=${debian_arch[$port]:-}
  [ -n "$arch" ] || { echo "check-ports.sh: no port $port (aarch64, i686)" >&2; exit 2; }
  packages+=("g++-$port-linux-gnu" "libsdl2-dev:$arch" "libpng-dev:$arch" "libgif-dev:$arch" "libgtest-dev:$arch")
  [ "$port" = aarch64 ] && packages+=(qemu-user)
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    as_root=()
    [ "$(id -u)" -eq 0 ] || as_root=(sudo)
    echo "Adding the Debian architecture $arch"
    "${as_root[@]}" dpkg --add-architecture "$arch"
  fi
done
tools/setup-debian.sh "${packages[@]}"

cpus=${MAPWALK_JOBS:-$(nproc)}  # builds and tests side by side
started=$(date +%s)
work=$(mktemp -d "${TMPDIR:-/tmp}/mw.XXX")  # short: the tests quote file names up to 60 characters
trap 'rm -rf "$work"' EXIT

# The walk of the README with a screenshot after every wait, as PNG (the
# colours as shown) and raw (the pixels and the DAC).
awk -v dir="$work/SHOTS" '{ print } /^wait / { n++; printf "shot %s/%02d.png\nshot %s/%02d.raw\n", dir, n, dir, n }' \
  docs/walk.keys > "$work/walk.keys"
walk() {  # walk NAME [EMULATOR...] MAPWALK
  local name=$1
  shift
  mkdir -p "$work/$name"
  sed "s|SHOTS|$name|g" "$work/walk.keys" > "$work/$name.keys"
  "$@" --headless --keys "$work/$name.keys" --record "$work/$name/walk.gif" > "$work/$name/out"
}

echo "== native: build"
cmake -S . -B build-ports/native -DCMAKE_BUILD_TYPE=Release -DMAPWALK_TESTS=OFF > "$work/native.log" 2>&1 &&
  cmake --build build-ports/native -j"$cpus" --target mapwalk >> "$work/native.log" 2>&1 ||
  { cat "$work/native.log"; exit 1; }
walk native build-ports/native/mapwalk

failed=0
for port in "${ports[@]}"; do
  build=build-ports/$port
  port_started=$(date +%s)
  emulator=()
  [ "$port" = aarch64 ] && emulator=(qemu-aarch64 -L /usr/aarch64-linux-gnu)
  echo "== $port: build"
  if ! { cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/$port-linux-gnu.cmake -DMAPWALK_WERROR=ON &&
         cmake --build "$build" -j"$cpus"; } > "$work/$port.log" 2>&1; then
    cat "$work/$port.log"
    echo "== $port: the build FAILED"
    failed=1
    continue
  fi
  echo "== $port: tests"
  # Left out on aarch64, under qemu-user (7.2), where they never finish: the
  # tests that start the programs through fork (the forked child spins before
  # it gets to exec; those that start them through the shell run), and the window's
  # sessions that wait on the host's clock or on signals sent from SDL's
  # timer thread, or that play a timeline of host events; a GIF written to a
  # FIFO that the test reads.
  # On i686, the two tests that compare the window's picture with SDL's own
  # stretch, which Debian's i386 SDL makes with its C code (rounding after
  # each axis, one off from ours and from its SSE2 stretch on x86-64).
  case $port in
    aarch64) skip=(-E '^(BadInput|CheckedReplay|HostCli|WalkWithRecording|SettingsFile)\.|^WindowTest\.(sigterm|a_signal)|^WindowSession\.(pause|ctrl_f10|rewinds|a_session_that_the_host|closed_while)|^Timeline\.|^KeyRecorderFiles\.a_killed_run|^RewindTest\.a_rewind_while_the_gif_goes_to_a_pipe') ;;
    i686) skip=(-E '^WindowScale\.the_picture_is_sdls_linear_stretch|^WindowTest\.the_window_shows_every_change') ;;
  esac
  if ! TMPDIR=$work ctest --test-dir "$build" -j"$cpus" --timeout 600 --output-on-failure "${skip[@]}" \
      > "$work/$port-tests.log" 2>&1; then
    cat "$work/$port-tests.log"
    echo "== $port: the tests FAILED"
    failed=1
  fi
  grep -E "tests passed|tests failed" "$work/$port-tests.log" || true
  echo "== $port: the walk"
  if ! walk "$port" "${emulator[@]}" "$build/mapwalk"; then
    echo "== $port: the walk FAILED"
    failed=1
  elif ! diff -r -q "$work/native" "$work/$port"; then
    echo "== $port: the walk's GIF or screenshots differ from this machine's own"
    failed=1
  else
    echo "== $port: the GIF and the $(ls "$work/$port" | grep -c -E 'png|raw') screenshots are this machine's own"
  fi
  echo "== $port: $(( $(date +%s) - port_started )) s"
done
echo "== all in $(( $(date +%s) - started )) s"
exit $failed
