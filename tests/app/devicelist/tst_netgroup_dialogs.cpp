// The group attribute dialog on small record fixtures, and editing a master's attributes from
// its row's button.

#include "NetGroupFixtures.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/CustomTreeView.h"
#include "devicelist/GroupDeviceBtnsWidget.h"
#include "devicelist/GroupAddDeviceDlg.h"
#include "devicelist/GroupEditAttrDlg.h"
#include "devicelist/GroupNameBtnsWidget.h"
#include "devicelist/NewNetworkGroupDlg.h"
#include "devicelist/groupEditWidget.h"
#include "widgets/ComboBoxEx.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace netgrouptest;

namespace {

// Each attribute value is the current value followed by its allowed range in angle brackets, as in
// "5<1-48>". Entries in extra are inserted after the defaults, so an extra key such as "Gr mode"
// replaces the default of the same key.
NetGroupDeviceInfo master(const QMap<QString, QString> &extra = {})
{
    auto map = masterRecord(1, "Line", {2}).groupInfoMap();
    map.insert("Gr mode", "0<0-2>");
    map.insert("Gr sync mode", "0<0-1>");
    // Sync min 5 and max 10 both lie inside 1-48. The bound tests move the max below 5 or the min
    // above 10 to trip the check.
    map.insert("Gr sync min", "5<1-48>");
    map.insert("Gr sync max", "10<1-48>");
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());
    return NetGroupDeviceInfo(map);
}

using Records = QVector<NetGroupDeviceInfo>;

// Master 1 of "Line" with online slaves of the given numbers, plus ungrouped devices 20, 21, ...
Records groupWith(const QList<int> &ids, const QString &grMax, int ungrouped)
{
    // Slave records take device numbers 2, 3, ... in the order of ids, and ids gives their group
    // numbers. For example, groupWith({2, 9, 10}, ...) makes devices 2, 3 and 4 with group IDs
    // "2", "9" and "10".
    QList<int> slaves;
    for (int i = 0; i < ids.size(); ++i)
        slaves.append(2 + i);
    auto map = masterRecord(1, "Line", slaves).groupInfoMap();
    // Only the master's map carries the limit string. It may be empty, "0", negative or not a
    // number, as the limit cases need.
    map.insert("Gr Max", grMax);
    Records out{NetGroupDeviceInfo(map)};
    for (int i = 0; i < ids.size(); ++i)
        out.append(slaveRecord(2 + i, 1, "Line", QString::number(ids.at(i))));
    for (int i = 0; i < ungrouped; ++i)
        out.append(ungroupedRecord(20 + i));
    // Grouped records (GrEn "1") get the key "Line#0". This is the same groupKey the add-dialog
    // tests set on the page before loading it.
    for (NetGroupDeviceInfo &r : out) {
        if (r.getGrEn() == "1")
            r.setGroupKey("Line#0");
    }
    return out;
}

// Rows count in the order the dialog lists devices under the first top-level item, not by device
// number. In the add tests, row 0 is device 20.
void check(QStandardItemModel *model, int row, Qt::CheckState state)
{
    model->item(0)->child(row)->setCheckState(state);
}

// Returns "GrEn/GrID" of the first record carrying device n's serial. For example, "0/0" means
// still ungrouped and "1/11" means a member numbered 11. Returns "gone" when no record has that
// serial.
QString idOf(const Records &records, int n)
{
    for (const NetGroupDeviceInfo &r : records) {
        if (r.getSN() == snOf(n))
            return r.getGrEn() + "/" + r.getGrID();
    }
    return "gone";
}

// Collects each entry's item data, i.e. the mode numbers offered, in list order. The entry text is
// ignored.
QList<int> values(const QComboBox *box)
{
    QList<int> out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemData(i).toInt());
    return out;
}

} // namespace

