/*
 * Keeps the records of the project's "imagelist" file and the selection state the image tree works
 * on. The records are owned in m_images in file order; m_byPath maps each image path to its
 * records in that same order, and because a path may appear more than once, the first record
 * answers every per-path query. load appends the file's records to what is already held, and save
 * writes them back as indented JSON built by hand in the key order recordToJson uses. Selection is
 * counted per path in m_selected and copied into the records' isSelected flags only by
 * syncSelectionFlags, which the flag readers depend on.
 */
#include "TrainingImageList.h"

#include "TrainingContext.h"
#include "TrainingProjectFile.h"
#include "TrainingSingleton.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

#include <algorithm>
#include <iterator>

namespace {

enum ImageAnnotationKind { NoAnnotation, ClassLabel, Regions };

// The keys of a record's object, in the order the JSON writer sorts them.
const int kImageRecordKeyCount = 7;
// The position of each key is its bit in recordFromJson's found mask and its place in
// listJsonText's output, so the order must stay the same in all three.
const char *const kImageRecordKeys[kImageRecordKeyCount] = {"bIsChecked", "bIsMarked", "imageFileName", "imageFilePath",
                                                            "imageFilePathName", "imageLabel", "uuid"};

} // namespace

// A default record gets a fresh uuid, so a record built this way never shares one with another.
TrainingImageRecord::TrainingImageRecord()
    : imageLabel(QLatin1String(""))
    , uuid(QUuid::createUuid().toString())
{
}

// Leaves uuid empty, for records whose uuid is about to be read from the file, so no uuid is made
// only to be overwritten.
TrainingImageRecord::TrainingImageRecord(NoUuid)
    : imageLabel(QLatin1String(""))
{
}

TrainingImageList *TrainingImageList::instance()
{
    static QAtomicPointer<TrainingImageList> slot;
    static QMutex lock;
    return trainingSingleton(slot, lock, [] { return new TrainingImageList; });
}

QString TrainingImageList::listFilePath() const
{
    return TrainingContext::instance()->projectFolder() + QStringLiteral("imagelist");
}

bool TrainingImageList::load()
{
    // A missing file is created empty and counts as loaded with no records, even when the creation
    // fails.
    const QString path = listFilePath();
    if (!QFileInfo::exists(path)) {
        if (!trainingfile::createEmpty(path))
            qWarning() << "image list: cannot create" << path;
        return true;
    }
    bool opened = false;
    const QJsonDocument document = trainingfile::readJson(path, &opened);
    if (!opened) {
        qWarning() << "image list: cannot read" << path;
        return false;
    }
    // A document that is not an array reads as an empty array, so nothing is added and load still
    // returns true.
    const QJsonArray array = document.array();
    // Records are added after those already held rather than replacing them, hence the reserve on
    // top of the current sizes.
    m_images.reserve(m_images.size() + size_t(array.size()));
    m_byPath.reserve(m_byPath.size() + array.size());
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            continue;
        // A record that does not fill itself from the object keeps its defaults and a new uuid.
        auto record = std::make_unique<TrainingImageRecord>(TrainingImageRecord::WithoutUuid);
        if (!recordFromJson(*record, value.toObject()))
            *record = TrainingImageRecord();
        // The path index is taken after a failed record has been replaced, so such a record is
        // filed under the empty path.
        m_byPath[record->imageFilePathName].append(record.get());
        m_images.push_back(std::move(record));
    }
    return true;
}

bool TrainingImageList::save()
{
    const QString path = listFilePath();
    return trainingfile::noteStoreWrite(path, trainingfile::writeJsonText(path, listJsonText()), QString(), QString(),
                                        [] { return TrainingImageList::instance()->save(); });
}

QByteArray TrainingImageList::listJsonText() const
{
    // The indented text of the records' array, written straight from the records: building the
    // JSON objects first cost more than parsing the whole file.
    QByteArray out;
    // About 360 bytes per record is an estimate of one record's text; a larger record only makes
    // the array grow.
    out.reserve(int(m_images.size()) * 360 + 4);
    out += "[\n";
    for (size_t i = 0; i < m_images.size(); ++i) {
        const TrainingImageRecord &record = *m_images[i];
        out += "    {\n        \"bIsChecked\": ";
        out += record.bIsChecked ? "true" : "false";
        out += ",\n        \"bIsMarked\": ";
        out += record.bIsMarked ? "true" : "false";
        out += ",\n        \"imageFileName\": ";
        trainingfile::appendJsonString(out, record.imageFileName);
        out += ",\n        \"imageFilePath\": ";
        trainingfile::appendJsonString(out, record.imageFilePath);
        out += ",\n        \"imageFilePathName\": ";
        trainingfile::appendJsonString(out, record.imageFilePathName);
        out += ",\n        \"imageLabel\": ";
        trainingfile::appendJsonString(out, record.imageLabel);
        out += ",\n        \"uuid\": ";
        trainingfile::appendJsonString(out, record.uuid);
        // Only the last record closes without a comma; an empty list gives "[\n]\n".
        out += i + 1 < m_images.size() ? "\n    },\n" : "\n    }\n";
    }
    out += "]\n";
    return out;
}

