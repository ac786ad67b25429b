#pragma once
// Small OCR exchange fixtures built in code: grayscale planes of known bytes, sample and template
// objects, and the groups document of a "temp.json" (two groups, one without "unprocessed",
// a short plane and a rotated rectangle).

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPolygonF>
#include <QString>

namespace ocrtest {

inline QPolygonF poly(std::initializer_list<QPointF> points)
{
    return QPolygonF(QVector<QPointF>(points));
}

// width x height bytes, each (seed + 7 * index) mod 251.
inline QByteArray plane(int width, int height, int seed = 0)
{
    QByteArray bytes(width * height, Qt::Uninitialized);
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((seed + 7 * i) % 251);
    return bytes;
}

inline QJsonArray pointsArray(const QPolygonF &points)
{
    QJsonArray array;
    for (const QPointF &p : points)
        array.append(QJsonArray{p.x(), p.y()});
    return array;
}

inline QJsonObject shape(const QPolygonF &points, const QString &type, const QString &label)
{
    return QJsonObject{{"points", pointsArray(points)}, {"shape_type", type}, {"label", label}};
}

inline QJsonObject sample(double width, double height, const QByteArray &data, const QByteArray &bin,
                          const QJsonArray &shapes = QJsonArray())
{
    QJsonObject o{{"image_width", width}, {"image_height", height}, {"image_channels", 1},
                  {"image_data", QString::fromLatin1(data.toBase64())}};
    if (!bin.isNull())
        o.insert("image_bin_data", QString::fromLatin1(bin.toBase64()));
    if (!shapes.isEmpty())
        o.insert("shapes", shapes);
    return o;
}

// [{unprocessed: [a 8x6 sample with an axis-aligned and a rotated rectangle and a polygon, a
//  sample with a short plane]}, {no unprocessed}, {unprocessed: [a 5x4 sample without shapes]}]
inline QByteArray groupsDocument()
{
    const QPolygonF axis = poly({{1, 1}, {6, 1}, {6, 4}, {1, 4}});
    const QPolygonF turned = poly({{4, 0}, {7, 3}, {4, 6}, {1, 3}});
    const QPolygonF skew = poly({{0, 0}, {4, 0}, {5, 3}, {1, 3}});
    const QJsonArray shapes{shape(axis, "polygon", "AB"), shape(turned, "polygon", "C\"D"), shape(skew, "polygon", "喂")};
    const QJsonObject good = sample(8, 6, plane(8, 6, 1), plane(8, 6, 2), shapes);
    const QJsonObject shortPlane = sample(8, 6, plane(8, 5, 3), QByteArray());
    const QJsonObject plain = sample(5, 4, plane(5, 4, 4), QByteArray());
    const QJsonArray groups{QJsonObject{{"unprocessed", QJsonArray{good, shortPlane}}},
                            QJsonObject{{"other", 1}},
                            QJsonObject{{"unprocessed", QJsonArray{plain}}}};
    return QJsonDocument(groups).toJson(QJsonDocument::Indented);
}

inline QJsonObject templet(const QString &label, double width, double height, const QByteArray &data,
                           const QByteArray &bin)
{
    return QJsonObject{{"label", label}, {"image_width", width}, {"image_height", height},
                       {"image_data", QString::fromLatin1(data.toBase64())},
                       {"image_bin_data", QString::fromLatin1(bin.toBase64())}};
}

} // namespace ocrtest
