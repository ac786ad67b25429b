/*
 * Implements two editable region kinds: a shape made of one or more lines, and a shape made of a
 * circular point plus one line. While bValid is false, presses and releases build the geometry.
 * Once it is set, hitTest picks an element and a hit code, and mouseMove edits that part by the
 * code stored at the press. Each line element keeps its geometry rebuilt through
 * updateLineGeometry after every change. Text forms are parts joined by '|', read back by
 * fromText, which sets bValid and repaints.
 */
#include "visionview/VisionROILine.h"

#include "visionview/VisionGraphicsItem.h"

#include <QPainter>
#include <QStringList>

namespace {
// Used as the width of new lines and as the starting radius of a point-line's point.
constexpr double kLineDefaultWidth = 25;
// Smallest radius a handle drag may give the point once the point-line is finished.
constexpr double kPointLineMinRadius = 16;
// A radius drawn at creation must be larger than this; otherwise the point keeps its current
// radius.
constexpr double kPointLineMinCreate = 5;
} // namespace

// A width handle dragged closer than this to p2 leaves the width as it was: the text form reads
// a width of 1 as the default and one below 1 as "no band".
static void dragWidth(LineElement &e, const QPointF &pos)
{
    // The width is the distance from the pointer to p2, so the handle is dragged relative to the
    // line's end point.
    const double width = QLineF(pos, e.line.p2()).length();
    if (width > 1)
        e.width = width;
}

VisionROILine::VisionROILine(int code, const QString &name, int maxCount, QObject *parent)
    : VisionROIBase(parent)
    , code(code)
    , name(name)
    , maxCount(maxCount)
{
    // Turns on the base orientation flag for every line shape.
    orientation = true;
}

VisionROILine::~VisionROILine() = default;

void VisionROILine::addLine(const QLineF &line, double width)
{
    auto e = std::make_unique<LineElement>();
    // Both flags are set so the element counts as a complete line for text, hit testing and
    // painting.
    e->hasP1 = e->hasLine = true;
    e->line = line;
    // A width of 1 or less is replaced by 25: 0 gives 25, 1 gives 25, 40 gives 40.
    e->width = width > 1 ? width : kLineDefaultWidth;
    updateLineGeometry(*e);
    elements.push_back(std::move(e));
}

void VisionROILine::paintText(QPainter *painter, const QString &text)
{
    // Only a one-line shape gets the caller's label; multi-line shapes number their lines in paint
    // instead.
    if (maxCount == 1 && elements.size() == 1)
        drawLabel(painter, elements.front()->line.p2(), text, 28);
}

QString VisionROILine::toText() const
{
    QStringList parts;
    for (const auto &e : elements) {
        const QString text = lineElementText(*e);
        // Elements that produce no text are left out of the joined form.
        if (!text.isEmpty())
            parts << text;
    }
    return parts.join(QLatin1Char('|'));
}

bool VisionROILine::fromText(VisionGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    // Integer division, so a two-line shape accepts 6 to 8 parts; only the first 3 * maxCount are
    // read. "10,20|30,40|0" has 3 parts and fits a one-line shape.
    if (parts.size() / 3 != maxCount)
        return false;
    for (int i = 0; i < maxCount; ++i) {
        QPointF p1, p2;
        if (!pointFromString(parts.at(3 * i), p1) || !pointFromString(parts.at(3 * i + 1), p2))
            return false;
        const double w = parts.at(3 * i + 2).toDouble();
        // One width below 1 turns the band off for the whole shape, not only for this line;
        // addLine still gives that line width 25.
        if (w < 1)
            hasBorder = false;
        addLine(QLineF(p1, p2), w);
    }
    bValid = true;
    repaint(item);
    return true;
}

int VisionROILine::hitTest(const QPointF &pos)
{
    if (!bValid)
        return VisionHitNone;
    // Cleared first so a miss leaves no element for mouseMove to edit.
    currentElement = nullptr;
    for (const auto &e : elements) {
        const int hit = hitTestLineElement(*e, pos);
        if (hit != VisionHitNone) {
            // The first element hit, in creation order, wins, and is remembered for the drag that
            // follows.
            currentElement = e.get();
            return hit;
        }
    }
    return VisionHitNone;
}

