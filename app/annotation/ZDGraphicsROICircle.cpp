/*
 * Circle and ring regions for an image item, both created and edited the same way. A press sets
 * the centre. Until the release makes the region valid, moves only drag a rubber-band end point.
 * After that, hitTest maps the pointer to a handle or move code, mousePress stores it, and
 * mouseMove uses it to resize or translate. updatePath must run after every change to the centre
 * or radii, because hit tests and painting read only the cached painter paths. Geometry is saved
 * both as "centre|radius…" text and as JSON keys, and each shape also yields a LabelMe shape stub.
 */
#include "annotation/ZDGraphicsROICircle.h"

#include "visionview/VisionROIBase.h"

#include <QGraphicsItem>
#include <QLineF>
#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {

// Key order matters: readShapeJson reads the centre from v[0] and v[1] and the radii from the
// following slots, in this order.
const char *const kCircleKeys[] = {"centerX", "centerY", "radius"};
const char *const kRingKeys[] = {"centerX", "centerY", "radius1", "radius2"};

// Returns only the fields common to both shapes (a null group_id, the type and empty flags); no
// coordinates are put in here.
QJsonObject circularLabelMeShape(const QString &type)
{
    QJsonObject shape;
    shape.insert(QLatin1String("group_id"), QJsonValue::Null);
    shape.insert(QLatin1String("shape_type"), type);
    shape.insert(QLatin1String("flags"), QJsonObject());
    return shape;
}

// Writes the centre with VisionROIBase::pointToString so that fromText can read part 0 back with
// pointFromString.
QString circularCentreText(const QPointF &centre)
{
    QString text;
    VisionROIBase::pointToString(centre, text);
    return text;
}

} // namespace

// The radius is the distance from centre to end; for example, centre (10,10) and end (13,14) give
// r = 5, a circle of radius 5 and a line to (15,10).
void drawRubberBandCircle(QPainter *painter, const QPointF &centre, const QPointF &end)
{
    const double r = QLineF(centre, end).length();
    painter->drawEllipse(centre, r, r);
    painter->drawLine(centre, QPointF(centre.x() + r, centre.y()));
}

// ---- circle

ZDGraphicsROICircle::ZDGraphicsROICircle(QObject *parent)
    : ZDGraphicsROIBase(parent)
{
}

QString ZDGraphicsROICircle::shapeName() const
{
    return roiShapeName(ROIShapeCircle);
}

// The path is rebuilt from scratch, so it always matches the current centre and radius that
// hitTest and paint rely on.
void ZDGraphicsROICircle::updatePath()
{
    shapePath = QPainterPath();
    shapePath.addEllipse(m_center, m_radius, m_radius);
}

// The four rim handles are tested before the interior so a press on one resizes rather than moves;
// when handles overlap on a tiny circle, the order left, right, top, bottom decides. An unfinished
// circle has no hits.
int ZDGraphicsROICircle::hitTest(const QPointF &p) const
{
    if (!bValid)
        return ROIHitNone;
    const double cx = m_center.x(), cy = m_center.y(), r = m_radius;
    if (isNearPoint(QPointF(cx - r, cy), p))
        return ROIHitLeft;
    if (isNearPoint(QPointF(cx + r, cy), p))
        return ROIHitRight;
    if (isNearPoint(QPointF(cx, cy - r), p))
        return ROIHitTop;
    if (isNearPoint(QPointF(cx, cy + r), p))
        return ROIHitBottom;
    if (shapePath.contains(p))
        return ROIHitMove;
    return ROIHitNone;
}

// On an unfinished circle the press starts creation: the centre and the rubber-band end both start
// at the press point.
void ZDGraphicsROICircle::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    curHitIndex = hit;
    m_lastPos = currPos = p;
    if (!bValid)
        m_center = hoverMovePos = p;
}

