/*
 * Converts raw scanner pictures between formats: RGB to grey, semi-planar 4:2:0 YUV to RGB and on
 * to BMP, packed BGR to planar I420, and grey frames to 8-bit palette BMP files, plus row
 * flipping, centring on a black canvas and reading 24-bit uncompressed BMP pixels. Sizes are
 * worked out in 64 bits and checked against kMaxImageBytes and the input length before a buffer is
 * built. Failures show as an empty result, false, -1 or a nonzero code; yuv420spToRgb just returns
 * without writing.
 */
#include "scannerview/ImageHelpers.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QtEndian>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace {

// Largest buffer a picture helper builds: a QByteArray's own limit.
constexpr qint64 kMaxImageBytes = std::numeric_limits<int>::max() - 64;

// Rounded to the nearest integer, halves away from zero, and clamped to a byte; inline, since
// it runs three times per pixel.
inline uchar clampToByte(double value)
{
    // The negated test also catches NaN, which gives 0; 254.4 rounds to 254 and -0.4 to 0.
    if (!(value > -0.5))
        return 0;
    if (value >= 254.5)
        return 255;
    return uchar(int(value + 0.5));
}

// BMP header fields are little-endian; converting into a byte buffer keeps the order independent
// of the host.
void putLe16(QByteArray *out, quint16 value)
{
    char b[2];
    qToLittleEndian(value, b);
    out->append(b, 2);
}

void putLe32(QByteArray *out, quint32 value)
{
    char b[4];
    qToLittleEndian(value, b);
    out->append(b, 4);
}

// Per-channel products for rgbToI420: BT.601 luma weights and the chroma weights, with blue-in-U
// and red-in-V taken as halves by a shift instead of a table.
struct I420Tables
{
    float yr[256], yg[256], yb[256], ur[256], ug[256], vg[256], vb[256];
    I420Tables()
    {
        for (int i = 0; i < 256; ++i) {
            yr[i] = float(i) * 0.299f;
            yg[i] = float(i) * 0.587f;
            yb[i] = float(i) * 0.114f;
            ur[i] = float(i) * 0.1684f;
            ug[i] = float(i) * 0.3316f;
            vg[i] = float(i) * 0.4187f;
            vb[i] = float(i) * 0.0813f;
        }
    }
};

// Built on first use; a function-local static is initialised once even with several threads.
const I420Tables &i420Tables()
{
    static const I420Tables tables;
    return tables;
}

// Truncates toward zero then clamps: 12.9 gives 12, -3.2 gives -3 and then 0.
inline uchar truncToByte(float value)
{
    const int v = int(value);
    return uchar(v < 0 ? 0 : (v > 255 ? 255 : v));
}

} // namespace

QByteArray rgbToGray8(const QByteArray &pixels, int width, int height, int bitsPerPixel)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return QByteArray();
    if (width <= 0 || height <= 0)
        return QByteArray();
    const qint64 bytesPerPixel = bitsPerPixel / 8;
    const qint64 count = qint64(width) * qint64(height);
    // The weights 28, 151 and 77 sum to 256, so the shift by 8 stays within 0..255, and the first
    // byte of a pixel takes the blue weight; bytes 10,20,30 give 5610>>8 = 21. A 32-bit pixel's
    // fourth byte is ignored.
    if (count > kMaxImageBytes || qint64(pixels.size()) != count * bytesPerPixel)
        return QByteArray();
    QByteArray grey(int(count), Qt::Uninitialized);
    const auto *src = reinterpret_cast<const uchar *>(pixels.constData());
    auto *dst = reinterpret_cast<uchar *>(grey.data());
    for (qint64 i = 0; i < count; ++i, src += bytesPerPixel)
        dst[i] = uchar((28 * src[0] + 151 * src[1] + 77 * src[2]) >> 8);
    return grey;
}

