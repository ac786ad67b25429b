#include "RegistryStore.h"

#include <QSettings>
#include <QStandardPaths>

namespace zdregistry {

// Builds the path under the per-user generic config folder. value opens a fresh INI QSettings on
// this path for every read, so no settings object is kept or shared.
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

} // namespace zdregistry
