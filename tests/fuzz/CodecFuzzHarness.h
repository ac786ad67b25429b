#pragma once
// What the frame codec's fuzz targets share: a broken property aborts, so that libFuzzer keeps
// the input, and the codec's own diagnostics are switched off so they do not flood the run.
// Include it in exactly one source file of a fuzz target: it defines LLVMFuzzerInitialize.

#include <QLoggingCategory>

#include <cstdlib>

inline void require(bool condition)
{
    if (!condition)
        std::abort();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("zd.devicekit.codec*=false"));
    return 0;
}
