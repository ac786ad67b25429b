#include "base/IniFile.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QString address(const QString &group, const QString &key)
{
    return group.isEmpty() ? key : QStringLiteral("%1/%2").arg(group, key);
}

// QSettings keeps a change it could not write in its per-process cache of the file: later reads
// would see it, and the next write of any value would store it after all. A change that was not
// written is taken back, so that the file and what the program reads from it stay the same.
bool changeIniValue(const QString &iniPath, const QString &at, const QVariant *value)
{
    if (iniPath.isEmpty())
        return false;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    const bool existed = ini.contains(at);
    const QVariant before = ini.value(at);
    if (value)
        ini.setValue(at, *value);
    else
        ini.remove(at);
    ini.sync();
    if (ini.status() == QSettings::NoError)
        return true;
    if (existed)
        ini.setValue(at, before);
    else
        ini.remove(at);
    return false;
}

} // namespace

// An empty path would make QSettings pick a file of its own choosing: such calls do nothing.

QVariant readIniValue(const QString &iniPath, const QString &key, const QString &group, const QVariant &defaultValue)
{
    if (iniPath.isEmpty())
        return defaultValue;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.value(address(group, key), defaultValue);
}

bool writeIniValue(const QString &iniPath, const QString &key, const QVariant &value, const QString &group)
{
    return changeIniValue(iniPath, address(group, key), &value);
}

bool removeIniValue(const QString &iniPath, const QString &group, const QString &key)
{
    return changeIniValue(iniPath, address(group, key), nullptr);
}

bool hasIniValue(const QString &iniPath, const QString &key, const QString &group)
{
    if (iniPath.isEmpty())
        return false;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    return ini.contains(address(group, key));
}

bool isExistingFile(const QString &path)
{
    return QFileInfo(path).isFile();
}
