/*
 * Defines an arc region: a band between an outer radius and outer radius minus width, bounded by a
 * start angle and an angle length, in degrees counter-clockwise on screen. Six handles edit it: A1
 * is the middle of the outer arc, A2 lies on the inner edge below A1, R1 and R2 are the outer
 * ends, and W1 and W2 sit mid-band at the ends. While the region is not yet valid, a press fixes
 * the centre and the release sets the radius, giving an almost full disc. After that, mouseMove
 * edits according to the handle hit at press time. Each edit recomputes the points, radius, width
 * and angles, then marks the outline stale; outline() rebuilds it only when next needed. The text
 * form holds only centre, radius and width, while the JSON form holds every field.
 */
#include "annotation/ZDGraphicsROIArc.h"

#include "annotation/ZDGraphicsROICircle.h"

#include "visionview/VisionROIBase.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QLineF>
#include <QPainter>
#include <QStringList>
#include <QtMath>

#include <cmath>
#include <utility>

namespace {

// The order must match the values array in writeShapeJson and the indices used in readShapeJson.
const char *const kArcKeys[] = {"centerX",  "centerY",  "pointA1X", "pointA1Y", "pointA2X",     "pointA2Y",   "pointR1X",
                                "pointR1Y", "pointR2X", "pointR2Y", "pointW1X", "pointW1Y",     "pointW2X",   "pointW2Y",
                                "radius",   "width",    "defaultWidth", "startAngle", "angleLength"};
const int kArcKeyCount = int(sizeof(kArcKeys) / sizeof(kArcKeys[0]));

double arcDistance(const QPointF &a, const QPointF &b)
{
    return QLineF(a, b).length();
}

// cos and sin of -angle (degrees), exact on the quarter turns so that a full ring's ends meet.
void arcUnitVector(double angle, double *c, double *s)
{
    // fmod keeps the sign, so -90 gives -90 and becomes 270. That case returns (0, 1), a point
    // below the centre in y-down coordinates.
    double m = std::fmod(angle, 360.0);
    if (m < 0)
        m += 360.0;
    if (m == 0) {
        *c = 1, *s = 0;
    } else if (m == 90) {
        *c = 0, *s = -1;
    } else if (m == 180) {
        *c = -1, *s = 0;
    } else if (m == 270) {
        *c = 0, *s = 1;
    } else {
        // For other angles, the negated angle turns screen counter-clockwise into the y-down sense
        // of cos and sin.
        const double rad = qDegreesToRadians(-angle);
        *c = std::cos(rad);
        *s = std::sin(rad);
    }
}

} // namespace

ZDGraphicsROIArc::ZDGraphicsROIArc(QObject *parent)
    : ZDGraphicsROIBase(parent)
{
}

QString ZDGraphicsROIArc::shapeName() const
{
    return roiShapeName(ROIShapeArc);
}

bool ZDGraphicsROIArc::isFullRing() const
{
    return VisionROIBase::pointsEqual(m_pointR1, m_pointR2) || m_angleLength > 359.5;
}

// Converts atan2's y-down clockwise angle into a counter-clockwise one in the range (0, 360].
// Examples: a point straight above c gives 90, one straight below gives 270, and one straight to
// the right gives 360 rather than 0.
double ZDGraphicsROIArc::angleOf(const QPointF &q, const QPointF &c)
{
    const double d = qRadiansToDegrees(std::atan2(q.y() - c.y(), q.x() - c.x()));
    qDebug() << "angleInDegrees=" << d;
    return d >= 0 ? 360 - d : -d;
}

// Gives the signed turn from ray c→a to ray c→b, normalised to [-180, 180] degrees. It follows
// atan2's y-down sense, so a positive value turns clockwise on screen.
double ZDGraphicsROIArc::turnAngle(const QPointF &a, const QPointF &b, const QPointF &c)
{
    double t = std::atan2(b.y() - c.y(), b.x() - c.x()) - std::atan2(a.y() - c.y(), a.x() - c.x());
    t = std::fmod(t, 2 * M_PI);
    if (t > M_PI)
        t -= 2 * M_PI;
    else if (t < -M_PI)
        t += 2 * M_PI;
    return qRadiansToDegrees(t);
}

// Rotates q about c by phi degrees; in y-down coordinates a positive phi turns clockwise on
// screen.
QPointF ZDGraphicsROIArc::rotated(const QPointF &q, const QPointF &c, double phi)
{
    const double rad = qDegreesToRadians(phi);
    const double dx = q.x() - c.x(), dy = q.y() - c.y();
    return QPointF(c.x() + std::cos(rad) * dx - std::sin(rad) * dy, c.y() + std::sin(rad) * dx + std::cos(rad) * dy);
}

