#pragma once
// File and folder helpers without widgets.

#include <QString>

// Deletes every file below folder (sub-folders included) last modified more than days ago.
// Folders stay; hidden entries are not touched. Each deletion is logged as "[deleteFiles]".
void deleteFiles(const QString &folder, int days);

// Creates the folder with all missing parents; a relative path is taken below the program
// folder. True when the folder exists afterwards.
bool makeDirPath(const QString &path);
// The folder makeDirPath creates for `path`: a relative path below the program folder.
QString resolveDirPath(const QString &path);
