// The device list panel against the device kit and simulated network devices over UDP inside
// the test network: where reports are filed, the first automatic selection after a USB change,
// search and off-line handling of the selection, refresh, network-group editing, the alias and
// add flows, the broadcast period from the settings, and the end of discovery with the panel.

#include "DeviceListTestEnv.h"
#include "DevicePath.h"
#include "FileSizeLimit.h"
#include "SimDiscoveryResponder.h"
#include "SysfsFixture.h"
#include "TestSupport.h"
#include "UdevMonitor.h"
#include "ZDDeviceKit.h"
#include "base/ZDConfig.h"
#include "base/ZDDeviceAlias.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "devicelist/DeviceListWidget.h"
#include "devicelist/NDeviceGroupItem.h"
#include "devicelist/NDeviceGroupTitle.h"
#include "devicelist/NDeviceList.h"
#include "devicelist/NDeviceListItem.h"
#include "shell/USBDeviceManager.h"
#include "tools/devicelog/Install.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"
#include "tools/devicelog/ZDDeviceLogUpdateDlg.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"
#include "widgets/WidgetResources.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using devicelisttest::kAnswerWaitMs;
using zdsim::SimDiscoveryResponder;
using Map = QMap<QString, QString>;

namespace {

const quint8 kSearch = 0x30;

void setLocalSetting(const char *item, const QVariant &value)
{
    qApp->setProperty((QByteArray("localSetting_") + item).constData(), value);
}

SimDiscoveryResponder::Device member(int n, const QString &enabled, const QString &name = QString(),
                                     const QString &masterSerial = QString())
{
    SimDiscoveryResponder::Device d;
    d.kind = SimDiscoveryResponder::Kind::GroupMember;
    d.mac = SimDiscoveryResponder::macFor(n);
    d.serial = QStringLiteral("GM%1").arg(n);
    d.ip = QStringLiteral("198.18.9.%1").arg(n);
    d.alias = QStringLiteral("Member %1").arg(n);
    d.extra.insert(QStringLiteral("Gr En"), enabled);
    if (enabled == QLatin1String("1")) {
        d.extra.insert(QStringLiteral("Gr Name"), name);
        d.extra.insert(QStringLiteral("Gr Mst SN"), masterSerial);
        d.extra.insert(QStringLiteral("Gr Role"), QStringLiteral("2"));
        d.extra.insert(QStringLiteral("Gr ID"), QStringLiteral("3"));
    }
    return d;
}

int rowCount(NDeviceList *list, const QString &groupId)
{
    NDeviceGroupItem *group = list->findGroup(groupId);
    return group ? group->rows().size() : -1;
}

NDeviceListItem *rowOf(NDeviceList *list, const QString &groupId, const QString &deviceId)
{
    NDeviceGroupItem *group = list->findGroup(groupId);
    return group ? qobject_cast<NDeviceListItem *>(group->findItem(deviceId, true)) : nullptr;
}

// How many devices a spy on the kit's deviceUpdated has seen reported.
int reportedDevices(const QSignalSpy &reports)
{
    QSet<QString> ids;
    for (const QList<QVariant> &args : reports)
        ids.insert(args.at(0).toString());
    return ids.size();
}

// The searches the responder has heard, per sender address.
QMap<QString, int> searchesPerHost(const SimDiscoveryResponder &responder)
{
    QMap<QString, int> perHost;
    for (const SimDiscoveryResponder::Request &r : responder.requests()) {
        if (r.command == kSearch)
            perHost[r.from.toString()] += 1;
    }
    return perHost;
}

// Searches per sender address over the given time. The searches come from the kit's own timer, so
// their absence is shown over a fixed window: no exchange could mark a timer that has not fired.
QMap<QString, int> searchesDuring(SimDiscoveryResponder &responder, int ms)
{
    responder.clearRequests();
    QTest::qWait(ms);
    return searchesPerHost(responder);
}

// Holds the kit's next serial and USB enumeration pass in its USB listing until released: the
// listing reads the class of every USB interface, and this interface's class is a FIFO, whose
// open waits for a writer. Released with the scope too, so that a failed check leaves no pass
// waiting (the kit's end waits for its pass).
class EnumerationHold
{
public:
    explicit EnumerationHold(SysfsFixture &sysfs)
    {
        const QString device = sysfs.addUsbDevice(QStringLiteral("1-5"), {{"idVendor", "0483"}, {"idProduct", "5741"},
                                                                          {"bNumInterfaces", " 1"}}, 1);
        m_fifo = QFile::encodeName(SysfsFixture::interfaceFolder(device, 0) + QStringLiteral("/bInterfaceClass"));
        m_held = mkfifo(m_fifo.constData(), 0600) == 0;
    }
    ~EnumerationHold() { release(); }
    bool isHeld() const { return m_held; }

