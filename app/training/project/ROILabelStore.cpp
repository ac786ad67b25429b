/*
 * Keeps a history of region-label lists for each image path, with a current index into it. The
 * list at that index is mirrored into one JSON file per image in the task's label folder, named by
 * the image's uuid from TrainingImageList. loadAll and loadLabelFile fill the maps with one-step
 * histories at index 0. labelOf and save read the list at the current index, and removeImages
 * drops both the entries and their files. The "hislabel" file holds the label vocabulary.
 * releaseAll hands the maps to a drain on the event loop, which frees them in slices.
 */
#include "ROILabelStore.h"

#include "TrainingContext.h"
#include "TrainingImageList.h"
#include "TrainingProjectFile.h"
#include "TrainingSingleton.h"
#include "base/ParallelEach.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>

namespace {

// The separator between vocabulary entries. writeVocabulary keeps any label that contains it out
// of the file.
const QChar kVocabularySeparator(0x60);
// Above this many images a removal lists the label folder instead of testing each file.
constexpr int kListedBatch = 16;

// The label folder, or "" with a log line naming what was not done.
QString labelFolderFor(const char *what)
{
    // Every file operation goes through this lookup. Without a folder, loads, saves and deletions
    // become no-ops with a warning.
    const QString folder = TrainingContext::instance()->labelDirectory();
    if (folder.isEmpty())
        qWarning() << "label store: the task type has no task directory;" << what << "skipped";
    return folder;
}

int labelEntryIndex(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double number = value.toDouble();
    // Fractions and values outside the int range also become 0. For example, 2.5 and 1e12 give 0,
    // while -3 stays -3.
    if (number != std::floor(number) || number < std::numeric_limits<int>::min()
        || number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

} // namespace

ROILabelStore *ROILabelStore::instance()
{
    static QAtomicPointer<ROILabelStore> slot;
    static QMutex lock;
    return trainingSingleton(slot, lock, [] { return new ROILabelStore; });
}

QString ROILabelStore::labelOf(const QString &imagePath, const QString &regionUuid) const
{
    const auto found = m_labelHistories.constFind(imagePath);
    if (found == m_labelHistories.constEnd() || found->isEmpty())
        return QString();
    // An image without an index entry uses index 0.
    const int index = m_historyIndexes.value(imagePath, 0);
    if (index < 0 || index >= found->size()) {
        qWarning() << "label store: index" << index << "outside the history of" << imagePath;
        return QString();
    }
    for (const ROILabelEntry &entry : found->at(index)) {
        if (entry.uuid == regionUuid)
            return entry.label;
    }
    return QString();
}

void ROILabelStore::history(const QString &imagePath, int &index, ROILabelHistory &history) const
{
    const auto found = m_labelHistories.constFind(imagePath);
    if (found == m_labelHistories.constEnd()) {
        // -1 marks an image with no history; history is then left as the caller passed it.
        index = -1;
        return;
    }
    index = m_historyIndexes.value(imagePath, 0);
    history = *found;
}

void ROILabelStore::setHistory(const QString &imagePath, const ROILabelHistory &history, int index)
{
    if (imagePath.isEmpty())
        return;
    m_labelHistories.insert(imagePath, history);
    m_historyIndexes.insert(imagePath, index);
}

void ROILabelStore::removeImage(const QString &imagePath)
{
    removeImages(QStringList{imagePath});
}

void ROILabelStore::removeImages(const QStringList &imagePaths)
{
    if (imagePaths.isEmpty())
        return;
    const TrainingImageList *images = TrainingImageList::instance();
    QStringList uuids;
    uuids.reserve(imagePaths.size());
    for (const QString &imagePath : imagePaths) {
        // The uuids are collected in the order of imagePaths, so index i pairs each uuid with its
        // path in the warning below.
        uuids.append(images->uuidOf(imagePath));
        m_labelHistories.remove(imagePath);
        m_historyIndexes.remove(imagePath);
    }
    const QString folder = labelFolderFor("deleting a label file");
    if (folder.isEmpty())
        return;
    // Most images of a large batch (a whole folder removed) have no label file: one listing
    // replaces a file test per image.
    const bool listed = uuids.size() > kListedBatch;
    QSet<QString> present;
    if (listed) {
        // For example, removing 100 images that have 3 label files costs one directory listing
        // instead of 100 existence tests.
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        present = QSet<QString>(names.cbegin(), names.cend());
    }
    for (int i = 0; i < uuids.size(); ++i) {
        const QString &uuid = uuids.at(i);
        // No path is built from a uuid that isSafeFileName rejects.
        if (!trainingfile::isSafeFileName(uuid)) {
            qWarning() << "label store: no label file to delete for" << imagePaths.at(i) << "(uuid" << uuid << ")";
            continue;
        }
        const QString path = folder + uuid;
        const bool exists = listed ? present.contains(uuid) : QFileInfo::exists(path);
        if (exists && !QFile::remove(path))
            qWarning() << "label store: cannot delete" << path;
        else // a failed save of the image no longer holds anything back
            trainingfile::noteStoreWrite(path, true, folder);
    }
}

bool ROILabelStore::loadAll()
{
    const QString folder = labelFolderFor("reading the label files");
    // Without a folder, loading counts as done with nothing read.
    if (folder.isEmpty())
        return true;
    // A file per image: parsed side by side, taken into the store in name order.
    parseFilesInOrder<ROILabelList>(
        trainingfile::perImageFilePaths(folder, QDir::Files | QDir::Hidden, QDir::Name), &ROILabelStore::parseLabelFile,
        [this](const QString &image, ROILabelList &&list) {
            // Each file becomes a one-step history at index 0 and replaces any history already
            // held for that image. Among files naming the same image, the last one in name order
            // wins.
            m_labelHistories.insert(image, ROILabelHistory{list});
            m_historyIndexes.insert(image, 0);
        });
    return true;
}

bool ROILabelStore::parseLabelFile(const QString &path, QString *image, ROILabelList *list)
{
    bool opened = false;
    const QJsonDocument document = trainingfile::readJson(path, &opened);
    if (!opened || document.isNull())
        return false;
    const QJsonObject object = document.object();
    if (!object.contains(QLatin1String("image")) || !object.contains(QLatin1String("info")))
        return false;
    const QJsonArray info = object.value(QLatin1String("info")).toArray();
    for (const QJsonValue &value : info) {
        ROILabelEntry entry;
        // An entry that lacks a key is still appended, left as a default ROILabelEntry, because
        // the result of entryFromJson is ignored.
        entryFromJson(entry, value.toObject());
        list->append(entry);
    }
    *image = object.value(QLatin1String("image")).toString();
    return true;
}

bool ROILabelStore::loadLabelFile(const QString &fileName)
{
    const QString folder = labelFolderFor("reading a label file");
    if (folder.isEmpty())
        return false;
    if (!trainingfile::isSafeFileName(fileName)) {
        qWarning() << "label store: no label file named" << fileName;
        return false;
    }
    QString image;
    ROILabelList list;
    if (!parseLabelFile(folder + fileName, &image, &list))
        return false;
    // As in loadAll, this replaces any history of that image with a one-step history.
    m_labelHistories.insert(image, ROILabelHistory{list});
    m_historyIndexes.insert(image, 0);
    return true;
}

bool ROILabelStore::save(const QString &imagePath)
{
    const QString folder = labelFolderFor("saving label files");
    if (folder.isEmpty())
        return true;
    bool saved = true;
    // With an empty imagePath every image is saved. Otherwise only the matching entry is written.
    for (auto it = m_labelHistories.constBegin(); it != m_labelHistories.constEnd(); ++it) {
        const QString &image = it.key();
        if (!imagePath.isEmpty() && image != imagePath)
            continue;
        const QString uuid = TrainingImageList::instance()->uuidOf(image);
        // Every saved image ends up with an index entry, 0 by default.
        if (!m_historyIndexes.contains(image))
            m_historyIndexes.insert(image, 0);
        const int index = m_historyIndexes.value(image);
        const ROILabelHistory &history = it.value();
        if (history.isEmpty())
            continue;
        if (index < 0 || index >= history.size()) {
            qWarning() << "label store: index" << index << "outside the history of" << image << "- not saved";
            continue;
        }
        const ROILabelList &list = history.at(index);
        const bool safeName = trainingfile::isSafeFileName(uuid);
        const QString path = folder + uuid;
        const QString shown = QFileInfo(image).fileName();
        // The retry captures the path by value and saves only that image through the instance, so
        // it stays usable after this call returns.
        const auto again = [image] { return ROILabelStore::instance()->save(image); };
        if (list.isEmpty()) {
            // A label file left behind would bring the labels back when the project opens again.
            if (safeName) {
                // A file that is already missing counts as deleted.
                const bool gone = !QFileInfo::exists(path) || QFile::remove(path);
                if (!gone)
                    qWarning() << "label store: cannot delete" << path;
                // noteStoreWrite comes first so it runs even after an earlier failure. A failed
                // deletion makes the result false but lets the loop continue.
                saved = trainingfile::noteStoreWrite(path, gone, folder, shown, again) && saved;
            }
            continue;
        }
        QJsonArray info;
        for (const ROILabelEntry &entry : list) {
            QJsonObject object;
            object.insert(QStringLiteral("index"), entry.index);
            object.insert(QStringLiteral("uuid"), entry.uuid);
            object.insert(QStringLiteral("label"), entry.label);
            info.append(object);
        }
        QJsonObject object;
        object.insert(QStringLiteral("image"), image);
        object.insert(QStringLiteral("info"), info);
        // Unlike a failed deletion, an unusable uuid or a failed write ends the whole save here,
        // and images later in the map stay unwritten.
        if (!safeName
            || !trainingfile::noteStoreWrite(path, trainingfile::writeJson(path, QJsonDocument(object)), folder, shown, again)) {
            qWarning() << "label store: the label file of" << image << "(uuid" << uuid << ") not written; saving stops";
            return false;
        }
        // A single-image save ends after its one matching entry.
        if (!imagePath.isEmpty())
            break;
    }
    return saved;
}

QStringList ROILabelStore::readVocabulary() const
{
    const QString folder = labelFolderFor("reading \"hislabel\"");
    if (folder.isEmpty())
        return QStringList();
    QString text;
    if (!trainingfile::readText(folder + QStringLiteral("hislabel"), &text))
        return QStringList();
    // Empty parts are skipped, so an empty file gives an empty list and doubled separators give no
    // empty labels.
    return text.split(kVocabularySeparator, Qt::SkipEmptyParts);
}

bool ROILabelStore::writeVocabulary(const QStringList &texts)
{
    const QString folder = labelFolderFor("writing \"hislabel\"");
    if (folder.isEmpty())
        return true;
    QStringList kept;
    for (const QString &text : texts) {
        if (text.contains(kVocabularySeparator))
            qWarning() << "label store: the label" << text << "holds the separator \"`\"; left out of \"hislabel\"";
        else
            kept.append(text);
    }
    const QString path = folder + QStringLiteral("hislabel");
    // The retry writes the same filtered list captured here, not the vocabulary as it may stand
    // later.
    return trainingfile::noteStoreWrite(path, trainingfile::writeText(path, kept.join(kVocabularySeparator)), QString(),
                                        QString(), [kept] { return ROILabelStore::instance()->writeVocabulary(kept); });
}

void ROILabelStore::clear()
{
    m_labelHistories.clear();
    m_historyIndexes.clear();
}

void ROILabelStore::releaseAll()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application, or off its thread, there is no event loop to drain on, so everything
    // is freed at once.
    if (!app || QThread::currentThread() != app->thread()) {
        clear();
        return;
    }
    // A large project's label lists are cold memory by the close; nothing refers to them once
    // the store lets go, so freeing them waits for the event loop.
    m_historyIndexes.clear();
    if (m_labelHistories.isEmpty())
        return;
    // A drain is scheduled only when none is pending. A second releaseAll before the first drain
    // finishes just queues its map behind it.
    const bool idle = m_released.isEmpty();
    m_released.append(std::move(m_labelHistories));
    // The moved-from member is reset to a usable empty map.
    m_labelHistories = QMap<QString, ROILabelHistory>();
    if (idle)
        QTimer::singleShot(0, app, [this] { releaseSlice(); });
}

int ROILabelStore::releasePending() const
{
    int images = 0;
    for (const auto &histories : m_released)
        images += histories.size();
    return images;
}

void ROILabelStore::releaseSlice()
{
    // Each turn frees at most 2000 image histories. For example, 4500 queued images take three
    // event-loop turns: 2000, 2000 and 500.
    constexpr int kSliceImages = 2000;
    int freed = 0;
    while (!m_released.isEmpty() && freed < kSliceImages) {
        QMap<QString, ROILabelHistory> &histories = m_released.first();
        histories.erase(histories.begin());
        ++freed;
        // An emptied map leaves the queue, and the next one starts in the same turn if budget
        // remains.
        if (histories.isEmpty())
            m_released.removeFirst();
    }
    if (!m_released.isEmpty())
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { releaseSlice(); });
}

bool ROILabelStore::entryFromJson(ROILabelEntry &entry, const QJsonObject &object)
{
    // If any of the three keys is missing, the entry is left untouched and false is returned.
    if (!object.contains(QLatin1String("index")) || !object.contains(QLatin1String("uuid"))
        || !object.contains(QLatin1String("label")))
        return false;
    entry.index = labelEntryIndex(object.value(QLatin1String("index")));
    const QJsonValue uuid = object.value(QLatin1String("uuid"));
    // A uuid or label that is not a string becomes an empty string.
    entry.uuid = uuid.isString() ? uuid.toString() : QString();
    const QJsonValue label = object.value(QLatin1String("label"));
    entry.label = label.isString() ? label.toString() : QString();
    return true;
}
