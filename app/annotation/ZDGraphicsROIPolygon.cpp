/*
 * The polygon region collects vertices in m_polygon. While it is unfinished, each press appends a
 * vertex through addPoint, hover moves the rubber band end (hoverMovePos), and a double click
 * finishes the polygon once it has more than two vertices, which sets bValid and builds shapePath.
 * Once it is finished, hitTest returns a vertex index or ROIHitMove. mouseMove then either drags
 * that vertex or translates the whole polygon, with the move clamped to the item's bounds, and it
 * keeps startPos on the first vertex. The polygon is stored as text as vertices joined by "|", as
 * JSON with a count and a point list, and exported as a LabelMe polygon.
 */
#include "annotation/ZDGraphicsROIPolygon.h"

#include "visionview/VisionROIBase.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QJsonArray>
#include <QLineF>
#include <QPainter>

ZDGraphicsROIPolygon::ZDGraphicsROIPolygon(QObject *parent)
    : ZDGraphicsROIBase(parent)
{
}

QString ZDGraphicsROIPolygon::shapeName() const
{
    return roiShapeName(ROIShapePolygon);
}

void ZDGraphicsROIPolygon::updatePath()
{
    // The subpath is closed, so contains() tests the filled area; an empty polygon leaves an empty
    // path that contains nothing.
    shapePath = QPainterPath();
    if (m_polygon.isEmpty())
        return;
    shapePath.moveTo(m_polygon.first());
    for (int i = 1; i < m_polygon.size(); ++i)
        shapePath.lineTo(m_polygon.at(i));
    shapePath.closeSubpath();
}

void ZDGraphicsROIPolygon::addPoint(QGraphicsItem *item, const QPointF &p, bool finish)
{
    qDebug() << "ZDGraphicsROIPolygon::addPoint" << p << finish;
    // A repeated point is dropped, as when the press before a double click and the double click
    // itself report the same spot.
    if (m_polygon.isEmpty() || !VisionROIBase::pointsEqual(m_polygon.last(), p))
        m_polygon.append(p);
    qDebug() << "polygonPoints" << m_polygon.size();
    // A finish with two or fewer vertices leaves the polygon open and keeps its points; the
    // repaint still happens.
    if (finish && m_polygon.size() > 2) {
        bValid = true;
        updatePath();
    }
    repaint(item);
}

void ZDGraphicsROIPolygon::setFromPoints(const QPolygonF &points)
{
    if (points.isEmpty())
        return;
    // No vertex count is checked here, and validity is set directly. All cursor fields move to the
    // last vertex so that no stale position from earlier use remains.
    m_polygon = points;
    startPos = points.first();
    showStartPos = true;
    bValid = true;
    m_lastPos = currPos = hoverMovePos = points.last();
    updatePath();
}

int ZDGraphicsROIPolygon::hitTest(const QPointF &p) const
{
    if (!bValid)
        return ROIHitNone;
    // Vertex handles take priority over the body, and the first near vertex in list order wins.
    // The returned index is the vertex position that mouseMove writes to.
    for (int i = 0; i < m_polygon.size(); ++i) {
        if (isNearPoint(m_polygon.at(i), p))
            return i;
    }
    return shapePath.contains(p) ? int(ROIHitMove) : int(ROIHitNone);
}

void ZDGraphicsROIPolygon::mousePress(QGraphicsItem *item, const QPointF &p, int hit)
{
    // These are stored before the bValid return, so an edit drag on a finished polygon measures
    // its deltas from this press.
    curHitIndex = hit;
    m_lastPos = currPos = p;
    if (bValid)
        return;
    qDebug() << "ZDGraphicsROIPolygon..." << p << hit;
    // The first press of a new polygon fixes the start marker.
    if (m_polygon.isEmpty())
        startPos = p;
    addPoint(item, p, false);
    hoverMovePos = p;
}

// Each axis is handled on its own and zeroed rather than shortened. For example, with bounds right
// at 100, polygon right at 95 and a delta x of 10, 105 > 100 gives x = 0 and the polygon does not
// move up to the edge.
QPointF ZDGraphicsROIPolygon::clampedDelta(QGraphicsItem *item, QPointF delta) const
{
    if (!item)
        return delta;
    const QRectF b = item->boundingRect();
    const QRectF r = m_polygon.boundingRect();
    if ((delta.x() > 0 && r.right() + delta.x() > b.right()) || (delta.x() < 0 && r.left() + delta.x() < b.left()))
        delta.setX(0);
    if ((delta.y() > 0 && r.bottom() + delta.y() > b.bottom()) || (delta.y() < 0 && r.top() + delta.y() < b.top()))
        delta.setY(0);
    return delta;
}

void ZDGraphicsROIPolygon::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    if (!bValid) {
        // While the polygon is unfinished, a move only updates the rubber band end; no vertex
        // changes.
        if (curHitIndex < 0 && curHitIndex != ROIHitMove) {
            hoverMovePos = p;
            repaint(item);
        }
        return;
    }
    currPos = p;
    // The delta is taken from the previous move event, and m_lastPos advances each time, so
    // translations add up step by step.
    const QPointF delta = currPos - m_lastPos;
    m_lastPos = currPos;
    // A dragged vertex goes straight to the mouse and is not clamped; only whole-polygon moves are
    // clamped.
    if (curHitIndex >= 0 && curHitIndex < m_polygon.size())
        m_polygon[curHitIndex] = p;
    else if (curHitIndex == ROIHitMove)
        m_polygon.translate(clampedDelta(item, delta));
    else
        return;
    // The start marker follows the first vertex after any edit.
    startPos = m_polygon.first();
    updatePath();
    repaint(item);
}

