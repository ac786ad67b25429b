// The BMP pixel reader and the bit-depth reader on any file bytes: a result holds exactly the
// padded rows the header names, and nothing bigger than the file is ever allocated.
#include "scannerview/ImageHelpers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
QCoreApplication *bmpFuzzApp = nullptr;
QTemporaryDir *bmpFuzzDir = nullptr;
void quietBmpMessages(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qInstallMessageHandler(quietBmpMessages);
    bmpFuzzApp = new QCoreApplication(*argc, *argv);
    bmpFuzzDir = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1 << 20))
        return 0;
    const QString path = bmpFuzzDir->filePath(QStringLiteral("in.bmp"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return 0;
        f.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    int width = 0, height = 0;
    const QByteArray pixels = readBmpPixels(path, &width, &height);
    if (!pixels.isEmpty()) {
        const qint64 row = ((qint64(width) * 3 + 3) / 4) * 4;
        const qint64 rows = height < 0 ? -qint64(height) : qint64(height);
        if (pixels.size() != row * rows || qint64(pixels.size()) + 54 > qint64(size))
            std::abort();
    }
    imageBitDepth(path);
    return 0;
}
