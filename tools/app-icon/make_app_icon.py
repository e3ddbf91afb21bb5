#!/usr/bin/env python3
"""Writes the program's icon file (.ico) for its Windows resources.

The mark is the one the program draws for its windows and tray (a rounded
green square with a light ring, defined on a 32 x 32 grid); here it is drawn
at the sizes Explorer, the taskbar and Alt+Tab ask for, each pixel sampled at
its centre on that grid, so the 32 x 32 image is the program's own pixel for
pixel (a test holds them together). Every image is stored as PNG, which
Windows reads in icons since Vista.

usage: make_app_icon.py OUTPUT.ico
"""
import math
import struct
import sys
import zlib

SIZES = (16, 20, 24, 32, 40, 48, 64, 256)
GRID = 32


def mark_pixel(x, y):
    """RGBA at grid coordinates (x, y), as the program's default icon."""
    dx = x - 15.5
    dy = y - 15.5
    distance = math.sqrt(dx * dx + dy * dy)
    if not (abs(dx) < 15 and abs(dy) < 15 and distance < 19.5):
        return (0, 0, 0, 0)
    ring = 8 < distance < 11
    return (240, 253, 244, 255) if ring else (16, 185, 129, 255)


def image(side):
    rows = []
    for row in range(side):
        line = bytearray([0])  # PNG filter: none
        for column in range(side):
            if side == GRID:
                x, y = column, row
            else:
                # The pixel's centre on the 32 grid, shifted so that the grid's
                # pixel centres (k + 0.5) land on whole coordinates as above.
                x = (column + 0.5) * GRID / side - 0.5
                y = (row + 0.5) * GRID / side - 0.5
            line += bytes(mark_pixel(x, y))
        rows.append(bytes(line))
    return b"".join(rows)


def png(side):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(image(side), 9)) +
            chunk(b"IEND", b""))


def ico():
    images = [png(side) for side in SIZES]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for side, data in zip(SIZES, images):
        dimension = 0 if side >= 256 else side
        out += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], "wb") as file:
        file.write(ico())


if __name__ == "__main__":
    main()
