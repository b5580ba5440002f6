#!/usr/bin/env python3
"""Writes the fuzzers' seed inputs into fuzz/seeds/.

    fuzz/make-seeds.py CORPUS_DIR

CORPUS_DIR holds PCX pictures (*.pcx, *.pcc, sheet*.dat) and 768-byte
palettes (*.pal); a few of them are taken, together with small crafted
inputs. Each seed starts with the harness's own prefix (see the harness).
"""
import pathlib
import shutil
import struct
import sys

here = pathlib.Path(__file__).resolve().parent
seeds = here / "seeds"


def write(fuzzer, name, data):
    d = seeds / fuzzer
    d.mkdir(parents=True, exist_ok=True)
    (d / name).write_bytes(bytes(data))


# Operations of the PCX fuzzer.
BUFFER, CUTOUT, FULL_SCREEN, CUTOUT_FADED = range(4)
TWICE = 0x10
FADED = 0x20  # operation 3 is the faded cut-out only with this bit


def slow_picked(data):
    h = 2166136261  # FNV-1a, as the harness takes it
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h % 16 == 0


def pcx_seed(picture, first=BUFFER, second=None, offset1=0, offset2=0, x=0, y=0, mode=1):
    flags = first | ((second or 0) << 2) | (TWICE if second is not None else 0)
    if CUTOUT_FADED not in (first, second):
        return struct.pack("<BiiHHh", flags, offset1, offset2, x, y, mode) + picture
    # A slow operation runs only for the inputs the harness's hash picks.
    # Only the low byte of the mode counts: the high one is chosen for it.
    for high in range(256):
        seed = struct.pack("<BiiHHH", flags | FADED, offset1, offset2, x, y, (mode & 0xFF) | high << 8) + picture
        if slow_picked(seed):
            return seed
    raise RuntimeError("no mode gets the seed picked")


def header(width, height, bytes_per_line=None, planes=1):
    h = bytearray(128)
    h[0:4] = b"\x0a\x05\x01\x08"
    struct.pack_into("<HH", h, 8, width - 1, height - 1)
    h[65] = planes
    struct.pack_into("<H", h, 66, width if bytes_per_line is None else bytes_per_line)
    return bytes(h)


def line(pixels):
    out = bytearray()
    i = 0
    while i < len(pixels):
        run = 1
        while i + run < len(pixels) and run < 63 and pixels[i + run] == pixels[i]:
            run += 1
        if run > 1 or pixels[i] >= 0xC0:
            out.append(0xC0 | run)
        out.append(pixels[i])
        i += run
    return bytes(out)


def trailer(seed=1):
    return b"\x0c" + bytes((k * seed) & 0xFF for k in range(768))


