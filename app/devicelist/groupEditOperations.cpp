// The editing operations of the network-group editor, started by the new-group button, the
// selected row's buttons and the device list's add button. Each changes only the editor's
// records (marking those whose text must be written again) and rebuilds the tree; nothing is
// sent before the user saves.

#include "groupEditWidget.h"

#include "GroupAddDeviceDlg.h"
#include "GroupDeviceBtnsWidget.h"
#include "GroupEditAttrDlg.h"
#include "GroupNameBtnsWidget.h"
#include "GroupNameModifyDlg.h"
#include "NewNetworkGroupDlg.h"

#include "base/ZDI18nUtil.h"
#include "widgets/MainFrameHandle.h"

#include <algorithm>

namespace {

// Object names of the two row kinds; senderRow compares a button's parent against them.
const char kGroupItemWidget[] = "groupItemWidget";
const char kDeviceItemWidget[] = "deviceItemWidget";

bool isOne(const QString &v) { return v == QLatin1String("1"); }

void toast(const char *key)
{
    showToast(translateText(QLatin1String(key)), 3000, 12);
}

// A device is identified by serial number plus MAC. IP and online state are not compared, so an
// online and an offline record of one device both match.
bool sameDevice(const NetGroupDeviceInfo &a, const NetGroupDeviceInfo &b)
{
    return a.getSN() == b.getSN() && a.getMAC() == b.getMAC();
}

bool listsSlave(const NetGroupDeviceInfo &slave, const NetGroupSlave &entry)
{
    return slave.getSN() == entry.getSN() && slave.getMAC() == entry.getMAC();
}

// Later checks compare only the entry's SN and MAC; the IP is copied as well.
NetGroupSlave slaveEntryOf(const NetGroupDeviceInfo &r)
{
    NetGroupSlave s;
    s.setIP(r.getIP());
    s.setMAC(r.getMAC());
    s.setSN(r.getSN());
    return s;
}

// A slave `x` of master `m` as the master's slave list names it.
bool isListedSlaveOf(const NetGroupDeviceInfo &x, const NetGroupSlave &entry, const NetGroupDeviceInfo &m)
{
    return x.getGrRole() == QLatin1String("2") && listsSlave(x, entry) && x.getGrMstMAC() == m.getMAC()
           && x.getGrMstSN() == m.getSN();
}

// Fills the GrMst fields from master. When called with the record itself as master, a new master
// points at itself.
void pointToMaster(NetGroupDeviceInfo &r, const NetGroupDeviceInfo &master)
{
    r.setGrMstIP(master.getIP());
    r.setGrMstMAC(master.getMAC());
    r.setGrMstSN(master.getSN());
}

} // namespace

// Returns null when the call did not come from a widget's signal, when the sender's parent lacks
// the expected object name, or when that parent is not a Row.
template <typename Row>
Row *groupEditWidget::senderRow(const char *objectName) const
{
    auto *button = qobject_cast<QWidget *>(sender());
    QWidget *row = button ? button->parentWidget() : nullptr;
    if (!row || row->objectName() != QLatin1String(objectName))
        return nullptr;
    return qobject_cast<Row *>(row);
}

void groupEditWidget::showNewGroupDlg()
{
    // The dialog edits a copy of devices; the list is replaced and the tree rebuilt only on
    // Accept. newGroupDialog points at the dialog only while it exists.
    auto *dialog = new NewNetworkGroupDlg;
    newGroupDialog = dialog;
    dialog->widget()->setDeviceList(devices);
    dialog->widget()->loadDevices();
    if (dialog->exec() == QDialog::Accepted) {
        devices = dialog->widget()->deviceList();
        updateAfterChange();
    }
    delete dialog;
    newGroupDialog = nullptr;
}

void groupEditWidget::onClickGroupAddDeviceBtn()
{
    auto *row = senderRow<GroupNameBtnsWidget>(kGroupItemWidget);
    if (!row)
        return;
    GroupAddDeviceDlg dialog;
    dialog.widget()->setDeviceList(devices);
    dialog.widget()->groupName = row->getGroupName();
    dialog.widget()->groupKey = row->getGroupKey();
    dialog.widget()->loadDevices();
    if (dialog.exec() != QDialog::Accepted)
        return;
    devices = dialog.widget()->deviceList();
    updateAfterChange();
}

