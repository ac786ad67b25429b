#include "ZDDataStreamLibrary.h"

#include "ZDDataStream.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <dlfcn.h>

namespace zdkit {

namespace ZDDataStreamLibrary {
namespace {
QString &folderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

void setFolderForTest(const QString &folder)
{
    folderOverride() = folder;
}

QString filePath()
{
    if (!folderOverride().isEmpty())
        return QDir(folderOverride()).absoluteFilePath(QStringLiteral("libZDDataStream.so"));
    // The folder of the binary that holds this function: the kit library itself (or a program
    // the kit's objects are linked into).
    Dl_info info{};
    QString folder;
    if (dladdr(reinterpret_cast<void *>(&filePath), &info) && info.dli_fname)
        folder = QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QString();
    return QDir(folder).absoluteFilePath(QStringLiteral("libZDDataStream.so"));
}

QFunctionPointer resolve(const char *symbol)
{
    const QString path = filePath();
    // QLibrary would try suffixes and search paths for a name it cannot find as given.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    return QLibrary::resolve(path, symbol);
}

uint version()
{
    const auto fn = reinterpret_cast<decltype(&::zdds_get_lib_version)>(resolve("zdds_get_lib_version"));
    return fn ? uint(fn() & 0xFFFFFFFFu) : 0u;
}

} // namespace ZDDataStreamLibrary

} // namespace zdkit
