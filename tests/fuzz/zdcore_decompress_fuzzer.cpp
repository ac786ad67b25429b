// Fuzz target: in-memory zip archives of any shape must give a result, never a crash or a hang.

#include "ZDZip.h"

#include <QByteArray>
#include <QMap>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

static void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray zip = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    QMap<QString, QByteArray> entries;
    ZDZip::decompressFromMemory(zip, entries);
    // The bounded read of one entry, with a small limit so that oversized entries are hit too.
    QByteArray entry;
    ZDZip::readEntryFromMemory(zip, QStringLiteral("temp.json"), 4096, entry);
    if (!entries.isEmpty())
        ZDZip::readEntryFromMemory(zip, entries.firstKey(), 4096, entry);
    return 0;
}
