// Image read-back replies: their image bytes may hold ';' 0x03, so their size comes from the
// eight-digit hexadecimal length that follows a command-specific size part.

#include "ZDDataStreamCodec.h"
#include "ZDDataStreamInternal.h"

#include <climits>

namespace {

constexpr int kLengthDigits = 8;
// How far a unit letter ('W', 'H', 'N') may lie after the text before it.
constexpr int kMaxUnitDistance = 8;

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads eight hexadecimal digits at `pos`; false when they are not all there or not all digits.
bool readHexLength(const QByteArray &reply, qint64 pos, quint32 &value)
{
    if (pos < 0 || qint64(reply.size()) < pos + kLengthDigits)
        return false;
    quint32 v = 0;
    for (int i = 0; i < kLengthDigits; ++i) {
        const int digit = hexDigit(reply[int(pos) + i]);
        if (digit < 0)
            return false;
        v = (v << 4) | quint32(digit);
    }
    value = v;
    return true;
}

// Offset of `c` in reply[from, from + kMaxUnitDistance], or -1: a letter further out is refused anyway.
int findNear(const QByteArray &reply, char c, int from)
{
    const int limit = qMin(reply.size(), from + kMaxUnitDistance + 1);
    for (int i = from; i < limit; ++i)
        if (reply[i] == c)
            return i;
    return -1;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Matches -?\d+[Ww]-?\d+[Hh] at `pos`; returns the offset just past it, or -1.
int matchSizePair(const QByteArray &text, int pos)
{
    for (const char unit : {'W', 'H'}) {
        if (pos < text.size() && text[pos] == '-')
            ++pos;
        const int digitsAt = pos;
        while (pos < text.size() && isDigit(text[pos]))
            ++pos;
        if (pos == digitsAt || pos >= text.size() || (text[pos] & ~0x20) != unit)
            return -1;
        ++pos;
    }
    return pos;
}

// Matches a size group (four size pairs separated by '|') at `pos`; returns the end, or -1.
int matchSizeGroup(const QByteArray &text, int pos)
{
    for (int pair = 0; pair < 4; ++pair) {
        if (pair > 0) {
            if (pos >= text.size() || text[pos] != '|')
                return -1;
            ++pos;
        }
        pos = matchSizePair(text, pos);
        if (pos < 0)
            return -1;
    }
    return pos;
}

int toIntPosition(qint64 pos)
{
    return (pos < 0 || pos > INT_MAX) ? -1 : int(pos);
}

} // namespace

bool FindImageSizeGroups(const QByteArray &reply, QList<QPair<int, QString>> &found, int count)
{
    if (count < 1)
        return false;
    int from = 0;
    for (int n = 0; n < count; ++n) {
        // Leftmost match from `from`, as a regular expression search would find it; only a
        // digit or '-' can start a group.
        int start = -1;
        int end = -1;
        for (int i = from; i < reply.size(); ++i) {
            if (!isDigit(reply[i]) && reply[i] != '-')
                continue;
            // A digit after a digit or '-' that already failed as a start fails the same way:
            // skipping it keeps the search linear on long runs of digits.
            if (i > from && isDigit(reply[i]) && (isDigit(reply[i - 1]) || reply[i - 1] == '-'))
                continue;
            end = matchSizeGroup(reply, i);
            if (end >= 0) {
                start = i;
                break;
            }
        }
        if (start < 0)
            return false;
        found.append({start, QString::fromLatin1(reply.constData() + start, end - start)});
        from = end;
    }
    return true;
}

int GetDataStreamExtendLenPos(const QByteArray &reply, const QByteArray &code, const QByteArray &parameter)
{
    const QByteArray echo = code + parameter;
    const int echoAt = reply.indexOf(echo);
    if (echoAt < 0)
        return -1;
    qint64 p = qint64(echoAt) + echo.size();

    const bool twoOrThree = parameter.contains("2T") || parameter.contains("3T");
    if (code == "IMGBGT") {
        const int w = findNear(reply, 'W', int(p));
        if (w < 0)
            return -1;
        const int h = findNear(reply, 'H', w);
        if (h < 0)
            return -1;
        p = h + 1;
    } else if ((code == "IMGGET" && parameter.contains("2T")) || (code == "IMGTGT" && twoOrThree)) {
        QList<QPair<int, QString>> groups;
        if (!FindImageSizeGroups(reply, groups, 1))
            return -1;
        p = groups.last().first + groups.last().second.size();
    } else if (code == "IMGTGT" && (parameter.contains("4T") || parameter.contains("5T"))) {
        const int n = findNear(reply, 'N', int(p));
        if (n < 0)
            return -1;
        bool ok = false;
        const int count = reply.mid(int(p), n - int(p)).toInt(&ok);
        if (!ok || count < 1)
            return -1;
        QList<QPair<int, QString>> groups;
        if (!FindImageSizeGroups(reply, groups, count))
            return -1;
        p = groups.last().first + groups.last().second.size();
    } else if (code == "IMGJGT") {
        quint32 blockSize = 0;
        if (!readHexLength(reply, p, blockSize))
            return -1;
        // The block size comes from the device: add in 64 bits.
        const qint64 blockEnd = p + kLengthDigits + blockSize;
        if (qint64(reply.size()) < blockEnd)
            return -1;
        p = blockEnd;
    }

    qCDebug(lcDataStreamCodec) << "***DataStream*** [7E01] GetDataStreamExtendLenPos:" << p
                               << reply.left(int(qMin<qint64>(p + 16, reply.size())));
    return toIntPosition(p);
}

int GetDataStreamExtendFrameSize(const QByteArray &reply, const QByteArray &code, const QByteArray &parameter)
{
    const int p = GetDataStreamExtendLenPos(reply, code, parameter);
    quint32 imageSize = 0;
    if (p < 0 || !readHexLength(reply, p, imageSize))
        return -1;
    // Eight digits, the image and the three end bytes; the length comes from the device.
    return toIntPosition(qint64(p) + imageSize + 11);
}

bool ZDGetDataStreamExtendData(const QByteArray &reply, const QByteArray &code, const QByteArray &parameter,
                               QByteArray &sizePart, QByteArray &image)
{
    const int p = GetDataStreamExtendLenPos(reply, code, parameter);
    if (p < 0 || reply.size() < qint64(p) + kLengthDigits)
        return false;
    // The size part starts after the echo of code and parameter: a short parameter such as "0"
    // may also occur earlier, in the reply header.
    // Size groups are searched from the start of the reply, so the length field may even lie
    // before the echo's end: the size part is empty then.
    const int echoEnd = reply.indexOf(code + parameter) + code.size() + parameter.size();
    sizePart = p > echoEnd ? reply.mid(echoEnd, p - echoEnd) : QByteArray();
    quint32 imageSize = 0;
    if (!readHexLength(reply, p, imageSize))
        return false;
    const qint64 imageEnd = qint64(p) + kLengthDigits + imageSize;
    if (imageEnd < reply.size()) {
        image = reply.mid(p + kLengthDigits, int(imageSize));
        return true;
    }
    qCWarning(lcDataStreamCodec) << "***DataStream*** [!ERR] ZDGetDataStreamExtendData fail!" << p + kLengthDigits
                                 << imageSize << reply.size() << qint64(imageSize) - reply.size();
    return false;
}
