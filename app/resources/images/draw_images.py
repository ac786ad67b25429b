#!/usr/bin/python3
"""Draws the program's small raster images (title-bar buttons, logo, busy animation).

Standard library only: shapes are rasterised with 4x4 supersampling and written as PNG,
an icon file (32-bit BMP entries) and an animated GIF.

usage: draw_images.py OUTPUT_FOLDER
       draw_images.py --calculator-data FOLDER   (the calculators' shipped pictures, run by hand;
                                                  needs zint)
"""
import math
import os
import struct
import sys
import zlib

SS = 4  # supersampling per axis


class Canvas:
    def __init__(self, w, h, bg=(0, 0, 0, 0)):
        self.w, self.h = w, h
        self.px = [list(bg) for _ in range(w * h)]

    def fill(self, inside, color, box=None):
        """Blends `color` wherever inside(x, y) holds, x/y in pixel units (sub-pixel sampled).
        `box` (x0, y0, x1, y1), when given, bounds the shape and limits the pixels visited."""
        r, g, b, a = color
        xs, ys = range(self.w), range(self.h)
        if box is not None:
            xs = range(max(0, int(box[0]) - 1), min(self.w, int(math.ceil(box[2])) + 1))
            ys = range(max(0, int(box[1]) - 1), min(self.h, int(math.ceil(box[3])) + 1))
        for y in ys:
            for x in xs:
                hits = 0
                for sy in range(SS):
                    for sx in range(SS):
                        if inside(x + (sx + 0.5) / SS, y + (sy + 0.5) / SS):
                            hits += 1
                if not hits:
                    continue
                cov = hits / (SS * SS) * a / 255.0
                p = self.px[y * self.w + x]
                da = p[3] / 255.0
                oa = cov + da * (1 - cov)
                if oa <= 0:
                    continue
                for i, c in enumerate((r, g, b)):
                    p[i] = int(round((c * cov + p[i] * da * (1 - cov)) / oa))
                p[3] = int(round(oa * 255))

    def line(self, x0, y0, x1, y1, width, color):
        half = width / 2.0

        def inside(px, py):
            dx, dy = x1 - x0, y1 - y0
            ll = dx * dx + dy * dy
            t = 0 if ll == 0 else max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / ll))
            cx, cy = x0 + t * dx, y0 + t * dy
            return (px - cx) ** 2 + (py - cy) ** 2 <= half * half
        self.fill(inside, color, (min(x0, x1) - half, min(y0, y1) - half, max(x0, x1) + half, max(y0, y1) + half))

    def rect(self, x0, y0, x1, y1, color, radius=0.0):
        def inside(px, py):
            if not (x0 <= px <= x1 and y0 <= py <= y1):
                return False
            if radius <= 0:
                return True
            cx = min(max(px, x0 + radius), x1 - radius)
            cy = min(max(py, y0 + radius), y1 - radius)
            return (px - cx) ** 2 + (py - cy) ** 2 <= radius * radius
        self.fill(inside, color, (x0, y0, x1, y1))

    def frame(self, x0, y0, x1, y1, width, color):
        def inside(px, py):
            outer = x0 <= px <= x1 and y0 <= py <= y1
            inner = x0 + width < px < x1 - width and y0 + width < py < y1 - width
            return outer and not inner
        self.fill(inside, color, (x0, y0, x1, y1))

    def ring(self, cx, cy, r, width, color):
        e = r + width / 2.0
        self.fill(lambda px, py: abs(math.hypot(px - cx, py - cy) - r) <= width / 2.0, color,
                  (cx - e, cy - e, cx + e, cy + e))

    def disc(self, cx, cy, r, color):
        self.fill(lambda px, py: math.hypot(px - cx, py - cy) <= r, color, (cx - r, cy - r, cx + r, cy + r))

    def rows_rgba(self):
        return [bytes(v for p in self.px[y * self.w:(y + 1) * self.w] for v in p) for y in range(self.h)]


def png_bytes(c):
    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + row for row in c.rows_rgba())
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", c.w, c.h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bytes(canvases):
    """An icon file with one 32-bit BMP entry per canvas (bottom-up BGRA plus an empty AND mask)."""
    entries, images = [], []
    offset = 6 + 16 * len(canvases)
    for c in canvases:
        header = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = b"".join(bytes(v for p in c.px[y * c.w:(y + 1) * c.w] for v in (p[2], p[1], p[0], p[3]))
                          for y in reversed(range(c.h)))
        mask_row = ((c.w + 31) // 32) * 4
        data = header + pixels + b"\x00" * (mask_row * c.h)
        entries.append(struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(data), offset))
        images.append(data)
        offset += len(data)
    return struct.pack("<HHH", 0, 1, len(canvases)) + b"".join(entries) + b"".join(images)


