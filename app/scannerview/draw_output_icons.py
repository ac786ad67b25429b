#!/usr/bin/python3
"""Draws the result panes' tool-button pictures (24 x 24 PNG): clear, copy, report and custom,
each in a normal (grey, 0) and a hover (blue, 1) colour.

Standard library only, with icon_shapes.py beside it. usage: draw_output_icons.py OUTPUT_FOLDER
"""
import sys

from icon_shapes import circle, rect, rect_outline, seg, write_icons

SIZE = 24
SS = 4
COLOURS = {"0": (96, 98, 102), "1": (12, 52, 132)}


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


def main():
    write_icons(sys.argv[1], SHAPES, COLOURS, SIZE, SS)


if __name__ == "__main__":
    main()
