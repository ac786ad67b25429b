#pragma once
// Two small JSON accessors of byte buffers (the image marks read a result's "info" member with
// them). Plain functions; any thread.

#include <QByteArray>
#include <QString>
#include <QVariant>

// True when the bytes parse as JSON without error and the document is not null.
bool isValidJson(const QByteArray &bytes);
// The member `key` of the JSON object in `bytes` (QJsonValue::toVariant); invalid when the
// bytes are no JSON object or the object lacks the key.
QVariant jsonValueFromBytes(const QByteArray &bytes, const QString &key);
