#pragma once
// The shape codes and names of the annotation regions, one table for the region kit's factory,
// the region store's "shape" names and each region's roiType/shapeName, and the hit codes a
// region's hitTest answers (the region kit picks its cursor by them).

#include <QString>

enum ROIShapeCode {
    ROIShapeNone = 0,
    ROIShapeCircle = 1,
    ROIShapeRect = 2,
    ROIShapeSector = 3, // named, but no region class draws it
    ROIShapeRing = 4,
    ROIShapePolygon = 5,
    ROIShapeLine = 10,
    ROIShapeLines = 11,
    ROIShapePLine = 12,
    ROIShapePoint = 20,
    ROIShapeArc = 30,
};

// "circle", "rect", "ring", "polygon", "line", "lines", "pline", "point", "arc"; "" for a code
// without a region class (the sector included).
QString roiShapeName(int code);
// The code of a name, "sector" included; ROIShapeNone for an unknown name.
int roiShapeCode(const QString &name);

enum ROIHitCode {
    ROIHitNone = -100,
    ROIHitTopLeft = -50,
    ROIHitTopRight = -49,
    ROIHitBottomRight = -48,
    ROIHitBottomLeft = -47,
    ROIHitLeft = -46,   // also the leftmost point of a circle
    ROIHitRight = -45,  // rightmost point of a circle
    ROIHitTop = -44,    // topmost point of a circle
    ROIHitBottom = -43, // lowest point of a circle
    ROIHitRotate = -42,
    ROIHitOuterRadius = -41,
    ROIHitInnerRadius = -40,
    ROIHitArcA1 = -39,
    ROIHitArcA2 = -38,
    ROIHitArcR1 = -37,
    ROIHitArcR2 = -36,
    ROIHitArcW1 = -35,
    ROIHitArcW2 = -34,
    ROIHitMove = -33,
    ROIHitCreate = -1,
    // 0 and above: a polygon vertex; 1, 2, 3: the ends and the border anchor of a line.
};