    void release()
    {
        if (!m_held)
            return;
        m_held = false;
        // An open for reading and writing never waits, and ends a reader's wait for a writer. The
        // class read is "00", no bulk interface; later passes find no class at all.
        const int fd = ::open(m_fifo.constData(), O_RDWR | O_CLOEXEC);
        ::unlink(m_fifo.constData());
        if (fd >= 0) {
            (void)!::write(fd, "00\n", 3);
            ::close(fd);
        }
    }

private:
    QByteArray m_fifo;
    bool m_held = false;
};

} // namespace

class TestDeviceListPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void broadcastPeriodBounds_data();
    void broadcastPeriodBounds();
    void listTabWithNothingSelected();
    void logDialogEndsItsHold();
    void filingAndFirstSelection();
    void searchKeepsHiddenSelection();
    void offLineMovesSelection();
    void refreshKeepsOfflineDevicesAndHeldRegistry();
    void groupEditing();
    void aliasFlow();
    void aliasWithoutSerialNumber();
    void addShowsToast();
    void blinkDuringRefresh();
    void storedPeriodDrivesSearches_data();
    void storedPeriodDrivesSearches();
    void destroyedPanelStopsSearching();
    void tabsShowTheirText_data();
    void tabsShowTheirText();
    void aliasNotWritten_data();
    void aliasNotWritten();

private:
    std::unique_ptr<DeviceListWidget> makePanel();
    // A panel once it lists that many plain simulated devices (null when it does not in time).
    std::unique_ptr<DeviceListWidget> panelWithPlainDevices(int count);
    std::unique_ptr<SimDiscoveryResponder> m_responder;
};

void TestDeviceListPanel::initTestCase()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    qRegisterMetaType<QList<ZDDeviceInfoMap>>("QList<ZDDeviceInfoMap>");
    ZDConfig::instance()->init();
    ZDSettings::instance()->init();
    initWidgetResources();
    QVERIFY(ZDDeviceConfigs::initInstance());
    installDeviceLog(); // as the program starts: the log devices registry
}

void TestDeviceListPanel::init()
{
    setLocalSetting("netDevFreshTimes", 1);
    setLocalSetting("deviceAliveTimes", 120);
    qApp->setProperty("LOG_CONN_NO_FRESH", false);
    ZDDeviceLogConnectManager::instance()->clear();
    if (zdtest::insideTestNetwork()) {
        m_responder = std::make_unique<SimDiscoveryResponder>();
        QVERIFY(m_responder->start());
    }
}

void TestDeviceListPanel::cleanup()
{
    m_responder.reset();
    USBDeviceManager::releaseInstance();
    qunsetenv("ZD_SYSFS_ROOT");
}

std::unique_ptr<DeviceListWidget> TestDeviceListPanel::makePanel()
{
    auto panel = std::make_unique<DeviceListWidget>();
    panel->resize(400, 700);
    panel->show();
    return panel;
}

std::unique_ptr<DeviceListWidget> TestDeviceListPanel::panelWithPlainDevices(int count)
{
    m_responder->addPlainDevices(count);
    auto panel = makePanel();
    // The panel handles each of the kit's reports (connected before the spy) by the time the
    // spy has it: once every device has answered, all are listed.
    QSignalSpy reports(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceUpdated);
    if (!QTest::qWaitFor([&] { return reportedDevices(reports) >= count; }, kAnswerWaitMs)
        || rowCount(panel->allDeviceList(), DeviceListGroups::network) != count)
        return nullptr;
    return panel;
}

void TestDeviceListPanel::broadcastPeriodBounds_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("period");
    QTest::newRow("5 s") << 5 << 5000;
    QTest::newRow("1 s") << 1 << 1000;
    QTest::newRow("0 (or no number)") << 0 << 1000;
    QTest::newRow("negative") << -5 << 1000;
    QTest::newRow("largest that fits") << 2147483 << 2147483000;
    QTest::newRow("overflowing product") << 4294968 << INT_MAX;
    QTest::newRow("largest int") << INT_MAX << INT_MAX;
}

void TestDeviceListPanel::broadcastPeriodBounds()
{
    QFETCH(int, seconds);
    QTEST(DeviceListWidget::broadcastPeriodMs(seconds), "period");
}

void TestDeviceListPanel::listTabWithNothingSelected()
{
    ZD_REQUIRE_TEST_NETWORK(); // the panel starts a scan
    auto panel = makePanel();
    QSignalSpy changed(panel.get(), &DeviceListWidget::deviceListChanged);
    QSignalSpy clicked(panel.get(), &DeviceListWidget::deviceClicked);
    panel->findChild<QPushButton *>(QStringLiteral("devGroupBtn"))->click();
    QCOMPARE(panel->currentList(), panel->groupList());
    changed.clear();
    panel->findChild<QPushButton *>(QStringLiteral("devListBtn"))->click();
    QCOMPARE(panel->currentList(), panel->allDeviceList());
    QVERIFY(changed.count() >= 1);
    QCOMPARE(clicked.count(), 0);
}

