#pragma once
// The images of a training project as a tree: one row per folder, one per image under it.
// Mode 0 (project images): the left panel of the training wizard; images and folders are added,
// removed, searched, stepped through and labelled, and every change goes into the image list.
// Mode 1 (augmentation results): the images the augmentation wrote into the six result folders,
// which the user may delete from disk, and the list of the rest written into the task directory.
// The tree talks to the annotation page only through signals. GUI thread only.

#include "training/project/TrainingImageList.h"

#include <QFileDialog>
#include <QItemSelection>
#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>
#include <QWidget>

class FileFilterProxyModel;
class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTreeView;

// A folder dialog that keeps the paths it was confirmed with.
class MultiFileDirDialog : public QFileDialog
{
    Q_OBJECT
public:
    explicit MultiFileDirDialog(QWidget *parent = nullptr, const QString &caption = QString(),
                                const QString &directory = QString());
    QStringList paths() const { return m_paths; }

public slots:
    void comfirm();

private:
    QStringList m_paths;
};

class ImageTreeWidget : public QWidget
{
    Q_OBJECT
public:
    ImageTreeWidget(int treeMode, QWidget *parent = nullptr);

    // Mode 1: lists the images of the result folders below root (root ends with "/").
    void addDataEnhanceResult(QString root);
    // Mode 1: writes the listed results into the task directory's augmented-image list.
    void writeAugmentedImageList();

    QStandardItemModel *itemModel() const { return m_itemModel; }
    FileFilterProxyModel *filterModel() const { return m_filterModel; }
    QTreeView *treeView() const { return m_treeView; }
    QLineEdit *searchLineEdit() const { return m_searchLineEdit; }
    QLabel *markedCountLabel() const { return m_markedCountLabel; }
    QMenu *contextMenu() const { return m_contextMenu; }
    QAction *batchAnnotationAction() const { return m_batchAnnotationAction; }
    QList<TrainingImageRecord> resultRecords() const { return m_resultRecords; }
    bool hasCurrentImage() const { return m_hasCurrentImage; }
    // The six folders the augmentation library writes its results into.
    static QStringList resultFolderNames();

signals:
    void selectImageFile(QString file, QString label);
    void removedFiles(QList<QString> fileList);
    void changeImageLabel(QString label);
    void saveSettingImageLabel(QStringList fileList);
    void saveSettingImageLabel(QString imageFile);

public slots:
    void showMarkIcon(QString filepath, bool isShow);
    void showImageLabel(QString filepath, QString label);
    void prevImage();
    void nextImage();
    void onRemoveImageBtnClick();
    void onBatchAnnotation();

private slots:
    void onAddDirBtnClick();
    void onAddImageBtnClick();
    void onOpenAllDirCheckBox(int state);
    void onImageTreeWidgetClicked(QModelIndex index);
    void onCurrentChanged(QModelIndex current, QModelIndex previous);
    void onImageFileTreeModelItemChanged(QStandardItem *item);
    void selectionChanged(QItemSelection selected, QItemSelection deselected);
    void textEditedSlot(QString text);
    void showContextMenu(QPoint pos);

private:
    void buildForm();
    void loadImageList();
    bool isClassification() const;
    bool isDetection() const;
    QStandardItem *folderRow(const QString &path) const;
    QStandardItem *newFolderItem(const QString &text, const QString &path) const;
    QStandardItem *appendFolderRow(const QString &text, const QString &path);
    QStandardItem *appendImageRow(QStandardItem *folder, const QString &name, const QString &path);
    void importLabelMe(QStandardItem *imageItem, const TrainingImageRecord &record);
    TrainingImageRecord newRecord(const QString &folder, const QString &name) const;
    QString labelTextOf(const QModelIndex &sourceIndex) const;
    QStandardItem *labelCellOf(const QModelIndex &sourceIndex) const;
    bool isImageIndex(const QModelIndex &sourceIndex) const;
    void moveTo(const QModelIndex &target, bool next);
    void updateMarkedCount();
    void connectCurrentChanged(bool on);

    QStandardItemModel *m_itemModel = nullptr;
    FileFilterProxyModel *m_filterModel = nullptr;
    QList<TrainingImageRecord> m_resultRecords;
    QList<TrainingImageRecord> m_selectedResults;
    QPersistentModelIndex m_currentImageIndex;
    bool m_hasCurrentImage = false;
    // Set while rows are taken out: the selection they leave behind is dropped whole afterwards.
    bool m_removingRows = false;
    int m_treeMode = 0;
    QMenu *m_contextMenu = nullptr;
    QAction *m_batchAnnotationAction = nullptr;
    QAction *m_deleteImageAction = nullptr;

    QPushButton *m_addDirBtn = nullptr;
    QPushButton *m_addImageBtn = nullptr;
    QPushButton *m_removeImageBtn = nullptr;
    QLineEdit *m_searchLineEdit = nullptr;
    QCheckBox *m_openAllDirCheckBox = nullptr;
    QTreeView *m_treeView = nullptr;
    QLabel *m_markedCountLabel = nullptr;
};
