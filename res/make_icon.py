#!/usr/bin/env python3
"""Writes app.ico: the program icon, a globe cut into tiles, as two 32 x 32
images, one of 16 colours (4 bits per pixel) and one of 256 colours (8 bits).
Run from this folder: python3 make_icon.py"""
import math
import struct

SIZE = 32

# Palette indices shared by both images (the 16-colour palette is the first 16).
BACKGROUND, OCEAN, LAND, GRID, RIM = 0, 1, 2, 3, 4
COLOURS = [(0, 0, 0), (32, 80, 176), (40, 150, 60), (160, 0, 0), (16, 32, 80)]


def pixel(x, y):
    cx = cy = (SIZE - 1) / 2
    dx, dy = (x - cx) / 15.0, (y - cy) / 15.0
    r = math.hypot(dx, dy)
    if r > 1.0:
        return BACKGROUND
    if r > 0.9:
        return RIM
    lat = math.asin(max(-1.0, min(1.0, -dy)))
    lon = math.asin(max(-1.0, min(1.0, dx / max(math.cos(lat), 1e-6))))
    if abs(math.degrees(lat)) % 30 < 4 or abs(math.degrees(lon)) % 30 < 5:
        return GRID
    land = math.sin(3 * lon + 1) * math.cos(2 * lat) > 0.25
    return LAND if land else OCEAN


def dib(bits):
    count = 1 << bits
    palette = COLOURS + [(0, 0, 0)] * (count - len(COLOURS))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, bits, 0, 0, 0, 0, count, 0)
    table = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in palette)
    xor_rows, and_rows = [], []
    for y in reversed(range(SIZE)):  # bottom-up
        values = [pixel(x, y) for x in range(SIZE)]
        if bits == 4:
            row = bytes((values[i] << 4) | values[i + 1] for i in range(0, SIZE, 2))
        else:
            row = bytes(values)
        xor_rows.append(row)
        mask = 0
        for x, v in enumerate(values):
            if v == BACKGROUND:
                mask |= 1 << (31 - x)
        and_rows.append(struct.pack(">I", mask))
    return header + table + b"".join(xor_rows) + b"".join(and_rows)


images = [(4, dib(4)), (8, dib(8))]
out = struct.pack("<HHH", 0, 1, len(images))
offset = 6 + 16 * len(images)
for bits, data in images:
    colours = 16 if bits == 4 else 0
    out += struct.pack("<BBBBHHII", SIZE, SIZE, colours, 0, 1, bits, len(data), offset)
    offset += len(data)
out += b"".join(data for _, data in images)
with open("app.ico", "wb") as f:
    f.write(out)
