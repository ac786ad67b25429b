// A camera's run result on any bytes: parsed, made into marks by the mark kit, and painted into a
// small image. Every parsed element must keep its JSON, the kit may never hold more than its
// limit, and nothing may crash or hang.
#include "visionview/VisionMarkKit.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QGuiApplication *resultsFuzzApp = nullptr;
void quietResultsMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietResultsMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    resultsFuzzApp = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 16))
        return 0;
    const QByteArray json(reinterpret_cast<const char *>(data), int(size));
    VisionResultMap results;
    const bool parsed = ZDVisionResultParser(json, &results);
    if (parsed == results.isEmpty())
        std::abort();
    for (const auto &elements : qAsConst(results)) {
        for (const VisionResultElement &e : elements) {
            if (e.type.isEmpty() || e.json.isEmpty())
                std::abort();
        }
    }
    VisionMarkKit kit(nullptr);
    kit.setResults(QRectF(0, 0, 64, 48), results);
    if (kit.markCount() > VisionMarkKit::kMaxMarks)
        std::abort();
    QImage image(64, 48, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    kit.paint(&painter);
    kit.visibleKeys = QStringList{QStringLiteral("0")};
    kit.paint(&painter);
    return 0;
}
