// The rows and the group tree of the device list, driven through their operations and through
// presses on the rows: button visibility, second lines and search, the master badge, cordless
// bases, group order and creation, moves, slave rows, row order, counts, selection, and rows
// or groups removed while a handler of theirs runs a nested event loop, and the parts of a long
// list's rows made only for the rows in view.

#include "base/ValueHelpers.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/NBoxDeviceListItem.h"
#include "devicelist/NDeviceGroupItem.h"
#include "devicelist/NDeviceGroupTitle.h"
#include "devicelist/NDeviceList.h"
#include "devicelist/NDeviceListItem.h"
#include "widgets/WidgetResources.h"

#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <QtTest>

using Map = QMap<QString, QString>;
// Registers the Map alias with the meta-type system so it can be a QTest data column and travel
// inside QVariant, which the spies' value<Map>() reads need; the alias is used because the comma
// in QMap<QString, QString> would split the macro's argument.
Q_DECLARE_METATYPE(Map)

namespace {

// Builds the smallest report the rows are fed: a product name and a serial. The address key is
// added whenever ip is not null, so device("SN123", "") yields an "Ip Address" key holding an
// empty string, shown as "SN123()", while device("SN123") has no address key and shows just
// "SN123".
Map device(const QString &serial, const QString &ip = QString())
{
    Map m{{QStringLiteral("Product Name"), QStringLiteral("SimScan 500")}, {QStringLiteral("Serial Number"), serial}};
    if (!ip.isNull())
        m.insert(QStringLiteral("Ip Address"), ip);
    return m;
}

// Group ids in the order their widgets stand in the list.
QStringList shownOrder(NDeviceList &list)
{
    QStringList ids;
    // Walks the list's content layout in order; items that hold no widget, such as spacers or
    // stretches, are skipped by the check on widget().
    for (int i = 0; i < list.contentLayout()->count(); ++i) {
        if (QWidget *w = list.contentLayout()->itemAt(i)->widget())
            ids.append(w->objectName());
    }
    return ids;
}

// Row ids in the order of group->rows(), which the ordering checks compare with the order the rows
// are expected to stand in.
QStringList rowIds(const NDeviceGroupItem *group)
{
    QStringList ids;
    for (const NBaseDeviceListItem *row : group->rows())
        ids.append(row->objectName());
    return ids;
}

// A cordless base report under serial B1. Its "sub_DEVICEID" value GUN-1 is the id the handheld
// row is expected to answer to. Only the "Gun ..." keys, added when withHandheld is set, make the
// base show a second, handheld row.
Map baseReport(bool withHandheld)
{
    Map m{{QStringLiteral("Product Name"), QStringLiteral("SimBase 10")},
          {QStringLiteral("Serial Number"), QStringLiteral("B1")},
          {QStringLiteral("Base Som"), QStringLiteral("1")},
          {QStringLiteral("sub_DEVICEID"), QStringLiteral("GUN-1")},
          {QStringLiteral("Supp Blink Notify"), QStringLiteral("1")}};
    if (withHandheld) {
        m.insert(QStringLiteral("Gun Product Name"), QStringLiteral("SimGun 7"));
        m.insert(QStringLiteral("Gun Serial Number"), QStringLiteral("G1"));
    }
    return m;
}

// Where the rows of a group stand wrong: each shown row right under the previous one (the first
// under the title), as wide as the title; empty when all are in place.
QString misplacedRows(const NDeviceGroupItem *group)
{
    const QRect title = group->title()->geometry();
    // Rows start one pixel below the title, because QRect::bottom() is the last pixel row inside
    // the title.
    int y = title.bottom() + 1;
    for (const NBaseDeviceListItem *row : group->rows()) {
        // Hidden rows take no room, so they are skipped without moving y.
        if (row->isHidden())
            continue;
        const QRect wanted(title.x(), y, title.width(), row->height());
        // The first row out of place is returned as text, so a failing QCOMPARE against an empty
        // string prints where the row stands and where it should.
        if (row->geometry() != wanted)
            return QStringLiteral("%1 at %2,%3 %4x%5, wanted %6,%7 %8x%9")
                .arg(row->objectName())
                .arg(row->x()).arg(row->y()).arg(row->width()).arg(row->height())
                .arg(wanted.x()).arg(wanted.y()).arg(wanted.width()).arg(wanted.height());
        // Each next row is wanted straight below the previous one: with a title ending at y 39 and
        // rows 56 high, the rows are wanted at 40, 96 and 152.
        y += row->height();
    }
    return QString();
}

} // namespace

// Drives NDeviceList and its groups and rows through their public calls, simulated mouse presses
// and button clicks, and checks state, geometry and emitted signals. Each slot builds its own
// list, so no slot depends on another's state.
class TestDeviceListTree : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rowButtons_data();
    void rowButtons();
    void secondLineAndSearch_data();
    void secondLineAndSearch();
    void emptyAliasShowsSerialAgain();
    void masterBadgeOnPicture();
    void cordlessBase();
    void cordlessBaseFolding();
    void cordlessBaseRelaysButtons();
    void groupsAndPlacement();
    void networkGroupsMadeAndMoved();
    void groupRulesLeaveDevicesOut_data();
    void groupRulesLeaveDevicesOut();
    void slaveRows_data();
    void slaveRows();
    void rowOrder();
    void addressOrderOfManyReports_data();
    void addressOrderOfManyReports();
    void rowsStandUnderTheTitle();
    void longListMakesRowsInView();
    void countsWhileSearchingAndFolding();
    void selection();
    void editListShowsOneAddButton();
    void rowRemovedDuringNestedLoop();
    void groupsClearedDuringNestedLoop();
};

// Runs once before the other slots. Map is registered under the spelled-out name
// QMap<QString,QString> so signal arguments declared with that spelling can be recorded by
// QSignalSpy and read back as Map.
void TestDeviceListTree::initTestCase()
{
    initWidgetResources();
    qRegisterMetaType<Map>("QMap<QString,QString>");
}

// Each case sets a row's group id and mode, may mark it offline or set "Supp Blink Notify", and
// gives the expected visibility of the alias and blink buttons. The row names read mode 0 as the
// all-device list, 1 as the group list and 2 as the edit list.
void TestDeviceListTree::rowButtons_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("offline");
    QTest::addColumn<QString>("blinkNotify");
    QTest::addColumn<bool>("aliasShown");
    QTest::addColumn<bool>("blinkShown");
    // In the network group the blink button shows only when the report sets "Supp Blink Notify" to
    // "1".
    QTest::newRow("network without blink") << "ID_DEVGROUP_NETWORK" << 0 << false << "" << true << false;
    QTest::newRow("network with blink") << "ID_DEVGROUP_NETWORK" << 0 << false << "1" << true << true;
    // In the local group the blink button shows with no notify value.
    QTest::newRow("local") << "ID_DEVGROUP_LOCAL" << 0 << false << "" << true << true;
    // An offline device hides both buttons even in mode 0.
    QTest::newRow("offline, all-device list") << "ID_DEVGROUP_LOCAL" << 0 << true << "1" << false << false;
    QTest::newRow("offline, group list") << "Line-S1" << 1 << true << "1" << false << false;
    QTest::newRow("group list") << "ID_DEVICEGROUP_UNGROUP" << 1 << false << "1" << false << false;
    QTest::newRow("edit list") << "ID_DEVICEGROUP_UNGROUP" << 2 << false << "1" << false << false;
}

