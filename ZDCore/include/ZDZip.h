#pragma once
// Zip archives on disk and in memory. Entry names are stored and read as UTF-8.
//
// Extraction refuses entries that would land outside the target folder (absolute names, "..",
// a folder of the target that is a symbolic link) and symbolic-link entries; a refused entry is
// left out of the returned list and the others are extracted. An extracted entry replaces a file
// of its name whole, so one that cannot be read whole leaves that file as it was.

#include "ZDCoreGlobal.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class ZDCORE_EXPORT ZDZip
{
public:
    // The archive is made beside `zipFile` and replaces it only when complete; a failed one leaves
    // an earlier file of that name as it was.
    // The files of `dir` (and its subfolders when `recursive`) under their relative paths.
    static bool compressDir(QString zipFile, QString dir, bool recursive = true);
    static bool compressFile(QString zipFile, QString file);
    static bool compressFiles(QString zipFile, QStringList files);
    // Each (entry name, file) pair added deflated under its entry name, in list order; fails as
    // compressFiles does (missing or unreadable file, archive not created or not closed cleanly).
    // `cancelled`, when given, is asked before each entry: true stops the packing, drops the
    // unfinished archive and fails.
    static bool compressEntries(const QString &zipFile, const QList<QPair<QString, QString>> &entries,
                                const std::function<bool()> &cancelled = {});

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

    enum EntryReadResult {
        EntryRead = 0,     // `data` holds the entry
        EntryNotZip,       // the archive cannot be opened
        EntryMissing,      // no entry of that name
        EntryUnreadable,   // the entry is damaged
        EntryTooLarge,     // the entry holds more than `maxBytes`
    };
    // Reads only the entry `name` of an in-memory archive, stopping as soon as it yields more
    // than `maxBytes` bytes (so a small archive that inflates to gigabytes is never unpacked
    // whole). `data` is cleared first and left empty on failure.
    static EntryReadResult readEntryFromMemory(const QByteArray &zip, const QString &name, qint64 maxBytes,
                                               QByteArray &data);
};
