/*
 * Parses and writes the camera's OCR package. Samples come from groups of "unprocessed" arrays,
 * and templates come from a flat array. Both decode base64 grayscale planes whose row length is
 * the integer width. Sample parsing refuses short planes up front. The geometry checks in
 * planeImage and cropPlane make toImage and the crop calls return null or empty data instead of
 * reading past a plane. Templates carry a SHA-256 hashid over a JSON-like text of their five data
 * fields, recomputed by toJson. Each manager is a lazily created instance whose list parseJson
 * replaces as a whole.
 */
#include "OCRPicData.h"

#include "TrainingSingleton.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Base64 text is ASCII: Latin-1 gives the same bytes as UTF-8 for the decoder, which skips
// every character outside its alphabet either way, and is cheaper on planes of megabytes.
QByteArray decodePlane(const QJsonValue &value)
{
    return QByteArray::fromBase64(value.toString().toLatin1());
}

// The integer part of a size from outside; 0 when it is no number an int holds.
int wholePart(double value)
{
    // The bounds lie one step outside the int range, so fractions at the edges still truncate into
    // it. For example, 2147483647.9 gives 2147483647 and -2147483648.5 gives -2147483648, while
    // NaN, infinity and 3e9 give 0.
    return std::isfinite(value) && value > -2147483649.0 && value < 2147483648.0 ? int(value) : 0;
}

// A plane of bytesPerLine-byte rows as an image of its own; null when the plane cannot hold
// width x height.
QImage planeImage(const QByteArray &plane, double width, double height, int bytesPerLine)
{
    const int w = wholePart(width);
    const int h = wholePart(height);
    // Rows must be at least w bytes apart or they would overlap. A stride wider than w leaves the
    // tail of each row unread.
    if (w < 1 || h < 1 || bytesPerLine < w)
        return QImage();
    // The last row needs only w bytes, not a full stride. For example, stride 10 and a 3x4 image
    // need 10*3+3 = 33 bytes. The sum is taken in 64 bits so a large stride times the row count
    // cannot wrap.
    if (qint64(plane.size()) < qint64(bytesPerLine) * (h - 1) + w)
        return QImage();
    QImage image(w, h, QImage::Format_Grayscale8);
    // Allocation can fail for a very large size, and QImage then comes back null.
    if (image.isNull())
        return QImage();
    for (int y = 0; y < h; ++y)
        std::memcpy(image.scanLine(y), plane.constData() + qint64(y) * bytesPerLine, size_t(w));
    return image;
}

// Rows of the rectangle out of a plane of the given geometry; empty when the rectangle is
// empty or reaches outside the image or the plane.
QByteArray cropPlane(const QByteArray &plane, double width, double height, const QRect &rect)
{
    // The stride here is always the integer width, not the item's m_bytesPerLine.
    const qint64 stride = wholePart(width);
    const qint64 rows = wholePart(height);
    const qint64 left = rect.left();
    const qint64 top = rect.top();
    // For a QRect, right() is left + width - 1, so adding 1 gives the width back. For example,
    // QRect(2,1,3,2) has right 4, so w is 3. This is computed in 64 bits so rectangles near the
    // int limits do not wrap.
    const qint64 w = qint64(rect.right()) - left + 1;
    const qint64 h = qint64(rect.bottom()) - top + 1;
    if (w < 1 || h < 1 || left < 0 || top < 0 || left + w > stride || top + h > rows)
        return QByteArray();
    // This is the index one past the last byte needed. For example, stride 10 and a 3x2 rectangle
    // at (2,1) need (1+2-1)*10+2+3 = 25 bytes.
    if ((top + h - 1) * stride + left + w > plane.size())
        return QByteArray();
    QByteArray out;
    // w*h fits in an int. Each row holds at least w bytes, so the check above keeps w*h at or
    // below the plane size.
    out.resize(int(w * h));
    char *d = out.data();
    for (qint64 y = top; y < top + h; ++y, d += w)
        std::memcpy(d, plane.constData() + y * stride + left, size_t(w));
    return out;
}

bool sizeIsWholeImage(double value)
{
    // Fractions pass and are truncated later. For example, 640.5 yields 640 columns.
    return std::isfinite(value) && value >= 1 && value <= 2147483647.0;
}

