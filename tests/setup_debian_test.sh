#!/usr/bin/env bash
# tools/setup-debian.sh for a user who is not root: with sudo it installs the
# missing packages through it; without sudo it names them in one line, says
# they must be installed as root, and exits with status 2.
set -u
script=$1
command -v dpkg-query > /dev/null || { echo "no dpkg-query: not a Debian system"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# The script, and a PATH of only the commands it uses.
cp "$script" "$dir/setup-debian.sh"
mkdir "$dir/bin" "$dir/log"
for c in bash env dpkg-query grep basename; do ln -s "$(command -v "$c")" "$dir/bin/$c"; done
# The script tells who runs it by `id -u`: as root, the test stands in for it
# with a user of its own, since another user may be unable to run anything
# where the tests run (a root file system closed to others, say).
if [ "$(id -u)" -eq 0 ]; then
  printf '#!%s\necho 1000\n' "$(command -v bash)" > "$dir/bin/id"
  chmod 755 "$dir/bin/id"
else
  ln -s "$(command -v id)" "$dir/bin/id"
fi
as_user() { env -i PATH="$dir/bin" "$@"; }

missing=mapwalk-no-such-package
as_user "$dir/setup-debian.sh" "$missing" > "$dir/out" 2> "$dir/err"
status=$?
[ $status -eq 2 ] || fail "without sudo: status $status, $(cat "$dir/err")"
[ -s "$dir/out" ] && fail "without sudo: output $(cat "$dir/out")"
[ "$(wc -l < "$dir/err")" -eq 1 ] || fail "without sudo: not one line: $(cat "$dir/err")"
grep -q "missing Debian packages: $missing; install them as root" "$dir/err" || fail "without sudo: $(cat "$dir/err")"

# A sudo that only notes what it was asked to run.
cat > "$dir/bin/sudo" <<SUDO
#!$(command -v bash)
echo "\$*" >> "$dir/log/sudo"
SUDO
chmod 755 "$dir/bin/sudo"
as_user "$dir/setup-debian.sh" "$missing" > "$dir/out" 2> "$dir/err" || fail "with sudo: status $? $(cat "$dir/err")"
[ "$(cat "$dir/log/sudo")" = "apt-get update -q
apt-get install -y -q --no-install-recommends $missing" ] || fail "with sudo: ran $(cat "$dir/log/sudo")"

echo ok
