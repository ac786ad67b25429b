/*
 * Lets the user choose ungrouped network devices and join them to one network group.
 * GroupAddDeviceWidget shows a check tree with one top item over every entry of devices whose Gr
 * En is 0, and followCheckState keeps parent and child check states in step. On confirm it
 * rewrites the chosen entries as slaves of the group's master, records each on the master's slave
 * list, and emits comfirm. devices, groupKey and groupName are read by loadDevices and the confirm
 * handler, so they must be set first. GroupAddDeviceDlg wraps the widget in an NDialogEx frame and
 * passes comfirm to comfirmSlot.
 */
#include "GroupAddDeviceDlg.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "widgets/MainFrameHandle.h"

#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

QStandardItem *newUngroupedTopItem()
{
    auto *top = new QStandardItem(QIcon(QStringLiteral(":/res/icon/icon_group_tree_view_normal.png")),
                                  translateText(QStringLiteral("#IDS_DeviceGroup_Unknow")));
    // Its marker is ungroupItem, while each device item carries the device key, which
    // on_buttonBox_accepted matches against devices.
    top->setWhatsThis(QStringLiteral("ungroupItem"));
    top->setFlags(top->flags() & ~Qt::ItemIsEditable);
    top->setCheckable(true);
    return top;
}

QStandardItem *newUngroupedDeviceItem(const NetGroupDeviceInfo &r)
{
    const QString picture = ZDDeviceConfigs::instance()->devicePicture(r.getProductName(), r.getProductCode());
    auto *item = new QStandardItem(QStringLiteral("%1_%2(SN:%3)").arg(r.getProductName(), r.getIP(), r.getSN()));
    item->setIcon(QIcon(QPixmap(picture)));
    item->setWhatsThis(r.getKey());
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setCheckable(true);
    item->setCheckState(Qt::Unchecked);
    return item;
}

namespace {

// Walks the whole subtree depth first. Each checkable descendant gets the state, and a
// non-checkable item is skipped but its children are still reached.
void giveState(QStandardItem *item, Qt::CheckState state)
{
    for (int i = 0; i < item->rowCount(); ++i) {
        QStandardItem *child = item->child(i);
        if (child->isCheckable())
            child->setCheckState(state);
        giveState(child, state);
    }
}

// Any partial child makes the result partial at once, as does a mix of checked and unchecked.
// Checked and Checked give Checked; no children give Unchecked.
Qt::CheckState stateOfChildren(const QStandardItem *parent)
{
    int checked = 0;
    int unchecked = 0;
    for (int i = 0; i < parent->rowCount(); ++i) {
        switch (parent->child(i)->checkState()) {
        case Qt::PartiallyChecked:
            return Qt::PartiallyChecked;
        case Qt::Checked:
            ++checked;
            break;
        default:
            ++unchecked;
            break;
        }
    }
    if (checked && unchecked)
        return Qt::PartiallyChecked;
    return checked ? Qt::Checked : Qt::Unchecked;
}

} // namespace

void followCheckState(QStandardItem *item, bool partialAlways)
{
    if (!item || !item->isCheckable())
        return;
    // A top-level item pushes a full state down its subtree; a partial top leaves its children
    // alone.
    if (!item->parent()) {
        if (item->checkState() != Qt::PartiallyChecked)
            giveState(item, item->checkState());
        return;
    }
    // Otherwise each checkable ancestor is recomputed from its children, nearest first, so a
    // grandparent sees its parent's new state. A partial result is written only to an
    // auto-tristate ancestor or when partialAlways is true.
    for (QStandardItem *parent = item->parent(); parent; parent = parent->parent()) {
        if (!parent->isCheckable())
            continue;
        const Qt::CheckState state = stateOfChildren(parent);
        if (state != Qt::PartiallyChecked || parent->isAutoTristate() || partialAlways)
            parent->setCheckState(state);
    }
}

int netGroupLimit(const NetGroupDeviceInfo &master)
{
    // Gr Max read as an integer. Negative or non-numeric values give 0, which the confirm handler
    // treats as no limit.
    return std::max(0, master.getGrMax().toInt());
}

GroupAddDeviceWidget::GroupAddDeviceWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GroupAddDeviceWidget"));
    resize(753, 547);
    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout_2"));
    layout->setContentsMargins(0, 0, 0, 0);
    auto *box = new QGroupBox(this);
    box->setObjectName(QStringLiteral("groupBox"));
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setObjectName(QStringLiteral("verticalLayout"));
    ungroupDevTreeView = new QTreeView(box);
    ungroupDevTreeView->setObjectName(QStringLiteral("ungroupDevTreeView"));
    // Transparent through the palette: a style-sheet background on the view makes the style
    // draw every check box as a black square.
    ungroupDevTreeView->setStyleSheet(QStringLiteral("#ungroupDevTreeView{border-style:none;}"));
    QPalette clear = ungroupDevTreeView->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    ungroupDevTreeView->setPalette(clear);
    ungroupDevTreeView->header()->hide();
    boxLayout->addWidget(ungroupDevTreeView);
    layout->addWidget(box);
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("horizontalLayout_2"));
    buttons->addStretch();
    pushButton = new QPushButton(translateText(QStringLiteral("#IDS_Confirm")), this);
    pushButton->setObjectName(QStringLiteral("pushButton"));
    buttons->addWidget(pushButton);
    layout->addLayout(buttons);
    model = new QStandardItemModel(this);
    ungroupDevTreeView->setModel(model);
    connect(pushButton, &QPushButton::clicked, this, &GroupAddDeviceWidget::on_buttonBox_accepted);
}

