/*
 * Converts between the numeric shape codes and the names used in saved region files. The two
 * directions are not symmetric: "sector" has a code, but code 3 has no name.
 */
#include "annotation/ROIShapeCodes.h"

#include <QHash>

// Example: roiShapeName(12) gives "pline"; roiShapeName(3) gives an empty string, so a sector
// cannot be written back under its name.
QString roiShapeName(int code)
{
    switch (code) {
    case ROIShapeCircle: return QStringLiteral("circle");
    case ROIShapeRect: return QStringLiteral("rect");
    case ROIShapeRing: return QStringLiteral("ring");
    case ROIShapePolygon: return QStringLiteral("polygon");
    case ROIShapeLine: return QStringLiteral("line");
    case ROIShapeLines: return QStringLiteral("lines");
    case ROIShapePLine: return QStringLiteral("pline");
    case ROIShapePoint: return QStringLiteral("point");
    case ROIShapeArc: return QStringLiteral("arc");
    default: return QString();
    }
}

int roiShapeCode(const QString &name)
{
    // Built once on the first call, as a function-local static, and then only read.
    static const QHash<QString, int> codes = {
        {QStringLiteral("circle"), ROIShapeCircle}, {QStringLiteral("rect"), ROIShapeRect},
        {QStringLiteral("sector"), ROIShapeSector}, {QStringLiteral("ring"), ROIShapeRing},
        {QStringLiteral("polygon"), ROIShapePolygon}, {QStringLiteral("line"), ROIShapeLine},
        {QStringLiteral("lines"), ROIShapeLines},   {QStringLiteral("pline"), ROIShapePLine},
        {QStringLiteral("point"), ROIShapePoint},   {QStringLiteral("arc"), ROIShapeArc},
    };
    // The lookup is exact and case-sensitive, so "Circle" or " circle" gives ROIShapeNone (0).
    return codes.value(name, ROIShapeNone);
}