void TrainingImageList::clear()
{
    m_images.clear();
    m_byPath.clear();
    clearSelection();
}

TrainingImageRecord TrainingImageList::recordAt(int index) const
{
    // An index outside 0..size()-1 gives a default record with a fresh uuid instead of a stored
    // one; the result is a copy either way.
    if (index < 0 || index >= size()) {
        qWarning() << "image list: no record at" << index << "of" << size();
        return TrainingImageRecord();
    }
    return *m_images[size_t(index)];
}

void TrainingImageList::addImage(const TrainingImageRecord &record)
{
    // A second record for a path already present goes after the first in that path's list, so the
    // earlier record keeps answering for the path.
    m_images.push_back(std::make_unique<TrainingImageRecord>(record));
    m_byPath[record.imageFilePathName].append(m_images.back().get());
}

void TrainingImageList::removeImage(const QString &path)
{
    const auto it = m_byPath.find(path);
    if (it == m_byPath.end())
        return;
    // Only the path's first record is removed; when duplicates remain, the next one becomes the
    // record that answers for the path.
    TrainingImageRecord *first = it->takeFirst();
    if (it->isEmpty())
        m_byPath.erase(it);
    // Searched from the end: the tree removes its rows last first, so the record is near there.
    const auto owned = std::find_if(m_images.rbegin(), m_images.rend(),
                                    [first](const std::unique_ptr<TrainingImageRecord> &r) { return r.get() == first; });
    if (owned != m_images.rend())
        m_images.erase(std::next(owned).base());
}

TrainingImageRecord *TrainingImageList::firstOf(const QString &path) const
{
    const auto it = m_byPath.constFind(path);
    return it == m_byPath.constEnd() ? nullptr : it->first();
}

QString TrainingImageList::uuidOf(const QString &path) const
{
    const TrainingImageRecord *record = firstOf(path);
    return record ? record->uuid : QString();
}

QString TrainingImageList::imageLabelOf(const QString &path) const
{
    const TrainingImageRecord *record = firstOf(path);
    return record ? record->imageLabel : QString();
}

void TrainingImageList::setImageLabel(const QString &path, const QString &label)
{
    if (TrainingImageRecord *record = firstOf(path)) {
        record->imageLabel = label;
        // The checked flag follows the label: an empty label clears it, any other label sets it.
        record->bIsChecked = !label.isEmpty();
    }
}

void TrainingImageList::setMarked(const QString &path, bool marked)
{
    if (TrainingImageRecord *record = firstOf(path)) {
        record->bIsMarked = marked;
        // Marking and unmarking also sets and clears the checked flag.
        record->bIsChecked = marked;
    }
}

bool TrainingImageList::isChecked(const QString &path) const
{
    const TrainingImageRecord *record = firstOf(path);
    return record && record->bIsChecked;
}

QList<TrainingImageRecord> TrainingImageList::checkedImages() const
{
    QList<TrainingImageRecord> records;
    for (const auto &record : m_images) {
        // Only a path's first record answers for it.
        if (record->bIsChecked && firstOf(record->imageFilePathName) == record.get())
            records.append(*record);
    }
    return records;
}

int TrainingImageList::annotationKind() const
{
    const QString type = TrainingContext::instance()->trainType();
    if (type == QLatin1String("IMAGE_CLASSIFICATION"))
        return ClassLabel;
    if (type == QLatin1String("OBJECT_DETECTION") || type == QLatin1String("ROTATED_OBJ_DETECTION"))
        return Regions;
    // Task types other than the three named ones count no image as annotated.
    return NoAnnotation;
}

bool TrainingImageList::isAnnotated(const TrainingImageRecord &record, int kind) const
{
    if (kind == ClassLabel)
        return !record.imageLabel.isEmpty();
    if (kind == Regions)
        return record.bIsMarked;
    return false;
}

QStringList TrainingImageList::annotatedImagePaths() const
{
    const int kind = annotationKind();
    QStringList paths;
    // Unlike checkedImages, every record is tested, so a path with two annotated records is listed
    // twice.
    for (const auto &record : m_images) {
        if (isAnnotated(*record, kind))
            paths.append(record->imageFilePathName);
    }
    return paths;
}

int TrainingImageList::annotatedCount() const
{
    const int kind = annotationKind();
    int count = 0;
    for (const auto &record : m_images)
        count += isAnnotated(*record, kind) ? 1 : 0;
    return count;
}

QStringList TrainingImageList::augmentedImagePaths() const
{
    QStringList paths;
    const QString path = TrainingContext::instance()->augmentedImageListPath();
    if (path.isEmpty()) {
        qWarning() << "image list: the task type has no task directory; no augmented images";
        return paths;
    }
    bool opened = false;
    // The opened flag is not tested; the paths come from whatever array the read returns. An
    // object missing any record key leaves the default record, so an empty path is added for it.
    const QJsonArray array = trainingfile::readJson(path, &opened).array();
    for (const QJsonValue &value : array) {
        if (!value.isObject())
            continue;
        TrainingImageRecord record;
        recordFromJson(record, value.toObject());
        paths.append(record.imageFilePathName);
    }
    return paths;
}

