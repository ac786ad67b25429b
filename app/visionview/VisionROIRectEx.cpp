/*
 * Keeps a list of rectangles, up to maxCount of them, and edits them with the mouse. While the
 * region is not yet valid, mousePress and mouseRelease draw new rectangles. After that, hitTest
 * picks the element and handle that later mouseMove drags act on. updateElementGeometry recomputes
 * corners, edge middles, the rotation handle and the outline after every change, so painting and
 * hit testing read the same cached points. toText and fromText turn the list into and out of
 * bar-separated text.
 */
#include "visionview/VisionROIRectEx.h"

#include "base/ValueHelpers.h"
#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionViewMath.h"

#include <QPainter>
#include <QStringList>

#include <cmath>

namespace {
constexpr double kRectDegToRad = 0.017453292519943295;
constexpr double kRectPi = 3.141592653589793;
// The smallest width or height a resize may leave; mouseMove refuses any step that would go below
// it.
constexpr double kRectMinSide = 16;
// A drawing drag must exceed this in width or height to create a rectangle.
constexpr double kRectMinCreate = 5;
// How far above the unrotated top middle the rotation handle sits, before rotation.
constexpr double kRotateHandleOffset = 36;
} // namespace

VisionROIRectEx::VisionROIRectEx(int code, const QString &name, int maxCount, QObject *parent)
    : VisionROIBase(parent)
    , code(code)
    , name(name)
    , maxCount(maxCount)
{
    // Both start on; fromText and the Rotatable option always change them together.
    rotatable = true;
    orientation = true;
}

VisionROIRectEx::~VisionROIRectEx() = default;

// Rotates q about c by a radians; with y pointing down on screen a positive angle turns clockwise,
// e.g. q = c + (10, 0) and a = pi/2 give c + (0, 10), straight below.
QPointF VisionROIRectEx::rotatePoint(const QPointF &q, const QPointF &c, double a)
{
    const double dx = q.x() - c.x();
    const double dy = q.y() - c.y();
    return QPointF(c.x() + std::cos(a) * dx - std::sin(a) * dy, c.y() + std::sin(a) * dx + std::cos(a) * dy);
}

// Rebuilds every cached point from rect and angle; any change to either must be followed by this
// call, since hit testing and painting read only the cache.
void VisionROIRectEx::updateElementGeometry(RectElement &e) const
{
    const QRectF &r = e.rect;
    const QPointF c = r.center();
    const double a = e.angle * kRectDegToRad;
    e.handles[0] = rotatePoint(r.topLeft(), c, a);
    e.handles[1] = rotatePoint(r.topRight(), c, a);
    e.handles[2] = rotatePoint(r.bottomRight(), c, a);
    e.handles[3] = rotatePoint(r.bottomLeft(), c, a);
    e.outline = QPainterPath();
    e.outline.moveTo(e.handles[0]);
    e.outline.lineTo(e.handles[1]);
    e.outline.lineTo(e.handles[2]);
    e.outline.lineTo(e.handles[3]);
    e.outline.closeSubpath();
    e.handles[4] = rotatePoint(QPointF(r.left(), c.y()), c, a);
    e.handles[5] = rotatePoint(QPointF(c.x(), r.top()), c, a);
    e.handles[6] = rotatePoint(QPointF(r.right(), c.y()), c, a);
    e.handles[7] = rotatePoint(QPointF(c.x(), r.bottom()), c, a);
    // The handle is rotated with the rest, so at angle 90 it sits h/2 + 36 to the right of the
    // centre, where h is the rectangle's height.
    if (rotatable)
        e.rotateHandle = rotatePoint(QPointF(c.x(), r.top() - kRotateHandleOffset), c, a);
}

// Appends without touching bValid; mouseRelease and fromText decide when the region is complete.
void VisionROIRectEx::addRect(const QRectF &rect, double angle)
{
    auto e = std::make_unique<RectElement>();
    e->rect = rect;
    e->angle = angle;
    updateElementGeometry(*e);
    elements.push_back(std::move(e));
}

