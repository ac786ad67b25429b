#pragma once
// The LabelMe JSON file beside an annotated image: its name, whether an existing one belongs to
// the image, reading it, and the import that turns one into the project's own annotation.
//
// Naming: one rule everywhere, as labelme pairs them: the image's folder, the file name up to its
// last dot, ".json" (dir/car.front.jpg <-> dir/car.front.json). Images that differ only in their
// extension (a.jpg, a.png) share a.json; the file's "imagePath" then tells whose it is.

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QString>

namespace labelme {

// The largest LabelMe file read (the augmentation library uses the same cap).
constexpr qint64 MaxFileSize = 64 * 1024 * 1024;

QString filePathFor(const QString &imagePath);
// False when the document's "imagePath" names another image than this one: a file name (the text
// after the last "/" or "\") with an image extension other than the image's own name. A document
// without one, or naming a file that is no image (labelme's own "x.json"), belongs to the image.
bool belongsTo(const QJsonObject &document, const QString &imagePath);
enum class ReadResult { Read, Missing, TooLarge, Unreadable, NotAnObject };
// Reads the file as UTF-8 JSON into *document (set only on Read).
ReadResult readDocument(const QString &path, QJsonObject *document);
// Why a file was not read, for the log.
const char *describe(ReadResult result);
// The existing file at path as imagePath's own: Read (with *document) when it can be read and
// belongs to the image; Missing when there is none; otherwise one log line, `who` (the caller)
// and `action` (what it will not do, e.g. "not updated"), and the refusal.
enum class OwnResult { Read, Missing, Refused };
OwnResult readOwnDocument(const QString &path, const QString &imagePath, QJsonObject *document, const char *who,
                          const char *action);
// Writes the image's file from the project (its regions or class label, as the task type has it):
// a new file holds the whole document, an existing one of the image's own gets only "shapes" or
// "imageLabel" replaced; one that is not read or names another image is left as it is. A write
// that fails leaves the earlier file and is told as the project's own files are
// (trainingfile::noteStoreWrite, the LabelMe files of a folder as one group); it is written
// again from the project by trainingfile::writeUnwrittenStoreFiles. False only when it failed.
bool writeFileFor(const QString &imagePath);

} // namespace labelme

class LabelMeJsonToProjectJson : public QObject
{
    Q_OBJECT
public:
    // Imports the LabelMe file beside the image into the project's graphics and label files
    // (detection) or the image list (classification). True when something was imported; never
    // overwrites an existing graphics file of the uuid.
    static bool convert(const QString &imagePath, const QString &uuid);

private:
    LabelMeJsonToProjectJson() = default;
    // The graphics file, then the label file, of an imported image; true when both were written.
    static bool writeImportedFiles(const QString &imagePath, const QString &uuid, const QJsonDocument &graphics,
                                   const QJsonDocument &labels);
};
