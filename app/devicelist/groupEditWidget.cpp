/*
 * Builds and maintains the group tree of the editor page from the widget's own copy of device
 * records. refreshGroupTree sorts the records and adds one group row for each listed master with
 * its matching slaves beneath it. It then gathers grouped records that no master claimed into
 * groups by name, and connects each row widget's buttons to the editor's slots. Each group gets a
 * fresh name#counter key, written back into the records so that later saves and lookups can match
 * rows to records. Clicks and reselectDevice track the highlighted row, and updateAfterChange
 * rebuilds before it reports the record maps.
 */
#include "groupEditWidget.h"

#include "CustomTreeView.h"
#include "GroupDeviceBtnsWidget.h"
#include "GroupNameBtnsWidget.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Tags stored with setWhatsThis on each item and read back in groupTreeViewClicked to tell group
// rows from member rows.
const char kGroupItem[] = "groupItem";
const char kDeviceItem[] = "deviceItem";
// Object names of the row widgets; groupTreeViewClicked and reselectDevice check them before
// casting a widget to its row class.
const char kGroupItemWidget[] = "groupItemWidget";
const char kDeviceItemWidget[] = "deviceItemWidget";
const char kGroupIcon[] = ":/res/icon/icon_group_tree_view_normal.png";
const char kMasterBadge[] = "://res/icon/mainDevice.png";

const char kTreeStyle[] = "#groupTreeView {   border: none;   font-size: 14px;}"
                          "#groupTreeView::item:hover {   color: #000000;   background-color: #f0f0f0;}"
                          "#groupTreeView::item:selected {   color: #FFFFFF;   background-color: #0c3484;}";

// Exact match only: "01" or " 1" count as not one.
bool isOne(const QString &v) { return v == QLatin1String("1"); }

// Grouped records first; within equal groups by member number, numerically.
bool recordBefore(const NetGroupDeviceInfo &a, const NetGroupDeviceInfo &b)
{
    const bool aGrouped = isOne(a.getGrEn());
    const bool bGrouped = isOne(b.getGrEn());
    if (aGrouped != bGrouped)
        return aGrouped;
    if (a.getGroupKey() == b.getGroupKey())
        return memberNumberLess(a.getGrID(), b.getGrID());
    // Keys compare as plain strings, so "Line#10" sorts before "Line#2".
    return a.getGroupKey() < b.getGroupKey();
}

QStandardItem *newItem(const QIcon &icon, const char *whatsThis)
{
    // The text stays empty because the row widget set with setIndexWidget draws the row's content.
    auto *item = new QStandardItem(icon, QString());
    // Not editable, so the view never opens a text editor over the row widget.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setWhatsThis(QLatin1String(whatsThis));
    return item;
}

// Icons by role and picture, made once per rebuild: most members share a model.
class MemberIcons
{
public:
    // Only role "1" (master) and role "2" (slave) get an icon; any other role gets a null icon.
    // Masters get the badge drawn over the product picture.
    QIcon of(const NetGroupDeviceInfo &record)
    {
        const QString role = record.getGrRole();
        if (role != QLatin1String("1") && role != QLatin1String("2"))
            return QIcon();
        // Newlines separate the parts so that different name/code splits cannot form the same key.
        const QString key = role + QLatin1Char('\n') + record.getProductName() + QLatin1Char('\n') + record.getProductCode();
        auto it = icons.constFind(key);
        if (it != icons.constEnd())
            return *it;
        const QString picture =
            ZDDeviceConfigs::instance()->devicePicture(record.getProductName(), record.getProductCode());
        const QIcon icon = role == QLatin1String("2") ? QIcon(picture)
                                                      : QIcon(badgedIconPixmap(picture, QLatin1String(kMasterBadge)));
        icons.insert(key, icon);
        return icon;
    }

private:
    QHash<QString, QIcon> icons;
};

} // namespace

groupEditWidget::groupEditWidget(QWidget *parent) : QWidget(parent)
{
    // The page must be built before the connects, because they use the button and view pointers
    // that buildPage creates.
    buildPage();
    connect(groupTreeView, &CustomTreeView::selectItem, this, &groupEditWidget::groupTreeViewClicked);
    connect(newGroupBtn, &QPushButton::clicked, this, &groupEditWidget::showNewGroupDlg);
    connect(groupSaveBtn, &QPushButton::clicked, this, &groupEditWidget::saveNewGroup);
    // Save answers from the kit arrive at deviceNetworkGroup.
    connect(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceNetworkGroup, this, &groupEditWidget::deviceNetworkGroup);
}

