#pragma once
// The per-user registry of the program: a handful of values that are needed before the data
// root or software.ini exist. Kept in $XDG_CONFIG_HOME/Morvane/registry.ini (INI format, UTF-8).
// Works before the application object exists. Values are written like any INI file of the
// program, through its settings store.

#include <QString>
#include <QVariant>

namespace zdregistry {

// Absolute path of the registry file (its folder is created on the first write).
QString registryFilePath();

// The value stored under name, or defaultValue when it is missing.
QVariant value(const QString &name, const QVariant &defaultValue = QVariant());

} // namespace zdregistry
