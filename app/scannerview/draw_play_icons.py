#!/usr/bin/python3
"""Draws the live view's tool-bar pictures (36 x 36 PNG, white strokes on transparent): save,
autosave, showfit, fullscreen, exitfullscreen, imagesettings, play, stop, getimg, trg, contract,
expand and close, each in a normal (0, light grey) and a hover (1, white) state.

Standard library only. usage: draw_play_icons.py OUTPUT_FOLDER
"""
import os
import struct
import sys
import zlib

SIZE = 36
SS = 3
COLOURS = {"0": (214, 216, 220), "1": (255, 255, 255)}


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


def seg(x0, y0, x1, y1, w=2.2):
    def inside(px, py):
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy
        t = 0 if ll == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / ll))
        cx, cy = x0 + t * dx, y0 + t * dy
        return (px - cx) ** 2 + (py - cy) ** 2 <= (w / 2.0) ** 2
    return inside


def box(x0, y0, x1, y1, w=2.2):
    return [seg(x0, y0, x1, y0, w), seg(x1, y0, x1, y1, w), seg(x1, y1, x0, y1, w), seg(x0, y1, x0, y0, w)]


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def circle(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def triangle(a, b, c):
    def inside(x, y):
        def s(p, q):
            return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
        d1, d2, d3 = s(a, b), s(b, c), s(c, a)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    return inside


def corners(inward):
    out = []
    for cx, cy, sx, sy in ((8, 8, 1, 1), (28, 8, -1, 1), (8, 28, 1, -1), (28, 28, -1, -1)):
        if inward:
            cx, cy = cx + sx * 6, cy + sy * 6
            out += [seg(cx, cy, cx - sx * 6, cy), seg(cx, cy, cx, cy - sy * 6)]
        else:
            out += [seg(cx, cy, cx + sx * 6, cy), seg(cx, cy, cx, cy + sy * 6)]
    return out


SHAPES = {
    "save": box(8, 8, 28, 28) + [rect(12, 8, 24, 14)] + box(12, 20, 24, 28, 1.6),
    "autosave": box(8, 8, 28, 28) + [rect(12, 8, 24, 14), circle(18, 22, 3, 5)],
    "showfit": box(7, 9, 29, 27) + [seg(14, 14, 14, 22), seg(22, 14, 22, 22), rect(17.5, 15, 18.5, 16),
                                    rect(17.5, 20, 18.5, 21)],
    "fullscreen": corners(False),
    "exitfullscreen": corners(True),
    "imagesettings": [circle(18, 18, 6, 9), circle(18, 18, 0, 2.5)]
    + [seg(18 + 9 * dx, 18 + 9 * dy, 18 + 12 * dx, 18 + 12 * dy, 3.4)
       for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1), (0.7, 0.7), (-0.7, 0.7), (0.7, -0.7), (-0.7, -0.7))],
    "play": [triangle((12, 8), (12, 28), (28, 18))],
    "stop": [rect(10, 10, 26, 26)],
    "getimg": box(6, 10, 30, 28) + [circle(18, 19, 4, 6), rect(12, 7, 18, 10)],
    "trg": [circle(18, 18, 9, 11), circle(18, 18, 0, 4), seg(18, 4, 18, 10), seg(18, 26, 18, 32),
            seg(4, 18, 10, 18), seg(26, 18, 32, 18)],
    "contract": [seg(14, 10, 22, 18, 2.6), seg(22, 18, 14, 26, 2.6)],
    "expand": [seg(22, 10, 14, 18, 2.6), seg(14, 18, 22, 26, 2.6)],
    "close": [seg(11, 11, 25, 25, 2.6), seg(25, 11, 11, 25, 2.6)],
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