void groupEditWidget::buildPage()
{
    setObjectName(QStringLiteral("groupEditWidget"));
    resize(762, 515);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    auto *pageLayout = new QVBoxLayout(this);
    pageLayout->setObjectName(QStringLiteral("verticalLayout_4"));
    pageLayout->setSpacing(6);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QVBoxLayout;
    inner->setObjectName(QStringLiteral("verticalLayout_2"));
    pageLayout->addLayout(inner);

    auto *bar = new QHBoxLayout;
    bar->setObjectName(QStringLiteral("horizontalLayout"));
    bar->setContentsMargins(0, 0, 0, 0);
    newGroupBtn = new QPushButton(translateText(QStringLiteral("#IDS_NewGroup")), this);
    newGroupBtn->setObjectName(QStringLiteral("NewNetworkGroup"));
    groupSaveBtn = new QPushButton(translateText(QStringLiteral("#IDS_SaveToDevice")), this);
    groupSaveBtn->setObjectName(QStringLiteral("SaveGroupToDevice"));
    for (QPushButton *b : {newGroupBtn, groupSaveBtn}) {
        b->setMinimumWidth(100);
        b->setFixedHeight(35);
        b->setStyleSheet(GrayButtonStyle);
        bar->addWidget(b);
    }
    bar->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Stretch 1 against 9 gives the button bar a tenth of the spare height and the tree nine
    // tenths.
    inner->addLayout(bar, 1);

    auto *treeLayout = new QVBoxLayout;
    treeLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    groupTreeView = new CustomTreeView(this);
    // The tree style sheet selects by this object name, so the two must stay in step.
    groupTreeView->setObjectName(QStringLiteral("groupTreeView"));
    groupTreeView->setSelectionMode(QAbstractItemView::SingleSelection);
    groupTreeView->setIconSize(QSize(48, 48));
    groupTreeView->header()->hide();
    groupTreeView->setStyleSheet(QLatin1String(kTreeStyle));
    treeLayout->addWidget(groupTreeView);
    inner->addLayout(treeLayout, 9);

    model = new QStandardItemModel(this);
    groupTreeView->setModel(model);
}

void groupEditWidget::setDeviceList(const QVector<NetGroupDeviceInfo> &list)
{
    // Only a copy is made; the caller must call refreshGroupTree to show it.
    devices = list;
}

void groupEditWidget::releaseRowWidgets()
{
    // Rebuilds run from a row button's own click: delete after the running event returns.
    // The view releases its index widgets the same deferred way, and deferred deletes of one
    // object are merged, so nothing is deleted twice.
    for (QVector<QWidget *> *list : {&groupRowWidgets, &memberRowWidgets}) {
        // The selection is cleared before deletion; otherwise save and click handlers could still
        // reach a widget already taken out of the tree.
        for (QWidget *w : qAsConst(*list)) {
            if (w == selectedRowWidget)
                selectedRowWidget = nullptr;
            w->hide();
            w->deleteLater();
        }
        list->clear();
    }
    // A rebuild always drops the selection, even when the selected widget was in neither list.
    selectedRowWidget = nullptr;
}

GroupNameBtnsWidget *groupEditWidget::addGroupRow(const QString &name, const QString &key, QStandardItem **item)
{
    *item = newItem(QIcon(QLatin1String(kGroupIcon)), kGroupItem);
    // The item must be in the model before its index() is valid for setIndexWidget.
    model->appendRow(*item);
    auto *row = new GroupNameBtnsWidget;
    row->setObjectName(QLatin1String(kGroupItemWidget));
    row->setGroupName(name);
    row->setGroupKey(key);
    // The slots find their row through the sending button, so all group rows share these
    // connections.
    connect(row->getRemoveButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupNameDelBtn);
    connect(row->getRenameButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupNameRenameBtn);
    connect(row->getAddDeviceButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupAddDeviceBtn);
    groupTreeView->setIndexWidget((*item)->index(), row);
    groupRowWidgets.append(row);
    return row;
}

GroupDeviceBtnsWidget *groupEditWidget::addMemberRow(QStandardItem *groupItem, int number,
                                                     const NetGroupDeviceInfo &member, const QIcon &icon)
{
    QStandardItem *item = newItem(icon, kDeviceItem);
    groupItem->appendRow(item);
    auto *row = new GroupDeviceBtnsWidget;
    row->setObjectName(QLatin1String(kDeviceItemWidget));
    row->setDevice(number, member);
    groupTreeView->setIndexWidget(item->index(), row);
    memberRowWidgets.append(row);
    return row;
}

// Changes only the first record with this key and online state; a record with the same key but a
// different online state is a separate entry, and no match changes nothing.
void groupEditWidget::setRecordGroupKey(const QString &recordKey, bool online, const QString &groupKey)
{
    for (NetGroupDeviceInfo &d : devices) {
        if (d.getKey() == recordKey && d.isOnline() == online) {
            d.setGroupKey(groupKey);
            return;
        }
    }
}

