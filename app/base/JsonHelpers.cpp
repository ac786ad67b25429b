#include "base/JsonHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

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
    const QJsonObject object = doc.object();
    return object.contains(key) ? object.value(key).toVariant() : QVariant();
}
