"""Shapes and the PNG writer the scanner view's picture scripts share: each shape is a test
(x, y) -> inside, a picture is drawn by supersampling every pixel, in one colour with coverage
as alpha, and written as an RGBA PNG. Standard library only."""
import os
import struct
import zlib


def png(path, pixels, size):
    raw = b"".join(b"\x00" + bytes(v for px in pixels[y * size:(y + 1) * size] for v in px)
                   for y in range(size))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)))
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


def rect_outline(x0, y0, x1, y1, w):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        return x < x0 + w or x > x1 - w or y < y0 + w or y > y1 - w
    return inside


def circle(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def triangle(a, b, c):
    def inside(x, y):
        def s(p, q):
            return (x - q[0]) * (p[1] - q[1]) - (p[0] - q[0]) * (y - q[1])
        d1, d2, d3 = s(a, b), s(b, c), s(c, a)
        return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))
    return inside


def draw(shapes, colour, size, ss):
    pixels = []
    for y in range(size):
        for x in range(size):
            hits = 0
            for sy in range(ss):
                for sx in range(ss):
                    px, py = x + (sx + 0.5) / ss, y + (sy + 0.5) / ss
                    if any(s(px, py) for s in shapes):
                        hits += 1
            pixels.append(colour + (round(255 * hits / (ss * ss)),))
    return pixels


def write_icons(out, shapes_by_name, colours, size, ss):
    """Writes <name><state>.png for every shape list and state colour into the folder out."""
    os.makedirs(out, exist_ok=True)
    for name, shapes in shapes_by_name.items():
        for state, colour in colours.items():
            png(os.path.join(out, "%s%s.png" % (name, state)), draw(shapes, colour, size, ss), size)
