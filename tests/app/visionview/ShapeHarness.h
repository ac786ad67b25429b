#pragma once
// Drives vision regions as the region kit does: press with code -1 to create, then moves,
// release and double click; edits press with hitTest's code. The regions work on a real
// VisionGraphicsItem holding a 640 x 480 image, whose refreshes the tests can count.

#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionROIBase.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>
#include <memory>

namespace shapetest {

struct ImageItem
{
    ImageItem(int w = 640, int h = 480)
    {
        QPixmap pixmap(w, h);
        pixmap.fill(Qt::white);
        item.setImage(pixmap);
    }
    VisionGraphicsItem item;
};

inline std::unique_ptr<VisionROIBase> makeShape(int code)
{
    return std::unique_ptr<VisionROIBase>(newVisionShape(code, nullptr));
}

inline std::unique_ptr<VisionROIBase> fromText(int code, const QString &text, VisionGraphicsItem *item)
{
    auto shape = makeShape(code);
    if (!shape || !shape->fromText(item, text))
        return nullptr;
    return shape;
}

// One creation click: press (code -1), moves, release.
inline void click(VisionROIBase &shape, VisionGraphicsItem *item, const QPointF &press,
                  const QPolygonF &moves, const QPointF &release)
{
    shape.mousePress(item, press, VisionHitCreate);
    for (const QPointF &p : moves)
        shape.mouseMove(item, p);
    shape.mouseRelease(item, release);
}

inline void click(VisionROIBase &shape, VisionGraphicsItem *item, const QPointF &at)
{
    click(shape, item, at, QPolygonF(), at);
}

// An edit: press at `from` with the code hitTest gives there, move to each point, release at the
// last. Returns the code.
inline int drag(VisionROIBase &shape, VisionGraphicsItem *item, const QPointF &from, const QPolygonF &path)
{
    const int hit = shape.hitTest(from);
    shape.mousePress(item, from, hit);
    for (const QPointF &p : path)
        shape.mouseMove(item, p);
    shape.mouseRelease(item, path.isEmpty() ? from : path.last());
    return hit;
}

inline QPolygonF pts(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

inline bool near(double a, double b)
{
    return std::fabs(a - b) < 1e-9;
}

inline bool near(const QPointF &a, const QPointF &b)
{
    return near(a.x(), b.x()) && near(a.y(), b.y());
}

inline bool near(const QRectF &a, const QRectF &b)
{
    return near(a.topLeft(), b.topLeft()) && near(a.bottomRight(), b.bottomRight());
}

inline QImage paintShape(VisionROIBase &shape, bool withHandles, QSize size = QSize(640, 480))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    shape.paint(&painter, withHandles);
    return image;
}

} // namespace shapetest
