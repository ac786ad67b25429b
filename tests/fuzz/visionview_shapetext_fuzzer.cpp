// One stored region text on any bytes, read by every shape. A text that is read must be written
// back as a text that reads again to the same text, paint, and answer hit tests and a drag;
// a refused text leaves the shape incomplete.
#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionROIBase.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {
QGuiApplication *shapeFuzzApp = nullptr;
VisionGraphicsItem *shapeFuzzItem = nullptr;
void quietShapeMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
const int kCodes[] = {1, 2, 4, 5, 6, 10, 11, 13, 20};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietShapeMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    shapeFuzzApp = new QGuiApplication(*argc, *argv);
    // Fonts load on first use and stay cached: load them here, not inside a run's leak check.
    QImage warm(8, 8, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&warm);
    for (int size : {18, 28, 36, 48}) {
        QFont font = painter.font();
        font.setPixelSize(size);
        painter.setFont(font);
        painter.drawText(QPointF(0, 8), QStringLiteral("OK NG 1"));
        font.setPointSize(size);
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.drawText(QPointF(0, 8), QStringLiteral("OK NG 1"));
    }
    shapeFuzzItem = new VisionGraphicsItem;
    QPixmap image(64, 48);
    image.fill(Qt::white);
    shapeFuzzItem->setImage(image);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));
    VisionGraphicsItem *item = shapeFuzzItem;
    for (int code : kCodes) {
        std::unique_ptr<VisionROIBase> shape(newVisionShape(code, nullptr));
        if (!shape->fromText(item, text)) {
            if (shape->isComplete())
                std::abort();
            continue;
        }
        const QString written = shape->toText();
        std::unique_ptr<VisionROIBase> again(newVisionShape(code, nullptr));
        if (!again->fromText(item, written) || again->toText() != written)
            std::abort();
        (void)shape->itemText();
        (void)shape->displayText();
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        shape->paint(&painter, true);
        shape->paintText(&painter, QStringLiteral("L"));
        const QPointF at(size % 64, size % 48);
        const int hit = shape->hitTest(at);
        if (hit != -100) {
            shape->mousePress(item, at, hit);
            shape->mouseMove(item, at + QPointF(3, -2));
            shape->mouseMove(item, at + QPointF(-40, 30));
            shape->mouseRelease(item, at);
        }
        shape->paint(&painter, false);
    }
    return 0;
}