QString VisionROIRectEx::displayText() const
{
    // Only a finished single-rectangle region gets this text; multi-element regions number their
    // elements in paint instead.
    if (!bValid || maxCount != 1 || elements.size() != 1)
        return QString();
    const RectElement &e = *elements.front();
    // QRectF::toRect, saturated: rounded corners, the size between them.
    const int left = roundedInt(e.rect.left()), top = roundedInt(e.rect.top());
    const int width = roundedInt(e.rect.width()), height = roundedInt(e.rect.height());
    QString text = QStringLiteral("L:%1  T:%2  W:%3  H:%4").arg(left).arg(top).arg(width).arg(height);
    // The angle is floored before truncation, so 30.7 shows as 30.
    if (rotatable)
        text += QString::fromUtf8("  θ:%1°").arg(truncatedInt(std::floor(e.angle)));
    return text;
}

void VisionROIRectEx::drawRectLabel(QPainter *painter, const RectElement &e, const QString &text) const
{
    painter->save();
    QFont font = painter->font();
    font.setPointSizeF(28);
    painter->setFont(font);
    painter->setPen(textPen);
    // The label is placed from the unrotated top-left, 15 right and 45 down, whatever the
    // rotation.
    painter->drawText(QPoint(truncatedInt(e.rect.left() + 15), truncatedInt(e.rect.top() + 45)), text);
    painter->restore();
}

void VisionROIRectEx::paintText(QPainter *painter, const QString &text)
{
    if (maxCount == 1 && elements.size() == 1)
        drawRectLabel(painter, *elements.front(), text);
}

QString VisionROIRectEx::elementText(const RectElement &e) const
{
    QString topLeft, bottomRight;
    pointToString(e.rect.topLeft(), topLeft);
    pointToString(e.rect.bottomRight(), bottomRight);
    QString text = QStringLiteral("%1|%2").arg(topLeft, bottomRight);
    // The angle is written as 360 minus the internal clockwise angle, through normalizeAngle, so
    // an angle of 30 is written as normalizeAngle(330); fromText applies the same subtraction to
    // read it back.
    if (e.rotateHandle)
        text = QStringLiteral("%1|%2").arg(text, angleText(normalizeAngle(360 - e.angle)));
    return text;
}

QString VisionROIRectEx::toText() const
{
    QStringList parts;
    for (const auto &e : elements) {
        const QString text = elementText(*e);
        if (!text.isEmpty())
            parts << text;
    }
    // Elements are joined with the same bar that separates their own fields, so the text marks no
    // element boundary; fromText recovers it by dividing the part count by maxCount.
    return parts.join(QLatin1Char('|'));
}

bool VisionROIRectEx::fromText(VisionGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    // Every element takes the same field count: with maxCount 2, six parts give n = 3 (two corners
    // and an angle each) and four give n = 2 (corners only); any other quotient is refused before
    // anything changes.
    const int n = parts.size() / maxCount;
    if (n != 2 && n != 3)
        return false;
    // Set before addRect so that updateElementGeometry gives the new elements a rotation handle
    // just when the text carried angles.
    rotatable = orientation = (n == 3);
    for (int i = 0; i < maxCount; ++i) {
        QPointF p1, p2;
        // A bad point stops the read, but rectangles already added for earlier indexes stay in the
        // list.
        if (!pointFromString(parts.at(n * i), p1) || !pointFromString(parts.at(n * i + 1), p2))
            return false;
        // Without angles in the text the rectangle is unrotated.
        const double angle = n == 3 ? normalizeAngle(360 - parts.at(n * i + 2).toDouble()) : 0;
        addRect(QRectF(p1, p2), angle);
    }
    // A rectangle read from text needs no drawing step, so the region is valid at once.
    bValid = true;
    repaint(item);
    return true;
}

void VisionROIRectEx::setOption(const QString &name, const QVariant &value)
{
    if (name.compare(QLatin1String("Rotatable"), Qt::CaseInsensitive) == 0) {
        // A value that cannot become bool is ignored, and the name still stops here rather than
        // reaching the base.
        if (value.canConvert<bool>())
            rotatable = orientation = value.toBool();
        return;
    }
    VisionROIBase::setOption(name, value);
}

int VisionROIRectEx::hitTestElement(const RectElement &e, const QPointF &pos) const
{
    // Corners are tested first, then edge middles, then the rotation handle, then the body, so a
    // handle lying over the outline wins over a body drag.
    static const int codes[8] = {VisionHitTopLeft, VisionHitTopRight, VisionHitBottomRight, VisionHitBottomLeft,
                                 VisionHitLeft,    VisionHitTop,      VisionHitRight,       VisionHitBottom};
    for (int i = 0; i < 8; ++i) {
        if (isNear(e.handles[size_t(i)], pos))
            return codes[i];
    }
    if (e.rotateHandle && isNear(*e.rotateHandle, pos))
        return VisionHitRotate;
    if (e.outline.contains(pos))
        return VisionHitBody;
    return VisionHitNone;
}

