#!/usr/bin/env python3
"""Times Pillow decoding a PCX picture from bytes in memory.

    pillow_timer.py FILE SECONDS

Reads FILE into memory once, decodes it over and over for at least SECONDS of
this process's CPU time (Image.open on the bytes, then load), and prints two
lines: "fnv HASH", the 32-bit FNV-1a hash of the decoded palette indices, so
that the caller can check the pixels; and "ns TIME", the CPU time of one
decode in nanoseconds, as measured, nothing subtracted.
"""
import io
import sys
import time

from PIL import Image


def decode(data):
    image = Image.open(io.BytesIO(data))
    image.load()
    return image


def fnv1a(data):
    h = 2166136261
    for b in data:
        h = ((h ^ b) * 16777619) & 0xFFFFFFFF
    return h


def main():
    path, seconds = sys.argv[1], float(sys.argv[2])
    with open(path, "rb") as f:
        data = f.read()
    image = decode(data)
    if image.mode != "P" or image.size != (320, 200):
        sys.exit(f"pillow_timer: {path}: decoded as {image.mode} {image.size}, not a 320 x 200 paletted picture")
    print("fnv", fnv1a(image.tobytes()))
    count, start = 0, time.process_time_ns()
    while True:
        decode(data)
        count += 1
        spent = time.process_time_ns() - start
        if spent >= seconds * 1e9:
            break
    print("ns", spent / count)


if __name__ == "__main__":
    main()