// Zeroes each axis on its own when that step would push the circle's bounding box past the item
// bounds, so there is no partial step; for example, centre x 90, r 10, right edge 100 and delta x
// 5 give 105 > 100, so x stays put. With no item the delta is unchanged.
QPointF ZDGraphicsROICircle::clampedDelta(QGraphicsItem *item, QPointF delta) const
{
    if (!item)
        return delta;
    const QRectF b = item->boundingRect();
    const double r = m_radius;
    if ((delta.x() > 0 && m_center.x() + r + delta.x() > b.right())
        || (delta.x() < 0 && m_center.x() - r + delta.x() < b.left()))
        delta.setX(0);
    if ((delta.y() > 0 && m_center.y() + r + delta.y() > b.bottom())
        || (delta.y() < 0 && m_center.y() - r + delta.y() < b.top()))
        delta.setY(0);
    return delta;
}

void ZDGraphicsROICircle::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    // The rubber-band end is only updated while the circle it implies fits in the item, so
    // hoverMovePos always holds an in-bounds radius for mouseRelease to fall back on.
    if (!bValid) {
        // A rubber band that would leave the image is not followed.
        if (boxInside(item, m_center, QLineF(m_center, p).length())) {
            hoverMovePos = p;
            repaint(item);
        }
        return;
    }
    currPos = p;
    const QPointF delta = currPos - m_lastPos;
    m_lastPos = currPos;
    // n is the proposed radius, measured along the dragged handle's axis; for a move or no handle
    // it stays 0 and then only passes the size check below if minEditSize() allows 0.
    double n = 0;
    switch (curHitIndex) {
    // Dragging the left handle past the centre makes n negative, which the minimum-size check
    // rejects, so the circle keeps its last radius.
    case ROIHitLeft: n = m_center.x() - p.x(); break;
    case ROIHitRight: n = p.x() - m_center.x(); break;
    case ROIHitTop: n = m_center.y() - p.y(); break;
    case ROIHitBottom: n = p.y() - m_center.y(); break;
    case ROIHitMove: m_center += clampedDelta(item, delta); break;
    default: break;
    }
    // The radius is only taken when the whole box stays inside the item and is at least
    // minEditSize(); otherwise the previous radius is kept.
    if (boxInside(item, m_center, n) && n >= minEditSize())
        m_radius = n;
    updatePath();
    repaint(item);
}

void ZDGraphicsROICircle::mouseRelease(QGraphicsItem *item, const QPointF &p)
{
    if (!bValid) {
        // Tries the release point first; if that circle leaves the item, the last rubber-band end
        // (kept in bounds by mouseMove) is used instead.
        double r = QLineF(m_center, p).length();
        if (!boxInside(item, m_center, r))
            r = QLineF(m_center, hoverMovePos).length();
        // The circle becomes valid only if the radius exceeds 5; for example, centre (50,50) and
        // release (53,54) give r = 5, so the circle stays unfinished.
        if (boxInside(item, m_center, r) && r > 5) {
            m_radius = r;
            bValid = true;
        }
        updatePath();
    }
    // Cleared so that moves without a new press change nothing.
    curHitIndex = ROIHitNone;
}

void ZDGraphicsROICircle::moveBy(QGraphicsItem *item, const QPointF &delta)
{
    if (!bValid)
        return;
    // Uses the same per-axis clamp as dragging, so a step that would leave the item is dropped on
    // that axis.
    m_center += clampedDelta(item, delta);
    updatePath();
    repaint(item);
}

void ZDGraphicsROICircle::paint(QPainter *painter, bool showHandles)
{
    if (!enableShow)
        return;
    painter->save();
    painter->setPen(m_borderPen);
    painter->setBrush(Qt::NoBrush);
    const double cx = m_center.x(), cy = m_center.y(), r = m_radius;
    // A finished circle draws its cached path plus a radius line to the right rim, where paintText
    // also places the label; before that, the rubber band is shown.
    if (bValid) {
        painter->drawPath(shapePath);
        painter->fillPath(shapePath, m_brush);
        painter->drawLine(m_center, QPointF(cx + r, cy));
    } else {
        drawRubberBandCircle(painter, m_center, hoverMovePos);
    }
    if (showHandles) {
        if (bValid) {
            // The handles are drawn at the same four rim points that hitTest checks.
            for (const QPointF &point : {QPointF(cx - r, cy), QPointF(cx, cy - r), QPointF(cx + r, cy), QPointF(cx, cy + r)})
                drawHandle(painter, point, false, Qt::blue);
        } else {
            drawHandle(painter, m_center, false, Qt::blue);
        }
    }
    painter->restore();
}

