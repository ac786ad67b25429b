#!/usr/bin/python3
"""Independent answers for the augmentation tests, from OpenCV's Python binding and numpy.

Usage: oracle.py COMMAND, with the request as JSON on standard input and the reply as JSON on
standard output. Commands:
  warp    expected copy of a geometric kind from matrices built by hand, compared with the
          library's copy; mapped points (doubles) and rectangle corners (single precision)
  tone    brightness (add) or contrast (mul) copy compared with saturate(x + v) / saturate(x * v)
  area    polygon areas by the shoelace formula on integer-truncated points
  layout  the library's annotation text against json.dumps(sort_keys, indent 4, unescaped),
          numbers compared as parsed values
"""
import json
import math
import re
import sys

import cv2
import numpy as np

WHITE = (255, 255, 255, 0)


def affine_translation(dx, dy):
    return np.array([[1, 0, dx], [0, 1, dy]], dtype=np.float64)


def affine_rotation(width, height, angle):
    cx = float(np.float32(width * 0.5))
    cy = float(np.float32(height * 0.5))
    radians = angle * (math.pi / 180)
    a, b = math.cos(radians), math.sin(radians)
    return np.array([[a, b, (1 - a) * cx - b * cy], [-b, a, b * cx + (1 - a) * cy]], dtype=np.float64)


def perspective(width, height, d):
    f = np.float32
    src = [(f(d[0]), f(d[1])), (f(width - d[4]), f(d[5])), (f(width - d[6]), f(height - d[7])), (f(d[2]), f(height - d[3]))]
    dst = [(0, 0), (width, 0), (width, height), (0, height)]
    a = np.zeros((8, 8))
    rhs = np.zeros(8)
    for i, ((x, y), (u, v)) in enumerate(zip(src, dst)):
        x, y = float(x), float(y)
        a[2 * i] = [x, y, 1, 0, 0, 0, -x * u, -y * u]
        a[2 * i + 1] = [0, 0, 0, x, y, 1, -x * v, -y * v]
        rhs[2 * i], rhs[2 * i + 1] = u, v
    c = np.linalg.solve(a, rhs)
    by_hand = np.array([[c[0], c[1], c[2]], [c[3], c[4], c[5]], [c[6], c[7], 1.0]])
    by_cv = cv2.getPerspectiveTransform(np.array(src, np.float32), np.array(dst, np.float32), cv2.DECOMP_LU)
    return by_hand, by_cv


def apply(m, x, y):
    if m.shape[0] == 2:
        return m[0, 0] * x + m[0, 1] * y + m[0, 2], m[1, 0] * x + m[1, 1] * y + m[1, 2]
    w = m[2, 0] * x + m[2, 1] * y + m[2, 2]
    with np.errstate(divide="ignore", invalid="ignore"):
        return (m[0, 0] * x + m[0, 1] * y + m[0, 2]) / w, (m[1, 0] * x + m[1, 1] * y + m[1, 2]) / w


def clamp(v, hi):
    if math.isnan(v):
        return 0.0
    return max(0.0, min(float(v), float(hi)))


def warp(req):
    source = cv2.imread(req["source"], cv2.IMREAD_COLOR)
    copy = cv2.imread(req["copy"], cv2.IMREAD_COLOR)
    h, w = source.shape[:2]
    values = req["values"]
    kind = req["kind"]
    matrix_error = 0.0
    if kind == "translation":
        m = affine_translation(*values)
        expected = cv2.warpAffine(source, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT, borderValue=WHITE)
    elif kind == "rotation":
        m = affine_rotation(w, h, values[0])
        matrix_error = float(np.abs(m - cv2.getRotationMatrix2D((w * 0.5, h * 0.5), values[0], 1.0)).max())
        expected = cv2.warpAffine(source, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT, borderValue=WHITE)
    else:
        m, by_cv = perspective(w, h, values)
        matrix_error = float(np.abs(m - by_cv).max())
        expected = cv2.warpPerspective(source, m, (w, h), flags=cv2.INTER_LINEAR, borderMode=cv2.BORDER_CONSTANT, borderValue=WHITE)
    differing = int(np.count_nonzero(np.any(expected != copy, axis=2))) if copy is not None else -1

    points = []
    for x, y in req.get("points", []):
        u, v = apply(m, float(x), float(y))
        points.append([clamp(u, w - 1), clamp(v, h - 1)])
    corners = []
    single = kind != "translation"
    for (x1, y1), (x2, y2) in req.get("rects", []):
        quad = []
        for x, y in [(x1, y1), (x2, y1), (x2, y2), (x1, y2)]:
            if single:
                u, v = apply(m, float(np.float32(x)), float(np.float32(y)))
                u, v = float(np.float32(u)), float(np.float32(v))
            else:
                u, v = apply(m, float(x), float(y))
            quad.append([clamp(u, w - 1), clamp(v, h - 1)])
        corners.append(quad)
    return {"differing": differing, "matrixError": matrix_error, "points": points, "corners": corners}


def tone(req):
    source = cv2.imread(req["source"], cv2.IMREAD_COLOR).astype(np.float64)
    copy = cv2.imread(req["copy"], cv2.IMREAD_COLOR).astype(np.int32)
    v = float(req["v"])
    raw = source + v if req["op"] == "add" else source * v
    expected = np.clip(np.rint(raw), 0, 255).astype(np.int32)
    # OpenCV converts 8-bit values with a fused single-precision multiply-add: exact where no
    # rounding tie is near, else within one.
    exact = v in (300.0, -300.0, 0.0, 0.5, 1.0, 2.0)
    tolerance = 0 if exact else 1
    differing = int(np.count_nonzero(np.any(np.abs(expected - copy) > tolerance, axis=2)))
    return {"differing": differing, "tolerance": tolerance}


def area(req):
    areas = []
    for points in req["polygons"]:
        p = np.array([[math.trunc(x), math.trunc(y)] for x, y, *_ in points], dtype=np.float64)
        if len(p) < 3:
            areas.append(0.0)
            continue
        x, y = p[:, 0], p[:, 1]
        areas.append(float(abs(np.dot(x, np.roll(y, -1)) - np.dot(np.roll(x, -1), y)) / 2))
    return {"areas": areas}


NUMBER = re.compile(r"-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?")


def layout(req):
    with open(req["path"], encoding="utf-8") as f:
        ours = f.read()
    expected = json.dumps(json.loads(ours), sort_keys=True, indent=4, ensure_ascii=False)
    a, b = ours.split("\n"), expected.split("\n")
    if len(a) != len(b):
        return {"same": False, "detail": "%d lines against %d" % (len(a), len(b))}
    for n, (x, y) in enumerate(zip(a, b)):
        if x == y:
            continue
        # Shortest round-trip forms of a double differ between printers: compare the values.
        if NUMBER.sub("#", x) != NUMBER.sub("#", y) or \
                [float(t) for t in NUMBER.findall(x)] != [float(t) for t in NUMBER.findall(y)]:
            return {"same": False, "detail": "line %d: %r against %r" % (n + 1, x, y)}
    return {"same": True, "detail": ""}


def main():
    command = sys.argv[1]
    request = json.load(sys.stdin)
    reply = {"warp": warp, "tone": tone, "area": area, "layout": layout}[command](request)
    json.dump(reply, sys.stdout)


if __name__ == "__main__":
    main()
