/*
 * Implements the decode-area shapes used by the kit: a rectangle that can be drawn, resized by
 * eight handles, moved and optionally rotated about its centre, and a point marked by a cross.
 * Each shape is driven by the kit in press, move and release order: the first press and release on
 * an incomplete shape create it, and once complete the value from hitTest decides what later drags
 * do. Geometry is kept in image pixels, and shapes convert to and from the text after the second
 * "#" of an item text. Pen widths, font size and handle sizes scale by application-wide rates read
 * in applyPenRates.
 */
#include "scannerview/BCodeROIShapes.h"

#include "base/ValueHelpers.h"

#include <QCoreApplication>
#include <QDebug>
#include <QGraphicsItem>
#include <QLineF>
#include <QPainter>
#include <QRegularExpression>

#include <cmath>
#include <limits>

namespace {

// A number of a shape text; what does not parse, or is not finite, reads as 0.
double shapeNumber(const QString &text)
{
    // Surrounding blanks are trimmed first, so " 12.5" reads as 12.5, while "abc", "inf" or "nan"
    // all fall back to 0.
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

// Needs exactly one comma: "1,2,3" and "5" fail, while "a,5" succeeds as (0,5) because each half
// goes through shapeNumber.
bool parseShapePoint(const QString &text, QPointF *point)
{
    const QStringList parts = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (parts.size() != 2)
        return false;
    *point = QPointF(shapeNumber(parts.at(0)), shapeNumber(parts.at(1)));
    return true;
}

// Writes the "x,y" form that parseShapePoint reads back, each number with at most six significant
// digits.
QString shapePointText(const QPointF &p)
{
    return BCodeROIBase::numberText(p.x()) + QLatin1Char(',') + BCodeROIBase::numberText(p.y());
}

// Truncation toward zero that stays defined far outside int's range.
int truncInt(double v)
{
    // NaN and infinities give 0; other values are truncated and then clamped, so 3e10 gives
    // INT_MAX and -2.7 gives -2.
    if (!std::isfinite(v))
        return 0;
    return int(qBound<double>(std::numeric_limits<int>::min(), std::trunc(v), std::numeric_limits<int>::max()));
}

void drawLabel(QPainter *painter, double size, const QPen &pen, const QPoint &at, const QString &label)
{
    painter->save();
    QFont font = painter->font();
    // A size of 0 or less keeps the painter's current font size, which is what happens when
    // applyPenRates ran without any rate set.
    if (size > 0)
        font.setPointSizeF(size);
    painter->setFont(font);
    painter->setPen(pen);
    painter->drawText(at, label);
    painter->restore();
}

} // namespace

double appRate(const char *name)
{
    // A missing application object, a missing property or a value that is not a finite number all
    // read as rate 0.
    if (!QCoreApplication::instance())
        return 0.0;
    const QVariant value = QCoreApplication::instance()->property(name);
    bool ok = false;
    const double rate = value.toDouble(&ok);
    return ok && std::isfinite(rate) ? rate : 0.0;
}

// ---- base ----

BCodeROIBase::BCodeROIBase(QObject *parent)
    : QObject(parent), m_pen(QBrush(Qt::red), 5), m_crossPen(QBrush(Qt::red), 5), m_textPen(QBrush(Qt::green), 5),
      m_id(getRandString(6))
{
}

BCodeROIBase::~BCodeROIBase()
{
    qDebug() << "BCodeROIBase::~BCodeROIBase()...";
}

QString BCodeROIBase::numberText(double value)
{
    // Six significant digits in 'g' form: 12.5 stays "12.5", but 1234567 becomes "1.23457e+06".
    return QString::number(value, 'g', 6);
}

void BCodeROIBase::setOption(const QString &name, const QVariant &value)
{
    // Only values that convert to bool are taken; option names match without regard to case, and
    // unknown names are ignored.
    if (!value.canConvert<bool>())
        return;
    if (name.compare(QLatin1String("hasBorder"), Qt::CaseInsensitive) == 0)
        m_hasBorder = value.toBool();
    else if (name.compare(QLatin1String("hasDirectionArrow"), Qt::CaseInsensitive) == 0)
        m_hasDirectionArrow = value.toBool();
}

QVariant BCodeROIBase::option(const QString &name) const
{
    if (name.compare(QLatin1String("hasBorder"), Qt::CaseInsensitive) == 0)
        return m_hasBorder;
    if (name.compare(QLatin1String("hasDirectionArrow"), Qt::CaseInsensitive) == 0)
        return m_hasDirectionArrow;
    // Unknown names give an invalid QVariant, which derived classes fall back to after their own
    // names.
    return QVariant();
}

int BCodeROIBase::hitTest(const QPointF &) const
{
    return BCodeHit::None;
}

void BCodeROIBase::mousePress(QGraphicsItem *, const QPointF &, int) {}
void BCodeROIBase::mouseMove(QGraphicsItem *, const QPointF &) {}
void BCodeROIBase::mouseRelease(QGraphicsItem *, const QPointF &) {}
void BCodeROIBase::mouseDoubleClick(QGraphicsItem *, const QPointF &) {}

void BCodeROIBase::hoverMove(QGraphicsItem *item, const QPointF &p)
{
    m_hoverPos = p;
    // Only an incomplete shape repaints on hover, so the rubber band being drawn follows the
    // pointer.
    if (!m_complete && item)
        item->update();
}

void BCodeROIBase::setRoiState(int state)
{
    m_roiState = state;
    // State 1 paints yellow, state 2 blue, and any other value green.
    m_pen.setColor(state == 1 ? Qt::yellow : (state == 2 ? Qt::blue : Qt::green));
}

void BCodeROIBase::setId(const QString &id)
{
    // An empty id is ignored, so the id made in the constructor stays.
    if (!id.isEmpty())
        m_id = id;
}

QString BCodeROIBase::itemText() const
{
    // The item text is "id#shape#geometry", for example "abc123#rect#10,20|110,70".
    const QString text = QStringLiteral("%1#%2#%3").arg(m_id, shapeName(), toText());
    qDebug() << text;
    return text;
}

void BCodeROIBase::applyPenRates()
{
    // Both rates scale the sizes below; with wr 1.5 and hr 1 the font is 42, the handle 24, the
    // tolerance 12 and the rectangle label offset (24,48). Rates of 0 shrink them all to 0.
    const double wr = appRate("penWidthRate");
    const double hr = appRate("penHeighRate");
    const double m = qMax(wr, hr);
    m_fontSize = 28.0 * m;
    m_pointTextOffset = QPoint(truncInt(16 * wr), truncInt(8 * hr));
    m_rectTextOffset = QPoint(truncInt(16 * wr), truncInt(48 * hr));
    m_handleSize = truncInt(16 * m);
    m_handleTolerance = truncInt(8 * m);
    m_pen.setWidthF(5 * m);
    m_textPen.setWidthF(5 * m);
}

// ---- rectangle ----

BCodeROIRect::BCodeROIRect(QObject *parent) : BCodeROIBase(parent) {}

QTransform BCodeROIRect::rotation() const
{
    // Rotates by m_angle about the centre of m_rect, so m_rect itself always stays axis-aligned
    // and the angle is applied on top when painting and hit testing.
    const QPointF c = m_rect.center();
    QTransform t;
    t.translate(c.x(), c.y());
    t.rotate(m_angle);
    t.translate(-c.x(), -c.y());
    return t;
}

QRectF BCodeROIRect::boundingRect() const
{
    return rotation().mapRect(m_rect.normalized());
}

void BCodeROIRect::refreshGeometry()
{
    // The rotation handle sits 36 pixels above the middle of the top edge, in unrotated
    // coordinates.
    m_rotationHandle = QPointF(m_rect.center().x(), m_rect.top() - 36);
    auto outline = std::make_unique<QPainterPath>();
    outline->addRect(m_rect);
    m_outline = std::move(outline);
}

void BCodeROIRect::setOption(const QString &name, const QVariant &value)
{
    if (name.compare(QLatin1String("rotatable"), Qt::CaseInsensitive) == 0) {
        if (value.canConvert<bool>())
            m_rotatable = value.toBool();
        return;
    }
    BCodeROIBase::setOption(name, value);
}

QVariant BCodeROIRect::option(const QString &name) const
{
    if (name.compare(QLatin1String("rotatable"), Qt::CaseInsensitive) == 0)
        return m_rotatable;
    if (name.compare(QLatin1String("bounding"), Qt::CaseInsensitive) == 0)
        return m_rect;
    return BCodeROIBase::option(name);
}

void BCodeROIRect::setRoiState(int state)
{
    BCodeROIBase::setRoiState(state);
    if (state == 2)
        m_rotatable = false;
}

int BCodeROIRect::hitTest(const QPointF &p) const
{
    if (!m_complete)
        return BCodeHit::None;
    // Handles are mapped through the rotation, and a hit is a square box of m_handleTolerance
    // around each one. Corners are tried first, then edge midpoints, then the rotation handle, and
    // only then the outline, so a handle wins over Inside where they overlap.
    const QTransform t = rotation();
    const QRectF &r = m_rect;
    const double cx = r.center().x();
    const double cy = r.center().y();
    const struct
    {
        QPointF at;
        int code;
    } handles[] = {
        {r.topLeft(), BCodeHit::TopLeft},     {r.topRight(), BCodeHit::TopRight},
        {r.bottomLeft(), BCodeHit::BottomLeft}, {r.bottomRight(), BCodeHit::BottomRight},
        {QPointF(r.left(), cy), BCodeHit::Left}, {QPointF(r.right(), cy), BCodeHit::Right},
        {QPointF(cx, r.top()), BCodeHit::Top},  {QPointF(cx, r.bottom()), BCodeHit::Bottom},
    };
    auto near = [&](const QPointF &handle) {
        const QPointF h = t.map(handle);
        return std::abs(p.x() - h.x()) <= m_handleTolerance && std::abs(p.y() - h.y()) <= m_handleTolerance;
    };
    for (const auto &h : handles) {
        if (near(h.at))
            return h.code;
    }
    if (m_rotatable && near(m_rotationHandle))
        return BCodeHit::Rotate;
    if (m_outline && t.map(*m_outline).contains(p))
        return BCodeHit::Inside;
    return BCodeHit::None;
}

void BCodeROIRect::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    m_lastPos = m_currPos = p;
    m_hitIndex = hit;
    if (!m_complete) {
        m_rect = QRectF(p, p);
        m_hoverPos = p;
    }
}

