// Fuzzes the camera's OCR exchange: the input is a samples document (the groups array), a NUL,
// and a templates document (without a NUL both get the whole input). Both readers run, every
// accepted sample is cropped at rectangles taken from its own size and from the input, turned
// into an image, and the templates are written back. Properties: a crop is empty or exactly
// width x height bytes of the plane; an image is null or of the sample's size; every written
// template has exactly six keys.
#include "training/project/OCRPicData.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void requireOcr(bool condition)
{
    if (!condition)
        std::abort();
}

void checkCrop(const OCRPicDataItem &item, const QRect &rect)
{
    const QByteArray crop = item.cropImageData(rect);
    requireOcr(crop.isEmpty() || qint64(crop.size()) == qint64(rect.width()) * rect.height());
    const QByteArray bin = item.cropImageBinData(rect);
    requireOcr(bin.isEmpty() || bin.size() == crop.size());
    if (!crop.isEmpty())
        requireOcr(crop.at(0) == item.imageData().at(rect.top() * item.bytesPerLine() + rect.left()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), int(size));
    const int nul = input.indexOf('\0');
    const QByteArray samplesText = nul < 0 ? input : input.left(nul);
    const QByteArray templatesText = nul < 0 ? input : input.mid(nul + 1);

    OCRPicDataItemsManager *samples = OCRPicDataItemsManager::instance();
    if (samples->parseJson(samplesText)) {
        const QVector<OCRPicDataItem> items = samples->samples();
        unsigned salt = size > 0 ? data[size / 2] : 0;
        for (const OCRPicDataItem &item : items) {
            const int w = int(item.imageWidth());
            const int h = int(item.imageHeight());
            requireOcr(w >= 1 && h >= 1 && qint64(item.imageData().size()) >= qint64(w) * h);
            const QImage image = item.toImage();
            requireOcr(image.isNull() || image.size() == QSize(w, h));
            checkCrop(item, QRect(0, 0, w, h));
            checkCrop(item, QRect(w - 1, h - 1, 1, 1));
            checkCrop(item, QRect(int(salt % unsigned(w + 2)) - 1, int(salt / 3 % unsigned(h + 2)) - 1, int(salt % 5) + 1,
                                  int(salt % 7) + 1));
            checkCrop(item, QRect(w / 2, h / 2, w, h));
            for (const OCRPicDataShape &shape : item.shapes()) {
                // The shape's box, as the region kit would cut it (coordinates from the camera
                // bounded first, so the conversion to int stays defined).
                const QRectF box = shape.points.boundingRect();
                auto bounded = [](double v) { return v == v ? int(qBound(-1e6, v, 1e6)) : 0; };
                checkCrop(item, QRect(QPoint(bounded(box.left()), bounded(box.top())),
                                      QPoint(bounded(box.right()), bounded(box.bottom()))));
            }
            salt = salt * 31 + 7;
        }
        requireOcr(samples->sampleByHashId(QStringLiteral("{none}")).hashid().isEmpty());
    }

    OCRTempletsItemsManager *templets = OCRTempletsItemsManager::instance();
    if (templets->parseJson(templatesText)) {
        for (const OCRTempletItem &item : templets->templets())
            (void)item.toImage();
        const QJsonDocument written = QJsonDocument::fromJson(templets->toJson());
        const QJsonArray array = written.object().value(QStringLiteral("templates")).toArray();
        requireOcr(array.size() == templets->templets().size());
        for (const QJsonValue &value : array)
            requireOcr(value.toObject().size() == 6);
    }
    return 0;
}