class TestNetGroupDialogs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        // English is loaded so that translateText yields the same strings the pages put in their
        // message labels and toasts.
        QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
        // QSignalSpy can only record signal arguments of registered types, so the list-of-maps
        // type is registered before any spy is made.
        qRegisterMetaType<QList<QMap<QString, QString>>>();
    }
    void minimumAndMaximum();
    void modeOneSkipsTheCheck();
    void optionsWithinRanges_data();
    void optionsWithinRanges();
    void rowsFollowTheOptionValue();
    void priorityMarkClears();
    void emptyListsKeepTheRecord();
    void editAttributesFromTheMasterRow();
    void addDialogTriState();
    void addDialogLimits_data();
    void addDialogLimits();
    void addDialogNumbersAndOffline();
    void addDialogFromTheGroupRow();
    void newGroupChecks_data();
    void newGroupChecks();
    void newGroupMembers();
    void newGroupDropsOfflineDuplicates();
    void addressOrderIsStrictWeak();
    void newGroupFromTheEditor();
};

// Loading the master shows the min range as a "1~48" tool tip. It then walks the sync bounds
// around min 5. Max 4 is refused, and so is min 6 against max 5. Max equal to min is accepted, so
// the check lets min equal max.
void TestNetGroupDialogs::minimumAndMaximum()
{
    GroupEditAttrWidget page;
    page.setDevice(master());
    QCOMPARE(page.findChild<QLabel *>("grSyncModeMinLabel")->toolTip(), QStringLiteral("1~48"));
    QVERIFY(page.saveButton()->isEnabled());
    // Max 4 is below min 5: the Max_Fail message shows, Save is disabled, and the max label gets
    // its "*" mark.
    page.maxBox()->setValue(4);
    QCOMPARE(page.messageLabel()->text(), translateText("#IDS_NewworkingBarcode_Max_Fail"));
    QVERIFY(!page.saveButton()->isEnabled());
    QVERIFY(page.findChild<QLabel *>("grSyncModeMaxLabel")->text().startsWith('*'));
    // Max 5 equals min 5 and is accepted. The message clears and Save comes back.
    page.maxBox()->setValue(5);
    QVERIFY(page.messageLabel()->text().isEmpty());
    QVERIFY(page.saveButton()->isEnabled());
    // Here the min box is the one that moved above the max, so the message is Min_Fail rather than
    // Max_Fail.
    page.minBox()->setValue(6);
    QCOMPARE(page.messageLabel()->text(), translateText("#IDS_NewworkingBarcode_Min_Fail"));
    page.minBox()->setValue(5);
    page.maxBox()->setValue(10);
    // Back at the loaded value 10, the max label loses its "*". The mark follows a difference from
    // the loaded value, not merely an edit.
    QVERIFY(!page.findChild<QLabel *>("grSyncModeMaxLabel")->text().startsWith('*'));
    QSignalSpy saved(&page, &GroupEditAttrWidget::comfirm);
    page.maxBox()->setValue(12);
    page.saveButton()->click();
    QCOMPARE(saved.count(), 1);
    // Save stores the bare number "12", and the device reports itself changed.
    QCOMPARE(page.device().getGrSyncMax(), QStringLiteral("12"));
    QVERIFY(page.device().isChanged());
}

// In mode 1 the sync bounds are hidden and not checked. Max 4 against min 5 then no longer blocks
// Save.
void TestNetGroupDialogs::modeOneSkipsTheCheck()
{
    GroupEditAttrWidget page;
    page.setDevice(master());
    page.show();
    page.maxBox()->setValue(4);
    QVERIFY(!page.saveButton()->isEnabled());
    // findData selects by mode value, so the test does not depend on where mode 1 sits in the
    // list.
    page.modeBox()->setCurrentIndex(page.modeBox()->findData(1));
    QVERIFY(page.saveButton()->isEnabled());
    QVERIFY(!page.maxBox()->isVisible());
    QVERIFY(!page.messageLabel()->isVisible());
    page.modeBox()->setCurrentIndex(page.modeBox()->findData(0));
    QVERIFY(!page.saveButton()->isEnabled());
    QVERIFY(page.maxBox()->isVisible());
    // Saving in mode 1 writes the mode only.
    page.modeBox()->setCurrentIndex(page.modeBox()->findData(1));
    page.saveButton()->click();
    QCOMPARE(page.device().getGrMode(), QStringLiteral("1"));
    // Saving in mode 1 writes only the mode. The max stays "10" although the box was set to 4.
    QCOMPARE(page.device().getGrSyncMax(), QStringLiteral("10"));
}

