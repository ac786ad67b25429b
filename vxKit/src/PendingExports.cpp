// The conversion from solutions to workflow documents is not built yet: its export exists and
// answers with its failure result.

#include "VxKitInternal.h"
#include "vxKit.h"

extern "C" int vxParamFromPellarin2AlgNloh(const SolutionConvertArgs *)
{
    vxkit::printLine(stderr, "vxParamFromPellarin2AlgNloh: not available in this build");
    return -1;
}
