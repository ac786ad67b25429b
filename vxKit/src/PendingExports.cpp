// The conversions from solutions to workflow documents and from service-unit configurations to
// solutions are not built yet: their exports exist and answer with their failure result.

#include "VxKitInternal.h"
#include "vxKit.h"

extern "C" int vxOldOCrConfigToNewOneCombine(const OldOcrConfigArgs *)
{
    vxkit::printLine(stderr, "vxOldOCrConfigToNewOneCombine: not available in this build");
    return 1;
}
