#pragma once
// Where the port library lives and how its functions are found: always the file
// "libZDDataStream.so" in the kit library's own folder, loaded by absolute path, never through a
// search path or the current folder.

#include <QFunctionPointer>
#include <QString>

namespace zdkit {

namespace ZDDataStreamLibrary {

// Absolute path of the port library file beside the kit library.
QString filePath();
// Resolves `symbol` from the port library, loading it when needed; null when the file or the
// function is missing.
QFunctionPointer resolve(const char *symbol);
// The port library's version (low 32 bits of zdds_get_lib_version); 0 without the library.
uint version();

// Tests only (not exported): look in `folder` instead of the kit's own folder; empty restores it.
void setFolderForTest(const QString &folder);

} // namespace ZDDataStreamLibrary

} // namespace zdkit
