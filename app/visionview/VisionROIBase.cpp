/*
 * Supplies the behaviour every region shape shares: default pens, a random six-character id, the
 * option and colour-state setters, and text encoders for numbers, points and angles. It also
 * provides hit-test, geometry and drawing helpers for the circle and line elements that concrete
 * shapes are built from. The base mouse handlers do nothing and its hit test always misses, so a
 * shape that can be edited must override them. A line element keeps derived paths and points
 * (band, border, width handle, arrow ends). Only updateLineGeometry recomputes them, so it must
 * run after the line, its width, the border or the orientation changes, before hit-testing or
 * painting.
 */
#include "visionview/VisionROIBase.h"

#include "base/ValueHelpers.h"
#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionViewMath.h"

#include <QDebug>
#include <QLine>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace {

// qFuzzyCompare is relative and never matches a zero against a nonzero value, so values at zero
// use an absolute tolerance: 0 and 1e-13 compare equal.
bool visionCoordinatesEqual(double a, double b)
{
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return qFuzzyCompare(a, b);
}

const QRegularExpression &trailingZeros()
{
    // Strips trailing zeros along with a point left bare. "12.500" becomes "12.5" and "90.000"
    // becomes "90".
    static const QRegularExpression re(QStringLiteral("(\\.){0,1}0+$"));
    return re;
}

} // namespace

VisionROIBase::VisionROIBase(QObject *parent)
    : QObject(parent)
{
    // Defaults: all pens are 5 wide; outline, arrow and cross are red, and labels are green.
    linePen.setWidth(5);
    linePen.setColor(Qt::red);
    arrowPen.setWidth(5);
    arrowPen.setColor(Qt::red);
    crossPen.setWidth(5);
    crossPen.setColor(Qt::red);
    textPen.setWidth(5);
    textPen.setColor(Qt::green);
    // This random id stays until setRoiId receives a non-empty one.
    roiUUID = getRandString(6);
}

VisionROIBase::~VisionROIBase()
{
    qDebug() << "VisionROIBase::~VisionROIBase()...";
}

void VisionROIBase::setOption(const QString &name, const QVariant &value)
{
    // Values that cannot convert to bool are ignored, and so are unknown names.
    if (!value.canConvert<bool>())
        return;
    if (name.compare(QLatin1String("hasBorder"), Qt::CaseInsensitive) == 0)
        hasBorder = value.toBool();
    else if (name.compare(QLatin1String("Orientation"), Qt::CaseInsensitive) == 0)
        orientation = value.toBool();
}

QVariant VisionROIBase::option(const QString &name) const
{
    if (name.compare(QLatin1String("hasBorder"), Qt::CaseInsensitive) == 0)
        return QVariant(hasBorder);
    if (name.compare(QLatin1String("Orientation"), Qt::CaseInsensitive) == 0)
        return QVariant(orientation);
    return QVariant();
}

int VisionROIBase::hitTest(const QPointF &)
{
    return VisionHitNone;
}

void VisionROIBase::mousePress(VisionGraphicsItem *, const QPointF &, int) {}
void VisionROIBase::mouseMove(VisionGraphicsItem *, const QPointF &) {}
void VisionROIBase::mouseRelease(VisionGraphicsItem *, const QPointF &) {}
void VisionROIBase::mouseDoubleClick(VisionGraphicsItem *, const QPointF &) {}

void VisionROIBase::hoverMove(VisionGraphicsItem *item, const QPointF &pos)
{
    // The position is always kept, because the unfinished-shape preview follows it. Only an
    // incomplete region needs a repaint for that.
    hoverMovePos = pos;
    if (!bValid)
        repaint(item);
}

bool VisionROIBase::isSingleElement() const
{
    return true;
}

void VisionROIBase::setRoiState(int state)
{
    roiState = state;
    // Only the outline and arrow pens change colour; the cross and label pens keep theirs.
    const QColor c = state == 1 ? QColor(Qt::yellow) : state == 2 ? QColor(Qt::blue) : QColor(Qt::red);
    linePen.setColor(c);
    arrowPen.setColor(c);
}

void VisionROIBase::setRoiId(const QString &id)
{
    if (!id.isEmpty())
        roiUUID = id;
}

void VisionROIBase::setInheritState(int state)
{
    inheritState = state;
    // Only the outline turns grey. setRoiState recolours the outline unconditionally, so calling
    // it after setInheritState(1) replaces the grey.
    if (state == 1)
        linePen.setColor(Qt::gray);
    else
        setRoiState(roiState);
}