def gif_bytes(frames, palette, delay_cs):
    """An endlessly looping GIF of palette-index frames (lists of rows). LZW without compression:
    a clear code is sent often enough that the code width never grows past min_code_size + 1."""
    size_bits = 7
    pal = list(palette) + [(0, 0, 0)] * ((1 << size_bits) - len(palette))
    h, w = len(frames[0]), len(frames[0][0])
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", w, h, 0x80 | 0x70 | (size_bits - 1), 0, 0)
    out += b"".join(bytes(c) for c in pal)
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    clear, eoi, width = 1 << size_bits, (1 << size_bits) + 1, size_bits + 1
    for f in frames:
        out += b"\x21\xf9\x04\x04" + struct.pack("<H", delay_cs) + b"\x00\x00"
        out += b"\x2c" + struct.pack("<HHHHB", 0, 0, w, h, 0)
        codes = []
        for i, idx in enumerate(v for row in f for v in row):
            if i % 100 == 0:
                codes.append(clear)
            codes.append(idx)
        codes.append(eoi)
        acc = nbits = 0
        data = bytearray()
        for code in codes:
            acc |= code << nbits
            nbits += width
            while nbits >= 8:
                data.append(acc & 0xFF)
                acc >>= 8
                nbits -= 8
        if nbits:
            data.append(acc & 0xFF)
        out.append(size_bits)
        for i in range(0, len(data), 255):
            block = data[i:i + 255]
            out.append(len(block))
            out += block
        out.append(0)
    out.append(0x3B)
    return bytes(out)


WHITE = (255, 255, 255, 255)
ACCENT = (12, 52, 132, 255)


def title_buttons():
    """24 x 24 white glyphs for the title bar (drawn on the accent background)."""
    mini = Canvas(24, 24)
    mini.line(7, 12.5, 17, 12.5, 1.4, WHITE)
    maxi = Canvas(24, 24)
    maxi.frame(7, 7, 17, 17, 1.4, WHITE)
    close = Canvas(24, 24)
    close.line(7.5, 7.5, 16.5, 16.5, 1.5, WHITE)
    close.line(16.5, 7.5, 7.5, 16.5, 1.5, WHITE)
    infos = Canvas(24, 24)
    infos.ring(12, 12, 7.5, 1.4, WHITE)
    infos.disc(12, 8.3, 1.1, WHITE)
    infos.line(12, 11, 12, 16.2, 1.6, WHITE)
    return {"minimized.png": mini, "maximized.png": maxi, "close.png": close, "infos.png": infos}


def logo(size):
    """The program logo: a scanner beam over barcode bars on an accent tile."""
    c = Canvas(size, size)
    s = size / 32.0
    c.rect(1 * s, 1 * s, 31 * s, 31 * s, ACCENT, radius=6 * s)
    x = 7.0
    for bar in (1.5, 1.0, 2.5, 1.0, 1.5, 3.0, 1.0, 2.0):
        c.rect(x * s, 8 * s, (x + bar) * s, 24 * s, WHITE)
        x += bar + 1.2
    c.line(5 * s, 16 * s, 27 * s, 16 * s, 1.4 * s, (255, 80, 60, 255))
    return c


def busy_frames():
    """316 x 31 busy strip: a run of blocks that travels left to right."""
    w, h, n_frames, blocks, step = 316, 31, 10, 8, 38
    palette = [(255, 255, 255), (12, 52, 132), (131, 151, 191), (219, 219, 219)]
    frames = []
    for f in range(n_frames):
        rows = [[0] * w for _ in range(h)]
        for b in range(blocks):
            x0 = 6 + b * step
            dist = (f - b) % n_frames
            color = 1 if dist == 0 else 2 if dist in (1, n_frames - 1) else 3
            for y in range(11, 20):
                for x in range(x0, x0 + 28):
                    rows[y][x] = color
        frames.append(rows)
    return frames, palette


def list_icons():
    """Device list arrows (16 x 16, grey chevrons) and the 14 x 14 master badge."""
    grey = (89, 89, 89, 255)
    up = Canvas(16, 16)
    up.line(4, 10, 8, 6, 1.6, grey)
    up.line(8, 6, 12, 10, 1.6, grey)
    down = Canvas(16, 16)
    down.line(4, 6, 8, 10, 1.6, grey)
    down.line(8, 10, 12, 6, 1.6, grey)
    badge = Canvas(14, 14)
    badge.disc(7, 7, 6.5, (230, 120, 20, 255))
    badge.rect(4, 4.5, 10, 6, WHITE)
    badge.rect(6.3, 4.5, 7.7, 10.5, WHITE)
    return {"arrow_up_normal.png": up, "arrow_down_normal.png": down, "mainDevice.png": badge}
def group_tree_icon():
    """48 x 48 network-group icon: a master node linked to two slave nodes."""
    c = Canvas(48, 48)
    grey = (132, 151, 191, 255)
    c.line(24, 15, 12, 34, 2.2, grey)
    c.line(24, 15, 36, 34, 2.2, grey)
    c.disc(24, 13, 7, ACCENT)
    c.disc(12, 35, 6, grey)
    c.disc(36, 35, 6, grey)
    return c