void ZDGraphicsROICircle::paintText(QPainter *painter, const QString &text)
{
    if (enableShow)
        drawLabel(painter, QPointF(m_center.x() + m_radius, m_center.y()), text, 24);
}

QString ZDGraphicsROICircle::toText() const
{
    // The text looks like "<centre text>|12.5"; fromText reads the same layout.
    return QStringLiteral("%1|%2").arg(circularCentreText(m_center)).arg(m_radius);
}

bool ZDGraphicsROICircle::fromText(QGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    QPointF centre;
    // Exactly two parts and a parseable centre are required. The radius is not checked: text that
    // is not a number becomes 0. The circle is marked valid either way.
    if (parts.size() != 2 || !VisionROIBase::pointFromString(parts.at(0), centre))
        return false;
    m_center = centre;
    m_radius = parts.at(1).toDouble();
    bValid = true;
    updatePath();
    repaint(item);
    return true;
}

QJsonObject ZDGraphicsROICircle::toLabelMeShape() const
{
    return circularLabelMeShape(QStringLiteral("circle"));
}

void ZDGraphicsROICircle::writeShapeJson(QJsonObject &o) const
{
    o.insert(QLatin1String("centerX"), m_center.x());
    o.insert(QLatin1String("centerY"), m_center.y());
    o.insert(QLatin1String("radius"), m_radius);
}

bool ZDGraphicsROICircle::readShapeJson(const QJsonObject &o)
{
    QJsonValue v[3];
    // readKeys fills v in kCircleKeys order and fails if it cannot. Unlike fromText, this neither
    // sets bValid nor repaints.
    if (!readKeys(o, kCircleKeys, 3, v))
        return false;
    m_center = QPointF(v[0].toDouble(0.0), v[1].toDouble(0.0));
    m_radius = v[2].toDouble(0.0);
    updatePath();
    return true;
}

// ---- ring

ZDGraphicsROIRing::ZDGraphicsROIRing(QObject *parent)
    : ZDGraphicsROIBase(parent)
{
}

QString ZDGraphicsROIRing::shapeName() const
{
    return roiShapeName(ROIShapeRing);
}

void ZDGraphicsROIRing::updatePath()
{
    outerPath = QPainterPath();
    outerPath.addEllipse(m_center, radius1, radius1);
    innerPath = QPainterPath();
    // An inner radius of 1 or less builds no inner path; for example, radius2 = 0.5 gives a plain
    // disc.
    hasInnerPath = radius2 > 1;
    if (hasInnerPath)
        innerPath.addEllipse(m_center, radius2, radius2);
}

int ZDGraphicsROIRing::hitTest(const QPointF &p) const
{
    if (!bValid)
        return ROIHitNone;
    // The outer handle is tested first, so when both radii are equal the press resizes the outer
    // rim. Points inside the hole are not a move hit.
    if (isNearPoint(QPointF(m_center.x() + radius1, m_center.y()), p))
        return ROIHitOuterRadius;
    if (isNearPoint(QPointF(m_center.x() + radius2, m_center.y()), p))
        return ROIHitInnerRadius;
    if (outerPath.contains(p) && !(hasInnerPath && innerPath.contains(p)))
        return ROIHitMove;
    return ROIHitNone;
}

void ZDGraphicsROIRing::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    curHitIndex = hit;
    m_lastPos = currPos = p;
    if (!bValid)
        m_center = hoverMovePos = p;
}

void ZDGraphicsROIRing::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    // During creation only the rubber-band end follows the pointer; unlike the circle, there is no
    // bounds test here.
    if (!bValid) {
        hoverMovePos = p;
        repaint(item);
        return;
    }
    currPos = p;
    const QPointF previous = m_lastPos;
    m_lastPos = p;
    // Only the horizontal distance from the centre counts for the radius handles.
    switch (curHitIndex) {
    case ROIHitOuterRadius:
        // The outer radius never drops below minEditSize() or the inner radius; for example,
        // centre x 100, pointer x 130 and radius2 40 give 40.
        radius1 = std::max({p.x() - m_center.x(), minEditSize(), radius2});
        break;
    case ROIHitInnerRadius:
        // The inner radius is clamped between 0 and the outer radius; a pointer left of the centre
        // gives 0, which updatePath turns into no hole.
        radius2 = std::min(radius1, std::max(p.x() - m_center.x(), 0.0));
        break;
    case ROIHitMove:
        // Translates by the pointer's step since the previous move, using the value saved before
        // m_lastPos was overwritten.
        m_center += p - previous;
        break;
    default:
        break;
    }
    updatePath();
    repaint(item);
}

