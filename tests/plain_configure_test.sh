#!/usr/bin/env bash
# A plain configure of the tree on a machine without GoogleTest: it succeeds
# and leaves the tests out; asked for, the tests need GoogleTest and say so.
set -u
source_dir=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# GoogleTest hidden as on a machine that lacks it.
cmake -S "$source_dir" -B "$dir/plain" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$dir/out" 2>&1 ||
  fail "plain configure: $(tail -5 "$dir/out")"
grep -q '^MAPWALK_TESTS:BOOL=OFF$' "$dir/plain/CMakeCache.txt" || fail "tests not off without GoogleTest"
cmake --build "$dir/plain" --target help > "$dir/targets"
grep -qw mapwalk "$dir/targets" || fail "no mapwalk target"
grep -qw unit_tests "$dir/targets" && fail "unit_tests without GoogleTest"

# Asked for without GoogleTest: the configure fails, naming it.
cmake -S "$source_dir" -B "$dir/asked" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DMAPWALK_TESTS=ON > "$dir/out" 2>&1 &&
  fail "tests asked for without GoogleTest configured"
grep -q GTest "$dir/out" || fail "the failure does not name GoogleTest: $(tail -5 "$dir/out")"
echo "plain configure: ok"