def home_icon(color):
    """32 x 32 house: a roof line and a body with a door."""
    c = Canvas(32, 32)
    c.line(4, 15, 16, 5, 2.4, color)
    c.line(16, 5, 28, 15, 2.4, color)
    c.frame(8, 14, 24, 27, 2.2, color)
    c.rect(14, 19, 18, 27, color)
    return c


def settings_icon(color):
    """32 x 32 gear: eight teeth around a ring."""
    c = Canvas(32, 32)
    for i in range(8):
        a = i * math.pi / 4
        c.line(16 + 8 * math.cos(a), 16 + 8 * math.sin(a), 16 + 12.5 * math.cos(a), 16 + 12.5 * math.sin(a), 4.2, color)
    c.ring(16, 16, 7.5, 3.4, color)
    return c


def quicksettings_icon(color):
    """32 x 32 quick settings: three slider rails with their knobs."""
    c = Canvas(32, 32)
    for y, x in ((8, 11), (16, 21), (24, 14)):
        c.line(4, y, 28, y, 2.4, color)
        c.disc(x, y, 3.6, color)
    return c


def batch_icon(color):
    """32 x 32 batch upgrade: three stacked devices beside an upward arrow."""
    c = Canvas(32, 32)
    for y in (5, 13, 21):
        c.frame(3, y, 19, y + 6, 1.8, color)
    c.line(25, 27, 25, 7, 2.4, color)
    c.line(20.5, 11.5, 25, 6, 2.4, color)
    c.line(29.5, 11.5, 25, 6, 2.4, color)
    return c


def dataformat_icon(color):
    """40 x 40 data format: a page of text lines between angle brackets (the navigation button of
    the prefix, suffix and data format page)."""
    c = Canvas(40, 40)
    c.frame(11, 5, 29, 35, 2.2, color)
    for y, x1 in ((12, 25), (17, 23), (22, 25), (27, 21)):
        c.line(15, y, x1, y, 2.0, color)
    c.line(7, 14, 2.5, 20, 2.2, color)
    c.line(2.5, 20, 7, 26, 2.2, color)
    c.line(33, 14, 37.5, 20, 2.2, color)
    c.line(37.5, 20, 33, 26, 2.2, color)
    return c


def devicecontrol_icon(color):
    """40 x 40 device control: three sliders with their knobs at different places."""
    c = Canvas(40, 40)
    for y, knob in ((10, 26), (20, 13), (30, 21)):
        c.line(5, y, 35, y, 2.0, color)
        c.disc(knob, y, 3.6, color)
    return c


def symbology_icon(color):
    """40 x 40 symbologies: a barcode of bars of different widths under a scan line's brackets."""
    c = Canvas(40, 40)
    for x, w in ((8, 2.0), (11.5, 1.2), (14.5, 3.0), (19, 1.2), (22, 2.0), (25.5, 3.0), (30, 1.2), (32.5, 2.0)):
        c.rect(x, 11, x + w, 29, color)
    for x0, x1 in ((3, 7), (33, 37)):
        c.line(x0, 5, x1, 5, 2.0, color)
        c.line(x0, 35, x1, 35, 2.0, color)
    for x in (3, 37):
        c.line(x, 5, x, 10, 2.0, color)
        c.line(x, 30, x, 35, 2.0, color)
    return c


def rule_tile_icon():
    """40 x 40 command tile of the data-format editor: a rounded accent card with three text lines
    and a small arrow that sends them on."""
    c = Canvas(40, 40)
    c.rect(3, 5, 33, 35, ACCENT, radius=5)
    for y, x1 in ((13, 25), (20, 22), (27, 25)):
        c.line(9, y, x1, y, 2.2, WHITE)
    c.disc(33, 28, 7, WHITE)
    c.disc(33, 28, 5.6, (255, 140, 40, 255))
    c.line(30, 28, 36, 28, 1.8, WHITE)
    c.line(33.5, 25.3, 36.2, 28, 1.8, WHITE)
    c.line(33.5, 30.7, 36.2, 28, 1.8, WHITE)
    return c


