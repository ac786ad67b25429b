#include "tools/sync/SyncRecords.h"

#include "base/ByteTextFormat.h"

namespace syncrecords {

namespace {

// A device that sends no terminator at all must not grow the held-back tail without bound: past
// this size the tail is handed out as it stands.
constexpr int kMaxTail = 1 << 20;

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

} // namespace

Record cutRecord(const QString &text)
{
    const int first = text.indexOf(QLatin1Char(','));
    const int second = first < 0 ? -1 : text.indexOf(QLatin1Char(','), first + 1);
    if (second < 0)
        return {QString(), text};
    return {text.left(second), text.mid(second + 1)};
}

QByteArray decodeTerminator(const QByteArray &hexText)
{
    QByteArray out;
    int high = -1;
    for (char c : hexText) {
        const int digit = hexDigit(c);
        if (digit < 0)
            continue;
        if (high < 0) {
            high = digit;
        } else {
            out.append(char(high * 16 + digit));
            high = -1;
        }
    }
    return out;
}

QByteArray framePayload(const QByteArray &message)
{
    if (message.size() < 12 || !message.startsWith("QOMRAX"))
        return message;
    const auto *p = reinterpret_cast<const uchar *>(message.constData());
    const quint64 length = (quint64(p[8]) << 24) | (quint64(p[9]) << 16) | (quint64(p[10]) << 8) | quint64(p[11]);
    if (length != quint64(message.size()) - 12)
        return message;
    return message.mid(12);
}

QString recordLine(const Record &record, const QString &serialNumber, bool withSerial, bool withTime,
                   const QString &separator)
{
    QString line;
    if (withSerial)
        line += serialNumber + separator;
    if (withTime)
        line += record.time + separator;
    return line + record.data;
}

Splitter::Splitter(QByteArray terminator)
{
    // The terminator counts up to its first NUL byte, as text.
    const int nul = terminator.indexOf('\0');
    m_terminator = nul < 0 ? terminator : terminator.left(nul);
    m_terminatorText = QString::fromUtf8(m_terminator);
    if (m_terminatorText.isEmpty())
        m_terminator.clear();
}

QStringList Splitter::split(const QByteArray &bytes) const
{
    if (bytes.isEmpty())
        return {};
    const QString text = decodeDeviceBytes(bytes, false);
    if (m_terminatorText.isEmpty())
        return text.isEmpty() ? QStringList() : QStringList{text};
    return text.split(m_terminatorText, Qt::SkipEmptyParts, Qt::CaseSensitive);
}

QStringList Splitter::take(const QByteArray &message)
{
    if (m_terminator.isEmpty())
        return split(message);
    QByteArray buffer = m_tail + message;
    const int last = buffer.lastIndexOf(m_terminator);
    if (last < 0) {
        m_tail = buffer;
        if (m_tail.size() <= kMaxTail)
            return {};
        return finish();
    }
    const int end = last + m_terminator.size();
    m_tail = buffer.mid(end);
    buffer.truncate(end);
    return split(buffer);
}

QStringList Splitter::finish()
{
    const QByteArray tail = m_tail;
    m_tail.clear();
    return split(tail);
}

} // namespace syncrecords
