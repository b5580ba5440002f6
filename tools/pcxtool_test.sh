#!/usr/bin/env bash
# End-to-end runs of pcxtool on the PCX corpus: decode to .raw and .png, info
# and its verdict, and the errors (one line on standard error, a non-zero
# status, no output file). Arguments: pcxtool, the corpus, mapwalk.
set -u
pcxtool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
corpus=$2
mapwalk=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
passed=0
ok() { passed=$((passed + 1)); }

bytes() { od -An -v -tu1 "$@" | tr -s ' \n' '\n\n' | sed '/^$/d'; }

cd "$corpus" || fail "no corpus at $corpus"

# Every full picture of the manifest: .raw is its pixels, then its palette shifted to 6 bits;
# info finds its palette record where the manifest says the marker is.
while IFS=$'\t' read -r file offset encoder width height _ _ _ notes; do
  [ "$file" = file ] && continue
  [ "$width" = 320 ] && [ "$height" = 200 ] || continue
  stem=${file%.*}
  expected=$stem
  [ "${file##*.}" = dat ] && expected=${stem}_at$offset
  "$pcxtool" decode "$file" --at "$offset" -o "$dir/out.raw" 2> "$dir/err" || fail "decode $file at $offset: $(cat "$dir/err")"
  [ "$(stat -c %s "$dir/out.raw")" = 64768 ] || fail "$file at $offset: .raw is not 64768 bytes"
  cmp -s -n 64000 "$dir/out.raw" "$expected.idx" || fail "$file at $offset ($encoder): pixels differ"
  bytes -j 64000 "$dir/out.raw" > "$dir/got.pal"
  bytes "$expected.pal" | awk '{ print int($1 / 4) }' > "$dir/want.pal"
  cmp -s "$dir/got.pal" "$dir/want.pal" || fail "$file at $offset ($encoder): palette differs"

  marker_at=$(grep -o 'marker 0x0C at file offset [0-9]*' <<< "$notes" | grep -o '[0-9]*$')
  "$pcxtool" info "$file" --at "$offset" > "$dir/info" 2> "$dir/err" || fail "info $file at $offset: $(cat "$dir/err")"
  grep -q "^palette record    at $marker_at, 769 of 769 bytes, marker 0x0C$" "$dir/info" ||
    fail "info $file at $offset: no palette record at $marker_at: $(cat "$dir/info")"
  grep -q "^picture data      at $((offset + 128)), $((marker_at - offset - 128)) bytes: 200 lines" "$dir/info" ||
    fail "info $file at $offset: picture data: $(cat "$dir/info")"
  [ "$(tail -n 1 "$dir/info")" = "verdict           the reader shows this picture as the file means it" ] ||
    fail "info $file at $offset: verdict: $(tail -n 1 "$dir/info")"
  ok
done < MANIFEST.tsv
[ "$passed" -ge 12 ] || fail "only $passed full pictures in the manifest"