int VisionROIRectEx::hitTest(const QPointF &pos)
{
    if (!bValid)
        return VisionHitNone;
    // Cleared first, so a miss leaves mouseMove nothing to edit; among overlapping elements the
    // earliest added wins.
    currentElement = nullptr;
    for (const auto &e : elements) {
        const int hit = hitTestElement(*e, pos);
        if (hit != VisionHitNone) {
            currentElement = e.get();
            return hit;
        }
    }
    return VisionHitNone;
}

void VisionROIRectEx::mousePress(VisionGraphicsItem *, const QPointF &pos, int hitCode)
{
    // lastPos is the reference point for the next drag step, and mouseMove advances it only after
    // an accepted step.
    lastPos = currPos = pos;
    curHitIndex = hitCode;
    // Once the region is valid, a press only prepares an edit and leaves the drawing state alone.
    if (bValid)
        return;
    ++clickCount;
    // A pending rectangle left by a too-small drag keeps its first corner, so the next press does
    // not restart it and the next release completes it; two short clicks therefore draw a
    // rectangle.
    if (!pendingRect) {
        QRectF r;
        r.setTopLeft(pos);
        pendingRect = r;
        hoverMovePos = pos;
    }
}

void VisionROIRectEx::mouseMove(VisionGraphicsItem *item, const QPointF &pos)
{
    // While drawing, motion only moves the rubber-band corner that paint draws from pendingRect.
    if (!bValid) {
        hoverMovePos = pos;
        repaint(item);
        return;
    }
    if (!currentElement)
        return;
    RectElement &e = *currentElement;
    const QPointF c = e.rect.center();
    const double a = e.angle * kRectDegToRad;
    currPos = pos;
    QPointF d = currPos - lastPos;
    // The starting rectangle of this step, restored if any rotated corner ends up outside the
    // image.
    const QRectF fallback = e.rect;
    const QRectF b = imageRect(item);

    switch (curHitIndex) {
    case VisionHitRotate:
        // The angle is measured clockwise from straight up: a pointer directly right of the centre
        // gives 90, directly above gives 0. Only the angle changes here, and the later rollback
        // restores rect but not angle.
        e.angle = normalizeAngle(std::atan2(pos.x() - c.x(), c.y() - pos.y()) * 180 / kRectPi);
        break;
    case VisionHitBody:
        // Each axis is clamped on its own against the unrotated rectangle, so a step that would
        // push an edge past the image stops on that axis while the other axis still moves.
        if ((d.x() > 0 && e.rect.right() + d.x() > b.right()) || (d.x() < 0 && e.rect.left() + d.x() < b.left()))
            d.setX(0);
        if ((d.y() > 0 && e.rect.bottom() + d.y() > b.bottom()) || (d.y() < 0 && e.rect.top() + d.y() < b.top()))
            d.setY(0);
        e.rect.moveTo(e.rect.left() + d.x(), e.rect.top() + d.y());
        break;
    default: {
        // The drag in the rectangle's own axes.
        const double u = std::cos(a) * d.x() + std::sin(a) * d.y();
        // This is the drag rotated by -a; at angle 0, u equals dx and v equals dy.
        const double v = std::cos(a) * d.y() - std::sin(a) * d.x();
        const double w = e.rect.width(), h = e.rect.height();
        // The centre moves by half the drag along each resized axis so the opposite edge stays
        // put. At angle 0, dragging the right handle by u = 10 widens by 10 and shifts the centre
        // 5 right; dragging the left handle by u = -10 also widens by 10 and shifts the centre 5
        // left.
        double nw = w, nh = h, sx = 0, sy = 0;
        switch (curHitIndex) {
        case VisionHitTopLeft: nw = w - u; nh = h - v; sx = u / 2; sy = v / 2; break;
        case VisionHitTopRight: nw = w + u; nh = h - v; sx = u / 2; sy = v / 2; break;
        case VisionHitBottomRight: nw = w + u; nh = h + v; sx = u / 2; sy = v / 2; break;
        case VisionHitBottomLeft: nw = w - u; nh = h + v; sx = u / 2; sy = v / 2; break;
        case VisionHitLeft: nw = w - u; sx = u / 2; break;
        case VisionHitRight: nw = w + u; sx = u / 2; break;
        case VisionHitTop: nh = h - v; sy = v / 2; break;
        case VisionHitBottom: nh = h + v; sy = v / 2; break;
        default: break;
        }
        if (nw < kRectMinSide || nh < kRectMinSide)
            return; // refused: the next step starts from the same lastPos
        // The half-drag is turned back into screen axes before moving the centre, because rect is
        // stored unrotated about that centre.
        const QPointF shift = rotatePoint(QPointF(sx, sy), QPointF(0, 0), a);
        const QPointF centre = c + shift;
        e.rect.setTopLeft(centre - QPointF(nw / 2, nh / 2));
        e.rect.setSize(QSizeF(nw, nh));
        break;
    }
    }
    updateElementGeometry(e);
    // Only the four corners are tested against the image.
    bool inside = true;
    for (int i = 0; i < 4; ++i)
        inside = inside && b.contains(e.handles[size_t(i)]);
    if (inside) {
        lastPos = currPos;
    } else {
        // A rotated corner left the image: the step is undone, the motion adds up until it fits.
        e.rect = fallback;
        updateElementGeometry(e);
    }
    repaint(item);
}

