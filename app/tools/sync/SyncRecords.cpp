#include "tools/sync/SyncRecords.h"

#include "base/ByteTextFormat.h"

#include <QDebug>

#include <algorithm>

namespace syncrecords {

namespace {

// A device that sends no terminator at all must not grow the held-back tail without bound: past
// this size the tail is handed out as it stands.
constexpr int kMaxTail = 1 << 20;

// The brand-header frame: the brand, two type bytes, the payload length (big-endian).
const QByteArray kBrand = QByteArrayLiteral("QOMRAX");
constexpr int kHeaderSize = 12;
// A header announcing more than this is taken for stray bytes that happen to spell the brand: the
// program's own frame reader never hands out a frame of even a tenth of it.
constexpr quint32 kMaxFramePayload = 1u << 20;
// How much of dropped stray output the log line shows.
constexpr int kLoggedStrayBytes = 64;

// How many bytes at the end of `bytes` (from `from` on) may be the beginning of a brand.
int brandStartAtEnd(const QByteArray &bytes, int from)
{
    for (int k = std::min(int(kBrand.size()) - 1, bytes.size() - from); k > 0; --k)
        if (bytes.endsWith(kBrand.left(k)))
            return k;
    return 0;
}

quint32 bigEndian32(const QByteArray &bytes, int at)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData() + at);
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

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
    QStringList out;
    const QByteArray in = m_pending + message;
    const bool plainEnds = !m_framed && m_terminator.isEmpty();
    // Plain text without a terminator: each message is one record. A record that ended in what
    // could begin a frame header was left open with those bytes held; where it ended is held
    // too, and so is the end of each further message that went on with the header. Once the
    // bytes turn out to be no header, each goes to the record of its own message ("...Q" is a
    // record that ends in Q).
    if (plainEnds && !m_pending.isEmpty())
        m_heldEnds.append(m_pending.size());
    m_pending.clear();
    int pos = 0;
    while (pos < in.size()) {
        if (m_frameLeft > 0) {
            const int n = int(std::min<qint64>(m_frameLeft, in.size() - pos));
            recordBytes(in.mid(pos, n), out);
            pos += n;
            m_frameLeft -= n;
            if (m_frameLeft == 0 && m_terminator.isEmpty())
                endRecord(out);
            continue;
        }
        const int at = in.indexOf(kBrand, pos);
        if (at < 0) {
            const int keep = brandStartAtEnd(in, pos);
            outsideUpTo(in, pos, in.size() - keep, out);
            holdFrom(in, in.size() - keep);
            break;
        }
        outsideUpTo(in, pos, at, out);
        if (in.size() - at < kHeaderSize) {
            holdFrom(in, at);
            break;
        }
        const quint32 length = bigEndian32(in, at + 8);
        if (length > kMaxFramePayload) {
            outsideUpTo(in, at, at + kBrand.size(), out);
            pos = at + kBrand.size();
            continue;
        }
        // A message ended inside the header: the record before it was that message's own.
        if (!m_heldEnds.isEmpty()) {
            m_heldEnds.clear();
            endRecord(out);
        }
        frameStarts();
        pos = at + kHeaderSize;
        m_frameLeft = length;
    }
    // Plain text without a terminator: each message is one record, ended here unless its last
    // bytes may begin a frame header (the next message tells).
    if (!m_framed && m_terminator.isEmpty() && m_pending.isEmpty())
        endRecord(out);
    return out;
}

QStringList Splitter::finish()
{
    QStringList out;
    // A header that never came whole is no frame.
    const QByteArray pending = m_pending;
    m_pending.clear();
    outsideUpTo(pending, 0, pending.size(), out);
    if (m_frameLeft > 0)
        qInfo() << "stored records: the last frame ended" << m_frameLeft << "bytes short";
    m_frameLeft = 0;
    endRecord(out);
    return out;
}

void Splitter::holdFrom(const QByteArray &in, int from)
{
    m_pending = in.mid(from);
    // Message ends among the held bytes move with them.
    for (int &end : m_heldEnds)
        end -= from;
}

void Splitter::outsideUpTo(const QByteArray &in, int from, int to, QStringList &out)
{
    // A held message end among these bytes ends its record there.
    while (!m_heldEnds.isEmpty() && m_heldEnds.first() <= to) {
        const int end = std::max(m_heldEnds.takeFirst(), from);
        outside(in.mid(from, end - from), out);
        endRecord(out);
        from = end;
    }
    outside(in.mid(from, to - from), out);
}

void Splitter::outside(const QByteArray &bytes, QStringList &out)
{
    if (bytes.isEmpty())
        return;
    if (!m_framed) {
        recordBytes(bytes, out);
        return;
    }
    m_dropped += bytes.size();
    qInfo().noquote() << "stored records:" << bytes.size()
                      << "bytes outside any frame dropped:" << quotedBytesForLog(bytes.left(kLoggedStrayBytes));
}

void Splitter::frameStarts()
{
    if (m_framed)
        return;
    m_framed = true;
    // Plain text before the first frame that no terminator ended is stray output too: it must not
    // become the front of the frame's first record.
    if (!m_record.isEmpty()) {
        const QByteArray stray = m_record;
        m_record.clear();
        m_scanFrom = 0;
        QStringList none;
        outside(stray, none);
    }
}

void Splitter::recordBytes(const QByteArray &bytes, QStringList &out)
{
    m_record += bytes;
    if (m_terminator.isEmpty())
        return;
    // Terminators are found from the front, each search behind the one before, as the split
    // finds them: a terminator that can overlap itself ("||") is then cut the same way whatever
    // the messages were. The search goes on where the last one ended, so a long record that
    // arrives in small pieces is read once.
    const int size = m_terminator.size();
    int end = -1;
    for (int at = m_record.indexOf(m_terminator, m_scanFrom); at >= 0; at = m_record.indexOf(m_terminator, at + size))
        end = at + size;
    if (end >= 0) {
        out += split(m_record.left(end));
        m_record.remove(0, end);
        m_scanFrom = 0;
    }
    m_scanFrom = std::max(m_scanFrom, m_record.size() - size + 1);
    // A device that sends no terminator at all must not grow the held-back text without bound.
    if (m_record.size() > kMaxTail)
        endRecord(out);
}

void Splitter::endRecord(QStringList &out)
{
    out += split(m_record);
    m_record.clear();
    m_scanFrom = 0;
}

} // namespace syncrecords
