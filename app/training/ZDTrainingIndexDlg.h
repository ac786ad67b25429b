#pragma once
// The way into model training: a small modal dialog that creates a new training project (name,
// task type, parent folder) or opens an existing project folder, prepares it in the training
// context and the project stores, and ends with 100 (created), 101 (opened) or 102 (the OCR
// button). Opening reads the project on a worker thread while the dialog keeps processing events.
// GUI thread, except loadProject.
#include "widgets/NDialogEx.h"

#include <QString>

#include <atomic>

class ComboBoxEx;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

class ZDTrainingIndexDlg : public NDialogEx
{
    Q_OBJECT
public:
    enum Result { NewProject = 100, OpenProject = 101, OcrAnnotation = 102 };

    explicit ZDTrainingIndexDlg(QWidget *parent = nullptr);
    void setDeviceName(const QString &name) { m_deviceName = name; }
    QString deviceName() const { return m_deviceName; }

    QLineEdit *projectNameEdit() const { return m_projectNameEdit; }
    ComboBoxEx *trainTypeBox() const { return m_trainTypeBox; }
    QLineEdit *projectPathEdit() const { return m_projectPathEdit; }
    QPushButton *pathButton() const { return m_pathButton; }
    QPushButton *newButton() const { return m_newButton; }
    QPushButton *openButton() const { return m_openButton; }
    QPushButton *ocrButton() const { return m_ocrButton; }
    QVBoxLayout *rowsLayout() const { return m_mainLayout; }

    // Reads the project in folder into the context and the stores, from empty stores. Its very
    // last action stores into *result (release order) 0, or the code of the first reader that
    // failed (-1 project file, -2 image list, -3 graphics files, -4 label files); the waiting
    // thread sets kLoadPending first and reads the stores only after an acquire load of *result
    // gave another value.
    static constexpr int kLoadPending = 1;
    static void loadProject(const QString &folder, std::atomic<int> *result);
    // A project name is one plain folder name: not blank, not "." or "..", no "/" or "\".
    static bool isPlainFolderName(const QString &name);

private:
    void onTrainTypeChanged(const QString &text);
    void onSelectPathClicked();
    void onNewProjectClicked();
    void onOpenProjectClicked();
    void onOcrClicked();
    void addRow(const QString &label, QWidget *first, QWidget *second = nullptr);

    const int labelWidth = 60;
    const int ocrButtonMinWidth = 30;
    const int buttonSpacing = 50;
    const int rowSpacing = 6;

    QLineEdit *m_projectNameEdit = nullptr;
    ComboBoxEx *m_trainTypeBox = nullptr;
    QLineEdit *m_projectPathEdit = nullptr;
    QPushButton *m_pathButton = nullptr;
    QPushButton *m_newButton = nullptr;
    QPushButton *m_openButton = nullptr;
    QPushButton *m_ocrButton = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QString m_deviceName;
};
