/*
 * Maps a shape code to a new region object and copies an existing region by the class its code
 * names. Both switches cover the same nine drawable codes; the sector code and any unknown code
 * give null. Cloning goes through the concrete class's copy constructor, so each class's own copy
 * rules decide what the copy keeps.
 */
#include "annotation/ROIRegions.h"

#include "annotation/ZDGraphicsROIArc.h"
#include "annotation/ZDGraphicsROICircle.h"
#include "annotation/ZDGraphicsROILine.h"
#include "annotation/ZDGraphicsROILines.h"
#include "annotation/ZDGraphicsROIPoint.h"
#include "annotation/ZDGraphicsROIPolygon.h"
#include "annotation/ZDGraphicsROIRect.h"

ZDGraphicsROIBase *createROIRegion(int code, QObject *parent)
{
    switch (code) {
    case ROIShapeCircle: return new ZDGraphicsROICircle(parent);
    case ROIShapeRect: return new ZDGraphicsROIRect(parent);
    case ROIShapeRing: return new ZDGraphicsROIRing(parent);
    case ROIShapePolygon: return new ZDGraphicsROIPolygon(parent);
    case ROIShapeLine: return new ZDGraphicsROILine(parent);
    case ROIShapeLines: return new ZDGraphicsROILines(parent);
    case ROIShapePLine: return new ZDGraphicsROIPLine(parent);
    case ROIShapePoint: return new ZDGraphicsROIPoint(parent);
    case ROIShapeArc: return new ZDGraphicsROIArc(parent);
    default: return nullptr;
    }
}

namespace {
// The static_cast is correct only because the switch below picks T from the region's own roiType,
// so T must be the class that reports that code.
template <class T>
ZDGraphicsROIBase *cloneAs(const ZDGraphicsROIBase &region)
{
    return new T(static_cast<const T &>(region));
}
} // namespace

// Example: a region whose roiType() is ROIShapeArc is copied as a ZDGraphicsROIArc. The caller
// owns the returned object.
ZDGraphicsROIBase *cloneROIRegion(const ZDGraphicsROIBase &region)
{
    switch (region.roiType()) {
    case ROIShapeCircle: return cloneAs<ZDGraphicsROICircle>(region);
    case ROIShapeRect: return cloneAs<ZDGraphicsROIRect>(region);
    case ROIShapeRing: return cloneAs<ZDGraphicsROIRing>(region);
    case ROIShapePolygon: return cloneAs<ZDGraphicsROIPolygon>(region);
    case ROIShapeLine: return cloneAs<ZDGraphicsROILine>(region);
    case ROIShapeLines: return cloneAs<ZDGraphicsROILines>(region);
    case ROIShapePLine: return cloneAs<ZDGraphicsROIPLine>(region);
    case ROIShapePoint: return cloneAs<ZDGraphicsROIPoint>(region);
    case ROIShapeArc: return cloneAs<ZDGraphicsROIArc>(region);
    default: return nullptr;
    }
}
