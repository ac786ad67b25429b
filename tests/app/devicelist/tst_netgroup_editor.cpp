// The network-group editor without a network: its row widgets, the tree it builds from the
// records, selection by click and drag, and rebuilding from a row button's own click.

#include "NetGroupFixtures.h"
#include "WidgetTestEnv.h"
#include "devicelist/CustomTreeView.h"
#include "devicelist/GroupDeviceBtnsWidget.h"
#include "devicelist/GroupNameBtnsWidget.h"
#include "devicelist/groupEditWidget.h"
#include "base/ZDI18nUtil.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QtTest>

using namespace netgrouptest;
using Records = QVector<NetGroupDeviceInfo>;
// QFETCH needs each data column type declared as a metatype, so both the record and the record
// list are declared.
Q_DECLARE_METATYPE(NetGroupDeviceInfo)
Q_DECLARE_METATYPE(Records)

namespace {

// Which of the row's buttons are visible, in a fixed order.
QString visibleButtons(const GroupDeviceBtnsWidget &w)
{
    // The buttons are listed in a fixed order. isVisibleTo(&w) makes the result depend only on the
    // row's own state, not on whether the row is on screen.
    QStringList out;
    const QList<QPair<const char *, QPushButton *>> buttons{{"remove", w.getRemoveButton()},
                                                            {"master", w.getMasterButton()},
                                                            {"attr", w.getAttrButton()},
                                                            {"up", w.getUpButton()},
                                                            {"down", w.getDownButton()}};
    for (const auto &b : buttons) {
        if (b.second->isVisibleTo(&w))
            out.append(QLatin1String(b.first));
    }
    return out.join(',');
}

// The tree as text: "groupLabel: n.id[F][L][-] ..." per group, groups joined by " | ".
QString describe(groupEditWidget &editor)
{
    // Walks the top-level group items and their children. It reads each row from the index widget
    // the editor placed on the cell.
    QStandardItemModel *model = editor.treeModel();
    QStringList groups;
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex gi = model->index(g, 0);
        auto *groupRow = qobject_cast<GroupNameBtnsWidget *>(editor.treeView()->indexWidget(gi));
        QStringList members;
        for (int m = 0; m < model->rowCount(gi); ++m) {
            auto *row = qobject_cast<GroupDeviceBtnsWidget *>(editor.treeView()->indexWidget(model->index(m, 0, gi)));
            // The display number is the label text before its first ".". For example, "3" from
            // "3.SimScan500_...".
            const QString number = row->label()->text().section('.', 0, 0);
            // Each member is written as number "." group ID, then F if first, L if last, and "-"
            // if moves are disabled. For example, "2.2FL" is the only slave, with ID 2.
            members.append(number + "." + row->device().getGrID() + (row->isFirst() ? "F" : "")
                           + (row->isLast() ? "L" : "") + (row->isMoveEnabled() ? "" : "-"));
        }
        // The group label text arrives as "\nLine(2)\n", so it is trimmed.
        groups.append(groupRow->label()->text().trimmed() + ": " + members.join(' '));
    }
    return groups.join(" | ");
}

// Master 1 with slaves 2 and 3, shown.
void showLineGroup(groupEditWidget &editor)
{
    // A fixed size gives the rows real visual rects, which the mouse tests press on.
    editor.resize(900, 600);
    editor.setDeviceList({masterRecord(1, "Line", {2, 3}), slaveRecord(2, 1, "Line", "2"), slaveRecord(3, 1, "Line", "3")});
    editor.refreshGroupTree();
    editor.show();
}

QModelIndex memberIndex(groupEditWidget &editor, int group, int member)
{
    // Member 0 of a group is the master row in these trees, and members 1 and 2 are the slaves.
    return editor.treeModel()->index(member, 0, editor.treeModel()->index(group, 0));
}

GroupDeviceBtnsWidget *memberRow(groupEditWidget &editor, int group, int member)
{
    // Returns null when the cell has no row widget.
    return qobject_cast<GroupDeviceBtnsWidget *>(editor.treeView()->indexWidget(memberIndex(editor, group, member)));
}

} // namespace