void ZDGraphicsROIRing::mouseRelease(QGraphicsItem *, const QPointF &p)
{
    if (!bValid) {
        // The outer radius is the release distance, and the inner radius keeps its value (0 on a
        // new ring). The ring becomes valid at any distance.
        radius1 = QLineF(m_center, p).length();
        bValid = true;
        updatePath();
    }
    curHitIndex = ROIHitNone;
}

void ZDGraphicsROIRing::moveBy(QGraphicsItem *item, const QPointF &delta)
{
    if (!bValid)
        return;
    m_center += delta;
    updatePath();
    repaint(item);
}

void ZDGraphicsROIRing::paint(QPainter *painter, bool showHandles)
{
    if (!enableShow)
        return;
    painter->save();
    painter->setPen(m_borderPen);
    painter->setBrush(Qt::NoBrush);
    const QPointF outerHandle(m_center.x() + radius1, m_center.y());
    const QPointF innerHandle(m_center.x() + radius2, m_center.y());
    if (bValid) {
        painter->drawPath(outerPath);
        if (hasInnerPath) {
            painter->drawPath(innerPath);
            // With a hole, only the area between the two paths is filled.
            painter->fillPath(outerPath.subtracted(innerPath), m_brush);
        } else {
            painter->fillPath(outerPath, m_brush);
        }
        // A radius line runs from the inner to the outer handle, with an arrow head at the outer
        // one.
        painter->drawLine(innerHandle, outerHandle);
        drawArrowHead(painter, outerHandle, 0);
    } else {
        drawRubberBandCircle(painter, m_center, hoverMovePos);
    }
    if (showHandles) {
        if (bValid) {
            drawHandle(painter, outerHandle, false, Qt::blue);
            drawHandle(painter, innerHandle, false, Qt::blue);
        } else {
            drawHandle(painter, m_center, false, Qt::blue);
        }
    }
    painter->restore();
}

void ZDGraphicsROIRing::paintText(QPainter *painter, const QString &text)
{
    if (enableShow)
        drawLabel(painter, QPointF(m_center.x() + radius1, m_center.y()), text, 24);
}

QString ZDGraphicsROIRing::toText() const
{
    // Two fixed zeros pad the text to five fields; fromText requires five parts but reads only the
    // first three.
    return QStringLiteral("%1|%2|%3|0|0").arg(circularCentreText(m_center)).arg(radius1).arg(radius2);
}

bool ZDGraphicsROIRing::fromText(QGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    QPointF centre;
    // Radii that are not numbers become 0. A 0 inner radius leaves no hole, and the ring is marked
    // valid regardless.
    if (parts.size() != 5 || !VisionROIBase::pointFromString(parts.at(0), centre))
        return false;
    m_center = centre;
    radius1 = parts.at(1).toDouble();
    radius2 = parts.at(2).toDouble();
    bValid = true;
    updatePath();
    repaint(item);
    return true;
}

QJsonObject ZDGraphicsROIRing::toLabelMeShape() const
{
    return circularLabelMeShape(QStringLiteral("ring"));
}

void ZDGraphicsROIRing::writeShapeJson(QJsonObject &o) const
{
    o.insert(QLatin1String("centerX"), m_center.x());
    o.insert(QLatin1String("centerY"), m_center.y());
    o.insert(QLatin1String("radius1"), radius1);
    o.insert(QLatin1String("radius2"), radius2);
}

bool ZDGraphicsROIRing::readShapeJson(const QJsonObject &o)
{
    QJsonValue v[4];
    // Reads all four keys or fails; like the circle, it sets no valid flag and does not repaint.
    if (!readKeys(o, kRingKeys, 4, v))
        return false;
    m_center = QPointF(v[0].toDouble(0.0), v[1].toDouble(0.0));
    radius1 = v[2].toDouble(0.0);
    radius2 = v[3].toDouble(0.0);
    updatePath();
    return true;
}
