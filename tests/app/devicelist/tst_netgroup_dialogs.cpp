// The group attribute dialog on small record fixtures, and editing a master's attributes from
// its row's button.

#include "NetGroupFixtures.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/CustomTreeView.h"
#include "devicelist/GroupDeviceBtnsWidget.h"
#include "devicelist/GroupEditAttrDlg.h"
#include "devicelist/groupEditWidget.h"
#include "widgets/ComboBoxEx.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

using namespace netgrouptest;

namespace {

NetGroupDeviceInfo master(const QMap<QString, QString> &extra = {})
{
    auto map = masterRecord(1, "Line", {2}).groupInfoMap();
    map.insert("Gr mode", "0<0-2>");
    map.insert("Gr sync mode", "0<0-1>");
    map.insert("Gr sync min", "5<1-48>");
    map.insert("Gr sync max", "10<1-48>");
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        map.insert(it.key(), it.value());
    return NetGroupDeviceInfo(map);
}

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
        QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    }
    void minimumAndMaximum();
    void modeOneSkipsTheCheck();
    void optionsWithinRanges_data();
    void optionsWithinRanges();
    void rowsFollowTheOptionValue();
    void priorityMarkClears();
    void emptyListsKeepTheRecord();
    void editAttributesFromTheMasterRow();
};

void TestNetGroupDialogs::minimumAndMaximum()
{
    GroupEditAttrWidget page;
    page.setDevice(master());
    QCOMPARE(page.findChild<QLabel *>("grSyncModeMinLabel")->toolTip(), QStringLiteral("1~48"));
    QVERIFY(page.saveButton()->isEnabled());
    page.maxBox()->setValue(4);
    QCOMPARE(page.messageLabel()->text(), translateText("#IDS_NewworkingBarcode_Max_Fail"));
    QVERIFY(!page.saveButton()->isEnabled());
    QVERIFY(page.findChild<QLabel *>("grSyncModeMaxLabel")->text().startsWith('*'));
    page.maxBox()->setValue(5);
    QVERIFY(page.messageLabel()->text().isEmpty());
    QVERIFY(page.saveButton()->isEnabled());
    page.minBox()->setValue(6);
    QCOMPARE(page.messageLabel()->text(), translateText("#IDS_NewworkingBarcode_Min_Fail"));
    page.minBox()->setValue(5);
    page.maxBox()->setValue(10);
    QVERIFY(!page.findChild<QLabel *>("grSyncModeMaxLabel")->text().startsWith('*'));
    QSignalSpy saved(&page, &GroupEditAttrWidget::comfirm);
    page.maxBox()->setValue(12);
    page.saveButton()->click();
    QCOMPARE(saved.count(), 1);
    QCOMPARE(page.device().getGrSyncMax(), QStringLiteral("12"));
    QVERIFY(page.device().isChanged());
}

void TestNetGroupDialogs::modeOneSkipsTheCheck()
{
    GroupEditAttrWidget page;
    page.setDevice(master());
    page.show();
    page.maxBox()->setValue(4);
    QVERIFY(!page.saveButton()->isEnabled());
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
    QCOMPARE(page.device().getGrSyncMax(), QStringLiteral("10"));
}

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
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(values(page.modeBox()), offered);
    QCOMPARE(page.modeBox()->currentIndex() < 0 ? -1 : page.modeBox()->currentData().toInt(), current);
}

void TestNetGroupDialogs::rowsFollowTheOptionValue()
{
    // Modes 1 and 2 only: the list index is not the mode.
    GroupEditAttrWidget page;
    page.setDevice(master({{"Gr mode", "2<1-2>"}}));
    page.show();
    QVERIFY(page.priorityBox()->isVisible());   // mode 2 leaves the rows as they are
    QVERIFY(!page.findChild<QLabel *>("grModeLabel")->text().startsWith('*'));
    page.modeBox()->setCurrentIndex(page.modeBox()->findData(1));
    QVERIFY(!page.priorityBox()->isVisible());
    QVERIFY(page.findChild<QLabel *>("grModeLabel")->text().startsWith('*'));
    page.modeBox()->setCurrentIndex(page.modeBox()->findData(2));
    QVERIFY(!page.findChild<QLabel *>("grModeLabel")->text().startsWith('*'));
}

