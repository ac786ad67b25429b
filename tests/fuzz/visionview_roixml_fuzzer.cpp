// A region document on any bytes, loaded by a region kit on an item with a fixed image. What
// loads must be written back as a document that loads again (to the same document once the
// shapes are in id order), and paint. A seed may stand for a document nested 10^6 levels deep
// (DeepXmlSeed.h).
#include "DeepXmlSeed.h"
#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionROIKit.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QGuiApplication *roiFuzzApp = nullptr;
VisionGraphicsItem *roiFuzzItem = nullptr;
void quietRoiMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietRoiMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    roiFuzzApp = new QGuiApplication(*argc, *argv);
    // Fonts load on first use and stay cached: load them here, not inside a run's leak check.
    QImage warm(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&warm);
    for (int size : {10, 12, 14, 18, 20, 24, 28, 36, 48}) {
        QFont font = painter.font();
        font.setPixelSize(size);
        painter.setFont(font);
        painter.drawText(QPointF(0, 8), QStringLiteral("1 A OK"));
        font.setPointSize(size);
        painter.setFont(font);
        painter.drawText(QPointF(0, 8), QStringLiteral("1 A OK"));
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.drawText(QPointF(0, 8), QStringLiteral("1 A OK"));
    }
    roiFuzzItem = new VisionGraphicsItem;
    QPixmap image(64, 48);
    image.fill(Qt::white);
    roiFuzzItem->setImage(image);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8192)
        return 0;
    const QString text = QString::fromUtf8(fuzzdepth::expand(data, size));
    VisionROIKit *kit = roiFuzzItem->roiKit();
    kit->setNodeROIs(QStringLiteral("wf"), text);
    const QString written = kit->toXml();
    kit->setNode(QStringLiteral("n1"));
    QVariantMap request{{"roiType", "ROI"}, {"roiShape", "rect"}, {"roiText", "#Index#"},
                        {"roiInherit", QVariantMap{{"n2#a", "A"}}}, {"inheritVisible", true}};
    kit->editROI(request);
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    kit->paint(&painter);
    painter.end();
    if (!written.isEmpty()) {
        // A reload orders each node's shapes by id (a shape stored without one drew a new id), so
        // the first rewrite may reorder; from then on the document must stay the same.
        kit->setNodeROIs(QStringLiteral("wf"), written);
        const QString again = kit->toXml();
        kit->setNodeROIs(QStringLiteral("wf"), again);
        if (again.isEmpty() || kit->toXml() != again)
            std::abort();
    }
    kit->resetROIs();
    return 0;
}
