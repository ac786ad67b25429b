/*
 * Keeps an owned list of circle elements for the circle and point regions and takes them through
 * creation and editing. While the shape is not valid, mousePress records a pending centre,
 * previewMove follows the drag radius that still fits the image, and mouseRelease turns the centre
 * and radius into an element. The shape turns valid once the element count reaches maxCount. After
 * that, hitTest picks currentElement, and each subclass's mouseMove hands the drag delta to
 * moveElement; the subclasses differ in move handling and painting.
 */
#include "visionview/VisionROICircle.h"

#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionViewMath.h"

#include <QPainter>
#include <QStringList>

#include <cmath>

namespace {
constexpr double kCircleMinRadius = 16;  // smallest radius an edit may give
constexpr double kCircleMinCreate = 5;   // a creation drag must be longer than this
} // namespace

VisionROICircleShape::VisionROICircleShape(int code, const QString &name, int maxCount, QObject *parent)
    : VisionROIBase(parent)
    , code(code)
    , name(name)
    , maxCount(maxCount)
{
}

VisionROICircleShape::~VisionROICircleShape() = default;

// Text is given only for a finished single-circle shape; multi-circle shapes give empty text. The
// radius is floored first, so a radius of 30.9 shows as R:30.
QString VisionROICircleShape::displayText() const
{
    if (!bValid || maxCount != 1 || elements.size() != 1 || !elements.front()->centre)
        return QString();
    const CircleElement &e = *elements.front();
    const QPoint c(roundedInt(e.centre->x()), roundedInt(e.centre->y())); // QPointF::toPoint, saturated
    return QStringLiteral("X:%1  Y:%2  R:%3").arg(c.x()).arg(c.y()).arg(truncatedInt(std::floor(e.radius)));
}

// The label sits at the circle's rightmost point, where paint's radius line ends: centre (100,50)
// with radius 20 puts it at (120,50).
void VisionROICircleShape::paintText(QPainter *painter, const QString &text)
{
    if (maxCount != 1 || elements.size() != 1 || !elements.front()->centre)
        return;
    const CircleElement &e = *elements.front();
    drawLabel(painter, QPointF(e.centre->x() + e.radius, e.centre->y()), text, 28);
}

// Each element adds its own text, and elements that give empty text are left out, so the result
// splits back into the pairs that fromText reads.
QString VisionROICircleShape::toText() const
{
    QStringList parts;
    for (const auto &e : elements) {
        const QString text = circleElementText(*e);
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QLatin1Char('|'));
}

bool VisionROICircleShape::fromText(VisionGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    // This is integer division, so 3 parts still pass for maxCount 1 (3/2 == 1) and the third part
    // is never read.
    if (parts.size() / 2 != maxCount)
        return false;
    for (int i = 0; i < maxCount; ++i) {
        QPointF centre;
        if (!pointFromString(parts.at(2 * i), centre))
            return false;
        addElement(centre, parts.at(2 * i + 1).toDouble());
    }
    bValid = true;
    repaint(item);
    return true;
}

void VisionROICircleShape::addElement(const QPointF &centre, double radius)
{
    auto e = std::make_unique<CircleElement>();
    e->centre = centre;
    e->radius = radius;
    updateCirclePath(*e);
    elements.push_back(std::move(e));
}

// Nothing is hit before the shape is valid, so creation presses never select an element. The first
// element hit in list order wins; currentElement stays null when none is hit.
int VisionROICircleShape::hitTest(const QPointF &pos)
{
    if (!bValid)
        return VisionHitNone;
    currentElement = nullptr;
    for (const auto &e : elements) {
        const int hit = hitTestCircleElement(*e, pos);
        if (hit != VisionHitNone) {
            currentElement = e.get();
            return hit;
        }
    }
    return VisionHitNone;
}

void VisionROICircleShape::mousePress(VisionGraphicsItem *, const QPointF &pos, int hitCode)
{
    lastPos = currPos = pos;
    curHitIndex = hitCode;
    // Once the shape is valid, a press only arms an edit. A pending centre survives later presses,
    // so a drag that was too short to make a circle keeps its first centre.
    if (bValid)
        return;
    ++clickCount;
    if (!pendingCentre) {
        pendingCentre = pos;
        hoverMovePos = pos;
    }
}

void VisionROICircleShape::previewMove(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!pendingCentre)
        return;
    // hoverMovePos moves only while the circle at that radius fits the image, so the preview stops
    // at the last size that fits.
    if (fitsInImage(item, *pendingCentre, QLineF(*pendingCentre, pos).length())) {
        hoverMovePos = pos;
        repaint(item);
    }
}

