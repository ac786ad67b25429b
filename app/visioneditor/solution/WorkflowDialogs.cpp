/*
 * Three dialogs check the workflow list's rules before their OK is accepted: new workflow, one
 * workflow's settings, and rename. Each one is built as a framed NDialogEx, turned into a dialog
 * window, then filled with a form. Its onConfirm runs checks in a fixed order, and the first
 * failure shows a translated toast and returns false. The caller passes in the list's
 * trigger-id-to-name map, which is the only source for uniqueness checks. ChangeWFSettingDlg
 * writes into the caller's WorkflowInfo only once every check has passed.
 */
#include "WorkflowDialogs.h"

#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include <QCheckBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>
#include <QVBoxLayout>

namespace {

// These dialogs are ordinary dialog windows: without the popup bit, with the dialog type.
void makeDialogWindow(NDialogEx *dlg)
{
    // Qt::Popup includes the same Window bit that Qt::Dialog uses, so only the bit that is Popup's
    // own is cleared; a popup type becomes a plain window, and OR-ing in Dialog then turns it into
    // a dialog.
    const Qt::WindowFlags popupBit = Qt::WindowFlags(Qt::Popup) & ~Qt::WindowFlags(Qt::Window);
    dlg->setWindowFlags((dlg->windowFlags() & ~popupBit) | Qt::Dialog);
}

// The translated key is shown as a toast over the dialog; callers then return false from
// onConfirm.
void refuse(QWidget *dlg, const char *key)
{
    ToastLabel::showToast(dlg, translateText(QString::fromLatin1(key)), 3000, 12, -1, -1);
}

// The validator drops keystrokes that could never match: a leading zero and a third digit are both
// refused, so text is at most two digits and starts with 1 to 9.
QLineEdit *triggerIdLineEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setPlaceholderText(translateText(QStringLiteral("#IDS_TriggerId_InputTips")));
    edit->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[1-9][0-9]{1}"), Qt::CaseSensitive, QRegExp::RegExp), edit));
    return edit;
}

// This shared form body is used by the add and settings dialogs; the rename dialog builds its own
// tighter layout.
QVBoxLayout *formLayout(QWidget *content)
{
    auto *box = new QVBoxLayout(content);
    box->setContentsMargins(15, 20, 15, 10);
    box->setSpacing(20);
    box->setAlignment(Qt::AlignTop);
    content->setStyleSheet(QStringLiteral("QLineEdit,QComboBox,QCheckBox,QLabel{height:30px; font-size:14px;}"));
    return box;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// AddWFDlg

AddWFDlg::AddWFDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    makeDialogWindow(this);
    initUi();
}

AddWFDlg::~AddWFDlg()
{
    qDebug() << "AddWFDlg::~AddWFDlg()...";
}

void AddWFDlg::initUi()
{
    setFixedSize(400, 210);
    setTitle(translateText(QStringLiteral("#IDS_NewWorkflow")));
    QVBoxLayout *box = formLayout(contentWidget);
    // The name is limited to 10 characters, and leading spaces are refused by the helper
    // validator.
    nameEdit = new QLineEdit(contentWidget);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setMaxLength(10);
    nameEdit->setPlaceholderText(translateText(QStringLiteral("#IDS_InputWorkflowName_Tips")));
    setNoLeadingSpaceValidator(nameEdit);
    box->addWidget(createFormRow(translateText(QStringLiteral("#IDS_WorkflowName")), nameEdit, 140));
    triggerIdEdit = triggerIdLineEdit(contentWidget);
    triggerIdEdit->setObjectName(QStringLiteral("triggerIdEdit"));
    box->addWidget(createFormRow(translateText(QStringLiteral("#IDS_Workflow_TriggerId")), triggerIdEdit, 140));
    setButtonBox(true, true, translateText(QStringLiteral("#IDS_OK")), translateText(QStringLiteral("#IDS_Cancel")));
}

// Map keys are trigger ids and values are display names. The first free id from 1 to 99 is
// prefilled; with keys {"1","2","4"} the field gets "3". If all 99 ids are taken, the field keeps
// its text.
void AddWFDlg::setTriggerIdMap(const QMap<QString, QString> &map)
{
    triggerIds = map;
    for (int i = 1; i <= 99; ++i) {
        const QString id = QString::number(i);
        if (!map.contains(id)) {
            triggerIdEdit->setText(id);
            break;
        }
    }
    nameEdit->setFocus(Qt::OtherFocusReason);
}

// This always returns true and fills only the non-null pointers with the raw field text. The name
// is not trimmed here, unlike in onConfirm.
bool AddWFDlg::values(QString *name, QString *triggerId) const
{
    if (name)
        *name = nameEdit->text();
    if (triggerId)
        *triggerId = triggerIdEdit->text();
    return true;
}