void TestDeviceListTree::rowButtons()
{
    QFETCH(QString, group);
    QFETCH(int, mode);
    QFETCH(bool, offline);
    QFETCH(QString, blinkNotify);
    // The row stands alone, with no NDeviceList around it, so only the row's own rules decide its
    // buttons.
    NDeviceListItem row;
    row.setGroupId(group);
    row.setMode(mode);
    Map info = device(QStringLiteral("SN1"));
    if (offline)
        info.insert(QStringLiteral("offLine"), QStringLiteral("1"));
    if (!blinkNotify.isEmpty())
        info.insert(QStringLiteral("Supp Blink Notify"), blinkNotify);
    // Every case reports the device lost, so the lost button must show in all of them, offline and
    // edit-list rows included. The add-to-group button stays hidden because no row is pressed, and
    // the connected button stays hidden throughout.
    info.insert(QStringLiteral("Device Lost"), QStringLiteral("1"));
    row.setDeviceInfo(info);
    QTEST(!row.aliasButton()->isHidden(), "aliasShown");
    QTEST(!row.blinkButton()->isHidden(), "blinkShown");
    QVERIFY(row.addGroupButton()->isHidden());
    QVERIFY(!row.lostButton()->isHidden());
    QVERIFY(row.connectedButton()->isHidden());
}

// Each case gives a report, the second line the row should show, a search text it must match and
// one it must not.
void TestDeviceListTree::secondLineAndSearch_data()
{
    QTest::addColumn<Map>("info");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("notFound");
    QTest::newRow("serial") << device("SN123") << "SN123" << "sn12" << "xyz";
    QTest::newRow("serial and address") << device("SN123", "10.0.0.7") << "SN123(10.0.0.7)" << "0.0.7" << "10.1";
    // An address key holding an empty string still puts empty parentheses on the line.
    QTest::newRow("empty address") << device("SN123", "") << "SN123()" << "SN123" << "10.";
    Map deviceAlias = device("SN123");
    deviceAlias.insert(QStringLiteral("P Alias"), QStringLiteral("Dock 2"));
    // The "P Alias" replaces the serial; with no address key there are no parentheses, and the
    // serial no longer matches ("SN12" is not found).
    QTest::newRow("device alias") << deviceAlias << "Dock 2" << "dock" << "SN12";
    Map emptyDeviceAlias = deviceAlias;
    emptyDeviceAlias.insert(QStringLiteral("P Alias"), QString());
    emptyDeviceAlias.insert(QStringLiteral("L Alias"), QStringLiteral("Bench"));
    // A present but empty "P Alias" brings the serial back, and the "L Alias" is not shown, yet a
    // search for it still finds the row.
    QTest::newRow("empty device alias, local alias ignored") << emptyDeviceAlias << "SN123" << "bench" << "Dock";
    Map localAlias = device("SN123", "10.0.0.7");
    localAlias.insert(QStringLiteral("L Alias"), QStringLiteral("Line 3"));
    // With no "P Alias" key, the "L Alias" takes the serial's place and the address stays
    // appended; the serial is then no longer searchable.
    QTest::newRow("local alias") << localAlias << "Line 3(10.0.0.7)" << "line 3" << "SN123";
    // The search ignores case and also reaches the product name "SimScan 500"; "scan 6" fails
    // because no field holds it.
    QTest::newRow("product name, any case") << device("SN1") << "SN1" << "simSCAN" << "scan 6";
    Map noSerial{{QStringLiteral("Product Name"), QStringLiteral("X")}};
    // Without a serial the line is empty, and the product name alone still makes "x" match.
    QTest::newRow("no serial keeps the line") << noSerial << "" << "x" << "SN";
}

void TestDeviceListTree::secondLineAndSearch()
{
    QFETCH(Map, info);
    NDeviceListItem row;
    row.setDeviceInfo(info);
    QTEST(row.addressText(), "line");
    QFETCH(QString, found);
    QFETCH(QString, notFound);
    // applyFilter returns whether the row matches and hides a row that does not. isMatched then
    // reports false, and an empty search text matches and shows the row again.
    QVERIFY(row.applyFilter(found));
    QVERIFY(!row.isHidden());
    QVERIFY(!row.applyFilter(notFound));
    QVERIFY(row.isHidden());
    QVERIFY(!row.isMatched());
    QVERIFY(row.applyFilter(QString()));
    QVERIFY(!row.isHidden());
}

void TestDeviceListTree::emptyAliasShowsSerialAgain()
{
    NDeviceListItem row;
    Map info = device("SN123", "10.0.0.7");
    info.insert(QStringLiteral("L Alias"), QStringLiteral("Line 3"));
    row.setDeviceInfo(info);
    // setAlias takes the place of the report's "L Alias" in the second line, and the address stays
    // appended.
    row.setAlias(QStringLiteral("Line 9"));
    QCOMPARE(row.addressText(), QStringLiteral("Line 9(10.0.0.7)"));
    // An empty alias returns the line to the serial, which then matches the search again.
    row.setAlias(QString());
    QCOMPARE(row.addressText(), QStringLiteral("SN123(10.0.0.7)"));
    QVERIFY(row.applyFilter(QStringLiteral("sn123")));
}

void TestDeviceListTree::masterBadgeOnPicture()
{
    // Builds two rows that differ only in "Gr Role" ("1" for the master, "2" for the slave) and
    // compares the pictures they show. The lambda returns a QImage copy, so the picture outlives
    // the row destroyed on return.
    auto picture = [](const QString &role) {
        NDeviceListItem row;
        Map info = device("SN1");
        info.insert(QStringLiteral("Gr En"), QStringLiteral("1"));
        info.insert(QStringLiteral("Gr Role"), role);
        row.setDeviceInfo(info);
        return row.pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
    };
    const QImage master = picture(QStringLiteral("1"));
    const QImage slave = picture(QStringLiteral("2"));
    QVERIFY(!master.isNull());
    QVERIFY(!slave.isNull());
    // The badge sits at the bottom-right corner; the top-left stays the plain picture.
    const QImage masterScaled = master.scaled(32, 32);
    const QImage slaveScaled = slave.scaled(32, 32);
    QVERIFY(masterScaled.pixel(28, 28) != slaveScaled.pixel(28, 28));
}

