#pragma once
// The simulated device's own framing: it cuts the host's command frames and builds its replies
// with this small code, not with the kit's codec, so a fault in the codec cannot hide in both.

#include <QByteArray>

namespace zdsim {

struct CommandFrame
{
    int kind = 0;        // 1 (7E 01 "0000") or 7 (7E 07 length)
    QByteArray payload;  // prefix character and command text, without header and ';' 0x03
    qint64 receivedMs = 0;  // monotonic clock (QElapsedTimer reference) when the device took it
    int bodySize = 0;       // bytes of command text between the prefix and ';' 0x03
};

namespace SimFrames {

// The longest 7E07 frame taken (its length field); longer ones are skipped as noise. 64 MiB by
// default, so that model uploads fit. Any thread.
void setMaxCommandFrameLength(quint32 bytes);
quint32 maxCommandFrameLength();

// Cuts the first complete command frame from the front of `buffer`, dropping bytes before it.
// False while no complete frame is there (partial frames stay in the buffer).
bool takeCommandFrame(QByteArray &buffer, CommandFrame &frame);

QByteArray u32le(quint32 value);
// 02 01 "0000" payload ';' 0x03
QByteArray reply7E01(const QByteArray &payload);
// 02 <kind> length payload ';' 0x03 (kinds 7, 8, 9)
QByteArray lengthFrame(char kind, const QByteArray &payload);
// Eight upper-case hexadecimal digits.
QByteArray hex8(quint32 value);

} // namespace SimFrames
} // namespace zdsim
