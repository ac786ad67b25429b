#pragma once
// Setting-code symbols: a command text turned into a barcode by libzint, kept as a one-bit image.
// GUI thread (QBitmap); encodeSettingCode alone is safe on any thread.

#include <QBitmap>
#include <QByteArray>
#include <QString>

class QImage;

// One code of a setting-code sheet.
struct SheetCode
{
    QBitmap image;          // the symbol as libzint rasterised it
    QString caption;        // shown with the code: the content, or the interface name
    int unitHeight = 0;     // the code's height unit in pixels before scaling
    bool fixedCode = false; // one of the sheet's enter, exit and batch codes
    QString content;        // the text the symbol holds
};

// Code types: 1 Code 128, 2 Data Matrix, 3 PDF417, 4 QR Code, 5 Data Matrix with the
// reader-programming flag. 1 and 5 mark their symbols as reader programming.
enum SettingCodeType { CodeType128 = 1, CodeTypeDataMatrix = 2, CodeTypePdf417 = 3, CodeTypeQr = 4, CodeTypeDmSquare = 5 };

// The symbol of `text` as a BMP file image in `bmp` (emptied first). False for an unknown type or
// a text the symbology cannot hold. Nothing is written to disk.
bool encodeSettingCode(int type, const QString &text, QByteArray &bmp);

// The symbol as a one-bit image (set bits dark): what encodeSettingCode writes, without the BMP.
bool encodeSettingCodeImage(int type, const QString &text, QImage &image);

// The symbol as a sheet code with the text as its caption and content. On false `out` is unchanged.
bool renderSettingCode(int type, const QString &text, SheetCode &out);

// Counts the encodes made so far (tests see whether a change re-rendered the codes).
int settingCodeEncodeCount();
