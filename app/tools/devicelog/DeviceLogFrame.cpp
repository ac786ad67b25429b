#include "tools/devicelog/DeviceLogFrame.h"

namespace {
const char kLogFrameStart[8] = {'Q', 'O', 'M', 'R', 'A', 'X', '\x10', '\x35'};

// Whether buf (shorter than 8 bytes) is the beginning of a frame header.
bool isLogHeaderPrefix(const QByteArray &buf)
{
    for (int i = 0; i < buf.size(); ++i)
        if (buf.at(i) != kLogFrameStart[i])
            return false;
    return true;
}

// A byte past the end counts as 0.
uchar logByteAt(const QByteArray &buf, int i)
{
    return i < buf.size() ? uchar(buf.at(i)) : 0;
}
} // namespace

QList<QByteArray> DeviceLogFrame::feed(const QByteArray &data)
{
    QByteArray buf = m_pending.isEmpty() ? data : m_pending + data;
    m_pending.clear();
    QList<QByteArray> frames;
    int at = 0;
    while (at < buf.size()) {
        const int left = buf.size() - at;
        if (left < 8 && isLogHeaderPrefix(buf.mid(at))) {
            // A header split in its first bytes: keep it for the next piece, and keep what was cut.
            m_pending = buf.mid(at);
            return frames;
        }
        bool start = left >= 8;
        for (int i = 0; start && i < 8; ++i)
            start = buf.at(at + i) == kLogFrameStart[i];
        const quint32 n = (quint32(logByteAt(buf, at + 8)) << 24) | (quint32(logByteAt(buf, at + 9)) << 16)
                          | (quint32(logByteAt(buf, at + 10)) << 8) | quint32(logByteAt(buf, at + 11));
        if (!start || n > kMaxPayload)
            return {};
        if (quint64(left) < quint64(kHeaderSize) + n) {
            m_pending = buf.mid(at);
            return frames;
        }
        frames.append(buf.mid(at + kHeaderSize, int(n)));
        at += kHeaderSize + int(n);
    }
    return frames;
}
