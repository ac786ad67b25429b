/*
 * Builds the page for a new network group and wraps it in NewNetworkGroupDlg: a name field, a tree
 * whose single top row holds the ungrouped devices as check boxes, a master-device box and an
 * attribute button. After setDeviceList and loadDevices fill the tree, each tick reruns
 * rebuildMasterList, which keeps members and the box's items index-aligned and picks the first
 * ticked device as master. The OK slot checks the name, the master and the group limit, rewrites
 * the matching records in devices as master or slaves and drops off-line records sharing a
 * member's MAC and serial. It then emits comfirm, and the dialog answers by accepting.
 */
#include "NewNetworkGroupDlg.h"

#include "GroupAddDeviceDlg.h"
#include "GroupEditAttrDlg.h"
#include "GroupNameModifyDlg.h"

#include "base/ZDI18nUtil.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const char kTreeStyle[] = "#groupDevTreeView {   border: none;   font-size: 14px;}"
                          "#groupDevTreeView::item:hover {   color: #000000;   background-color: #f0f0f0;}"
                          "#groupDevTreeView::item:selected {   color: #FFFFFF;   background-color: #0c3484;}";

// Only a GrEn text of exactly "0" counts as ungrouped; loadDevices, rebuildMasterList and
// btnOKSlot all use this one test, so the tree, the member list and the rewrite see the same
// records.
bool isUngrouped(const NetGroupDeviceInfo &r) { return r.getGrEn() == QLatin1String("0"); }

void toast(const char *key)
{
    // Shows the translated text for the key for 3000 ms.
    showToast(translateText(QLatin1String(key)), 3000, 12);
}

} // namespace

// The attribute button starts hidden and is shown only by rebuildMasterList once at least one
// ticked row has a matching record.
NewNetworkGroupWidget::NewNetworkGroupWidget(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("NewNetworkGroupWidget"));
    setStyleSheet(QStringLiteral("QWidget{font-size:14px; color:#000000;}"));
    auto *layout = new QVBoxLayout(this);
    auto *nameRow = new QHBoxLayout;
    auto *nameLabel = new QLabel(translateText(QStringLiteral("#IDS_GroupName_Ex")), this);
    nameLabel->setObjectName(QStringLiteral("groupNameLabel"));
    groupNameLineEdit = new QLineEdit(this);
    groupNameLineEdit->setObjectName(QStringLiteral("groupNameLineEdit"));
    setGroupNameInputRules(groupNameLineEdit);
    nameRow->addWidget(nameLabel);
    nameRow->addWidget(groupNameLineEdit);
    nameRow->addStretch();
    layout->addLayout(nameRow);

    groupDevTreeView = new QTreeView(this);
    groupDevTreeView->setObjectName(QStringLiteral("groupDevTreeView"));
    groupDevTreeView->header()->hide();
    groupDevTreeView->setStyleSheet(QLatin1String(kTreeStyle));
    layout->addWidget(groupDevTreeView);

    auto *masterRow = new QHBoxLayout;
    auto *masterLabel = new QLabel(translateText(QStringLiteral("#IDS_SetMasterDevice")), this);
    masterLabel->setObjectName(QStringLiteral("masterDeviceLabel"));
    masterLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    masterDeviceComboBox = new ComboBoxEx(this);
    masterDeviceComboBox->setObjectName(QStringLiteral("masterDeviceComboBox"));
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("widget"));
    box->setFixedSize(180, 32);
    auto *boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->addStretch();
    AttrBtn = new QPushButton(translateText(QStringLiteral("#IDS_EditProperty")), box);
    AttrBtn->setObjectName(QStringLiteral("AttrBtn"));
    AttrBtn->setMinimumWidth(75);
    AttrBtn->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
    AttrBtn->setStyleSheet(GrayButtonStyle);
    AttrBtn->hide();
    boxLayout->addWidget(AttrBtn);
    masterRow->addWidget(masterLabel, 1);
    masterRow->addWidget(masterDeviceComboBox, 6);
    masterRow->addWidget(box);
    layout->addLayout(masterRow);

    auto *okRow = new QHBoxLayout;
    okRow->addStretch();
    okBtn = new QPushButton(translateText(QStringLiteral("#IDS_Confirm")), this);
    okBtn->setObjectName(QStringLiteral("okBtn"));
    okBtn->setMinimumSize(75, 32);
    okBtn->setMaximumHeight(32);
    okBtn->setStyleSheet(PrimaryButtonStyle);
    okRow->addWidget(okBtn);
    layout->addLayout(okRow);

    model = new QStandardItemModel(this);
    groupDevTreeView->setModel(model);
    // One attribute dialog for the page's lifetime, owned here and not parented, so an edit made
    // for one master is still in it when the OK slot reads the attributes.
    attrDialog = std::make_unique<GroupEditAttrDlg>();
    connect(AttrBtn, &QPushButton::clicked, this, &NewNetworkGroupWidget::btnAttrEdit);
    connect(okBtn, &QPushButton::clicked, this, &NewNetworkGroupWidget::btnOKSlot);
    // QOverload picks the int form of the signal, whose index lines up with members.
    connect(masterDeviceComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &NewNetworkGroupWidget::masterDeviceComboBoxChanged);
}