void TestDeviceListTree::cordlessBase()
{
    NDeviceList list;
    list.addGroup(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("Network"), QString(), true);
    // The first report names no handheld, so the box is one 56-pixel row with its expand button
    // hidden, and the group is the 40-pixel title plus that row.
    QVERIFY(list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("B-1"), baseReport(false), false));
    NDeviceGroupItem *group = list.findGroup(QStringLiteral("ID_DEVGROUP_NETWORK"));
    auto *box = qobject_cast<NBoxDeviceListItem *>(group->rows().value(0));
    QVERIFY(box);
    QCOMPARE(box->height(), 56);
    QVERIFY(!box->handheldRow());
    QVERIFY(box->baseRow()->expandButton()->isHidden());
    QCOMPARE(group->height(), 40 + 56);

    // A second report under the same id B-1 updates the existing box instead of adding a row, so
    // the box pointer stays valid. The handheld doubles its height to 112.
    list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("B-1"), baseReport(true), false);
    QVERIFY(box->handheldRow());
    QCOMPARE(box->height(), 112);
    QCOMPARE(box->itemHeight(), 112);
    QCOMPARE(group->height(), 40 + 112);
    // The handheld row is named from "Gun Product Name". Its blink button stays hidden even though
    // the base report sets "Supp Blink Notify".
    QCOMPARE(box->handheldRow()->nameText(), QStringLiteral("SimGun 7"));
    QVERIFY(box->handheldRow()->blinkButton()->isHidden());
    QVERIFY(box->isDevice(QStringLiteral("B-1")));
    QVERIFY(box->isDevice(QStringLiteral("GUN-1")));
    // isDevice answers for both the base id and the handheld id. findItem with true returns the
    // handheld row itself, and with false it returns the box that holds it.
    QCOMPARE(box->findItem(QStringLiteral("GUN-1"), true), box->handheldRow());
    QCOMPARE(box->findItem(QStringLiteral("GUN-1"), false), box);

    // The alias replaces the base row's serial. The base report has no address key, so the line is
    // just "Dock".
    box->setAlias(QStringLiteral("Dock"));
    QCOMPARE(box->baseRow()->addressText(), QStringLiteral("Dock"));
    QCOMPARE(box->handheldRow()->addressText(), QStringLiteral("G1()")); // the handheld always has an address key

    // Found through the handheld only: the base row hides, the handheld shows.
    list.filter(QStringLiteral("simgun"));
    // The box stays shown as long as one of its rows matches.
    QVERIFY(!box->isHidden());
    QVERIFY(box->baseRow()->isHidden());
    QVERIFY(!box->handheldRow()->isHidden());
    // An empty search shows the base row again.
    list.filter(QString());
    QVERIFY(!box->baseRow()->isHidden());

    // Inside a folded group a report leaves the box hidden.
    list.show();
    // The first press on the title folds the group and hides its rows; the second press unfolds
    // it.
    QTest::mousePress(group->title(), Qt::LeftButton);
    QVERIFY(box->isHidden());
    // The update must not reveal the box in the folded group, and the group stays at the title's
    // 40 pixels.
    list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("B-1"), baseReport(true), false);
    QVERIFY(box->isHidden());
    QCOMPARE(group->height(), 40);
    QTest::mousePress(group->title(), Qt::LeftButton);
    QVERIFY(!box->isHidden());

    // A report naming no handheld folds the box back to one row.
    list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("B-1"), baseReport(false), false);
    // The handheld row is removed, and the box and group drop back to 56 and 96 pixels.
    QVERIFY(!box->handheldRow());
    QCOMPARE(box->height(), 56);
    QCOMPARE(group->height(), 40 + 56);
}

void TestDeviceListTree::cordlessBaseFolding()
{
    NDeviceList list;
    list.addGroup(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("Network"), QString(), true);
    list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("B-1"), baseReport(true), false);
    NDeviceGroupItem *group = list.findGroup(QStringLiteral("ID_DEVGROUP_NETWORK"));
    auto *box = qobject_cast<NBoxDeviceListItem *>(group->rows().value(0));
    // deviceClicked carries the group id first and the device id second. The box starts with its
    // handheld, so each click on the base's expand button toggles between folded and unfolded.
    QSignalSpy clicked(&list, &NDeviceList::deviceClicked);

    // Base selected: folding emits nothing.
    QTest::mousePress(box->baseRow(), Qt::LeftButton);
    // One press on the base row emits one deviceClicked.
    QCOMPARE(clicked.count(), 1);
    // Folding while the base is selected keeps the count at one and shrinks the box to its base
    // row.
    box->baseRow()->expandButton()->click();
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(box->height(), 56);
    QCOMPARE(group->height(), 40 + 56);
    box->baseRow()->expandButton()->click();
    QCOMPARE(group->height(), 40 + 112);

    // Handheld selected: folding moves the selection to the base.
    QTest::mousePress(box->handheldRow(), Qt::LeftButton);
    // The handheld row is selected under its own id, GUN-1.
    QCOMPARE(clicked.count(), 2);
    QCOMPARE(clicked.last().at(1).toString(), QStringLiteral("GUN-1"));
    QVERIFY(box->handheldRow()->isSelected());
    // Folding hides the selected handheld, so the selection moves to the base row. The list emits
    // deviceClicked once more, for B-1 in the network group.
    box->baseRow()->expandButton()->click();
    QCOMPARE(clicked.count(), 3);
    QCOMPARE(clicked.last().at(0).toString(), QStringLiteral("ID_DEVGROUP_NETWORK"));
    QCOMPARE(clicked.last().at(1).toString(), QStringLiteral("B-1"));
    QVERIFY(box->baseRow()->isSelected());
    QVERIFY(!box->handheldRow()->isSelected());
}

void TestDeviceListTree::cordlessBaseRelaysButtons()
{
    NDeviceList list;
    list.addGroup(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("Network"), QString(), true);
    list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("B-1"), baseReport(true), false);
    auto *box = qobject_cast<NBoxDeviceListItem *>(list.findGroup(QStringLiteral("ID_DEVGROUP_NETWORK"))->rows().value(0));
    // Clicks on the base row's buttons are relayed to the list's signals.
    QSignalSpy blink(&list, &NDeviceList::deviceBlink);
    QSignalSpy add(&list, &NDeviceList::addDevToNetGroup);
    QSignalSpy alias(&list, &NDeviceList::editAlias);
    QVERIFY(!box->baseRow()->blinkButton()->isHidden());
    box->baseRow()->blinkButton()->click();
    box->baseRow()->addGroupButton()->click();
    box->baseRow()->aliasButton()->click();
    QCOMPARE(blink.count(), 1);
    // The blink signal carries the row id "B-1", not the serial B1.
    QCOMPARE(blink.at(0).at(0).toString(), QStringLiteral("B-1"));
    QCOMPARE(add.count(), 1);
    // addDevToNetGroup carries the whole report as a Map, whose serial is B1 from baseReport.
    QCOMPARE(add.at(0).at(0).value<Map>().value(QStringLiteral("Serial Number")), QStringLiteral("B1"));
    QCOMPARE(alias.count(), 1);
    // The blink button stays enabled after its click.
    QVERIFY(box->baseRow()->blinkButton()->isEnabled());
}