void ZDGraphicsROIPolygon::mouseRelease(QGraphicsItem *, const QPointF &)
{
    // Release only ends a drag; the placement of an unfinished polygon continues across releases.
    curHitIndex = ROIHitNone;
}

void ZDGraphicsROIPolygon::mouseDoubleClick(QGraphicsItem *item, const QPointF &)
{
    // The press before the double click appended its point already.
    if (!bValid)
        addPoint(item, currPos, true);
}

void ZDGraphicsROIPolygon::moveBy(QGraphicsItem *item, const QPointF &delta)
{
    if (!bValid)
        return;
    m_polygon.translate(clampedDelta(item, delta));
    updatePath();
    repaint(item);
}

void ZDGraphicsROIPolygon::paint(QPainter *painter, bool showHandles)
{
    if (!enableShow)
        return;
    painter->save();
    painter->setPen(m_borderPen);
    painter->setBrush(m_brush);
    if (bValid) {
        painter->drawPolygon(m_polygon, Qt::OddEvenFill);
    } else {
        painter->drawPolyline(m_polygon);
        // The rubber band closes the figure through the mouse.
        if (!m_polygon.isEmpty())
            painter->drawLine(QLineF(m_polygon.first(), hoverMovePos));
        // With a single vertex, both rubber band lines would coincide, so the second one is drawn
        // only from two vertices on.
        if (m_polygon.size() >= 2)
            painter->drawLine(QLineF(hoverMovePos, m_polygon.last()));
    }
    if (showHandles) {
        for (const QPointF &vertex : qAsConst(m_polygon))
            drawHandle(painter, vertex, false, Qt::blue);
        // The red start marker is drawn after the blue handles, so it covers the first vertex's
        // handle.
        if (showStartPos)
            drawHandle(painter, startPos, false, Qt::red);
    }
    painter->restore();
}

void ZDGraphicsROIPolygon::paintText(QPainter *painter, const QString &text)
{
    if (!enableShow || m_polygon.isEmpty())
        return;
    drawLabel(painter, m_polygon.first(), text, 24);
}

QString ZDGraphicsROIPolygon::toText() const
{
    QStringList parts;
    for (const QPointF &vertex : m_polygon) {
        QString text;
        VisionROIBase::pointToString(vertex, text);
        parts << text;
    }
    // For example, three vertices give three point strings with two "|" between them.
    return parts.join(QLatin1Char('|'));
}

bool ZDGraphicsROIPolygon::fromText(QGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    // Three parts are required before any parsing happens.
    if (parts.size() <= 2)
        return false;
    QPolygonF vertices;
    for (const QString &part : parts) {
        QPointF p;
        if (VisionROIBase::pointFromString(part, p))
            vertices.append(p);
    }
    // Parts that are no points are skipped, but what is left must still be a polygon; otherwise
    // the region keeps its vertices.
    if (vertices.size() < 3)
        return false;
    m_polygon = vertices;
    bValid = true;
    updatePath();
    repaint(item);
    return true;
}

QJsonObject ZDGraphicsROIPolygon::toLabelMeShape() const
{
    QJsonArray points;
    for (const QPointF &vertex : m_polygon)
        points.append(QJsonArray{vertex.x(), vertex.y()});
    QJsonObject shape;
    shape.insert(QLatin1String("group_id"), QJsonValue::Null);
    shape.insert(QLatin1String("shape_type"), QStringLiteral("polygon"));
    shape.insert(QLatin1String("flags"), QJsonObject());
    shape.insert(QLatin1String("points"), points);
    return shape;
}

void ZDGraphicsROIPolygon::writeShapeJson(QJsonObject &o) const
{
    // The count is written alongside the list but is never used on reading.
    o.insert(QLatin1String("pointCount"), m_polygon.size());
    QJsonArray points;
    for (const QPointF &vertex : m_polygon) {
        QJsonObject point;
        point.insert(QLatin1String("x"), vertex.x());
        point.insert(QLatin1String("y"), vertex.y());
        points.append(point);
    }
    o.insert(QLatin1String("polygonPoints"), points);
}

bool ZDGraphicsROIPolygon::readShapeJson(const QJsonObject &o)
{
    if (!o.contains(QLatin1String("polygonPoints")))
        return false;
    // The vertices come from the list alone ("pointCount" may disagree), and replace the old ones.
    m_polygon.clear();
    const QJsonArray points = o.value(QLatin1String("polygonPoints")).toArray();
    for (const QJsonValue &value : points) {
        const QJsonObject point = value.toObject();
        // A missing or non-numeric x or y reads as 0.
        m_polygon.append(QPointF(point.value(QLatin1String("x")).toDouble(0.0), point.value(QLatin1String("y")).toDouble(0.0)));
    }
    // Neither the vertex count nor bValid is checked or set here.
    updatePath();
    return true;
}