void yuv420spToRgb(int width, int height, const uchar *src, uchar *dst, bool bt709, bool bgrOrder, bool vFirst,
                   bool bottomUp)
{
    if (!src || !dst || width <= 0 || height <= 0)
        return;
    // Full-range output from limited-range input: the expansions of step 2 are applied first,
    // so both sets take the full-range coefficients.
    const double kr = bt709 ? 1.5748 : 1.402;
    const double kgu = bt709 ? 0.187324 : 0.344136;
    const double kgv = bt709 ? 0.468124 : 0.714136;
    const double kb = bt709 ? 1.8556 : 1.772;
    // Every product takes one of 256 byte values, so it is computed once per value: the same
    // doubles, added in the same order, give the same bytes at a fraction of the cost.
    double yTerm[256], rv[256], gu[256], gv[256], bu[256];
    for (int x = 0; x < 256; ++x) {
        // yTerm maps Y 16 to 0 and 235 to 255; c maps chroma 16 to -128 and 240 to 127.
        yTerm[x] = 1.1643835616438356 * x - 18.63013698630137;
        const double c = 1.1383928571428572 * x - 146.21428571428572;
        rv[x] = kr * c;
        gu[x] = kgu * c;
        gv[x] = kgv * c;
        bu[x] = kb * c;
    }
    const qint64 w = width;
    // The interleaved chroma plane follows the w×height luma plane; one chroma row of w bytes
    // serves two luma rows (i/2), and each pair at an even offset serves two neighbouring pixels
    // (j & ~1).
    const uchar *chroma = src + w * height;
    for (qint64 i = 0; i < height; ++i) {
        const uchar *yRow = src + i * w;
        const uchar *cRow = chroma + (i / 2) * w;
        // Output rows are packed at 3×w bytes with no padding; bottomUp writes them in reverse
        // order.
        uchar *out = dst + (bottomUp ? (height - 1 - i) : i) * w * 3;
        for (qint64 j = 0; j < w; ++j) {
            const uchar *pair = cRow + (j & ~qint64(1));
            // vFirst chooses whether V or U comes first within a pair.
            const int uRaw = vFirst ? pair[1] : pair[0];
            const int vRaw = vFirst ? pair[0] : pair[1];
            const double y = yTerm[yRow[j]];
            const uchar r = clampToByte(y + rv[vRaw]);
            const uchar g = clampToByte(y - gu[uRaw] - gv[vRaw]);
            const uchar b = clampToByte(y + bu[uRaw]);
            uchar *p = out + j * 3;
            if (bgrOrder) {
                p[0] = b;
                p[1] = g;
                p[2] = r;
            } else {
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
}

bool i420ToBmp(const QByteArray &yuv, int width, int rows, QByteArray *out)
{
    if (!out || yuv.isEmpty() || width <= 0 || rows <= 0)
        return false;
    // Chroma pairs need an even width; the picture has the even count of Y rows.
    if (width % 2 != 0)
        return false;
    // rows counts every buffer row including chroma (1.5 per picture row), so the height is two
    // thirds rounded down to even: 720 gives 480, 721 gives 480, 5 gives 2.
    const qint64 n = ((2 * qint64(rows)) / 3) & ~qint64(1);
    if (n <= 0)
        return false;
    const qint64 needed = qint64(width) * n * 3 / 2;
    if (qint64(yuv.size()) < needed)
        return false;
    if (qint64(width) * n * 3 > kMaxImageBytes)
        return false;
    // Rows are exactly 3 × width bytes, so widths whose row is no multiple of 4 stay straight.
    QImage picture(int(width), int(n), QImage::Format_RGB888);
    if (picture.isNull())
        return false;
    // One picture row at a time, top-down and red first: the same pixels as a bottom-up BGR
    // conversion reversed and swapped.
    yuv420spToRgb(width, int(n), reinterpret_cast<const uchar *>(yuv.constData()), picture.bits(), false, false,
                  false, false);
    if (picture.bytesPerLine() != width * 3) {
        // QImage pads rows to 4 bytes: spread the packed rows out, last first.
        uchar *base = picture.bits();
        // Going from the last row keeps each move from overwriting a packed row not yet moved,
        // since row i's destination i×bytesPerLine is never below its source i×3w.
        for (qint64 i = n - 1; i >= 0; --i)
            memmove(base + i * picture.bytesPerLine(), base + i * width * 3, size_t(width) * 3);
    }
    QByteArray encoded = encodeBmp(picture);
    if (encoded.isEmpty())
        return false;
    *out = encoded;
    return true;
}

QByteArray encodeBmp(const QImage &picture)
{
    if (picture.isNull())
        return QByteArray();
    // Only an estimate for reserve: 14-byte file header, 40-byte info header, 4 bytes per palette
    // colour, rows padded to 4 bytes; width 10 at 24 bits gives 32 bytes per row. The buffer still
    // grows if saving needs more.
    const qint64 bits = picture.depth() <= 8 ? 8 : 24;
    const qint64 rowBytes = (qint64(picture.width()) * bits + 31) / 32 * 4;
    const qint64 size = 14 + 40 + qint64(picture.colorCount()) * 4 + rowBytes * picture.height();
    QByteArray encoded;
    if (size < qint64(INT_MAX) - 64)
        encoded.reserve(int(size) + 64);
    QBuffer buffer(&encoded);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP"))
        return QByteArray();
    buffer.close();
    return encoded;
}

QPixmap centerPixmap(const QPixmap &src, int width, int height)
{
    if (src.isNull() || width <= 0 || height <= 0)
        return QPixmap();
    const QImage source = src.toImage();
    QImage canvas;
    // QPainter cannot paint onto an indexed image, so indexed sources are drawn onto a black ARGB
    // canvas and converted back after.
    if (source.format() == QImage::Format_Indexed8) {
        QImage argb(width, height, QImage::Format_ARGB32);
        argb.fill(Qt::black);
        canvas = argb;
    } else {
        canvas = QImage(width, height, source.format());
        canvas.fill(Qt::black);
    }
    if (canvas.isNull())
        return QPixmap();
    // Offsets are clamped to 0, so a source larger than the canvas is drawn from the top-left and
    // clipped: 100 wide into 60 gives x 0.
    const int x = qMax(0, (width - source.width()) / 2);
    const int y = qMax(0, (height - source.height()) / 2);
    {
        // The painter is scoped so painting ends before the canvas is converted.
        QPainter painter(&canvas);
        painter.drawImage(x, y, source);
    }
    if (source.format() == QImage::Format_Indexed8)
        canvas = canvas.convertToFormat(QImage::Format_Indexed8);
    return QPixmap::fromImage(canvas);
}

bool appendGray8BmpHeader(int width, int height, int pixelBytes, QByteArray *out, int bitsPerPixel)
{
    if (!out || width <= 0 || height <= 0 || pixelBytes <= 0)
        return false;
    if (qint64(pixelBytes) != qint64(width) * qint64(height))
        return false;
    // 1078 is the 14-byte file header, the 40-byte info header and 256 palette entries of 4 bytes.
    const qint64 fileSize = qint64(pixelBytes) + 1078;
    if (fileSize > std::numeric_limits<quint32>::max())
        return false;
    QByteArray header;
    header.reserve(1078);
    header.append("BM", 2);
    putLe32(&header, quint32(fileSize));
    putLe32(&header, 0);
    putLe32(&header, 1078);
    putLe32(&header, 40);
    putLe32(&header, quint32(width));
    // A positive height marks rows stored bottom-up.
    putLe32(&header, quint32(height));
    putLe16(&header, 1);
    putLe16(&header, quint16(bitsPerPixel));
    putLe32(&header, 0);
    putLe32(&header, quint32(pixelBytes));
    putLe32(&header, 0);
    putLe32(&header, 0);
    putLe32(&header, 256);
    putLe32(&header, 256);
    // Grey palette entries in blue, green, red, reserved order.
    for (int i = 0; i < 256; ++i) {
        const char entry[4] = {char(i), char(i), char(i), 0};
        header.append(entry, 4);
    }
    out->append(header);
    return true;
}

QByteArray grayFrameToBmp(const QByteArray &raw, int width, int height)
{
    QByteArray header;
    if (!appendGray8BmpHeader(width, height, raw.size(), &header, 8))
        return QByteArray();
    // Only widths that are multiples of 4 have unpadded rows that match BMP's row alignment; other
    // widths go through an indexed QImage whose encoder pads them. raw is top-down, so rows are
    // written last first.
    if (width % 4 == 0) {
        // Rows bottom-up straight into the file's one buffer: no flipped copy and no joined copy.
        QByteArray file(header.size() + raw.size(), Qt::Uninitialized);
        memcpy(file.data(), header.constData(), size_t(header.size()));
        char *out = file.data() + header.size();
        for (int y = height - 1; y >= 0; --y, out += width)
            memcpy(out, raw.constData() + qint64(y) * width, size_t(width));
        return file;
    }
    QImage image(width, height, QImage::Format_Indexed8);
    if (image.isNull())
        return QByteArray();
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i)
        table[i] = qRgb(i, i, i);
    image.setColorTable(table);
    for (int y = 0; y < height; ++y)
        memcpy(image.scanLine(y), raw.constData() + qint64(y) * width, size_t(width));
    return encodeBmp(image);
}

int imageBitDepth(const QString &path)
{
    // Asks the image plug-in's text keys for a depth first, preferring "BitDepth" over "Depth";
    // otherwise reads the 16-bit little-endian value at offset 28, the bits-per-pixel field in a
    // BMP header.
    QImageReader reader(path);
    if (!reader.canRead()) {
        qDebug().noquote() << "无法读取图像文件";
        return -1;
    }
    const QStringList keys = reader.textKeys();
    const QString key = keys.contains(QStringLiteral("BitDepth")) ? QStringLiteral("BitDepth") : QStringLiteral("Depth");
    if (keys.contains(key)) {
        bool ok = false;
        const int depth = reader.text(key).toInt(&ok);
        if (ok)
            return depth;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    // The bit count sits at bytes 28 and 29; a shorter file has none.
    const QByteArray head = file.read(30);
    if (head.size() < 30)
        return -1;
    return qFromLittleEndian<quint16>(head.constData() + 28);
}

QByteArray readBmpPixels(const QString &path, int *width, int *height)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug().noquote() << "Error: Unable to open file " + path;
        return QByteArray();
    }
    const QByteArray fileHeader = file.read(14);
    if (fileHeader.size() < 14) {
        qDebug().noquote() << "Error: Unable to read file header";
        return QByteArray();
    }
    if (fileHeader.at(0) != 'B' || fileHeader.at(1) != 'M') {
        qDebug().noquote() << "Error: Invalid bitmap file type: ";
        return QByteArray();
    }
    const QByteArray info = file.read(40);
    if (info.size() < 40) {
        qDebug().noquote() << "Error: Unable to read info header";
        return QByteArray();
    }
    // Offsets inside the info header: width 4, height 8, bit count 14, compression 16, image size
    // 20.
    const qint32 w = qFromLittleEndian<qint32>(info.constData() + 4);
    const qint32 h = qFromLittleEndian<qint32>(info.constData() + 8);
    const quint16 bitCount = qFromLittleEndian<quint16>(info.constData() + 14);
    const quint32 compression = qFromLittleEndian<quint32>(info.constData() + 16);
    const quint32 imageSize = qFromLittleEndian<quint32>(info.constData() + 20);
    if (bitCount != 24) {
        qDebug().noquote() << "Error: Unsupported bitmap pixel format: " + QString::number(bitCount);
        return QByteArray();
    }
    if (compression != 0) {
        qDebug().noquote() << "Error: Unsupported bitmap compression: " + QString::number(compression);
        return QByteArray();
    }
    // Sizes from the header in 64 bits, and nothing allocated before the file shows it holds them.
    const qint64 absHeight = h < 0 ? -qint64(h) : qint64(h);
    // Rows are padded to 4 bytes: width 5 gives 15 bytes rounded to 16.
    const qint64 rowSize = w > 0 ? ((qint64(w) * 3 + 3) / 4) * 4 : 0;
    const qint64 padded = absHeight * rowSize;
    if (w <= 0 || h == 0 || padded > kMaxImageBytes || file.size() < 54 + padded) {
        qDebug().noquote() << "Error: Unable to read RGB data";
        return QByteArray();
    }
    qDebug().noquote() << " Widht: " << w << " Height: " << h;
    qDebug().noquote() << (h > 0 ? " DIB: Bottom-UP;" : " DIB: Top-Down;");
    qDebug().noquote() << " Image Size: " << imageSize;
    qDebug().noquote() << " Raw RGB Data: " << qint64(w) * 3 * absHeight;
    qDebug().noquote() << " Adjusted RGB Data: " << padded;
    qDebug().noquote() << " Bitmap file size: " << padded + 54;
    QByteArray pixels;
    // A failed allocation leaves pixels empty, which the size check below reports.
    try {
        pixels = QByteArray(int(padded), char(0xFF));
    } catch (const std::bad_alloc &) {
        pixels.clear();
    }
    if (pixels.size() != int(padded)) {
        qDebug().noquote() << "Error: Out of memory";
        return QByteArray();
    }
    // Pixels are read from offset 54, right after the two headers, and returned with their row
    // padding in file order; height keeps its sign so callers can tell bottom-up (positive) from
    // top-down.
    if (!file.seek(54) || file.read(pixels.data(), padded) != padded) {
        qDebug().noquote() << "Error: Unable to read RGB data";
        return QByteArray();
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
    return pixels;
}

bool flipImageRows(QByteArray *data, int width, int height, int count, int bitsPerPixel)
{
    if (!data || width <= 0 || height <= 0 || count <= 0 || bitsPerPixel <= 0)
        return false;
    if (qint64(count) != qint64(width) * qint64(height))
        return false;
    // A row is as long as its pixels: the data holds count pixels, no padding.
    const qint64 rowBits = qint64(width) * bitsPerPixel;
    if (rowBits % 8 != 0)
        return false;
    // For example width 3 at 24 bits gives 9 bytes per row.
    const qint64 row = rowBits / 8;
    if (row * height > qint64(data->size()))
        return false;
    uchar *base = reinterpret_cast<uchar *>(data->data());
    std::vector<uchar> scratch(static_cast<size_t>(row));
    // Rows are swapped pairwise from both ends; the middle row of an odd height stays.
    for (qint64 top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uchar *a = base + top * row;
        uchar *b = base + bottom * row;
        memcpy(scratch.data(), a, size_t(row));
        memcpy(a, b, size_t(row));
        memcpy(b, scratch.data(), size_t(row));
    }
    return true;
}

// Returns 0 on success, 1 for odd or non-positive sizes or null buffers, 2 when the
// full-resolution chroma scratch cannot be allocated; input is BGR, 3 bytes per pixel, rows
// packed.
int rgbToI420(int width, int height, const uchar *bgr, uchar *y, uchar *u, uchar *v, int topDown)
{
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0)
        return 1;
    if (!bgr || !y || !u || !v)
        return 1;
    const I420Tables &t = i420Tables();
    const qint64 w = width;
    const qint64 count = w * height;
    std::vector<uchar> fullU, fullV;
    try {
        fullU.resize(size_t(count));
        fullV.resize(size_t(count));
    } catch (const std::bad_alloc &) {
        return 2;
    }
    for (qint64 row = 0; row < height; ++row) {
        // Nonzero topDown keeps row order; zero writes input row 0 to the last output row.
        const qint64 outRow = topDown ? row : height - 1 - row;
        const uchar *in = bgr + row * w * 3;
        uchar *yOut = y + outRow * w;
        uchar *uOut = fullU.data() + outRow * w;
        uchar *vOut = fullV.data() + outRow * w;
        for (qint64 j = 0; j < w; ++j, in += 3) {
            const int b = in[0], g = in[1], r = in[2];
            yOut[j] = truncToByte(t.yr[r] + t.yg[g] + t.yb[b]);
            // U is -0.1684R - 0.3316G + 0.5B + 128 with the half done by b>>1: pure blue gives
            // 127+128 = 255.
            uOut[j] = truncToByte(-t.ur[r] - t.ug[g] + float(b >> 1) + 128.0f);
            vOut[j] = truncToByte(float(r >> 1) - t.vg[g] - t.vb[b] + 128.0f);
        }
    }
    const qint64 halfW = w / 2;
    for (qint64 i = 0; i < height / 2; ++i) {
        const uchar *u0 = fullU.data() + 2 * i * w;
        const uchar *v0 = fullV.data() + 2 * i * w;
        for (qint64 j = 0; j < halfW; ++j) {
            const qint64 k = 2 * j;
            // Each output sample averages a 2×2 block, truncating: 100, 101, 102 and 104 give
            // 407>>2 = 101; u and v are quarter-size planes of halfW per row.
            u[i * halfW + j] = uchar((u0[k] + u0[k + 1] + u0[k + w] + u0[k + w + 1]) >> 2);
            v[i * halfW + j] = uchar((v0[k] + v0[k + 1] + v0[k + w] + v0[k + w + 1]) >> 2);
        }
    }
    return 0;
}