void TestDeviceListPanel::logDialogEndsItsHold()
{
    {
        // The dialog deletes itself when it closes.
        QPointer<ZDDeviceLogUpdateDlg> dialog = new ZDDeviceLogUpdateDlg;
        QVERIFY(qApp->property("LOG_CONN_NO_FRESH").toBool());
        bool heldWhileOpen = false;
        QTimer::singleShot(0, dialog, [&] {
            heldWhileOpen = qApp->property("LOG_CONN_NO_FRESH").toBool();
            dialog->reject();
        });
        QCOMPARE(dialog->exec(), 0);
        QVERIFY(heldWhileOpen);
        QVERIFY(!dialog);
        QVERIFY(!qApp->property("LOG_CONN_NO_FRESH").toBool());
    }
    { ZDDeviceLogUpdateDlg never; }
    QVERIFY(!qApp->property("LOG_CONN_NO_FRESH").toBool());
}

void TestDeviceListPanel::filingAndFirstSelection()
{
    ZD_REQUIRE_TEST_NETWORK();
    SysfsFixture sysfs;
    qputenv("ZD_SYSFS_ROOT", sysfs.root().toUtf8());
    m_responder->addPlainDevices(3);
    m_responder->addDevice(member(10, QStringLiteral("1"), QStringLiteral("Line"), QStringLiteral("S1")));
    m_responder->addDevice(member(11, QStringLiteral("0")));
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy enumEnd(kit, &ZDDeviceKit::serialPortDeviceEnumEnd);
    auto panel = makePanel();
    NDeviceList *all = panel->allDeviceList();
    QTRY_COMPARE_WITH_TIMEOUT(rowCount(all, DeviceListGroups::network), 5, kAnswerWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->groupList()->findGroup(QStringLiteral("Line-S1")), kAnswerWaitMs);
    const QString ungroupedMac = SimDiscoveryResponder::macFor(11);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(panel->groupList(), DeviceListGroups::ungrouped, ungroupedMac), kAnswerWaitMs);
    QVERIFY(rowOf(panel->editList(), DeviceListGroups::ungrouped, ungroupedMac));
    QVERIFY(rowOf(panel->groupList(), QStringLiteral("Line-S1"), SimDiscoveryResponder::macFor(10)));
    QVERIFY(!rowOf(panel->groupList(), DeviceListGroups::ungrouped, SimDiscoveryResponder::macFor(1)));
    QCOMPARE(rowCount(all, DeviceListGroups::local), 0);
    // Every simulated device has a log port: the registry holds each.
    QTRY_COMPARE(ZDDeviceLogConnectManager::instance()->deviceIds().size(), 5);

    // The start's own enumeration pass ends first: a pass still running when the USB change
    // refreshes is not started again, and its end would come before the refreshed reports. What
    // it selected (nothing when it ended before the first report) is remembered and reselected.
    QTRY_VERIFY_WITH_TIMEOUT(enumEnd.count() >= 1, kAnswerWaitMs);
    const QString remembered = panel->currentDeviceId();
    const QString expected = remembered.isEmpty() ? SimDiscoveryResponder::macFor(0) : remembered;
    enumEnd.clear();

    // A serial or USB device lands under the local group only.
    emit ZDDeviceKit::Instance()->deviceUpdated(
        QStringLiteral("usb-1"), Map{{QStringLiteral("Device Type"), QStringLiteral("1")},
                                     {QStringLiteral("Product Name"), QStringLiteral("SimScan 500")},
                                     {QStringLiteral("Serial Number"), QStringLiteral("U1")},
                                     {QStringLiteral("Supp Gr"), QStringLiteral("1")}});
    QVERIFY(rowOf(all, DeviceListGroups::local, QStringLiteral("usb-1")));
    QVERIFY(!rowOf(panel->groupList(), DeviceListGroups::ungrouped, QStringLiteral("usb-1")));

    // A USB change refreshes; the kit waits 2 s before enumerating, so the network devices are
    // listed when that enumeration ends, and its end selects the first of them once. Here the
    // pass is held until the devices' answers are in, however late a loaded machine brings them.
    EnumerationHold hold(sysfs);
    QVERIFY(hold.isHeld());
    USBDeviceManager *usb = USBDeviceManager::instance();
    connect(usb, &USBDeviceManager::signal_DeviceChange, panel.get(), &DeviceListWidget::OnDeviceChange);
    QSignalSpy clicked(panel.get(), &DeviceListWidget::deviceClicked);
    QSignalSpy usbChanged(usb, &USBDeviceManager::signal_DeviceChange);
    // The devices listed when the pass ends, as the panel (connected first) saw them.
    int listedAtEnd = -1;
    connect(kit, &ZDDeviceKit::serialPortDeviceEnumEnd, panel.get(), [&] {
        if (listedAtEnd < 0)
            listedAtEnd = rowCount(all, DeviceListGroups::network);
    });
    const QString path = sysfs.addUsbDevice(QStringLiteral("1-4"), {{"idVendor", "0483"}, {"idProduct", "5740"}, {"serial", "U9"},
                                                                  {"bNumInterfaces", " 2"}, {"bDeviceClass", "00"}},
                                            2);
    usb->monitor()->injectEvent({QStringLiteral("add"), QStringLiteral("usb"), QStringLiteral("usb_device"),
                                 QStringLiteral("/sys") + path.mid(sysfs.root().size())});
    QTRY_COMPARE(usbChanged.count(), 1);
    QCOMPARE(usbChanged.at(0).at(3).toInt(), 2000);
    QCOMPARE(rowCount(all, DeviceListGroups::local), 0);
    // The panel cleared its lists as the change came; every report from here on it lists (it
    // handles each before the spy sees it).
    QSignalSpy refreshed(kit, &ZDDeviceKit::deviceUpdated);
    QTRY_VERIFY_WITH_TIMEOUT(reportedDevices(refreshed) >= 5, kAnswerWaitMs);
    QCOMPARE(listedAtEnd, -1);
    hold.release();
    QTRY_VERIFY_WITH_TIMEOUT(enumEnd.count() >= 1, kAnswerWaitMs);
    QCOMPARE(listedAtEnd, 5);
    // When the start's own pass selected already, the first report after the refresh re-selects
    // that device (its click and the report's step both say so); either way one device, once:
    // with nothing remembered, 198.18.0.0, the lowest address.
    QTRY_VERIFY(clicked.count() >= 1);
    QVERIFY(clicked.count() <= 2);
    for (const QList<QVariant> &args : clicked)
        QCOMPARE(args.at(0).toString(), expected);
    QCOMPARE(all->selectedDevice().second, expected);
    const int selections = clicked.count();

    // Later passes select nothing until the next refresh. What could select is the pass's end and
    // the five devices' reports: once the spies have seen them and the calls posted to the panel
    // are delivered, the panel has handled them all.
    QSignalSpy reports(kit, &ZDDeviceKit::deviceUpdated);
    kit->setDelayEnumTime(0);
    kit->refreshDeviceScan(ScanType_All);
    QTRY_VERIFY_WITH_TIMEOUT(enumEnd.count() >= 2, kAnswerWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(reportedDevices(reports) >= 5, kAnswerWaitMs);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(clicked.count(), selections);
}

