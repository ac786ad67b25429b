// Cutting frames out of received bytes: whatever arrives, SplitDataStream never reads outside the
// buffer, and what it returns is exactly a partition of its input.

#include "CodecFuzzHarness.h"
#include "codec/ZDDataStreamInternal.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const QByteArray sentinel("\xAA untouched \xAA");
    QByteArray prefix = sentinel, frame = sentinel, rest = sentinel;

    if (!SplitDataStream(input, prefix, frame, rest)) {
        require(prefix == sentinel && frame == sentinel && rest == sentinel);
    } else if (frame == sentinel && rest == sentinel) {
        // Garbage header: only the prefix, a leading part that ends 6 bytes after a marker.
        require(prefix.size() >= 6 && input.startsWith(prefix));
        const int marker = prefix.size() - 6;
        require(input.at(marker) == 0x02);
        const char kind = input.at(marker + 1);
        require(kind == 0x07 || kind == 0x08 || kind == 0x09);
    } else {
        require(prefix + frame + rest == input);
        require(frame.size() >= 6 && frame.at(0) == 0x02);
    }

    for (const EDataProtocol protocol : {Protocol_7E01, Protocol_7E07, Protocol_7E08, Protocol_7E09}) {
        const int end = GetDataStreamFrameSize(protocol, input, size % 2 == 0);
        require(end >= -1);
        const int at = GetCmdResponsePos(input, protocol, {QStringLiteral("RUNDAT"), QStringLiteral("QRYSYS")});
        require(at >= -1 && at < int(size));
    }
    QByteArray copy = input;
    CheckDataStreamCrc(copy, true);
    copy = input;
    AppendDataStreamCrc(copy, true);
    GetDataStreamProtocol(input);
    return 0;
}
