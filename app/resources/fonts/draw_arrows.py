#!/usr/bin/python3
"""Draws the two arrow images of the ":/libcore_res/icon/" bundle: top.png (pointing up) and
bottom.png (pointing down), 16x16, grey, anti-aliased by 4x4 supersampling.

Standard library only. usage: draw_arrows.py OUTPUT_FOLDER
"""
import os
import struct
import sys
import zlib

SIZE = 16
SS = 4
COLOR = (0x66, 0x66, 0x66)


def inside_up(x, y):
    # a solid triangle: apex at (8, 4), base from (3, 11) to (13, 11)
    if y < 4 or y > 11:
        return False
    half = (y - 4) / 7.0 * 5.0
    return abs(x - 8) <= half


def draw(inside):
    rows = []
    for y in range(SIZE):
        row = bytearray([0])  # filter: none
        for x in range(SIZE):
            hits = sum(1 for sy in range(SS) for sx in range(SS)
                       if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS))
            row += bytes(COLOR) + bytes([round(255 * hits / (SS * SS))])
        rows.append(bytes(row))
    return b"".join(rows)


def png(raw):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    up = draw(inside_up)
    down = draw(lambda x, y: inside_up(x, SIZE - y))
    with open(os.path.join(out, "top.png"), "wb") as f:
        f.write(png(up))
    with open(os.path.join(out, "bottom.png"), "wb") as f:
        f.write(png(down))


if __name__ == "__main__":
    main()
