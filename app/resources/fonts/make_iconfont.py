#!/usr/bin/python3
"""Builds the program's own icon font "iconfont" from the outlines drawn below.

usage: make_iconfont.py OUTPUT.ttf
"""
import math
import sys

import fontforge

EM = 1024
ASCENT = 896


def rect(x0, y0, x1, y1):
    return [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]


def polygon_ring(cx, cy, r, n=32, start=0.0):
    return [(cx + r * math.cos(start + 2 * math.pi * i / n), cy + r * math.sin(start + 2 * math.pi * i / n))
            for i in range(n)]


def plus():
    return [[(448, 128), (576, 128), (576, 384), (832, 384), (832, 512), (576, 512), (576, 768),
             (448, 768), (448, 512), (192, 512), (192, 384), (448, 384)]]


def minus():
    return [rect(192, 384, 832, 512)]


def pencil():
    # A slanted pencil: body, and a separate tip.
    c, s = math.cos(math.radians(45)), math.sin(math.radians(45))

    def rot(points):
        return [(512 + (x - 512) * c - (y - 448) * s, 448 + (x - 512) * s + (y - 448) * c) for x, y in points]
    body = rot([(416, 80), (608, 80), (608, 640), (416, 640)])
    tip = rot([(416, 690), (608, 690), (512, 860)])
    return [body, tip]


def ring_with_gap():
    # Two arcs with arrow heads: "refresh".
    outer, inner, contours = 352, 256, []
    for start_deg in (20, 200):
        a0, a1 = math.radians(start_deg), math.radians(start_deg + 140)
        steps = 16
        out = [(512 + outer * math.cos(a0 + (a1 - a0) * i / steps), 448 + outer * math.sin(a0 + (a1 - a0) * i / steps))
               for i in range(steps + 1)]
        inn = [(512 + inner * math.cos(a1 - (a1 - a0) * i / steps), 448 + inner * math.sin(a1 - (a1 - a0) * i / steps))
               for i in range(steps + 1)]
        contours.append(out + inn)
        mid = (outer + inner) / 2
        ex, ey = 512 + mid * math.cos(a1), 448 + mid * math.sin(a1)
        tx, ty = -math.sin(a1), math.cos(a1)
        nx, ny = math.cos(a1), math.sin(a1)
        contours.append([(ex + nx * 110, ey + ny * 110), (ex + tx * 120, ey + ty * 120), (ex - nx * 110, ey - ny * 110)])
    return contours


def link():
    # Two interlocking rounded links drawn as frames.
    return [rect(160, 304, 560, 592), rect(240, 384, 480, 512), rect(464, 304, 864, 592), rect(544, 384, 784, 512)]


def draw(glyph, contours):
    pen = glyph.glyphPen()
    for contour in contours:
        pen.moveTo(contour[0])
        for p in contour[1:]:
            pen.lineTo(p)
        pen.closePath()
    pen = None
    glyph.removeOverlap()
    glyph.correctDirection()
    glyph.width = EM


GLYPHS = {
    0xE502: ("icon_add", plus),
    0xE650: ("icon_edit", pencil),
    0xE792: ("icon_refresh", ring_with_gap),
    0xE8D6: ("icon_link", link),
    0xEA5C: ("icon_remove", minus),
}


def main():
    font = fontforge.font()
    font.familyname = "iconfont"
    font.fontname = "iconfont"
    font.fullname = "iconfont"
    font.version = "1.0"
    font.em = EM
    font.ascent = ASCENT
    font.descent = EM - ASCENT
    font.encoding = "UnicodeFull"
    for code, (name, shape) in GLYPHS.items():
        glyph = font.createChar(code, name)
        draw(glyph, shape())
    font.generate(sys.argv[1])


if __name__ == "__main__":
    main()
