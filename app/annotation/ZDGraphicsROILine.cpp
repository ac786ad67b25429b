/*
 * Implements the line region: a segment placed with two clicks, then edited by dragging its ends,
 * its width handle or its body, with the band geometry rebuilt by LineBand::rebuild after every
 * change. Until the region is valid, presses are counted: the first press sets the first end,
 * moves only shift the preview end, and the second release fixes the second end. Once the region
 * is valid, hitTest gives the handle code that mousePress stores and mouseMove applies. The region
 * is written as "end|end|width" text through lineRegionText, as a labelme line with its two ends,
 * and as a JSON object with twelve keys.
 */
#include "annotation/ZDGraphicsROILine.h"

#include "visionview/VisionROIBase.h"

#include <QGraphicsItem>
#include <QJsonArray>
#include <QPainter>

namespace {

// The keys readShapeJson requires. Their order is the index order of the values it reads, so a key
// moved here must move there too.
const char *const kLineKeys[] = {"mousePressCount",  "lineItem1X",       "lineItem1Y",       "lineItem2X",
                                 "lineItem2Y",       "directionArrow1X", "directionArrow1Y", "directionArrow2X",
                                 "directionArrow2Y", "borderWidth",      "borderAnchorX",    "borderAnchorY"};
const int kLineKeyCount = int(sizeof(kLineKeys) / sizeof(kLineKeys[0]));

// One labelme point as [x, y].
QJsonArray linePointPair(const QPointF &p)
{
    return QJsonArray{p.x(), p.y()};
}

} // namespace

// Example: the segment (0,0)-(100,0) gives c = (50,0), h = 50 and a turn of 360 minus angle 0.
// Before the turn, the thin rect spans (0,-5) to (100,5). With width 25, the wide rect spans
// (0,-25) to (100,25), the anchor is at (100,-25) and the arrows are at (0,25) and (100,25).
void LineBand::rebuild(const QLineF &line, double width, bool border, bool arrows)
{
    // The horizontal through the centre, turned onto the segment: its first end towards -x.
    const QPointF c = line.center();
    const double h = line.length() / 2;
    const QTransform t = VisionROIBase::rotationTransform(c, 360 - line.angle());
    QPainterPath thin;
    thin.addRect(QRectF(QPointF(c.x() - h, c.y() - 5), QPointF(c.x() + h, c.y() + 5)));
    linePath = t.map(thin);
    // Without border the border members, anchor and arrows keep whatever they held before.
    if (!border)
        return;
    QPainterPath wide;
    wide.addRect(QRectF(QPointF(c.x() - h, c.y() - width), QPointF(c.x() + h, c.y() + width)));
    borderPath = t.map(wide);
    borderAnchor = t.map(QPointF(c.x() + h, c.y() - width));
    if (arrows) {
        arrow1 = t.map(QPointF(c.x() - h, c.y() + width));
        arrow2 = t.map(QPointF(c.x() + h, c.y() + width));
    }
}

// Example: a line with border off writes 0 as its width, which fromText reads back as "no border".
QString lineRegionText(const QLineF &line, double width, bool border)
{
    QString first, second;
    VisionROIBase::pointToString(line.p1(), first);
    VisionROIBase::pointToString(line.p2(), second);
    return first + QLatin1Char('|') + second + QLatin1Char('|') + QString::number(border ? width : 0.0);
}

ZDGraphicsROILine::ZDGraphicsROILine(QObject *parent)
    : ZDGraphicsROIBase(parent)
{
}

QString ZDGraphicsROILine::shapeName() const
{
    return roiShapeName(ROIShapeLine);
}

void ZDGraphicsROILine::updatePath()
{
    band.rebuild(lineItem, m_borderWidth, hasBorder, hasDirectionArrow);
}

int ZDGraphicsROILine::hitTest(const QPointF &p) const
{
    if (!bValid)
        return ROIHitNone;
    // The ends are tried before the anchor and the body, so a press near an end always grabs the
    // end. The first end wins when both ends are near.
    if (isNearPoint(lineItem.p1(), p))
        return 1;
    if (isNearPoint(lineItem.p2(), p))
        return 2;
    if (hasBorder && isNearPoint(band.borderAnchor, p))
        return 3;
    if ((hasBorder ? band.borderPath : band.linePath).contains(p))
        return ROIHitMove;
    return ROIHitNone;
}

void ZDGraphicsROILine::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    curHitIndex = hit;
    m_lastPos = currPos = p;
    // Before the region is valid, every press is counted but only the first one places an end;
    // mouseRelease waits for a count of exactly 2.
    if (!bValid) {
        if (mousePressCount == 0) {
            lineItem.setP1(p);
            hoverMovePos = p;
        }
        ++mousePressCount;
    }
}

void ZDGraphicsROILine::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    // While drawing, only the preview end follows the mouse; the segment itself is unchanged.
    if (!bValid) {
        hoverMovePos = p;
        repaint(item);
        return;
    }
    currPos = p;
    // The step since the last move, so dragging the body shifts the segment by the mouse's travel,
    // not to the mouse.
    const QPointF delta = currPos - m_lastPos;
    m_lastPos = currPos;
    switch (curHitIndex) {
    case 1: lineItem.setP1(p); break;
    case 2: lineItem.setP2(p); break;
    // The width is the distance from the second end to the mouse, not from the segment. Example:
    // second end (100,0), mouse (100,-30) gives width 30.
    case 3:
        if (hasBorder)
            m_borderWidth = QLineF(lineItem.p2(), p).length();
        break;
    case ROIHitMove:
    // A drag that started on no handle also moves the whole segment.
    case ROIHitNone: lineItem.translate(delta); break;
    default: break;
    }
    updatePath();
    repaint(item);
}

