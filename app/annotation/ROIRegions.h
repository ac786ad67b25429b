#pragma once
// Making regions by shape code: the region store's graphics files, its copies of the region
// kit's states and, later, the region kit itself.

#include "annotation/ZDGraphicsROIBase.h"

// A new region of the class of code, with that parent; null for a code without a class.
ZDGraphicsROIBase *createROIRegion(int code, QObject *parent = nullptr);
// A copy by the class's copy constructor (same id, not selected, no parent); null only for a
// region of a class this table does not know.
ZDGraphicsROIBase *cloneROIRegion(const ZDGraphicsROIBase &region);
