#!/usr/bin/python3
"""Draws the LED panels' pictures: per scanner model a front view with its LED areas dark (the
base picture) and the same view with every LED area lit red, white or blue.

The LED areas are the panels' hit areas, so a lit area of the lit picture lies exactly over the
dark one of the base picture. Rectangles are filled row by row; the lens, the only round shape,
is sampled within its bounding box as draw_images.py does, so the whole set draws in seconds.

usage: draw_led_pictures.py OUTPUT_FOLDER
"""
import math
import os
import sys

sys.dont_write_bytecode = True  # nothing written into the source folder
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from draw_images import SS, png_bytes  # noqa: E402

BACKGROUND = (226, 229, 233)
BODY_EDGE = (44, 46, 51)
BODY = (78, 82, 89)
FACE = (98, 103, 111)
LED_EDGE = (30, 30, 34)
LED_DARK = (54, 55, 61)
LIT = {
    "red": ((168, 24, 24), (236, 44, 40)),
    "white": ((190, 192, 196), (252, 252, 250)),
    "blue": ((22, 52, 168), (52, 112, 240)),
}


class LedCanvas:
    """An opaque RGBA picture in one bytearray; png_bytes reads it through rows_rgba."""

    def __init__(self, w, h, color):
        self.w, self.h = w, h
        self.buf = bytearray(bytes(color) + b"\xff") * (w * h)

    def box(self, x0, y0, x1, y1, color):
        x0, y0 = max(0, int(x0)), max(0, int(y0))
        x1, y1 = min(self.w, int(x1)), min(self.h, int(y1))
        if x1 <= x0 or y1 <= y0:
            return
        run = (bytes(color) + b"\xff") * (x1 - x0)
        for y in range(y0, y1):
            at = (y * self.w + x0) * 4
            self.buf[at:at + len(run)] = run

    def fill(self, inside, color, bbox):
        """Blends `color` wherever inside(x, y) holds, sampled within bbox (x0, y0, x1, y1)."""
        xs = range(max(0, int(bbox[0]) - 1), min(self.w, int(math.ceil(bbox[2])) + 1))
        ys = range(max(0, int(bbox[1]) - 1), min(self.h, int(math.ceil(bbox[3])) + 1))
        for y in ys:
            for x in xs:
                hits = sum(1 for sy in range(SS) for sx in range(SS)
                           if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS))
                if not hits:
                    continue
                cov = hits / (SS * SS)
                at = (y * self.w + x) * 4
                for i, c in enumerate(color):
                    self.buf[at + i] = int(round(c * cov + self.buf[at + i] * (1 - cov)))

    def disc(self, cx, cy, r, color):
        self.fill(lambda px, py: math.hypot(px - cx, py - cy) <= r, color, (cx - r, cy - r, cx + r, cy + r))

    def rows_rgba(self):
        stride = self.w * 4
        return [bytes(self.buf[y * stride:(y + 1) * stride]) for y in range(self.h)]


def front(w, h, areas, lit=None):
    """The device front at w x h with its LED areas dark, or lit in the colour `lit`."""
    c = LedCanvas(w, h, BACKGROUND)
    c.box(8, 8, w - 8, h - 8, BODY_EDGE)
    c.box(12, 12, w - 12, h - 12, BODY)
    c.box(22, 22, w - 22, h - 22, FACE)
    r = min(w, h) * 0.08
    c.disc(w / 2, h / 2, r + 4, (150, 158, 176))
    c.disc(w / 2, h / 2, r, (18, 19, 24))
    c.disc(w / 2 - r / 3, h / 2 - r / 3, r / 5, (90, 100, 130))
    edge, inner = LIT[lit] if lit else (LED_EDGE, LED_DARK)
    for (x, y, aw, ah) in areas:
        c.box(x, y, x + aw, y + ah, edge)
        c.box(x + 3, y + 3, x + aw - 3, y + ah - 3, inner)
    return c


TROVIK_A = [(130, 20, 240, 80), (130, 200, 240, 50), (372, 40, 98, 200), (30, 40, 98, 200)]
TROVIK_C = [(100, 48, 80, 76), (320, 164, 80, 76), (100, 164, 80, 76), (320, 48, 80, 76)]
TROVIK_E = [(172, 70, 158, 50), (172, 400, 158, 40), (78, 78, 46, 286), (380, 78, 40, 286)]
TROVIK_D1 = [(130, 110, 240, 60), (90, 190, 320, 70), (90, 440, 320, 60), (130, 520, 240, 60)]
TROVIK_D2 = [(120, 100, 250, 80), (80, 180, 340, 90), (80, 420, 340, 80), (120, 510, 250, 90)]
ORADIN = [(80, 210, 100, 70), (80, 60, 100, 70), (320, 210, 80, 70), (320, 60, 80, 70)]
TROVIK_F = [(370, 150, 62, 200), (150, 66, 190, 44), (68, 150, 62, 200), (150, 400, 190, 44)]
TROVIK_D = [(94, 60, 306, 50), (404, 112, 46, 468), (94, 580, 306, 88), (50, 112, 42, 468),
            (106, 124, 134, 98), (192, 222, 30, 32), (260, 124, 134, 98), (276, 222, 34, 32),
            (260, 470, 134, 96), (276, 436, 34, 34), (106, 470, 134, 96), (192, 436, 30, 34),
            (110, 230, 58, 54), (336, 230, 54, 54), (110, 400, 58, 56), (336, 400, 54, 56)]
ILVASH = [(40, 60, 100, 100), (246, 60, 100, 100), (40, 186, 66, 80), (292, 186, 66, 80),
          (40, 280, 94, 90), (265, 280, 94, 90), (40, 376, 320, 100), (140, 314, 120, 64)]

# name: (width, height, areas, lit colour or None for the base picture)
PICTURES = {
    "TrovikAsrc": (500, 285, TROVIK_A, None),
    "TrovikARed": (500, 285, TROVIK_A, "red"),
    "TrovikCsrc": (500, 288, TROVIK_C, None),
    "TrovikCRed": (500, 299, TROVIK_C, "red"),
    "TrovikEsrc": (500, 508, TROVIK_E, None),
    "TrovikERed": (500, 508, TROVIK_E, "red"),
    "TrovikDsrc_1": (500, 693, TROVIK_D1, None),
    "TrovikDRed_1": (500, 693, TROVIK_D1, "red"),
    "TrovikDsrc_2": (500, 693, TROVIK_D2, None),
    "TrovikDRed_2": (500, 693, TROVIK_D2, "red"),
    "Oradin_white0": (500, 331, ORADIN, None),
    "Oradin_white1": (500, 331, ORADIN, "white"),
    "Oradin_red0": (500, 331, ORADIN, None),
    "Oradin_red1": (500, 331, ORADIN, "red"),
    "Trovikfsrc": (500, 558, TROVIK_F, None),
    "Trovikfwhite": (500, 558, TROVIK_F, "white"),
    "TrovikfRed": (500, 558, TROVIK_F, "red"),
    "TrovikDsrc": (500, 685, TROVIK_D, None),
    "TrovikDRed": (500, 685, TROVIK_D, "red"),
    "Ilvashsrc": (400, 551, ILVASH, None),
    "IlvashRed": (400, 551, ILVASH, "red"),
    "IlvashBlue": (400, 551, ILVASH, "blue"),
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, (w, h, areas, lit) in PICTURES.items():
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(png_bytes(front(w, h, areas, lit)))


if __name__ == "__main__":
    main()