// Rows give the mode string, the option values offered, and the current value (-1 for none). The
// offered options stay within 0..2 even for a huge range. A current value outside its range, such
// as 7 in 1-2, selects the low end, 1. A swapped range or a range holding no option offers
// nothing. A range of non-numbers offers only 0.
void TestNetGroupDialogs::optionsWithinRanges_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QList<int>>("offered");
    QTest::addColumn<int>("current");
    QTest::newRow("0..2") << "1<0-2>" << QList<int>{0, 1, 2} << 1;
    QTest::newRow("out of range: the low end") << "7<1-2>" << QList<int>{1, 2} << 1;
    QTest::newRow("huge range, bounded by the options") << "0<0-2000000000>" << QList<int>{0, 1, 2} << 0;
    QTest::newRow("swapped range") << "1<2-0>" << QList<int>{} << -1;
    QTest::newRow("range of no numbers") << "1<a-b>" << QList<int>{0} << 0;
    QTest::newRow("no option in range") << "5<5-9>" << QList<int>{} << -1;
}

void TestNetGroupDialogs::optionsWithinRanges()
{
    QFETCH(QString, mode);
    QFETCH(QList<int>, offered);
    QFETCH(int, current);
    GroupEditAttrWidget page;
    QElapsedTimer clock;
    clock.start();
    page.setDevice(master({{"Gr mode", mode}}));
    // setDevice must return within the hang bound even for the range 0-2000000000. Building the
    // options must therefore not step through every number in the range.
    QVERIFY(clock.elapsed() < zdtest::kHangBoundMs);
    QCOMPARE(values(page.modeBox()), offered);
    // An empty list has no current entry, which the data rows write as -1.
    QCOMPARE(page.modeBox()->currentIndex() < 0 ? -1 : page.modeBox()->currentData().toInt(), current);
}

void TestNetGroupDialogs::rowsFollowTheOptionValue()
{
    // Modes 1 and 2 only: the list index is not the mode.
    GroupEditAttrWidget page;
    page.setDevice(master({{"Gr mode", "2<1-2>"}}));
    page.show();
    // With options 1 and 2 only, index 0 holds mode 1. Every selection below therefore goes
    // through findData.
    QVERIFY(page.priorityBox()->isVisible());   // mode 2 leaves the rows as they are
    QVERIFY(!page.findChild<QLabel *>("grModeLabel")->text().startsWith('*'));
    page.modeBox()->setCurrentIndex(page.modeBox()->findData(1));
    QVERIFY(!page.priorityBox()->isVisible());
    // Mode 1 differs from the loaded mode 2, so the mode label is marked, and the priority box is
    // hidden in this mode.
    QVERIFY(page.findChild<QLabel *>("grModeLabel")->text().startsWith('*'));
    page.modeBox()->setCurrentIndex(page.modeBox()->findData(2));
    QVERIFY(!page.findChild<QLabel *>("grModeLabel")->text().startsWith('*'));
}

void TestNetGroupDialogs::priorityMarkClears()
{
    GroupEditAttrWidget page;
    page.setDevice(master({{"Gr sync mode", "5<0-1>"}}));
    // Sync mode 5 lies outside 0-1, so the box opens on the low end, 0.
    QCOMPARE(page.priorityBox()->currentData().toInt(), 0);   // outside its range: the low end
    // Loading a fresh master replaces the previous record before the marking is checked.
    page.setDevice(master());
    page.priorityBox()->setCurrentIndex(page.priorityBox()->findData(1));
    auto *label = page.findChild<QLabel *>("grSyncModeLabel");
    QVERIFY(label->text().startsWith('*'));
    // A changed priority both prefixes the label with "*" and turns it red. Returning to the
    // loaded value 0 clears both.
    QCOMPARE(label->styleSheet(), QStringLiteral("color: red;"));
    page.priorityBox()->setCurrentIndex(page.priorityBox()->findData(0));
    QVERIFY(!label->text().startsWith('*'));
    QCOMPARE(label->styleSheet(), QStringLiteral("color: black;"));
}

