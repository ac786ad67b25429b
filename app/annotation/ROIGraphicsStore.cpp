/*
 * Keeps, per image name, a list of region states and a current index in m_entries. The store alone
 * owns every region pointer in it: setHistory and history hand over copies, and replaceEntry,
 * removeImages, clear and the release slices free them. Graphics files are parsed by the static
 * parseFile into a detached Entry, which lets loadAll parse files on several threads and only then
 * apply them one by one through replaceEntry. saveFile writes an image's clamped current state
 * back with graphicsDocument, the inverse layout of parseFile. releaseAll moves whole maps to
 * m_released, and releaseSlice frees them across event-loop turns.
 */
#include "annotation/ROIGraphicsStore.h"

#include "annotation/ROIRegions.h"
#include "annotation/ZDGraphicsROIPolygon.h"
#include "annotation/ZDGraphicsROIRect.h"
#include "base/ParallelEach.h"
#include "training/project/OCRPicData.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "training/project/TrainingProjectFile.h"
#include "training/project/TrainingSingleton.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

// Works on all three levels; qDeleteAll frees the regions, and clear then drops the type and node
// keys too.
void deleteROIGraphicsMap(ROIGraphicsMap &state)
{
    for (auto &nodes : state) {
        for (auto &regions : nodes)
            qDeleteAll(regions);
    }
    state.clear();
}

ROIGraphicsMap copyROIGraphicsMap(const ROIGraphicsMap &state)
{
    ROIGraphicsMap copy;
    for (auto type = state.cbegin(); type != state.cend(); ++type) {
        // Each type and node key is created before its regions are cloned, so the copy keeps empty
        // nodes. A null region, or one cloneROIRegion returns null for, is dropped, so a node can
        // hold fewer regions than its source.
        QMap<QString, QList<ZDGraphicsROIBase *>> &nodes = copy[type.key()];
        for (auto node = type.value().cbegin(); node != type.value().cend(); ++node) {
            QList<ZDGraphicsROIBase *> &regions = nodes[node.key()];
            regions.reserve(node.value().size());
            for (const ZDGraphicsROIBase *region : node.value()) {
                if (ZDGraphicsROIBase *clone = region ? cloneROIRegion(*region) : nullptr)
                    regions.append(clone);
            }
        }
    }
    return copy;
}

ROIGraphicsStore *ROIGraphicsStore::instance()
{
    static QAtomicPointer<ROIGraphicsStore> slot;
    static QMutex lock;
    return trainingSingleton(slot, lock, [] { return new ROIGraphicsStore(); });
}

// QMap erase does not free pointers, so the old history's regions are deleted first; any held name
// is replaced whole.
void ROIGraphicsStore::replaceEntry(const QString &name, Entry entry)
{
    auto old = m_entries.find(name);
    if (old != m_entries.end()) {
        for (ROIGraphicsMap &state : old->states)
            deleteROIGraphicsMap(state);
        m_entries.erase(old);
    }
    m_entries.insert(name, std::move(entry));
}

// The index is stored as given; currentState and saveFile clamp it when they read it.
void ROIGraphicsStore::setHistory(const QString &name, int currentIndex, const QList<ROIGraphicsMap> &states)
{
    Entry entry;
    entry.currentIndex = currentIndex;
    entry.states.reserve(states.size());
    for (const ROIGraphicsMap &state : states)
        entry.states.append(copyROIGraphicsMap(state));
    replaceEntry(name, std::move(entry));
}

void ROIGraphicsStore::history(const QString &name, int *currentIndex, QList<ROIGraphicsMap> *states) const
{
    const auto entry = m_entries.constFind(name);
    if (entry == m_entries.cend())
        return;
    if (currentIndex)
        *currentIndex = entry->currentIndex;
    // Appends without clearing, so states the caller already had stay in front.
    if (states) {
        for (const ROIGraphicsMap &state : entry->states)
            states->append(copyROIGraphicsMap(state));
    }
}

bool ROIGraphicsStore::loadFile(const QString &fileName)
{
    return loadFileFrom(TrainingContext::instance()->taskDirectory(), fileName);
}

bool ROIGraphicsStore::loadFileFrom(const QString &task, const QString &fileName)
{
    // Rejected names return before any parsing; since parseFile fills a local Entry, a failed
    // parse also leaves the store as it was.
    if (task.isEmpty() || !trainingfile::isSafeFileName(fileName))
        return false;
    QString name;
    Entry entry;
    if (!parseFile(task + fileName, regionOwnerThread(), &name, &entry))
        return false;
    replaceEntry(name, std::move(entry));
    return true;
}