void TestDeviceListPanel::searchKeepsHiddenSelection()
{
    ZD_REQUIRE_TEST_NETWORK();
    auto panel = panelWithPlainDevices(3);
    QVERIFY(panel);
    NDeviceList *all = panel->allDeviceList();
    NDeviceListItem *second = rowOf(all, DeviceListGroups::network, SimDiscoveryResponder::macFor(1));
    QSignalSpy clicked(panel.get(), &DeviceListWidget::deviceClicked);
    QTest::mousePress(second, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(panel->currentDeviceId(), SimDiscoveryResponder::macFor(1));

    // "Gerät-2" is the alias of the third device only: the selected second one hides but stays selected.
    QSignalSpy reports(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceUpdated);
    panel->searchBox()->setText(QStringLiteral("Gerät-2"));
    QVERIFY(second->isHidden());
    QCOMPARE(clicked.last().at(0).toString(), SimDiscoveryResponder::macFor(1));
    QCOMPARE(all->findGroup(DeviceListGroups::network)->title()->countText(), QStringLiteral("(1)"));
    // Reports keep the search applied to the reported rows: the next search's report of each of
    // the three devices is handled once the spy has it and the posted calls are delivered.
    QTRY_VERIFY_WITH_TIMEOUT(reportedDevices(reports) >= 3, kAnswerWaitMs);
    QCoreApplication::sendPostedEvents();
    QVERIFY(second->isHidden());
    QVERIFY(!rowOf(all, DeviceListGroups::network, SimDiscoveryResponder::macFor(2))->isHidden());
    panel->searchBox()->clear();
    QVERIFY(!second->isHidden());
}

void TestDeviceListPanel::offLineMovesSelection()
{
    ZD_REQUIRE_TEST_NETWORK();
    setLocalSetting("deviceAliveTimes", 6);
    auto panel = panelWithPlainDevices(3);
    QVERIFY(panel);
    NDeviceList *all = panel->allDeviceList();
    QSignalSpy clicked(panel.get(), &DeviceListWidget::deviceClicked);
    QTest::mousePress(rowOf(all, DeviceListGroups::network, SimDiscoveryResponder::macFor(1)), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    m_responder->setSilent(SimDiscoveryResponder::macFor(1), true);
    QTRY_VERIFY_WITH_TIMEOUT(!rowOf(all, DeviceListGroups::network, SimDiscoveryResponder::macFor(1)), kAnswerWaitMs);
    QTRY_COMPARE(clicked.count(), 2);
    QCOMPARE(clicked.last().at(0).toString(), SimDiscoveryResponder::macFor(0));
    QCOMPARE(all->selectedDevice().second, SimDiscoveryResponder::macFor(0));
    ZDDeviceKit::Instance()->setCheckDeviceAliveTime(120);
}

void TestDeviceListPanel::refreshKeepsOfflineDevicesAndHeldRegistry()
{
    ZD_REQUIRE_TEST_NETWORK();
    m_responder->addPlainDevices(2);
    auto panel = makePanel();
    NDeviceList *all = panel->allDeviceList();
    const int handHeld = rowCount(all, DeviceListGroups::offlineHandHeld);
    QVERIFY(handHeld > 0);
    NDeviceListItem *offline = rowOf(all, DeviceListGroups::offlineHandHeld, QStringLiteral("offLine_ZDS-H100"));
    QVERIFY(offline);
    QVERIFY(offline->deviceInfo().value(QStringLiteral("offLine_xml")).endsWith(QStringLiteral("/ZDS-H100.xml")));
    QVERIFY(offline->aliasButton()->isHidden());
    QVERIFY(rowOf(all, DeviceListGroups::offlineEngine, QStringLiteral("offLine_ZDS-E20")));
    QVERIFY(!rowOf(all, DeviceListGroups::offlineFixedMount, QStringLiteral("offLine_ZDS-F510"))); // hidden model
    QTRY_VERIFY_WITH_TIMEOUT(ZDDeviceLogConnectManager::instance()->deviceIds().size() >= 2, kAnswerWaitMs);
    const int held = ZDDeviceLogConnectManager::instance()->deviceIds().size();

    auto dialog = std::make_unique<ZDDeviceLogUpdateDlg>(); // open: the registry is held
    m_responder->setAllSilent(true);
    panel->OnBtnRefreshClicked();
    QCOMPARE(rowCount(all, DeviceListGroups::network), 0);
    QCOMPARE(rowCount(all, DeviceListGroups::offlineHandHeld), handHeld);
    QCOMPARE(ZDDeviceLogConnectManager::instance()->deviceIds().size(), held);
    dialog.reset();
    panel->OnBtnRefreshClicked();
    QCOMPARE(ZDDeviceLogConnectManager::instance()->deviceIds().size(), 0);
    QCOMPARE(rowCount(all, DeviceListGroups::offlineHandHeld), handHeld);
    // Offline devices are never selected automatically.
    Map info;
    QCOMPARE(all->selectFirstDevice(&info, false), QString());
}

void TestDeviceListPanel::groupEditing()
{
    ZD_REQUIRE_TEST_NETWORK();
    m_responder->addDevice(member(10, QStringLiteral("1"), QStringLiteral("Line"), QStringLiteral("S1")));
    m_responder->addDevice(member(11, QStringLiteral("0")));
    auto panel = makePanel();
    USBDeviceManager *usb = USBDeviceManager::instance();
    connect(panel.get(), &DeviceListWidget::usbNotificationsEnabled, usb, &USBDeviceManager::setEnabled);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(panel->editList(), DeviceListGroups::ungrouped, SimDiscoveryResponder::macFor(11)),
                             kAnswerWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(panel->groupList()->findGroup(QStringLiteral("Line-S1")), kAnswerWaitMs);
    panel->findChild<QPushButton *>(QStringLiteral("devGroupBtn"))->click();

    QSignalSpy ready(panel.get(), &DeviceListWidget::readyToEditNetGroup);
    panel->OnGroupEditBtnClicked();
    QVERIFY(panel->isEditing());
    QVERIFY(!usb->isEnabled());
    QCOMPARE(ready.count(), 1);
    const auto maps = ready.at(0).at(0).value<QList<ZDDeviceInfoMap>>();
    QStringList serials;
    for (const ZDDeviceInfoMap &m : maps)
        serials.append(m.value(QStringLiteral("Serial Number")));
    serials.sort();
    QCOMPARE(serials, (QStringList{"GM10", "GM11"}));

    // Reports leave the group and edit lists alone while editing.
    emit ZDDeviceKit::Instance()->deviceUpdated(
        QStringLiteral("net-new"), Map{{QStringLiteral("Product Name"), QStringLiteral("SimScan 500")},
                                       {QStringLiteral("Serial Number"), QStringLiteral("N1")},
                                       {QStringLiteral("Supp Gr"), QStringLiteral("1")},
                                       {QStringLiteral("Gr En"), QStringLiteral("0")}});
    QVERIFY(rowOf(panel->allDeviceList(), DeviceListGroups::network, QStringLiteral("net-new")));
    QVERIFY(!rowOf(panel->editList(), DeviceListGroups::ungrouped, QStringLiteral("net-new")));
    QVERIFY(!rowOf(panel->groupList(), DeviceListGroups::ungrouped, QStringLiteral("net-new")));

    // The editor's ungrouped list: exactly "Gr En" "0", by serial number.
    panel->editNetGroupListRefresh({Map{{QStringLiteral("Serial Number"), QStringLiteral("E0")},
                                        {QStringLiteral("Gr En"), QStringLiteral("0")}},
                                    Map{{QStringLiteral("Serial Number"), QStringLiteral("E1")},
                                        {QStringLiteral("Gr En"), QStringLiteral("1")}},
                                    Map{{QStringLiteral("Serial Number"), QStringLiteral("E2")}}});
    QCOMPARE(rowCount(panel->editList(), DeviceListGroups::ungrouped), 1);
    QVERIFY(rowOf(panel->editList(), DeviceListGroups::ungrouped, QStringLiteral("E0")));

    QSignalSpy finished(panel.get(), &DeviceListWidget::finishEditNetGroup);
    panel->findChild<QPushButton *>(QStringLiteral("btnReback"))->click();
    QCOMPARE(finished.count(), 1);
    QVERIFY(panel->isEditing()); // the main page answers with RebackDeviceListWidget
    panel->RebackDeviceListWidget();
    QVERIFY(!panel->isEditing());
    QVERIFY(usb->isEnabled());
    QCOMPARE(panel->currentList(), panel->groupList());
    QCOMPARE(rowCount(panel->editList(), DeviceListGroups::ungrouped), 0);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(panel->editList(), DeviceListGroups::ungrouped, SimDiscoveryResponder::macFor(11)),
                             kAnswerWaitMs);
}

void TestDeviceListPanel::aliasFlow()
{
    ZD_REQUIRE_TEST_NETWORK();
    m_responder->addDevice(member(11, QStringLiteral("0")));
    auto panel = makePanel();
    const QString mac = SimDiscoveryResponder::macFor(11);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(panel->editList(), DeviceListGroups::ungrouped, mac), kAnswerWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(panel->groupList(), DeviceListGroups::ungrouped, mac), kAnswerWaitMs);
    Map shown;
    panel->setAliasEditor([&shown](const ZDDeviceInfoMap &info, QString *alias) {
        shown = info;
        *alias = QStringLiteral("Line 9");
        return true;
    });
    NDeviceListItem *row = rowOf(panel->allDeviceList(), DeviceListGroups::network, mac);
    QVERIFY(!row->aliasButton()->isHidden());
    row->aliasButton()->click();
    QCOMPARE(shown.value(QStringLiteral("Serial Number")), QStringLiteral("GM11"));
    for (NDeviceList *list : {panel->allDeviceList(), panel->groupList(), panel->editList()}) {
        const QString group = list == panel->allDeviceList() ? DeviceListGroups::network : DeviceListGroups::ungrouped;
        QCOMPARE(rowOf(list, group, mac)->addressText(), QStringLiteral("Line 9(198.18.9.11)"));
    }

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QStringLiteral("import json,sys; print(json.load(open(sys.argv[1]))['GM11'])"),
                  ZDConfig::instance()->aliasFilePath()});
    QVERIFY(python.waitForFinished(zdtest::kHangBoundMs));
    QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(), QStringLiteral("Line 9"));

    // A cancelled dialog changes nothing.
    panel->setAliasEditor([](const ZDDeviceInfoMap &, QString *alias) {
        *alias = QStringLiteral("Other");
        return false;
    });
    row->aliasButton()->click();
    QCOMPARE(row->addressText(), QStringLiteral("Line 9(198.18.9.11)"));
}