def select_device(scale):
    """The hint picture of the empty information area: a device list with a pointer on one row.
    Drawn on a 300 x 220 grid, scaled by `scale`."""
    s = scale
    c = Canvas(int(300 * s), int(220 * s))
    light, mid = (217, 217, 217, 255), (191, 191, 191, 255)
    c.rect(40 * s, 20 * s, 260 * s, 200 * s, WHITE, radius=10 * s)
    c.frame(40 * s, 20 * s, 260 * s, 200 * s, 2 * s, light)
    for i, y in enumerate((40, 85, 130)):
        row = (231, 236, 246, 255) if i == 1 else (245, 245, 245, 255)
        c.rect(56 * s, y * s, 244 * s, (y + 34) * s, row, radius=5 * s)
        c.rect(66 * s, (y + 7) * s, 86 * s, (y + 27) * s, ACCENT if i == 1 else mid, radius=3 * s)
        c.rect(96 * s, (y + 9) * s, 200 * s, (y + 15) * s, mid)
        c.rect(96 * s, (y + 20) * s, 160 * s, (y + 25) * s, light)
    # The pointer on the middle row.
    tip_x, tip_y = 190 * s, 110 * s
    pts = [(0, 0), (0, 34), (9, 26), (15, 40), (21, 37), (15, 24), (26, 23)]
    poly = [(tip_x + x * s, tip_y + y * s) for x, y in pts]

    def inside(px, py):
        hit = False
        for k in range(len(poly)):
            (x0, y0), (x1, y1) = poly[k], poly[(k + 1) % len(poly)]
            if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                hit = not hit
        return hit
    c.fill(inside, (64, 64, 64, 255), (tip_x, tip_y, tip_x + 26 * s, tip_y + 40 * s))
    return c


def result_icon(ok):
    """The log download's row results, drawn at 32 pixels (shown at 16): a white tick on green,
    a white cross on red."""
    s = 2.0
    c = Canvas(32, 32)
    c.disc(8 * s, 8 * s, 7.5 * s, (46, 160, 67, 255) if ok else (210, 48, 48, 255))
    white = (255, 255, 255, 255)
    if ok:
        c.line(4.2 * s, 8.4 * s, 7 * s, 11.2 * s, 1.8 * s, white)
        c.line(7 * s, 11.2 * s, 12 * s, 5.2 * s, 1.8 * s, white)
    else:
        c.line(5 * s, 5 * s, 11 * s, 11 * s, 1.8 * s, white)
        c.line(11 * s, 5 * s, 5 * s, 11 * s, 1.8 * s, white)
    return c


def quick_selection_pictures():
    """The selection calculator's step heading (accent), title band (light grey) and the
    273 x 300 top view of an installation: a conveyor seen from above, the device over it and the
    field it sees, with room for the numbers drawn over the picture."""
    step = Canvas(120, 33)
    step.rect(0, 0, 120, 33, ACCENT, radius=4)
    step.rect(100, 0, 120, 33, (40, 82, 168, 255))
    title = Canvas(300, 33)
    title.rect(0, 0, 300, 33, (232, 235, 241, 255))
    title.rect(0, 31, 300, 33, (190, 198, 214, 255))
    top = Canvas(273, 300, (250, 250, 250, 255))
    belt, edge, field = (214, 214, 214, 255), (150, 150, 150, 255), (255, 196, 120, 255)
    top.rect(0, 110, 273, 250, belt)
    top.line(0, 110, 273, 110, 2, edge)
    top.line(0, 250, 273, 250, 2, edge)
    for x in range(10, 273, 36):
        top.line(x, 112, x, 248, 1, (200, 200, 200, 255))
    # The field of view on the belt, with its width below and its depth on the left.
    top.rect(70, 125, 210, 235, (255, 226, 186, 160))
    top.frame(70, 125, 210, 235, 2, field)
    top.line(70, 270, 210, 270, 1.4, (90, 90, 90, 255))
    top.line(70, 264, 70, 276, 1.4, (90, 90, 90, 255))
    top.line(210, 264, 210, 276, 1.4, (90, 90, 90, 255))
    top.line(48, 125, 48, 235, 1.4, (90, 90, 90, 255))
    top.line(42, 125, 54, 125, 1.4, (90, 90, 90, 255))
    top.line(42, 235, 54, 235, 1.4, (90, 90, 90, 255))
    # Parcels on the belt, one with a label.
    top.rect(110, 150, 170, 205, (196, 160, 112, 255), radius=2)
    top.rect(125, 168, 155, 186, WHITE)
    for x in (128, 131, 133, 137, 140, 144, 147, 151):
        top.rect(x, 171, x + 1.4, 183, (40, 40, 40, 255))
    top.rect(226, 140, 262, 190, (196, 160, 112, 255), radius=2)
    # The device above the belt and its beam.
    top.rect(118, 20, 158, 44, (70, 74, 82, 255), radius=4)
    top.disc(138, 44, 6, (30, 30, 34, 255))
    top.line(132, 50, 72, 125, 1, (160, 160, 160, 255))
    top.line(144, 50, 208, 125, 1, (160, 160, 160, 255))
    return {"step.png": step, "title.png": title, "topview.png": top}


def help_icon():
    """20 x 20 question mark in a ring, accent coloured."""
    c = Canvas(20, 20)
    c.ring(10, 10, 8.5, 1.5, ACCENT)
    c.fill(lambda px, py: abs(math.hypot(px - 10, py - 7.5) - 3) <= 0.9 and not (py > 7.5 and px < 10),
           ACCENT, (5, 3, 15, 12))
    c.line(10, 10.5, 10, 12.5, 1.8, ACCENT)
    c.disc(10, 15.2, 1.1, ACCENT)
    return c