void TestDeviceListTree::groupsAndPlacement()
{
    NDeviceList list;
    QVERIFY(list.addGroup(QStringLiteral("P"), QStringLiteral("Parent"), QString(), false));
    // addGroup refuses an id already in use and a parent id that names no group, so only the first
    // group stands.
    QVERIFY(!list.addGroup(QStringLiteral("P"), QStringLiteral("Again"), QString(), true));
    QVERIFY(!list.addGroup(QStringLiteral("C"), QStringLiteral("Orphan"), QStringLiteral("none"), true));
    QCOMPARE(list.groups().size(), 1);
    // A child of a folded parent is at level 1 and hidden until the parent's title is pressed.
    QVERIFY(list.addGroup(QStringLiteral("C"), QStringLiteral("Child"), QStringLiteral("P"), false));
    NDeviceGroupItem *child = list.findGroup(QStringLiteral("C"));
    QCOMPARE(child->level(), 1);
    QVERIFY(child->isHidden());
    list.show();
    QTest::mousePress(list.findGroup(QStringLiteral("P"))->title(), Qt::LeftButton);
    QVERIFY(!child->isHidden());
    QCOMPARE(child->rows().size(), 0);
    // The indentation: one 15-pixel spacer before the rows.
    QCOMPARE(child->layout()->itemAt(0)->spacerItem()->sizeHint().width(), 15);

    // Mode 0: only the panel's groups; a direct add needs its group too.
    QVERIFY(!list.addDevice(QStringLiteral("X"), QStringLiteral("d1"), device("S1"), false));
    QVERIFY(!list.addDevice(QStringLiteral("X"), QStringLiteral("d1"), device("S1"), true));
    QVERIFY(list.addDevice(QStringLiteral("C"), QStringLiteral("d1"), device("S1"), true));
    // The parent's title counts the device held in its child group.
    QCOMPARE(list.findGroup(QStringLiteral("P"))->title()->countText(), QStringLiteral("(1)"));

    NDeviceList groupList;
    // The list is named GROUP_DEVICE_LIST and set to mode 1, then groups are added as B-2,
    // ID_DEVICEGROUP_UNGROUP, A-1.
    groupList.setObjectName(QStringLiteral("GROUP_DEVICE_LIST"));
    groupList.setMode(1);
    for (const char *id : {"B-2", "ID_DEVICEGROUP_UNGROUP", "A-1"})
        QVERIFY(groupList.addGroup(QString::fromLatin1(id), QString::fromLatin1(id), QString(), true));
    // Whatever the order they were added in, the groups stand as A-1, B-2, ID_DEVICEGROUP_UNGROUP.
    QCOMPARE(shownOrder(groupList), (QStringList{"A-1", "B-2", "ID_DEVICEGROUP_UNGROUP"}));
}

void TestDeviceListTree::networkGroupsMadeAndMoved()
{
    NDeviceList list;
    list.setMode(1);
    Map member = device("S7");
    member.insert(QStringLiteral("Gr En"), QStringLiteral("1"));
    member.insert(QStringLiteral("Gr Role"), QStringLiteral("2"));
    // In mode 1 a device reported for an unknown group id makes that group. The new group is
    // expanded, and its title "Line" is drawn from the id Line-A-0042.
    QVERIFY(list.addDevice(QStringLiteral("Line-A-0042"), QStringLiteral("d7"), member, false));
    NDeviceGroupItem *line = list.findGroup(QStringLiteral("Line-A-0042"));
    QVERIFY(line);
    QCOMPARE(line->title()->titleText(), QStringLiteral("Line"));
    QVERIFY(line->isExpanded());

    Map ungrouped = device("S8");
    ungrouped.insert(QStringLiteral("Gr En"), QStringLiteral("0"));
    QVERIFY(list.addDevice(QStringLiteral("ID_DEVICEGROUP_UNGROUP"), QStringLiteral("d8"), ungrouped, false));
    // The ungrouped group's title is the translated "#IDS_DeviceGroup_Unknow" text, not its id.
    QCOMPARE(list.findGroup(QStringLiteral("ID_DEVICEGROUP_UNGROUP"))->title()->titleText(),
             translateText(QStringLiteral("#IDS_DeviceGroup_Unknow")));

    // Moving the only member empties its group, which goes; the ungrouped group stays empty.
    QVERIFY(list.addDevice(QStringLiteral("B-2"), QStringLiteral("d7"), member, false));
    QVERIFY(!list.findGroup(QStringLiteral("Line-A-0042")));
    // d7 now stands only in B-2.
    QCOMPARE(rowIds(list.findGroup(QStringLiteral("B-2"))), QStringList{"d7"});
    // d8 leaves the ungrouped group for B-2. The ungrouped group stays even with no rows.
    QVERIFY(list.addDevice(QStringLiteral("B-2"), QStringLiteral("d8"), member, false));
    QVERIFY(list.findGroup(QStringLiteral("ID_DEVICEGROUP_UNGROUP")));
    QCOMPARE(list.findGroup(QStringLiteral("ID_DEVICEGROUP_UNGROUP"))->rows().size(), 0);

    // Mode 2 refuses groups it was not given.
    NDeviceList edit;
    edit.setMode(2);
    QVERIFY(!edit.addDevice(QStringLiteral("B-2"), QStringLiteral("d7"), member, false));
}

// Each case sets "Gr En", "Gr Role" and "Online" and tells whether the mode 1 list shows a row for
// the device. Ungrouped devices need "Online" set to "1", members with role "3" are left out, and
// role "1" is listed.
void TestDeviceListTree::groupRulesLeaveDevicesOut_data()
{
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("online");
    QTest::addColumn<bool>("listed");
    QTest::newRow("ungrouped and off line") << "0" << "" << "0" << false;
    QTest::newRow("ungrouped") << "0" << "" << "1" << true;
    QTest::newRow("member of role 3") << "1" << "3" << "1" << false;
    QTest::newRow("master") << "1" << "1" << "1" << true;
}

void TestDeviceListTree::groupRulesLeaveDevicesOut()
{
    QFETCH(QString, enabled);
    QFETCH(QString, role);
    QFETCH(QString, online);
    QFETCH(bool, listed);
    NDeviceList list;
    list.setMode(1);
    Map info = device("S1");
    info.insert(QStringLiteral("Gr En"), enabled);
    info.insert(QStringLiteral("Gr Role"), role);
    info.insert(QStringLiteral("Online"), online);
    // addDevice succeeds and group G-1 exists in every case, even when no row is made; only the
    // row count tells the cases apart.
    QVERIFY(list.addDevice(QStringLiteral("G-1"), QStringLiteral("d1"), info, false));
    QCOMPARE(list.findGroup(QStringLiteral("G-1"))->rows().size(), listed ? 1 : 0);
}

