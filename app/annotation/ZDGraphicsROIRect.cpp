/*
 * The rectangle region keeps an axis-aligned m_rectItem and an angle m_angle about its centre.
 * Drawing and hit tests map it through rotation(1), while edits map the mouse back through
 * rotation(-1) and change the rectangle in its own frame. Placement works as follows: a press sets
 * the top-left, moves draw the rubber band, and the release sets the bottom-right, normalizes the
 * rectangle and makes it valid when it is over 5 units in either direction. updatePath derives the
 * rotate anchor, the path and m_reach, and must run after every change to the rectangle, since
 * hitTest reads all three. The text form holds two corners plus an optional angle; JSON uses eight
 * keys, and LabelMe gets a four-corner polygon.
 */
#include "annotation/ZDGraphicsROIRect.h"

#include "base/ValueHelpers.h"
#include "visionview/VisionROIBase.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QJsonArray>
#include <QLineF>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace {

// readShapeJson reads the values by position in this list: 0 rotatable, 3 angle, 4 to 7 the
// rectangle.
const char *const kRectKeys[] = {"rotatable", "rotateAnchorX", "rotateAnchorY", "angle",
                                 "rectItemX", "rectItemY",     "rectItemW",     "rectItemH"};
// The count is derived from the list, so adding a key keeps them in step.
const int kRectKeyCount = int(sizeof(kRectKeys) / sizeof(kRectKeys[0]));

QJsonArray rectPointPair(const QPointF &p)
{
    return QJsonArray{p.x(), p.y()};
}

} // namespace

ZDGraphicsROIRect::ZDGraphicsROIRect(QObject *parent)
    : ZDGraphicsROIBase(parent)
{
}

QString ZDGraphicsROIRect::shapeName() const
{
    return roiShapeName(ROIShapeRect);
}

// Sign 1 turns the rectangle's frame onto the canvas; sign -1 maps canvas points back into the
// unrotated frame.
QTransform ZDGraphicsROIRect::rotation(double sign) const
{
    return VisionROIBase::rotationTransform(m_rectItem.center(), sign * m_angle);
}

void ZDGraphicsROIRect::updatePath()
{
    const QPointF c = m_rectItem.center();
    // The anchor lies above the top edge by half the top-to-centre distance. For example, top 0
    // and height 40 give centre y 20 and anchor y 0 - 20 * 0.5 = -10.
    m_rotateAnchor = QPointF(c.x(), m_rectItem.top() - std::fabs(m_rectItem.top() - c.y()) * 0.5);
    shapePath = QPainterPath();
    shapePath.addRect(m_rectItem);
    // The rotation turns about the centre, so the body, every handle and the rotate anchor stay
    // within this distance of it (the handles' tolerance added at the test, as it follows the zoom).
    const QPointF toAnchor = m_rotateAnchor - c;
    // This is half the larger of the diagonal and twice the centre-to-anchor distance. For a 30x40
    // rectangle: sqrt(max(900 + 1600, 4 * 30 * 30)) = 60, so m_reach is 30.
    m_reach = std::sqrt(qMax(m_rectItem.width() * m_rectItem.width() + m_rectItem.height() * m_rectItem.height(),
                             4 * QPointF::dotProduct(toAnchor, toAnchor)))
        / 2;
}

void ZDGraphicsROIRect::setOption(const QString &name, const QVariant &value)
{
    // Only a value convertible to bool is taken here; anything else goes to the base.
    if (name == QLatin1String("rotatable") && value.canConvert<bool>()) {
        rotatable = value.toBool();
        return;
    }
    ZDGraphicsROIBase::setOption(name, value);
}

void ZDGraphicsROIRect::setShapeStyle(int style)
{
    ZDGraphicsROIBase::setShapeStyle(style);
    // Style 2 turns rotation off; other styles leave rotatable as it was.
    if (style == 2)
        rotatable = false;
}

