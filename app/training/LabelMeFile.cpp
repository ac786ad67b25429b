/*
 * Reads and writes the LabelMe JSON file beside an image and imports it into the project. Every
 * read goes through readDocument, which caps the size and requires a JSON object, and belongsTo,
 * which refuses a file that names a different image; readOwnDocument joins the two and logs why a
 * file was refused. writeFileFor updates an existing file's shapes or label, or writes
 * labelMeDocument's fresh document. convert turns a LabelMe file into the project's region and
 * label documents, which writeImportedFiles stores. Both writes pass a retry that repeats the
 * whole step.
 */
#include "training/LabelMeFile.h"

#include "annotation/ROIGraphicsStore.h"
#include "base/ValueHelpers.h"
#include "training/project/LabelColors.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

namespace {
// These are compared exactly against TrainingContext's trainType; any other type imports nothing
// and writes no labelled key.
const QString ObjectDetection = QStringLiteral("OBJECT_DETECTION");
const QString RotatedDetection = QStringLiteral("ROTATED_OBJ_DETECTION");
const QString LabelMeClassification = QStringLiteral("IMAGE_CLASSIFICATION");

bool isDetectionType(const QString &type)
{
    return type == ObjectDetection || type == RotatedDetection;
}

QString fileNameOf(const QString &path)
{
    // The later of the two separators wins, so "a\\b/c.png" gives "c.png". With no separator, cut
    // is -1 and the whole string is returned.
    const int cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

// The picture formats labelme opens (more than the image tree lists), by extension.
bool isImageFileName(const QString &name)
{
    static const QStringList extensions{QStringLiteral("bmp"), QStringLiteral("dib"), QStringLiteral("gif"),
                                        QStringLiteral("jpe"), QStringLiteral("jpeg"), QStringLiteral("jpg"),
                                        QStringLiteral("pbm"), QStringLiteral("pgm"), QStringLiteral("png"),
                                        QStringLiteral("ppm"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                        QStringLiteral("webp")};
    // The extension is compared lower-cased, so "shot.JPG" matches. A name with no dot never does.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && extensions.contains(name.mid(dot + 1).toLower());
}

double coordinate(const QJsonArray &points, int point, int axis)
{
    // A missing point, a missing axis or a non-numeric entry reads as 0.0.
    return points.at(point).toArray().at(axis).toDouble(0.0);
}

void insertCommonKeys(QJsonObject &object, const QString &label)
{
    // Every imported region gets this same fixed set of keys, and its label as roiText.
    object.insert(QStringLiteral("bValid"), true);
    object.insert(QStringLiteral("curHitIndex"), -100);
    object.insert(QStringLiteral("currPosX"), 0.0);
    object.insert(QStringLiteral("currPosY"), 0.0);
    object.insert(QStringLiteral("enableShow"), true);
    object.insert(QStringLiteral("hasBorder"), true);
    object.insert(QStringLiteral("hasDirectionArrow"), true);
    object.insert(QStringLiteral("hoverMovePosX"), 0.0);
    object.insert(QStringLiteral("hoverMovePosY"), 0.0);
    object.insert(QStringLiteral("lastPosX"), 0.0);
    object.insert(QStringLiteral("lastPosY"), 0.0);
    object.insert(QStringLiteral("roiState"), 0);
    object.insert(QStringLiteral("shapeStyle"), 0);
    object.insert(QStringLiteral("roiText"), label);
}
} // namespace

namespace labelme {

QString filePathFor(const QString &imagePath)
{
    const QFileInfo info(imagePath);
    // completeBaseName drops only the last suffix: "/d/img.v2.png" gives "/d/img.v2.json". img.png
    // and img.jpg in one folder share one JSON path, which is why belongsTo is checked before each
    // read or replace.
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".json");
}

bool belongsTo(const QJsonObject &document, const QString &imagePath)
{
    const QString named = fileNameOf(document.value(QStringLiteral("imagePath")).toString());
    // An empty or absent "imagePath" is accepted, as is the same file name, compared
    // case-sensitively and without the folder.
    if (named.isEmpty() || named == fileNameOf(imagePath))
        return true;
    // Only another image's name makes it someone else's file: older labelme versions name the
    // JSON file itself when the picture is embedded in "imageData".
    return !isImageFileName(named);
}

ReadResult readDocument(const QString &path, QJsonObject *document)
{
    QFile file(path);
    // Checks run cheapest first, and each failure has its own result so callers can log or stay
    // quiet per cause.
    if (!file.exists())
        return ReadResult::Missing;
    if (file.size() > MaxFileSize)
        return ReadResult::TooLarge;
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::Unreadable;
    // Read at most one byte past the cap: a file that grew after the size check is refused too.
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (bytes.size() > MaxFileSize)
        return ReadResult::TooLarge;
    QJsonParseError error;
    // A valid JSON array or scalar is refused too, because only an object is returned.
    const QJsonDocument parsed = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !parsed.isObject())
        return ReadResult::NotAnObject;
    *document = parsed.object();
    return ReadResult::Read;
}

const char *describe(ReadResult result)
{
    switch (result) {
    case ReadResult::Read: return "was read";
    case ReadResult::Missing: return "does not exist";
    case ReadResult::TooLarge: return "is larger than 64 MiB";
    case ReadResult::Unreadable: return "cannot be opened";
    case ReadResult::NotAnObject: return "is no JSON object";
    }
    // Reached only for a value outside the listed enumerators.
    return "cannot be read";
}

OwnResult readOwnDocument(const QString &path, const QString &imagePath, QJsonObject *document, const char *who,
                          const char *action)
{
    const ReadResult read = readDocument(path, document);
    // A missing file is not logged, so the caller can go on and create one.
    if (read == ReadResult::Missing)
        return OwnResult::Missing;
    if (read != ReadResult::Read) {
        // Another program wrote it, maybe with keys ("imageData") we would lose.
        qWarning().noquote() << who << path << describe(read) << "-" << action << "for" << imagePath;
        return OwnResult::Refused;
    }
    if (!belongsTo(*document, imagePath)) {
        // A file naming another image is logged at info level, not as a warning, since sharing a
        // base name is expected.
        qInfo().noquote() << who << path << "describes" << document->value(QStringLiteral("imagePath")).toString()
                          << "-" << action << "for" << imagePath;
        return OwnResult::Refused;
    }
    return OwnResult::Read;
}

bool writeFileFor(const QString &imagePath)
{
    const QString path = filePathFor(imagePath);
    const QString type = TrainingContext::instance()->trainType();
    QByteArray text;
    if (QFileInfo(path).isFile()) {
        QJsonObject document;
        // What we cannot read, or another image's file, is never replaced.
        if (readOwnDocument(path, imagePath, &document, "annotation page:", "not updated") != OwnResult::Read)
            return true;
        // Only the one key for the current type is replaced; all other keys in the file are kept.
        // For any other type the document is rewritten unchanged, only re-indented.
        if (isDetectionType(type))
            document.insert(QStringLiteral("shapes"), ROIGraphicsStore::instance()->toLabelMeShapes(imagePath));
        else if (type == LabelMeClassification)
            document.insert(QStringLiteral("imageLabel"), TrainingImageList::instance()->imageLabelOf(imagePath));
        text = QJsonDocument(document).toJson(QJsonDocument::Indented);
    } else {
        // There is no file yet, so a fresh document is built from the current stores.
        text = TrainingContext::instance()->labelMeDocument(imagePath);
    }
    // Written beside the file and put in its place whole: an existing file is never left cut short.
    return trainingfile::noteStoreWrite(path, trainingfile::writeJsonText(path, text),
                                        trainingfile::withSlash(QFileInfo(path).absolutePath()), QString(),
                                        [imagePath] { return writeFileFor(imagePath); });
}

} // namespace labelme