NewNetworkGroupWidget::~NewNetworkGroupWidget() = default;

void NewNetworkGroupWidget::loadDevices()
{
    // Cleared, the tree would send itemChanged for every check state set while it is rebuilt; the
    // slot stays off until the tree is complete.
    disconnect(model, &QStandardItemModel::itemChanged, this, &NewNetworkGroupWidget::treeItemChanged);
    model->clear();
    QStandardItem *top = newUngroupedTopItem();
    top->setCheckState(Qt::Unchecked);
    model->appendRow(top);
    QVector<NetGroupDeviceInfo> loose;
    for (const NetGroupDeviceInfo &r : qAsConst(devices)) {
        if (isUngrouped(r))
            loose.append(r);
    }
    // Addresses by value; malformed ones after them in list order (a strict weak ordering).
    std::stable_sort(loose.begin(), loose.end(), [](const NetGroupDeviceInfo &a, const NetGroupDeviceInfo &b) {
        return netGroupAddressLess(a.getIP(), b.getIP());
    });
    for (const NetGroupDeviceInfo &r : qAsConst(loose))
        top->appendRow(newUngroupedDeviceItem(r));
    connect(model, &QStandardItemModel::itemChanged, this, &NewNetworkGroupWidget::treeItemChanged);
    groupDevTreeView->expandAll();
    groupDevTreeView->show();
}

void NewNetworkGroupWidget::treeItemChanged(QStandardItem *item)
{
    if (!item)
        return;
    // followCheckState can set other items' check states; with the slot disconnected those changes
    // cannot re-enter it, and the master list is rebuilt once afterwards.
    disconnect(model, &QStandardItemModel::itemChanged, this, &NewNetworkGroupWidget::treeItemChanged);
    qDebug() << "NewNetworkGroupWidget::treeItemChanged...item=" << item->whatsThis();
    followCheckState(item, true);
    connect(model, &QStandardItemModel::itemChanged, this, &NewNetworkGroupWidget::treeItemChanged);
    rebuildMasterList();
}

void NewNetworkGroupWidget::rebuildMasterList()
{
    // Clearing and refilling the box would fire masterDeviceComboBoxChanged with passing indices;
    // masterAt and the dialog's device are set by hand below.
    const QSignalBlocker quiet(masterDeviceComboBox);
    masterDeviceComboBox->clear();
    members.clear();
    QString first;
    // The ungrouped records by key, in list order: one pass, not one per ticked row.
    QHash<QString, QVector<int>> byKey;
    for (int r = 0; r < devices.size(); ++r) {
        if (isUngrouped(devices.at(r)))
            byKey[devices.at(r).getKey()].append(r);
    }
    QStringList texts;
    QStandardItem *top = model->item(0);
    for (int i = 0; top && i < top->rowCount(); ++i) {
        QStandardItem *row = top->child(i);
        if (row->checkState() != Qt::Checked)
            continue;
        // A ticked row whose whatsThis is no ungrouped key adds nothing; a key held by two records
        // (say records 3 and 7) adds two items with the same text, so box index i and members[i]
        // always name the same record.
        for (int r : byKey.value(row->whatsThis())) {
            texts.append(row->text());
            if (first.isEmpty())
                first = row->text();
            members.append(devices.at(r));
        }
    }
    masterDeviceComboBox->addItems(texts);
    if (members.isEmpty()) {
        masterAt = -1;
        AttrBtn->hide();
        return;
    }
    AttrBtn->show();
    // first is the first text added, so this selects index 0 whenever any member exists.
    masterDeviceComboBox->setCurrentText(first);
    masterAt = masterDeviceComboBox->currentIndex();
    attrDialog->widget()->setDevice(members.value(masterAt));
}

void NewNetworkGroupWidget::masterDeviceComboBoxChanged(int index)
{
    // An index outside members (−1 while the box is empty) leaves masterAt and the dialog's device
    // unchanged.
    if (index < 0 || index >= members.size())
        return;
    attrDialog->widget()->setDevice(members.at(index));
    masterAt = index;
}

void NewNetworkGroupWidget::btnAttrEdit()
{
    // The box, not masterAt, is read so the edited device is the one shown as master.
    masterAt = masterDeviceComboBox->currentIndex();
    if (masterAt < 0 || masterAt >= members.size())
        return;
    attrDialog->widget()->setDevice(members.at(masterAt));
    if (attrDialog->exec() == QDialog::Accepted)
        members[masterAt] = attrDialog->widget()->device();
}