# Every cut-out of the manifest through --pcc: .raw is its width x height pixels,
# then the palette of its record shifted to 6 bits; .png is indexed and of its size;
# info --pcc finds its lines and record and lets it pass.
cuts=0
while IFS=$'\t' read -r file offset encoder width height _ _ _ notes; do
  [ "${file##*.}" = pcc ] || continue
  stem=${file%.*}
  size=$((width * height))
  "$pcxtool" decode --pcc "$file" --at "$offset" -o "$dir/cut.raw" 2> "$dir/err" || fail "decode --pcc $file: $(cat "$dir/err")"
  [ "$(stat -c %s "$dir/cut.raw")" = $((size + 768)) ] || fail "$file: .raw is not $((size + 768)) bytes"
  cmp -s -n "$size" "$dir/cut.raw" "$stem.idx" || fail "$file ($encoder): pixels differ"
  bytes -j "$size" "$dir/cut.raw" > "$dir/got.pal"
  bytes "$stem.pal" | awk '{ print int($1 / 4) }' > "$dir/want.pal"
  cmp -s "$dir/got.pal" "$dir/want.pal" || fail "$file ($encoder): palette differs"
  "$pcxtool" decode "$file" --pcc -o "$dir/cut.png" 2> "$dir/err" || fail "decode --pcc $file to png: $(cat "$dir/err")"
  [ "$(bytes -j 16 -N 10 "$dir/cut.png" | tr '\n' ' ')" = "0 0 $((width >> 8)) $((width & 255)) 0 0 $((height >> 8)) $((height & 255)) 8 3 " ] ||
    fail "$file: not a $width x $height indexed PNG"
  marker_at=$(grep -o 'marker 0x0C at file offset [0-9]*' <<< "$notes" | grep -o '[0-9]*$')
  "$pcxtool" info --pcc "$file" --at "$offset" > "$dir/info" 2> "$dir/err" || fail "info --pcc $file: $(cat "$dir/err")"
  grep -q "^picture data      at $((offset + 128)), $((marker_at - offset - 128)) bytes: $height lines of a $width x $height cut-out$" "$dir/info" ||
    fail "info --pcc $file: picture data: $(cat "$dir/info")"
  grep -q "^palette record    at $marker_at, 769 of 769 bytes, marker 0x0C$" "$dir/info" ||
    fail "info --pcc $file: no palette record at $marker_at: $(cat "$dir/info")"
  [ "$(tail -n 1 "$dir/info")" = "verdict           the display shows this cut-out as the file means it" ] ||
    fail "info --pcc $file: verdict: $(tail -n 1 "$dir/info")"
  cuts=$((cuts + 1))
  ok
done < MANIFEST.tsv
[ "$cuts" -ge 12 ] || fail "only $cuts cut-outs in the manifest"

# A cut-out name without a '.' gets ".pcc"; one wider than the screen is refused.
"$pcxtool" decode --pcc cut_odd_netpbm -o "$dir/odd.raw" 2> "$dir/err" || fail "decode --pcc without extension: $(cat "$dir/err")"
cmp -s -n 153 "$dir/odd.raw" cut_odd_netpbm.idx || fail "decode --pcc without extension: pixels differ"
{ head -c 8 cut_small_pillow.pcc; printf '\x8f\x01'; tail -c +11 cut_small_pillow.pcc; } > "$dir/wide400.pcc"
ok

# A name without a '.' gets ".pcx"; the PNG is indexed (colour type 3) and 320 x 200.
"$pcxtool" decode full_mixed_pillow -o "$dir/mixed.png" 2> "$dir/err" || fail "decode without extension: $(cat "$dir/err")"
[ "$(bytes -N 8 "$dir/mixed.png" | tr '\n' ' ')" = "137 80 78 71 13 10 26 10 " ] || fail "no PNG signature"
[ "$(bytes -j 16 -N 10 "$dir/mixed.png" | tr '\n' ' ')" = "0 0 1 64 0 0 0 200 8 3 " ] || fail "not a 320 x 200 indexed PNG"
ok

# A truncated picture: info says where the data stop and refuses it in its
# verdict; decode refuses it; decode --force gives the picture the reader makes
# of it, the rows after the break repeating the last complete line, and warns.
head -c 2000 full_mixed_pillow.pcx > "$dir/trunc.pcx"
"$pcxtool" info "$dir/trunc.pcx" > "$dir/info" || fail "info of a truncated file failed"
grep -q "the file ends in line 9 of 200; the reader repeats line 8" "$dir/info" || fail "truncation not shown: $(cat "$dir/info")"
grep -q "^palette record    none: the file ends at 2000$" "$dir/info" || fail "missing record not shown: $(cat "$dir/info")"
grep -q "^verdict           the reader does not show this picture as the file means it: the file ends inside the picture, in line 9 of 200; no palette record at 2000" "$dir/info" ||
  fail "truncation not in the verdict: $(tail -n 1 "$dir/info")"
"$pcxtool" decode "$dir/trunc.pcx" -o "$dir/trunc.raw" 2> "$dir/err"
[ $? = 3 ] || fail "decode of a truncated file: not refused with status 3"
grep -q "^pcxtool: decode: $dir/trunc.pcx: the reader does not show this picture as the file means it: the file ends inside the picture" "$dir/err" ||
  fail "decode of a truncated file: $(cat "$dir/err")"
