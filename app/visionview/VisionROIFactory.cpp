// The shape name table and the factory of the region classes.
#include "visionview/VisionROIBase.h"
#include "visionview/VisionROICircle.h"
#include "visionview/VisionROILine.h"
#include "visionview/VisionROIPolygon.h"
#include "visionview/VisionROIRectEx.h"

#include <QHash>

int visionShapeCodeOf(const QString &name)
{
    static const QHash<QString, int> codes{
        {QStringLiteral("circle"), ROIShapeCircle},
        {QStringLiteral("rect"), ROIShapeRect},
        {QStringLiteral("sector"), ROIShapeSector},
        {QStringLiteral("ring"), ROIShapeRing},
        {QStringLiteral("polygon"), ROIShapePolygon},
        // Written by the double circle itself: without it a stored double circle would be lost at
        // the next load.
        {QStringLiteral("circle_circle"), ROIShapeCircleCircle},
        {QStringLiteral("line"), ROIShapeLine},
        {QStringLiteral("line_line"), ROIShapeLineLine},
        {QStringLiteral("lines"), ROIShapeLines},
        {QStringLiteral("point_line"), ROIShapePointLine},
        {QStringLiteral("point"), ROIShapePoint},
    };
    return codes.value(name, ROIShapeNone);
}

VisionROIBase *newVisionShape(int code, QObject *parent)
{
    switch (code) {
    case ROIShapeCircle:
        return new VisionROICircle(code, QStringLiteral("circle"), 1, parent);
    case ROIShapeRect:
        return new VisionROIRectEx(code, QStringLiteral("rect"), 1, parent);
    case ROIShapeRing:
        return new VisionROIRing(parent);
    case ROIShapePolygon:
        return new VisionROIPolygon(parent);
    case ROIShapeCircleCircle:
        return new VisionROICircle(code, QStringLiteral("circle_circle"), 2, parent);
    case ROIShapeLine:
        return new VisionROILine(code, QStringLiteral("line"), 1, parent);
    case ROIShapeLineLine:
        return new VisionROILine(code, QStringLiteral("line_line"), 2, parent);
    case ROIShapePointLine:
        return new VisionROIPointLine(parent);
    case ROIShapePoint:
        return new VisionROIPoint(code, QStringLiteral("point"), 1, parent);
    default:
        return nullptr;
    }
}
