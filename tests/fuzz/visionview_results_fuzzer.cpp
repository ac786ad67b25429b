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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietResultsMessages);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    resultsFuzzApp = new QGuiApplication(*argc, *argv);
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
    painter.end();
    // Qt's first-use caches (logging, metatypes, colour names) likewise: one whole run first.
    static const char warmUp[] = R"({"position":[{"elements":[)"
        R"({"type":"circle","id":"c","points":[[5,5]],"radius":3,"style":{"color":"red","alpha":0.5,"filled":true,"thickness":3}},)"
        R"({"type":"text","id":"t","points":[[5,5]]},{"type":"lines","points":[[0,0],[1,1]]},{"type":"line","id":"l","points":[[0,0],[1,1]]},)"
        R"({"type":"points","id":"p","points":[[1,1]]},{"type":"point","id":"p","points":[[1,1]]},)"
        R"({"type":"polygon","id":"g","points":[[1,1],[5,1],[5,5]]},{"type":"rect","id":"r","points":[[1,1],[9,9]],"style":{"color":"#80FF0000"}},)"
        R"({"type":"judgment"}]}]})";
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(warmUp), sizeof(warmUp) - 1);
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
