/*
 * Shows the solution's workflows as a single column of rows and keeps a snapshot of what was last
 * loaded or saved. Each WorkflowListItem holds its own copy of a WorkflowInfo, and its objectName
 * is the workflow's uuid. Rows send edit and remove requests carrying that uuid, and the list
 * forwards their editChanged. fromXml builds rows and the snapshot from a document; toXml writes
 * the rows back out; isChanged compares rows with the snapshot, and markSaved resets the snapshot
 * after a save. Any change to the set of rows ends with refreshLayout, which rebuilds each row and
 * puts them back in the panel.
 */
#include "WorkflowListWidget.h"

#include "WorkflowDialogs.h"

#include "ZDXml.h"
#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QDomDocument>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// This makes a 16×16 icon button with normal, hover and disabled images and a translated tooltip.
QPushButton *makeRowButton(QWidget *parent, const QString &tip, const QString &normal, const QString &hover,
                           const QString &disabled)
{
    auto *button = new QPushButton(parent);
    button->setFixedSize(16, 16);
    setButtonImages(button, IconStateButtonStyle, normal, hover, translateText(tip), disabled);
    return button;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// WorkflowListItem

WorkflowListItem::WorkflowListItem(WorkflowListWidget *ownerList, QWidget *parent)
    : QWidget(parent)
    , owner(ownerList)
{
    // The labels show "-" until showInfo fills them from info.
    labTriggerId = new QLabel(QStringLiteral("-"), this);
    labTriggerId->setFixedWidth(48);
    labTriggerId->setAlignment(Qt::AlignCenter);
    labTriggerId->setStyleSheet(QStringLiteral(
        "border:none; border-top-left-radius:8px; border-bottom-left-radius:8px; background:#0c3484; "
        "font-size:14px; font-weight:bold; color:#FFFFFF;"));
    labIcon = new QLabel(this);
    labIcon->setFixedSize(40, 40);
    labIcon->setStyleSheet(QStringLiteral("background-image:url(:/res/images/wf_default_icon.svg); "
                                          "background-repeat:no-repeat; background-position:center;"));
    labName = new QLabel(QStringLiteral("-"), this);
    labName->setStyleSheet(QStringLiteral("font-size:14px; font-weight:bold;"));
    btnRename = makeRowButton(this, QStringLiteral("#IDS_Rename"), QStringLiteral(":/res/images/wf_rename.svg"),
                              QStringLiteral(":/res/images/wf_rename_hover.svg"),
                              QStringLiteral(":/res/images/wf_rename_disable.svg"));
    btnSettings = makeRowButton(this, QStringLiteral("#IDS_Settings"), QStringLiteral(":/res/images/wf_settings.svg"),
                                QStringLiteral(":/res/images/wf_settings_hover.svg"),
                                QStringLiteral(":/res/images/wf_settings_disable.svg"));
    btnEdit = makeRowButton(this, QStringLiteral("#IDS_Edit"), QStringLiteral(":/res/images/wf_edit.svg"),
                            QStringLiteral(":/res/images/wf_edit_hover.svg"),
                            QStringLiteral(":/res/images/wf_edit_disable.svg"));
    btnDelete = makeRowButton(this, QStringLiteral("#IDS_DeleteWorkflow"), QStringLiteral(":/res/images/wf_delete.svg"),
                              QStringLiteral(":/res/images/wf_delete_hover.svg"),
                              QStringLiteral(":/res/images/wf_delete_disable.svg"));
    connect(btnRename, &QPushButton::clicked, this, &WorkflowListItem::onRename);
    connect(btnSettings, &QPushButton::clicked, this, &WorkflowListItem::onSettings);
    // Edit and remove send the objectName, which addItem sets to the uuid, so the list can find
    // this row again with findItem.
    connect(btnEdit, &QPushButton::clicked, this, [this] { emit edit(objectName()); });
    connect(btnDelete, &QPushButton::clicked, this, [this] { emit remove(objectName()); });
}

WorkflowListItem::~WorkflowListItem()
{
    qDebug() << "WorkflowListItem::~WorkflowListItem()...";
}

// Only the trigger id and name are shown; needFullResult has no visible field in the row.
void WorkflowListItem::showInfo()
{
    labTriggerId->setText(info.triggerId);
    labName->setText(info.displayName);
}

// Parentless widgets are hidden. addWidget gives them back to this row, so the last loop has to
// show them again. The old layout is deleted first because a widget cannot take a second layout.
void WorkflowListItem::buildLayout()
{
    const QList<QWidget *> widgets{labTriggerId, labIcon, labName, btnRename, btnSettings, btnEdit, btnDelete};
    for (QWidget *w : widgets)
        w->setParent(nullptr);
    if (QLayout *old = layout()) {
        while (QLayoutItem *item = old->takeAt(0))
            delete item;
        delete old;
    }
    // The height is fixed at 72 and the width can run from 0 to the maximum, so the row fills the
    // panel's column.
    setFixedSize(QWIDGETSIZE_MAX, 72);
    setMinimumWidth(0);
    auto *row = new QHBoxLayout(this);
    row->setSpacing(16);
    row->setContentsMargins(0, 0, 16, 0);
    row->addWidget(labTriggerId);
    row->addWidget(labIcon);
    row->addWidget(labName);
    row->addStretch();
    row->addWidget(btnRename);
    row->addWidget(btnSettings);
    row->addWidget(btnEdit);
    row->addWidget(btnDelete);
    for (QWidget *w : widgets)
        w->show();
}

// This paints the row as a white rounded card with radius 6 over its whole rectangle.
void WorkflowListItem::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(rect(), 6, 6, Qt::AbsoluteSize);
}