bool floatNearZero(float value)
{
    return std::fabs(value) <= 0.00001f;
}

bool lengthsFuzzyEqual(float a, float b)
{
    // The tolerance is relative to the shorter length. Two zero lengths count as equal, but zero
    // against a non-zero length does not.
    return std::fabs(a - b) * 100000.f <= std::min(std::fabs(a), std::fabs(b));
}

QString newBracedUuid()
{
    return QUuid::createUuid().toString(QUuid::WithBraces);
}

} // namespace

bool ocrPointsFormRectangle(const QPolygonF &points)
{
    if (points.size() != 4)
        return false;
    struct Edge { float x, y; };
    auto edge = [&points](int from, int to) {
        return Edge{float(points.at(to).x()) - float(points.at(from).x()),
                    float(points.at(to).y()) - float(points.at(from).y())};
    };
    const Edge e1 = edge(0, 1), e2 = edge(1, 2), e3 = edge(2, 3), e4 = edge(3, 0);
    auto dot = [](const Edge &a, const Edge &b) { return a.x * b.x + a.y * b.y; };
    auto cross = [](const Edge &a, const Edge &b) { return a.x * b.y - a.y * b.x; };
    auto length = [](const Edge &a) { return std::sqrt(a.x * a.x + a.y * a.y); };
    // Adjacent edges must be perpendicular, and opposite edges parallel and of equal length. For
    // example, (0,0),(4,0),(4,2),(0,2) gives edges (4,0),(0,2),(-4,0),(0,-2). All dot and cross
    // products are 0, and the lengths are 4/4 and 2/2. The dot test uses an absolute tolerance,
    // while the length test uses a relative one.
    return floatNearZero(dot(e1, e2)) && floatNearZero(dot(e2, e3)) && floatNearZero(dot(e3, e4))
        && floatNearZero(dot(e4, e1)) && floatNearZero(cross(e1, e3)) && lengthsFuzzyEqual(length(e1), length(e3))
        && floatNearZero(cross(e2, e4)) && lengthsFuzzyEqual(length(e2), length(e4));
}

// ---- samples

bool OCRPicDataItem::parse(const QJsonObject &o)
{
    const QLatin1String widthKey("image_width"), heightKey("image_height"), dataKey("image_data"),
        binKey("image_bin_data");
    // "image_bin_data" is optional; the other three keys are required.
    if (!o.contains(widthKey) || !o.contains(heightKey) || !o.contains(dataKey))
        return false;
    const double width = o.value(widthKey).toDouble(0.0);
    const double height = o.value(heightKey).toDouble(0.0);
    if (!sizeIsWholeImage(width) || !sizeIsWholeImage(height))
        return false;
    // The planes are read as width x height bytes: shorter ones would be read past their end.
    const qint64 pixels = qint64(int(width)) * qint64(int(height));
    QByteArray data = decodePlane(o.value(dataKey));
    if (data.size() < pixels)
        return false;
    QByteArray bin = decodePlane(o.value(binKey));
    // An empty second plane is accepted, and cropImageBinData then returns empty data.
    if (!bin.isEmpty() && bin.size() < pixels)
        return false;

    // Nothing is assigned until every check has passed, so a refused object leaves the item
    // unchanged.
    image_width = width;
    image_height = height;
    if (o.contains(QLatin1String("image_channels")))
        image_channels = o.value(QLatin1String("image_channels")).toInt(0);
    image_data = std::move(data);
    image_bin_data = std::move(bin);
    m_shapes.clear();
    if (o.contains(QLatin1String("shapes"))) {
        const QJsonArray shapes = o.value(QLatin1String("shapes")).toArray();
        m_shapes.reserve(shapes.size());
        for (const QJsonValue &value : shapes) {
            const QJsonObject s = value.toObject();
            OCRPicDataShape shape;
            const QJsonArray points = s.value(QLatin1String("points")).toArray();
            for (const QJsonValue &point : points) {
                const QJsonArray pair = point.toArray();
                // A point with fewer than two numbers gets 0 for each missing coordinate, because
                // an index past the end reads as undefined.
                shape.points.append(QPointF(pair.at(0).toDouble(0.0), pair.at(1).toDouble(0.0)));
            }
            // The geometric test takes precedence over the input's type. Four points forming a
            // rectangle become "rect" whatever the camera called them.
            shape.shape_type = ocrPointsFormRectangle(shape.points) ? QStringLiteral("rect")
                                                                     : s.value(QLatin1String("shape_type")).toString();
            shape.label = s.value(QLatin1String("label")).toString();
            m_shapes.append(shape);
        }
    }
    // Each parse draws a new random hashid, so a hashid found by sampleByHashId is only valid for
    // the current load.
    m_hashid = newBracedUuid();
    m_format = QImage::Format_Grayscale8;
    // The stride equals the width, matching the unpadded layout that toImage reads.
    m_bytesPerLine = int(width);
    return true;
}