void TestDeviceListTree::slaveRows_data()
{
    // "Gr slave" lists "<ip,MAC,serial>" entries separated by commas. Each entry with a MAC
    // address becomes a row named by that address, with a member number counting down from "Gr
    // Max".
    QTest::addColumn<QString>("max");
    QTest::addColumn<QString>("slaves");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("numbers");
    QTest::addColumn<QStringList>("serials");
    const QString two = QStringLiteral("<10.0.0.2,AA:BB:CC:00:00:01,S2>,<10.0.0.3,AA:BB:CC:00:00:02,S3>");
    QTest::newRow("max 8") << "8" << two << QStringList{"AA:BB:CC:00:00:01", "AA:BB:CC:00:00:02"}
                           << QStringList{"8", "7"} << QStringList{"S2", "S3"};
    // With "Gr Max" missing or not a number, the numbering starts from 256.
    QTest::newRow("max missing") << "" << two << QStringList{"AA:BB:CC:00:00:01", "AA:BB:CC:00:00:02"}
                                 << QStringList{"256", "255"} << QStringList{"S2", "S3"};
    QTest::newRow("max no number") << "x" << two << QStringList{"AA:BB:CC:00:00:01", "AA:BB:CC:00:00:02"}
                                   << QStringList{"256", "255"} << QStringList{"S2", "S3"};
    // An entry lacking its serial gives the slave an empty serial.
    QTest::newRow("short entry") << "8" << "<10.0.0.2,AA:BB:CC:00:00:01>" << QStringList{"AA:BB:CC:00:00:01"}
                                 << QStringList{"8"} << QStringList{""};
    // The entry without a MAC address makes no row but still uses up number 8, so the next entry
    // gets 7.
    QTest::newRow("entry without MAC address") << "8" << "<10.0.0.2>,<10.0.0.3,AA:BB:CC:00:00:02,S3>"
                                               << QStringList{"AA:BB:CC:00:00:02"} << QStringList{"7"}
                                               << QStringList{"S3"};
    // An empty slave list leaves the master row alone in the group.
    QTest::newRow("empty list") << "8" << "" << QStringList{} << QStringList{} << QStringList{};
}

void TestDeviceListTree::slaveRows()
{
    QFETCH(QString, max);
    QFETCH(QString, slaves);
    QFETCH(QStringList, ids);
    NDeviceList list;
    list.setMode(1);
    // The master report has role "1", member number "0" and group name "Line", carries the slave
    // list, and is added as m1 to group Line-S1.
    Map master = device("S1", "10.0.0.1");
    master.insert(QStringLiteral("Gr En"), QStringLiteral("1"));
    master.insert(QStringLiteral("Gr Role"), QStringLiteral("1"));
    master.insert(QStringLiteral("Gr ID"), QStringLiteral("0"));
    master.insert(QStringLiteral("Gr Name"), QStringLiteral("Line"));
    if (!max.isEmpty())
        master.insert(QStringLiteral("Gr Max"), max);
    master.insert(QStringLiteral("Gr slave"), slaves);
    QVERIFY(list.addDevice(QStringLiteral("Line-S1"), QStringLiteral("m1"), master, false));
    NDeviceGroupItem *group = list.findGroup(QStringLiteral("Line-S1"));
    QStringList slaveIds;
    QStringList numbers;
    QStringList serials;
    // Every row but the master's is built from the slave list: marked off line, with no product
    // name and with the master's group name.
    for (const NBaseDeviceListItem *row : group->rows()) {
        if (row->objectName() == QLatin1String("m1"))
            continue;
        slaveIds.append(row->objectName());
        numbers.append(row->deviceInfo().value(QStringLiteral("Gr ID")));
        serials.append(row->deviceInfo().value(QStringLiteral("Serial Number")));
        QCOMPARE(row->deviceInfo().value(QStringLiteral("Online")), QStringLiteral("0"));
        QCOMPARE(row->deviceInfo().value(QStringLiteral("Product Name")), QString());
        QCOMPARE(row->deviceInfo().value(QStringLiteral("Gr Name")), QStringLiteral("Line"));
    }
    // Slave rows are ordered by member number: the lowest first.
    std::reverse(slaveIds.begin(), slaveIds.end());
    std::reverse(numbers.begin(), numbers.end());
    std::reverse(serials.begin(), serials.end());
    // Numbers 8 and 7 stand as 7 then 8, the reverse of the entry order, which is why the lists
    // are reversed before being compared with the data.
    QCOMPARE(slaveIds, ids);
    QTEST(numbers, "numbers");
    QTEST(serials, "serials");
    // The master, number 0, stands above its slaves.
    QCOMPARE(rowIds(group).first(), QStringLiteral("m1"));
}

void TestDeviceListTree::rowOrder()
{
    NDeviceList list;
    list.addGroup(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("Network"), QString(), true);
    list.addGroup(QStringLiteral("G-1"), QStringLiteral("G"), QString(), true);
    const QString net = QStringLiteral("ID_DEVGROUP_NETWORK");
    // "" and "bad" give these rows no valid address.
    list.addDevice(net, QStringLiteral("none1"), device("N1", ""), false);
    list.addDevice(net, QStringLiteral("ip20"), device("N2", "192.168.1.20"), false);
    list.addDevice(net, QStringLiteral("ip3"), device("N3", "192.168.1.3"), false);
    list.addDevice(net, QStringLiteral("none2"), device("N4", "bad"), false);
    list.addDevice(net, QStringLiteral("ip100"), device("N5", "192.168.1.100"), false);
    // Rows without a valid address go after every addressed row, before older ones without.
    QCOMPARE(rowIds(list.findGroup(net)), (QStringList{"ip3", "ip20", "ip100", "none2", "none1"}));

    // Makes a group member with "Gr En" set and a member number in "Gr ID", and no address key.
    auto member = [](const QString &serial, const QString &number) {
        Map m = device(serial);
        m.insert(QStringLiteral("Gr En"), QStringLiteral("1"));
        m.insert(QStringLiteral("Gr ID"), number);
        return m;
    };
    list.addDevice(QStringLiteral("G-1"), QStringLiteral("g5"), member("a", "5"), false);
    list.addDevice(QStringLiteral("G-1"), QStringLiteral("g2"), member("b", "2"), false);
    list.addDevice(QStringLiteral("G-1"), QStringLiteral("g5b"), member("c", "5"), false);
    list.addDevice(QStringLiteral("G-1"), QStringLiteral("g1"), member("d", "1"), false);
    // G-1 orders rows by member number, and the second member with number 5 stands after the
    // first.
    QCOMPARE(rowIds(list.findGroup(QStringLiteral("G-1"))), (QStringList{"g1", "g2", "g5", "g5b"}));
}

void TestDeviceListTree::addressOrderOfManyReports_data()
{
    // Reports "id=address" in arrival order; an id reported again keeps its row and place.
    QTest::addColumn<QStringList>("reports");
    QStringList ascending, descending;
    for (int i = 1; i <= 40; ++i) {
        ascending << QStringLiteral("a%1=10.0.%2.%3").arg(i).arg(i / 7).arg(i * 37 % 256);
        descending.prepend(QStringLiteral("d%1=10.0.0.%2").arg(i).arg(i));
    }
    QTest::newRow("ascending") << ascending;
    QTest::newRow("descending") << descending;
    // Equal addresses, empty and non-numeric ones, and odd forms with leading zeros, missing or
    // extra parts, spaces or large values push the rule to its edges; e18 repeats e1's address.
    QTest::newRow("equal, invalid and odd addresses")
        << QStringList{"e1=10.0.0.5", "e2=bad", "e3=10.0.0.5", "e4=", "e5=10.0.0.1", "e6=1.2.3",
                       "e7=256.0.0.1", "e8=10.0.0.9", "e9=01.2.3.4", "e10=1.2.3.4.5", "e11=10.0.0.05",
                       "e12=1..2.3", "e13=0.0.0.0", "e14=255.255.255.255", "e15= 1.2.3.4", "e16=1.2.3.4 ",
                       "e17=1234.1.1.1", "e18=10.0.0.5"};
    // A device whose address changes stays where it is: the rows are out of order from then on.
    QTest::newRow("changed addresses")
        << QStringList{"c1=10.0.0.1", "c2=10.0.0.5", "c3=10.0.0.9", "c1=10.0.0.7", "c4=10.0.0.6",
                       "c5=10.0.0.8", "c6=bad", "c3=x", "c7=10.0.0.2", "c8=", "c2=10.0.0.3", "c9=10.0.0.4"};
}

