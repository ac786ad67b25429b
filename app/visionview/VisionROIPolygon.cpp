/*
 * Implements two regions: a polygon and a ring. The polygon gains a vertex on each unfinished
 * press and is finished by a double click once it has at least three vertices. After that, its
 * vertices can be dragged freely and its body moves only inside the image. The ring takes its
 * centre from the press and its outer radius from the release, then is edited through two handles
 * to the right of the centre. Both shapes keep cached painter paths for hit testing, rebuilt after
 * each change.
 */
#include "visionview/VisionROIPolygon.h"

#include "visionview/VisionGraphicsItem.h"

#include <QDebug>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {
// Smallest outer radius a handle drag can give the ring.
constexpr double kRingMinOuterRadius = 16;
} // namespace

VisionROIPolygon::VisionROIPolygon(QObject *parent)
    : VisionROIBase(parent)
{
}

void VisionROIPolygon::updatePath()
{
    // With no vertices the path is cleared, so hitTest finds no body.
    if (points.isEmpty()) {
        path.reset();
        return;
    }
    QPainterPath p;
    p.moveTo(points.first());
    for (int i = 1; i < points.size(); ++i)
        p.lineTo(points.at(i));
    p.closeSubpath();
    path = p;
}

void VisionROIPolygon::addPoint(VisionGraphicsItem *item, const QPointF &point, bool finish)
{
    qDebug() << "VisionROIPolygon::addPoint" << point << finish;
    // A point equal to the last vertex is skipped, so repeated clicks at one spot add one vertex.
    if (points.isEmpty() || !pointsEqual(points.last(), point))
        points.append(point);
    qDebug() << "polygonPoints" << points.size();
    // Finishing with fewer than three vertices does nothing, and drawing continues.
    if (finish && points.size() >= 3) {
        bValid = true;
        updatePath();
    }
    repaint(item);
}

void VisionROIPolygon::paintText(QPainter *painter, const QString &text)
{
    if (!points.isEmpty())
        drawLabel(painter, points.first(), text, 28);
}

QString VisionROIPolygon::toText() const
{
    QStringList parts;
    for (const QPointF &p : points) {
        QString text;
        pointToString(p, text);
        parts << text;
    }
    return parts.join(QLatin1Char('|'));
}

bool VisionROIPolygon::fromText(VisionGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    // Two or fewer parts are rejected before any state changes.
    if (parts.size() <= 2)
        return false;
    points.clear();
    for (const QString &part : parts) {
        QPointF p;
        // Parts that do not parse are skipped: "0,0|10,0|bad|0,10" gives three vertices and is
        // accepted.
        if (pointFromString(part, p))
            points.append(p);
    }
    if (points.size() < 3)
        return false;
    bValid = true;
    updatePath();
    repaint(item);
    return true;
}

int VisionROIPolygon::hitTest(const QPointF &pos)
{
    if (!bValid)
        return VisionHitNone;
    for (int i = 0; i < points.size(); ++i) {
        // Vertex hits return the vertex's 0-based index, and earlier vertices win; mouseMove
        // relies on these codes being non-negative.
        if (isNear(points.at(i), pos))
            return i;
    }
    if (path && path->contains(pos))
        return VisionHitBody;
    return VisionHitNone;
}

void VisionROIPolygon::mousePress(VisionGraphicsItem *item, const QPointF &pos, int hitCode)
{
    curHitIndex = hitCode;
    lastPos = currPos = pos;
    if (bValid)
        return;
    qDebug() << "VisionROIPolygon..." << pos << hitCode;
    addPoint(item, currPos, false);
    hoverMovePos = currPos;
}

void VisionROIPolygon::mouseMove(VisionGraphicsItem *item, const QPointF &pos)
{
    currPos = pos;
    QPointF d = currPos - lastPos;
    lastPos = currPos;
    // A vertex drag sets that vertex to the pointer with no image limit.
    if (curHitIndex >= 0 && curHitIndex < points.size()) {
        points[curHitIndex] = pos;
        updatePath();
        repaint(item);
    } else if (curHitIndex == VisionHitBody) {
        const QRectF b = imageRect(item);
        const QRectF p = points.boundingRect();
        // A step that would push the bounding box past the image drops that axis's whole step:
        // right edge 95, image right 100, step +10 gives 105, so x does not move.
        if ((d.x() > 0 && p.right() + d.x() > b.right()) || (d.x() < 0 && p.left() + d.x() < b.left()))
            d.setX(0);
        if ((d.y() > 0 && p.bottom() + d.y() > b.bottom()) || (d.y() < 0 && p.top() + d.y() < b.top()))
            d.setY(0);
        points = points.translated(d);
        updatePath();
        repaint(item);
    } else if (!bValid) {
        hoverMovePos = pos;
        repaint(item);
    }
}

void VisionROIPolygon::mouseRelease(VisionGraphicsItem *, const QPointF &)
{
    curHitIndex = VisionHitNone;
}

void VisionROIPolygon::mouseDoubleClick(VisionGraphicsItem *item, const QPointF &)
{
    // The last press's position: normally the last vertex already, so the double click only
    // finishes the polygon.
    if (!bValid)
        addPoint(item, currPos, true);
}

