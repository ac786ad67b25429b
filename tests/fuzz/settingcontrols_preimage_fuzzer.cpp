// Pre-processing chain values and definitions from a device (a current value, a library cell, a
// Limit): a value is read and described, a definition loaded, in bounded time and memory. Every
// step the parse gives names a method id and a level; the names list never grows past the ids a
// code can name, and the slot count stays within its bound.
#include "settingcontrols/preimage/PreImageMethodTable.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void preFuzzQuiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(preFuzzQuiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 16)
        return 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));

    int number = 0;
    QStringList ids, levels;
    if (parsePreImageValue(text, number, ids, levels) && ids.size() != levels.size())
        std::abort();

    PreImageMethodTable table;
    table.load(text);
    if (table.slotCount() < 0 || table.slotCount() > PreImageMethodTable::kMaxSlots)
        std::abort();
    table.describeValue(text);
    if (table.methodNames().size() > PreImageMethodTable::kMaxNamedMethodId + 1)
        std::abort();
    return 0;
}
