// The shape name table and the factory of the region classes.
#include "visionview/VisionROIBase.h"
#include "visionview/VisionROICircle.h"
#include "visionview/VisionROILine.h"
#include "visionview/VisionROIPolygon.h"
#include "visionview/VisionROIRectEx.h"

#include <QHash>

// The table is a function-local static, so it is built once on first use.
int visionShapeCodeOf(const QString &name)
{
    static const QHash<QString, int> codes{
        {QStringLiteral("circle"), VisionShapeCircle},
        {QStringLiteral("rect"), VisionShapeRect},
        {QStringLiteral("sector"), VisionShapeSector},
        {QStringLiteral("ring"), VisionShapeRing},
        {QStringLiteral("polygon"), VisionShapePolygon},
        // Written by the double circle itself: without it a stored double circle would be lost at
        // the next load.
        {QStringLiteral("circle_circle"), VisionShapeCircleCircle},
        {QStringLiteral("line"), VisionShapeLine},
        {QStringLiteral("line_line"), VisionShapeLineLine},
        {QStringLiteral("lines"), VisionShapeLines},
        {QStringLiteral("point_line"), VisionShapePointLine},
        {QStringLiteral("point"), VisionShapePoint},
    };
    // Unknown names, including an empty one, give VisionShapeNone.
    return codes.value(name, VisionShapeNone);
}

// Returns a new region parented to parent, or null for any code without a case here, so callers
// must check the result. The name given here is what the shape reports as shapeName.
VisionROIBase *newVisionShape(int code, QObject *parent)
{
    switch (code) {
    case VisionShapeCircle:
        return new VisionROICircle(code, QStringLiteral("circle"), 1, parent);
    case VisionShapeRect:
        return new VisionROIRectEx(code, QStringLiteral("rect"), 1, parent);
    case VisionShapeRing:
        return new VisionROIRing(parent);
    case VisionShapePolygon:
        return new VisionROIPolygon(parent);
    case VisionShapeCircleCircle:
        // Same class as the single circle; the count 2 means creation needs two circles before the
        // shape turns valid.
        return new VisionROICircle(code, QStringLiteral("circle_circle"), 2, parent);
    case VisionShapeLine:
        return new VisionROILine(code, QStringLiteral("line"), 1, parent);
    case VisionShapeLineLine:
        return new VisionROILine(code, QStringLiteral("line_line"), 2, parent);
    case VisionShapePointLine:
        return new VisionROIPointLine(parent);
    case VisionShapePoint:
        return new VisionROIPoint(code, QStringLiteral("point"), 1, parent);
    default:
        return nullptr;
    }
}