int ZDGraphicsROIRect::hitTest(const QPointF &p) const
{
    if (!bValid)
        return ROIHitNone;
    // Quick reject by the circle round body, handles and rotate anchor kept by updatePath: a
    // hover over a canvas of many regions tests most of them only here.
    const QRectF &r = m_rectItem;
    const QPointF c = r.center();
    // For example, with m_reach 30 and a tolerance of 5, points farther than about 37.07 from the
    // centre are rejected at once.
    const double reach = m_reach + handleTolerance() * M_SQRT2;
    const double dx = p.x() - c.x();
    const double dy = p.y() - c.y();
    if (dx * dx + dy * dy > reach * reach)
        return ROIHitNone;
    const QTransform t = rotation(1);
    // Corners come before side midpoints, so on a tiny rectangle where handles overlap, a corner
    // wins.
    const std::pair<QPointF, int> handles[] = {
        {r.topLeft(), ROIHitTopLeft},        {r.topRight(), ROIHitTopRight},
        {r.bottomLeft(), ROIHitBottomLeft},  {r.bottomRight(), ROIHitBottomRight},
        {QPointF(r.left(), c.y()), ROIHitLeft}, {QPointF(r.right(), c.y()), ROIHitRight},
        {QPointF(c.x(), r.top()), ROIHitTop},   {QPointF(c.x(), r.bottom()), ROIHitBottom},
    };
    for (const auto &handle : handles) {
        if (isNearPoint(t.map(handle.first), p))
            return handle.second;
    }
    // The rotate anchor is tested only after all eight resize handles, and only when rotation is
    // on.
    if (rotatable && isNearPoint(t.map(m_rotateAnchor), p))
        return ROIHitRotate;
    if (t.map(shapePath).contains(p))
        return ROIHitMove;
    return ROIHitNone;
}

void ZDGraphicsROIRect::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    curHitIndex = hit;
    m_lastPos = currPos = p;
    // A press on an unfinished rectangle starts placement at the top-left corner.
    if (!bValid) {
        m_rectItem.setTopLeft(p);
        hoverMovePos = startPos = p;
    }
}

// This clamps per axis like the polygon's, measured on the unrotated rectangle.
QPointF ZDGraphicsROIRect::clampedDelta(QGraphicsItem *item, QPointF delta) const
{
    if (!item)
        return delta;
    const QRectF b = item->boundingRect();
    const QRectF &r = m_rectItem;
    if ((delta.x() > 0 && r.right() + delta.x() > b.right()) || (delta.x() < 0 && r.left() + delta.x() < b.left()))
        delta.setX(0);
    if ((delta.y() > 0 && r.bottom() + delta.y() > b.bottom()) || (delta.y() < 0 && r.top() + delta.y() < b.top()))
        delta.setY(0);
    return delta;
}

void ZDGraphicsROIRect::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    if (!bValid) {
        hoverMovePos = p;
        repaint(item);
        return;
    }
    currPos = p;
    const QPointF delta = currPos - m_lastPos;
    // s is the mouse in the rectangle's own frame, and local is this step's move expressed in that
    // frame.
    const QTransform back = rotation(-1);
    const QPointF s = back.map(p);
    const QPointF local = back.map(currPos) - back.map(m_lastPos);
    m_lastPos = currPos;

    // The start marker stays on the corner it sits on while the rectangle changes.
    enum Corner { NoCorner, TopLeft, TopRight, BottomLeft, BottomRight };
    Corner startCorner = NoCorner;
    // The corner is found before the edit, while startPos still equals one of the old corners.
    if (VisionROIBase::pointsEqual(m_rectItem.topLeft(), startPos))
        startCorner = TopLeft;
    else if (VisionROIBase::pointsEqual(m_rectItem.topRight(), startPos))
        startCorner = TopRight;
    else if (VisionROIBase::pointsEqual(m_rectItem.bottomLeft(), startPos))
        startCorner = BottomLeft;
    else if (VisionROIBase::pointsEqual(m_rectItem.bottomRight(), startPos))
        startCorner = BottomRight;

    const double min = minEditSize();
    QRectF &r = m_rectItem;
    // A side moves only if the rectangle stays at least min across. For example, with left 0,
    // right 100 and min 10, dragging the left side to s.x 95 would leave 5, so the left side stays
    // at 0.
    const bool leftOk = r.right() - s.x() >= min;
    const bool rightOk = s.x() - r.left() >= min;
    const bool topOk = r.bottom() - s.y() >= min;
    const bool bottomOk = s.y() - r.top() >= min;
    switch (curHitIndex) {
    case ROIHitTopLeft:
        if (leftOk)
            r.setLeft(s.x());
        if (topOk)
            r.setTop(s.y());
        break;
    case ROIHitTopRight:
        if (rightOk)
            r.setRight(s.x());
        if (topOk)
            r.setTop(s.y());
        break;
    case ROIHitBottomRight:
        if (rightOk)
            r.setRight(s.x());
        if (bottomOk)
            r.setBottom(s.y());
        break;
    case ROIHitBottomLeft:
        if (leftOk)
            r.setLeft(s.x());
        if (bottomOk)
            r.setBottom(s.y());
        break;
    // The left and top side handles follow the local delta, the right and bottom ones the point.
    case ROIHitLeft:
        if (leftOk)
            r.setLeft(r.left() + local.x());
        break;
    case ROIHitRight:
        if (rightOk)
            r.setRight(s.x());
        break;
    case ROIHitTop:
        if (topOk)
            r.setTop(r.top() + local.y());
        break;
    case ROIHitBottom:
        if (bottomOk)
            r.setBottom(r.bottom() + local.y());
        break;
    case ROIHitRotate:
        // The angle is measured clockwise from straight up, using the unrotated centre. For
        // example, a mouse directly right of the centre has a line angle of 0, which gives m_angle
        // 90.
        m_angle = normalizeAngle(90 - QLineF(r.center(), p).angle());
        break;
    case ROIHitMove:
        // A whole move uses the canvas delta, since translation does not depend on the rotation.
        r.translate(clampedDelta(item, delta));
        break;
    default:
        break;
    }

    switch (startCorner) {
    case TopLeft: startPos = r.topLeft(); break;
    case TopRight: startPos = r.topRight(); break;
    case BottomLeft: startPos = r.bottomLeft(); break;
    case BottomRight: startPos = r.bottomRight(); break;
    case NoCorner: break;
    }
    updatePath();
    repaint(item);
}