void VisionROIRectEx::mouseRelease(VisionGraphicsItem *item, const QPointF &pos)
{
    if (!bValid && pendingRect) {
        pendingRect->setBottomRight(pos);
        // Normalized so a drag up or left still gives a positive size: a press at (50,50) and a
        // release at (10,20) give a rectangle at (10,20) sized 40x30.
        const QRectF r = pendingRect->normalized();
        pendingRect = r;
        // Either side above 5 is enough, so a 100x2 drag still creates a thin rectangle; a smaller
        // drag stays pending for a second click.
        if (r.width() > kRectMinCreate || r.height() > kRectMinCreate) {
            addRect(r, 0);
            pendingRect.reset();
        }
        // The region becomes valid, and so reachable through hitTest, once the element count
        // reaches maxCount.
        if (int(elements.size()) == maxCount)
            bValid = true;
        repaint(item);
    }
    // Reset on every release so that no handle drag carries over to the next press.
    curHitIndex = VisionHitNone;
}

void VisionROIRectEx::paint(QPainter *painter, bool withHandles)
{
    painter->save();
    painter->setPen(linePen);
    for (size_t i = 0; i < elements.size(); ++i) {
        const RectElement &e = *elements[i];
        painter->drawPath(e.outline);
        // Arrows sit at the middles of the left and right edges, each given 360 minus QLineF's
        // counter-clockwise angle of that edge.
        if (orientation) {
            const QLineF left(e.handles[0], e.handles[3]);
            const QLineF right(e.handles[1], e.handles[2]);
            // Both heads under one pen change: a canvas of many rectangles paints these often.
            painter->setPen(arrowPen);
            drawArrowLines(painter, left.center(), 360 - left.angle());
            drawArrowLines(painter, right.center(), 360 - right.angle());
            painter->setPen(linePen);
        }
        if (withHandles) {
            for (const QPointF &h : e.handles)
                drawHandle(painter, h, false);
            if (e.rotateHandle) {
                // A stalk joins the top middle to the rotation handle, which is drawn as an
                // unfilled circle 16 wide.
                painter->drawLine(QLineF(e.handles[5], *e.rotateHandle));
                painter->save();
                painter->setBrush(Qt::NoBrush);
                painter->drawEllipse(QRectF(e.rotateHandle->x() - 8, e.rotateHandle->y() - 8, 16, 16));
                painter->restore();
            }
        }
        // Multi-rectangle regions number their elements from 1 in list order.
        if (maxCount > 1)
            drawLabel(painter, e.rect.topLeft(), QString::number(i + 1), 18);
    }
    if (pendingRect) {
        // The rubber band runs from the pressed corner to the last hover position.
        painter->drawRect(QRectF(pendingRect->topLeft(), hoverMovePos));
        drawHandle(painter, pendingRect->topLeft(), false);
    }
    painter->restore();
}