void TestNetGroupDialogs::emptyListsKeepTheRecord()
{
    // No option inside either range: Save must not write a value nobody chose.
    GroupEditAttrWidget page;
    // Mode range 5-9 holds none of the offered options, and the sync-mode range 4-3 is swapped, so
    // both boxes come up empty.
    page.setDevice(master({{"Gr mode", "0<5-9>"}, {"Gr sync mode", "1<4-3>"}}));
    QCOMPARE(page.modeBox()->count(), 0);
    QCOMPARE(page.priorityBox()->count(), 0);
    page.saveButton()->click();
    // With empty boxes, Save writes back the recorded values "0" and "1" instead of a value taken
    // from an empty list.
    QCOMPARE(page.device().getGrMode(), QStringLiteral("0"));
    QCOMPARE(page.device().getGrSyncMode(), QStringLiteral("1"));
    GroupEditAttrWidget other;
    other.setDevice(master({{"Gr mode", "3<5-9>"}}));
    other.saveButton()->click();
    // Mode 3 lies outside both the offered options and its range. Save still keeps "3", and the
    // sync max keeps "10".
    QCOMPARE(other.device().getGrMode(), QStringLiteral("3"));
    QCOMPARE(other.device().getGrSyncMax(), QStringLiteral("10"));
}

// Opens the attribute dialog from the master row's attr button inside the shown editor. It then
// checks that a save updates both the editor's record and the same row widget, and that a cancel
// changes nothing.
void TestNetGroupDialogs::editAttributesFromTheMasterRow()
{
    groupEditWidget editor;
    editor.resize(1000, 700);
    editor.setDeviceList({master(), slaveRecord(2, 1, "Line", "2")});
    editor.refreshGroupTree();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // Selecting the master by its record makes the master's GroupDeviceBtnsWidget the selected
    // row, whose attr button is clicked below.
    editor.reselectDevice(master());
    auto *row = qobject_cast<GroupDeviceBtnsWidget *>(editor.selectedRow());
    QVERIFY(row);
    // The handler is set up before the click, since it has to act on the modal dialog that the
    // click opens.
    widgettest::whenModal<GroupEditAttrDlg>([](GroupEditAttrDlg *d) {
        d->widget()->modeBox()->setCurrentIndex(d->widget()->modeBox()->findData(2));
        d->widget()->saveButton()->click();
    });
    QTest::mouseClick(row->getAttrButton(), Qt::LeftButton);
    QCOMPARE(editor.deviceList().at(0).getGrMode(), QStringLiteral("2"));
    QVERIFY(editor.deviceList().at(0).isChanged());
    QVERIFY(!editor.deviceList().at(1).isChanged());   // the slave keeps its own values
    // The row pointer taken before the dialog still holds the saved mode. The same widget is
    // updated in place and keeps row number 1.
    QCOMPARE(row->device().getGrMode(), QStringLiteral("2"));
    QCOMPARE(row->rowNumber(), 1);
    // A cancelled dialog changes nothing.
    widgettest::whenModal<GroupEditAttrDlg>([](GroupEditAttrDlg *d) {
        d->widget()->modeBox()->setCurrentIndex(d->widget()->modeBox()->findData(0));
        // Mode 0 is chosen and then the dialog is rejected; the master must keep mode "2".
        d->reject();
    });
    QTest::mouseClick(row->getAttrButton(), Qt::LeftButton);
    QCOMPARE(editor.deviceList().at(0).getGrMode(), QStringLiteral("2"));
}

void TestNetGroupDialogs::addDialogTriState()
{
    // groupWith({2}, "", 3) gives a master, one slave and ungrouped devices 20 to 22. Only those
    // three ungrouped devices are listed under the top item.
    GroupAddDeviceWidget page;
    page.setDeviceList(groupWith({2}, "", 3));
    page.loadDevices();
    QStandardItem *top = page.treeModel()->item(0);
    QCOMPARE(top->rowCount(), 3);
    QCOMPARE(top->checkState(), Qt::PartiallyChecked);
    // Ticking the top item ticks every child. Unticking one child makes the top partial again, and
    // re-ticking it restores Checked.
    top->setCheckState(Qt::Checked);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(top->child(i)->checkState(), Qt::Checked);
    check(page.treeModel(), 1, Qt::Unchecked);
    QCOMPARE(top->checkState(), Qt::PartiallyChecked);
    check(page.treeModel(), 1, Qt::Checked);
    QCOMPARE(top->checkState(), Qt::Checked);
    // Each child reads "SimScan500_<address>(SN:<serial>)". The first child is device 20.
    QCOMPARE(top->child(0)->text(), QStringLiteral("SimScan500_%1(SN:%2)").arg(ipOf(20), snOf(20)));
}

