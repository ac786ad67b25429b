/*
 * Base64 helpers built on Qt. The QString forms convert through UTF-8 or Latin-1 and hand over to
 * the byte forms. Images are encoded through an in-memory JPEG and decoded in any format QImage
 * reads.
 */
#include "Base64Helper.h"

#include <QBuffer>

QImage Base64Helper::base64ToImage(const QString &text)
{
    return base64ToImagex(text.toUtf8());
}

QImage Base64Helper::base64ToImagex(const QByteArray &base64)
{
    return QImage::fromData(QByteArray::fromBase64(base64));
}

QByteArray Base64Helper::imageToBase64x(const QImage &image)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    // The buffer writes into `jpeg`; a failed open or save returns empty bytes, not a partial
    // encoding.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPG"))
        return QByteArray();
    return jpeg.toBase64();
}

QString Base64Helper::imageToBase64(const QImage &image)
{
    // Base64 output is ASCII, so Latin-1 reads it unchanged.
    return QString::fromLatin1(imageToBase64x(image));
}

QString Base64Helper::textToBase64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString Base64Helper::base64ToText(const QString &text)
{
    return QString::fromUtf8(QByteArray::fromBase64(text.toUtf8()));
}
