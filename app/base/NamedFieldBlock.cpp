/*
 * Writes and reads records made of a one-byte name length, the name, a four-byte little-endian
 * value length and the value. appendNamedField checks the name before it touches the block.
 * parseNamedFields walks the records with 64-bit positions and checks each length against the
 * block size before it reads.
 */
#include "base/NamedFieldBlock.h"

#include "base/ByteTextFormat.h"

bool appendNamedField(QByteArray &block, const QString &name, const QByteArray &value)
{
    if (name.isEmpty())
        return false;
    const QByteArray nameBytes = name.toUtf8();
    if (nameBytes.size() > 255)
        return false;
    // For example, the name "id" appends 0x02, 'i' and 'd', then the four length bytes.
    block.append(char(quint8(nameBytes.size())));
    block.append(nameBytes);
    block.append(toBytesLE32(value.size()));
    block.append(value);
    return true;
}

bool appendNamedTextField(QByteArray &block, const QString &name, const QString &value)
{
    return appendNamedField(block, name, value.toUtf8());
}

QMap<QString, QByteArray> parseNamedFields(const QByteArray &block)
{
    QMap<QString, QByteArray> fields;
    const qint64 size = block.size();
    qint64 pos = 0;
    while (pos < size) {
        const qint64 nameLength = quint8(block.at(int(pos)));
        if (nameLength == 0)
            break;
        const qint64 namePos = pos + 1;
        const qint64 lengthPos = namePos + nameLength;
        if (lengthPos + 4 > size)
            break;
        // A length with the top bit set becomes negative as qint32 and ends the reading.
        const qint32 valueLength = qint32(readUInt32LE(block.mid(int(lengthPos), 4)));
        if (valueLength < 0)
            break;
        const qint64 valuePos = lengthPos + 4;
        if (valuePos + valueLength > size)
            break;

        QByteArray name = block.mid(int(namePos), int(nameLength));
        // A name padded with zero bytes is cut at the first zero.
        const int zero = name.indexOf('\0');
        if (zero >= 0)
            name.truncate(zero);
        fields.insert(QString::fromUtf8(name), block.mid(int(valuePos), valueLength));
        pos = valuePos + valueLength;
    }
    return fields;
}
