#pragma once
// The labels of every image's regions: per image (by full path) a history of label lists that
// follows the canvas's undo and redo, and the index of the list in force. Each image's list in
// force is written as one label file in the label folder (T + "imageRoiLabel/"), named by the
// image's uuid; "hislabel" there holds every label text used so far, joined by "`".
// Every operation that touches a file asks for the label folder, so it is created also by
// reading. Without a task directory no file is read, written or deleted.
// No lock: loadAll runs on the worker that opens a project while the GUI thread waits.

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct ROILabelEntry
{
    int index = 0; // the 1-based number shown for the region
    QString uuid;  // the region's id
    QString label;
};

using ROILabelList = QList<ROILabelEntry>;
using ROILabelHistory = QList<ROILabelList>;

class ROILabelStore
{
public:
    static ROILabelStore *instance();

    // The label of the first entry with that region id in the image's list in force.
    QString labelOf(const QString &imagePath, const QString &regionUuid) const;
    // index = -1 (history untouched) when the image has none.
    void history(const QString &imagePath, int &index, ROILabelHistory &history) const;
    void setHistory(const QString &imagePath, const ROILabelHistory &history, int index);
    void removeImage(const QString &imagePath);
    // As removeImage for each; the label folder is found once and, for a large batch, listed
    // once instead of tested per image.
    void removeImages(const QStringList &imagePaths);

    // Reads every "{…}" file of the label folder, in name order; always true.
    bool loadAll();
    bool loadLabelFile(const QString &fileName);
    // Writes the label file of the image, or of every image (in path order) for an empty path;
    // stops at the first file that cannot be written. False when a file was not written (or an
    // empty list's file not deleted); the labels stay in the store, and the failure is told
    // (trainingfile::noteStoreWrite, the label folder's files as one group) and written again from
    // the store by trainingfile::writeUnwrittenStoreFiles.
    bool save(const QString &imagePath = QString());

    QStringList readVocabulary() const;
    // Texts holding "`" cannot be told apart when read back and are left out. False when the file
    // was not written; that is told (trainingfile::noteStoreWrite), and the texts are held for a
    // later write.
    bool writeVocabulary(const QStringList &texts);

    void clear();
    // Empties the store as clear() does. On the GUI thread the histories are freed afterwards
    // by the event loop, a slice per turn, so that closing a large project does not wait for it;
    // elsewhere (or without an application) at once.
    void releaseAll();
    // Images handed to releaseAll whose histories are not freed yet.
    int releasePending() const;

    static bool entryFromJson(ROILabelEntry &entry, const QJsonObject &object);
    // Reads one label file without touching the store; safe on several threads at once.
    static bool parseLabelFile(const QString &path, QString *image, ROILabelList *list);

private:
    ROILabelStore() = default;

    void releaseSlice();

    QMap<QString, ROILabelHistory> m_labelHistories;
    QMap<QString, int> m_historyIndexes;
    // What releaseAll took out, freed a slice of images at a time. GUI thread only.
    QList<QMap<QString, ROILabelHistory>> m_released;
};