void groupEditWidget::addDevToNetGroupSlot(QMap<QString, QString> mapDevInfos)
{
    // The target group comes from the selected row, either a group row or a member row. Any other
    // row, or no selection, does nothing.
    if (!selectedRowWidget)
        return;
    QString key;
    QString name;
    if (auto *g = qobject_cast<GroupNameBtnsWidget *>(selectedRowWidget.data())) {
        key = g->getGroupKey();
        name = g->getGroupName();
    } else if (auto *m = qobject_cast<GroupDeviceBtnsWidget *>(selectedRowWidget.data())) {
        key = m->device().getGroupKey();
        name = m->device().getGrName();
    } else {
        return;
    }
    // Candidates are records outside any group (GrEn "0") whose key equals the offered Serial
    // Number. All such duplicates are taken.
    const QString offered = mapDevInfos.value(QStringLiteral("Serial Number"));
    QVector<int> candidates;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).getGrEn() == QLatin1String("0") && devices.at(i).getKey() == offered)
            candidates.append(i);
    }
    int members = 0;
    int master = -1;
    for (int i = 0; i < devices.size(); ++i) {
        if (devices.at(i).getGroupKey() != key)
            continue;
        ++members;
        if (devices.at(i).getGrRole() == QLatin1String("1"))
            master = i;
    }
    // A netGroupLimit of 0, which is also the value when there is no master, skips the size check.
    // Example: limit 8, 7 members and 2 candidates give 8 - 7 = 1 < 2, so a toast is shown and
    // nothing changes.
    const int limit = master >= 0 ? netGroupLimit(devices.at(master)) : 0;
    if (limit != 0 && limit - members < candidates.size()) {
        toast("#IDS_Morethan_MaxNetDevices");
        return;
    }
    if (master < 0) {
        toast("#IDS_Group_NoMasterDevice");
        return;
    }
    // Each candidate joins as a slave of the group's master with the next member number, for
    // example 4 then 5, and the master lists it.
    int next = nextNetGroupMemberNumber(devices, key);
    QVector<NetGroupDeviceInfo> before;
    for (int i : qAsConst(candidates)) {
        before.append(devices.at(i));
        NetGroupDeviceInfo &c = devices[i];
        c.setGrEn(QStringLiteral("1"));
        c.setGrRole(QStringLiteral("2"));
        c.setGrName(name);
        c.setGroupKey(key);
        c.setChanged(true);
        pointToMaster(c, devices.at(master));
        c.setGrID(QString::number(next++));
        devices[master].addSlave(slaveEntryOf(c));
        devices[master].setChanged(true);
    }
    // Afterwards, every offline record with the SN and MAC of an added device is dropped from the
    // list.
    for (const NetGroupDeviceInfo &c : qAsConst(before)) {
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const NetGroupDeviceInfo &d) { return !d.isOnline() && sameDevice(d, c); }),
                      devices.end());
    }
    updateAfterChange();
}

void groupEditWidget::onClickGroupDevMasterBtn()
{
    auto *row = senderRow<GroupDeviceBtnsWidget>(kDeviceItemWidget);
    if (!row)
        return;
    // Worked case: master M has slaves A (number 2) and B (number 3). Making A master gives M
    // number 2 and the slave role under A, repoints B at A, and gives A number 1 and the slave
    // list [B, M]. The old master is the first enabled member with role "1".
    const NetGroupDeviceInfo a = row->device();
    int old = -1;
    QVector<NetGroupDeviceInfo> members;
    for (int i = 0; i < devices.size(); ++i) {
        const NetGroupDeviceInfo &d = devices.at(i);
        if (d.getGroupKey() != a.getGroupKey() || !isOne(d.getGrEn()))
            continue;
        members.append(d);
        if (old < 0 && isOne(d.getGrRole()))
            old = i;
    }
    if (old >= 0) {
        NetGroupDeviceInfo &o = devices[old];
        QVector<NetGroupSlave> list = o.getSlaves();
        list.erase(std::remove_if(list.begin(), list.end(), [&](const NetGroupSlave &s) { return listsSlave(a, s); }),
                   list.end());
        o.setGrRole(QStringLiteral("2"));
        pointToMaster(o, a);
        o.setSlaves({});
        o.setGrID(a.getGrID());
        o.setChanged(true);
        for (const NetGroupSlave &s : qAsConst(list)) {
            for (NetGroupDeviceInfo &d : devices) {
                if (listsSlave(d, s)) {
                    pointToMaster(d, a);
                    d.setChanged(true);
                    break;
                }
            }
        }
        list.append(slaveEntryOf(devices.at(old)));
        for (NetGroupDeviceInfo &d : devices) {
            if (!sameDevice(d, a))
                continue;
            d.setGrRole(QStringLiteral("1"));
            d.setGrID(QStringLiteral("1"));
            pointToMaster(d, d);
            d.setSlaves(list);
            // A takes the mode and sync values from the row's record, that is, its own values as
            // the row holds them.
            d.setGrMode(a.getGrMode());
            d.setGrSyncMode(a.getGrSyncMode());
            d.setGrSyncMax(a.getGrSyncMax());
            d.setGrSyncMin(a.getGrSyncMin());
            d.setChanged(true);
            break;
        }
        updateAfterChange();
        reselectDevice(a);
        return;
    }
    // A group without master: A becomes its master and lists the others; their numbers stay.
    for (const NetGroupDeviceInfo &m : qAsConst(members)) {
        // Members are matched by getKey, and A's slave list is built from every other member.
        for (NetGroupDeviceInfo &d : devices) {
            if (d.getKey() != m.getKey())
                continue;
            pointToMaster(d, a);
            d.setGrRole(QStringLiteral("2"));
            d.setChanged(true);
            if (m.getKey() != a.getKey())
                continue;
            d.setGrRole(QStringLiteral("1"));
            d.setGrMode(a.getGrMode());
            d.setGrSyncMode(a.getGrSyncMode());
            d.setGrSyncMax(a.getGrSyncMax());
            d.setGrSyncMin(a.getGrSyncMin());
            d.setSlaves({});
            d.setGrID(QStringLiteral("1"));
            for (const NetGroupDeviceInfo &other : qAsConst(members)) {
                if (other.getKey() != a.getKey())
                    d.addSlave(slaveEntryOf(other));
            }
        }
    }
    updateAfterChange();
}

