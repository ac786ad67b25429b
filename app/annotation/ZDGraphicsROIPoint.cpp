/*
 * The point region keeps a single point. While it is not yet valid, a press places the point and
 * the first release makes it valid and builds the circle of radius 10 that serves as hit area and
 * handle. After that, a press inside the circle gives ROIHitMove, and drags or moveBy shift the
 * point. updatePath must follow every change of m_point, because hitTest and the handle drawing
 * read only shapePath. The point is stored as text through the VisionROIBase point helpers, as
 * JSON under pointX/pointY, and exported as a LabelMe "point" shape.
 */
#include "annotation/ZDGraphicsROIPoint.h"

#include "visionview/VisionROIBase.h"

#include <QGraphicsItem>
#include <QJsonArray>
#include <QPainter>

ZDGraphicsROIPoint::ZDGraphicsROIPoint(QObject *parent)
    : ZDGraphicsROIBase(parent)
{
}

QString ZDGraphicsROIPoint::shapeName() const
{
    return roiShapeName(ROIShapePoint);
}

void ZDGraphicsROIPoint::updatePath()
{
    // The path is rebuilt from scratch so the old circle never lingers; for example, with the
    // point at (100,100) a test at (107,105) hits, since 49 + 25 < 100.
    shapePath = QPainterPath();
    shapePath.addEllipse(m_point, 10, 10);
}

int ZDGraphicsROIPoint::hitTest(const QPointF &p) const
{
    // Only a placed point can be hit, and only as a whole, so no handle index is ever returned.
    return bValid && shapePath.contains(p) ? int(ROIHitMove) : int(ROIHitNone);
}

void ZDGraphicsROIPoint::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    // The hit is recorded for mouseMove; only the press before the first release sets the point.
    curHitIndex = hit;
    if (!bValid)
        m_point = p;
}

void ZDGraphicsROIPoint::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    // During placement a drag does not move the point; it stays where it was pressed until the
    // release.
    if (!bValid)
        return;
    if (curHitIndex == ROIHitMove)
        m_point = p;
    updatePath();
    repaint(item);
}

void ZDGraphicsROIPoint::mouseRelease(QGraphicsItem *item, const QPointF &)
{
    // Only the first release completes placement; later releases just clear the hit.
    if (!bValid) {
        bValid = true;
        updatePath();
        repaint(item);
    }
    curHitIndex = ROIHitNone;
}

void ZDGraphicsROIPoint::moveBy(QGraphicsItem *item, const QPointF &delta)
{
    if (!bValid)
        return;
    m_point += delta;
    updatePath();
    repaint(item);
}

void ZDGraphicsROIPoint::paint(QPainter *painter, bool showHandles)
{
    if (!enableShow)
        return;
    painter->save();
    painter->setPen(m_borderPen);
    painter->setBrush(Qt::NoBrush);
    if (bValid) {
        painter->setPen(m_markPen);
        // The mark is a cross 8 units across, with the coordinates truncated to whole numbers.
        const int x = int(m_point.x());
        const int y = int(m_point.y());
        painter->drawLine(x - 4, y, x + 4, y);
        painter->drawLine(x, y - 4, x, y + 4);
    }
    if (showHandles) {
        painter->setPen(m_borderPen);
        painter->drawPath(shapePath);
    }
    painter->restore();
}

void ZDGraphicsROIPoint::paintText(QPainter *painter, const QString &text)
{
    if (!enableShow)
        return;
    drawLabel(painter, m_point, text, 24);
}

QString ZDGraphicsROIPoint::toText() const
{
    QString text;
    VisionROIBase::pointToString(m_point, text);
    return text;
}

bool ZDGraphicsROIPoint::fromText(QGraphicsItem *item, const QVariant &value)
{
    QPointF p;
    // On a parse failure, both the point and the validity stay as they were.
    if (!VisionROIBase::pointFromString(value.toString(), p))
        return false;
    m_point = p;
    bValid = true;
    updatePath();
    repaint(item);
    return true;
}

QJsonObject ZDGraphicsROIPoint::toLabelMeShape() const
{
    QJsonObject shape;
    shape.insert(QLatin1String("group_id"), QJsonValue::Null);
    shape.insert(QLatin1String("shape_type"), QStringLiteral("point"));
    shape.insert(QLatin1String("flags"), QJsonObject());
    shape.insert(QLatin1String("points"), QJsonArray{QJsonArray{m_point.x(), m_point.y()}});
    return shape;
}

void ZDGraphicsROIPoint::writeShapeJson(QJsonObject &o) const
{
    o.insert(QLatin1String("pointX"), m_point.x());
    o.insert(QLatin1String("pointY"), m_point.y());
}

bool ZDGraphicsROIPoint::readShapeJson(const QJsonObject &o)
{
    // Both keys are needed; otherwise nothing changes. Reading does not touch bValid.
    if (!o.contains(QLatin1String("pointX")) || !o.contains(QLatin1String("pointY")))
        return false;
    m_point = QPointF(o.value(QLatin1String("pointX")).toDouble(0.0), o.value(QLatin1String("pointY")).toDouble(0.0));
    updatePath();
    return true;
}