// The dialog has no parent and runs its own event loop in exec; a result of 1 means it was
// accepted. It is freed with deleteLater once exec returns.
void WorkflowListItem::onRename()
{
    QPointer<WorkflowListItem> self(this);
    auto *dlg = new RenameWFDlg(nullptr);
    const bool accepted = dlg->exec() == 1;
    // The row may have gone with its list while the dialog was open.
    if (accepted && self) {
        info.displayName = dlg->newName();
        labName->setText(info.displayName);
        emit editChanged(true);
    }
    dlg->deleteLater();
}

void WorkflowListItem::onSettings()
{
    // The dialog writes into a copy that the row takes back when it still exists: a row deleted
    // while the dialog is open must not be written to.
    QPointer<WorkflowListItem> self(this);
    WorkflowInfo edited = info;
    auto *dlg = new ChangeWFSettingDlg(nullptr);
    // Without an owner the map is empty, so any trigger id passes the uniqueness check.
    dlg->setWorkflow(&edited, owner ? owner->triggerIdMap() : QMap<QString, QString>());
    const bool accepted = dlg->exec() == 1;
    if (accepted && self) {
        info = edited;
        showInfo();
        emit editChanged(true);
    }
    dlg->deleteLater();
}

// ---------------------------------------------------------------------------------------------
// WorkflowListWidget

WorkflowListWidget::WorkflowListWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    panel = new PanelWidget(this);
    panel->setMargin(0, 16, 0, 6);
    panel->setSpacing(8);
    box->addWidget(panel);
}

WorkflowListWidget::~WorkflowListWidget()
{
    qDebug() << "WorkflowListWidget::~WorkflowListWidget";
}

// Rows are removed without sending signals. On a parse failure the snapshot is emptied and no rows
// are made; each row that is added sends listChanged.
bool WorkflowListWidget::fromXml(const QString &xml)
{
    clear(false);
    savedWorkflows.clear();
    if (!ZDWorkflows_FromXml(xml, savedWorkflows)) {
        savedWorkflows.clear();
        return false;
    }
    for (const WorkflowInfo &info : qAsConst(savedWorkflows))
        addItem(info);
    refreshLayout();
    return true;
}

// For each row, its stored element is imported whole if it parses, and a bare Workflow element
// carrying just the Uuid is used otherwise. In both cases the name, trigger id and flag from the
// row overwrite the attributes, so edits made in the list win over the stored element.
bool WorkflowListWidget::toXml(QString &xml)
{
    QDomDocument doc;
    QDomElement root = doc.createElement(QStringLiteral("Workflows"));
    doc.appendChild(root);
    for (const WorkflowListItem *item : qAsConst(items)) {
        const WorkflowInfo &info = item->info;
        if (info.uuid.isEmpty())
            continue;
        QDomElement element;
        if (!info.xml.isEmpty()) {
            QDomDocument own;
            if (ZDXml::setContent(own, info.xml))
                element = doc.importNode(own.documentElement(), true).toElement();
        }
        if (element.isNull()) {
            element = doc.createElement(QStringLiteral("Workflow"));
            element.setAttribute(QStringLiteral("Uuid"), info.uuid);
        }
        element.setAttribute(QStringLiteral("DisplayName"), info.displayName);
        element.setAttribute(QStringLiteral("TriggerId"), info.triggerId);
        element.setAttribute(QStringLiteral("NeedFullResult"), info.needFullResult ? 1 : 0);
        root.appendChild(element);
    }
    xml = doc.toString(1);
    return !xml.isEmpty();
}

// The counts must match first. Then every row with a uuid must find a saved entry that is equal in
// uuid, name, trigger id and flag; info.xml plays no part. Renaming "A" to "B" leaves no match and
// gives true.
bool WorkflowListWidget::isChanged() const
{
    if (items.size() != savedWorkflows.size())
        return true;
    for (const WorkflowListItem *item : items) {
        const WorkflowInfo &info = item->info;
        if (info.uuid.isEmpty())
            continue;
        bool same = false;
        for (const WorkflowInfo &saved : savedWorkflows)
            if (saved.uuid == info.uuid && saved.displayName == info.displayName &&
                saved.triggerId == info.triggerId && saved.needFullResult == info.needFullResult) {
                same = true;
                break;
            }
        if (!same)
            return true;
    }
    return false;
}

