#pragma once
// The three small dialogs of the workflow list: new workflow (name and trigger id), the settings
// of one workflow (trigger id, need-full-result) and rename. They hold the rules: a name is
// required and at most 10 characters (unique only when a workflow is added); a trigger id is 1
// to 99 without a leading zero and unique. A refused OK shows a toast and keeps the dialog open.
// Each is made for one use. GUI thread only.

#include "vision/ZDSolutionDocument.h"
#include "widgets/NDialogEx.h"

#include <QMap>

class QCheckBox;
class QLabel;
class QLineEdit;

class AddWFDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit AddWFDlg(QWidget *parent = nullptr);
    ~AddWFDlg() override;

    void setTriggerIdMap(const QMap<QString, QString> &map);
    bool values(QString *name, QString *triggerId) const;
    bool onConfirm() override;

    QLineEdit *nameField() const { return nameEdit; }
    QLineEdit *triggerIdField() const { return triggerIdEdit; }

private:
    void initUi();

    QLineEdit *nameEdit = nullptr;
    QLineEdit *triggerIdEdit = nullptr;
    QMap<QString, QString> triggerIds;
};

class ChangeWFSettingDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit ChangeWFSettingDlg(QWidget *parent = nullptr);
    ~ChangeWFSettingDlg() override;

    // The dialog writes into `workflow` when its OK is accepted; the caller keeps it alive.
    void setWorkflow(WorkflowInfo *workflow, const QMap<QString, QString> &map);
    bool onConfirm() override;

    QLabel *nameLabel() const { return labName; }
    QLineEdit *triggerIdField() const { return triggerIdEdit; }
    QCheckBox *needFullResultBox() const { return chkNeedFullResult; }

private:
    void initUi();

    QLabel *labName = nullptr;
    QCheckBox *chkNeedFullResult = nullptr;
    QLineEdit *triggerIdEdit = nullptr;
    WorkflowInfo *workflow = nullptr;
    QMap<QString, QString> triggerIds;
};

class RenameWFDlg : public NDialogEx
{
    Q_OBJECT
public:
    explicit RenameWFDlg(QWidget *parent = nullptr);
    ~RenameWFDlg() override;

    bool onConfirm() override;
    QString newName() const;
    QLineEdit *nameField() const { return nameEdit; }

private:
    void initUi();

    QLineEdit *nameEdit = nullptr;
};