void groupEditWidget::onClickGroupDevDelBtn()
{
    auto *row = senderRow<GroupDeviceBtnsWidget>(kDeviceItemWidget);
    if (!row)
        return;
    const NetGroupDeviceInfo d = row->device();
    // The row's record is found by SN, MAC and the same online state, so of an online and offline
    // pair only the shown one is disabled. Its role and master fields stay; only GrEn goes to "0".
    auto u = std::find_if(devices.begin(), devices.end(), [&](const NetGroupDeviceInfo &r) {
        return sameDevice(r, d) && r.isOnline() == d.isOnline();
    });
    if (u != devices.end()) {
        u->setGrEn(QStringLiteral("0"));
        u->setChanged(true);
        const NetGroupDeviceInfo removed = *u;
        // The master is found through the removed record's GrMstMAC and GrMstSN. Only the first
        // matching entry leaves its slave list.
        for (NetGroupDeviceInfo &p : devices) {
            if (p.getMAC() != removed.getGrMstMAC() || p.getSN() != removed.getGrMstSN())
                continue;
            QVector<NetGroupSlave> list = p.getSlaves();
            const auto entry = std::find_if(list.begin(), list.end(),
                                            [&](const NetGroupSlave &s) { return listsSlave(removed, s); });
            if (entry != list.end())
                list.erase(entry);
            p.setSlaves(list);
            p.setChanged(true);
            break;
        }
        // An offline record is erased outright; this search cannot miss, because u was such a
        // record.
        if (!removed.isOnline()) {
            devices.erase(std::find_if(devices.begin(), devices.end(), [&](const NetGroupDeviceInfo &r) {
                return sameDevice(r, removed) && !r.isOnline();
            }));
        }
    }
    updateAfterChange();
}

void groupEditWidget::moveSlave(bool up)
{
    auto *row = senderRow<GroupDeviceBtnsWidget>(kDeviceItemWidget);
    if (!row)
        return;
    NetGroupDeviceInfo d = row->device();
    // The ladder holds the online, enabled slaves of this group under the same master, so offline
    // slaves are never swapped.
    auto onLadder = [&d](const NetGroupDeviceInfo &r) {
        return r.isOnline() && isOne(r.getGrEn()) && r.getGrRole() == QLatin1String("2")
               && r.getGroupKey() == d.getGroupKey() && r.getGrMstIP() == d.getGrMstIP()
               && r.getGrMstMAC() == d.getGrMstMAC() && r.getGrMstSN() == d.getGrMstSN();
    };
    QVector<NetGroupDeviceInfo> ladder;
    for (const NetGroupDeviceInfo &r : qAsConst(devices)) {
        if (onLadder(r))
            ladder.append(r);
    }
    // The order the tree shows: member numbers as numbers.
    std::stable_sort(ladder.begin(), ladder.end(), [](const NetGroupDeviceInfo &a, const NetGroupDeviceInfo &b) {
        return memberNumberLess(a.getGrID(), b.getGrID());
    });
    const int at = int(std::find_if(ladder.begin(), ladder.end(),
                                    [&](const NetGroupDeviceInfo &r) { return sameDevice(r, d); })
                       - ladder.begin());
    // Example: the ladder numbers are 2, 3 and 4; moving 3 up swaps it with 2, so the device gets
    // 2 and its neighbour 3. Moving the first one up, the last one down, or a device not on the
    // ladder (at equal to the ladder size) changes nothing.
    const int neighbour = up ? at - 1 : at + 1;
    if (at >= ladder.size() || neighbour < 0 || neighbour >= ladder.size())
        return;
    NetGroupDeviceInfo n = ladder.at(neighbour);
    const QString id = d.getGrID();
    d.setGrID(n.getGrID());
    n.setGrID(id);
    d.setChanged(true);
    n.setChanged(true);
    // The ladder holds copies, so both records are written back. d is the row's copy, so all of
    // its fields replace the stored record.
    for (NetGroupDeviceInfo &r : devices) {
        if (!onLadder(r))
            continue;
        if (sameDevice(r, d))
            r = d;
        else if (sameDevice(r, n))
            r = n;
    }
    refreshGroupTree();
    reselectDevice(d);
}