void TestDeviceListTree::addressOrderOfManyReports()
{
    QFETCH(QStringList, reports);
    NDeviceList list;
    const QString net = QStringLiteral("ID_DEVGROUP_NETWORK");
    list.addGroup(net, QStringLiteral("Network"), QString(), true);
    // The order by the rule, one comparison after another from the first row.
    QStringList wanted;
    // The address last reported for each id, which later insertions compare against.
    QHash<QString, QString> addressOf;
    for (const QString &report : reports) {
        // The id is the text before the first '=', and the address is everything after it, so
        // "e4=" gives an empty address.
        const QString id = report.section(QLatin1Char('='), 0, 0);
        const QString ip = report.section(QLatin1Char('='), 1);
        QVERIFY(list.addDevice(net, id, device(id, ip), false));
        // A new id goes before the first row for which compareIpv4(that row's address, new
        // address) holds, or at the end when none does. An id seen before keeps its place.
        if (!addressOf.contains(id)) {
            int at = wanted.size();
            for (int i = 0; i < wanted.size(); ++i) {
                if (compareIpv4(addressOf.value(wanted.at(i)), ip)) {
                    at = i;
                    break;
                }
            }
            wanted.insert(at, id);
        }
        // The address is updated even for a known id. A row that stays put after its address
        // changes is then compared with its new address.
        addressOf.insert(id, ip);
        // The order is compared after every report, so the first report that misplaces a row
        // fails.
        QCOMPARE(rowIds(list.findGroup(net)), wanted);
    }
}

void TestDeviceListTree::longListMakesRowsInView()
{
    NDeviceList list;
    list.addGroup(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("Network"), QString(), true);
    // 300 rows go into a 360 by 600 window, far more than fit in view.
    list.resize(360, 600);
    list.show();
    // Waits until the window is on screen, so the rows in view have a real place to measure.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QString network = QStringLiteral("ID_DEVGROUP_NETWORK");
    for (int i = 0; i < 300; ++i)
        list.addDevice(network, QStringLiteral("d%1").arg(i), device(QStringLiteral("S%1").arg(i), QStringLiteral("10.0.%1.%2").arg(i / 200).arg(i % 200 + 1)), false);
    NDeviceGroupItem *group = list.findGroup(network);
    QScrollArea *area = list.findChild<QScrollArea *>();
    QVERIFY(area);
    const auto row = [group](int i) { return static_cast<NDeviceListItem *>(group->rows().at(i)); };
    // A row's parts as they stand, without asking the row (which would make them).
    const auto shownName = [](NDeviceListItem *r) {
        // Reads the name label found by object name, and treats it as empty while it is missing or
        // not visible.
        auto *label = r->findChild<QLabel *>(QStringLiteral("deviceName"));
        return label && label->isVisible() ? label->text() : QString();
    };
    // A row is in view when its rectangle, mapped into the scroll area's viewport, overlaps the
    // viewport.
    const auto inView = [area](QWidget *r) {
        const QRect place(r->mapTo(area->viewport(), QPoint(0, 0)), r->size());
        return area->viewport()->rect().intersects(place);
    };
    // The parts of rows in view may be made only after pending events run, so this check retries.
    QTRY_VERIFY(inView(row(0)) && shownName(row(0)) == QStringLiteral("SimScan 500"));
    int lastInView = 0;
    // Counts the rows in view from the top, stopping at the first row outside it.
    while (lastInView + 1 < 300 && inView(row(lastInView + 1)))
        ++lastInView;
    QVERIFY(lastInView > 3);
    QCOMPARE(shownName(row(lastInView)), QStringLiteral("SimScan 500"));
    // The row twenty below the last one in view, and the very last row, have no parts made yet.
    QVERIFY(!row(lastInView + 20)->isContentBuilt());
    QVERIFY(!row(299)->isContentBuilt());

    // Reports and a removal for rows out of view: kept, and shown right once scrolled to.
    Map renamed = device(QStringLiteral("S290"), QStringLiteral("192.0.2.91"));
    // d290 gets a new product name, alias, address and lost flag while out of view. d289 is then
    // removed, which moves d290 to index 289.
    renamed.insert(QStringLiteral("Product Name"), QStringLiteral("SimScan 900"));
    renamed.insert(QStringLiteral("P Alias"), QStringLiteral("Dock 9"));
    renamed.insert(QStringLiteral("Device Lost"), QStringLiteral("1"));
    list.addDevice(network, QStringLiteral("d290"), renamed, false);
    QVERIFY(list.removeDevice(QStringLiteral("d289"), network));
    QCOMPARE(group->rows().size(), 299);
    NDeviceListItem *moved = row(289);
    QCOMPARE(moved->objectName(), QStringLiteral("d290"));
    QVERIFY(!moved->isContentBuilt());
    // nameText returns the new name from the report, although the row's parts are still unmade.
    QCOMPARE(moved->nameText(), QStringLiteral("SimScan 900"));

    // Scrolling to the bottom brings d290 and its neighbours into view, and their parts are then
    // made from the latest report.
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    QVERIFY(inView(moved));
    QTRY_COMPARE(shownName(moved), QStringLiteral("SimScan 900"));
    // The second line is built from the latest report: alias "Dock 9" with the address in
    // parentheses.
    QCOMPARE(moved->findChild<QLabel *>(QStringLiteral("deviceAddress"))->text(), QStringLiteral("Dock 9(192.0.2.91)"));
    // The lost flag and the alias button both show on the row whose parts were made late.
    QVERIFY(!moved->lostButton()->isHidden());
    QVERIFY(!moved->aliasButton()->isHidden());
    QCOMPARE(shownName(row(298)), QStringLiteral("SimScan 500"));
    // The rows made late stand in their right places under the title.
    QCOMPARE(misplacedRows(group), QString());
    // The rows scrolled past keep their parts; those never in view have none yet.
    QVERIFY(row(0)->isContentBuilt());
    QVERIFY(!row(150)->isContentBuilt());
    // Its parts are made on request too: a press in the edit list shows its add button.
    QVERIFY(row(150)->addGroupButton()->isHidden());
    QVERIFY(row(150)->isContentBuilt());
}