// Returns the point at distance d from c in the direction of q. Example: q = (10, 0), c = (0, 0),
// d = 4 gives (4, 0).
QPointF ZDGraphicsROIArc::towards(const QPointF &q, const QPointF &c, double d)
{
    const double length = arcDistance(q, c);
    // No direction from a point to itself: take the one of angle 0.
    if (length == 0)
        return QPointF(c.x() + d, c.y());
    return c + (q - c) * (d / length);
}

bool ZDGraphicsROIArc::circleThrough(const QPointF &a, const QPointF &b, const QPointF &c, QPointF *centre, double *radius)
{
    // The crossing of the perpendicular bisectors; no crossing for collinear points (an infinite
    // radius).
    const double d = 2 * (a.x() * (b.y() - c.y()) + b.x() * (c.y() - a.y()) + c.x() * (a.y() - b.y()));
    // Only an exact zero is caught here. Nearly collinear points give huge or non-finite values,
    // which the finiteness check below rejects.
    if (d == 0)
        return false;
    const double a2 = a.x() * a.x() + a.y() * a.y();
    const double b2 = b.x() * b.x() + b.y() * b.y();
    const double c2 = c.x() * c.x() + c.y() * c.y();
    const QPointF m((a2 * (b.y() - c.y()) + b2 * (c.y() - a.y()) + c2 * (a.y() - b.y())) / d,
                    (a2 * (c.x() - b.x()) + b2 * (a.x() - c.x()) + c2 * (b.x() - a.x())) / d);
    const double r = arcDistance(m, a);
    if (!std::isfinite(r) || !std::isfinite(m.x()) || !std::isfinite(m.y()))
        return false;
    *centre = m;
    *radius = r;
    return true;
}

// Uses arcUnitVector, so angles from angleOf land back on the same point. Quarter turns are exact.
QPointF ZDGraphicsROIArc::onArc(double angle) const
{
    double c, s;
    arcUnitVector(angle, &c, &s);
    return QPointF(m_center.x() + c * m_radius, m_center.y() + s * m_radius);
}

// When the circle shrinks, the width drops to radius − 1 once it would leave less than 1 of inner
// radius; otherwise it returns to the default. When the circle grows, the default comes back
// unless it would not fit. Example: width 20, default 20, radius 50 → 15 gives width 14; a later
// growth to 30 restores 20.
void ZDGraphicsROIArc::applyWidthRule(double oldRadius, double newRadius)
{
    if (newRadius < oldRadius)
        m_width = newRadius < m_width + 1 ? newRadius - 1 : m_defaultWidth;
    else
        m_width = m_defaultWidth < newRadius ? m_defaultWidth : newRadius - 1;
}

// Depends on A1, R1, R2, centre, radius and width already being current, so every edit calls it
// last.
void ZDGraphicsROIArc::rebuildHandles()
{
    m_pointA2 = towards(m_pointA1, m_center, m_radius - m_width);
    m_pointW1 = towards(m_pointR1, m_center, m_radius - m_width / 2);
    m_pointW2 = towards(m_pointR2, m_center, m_radius - m_width / 2);
}

void ZDGraphicsROIArc::updatePath()
{
    // Stores only a snapshot of the geometry. The expensive path subtraction waits for outline(),
    // so several moves between paints build it once.
    m_pathGeometry = PathGeometry{m_center, m_radius, m_width, m_startAngle, m_angleLength};
    m_pathPending = true;
}

const QPainterPath &ZDGraphicsROIArc::outline() const
{
    if (m_pathPending) {
        const PathGeometry &g = m_pathGeometry;
        // A pie slice from the centre along the outer arc, closed back to the centre; subtracting
        // the inner disc leaves the band. arcTo uses the same counter-clockwise degrees as
        // angleOf.
        shapePath = QPainterPath(g.center);
        shapePath.arcTo(QRectF(g.center.x() - g.radius, g.center.y() - g.radius, 2 * g.radius, 2 * g.radius), g.startAngle,
                        g.angleLength);
        shapePath.closeSubpath();
        QPainterPath inner;
        const double innerRadius = g.radius - g.width;
        inner.addEllipse(g.center, innerRadius, innerRadius);
        shapePath -= inner;
        m_pathPending = false;
    }
    return shapePath;
}