// This takes the snapshot from the rows as they are now, leaving out rows without a uuid.
void WorkflowListWidget::markSaved()
{
    savedWorkflows.clear();
    for (const WorkflowListItem *item : qAsConst(items))
        if (!item->info.uuid.isEmpty())
            savedWorkflows.append(item->info);
}

// The new row gets 8 random characters as its uuid and no element text, so toXml writes a bare
// Workflow element for it.
bool WorkflowListWidget::addWorkflow(const QString &name, const QString &triggerId)
{
    WorkflowInfo info;
    info.uuid = getRandString(8);
    info.displayName = name;
    info.triggerId = triggerId;
    if (!addItem(info))
        return false;
    refreshLayout();
    emit editChanged(true);
    return true;
}

// An empty uuid makes no row and returns null. This does not lay out the panel; callers follow it
// with refreshLayout.
WorkflowListItem *WorkflowListWidget::addItem(const WorkflowInfo &info)
{
    if (info.uuid.isEmpty())
        return nullptr;
    auto *item = new WorkflowListItem(this, this);
    item->setObjectName(info.uuid);
    item->info = info;
    item->showInfo();
    connect(item, &WorkflowListItem::edit, this, &WorkflowListWidget::editWorkflow);
    connect(item, &WorkflowListItem::remove, this, &WorkflowListWidget::removeWorkflow);
    connect(item, &WorkflowListItem::editChanged, this, &WorkflowListWidget::editChanged);
    items.append(item);
    emit listChanged();
    return item;
}

// This replaces the row's whole info, including its element text, and sends no signal.
bool WorkflowListWidget::updateWorkflow(const WorkflowInfo &info)
{
    WorkflowListItem *item = findItem(info.uuid);
    if (!item || info.uuid.isEmpty())
        return false;
    item->info = info;
    item->showInfo();
    return true;
}

bool WorkflowListWidget::deleteWorkflow(const QString &uuid)
{
    WorkflowListItem *item = findItem(uuid);
    if (!item)
        return false;
    // Removing the parent hides the row and takes it off the panel at once; the object itself is
    // freed later.
    item->setParent(nullptr);
    items.removeOne(item);
    item->deleteLater();
    emit listChanged();
    emit editChanged(true);
    refreshLayout();
    return true;
}

void WorkflowListWidget::clear(bool notify)
{
    // Rows are detached before the panel is cleared. The list is emptied before the copies are
    // deleted, so nothing is left pointing into items while deletion runs.
    for (WorkflowListItem *item : qAsConst(items))
        item->setParent(nullptr);
    panel->clearWidgets();
    const QList<WorkflowListItem *> old = items;
    items.clear();
    qDeleteAll(old);
    if (notify) {
        emit listChanged();
        emit editChanged(true);
    }
    refreshLayout();
}

WorkflowListItem *WorkflowListWidget::findItem(const QString &uuid) const
{
    for (WorkflowListItem *item : items)
        if (item->objectName() == uuid)
            return item;
    return nullptr;
}

WorkflowInfo WorkflowListWidget::workflowInfo(const QString &uuid) const
{
    const WorkflowListItem *item = findItem(uuid);
    return item ? item->info : WorkflowInfo();
}

// Duplicate trigger ids keep the name from the later row: rows "A" and "B" both on "3" give {"3":
// "B"}.
QMap<QString, QString> WorkflowListWidget::triggerIdMap() const
{
    QMap<QString, QString> map;
    for (const WorkflowListItem *item : items)
        map.insert(item->info.triggerId, item->info.displayName);
    return map;
}

// An empty uuid selects every row. Each returned copy has its nodes filled and its element text
// cleared, and rows whose text yields no nodes are left out.
QVector<WorkflowInfo> WorkflowListWidget::workflowsWithNodes(const QString &uuid) const
{
    QVector<WorkflowInfo> out;
    for (const WorkflowListItem *item : items) {
        if (!uuid.isEmpty() && item->info.uuid != uuid)
            continue;
        WorkflowInfo copy = item->info;
        QVector<WorkflowNodeEntry> nodes;
        if (ZDWorkflow_GetNodes(copy.xml, nodes, false)) {
            copy.nodes = nodes;
            copy.xml.clear();
            out.append(copy);
        }
    }
    return out;
}

void WorkflowListWidget::refreshLayout()
{
    // An empty list returns at once and leaves the panel as it is; clear has already emptied it.
    if (items.isEmpty())
        return;
    QList<QWidget *> widgets;
    for (WorkflowListItem *item : qAsConst(items)) {
        item->setParent(nullptr);
        item->buildLayout();
        widgets.append(item);
    }
    panel->setColumnCount(1);
    panel->setWidgets(widgets);
    for (QWidget *w : qAsConst(widgets))
        w->show();
    repaintNow(this);
}