QThread *ROIGraphicsStore::regionOwnerThread()
{
    // Regions belong to the GUI thread once the store has them; without an application, to the
    // thread that loads.
    return QCoreApplication::instance() ? QCoreApplication::instance()->thread() : QThread::currentThread();
}

bool ROIGraphicsStore::parseFile(const QString &path, QThread *owner, QString *name, Entry *entry)
{
    const QJsonDocument document = trainingfile::readJson(path);
    const QJsonObject root = document.object();
    if (!document.isObject() || !root.contains(QLatin1String("fileName")) || !root.contains(QLatin1String("roiTypeArray")))
        return false;

    // Regions are moved only when another thread parses: loadFile on the GUI thread finds owner
    // equal to the current thread.
    const bool handOver = owner != QThread::currentThread();
    const QJsonArray types = root.value(QLatin1String("roiTypeArray")).toArray();
    for (const QJsonValue &typeValue : types) {
        const QJsonObject type = typeValue.toObject();
        // Each element of roiTypeArray becomes its own state holding only that type, so a file
        // with three types yields a three-state history whose current state is the first. A
        // missing roiType gives the empty key.
        ROIGraphicsMap state;
        QMap<QString, QList<ZDGraphicsROIBase *>> &nodes = state[type.value(QLatin1String("roiType")).toString()];
        const QJsonArray nodeArray = type.value(QLatin1String("nodes")).toArray();
        for (const QJsonValue &nodeValue : nodeArray) {
            const QJsonObject node = nodeValue.toObject();
            QList<ZDGraphicsROIBase *> regions;
            const QJsonArray graphics = node.value(QLatin1String("graphics")).toArray();
            for (const QJsonValue &graphicValue : graphics) {
                const QJsonObject graphic = graphicValue.toObject();
                // An unknown shape name yields no region and the graphic is skipped.
                ZDGraphicsROIBase *region = createROIRegion(roiShapeCode(graphic.value(QLatin1String("shape")).toString()));
                if (!region)
                    continue;
                region->fromJson(graphic.value(QLatin1String("object")).toObject());
                if (handOver)
                    region->moveToThread(owner);
                regions.append(region);
            }
            // A later node of the same id replaces the earlier one.
            const QString nodeId = node.value(QLatin1String("nodeId")).toString();
            // insert would overwrite the earlier node's list without freeing it, so its regions
            // are deleted first.
            auto earlier = nodes.find(nodeId);
            if (earlier != nodes.end())
                qDeleteAll(*earlier);
            nodes.insert(nodeId, regions);
        }
        entry->states.append(state);
    }
    entry->currentIndex = 0;
    *name = root.value(QLatin1String("fileName")).toString();
    return true;
}

bool ROIGraphicsStore::loadAll()
{
    // Clearing first means an image without a file ends up absent; with no task directory the
    // store just stays empty.
    clear();
    const QString task = TrainingContext::instance()->taskDirectory();
    if (task.isEmpty())
        return true;
    // A project holds a file per image: reading and parsing them is most of an open, so they
    // are parsed side by side; the store takes them in the folder's order, as one by one.
    QThread *owner = regionOwnerThread();
    // Must run before the parallel parse, which parseFile requires.
    ZDGraphicsROIBase::adoptTaskType();
    // When two files carry the same fileName, the later one applied replaces the earlier, whose
    // regions replaceEntry frees.
    parseFilesInOrder<Entry>(
        trainingfile::perImageFilePaths(task, QDir::Files, QDir::Unsorted),
        [owner](const QString &path, QString *name, Entry *entry) { return parseFile(path, owner, name, entry); },
        [this](const QString &name, Entry &&entry) { replaceEntry(name, std::move(entry)); });
    return true;
}

QString ROIGraphicsStore::graphicsFilePath(const QString &name)
{
    const QString task = TrainingContext::instance()->taskDirectory();
    const QString uuid = TrainingImageList::instance()->uuidOf(name);
    // Only a uuid accepted by isSafeFileName is joined to the task directory; otherwise the empty
    // string comes back, which saveFile treats as failure.
    if (task.isEmpty() || !trainingfile::isSafeFileName(uuid))
        return QString();
    return task + uuid;
}

