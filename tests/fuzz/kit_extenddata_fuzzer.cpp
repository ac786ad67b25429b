// Image read-back replies: any reply, to any of the image commands with any parameter, is sized
// and split without reading outside it, and a split agrees with the size.

#include "CodecFuzzHarness.h"
#include "ZDDataStreamCodec.h"
#include "codec/ZDDataStreamInternal.h"

#include <QByteArray>

// Input: one byte picks the command, one byte the parameter length, then the parameter and the reply.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 2)
        return 0;
    static const char *const codes[] = {"IMGGET", "IMGTGT", "IMGBGT", "IMGJGT", "ABCDEF"};
    const QByteArray code(codes[bytes[0] % 5]);
    const int parameterSize = qMin<int>(bytes[1] % 8, int(size) - 2);
    const QByteArray parameter(reinterpret_cast<const char *>(bytes) + 2, parameterSize);
    const QByteArray reply(reinterpret_cast<const char *>(bytes) + 2 + parameterSize, int(size) - 2 - parameterSize);

    const int lengthAt = GetDataStreamExtendLenPos(reply, code, parameter);
    require(lengthAt >= -1 && lengthAt <= reply.size());
    const int frameSize = GetDataStreamExtendFrameSize(reply, code, parameter);
    require(frameSize == -1 || (lengthAt >= 0 && frameSize >= lengthAt + 11));

    QByteArray sizePart, image;
    if (ZDGetDataStreamExtendData(reply, code, parameter, sizePart, image)) {
        require(lengthAt >= 0 && frameSize >= 0);
        require(image == reply.mid(lengthAt + 8, image.size()));
        require(lengthAt + 8 + image.size() < reply.size());
        const int echoEnd = reply.indexOf(code + parameter) + code.size() + parameter.size();
        require(sizePart == (lengthAt > echoEnd ? reply.mid(echoEnd, lengthAt - echoEnd) : QByteArray()));
    }

    QList<QPair<int, QString>> groups;
    if (FindImageSizeGroups(reply, groups, 1 + bytes[0] % 3)) {
        for (const auto &group : groups)
            require(reply.mid(group.first, group.second.size()) == group.second.toLatin1());
    }
    return 0;
}