class TestNetGroupEditor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { widgettest::initEnvironment(); }
    void deviceRow_data();
    void deviceRow();
    void groupRow();
    void tree_data();
    void tree();
    void groupKeysNeverCollide();
    void newGroupButtonFollowsUngrouped();
    void clickAndDragSelect();
    void reselectDevice();
    void rebuildFromRowButtonClick();
    void textKeys();
};

void TestNetGroupEditor::deviceRow_data()
{
    QTest::addColumn<NetGroupDeviceInfo>("record");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("last");
    QTest::addColumn<bool>("moveEnabled");
    QTest::addColumn<QString>("buttons");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("style");

    // The rows pass 3 as the row number, which leads the label as "3.".
    const NetGroupDeviceInfo master = masterRecord(1, "Line", {2});
    const NetGroupDeviceInfo slave = slaveRecord(2, 1, "Line", "2");
    auto aliasedMap = slaveRecord(6, 1, "Line", "2").groupInfoMap();
    aliasedMap.insert("L Alias", "Dock");
    const NetGroupDeviceInfo aliased(aliasedMap);
    NetGroupDeviceInfo roleless = ungroupedRecord(4);
    roleless.setGrRole("");
    // Buttons show only on selection. A master shows remove and attr. A slave shows remove and
    // master, plus up unless first and down unless last, and neither move when moves are disabled.
    // A role-less record shows no buttons and only its serial. An off-line slave shows only
    // remove, is gray, and has no "SimScan500_" prefix. An alias replaces the serial line.
    QTest::newRow("fresh row") << master << false << false << false << true << "" << "3.SimScan500_IP:198.51.100.101\nSN:SN000001"
                               << "color:black;";
    QTest::newRow("master selected") << master << true << false << false << true << "remove,attr"
                                     << "3.SimScan500_IP:198.51.100.101\nSN:SN000001" << "color:white;";
    QTest::newRow("middle slave") << slave << true << false << false << true << "remove,master,up,down"
                                  << "3.SimScan500_IP:198.51.100.102\nSN:SN000002" << "color:white;";
    QTest::newRow("only slave: first and last") << slave << true << true << true << true << "remove,master"
                                                << "3.SimScan500_IP:198.51.100.102\nSN:SN000002" << "color:white;";
    QTest::newRow("slave without moves") << slave << true << false << false << false << "remove,master"
                                         << "3.SimScan500_IP:198.51.100.102\nSN:SN000002" << "color:white;";
    QTest::newRow("kind 0") << roleless << true << false << false << true << "" << "SN:SN000004"
                            << "color:white;";
    QTest::newRow("off-line slave") << slaveRecord(5, 1, "Line", "3", false) << true << false << false << true
                                    << "remove" << "3.IP:198.51.100.105\nSN:SN000005" << "color:gray;";
    QTest::newRow("off-line deselected") << slaveRecord(5, 1, "Line", "3", false) << false << false << false << true
                                         << "" << "3.IP:198.51.100.105\nSN:SN000005" << "color:gray;";
    QTest::newRow("alias as second line") << aliased << false << false << false << true << ""
                                          << "3.SimScan500_IP:198.51.100.106\nDock" << "color:black;";
}

void TestNetGroupEditor::deviceRow()
{
    QFETCH(NetGroupDeviceInfo, record);
    QFETCH(bool, selected);
    QFETCH(bool, first);
    QFETCH(bool, last);
    QFETCH(bool, moveEnabled);
    QFETCH(QString, buttons);
    QFETCH(QString, text);
    QFETCH(QString, style);
    GroupDeviceBtnsWidget row;
    row.setDevice(3, record);
    row.setFirst(first);
    row.setLast(last);
    row.setMoveEnabled(moveEnabled);
    // Before setSelected, no button is visible whatever the first, last and move flags say.
    QCOMPARE(visibleButtons(row), QString());
    row.setSelected(selected);
    QCOMPARE(visibleButtons(row), buttons);
    QCOMPARE(row.label()->text(), text);
    QCOMPARE(row.label()->styleSheet(), style);
    // The master button is enabled exactly when the record is on line.
    QCOMPARE(row.getMasterButton()->isEnabled(), record.isOnline());
    row.setSelected(false);
    QCOMPARE(visibleButtons(row), QString());
}

