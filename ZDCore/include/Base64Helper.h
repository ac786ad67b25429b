#pragma once
// Base64 conversions of images and texts.

#include "ZDCoreGlobal.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class ZDCORE_EXPORT Base64Helper
{
public:
    // Null image when the text does not decode to a readable image.
    static QImage base64ToImage(const QString &text);
    static QImage base64ToImagex(const QByteArray &base64);
    // The image as JPEG, Base64-encoded; empty when it cannot be saved.
    static QByteArray imageToBase64x(const QImage &image);
    static QString imageToBase64(const QImage &image);
    // UTF-8 bytes of the text, Base64-encoded.
    static QString textToBase64(const QString &text);
    // Base64-decoded bytes read as UTF-8.
    static QString base64ToText(const QString &text);
};