QImage OCRPicDataItem::toImage() const
{
    return planeImage(image_data, image_width, image_height, m_bytesPerLine);
}

QByteArray OCRPicDataItem::cropImageData(const QRect &rect) const
{
    return cropPlane(image_data, image_width, image_height, rect);
}

QByteArray OCRPicDataItem::cropImageBinData(const QRect &rect) const
{
    return cropPlane(image_bin_data, image_width, image_height, rect);
}

// ---- templates

OCRTempletItem::OCRTempletItem()
    : m_uuid(newBracedUuid())
{
}

bool OCRTempletItem::parse(const QJsonObject &o)
{
    // The package carries no uuid, so a parsed template keeps the one its constructor drew.
    const QLatin1String widthKey("image_width"), heightKey("image_height"), dataKey("image_data");
    if (!o.contains(widthKey) || !o.contains(heightKey) || !o.contains(dataKey))
        return false;
    if (o.contains(QLatin1String("label")))
        m_label = o.value(QLatin1String("label")).toString();
    // Sizes and planes are stored unchecked. toImage later returns null when they do not fit
    // together.
    image_width = o.value(widthKey).toDouble(0.0);
    image_height = o.value(heightKey).toDouble(0.0);
    image_data = decodePlane(o.value(dataKey));
    image_bin_data = decodePlane(o.value(QLatin1String("image_bin_data")));
    if (o.contains(QLatin1String("hashid")))
        m_hashid = o.value(QLatin1String("hashid")).toString();
    m_format = QImage::Format_Grayscale8;
    // A width outside the int range gives stride 0, which planeImage refuses.
    m_bytesPerLine = wholePart(image_width);
    return true;
}

// Sizes are printed with at most six significant digits. For example, width 1234567 appears as
// "1.23457e+06", so widths that differ only beyond six digits hash alike.
QString OCRTempletItem::hashText() const
{
    // The label goes in as it stands, without JSON escaping.
    return QLatin1String("\"label\":\"") + m_label + QLatin1String("\",") + QLatin1String("\"image_width\":")
        + QString::number(image_width, 'g', 6) + QLatin1String(",") + QLatin1String("\"image_height\":")
        + QString::number(image_height, 'g', 6) + QLatin1String(",") + QLatin1String("\"image_data\":\"")
        + QString::fromLatin1(image_data.toBase64()) + QLatin1String("\",") + QLatin1String("\"image_bin_data\":\"")
        + QString::fromLatin1(image_bin_data.toBase64()) + QLatin1String("\",");
}

void OCRTempletItem::computeHashId()
{
    m_hashid = QString::fromLatin1(QCryptographicHash::hash(hashText().toUtf8(), QCryptographicHash::Sha256).toHex());
}

QJsonObject OCRTempletItem::toJson() const
{
    // The hash is computed on a copy so toJson can stay const and leave the stored hashid as it
    // is. The written hashid still matches the current label and planes, for example after
    // setTempletLabel.
    OCRTempletItem hashed(*this);
    hashed.computeHashId();
    QJsonObject o;
    o.insert(QLatin1String("label"), m_label);
    o.insert(QLatin1String("image_width"), image_width);
    o.insert(QLatin1String("image_height"), image_height);
    o.insert(QLatin1String("image_data"), QString::fromLatin1(image_data.toBase64()));
    o.insert(QLatin1String("image_bin_data"), QString::fromLatin1(image_bin_data.toBase64()));
    o.insert(QLatin1String("hashid"), hashed.m_hashid);
    return o;
}

QImage OCRTempletItem::toImage() const
{
    return planeImage(image_data, image_width, image_height, m_bytesPerLine);
}

// ---- the lists