void TestNetGroupEditor::groupRow()
{
    GroupNameBtnsWidget row;
    row.setGroupName("Line");
    // The label uses the name from setGroupName and the count 4. The first argument of
    // setMemberCount does not appear in it.
    row.setMemberCount("ignored", 4);
    QCOMPARE(row.label()->text(), QStringLiteral("\nLine(4)\n"));
    QVERIFY(!row.getRemoveButton()->isVisibleTo(&row));
    row.setSelected(true);
    // Selection shows remove, rename and add-device and turns the label white; deselection hides
    // them and turns it black.
    for (QPushButton *b : {row.getRemoveButton(), row.getRenameButton(), row.getAddDeviceButton()})
        QVERIFY(b->isVisibleTo(&row));
    QCOMPARE(row.label()->styleSheet(), QStringLiteral("color:white;"));
    row.setSelected(false);
    QVERIFY(!row.getAddDeviceButton()->isVisibleTo(&row));
    QCOMPARE(row.label()->styleSheet(), QStringLiteral("color:black;"));
}

void TestNetGroupEditor::tree_data()
{
    QTest::addColumn<Records>("records");
    QTest::addColumn<QString>("tree");

    // With no grouped device, the tree has no group and the description is empty.
    QTest::newRow("no grouped device") << Records{ungroupedRecord(1), ungroupedRecord(2)} << QString();
    // Master 1 names slaves 2 and 9, but only slave 2 exists, so the count is 2 and slave 2 is
    // both first and last.
    QTest::newRow("master names an absent slave")
        << Records{masterRecord(1, "Line", {2, 9}), slaveRecord(2, 1, "Line", "2")} << "Line(2): 1.1 2.2FL";
    // Slaves whose master is absent are gathered by master number into groups "A" and "B". These
    // labels carry no count and moves are disabled. Display numbers continue across groups: 1, 2,
    // then 3, 4.
    QTest::newRow("slaves without a listed master, numbered on")
        << Records{slaveRecord(1, 50, "A", "2"), slaveRecord(2, 50, "A", "3"), slaveRecord(3, 51, "B", "4"),
                   slaveRecord(4, 51, "B", "5")}
        << "A: 1.2- 2.3- | B: 3.4- 4.5-";
    // A slave naming master 7 stays out of master 1's group and forms its own uncounted "Line"
    // group.
    QTest::newRow("slave naming another master joins no group")
        << Records{masterRecord(1, "Line", {2}), slaveRecord(2, 7, "Line", "2")} << "Line(1): 1.1 | Line: 1.2-";
    QTest::newRow("all slaves off line: both ids 2")
        << Records{masterRecord(1, "Line", {2, 3}), slaveRecord(2, 1, "Line", "2", false),
                   slaveRecord(3, 1, "Line", "3", false)}
        << "Line(3): 1.1 2.2FL 3.3";
    // Group IDs 2, 10 and 3 are ordered as numbers, 2, 3, 10, so the ID-10 slave is last.
    QTest::newRow("member numbers in number order")
        << Records{masterRecord(1, "Line", {2, 3, 4}), slaveRecord(2, 1, "Line", "2"), slaveRecord(3, 1, "Line", "10"),
                   slaveRecord(4, 1, "Line", "3")}
        << "Line(4): 1.1 2.2F 3.3 4.10L";
    // Two masters sharing the name "Line" still make two separate groups.
    QTest::newRow("two groups of one name")
        << Records{masterRecord(1, "Line", {}), masterRecord(2, "Line", {3}), slaveRecord(3, 2, "Line", "2")}
        << "Line(1): 1.1 | Line(2): 1.1 2.2FL";
}