void VisionROIPolygon::paint(QPainter *painter, bool withHandles)
{
    painter->save();
    painter->setPen(linePen);
    if (bValid) {
        // State 1 fills the polygon with a dark translucent brush; odd-even filling leaves
        // self-overlapping areas unfilled.
        if (roiState == 1)
            painter->setBrush(QBrush(QColor(40, 42, 48, 200), Qt::SolidPattern));
        painter->drawPolygon(points, Qt::OddEvenFill);
        if (withHandles) {
            for (const QPointF &p : points)
                drawHandle(painter, p, false);
        }
    } else {
        painter->drawPolyline(points);
        // The two extra lines preview the closing edges through the pointer.
        if (!points.isEmpty())
            painter->drawLine(QLineF(points.first(), hoverMovePos));
        if (points.size() >= 2)
            painter->drawLine(QLineF(hoverMovePos, points.last()));
    }
    painter->restore();
}

// ---- ring

VisionROIRing::VisionROIRing(QObject *parent)
    : VisionROIBase(parent)
{
    orientation = true;
}

void VisionROIRing::updatePaths()
{
    QPainterPath outerCircle;
    outerCircle.addEllipse(centre, outerRadius, outerRadius);
    outerPath = outerCircle;
    // An inner radius of 1 or less has no inner path, so the body hit covers the whole disc.
    if (innerRadius > 1) {
        QPainterPath innerCircle;
        innerCircle.addEllipse(centre, innerRadius, innerRadius);
        innerPath = innerCircle;
    } else {
        innerPath.reset();
    }
}

void VisionROIRing::paintText(QPainter *painter, const QString &text)
{
    drawLabel(painter, QPointF(centre.x() + outerRadius, centre.y()), text, 28);
}

QString VisionROIRing::toText() const
{
    QString c;
    pointToString(centre, c);
    // Written as "cx,cy|outer|inner|0|0"; fromText needs the five parts but ignores the last two.
    return QStringLiteral("%1|%2|%3|0|0").arg(c, numberText(outerRadius), numberText(innerRadius));
}

bool VisionROIRing::fromText(VisionGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    QPointF c;
    if (parts.size() != 5 || !pointFromString(parts.at(0), c))
        return false;
    centre = c;
    // Radii are taken as read, without range checks.
    outerRadius = parts.at(1).toDouble();
    innerRadius = parts.at(2).toDouble();
    bValid = true;
    updatePaths();
    repaint(item);
    return true;
}

int VisionROIRing::hitTest(const QPointF &pos)
{
    if (!bValid)
        return VisionHitNone;
    // Both handles sit to the right of the centre; the outer one is tested first, so it wins when
    // the radii are equal.
    if (isNear(QPointF(centre.x() + outerRadius, centre.y()), pos))
        return VisionHitOuterRadius;
    if (isNear(QPointF(centre.x() + innerRadius, centre.y()), pos))
        return VisionHitInnerRadius;
    if (outerPath && outerPath->contains(pos) && (!innerPath || !innerPath->contains(pos)))
        return VisionHitBody;
    return VisionHitNone;
}

void VisionROIRing::mousePress(VisionGraphicsItem *, const QPointF &pos, int hitCode)
{
    curHitIndex = hitCode;
    lastPos = currPos = pos;
    if (!bValid) {
        centre = pos;
        hoverMovePos = pos;
    }
}

void VisionROIRing::mouseMove(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid) {
        hoverMovePos = pos;
        repaint(item);
        return;
    }
    currPos = pos;
    const QPointF d = currPos - lastPos;
    lastPos = currPos;
    switch (curHitIndex) {
    case VisionHitOuterRadius:
        // Only the horizontal offset counts. The result is at least 16 and at least the inner
        // radius: with centre x 100, inner 30 and pointer x 120, max(20, 16, 30) gives 30.
        outerRadius = std::max({pos.x() - centre.x(), kRingMinOuterRadius, innerRadius});
        break;
    case VisionHitInnerRadius:
        // Clamped to the range 0 to the outer radius.
        innerRadius = std::min(std::max(pos.x() - centre.x(), 0.0), outerRadius);
        break;
    case VisionHitBody:
        centre += d;
        break;
    default:
        break;
    }
    updatePaths();
    repaint(item);
}

void VisionROIRing::mouseRelease(VisionGraphicsItem *, const QPointF &pos)
{
    if (!bValid) {
        // The creation radius is the straight distance from centre to release, with no minimum.
        outerRadius = QLineF(centre, pos).length();
        bValid = true;
        updatePaths();
    }
    curHitIndex = VisionHitNone;
}

void VisionROIRing::paint(QPainter *painter, bool withHandles)
{
    painter->save();
    painter->setPen(linePen);
    if (bValid) {
        if (outerPath)
            painter->drawPath(*outerPath);
        if (innerPath)
            painter->drawPath(*innerPath);
        const QPointF outerHandle(centre.x() + outerRadius, centre.y());
        const QPointF innerHandle(centre.x() + innerRadius, centre.y());
        // A spoke from the inner to the outer handle, with an arrowhead at the outer one.
        painter->drawLine(QLineF(innerHandle, outerHandle));
        drawArrowHead(painter, outerHandle, 0);
        if (withHandles) {
            drawHandle(painter, outerHandle, false);
            drawHandle(painter, innerHandle, false);
        }
    } else {
        // Preview circle through the hover position while the ring is being drawn.
        const double r = QLineF(centre, hoverMovePos).length();
        painter->drawEllipse(centre, r, r);
        painter->drawLine(QLineF(centre, QPointF(centre.x() + r, centre.y())));
        drawHandle(painter, centre, false);
    }
    painter->restore();
}
