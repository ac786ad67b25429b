#pragma once
// Reading and writing single values of an INI file (UTF-8). Each call opens the file afresh and
// closes it before returning, so several threads and objects may use the same file.
// A value is addressed as "group/key", or as "key" alone when the group is empty.

#include <QString>
#include <QVariant>

QVariant readIniValue(const QString &iniPath, const QString &key, const QString &group = QString(),
                      const QVariant &defaultValue = QVariant());
// Both write the file before they return: false when it could not be written (a full disk, a
// folder at its path) or the path is empty.
bool writeIniValue(const QString &iniPath, const QString &key, const QVariant &value,
                   const QString &group = QString());
bool removeIniValue(const QString &iniPath, const QString &group, const QString &key);
// True when the address exists in the file (also with an empty value).
bool hasIniValue(const QString &iniPath, const QString &key, const QString &group = QString());
// True when path names an existing regular file.
bool isExistingFile(const QString &path);