[ ! -e "$dir/trunc.raw" ] || fail "decode of a truncated file wrote a file"
"$pcxtool" decode "$dir/trunc.pcx" --force -o "$dir/trunc.raw" 2> "$dir/err" || fail "decode --force of a truncated file failed"
grep -q "^pcxtool: decode: warning: $dir/trunc.pcx: the reader does not show .*; $dir/trunc.raw written as the library shows it$" "$dir/err" ||
  fail "decode --force of a truncated file: no warning: $(cat "$dir/err")"
[ "$(stat -c %s "$dir/trunc.raw")" = 64768 ] || fail "decode --force of a truncated file: .raw is not 64768 bytes"
cmp -s -n $((8 * 320)) "$dir/trunc.raw" full_mixed_pillow.idx || fail "decode --force of a truncated file: its first 8 rows differ"
for row in 8 100 199; do
  cmp -s -n 320 -i $((7 * 320)):$((row * 320)) "$dir/trunc.raw" "$dir/trunc.raw" || fail "decode --force: row $row is not row 7"
done
ok

# Errors: one line on standard error, the status, and the output file untouched.
expect_error() {  # status, message pattern, command...
  local status=$1 pattern=$2
  shift 2
  echo keep > "$dir/keep.raw"
  "$pcxtool" "$@" > "$dir/out" 2> "$dir/err"
  local got=$?
  [ "$got" = "$status" ] || fail "pcxtool $*: status $got, not $status"
  [ "$(wc -l < "$dir/err")" = 1 ] || fail "pcxtool $*: not one line on stderr: $(cat "$dir/err")"
  grep -q -- "$pattern" "$dir/err" || fail "pcxtool $*: message: $(cat "$dir/err")"
  [ "$(cat "$dir/keep.raw")" = keep ] || fail "pcxtool $*: the output file was changed"
  [ -z "$(ls "$dir" | grep -F .part-)" ] || fail "pcxtool $*: left a partial file"
  ok
}
expect_error 1 "cannot open missing.pcx: no such file" decode missing -o "$dir/keep.raw"
expect_error 1 "cannot read the header of sheet1.dat: fewer than 128 bytes at offset 22800" \
  decode sheet1.dat --at 22800 -o "$dir/keep.raw"
# A quoted name is shown to 60 characters, and bytes a terminal would act on
# are shown as \xNN.
expect_error 1 "cannot open $(printf 'n%.0s' {1..60})…: the name is too long" \
  decode "$(printf 'n%.0s' {1..76})" -o "$dir/keep.raw"
expect_error 1 'cannot open bad\\x1B\[31m.pcx: no such file' decode "$(printf 'bad\033[31m')" -o "$dir/keep.raw"
expect_error 2 'unknown command .x\\x07y.' "$(printf 'x\ay')"
expect_error 1 "cannot open missing.pcx: no such file" info missing.pcx
expect_error 1 "cannot open missing.pcc: no such file" decode --pcc missing -o "$dir/keep.raw"
expect_error 1 "cannot open missing.pcc: no such file" info --pcc missing
expect_error 3 "wide400.pcc: the display does not show this cut-out as the file means it: a cut-out of 400 x 5" \
  decode --pcc "$dir/wide400.pcc" -o "$dir/keep.raw"
expect_error 2 "must end in .png or .raw" decode full_flat_pillow.pcx -o "$dir/keep.bmp"
expect_error 2 "no output file" decode full_flat_pillow.pcx
expect_error 2 "no FILE given" decode -o "$dir/keep.raw"
expect_error 2 "not a byte offset" decode sheet1.dat --at 12x -o "$dir/keep.raw"
expect_error 2 "unknown option --pcx" info sheet1.dat --pcx
expect_error 2 "unknown command 'frob'" frob
expect_error 2 "no command given" 
"$pcxtool" --help | grep -q "pcxtool decode \[--pcc\] FILE" || fail "--help does not list decode"
ok

# --version says what mapwalk --version says, under its own name.
version=$("$mapwalk" --version) || fail "mapwalk --version failed"
[ "$("$pcxtool" --version)" = "pcxtool ${version#mapwalk }" ] || fail "pcxtool --version: $("$pcxtool" --version), mapwalk: $version"
ok

echo "$passed passed, 0 failed"
