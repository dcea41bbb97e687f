#!/usr/bin/env python3
"""Draws the four 16x16 status icons (filled, anti-aliased circles) as RGBA PNGs.

Usage: scripts/make-icons.py [OUTPUT_DIR]   (default: resources/ beside this script)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 16

# name -> (fill, rim) colours
ICONS = {
    "unavailable.png": ((160, 160, 160), (96, 96, 96)),
    "available.png": ((40, 190, 40), (20, 110, 20)),
    "away.png": ((245, 185, 30), (170, 115, 0)),
    "busy.png": ((215, 40, 40), (130, 15, 15)),
}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(width, height, rgba_rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rgba_rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def coverage(px, py, cx, cy, radius):
    """Fraction of pixel (px, py) inside the circle, from 4x4 supersampling."""
    inside = 0
    for sy in range(4):
        for sx in range(4):
            x = px + (sx + 0.5) / 4
            y = py + (sy + 0.5) / 4
            if math.hypot(x - cx, y - cy) <= radius:
                inside += 1
    return inside / 16


def circle(fill, rim):
    cx = cy = SIZE / 2
    outer, inner = 6.5, 5.3
    rows = []
    for py in range(SIZE):
        row = []
        for px in range(SIZE):
            a_outer = coverage(px, py, cx, cy, outer)
            a_inner = coverage(px, py, cx, cy, inner)
            # Inner disc in the fill colour, the ring between the radii in the rim colour.
            if a_outer == 0:
                row += [0, 0, 0, 0]
                continue
            w = a_inner / a_outer
            colour = [round(f * w + r * (1 - w)) for f, r in zip(fill, rim)]
            row += colour + [round(255 * a_outer)]
        rows.append(row)
    return rows


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources")
    for name, (fill, rim) in ICONS.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(png(SIZE, SIZE, circle(fill, rim)))


if __name__ == "__main__":
    main()
