#pragma once
// The one way the training project's files are written and read (project file, "imagelist",
// "labelColorList", "param", label files, "hislabel", the augmented-image list):
// - writing replaces the file whole (ZDFile::replaceWholeFile): the new text goes into a file
//   beside it that takes its place only when complete, so a failed write leaves the earlier file
//   as it was; nothing is deleted first, a folder at the path is refused and a symbolic link
//   stays a link to the file it names; a failure is logged with the path. The text is UTF-8
//   without a byte-order mark (the program's 8-bit encoding on every system, whatever the
//   locale); JSON is the indented form with sorted keys; no folder is created;
// - reading needs an existing file that opens; its whole text is read as UTF-8 (a leading
//   byte-order mark is dropped, bytes that are no UTF-8 read as U+FFFD).
// Project files written elsewhere in another 8-bit code page are read as UTF-8 all the same.
// The JSON text goes to and from the file as the bytes the JSON writer and parser use, which are
// UTF-8 already: no detour through a decoded copy.

#include <QDir>
#include <QJsonDocument>
#include <QString>
#include <QStringList>

#include <functional>

namespace trainingfile {

// True when the file was written whole.
bool writeText(const QString &path, const QString &text);
bool writeJson(const QString &path, const QJsonDocument &document);
// JSON text made by a writer of our own, byte for byte what writeJson would write.
bool writeJsonText(const QString &path, const QByteArray &utf8);
// The files the project's stores write of their own accord, on no dialog the user answered (the
// label and graphics files, "hislabel", "imagelist", "labelColorList", the default "param", the
// augmentation files, the LabelMe file beside each image): each writer hands its result to
// noteStoreWrite, and a failure is told through the handler the training tool installs, naming the
// file. Once: when a group of files has no unwritten file yet (a group is one file, or the
// per-image files of one folder), so a full disk is not told at every save. The group is quiet
// again once each of its files that failed has been written (by any writer of this file: every
// write here that lands ends the file's failure) or deleted, where that is the save; its next
// failure is told again. The work stays in the stores: each failure keeps how its store writes the
// file again from what it holds, which writeUnwrittenStoreFiles runs. Any thread; the handler runs
// on the writer's.
using StoreFailureHandler = std::function<void(const QString &path)>;
void setStoreFailureHandler(StoreFailureHandler handler);
// Writes the file again from what its store holds, noting the result as its writer does; true
// when it was written or the store holds nothing for it any more.
using StoreRewrite = std::function<bool()>;
// Records one write of `path` (group: the path itself when empty); returns `written`. A failure
// keeps `name`, what the user knows the file by (the image's file name for an image's own files;
// empty: the path's file name), and `rewrite`; a later failure of the path replaces both.
bool noteStoreWrite(const QString &path, bool written, const QString &group = QString(),
                    const QString &name = QString(), StoreRewrite rewrite = StoreRewrite());
// Writes a document its writer does not keep, noted as noteStoreWrite does: a failure holds the
// document itself to be written again.
bool writeHeldJson(const QString &path, const QJsonDocument &document, const QString &group = QString(),
                   const QString &name = QString());
// The files whose last write failed, in path order.
QStringList unwrittenStoreFiles();
// What the user knows them by, each name once, in name order.
QStringList unwrittenStoreNames();
// Writes every unwritten file again through its store (on the thread the stores are used on, the
// GUI thread); true when none stays unwritten.
bool writeUnwrittenStoreFiles();
// Forgets every failure (the project was let go): the next one is told again.
void forgetStoreFailures();

// Appends the text as a JSON string literal, escaped as the JSON writer escapes: '"', '\\' and
// control characters (\b \t \n \f \r, others \u00xx), a lone surrogate as \uxxxx, the rest
// as UTF-8.
void appendJsonString(QByteArray &out, const QString &text);

// False when the file is missing or does not open; *text is then left empty.
bool readText(const QString &path, QString *text);
// The parsed document; null when the file is missing, does not open or is no JSON (*opened, when
// given, tells the first two apart from the last).
QJsonDocument readJson(const QString &path, bool *opened = nullptr);

// Creates an empty file when none is there (an existing one is left as it is); false when it
// cannot be opened.
bool createEmpty(const QString &path);

// A name taken from a project file that is used as a file name inside a project folder (an
// image uuid): one non-empty path component, so it never names a place outside that folder.
bool isSafeFileName(const QString &name);

// The per-image files of a folder (graphics or label files): the paths of its files named
// "{...}" that are safe file names, in the listing's order.
QStringList perImageFilePaths(const QString &folder, QDir::Filters filters, QDir::SortFlags sort);

// The folder text with "/" appended when it is not empty and does not end with one.
QString withSlash(const QString &folder);

} // namespace trainingfile