int ZDGraphicsROIArc::hitTest(const QPointF &p) const
{
    if (!bValid)
        return ROIHitNone;
    // Handles are tested before the body, in this order, and the first match wins. On a full ring,
    // where R1 = R2 and W1 = W2, the drag therefore picks R1 and W1.
    const std::pair<const QPointF *, int> handles[] = {
        {&m_pointA1, ROIHitArcA1}, {&m_pointA2, ROIHitArcA2}, {&m_pointR1, ROIHitArcR1},
        {&m_pointR2, ROIHitArcR2}, {&m_pointW1, ROIHitArcW1}, {&m_pointW2, ROIHitArcW2},
    };
    for (const auto &handle : handles) {
        if (isNearPoint(*handle.first, p))
            return handle.second;
    }
    return outline().contains(p) ? ROIHitMove : ROIHitNone;
}

void ZDGraphicsROIArc::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    curHitIndex = hit;
    m_lastPos = currPos = p;
    // While the arc is being created, the press fixes its centre and starts the rubber band there.
    if (!bValid)
        m_center = hoverMovePos = p;
}

void ZDGraphicsROIArc::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    // Before the arc is valid, moves only move the rubber band; the geometry is not touched.
    if (!bValid) {
        hoverMovePos = p;
        repaint(item);
        return;
    }
    currPos = p;
    // Kept before m_lastPos is overwritten, because translating and resizing the width use the
    // step from the previous point.
    const QPointF previous = m_lastPos;
    m_lastPos = p;
    switch (curHitIndex) {
    case ROIHitArcA1: moveA1(p); break;
    case ROIHitArcA2: moveA2(p, previous); break;
    case ROIHitArcR1: moveEnd(p, true); break;
    case ROIHitArcR2: moveEnd(p, false); break;
    case ROIHitArcW1: moveW(p, true); break;
    case ROIHitArcW2: moveW(p, false); break;
    case ROIHitMove: translate(p - previous); break;
    default: break;
    }
    updatePath();
    repaint(item);
}

void ZDGraphicsROIArc::moveA1(const QPointF &p)
{
    // On a full ring the chord has no direction. Instead R1 joins R2 and the pointer becomes the
    // opposite end of a diameter. Example: R2 = (100, 0) and the pointer at (0, 0) give centre
    // (50, 0) and radius 50.
    if (isFullRing()) {
        // R1 and A1 become the ends of a diameter.
        m_pointR1 = m_pointR2;
        m_angleLength = 360;
        m_pointA1 = p;
        m_center = (m_pointR1 + m_pointA1) / 2;
        const double r = arcDistance(m_center, m_pointA1);
        applyWidthRule(m_radius, r);
        m_radius = r;
        rebuildHandles();
        m_startAngle = angleOf(m_pointR1, m_center);
        m_angleLength = angleOf(m_pointR2, m_center) - m_startAngle;
        // R1 equals R2 here, so the difference is 0 and becomes 360: the ring stays full.
        if (m_angleLength <= 0)
            m_angleLength += 360;
        qDebug() << "startAngle=" << m_startAngle << "angleLength=" << m_angleLength;
        return;
    }
    const QPointF oldA1 = m_pointA1, oldA2 = m_pointA2;
    // The mouse point slid along the chord onto its perpendicular bisector.
    const QPointF middle = (m_pointR1 + m_pointR2) / 2;
    const QPointF chord = m_pointR2 - m_pointR1;
    const double chordLength = std::hypot(chord.x(), chord.y());
    // If the chord has zero length there is no bisector; the edit is ignored.
    if (chordLength == 0)
        return;
    const QPointF normal(-chord.y() / chordLength, chord.x() / chordLength);
    // Projecting onto the bisector keeps A1 equally far from both ends, so it stays at the middle
    // of the arc.
    const QPointF a1 = middle + normal * QPointF::dotProduct(p - middle, normal);
    QPointF centre;
    double r = 0;
    // If A1 lands on the chord (collinear points), no circle passes through all three and the drag
    // step is ignored.
    if (!circleThrough(m_pointR1, m_pointR2, a1, &centre, &r))
        return;
    m_pointA1 = a1;
    m_center = centre;
    applyWidthRule(m_radius, r);
    m_radius = r;
    rebuildHandles();
    m_startAngle = angleOf(m_pointR1, m_center);
    m_angleLength = angleOf(m_pointR2, m_center) - m_startAngle;
    if (m_angleLength < 0)
        m_angleLength += 360;
    const QPointF &a = m_pointA1, &b = m_pointA2;
    // A2 lies between A1 and the centre, so the signs of A1 − A2 in x and y show which side A1
    // faces. A reversal in both axes counts as a flip. Example: A1 at (0, 0) above-left of A2 at
    // (5, 5), then A1 at (10, 10) with A2 at (5, 5), matches the first case.
    const bool flipped = (oldA1.x() < oldA2.x() && oldA1.y() <= oldA2.y() && a.x() > b.x() && a.y() >= b.y())
        || (oldA1.x() > oldA2.x() && oldA1.y() >= oldA2.y() && a.x() < b.x() && a.y() <= b.y())
        || (oldA1.x() <= oldA2.x() && oldA1.y() > oldA2.y() && a.x() >= b.x() && a.y() < b.y())
        || (oldA1.x() >= oldA2.x() && oldA1.y() < oldA2.y() && a.x() <= b.x() && a.y() > b.y());
    if (flipped) {
        // A1 crossed the chord: the arc is now the other part of the circle, from R2 round to R1.
        m_startAngle = m_startAngle + m_angleLength;
        m_angleLength = 360 - m_angleLength;
        std::swap(m_pointR1, m_pointR2);
        std::swap(m_pointW1, m_pointW2);
    }
    qDebug() << "startAngle=" << m_startAngle << "angleLength=" << m_angleLength << "flipped=" << flipped;
}

