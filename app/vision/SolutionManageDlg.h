#pragma once
// The solution manager: the solutions stored on one camera, its current one marked. The user
// creates, deletes and activates solutions, fetches the list again and reverses its order. Every
// list shown is the solution object's cached list; every change is one of its commands, after
// which its signals rebuild the rows. The vision editor opens it and afterwards asks
// checkCurrentSolutionChanged whether to reload the camera's solution.
//
// GUI thread. The commands wait in the kit's local event loop, in which rows may be rebuilt and
// the dialog or the solution object deleted: handlers copy a row's values before a command and
// check their guards after it; rows a rebuild removes are deleted later, never under the press
// that started an action.

#include "vision/ZDVisionSolution.h"
#include "widgets/NDialogEx.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QListWidgetItem;
class QPushButton;
class ZDDeviceConnector;
struct Ui_SolutionManageDlg;

// One row of "listSolutions": number, icon, name and delete button ("ID_Delete"); named by the
// solution id. The current solution's row carries a mark in its top right corner.
class SolutionManageItem : public QWidget
{
    Q_OBJECT
public:
    explicit SolutionManageItem(QWidget *parent);
    ~SolutionManageItem() override;

    // Lays out the row; the delete button gets the row's parent (the dialog) as event filter.
    void setupUi();
    void setSolutionInfo(const SolutionInfo &info);
    SolutionInfo solutionInfo() const;
    void setCurrent(bool current);
    bool isCurrent() const { return m_current; }
    void setIndex(int number);
    void setListItem(QListWidgetItem *item) { m_item = item; }
    QListWidgetItem *listItem() const { return m_item; }
    // Styles by whether the list item is selected; nothing without a list item.
    void updateStyle();

    QLabel *indexLabel() const { return m_indexLabel; }
    QLabel *iconLabel() const { return m_iconLabel; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QPushButton *deleteButton() const { return m_deleteButton; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_solId;
    QString m_solName;
    quint32 m_createTime = 0;
    quint32 m_modifyTime = 0;
    bool m_flag = false;
    bool m_current = false;
    QLabel *m_indexLabel = nullptr;
    QLabel *m_iconLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QPushButton *m_deleteButton = nullptr;
    QListWidgetItem *m_item = nullptr;
};

class SolutionManageDlg : public NDialogEx
{
    Q_OBJECT
public:
    // A null parent makes the main window the parent.
    explicit SolutionManageDlg(QWidget *parent = nullptr);
    ~SolutionManageDlg() override;

    using NDialogEx::exec;

    // Binds the camera's solution object and runs the dialog modally; the list is read 300 ms
    // after it shows. Returns at once, showing nothing, without a connection or solution object.
    void exec(QPointer<ZDDeviceConnector> connector);
    // True, with the camera's current solution id in `currentId`, when the current solution's id
    // or name differs from the one seen when the dialog opened.
    bool checkCurrentSolutionChanged(QString &currentId);
    // The row of the selected list item when exactly one is selected.
    SolutionManageItem *selectedItem() const;

protected slots:
    void on_btnNew_clicked();
    void on_btnImport_clicked();
    void on_btnRefresh_clicked();
    void on_btnSort_clicked();
    void on_btnApply_clicked();
    void on_btnSave_clicked();
    void OnSolutionSelectChanged();
    void updateSolutionList();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool onClose() override;

private:
    void initUi();
    void initialLoad();
    void handleItemAction(const QString &objectName, SolutionManageItem *row);
    void applySolutionLimit(int rows);

    bool m_closed = false;
    QString m_rememberedId;
    QString m_rememberedName;
    QPointer<ZDVisionSolution> m_solution;
    Ui_SolutionManageDlg *m_ui = nullptr;
    int m_rebuildGeneration = 0;
};
