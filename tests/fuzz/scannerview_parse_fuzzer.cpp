// The result message parser on any bytes: the first byte sets grading and the 2D standard, the
// rest is the message. Every record it emits must hold only bytes of the message.
#include "device/ZDDeviceConfigs.h"
#include "scannerview/BarcodeParse.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QCoreApplication *parseFuzzApp = nullptr;
void quietParseMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietParseMessages);
    parseFuzzApp = new QCoreApplication(*argc, *argv);
    ZDDeviceConfigs::initInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    const QByteArray frame(reinterpret_cast<const char *>(data + 1), int(size - 1));
    BarcodeParse parser;
    parser.m_bGradeBQ = data[0] & 1;
    parser.m_bBQ29158 = data[0] & 2;
    parser.setConfigLibNames({{0, QStringLiteral("first")}}, data[0] & 4);
    int records = 0;
    QObject::connect(&parser, &BarcodeParse::onSignalShowBarcodeInfo, [&](STRUCT_BARCODE_INFO &info) {
        ++records;
        if (info.byteData.size() > frame.size())
            std::abort();
    });
    parser.parse(frame);
    parser.parse(frame); // the same message again gives the same count
    if (records % 2 != 0)
        std::abort();
    return 0;
}