void groupEditWidget::onClickGroupDevUpBtn()
{
    moveSlave(true);
}

void groupEditWidget::onClickGroupDevDownBtn()
{
    moveSlave(false);
}

void groupEditWidget::onClickGroupDevEditAttrBtn()
{
    auto *row = senderRow<GroupDeviceBtnsWidget>(kDeviceItemWidget);
    if (!row)
        return;
    GroupEditAttrDlg dialog;
    dialog.widget()->setDevice(row->device());
    if (dialog.exec() != QDialog::Accepted)
        return;
    const NetGroupDeviceInfo edited = dialog.widget()->device();
    // Every record with the edited device's SN and MAC, online or offline, is replaced by the
    // edited copy.
    for (NetGroupDeviceInfo &d : devices) {
        if (sameDevice(d, edited)) {
            d = edited;
            d.setChanged(true);
        }
    }
    // The tree is not rebuilt: the row shows the new values itself.
    row->setDevice(row->rowNumber(), edited);
}

void groupEditWidget::onClickGroupNameDelBtn()
{
    auto *row = senderRow<GroupNameBtnsWidget>(kGroupItemWidget);
    if (!row)
        return;
    const QString key = row->getGroupKey();
    // The master is the enabled record with role "1" and this group key. If there is one, it and
    // each listed slave that points back at it are disabled. If there is none, every enabled
    // record with the key is disabled. Offline records collected in these loops are then dropped.
    const auto m = std::find_if(devices.begin(), devices.end(), [&](const NetGroupDeviceInfo &r) {
        return isOne(r.getGrEn()) && isOne(r.getGrRole()) && r.getGroupKey() == key;
    });
    QVector<NetGroupDeviceInfo> offline;
    if (m != devices.end()) {
        m->setGrEn(QStringLiteral("0"));
        m->setChanged(true);
        const NetGroupDeviceInfo head = *m;
        for (const NetGroupSlave &s : head.getSlaves()) {
            for (NetGroupDeviceInfo &x : devices) {
                if (!isListedSlaveOf(x, s, head))
                    continue;
                x.setGrEn(QStringLiteral("0"));
                x.setChanged(true);
                if (!x.isOnline())
                    offline.append(x);
            }
        }
    } else {
        for (NetGroupDeviceInfo &x : devices) {
            if (x.getGroupKey() == key && isOne(x.getGrEn())) {
                x.setGrEn(QStringLiteral("0"));
                x.setChanged(true);
                if (!x.isOnline())
                    offline.append(x);
            }
        }
    }
    for (const NetGroupDeviceInfo &o : qAsConst(offline)) {
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const NetGroupDeviceInfo &d) { return !d.isOnline() && sameDevice(d, o); }),
                      devices.end());
    }
    updateAfterChange();
}

void groupEditWidget::onClickGroupNameRenameBtn()
{
    auto *row = senderRow<GroupNameBtnsWidget>(kGroupItemWidget);
    if (!row)
        return;
    const QString oldName = row->getGroupName();
    const QString key = row->getGroupKey();
    GroupNameModifyDlg dialog;
    dialog.widget()->setName(oldName);
    // Cancel or an unchanged name does nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.widget()->name() == oldName)
        return;
    const QString name = dialog.widget()->name();
    // Same scope as deleting a group: the master and the listed slaves pointing back at it, or,
    // without a master, every record with the key, whether enabled or not.
    const auto m = std::find_if(devices.begin(), devices.end(), [&](const NetGroupDeviceInfo &r) {
        return isOne(r.getGrEn()) && isOne(r.getGrRole()) && r.getGroupKey() == key;
    });
    if (m != devices.end()) {
        m->setGrName(name);
        m->setChanged(true);
        const NetGroupDeviceInfo head = *m;
        for (const NetGroupSlave &s : head.getSlaves()) {
            for (NetGroupDeviceInfo &x : devices) {
                if (isListedSlaveOf(x, s, head)) {
                    x.setGrName(name);
                    x.setChanged(true);
                }
            }
        }
    } else {
        for (NetGroupDeviceInfo &x : devices) {
            if (x.getGroupKey() == key) {
                x.setGrName(name);
                x.setChanged(true);
            }
        }
    }
    updateAfterChange();
}
