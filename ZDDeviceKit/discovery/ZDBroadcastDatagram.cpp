/*
 * Builds discovery request datagrams and reads replies. makeRequest lays out the 12-byte header
 * and copies the payload, and makeSearch wraps the answer-port item. parseReply checks the header
 * before handing the text to parseKeyValues, which fills the device information map.
 */
#include "discovery/ZDBroadcastDatagram.h"

#include <QtEndian>

#include <cstring>

namespace zdkit {

namespace ZDBroadcastDatagram {

namespace {

constexpr char kMagic[] = "QOMRAX";
// The literal holds 7 chars with its terminator; only the first 6 go on the wire and are compared.
constexpr int kMagicSize = 6;

bool magicMatches(const char *data)
{
    for (int i = 0; i < kMagicSize; ++i) {
        char c = data[i];
        // Lower-case letters are folded before comparing, so a reply headed "qomrax" is accepted.
        // The magic is all upper case, so folding the received side alone is enough.
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != kMagic[i])
            return false;
    }
    return true;
}

} // namespace

QByteArray makeRequest(quint8 command, const QByteArray &payload, quint8 version)
{
    if (payload.size() > kMaxRequestPayload)
        return QByteArray();
    // Qt::Uninitialized is safe here because every byte is then written: magic at 0..5, version at
    // 6, command at 7, length at 8..11 and payload from 12.
    QByteArray datagram(kHeaderSize + payload.size(), Qt::Uninitialized);
    char *p = datagram.data();
    std::memcpy(p, kMagic, kMagicSize);
    p[6] = char(version);
    p[7] = char(command);
    qToBigEndian<quint32>(quint32(payload.size()), p + 8);
    if (!payload.isEmpty())
        std::memcpy(p + kHeaderSize, payload.constData(), size_t(payload.size()));
    return datagram;
}

QByteArray makeSearch(int answerPort)
{
    // Example: port 36511 gives the payload "Answer Port=36511;" of 18 bytes, and so a 30-byte
    // datagram.
    return makeRequest(Search, QByteArrayLiteral("Answer Port=") + QByteArray::number(answerPort) + ';');
}

bool parseReply(const char *data, qint64 length, Reply *out)
{
    if (!data || length < kHeaderSize || !magicMatches(data))
        return false;
    // The length is read as an unsigned 32-bit value and widened, so a huge declared length cannot
    // turn negative when compared with the bytes received.
    const quint64 payloadLength = qFromBigEndian<quint32>(data + 8);
    // The declared payload may be shorter than what arrived; bytes past the declared length are
    // ignored.
    if (payloadLength < quint64(kMinReplyPayload) || payloadLength > quint64(length - kHeaderSize))
        return false;
    // Devices write their texts in UTF-8.
    const QString text = QString::fromUtf8(data + kHeaderSize, int(payloadLength));
    Reply reply;
    if (!parseKeyValues(text, reply.items))
        return false;
    reply.version = quint8(data[6]);
    reply.command = quint8(data[7]);
    *out = std::move(reply);
    return true;
}

bool parseKeyValues(const QString &text, ZDDeviceInfoMap &map)
{
    const QStringList parts = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0 || part.indexOf(QLatin1Char('='), eq + 1) >= 0)
            continue;
        map.insert(part.left(eq), part.mid(eq + 1));
    }
    const QString productCode = QStringLiteral("Product Code");
    if (map.contains(productCode))
        map.insert(QStringLiteral("PRNQRY"), map.value(productCode));
    return !map.isEmpty();
}

} // namespace ZDBroadcastDatagram

} // namespace zdkit