void TestNetGroupEditor::tree()
{
    QFETCH(Records, records);
    QFETCH(QString, tree);
    groupEditWidget editor;
    editor.setDeviceList(records);
    editor.refreshGroupTree();
    QCOMPARE(describe(editor), tree);
    for (int g = 0; g < editor.treeModel()->rowCount(); ++g) {
        // Every top-level item is tagged "groupItem" in whatsThis and cannot be edited.
        QCOMPARE(editor.treeModel()->item(g)->whatsThis(), QStringLiteral("groupItem"));
        QVERIFY(!(editor.treeModel()->item(g)->flags() & Qt::ItemIsEditable));
    }
}

void TestNetGroupEditor::groupKeysNeverCollide()
{
    // Eleven groups: "Line1" made first and "Line" made eleventh must get different keys.
    Records records{masterRecord(1, "Line1", {})};
    for (int i = 2; i <= 10; ++i)
        records.append(masterRecord(i, QStringLiteral("G%1").arg(i), {}));
    records.append(masterRecord(11, "Line", {}));
    groupEditWidget editor;
    editor.setDeviceList(records);
    editor.refreshGroupTree();
    QSet<QString> keys;
    // Each of the eleven group rows must hold a different key. The records must carry exactly
    // those keys, no more and no fewer.
    for (QWidget *w : editor.groupRows())
        keys.insert(static_cast<GroupNameBtnsWidget *>(w)->getGroupKey());
    QCOMPARE(keys.size(), 11);
    QSet<QString> recordKeys;
    for (const NetGroupDeviceInfo &d : editor.deviceList())
        recordKeys.insert(d.getGroupKey());
    QCOMPARE(recordKeys, keys);
}

void TestNetGroupEditor::newGroupButtonFollowsUngrouped()
{
    groupEditWidget editor;
    auto *newGroup = editor.findChild<QPushButton *>("NewNetworkGroup");
    QVERIFY(newGroup);
    QVERIFY(editor.findChild<QPushButton *>("SaveGroupToDevice"));
    editor.setDeviceList({masterRecord(1, "Line", {}), ungroupedRecord(2)});
    editor.refreshGroupTree();
    // With an ungrouped device present, both the new-group button and each group's add-device
    // button are enabled.
    QVERIFY(newGroup->isEnabled());
    QVERIFY(static_cast<GroupNameBtnsWidget *>(editor.groupRows().at(0))->getAddDeviceButton()->isEnabled());
    editor.setDeviceList({masterRecord(1, "Line", {})});
    editor.refreshGroupTree();
    // Once no ungrouped device remains, a rebuild disables both.
    QVERIFY(!newGroup->isEnabled());
    QVERIFY(!static_cast<GroupNameBtnsWidget *>(editor.groupRows().at(0))->getAddDeviceButton()->isEnabled());
}

