// The network-group editor's operations, each started by clicking the selected row's real
// button (QTest), over small record fixtures; the records after are compared whole with their
// changed flags. Also adding a device offered by the device list and the rename dialog.

#include "NetGroupFixtures.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/CustomTreeView.h"
#include "devicelist/GroupDeviceBtnsWidget.h"
#include "devicelist/GroupNameBtnsWidget.h"
#include "devicelist/GroupNameModifyDlg.h"
#include "devicelist/groupEditWidget.h"

#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QtTest>

using namespace netgrouptest;
using Records = QVector<NetGroupDeviceInfo>;
Q_DECLARE_METATYPE(Records)

namespace {

// Drops the first two characters and reads the rest as a decimal integer, so "AB12" gives 12; per
// QString::toInt, text that is no number gives 0.
int numberOf(const QString &sn) { return sn.mid(2).toInt(); }

// Every record as "n:en/role/id[ mMaster][ [slaves]][ off][ c]", in device-number order.
QString summary(const QVector<NetGroupDeviceInfo> &records)
{
    // Sorts a copy, so the text does not depend on the order in which the editor keeps its
    // records.
    QVector<NetGroupDeviceInfo> sorted = records;
    std::sort(sorted.begin(), sorted.end(),
              [](const NetGroupDeviceInfo &a, const NetGroupDeviceInfo &b) { return numberOf(a.getSN()) < numberOf(b.getSN()); });
    QStringList out;
    for (const NetGroupDeviceInfo &r : sorted) {
        // A record with group enable "1", role "2" and ID "3" for device 3 starts as "3:1/2/3".
        QString s = QStringLiteral("%1:%2/%3/%4").arg(numberOf(r.getSN())).arg(r.getGrEn(), r.getGrRole(), r.getGrID());
        // An enabled role-"2" record names its master's device number, for example " m1".
        if (r.getGrRole() == "2" && r.getGrEn() == "1")
            s += " m" + QString::number(numberOf(r.getGrMstSN()));
        // An enabled role-"1" record lists its slaves' numbers in stored order, so a reordering
        // shows. No slaves gives " []".
        if (r.getGrRole() == "1" && r.getGrEn() == "1") {
            QStringList slaves;
            for (const NetGroupSlave &x : r.getSlaves())
                slaves.append(QString::number(numberOf(x.getSN())));
            s += " [" + slaves.join(',') + "]";
        }
        if (!r.isOnline())
            s += " off";
        if (r.isChanged())
            s += " c";
        out.append(s);
    }
    // Records are joined with " | ", the form that the data rows' "after" column is written in.
    return out.join(" | ");
}

// A group is a top-level row and a member is a child of it. A member of -1 picks the group row
// itself.
QModelIndex rowIndex(groupEditWidget &editor, int group, int member)
{
    const QModelIndex g = editor.treeModel()->index(group, 0);
    return member < 0 ? g : editor.treeModel()->index(member, 0, g);
}

// Selects the row with a click on its icon, as the user does.
void clickRow(groupEditWidget &editor, int group, int member)
{
    // The click point sits a few pixels inside the row's top-left corner, so it falls within the
    // row's visual rect.
    const QPoint at = editor.treeView()->visualRect(rowIndex(editor, group, member)).topLeft() + QPoint(2, 4);
    QTest::mouseClick(editor.treeView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

QPushButton *rowButton(groupEditWidget &editor, int group, int member, const QString &name)
{
    // Row buttons are index widgets on the row. Group rows carry a GroupNameBtnsWidget and member
    // rows a GroupDeviceBtnsWidget.
    QWidget *w = editor.treeView()->indexWidget(rowIndex(editor, group, member));
    if (auto *g = qobject_cast<GroupNameBtnsWidget *>(w)) {
        if (name == "remove")
            return g->getRemoveButton();
        if (name == "rename")
            return g->getRenameButton();
        // Any name other than "remove" or "rename" gives the group row's add-device button.
        return g->getAddDeviceButton();
    }
    auto *d = qobject_cast<GroupDeviceBtnsWidget *>(w);
    // A row without a button widget gives null, which the caller's QVERIFY(b) reports.
    if (!d)
        return nullptr;
    const QMap<QString, QPushButton *> buttons{{"remove", d->getRemoveButton()}, {"master", d->getMasterButton()},
                                               {"attr", d->getAttrButton()},     {"up", d->getUpButton()},
                                               {"down", d->getDownButton()}};
    // An unknown name gives null, the default of QMap::value.
    return buttons.value(name);
}

// Master 1 with slaves 2 and 3 in group "Line". The slaves' IDs are "2" and "3".
Records group123() { return {masterRecord(1, "Line", {2, 3}), slaveRecord(2, 1, "Line", "2"), slaveRecord(3, 1, "Line", "3")}; }

} // namespace

class TestNetGroupOperations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        // Registered so that QSignalSpy can store the refreshUngroupDevList argument and value<>()
        // can read it back.
        qRegisterMetaType<QList<QMap<QString, QString>>>();
    }
    void rowButtons_data();
    void rowButtons();
    void addOfferedDevice_data();
    void addOfferedDevice();
    void addOfferedDeviceNeedsARow();
    void renameThroughDialog();
    void nameFieldRefusesSeparators();
    void emptyNameRefused();
};

