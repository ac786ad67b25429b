// The vision result marks and their registration before main. This unit is linked as an object
// (not from an archive), so its static registrations always run.
#include "visionview/ZDVisionMarks.h"

#include "base/JsonHelpers.h"

#include <QPainter>

// Each key is the element "type" under which the mark factory creates the class; these run during
// static initialisation.
ZD_REGISTER_MARK("circle", ZDMarkCircle);
ZD_REGISTER_MARK("vxkit_text", ZDMarkTextEx);
ZD_REGISTER_MARK("lines", ZDMarkLines);
ZD_REGISTER_MARK("line", ZDMarkLine);
ZD_REGISTER_MARK("points", ZDMarkPoints);
ZD_REGISTER_MARK("point", ZDMarkPoint);
ZD_REGISTER_MARK("polygon", ZDMarkPolygon);
ZD_REGISTER_MARK("rect", ZDMarkRect);
ZD_REGISTER_MARK("judgment", ZDMarkJudgment);

namespace {
const QString kPoints = QStringLiteral("points");
constexpr double kBannerWidth = 180;
constexpr double kBannerHeight = 150;
constexpr double kBannerSlant = 20;
} // namespace

// Refused unless there is exactly one point and a "radius" number; no mark here uses the rect
// argument.
bool ZDMarkCircle::readGeometry(const QRectF &, const QJsonObject &element)
{
    QVector<QPointF> points;
    double radius = 0;
    if (!readPoints(element, kPoints, points) || points.size() != 1
        || !jsonDouble(element, QStringLiteral("radius"), &radius))
        return false;
    m_centre = points.first();
    m_radius = radius;
    return true;
}

void ZDMarkCircle::draw(QPainter *painter)
{
    drawCircleWithCross(painter, m_centre, m_radius);
    drawLabel(painter, m_centre, m_id);
}

// Any positive number of points is accepted; only the first is used, as the label position.
bool ZDMarkTextEx::readGeometry(const QRectF &, const QJsonObject &element)
{
    QVector<QPointF> points;
    if (!readPoints(element, kPoints, points))
        return false;
    m_points = points;
    return true;
}

void ZDMarkTextEx::draw(QPainter *painter)
{
    drawLabelAtFirst(painter, m_points, m_id);
}

bool ZDMarkLine::readGeometry(const QRectF &, const QJsonObject &element)
{
    QVector<QPointF> points;
    if (!readPoints(element, kPoints, points) || points.size() != 2)
        return false;
    m_line = QLineF(points.at(0), points.at(1));
    return true;
}

void ZDMarkLine::draw(QPainter *painter)
{
    painter->drawLine(m_line);
    drawLabel(painter, m_line.p1(), m_id);
}

bool ZDMarkLines::readGeometry(const QRectF &, const QJsonObject &element)
{
    QVector<QPointF> points;
    // An odd count is refused, and readPoints yields at least one point, so at least two are
    // needed. Four points make two lines, 0–1 and 2–3; new lines are appended to any already held.
    if (!readPoints(element, kPoints, points) || points.size() % 2 != 0)
        return false;
    for (int i = 0; i + 1 < points.size(); i += 2)
        m_lines.append(QLineF(points.at(i), points.at(i + 1)));
    return true;
}

void ZDMarkLines::draw(QPainter *painter)
{
    painter->drawLines(m_lines);
}

bool ZDMarkPoint::readGeometry(const QRectF &, const QJsonObject &element)
{
    QVector<QPointF> points;
    if (!readPoints(element, kPoints, points) || points.size() != 1)
        return false;
    m_point = points.first();
    return true;
}

void ZDMarkPoint::draw(QPainter *painter)
{
    drawCross(painter, m_point);
    drawLabel(painter, m_point, m_id);
}

bool ZDMarkPoints::readGeometry(const QRectF &, const QJsonObject &element)
{
    QVector<QPointF> points;
    if (!readPoints(element, kPoints, points))
        return false;
    m_points = points;
    return true;
}

void ZDMarkPoints::draw(QPainter *painter)
{
    for (const QPointF &p : qAsConst(m_points))
        drawCross(painter, p);
    drawLabelAtFirst(painter, m_points, m_id);
}

bool ZDMarkPolygon::readGeometry(const QRectF &, const QJsonObject &element)
{
    QVector<QPointF> points;
    if (!readPoints(element, kPoints, points))
        return false;
    // Appended to whatever an earlier accepted element left in the polygon, so draw always has a
    // first point for the label.
    m_polygon += QPolygonF(points);
    return true;
}

void ZDMarkPolygon::draw(QPainter *painter)
{
    painter->drawPolygon(m_polygon, Qt::OddEvenFill);
    if (!m_polygon.isEmpty())
        drawLabel(painter, m_polygon.first(), m_id);
}

bool ZDMarkRect::readGeometry(const QRectF &, const QJsonObject &element)
{
    QVector<QPointF> points;
    if (!readPoints(element, kPoints, points) || points.size() != 2)
        return false;
    // The two points are taken as top-left and bottom-right, in that order.
    m_rect = QRectF(points.at(0), points.at(1));
    // The rectangle's label is its id, like every other labelled mark.
    m_rectText = m_id;
    return true;
}

void ZDMarkRect::draw(QPainter *painter)
{
    painter->drawRect(m_rect);
    drawLabelInRect(painter, m_rect, m_rectText, Qt::AlignLeft | Qt::AlignTop);
}

// ---- verdict

void ZDMarkJudgment::setData(const QRectF &rect, const QVariant &data)
{
    // Unlike the element marks, the data is a verdict number rather than JSON, and no style is
    // read.
    if (!data.canConvert<QByteArray>())
        return;
    bool isNumber = false;
    // Only text parsing as the decimal 2 means OK: "2" gives OK, "1" or "abc" give NG.
    const int verdict = data.toByteArray().toInt(&isNumber, 10);
    m_ok = isNumber && verdict == 2;
    m_imageRect = rect;
    // A 180 by 150 box at the image's top-left, with the bottom-right corner pulled 20 left for a
    // slanted edge; for an image at (0,0) the corners are (0,0), (180,0), (160,150), (0,150).
    m_bannerRect = QRectF(rect.topLeft(), QSizeF(kBannerWidth, kBannerHeight));
    m_banner.clear();
    m_banner << m_bannerRect.topLeft() << m_bannerRect.topRight()
             << m_bannerRect.bottomRight() - QPointF(kBannerSlant, 0) << m_bannerRect.bottomLeft();
    ZDMarkBase::setData(rect, data);
}

void ZDMarkJudgment::paint(QPainter *painter)
{
    if (!painter || !m_updated)
        return;
    painter->save();
    // Green for OK, red for NG, both at alpha 162, so the image shows through frame and banner.
    const QColor verdict = m_ok ? QColor(0, 255, 0, 162) : QColor(255, 0, 0, 162);
    QPen pen = painter->pen();
    pen.setWidth(5);
    pen.setColor(verdict);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(m_imageRect);
    // The banner is filled without an outline, then the verdict is written in white, 48 point
    // bold, centred in its box.
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(verdict, Qt::SolidPattern));
    painter->drawPolygon(m_banner);
    QFont font = painter->font();
    font.setPointSize(48);
    font.setWeight(75);
    painter->setFont(font);
    painter->setPen(Qt::white);
    painter->drawText(m_bannerRect, Qt::AlignCenter, m_ok ? QStringLiteral("OK") : QStringLiteral("NG"));
    painter->restore();
}