void VisionROILine::mousePress(VisionGraphicsItem *, const QPointF &pos, int hitCode)
{
    lastPos = currPos = pos;
    curHitIndex = hitCode;
    if (bValid)
        return;
    ++clickCount;
    // Two clicks make a line: the first press (odd count) starts a pending line there, the second
    // release ends it. For example, a click at (10,10) and then a click released at (50,10) give
    // the line (10,10)-(50,10) of width 25.
    if (clickCount % 2 == 1 && !pendingLine) {
        pendingLine = QLineF(pos, pos);
        hoverMovePos = pos;
    }
}

void VisionROILine::mouseMove(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid) {
        // Before the shape is finished, movement only updates the rubber-band end of the pending
        // line.
        hoverMovePos = pos;
        repaint(item);
        return;
    }
    currPos = pos;
    // Body drags move by the step since the last event, so lastPos must advance on every move.
    const QPointF d = currPos - lastPos;
    lastPos = currPos;
    if (currentElement) {
        LineElement &e = *currentElement;
        switch (curHitIndex) {
        // End points follow the pointer directly; lines are not limited to the image.
        case VisionHitLineP1:
            e.line.setP1(pos);
            break;
        case VisionHitLineP2:
            e.line.setP2(pos);
            break;
        case VisionHitLineWidth:
            if (hasBorder)
                dragWidth(e, pos);
            break;
        case VisionHitBody:
            e.line.translate(d);
            break;
        default:
            break;
        }
        updateLineGeometry(e);
    }
    repaint(item);
}

void VisionROILine::mouseRelease(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid) {
        // The first click's release has an odd count and adds nothing; only the second release
        // closes the pending line.
        if (clickCount % 2 == 0 && pendingLine) {
            addLine(QLineF(pendingLine->p1(), pos), kLineDefaultWidth);
            pendingLine.reset();
        }
        // The shape becomes editable as soon as it holds its maximum number of lines.
        if (int(elements.size()) == maxCount)
            bValid = true;
        repaint(item);
    }
    // Reset so later moves without a press edit nothing.
    curHitIndex = VisionHitNone;
}

void VisionROILine::paint(QPainter *painter, bool withHandles)
{
    painter->save();
    painter->setPen(linePen);
    for (size_t i = 0; i < elements.size(); ++i) {
        const LineElement &e = *elements[i];
        paintLineElement(painter, e);
        if (withHandles) {
            drawHandle(painter, e.line.p1(), true);
            drawHandle(painter, e.line.p2(), true);
            if (hasBorder)
                drawHandle(painter, e.widthHandle, false);
        }
        // Shapes with several lines label each line with its 1-based index at p2.
        if (maxCount > 1)
            drawLabel(painter, e.line.p2(), QString::number(i + 1), 18);
    }
    // Preview of the line being drawn, from its start to the last hover position.
    if (pendingLine) {
        painter->drawLine(QLineF(pendingLine->p1(), hoverMovePos));
        drawHandle(painter, pendingLine->p1(), true);
    }
    painter->restore();
}

// ---- point-line

VisionROIPointLine::VisionROIPointLine(QObject *parent)
    : VisionROIBase(parent)
{
    orientation = true;
    // The point starts at radius 25, which a too-small drawn radius leaves unchanged.
    point.radius = kLineDefaultWidth;
}

VisionROIPointLine::~VisionROIPointLine() = default;

QString VisionROIPointLine::toText() const
{
    const QString pointText = circleElementText(point);
    // Either part lacking text makes the whole text empty, so an incomplete point-line is not
    // written.
    if (pointText.isEmpty())
        return QString();
    const QString lineText = lineElementText(lineElement);
    if (lineText.isEmpty())
        return QString();
    return QStringLiteral("%1|%2").arg(pointText, lineText);
}

bool VisionROIPointLine::fromText(VisionGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    QPointF centre, p1, p2;
    // Part order is centre, radius, p1, p2, width; the radius and the width are not range-checked.
    if (parts.size() != 5 || !pointFromString(parts.at(0), centre) || !pointFromString(parts.at(2), p1)
        || !pointFromString(parts.at(3), p2))
        return false;
    point.centre = centre;
    point.radius = parts.at(1).toDouble();
    updateCirclePath(point);
    lineElement.line = QLineF(p1, p2);
    lineElement.hasP1 = lineElement.hasLine = true;
    lineElement.width = parts.at(4).toDouble();
    if (lineElement.width < 1)
        hasBorder = false;
    updateLineGeometry(lineElement);
    bValid = true;
    repaint(item);
    return true;
}