// The order of checks is empty name, empty trigger id, name taken, trigger id taken. For example,
// with an existing "Line A" on id "3", entering "Line A" is refused even if the id is free.
bool AddWFDlg::onConfirm()
{
    if (nameEdit->text().isEmpty()) {
        refuse(this, "#IDS_WorkflowName_EmptyTips");
        return false;
    }
    const QString triggerId = triggerIdEdit->text();
    if (triggerId.isEmpty()) {
        refuse(this, "#IDS_WorkflowTriggerId_EmptyTips");
        return false;
    }
    const QString name = nameEdit->text().trimmed();
    // Names are compared with the map's values, which are the display names, using the trimmed
    // entry.
    for (auto it = triggerIds.cbegin(); it != triggerIds.cend(); ++it)
        if (it.value() == name) {
            refuse(this, "#IDS_WorkflowName_Exist_Tips");
            return false;
        }
    if (triggerIds.contains(triggerId)) {
        refuse(this, "#IDS_WorkflowTriggerId_ExistTips");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// ChangeWFSettingDlg

ChangeWFSettingDlg::ChangeWFSettingDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    makeDialogWindow(this);
    initUi();
}

ChangeWFSettingDlg::~ChangeWFSettingDlg()
{
    qDebug() << "ChangeWFSettingDlg::~ChangeWFSettingDlg()...";
}

void ChangeWFSettingDlg::initUi()
{
    setFixedSize(400, 250);
    setTitle(translateText(QStringLiteral("#IDS_SetWorkflow")));
    QVBoxLayout *box = formLayout(contentWidget);
    labName = new QLabel(contentWidget);
    labName->setObjectName(QStringLiteral("labName"));
    box->addWidget(createFormRow(translateText(QStringLiteral("#IDS_WorkflowName")), labName, 140));
    triggerIdEdit = triggerIdLineEdit(contentWidget);
    triggerIdEdit->setObjectName(QStringLiteral("triggerIdEdit"));
    box->addWidget(createFormRow(translateText(QStringLiteral("#IDS_Workflow_TriggerId")), triggerIdEdit, 140));
    chkNeedFullResult = new QCheckBox(contentWidget);
    chkNeedFullResult->setObjectName(QStringLiteral("chkNeedFullResult"));
    box->addWidget(createFormRow(translateText(QStringLiteral("#IDS_NeedFullResult")), chkNeedFullResult, 140));
    setButtonBox(true, true, translateText(QStringLiteral("#IDS_OK")), translateText(QStringLiteral("#IDS_Cancel")));
}

// A null workflow leaves all fields empty, and onConfirm then refuses without a toast.
void ChangeWFSettingDlg::setWorkflow(WorkflowInfo *info, const QMap<QString, QString> &map)
{
    workflow = info;
    triggerIds = map;
    if (workflow) {
        labName->setText(workflow->displayName);
        triggerIdEdit->setText(workflow->triggerId);
        chkNeedFullResult->setChecked(workflow->needFullResult);
    }
    triggerIdEdit->setFocus(Qt::OtherFocusReason);
}

bool ChangeWFSettingDlg::onConfirm()
{
    const QString triggerId = triggerIdEdit->text();
    if (triggerId.isEmpty()) {
        refuse(this, "#IDS_WorkflowTriggerId_EmptyTips");
        return false;
    }
    if (!workflow)
        return false;
    // The map also holds this workflow's own id, so keeping it is allowed: a workflow on "5" can
    // confirm "5" again, but moving to another row's id is refused.
    if (triggerId != workflow->triggerId && triggerIds.contains(triggerId)) {
        refuse(this, "#IDS_WorkflowTriggerId_ExistTips");
        return false;
    }
    // The trigger id and flag are written back only after every check has passed.
    workflow->triggerId = triggerId;
    workflow->needFullResult = chkNeedFullResult->isChecked();
    return true;
}

// ---------------------------------------------------------------------------------------------
// RenameWFDlg

RenameWFDlg::RenameWFDlg(QWidget *parent)
    : NDialogEx(parent)
{
    initFrame();
    makeDialogWindow(this);
    initUi();
}

RenameWFDlg::~RenameWFDlg()
{
    qDebug() << "RenameWFDlg::~RenameWFDlg()...";
}

void RenameWFDlg::initUi()
{
    // Rename checks only for an empty name; there is no uniqueness check against other workflows.
    setFixedSize(350, 160);
    setTitle(translateText(QStringLiteral("#IDS_RenameWorkflow")));
    auto *box = new QVBoxLayout(contentWidget);
    box->setContentsMargins(10, 0, 10, 10);
    box->setSpacing(10);
    nameEdit = new QLineEdit(contentWidget);
    nameEdit->setObjectName(QStringLiteral("nameEdit"));
    nameEdit->setFixedHeight(40);
    nameEdit->setStyleSheet(QStringLiteral("font-size:14px;"));
    nameEdit->setMaxLength(10);
    nameEdit->setPlaceholderText(translateText(QStringLiteral("#IDS_InputNewWorkflowName_Tips")));
    box->addWidget(nameEdit);
    nameEdit->setFocus(Qt::OtherFocusReason);
    setButtonBox(true, true, translateText(QStringLiteral("#IDS_OK")), translateText(QStringLiteral("#IDS_Cancel")));
}

bool RenameWFDlg::onConfirm()
{
    if (nameEdit->text().isEmpty()) {
        refuse(this, "#IDS_WorkflowName_EmptyTips");
        return false;
    }
    return true;
}

QString RenameWFDlg::newName() const
{
    return nameEdit->text();
}
