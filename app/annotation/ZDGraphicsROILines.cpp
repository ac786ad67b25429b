/*
 * Implements the regions built from several lines. A shared base keeps a list of LineItems, each a
 * segment with its own border width and band, and the two shapes differ only in how clicks build
 * that list and how their text is checked. hitTest puts the first line under the mouse into
 * editItem, and mouseMove and moveBy then change only that line, rebuilding its band through
 * addOrUpdateLine. The two-free-lines shape takes two clicks per line and becomes valid with its
 * second line. The fixed-segment shape places a horizontal segment at the first click and a free
 * line with the next two.
 */
#include "annotation/ZDGraphicsROILines.h"

#include "visionview/VisionROIBase.h"

#include <QGraphicsItem>
#include <QJsonArray>
#include <QPainter>

ZDGraphicsROILineSet::ZDGraphicsROILineSet(QObject *parent)
    : ZDGraphicsROIBase(parent)
{
}

// A null item appends a new line whose width is the given one, or 25 when it is 1 or less. An
// existing item keeps its own width and the argument is ignored, which is why the edit paths pass
// 0.
LineItem *ZDGraphicsROILineSet::addOrUpdateLine(const QLineF &line, double width, LineItem *item)
{
    if (!item) {
        m_items.append(LineItem());
        item = &m_items.last();
        item->borderWidth = width > 1 ? width : 25;
    }
    item->line = line;
    item->band.rebuild(item->line, item->borderWidth, hasBorder, hasDirectionArrow);
    return item;
}

void ZDGraphicsROILineSet::pressCommon(const QPointF &p, int hit)
{
    curHitIndex = hit;
    m_lastPos = currPos = p;
}

// Though const, this records the hit line in editItem, cleared to -1 first so a miss leaves no
// line selected. mouseMove and moveBy act on the line chosen by the latest call, and lines earlier
// in the list win overlaps.
int ZDGraphicsROILineSet::hitTest(const QPointF &p) const
{
    editItem = -1;
    if (!bValid)
        return ROIHitNone;
    for (int i = 0; i < m_items.size(); ++i) {
        const LineItem &it = m_items.at(i);
        int code = ROIHitNone;
        if (isNearPoint(it.line.p1(), p))
            code = 1;
        else if (isNearPoint(it.line.p2(), p))
            code = 2;
        else if (hasBorder && isNearPoint(it.band.borderAnchor, p))
            code = 3;
        else if ((hasBorder ? it.band.borderPath : it.band.linePath).contains(p))
            code = ROIHitMove;
        if (code != ROIHitNone) {
            editItem = i;
            return code;
        }
    }
    return ROIHitNone;
}

void ZDGraphicsROILineSet::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    if (!bValid) {
        hoverMovePos = p;
        repaint(item);
        return;
    }
    currPos = p;
    const QPointF delta = currPos - m_lastPos;
    m_lastPos = currPos;
    // With no line picked, nothing moves, but the region is still repainted.
    if (editItem >= 0 && editItem < m_items.size()) {
        // Only the line under the mouse changes.
        LineItem &it = m_items[editItem];
        QLineF line = it.line;
        switch (curHitIndex) {
        case 1: line.setP1(p); break;
        case 2: line.setP2(p); break;
        case 3:
            // Example: second end (40,10), mouse (40,50) gives width 40.
            if (hasBorder)
                it.borderWidth = QLineF(line.p2(), p).length();
            break;
        // Unlike the line region, a drag that starts on no handle moves nothing.
        case ROIHitMove: line.translate(delta); break;
        default: break;
        }
        addOrUpdateLine(line, 0, &it);
    }
    repaint(item);
}

void ZDGraphicsROILineSet::moveBy(QGraphicsItem *item, const QPointF &delta)
{
    // Moves only the line picked by the last hitTest, not the whole region.
    if (!bValid || editItem < 0 || editItem >= m_items.size())
        return;
    LineItem &it = m_items[editItem];
    addOrUpdateLine(it.line.translated(delta), 0, &it);
    repaint(item);
}

