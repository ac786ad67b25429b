/*
 * Formats a firmware file's kernel-information record as CRLF-ended "label: value" lines. The
 * field offsets and widths are chosen by the file's lower-cased extension. Texts come from
 * kernelInfoText at a byte offset, 32 wide unless given, and are decoded as Latin-1. Numbers come
 * from kernelInfoWord and are written in decimal.
 */
#include "ZDFirmwareFileText.h"

#include "firmware/ZDFirmwareImage.h"

namespace zdkit {

namespace {

QString text(const zdfw::strucKernelInfo &record, size_t offset, size_t width = 32)
{
    return QString::fromLatin1(QByteArray::fromStdString(zdfw::kernelInfoText(record, offset, width)));
}

QString number(const zdfw::strucKernelInfo &record, size_t offset)
{
    return QString::number(zdfw::kernelInfoWord(record, offset));
}

} // namespace

void zdDescribeFirmwareFile(const QString &file, const zdfw::strucKernelInfo &record, QString &out)
{
    // A name without a dot gets an empty extension, which matches no row and leaves out unchanged.
    const int dot = file.lastIndexOf(QLatin1Char('.'));
    QString ext = dot < 0 ? QString() : file.mid(dot + 1).toLower();
    // An expand-style package also ends in ".efp", but its fields lie where the "efp2" row reads
    // them; the new-style row would show the middle of its texts and text bytes as numbers.
    if (ext == QLatin1String("efp") && zdfw::kernelInfoWord(record, 8) == zdfw::KindEfpExpand)
        ext = QStringLiteral("efp2");
    // The bin rows give each text's width explicitly, for example productInfo reads 100 bytes at
    // offset 108.
    if (ext == QLatin1String("bin") || ext == QLatin1String("bin2") || ext == QLatin1String("bin3")) {
        out = QStringLiteral(" version: %1\r\n hardwareName: %2\r\n productInfo: %3\r\n date: %4\r\n specialInfo: %5\r\n")
                  .arg(text(record, 44, 24), text(record, 12), text(record, 108, 100), text(record, 68, 16),
                       text(record, 84, 24));
    } else if (ext == QLatin1String("pak") || ext == QLatin1String("pak2")) {
        out = QStringLiteral(" firmwareVersion: %1\r\n hardwareVersion: %2\r\n decoderVersion: %3\r\n")
                  .arg(text(record, 44), text(record, 12), text(record, 76));
    } else if (ext == QLatin1String("nfp")) {
        // The nfp row lists extend_blocks from offset 104 before local_blocks from offset 100.
        out = QStringLiteral(" version: %1\r\n hardwareName: %2\r\n date: %3\r\ndevicetype: %4\r\n extend_blocks: %5\r\n"
                             " local_blocks: %6\r\n")
                  .arg(text(record, 44), text(record, 12), text(record, 76, 16), number(record, 96),
                       number(record, 104), number(record, 100));
    } else if (ext == QLatin1String("efp")) {
        out = QStringLiteral(" version: %1\r\n hardwareName: %2\r\n date: %3\r\nCPUMod: %4\r\nproductMod: %5\r\n"
                             " extend_blocks: %6\r\n local_blocks: %7\r\n")
                  .arg(text(record, 44), text(record, 12), text(record, 76, 16), text(record, 128),
                       text(record, 108, 20), number(record, 104), number(record, 100));
    } else if (ext == QLatin1String("efp2")) {
        out = QStringLiteral(" version: %1\r\n hardwareName: %2\r\n date: %3\r\nCPUMod: %4\r\nproductMod: %5\r\n"
                             " blocksNum: %6\r\n")
                  .arg(text(record, 44), text(record, 12), text(record, 76, 16), text(record, 120),
                       text(record, 100, 20), number(record, 220));
    }
}

} // namespace zdkit
