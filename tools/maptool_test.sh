#!/usr/bin/env bash
# End-to-end runs of maptool: the verdict of check and its statuses, export
# and import there and back, the fields of Tiled's JSON map format that
# Tiled's documentation gives a map, its layer and its tileset, and the
# refusals (one line, a status, nothing written). Arguments: maptool, the
# folder of the built data files.
set -u
maptool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
data=$(cd "$2" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
cd "$dir" || exit 1

# A map the walk can be played on: 20 around a walkable rectangle of 0.
python3 -c '
import sys
m = bytearray([20] * 256)
for r in range(2, 14):
    for c in range(4, 12): m[16 * r + c] = 0
open("closed.001", "wb").write(m)
m[16 * 7 + 12] = 3
open("open.001", "wb").write(m)
m = bytearray(open("closed.001", "rb").read()); m[200] = 48
open("badtile.001", "wb").write(m)
open("short.001", "wb").write(bytes(100))
open("long.001", "wb").write(open("closed.001", "rb").read() + bytes([255]) * 50)
'
printf '1,2\n' > small.csv
mkdir folder.001
mkfifo fifo.001

# status, what standard output or standard error says: one line each.
expect() {
  local status=$1 says=$2
  shift 2
  "$maptool" "$@" > out 2> err
  local got=$?
  [ $got = "$status" ] || fail "maptool $*: status $got, not $status ($(cat out err))"
  grep -qF -- "$says" out err || fail "maptool $*: said '$(cat out err)', not '$says'"
  [ $(cat out err | wc -l) = 1 ] || fail "maptool $*: more than one line: $(cat out err)"
}
expect 0 "$data/gwmap.001: the walk can be played on it" check "$data/gwmap.001"
expect 0 "closed.001: the walk can be played on it" check closed.001
expect 0 "long.001: the walk can be played on it" check long.001
expect 3 "open.001: cannot be walked: the player can reach cell (12, 7), outside columns 4 to 11 and rows 2 to 13" check open.001
expect 3 "badtile.001: cannot be walked: cell (8, 12) holds tile 48, but there are only 48 tiles" check badtile.001
expect 3 "short.001: it has 100 bytes, and a map has 256" check short.001
expect 3 "small.csv: 1 rows, and a map has 16" check small.csv
expect 1 "cannot read missing.001: No such file or directory" check missing.001
expect 1 "cannot read folder.001: it is a directory" check folder.001
expect 1 "cannot read fifo.001: it is not a file, and a map is read from a file" check fifo.001
expect 2 "check: no FILE given" check
expect 2 "check: more than one FILE given" check a b
expect 2 "unknown command 'walk'" walk
expect 2 "export: -o m.gif: the name must end in .tmj, .csv or .png" export closed.001 -o m.gif
expect 2 "export: no output given" export closed.001
expect 2 "export: unknown option --at" export closed.001 --at 3 -o m.csv
expect 2 "import: closed.001: the name must end in .tmj or .csv" import closed.001 -o x
expect 3 "export: badtile.001: cell (8, 12) holds tile 48" export badtile.001 -o bad.csv
expect 3 "export: closed.001: no PCX picture at byte 13167" export closed.001 --sheet closed.001 -o m.png
expect 1 "export: cannot read nosheet.dat: No such file or directory" export closed.001 --sheet nosheet.dat -o m.png
mkdir taken.csv
expect 1 "export: taken.csv: cannot write: Is a directory" export closed.001 -o taken.csv
[ -e bad.csv ] || [ -e m.png ] && fail "a refused export left a file"
"$maptool" --version | grep -qx "maptool [0-9.]*" || fail "--version"
"$maptool" --help | grep -q "maptool import IN.tmj|IN.csv -o OUT" || fail "--help"
"$maptool" --help > /dev/full 2> err && fail "--help to a full disk succeeded"
grep -q "maptool: standard output: cannot write" err || fail "--help to /dev/full: $(cat err)"

# There and back: export then import gives the same bytes, for each form;
# an open map goes there and back too (only check judges it).
for map in "$data/gwmap.001" closed.001 open.001; do
  for form in tmj csv; do
    "$maptool" export "$map" -o "m.$form" 2> err || fail "export $map to .$form: $(cat err)"
    "$maptool" import "m.$form" -o back.001 2> err || fail "import m.$form: $(cat err)"
    cmp -s back.001 <(head -c 256 "$map") || fail "$map through .$form is not the same"
  done
done
"$maptool" export "$data/gwmap.001" --sheet "$data/gwpic.dat" -o map.png 2> err || fail "export .png: $(cat err)"
python3 - map.png m-tiles.png << 'PY' || fail "the pictures are not of 320 x 320 and 320 x 60"
import struct, sys
for name, size in zip(sys.argv[1:], [(320, 320), (320, 60)]):
    b = open(name, "rb").read()
    assert b[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", b[16:24]) == size, name
    assert b[24:26] == b"\x08\x03", name + " is not indexed"  # 8 bits, a palette
PY

# The TMJ has what Tiled's documentation lists for a map, a tile layer and a
# tileset, of the types it gives, and its tileset's picture is beside it.
"$maptool" export closed.001 -o "with space.tmj" 2> err || fail "export: $(cat err)"
python3 - "with space.tmj" << 'PY' || fail "the TMJ lacks what Tiled's documentation requires"
import json, os, sys
m = json.load(open(sys.argv[1]))
def need(obj, fields, where):
    for name, kind in fields.items():
        assert name in obj, where + " has no " + name
        assert isinstance(obj[name], kind) and not (kind is int and isinstance(obj[name], bool)), where + "." + name
need(m, {"type": str, "version": str, "orientation": str, "renderorder": str, "width": int, "height": int,
         "tilewidth": int, "tileheight": int, "infinite": bool, "nextlayerid": int, "nextobjectid": int,
         "layers": list, "tilesets": list, "compressionlevel": int}, "the map")
assert m["type"] == "map" and m["orientation"] == "orthogonal" and not m["infinite"]
assert (m["width"], m["height"], m["tilewidth"], m["tileheight"]) == (16, 16, 20, 20)
assert len(m["layers"]) == 1 and len(m["tilesets"]) == 1
layer = m["layers"][0]
need(layer, {"id": int, "name": str, "type": str, "x": int, "y": int, "width": int, "height": int,
             "opacity": (int, float), "visible": bool, "data": list}, "the layer")
assert layer["type"] == "tilelayer" and len(layer["data"]) == 256 and m["nextlayerid"] > layer["id"]
t = m["tilesets"][0]
need(t, {"firstgid": int, "name": str, "image": str, "imagewidth": int, "imageheight": int, "tilewidth": int,
         "tileheight": int, "tilecount": int, "columns": int, "margin": int, "spacing": int}, "the tileset")
assert (t["firstgid"], t["tilecount"], t["columns"], t["imagewidth"], t["imageheight"]) == (1, 48, 16, 320, 60)
assert t["image"] == "with space-tiles.png" and os.path.isfile(os.path.join(os.path.dirname(sys.argv[1]) or ".", t["image"]))
cells = open("closed.001", "rb").read()
assert layer["data"] == [c + 1 for c in cells], "Tiled's ids are the tiles + 1"
PY

# Outputs go through the one writer: a symlink stays a link to the file it
# names, and a refused import leaves what was there.
cp closed.001 target.001
ln -s target.001 link.001
"$maptool" import m.csv -o link.001 2> err || fail "import over a link: $(cat err)"
[ -L link.001 ] || fail "the link was replaced"
cmp -s target.001 open.001 || fail "the link's file does not hold the map"
printf '1,2\n' > bad.csv
"$maptool" import bad.csv -o target.001 2> err
[ $? = 3 ] || fail "a bad CSV was not refused with 3"
cmp -s target.001 open.001 || fail "a refused import changed the file"
[ -z "$(ls -a | grep '\.part-')" ] || fail "a temporary was left"
echo "maptool: all passed"