void ZDGraphicsROIRect::mouseRelease(QGraphicsItem *, const QPointF &p)
{
    if (!bValid) {
        // The rectangle is normalized so that a drag up and to the left still gives positive
        // sizes. For example, a press at (50,50) and release at (10,20) give the rectangle (10,20)
        // 40x30.
        m_rectItem.setBottomRight(p);
        m_rectItem = m_rectItem.normalized();
        // A fixed 5 pixels, whatever the zoom: a click is no rectangle.
        bValid = m_rectItem.width() > 5 || m_rectItem.height() > 5;
        updatePath();
    }
    // Every release clears the hit, whether or not placement just ended.
    curHitIndex = ROIHitNone;
}

void ZDGraphicsROIRect::moveBy(QGraphicsItem *item, const QPointF &delta)
{
    if (!bValid)
        return;
    m_rectItem.translate(clampedDelta(item, delta));
    updatePath();
    repaint(item);
}

void ZDGraphicsROIRect::paint(QPainter *painter, bool showHandles)
{
    if (!enableShow)
        return;
    painter->save();
    // The rotation is combined with the existing transform, so everything below is drawn in the
    // unrotated frame and turns with the rectangle.
    painter->setTransform(rotation(1), true);
    painter->setPen(m_borderPen);
    painter->setBrush(Qt::NoBrush);
    const QRectF &r = m_rectItem;
    if (bValid) {
        painter->drawRect(r);
        painter->fillRect(r, m_brush);
    } else {
        // While unfinished, the rubber band runs from the pressed top-left to the mouse, without
        // normalizing.
        painter->drawRect(QRectF(r.topLeft(), hoverMovePos));
    }
    if (showHandles) {
        drawHandle(painter, r.topLeft(), false, Qt::blue);
        if (bValid) {
            const QPointF c = r.center();
            if (rotatable) {
                const double tolerance = handleTolerance();
                painter->setPen(m_borderPen);
                // The stem runs from the top midpoint down to the anchor circle's lower side; the
                // circle is offset from the anchor by the tolerance and sized by handleSize.
                painter->drawLine(QPointF(c.x(), r.top()),
                                  QPointF(m_rotateAnchor.x(), m_rotateAnchor.y() + tolerance));
                painter->setBrush(Qt::NoBrush);
                painter->drawEllipse(QRectF(m_rotateAnchor.x() - tolerance, m_rotateAnchor.y() - tolerance,
                                            handleSize(), handleSize()));
            }
            for (const QPointF &point : {r.topRight(), r.bottomLeft(), r.bottomRight(), QPointF(r.left(), c.y()),
                                         QPointF(c.x(), r.top()), QPointF(r.right(), c.y()), QPointF(c.x(), r.bottom())})
                drawHandle(painter, point, false, Qt::blue);
        }
        if (showStartPos)
            drawHandle(painter, startPos, false, Qt::red);
    }
    painter->restore();
}

void ZDGraphicsROIRect::paintText(QPainter *painter, const QString &text)
{
    if (!enableShow)
        return;
    const QPointF c = m_rectItem.center();
    // In the OCR task the label sits on the top midpoint; in any other task it sits on the centre.
    const QPointF anchor = currentTaskType() == QLatin1String("OCR_ANNOTATION") ? QPointF(c.x(), m_rectItem.top()) : c;
    drawLabel(painter, anchor, text, 24);
}

