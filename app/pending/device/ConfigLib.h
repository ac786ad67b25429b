#pragma once
// Stand-in for one configuration library of a device until configuration libraries land with the
// device model: the command model keeps a map of them and asks them for pending values, but none
// is created yet. GUI thread.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

class ConfigLib : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // A library's value of a key; false when it holds none (always, for now).
    bool value(const QString &key, QVariant &out) const
    {
        Q_UNUSED(key)
        Q_UNUSED(out)
        return false;
    }
    // Whether the library holds the key, and its value as it was loaded (before any change).
    bool contains(const QString &key) const
    {
        Q_UNUSED(key)
        return false;
    }
    QByteArray loadedValue(const QString &key) const
    {
        Q_UNUSED(key)
        return QByteArray();
    }
    // Decodes one hex-encoded record; refused until the record format lands.
    bool fromRecord(const QByteArray &hexText)
    {
        Q_UNUSED(hexText)
        return false;
    }
    QByteArray record;
};