// QMap iteration puts types and nodes in key order. A null region is skipped, but its node is
// still written, with fewer graphics.
QJsonObject ROIGraphicsStore::graphicsDocument(const QString &name, const ROIGraphicsMap &state)
{
    QJsonArray types;
    for (auto type = state.cbegin(); type != state.cend(); ++type) {
        QJsonArray nodes;
        for (auto node = type.value().cbegin(); node != type.value().cend(); ++node) {
            QJsonArray graphics;
            for (const ZDGraphicsROIBase *region : node.value()) {
                if (!region)
                    continue;
                QJsonObject graphic;
                graphic.insert(QLatin1String("shape"), roiShapeName(region->roiType()));
                graphic.insert(QLatin1String("object"), region->toJson());
                graphics.append(graphic);
            }
            QJsonObject nodeObject;
            nodeObject.insert(QLatin1String("nodeId"), node.key());
            nodeObject.insert(QLatin1String("graphics"), graphics);
            nodes.append(nodeObject);
        }
        QJsonObject typeObject;
        typeObject.insert(QLatin1String("roiType"), type.key());
        typeObject.insert(QLatin1String("nodes"), nodes);
        types.append(typeObject);
    }
    QJsonObject root;
    root.insert(QLatin1String("fileName"), name);
    root.insert(QLatin1String("roiTypeArray"), types);
    return root;
}

bool ROIGraphicsStore::saveFile(const QString &name)
{
    // No task directory, no graphics files.
    const QString task = TrainingContext::instance()->taskDirectory();
    if (task.isEmpty())
        return true;
    // A non-empty name that is not held starts at end, so nothing is written and true comes back.
    auto it = name.isEmpty() ? m_entries.cbegin() : m_entries.constFind(name);
    for (; it != m_entries.cend(); ++it) {
        const Entry &entry = it.value();
        // An image without history is passed over: its file stays as it is.
        if (!entry.states.isEmpty()) {
            // An image the list does not know has no file name: saving stops there.
            const QString path = graphicsFilePath(it.key());
            if (path.isEmpty())
                return false;
            const int index = qBound(0, entry.currentIndex, entry.states.size() - 1);
            // The index is clamped to the history: with three states, 5 gives 2 and -1 gives 0.
            // For an empty state, success means the file is absent or was removed.
            const ROIGraphicsMap &current = entry.states.at(index);
            // A file left behind for an image whose regions all went would bring them back when
            // the project opens again: that is a failed save too. The task folder's graphics
            // files are told as one group.
            const bool saved = current.isEmpty()
                ? !QFileInfo::exists(path) || QFile::remove(path)
                : trainingfile::writeJson(path, QJsonDocument(graphicsDocument(it.key(), current)));
            const QString image = it.key();
            // The retry callback captures the image by value and reaches the store through
            // instance(), so it saves just this image.
            if (!trainingfile::noteStoreWrite(path, saved, task, QFileInfo(image).fileName(),
                                              [image] { return ROIGraphicsStore::instance()->saveFile(image); })) {
                if (current.isEmpty())
                    qWarning() << "region store: cannot delete" << path;
                return false;
            }
        }
        // A single named image stops after its own entry.
        if (!name.isEmpty())
            break;
    }
    return true;
}

void ROIGraphicsStore::removeImage(const QString &name)
{
    removeImages(QStringList{name});
}

// Names the store does not hold are skipped, and so are their files; the task directory is read
// only once a held name turns up.
void ROIGraphicsStore::removeImages(const QStringList &names)
{
    QString task;
    bool taskKnown = false;
    for (const QString &name : names) {
        auto entry = m_entries.find(name);
        if (entry == m_entries.end())
            continue;
        for (ROIGraphicsMap &state : entry->states)
            deleteROIGraphicsMap(state);
        m_entries.erase(entry);
        if (!taskKnown) {
            task = TrainingContext::instance()->taskDirectory();
            taskKnown = true;
        }
        const QString uuid = TrainingImageList::instance()->uuidOf(name);
        if (task.isEmpty() || !trainingfile::isSafeFileName(uuid))
            continue;
        // Only an absent or removed file is noted as written; a failed remove notes nothing.
        const QString path = task + uuid;
        // Gone, an earlier failed save of the image holds nothing back any more.
        if (!QFileInfo::exists(path) || QFile::remove(path))
            trainingfile::noteStoreWrite(path, true, task);
    }
}

const ROIGraphicsMap *ROIGraphicsStore::currentState(const QString &name) const
{
    const auto entry = m_entries.constFind(name);
    if (entry == m_entries.cend() || entry->states.isEmpty())
        return nullptr;
    return &entry->states.at(qBound(0, entry->currentIndex, entry->states.size() - 1));
}

QJsonArray ROIGraphicsStore::toLabelMeShapes(const QString &name) const
{
    QJsonArray shapes;
    const ROIGraphicsMap *current = currentState(name);
    if (!current)
        return shapes;
    const ROILabelStore *labels = ROILabelStore::instance();
    for (const auto &nodes : *current) {
        for (const auto &regions : nodes) {
            for (const ZDGraphicsROIBase *region : regions) {
                if (!region)
                    continue;
                QJsonObject shape = region->toLabelMeShape();
                // The label comes from the label store by image name and region uuid.
                shape.insert(QLatin1String("label"), labels->labelOf(name, region->roiUUID()));
                shapes.append(shape);
            }
        }
    }
    return shapes;
}