OCRPicDataItemsManager *OCRPicDataItemsManager::instance()
{
    static QAtomicPointer<OCRPicDataItemsManager> slot;
    static QMutex lock;
    return trainingSingleton(slot, lock, [] { return new OCRPicDataItemsManager(); });
}

bool OCRPicDataItemsManager::parseJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    // The old samples are cleared only after this check, so a bad document leaves them in place.
    if (document.isNull() || !document.isArray()) {
        qDebug().noquote() << QStringLiteral("JSON解析失败或不是数组格式");
        return false;
    }
    m_samples.clear();
    // The group counter advances only past groups that have an "unprocessed" array, even when all
    // of their items fail. In [{"unprocessed":[a]}, 5, {"x":1}, {"unprocessed":[b]}], a is in
    // group 0 and b in group 1.
    int group = 0;
    const QJsonArray groups = document.array();
    for (const QJsonValue &groupValue : groups) {
        if (!groupValue.isObject())
            continue;
        const QJsonValue unprocessed = groupValue.toObject().value(QLatin1String("unprocessed"));
        if (!unprocessed.isArray()) {
            qDebug().noquote() << QStringLiteral("未找到unprocessed数组，跳过当前元素");
            continue;
        }
        const QJsonArray items = unprocessed.toArray();
        for (const QJsonValue &itemValue : items) {
            if (!itemValue.isObject()) {
                qDebug().noquote() << QStringLiteral("unprocessed数组元素不是对象，跳过");
                continue;
            }
            OCRPicDataItem item;
            if (!item.parse(itemValue.toObject())) {
                qDebug().noquote() << QStringLiteral("OCRPicDataItem初始化失败，跳过");
                continue;
            }
            item.setGroupIndex(group);
            m_samples.append(std::move(item));
        }
        ++group;
    }
    return true;
}

OCRPicDataItem OCRPicDataItemsManager::sampleByHashId(const QString &hashid) const
{
    for (const OCRPicDataItem &item : m_samples) {
        if (item.hashid() == hashid)
            return item;
    }
    // Every parsed sample has a braced-uuid hashid, so an empty query never matches one.
    return OCRPicDataItem();
}

OCRTempletsItemsManager *OCRTempletsItemsManager::instance()
{
    static QAtomicPointer<OCRTempletsItemsManager> slot;
    static QMutex lock;
    return trainingSingleton(slot, lock, [] { return new OCRTempletsItemsManager(); });
}

bool OCRTempletsItemsManager::parseJson(const QByteArray &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (document.isNull() || !document.isArray())
        return false;
    m_templets.clear();
    const QJsonArray templates = document.array();
    for (const QJsonValue &value : templates) {
        OCRTempletItem item;
        // A non-object entry reads as an empty object, fails the key check and is dropped without
        // a log line.
        if (item.parse(value.toObject()))
            m_templets.append(std::move(item));
    }
    return true;
}

OCRTempletItem OCRTempletsItemsManager::templetByUuid(const QString &uuid) const
{
    for (const OCRTempletItem &item : m_templets) {
        if (item.uuid() == uuid)
            return item;
    }
    // The fallback item has an empty roiUUID, and callers such as OCRItemWidget rely on that.
    return OCRTempletItem();
}

void OCRTempletsItemsManager::addTemplet(OCRTempletItem item)
{
    // The hash is fixed when the template enters the list. Later label changes do not update it,
    // but toJson does.
    item.computeHashId();
    m_templets.append(std::move(item));
}

void OCRTempletsItemsManager::removeTemplet(const QString &uuid)
{
    for (int i = 0; i < m_templets.size(); ++i) {
        if (m_templets.at(i).uuid() == uuid) {
            // Only the first template with the uuid is removed.
            m_templets.remove(i);
            return;
        }
    }
}

void OCRTempletsItemsManager::setTempletLabel(const QString &uuid, const QString &label)
{
    for (OCRTempletItem &item : m_templets) {
        if (item.uuid() == uuid) {
            item.setLabel(label);
            return;
        }
    }
}

QByteArray OCRTempletsItemsManager::toJson() const
{
    QJsonArray templates;
    for (const OCRTempletItem &item : m_templets)
        templates.append(item.toJson());
    QJsonObject root;
    root.insert(QLatin1String("templates"), templates);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}
