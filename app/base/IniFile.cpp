#include "base/IniFile.h"

#include <QFileInfo>
#include <QSettings>

namespace {

QString address(const QString &group, const QString &key)
{
    return group.isEmpty() ? key : QStringLiteral("%1/%2").arg(group, key);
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

void writeIniValue(const QString &iniPath, const QString &key, const QVariant &value, const QString &group)
{
    if (iniPath.isEmpty())
        return;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    ini.setValue(address(group, key), value);
}

void removeIniValue(const QString &iniPath, const QString &group, const QString &key)
{
    if (iniPath.isEmpty())
        return;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.setIniCodec("UTF-8");
    ini.remove(address(group, key));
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
