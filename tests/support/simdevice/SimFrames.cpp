/*
 * Cuts the host's command frames out of a byte buffer and builds the device's reply frames.
 * takeCommandFrame looks for a 0x7E, checks the header for the kind it names, and returns one
 * whole frame or waits for more bytes. A header that fits neither kind costs only its 0x7E, so a
 * real frame that follows is still found.
 */
#include "SimFrames.h"

#include <atomic>

namespace zdsim {
namespace SimFrames {

namespace {
// Atomic, so a test thread can change the cap while a loader thread is cutting frames.
std::atomic<quint32> g_maxCommandFrameLength{64u * 1024 * 1024};
} // namespace

void setMaxCommandFrameLength(quint32 bytes) { g_maxCommandFrameLength = bytes; }
quint32 maxCommandFrameLength() { return g_maxCommandFrameLength; }

bool takeCommandFrame(QByteArray &buffer, CommandFrame &frame)
{
    // Each pass either returns or drops at least one byte, so the loop always ends.
    for (;;) {
        const int start = buffer.indexOf('\x7E');
        if (start < 0) {
            buffer.clear();
            return false;
        }
        if (start > 0)
            buffer.remove(0, start);
        // Six bytes are 0x7E, the kind byte and four header bytes: "0000" for kind 1, or the
        // length for kind 7.
        if (buffer.size() < 6)
            return false;
        const char kind = buffer[1];
        if (kind == 0x01) {
            if (buffer.mid(2, 4) != "0000") {
                buffer.remove(0, 1);
                continue;
            }
            // The search starts after the header, so the closing ';' 0x03 is looked for only in
            // the payload and what follows it.
            const int end = buffer.indexOf(";\x03", 6);
            if (end < 0)
                return false;
            frame.kind = 1;
            frame.payload = buffer.mid(6, end - 6);
            buffer.remove(0, end + 2);
            return true;
        }
        if (kind == 0x07) {
            const auto *p = reinterpret_cast<const uchar *>(buffer.constData() + 2);
            // The length is little-endian and counts the payload plus the two closing bytes. For
            // example, payload "ABC" gives length 5 and an 11-byte frame, of which mid(6, 3) is
            // the payload.
            const quint32 length = quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
            if (length < 2 || length > g_maxCommandFrameLength) {
                buffer.remove(0, 1);
                continue;
            }
            // The sum is done in 64 bits so a length near the 32-bit limit cannot wrap around.
            if (quint64(buffer.size()) < 6 + quint64(length))
                return false;
            frame.kind = 7;
            frame.payload = buffer.mid(6, int(length) - 2);
            buffer.remove(0, 6 + int(length));
            return true;
        }
        buffer.remove(0, 1);
    }
}

// Example: 0x12345678 gives the bytes 78 56 34 12.
QByteArray u32le(quint32 value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray reply7E01(const QByteArray &payload)
{
    return QByteArray("\x02\x01") + QByteArray("0000") + payload + QByteArray(";\x03");
}

QByteArray lengthFrame(char kind, const QByteArray &payload)
{
    return QByteArray(1, '\x02') + QByteArray(1, kind) + u32le(quint32(payload.size() + 2)) + payload
        + QByteArray(";\x03");
}

// Example: 255 gives "000000FF".
QByteArray hex8(quint32 value)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(8, '0');
}

} // namespace SimFrames
} // namespace zdsim
