#pragma once
// The OCR exchange with a smart camera: its pre-annotated sample images (OCRPicDataItem with
// their text shapes) and the templates cut from them (OCRTempletItem), each with two 8-bit
// grayscale planes of the same geometry (row length = width, no padding), and the two
// process-wide lists the "temp.json" package fills. What the camera sends is untrusted: a sample
// whose planes cannot hold its width x height is refused, and nothing reads past a plane.
// Only the GUI thread uses the lists; their creation is locked.

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QObject>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QVector>

struct OCRPicDataShape
{
    QPolygonF points;
    QString shape_type; // "rect" when the points form a rectangle, else the input's type
    QString label;
};

// Four points that form a rectangle, in single precision with a tolerance of 1e-5; four equal
// points pass.
bool ocrPointsFormRectangle(const QPolygonF &points);

class OCRPicDataItem
{
public:
    // False for a sample without width, height or image, with a size that is not a whole image
    // (not finite, below 1, above 2^31 - 1), or with a plane shorter than width x height (the
    // second plane may be absent or empty).
    bool parse(const QJsonObject &object);

    QString hashid() const { return m_hashid; }
    double imageWidth() const { return image_width; }
    double imageHeight() const { return image_height; }
    int bytesPerLine() const { return m_bytesPerLine; }
    int imageChannels() const { return image_channels; }
    QByteArray imageData() const { return image_data; }
    QByteArray imageBinData() const { return image_bin_data; }
    QVector<OCRPicDataShape> shapes() const { return m_shapes; }
    int format() const { return m_format; }
    int groupIndex() const { return m_groupIndex; }
    void setGroupIndex(int index) { m_groupIndex = index; }

    // The first plane as an image that owns its pixels; null when the plane cannot hold it.
    QImage toImage() const;
    // The rectangle's pixels, row after row; empty for a rectangle that is empty or leaves the
    // image or the plane (an absent second plane crops to empty).
    QByteArray cropImageData(const QRect &rect) const;
    QByteArray cropImageBinData(const QRect &rect) const;

private:
    QString m_hashid;
    double image_width = 0;
    double image_height = 0;
    int m_bytesPerLine = 0;
    int image_channels = 0;
    QByteArray image_data;
    QByteArray image_bin_data;
    QVector<OCRPicDataShape> m_shapes;
    int m_format = QImage::Format_Grayscale8;
    int m_groupIndex = 0;
};

class OCRTempletItem
{
public:
    // Empty texts and planes, sizes 0, a new uuid.
    OCRTempletItem();

    // False when "image_width", "image_height" or "image_data" is missing. A template is kept
    // whatever its planes hold: it goes back to the camera as it came.
    bool parse(const QJsonObject &object);
    // The six keys of the package, the hash recomputed from the other five.
    QJsonObject toJson() const;
    void computeHashId();
    // The first plane as an image that owns its pixels; null when the plane cannot hold it.
    QImage toImage() const;

    QString roiUUID() const { return m_roiUUID; }
    void setRoiUUID(const QString &id) { m_roiUUID = id; }
    QString uuid() const { return m_uuid; }
    void setUuid(const QString &uuid) { m_uuid = uuid; }
    QString label() const { return m_label; }
    void setLabel(const QString &label) { m_label = label; }
    double imageWidth() const { return image_width; }
    void setImageWidth(double width) { image_width = width; }
    double imageHeight() const { return image_height; }
    void setImageHeight(double height) { image_height = height; }
    int bytesPerLine() const { return m_bytesPerLine; }
    void setBytesPerLine(int bytes) { m_bytesPerLine = bytes; }
    QByteArray imageData() const { return image_data; }
    void setImageData(const QByteArray &data) { image_data = data; }
    QByteArray imageBinData() const { return image_bin_data; }
    void setImageBinData(const QByteArray &data) { image_bin_data = data; }
    QString hashid() const { return m_hashid; }
    void setHashid(const QString &hash) { m_hashid = hash; }
    int format() const { return m_format; }
    void setFormat(int format) { m_format = format; }

    // The text the hash is taken over (UTF-8 before hashing).
    QString hashText() const;

private:
    QString m_roiUUID;
    QString m_uuid;
    QString m_label;
    double image_width = 0;
    double image_height = 0;
    int m_bytesPerLine = 0;
    QByteArray image_data;
    QByteArray image_bin_data;
    QString m_hashid;
    int m_format = QImage::Format_Grayscale8;
};

class OCRPicDataItemsManager : public QObject
{
    Q_OBJECT
public:
    static OCRPicDataItemsManager *instance();

    // Replaces the samples from the document of the groups array; false (list kept) when it is
    // no JSON array. Bad groups and samples are skipped with a log line.
    bool parseJson(const QByteArray &json);
    QVector<OCRPicDataItem> samples() const { return m_samples; }
    // The first sample with that hashid; an empty record when none.
    OCRPicDataItem sampleByHashId(const QString &hashid) const;

private:
    OCRPicDataItemsManager() = default;
    QVector<OCRPicDataItem> m_samples;
};

class OCRTempletsItemsManager : public QObject
{
    Q_OBJECT
public:
    static OCRTempletsItemsManager *instance();

    // Replaces the templates from the document of the templates array; false (list kept) when
    // it is no JSON array.
    bool parseJson(const QByteArray &json);
    QVector<OCRTempletItem> templets() const { return m_templets; }
    // A copy of the first template with that uuid; a new item (own uuid) when none.
    OCRTempletItem templetByUuid(const QString &uuid) const;
    void addTemplet(OCRTempletItem item);
    void removeTemplet(const QString &uuid);
    // The stored hashid stays: toJson recomputes it.
    void setTempletLabel(const QString &uuid, const QString &label);
    // {"templates": [...]}, indented.
    QByteArray toJson() const;

private:
    OCRTempletsItemsManager() = default;
    QVector<OCRTempletItem> m_templets;
};
