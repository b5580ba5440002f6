#!/usr/bin/env bash
# Installs the Debian packages that building and running mapwalk need, and
# the ones named as arguments (what the tests, benchmarks or fuzzers need
# besides), where they are missing. Runs apt-get as root, or through sudo;
# without either it names the missing packages and exits with status 2.
set -euo pipefail

packages=(cmake make g++ pkg-config libsdl2-dev libpng-dev libgif-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo > /dev/null; then
    echo "$(basename "$0"): missing Debian packages: ${missing[*]}; install them as root (apt-get install ${missing[*]})" >&2
    exit 2
  fi
  as_root=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -q
"${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