void GroupAddDeviceWidget::loadDevices()
{
    // Disconnected while rebuilding, so setting the top item's state does not run treeItemChanged.
    disconnect(model, &QStandardItemModel::itemChanged, this, &GroupAddDeviceWidget::treeItemChanged);
    model->clear();
    QStandardItem *top = newUngroupedTopItem();
    // Auto-tristate lets followCheckState write a partial state into the top item when its
    // children differ.
    top->setAutoTristate(true);
    top->setCheckState(Qt::PartiallyChecked);
    model->appendRow(top);
    for (const NetGroupDeviceInfo &r : qAsConst(devices)) {
        if (r.getGrEn() == QLatin1String("0"))
            top->appendRow(newUngroupedDeviceItem(r));
    }
    connect(model, &QStandardItemModel::itemChanged, this, &GroupAddDeviceWidget::treeItemChanged);
    ungroupDevTreeView->expandAll();
    ungroupDevTreeView->show();
}

void GroupAddDeviceWidget::treeItemChanged(QStandardItem *item)
{
    if (!item)
        return;
    // Disconnected while propagating: each setCheckState inside followCheckState emits itemChanged
    // again and would re-enter this slot.
    disconnect(model, &QStandardItemModel::itemChanged, this, &GroupAddDeviceWidget::treeItemChanged);
    qDebug() << "GroupAddDeviceWidget::treeItemChanged...item=" << item->whatsThis();
    followCheckState(item);
    connect(model, &QStandardItemModel::itemChanged, this, &GroupAddDeviceWidget::treeItemChanged);
}

void GroupAddDeviceWidget::on_buttonBox_accepted()
{
    QVector<int> chosen;
    QStandardItem *top = model->item(0);
    // Maps each checked child back to indices in devices by key, among ungrouped entries only; a
    // key shared by several entries adds each of them.
    for (int i = 0; top && i < top->rowCount(); ++i) {
        if (top->child(i)->checkState() != Qt::Checked)
            continue;
        for (int r = 0; r < devices.size(); ++r) {
            if (devices.at(r).getGrEn() == QLatin1String("0") && devices.at(r).getKey() == top->child(i)->whatsThis())
                chosen.append(r);
        }
    }
    int members = 0;
    int master = -1;
    // Counts the current members of groupKey and takes the entry with Gr Role 1 as master; if
    // several match, the last one wins.
    for (int r = 0; r < devices.size(); ++r) {
        if (devices.at(r).getGroupKey() != groupKey)
            continue;
        ++members;
        if (devices.at(r).getGrRole() == QLatin1String("1"))
            master = r;
    }
    const int limit = master >= 0 ? netGroupLimit(devices.at(master)) : 0;
    // With a limit of 8 and 5 members, 3 may be added, and choosing 4 shows a toast and changes
    // nothing. A limit of 0 skips the check.
    if (limit != 0 && chosen.size() > limit - members) {
        showToast(translateText(QStringLiteral("#IDS_Morethan_MaxNetDevices")), 3000, 12);
        return;
    }
    // Without a master the limit is 0, so this check is reached and stops the join before anything
    // is changed.
    if (master < 0) {
        showToast(translateText(QStringLiteral("#IDS_Group_NoMasterDevice")), 3000, 12);
        return;
    }
    // Members are numbered consecutively from this value: 4 gives the chosen devices Gr ID 4, 5
    // and 6 in order.
    int next = nextNetGroupMemberNumber(devices, groupKey);
    qDebug() << "GroupAddDeviceWidget::on_buttonBox_accepted...maxId=" << next;
    QVector<NetGroupDeviceInfo> copies;
    for (int r : qAsConst(chosen)) {
        NetGroupDeviceInfo &c = devices[r];
        // Records each chosen device as it was, before its group fields are rewritten.
        copies.append(c);
        c.setGrEn(QStringLiteral("1"));
        c.setGrRole(QStringLiteral("2"));
        c.setGrName(groupName);
        c.setGroupKey(groupKey);
        c.setChanged(true);
        c.setGrMstIP(devices.at(master).getIP());
        c.setGrMstSN(devices.at(master).getSN());
        c.setGrMstMAC(devices.at(master).getMAC());
        c.setGrID(QString::number(next++));
        NetGroupSlave entry;
        entry.setIP(c.getIP());
        entry.setMAC(c.getMAC());
        entry.setSN(c.getSN());
        devices[master].addSlave(entry);
        devices[master].setChanged(true);
    }
    // Removal comes last because it shifts the indices held in chosen and master. Every offline
    // entry, a chosen one included, whose MAC and serial match a chosen device is removed.
    for (const NetGroupDeviceInfo &c : qAsConst(copies)) {
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const NetGroupDeviceInfo &d) {
                                         return !d.isOnline() && d.getMAC() == c.getMAC() && d.getSN() == c.getSN();
                                     }),
                      devices.end());
    }
    // Emitted only after a successful join; either toast path returns without it.
    emit comfirm();
}

GroupAddDeviceDlg::GroupAddDeviceDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setTitle(translateText(QStringLiteral("#IDS_AddDevice")));
    setFixedSize(800, 600);
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(0);
    // The page fills the frame's contentWidget, and its comfirm signal reaches comfirmSlot.
    page = new GroupAddDeviceWidget(contentWidget);
    layout->addWidget(page);
    connect(page, &GroupAddDeviceWidget::comfirm, this, &GroupAddDeviceDlg::comfirmSlot);
}
