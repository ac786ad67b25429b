// Fuzzes the live log's frame reader: the input is a stream cut into pieces at offsets the first
// bytes choose. Properties: pending never exceeds one header and the largest payload, and every
// payload returned is a whole frame of the stream (found there behind a valid header).
#include "tools/devicelog/DeviceLogFrame.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void requireLog(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const int step = 1 + data[0] % 64;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));
    DeviceLogFrame reader;
    for (int at = 0; at < stream.size(); at += step) {
        const QList<QByteArray> frames = reader.feed(stream.mid(at, step));
        requireLog(quint64(reader.pending().size()) <= quint64(DeviceLogFrame::kHeaderSize) + DeviceLogFrame::kMaxPayload);
        for (const QByteArray &payload : frames) {
            QByteArray whole("QOMRAX\x10\x35", 8);
            const quint32 n = quint32(payload.size());
            whole.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
            requireLog(n <= DeviceLogFrame::kMaxPayload);
            requireLog(stream.contains(whole + payload));
        }
    }
    return 0;
}
