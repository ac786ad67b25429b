// Building, classifying, validating and cutting device frames.

#include "ZDDataStreamCodec.h"
#include "ZDDataStreamInternal.h"

#include <climits>
#include <cstring>

Q_LOGGING_CATEGORY(lcDataStreamCodec, "zd.devicekit.codec")

namespace {

// kHeaderSize covers the two marker bytes plus either "0000" for 7E01 or the four-byte length for
// the other kinds.
constexpr char kEnd[] = ";\x03";
constexpr char k7E01Reply[] = "\x02\x01"
                              "0000";
constexpr int kHeaderSize = 6;
// Fuzz builds go on past a wrong checksum, so that the frame behind it is reached too.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kChecksumsRefuse = false;
#else
constexpr bool kChecksumsRefuse = true;
#endif
// A length-prefixed header whose end lies this far out and beyond the received bytes is garbage.
constexpr qint64 kGarbageEnd = 0xFFFFFF;

// The caller must ensure four bytes exist at pos. Bytes 10 00 00 00 read as 16.
quint32 readU32LE(const QByteArray &buffer, qint64 pos)
{
    const auto *p = reinterpret_cast<const uchar *>(buffer.constData() + pos);
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

QByteArray u32LE(quint32 v)
{
    QByteArray out(4, '\0');
    for (int i = 0; i < 4; ++i)
        out[i] = char((v >> (8 * i)) & 0xFF);
    return out;
}

bool endsWithEnd(const QByteArray &frame)
{
    return frame.endsWith(QByteArray::fromRawData(kEnd, 2));
}

// The reply marker of a frame kind: 02 01 "0000", or 02 07 / 02 08 / 02 09.
QByteArray replyMarker(EDataProtocol protocol)
{
    switch (protocol) {
    case Protocol_7E01:
        return QByteArray(k7E01Reply, 6);
    case Protocol_7E07:
    case Protocol_7E08:
    case Protocol_7E09:
        // The enum value of these kinds is cast straight to the frame's second byte, and
        // SplitDataStream casts that byte back.
        return QByteArray("\x02") + char(protocol);
    default:
        return QByteArray();
    }
}

int toIntPosition(qint64 pos)
{
    return (pos < 0 || pos > INT_MAX) ? -1 : int(pos);
}

} // namespace

quint16 DataStreamCrc16(const char *data, qsizetype size)
{
    // These are the CRC-16/X-25 parameters: initial value 0xFFFF, the reflected polynomial 0x8408,
    // and an inverted result.
    quint16 crc = 0xFFFF;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= uchar(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0x8408) : quint16(crc >> 1);
    }
    return quint16(~crc);
}

// Raw commands pass unchanged. For the framed kinds a trailing ';' is dropped before ";\x03" is
// added. For 7E07 the length field counts the text plus the end marker: "#DEVVER" gives 7E 07 09
// 00 00 00 "#DEVVER;\x03". Any other kind returns the text with only its marker added.
QByteArray ZDMakeDataStreamCmd(const QByteArray &command, EDataProtocol protocol, bool prefix)
{
    if (protocol == Protocol_Raw)
        return command;
    QByteArray text = command;
    if (prefix && !text.startsWith('@') && !text.startsWith('#'))
        text.prepend('#');
    if (protocol == Protocol_7E01) {
        if (text.endsWith(';'))
            text.chop(1);
        return QByteArray("\x7E\x01"
                          "0000")
            + text + QByteArray(kEnd, 2);
    }
    if (protocol == Protocol_7E07) {
        if (text.endsWith(';'))
            text.chop(1);
        return QByteArray("\x7E\x07") + u32LE(quint32(text.size() + 2)) + text + QByteArray(kEnd, 2);
    }
    return text;
}

EDataResult ZDParseDataStreamResult(const QByteArray &data, QByteArray &value, EDataProtocol)
{
    // value always loses its last byte when data is non-empty, whatever the status, and stays
    // empty for empty data.
    value = data;
    if (data.isEmpty())
        return DataResult_NAK;
    EDataResult result = DataResult_NAK;
    switch (data.back()) {
    case 0x06:
        result = DataResult_ACK;
        break;
    case 0x05:
        result = DataResult_ENQ;
        break;
    default:
        break;
    }
    value.chop(1);
    return result;
}

bool ZDCheckDataACK(const QByteArray &data)
{
    return !data.isEmpty() && data.back() == 0x06;
}

EDataProtocol GetDataStreamProtocol(const QByteArray &frame)
{
    // The frame needs ten bytes or more, with the end marker as its last two. Kind 7E08 is
    // recognised only with the 02 lead byte.
    if (frame.size() <= 9 || !endsWithEnd(frame))
        return Protocol_Raw;
    const uchar b0 = uchar(frame[0]);
    const uchar b1 = uchar(frame[1]);
    if ((b0 == 0x7E && b1 == 0x01) || frame.startsWith(QByteArray(k7E01Reply, 6)))
        return Protocol_7E01;
    if ((b0 == 0x7E || b0 == 0x02) && b1 == 0x07)
        return Protocol_7E07;
    if (b0 == 0x02 && b1 == 0x08)
        return Protocol_7E08;
    if ((b0 == 0x7E || b0 == 0x02) && b1 == 0x09)
        return Protocol_7E09;
    return Protocol_Raw;
}

