// The rectangle's text form on any bytes: what it accepts it writes back, and reading that
// again gives the same text.
#include "scannerview/BCodeROIShapes.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QCoreApplication *rectFuzzApp = nullptr;
void quietRectMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietRectMessages);
    rectFuzzApp = new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 14))
        return 0;
    const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data), int(size));
    BCodeROIRect rect;
    if (!rect.fromText(nullptr, text))
        return 0;
    rect.hitTest(QPointF(1, 1));
    rect.boundingRect();
    const QString written = rect.toText();
    BCodeROIRect again;
    if (!again.fromText(nullptr, written))
        std::abort();
    // Six significant digits lose precision once; after that the text is stable.
    BCodeROIRect third;
    if (!third.fromText(nullptr, again.toText()) || third.toText() != again.toText())
        std::abort();
    return 0;
}