void ZDGraphicsROIArc::moveA2(const QPointF &p, const QPointF &previous)
{
    // lastPos already holds p here: the width follows the move from the point before it.
    const double newWidth = m_width + arcDistance(previous, m_center) - arcDistance(p, m_center);
    qDebug() << "width=" << m_width << "newWidth=" << newWidth;
    // At least 1 of band and at least 1 of inner radius.
    if (newWidth > m_radius - 1 || newWidth < 1)
        return;
    // The default width records the width before this drag step; applyWidthRule later restores it.
    m_defaultWidth = m_width;
    m_width = newWidth;
    // A2 moves along its own ray from the centre, not along A1's.
    m_pointA2 = towards(m_pointA2, m_center, m_radius - m_width);
    m_pointW1 = towards(m_pointR1, m_center, m_radius - m_width / 2);
    m_pointW2 = towards(m_pointR2, m_center, m_radius - m_width / 2);
}

void ZDGraphicsROIArc::moveEnd(const QPointF &p, bool start)
{
    QPointF &moving = start ? m_pointR1 : m_pointR2;
    const QPointF fixed = start ? m_pointR2 : m_pointR1;
    // The two ends never meet.
    if (std::fabs(p.x() - fixed.x()) <= 0.5 && std::fabs(p.y() - fixed.y()) <= 0.5)
        return;
    const double chordLength = arcDistance(m_pointR1, m_pointR2);
    // s is the old chord length laid off from the fixed end toward the pointer. phi is how far the
    // chord turns about the fixed end, and p − s is how much it stretches.
    const QPointF s = towards(p, fixed, chordLength);
    double phi;
    // With both ends at one point (a full ring) the chord has no direction. The turn is taken from
    // A1's angle about the fixed end instead.
    if (VisionROIBase::pointsEqual(m_pointR1, m_pointR2))
        phi = angleOf(m_pointA1, fixed) - (angleOf(p, fixed) + 90);
    else
        phi = turnAngle(moving, s, fixed);
    const QPointF turnedA1 = phi == 0 ? m_pointA1 : rotated(m_pointA1, fixed, phi);
    qDebug() << "lengthR1R2=" << chordLength << "phi=" << phi;

    const QPointF oldA1 = m_pointA1, oldMoving = moving;
    // A1 turns with the chord and moves by half of the stretch, so it stays roughly over the
    // middle of the new arc.
    m_pointA1 = turnedA1 + (p - s) * 0.5;
    moving = p;
    QPointF centre;
    double r = 0;
    // If the three points are collinear, the end and A1 go back to where they were, and the arc is
    // left unchanged.
    if (!circleThrough(m_pointR1, m_pointR2, m_pointA1, &centre, &r)) {
        m_pointA1 = oldA1;
        moving = oldMoving;
        return;
    }
    const double r0 = m_radius;
    // Evaluated before applyWidthRule changes the width. Setting the default to r − 1 makes a
    // later growth keep the narrowed width instead of jumping back.
    const bool narrowed = r < r0 && r < m_width + 1;
    applyWidthRule(r0, r);
    if (narrowed)
        m_defaultWidth = r - 1;
    m_center = centre;
    m_radius = r;
    m_startAngle = angleOf(m_pointR1, m_center);
    m_angleLength = angleOf(m_pointR2, m_center) - m_startAngle;
    if (m_angleLength < 0) {
        m_angleLength += 360;
    } else if (m_angleLength > 0) {
        const double r1a1c = std::fabs(turnAngle(m_pointR1, m_pointA1, m_center));
        const double r2a1c = std::fabs(turnAngle(m_pointR2, m_pointA1, m_center));
        qDebug() << "r1a1c=" << r1a1c << "r2a1c=" << r2a1c;
        if (r1a1c + r2a1c >= 180 && m_angleLength < 180)
            m_angleLength = 360 - m_angleLength;
    }
    qDebug() << "startAngle=" << m_startAngle << "angleLength=" << m_angleLength;
    rebuildHandles();
}

