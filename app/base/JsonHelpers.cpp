/*
 * Wraps QJsonDocument parsing and member lookup. The helpers that take bytes parse first and pass
 * the object on to the helpers that take an object, so a parse error or a document that is not an
 * object ends as an empty object, an invalid variant or false, not as an error. jsonString turns
 * strings, booleans and numbers into text; jsonDouble converts through QVariant.
 */
#include "base/JsonHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

bool isValidJson(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    return error.error == QJsonParseError::NoError && !doc.isNull();
}

QVariant jsonValueFromBytes(const QByteArray &bytes, const QString &key)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QVariant();
    return jsonValue(doc.object(), key);
}

QJsonObject parseJsonObject(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QJsonObject();
    return doc.object();
}

QVariant jsonValue(const QJsonObject &object, const QString &key)
{
    const auto it = object.constFind(key);
    return it == object.constEnd() ? QVariant() : it.value().toVariant();
}

bool jsonString(const QJsonObject &object, const QString &key, QString *out)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return false;
    const QJsonValue value = it.value();
    QString text;
    if (value.isString()) {
        text = value.toString();
    } else if (value.isBool()) {
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    } else if (value.isDouble()) {
        // Device times and counts come as whole numbers; "1.7e+09" would not read back as one.
        // The range is checked before the conversion: converting 1e300 or NaN to an integer is
        // undefined.
        const double d = value.toDouble();
        // The bound 9e15 lies below 2^53, so any double in range that equals its trunc is an exact
        // integer and fits qint64. For example, 1.7e9 gives "1700000000", while 2.5 gives "2.5"
        // through 'g' with 17 significant digits. NaN fails both comparisons and takes the 'g'
        // branch.
        const bool whole = d > -9.0e15 && d < 9.0e15 && d == std::trunc(d);
        text = whole ? QString::number(static_cast<qint64>(d)) : QString::number(d, 'g', 17);
    } else {
        return false;
    }
    if (out)
        *out = text;
    return true;
}

bool jsonStringFromBytes(const QByteArray &json, const QString &key, QString *out)
{
    // A parse failure gives an empty object, so the result is false, the same as for a missing
    // key.
    return jsonString(parseJsonObject(json), key, out);
}

bool jsonDouble(const QJsonObject &object, const QString &key, double *out)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd())
        return false;
    bool ok = false;
    // A string that is not numeric, such as "abc", gives false with *out set to 0, unlike a
    // missing key, which leaves *out alone.
    const double d = it.value().toVariant().toDouble(&ok);
    if (out)
        *out = ok ? d : 0.0;
    return ok;
}

QJsonArray jsonArray(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isArray() ? value.toArray() : QJsonArray();
}

QByteArray jsonToBytes(const QJsonObject &object, QJsonDocument::JsonFormat format)
{
    return QJsonDocument(object).toJson(format);
}
