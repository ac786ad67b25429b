#pragma once
// The per-user registry of the program: a handful of values that are needed before the data
// root or software.ini exist. Kept in $XDG_CONFIG_HOME/Morvane/registry.ini (INI format, UTF-8).
// Works before the application object exists.

#include <QString>
#include <QVariant>

namespace zdregistry {

// Absolute path of the registry file (its folder is created on the first write).
QString registryFilePath();

// The value stored under name, or defaultValue when it is missing.
QVariant value(const QString &name, const QVariant &defaultValue = QVariant());

// Stores value under name and writes the file at once.
void setValue(const QString &name, const QVariant &value);

} // namespace zdregistry