// Each row starts from "before", clicks one button on one row, and gives the expected summary and
// the serial number that is selected afterwards.
void TestNetGroupOperations::rowButtons_data()
{
    QTest::addColumn<Records>("before");
    QTest::addColumn<int>("group");
    QTest::addColumn<int>("member");   // -1: the group row
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("selectedSn");   // the row selected afterwards, empty for none

    // Slave 3 takes role 1, ID 1 and the slave list [2,1]. The old master 1 takes role 2, slave
    // 3's old ID 3 and master 3. Slave 2 is re-pointed to 3. All three are marked changed.
    QTest::newRow("set master: slave 3")
        << group123() << 0 << 2 << "master" << "1:1/2/3 m3 c | 2:1/2/2 m3 c | 3:1/1/1 [2,1] c" << snOf(3);
    // A group with no master. Row 1 is device 3, which becomes the master with ID 1 over slave 2.
    // Nothing is selected afterwards.
    QTest::newRow("set master in a group without master")
        << Records{slaveRecord(2, 9, "Dock", "2"), slaveRecord(3, 9, "Dock", "3")} << 0 << 1 << "master"
        << "2:1/2/2 m3 c | 3:1/1/1 [2] c" << QString();
    // An online slave stays in the list, disabled and marked changed. The master drops it from its
    // list. Slave 3 is left unmarked.
    QTest::newRow("remove an online slave")
        << group123() << 0 << 1 << "remove" << "1:1/1/1 [3] c | 2:0/2/2 c | 3:1/2/3 m1" << QString();
    Records offline = group123();
    // This gives a copy of group123 in which device 3 is off-line.
    offline[2] = slaveRecord(3, 1, "Line", "3", false);
    QTest::newRow("remove an off-line slave: it leaves the list")
        << offline << 0 << 2 << "remove" << "1:1/1/1 [2] c | 2:1/2/2 m1" << QString();
    // Member 0 is the master. Only the master is disabled. The slaves keep their group values and
    // are not marked.
    QTest::newRow("remove the master: only the master")
        << group123() << 0 << 0 << "remove" << "1:0/1/1 c | 2:1/2/2 m1 | 3:1/2/3 m1" << QString();
    // Up and down swap the two slaves' IDs while the master's list stays [2,3]. The selection
    // follows the moved device.
    QTest::newRow("move the second slave up")
        << group123() << 0 << 2 << "up" << "1:1/1/1 [2,3] | 2:1/2/3 m1 c | 3:1/2/2 m1 c" << snOf(3);
    QTest::newRow("move the first slave down")
        << group123() << 0 << 1 << "down" << "1:1/1/1 [2,3] | 2:1/2/3 m1 c | 3:1/2/2 m1 c" << snOf(2);
    // IDs compare as numbers. "10" sorts after "3", so moving device 4 up swaps it with device 3
    // (ID "3"), not with device 2.
    QTest::newRow("move 10 up past 3, not past 2")
        << Records{masterRecord(1, "Line", {2, 3, 4}), slaveRecord(2, 1, "Line", "2"), slaveRecord(3, 1, "Line", "3"),
                   slaveRecord(4, 1, "Line", "10")}
        << 0 << 3 << "up" << "1:1/1/1 [2,3,4] | 2:1/2/2 m1 | 3:1/2/10 m1 c | 4:1/2/3 m1 c" << snOf(4);
    // Deleting the group disables the master and the online slave. The off-line slave 3 is dropped
    // from the list.
    QTest::newRow("delete a group: off-line slaves leave")
        << offline << 0 << -1 << "remove" << "1:0/1/1 c | 2:0/2/2 c" << QString();
    // Here the masterless group is tree row 1. Its two slaves are disabled and marked, and master
    // 4 is left as it was.
    QTest::newRow("delete a group without master")
        << Records{slaveRecord(2, 9, "Dock", "2"), slaveRecord(3, 9, "Dock", "3"), masterRecord(4, "Line", {})} << 1 << -1
        << "remove" << "2:0/2/2 c | 3:0/2/3 c | 4:1/1/1 []" << QString();
}