QStringList TrainingImageList::trainingImagePaths() const
{
    // Annotated images come first, then the augmented ones; asking for the augmented list also
    // creates the augmentation folder.
    return annotatedImagePaths() + augmentedImagePaths();
}

void TrainingImageList::select(const QString &path)
{
    const auto it = m_byPath.constFind(path);
    if (it == m_byPath.constEnd() || it->isEmpty())
        return;
    // The count grows by the number of records under the path: a path with two records selected
    // once holds 2, and selected again holds 4.
    m_selected[path] += it->size();
    m_selectionSize += it->size();
}

void TrainingImageList::deselect(const QString &path)
{
    auto it = m_selected.find(path);
    if (it == m_selected.end())
        return;
    // Each call takes away one, so the path with 2 stays selected after one deselect and leaves
    // m_selected only at 0.
    --m_selectionSize;
    if (--*it == 0)
        m_selected.erase(it);
}

void TrainingImageList::clearSelection()
{
    m_selected.clear();
    m_selectionSize = 0;
}

void TrainingImageList::syncSelectionFlags()
{
    // Every record of a selected path gets the flag, whatever its count; until this runs,
    // isSelected and selectedCountInFolder still see the previous selection.
    for (const auto &record : m_images)
        record->isSelected = m_selected.contains(record->imageFilePathName);
}

bool TrainingImageList::isSelected(const QString &path) const
{
    const TrainingImageRecord *record = firstOf(path);
    return record && record->isSelected;
}

int TrainingImageList::selectedCountInFolder(const QString &folder) const
{
    int count = 0;
    for (const auto &record : m_images) {
        // The folder must equal imageFilePath exactly, and every flagged record counts, duplicates
        // included.
        if (record->imageFilePath == folder && record->isSelected) {
            qDebug() << "image list: selected in" << folder << record->imageFilePathName;
            ++count;
        }
    }
    return count;
}

void TrainingImageList::setFolderSelected(const QString &folder, bool selected)
{
    for (const auto &record : m_images) {
        // Only the flags change, not m_selected, so the next syncSelectionFlags replaces what this
        // set.
        if (record->imageFilePath == folder)
            record->isSelected = selected;
    }
}

void TrainingImageList::applyLabelToSelection(const QString &label)
{
    for (const auto &record : m_images) {
        // The selection is read from m_selected, not from the flags, and every record of a
        // selected path gets the label.
        if (m_selected.contains(record->imageFilePathName)) {
            record->imageLabel = label;
            record->bIsChecked = !label.isEmpty();
        }
    }
}

bool TrainingImageList::recordFromJson(TrainingImageRecord &record, const QJsonObject &object)
{
    // One walk over the object's members instead of a keyed search per field; a member named
    // twice counts with its first value.
    QJsonValue values[kImageRecordKeyCount];
    int found = 0;
    for (auto it = object.constBegin(), end = object.constEnd(); it != end; ++it) {
        const QString key = it.key();
        for (int i = 0; i < kImageRecordKeyCount; ++i) {
            if (!(found & (1 << i)) && key == QLatin1String(kImageRecordKeys[i])) {
                values[i] = it.value();
                found |= 1 << i;
                break;
            }
        }
    }
    // All seven bits must be set, which is 127: an object without "uuid" stops at 63 and returns
    // false with the record untouched. Keys outside the list are ignored.
    if (found != (1 << kImageRecordKeyCount) - 1)
        return false;
    // A value of the wrong type reads as an empty string or as false instead of failing the
    // record.
    auto text = [&values](int i) { return values[i].isString() ? values[i].toString() : QString(); };
    auto flag = [&values](int i) { return values[i].isBool() && values[i].toBool(); };
    record.bIsChecked = flag(0);
    record.bIsMarked = flag(1);
    record.imageFileName = text(2);
    record.imageFilePath = text(3);
    record.imageFilePathName = text(4);
    record.imageLabel = text(5);
    record.uuid = text(6);
    return true;
}

QJsonObject TrainingImageList::recordToJson(const TrainingImageRecord &record)
{
    // Inserted in key order, so each key goes to the end of the object.
    QJsonObject object;
    object.insert(QLatin1String(kImageRecordKeys[0]), record.bIsChecked);
    object.insert(QLatin1String(kImageRecordKeys[1]), record.bIsMarked);
    object.insert(QLatin1String(kImageRecordKeys[2]), record.imageFileName);
    object.insert(QLatin1String(kImageRecordKeys[3]), record.imageFilePath);
    object.insert(QLatin1String(kImageRecordKeys[4]), record.imageFilePathName);
    object.insert(QLatin1String(kImageRecordKeys[5]), record.imageLabel);
    object.insert(QLatin1String(kImageRecordKeys[6]), record.uuid);
    return object;
}