// Each row gives the group limit, the slaves already present, the devices ticked, and whether
// confirm is accepted. Two slaves plus the master make three members, so under max 4 one more fits
// (4) and two more (5) are refused. "0", empty, non-numeric and negative limits mean no limit. Max
// 2 refuses even with nothing ticked, since the group already has three.
void TestNetGroupDialogs::addDialogLimits_data()
{
    QTest::addColumn<QString>("grMax");
    QTest::addColumn<int>("slaves");
    QTest::addColumn<int>("checked");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("max 4, three members, one more") << "4" << 2 << 1 << true;
    QTest::newRow("max 4, three members, two more") << "4" << 2 << 2 << false;
    QTest::newRow("max 0: no limit") << "0" << 2 << 3 << true;
    QTest::newRow("empty max: no limit") << "" << 2 << 3 << true;
    QTest::newRow("max no number: no limit") << "x" << 2 << 3 << true;
    QTest::newRow("negative max: no limit") << "-3" << 2 << 3 << true;
    QTest::newRow("over the limit with nothing checked") << "2" << 2 << 0 << false;
    QTest::newRow("within the limit, nothing checked") << "4" << 2 << 0 << true;
}

void TestNetGroupDialogs::addDialogLimits()
{
    QFETCH(QString, grMax);
    QFETCH(int, slaves);
    QFETCH(int, checked);
    QFETCH(bool, accepted);
    // The toasts shown during the confirm are read back from frame. A refusal shows exactly one
    // Morethan_MaxNetDevices toast.
    OverlayFrame frame;
    QList<int> ids;
    for (int i = 0; i < slaves; ++i)
        ids.append(2 + i);
    const Records before = groupWith(ids, grMax, 3);
    GroupAddDeviceWidget page;
    page.setDeviceList(before);
    // The target group is named by groupName and groupKey before loadDevices. The key matches the
    // "Line#0" that groupWith gives its members.
    page.groupName = "Line";
    page.groupKey = "Line#0";
    page.loadDevices();
    for (int i = 0; i < checked; ++i)
        check(page.treeModel(), i, Qt::Checked);
    QSignalSpy done(&page, &GroupAddDeviceWidget::comfirm);
    page.confirmButton()->click();
    QCOMPARE(done.count(), accepted ? 1 : 0);
    QCOMPARE(frame.toasts(), accepted ? QStringList() : QStringList{translateText("#IDS_Morethan_MaxNetDevices")});
    // A refused confirm, or one with nothing ticked, leaves the record list at its old size. A
    // refusal also leaves device 20 ungrouped.
    if (!accepted || checked == 0)
        QCOMPARE(page.deviceList().size(), before.size());
    if (!accepted)
        QCOMPARE(idOf(page.deviceList(), 20), QStringLiteral("0/0"));
}

void TestNetGroupDialogs::addDialogNumbersAndOffline()
{
    // Slaves 2, 9 and 10: the new ones get 11 and 12, numbers compared as numbers.
    Records before = groupWith({2, 9, 10}, "", 2);
    // A second, off-line record of device 21 sits after the on-line one.
    NetGroupDeviceInfo offlineCopy = ungroupedRecord(21);
    offlineCopy.setOnline(false);
    before.append(offlineCopy);
    GroupAddDeviceWidget page;
    page.setDeviceList(before);
    page.groupName = "Line";
    page.groupKey = "Line#0";
    page.loadDevices();
    check(page.treeModel(), 0, Qt::Checked);
    check(page.treeModel(), 1, Qt::Checked);
    page.confirmButton()->click();
    const Records after = page.deviceList();
    // New members are numbered after the highest existing number compared as numbers: 10, not "9",
    // which is the largest as text. The two ticked devices therefore get 11 and 12 in list order.
    QCOMPARE(idOf(after, 20), QStringLiteral("1/11"));
    QCOMPARE(idOf(after, 21), QStringLiteral("1/12"));
    // Seven records go in and six come out, because the off-line copy of device 21 is dropped. The
    // master then lists 3 + 2 = 5 slaves, ending with device 21.
    QCOMPARE(after.size(), before.size() - 1);   // the off-line copy of device 21 left
    QCOMPARE(after.at(0).getSlaves().size(), 5);
    QCOMPARE(after.at(0).getSlaves().last().getSN(), snOf(21));
    QVERIFY(after.at(0).isChanged());

    // An off-line slave numbered 2 alone: the new member gets 3, never a second 2.
    Records lonely{masterRecord(1, "Line", {2}), slaveRecord(2, 1, "Line", "2", false), ungroupedRecord(20)};
    for (NetGroupDeviceInfo &r : lonely) {
        if (r.getGrEn() == "1")
            r.setGroupKey("Line#0");
    }
    // Index 2 is ungroupedRecord(20), the only device the dialog lists.
    lonely[2].setOnline(false);   // a chosen off-line device
    GroupAddDeviceWidget other;
    other.setDeviceList(lonely);
    other.groupName = "Line";
    other.groupKey = "Line#0";
    other.loadDevices();
    check(other.treeModel(), 0, Qt::Checked);
    other.confirmButton()->click();
    QCOMPARE(idOf(other.deviceList(), 20), QStringLiteral("gone"));
    QCOMPARE(other.deviceList().at(0).getSlaves().last().getSN(), snOf(20));
}