void TestNetGroupOperations::rowButtons()
{
    QFETCH(Records, before);
    QFETCH(int, group);
    QFETCH(int, member);
    QFETCH(QString, button);
    QFETCH(QString, after);
    QFETCH(QString, selectedSn);
    groupEditWidget editor;
    // The editor is shown and exposed because the clicks rely on real geometry and on the buttons'
    // visibility.
    editor.resize(1000, 700);
    editor.setDeviceList(before);
    editor.refreshGroupTree();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The spy is made after setup, so only emissions caused by the button click are counted.
    QSignalSpy ungrouped(&editor, &groupEditWidget::refreshUngroupDevList);
    // The row is selected before its button is looked up and checked for visibility.
    clickRow(editor, group, member);
    QPushButton *b = rowButton(editor, group, member, button);
    QVERIFY(b);
    QVERIFY2(b->isVisible(), "the button is offered on the selected row");
    QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(summary(editor.deviceList()), after);
    const bool moved = button == "up" || button == "down";
    // Up and down emit no refreshUngroupDevList. Every other operation emits it exactly once.
    QCOMPARE(ungrouped.count(), moved ? 0 : 1);
    if (!moved) {
        // The device list hears the edited values of every record.
        const auto maps = ungrouped.at(0).at(0).value<QList<QMap<QString, QString>>>();
        QCOMPARE(maps.size(), editor.deviceList().size());
    }
    // A selected group row, or no selection, compares as an empty serial number.
    auto *selected = qobject_cast<GroupDeviceBtnsWidget *>(editor.selectedRow());
    QCOMPARE(selected ? selected->device().getSN() : QString(), selectedSn);
    // Runs the deletions deferred during the operation while the editor still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestNetGroupOperations::addOfferedDevice_data()
{
    QTest::addColumn<Records>("before");
    QTest::addColumn<QString>("grMax");
    QTest::addColumn<QString>("offeredSn");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("toast");

    // This is group123 plus the ungrouped device 5.
    const Records base = group123() << ungroupedRecord(5);
    // Device 5 gets ID 4, one past the largest ID 3. It is appended to the master's list, and both
    // are marked changed.
    QTest::newRow("next number after 3") << base << "" << snOf(5)
                                         << "1:1/1/1 [2,3,5] c | 2:1/2/2 m1 | 3:1/2/3 m1 | 5:1/2/4 m1 c" << QString();
    Records toTen{masterRecord(1, "Line", {2, 3, 4, 5, 6, 7, 8, 9, 10})};
    for (int n = 2; n <= 10; ++n)
        toTen.append(slaveRecord(n, 1, "Line", QString::number(n)));
    toTen.append(ungroupedRecord(15));
    // An empty "after" tells the test body to check only that device 15 got ID "11".
    QTest::newRow("slaves 2 to 10 give 11") << toTen << "" << snOf(15) << "" << QString();
    // The off-line slave 2 still counts, so the new member gets ID 3.
    Records lonelyOffline{masterRecord(1, "Line", {2}), slaveRecord(2, 1, "Line", "2", false), ungroupedRecord(5)};
    QTest::newRow("an off-line 2 alone gives 3") << lonelyOffline << "" << snOf(5)
                                                 << "1:1/1/1 [2,5] c | 2:1/2/2 m1 off | 5:1/2/3 m1 c" << QString();
    // The master and two slaves make three members, so a limit of 4 leaves room for one.
    QTest::newRow("Gr Max 4 with three members takes one") << base << "4" << snOf(5) << "1:1/1/1 [2,3,5] c | 2:1/2/2 m1 | 3:1/2/3 m1 | 5:1/2/4 m1 c" << QString();
    // At the limit nothing changes, and one toast with the translated text is shown.
    QTest::newRow("Gr Max 3 is full") << base << "3" << snOf(5) << "1:1/1/1 [2,3] | 2:1/2/2 m1 | 3:1/2/3 m1 | 5:0/2/0"
                                      << "#IDS_Morethan_MaxNetDevices";
    // "0", text that is not a number, and a negative value all act as no limit.
    for (const char *noLimit : {"0", "x", "-3"})
        QTest::newRow(qPrintable(QStringLiteral("Gr Max \"%1\": no limit").arg(noLimit)))
            << base << noLimit << snOf(5) << "1:1/1/1 [2,3,5] c | 2:1/2/2 m1 | 3:1/2/3 m1 | 5:1/2/4 m1 c" << QString();
    // An offered serial number that matches no record changes nothing and shows no toast.
    QTest::newRow("a device not among the records") << base << "" << snOf(8) << "1:1/1/1 [2,3] | 2:1/2/2 m1 | 3:1/2/3 m1 | 5:0/2/0"
                                                    << QString();
    QTest::newRow("a map without serial number") << base << "" << QString() << "1:1/1/1 [2,3] | 2:1/2/2 m1 | 3:1/2/3 m1 | 5:0/2/0"
                                                 << QString();
    // This adds a second, off-line record for device 5. After the add only the grouped copy
    // remains.
    Records twoCopies = base;
    twoCopies.append(NetGroupDeviceInfo(ungroupedRecord(5)));
    twoCopies.last().setOnline(false);
    QTest::newRow("the off-line copy of the added device leaves")
        << twoCopies << "" << snOf(5) << "1:1/1/1 [2,3,5] c | 2:1/2/2 m1 | 3:1/2/3 m1 | 5:1/2/4 m1 c" << QString();
}

void TestNetGroupOperations::addOfferedDevice()
{
    QFETCH(Records, before);
    QFETCH(QString, grMax);
    QFETCH(QString, offeredSn);
    QFETCH(QString, after);
    QFETCH(QString, toast);
    // Collects the toasts the editor shows, so they can be compared at the end.
    OverlayFrame frame;
    auto map = before[0].groupInfoMap();
    // "Gr Max" is set on the head's map and the record is rebuilt from it. An empty grMax leaves
    // the key present but empty.
    map.insert("Gr Max", grMax);
    NetGroupDeviceInfo head(map);
    before[0] = head;
    groupEditWidget editor;
    editor.setDeviceList(before);
    editor.refreshGroupTree();
    editor.reselectDevice(before.at(1));   // a member row selects its group
    QVERIFY(editor.selectedRow());
    QMap<QString, QString> offered;
    if (!offeredSn.isEmpty())
        offered.insert("Serial Number", offeredSn);
    // Called directly with the map, as when the device list offers a device.
    editor.addDevToNetGroupSlot(offered);
    if (after.isEmpty()) {
        // Slaves 2 to 10: the new member gets 11, one past the largest number.
        for (const NetGroupDeviceInfo &r : editor.deviceList()) {
            if (r.getSN() == offeredSn)
                QCOMPARE(r.getGrID(), QStringLiteral("11"));
        }
    } else {
        QCOMPARE(summary(editor.deviceList()), after);
    }
    // Toast keys are compared after translateText, which is the text the user sees.
    QCOMPARE(frame.toasts(), toast.isEmpty() ? QStringList() : QStringList{translateText(toast)});
}

void TestNetGroupOperations::addOfferedDeviceNeedsARow()
{
    OverlayFrame frame;
    groupEditWidget editor;
    editor.setDeviceList({slaveRecord(2, 9, "Dock", "2"), ungroupedRecord(5)});
    editor.refreshGroupTree();
    // No row is selected yet, so the offered device is ignored.
    editor.addDevToNetGroupSlot({{"Serial Number", snOf(5)}});   // nothing selected: nothing happens
    QCOMPARE(summary(editor.deviceList()), QStringLiteral("2:1/2/2 m9 | 5:0/2/0"));
    editor.reselectDevice(slaveRecord(2, 9, "Dock", "2"));
    // The selected group has no master, so the offer is refused with a toast and the records are
    // unchanged.
    editor.addDevToNetGroupSlot({{"Serial Number", snOf(5)}});
    QCOMPARE(frame.toasts(), QStringList{translateText("#IDS_Group_NoMasterDevice")});
    QCOMPARE(summary(editor.deviceList()), QStringLiteral("2:1/2/2 m9 | 5:0/2/0"));
}

void TestNetGroupOperations::renameThroughDialog()
{
    groupEditWidget editor;
    editor.resize(1000, 700);
    editor.setDeviceList(group123() << masterRecord(4, "Dock", {}));
    editor.refreshGroupTree();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Selects the group row, sets up the dialog handler before the rename click opens the dialog,
    // then types over the current name and confirms.
    auto rename = [&](const QString &typed) {
        clickRow(editor, 0, -1);
        widgettest::whenModal<GroupNameModifyDlg>([typed](GroupNameModifyDlg *d) {
            // The dialog starts out holding the group's current name.
            QCOMPARE(d->widget()->lineEdit()->text(), QStringLiteral("Line"));
            d->widget()->lineEdit()->selectAll();
            QTest::keyClicks(d->widget()->lineEdit(), typed);
            d->widget()->okButton()->click();
        });
        QTest::mouseClick(rowButton(editor, 0, -1, "rename"), Qt::LeftButton);
    };
    rename("Line");   // the same name changes nothing
    QCOMPARE(summary(editor.deviceList()), QStringLiteral("1:1/1/1 [2,3] | 2:1/2/2 m1 | 3:1/2/3 m1 | 4:1/1/1 []"));
    // The name field drops ";" and "=", so the group is renamed "Hall". Only group Line's records
    // change and are marked. Master 4 of "Dock" is untouched.
    rename("Hall;=");
    for (const NetGroupDeviceInfo &r : editor.deviceList()) {
        QCOMPARE(r.getGrName(), r.getSN() == snOf(4) ? QStringLiteral("Dock") : QStringLiteral("Hall"));
        QCOMPARE(r.isChanged(), r.getSN() != snOf(4));
    }
}

void TestNetGroupOperations::nameFieldRefusesSeparators()
{
    GroupNameModifyWidget page;
    QLineEdit *edit = page.lineEdit();
    // Typed ";" and "=" are dropped and the other characters kept.
    QTest::keyClicks(edit, "a;b=c");
    QCOMPARE(edit->text(), QStringLiteral("abc"));
    QApplication::clipboard()->setText("x;Gr En=0");
    edit->paste();
    // A paste holding a separator is refused whole, not filtered.
    QCOMPARE(edit->text(), QStringLiteral("abc"));
    QApplication::clipboard()->setText("  spaced  ");
    edit->paste();
    // Spaces are kept as typed, including leading and trailing ones.
    QCOMPARE(edit->text(), QStringLiteral("abc  spaced  "));
    edit->clear();
    QTest::keyClicks(edit, QString(40, 'n'));
    // Typing 40 characters leaves 30.
    QCOMPARE(edit->text().size(), 30);
}

void TestNetGroupOperations::emptyNameRefused()
{
    OverlayFrame frame;
    GroupNameModifyWidget page;
    QSignalSpy accepted(&page, &GroupNameModifyWidget::comfirm);
    // With an empty name, OK does not emit comfirm and shows the name tip toast instead.
    page.okButton()->click();
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(frame.toasts(), QStringList{translateText("#IDS_NetGroup_Name_Tips")});
    page.setName("Line");
    page.okButton()->click();
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(page.name(), QStringLiteral("Line"));
}

QTEST_MAIN(TestNetGroupOperations)
#include "tst_netgroup_operations.moc"