int VisionROIPointLine::hitTest(const QPointF &pos)
{
    if (!bValid)
        return VisionHitNone;
    // The line is tested first, so it wins over the point where they overlap.
    int hit = hitTestLineElement(lineElement, pos);
    // activePart changes only on body hits; a handle hit leaves the previous value for later body
    // drags.
    if (hit == VisionHitBody)
        activePart = 1;
    if (hit != VisionHitNone)
        return hit;
    hit = hitTestCircleElement(point, pos);
    if (hit == VisionHitBody)
        activePart = 0;
    return hit;
}

void VisionROIPointLine::mousePress(VisionGraphicsItem *, const QPointF &pos, int hitCode)
{
    lastPos = currPos = pos;
    curHitIndex = hitCode;
    if (bValid)
        return;
    // Three clicks: the first press places the centre (its release sets the radius), the second
    // press sets p1, and the third release sets p2.
    ++step;
    if (step == 1) {
        point.centre = pos;
    } else if (step == 2) {
        lineElement.line.setP1(pos);
        lineElement.hasP1 = true;
    }
    hoverMovePos = pos;
}

void VisionROIPointLine::mouseMove(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid) {
        if (step == 1 && point.centre) {
            // The preview radius follows the pointer only while the circle fits the image, so
            // hoverMovePos holds the last fitting position.
            if (fitsInImage(item, *point.centre, QLineF(*point.centre, pos).length())) {
                hoverMovePos = pos;
                repaint(item);
            }
        } else {
            hoverMovePos = pos;
            repaint(item);
        }
        return;
    }
    currPos = pos;
    const QPointF d = currPos - lastPos;
    lastPos = currPos;
    switch (curHitIndex) {
    case VisionHitLineP1:
        lineElement.line.setP1(pos);
        break;
    case VisionHitLineP2:
        lineElement.line.setP2(pos);
        break;
    case VisionHitLineWidth:
        if (hasBorder)
            dragWidth(lineElement, pos);
        break;
    case VisionHitLeft:
    case VisionHitRight:
    case VisionHitTop:
    case VisionHitBottom: {
        // The four circle handles resize the point; a radius is taken only if it is at least 16
        // and the circle still fits the image.
        const double n = radiusAlongHandle(point, curHitIndex, pos);
        if (point.centre && n >= kPointLineMinRadius && fitsInImage(item, *point.centre, n))
            point.radius = n;
        break;
    }
    case VisionHitBody:
        // The line moves without a limit; the point moves only by what clampedCircleMove returns.
        if (activePart == 1)
            lineElement.line.translate(d);
        else if (activePart == 0 && point.centre)
            point.centre = *point.centre + clampedCircleMove(item, point, d);
        break;
    default:
        break;
    }
    // Both geometries are rebuilt after every move, whichever part changed.
    updateCirclePath(point);
    updateLineGeometry(lineElement);
    repaint(item);
}

void VisionROIPointLine::mouseRelease(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid) {
        if (step == 1 && point.centre) {
            const QPointF c = *point.centre;
            // With centre (100,100), a release at (110,100) gives radius 10; a release at
            // (103,100) gives 3, which is not above 5, so the radius stays 25.
            double r = QLineF(c, pos).length();
            if (!fitsInImage(item, c, r))
                r = QLineF(c, hoverMovePos).length();
            if (fitsInImage(item, c, r) && r > kPointLineMinCreate)
                point.radius = r;
            updateCirclePath(point);
        } else if (step == 3 && lineElement.hasP1) {
            lineElement.line.setP2(pos);
            lineElement.hasLine = true;
            updateLineGeometry(lineElement);
            bValid = true;
        }
        repaint(item);
    }
    curHitIndex = VisionHitNone;
}

void VisionROIPointLine::paint(QPainter *painter, bool withHandles)
{
    painter->save();
    painter->setPen(linePen);
    paintPointLine(painter, point, lineElement, withHandles);
    painter->restore();
}
