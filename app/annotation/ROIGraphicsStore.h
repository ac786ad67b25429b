#pragma once
// The process-wide store of the regions drawn on the open training project's images: per image
// (named by its absolute path, or an OCR sample's hashid) the whole edit history the region kit
// works with, a list of states and the index of the current one, so that an image shown again
// keeps its undo steps. The store owns its regions; the kit and the store hand each other copies.
//
// Each image's current state is kept on disk as its graphics file: the task directory followed
// by the image's uuid, indented JSON with sorted keys, UTF-8. A task type without a task
// directory (OCR annotation) has no graphics files: nothing is read, written or deleted.
//
// loadAll runs on the worker that opens a project while the GUI thread waits for it; the regions
// it makes are handed to the GUI thread before the store keeps them. Everything else runs on the
// GUI thread; there is no lock beyond the creation of the instance.

#include "annotation/ZDGraphicsROIBase.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QThread;

// One state of an image's regions: roiType -> nodeId -> regions in the order they were added.
using ROIGraphicsMap = QMap<QString, QMap<QString, QList<ZDGraphicsROIBase *>>>;

// The regions of the state deleted and the state emptied.
void deleteROIGraphicsMap(ROIGraphicsMap &state);
// The same keys, each region replaced by a copy (no parent, same id).
ROIGraphicsMap copyROIGraphicsMap(const ROIGraphicsMap &state);

class ROIGraphicsStore
{
public:
    static ROIGraphicsStore *instance();

    // Replaces the image's history by copies of states; the caller keeps its own regions.
    void setHistory(const QString &name, int currentIndex, const QList<ROIGraphicsMap> &states);
    // For a held image: *currentIndex and copies of its states appended to *states (the caller
    // owns them). Neither is touched for an image the store does not hold.
    void history(const QString &name, int *currentIndex, QList<ROIGraphicsMap> *states) const;

    // Reads one graphics file of the task directory (a plain file name) into the history of the
    // image it names inside; false, with the store unchanged, when it is missing, unreadable, no
    // JSON object, or lacks "fileName" or "roiTypeArray".
    bool loadFile(const QString &fileName);
    // Clears, then reads every "{…}" file of the task directory in directory order; always true.
    bool loadAll();
    // Writes the current state of one image, or of every image (in name order) for an empty
    // name. An empty current state deletes the file; saving stops at the first file that cannot
    // be written (or deleted) and at an image the image list does not know, and then returns
    // false. The regions stay in the store; a failed write is told (trainingfile::noteStoreWrite,
    // the task folder's graphics files as one group) and written again from them by
    // trainingfile::writeUnwrittenStoreFiles.
    bool saveFile(const QString &name);
    // Forgets a held image and deletes its graphics file.
    void removeImage(const QString &name);
    // As removeImage for each, with the task folder found once.
    void removeImages(const QStringList &names);
    // The current regions of the image as LabelMe shapes, each with its label from the label store.
    QJsonArray toLabelMeShapes(const QString &name) const;
    // Replaces everything with one state per OCR sample, under its hashid; always true.
    bool loadOCRSamples();
    void clear();
    // Empties the store as clear() does. On the GUI thread its regions are freed afterwards by
    // the event loop, a slice per turn, so that closing a large project does not wait for it;
    // elsewhere (or without an application) at once.
    void releaseAll();
    // Images handed to releaseAll whose regions are not freed yet.
    int releasePending() const;

    bool contains(const QString &name) const { return m_entries.contains(name); }
    QStringList names() const { return m_entries.keys(); }
    // The image's current state as the store holds it (the regions stay the store's); null for
    // an image it does not hold or whose history is empty.
    const ROIGraphicsMap *currentState(const QString &name) const;

    // The document of a state as the graphics file holds it.
    static QJsonObject graphicsDocument(const QString &name, const ROIGraphicsMap &state);

private:
    ROIGraphicsStore() = default;

    struct Entry
    {
        QList<ROIGraphicsMap> states;
        int currentIndex = 0;
    };
    void replaceEntry(const QString &name, Entry entry);
    // loadFile with the task directory asked once.
    bool loadFileFrom(const QString &task, const QString &fileName);
    // Reads one graphics file into an entry without touching the store; its regions are made
    // on the calling thread and handed to owner. Safe on several threads at once once
    // ZDGraphicsROIBase::adoptTaskType has run.
    static bool parseFile(const QString &path, QThread *owner, QString *name, Entry *entry);
    static QThread *regionOwnerThread();
    // The graphics file of a listed image; "" without task directory or uuid.
    static QString graphicsFilePath(const QString &name);

    // Frees up to one slice of m_released; schedules the next slice while some remain.
    void releaseSlice();

    QMap<QString, Entry> m_entries;
    // What releaseAll took out, freed an image at a time. GUI thread only.
    QList<QMap<QString, Entry>> m_released;
};
