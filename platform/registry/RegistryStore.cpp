#include "RegistryStore.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace zdregistry {

QString registryFilePath()
{
    // GenericConfigLocation follows XDG_CONFIG_HOME and needs no application object.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return base + QStringLiteral("/Morvane/registry.ini");
}

QVariant value(const QString &name, const QVariant &defaultValue)
{
    QSettings settings(registryFilePath(), QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    return settings.value(name, defaultValue);
}

void setValue(const QString &name, const QVariant &value)
{
    const QString path = registryFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings settings(path, QSettings::IniFormat);
    settings.setIniCodec("UTF-8");
    settings.setValue(name, value);
    settings.sync();
}

} // namespace zdregistry
