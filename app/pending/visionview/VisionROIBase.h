#pragma once
// Stand-in for the vision region base until the vision regions land: only the geometry helpers
// the annotation regions share with it, under their final names. Points are written in the
// shortest text that reads back to the same double.

#include <QPointF>
#include <QString>
#include <QTransform>

class VisionROIBase
{
public:
    // Rotation by angle degrees about centre (clockwise on screen, y pointing down).
    static QTransform rotationTransform(const QPointF &centre, double angle);
    // "x,y"; always true.
    static bool pointToString(const QPointF &point, QString &out);
    // Exactly two comma-separated parts (a part that is no number reads as 0); otherwise false
    // and out is left alone.
    static bool pointFromString(const QString &text, QPointF &out);
    // Fuzzy equality per coordinate; a coordinate that is exactly 0 compares within 1e-12.
    static bool pointsEqual(const QPointF &a, const QPointF &b);
};
