// Solution documents come from the camera: every reader of workflows and node lists on one input,
// which must never crash, hang or recurse without bound, and a refused read leaves its list as
// it was. A seed may stand for a document nested 10^6 levels deep (DeepXmlSeed.h).
#include "DeepXmlSeed.h"
#include "vision/ZDSolutionDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QString text = QString::fromUtf8(fuzzdepth::expand(data, size));

    QVector<WorkflowInfo> workflows(1);
    if (!ZDWorkflows_FromXml(text, workflows) && workflows.size() != 1)
        std::abort();
    for (bool withParams : {false, true}) {
        QVector<WorkflowNodeEntry> entries(1);
        if (!ZDWorkflow_GetNodes(text, entries, withParams) && entries.size() != 1)
            std::abort();
        entries.resize(1);
        if (!ZDNodes_FromXml(text, entries, QStringLiteral("p"), withParams) && entries.size() != 1)
            std::abort();
    }
    return 0;
}