QString ZDGraphicsROIRect::toText() const
{
    QString topLeft, bottomRight;
    VisionROIBase::pointToString(m_rectItem.topLeft(), topLeft);
    VisionROIBase::pointToString(m_rectItem.bottomRight(), bottomRight);
    QString text = topLeft + QLatin1Char('|') + bottomRight;
    if (rotatable) {
        static const QRegularExpression trailingZeros(QStringLiteral("(\\.){0,1}0+$"));
        // The angle is written as 360 - m_angle with three decimals and its trailing zeros
        // stripped. For example, m_angle 90 gives "270.000", which becomes "270", and 12.5 gives
        // "347.5".
        QString angleText = QString::number(normalizeAngle(360 - m_angle), 'f', 3);
        angleText.remove(trailingZeros);
        text += QLatin1Char('|') + angleText;
    }
    return text;
}

bool ZDGraphicsROIRect::fromText(QGraphicsItem *item, const QVariant &value)
{
    const QStringList parts = value.toString().split(QLatin1Char('|'));
    QPointF first, second;
    if (parts.size() < 2 || !VisionROIBase::pointFromString(parts.at(0), first)
        || !VisionROIBase::pointFromString(parts.at(1), second))
        return false;
    // Kept as written: an upside-down rectangle from a text stays so.
    m_rectItem = QRectF(first, second);
    // A third part turns rotation on and is read back reversed, so "270" gives m_angle 90 and
    // round-trips with toText; with two parts, rotation is off.
    if (parts.size() > 2) {
        m_angle = normalizeAngle(360 - parts.at(2).toDouble());
        rotatable = true;
    } else {
        rotatable = false;
    }
    bValid = true;
    updatePath();
    repaint(item);
    return true;
}

void ZDGraphicsROIRect::setFromPoints(const QPolygonF &corners)
{
    // Only the first four corners are used; their bounding box becomes the rectangle, rotation is
    // off, and fewer corners change nothing.
    if (corners.size() < 4) {
        qDebug() << "rect region: a sample needs four corners, got" << corners.size();
        return;
    }
    startPos = corners.at(0);
    showStartPos = true;
    bValid = true;
    rotatable = false;
    m_lastPos = currPos = hoverMovePos = corners.last();
    double left = corners.at(0).x(), right = left, top = corners.at(0).y(), bottom = top;
    for (int i = 1; i < 4; ++i) {
        left = std::min(left, corners.at(i).x());
        right = std::max(right, corners.at(i).x());
        top = std::min(top, corners.at(i).y());
        bottom = std::max(bottom, corners.at(i).y());
    }
    m_rectItem = QRectF(QPointF(left, top), QPointF(right, bottom));
    updatePath();
}

// The corners are exported clockwise from the top-left, from the unrotated rectangle, and the
// angle is not included.
QJsonObject ZDGraphicsROIRect::toLabelMeShape() const
{
    const QRectF &r = m_rectItem;
    QJsonObject shape;
    shape.insert(QLatin1String("group_id"), QJsonValue::Null);
    shape.insert(QLatin1String("shape_type"), QStringLiteral("polygon"));
    shape.insert(QLatin1String("flags"), QJsonObject());
    shape.insert(QLatin1String("points"), QJsonArray{rectPointPair(r.topLeft()), rectPointPair(r.topRight()),
                                                     rectPointPair(r.bottomRight()), rectPointPair(r.bottomLeft())});
    return shape;
}

void ZDGraphicsROIRect::writeShapeJson(QJsonObject &o) const
{
    o.insert(QLatin1String("rotatable"), rotatable);
    // The anchor is written, but on reading it is derived again from the rectangle.
    o.insert(QLatin1String("rotateAnchorX"), m_rotateAnchor.x());
    o.insert(QLatin1String("rotateAnchorY"), m_rotateAnchor.y());
    o.insert(QLatin1String("angle"), m_angle);
    o.insert(QLatin1String("rectItemX"), m_rectItem.x());
    o.insert(QLatin1String("rectItemY"), m_rectItem.y());
    o.insert(QLatin1String("rectItemW"), m_rectItem.width());
    o.insert(QLatin1String("rectItemH"), m_rectItem.height());
}

bool ZDGraphicsROIRect::readShapeJson(const QJsonObject &o)
{
    QJsonValue v[kRectKeyCount];
    // On failure, the region is left untouched.
    if (!readKeys(o, kRectKeys, kRectKeyCount, v))
        return false;
    rotatable = v[0].toBool(false);
    // The JSON keeps m_angle as it is, unlike the text form, which holds 360 minus it.
    m_angle = v[3].toDouble(0.0);
    // The anchor is derived from the rectangle; the stored one (1, 2) is not read.
    m_rectItem = QRectF(v[4].toDouble(0.0), v[5].toDouble(0.0), v[6].toDouble(0.0), v[7].toDouble(0.0));
    updatePath();
    return true;
}