void ZDGraphicsROIArc::moveW(const QPointF &p, bool first)
{
    // A W handle slides an end around the circle at fixed radius and width: only the angles and
    // the end points change.
    const double middle = m_radius - m_width / 2;
    if (first) {
        m_pointR1 = towards(p, m_center, m_radius);
        m_pointW1 = towards(m_pointR1, m_center, middle);
        // The start angle comes from the pointer itself, on the same ray as the new R1 and W1.
        m_startAngle = angleOf(p, m_center);
    } else {
        m_pointR2 = towards(p, m_center, m_radius);
        m_pointW2 = towards(m_pointR2, m_center, middle);
    }
    // W2 lies on R2's ray, so its angle is the end angle for either handle.
    m_angleLength = angleOf(m_pointW2, m_center) - m_startAngle;
    if (m_angleLength < 0)
        m_angleLength += 360;
    // A1 and A2 go back to the middle of the new span.
    m_pointA1 = onArc(m_startAngle + m_angleLength / 2);
    m_pointA2 = towards(m_pointA1, m_center, m_radius - m_width);
    qDebug() << "startAngle=" << m_startAngle << "angleLength=" << m_angleLength;
}

void ZDGraphicsROIArc::translate(const QPointF &delta)
{
    // A move shifts all seven points; radius, width and angles stay the same.
    for (QPointF *point : {&m_center, &m_pointA1, &m_pointA2, &m_pointR1, &m_pointR2, &m_pointW1, &m_pointW2})
        *point += delta;
}

void ZDGraphicsROIArc::mouseRelease(QGraphicsItem *, const QPointF &p)
{
    if (!bValid) {
        qDebug() << "mouseReleaseEvent";
        const double r = arcDistance(m_center, p);
        const double cx = m_center.x(), cy = m_center.y();
        m_radius = r;
        // The new arc starts as an almost full disc, with 1 of inner radius. Example: centre (100,
        // 100) released at (150, 100) gives r = 50, width 49, R1 = R2 = (150, 100), W = (125.5,
        // 100), A1 = (50, 100), A2 = (99, 100).
        m_width = m_defaultWidth = r - 1;
        m_pointR1 = m_pointR2 = QPointF(cx + r, cy);
        m_pointW1 = m_pointW2 = QPointF(cx + 1 + (r - 1) / 2, cy);
        m_pointA1 = QPointF(cx - r, cy);
        m_pointA2 = QPointF(cx - 1, cy);
        // Releasing on the centre itself leaves the arc invalid, so the next press starts creation
        // again.
        bValid = !VisionROIBase::pointsEqual(p, m_center);
        updatePath();
    }
    curHitIndex = ROIHitNone;
}

void ZDGraphicsROIArc::moveBy(QGraphicsItem *item, const QPointF &delta)
{
    // An arc still being created ignores moves.
    if (!bValid)
        return;
    translate(delta);
    updatePath();
    repaint(item);
}