void TestDeviceListPanel::aliasWithoutSerialNumber()
{
    ZD_REQUIRE_TEST_NETWORK(); // the panel starts a scan
    auto panel = makePanel();
    NDeviceList *all = panel->allDeviceList();
    auto *kit = ZDDeviceKit::Instance();
    for (const char *id : {"usb-a", "usb-b"})
        emit kit->deviceUpdated(QString::fromLatin1(id), Map{{QStringLiteral("Device Type"), QStringLiteral("1")},
                                                             {QStringLiteral("Product Name"), QStringLiteral("SimScan 500")},
                                                             {QStringLiteral("Serial Number"), QString()}});
    panel->setAliasEditor([](const ZDDeviceInfoMap &, QString *alias) {
        *alias = QStringLiteral("Nameless");
        return true;
    });
    rowOf(all, DeviceListGroups::local, QStringLiteral("usb-a"))->aliasButton()->click();
    QCOMPARE(rowOf(all, DeviceListGroups::local, QStringLiteral("usb-a"))->addressText(), QString());
    QCOMPARE(rowOf(all, DeviceListGroups::local, QStringLiteral("usb-b"))->addressText(), QString());
    QVERIFY(ZDDeviceAlias::instance()->alias(QString()).isEmpty());
    // A later report of another device without serial number gets no alias either.
    emit kit->deviceUpdated(QStringLiteral("usb-c"), Map{{QStringLiteral("Device Type"), QStringLiteral("1")},
                                                         {QStringLiteral("Product Name"), QStringLiteral("SimScan 500")},
                                                         {QStringLiteral("Serial Number"), QString()}});
    QCOMPARE(rowOf(all, DeviceListGroups::local, QStringLiteral("usb-c"))->addressText(), QString());
}