void BCodeROIRect::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    if (!m_complete) {
        m_hoverPos = p;
        if (item)
            item->update();
        return;
    }
    m_currPos = p;
    const QPointF d = m_currPos - m_lastPos;
    // The pointer is mapped back into the unrotated frame so that handles resize m_rect along its
    // own axes even when the rectangle is turned.
    const QTransform back = rotation().inverted();
    const QPointF m = back.map(m_currPos);
    const QPointF mLast = back.map(m_lastPos);
    const QPointF dm = m - mLast;
    m_lastPos = m_currPos;
    QRectF &r = m_rect;
    switch (m_hitIndex) {
    case BCodeHit::TopLeft:
        // Each resize keeps at least 16 pixels between opposite edges; a step that would go below
        // that leaves that edge where it is.
        if (r.right() - m.x() >= 16)
            r.setLeft(m.x());
        if (r.bottom() - m.y() >= 16)
            r.setTop(m.y());
        break;
    case BCodeHit::TopRight:
        if (m.x() - r.left() >= 16)
            r.setRight(m.x());
        if (r.bottom() - m.y() >= 16)
            r.setTop(m.y());
        break;
    case BCodeHit::BottomRight:
        if (m.x() - r.left() >= 16)
            r.setRight(m.x());
        if (m.y() - r.top() >= 16)
            r.setBottom(m.y());
        break;
    case BCodeHit::BottomLeft:
        if (r.right() - m.x() >= 16)
            r.setLeft(m.x());
        if (m.y() - r.top() >= 16)
            r.setBottom(m.y());
        break;
    case BCodeHit::Left:
        if (r.right() - m.x() >= 16)
            r.setLeft(truncInt(qMax(0.0, r.left() + dm.x())));
        break;
    case BCodeHit::Right:
        if (m.x() - r.left() >= 16)
            r.setRight(m.x());
        break;
    case BCodeHit::Top:
        if (r.bottom() - m.y() >= 16)
            r.setTop(truncInt(qMax(0.0, r.top() + dm.y())));
        break;
    case BCodeHit::Bottom:
        if (m.y() - r.top() >= 16)
            r.setBottom(r.bottom() + dm.y());
        break;
    case BCodeHit::Rotate:
        // QLineF::angle counts counter-clockwise from three o'clock, so 90 minus it gives 0 when
        // the pointer is straight above the centre and 90 when it is straight to the right.
        m_angle = normalizeAngle(90.0 - QLineF(r.center(), p).angle());
        break;
    case BCodeHit::Inside: {
        // Moving uses the unrotated screen step d. Each axis is dropped on its own when it would
        // take an edge of m_rect past the item's bounding rect, so the shape can still slide along
        // the other axis.
        const QRectF bounds = item ? item->boundingRect() : QRectF();
        double dx = d.x();
        double dy = d.y();
        if (item) {
            if ((dx > 0 && r.right() + dx > bounds.right()) || (dx < 0 && r.left() + dx < bounds.left()))
                dx = 0;
            if ((dy > 0 && r.bottom() + dy > bounds.bottom()) || (dy < 0 && r.top() + dy < bounds.top()))
                dy = 0;
        }
        r.translate(dx, dy);
        break;
    }
    default:
        break;
    }
    refreshGeometry();
    if (item)
        item->update();
}

