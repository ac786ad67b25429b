#pragma once
// Small JSON accessors: of byte buffers (the image marks read a result's "info" member with
// them) and of the small objects of device commands. Plain functions; any thread.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QVariant>

// True when the bytes parse as JSON without error and the document is not null.
bool isValidJson(const QByteArray &bytes);
// The member `key` of the JSON object in `bytes` (QJsonValue::toVariant); invalid when the
// bytes are no JSON object or the object lacks the key.
QVariant jsonValueFromBytes(const QByteArray &bytes, const QString &key);

// ---- The small JSON objects of device commands (vision solutions and resources, result marks).
// The object of a JSON text; empty when the text does not parse or is not an object.
QJsonObject parseJsonObject(const QByteArray &json);
// The member converted to a variant (QJsonValue::toVariant); invalid when the key is missing.
QVariant jsonValue(const QJsonObject &object, const QString &key);
// The member as text (strings, numbers, booleans; a whole number is written without exponent)
// into *out; false with *out unchanged when the key is missing or holds an array, object or null.
bool jsonString(const QJsonObject &object, const QString &key, QString *out);
bool jsonStringFromBytes(const QByteArray &json, const QString &key, QString *out);
// The member as a number into *out (0 when it does not convert) with the conversion's success;
// false with *out unchanged when the key is missing.
bool jsonDouble(const QJsonObject &object, const QString &key, double *out);
// The array under the key; empty when it is missing or no array.
QJsonArray jsonArray(const QJsonObject &object, const QString &key);
QByteArray jsonToBytes(const QJsonObject &object, QJsonDocument::JsonFormat format);