// Opens the add-device dialog from the group row of the shown editor. It checks the new member's
// number, the ungrouped-list signal, and the rebuilt member rows.
void TestNetGroupDialogs::addDialogFromTheGroupRow()
{
    groupEditWidget editor;
    editor.resize(1000, 700);
    editor.setDeviceList({masterRecord(1, "Line", {2}), slaveRecord(2, 1, "Line", "2"), ungroupedRecord(20)});
    editor.refreshGroupTree();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The press lands 2 and 4 pixels inside the group cell's top-left corner.
    const QPoint at = editor.treeView()->visualRect(editor.treeModel()->index(0, 0)).topLeft() + QPoint(2, 4);
    QTest::mouseClick(editor.treeView()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    auto *row = qobject_cast<GroupNameBtnsWidget *>(editor.selectedRow());
    QVERIFY(row);
    QSignalSpy ungrouped(&editor, &groupEditWidget::refreshUngroupDevList);
    widgettest::whenModal<GroupAddDeviceDlg>([](GroupAddDeviceDlg *d) {
        check(d->widget()->treeModel(), 0, Qt::Checked);
        d->widget()->confirmButton()->click();
    });
    QTest::mouseClick(row->getAddDeviceButton(), Qt::LeftButton);
    // Device 20 joins after slave 2 as member 3. The editor emits refreshUngroupDevList once and
    // then shows three member rows: master, slave 2 and device 20.
    QCOMPARE(idOf(editor.deviceList(), 20), QStringLiteral("1/3"));
    QCOMPARE(ungrouped.count(), 1);
    QCOMPARE(editor.memberRows().size(), 3);
}

// Each row gives the typed name, the limit on every record, the devices ticked, and the expected
// toast key, where an empty key means accepted. The empty-name toast wins even with two devices
// ticked. Nothing ticked means no master. Max 2 takes two devices and refuses three.
void TestNetGroupDialogs::newGroupChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("grMax");
    QTest::addColumn<int>("ticked");
    QTest::addColumn<QString>("toast");
    QTest::newRow("empty name") << "" << "" << 2 << "#IDS_InputGroupName_Tips";
    QTest::newRow("no master") << "Line" << "" << 0 << "#IDS_SelectMasterDevice_Tips";
    QTest::newRow("max 2 refuses three") << "Line" << "2" << 3 << "#IDS_Morethan_MaxNetDevices";
    QTest::newRow("max 2 takes two") << "Line" << "2" << 2 << "";
    QTest::newRow("max 0: any number") << "Line" << "0" << 3 << "";
    QTest::newRow("max no number: any number") << "Line" << "x" << 3 << "";
}