def main():
    corpus = pathlib.Path(sys.argv[1])
    if seeds.exists():
        shutil.rmtree(seeds)

    # PCX reader: pictures from the corpus at offset 0, the sheets at both offsets.
    for name in ["full_flat_pillow.pcx", "full_flat_netpbm.pcx", "full_mixed_netpbm.pcx",
                 "cut_small_pillow.pcc", "cut_odd_netpbm.pcc", "cut_dot_imagemagick.pcc",
                 "cut_wide_pillow.pcc"]:
        data = (corpus / name).read_bytes()
        if name.startswith("cut_"):
            write("pcx", name, pcx_seed(data, CUTOUT, x=10, y=20))
            write("pcx", "at_300_190_" + name, pcx_seed(data, CUTOUT, x=300, y=190))
            write("pcx", "transparent_" + name, pcx_seed(data, CUTOUT, x=5, y=7, mode=0))
            write("pcx", "faded_" + name, pcx_seed(data, CUTOUT_FADED, CUTOUT, x=100, y=50))
        else:
            write("pcx", name, pcx_seed(data, BUFFER))
            write("pcx", "screen_" + name, pcx_seed(data, FULL_SCREEN, mode=0))
    write("pcx", "sheet1.dat", pcx_seed((corpus / "sheet1.dat").read_bytes(), BUFFER, BUFFER, 0, 5580))
    write("pcx", "sheet2.dat", pcx_seed((corpus / "sheet2.dat").read_bytes(), FULL_SCREEN, BUFFER, 15697, 0))
    # Crafted: a picture cut short, lines wider than the line buffer, a run
    # across the end of a line, lines of length 0, a header and nothing more.
    rows = [bytes([(x * 7 + y) % 256 for x in range(320)]) for y in range(200)]
    full = header(320, 200) + b"".join(line(r) for r in rows) + trailer(3)
    write("pcx", "cut_short", pcx_seed(full[: 128 + 3000], BUFFER, CUTOUT))
    write("pcx", "junk_before", pcx_seed(bytes(range(37)) + full, BUFFER, offset1=37))
    wide = header(400, 3) + b"".join(b"\xff\x11" * 6 + b"\xd2\x22" for _ in range(3)) + trailer(5)
    write("pcx", "wide_lines", pcx_seed(wide, CUTOUT, x=10, y=10))
    write("pcx", "wide_lines_full", pcx_seed(wide, BUFFER))
    across = header(10, 4) + b"\xcf\x05" * 4 + trailer(7)
    write("pcx", "run_across_lines", pcx_seed(across, CUTOUT, x=1, y=1))
    write("pcx", "empty_lines", pcx_seed(header(320, 200, bytes_per_line=0) + b"\x01\x02" * 200 + trailer(9), BUFFER))
    write("pcx", "header_only", pcx_seed(header(320, 200), CUTOUT_FADED, BUFFER))

    # Palette files: 768- and 769-byte files, short and long ones, for each operation.
    pal = (corpus / "full_mixed_netpbm.pal").read_bytes()
    for op in range(4):
        write("palette_file", f"op{op}_768", bytes([op]) + pal)
        write("palette_file", f"op{op}_769", bytes([op]) + b"\x0c" + pal)
        write("palette_file", f"op{op}_short", bytes([op]) + pal[:100])
        write("palette_file", f"op{op}_long", bytes([op]) + pal + pal[:300])
        write("palette_file", f"op{op}_missing", bytes([op | 4]))
        write("palette_file", f"op{op}_directory", bytes([op | 8]))

    # Map: a walkable map with walls, a few key presses each.
    walk = bytes((r * 3 + c * 7) % 10 if (r * c) % 11 else 12 for r in range(16) for c in range(16))
    write("map", "walk", struct.pack("<H", 256) + walk + bytes([4, 4 | 8, 6, 0, 1, 2, 3, 5, 7, 4 | 32, 4 | 64, 96]))
    write("map", "long_file", struct.pack("<H", 300) + walk + bytes(44) + bytes([4, 6]))
    write("map", "short_file", struct.pack("<H", 200) + walk[:200])
    write("map", "tile_48", struct.pack("<H", 256) + walk[:100] + b"\x30" + walk[101:] + bytes([4]))

    # Key scripts.
    write("key_script", "readme", b"wait 500\npress Right 1000\nshot walked.png\ndown Esc\n")
    keys = ("Esc Tab Enter Ctrl LShift RShift Alt Space CapsLock NumLock ScrollLock Home Up PgUp Left "
            "Center Right End Down PgDn Ins Del KP0 KP9 KPDot a Z 0 9").split()
    write("key_script", "every_key", "".join(f"press {k} 10.5\n" for k in keys).encode())
    write("key_script", "comments", b"# a walk\n\n  wait 1.25 # settle\ndown up\nup UP\nshot x.raw\n")
    write("key_script", "bad_line", b"wait 10\npress Foo\n")
    write("key_script", "recorded_off", b"# mapwalk 0.1.0, --data data: gwmap.001 (256 bytes, CRC-32 bbbb132b)\n"
          b"wait 345.92196\ndown Down\nwait 154.1304\nup Down\nwait 100.44788\noff\n")
    write("key_script", "recorded_halt", b"# mapwalk 0.1.0, --data data: gwmap.001 (256 bytes, CRC-32 bbbb132b)\n"
          b"check 1a0ed8e7\nwait 0.00064\nhalt\nwait 650.25024\ndown Down\nwait 2000\noff\n")

    # The map editor: a map walled in, then operations of three bytes.
    closed = bytes(0 if 2 <= r <= 13 and 4 <= c <= 11 else 20 for r in range(16) for c in range(16))
    ops = bytes([7, 130, 0, 0, 40, 0, 1, 20, 60, 2, 100, 0, 3, 7, 0, 4, 90, 0, 5, 40, 80, 6, 150, 0, 11, 0, 0,
                 12, 0, 0, 9, 50, 0, 9, 51, 1, 9, 70, 2, 10, 6, 0, 10, 13, 2, 10, 15, 3, 13, 38, 77, 10, 7, 0,
                 14, 1, 0, 0, 41, 0, 0, 42, 0, 14, 0, 0, 8, 3, 5, 11, 0, 0, 15, 60, 0])
    write("map_editor", "every_operation", closed + ops)
    write("map_editor", "open_map", bytes(256) + ops[::-1])

    # Maps in other forms: bit 0 of the first byte says Tiled's JSON.
    csv = "".join(",".join(str(b) for b in closed[16 * r:16 * r + 16]) + "\n" for r in range(16))
    write("map_import", "csv", b"\x00" + csv.encode())
    write("map_import", "csv_tiled", b"\x00" + csv.replace("\n", ",\r\n").encode())
    data = ",".join(str(b + 1) for b in closed)
    tmj = ('{"type":"map","orientation":"orthogonal","width":16,"height":16,"tilewidth":20,"tileheight":20,'
           '"infinite":false,"layers":[{"type":"tilelayer","width":16,"height":16,"data":[' + data + ']}],'
           '"tilesets":[{"firstgid":1,"image":"t\\u00e9.png","tilewidth":20,"tileheight":20}]}')
    write("map_import", "tmj", b"\x01" + tmj.encode())
    write("map_import", "tmj_flipped", b"\x01" + tmj.replace("[21,", "[2147483669,").encode())


if __name__ == "__main__":
    main()
