#pragma once
// Zip archives on disk and in memory. Entry names are stored and read as UTF-8.
//
// Extraction refuses entries that would land outside the target folder (absolute names, "..",
// a folder of the target that is a symbolic link) and symbolic-link entries; a refused entry is
// left out of the returned list and the others are extracted.

#include "ZDCoreGlobal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

class ZDCORE_EXPORT ZDZip
{
public:
    // The files of `dir` (and its subfolders when `recursive`) under their relative paths.
    static bool compressDir(QString zipFile, QString dir, bool recursive = true);
    static bool compressFile(QString zipFile, QString file);
    static bool compressFiles(QString zipFile, QStringList files);
    // Each (entry name, file) pair added deflated under its entry name, in list order; fails as
    // compressFiles does (missing or unreadable file, archive not created or not closed cleanly).
    static bool compressEntries(const QString &zipFile, const QList<QPair<QString, QString>> &entries);

    // Every acceptable entry extracted below `dir`; the extracted paths, empty on failure.
    static QStringList extractDir(QString zipFile, QString dir);
    // The entry `fileName` extracted to `fileDest` (to `fileName` when empty); its absolute path,
    // empty on failure.
    static QString extractFile(QString zipFile, QString fileName, QString fileDest = QString());
    // The listed entries extracted below `dir`; the extracted paths, empty on failure.
    static QStringList extractFiles(QString zipFile, QStringList files, QString dir);
    static QStringList getFileList(QString zipFile);

    // True when every entry was packed; the archive is written into `zip` (pass an empty array).
    static bool compressToMemory(const QList<QPair<QString, QByteArray>> &entries, QByteArray &zip);
    // True when the archive could be opened; every readable entry is set in `entries`
    // (which is not cleared first).
    static bool decompressFromMemory(const QByteArray &zip, QMap<QString, QByteArray> &entries);
};
