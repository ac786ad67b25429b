/*
 * Turns a command text into a barcode through libzint. configure picks the symbology and sizes for
 * each code type. encodeSettingCodeImage renders into libzint's in-memory RGB buffer and
 * thresholds it into a one-bit QImage. encodeSettingCode wraps that image as BMP bytes, and
 * renderSettingCode wraps it as a SheetCode. An atomic counter records each encode that got past
 * configuration.
 */
#include "tools/settingcode/SettingCodeSymbol.h"

#include <QBuffer>
#include <QImage>
#include <atomic>
#include <memory>
#include <zint.h>

namespace {

// Atomic because encodeSettingCode may run on any thread.
std::atomic<int> g_encodes{0};

struct SymbolDeleter
{
    // Held in a unique_ptr with this deleter, so the symbol is freed on every return path.
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};

// The symbology and its settings per code type; false for an unknown type.
bool configure(zint_symbol *s, int type)
{
    // No text under the bars; the sheet draws its own captions.
    s->show_hrt = 0;
    switch (type) {
    case CodeType128:
        s->symbology = BARCODE_CODE128;
        s->height = 30;
        s->scale = 1;
        s->input_mode = DATA_MODE;
        s->option_1 = s->option_2 = s->option_3 = 0;
        // Types 1 and 5 mark the symbol as reader programming; types 2 and 5 differ only in this
        // flag.
        s->output_options |= READER_INIT;
        break;
    case CodeTypeDataMatrix:
        s->symbology = BARCODE_DATAMATRIX;
        s->height = 60;
        s->scale = 2;
        s->option_3 = DM_SQUARE;
        break;
    case CodeTypePdf417:
        s->symbology = BARCODE_PDF417;
        s->height = 30;
        s->scale = 1;
        s->input_mode = DATA_MODE;
        s->option_1 = s->option_2 = s->option_3 = 0;
        break;
    case CodeTypeQr:
        s->symbology = BARCODE_QRCODE;
        s->height = 30;
        s->scale = 2;
        s->input_mode = DATA_MODE;
        s->option_1 = s->option_2 = s->option_3 = 0;
        break;
    case CodeTypeDmSquare:
        s->symbology = BARCODE_DATAMATRIX;
        s->height = 60;
        s->scale = 2;
        s->option_3 = DM_SQUARE;
        s->output_options |= READER_INIT;
        break;
    default:
        return false;
    }
    // Every known type gets a one-module border.
    s->border_width = 1;
    return true;
}

} // namespace

bool encodeSettingCodeImage(int type, const QString &text, QImage &image)
{
    std::unique_ptr<zint_symbol, SymbolDeleter> symbol(ZBarcode_Create());
    if (!symbol || !configure(symbol.get(), type))
        return false;
    // Counted before encoding, so a text that fails to encode still counts.
    ++g_encodes;
    // The raster stays in memory: libzint's file output would write into the working folder.
    const QByteArray bytes = text.toUtf8();
    const int rc = ZBarcode_Encode_and_Buffer(symbol.get(), reinterpret_cast<const unsigned char *>(bytes.constData()),
                                              bytes.size(), 0);
    const zint_symbol *s = symbol.get();
    // Only errors fail here; libzint warnings below ZINT_ERROR still give an image.
    if (rc >= ZINT_ERROR || !s->bitmap || s->bitmap_width <= 0 || s->bitmap_height <= 0)
        return false;
    QImage mono(s->bitmap_width, s->bitmap_height, QImage::Format_Mono);
    mono.setColorCount(2);
    mono.setColor(0, qRgb(255, 255, 255));
    mono.setColor(1, qRgb(0, 0, 0));
    // Starts all white (index 0); the loop below only sets dark bits.
    mono.fill(0);
    const unsigned char *px = s->bitmap;
    for (int y = 0; y < s->bitmap_height; ++y) {
        uchar *line = mono.scanLine(y);
        // The buffer holds three bytes per pixel (RGB). Pixel x goes to byte x/8, most significant
        // bit first: x = 10 sets 0x20 in byte 1. A sum of 0 is a bar; 765 is not.
        for (int x = 0; x < s->bitmap_width; ++x, px += 3) {
            // libzint paints the foreground black on white; anything darker than mid-grey is a bar.
            if (int(px[0]) + px[1] + px[2] < 384)
                line[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    // Assigned only on success, so the caller's image is unchanged on any false.
    image = mono;
    return true;
}

bool encodeSettingCode(int type, const QString &text, QByteArray &bmp)
{
    // Emptied first, so bmp is empty whenever false is returned.
    bmp.clear();
    QImage image;
    if (!encodeSettingCodeImage(type, text, image))
        return false;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "BMP")) {
        bmp.clear();
        return false;
    }
    // An empty result also counts as failure.
    return !bmp.isEmpty();
}

bool renderSettingCode(int type, const QString &text, SheetCode &out)
{
    QImage image;
    if (!encodeSettingCodeImage(type, text, image))
        return false;
    // A null bitmap fails before out is touched.
    const QBitmap bitmap = QBitmap::fromImage(image, Qt::MonoOnly | Qt::ThresholdDither);
    if (bitmap.isNull())
        return false;
    out.image = bitmap;
    // Caption and content both get the command text; unitHeight and fixedCode keep whatever out
    // held before.
    out.caption = text;
    out.content = text;
    return true;
}

int settingCodeEncodeCount()
{
    return g_encodes.load();
}
