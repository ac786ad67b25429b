// The barcode-information parser on any message bytes ("IMGTGT…#…" texts, "IMGJGT…#" JSON):
// every record must have at most four corners, and selecting and painting must stay inside.
#include "device/ZDDeviceConfigs.h"
#include "scannerview/BarcodeInfo.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QCoreApplication *infoFuzzApp = nullptr;
void quietInfoMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietInfoMessages);
    infoFuzzApp = new QCoreApplication(*argc, *argv);
    infoFuzzApp->setProperty("penWidthRate", 0.5);
    infoFuzzApp->setProperty("penHeighRate", 2.0);
    ZDDeviceConfigs::initInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 18))
        return 0;
    const QByteArray message(reinterpret_cast<const char *>(data), int(size));
    BarcodeInfoParser parser;
    parser.parse(message);
    for (const QVariant &v : parser.infos()) {
        const ZDBarcodeInfo info = v.value<ZDBarcodeInfo>();
        if (info.cornerCount < 0 || info.cornerCount > 4)
            std::abort();
    }
    parser.selectAt(QPointF(10, 10));
    return 0;
}
