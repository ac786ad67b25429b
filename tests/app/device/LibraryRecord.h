#pragma once
// Configuration library records for the tests, written byte by byte from the record layout (not
// through ConfigLib), as upper-case hex.

#include <QByteArray>

namespace devtest {

inline QByteArray le16(int v) { return QByteArray(1, char(v & 0xff)) + char((v >> 8) & 0xff); }

// group or task below 0 writes '9' '9'; lengthDelta falsifies the data length field.
inline QByteArray libraryRecord(int index, int retry, char enable, const QByteArray &name, int group, int task,
                                const QByteArray &text, int lengthDelta = 0)
{
    QByteArray b = le16(index);
    b += char(retry);
    b += enable;
    b += name + QByteArray(32 - name.size(), '\0');
    const quint32 n = quint32(text.size() + lengthDelta);
    for (int i = 0; i < 4; ++i)
        b += char((n >> (8 * i)) & 0xff);
    b += group < 0 ? QByteArray("99") : le16(group);
    b += task < 0 ? QByteArray("99") : le16(task);
    b += "9999";
    b += text;
    return b.toHex().toUpper();
}

} // namespace devtest