QString VisionROIBase::itemText() const
{
    // The three parts are joined by "#", in the order id, shape name, text.
    return QStringLiteral("%1#%2#%3").arg(roiUUID, shapeName(), toText());
}

// ---- text forms

QString VisionROIBase::numberText(double value)
{
    // Qt's 'g' with precision -1 keeps only 6 significant digits; the shortest form reads back
    // exactly, and the 6-digit texts of older documents still read the same way.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

bool VisionROIBase::pointToString(const QPointF &point, QString &out)
{
    // For example, (0.1, 2) becomes "0.1,2".
    out = numberText(point.x()) + QLatin1Char(',') + numberText(point.y());
    return true;
}

bool VisionROIBase::pointFromString(const QString &text, QPointF &out)
{
    // "3,4" gives (3, 4); "3" or "3,4,5" fails and out is left alone.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    out.setX(parts.at(0).toDouble());
    out.setY(parts.at(1).toDouble());
    return true;
}

QString VisionROIBase::angleText(double degrees)
{
    // The 'f' format always writes a point, so only decimals can be stripped. 45 becomes "45.000"
    // and then "45"; 0.25 becomes "0.250" and then "0.25".
    QString text = QString::number(degrees, 'f', 3);
    text.replace(trailingZeros(), QString());
    return text;
}

// ---- geometry

QTransform VisionROIBase::rotationTransform(const QPointF &centre, double angle)
{
    // The steps are applied to a point in reverse order: move the centre to the origin, rotate,
    // move back. With centre (10, 0) and angle 90, the point (20, 0) maps to (10, 10).
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(angle, Qt::ZAxis);
    t.translate(-centre.x(), -centre.y());
    return t;
}

QRectF VisionROIBase::imageRect(VisionGraphicsItem *item)
{
    // Without an item the rectangle is empty, so fitsInImage is then false.
    return item ? item->boundingRect() : QRectF();
}

void VisionROIBase::repaint(VisionGraphicsItem *item)
{
    if (item)
        item->refresh();
}

bool VisionROIBase::fitsInImage(VisionGraphicsItem *item, const QPointF &centre, double half)
{
    // Centre (50, 50) with half 10 gives the square (40, 40)–(60, 60), and the whole square must
    // lie inside the image.
    const QRectF square(QPointF(centre.x() - half, centre.y() - half), QPointF(centre.x() + half, centre.y() + half));
    return imageRect(item).contains(square);
}

bool VisionROIBase::isNear(const QPointF &a, const QPointF &b)
{
    // (100, 100) is near (108, 93), but not near (109, 100).
    return std::fabs(a.x() - b.x()) <= 8 && std::fabs(a.y() - b.y()) <= 8;
}

bool VisionROIBase::pointsEqual(const QPointF &a, const QPointF &b)
{
    return visionCoordinatesEqual(a.x(), b.x()) && visionCoordinatesEqual(a.y(), b.y());
}

// ---- drawing

void VisionROIBase::drawHandle(QPainter *painter, const QPointF &p, bool circular)
{
    // The 16x16 handle covers the same ±8 pixels that isNear accepts.
    const QRectF area(p.x() - 8, p.y() - 8, 16, 16);
    if (circular) {
        QPainterPath path;
        path.addEllipse(area);
        painter->fillPath(path, QBrush(Qt::cyan, Qt::SolidPattern));
    } else {
        painter->fillRect(area, Qt::cyan);
    }
}

void VisionROIBase::drawRadiusHandles(QPainter *painter, const CircleElement &element, bool all) const
{
    if (!element.centre)
        return;
    const QPointF c = *element.centre;
    const double r = element.radius;
    // Without all, only a square at the centre is drawn.
    if (!all) {
        drawHandle(painter, c, false);
        return;
    }
    // The left, top, right and bottom points lie on the circle: the same spots that
    // hitTestCircleElement checks.
    for (const QPointF &p : {QPointF(c.x() - r, c.y()), QPointF(c.x(), c.y() - r), QPointF(c.x() + r, c.y()),
                             QPointF(c.x(), c.y() + r)})
        drawHandle(painter, p, false);
}

void VisionROIBase::drawCross(QPainter *painter, const QPointF &p) const
{
    // Saving and restoring keeps the cross pen from leaking into later drawing.
    painter->save();
    painter->setPen(crossPen);
    drawIntegerCross(painter, p);
    painter->restore();
}

void VisionROIBase::drawArrowHead(QPainter *painter, const QPointF &tip, double angle) const
{
    painter->save();
    painter->setPen(arrowPen);
    drawArrowLines(painter, tip, angle);
    painter->restore();
}

void VisionROIBase::drawArrowLines(QPainter *painter, const QPointF &tip, double angle)
{
    // Before rotation the strokes run from 12 pixels behind the tip, 6 above and 6 below, so the
    // head points along +x. An angle of 90 turns it to point down.
    const QTransform t = rotationTransform(tip, angle);
    painter->drawLine(QLineF(t.map(QPointF(tip.x() - 12, tip.y() - 6)), tip));
    painter->drawLine(QLineF(t.map(QPointF(tip.x() - 12, tip.y() + 6)), tip));
}

void VisionROIBase::drawLabel(QPainter *painter, const QPointF &p, const QString &text, double pointSize) const
{
    painter->save();
    QFont font = painter->font();
    font.setPointSizeF(pointSize);
    painter->setFont(font);
    painter->setPen(textPen);
    // The label sits 15 pixels right of and 5 below the point, truncated to whole pixels.
    painter->drawText(QPoint(truncatedInt(p.x() + 15), truncatedInt(p.y() + 5)), text);
    painter->restore();
}

// ---- circle elements

int VisionROIBase::hitTestCircleElement(const CircleElement &element, const QPointF &pos)
{
    if (!element.centre)
        return VisionHitNone;
    const QPointF c = *element.centre;
    const double r = element.radius;
    // Handles are tested before the body, and left before right. With radius 4, a press at the
    // centre is near both the left and right handles and reports left.
    if (isNear(QPointF(c.x() - r, c.y()), pos))
        return VisionHitLeft;
    if (isNear(QPointF(c.x() + r, c.y()), pos))
        return VisionHitRight;
    if (isNear(QPointF(c.x(), c.y() - r), pos))
        return VisionHitTop;
    if (isNear(QPointF(c.x(), c.y() + r), pos))
        return VisionHitBottom;
    if (element.path && element.path->contains(pos))
        return VisionHitBody;
    return VisionHitNone;
}

void VisionROIBase::updateCirclePath(CircleElement &element)
{
    // Without a centre the old path stays as it is.
    if (!element.centre)
        return;
    QPainterPath path;
    path.addEllipse(*element.centre, element.radius, element.radius);
    element.path = path;
}

QString VisionROIBase::circleElementText(const CircleElement &element)
{
    if (!element.centre)
        return QString();
    QString centre;
    pointToString(*element.centre, centre);
    // Centre (10, 20) with radius 5 gives "10,20|5".
    return QStringLiteral("%1|%2").arg(centre, numberText(element.radius));
}

QPointF VisionROIBase::clampedCircleMove(VisionGraphicsItem *item, const CircleElement &element, QPointF d)
{
    if (!element.centre)
        return QPointF();
    const QRectF b = imageRect(item);
    const QPointF c = *element.centre;
    const double r = element.radius;
    const QRectF s(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
    // An axis that would push the circle's bounding square past the image edge is cancelled
    // outright, not shortened. With the square's right edge at 95, the image's at 100 and d.x 10,
    // d.x becomes 0.
    if ((d.x() > 0 && s.right() + d.x() > b.right()) || (d.x() < 0 && s.left() + d.x() < b.left()))
        d.setX(0);
    if ((d.y() > 0 && s.bottom() + d.y() > b.bottom()) || (d.y() < 0 && s.top() + d.y() < b.top()))
        d.setY(0);
    return d;
}

double VisionROIBase::radiusAlongHandle(const CircleElement &element, int hitCode, const QPointF &pos)
{
    if (!element.centre)
        return 0;
    const QPointF c = *element.centre;
    // Centre (50, 50) with the left handle at x 30 gives 20. Dragging past the centre to x 60
    // gives -10.
    switch (hitCode) {
    case VisionHitLeft:
        return c.x() - pos.x();
    case VisionHitRight:
        return pos.x() - c.x();
    case VisionHitTop:
        return c.y() - pos.y();
    case VisionHitBottom:
        return pos.y() - c.y();
    default:
        return 0;
    }
}

// ---- line elements

int VisionROIBase::hitTestLineElement(const LineElement &element, const QPointF &pos) const
{
    if (!element.hasLine)
        return VisionHitNone;
    // The order is p1, p2, then the width handle (only with a border), then the body. The body is
    // the border rectangle with a border and the thin band without one.
    if (isNear(element.line.p1(), pos))
        return VisionHitLineP1;
    if (isNear(element.line.p2(), pos))
        return VisionHitLineP2;
    if (hasBorder && isNear(element.widthHandle, pos))
        return VisionHitLineWidth;
    const QPainterPath &body = hasBorder ? element.borderPath : element.bandPath;
    if (body.contains(pos))
        return VisionHitBody;
    return VisionHitNone;
}

void VisionROIBase::updateLineGeometry(LineElement &element) const
{
    if (!element.hasLine)
        return;
    const QPointF c = element.line.center();
    const double h = element.line.length() / 2;
    // Turns the x axis onto the line: (c.x - h, c.y) lands on p1, (c.x + h, c.y) on p2.
    const QTransform t = rotationTransform(c, 360 - element.line.angle());
    QPainterPath band;
    // Worked example: for (0,0)–(100,0) with width 25, the band is (0,-5)–(100,5), the border is
    // (0,-25)–(100,25), the width handle is (100,-25), and the arrows are at (0,25) and (100,25).
    band.addRect(QRectF(QPointF(c.x() - h, c.y() - 5), QPointF(c.x() + h, c.y() + 5)));
    element.bandPath = t.map(band);
    if (hasBorder) {
        QPainterPath border;
        border.addRect(QRectF(QPointF(c.x() - h, c.y() - element.width), QPointF(c.x() + h, c.y() + element.width)));
        element.borderPath = t.map(border);
        element.widthHandle = t.map(QPointF(c.x() + h, c.y() - element.width));
        // The arrow ends are recomputed only while orientation is on.
        if (orientation) {
            element.arrowStart = t.map(QPointF(c.x() - h, c.y() + element.width));
            element.arrowEnd = t.map(QPointF(c.x() + h, c.y() + element.width));
        }
    }
}

QString VisionROIBase::lineElementText(const LineElement &element) const
{
    if (!element.hasLine)
        return QString();
    QString p1, p2;
    pointToString(element.line.p1(), p1);
    pointToString(element.line.p2(), p2);
    // Without a border the width is written as 0, for example "0,0|100,0|0" instead of
    // "0,0|100,0|25".
    return QStringLiteral("%1|%2|%3").arg(p1, p2, numberText(hasBorder ? element.width : 0));
}

void VisionROIBase::paintLineElement(QPainter *painter, const LineElement &element) const
{
    if (!element.hasLine)
        return;
    if (hasBorder) {
        painter->drawPath(element.borderPath);
        if (orientation) {
            const double a = element.line.angle();
            // For a horizontal line, 90 - 0 turns the heads to point down, away from the line on
            // the arrows' side.
            drawArrowHead(painter, element.arrowStart, 90 - a);
            drawArrowHead(painter, element.arrowEnd, 90 - a);
        }
    } else {
        painter->drawLine(element.line);
    }
}

void VisionROIBase::paintPointLine(QPainter *painter, const CircleElement &point, const LineElement &line,
                                   bool withHandles) const
{
    auto drawPoint = [&]() {
        if (point.path)
            painter->drawPath(*point.path);
        if (point.centre)
            drawCross(painter, *point.centre);
    };
    // A complete region draws the point and the whole line element.
    if (bValid) {
        drawPoint();
        paintLineElement(painter, line);
    } else if (line.hasP1) {
        drawPoint();
        painter->drawLine(QLineF(line.line.p1(), hoverMovePos));
    } else if (point.centre) {
        const QPointF c = *point.centre;
        if (point.path) {
            painter->drawPath(*point.path);
        } else {
            const double r = QLineF(c, hoverMovePos).length();
            painter->drawEllipse(c, r, r);
        }
        drawCross(painter, c);
    }
    if (!withHandles)
        return;
    // A complete region shows four radius handles, round end handles, and a square width handle
    // when it has a border.
    if (bValid) {
        drawRadiusHandles(painter, point, true);
        drawHandle(painter, line.line.p1(), true);
        drawHandle(painter, line.line.p2(), true);
        if (hasBorder)
            drawHandle(painter, line.widthHandle, false);
    } else {
        // An incomplete region shows the four radius handles once a path exists, otherwise only a
        // square at the centre.
        drawRadiusHandles(painter, point, bool(point.path));
        if (line.hasP1)
            drawHandle(painter, line.line.p1(), true);
    }
}