void TestNetGroupEditor::clickAndDragSelect()
{
    groupEditWidget editor;
    showLineGroup(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QWidget *viewport = editor.treeView()->viewport();
    // The row widgets cover the cells; press at the icon, left of the widget.
    auto at = [&](const QModelIndex &index) { return editor.treeView()->visualRect(index).topLeft() + QPoint(2, 4); };
    const QPoint firstSlave = at(memberIndex(editor, 0, 1));
    // Pressing on slave row 1 selects it. As the first slave it shows remove, master and down,
    // with no up.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, firstSlave);
    QCOMPARE(editor.selectedRow(), memberRow(editor, 0, 1));
    QCOMPARE(visibleButtons(*memberRow(editor, 0, 1)), QStringLiteral("remove,master,down"));
    // The move event carries the held left button, so it drags the selection to slave row 2 and
    // hides row 1's buttons.
    QMouseEvent move(QEvent::MouseMove, at(memberIndex(editor, 0, 2)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QCOMPARE(editor.selectedRow(), memberRow(editor, 0, 2));
    QCOMPARE(visibleButtons(*memberRow(editor, 0, 1)), QString());
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(memberIndex(editor, 0, 2)));
    // Pressing on the group cell selects the group row.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(editor.treeModel()->index(0, 0)));
    QCOMPARE(editor.selectedRow(), editor.groupRows().at(0));
    // Empty space reports an invalid index and keeps the selection.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, QPoint(5, viewport->height() - 3));
    QCOMPARE(editor.selectedRow(), editor.groupRows().at(0));
}

void TestNetGroupEditor::reselectDevice()
{
    groupEditWidget editor;
    const NetGroupDeviceInfo target = slaveRecord(3, 1, "Line", "3");
    editor.setDeviceList({masterRecord(1, "Line", {2, 3}), slaveRecord(2, 1, "Line", "2"), target,
                          masterRecord(4, "Dock", {})});
    editor.refreshGroupTree();
    // Selecting by record picks member 2, both as the selected row and in the view's selection
    // model. As the last slave it shows remove, master and up.
    editor.reselectDevice(target);
    QCOMPARE(editor.selectedRow(), memberRow(editor, 0, 2));
    QCOMPARE(editor.treeView()->selectionModel()->selectedIndexes(), QModelIndexList{memberIndex(editor, 0, 2)});
    QCOMPARE(visibleButtons(*memberRow(editor, 0, 2)), QStringLiteral("remove,master,up"));
    // A plain rebuild leaves no row selected.
    editor.refreshGroupTree();
    QVERIFY(!editor.selectedRow());
}

void TestNetGroupEditor::rebuildFromRowButtonClick()
{
    // The operations rebuild the tree from the clicked button's own click: the button and its
    // row must outlive the click (run under ASan to see a use after free).
    groupEditWidget editor;
    showLineGroup(editor);
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.reselectDevice(slaveRecord(2, 1, "Line", "2"));
    QPointer<GroupDeviceBtnsWidget> row = memberRow(editor, 0, 1);
    QPointer<QPushButton> button = row->getDownButton();
    // Move down rebuilds the tree from inside the button's click and selects the row again.
    QTest::mouseClick(button, Qt::LeftButton);
    QVERIFY(row);   // still alive until the event loop runs
    // The clicked row is no longer one of the editor's rows. The new row 2 holds device 2, so
    // moving down swapped it with slave 3 and kept it selected.
    QVERIFY(!editor.memberRows().contains(row.data()));
    QCOMPARE(editor.selectedRow(), memberRow(editor, 0, 2));
    QCOMPARE(memberRow(editor, 0, 2)->device().getSN(), snOf(2));
    // Deferred deletes are flushed here, after which both tracked pointers must read null. The old
    // row and its button are therefore freed only later, not during the click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!row);
    QVERIFY(!button);
    QCOMPARE(editor.memberRows().size(), 3);
}

void TestNetGroupEditor::textKeys()
{
    // Every key the editor and its save show has its text in both language files.
    for (const char *language : {"en", "zh_cn"}) {
        TextMap texts;
        // Reads each language file directly. A missing key gives an empty value, and QVERIFY2
        // names that key in the failure.
        QVERIFY(ZDI18nUtil::readLanguageFile(ZDConfig::instance()->resourcesPath() + "/i18n/" + language + ".xml", texts));
        for (const char *key : {"IDS_Remove", "IDS_SetMasterDevice", "IDS_EditProperty", "IDS_MoveUp", "IDS_MoveDown",
                                "IDS_Rename", "IDS_AddDevice", "IDS_NewGroup", "IDS_SaveToDevice",
                                "IDS_SaveConfig_Nothing", "IDS_Config_Saving", "IDS_SaveGroup_Fail",
                                "IDS_SaveGroup_Success"})
            QVERIFY2(!texts.value(key).isEmpty(), key);
    }
}

QTEST_MAIN(TestNetGroupEditor)
#include "tst_netgroup_editor.moc"
