#!/usr/bin/python3
"""Draws the result panes' tool-button pictures (24 x 24 PNG): clear, copy, report and custom,
each in a normal (grey, 0) and a hover (blue, 1) colour.

Standard library only. usage: draw_output_icons.py OUTPUT_FOLDER
"""
import os
import struct
import sys
import zlib

SIZE = 24
SS = 4
COLOURS = {"0": (96, 98, 102), "1": (12, 52, 132)}


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(v for px in pixels[y * SIZE:(y + 1) * SIZE] for v in px)
                   for y in range(SIZE))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def rect_outline(x0, y0, x1, y1, w):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        return x < x0 + w or x > x1 - w or y < y0 + w or y > y1 - w
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def seg(x0, y0, x1, y1, w):
    def inside(px, py):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy
        t = 0 if ll == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / ll))
        cx, cy = x0 + t * dx, y0 + t * dy
        return (px - cx) ** 2 + (py - cy) ** 2 <= (w / 2.0) ** 2
    return inside


def circle(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


SHAPES = {
    # A bin: lid, handle, body and two stripes.
    "clear": [seg(4, 6, 20, 6, 2), rect(10, 3, 14, 5), rect_outline(6, 7, 18, 21, 1.8),
              seg(10, 10, 10, 18, 1.6), seg(14, 10, 14, 18, 1.6)],
    # Two overlapping sheets.
    "copy": [rect_outline(4, 4, 15, 16, 1.8), rect_outline(9, 8, 20, 20, 1.8)],
    # A page with text lines.
    "report": [rect_outline(5, 3, 19, 21, 1.8), seg(8, 8, 16, 8, 1.6), seg(8, 12, 16, 12, 1.6),
               seg(8, 16, 13, 16, 1.6)],
    # Three sliders.
    "custom": [seg(4, 6, 20, 6, 1.6), circle(9, 6, 0, 2.6), seg(4, 12, 20, 12, 1.6), circle(15, 12, 0, 2.6),
               seg(4, 18, 20, 18, 1.6), circle(11, 18, 0, 2.6)],
}


def draw(shapes, colour):
    pixels = []
    for y in range(SIZE):
        for x in range(SIZE):
            hits = 0
            for sy in range(SS):
                for sx in range(SS):
                    px, py = x + (sx + 0.5) / SS, y + (sy + 0.5) / SS
                    if any(s(px, py) for s in shapes):
                        hits += 1
            pixels.append(colour + (round(255 * hits / (SS * SS)),))
    return pixels


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, shapes in SHAPES.items():
        for state, colour in COLOURS.items():
            png(os.path.join(out, "%s%s.png" % (name, state)), draw(shapes, colour))


if __name__ == "__main__":
    main()