void TestDeviceListTree::rowsStandUnderTheTitle()
{
    NDeviceList list;
    list.resize(400, 600);
    // Checks the rows' geometry with misplacedRows after each kind of change. QTRY is used because
    // the rows are placed only once pending events run.
    list.addGroup(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("Network"), QString(), true);
    list.addGroup(QStringLiteral("V"), QStringLiteral("Offline"), QString(), true);
    list.addGroup(QStringLiteral("V1"), QStringLiteral("Hand"), QStringLiteral("V"), true);
    NDeviceGroupItem *net = list.findGroup(QStringLiteral("ID_DEVGROUP_NETWORK"));
    NDeviceGroupItem *v1 = list.findGroup(QStringLiteral("V1"));
    list.findGroup(QStringLiteral("V"))->setExpanded(true); // shows its child group
    const QString netId = net->objectName();
    // Rows added before the list is shown, then in front of and between shown ones.
    for (int i : {5, 9})
        list.addDevice(netId, QStringLiteral("n%1").arg(i), device(QStringLiteral("AB%1").arg(i), QStringLiteral("10.0.0.%1").arg(i)), false);
    // v1 goes into the child group V1, whose parent V was expanded above.
    list.addDevice(QStringLiteral("V1"), QStringLiteral("v1"), device("AB1"), true);
    list.show();
    QTRY_COMPARE(misplacedRows(net), QString());
    for (int i : {1, 7, 3})
        list.addDevice(netId, QStringLiteral("n%1").arg(i), device(QStringLiteral("CD%1").arg(i), QStringLiteral("10.0.0.%1").arg(i)), false);
    // The base with its handheld has no address, so it goes after every addressed row as a box two
    // rows high.
    list.addDevice(netId, QStringLiteral("B-1"), baseReport(true), false);
    QTRY_COMPARE(misplacedRows(net), QString());
    // The group ends at its last row's bottom edge, leaving no space below the rows.
    QCOMPARE(net->rows().last()->geometry().bottom() + 1, net->height());
    // A child group's rows are indented with its title.
    QTRY_COMPARE(misplacedRows(v1), QString());
    // The child's rows start 15 pixels in, the width of its indent spacer.
    QCOMPARE(v1->rows().at(0)->x(), 15);

    // Hidden by the search, removed, a folded base, a narrower list, a folded and unfolded group.
    list.filter(QStringLiteral("cd"));
    QTRY_COMPARE(misplacedRows(net), QString());
    list.filter(QString());
    QVERIFY(list.removeDevice(QStringLiteral("n5"), netId));
    QTRY_COMPARE(misplacedRows(net), QString());
    // The box is still the last row because it has no address.
    auto *box = qobject_cast<NBoxDeviceListItem *>(net->rows().last());
    QVERIFY(box);
    // n8 lands between addressed rows, and then the base is folded, shrinking the box to one row.
    list.addDevice(netId, QStringLiteral("n8"), device("CD8", "10.0.0.8"), false);
    box->baseRow()->expandButton()->click();
    QTRY_COMPARE(misplacedRows(net), QString());
    // After the list narrows, the rows take the title's new width.
    list.resize(300, 600);
    QTRY_COMPARE(net->rows().at(0)->width(), net->title()->width());
    QTRY_COMPARE(misplacedRows(net), QString());
    // Folding and unfolding the group must leave every row back in place.
    QTest::mousePress(net->title(), Qt::LeftButton);
    QTest::mousePress(net->title(), Qt::LeftButton);
    QTRY_COMPARE(misplacedRows(net), QString());
    QCOMPARE(net->rows().last()->geometry().bottom() + 1, net->height());
}

void TestDeviceListTree::countsWhileSearchingAndFolding()
{
    NDeviceList list;
    list.addGroup(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("Network"), QString(), true);
    // V and V1 are added folded. V's count includes the rows of its child V1.
    list.addGroup(QStringLiteral("V"), QStringLiteral("Offline"), QString(), false);
    list.addGroup(QStringLiteral("V1"), QStringLiteral("Hand"), QStringLiteral("V"), false);
    for (int i = 0; i < 3; ++i)
        list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("n%1").arg(i),
                       device(QStringLiteral("AB%1").arg(i), QStringLiteral("10.0.0.%1").arg(i + 1)), false);
    list.addDevice(QStringLiteral("V1"), QStringLiteral("v1"), device("AB9"), true);
    list.addDevice(QStringLiteral("V1"), QStringLiteral("v2"), device("CD9"), true);
    NDeviceGroupItem *net = list.findGroup(QStringLiteral("ID_DEVGROUP_NETWORK"));
    NDeviceGroupItem *v = list.findGroup(QStringLiteral("V"));
    NDeviceGroupItem *v1 = list.findGroup(QStringLiteral("V1"));
    QCOMPARE(net->title()->countText(), QStringLiteral("(3)"));
    QCOMPARE(v->title()->countText(), QStringLiteral("(2)"));
    // The network group is the 40-pixel title plus three 56-pixel rows.
    QCOMPARE(net->height(), 40 + 3 * 56);

    // With "ab", all three network rows match, while in V1 only v1 (AB9) matches, not v2 (CD9).
    list.filter(QStringLiteral("ab"));
    QCOMPARE(net->title()->countText(), QStringLiteral("(3)"));
    QCOMPARE(v1->title()->countText(), QStringLiteral("(1)"));
    QCOMPARE(v->title()->countText(), QStringLiteral("(1)"));
    // A collapsed group keeps its matching rows hidden.
    QVERIFY(v1->rows().at(0)->isHidden());
    // V1 stays at its title's height.
    QCOMPARE(v1->height(), 40);

    // "ab1" matches n1 (serial AB1) alone, so one row shows.
    list.filter(QStringLiteral("ab1"));
    QCOMPARE(net->title()->countText(), QStringLiteral("(1)"));
    QCOMPARE(net->height(), 40 + 56);
    // A report filters the reported device only, with the same result.
    list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("n0"), device("AB1x", "10.0.0.1"), false);
    list.filterDevice(QStringLiteral("n0"), QStringLiteral("ab1"));
    QCOMPARE(net->title()->countText(), QStringLiteral("(2)"));
    QCOMPARE(net->height(), 40 + 2 * 56);

    list.show();
    // Folding keeps the count at the number of matching rows, although no row shows.
    QTest::mousePress(net->title(), Qt::LeftButton);
    QCOMPARE(net->height(), 40);
    QCOMPARE(net->title()->countText(), QStringLiteral("(2)"));
}