void BCodeROIRect::mouseRelease(QGraphicsItem *item, const QPointF &p)
{
    if (!m_complete) {
        m_rect.setBottomRight(p);
        m_rect = m_rect.normalized();
        const QRect whole = m_rect.toRect();
        // The drag becomes a shape only when one side is over 5 pixels and both rounded sides are
        // non-zero: 10 by 3 completes, 10 by 0.3 does not, because its height rounds to 0.
        m_complete = (m_rect.width() > 5 || m_rect.height() > 5) && whole.width() != 0 && whole.height() != 0;
        refreshGeometry();
    }
    m_hitIndex = BCodeHit::None;
    if (item)
        item->update();
}

void BCodeROIRect::paint(QPainter *painter, bool showHandles)
{
    if (!painter)
        return;
    painter->save();
    painter->setTransform(rotation(), true);
    painter->setPen(m_pen);
    painter->setBrush(Qt::NoBrush);
    if (m_complete)
        painter->drawRect(m_rect);
    else
        painter->drawRect(QRectF(m_rect.topLeft(), m_hoverPos));
    if (showHandles) {
        const double tol = m_handleTolerance;
        const double size = m_handleSize;
        auto square = [&](const QPointF &at) {
            // Each handle square starts at tol before the handle point and is size wide; with the
            // default rates tol is half of size, so the square is centred.
            painter->fillRect(QRectF(at.x() - tol, at.y() - tol, size, size), Qt::cyan);
        };
        const QRectF &r = m_rect;
        square(r.topLeft());
        if (m_complete) {
            // Only rotatable rectangles show the stem and circle of the rotation handle; an
            // incomplete one shows only its top-left square.
            if (m_rotatable) {
                painter->drawLine(QPointF(r.center().x(), r.top()),
                                  QPointF(m_rotationHandle.x(), m_rotationHandle.y() + tol));
                painter->drawEllipse(m_rotationHandle, size / 2, size / 2);
            }
            square(r.topRight());
            square(r.bottomRight());
            square(r.bottomLeft());
            square(QPointF(r.left(), r.center().y()));
            square(QPointF(r.right(), r.center().y()));
            square(QPointF(r.center().x(), r.top()));
            square(QPointF(r.center().x(), r.bottom()));
        }
    }
    painter->restore();
}

