#pragma once
// Drives annotation regions as the region kit will: press, moves and release, with hit -1 for
// creation and hitTest's code for edits, on a plain image item without a scene. Python (through
// the bounded oracle runner) is the outside check of geometry and JSON.

#include "annotation/ROIRegions.h"
#include "annotation/ZDGraphicsROIArc.h"
#include "annotation/ZDGraphicsROICircle.h"
#include "annotation/ZDGraphicsROILine.h"
#include "annotation/ZDGraphicsROILines.h"
#include "annotation/ZDGraphicsROIPoint.h"
#include "annotation/ZDGraphicsROIPolygon.h"
#include "annotation/ZDGraphicsROIRect.h"
#include "support/Oracle.h"

#include <QGraphicsRectItem>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QPolygonF>

#include <cmath>
#include <memory>

namespace regiontest {

inline std::unique_ptr<ZDGraphicsROIBase> makeRegion(int code)
{
    return std::unique_ptr<ZDGraphicsROIBase>(createROIRegion(code));
}

// The image item: its bounding rectangle is the image.
struct ImageItem
{
    explicit ImageItem(double w = 400, double h = 300) : item(0, 0, w, h) {}
    QGraphicsRectItem item;
};

// A path of points (a one-point brace list would make a QPolygon).
inline QPolygonF pts(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

inline void create(ZDGraphicsROIBase &region, QGraphicsItem *item, const QPointF &press, const QPolygonF &moves,
                   const QPointF &release)
{
    region.mousePress(item, press, ROIHitCreate);
    for (const QPointF &p : moves)
        region.mouseMove(item, p);
    region.mouseRelease(item, release);
}

// Presses at from with the code hitTest gives there, moves along path, releases at its end.
inline int drag(ZDGraphicsROIBase &region, QGraphicsItem *item, const QPointF &from, const QPolygonF &path)
{
    const int hit = region.hitTest(from);
    region.mousePress(item, from, hit);
    for (const QPointF &p : path)
        region.mouseMove(item, p);
    region.mouseRelease(item, path.isEmpty() ? from : path.last());
    return hit;
}

// The points from a to b, b included, at most one pixel apart along the longer axis (whole
// pixels when a and b are whole).
inline QPolygonF steps(const QPointF &a, const QPointF &b)
{
    QPolygonF path;
    const int n = qMax(1, int(std::ceil(qMax(qAbs(b.x() - a.x()), qAbs(b.y() - a.y())))));
    for (int i = 1; i <= n; ++i)
        path << a + (b - a) * (double(i) / n);
    return path;
}

inline QImage blankImage(int w = 400, int h = 300)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

// Python's circle through three points: "cx cy r".
inline QList<double> pythonCircle(const QPointF &a, const QPointF &b, const QPointF &c)
{
    static const char *const script = R"(
import math, sys
(ax, ay, bx, by, cx, cy) = map(float, sys.argv[1:7])
d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by))
ux = ((ax*ax + ay*ay) * (by - cy) + (bx*bx + by*by) * (cy - ay) + (cx*cx + cy*cy) * (ay - by)) / d
uy = ((ax*ax + ay*ay) * (cx - bx) + (bx*bx + by*by) * (ax - cx) + (cx*cx + cy*cy) * (bx - ax)) / d
print(repr(ux), repr(uy), repr(math.dist((ux, uy), (ax, ay))))
)";
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(script)};
    for (const QPointF &p : {a, b, c})
        args << QString::number(p.x(), 'g', 17) << QString::number(p.y(), 'g', 17);
    const oracle::Result r = oracle::run(oracle::python(), args, {}, 60000);
    QList<double> values;
    for (const QByteArray &part : r.out.trimmed().split(' '))
        values << part.toDouble();
    return r.exitCode == 0 && values.size() == 3 ? values : QList<double>();
}

} // namespace regiontest
