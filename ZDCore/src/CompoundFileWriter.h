#pragma once
// Writes a compound file (the container of .xls workbooks): version 3, 512-byte sectors, one
// stream under the root storage. Streams of any size are kept in regular sectors; the FAT is
// reached through the header's 109 slots and, beyond them, through DIFAT sectors.

#include <QByteArray>
#include <QString>

class QIODevice;

class CompoundFileWriter
{
public:
    // Writes `stream` under `streamName` to `out`; false when a write fails.
    static bool write(QIODevice &out, const QString &streamName, const QByteArray &stream);
};
