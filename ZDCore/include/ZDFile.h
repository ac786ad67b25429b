#pragma once
// File and folder helpers. Every function is synchronous and reports failure through its result.

#include "ZDCoreGlobal.h"

#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

class QIODevice;
class QSaveFile;

namespace ZDFile {

ZDCORE_EXPORT bool checkDirectoryExists(const QString &path);
// False for an empty path; otherwise whether a file or folder exists there.
ZDCORE_EXPORT bool checkFileExists(const QString &path);
// Creates one folder level; missing parents are not created.
ZDCORE_EXPORT bool createDirectory(const QString &path);
// Removes the folder only when it is empty.
ZDCORE_EXPORT bool deleteDirectory(const QString &path);
ZDCORE_EXPORT bool deleteDirectoryRecursively(const QString &path);
ZDCORE_EXPORT bool deleteFile(const QString &path);
// Fails when newPath exists.
ZDCORE_EXPORT bool renameFile(const QString &oldPath, const QString &newPath);
// -1 when the file cannot be opened for reading.
ZDCORE_EXPORT qint64 getFileSize(const QString &path);

// Up to `length` bytes from `offset`; a length of 0 or less reads to the end.
ZDCORE_EXPORT QVector<uchar> readBinaryFile(const QString &path, quint64 offset, qint64 length);
// Up to `length` characters of UTF-8 text from byte `offset`; a negative length reads to the end,
// a length of 0 gives an empty text.
ZDCORE_EXPORT QString readFile(const QString &path, quint64 offset, qint64 length);

// With `overwrite` the file is replaced as a whole (the offset is ignored) and only once the new
// content is completely written, so a failed write leaves the old file as it was. Without it a
// negative offset appends and any other offset writes in place, extending the file when needed.
ZDCORE_EXPORT bool writeBinaryFile(const QString &path, QVector<uchar> data, bool overwrite, qint64 offset);
// As writeBinaryFile, for text written as UTF-8 without a byte-order mark.
ZDCORE_EXPORT bool writeFile(const QString &path, QString text, bool overwrite, qint64 offset);

// Puts what was written to `file` (open for writing) in its place, only when every byte reached
// the file: its buffer is flushed and checked first. A write cut short (a full disk, a file-size
// limit) cancels the file and leaves the earlier one as it was; Qt's commit() alone would put a
// file in place whose last buffered write had failed, and report success.
ZDCORE_EXPORT bool commitSaveFile(QSaveFile &file);

// Writes the whole content of a file into `out`; false when it could not make or write all of it.
using WholeFileWriter = std::function<bool(QIODevice &out)>;

// The one way a whole file is replaced: `write` fills a temporary file beside `path`, which takes
// the path's place (commitSaveFile) only when `write` returned true and every byte reached the
// file; a write the device took only in part counts as failed even when `write` never looked at
// the count (QPdfWriter, the image encoders). When anything fails the earlier file stays byte
// for byte and no temporary file is left.
// Nothing at the path is deleted first: a folder there is refused, a symbolic link stays a link
// whose target gets the new content (readers read through it), and what is no regular file (a
// pipe, a device node such as /dev/null) is written into as it stands, never replaced by a file. `error`, when given, gets
// the reason of a failure, empty on success.
ZDCORE_EXPORT bool replaceWholeFile(const QString &path, const WholeFileWriter &write, QString *error = nullptr);
// The same for content that is at hand as a whole.
ZDCORE_EXPORT bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Full paths of the folder's entries (files and folders, not hidden ones), descending into
// subfolders when `recursive`. The two trailing flags are accepted and do not change the result.
ZDCORE_EXPORT QStringList readDirectory(const QString &path, bool recursive, bool = false, bool = false);

} // namespace ZDFile
