// The decode-area text reader and the area item texts on any bytes: the first byte chooses the
// reader (the scanner's "nS…I…L…T…R…B" text) or one area item text ("id#shape#geometry"); a read
// text must write back as a text the reader takes again with as many areas.
#include "scannerview/BCodeROIKit.h"
#include "scannerview/BCodeROIShapes.h"

#include <QCoreApplication>
#include <QGraphicsRectItem>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QCoreApplication *areaFuzzApp = nullptr;
void quietAreaMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietAreaMessages);
    areaFuzzApp = new QCoreApplication(*argc, *argv);
    areaFuzzApp->setProperty("penWidthRate", 1.0);
    areaFuzzApp->setProperty("penHeighRate", 1.0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > (1 << 16))
        return 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QGraphicsRectItem item(0, 0, 1280, 800);
    BCodeROIKit kit(&item);
    if (data[0] & 1) {
        BCodeROIBase *area = kit.createROI(text, (data[0] & 2) ? QStringLiteral("TOI") : QStringLiteral("ROI"));
        if (area) {
            area->hitTest(QPointF(5, 5));
            const QString again = area->itemText();
            if (!kit.createROI(again, QStringLiteral("ROI")))
                std::abort();
        }
        return 0;
    }
    kit.editROI(QVariantMap{{"toolId", 3}, {"roiShape", "rect"}, {"enable", 1}, {"maxCount", int(data[0] >> 4)}});
    if (!kit.setROIs(text))
        return 0;
    const int areas = kit.areas().size();
    const QString written = kit.roiData().toString();
    if (BCodeROIKit::parseAreaText(written).size() < areas)
        std::abort();
    return 0;
}