bool AppendDataStreamCrc(QByteArray &frame, bool crc)
{
    const EDataProtocol protocol = GetDataStreamProtocol(frame);
    if (protocol == Protocol_Raw || !HasDataStreamEnd(frame))
        return false;
    // The checksum covers everything after the header and is appended low byte first. 7E01 frames
    // get none but still return true.
    if (crc && protocol != Protocol_7E01) {
        const quint16 sum = DataStreamCrc16(frame.constData() + kHeaderSize, frame.size() - kHeaderSize);
        frame.append(char(sum & 0xFF));
        frame.append(char(sum >> 8));
    }
    return true;
}

bool CheckDataStreamCrc(QByteArray &frame, bool crc)
{
    if (crc) {
        if (frame.size() < kHeaderSize + 2)
            return false;
        const quint16 sum = DataStreamCrc16(frame.constData() + kHeaderSize, frame.size() - kHeaderSize - 2);
        const auto *tail = reinterpret_cast<const uchar *>(frame.constData() + frame.size() - 2);
        if (kChecksumsRefuse && sum != quint16(tail[0] | (tail[1] << 8)))
            return false;
        // Removing the checksum puts ";\x03" back at the end, which the protocol test below needs.
        frame.chop(2);
    }
    return GetDataStreamProtocol(frame) != Protocol_Raw && HasDataStreamEnd(frame);
}

int GetCmdResponsePos(const QByteArray &buffer, EDataProtocol protocol, const QStringList &codes)
{
    const QByteArray marker = replyMarker(protocol);
    if (marker.isEmpty())
        return -1;
    int from = 0;
    for (;;) {
        const int p = buffer.indexOf(marker, from);
        if (p < 0)
            return -1;
        if (codes.isEmpty())
            return p;
        // The code is read six bytes from offset 7, after the six header bytes and the '@' or '#'
        // marker, so 13 bytes are needed. A marker whose code is not listed is skipped.
        if (qint64(buffer.size()) >= qint64(p) + 13
            && codes.contains(QString::fromLatin1(buffer.constData() + p + 7, 6)))
            return p;
        from = p + marker.size();
    }
}

int GetDataStreamFrameSize(EDataProtocol protocol, const QByteArray &buffer, bool crc)
{
    if (protocol != Protocol_7E07 && protocol != Protocol_7E08 && protocol != Protocol_7E09)
        return -1;
    const int p = buffer.indexOf(replyMarker(protocol));
    if (p < 0 || buffer.size() < qint64(p) + kHeaderSize)
        return -1;
    // The length comes from the device: add in 64 bits so a huge value cannot wrap into a position.
    return toIntPosition(qint64(p) + readU32LE(buffer, p + 2) + kHeaderSize + (crc ? 2 : 0));
}

bool SplitDataStream(const QByteArray &buffer, QByteArray &prefix, QByteArray &frame, QByteArray &rest)
{
    const qint64 size = buffer.size();
    const char *data = buffer.constData();

    // The earliest of the four markers, found in one pass over the buffer.
    qint64 start = -1;
    EDataProtocol kind = Protocol_Raw;
    for (qint64 i = 0; i + 1 < size;) {
        // Searching one byte short of the end guarantees that the byte after a hit exists.
        const void *hit = std::memchr(data + i, 0x02, size_t(size - i - 1));
        if (!hit)
            break;
        const qint64 p = static_cast<const char *>(hit) - data;
        const uchar next = uchar(data[p + 1]);
        if (next == 0x07 || next == 0x08 || next == 0x09) {
            start = p;
            kind = EDataProtocol(next);
            break;
        }
        if (next == 0x01 && p + 6 <= size && std::memcmp(data + p, k7E01Reply, 6) == 0) {
            start = p;
            kind = Protocol_7E01;
            break;
        }
        i = p + 1;
    }
    if (start < 0)
        return false;

    qint64 end = -1;
    if (kind == Protocol_7E01) {
        // Kind 1 carries no length: it ends at the last end marker after its start.
        const int last = buffer.lastIndexOf(QByteArray::fromRawData(kEnd, 2));
        if (last <= start)
            return false;
        end = qint64(last) + 2;
    } else {
        if (size < start + kHeaderSize)
            return false;
        // The length counts everything after the header, which for frames from ZDMakeDataStreamCmd
        // is the text plus ";\x03".
        end = start + kHeaderSize + qint64(readU32LE(buffer, start + 2));
    }

    if (size >= end) {
        prefix = buffer.left(int(start));
        frame = buffer.mid(int(start), int(end - start));
        rest = buffer.mid(int(end));
        return true;
    }
    // frame and rest are not written in this case.
    if (end >= kGarbageEnd) {
        // No device sends a frame this long: pass the bytes up to the header's end on as plain data.
        prefix = buffer.left(int(start + kHeaderSize));
        return true;
    }
    // The frame is not complete yet, so false is returned and more bytes are needed.
    return false;
}

bool HasDataStreamEnd(const QByteArray &buffer)
{
    // The marker may stand anywhere in the buffer, not only at its end.
    return buffer.contains(QByteArray::fromRawData(kEnd, 2));
}
