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

# The script, and a PATH of only the commands it uses, where every user can
# reach them (the checkout may lie in a folder closed to others).
chmod 755 "$dir"
cp "$script" "$dir/setup-debian.sh"
mkdir "$dir/bin" "$dir/log"
chmod 755 "$dir/setup-debian.sh" "$dir/bin"
chmod 777 "$dir/log"
for c in bash env dpkg-query grep id basename; do ln -s "$(command -v "$c")" "$dir/bin/$c"; done

# As the user nobody when the test runs as root.
as_user() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups env -i PATH="$dir/bin" "$@"
  else
    env -i PATH="$dir/bin" "$@"
  fi
}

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
