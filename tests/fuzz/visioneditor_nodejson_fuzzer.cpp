// The condition, branch and loop settings come from the camera as JSON text inside a node's
// values: each reader on one input must never crash, a refused read leaves what it was given
// untouched, and what a read gives is written and read back unchanged.
#include "visioneditor/nodes/WFNodeBranch.h"
#include "visioneditor/nodes/WFNodeCondition.h"
#include "visioneditor/nodes/WFNodeLoop.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    const CompareOp keepCompare{QStringLiteral("k"), {}, {}, {}, {}, {}, {}};
    QList<CompareOp> compares{keepCompare};
    QList<LogicOp> logics;
    if (WFNodeCondition::fromConditionJson(text, compares, logics)) {
        const QString written = WFNodeCondition::toConditionJson(compares, logics);
        QList<CompareOp> c2;
        QList<LogicOp> l2;
        if (!WFNodeCondition::fromConditionJson(written, c2, l2)
            || WFNodeCondition::toConditionJson(c2, l2) != written)
            std::abort();
    } else if (compares.size() != 1 || compares.first().id != QLatin1String("k") || !logics.isEmpty()) {
        std::abort();
    }

    BranchCondition branch{QStringLiteral("k"), QStringLiteral("k")};
    if (WFNodeBranch::fromBranchJson(text, branch)) {
        BranchCondition back;
        if (!WFNodeBranch::fromBranchJson(WFNodeBranch::toBranchJson(branch), back)
            || (!branch.id.isEmpty() && (back.id != branch.id || back.name != branch.name)))
            std::abort();
    } else if (branch.id != QLatin1String("k") || branch.name != QLatin1String("k")) {
        std::abort();
    }

    LoopSetting loop{1, 2, QStringLiteral("k")};
    if (WFNodeLoop::fromLoopJson(text, loop)) {
        LoopSetting back;
        if (!WFNodeLoop::fromLoopJson(WFNodeLoop::toLoopJson(loop), back) || back.counter != loop.counter
            || back.timer != loop.timer || back.condition != loop.condition)
            std::abort();
    } else if (loop.counter != 1 || loop.timer != 2 || loop.condition != QLatin1String("k")) {
        std::abort();
    }
    return 0;
}