bool ROIGraphicsStore::loadOCRSamples()
{
    clear();
    // Every sample's regions go under roiType "ROI" and the current train type as node id; shapes
    // other than polygon or rect are skipped. A sample without any valid shape still gets an entry
    // with an empty node.
    const QString nodeId = TrainingContext::instance()->trainType();
    const QVector<OCRPicDataItem> samples = OCRPicDataItemsManager::instance()->samples();
    for (const OCRPicDataItem &sample : samples) {
        QList<ZDGraphicsROIBase *> regions;
        const QVector<OCRPicDataShape> shapes = sample.shapes();
        for (const OCRPicDataShape &shape : shapes) {
            ZDGraphicsROIBase *region = nullptr;
            if (shape.shape_type == QLatin1String("polygon")) {
                auto *polygon = new ZDGraphicsROIPolygon();
                polygon->setFromPoints(shape.points);
                region = polygon;
            } else if (shape.shape_type == QLatin1String("rect")) {
                auto *rect = new ZDGraphicsROIRect();
                rect->setFromPoints(shape.points);
                region = rect;
            } else {
                continue;
            }
            // A shape without the points its region needs (a polygon of none, a rectangle of
            // fewer than four) makes no region.
            if (!region->isValid()) {
                delete region;
                continue;
            }
            region->setRoiText(shape.label);
            region->setRoiColor(QStringLiteral("#FFFF00"));
            regions.append(region);
        }
        Entry entry;
        ROIGraphicsMap state;
        state[QStringLiteral("ROI")].insert(nodeId, regions);
        entry.states.append(state);
        entry.currentIndex = 0;
        // A hashid seen twice keeps the later sample's regions.
        replaceEntry(sample.hashid(), std::move(entry));
    }
    return true;
}

void ROIGraphicsStore::releaseAll()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Off the GUI thread, or without an application, nothing can be scheduled, so the regions are
    // freed at once.
    if (!app || QThread::currentThread() != app->thread()) {
        clear();
        return;
    }
    // Freeing the regions and the maps that hold them touches memory nothing else touches any
    // more (each region's pens, brush and path own blocks of their own): for a project of
    // 100 000 regions that was most of the close. Nothing refers to them once the store lets go.
    if (m_entries.isEmpty())
        return;
    // One slice chain runs until m_released is empty, so a timer is started only when the queue
    // was empty. Adding to a non-empty queue joins the chain already running.
    const bool idle = m_released.isEmpty();
    m_released.append(std::move(m_entries));
    // Resets the moved-from map to a plain empty one before new images arrive.
    m_entries = QMap<QString, Entry>();
    if (idle)
        QTimer::singleShot(0, app, [this] { releaseSlice(); });
}

int ROIGraphicsStore::releasePending() const
{
    int images = 0;
    for (const auto &entries : m_released)
        images += entries.size();
    return images;
}

void ROIGraphicsStore::releaseSlice()
{
    // A slice of a few milliseconds per turn keeps the event loop responsive.
    constexpr int kSliceRegions = 2000;
    // The budget counts regions but frees whole entries and is checked only before each one: an
    // image of 5000 regions is freed in a single turn, and each turn frees at least one image.
    int freed = 0;
    while (!m_released.isEmpty() && freed < kSliceRegions) {
        // Never an empty map: releaseAll appends only non-empty maps, and one that empties is
        // removed below, so begin() is a real entry.
        QMap<QString, Entry> &entries = m_released.first();
        auto entry = entries.begin();
        for (ROIGraphicsMap &state : entry->states) {
            for (const auto &nodes : qAsConst(state)) {
                for (const auto &regions : nodes)
                    freed += regions.size();
            }
            deleteROIGraphicsMap(state);
        }
        entries.erase(entry);
        if (entries.isEmpty())
            m_released.removeFirst();
    }
    // Queues the next slice through the application while work remains.
    if (!m_released.isEmpty())
        QTimer::singleShot(0, QCoreApplication::instance(), [this] { releaseSlice(); });
}

// Frees at once and leaves m_released to its slices.
void ROIGraphicsStore::clear()
{
    for (Entry &entry : m_entries) {
        for (ROIGraphicsMap &state : entry.states)
            deleteROIGraphicsMap(state);
    }
    m_entries.clear();
}