void TestNetGroupDialogs::priorityMarkClears()
{
    GroupEditAttrWidget page;
    page.setDevice(master({{"Gr sync mode", "5<0-1>"}}));
    QCOMPARE(page.priorityBox()->currentData().toInt(), 0);   // outside its range: the low end
    page.setDevice(master());
    page.priorityBox()->setCurrentIndex(page.priorityBox()->findData(1));
    auto *label = page.findChild<QLabel *>("grSyncModeLabel");
    QVERIFY(label->text().startsWith('*'));
    QCOMPARE(label->styleSheet(), QStringLiteral("color: red;"));
    page.priorityBox()->setCurrentIndex(page.priorityBox()->findData(0));
    QVERIFY(!label->text().startsWith('*'));
    QCOMPARE(label->styleSheet(), QStringLiteral("color: black;"));
}

void TestNetGroupDialogs::emptyListsKeepTheRecord()
{
    // No option inside either range: Save must not write a value nobody chose.
    GroupEditAttrWidget page;
    page.setDevice(master({{"Gr mode", "0<5-9>"}, {"Gr sync mode", "1<4-3>"}}));
    QCOMPARE(page.modeBox()->count(), 0);
    QCOMPARE(page.priorityBox()->count(), 0);
    page.saveButton()->click();
    QCOMPARE(page.device().getGrMode(), QStringLiteral("0"));
    QCOMPARE(page.device().getGrSyncMode(), QStringLiteral("1"));
    GroupEditAttrWidget other;
    other.setDevice(master({{"Gr mode", "3<5-9>"}}));
    other.saveButton()->click();
    QCOMPARE(other.device().getGrMode(), QStringLiteral("3"));
    QCOMPARE(other.device().getGrSyncMax(), QStringLiteral("10"));
}

void TestNetGroupDialogs::editAttributesFromTheMasterRow()
{
    groupEditWidget editor;
    editor.resize(1000, 700);
    editor.setDeviceList({master(), slaveRecord(2, 1, "Line", "2")});
    editor.refreshGroupTree();
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    editor.reselectDevice(master());
    auto *row = qobject_cast<GroupDeviceBtnsWidget *>(editor.selectedRow());
    QVERIFY(row);
    widgettest::whenModal<GroupEditAttrDlg>([](GroupEditAttrDlg *d) {
        d->widget()->modeBox()->setCurrentIndex(d->widget()->modeBox()->findData(2));
        d->widget()->saveButton()->click();
    });
    QTest::mouseClick(row->getAttrButton(), Qt::LeftButton);
    QCOMPARE(editor.deviceList().at(0).getGrMode(), QStringLiteral("2"));
    QVERIFY(editor.deviceList().at(0).isChanged());
    QVERIFY(!editor.deviceList().at(1).isChanged());   // the slave keeps its own values
    QCOMPARE(row->device().getGrMode(), QStringLiteral("2"));
    QCOMPARE(row->rowNumber(), 1);
    // A cancelled dialog changes nothing.
    widgettest::whenModal<GroupEditAttrDlg>([](GroupEditAttrDlg *d) {
        d->widget()->modeBox()->setCurrentIndex(d->widget()->modeBox()->findData(0));
        d->reject();
    });
    QTest::mouseClick(row->getAttrButton(), Qt::LeftButton);
    QCOMPARE(editor.deviceList().at(0).getGrMode(), QStringLiteral("2"));
}

QTEST_MAIN(TestNetGroupDialogs)
#include "tst_netgroup_dialogs.moc"