QByteArray TrainingContext::labelMeDocument(const QString &imagePath)
{
    if (imagePath.isEmpty())
        return QByteArray();
    QJsonObject document;
    document.insert(QStringLiteral("version"), QStringLiteral("1.11.001"));
    document.insert(QStringLiteral("flags"), QJsonObject());
    QImageReader reader(imagePath);
    const QSize size = reader.size();
    // Width and height are written only when the reader can read the size; otherwise both keys are
    // absent.
    if (size.isValid() && reader.canRead()) {
        document.insert(QStringLiteral("imageWidth"), size.width());
        document.insert(QStringLiteral("imageHeight"), size.height());
    }
    // Only the file name is stored, which is what fileNameOf and belongsTo compare against later.
    document.insert(QStringLiteral("imagePath"), QFileInfo(imagePath).fileName());
    document.insert(QStringLiteral("imageData"), QJsonValue::Null);
    const QString type = trainType();
    if (type == LabelMeClassification)
        document.insert(QStringLiteral("imageLabel"), TrainingImageList::instance()->imageLabelOf(imagePath));
    else if (isDetectionType(type))
        document.insert(QStringLiteral("shapes"), ROIGraphicsStore::instance()->toLabelMeShapes(imagePath));
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

bool LabelMeJsonToProjectJson::convert(const QString &imagePath, const QString &uuid)
{
    TrainingContext *context = TrainingContext::instance();
    const QString type = context->trainType();
    if (!isDetectionType(type) && type != LabelMeClassification)
        return false;
    // Most added images come without a LabelMe file: that one look decides for them.
    const QString path = labelme::filePathFor(imagePath);
    // Checked before any read: an image without a LabelMe file costs a single existence test.
    if (!QFileInfo::exists(path))
        return false;
    const QString task = context->taskDirectory();
    const QString graphicsPath = task + uuid;
    if (isDetectionType(type)) {
        // A detection import needs a task folder and a uuid that is safe as a file name, and never
        // overwrites an existing region file. A classification import writes no file, so it skips
        // these checks.
        if (task.isEmpty() || !trainingfile::isSafeFileName(uuid))
            return false;
        if (QFileInfo::exists(graphicsPath))
            return false;
    }
    QJsonObject root;
    const labelme::ReadResult read = labelme::readDocument(path, &root);
    if (read != labelme::ReadResult::Read) {
        // Only the size refusal is logged; a missing, unreadable or malformed file fails quietly.
        if (read == labelme::ReadResult::TooLarge)
            qWarning() << "LabelMe import:" << path << labelme::describe(read) << "- not imported";
        return false;
    }
    if (!labelme::belongsTo(root, imagePath)) {
        qInfo() << "LabelMe import:" << path << "describes" << root.value(QStringLiteral("imagePath")).toString()
                << "- not read for" << imagePath;
        return false;
    }

    if (type == LabelMeClassification) {
        // Without the key nothing changes and false is returned. With it, only the image list is
        // updated, and no file is written.
        if (!root.contains(QStringLiteral("imageLabel")))
            return false;
        TrainingImageList::instance()->setImageLabel(imagePath,
                                                     root.value(QStringLiteral("imageLabel")).toString());
        return true;
    }

    const QJsonArray shapes = root.value(QStringLiteral("shapes")).toArray();
    if (shapes.isEmpty())
        return false;
    QJsonArray graphics;
    QJsonArray labels;
    for (const QJsonValue &value : shapes) {
        const QJsonObject shape = value.toObject();
        // Shapes without a type, and types other than rectangle and polygon, are skipped and use
        // no index.
        if (!shape.contains(QStringLiteral("shape_type")))
            continue;
        const QString shapeType = shape.value(QStringLiteral("shape_type")).toString();
        const QString label = shape.value(QStringLiteral("label")).toString();
        // One random identifier links the region to its label entry below.
        const QString regionId = getRandString(6);
        const QString color = labelColorFor(label);
        const QJsonArray points = shape.value(QStringLiteral("points")).toArray();
        QJsonObject object;
        QJsonObject graphic;
        if (shapeType == QLatin1String("rectangle")) {
            const double x1 = coordinate(points, 0, 0);
            const double y1 = coordinate(points, 0, 1);
            const double x2 = coordinate(points, 1, 0);
            // Example: points [[30,40],[10,10]] give x 10, y 10, width 20, height 30.
            const double y2 = coordinate(points, 1, 1);
            // Drawn from any corner: the rectangle is kept with its top left and a positive size,
            // which the region's handles need.
            object.insert(QStringLiteral("angle"), 0);
            object.insert(QStringLiteral("rotatable"), false);
            object.insert(QStringLiteral("rotateAnchorX"), 0.0);
            object.insert(QStringLiteral("rotateAnchorY"), 0.0);
            object.insert(QStringLiteral("rectItemX"), qMin(x1, x2));
            object.insert(QStringLiteral("rectItemY"), qMin(y1, y2));
            object.insert(QStringLiteral("rectItemW"), qAbs(x2 - x1));
            object.insert(QStringLiteral("rectItemH"), qAbs(y2 - y1));
            graphic.insert(QStringLiteral("shape"), QStringLiteral("rect"));
        } else if (shapeType == QLatin1String("polygon")) {
            QJsonArray polygon;
            for (const QJsonValue &point : points) {
                const QJsonArray xy = point.toArray();
                QJsonObject p;
                // The coordinates are copied as they stand, without conversion to a number.
                p.insert(QStringLiteral("x"), xy.at(0));
                p.insert(QStringLiteral("y"), xy.at(1));
                polygon.append(p);
            }
            object.insert(QStringLiteral("pointCount"), polygon.size());
            object.insert(QStringLiteral("polygonPoints"), polygon);
            graphic.insert(QStringLiteral("shape"), QStringLiteral("polygon"));
        } else {
            continue;
        }
        insertCommonKeys(object, label);
        object.insert(QStringLiteral("roiUUID"), regionId);
        object.insert(QStringLiteral("borderColor"), color);
        graphic.insert(QStringLiteral("object"), object);
        graphics.append(graphic);
        QJsonObject entry;
        // Indices start at 1 and count only the shapes kept: rectangle, circle, polygon gives 1
        // and 2.
        entry.insert(QStringLiteral("index"), labels.size() + 1);
        entry.insert(QStringLiteral("label"), label);
        entry.insert(QStringLiteral("uuid"), regionId);
        labels.append(entry);
    }
    if (graphics.isEmpty())
        return false;

    QJsonObject node;
    // The region node is keyed by the train type, and the document names the image by its full
    // path.
    node.insert(QStringLiteral("nodeId"), type);
    node.insert(QStringLiteral("graphics"), graphics);
    QJsonObject roiType;
    roiType.insert(QStringLiteral("roiType"), QStringLiteral("ROI"));
    roiType.insert(QStringLiteral("nodes"), QJsonArray{node});
    QJsonObject document;
    document.insert(QStringLiteral("fileName"), imagePath);
    document.insert(QStringLiteral("roiTypeArray"), QJsonArray{roiType});
    // The task folder is created just before the writes.
    QDir().mkpath(task);
    QJsonObject labelDocument;
    labelDocument.insert(QStringLiteral("image"), imagePath);
    labelDocument.insert(QStringLiteral("info"), labels);
    return writeImportedFiles(imagePath, uuid, QJsonDocument(document), QJsonDocument(labelDocument));
}

bool LabelMeJsonToProjectJson::writeImportedFiles(const QString &imagePath, const QString &uuid,
                                                  const QJsonDocument &graphics, const QJsonDocument &labels)
{
    TrainingContext *context = TrainingContext::instance();
    const QString task = context->taskDirectory();
    const QString graphicsPath = task + uuid;
    const QString name = QFileInfo(imagePath).fileName();
    // The import is the project's own write: a failure is told like a failed save. The stores
    // take the image in only once its files are there, so the failure holds both documents.
    if (!trainingfile::noteStoreWrite(graphicsPath, trainingfile::writeJson(graphicsPath, graphics), task, name,
                                      [=] { return writeImportedFiles(imagePath, uuid, graphics, labels); }))
        return false;
    const QString labelFolder = context->labelDirectory();
    // An empty label folder, or one that cannot be created, ends the import with false after the
    // region file was already written.
    if (labelFolder.isEmpty() || !QDir().mkpath(labelFolder))
        return false;
    return trainingfile::writeHeldJson(labelFolder + uuid, labels, labelFolder, name);
}
