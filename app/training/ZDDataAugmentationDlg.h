#pragma once
// The data augmentation step of the training wizard: the project's annotated images with a tick
// each, one value row per augmentation kind (page "DataAugmentationDialog"), the result folder and
// a run through the image augmentation library on a worker thread, after which the result tree
// lists the folder's copies. The rows and the folder are kept in the task's "dataenhance" file.
// GUI thread only, but for the worker, which gets a copy of everything it needs.

#include "widgets/NDialogEx.h"

#include <QList>
#include <QStringList>

class ControlBaseWidget;
class ImageTreeWidget;
class QGridLayout;
class QJsonObject;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

class ZDDataAugmentationDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ZDDataAugmentationDlg(QWidget *parent = nullptr);

    void loadImages();
    void saveResultImageList();

    QTableWidget *imageTable() const { return m_imageTable; }
    ImageTreeWidget *resultTree() const { return m_resultTree; }
    QList<ControlBaseWidget *> paramWidgets() const { return m_paramWidgets; }
    QGridLayout *paramLayout() const { return m_paramLayout; }
    QLineEdit *resultPathEdit() const { return m_resultPathEdit; }
    QLabel *previewLabel() const { return m_previewLabel; }
    QPushButton *augmentButton() const { return m_augmentButton; }
    QPushButton *resultPathButton() const { return m_resultPathButton; }
    QList<Qt::CheckState> checkStates() const { return m_checkStates; }
    QStringList fileList() const { return m_fileList; }

private slots:
    void onItemClicked(QTableWidgetItem *item);
    void onDataEnhanceButtonClicked();
    void onCancelButtonClicked();
    void onResultPathBtnClicked();
    void onImageCheckBoxStateChanged(int isChicked);
    void selectImageFileSlot(QString file, QString label);
    void cellClickedSlot(int row, int column);
    void sectionClickedSlot(int logicalIndex);
    void closeDialog();

private:
    void buildParamWidgets();
    void loadParams();
    bool validateParams();
    QJsonObject paramObject() const;
    void saveParams();
    QStringList checkedFiles() const;
    void showPreview(const QString &path);
    void showResultFolder(const QString &folder);

    QTableWidget *m_imageTable = nullptr;
    ImageTreeWidget *m_resultTree = nullptr;
    QList<ControlBaseWidget *> m_paramWidgets;
    QGridLayout *m_paramLayout = nullptr;
    QLineEdit *m_resultPathEdit = nullptr;
    QList<Qt::CheckState> m_checkStates;
    QStringList m_fileList;
    QLabel *m_previewLabel = nullptr;
    QPushButton *m_augmentButton = nullptr;
    QPushButton *m_resultPathButton = nullptr;
    bool m_running = false;
};
