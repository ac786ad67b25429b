#pragma once
// The images of the open training project, one record per image, kept in "imagelist" of the
// project folder (the same record format serves the augmented-image list in T + "dataenhance/").
// Records are found by their full path; with two records of one path every lookup and change acts
// on the first. An index by path keeps those lookups constant-time, with the same answers as a
// walk from the front.
// Besides the records the list keeps the image tree's current selection. Only the paths of the
// selected copies matter to every operation, so the selection is held as a count per path.
// No lock: load runs on the worker that opens a project while the GUI thread waits; all else
// runs on the GUI thread.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

struct TrainingImageRecord
{
    TrainingImageRecord();
    // Without a uuid, for a record that takes its uuid from a file at once.
    enum NoUuid { WithoutUuid };
    explicit TrainingImageRecord(NoUuid);

    QString imageFileName;
    QString imageFilePath;     // the image's folder, without a trailing "/"
    QString imageFilePathName; // imageFilePath + "/" + imageFileName: the key of every lookup
    bool bIsChecked = false;   // annotated: a class label, or regions drawn
    bool isSelected = false;   // in the tree's selection; never stored
    bool bIsMarked = false;    // regions drawn
    QString imageLabel;        // "" (never null) until a class label is given
    QString uuid;              // "{8-4-4-4-12}" in lower case; names the graphics and label files
};

class TrainingImageList
{
public:
    static TrainingImageList *instance();

    // Appends the records of the project's "imagelist"; a missing file is created empty. False
    // only when the file exists but does not open.
    bool load();
    // False when "imagelist" was not written: the records stay, and the failure is told
    // (trainingfile::noteStoreWrite).
    bool save();
    // What save writes: the indented JSON array of the records, keys sorted.
    QByteArray listJsonText() const;
    void clear();

    int size() const { return int(m_images.size()); }
    // A copy of the record at index; an empty record (and a log line) for an index out of range.
    TrainingImageRecord recordAt(int index) const;
    void addImage(const TrainingImageRecord &record);
    void removeImage(const QString &path);

    QString uuidOf(const QString &path) const;
    QString imageLabelOf(const QString &path) const;
    void setImageLabel(const QString &path, const QString &label);
    void setMarked(const QString &path, bool marked);
    bool isChecked(const QString &path) const;
    // The record answering for each path for which isChecked holds, in list order.
    QList<TrainingImageRecord> checkedImages() const;

    // Annotated by the project's task type: a class label (classification), regions (detection).
    QStringList annotatedImagePaths() const;
    int annotatedCount() const;
    QStringList augmentedImagePaths() const;
    QStringList trainingImagePaths() const;

    void select(const QString &path);
    void deselect(const QString &path);
    void clearSelection();
    void syncSelectionFlags();
    bool isSelected(const QString &path) const;
    // The number of record copies held as selected.
    int selectionSize() const { return m_selectionSize; }
    int selectedCountInFolder(const QString &folder) const;
    void setFolderSelected(const QString &folder, bool selected);
    void applyLabelToSelection(const QString &label);

    // Fills the record only when the object holds all seven keys.
    static bool recordFromJson(TrainingImageRecord &record, const QJsonObject &object);
    static QJsonObject recordToJson(const TrainingImageRecord &record);

private:
    TrainingImageList() = default;
    QString listFilePath() const;
    bool isAnnotated(const TrainingImageRecord &record, int kind) const;
    int annotationKind() const;
    // The first record of the path, null when none.
    TrainingImageRecord *firstOf(const QString &path) const;

    std::vector<std::unique_ptr<TrainingImageRecord>> m_images;
    // The records of each path, in list order.
    QHash<QString, QVector<TrainingImageRecord *>> m_byPath;
    QHash<QString, int> m_selected; // path -> number of selected copies
    int m_selectionSize = 0;
};
