#pragma once
// Small numeric and drawing helpers of the vision view: coordinates from camera results and
// stored region texts may be huge or not finite, so conversions to whole pixels saturate.

#include <QLine>
#include <QPainter>
#include <QPointF>

#include <cmath>
#include <limits>

// Truncation toward zero, saturated to int's range; 0 for NaN.
inline int truncatedInt(double v)
{
    if (std::isnan(v))
        return 0;
    return int(qBound<double>(std::numeric_limits<int>::min(), std::trunc(v), std::numeric_limits<int>::max()));
}

// Rounding to the nearest whole number (halves away from zero), saturated like truncatedInt.
inline int roundedInt(double v)
{
    return truncatedInt(v < 0 ? v - 0.5 : v + 0.5);
}

// The cross of points and marks: two lines of half-length 4 on whole pixels.
inline void drawIntegerCross(QPainter *painter, const QPointF &p)
{
    painter->drawLine(QLine(truncatedInt(p.x() - 4), truncatedInt(p.y()), truncatedInt(p.x() + 4), truncatedInt(p.y())));
    painter->drawLine(QLine(truncatedInt(p.x()), truncatedInt(p.y() - 4), truncatedInt(p.x()), truncatedInt(p.y() + 4)));
}