void groupEditWidget::refreshGroupTree()
{
    // Release comes before clear, so the lists no longer hold widgets that clearing the model
    // takes out of the view.
    releaseRowWidgets();
    model->clear();
    // The sort uses the keys from the previous rebuild; being stable, equal records keep their
    // order.
    std::stable_sort(devices.begin(), devices.end(), recordBefore);

    // Working copy: records are removed as they are placed, and whatever is left feeds the orphan
    // groups below.
    QVector<NetGroupDeviceInfo> rest = devices;
    MemberIcons icons;
    // One counter serves the whole rebuild, so two groups named "Line" get "Line#0" and "Line#1".
    int counter = 0;
    bool ungrouped = false;
    // '#' keeps name and counter apart: "Line1" + 0 and "Line" + 10 never meet.
    auto nextKey = [&counter](const QString &name) { return name + QLatin1Char('#') + QString::number(counter++); };
    // Returns the index of the first match or -1 and removes nothing; callers remove the match
    // themselves.
    auto takeFromRest = [&rest](auto matches) -> int {
        for (int i = 0; i < rest.size(); ++i) {
            if (matches(rest.at(i)))
                return i;
        }
        return -1;
    };

    for (int i = 0; i < devices.size(); ++i) {
        // Only an exact "0" counts as ungrouped; it enables the new-group and add-device buttons
        // at the end.
        if (devices.at(i).getGrEn() == QLatin1String("0"))
            ungrouped = true;
        // Only records with grouping on and role "1" start a group here.
        if (!isOne(devices.at(i).getGrEn()) || !isOne(devices.at(i).getGrRole()))
            continue;
        const QString key = nextKey(devices.at(i).getGrName());
        // The key is set on the stored record first, so the copy taken next already carries it.
        devices[i].setGroupKey(key);
        const NetGroupDeviceInfo master = devices.at(i);
        QVector<NetGroupDeviceInfo> members{master};
        QStandardItem *groupItem = nullptr;
        GroupNameBtnsWidget *groupRow = addGroupRow(master.getGrName(), key, &groupItem);
        // The master leaves rest, so it cannot come back as an orphan.
        const int self = takeFromRest([&](const NetGroupDeviceInfo &r) {
            return r.getSN() == master.getSN() && r.getMAC() == master.getMAC();
        });
        if (self >= 0)
            rest.remove(self);
        // A listed slave is taken only if it is in rest as a grouped role-"2" record whose SN and
        // MAC match the entry and whose master SN and MAC name this master. Otherwise it is
        // skipped and stays in rest. A slave already taken by an earlier master is not found
        // again.
        for (const NetGroupSlave &s : master.getSlaves()) {
            const int x = takeFromRest([&](const NetGroupDeviceInfo &r) {
                return r.getGrRole() == QLatin1String("2") && isOne(r.getGrEn()) && r.getSN() == s.getSN()
                       && r.getMAC() == s.getMAC() && r.getGrMstMAC() == master.getMAC()
                       && r.getGrMstSN() == master.getSN();
            });
            if (x < 0)
                continue;
            const NetGroupDeviceInfo found = rest.at(x);
            rest.remove(x);
            // The stored record, found by key and online state, gets the key and is appended, so
            // the member row carries the new key.
            for (NetGroupDeviceInfo &y : devices) {
                if (y.getKey() == found.getKey() && y.isOnline() == found.isOnline()) {
                    y.setGroupKey(key);
                    members.append(y);
                    break;
                }
            }
        }
        // The count includes the master.
        groupRow->setMemberCount(master.getGrName(), members.size());
        std::stable_sort(members.begin(), members.end(), [](const NetGroupDeviceInfo &a, const NetGroupDeviceInfo &b) {
            return memberNumberLess(a.getGrID(), b.getGrID());
        });
        // Members are in member order now, so the movable slaves come in that order too.
        QString firstId = QStringLiteral("2");
        QString lastId = firstId;
        bool any = false;
        for (const NetGroupDeviceInfo &m : members) {
            if (!m.isOnline() || m.getGrRole() != QLatin1String("2"))
                continue;
            if (!any)
                firstId = m.getGrID();
            lastId = m.getGrID();
            any = true;
        }
        // Rows are numbered 1, 2, … within this group only.
        int n = 1;
        for (const NetGroupDeviceInfo &m : members) {
            GroupDeviceBtnsWidget *row = addMemberRow(groupItem, n++, m, icons.of(m));
            row->setFirst(m.getGrID() == firstId);
            row->setLast(m.getGrID() == lastId);
            connect(row->getMasterButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupDevMasterBtn);
            connect(row->getRemoveButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupDevDelBtn);
            connect(row->getAttrButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupDevEditAttrBtn);
            connect(row->getUpButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupDevUpBtn);
            connect(row->getDownButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupDevDownBtn);
        }
    }

    // Grouped devices no listed master claims: one group per name, numbered on across them.
    QMap<QString, QPair<QStandardItem *, QString>> orphanGroups;
    int n = 1;
    // The reference lets the key set below reach the record in rest that the row widget is given.
    for (NetGroupDeviceInfo &e : rest) {
        if (!isOne(e.getGrEn()))
            continue;
        // Orphans group by name alone, one group row per distinct name.
        if (!orphanGroups.contains(e.getGrName())) {
            const QString key = nextKey(e.getGrName());
            QStandardItem *groupItem = nullptr;
            addGroupRow(e.getGrName(), key, &groupItem);
            orphanGroups.insert(e.getGrName(), {groupItem, key});
        }
        const auto group = orphanGroups.value(e.getGrName());
        // This lookup matches on key only, without the online check that the master pass uses.
        for (NetGroupDeviceInfo &d : devices) {
            if (d.getKey() == e.getKey()) {
                d.setGroupKey(group.second);
                break;
            }
        }
        e.setGroupKey(group.second);
        GroupDeviceBtnsWidget *row = addMemberRow(group.first, n++, e, icons.of(e));
        // Orphan rows cannot move, and only their master and remove buttons are connected.
        row->setMoveEnabled(false);
        connect(row->getMasterButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupDevMasterBtn);
        connect(row->getRemoveButton(), &QPushButton::clicked, this, &groupEditWidget::onClickGroupDevDelBtn);
    }

    groupTreeView->expandAll();
    groupTreeView->show();
    // When no record is ungrouped there is nothing to put into a new or existing group.
    newGroupBtn->setEnabled(ungrouped);
    for (QWidget *w : qAsConst(groupRowWidgets))
        static_cast<GroupNameBtnsWidget *>(w)->getAddDeviceButton()->setEnabled(ungrouped);
}