void TestDeviceListPanel::addShowsToast()
{
    ZD_REQUIRE_TEST_NETWORK(); // the panel starts a scan
    auto panel = makePanel();
    int shown = 0;
    panel->setAddDeviceDialog([&shown] { return ++shown == 1; });
    auto *add = panel->findChild<QPushButton *>(QStringLiteral("btnAddDevice"));
    add->click();
    QCOMPARE(shown, 1);
    const QString text = translateText(QStringLiteral("#IDS_AddDevice_Success"));
    QVERIFY(text != QLatin1String("#IDS_AddDevice_Success"));
    auto toasts = [&panel, &text] {
        int n = 0;
        for (ToastLabel *toast : panel->findChildren<ToastLabel *>())
            n += toast->text() == text;
        return n;
    };
    QCOMPARE(toasts(), 1);
    add->click(); // cancelled: no second toast
    QCOMPARE(toasts(), 1);
}

void TestDeviceListPanel::blinkDuringRefresh()
{
    ZD_REQUIRE_TEST_NETWORK();
    auto panel = panelWithPlainDevices(2);
    QVERIFY(panel);
    DeviceListWidget *p = panel.get();
    // The reports after the refresh: the rows the list holds again come from them.
    QSignalSpy reports(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceUpdated);
    connect(p, &DeviceListWidget::deviceBlink, p, [p, &reports] {
        // The main page's blink waits for the device in a local loop; a refresh comes meanwhile.
        QEventLoop loop;
        QTimer::singleShot(0, p, [p, &reports] {
            p->OnBtnRefreshClicked();
            reports.clear();
        });
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
        loop.exec();
    });
    QPointer<NDeviceListItem> row(rowOf(panel->allDeviceList(), DeviceListGroups::network, SimDiscoveryResponder::macFor(0)));
    QVERIFY(!row->blinkButton()->isHidden());
    row->blinkButton()->click();
    QVERIFY(!row);
    QTRY_VERIFY_WITH_TIMEOUT(reportedDevices(reports) >= 2, kAnswerWaitMs);
    QCOMPARE(rowCount(panel->allDeviceList(), DeviceListGroups::network), 2);
}