void TestNetGroupDialogs::newGroupChecks()
{
    QFETCH(QString, name);
    QFETCH(QString, grMax);
    QFETCH(int, ticked);
    QFETCH(QString, toast);
    OverlayFrame frame;
    Records records;
    // Every listed device carries the same "Gr Max". For a new group the limit comes from the
    // ungrouped records themselves.
    for (int n = 20; n < 23; ++n) {
        auto map = ungroupedRecord(n).groupInfoMap();
        map.insert("Gr Max", grMax);
        records.append(NetGroupDeviceInfo(map));
    }
    NewNetworkGroupWidget page;
    page.setDeviceList(records);
    page.loadDevices();
    // The attr button stays hidden until at least one device is ticked.
    QVERIFY(!page.attrButton()->isVisibleTo(&page));
    for (int i = 0; i < ticked; ++i)
        check(page.treeModel(), i, Qt::Checked);
    QCOMPARE(page.attrButton()->isVisibleTo(&page), ticked > 0);
    QTest::keyClicks(page.nameEdit(), name);
    QSignalSpy done(&page, &NewNetworkGroupWidget::comfirm);
    page.confirmButton()->click();
    QCOMPARE(done.count(), toast.isEmpty() ? 1 : 0);
    QCOMPARE(frame.toasts(), toast.isEmpty() ? QStringList() : QStringList{translateText(toast)});
}

void TestNetGroupDialogs::newGroupMembers()
{
    NewNetworkGroupWidget page;
    // The master of group "Other" is not listed, so only devices 20 to 22 appear under the top
    // item.
    page.setDeviceList({ungroupedRecord(20), ungroupedRecord(21), ungroupedRecord(22), masterRecord(1, "Other", {})});
    page.loadDevices();
    QStandardItem *top = page.treeModel()->item(0);
    QCOMPARE(top->rowCount(), 3);
    top->setCheckState(Qt::Checked);
    // Ticking all three fills the master box with three entries, and the first ticked one is
    // preselected.
    QCOMPARE(page.masterBox()->count(), 3);
    QCOMPARE(page.masterIndex(), 0);   // the first ticked (lowest address) device
    check(page.treeModel(), 2, Qt::Unchecked);
    QCOMPARE(top->checkState(), Qt::PartiallyChecked);
    check(page.treeModel(), 2, Qt::Checked);
    page.masterBox()->setCurrentIndex(1);
    QCOMPARE(page.masterIndex(), 1);
    // Choosing entry 1 makes device 21 the master, and the attribute dialog follows it to device
    // 21's record.
    QCOMPARE(page.attributeDialog()->widget()->device().getSN(), snOf(21));
    QTest::keyClicks(page.nameEdit(), "Dock;=");
    page.confirmButton()->click();
    const Records after = page.deviceList();
    // The master gets number 1, and the other members are numbered 2 and 3 in list order: device
    // 20, then 22. The stored name is "Dock"; the ";=" typed after it does not reach the record.
    QCOMPARE(idOf(after, 21), QStringLiteral("1/1"));
    QCOMPARE(idOf(after, 20), QStringLiteral("1/2"));
    QCOMPARE(idOf(after, 22), QStringLiteral("1/3"));
    for (const NetGroupDeviceInfo &r : after) {
        // The master of "Other" is outside the new group and is skipped.
        if (r.getSN() == snOf(1))
            continue;
        QCOMPARE(r.getGrName(), QStringLiteral("Dock"));
        QCOMPARE(r.getGrMstSN(), snOf(21));
        QCOMPARE(r.getGrMstIP(), ipOf(21));
        QVERIFY(r.isChanged());
        if (r.getSN() == snOf(21)) {
            QCOMPARE(r.getGrRole(), QStringLiteral("1"));
            QCOMPARE(r.getSlaves().size(), 2);
            // Every member records the new name and the master's serial and address, and is marked
            // changed. The master has role "1" and lists its two slaves with device 20 first.
            QCOMPARE(r.getSlaves().at(0).getSN(), snOf(20));
        }
    }
}

void TestNetGroupDialogs::newGroupDropsOfflineDuplicates()
{
    // An off-line record of device 21 still listed as a slave of another group.
    Records records{ungroupedRecord(20), ungroupedRecord(21), slaveRecord(21, 1, "Other", "2", false),
                    masterRecord(1, "Other", {21})};
    NewNetworkGroupWidget page;
    page.setDeviceList(records);
    page.loadDevices();
    check(page.treeModel(), 0, Qt::Checked);
    check(page.treeModel(), 1, Qt::Checked);
    QTest::keyClicks(page.nameEdit(), "Dock");
    page.confirmButton()->click();
    const Records after = page.deviceList();
    QCOMPARE(after.size(), 3);
    for (const NetGroupDeviceInfo &r : after) {
        QVERIFY(r.isOnline());
        if (r.getSN() == snOf(1)) {
            // The master of "Other" loses its listed slave 21 and is marked changed.
            QVERIFY(r.getSlaves().isEmpty());
            QVERIFY(r.isChanged());
        }
    }
}