void ZDGraphicsROILineSet::paint(QPainter *painter, bool showHandles)
{
    if (!enableShow)
        return;
    painter->save();
    painter->setPen(m_borderPen);
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i < m_items.size(); ++i) {
        const LineItem &it = m_items.at(i);
        // Without border the lines themselves are drawn, as the line region does; the arrows sit
        // on the band's far edge and come with the band.
        if (hasBorder) {
            painter->drawPath(it.band.borderPath);
            if (hasDirectionArrow) {
                const double angle = 90 - it.line.angle();
                drawArrowHead(painter, it.band.arrow1, angle);
                drawArrowHead(painter, it.band.arrow2, angle);
            }
        } else {
            painter->drawLine(it.line);
        }
        // With numbering on, each line is tagged with its 1-based position at its second end.
        if (numbersItems())
            drawLabel(painter, it.line.p2(), QString::number(i + 1), 18);
    }
    // The line being drawn is shown from its first end to the hover position until its release
    // adds it.
    if (hasCurrentLine)
        painter->drawLine(QLineF(currentLine.p1(), hoverMovePos));
    if (showHandles) {
        for (const LineItem &it : qAsConst(m_items)) {
            drawHandle(painter, it.line.p1(), true, Qt::blue);
            drawHandle(painter, it.line.p2(), true, Qt::blue);
            if (hasBorder)
                drawHandle(painter, it.band.borderAnchor, false, Qt::blue);
        }
        if (hasCurrentLine)
            drawHandle(painter, currentLine.p1(), true, Qt::blue);
    }
    painter->restore();
}

// Example: two lines give six '|'-separated parts, each line written as "end|end|width".
QString ZDGraphicsROILineSet::itemsText() const
{
    QStringList texts;
    for (const LineItem &it : m_items)
        texts << lineRegionText(it.line, it.borderWidth, hasBorder);
    return texts.join(QLatin1Char('|'));
}

bool ZDGraphicsROILineSet::fromText(QGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    int first = 0;
    if (!checkTextParts(parts, &first))
        return false;
    return readTriples(item, parts, first);
}

// A trailing group of fewer than three parts is skipped. A width below 1 on any line turns the
// border off for the whole region, and such a line gets the default width 25. The region becomes
// valid even with no lines read.
bool ZDGraphicsROILineSet::readTriples(QGraphicsItem *item, const QStringList &parts, int first)
{
    // The text's items are appended to those the region has.
    for (int i = first; i + 2 < parts.size(); i += 3) {
        QPointF a, b;
        if (!VisionROIBase::pointFromString(parts.at(i), a) || !VisionROIBase::pointFromString(parts.at(i + 1), b))
            return false;
        const double width = parts.at(i + 2).toDouble();
        if (width < 1)
            hasBorder = false;
        addOrUpdateLine(QLineF(a, b), width);
    }
    bValid = true;
    repaint(item);
    return true;
}

QJsonObject ZDGraphicsROILineSet::toLabelMeShape() const
{
    QJsonObject shape;
    shape.insert(QLatin1String("group_id"), QJsonValue::Null);
    shape.insert(QLatin1String("shape_type"), shapeName());
    shape.insert(QLatin1String("flags"), QJsonObject());
    return shape;
}

void ZDGraphicsROILineSet::writeShapeJson(QJsonObject &o) const
{
    o.insert(QLatin1String("mousePressCount"), mousePressCount);
    // The widths are not kept: a loaded item has the default width.
    QJsonArray infos;
    for (const LineItem &it : m_items) {
        QJsonObject line;
        line.insert(QLatin1String("lineItemX1"), it.line.x1());
        line.insert(QLatin1String("lineItemY1"), it.line.y1());
        line.insert(QLatin1String("lineItemX2"), it.line.x2());
        line.insert(QLatin1String("lineItemY2"), it.line.y2());
        infos.append(line);
    }
    o.insert(QLatin1String("lineInfos"), infos);
}

bool ZDGraphicsROILineSet::readShapeJson(const QJsonObject &o)
{
    if (!o.contains(QLatin1String("mousePressCount")) || !o.contains(QLatin1String("lineInfos")))
        return false;
    const double count = o.value(QLatin1String("mousePressCount")).toDouble(0.0);
    // The count is truncated into int range, and a value outside that range becomes 0. Example:
    // 3.7 reads as 3, 1e10 as 0.
    mousePressCount = count >= -2147483648.0 && count <= 2147483647.0 ? int(count) : 0;
    // Drops any half-drawn line and any picked line. The read lines are appended to those the
    // region already has, and a missing coordinate reads as 0.
    hasCurrentLine = false;
    editItem = -1;
    const QJsonArray infos = o.value(QLatin1String("lineInfos")).toArray();
    for (const QJsonValue &value : infos) {
        const QJsonObject line = value.toObject();
        auto number = [&line](const char *key) { return line.value(QLatin1String(key)).toDouble(0.0); };
        addOrUpdateLine(QLineF(number("lineItemX1"), number("lineItemY1"), number("lineItemX2"), number("lineItemY2")), 0);
    }
    return true;
}