def zint_rows(symbology, data):
    """Module rows of a symbol as zint's --dump prints them (hex, a last lone digit is 4 bits)."""
    import subprocess
    out = subprocess.run(["zint", "-b", str(symbology), "--dump", "-d", data], check=True,
                         capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        bits = ""
        for token in line.split():
            bits += format(int(token, 16), "0%db" % (4 * len(token)))
        if bits:
            rows.append(bits)
    return rows


def mil_picture(rows, two_d):
    """A sample symbol for the mil calculator with the length to measure marked in red below it
    (and, for a matrix symbol, the side along which modules are counted)."""
    c = Canvas(480, 300, WHITE)
    red, dark = (200, 40, 40, 255), (20, 20, 20, 255)
    if two_d:
        n = len(rows)
        size = 200.0
        m = size / n
        x0, y0 = (480 - size) / 2, 30
        for r, bits in enumerate(rows):
            for k in range(n):
                if bits[k] == "1":
                    c.rect(x0 + k * m, y0 + r * m, x0 + (k + 1) * m, y0 + (r + 1) * m, dark)
        y1 = y0 + size
    else:
        bits = rows[0].rstrip("0")
        n = len(bits)
        width = 400.0
        m = width / n
        x0, y0, y1 = (480 - width) / 2, 40, 220
        for k, b in enumerate(bits):
            if b == "1":
                c.rect(x0 + k * m, y0, x0 + (k + 1) * m, y1, dark)
        size = width
    y = y1 + 30
    c.line(x0, y, x0 + size, y, 2, red)
    for x in (x0, x0 + size):
        c.line(x, y - 10, x, y + 10, 2, red)
    c.line(x0, y, x0 + 10, y - 6, 2, red)
    c.line(x0, y, x0 + 10, y + 6, 2, red)
    c.line(x0 + size, y, x0 + size - 10, y - 6, 2, red)
    c.line(x0 + size, y, x0 + size - 10, y + 6, 2, red)
    return c


def device_picture(body, lens_ring, liquid):
    """260 x 260 fixed-mount scanner: a housing, a mounting bracket and its lens window."""
    c = Canvas(260, 260)
    c.rect(40, 150, 220, 175, (120, 124, 132, 255), radius=3)
    c.rect(60, 60, 200, 200, body, radius=14)
    c.rect(60, 60, 200, 80, (255, 255, 255, 40), radius=14)
    c.disc(130, 130, 38, (25, 25, 30, 255))
    c.ring(130, 130, 38, 5, lens_ring)
    c.disc(130, 130, 18, (60, 70, 90, 255) if not liquid else (70, 110, 150, 255))
    c.disc(122, 122, 5, (230, 230, 240, 200))
    for x in (78, 182):
        c.disc(x, 78, 4, (250, 170, 40, 255))
    return c


def calculator_data(out):
    """The shipped files of the calculators (written once and kept with the catalogue): the
    device pictures and, per language folder, the mil calculator's sample symbols."""
    os.makedirs(out, exist_ok=True)
    for name, canvas in (("fx10.png", device_picture((52, 58, 70, 255), (150, 150, 160, 255), False)),
                         ("fx20.png", device_picture((36, 62, 110, 255), (150, 150, 160, 255), False)),
                         ("lq30.png", device_picture((230, 232, 236, 255), (80, 150, 210, 255), True))):
        with open(os.path.join(out, name), "wb") as f:
            f.write(png_bytes(canvas))
    symbols = (("Code 128.png", 20, "MIL-128", False), ("Code93.png", 25, "MIL93", False),
               ("EAN13.png", 13, "590123412345", False), ("QR.png", 58, "MORVANE", True),
               ("DM.png", 71, "MORVANE", True))
    for name, symbology, data, two_d in symbols:
        png = png_bytes(mil_picture(zint_rows(symbology, data), two_d))
        for lang in ("cn", "en"):
            os.makedirs(os.path.join(out, lang), exist_ok=True)
            with open(os.path.join(out, lang, name), "wb") as f:
                f.write(png)


def triangle_inside(ax, ay, bx, by, cx, cy):
    def sign(px, py, x0, y0, x1, y1):
        return (px - x1) * (y0 - y1) - (x0 - x1) * (py - y1)

    def inside(px, py):
        d1 = sign(px, py, ax, ay, bx, by)
        d2 = sign(px, py, bx, by, cx, cy)
        d3 = sign(px, py, cx, cy, ax, ay)
        neg = d1 < 0 or d2 < 0 or d3 < 0
        pos = d1 > 0 or d2 > 0 or d3 > 0
        return not (neg and pos)
    return inside


def quick_tool_icon(name, color):
    """32 x 32 pictures of the quick settings page's tools."""
    c = Canvas(32, 32)
    if name == "Id_Tool_Monitor":
        c.frame(3, 5, 29, 23, 2.2, color)
        c.line(16, 23, 16, 27, 2.2, color)
        c.line(10, 28, 22, 28, 2.2, color)
        c.disc(16, 14, 3.2, color)
    elif name == "Id_Tool_Play":
        c.ring(16, 16, 13, 2.2, color)
        c.fill(triangle_inside(12, 9, 12, 23, 23, 16), color, (12, 9, 23, 23))
    elif name == "Id_Tool_AutoFocus":
        for x0, y0, dx, dy in ((3, 3, 1, 1), (29, 3, -1, 1), (3, 29, 1, -1), (29, 29, -1, -1)):
            c.line(x0, y0, x0 + 7 * dx, y0, 2.2, color)
            c.line(x0, y0, x0, y0 + 7 * dy, 2.2, color)
        c.ring(16, 16, 6, 2.0, color)
        c.disc(16, 16, 1.8, color)
    elif name == "Id_Tool_SelfLearning":
        c.ring(16, 12, 8, 2.2, color)
        c.rect(12, 21, 20, 24, color)
        c.rect(13, 26, 19, 28.5, color)
        c.line(16, 8, 16, 14, 2.0, color)
    elif name == "Id_Tool_TestEx":
        c.frame(4, 4, 28, 28, 2.2, color)
        c.line(9, 16, 14, 21, 2.6, color)
        c.line(14, 21, 23, 11, 2.6, color)
    elif name == "Id_Tool_Test":
        c.line(4, 28, 28, 28, 2.2, color)
        c.rect(7, 17, 11, 26, color)
        c.rect(14, 10, 18, 26, color)
        c.rect(21, 5, 25, 26, color)
    elif name == "Id_Tool_Trigger":
        c.fill(triangle_inside(19, 3, 8, 18, 17, 18), color, (8, 3, 19, 18))
        c.fill(triangle_inside(15, 14, 24, 14, 13, 29), color, (13, 14, 24, 29))
    return c


def live_image_tool_icon(kind, color):
    """36 x 36 pictures of the template manager's live-image tool strip (light on its dark strip):
    "getimage" a camera with a refresh arrow, "select" a frame with a check mark."""
    c = Canvas(36, 36)
    if kind == "getimage":
        c.frame(5, 11, 31, 29, 2.2, color)
        c.rect(12, 7, 22, 11, color)
        c.ring(18, 20, 5.5, 2.0, color)
        c.disc(18, 20, 1.6, color)
    elif kind == "select":
        c.frame(5, 5, 31, 31, 2.2, color)
        c.line(11, 18, 16, 23, 2.8, color)
        c.line(16, 23, 25, 12, 2.8, color)
    return c


def drop_arrow(color):
    """12 x 12 drop-down arrow of a tool button."""
    c = Canvas(12, 12)
    c.line(2, 4, 6, 8, 1.8, color)
    c.line(6, 8, 10, 4, 1.8, color)
    return c


def reset_icon(color):
    """24 x 24 reset: an open circle with an arrow head at its end."""
    c = Canvas(24, 24)

    def arc(px, py):
        dx, dy = px - 12, py - 12
        r = math.hypot(dx, dy)
        if abs(r - 7.5) > 1.0:
            return False
        return not (dx > 0 and dy < 0 and abs(dy) > dx * 0.3)
    c.fill(arc, color, (3, 3, 21, 21))
    c.fill(triangle_inside(13, 1.5, 20, 5, 14, 10), color, (13, 1.5, 20, 10))
    return c


def training_tool_icon(kind, color):
    """20 x 20 pictures of the annotation page's tool bar and the label rows' delete button."""
    c = Canvas(20, 20)
    if kind == "mouse":
        for (x0, y0), (x1, y1) in (((5, 3), (5, 15)), ((5, 3), (14, 12)), ((5, 15), (8.5, 12)), ((8.5, 12), (14, 12))):
            c.line(x0, y0, x1, y1, 1.4, color)
        c.line(9, 12.5, 12, 17, 1.8, color)
    elif kind == "line":
        c.line(3, 16, 17, 4, 1.8, color)
    elif kind == "rect":
        c.frame(3, 5, 17, 15, 1.6, color)
    elif kind == "circle":
        c.ring(10, 10, 6.5, 1.6, color)
    elif kind == "ring":
        c.ring(10, 10, 7, 1.4, color)
        c.ring(10, 10, 3.5, 1.4, color)
    elif kind == "polygon":
        pts = [(4, 15), (3, 7), (10, 3), (17, 8), (14, 16)]
        for (x0, y0), (x1, y1) in zip(pts, pts[1:] + pts[:1]):
            c.line(x0, y0, x1, y1, 1.5, color)
    elif kind == "arc":
        for i in range(12):
            a0 = math.pi * (1.0 + i / 12.0)
            a1 = math.pi * (1.0 + (i + 1) / 12.0)
            c.line(10 + 7 * math.cos(a0), 13 + 7 * math.sin(a0), 10 + 7 * math.cos(a1), 13 + 7 * math.sin(a1), 1.6, color)
    elif kind in ("backward", "forward"):
        d = -1 if kind == "backward" else 1
        c.line(10 - 6 * d, 10, 10 + 6 * d, 10, 1.8, color)
        c.line(10 + 6 * d, 10, 10 + 2 * d, 6, 1.8, color)
        c.line(10 + 6 * d, 10, 10 + 2 * d, 14, 1.8, color)
    elif kind == "clean":
        c.frame(5, 6, 15, 17, 1.4, color)
        c.line(3, 5, 17, 5, 1.6, color)
        c.line(8, 3, 12, 3, 1.6, color)
    elif kind == "1_1":
        c.line(5, 5, 5, 15, 1.8, color)
        c.disc(10, 8, 1.2, color)
        c.disc(10, 13, 1.2, color)
        c.line(15, 5, 15, 15, 1.8, color)
    elif kind == "del":
        c.line(5, 5, 15, 15, 1.8, color)
        c.line(15, 5, 5, 15, 1.8, color)
    return c


def training_tree_icons():
    """16 x 16 pictures of the image tree: project path, add and delete image, search, marked."""
    grey = (89, 89, 89, 255)
    folder = Canvas(16, 16)
    folder.rect(1, 4, 15, 14, grey, 1.5)
    folder.rect(1, 2, 7, 5, grey, 1.0)
    add = Canvas(16, 16)
    add.frame(1, 2, 14, 14, 1.2, grey)
    add.line(8, 5, 8, 11, 1.6, ACCENT)
    add.line(5, 8, 11, 8, 1.6, ACCENT)
    delete = Canvas(16, 16)
    delete.frame(1, 2, 14, 14, 1.2, grey)
    delete.line(5, 8, 11, 8, 1.6, (200, 40, 40, 255))
    search = Canvas(30, 30)
    search.ring(13, 13, 6, 1.6, grey)
    search.line(17.5, 17.5, 23, 23, 2.0, grey)
    marked = Canvas(10, 10)
    marked.disc(5, 5, 4.5, (40, 160, 70, 255))
    return {"icon_project_path.png": folder, "icon_add_image.png": add, "icon_del_image.png": delete,
            "icon_image_search.png": search, "icon_image_marked.png": marked}


TRAINING_TOOLS = ("mouse", "line", "rect", "circle", "ring", "polygon", "arc", "backward", "forward", "clean",
                  "1_1", "del")


def chooser_icons():
    """The result display chooser: the row arrow (pointing right, turned by the row) and the tree's
    check boxes (checked, unchecked, partly checked)."""
    arrow = Canvas(12, 12)
    arrow.fill(triangle_inside(3.5, 1.5, 9.5, 6.0, 3.5, 10.5), (96, 98, 102, 255), (3, 1, 10, 11))
    icons = {"arrow.png": arrow}
    for name, state in (("ckChecked_normal.png", "checked"), ("ckUncheck_normal.png", "unchecked"),
                        ("ckChecked_unable.png", "partial")):
        c = Canvas(16, 16)
        if state == "unchecked":
            c.rect(1, 1, 15, 15, (255, 255, 255, 255), 2.5)
            c.frame(1, 1, 15, 15, 1.2, (160, 164, 170, 255))
        else:
            c.rect(1, 1, 15, 15, ACCENT, 2.5)
            if state == "checked":
                c.line(4.2, 8.3, 7.0, 11.0, 1.8, WHITE)
                c.line(7.0, 11.0, 11.8, 5.0, 1.8, WHITE)
            else:
                c.line(4.5, 8.0, 11.5, 8.0, 2.0, WHITE)
        icons[name] = c
    return icons


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--calculator-data":
        calculator_data(sys.argv[2])
        return
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "images"), exist_ok=True)
    os.makedirs(os.path.join(out, "icon"), exist_ok=True)
    for name, canvas in title_buttons().items():
        with open(os.path.join(out, "images", name), "wb") as f:
            f.write(png_bytes(canvas))
    with open(os.path.join(out, "icon", "logo.ico"), "wb") as f:
        f.write(ico_bytes([logo(16), logo(32)]))
    # The about dialog shows the logo at 40 pixels.
    with open(os.path.join(out, "icon", "logo.png"), "wb") as f:
        f.write(png_bytes(logo(40)))
    for name, canvas in list_icons().items():
        with open(os.path.join(out, "icon", name), "wb") as f:
            f.write(png_bytes(canvas))
    with open(os.path.join(out, "icon", "icon_group_tree_view_normal.png"), "wb") as f:
        f.write(png_bytes(group_tree_icon()))
    # The main page's tool bar (accent text on grey, white on accent when hovered or checked)
    # and its hint picture.
    for name, canvas in (("home.png", home_icon(ACCENT)), ("home_checked.png", home_icon(WHITE)),
                         ("settings.png", settings_icon(ACCENT)), ("settings_checked.png", settings_icon(WHITE)),
                         ("batchsetting.png", batch_icon(ACCENT))):
        with open(os.path.join(out, "images", name), "wb") as f:
            f.write(png_bytes(canvas))
    for name, scale in (("select_device.png", 1.0), ("select_device_small.png", 0.7)):
        with open(os.path.join(out, "icon", name), "wb") as f:
            f.write(png_bytes(select_device(scale)))
    # The scanner editor's navigation buttons: 0 normal (grey on light), 1 hovered or checked
    # (white on the accent).
    os.makedirs(os.path.join(out, "control"), exist_ok=True)
    for name, canvas in (("dataformat0.png", dataformat_icon((89, 89, 89, 255))), ("dataformat1.png", dataformat_icon(WHITE)),
                         ("devicecontrol0.png", devicecontrol_icon((89, 89, 89, 255))),
                         ("devicecontrol1.png", devicecontrol_icon(WHITE)),
                         ("symbology0.png", symbology_icon((89, 89, 89, 255))), ("symbology1.png", symbology_icon(WHITE))):
        with open(os.path.join(out, "control", name), "wb") as f:
            f.write(png_bytes(canvas))
    # The quick settings page's tools: 0 normal, 1 hovered or checked, 2 disabled; and the arrow
    # of their settings (0 normal, 1 active).
    tool_colours = {"0": (89, 89, 89, 255), "1": WHITE, "2": (170, 170, 170, 255)}
    for tool in ("Id_Tool_Monitor", "Id_Tool_Play", "Id_Tool_AutoFocus", "Id_Tool_SelfLearning", "Id_Tool_TestEx",
                 "Id_Tool_Test", "Id_Tool_Trigger"):
        for state, colour in tool_colours.items():
            with open(os.path.join(out, "control", tool + state + ".png"), "wb") as f:
                f.write(png_bytes(quick_tool_icon(tool, colour)))
    for name, colour in (("arrow0.png", (89, 89, 89, 255)), ("arrow1.png", WHITE)):
        with open(os.path.join(out, "control", name), "wb") as f:
            f.write(png_bytes(drop_arrow(colour)))
    # The statistics reset button (the result panes' grey and blue).
    os.makedirs(os.path.join(out, "output"), exist_ok=True)
    for name, colour in (("reset0.png", (96, 98, 102, 255)), ("reset1.png", (12, 52, 132, 255))):
        with open(os.path.join(out, "output", name), "wb") as f:
            f.write(png_bytes(reset_icon(colour)))
    # The command tiles of the data-format editor.
    with open(os.path.join(out, "icon", "login_manage.png"), "wb") as f:
        f.write(png_bytes(rule_tile_icon()))
    # The log download's row results.
    for name, ok in (("icon_succ.png", True), ("icon_fail.png", False)):
        with open(os.path.join(out, "icon", name), "wb") as f:
            f.write(png_bytes(result_icon(ok)))
    # The selection calculator's headings, top view and help button.
    os.makedirs(os.path.join(out, "quickselection"), exist_ok=True)
    for name, canvas in quick_selection_pictures().items():
        with open(os.path.join(out, "quickselection", name), "wb") as f:
            f.write(png_bytes(canvas))
    with open(os.path.join(out, "icon", "help1.png"), "wb") as f:
        f.write(png_bytes(help_icon()))
    # The training tool: the annotation page's tool bar (grey; the "_hover" twin light blue, which
    # reads on the hover grey and on the accent of the selected button) and the image tree.
    os.makedirs(os.path.join(out, "training", "toolbutton"), exist_ok=True)
    for kind in TRAINING_TOOLS:
        for suffix, color in (("", (89, 89, 89, 255)), ("_hover", (120, 170, 240, 255))):
            with open(os.path.join(out, "training", "toolbutton", "icon_toolbutton_%s%s.png" % (kind, suffix)), "wb") as f:
                f.write(png_bytes(training_tool_icon(kind, color)))
    for name, canvas in training_tree_icons().items():
        with open(os.path.join(out, "training", name), "wb") as f:
            f.write(png_bytes(canvas))
    # The vision edit frame's device settings button, checked (white on the accent).
    with open(os.path.join(out, "images", "quicksettings_checked.png"), "wb") as f:
        f.write(png_bytes(quicksettings_icon(WHITE)))

    # The template manager's live-image tool strip: 0 normal (light grey), 1 hovered or checked
    # (white).
    os.makedirs(os.path.join(out, "play"), exist_ok=True)
    for kind in ("getimage", "select"):
        for state, colour in (("0", (200, 200, 200, 255)), ("1", WHITE)):
            with open(os.path.join(out, "play", kind + state + ".png"), "wb") as f:
                f.write(png_bytes(live_image_tool_icon(kind, colour)))
    # The result display chooser's row arrow and check boxes.
    for name, canvas in chooser_icons().items():
        with open(os.path.join(out, "icon", name), "wb") as f:
            f.write(png_bytes(canvas))
    frames, palette = busy_frames()
    with open(os.path.join(out, "icon", "transmitting.gif"), "wb") as f:
        f.write(gif_bytes(frames, palette, 8))


if __name__ == "__main__":
    main()