void TestDeviceListTree::selection()
{
    NDeviceList list;
    // The three groups are added folded.
    for (const char *id : {"ID_DEVGROUP_LOCAL", "ID_DEVGROUP_VIRTUAL", "ID_DEVGROUP_NETWORK"})
        list.addGroup(QString::fromLatin1(id), QString::fromLatin1(id), QString(), false);
    QSignalSpy changed(&list, &NDeviceList::deviceListChanged);
    QSignalSpy clicked(&list, &NDeviceList::deviceClicked);
    // With no device, reselect returns false and still emits deviceListChanged once.
    QVERIFY(!list.reselect());
    QCOMPARE(changed.count(), 1);

    list.addDevice(QStringLiteral("ID_DEVGROUP_VIRTUAL"), QStringLiteral("offLine_A"), device("V"), true);
    // A device only in the virtual group is not picked, so selectFirstDevice returns an empty id.
    QCOMPARE(list.selectFirstDevice(nullptr, false), QString());
    list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("n1"), device("S1", "10.0.0.1"), false);
    list.addDevice(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("n2"), device("S2", "10.0.0.2"), false);
    Map info;
    // The first network row is picked and its report is copied into info. The local and network
    // groups are expanded, the virtual one stays folded, and no deviceClicked is emitted.
    QCOMPARE(list.selectFirstDevice(&info, false), QStringLiteral("n1"));
    QCOMPARE(info.value(QStringLiteral("Serial Number")), QStringLiteral("S1"));
    QVERIFY(list.findGroup(QStringLiteral("ID_DEVGROUP_LOCAL"))->isExpanded());
    QVERIFY(list.findGroup(QStringLiteral("ID_DEVGROUP_NETWORK"))->isExpanded());
    QVERIFY(!list.findGroup(QStringLiteral("ID_DEVGROUP_VIRTUAL"))->isExpanded());
    QCOMPARE(list.selectedDevice(), qMakePair(QStringLiteral("ID_DEVGROUP_NETWORK"), QStringLiteral("n1")));
    QCOMPARE(clicked.count(), 0);

    // reselect emits deviceClicked for the selected row.
    QVERIFY(list.reselect());
    QCOMPARE(clicked.count(), 1);
    // Removing with an empty group id still finds n1.
    QVERIFY(list.removeDevice(QStringLiteral("n1"), QString()));
    changed.clear();
    // With the selected row gone, reselect returns false and emits neither signal.
    QVERIFY(!list.reselect());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(clicked.count(), 1);
}

void TestDeviceListTree::editListShowsOneAddButton()
{
    NDeviceList list;
    // The edit list, mode 2, holds two ungrouped devices.
    list.setMode(2);
    list.addGroup(QStringLiteral("ID_DEVICEGROUP_UNGROUP"), QStringLiteral("U"), QString(), true);
    Map a = device("S1", "10.0.0.1");
    a.insert(QStringLiteral("Gr En"), QStringLiteral("0"));
    Map b = device("S2", "10.0.0.2");
    b.insert(QStringLiteral("Gr En"), QStringLiteral("0"));
    list.addDevice(QStringLiteral("ID_DEVICEGROUP_UNGROUP"), QStringLiteral("a"), a, false);
    list.addDevice(QStringLiteral("ID_DEVICEGROUP_UNGROUP"), QStringLiteral("b"), b, false);
    NDeviceGroupItem *group = list.findGroup(QStringLiteral("ID_DEVICEGROUP_UNGROUP"));
    auto *rowA = static_cast<NDeviceListItem *>(group->rows().at(0));
    auto *rowB = static_cast<NDeviceListItem *>(group->rows().at(1));
    // The alias button stays hidden in the edit list.
    QVERIFY(rowA->aliasButton()->isHidden());
    // A press shows the add button on the pressed row only; pressing another row moves the button
    // there.
    QTest::mousePress(rowA, Qt::LeftButton);
    QVERIFY(!rowA->addGroupButton()->isHidden());
    QTest::mousePress(rowB, Qt::LeftButton);
    QVERIFY(rowA->addGroupButton()->isHidden());
    QVERIFY(!rowB->addGroupButton()->isHidden());
    QSignalSpy add(&list, &NDeviceList::addDevToNetGroup);
    // The click sends the report of the row that holds the button, here serial S2.
    rowB->addGroupButton()->click();
    QCOMPARE(add.count(), 1);
    QCOMPARE(add.at(0).at(0).value<Map>().value(QStringLiteral("Serial Number")), QStringLiteral("S2"));
}

void TestDeviceListTree::rowRemovedDuringNestedLoop()
{
    NDeviceList list;
    list.addGroup(QStringLiteral("ID_DEVGROUP_LOCAL"), QStringLiteral("Local"), QString(), true);
    list.addDevice(QStringLiteral("ID_DEVGROUP_LOCAL"), QStringLiteral("d1"), device("S1"), false);
    list.show();
    auto *row = static_cast<NDeviceListItem *>(list.findGroup(QStringLiteral("ID_DEVGROUP_LOCAL"))->rows().at(0));
    // The row is destroyed by a refresh run inside a handler of its own signal. QPointer tells
    // whether it is gone, and the click must return without the process failing.
    QPointer<NDeviceListItem> guard(row);
    auto nestedRefresh = [&list] {
        // As the main page's blink or connect does: wait in a local loop while a refresh runs.
        QEventLoop loop;
        // The timer's context is the list, so the call is dropped if the list is destroyed first.
        QTimer::singleShot(0, &list, [&list] { list.clearExceptVirtual(); });
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    };
    connect(&list, &NDeviceList::deviceBlink, &list, nestedRefresh);
    row->blinkButton()->click();
    // The clicked row is gone by the time click() returns.
    QVERIFY(!guard);

    // A fresh row for the second part, removed this time by a handler of deviceClicked raised by a
    // mouse press.
    list.addDevice(QStringLiteral("ID_DEVGROUP_LOCAL"), QStringLiteral("d2"), device("S2"), false);
    auto *pressed = list.findGroup(QStringLiteral("ID_DEVGROUP_LOCAL"))->rows().at(0);
    QPointer<QWidget> pressedGuard(pressed);
    // The blink handler is dropped so that the press runs only the new handler.
    QObject::disconnect(&list, &NDeviceList::deviceBlink, nullptr, nullptr);
    connect(&list, &NDeviceList::deviceClicked, &list, nestedRefresh);
    QTest::mousePress(pressed, Qt::LeftButton);
    QVERIFY(!pressedGuard);
}

void TestDeviceListTree::groupsClearedDuringNestedLoop()
{
    NDeviceList list;
    list.setObjectName(QStringLiteral("GROUP_DEVICE_LIST"));
    list.setMode(1);
    Map member = device("S1");
    member.insert(QStringLiteral("Gr En"), QStringLiteral("1"));
    member.insert(QStringLiteral("Gr Role"), QStringLiteral("2"));
    list.addDevice(QStringLiteral("Line-S1"), QStringLiteral("d1"), member, false);
    list.show();
    QPointer<NDeviceGroupItem> group(list.findGroup(QStringLiteral("Line-S1")));
    QWidget *row = group->rows().at(0);
    // The same pattern for a double click in a mode 1 list: the deviceDClicked handler clears
    // every group inside its nested loop.
    connect(&list, &NDeviceList::deviceDClicked, &list, [&list] {
        QEventLoop loop;
        QTimer::singleShot(0, &list, [&list] { list.clear(); });
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    });
    QTest::mouseDClick(row, Qt::LeftButton);
    // Right after the double click the list holds no group, and its layout holds no widget.
    QVERIFY(list.groups().isEmpty());
    QCOMPARE(list.contentLayout()->count(), 0);
    // The group object itself goes only after more events run, so this check waits on the
    // QPointer.
    QTRY_VERIFY(!group);
    // The list works on after the groups are gone.
    QVERIFY(list.addDevice(QStringLiteral("Line-S1"), QStringLiteral("d1"), member, false));
    QCOMPARE(list.groups().size(), 1);
}

QTEST_MAIN(TestDeviceListTree)
#include "tst_devicelist_tree.moc"