// ---- two free lines

ZDGraphicsROILines::ZDGraphicsROILines(QObject *parent)
    : ZDGraphicsROILineSet(parent)
{
}

QString ZDGraphicsROILines::shapeName() const
{
    return roiShapeName(ROIShapeLines);
}

QString ZDGraphicsROILines::toText() const
{
    // The count, then the items; no items leave the count alone, which reads back.
    const QString items = itemsText();
    // Example: two lines give "2|" followed by six parts, seven in all, which checkTextParts
    // accepts as 3*2+1.
    const QString count = QString::number(m_items.size());
    return items.isEmpty() ? count : count + QLatin1Char('|') + items;
}

bool ZDGraphicsROILines::checkTextParts(const QStringList &parts, int *first) const
{
    const int n = parts.at(0).toInt();
    *first = 1;
    // The product is taken in 64 bits, so a huge count cannot wrap around into a match.
    return n >= 0 && qint64(parts.size()) == 3 * qint64(n) + 1;
}

void ZDGraphicsROILines::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    pressCommon(p, hit);
    if (bValid)
        return;
    ++mousePressCount;
    // Odd presses begin a line and even releases end it. Example: presses 1 and 2 make the first
    // line, presses 3 and 4 the second.
    if (mousePressCount % 2 == 1 && !hasCurrentLine) {
        currentLine = QLineF(p, p);
        hasCurrentLine = true;
        hoverMovePos = p;
    }
}

void ZDGraphicsROILines::mouseRelease(QGraphicsItem *item, const QPointF &p)
{
    if (!bValid) {
        if (mousePressCount % 2 == 0 && hasCurrentLine) {
            currentLine.setP2(p);
            addOrUpdateLine(currentLine, 0);
            hasCurrentLine = false;
            // The region becomes valid as soon as it holds two lines.
            if (m_items.size() == 2)
                bValid = true;
        }
        repaint(item);
    }
    curHitIndex = ROIHitNone;
}

// ---- a fixed segment and a line

ZDGraphicsROIPLine::ZDGraphicsROIPLine(QObject *parent)
    : ZDGraphicsROILineSet(parent)
{
}

QString ZDGraphicsROIPLine::shapeName() const
{
    return roiShapeName(ROIShapePLine);
}

QString ZDGraphicsROIPLine::toText() const
{
    return itemsText();
}

bool ZDGraphicsROIPLine::checkTextParts(const QStringList &parts, int *first) const
{
    *first = 0;
    // Exactly two triples: the fixed segment and the free line.
    return parts.size() == 6;
}

void ZDGraphicsROIPLine::mousePress(QGraphicsItem *item, const QPointF &p, int hit)
{
    pressCommon(p, hit);
    if (bValid)
        return;
    const int before = mousePressCount++;
    if (before == 0) {
        // The first press places a 50-pixel horizontal segment centred on the click, with width
        // 25.
        addOrUpdateLine(QLineF(p.x() - 25, p.y(), p.x() + 25, p.y()), 25);
        repaint(item);
    } else if (before == 1 && !hasCurrentLine) {
        currentLine = QLineF(p, p);
        hasCurrentLine = true;
        hoverMovePos = p;
    }
}

void ZDGraphicsROIPLine::mouseRelease(QGraphicsItem *item, const QPointF &p)
{
    if (!bValid) {
        // Only the third release finishes the free line: press 2 starts it, press 3 raises the
        // count to 3 and its release ends it at that point.
        if (mousePressCount == 3 && hasCurrentLine) {
            currentLine.setP2(p);
            addOrUpdateLine(currentLine, 0);
            hasCurrentLine = false;
            bValid = true;
        }
        repaint(item);
    }
    curHitIndex = ROIHitNone;
}