void BCodeROIRect::paintText(QPainter *painter, const QString &label)
{
    if (!painter)
        return;
    drawLabel(painter, m_fontSize, m_textPen,
              QPoint(truncInt(m_rect.left() + m_rectTextOffset.x()), truncInt(m_rect.top() + m_rectTextOffset.y())),
              label);
}

QString BCodeROIRect::toText() const
{
    QString text = shapePointText(m_rect.topLeft()) + QLatin1Char('|') + shapePointText(m_rect.bottomRight());
    if (m_rotatable) {
        // The text angle runs counter-clockwise; three decimals, trailing zeros dropped.
        static const QRegularExpression trailingZeros(QStringLiteral("(\\.){0,1}0+$"));
        // The text angle is 360 minus m_angle, so m_angle 90 writes "270" and m_angle 45.5 writes
        // "314.5".
        QString angle = QString::number(normalizeAngle(360.0 - m_angle), 'f', 3);
        angle.remove(trailingZeros);
        text += QLatin1Char('|') + angle;
    }
    return text;
}

bool BCodeROIRect::fromText(QGraphicsItem *item, const QVariant &text)
{
    // Reads "l,t|r,b" with an optional third part for the angle; parts after the third are
    // ignored.
    const QStringList parts = text.toString().split(QLatin1Char('|'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return false;
    QPointF first, second;
    if (!parseShapePoint(parts.at(0), &first) || !parseShapePoint(parts.at(1), &second))
        return false;
    // Corners as given, not normalised.
    m_rect = QRectF(first, second);
    if (parts.size() >= 3) {
        // Reverses the conversion in toText, so "10,20|110,70|270" gives the rectangle
        // (10,20)-(110,70) with m_angle 90 and makes it rotatable.
        m_angle = normalizeAngle(360.0 - shapeNumber(parts.at(2)));
        m_rotatable = true;
    } else {
        // Without an angle the rectangle becomes non-rotatable, while m_angle keeps its previous
        // value.
        m_rotatable = false;
    }
    m_complete = true;
    refreshGeometry();
    if (item)
        item->update();
    return true;
}

// ---- point ----

BCodeROIPoint::BCodeROIPoint(QObject *parent) : BCodeROIBase(parent) {}

void BCodeROIPoint::buildCircle()
{
    auto outline = std::make_unique<QPainterPath>();
    // The circle of radius 10 is both the hit area and the ring painted with handles.
    outline->addEllipse(m_point, 10, 10);
    m_outline = std::move(outline);
}

int BCodeROIPoint::hitTest(const QPointF &p) const
{
    return m_complete && m_outline && m_outline->contains(p) ? int(BCodeHit::Inside) : int(BCodeHit::None);
}

void BCodeROIPoint::mousePress(QGraphicsItem *, const QPointF &p, int hit)
{
    m_hitIndex = hit;
    if (!m_complete)
        m_point = p;
}

void BCodeROIPoint::mouseMove(QGraphicsItem *item, const QPointF &p)
{
    // A complete point moves only when its press hit Inside, that is, within its circle.
    if (!m_complete || m_hitIndex != BCodeHit::Inside)
        return;
    m_point = p;
    buildCircle();
    if (item)
        item->update();
}

void BCodeROIPoint::mouseRelease(QGraphicsItem *item, const QPointF &)
{
    if (!m_complete) {
        // The first release completes the point wherever it was pressed, with no minimum drag.
        m_complete = true;
        buildCircle();
        if (item)
            item->update();
    }
    m_hitIndex = BCodeHit::None;
}

void BCodeROIPoint::paint(QPainter *painter, bool showHandles)
{
    // Nothing is drawn until the point is complete; the cross has arms of 4 pixels each way in
    // m_crossPen.
    if (!painter || !m_complete)
        return;
    painter->save();
    painter->setPen(m_crossPen);
    const int x = truncInt(m_point.x());
    const int y = truncInt(m_point.y());
    painter->drawLine(QLine(truncInt(m_point.x() - 4), y, truncInt(m_point.x() + 4), y));
    painter->drawLine(QLine(x, truncInt(m_point.y() - 4), x, truncInt(m_point.y() + 4)));
    if (showHandles) {
        painter->setPen(m_pen);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(m_point, 10, 10);
    }
    painter->restore();
}

void BCodeROIPoint::paintText(QPainter *painter, const QString &label)
{
    if (!painter)
        return;
    drawLabel(painter, m_fontSize, m_textPen,
              QPoint(truncInt(m_point.x() + m_pointTextOffset.x()), truncInt(m_point.y() + m_pointTextOffset.y())),
              label);
}

QString BCodeROIPoint::toText() const
{
    return shapePointText(m_point);
}

bool BCodeROIPoint::fromText(QGraphicsItem *item, const QVariant &text)
{
    QPointF p;
    // Takes the "x,y" form written by toText; the point is complete as soon as it parses.
    if (!parseShapePoint(text.toString(), &p))
        return false;
    m_point = p;
    m_complete = true;
    buildCircle();
    if (item)
        item->update();
    return true;
}