void TestNetGroupDialogs::addressOrderIsStrictWeak()
{
    const QStringList addresses{"192.168.1.20", "192.168.1.3", "x", "10.0.0.300", "", "1.2.3", "10.0.0.1",
                                "1.2.3.4.5", "a.b.c.d", "192.168.1.3", "-1.0.0.0"};
    // Checks irreflexivity, asymmetry, transitivity, and transitive equivalence over every triple.
    // These are the conditions a sort needs from its comparison.
    for (const QString &a : addresses) {
        QVERIFY(!netGroupAddressLess(a, a));
        for (const QString &b : addresses) {
            QVERIFY(!(netGroupAddressLess(a, b) && netGroupAddressLess(b, a)));
            for (const QString &c : addresses) {
                if (netGroupAddressLess(a, b) && netGroupAddressLess(b, c))
                    QVERIFY(netGroupAddressLess(a, c));
                // Equivalence is transitive too.
                const bool ab = !netGroupAddressLess(a, b) && !netGroupAddressLess(b, a);
                const bool bc = !netGroupAddressLess(b, c) && !netGroupAddressLess(c, b);
                if (ab && bc)
                    QVERIFY(!netGroupAddressLess(a, c) && !netGroupAddressLess(c, a));
            }
        }
    }
    // Well-formed addresses compare by value, so ".3" comes before ".20", although as text ".20"
    // sorts first. Any well-formed address comes before a malformed one.
    QVERIFY(netGroupAddressLess("192.168.1.3", "192.168.1.20"));
    QVERIFY(netGroupAddressLess("192.168.1.20", "x"));
    // In the dialog: well-formed by value, the rest after them in list order.
    Records records;
    const QStringList ips{"x", "192.168.1.20", "1.2.3", "192.168.1.3"};
    for (int i = 0; i < ips.size(); ++i) {
        auto map = ungroupedRecord(20 + i).groupInfoMap();
        map.insert("Ip Address", ips.at(i));
        records.append(NetGroupDeviceInfo(map));
    }
    NewNetworkGroupWidget page;
    page.setDeviceList(records);
    page.loadDevices();
    QStringList shown;
    for (int i = 0; i < 4; ++i)
        shown.append(page.treeModel()->item(0)->child(i)->text().section('_', 1).section('(', 0, 0));
    // "x" and "1.2.3" keep their input order after the two well-formed addresses.
    QCOMPARE(shown, (QStringList{"192.168.1.3", "192.168.1.20", "x", "1.2.3"}));
}

void TestNetGroupDialogs::newGroupFromTheEditor()
{
    // Needs no shown window, since the new-group dialog is driven by the modal handler.
    groupEditWidget editor;
    editor.setDeviceList({ungroupedRecord(20), ungroupedRecord(21)});
    editor.refreshGroupTree();
    QSignalSpy ungrouped(&editor, &groupEditWidget::refreshUngroupDevList);
    widgettest::whenModal<NewNetworkGroupDlg>([](NewNetworkGroupDlg *d) {
        d->widget()->treeModel()->item(0)->setCheckState(Qt::Checked);
        QTest::keyClicks(d->widget()->nameEdit(), "Dock");
        d->widget()->confirmButton()->click();
    });
    // The click on the editor's NewNetworkGroup button opens the dialog. The handler ticks both
    // devices under the top item and confirms with the name "Dock".
    editor.findChild<QPushButton *>("NewNetworkGroup")->click();
    QCOMPARE(ungrouped.count(), 1);
    QCOMPARE(editor.groupRows().size(), 1);
    QCOMPARE(editor.memberRows().size(), 2);
    QCOMPARE(idOf(editor.deviceList(), 20), QStringLiteral("1/1"));
    // The editor shows one group row and two member rows, and emits refreshUngroupDevList once.
    // Device 20 becomes member 1 and device 21 member 2.
    QCOMPARE(idOf(editor.deviceList(), 21), QStringLiteral("1/2"));
}

QTEST_MAIN(TestNetGroupDialogs)
#include "tst_netgroup_dialogs.moc"