void groupEditWidget::groupTreeViewClicked(QModelIndex index)
{
    if (!index.isValid())
        return;
    // The previous highlight is cleared first; the object name picks the class to cast to.
    if (selectedRowWidget) {
        if (selectedRowWidget->objectName() == QLatin1String(kGroupItemWidget))
            static_cast<GroupNameBtnsWidget *>(selectedRowWidget.data())->setSelected(false);
        else if (selectedRowWidget->objectName() == QLatin1String(kDeviceItemWidget))
            static_cast<GroupDeviceBtnsWidget *>(selectedRowWidget.data())->setSelected(false);
    }
    // Indexes not from this model give null and stop here, after the old highlight is cleared.
    QStandardItem *item = model->itemFromIndex(index);
    if (!item)
        return;
    QWidget *row = groupTreeView->indexWidget(index);
    if (item->whatsThis() == QLatin1String(kGroupItem)) {
        // qobject_cast guards against an item whose index widget is missing or of another kind.
        if (auto *w = qobject_cast<GroupNameBtnsWidget *>(row)) {
            w->setSelected(true);
            selectedRowWidget = w;
        }
    } else if (item->whatsThis() == QLatin1String(kDeviceItem)) {
        if (auto *w = qobject_cast<GroupDeviceBtnsWidget *>(row)) {
            w->setSelected(true);
            selectedRowWidget = w;
        }
    }
}

// Walks each group row's children and matches the device shown in each member row by MAC and SN.
void groupEditWidget::reselectDevice(const NetGroupDeviceInfo &device)
{
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex groupIndex = model->index(g, 0);
        QWidget *groupRow = groupTreeView->indexWidget(groupIndex);
        if (!groupRow || groupRow->objectName() != QLatin1String(kGroupItemWidget))
            continue;
        for (int m = 0; m < model->rowCount(groupIndex); ++m) {
            const QModelIndex index = model->index(m, 0, groupIndex);
            auto *row = qobject_cast<GroupDeviceBtnsWidget *>(groupTreeView->indexWidget(index));
            if (!row || row->objectName() != QLatin1String(kDeviceItemWidget))
                continue;
            const NetGroupDeviceInfo shown = row->device();
            if (shown.getMAC() != device.getMAC() || shown.getSN() != device.getSN())
                continue;
            // Selecting in the view alone would not highlight the row widget, so the click handler
            // runs as well.
            groupTreeView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect
                                                               | QItemSelectionModel::Rows);
            groupTreeViewClicked(index);
            // The break ends only this group's scan; a match in a later group would take the
            // selection instead.
            break;
        }
    }
}

QList<QMap<QString, QString>> groupEditWidget::groupList()
{
    QList<QMap<QString, QString>> list;
    // One map per record, in the order of devices, whether grouped or not.
    for (NetGroupDeviceInfo &d : devices)
        list.append(d.groupInfoMap());
    return list;
}

void groupEditWidget::updateAfterChange()
{
    // The rebuild comes before the signal, so the maps carry the freshly assigned group keys.
    refreshGroupTree();
    emit refreshUngroupDevList(groupList());
}
