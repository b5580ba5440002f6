#!/usr/bin/env bash
# Every program that the build installs has a manual page, made from its own
# --help: a NAME line that says what the program does (the line under its
# usage line), and each option that --help lists.
#
#   manual_pages_test.sh BUILD_DIR
set -u
build=$1
command -v help2man > /dev/null || { echo "SKIP: no help2man, so no manual pages are installed"; exit 77; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --component programs --prefix "$dir" > "$dir/install.log" 2>&1 ||
  fail "install: $(tail -5 "$dir/install.log")"
programs=$(ls "$dir/bin")
[ -n "$programs" ] || fail "no program installed"
for name in $programs; do
  page=$dir/share/man/man1/$name.1.gz
  [ -f "$page" ] || fail "$name has no manual page"
  # The page as text: roff's escaped hyphens as hyphens.
  text=$(gzip -dc "$page" | sed 's/\\-/-/g')
  help=$("$dir/bin/$name" --help) || fail "$name --help failed"
  what=$(echo "$help" | sed -n "2s/^$name: \(.*[^.]\)\.\{0,1\}\$/\1/p")
  [ -n "$what" ] || fail "$name --help has no line '$name: what it does.' under its usage line"
  echo "$text" | grep -qxF "$name - $what" || fail "$name's page does not say what $name does: $(echo "$text" | sed -n '/^\.SH NAME/{n;p}')"
  for option in $(echo "$help" | grep -oE '^ +--[a-z-]+' | tr -d ' '); do
    echo "$text" | grep -qF -- "$option" || fail "$name's page lacks $option"
  done
done
echo "manual pages: $(echo $programs)"