void VisionROICircleShape::moveElement(VisionGraphicsItem *item, const QPointF &pos, QPointF d)
{
    CircleElement &e = *currentElement;
    // n stays 0 for a body drag, so the radius test below fails and the radius is left as it is.
    // For a handle drag the new radius is kept only if it is at least 16 and fits: a drag that
    // gives 12 keeps the old radius. The path is rebuilt in every case.
    double n = 0;
    if (curHitIndex == VisionHitBody) {
        e.centre = *e.centre + clampedCircleMove(item, e, d);
    } else {
        n = radiusAlongHandle(e, curHitIndex, pos);
    }
    if (n >= kCircleMinRadius && fitsInImage(item, *e.centre, n))
        e.radius = n;
    updateCirclePath(e);
}

void VisionROICircleShape::mouseRelease(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid && pendingCentre) {
        const QPointF c = *pendingCentre;
        double r = QLineF(c, pos).length();
        if (!fitsInImage(item, c, r))
            r = QLineF(c, hoverMovePos).length(); // the last preview radius
        // Centre (100,100) released at (103,104) gives r = 5, which is not above 5, so no element
        // is added and pendingCentre is kept.
        if (fitsInImage(item, c, r) && r > kCircleMinCreate) {
            addElement(c, r);
            pendingCentre.reset();
        }
        // For maxCount 2 this needs two separate press, drag and release cycles.
        if (int(elements.size()) == maxCount)
            bValid = true;
        repaint(item);
    }
    curHitIndex = VisionHitNone;
}

// ---- circle

VisionROICircle::VisionROICircle(int code, const QString &name, int maxCount, QObject *parent)
    : VisionROICircleShape(code, name, maxCount, parent)
{
}

void VisionROICircle::mouseMove(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid) {
        previewMove(item, pos);
        return;
    }
    currPos = pos;
    const QPointF d = currPos - lastPos;
    lastPos = currPos;
    // The edit needs an element chosen by hitTest; the repaint runs even when none was chosen.
    if (currentElement && currentElement->centre)
        moveElement(item, pos, d);
    repaint(item);
}

void VisionROICircle::paint(QPainter *painter, bool withHandles)
{
    painter->save();
    painter->setPen(linePen);
    for (size_t i = 0; i < elements.size(); ++i) {
        const CircleElement &e = *elements[i];
        if (!e.centre)
            continue;
        const QPointF c = *e.centre;
        if (e.path)
            painter->drawPath(*e.path);
        painter->drawLine(QLineF(c, QPointF(c.x() + e.radius, c.y())));
        if (withHandles)
            drawRadiusHandles(painter, e, true);
        if (maxCount > 1)
            drawLabel(painter, c, QString::number(i + 1), 18);
    }
    // The pending circle is drawn from hoverMovePos, the last preview radius that fitted, and not
    // from the raw mouse position.
    if (pendingCentre) {
        const QPointF c = *pendingCentre;
        const double r = QLineF(c, hoverMovePos).length();
        painter->drawEllipse(c, r, r);
        painter->drawLine(QLineF(c, QPointF(c.x() + r, c.y())));
        drawHandle(painter, c, false);
    }
    painter->restore();
}

// ---- point

VisionROIPoint::VisionROIPoint(int code, const QString &name, int maxCount, QObject *parent)
    : VisionROICircleShape(code, name, maxCount, parent)
{
}

void VisionROIPoint::mouseMove(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid) {
        previewMove(item, pos);
        return;
    }
    // Unlike the circle, a move with no chosen element returns without repainting.
    if (!currentElement || !currentElement->centre)
        return;
    currPos = pos;
    const QPointF d = currPos - lastPos;
    lastPos = currPos;
    moveElement(item, pos, d);
    repaint(item);
}

void VisionROIPoint::paint(QPainter *painter, bool withHandles)
{
    painter->save();
    painter->setPen(linePen);
    for (size_t i = 0; i < elements.size(); ++i) {
        const CircleElement &e = *elements[i];
        if (!e.centre)
            continue;
        if (e.path)
            painter->drawPath(*e.path);
        drawCross(painter, *e.centre);
        // Handles follow bValid here, where the circle always passes true.
        if (withHandles)
            drawRadiusHandles(painter, e, bValid);
        if (maxCount > 1)
            drawLabel(painter, *e.centre, QString::number(i + 1), 18);
    }
    if (pendingCentre) {
        const QPointF c = *pendingCentre;
        const double r = QLineF(c, hoverMovePos).length();
        painter->drawEllipse(c, r, r);
        drawCross(painter, c);
    }
    painter->restore();
}