void TestDeviceListPanel::storedPeriodDrivesSearches_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<int>("periodMs"); // 0: none after the first
    QTest::newRow("0") << QVariant(QStringLiteral("0")) << 1000;
    QTest::newRow("abc") << QVariant(QStringLiteral("abc")) << 1000;
    QTest::newRow("4294968") << QVariant(QStringLiteral("4294968")) << 0;
}

void TestDeviceListPanel::storedPeriodDrivesSearches()
{
    ZD_REQUIRE_TEST_NETWORK();
    QFETCH(QVariant, stored);
    QFETCH(int, periodMs);
    setLocalSetting("netDevFreshTimes", stored);
    m_responder->addPlainDevices(1);
    QSignalSpy searched(m_responder.get(), &SimDiscoveryResponder::requestReceived);
    auto panel = makePanel();
    QTRY_VERIFY_WITH_TIMEOUT(m_responder->requestCount(kSearch) >= 1, kAnswerWaitMs);
    // Behind the first search on both test hosts: none of its copies falls into the window.
    QVERIFY(devicelisttest::broadcastMarker(*m_responder, 2));
    if (periodMs == 0) {
        // Bounds the kit's search timer: four periods of the 704 ms this value's period wraps to in 32 bits.
        const QMap<QString, int> perHost = searchesDuring(*m_responder, 3000);
        QVERIFY2(perHost.isEmpty(), qPrintable(QStringList(perHost.keys()).join(',')));
        return;
    }
    // The searches go on from both test hosts, never faster than the period: a late timer
    // sends later (at most one send catches up), so load cannot add any.
    m_responder->clearRequests();
    QElapsedTimer window;
    window.start();
    QVERIFY(QTest::qWaitFor([&] {
        const QMap<QString, int> perHost = searchesPerHost(*m_responder);
        return perHost.size() == 2 && std::all_of(perHost.cbegin(), perHost.cend(), [](int n) { return n >= 3; });
    }, 60000));
    const QMap<QString, int> perHost = searchesPerHost(*m_responder);
    const qint64 most = window.elapsed() / periodMs + 3;
    for (auto it = perHost.cbegin(); it != perHost.cend(); ++it)
        QVERIFY2(it.value() <= most, qPrintable(QStringLiteral("%1: %2 of at most %3").arg(it.key()).arg(it.value()).arg(most)));
}