void NewNetworkGroupWidget::btnOKSlot()
{
    groupName = groupNameLineEdit->text();
    if (groupName.isEmpty()) {
        toast("#IDS_InputGroupName_Tips");
        return;
    }
    if (masterAt < 0 || masterAt >= members.size()) {
        toast("#IDS_SelectMasterDevice_Tips");
        return;
    }
    // Copied: the limit, the master's IP, MAC and serial and the key test below all come from this
    // one snapshot.
    const NetGroupDeviceInfo head = members.at(masterAt);
    const int limit = netGroupLimit(head);
    // A limit of 0 means no size check; with a limit of 4, five members are refused.
    if (limit != 0 && members.size() > limit) {
        toast("#IDS_Morethan_MaxNetDevices");
        return;
    }
    const NetGroupDeviceInfo attributes = attrDialog->widget()->device();
    int number = 2;
    int masterRecord = -1;
    QVector<NetGroupDeviceInfo> slaves;
    for (const NetGroupDeviceInfo &m : qAsConst(members)) {
        // Matches the first ungrouped record with the member's key; since the match is then set to
        // grouped, a second member with the same key finds the next such record instead.
        const auto it = std::find_if(devices.begin(), devices.end(), [&](const NetGroupDeviceInfo &r) {
            return isUngrouped(r) && r.getKey() == m.getKey();
        });
        if (it == devices.end())
            continue;
        it->setGrEn(QStringLiteral("1"));
        it->setGrName(groupName);
        it->setGrMstIP(head.getIP());
        it->setGrMstMAC(head.getMAC());
        it->setGrMstSN(head.getSN());
        it->setOnline(true);
        it->setChanged(true);
        // The master gets ID 1, role 1 and the dialog's mode and sync settings; slaves get role 2
        // and IDs 2, 3, … in members order, e.g. members B, A (master), C give B 2, A 1, C 3.
        if (m.getKey() == head.getKey()) {
            it->setGrID(QStringLiteral("1"));
            it->setGrRole(QStringLiteral("1"));
            it->setGrMode(attributes.getGrMode());
            it->setGrSyncMode(attributes.getGrSyncMode());
            it->setGrSyncMax(attributes.getGrSyncMax());
            it->setGrSyncMin(attributes.getGrSyncMin());
            masterRecord = int(it - devices.begin());
        } else {
            it->setGrRole(QStringLiteral("2"));
            it->setGrID(QString::number(number++));
            slaves.append(*it);
        }
    }
    // Only when the master's record was found: each slave's IP, MAC and serial is added to it in
    // the same order as the IDs.
    if (masterRecord >= 0) {
        devices[masterRecord].setSlaveText(QString());
        for (const NetGroupDeviceInfo &s : qAsConst(slaves)) {
            NetGroupSlave entry;
            entry.setIP(s.getIP());
            entry.setMAC(s.getMAC());
            entry.setSN(s.getSN());
            devices[masterRecord].addSlave(entry);
        }
    }
    for (const NetGroupDeviceInfo &m : qAsConst(members)) {
        const auto gone = std::remove_if(devices.begin(), devices.end(), [&](const NetGroupDeviceInfo &r) {
            // Records just rewritten were set online above, so only other off-line records with a
            // member's MAC and serial are removed.
            return !r.isOnline() && r.getMAC() == m.getMAC() && r.getSN() == m.getSN();
        });
        if (gone == devices.end())
            continue;
        devices.erase(gone, devices.end());
        // Only after something was erased: every group master drops slave entries with that MAC
        // and serial and is marked changed.
        for (NetGroupDeviceInfo &r : devices) {
            if (r.getGrEn() != QLatin1String("1") || r.getGrRole() != QLatin1String("1"))
                continue;
            QVector<NetGroupSlave> list = r.getSlaves();
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const NetGroupSlave &s) {
                                          return s.getMAC() == m.getMAC() && s.getSN() == m.getSN();
                                      }),
                       list.end());
            r.setSlaves(list);
            r.setChanged(true);
        }
    }
    emit comfirm();
}

// A fixed 900×600 dialog whose content is the page; the page's comfirm accepts it.
NewNetworkGroupDlg::NewNetworkGroupDlg(QWidget *parent) : NDialogEx(parent)
{
    initFrame();
    setTitle(translateText(QStringLiteral("#IDS_NewGroup")));
    setFixedSize(900, 600);
    auto *layout = new QVBoxLayout(contentWidget);
    layout->setSpacing(0);
    page = new NewNetworkGroupWidget(contentWidget);
    layout->addWidget(page);
    connect(page, &NewNetworkGroupWidget::comfirm, this, &NewNetworkGroupDlg::comfirmSlot);
}