void ZDGraphicsROILine::mouseRelease(QGraphicsItem *item, const QPointF &p)
{
    // The first click's release does nothing: the line ends at the second release.
    if (!bValid && mousePressCount == 2) {
        lineItem.setP2(p);
        bValid = true;
        updatePath();
        repaint(item);
    }
    curHitIndex = ROIHitNone;
}

void ZDGraphicsROILine::moveBy(QGraphicsItem *item, const QPointF &delta)
{
    if (!bValid)
        return;
    lineItem.translate(delta);
    updatePath();
    repaint(item);
}

void ZDGraphicsROILine::paint(QPainter *painter, bool showHandles)
{
    if (!enableShow)
        return;
    painter->save();
    painter->setPen(m_borderPen);
    painter->setBrush(Qt::NoBrush);
    // An unfinished region shows only the rubber line from the first end to the hover position.
    if (!bValid) {
        painter->drawLine(QLineF(lineItem.p1(), hoverMovePos));
    } else if (hasBorder) {
        painter->drawPath(band.borderPath);
        if (hasDirectionArrow) {
            // Each arrow head is handed 90 minus the segment's angle.
            const double angle = 90 - lineItem.angle();
            drawArrowHead(painter, band.arrow1, angle);
            drawArrowHead(painter, band.arrow2, angle);
        }
    } else {
        painter->drawLine(lineItem);
    }
    // The first end's handle shows even while drawing; the second end and the width handle show
    // only once the region is valid.
    if (showHandles) {
        drawHandle(painter, lineItem.p1(), true, Qt::blue);
        if (bValid) {
            drawHandle(painter, lineItem.p2(), true, Qt::blue);
            // The anchor exists once the band does.
            if (hasBorder)
                drawHandle(painter, band.borderAnchor, false, Qt::blue);
        }
    }
    painter->restore();
}

void ZDGraphicsROILine::paintText(QPainter *painter, const QString &text)
{
    if (!enableShow)
        return;
    drawLabel(painter, lineItem.p2(), text, 24);
}

QString ZDGraphicsROILine::toText() const
{
    return lineRegionText(lineItem, m_borderWidth, hasBorder);
}

bool ZDGraphicsROILine::fromText(QGraphicsItem *item, const QVariant &value)
{
    // Needs at least three parts and two readable points; on failure the region is left as it was.
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    QPointF first, second;
    if (parts.size() < 3 || !VisionROIBase::pointFromString(parts.at(0), first)
        || !VisionROIBase::pointFromString(parts.at(1), second))
        return false;
    lineItem = QLineF(first, second);
    m_borderWidth = parts.at(2).toDouble();
    // A width below one pixel is the text of a line without border; a wider one keeps the option.
    if (m_borderWidth < 1)
        hasBorder = false;
    // The press count is left as it was; a region read from text is valid without clicks.
    bValid = true;
    updatePath();
    repaint(item);
    return true;
}

QJsonObject ZDGraphicsROILine::toLabelMeShape() const
{
    // labelme's "line" is the segment itself: its two ends (the band's far edge is (0,0) for a
    // line that never had a border).
    QJsonObject shape;
    shape.insert(QLatin1String("group_id"), QJsonValue::Null);
    shape.insert(QLatin1String("shape_type"), QStringLiteral("line"));
    shape.insert(QLatin1String("flags"), QJsonObject());
    shape.insert(QLatin1String("points"), QJsonArray{linePointPair(lineItem.p1()), linePointPair(lineItem.p2())});
    return shape;
}

void ZDGraphicsROILine::writeShapeJson(QJsonObject &o) const
{
    // Only the segment and width set the geometry when read back; hasBorder is not written, so the
    // option comes from the region's own state.
    o.insert(QLatin1String("mousePressCount"), mousePressCount);
    o.insert(QLatin1String("lineItem1X"), lineItem.x1());
    o.insert(QLatin1String("lineItem1Y"), lineItem.y1());
    o.insert(QLatin1String("lineItem2X"), lineItem.x2());
    o.insert(QLatin1String("lineItem2Y"), lineItem.y2());
    o.insert(QLatin1String("directionArrow1X"), band.arrow1.x());
    o.insert(QLatin1String("directionArrow1Y"), band.arrow1.y());
    o.insert(QLatin1String("directionArrow2X"), band.arrow2.x());
    o.insert(QLatin1String("directionArrow2Y"), band.arrow2.y());
    o.insert(QLatin1String("borderWidth"), m_borderWidth);
    o.insert(QLatin1String("borderAnchorX"), band.borderAnchor.x());
    o.insert(QLatin1String("borderAnchorY"), band.borderAnchor.y());
}

bool ZDGraphicsROILine::readShapeJson(const QJsonObject &o)
{
    QJsonValue v[kLineKeyCount];
    // On failure the region is left unchanged.
    if (!readKeys(o, kLineKeys, kLineKeyCount, v))
        return false;
    auto number = [&v](int i) { return v[i].toDouble(0.0); };
    mousePressCount = v[0].toInt(0);
    lineItem = QLineF(number(1), number(2), number(3), number(4));
    band.arrow1 = QPointF(number(5), number(6));
    band.arrow2 = QPointF(number(7), number(8));
    m_borderWidth = number(9);
    band.borderAnchor = QPointF(number(10), number(11));
    // Recomputes the bands from the segment and width; stored anchor and arrows survive only where
    // an option is off, as LineBand::rebuild then leaves them alone. The region is not made valid
    // here.
    updatePath();
    return true;
}