void TestDeviceListPanel::destroyedPanelStopsSearching()
{
    ZD_REQUIRE_TEST_NETWORK();
    m_responder->addPlainDevices(1);
    auto panel = makePanel();
    QTRY_VERIFY_WITH_TIMEOUT(m_responder->requestCount(kSearch) >= 1, kAnswerWaitMs);
    panel.reset();
    // Behind any search sent before the panel went, on both test hosts.
    QVERIFY(devicelisttest::broadcastMarker(*m_responder, 2));
    // Bounds the kit's search timer: two and a half of the 1 s periods init() stores.
    QVERIFY(searchesDuring(*m_responder, 2500).isEmpty());
}

void TestDeviceListPanel::tabsShowTheirText_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("Chinese") << QStringLiteral("zh_cn");
    QTest::newRow("English") << QStringLiteral("en");
}

// Each tab is as wide as its text needs as the program's style sheet draws it (padding, bold
// font), in either state (the disabled one marks the shown view), and so is the edit bar's title.
void TestDeviceListPanel::tabsShowTheirText()
{
    QFETCH(QString, language);
    ZD_REQUIRE_TEST_NETWORK(); // the panel starts a scan
    QVERIFY(!qApp->styleSheet().isEmpty());
    const QString before = ZDSettings::instance()->language();
    QVERIFY(ZDSettings::instance()->setLanguage(language));
    const auto restore = qScopeGuard([before] { ZDSettings::instance()->setLanguage(before); });
    auto panel = makePanel();
    QVERIFY(QTest::qWaitForWindowExposed(panel.get()));
    const auto narrower = [&panel](std::initializer_list<const char *> names) {
        QCoreApplication::processEvents(); // the bars' layouts
        QStringList cut;
        for (const char *name : names) {
            auto *tab = panel->findChild<QPushButton *>(QLatin1String(name));
            if (!tab || tab->width() < tab->sizeHint().width())
                cut << QStringLiteral("%1 %2 < %3").arg(QLatin1String(name)).arg(tab ? tab->width() : -1)
                            .arg(tab ? tab->sizeHint().width() : -1);
        }
        return cut.join(QStringLiteral(", "));
    };
    QCOMPARE(narrower({"devListBtn", "devGroupBtn"}), QString());
    panel->findChild<QPushButton *>(QStringLiteral("devGroupBtn"))->click();
    QVERIFY(panel->findChild<QPushButton *>(QStringLiteral("devListBtn"))->isEnabled());
    QCOMPARE(narrower({"devListBtn", "devGroupBtn"}), QString());
    panel->OnGroupEditBtnClicked();
    QCOMPARE(narrower({"editBtn"}), QString());
    panel->RebackDeviceListWidget();
}

void TestDeviceListPanel::aliasNotWritten_data()
{
    QTest::addColumn<bool>("folderInTheWay");
    QTest::newRow("a folder at the file's path") << true;
    QTest::newRow("the disk full (a file size limit)") << false;
}

// An alias that could not be written is told, naming the file, and still shows for this run.
void TestDeviceListPanel::aliasNotWritten()
{
    QFETCH(bool, folderInTheWay);
    ZD_REQUIRE_TEST_NETWORK();
    const QString path = ZDConfig::instance()->aliasFilePath();
    QFile::remove(path);
    const auto clear = qScopeGuard([path] { QDir(path).removeRecursively(); QFile::remove(path); });
    if (folderInTheWay)
        QVERIFY(QDir().mkpath(path));
    m_responder->addDevice(member(12, QStringLiteral("0")));
    auto panel = makePanel();
    const QString mac = SimDiscoveryResponder::macFor(12);
    QTRY_VERIFY_WITH_TIMEOUT(rowOf(panel->allDeviceList(), DeviceListGroups::network, mac), kAnswerWaitMs);
    panel->setAliasEditor([](const ZDDeviceInfoMap &, QString *alias) {
        *alias = QStringLiteral("Dock 12");
        return true;
    });
    NDeviceListItem *row = rowOf(panel->allDeviceList(), DeviceListGroups::network, mac);
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (!folderInTheWay) {
            limit = std::make_unique<FileSizeLimit>(8);
            QVERIFY(limit->active());
        }
        row->aliasButton()->click();
    }
    QStringList toasts;
    for (ToastLabel *toast : panel->findChildren<ToastLabel *>())
        toasts << toast->text();
    QCOMPARE(toasts, QStringList{fileFailureText(QStringLiteral("#IDS_SaveFile_Failed"), path)});
    QVERIFY(toasts.first().contains(QLatin1String("alias.ini")));
    QCOMPARE(row->addressText(), QStringLiteral("Dock 12(198.18.9.12)"));
    QCOMPARE(ZDDeviceAlias::instance()->alias(QStringLiteral("GM12")), QStringLiteral("Dock 12"));
    QVERIFY(!QFileInfo(path).isFile());
}

QTEST_MAIN(TestDeviceListPanel)
#include "tst_devicelist_panel.moc"
