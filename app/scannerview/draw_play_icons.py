#!/usr/bin/python3
"""Draws the live view's tool-bar pictures (36 x 36 PNG, white strokes on transparent): save,
autosave, showfit, fullscreen, exitfullscreen, imagesettings, play, stop, getimg, trg, contract,
expand and close, each in a normal (0, light grey) and a hover (1, white) state.

Standard library only, with icon_shapes.py beside it. usage: draw_play_icons.py OUTPUT_FOLDER
"""
import sys

from icon_shapes import box, circle, rect, seg, triangle, write_icons

SIZE = 36
SS = 3
COLOURS = {"0": (214, 216, 220), "1": (255, 255, 255)}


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


def main():
    write_icons(sys.argv[1], SHAPES, COLOURS, SIZE, SS)


if __name__ == "__main__":
    main()
