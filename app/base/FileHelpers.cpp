/*
 * Folder helpers built on QDir and QFileInfo: the age-based deletion walks every file below a
 * folder, and makeDirPath resolves a relative path below the program folder before creating it.
 */
#include "base/FileHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

void deleteFiles(const QString &folder, int days)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // With days 7, a file last modified before now minus 7 days is deleted; a failed remove is
    // passed over without a log line.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-days);
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.lastModified() < limit && QFile::remove(info.absoluteFilePath()))
            qDebug() << "[deleteFiles]" << info.absoluteFilePath();
    }
}

QString resolveDirPath(const QString &path)
{
    // A path containing ":/", such as "C:/data", is taken as absolute.
    if (!path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1String(":/")))
        return QStringLiteral("%1/%2").arg(QCoreApplication::applicationDirPath(), path);
    return path;
}

bool makeDirPath(const QString &path)
{
    const QString full = resolveDirPath(path);
    if (QFileInfo(full).isDir())
        return true;
    // The result of mkpath is not used; the isDir check that follows decides.
    QDir().mkpath(full);
    return QFileInfo(full).isDir();
}
