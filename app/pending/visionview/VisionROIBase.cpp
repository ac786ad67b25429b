/*
 * Static geometry helpers: a rotation about a point, a round trip between a point and "x,y" text,
 * and per-coordinate equality that tolerates rounding.
 */
#include "visionview/VisionROIBase.h"

#include <QLocale>
#include <QStringList>

#include <cmath>

namespace {

bool visionCoordinatesEqual(double a, double b)
{
    // qFuzzyCompare is relative and fails whenever one side is exactly 0, so zero falls back to an
    // absolute tolerance: 0 and 1e-13 match, 0 and 1e-11 do not.
    if (a == 0.0 || b == 0.0)
        return std::fabs(a - b) <= 1e-12;
    return qFuzzyCompare(a, b);
}

QString visionCoordinateText(double v)
{
    return QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QTransform VisionROIBase::rotationTransform(const QPointF &centre, double angle)
{
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotate(angle, Qt::ZAxis);
    t.translate(-centre.x(), -centre.y());
    return t;
}

bool VisionROIBase::pointToString(const QPointF &point, QString &out)
{
    out = visionCoordinateText(point.x()) + QLatin1Char(',') + visionCoordinateText(point.y());
    return true;
}

bool VisionROIBase::pointFromString(const QString &text, QPointF &out)
{
    // Splitting "1,2,3" gives three parts, so that text is rejected.
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return false;
    out.setX(parts.at(0).toDouble());
    out.setY(parts.at(1).toDouble());
    return true;
}

bool VisionROIBase::pointsEqual(const QPointF &a, const QPointF &b)
{
    return visionCoordinatesEqual(a.x(), b.x()) && visionCoordinatesEqual(a.y(), b.y());
}
