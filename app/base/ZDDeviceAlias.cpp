/*
 * Keeps device aliases in a map from serial number to alias text. load reads the map from a JSON
 * object file, and each setAlias writes the whole map back through save. The shared instance is
 * created and loaded once under a lock, while a store built directly starts empty until load is
 * called.
 */
#include "base/ZDDeviceAlias.h"

#include "base/ZDConfig.h"

#include "ZDFile.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

ZDDeviceAlias *ZDDeviceAlias::instance()
{
    // The mutex makes first-use creation, and the load that goes with it, happen once even when
    // several threads ask at the same time.
    static QMutex mutex;
    static ZDDeviceAlias *store = nullptr;
    QMutexLocker lock(&mutex);
    if (!store) {
        store = new ZDDeviceAlias(ZDConfig::instance()->aliasFilePath());
        store->load();
    }
    return store;
}

ZDDeviceAlias::ZDDeviceAlias(const QString &filePath, QObject *parent)
    : QObject(parent), m_filePath(filePath)
{
}

QString ZDDeviceAlias::alias(const QString &serial) const
{
    return m_aliases.value(serial);
}

bool ZDDeviceAlias::isAliasTaken(const QString &serial, const QString &alias) const
{
    for (auto it = m_aliases.cbegin(); it != m_aliases.cend(); ++it) {
        qDebug() << "alias entry:" << it.key() << it.value();
        if (it.value() == alias && it.key() != serial)
            return true;
    }
    return false;
}

bool ZDDeviceAlias::setAlias(const QString &serial, const QString &alias, QString *reason)
{
    m_aliases.insert(serial, alias);
    return save(reason);
}

void ZDDeviceAlias::load()
{
    QFile file(m_filePath);
    // A missing path, a missing file or an unreadable file leaves the map as it is. load adds to
    // the map without clearing it, so a loaded entry overwrites an entry already held for the same
    // serial, and a value that is not a string becomes an empty text.
    if (m_filePath.isEmpty() || !file.exists() || !file.open(QIODevice::ReadOnly))
        return;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    const QJsonDocument doc = QJsonDocument::fromJson(in.readAll().toUtf8());
    if (!doc.isObject())
        return;
    const QJsonObject object = doc.object();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        m_aliases.insert(it.key(), it.value().toString());
}

bool ZDDeviceAlias::save(QString *reason) const
{
    // With no alias at all, nothing is written and false is returned without setting a reason.
    if (m_aliases.isEmpty() || m_filePath.isEmpty())
        return false;
    QJsonObject object;
    for (auto it = m_aliases.cbegin(); it != m_aliases.cend(); ++it)
        object.insert(it.key(), it.value());
    // A failed write must not cost the aliases already on disk.
    return ZDFile::replaceWholeFile(m_filePath, QJsonDocument(object).toJson(QJsonDocument::Indented), reason);
}