void ZDGraphicsROIArc::paint(QPainter *painter, bool showHandles)
{
    if (!enableShow)
        return;
    painter->save();
    painter->setPen(m_borderPen);
    painter->setBrush(Qt::NoBrush);
    if (bValid) {
        painter->drawPath(outline());
        painter->fillPath(outline(), m_brush);
        // On a full ring, a radial stroke across the band at each end marks where the ring starts
        // and ends.
        if (isFullRing()) {
            const double inner = m_radius - m_width;
            painter->drawLine(towards(m_pointR1, m_center, inner), m_pointR1);
            painter->drawLine(towards(m_pointR2, m_center, inner), m_pointR2);
        }
    } else {
        drawRubberBandCircle(painter, m_center, hoverMovePos);
    }
    if (showHandles) {
        if (bValid) {
            drawHandle(painter, m_pointA1, false, Qt::blue);
            drawHandle(painter, m_pointA2, false, Qt::blue);
            drawHandle(painter, m_pointR1, false, Qt::red);
            drawHandle(painter, m_pointR2, false, Qt::red);
            drawHandle(painter, m_pointW1, false, Qt::yellow);
            drawHandle(painter, m_pointW2, false, Qt::yellow);
        } else {
            // During creation only the centre handle is drawn, in white.
            drawHandle(painter, m_center, false, Qt::white);
        }
    }
    painter->restore();
}

void ZDGraphicsROIArc::paintText(QPainter *painter, const QString &text)
{
    // The label goes at the rightmost point of the outer circle.
    if (enableShow)
        drawLabel(painter, QPointF(m_center.x() + m_radius, m_center.y()), text, 24);
}

QString ZDGraphicsROIArc::toText() const
{
    QString centre;
    VisionROIBase::pointToString(m_center, centre);
    // Writes the centre text, the radius and the width, followed by two literal zeros. Angles and
    // handles are not written.
    return QStringLiteral("%1|%2|%3|0|0").arg(centre).arg(m_radius).arg(m_width);
}

bool ZDGraphicsROIArc::fromText(QGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    QPointF centre;
    // Needs exactly five '|'-separated parts and a readable centre. The last two parts are
    // ignored.
    if (parts.size() != 5 || !VisionROIBase::pointFromString(parts.at(0), centre))
        return false;
    m_center = centre;
    // A non-numeric radius or width reads as 0.
    m_radius = parts.at(1).toDouble();
    m_width = parts.at(2).toDouble();
    // The text holds no handles: they are put back on the circle read, at the arc's own angles,
    // so the arc is hit and edited where it is drawn.
    m_pointR1 = onArc(m_startAngle);
    m_pointR2 = onArc(m_startAngle + m_angleLength);
    m_pointA1 = onArc(m_startAngle + m_angleLength / 2);
    rebuildHandles();
    bValid = true;
    updatePath();
    repaint(item);
    return true;
}

QJsonObject ZDGraphicsROIArc::toLabelMeShape() const
{
    QJsonObject shape;
    shape.insert(QLatin1String("group_id"), QJsonValue::Null);
    shape.insert(QLatin1String("shape_type"), QStringLiteral("arc"));
    shape.insert(QLatin1String("flags"), QJsonObject());
    return shape;
}

void ZDGraphicsROIArc::writeShapeJson(QJsonObject &o) const
{
    const double values[kArcKeyCount] = {m_center.x(),  m_center.y(),  m_pointA1.x(), m_pointA1.y(), m_pointA2.x(),
                                         m_pointA2.y(), m_pointR1.x(), m_pointR1.y(), m_pointR2.x(), m_pointR2.y(),
                                         m_pointW1.x(), m_pointW1.y(), m_pointW2.x(), m_pointW2.y(), m_radius,
                                         m_width,       m_defaultWidth, m_startAngle, m_angleLength};
    for (int i = 0; i < kArcKeyCount; ++i)
        o.insert(QLatin1String(kArcKeys[i]), values[i]);
}

bool ZDGraphicsROIArc::readShapeJson(const QJsonObject &o)
{
    QJsonValue values[kArcKeyCount];
    // Reading fails if readKeys reports a failure.
    if (!readKeys(o, kArcKeys, kArcKeyCount, values))
        return false;
    double v[kArcKeyCount];
    for (int i = 0; i < kArcKeyCount; ++i)
        v[i] = values[i].toDouble(0.0);
    m_center = QPointF(v[0], v[1]);
    m_pointA1 = QPointF(v[2], v[3]);
    m_pointA2 = QPointF(v[4], v[5]);
    m_pointR1 = QPointF(v[6], v[7]);
    m_pointR2 = QPointF(v[8], v[9]);
    m_pointW1 = QPointF(v[10], v[11]);
    m_pointW2 = QPointF(v[12], v[13]);
    m_radius = v[14];
    m_width = v[15];
    m_defaultWidth = v[16];
    m_startAngle = v[17];
    m_angleLength = v[18];
    // The outline is rebuilt from the fields just read; the handles are taken as stored and not
    // recomputed.
    updatePath();
    return true;
}
