// Scans through the kit facade against the simulated UDP responder: devices announced by id,
// the enumeration pass that follows every scan, the broadcast device commands, and devices
// going offline. Runs only inside the test network.

#include "SimDeviceThread.h"
#include "SimDiscoveryResponder.h"
#include "TestSupport.h"
#include "ZDDeviceKit.h"
#include "discovery/ZDBroadcastDeviceEnum.h"

#include <QSignalSpy>
#include <QtTest>

using namespace zdkit;

using zdsim::SimDiscoveryResponder;

// Every slot builds its own simulated responder but drives the one shared kit instance, so
// cleanup() has to stop the scan after each slot.
class TestKitScan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void scanAnnouncesDevicesAndEnumerationEnds();
    void broadcastCommandsAfterScan();
    void refreshAndOffline();
};

void TestKitScan::initTestCase()
{
    // Registering the map type by name lets QSignalSpy store it from signal arguments, so
    // args.at(1).value<ZDDeviceInfoMap>() can read it back later.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    // Scans list and probe COM ports: only the empty folders of this test's own.
    QVERIFY(zdtest::usePrivatePortFolders());
}

void TestKitScan::init()
{
    ZD_REQUIRE_TEST_NETWORK();
}

void TestKitScan::cleanup()
{
    // Runs after every slot, pass or fail: the kit outlives each test, and a scan left running
    // would still be feeding the next test's spies.
    ZDDeviceKit::Instance()->stopDeviceScan(ScanType_All);
}

void TestKitScan::scanAnnouncesDevicesAndEnumerationEnds()
{
    SimDiscoveryResponder responder;
    QVERIFY(responder.start());
    responder.addPlainDevices(20);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
    QSignalSpy ended(kit, &ZDDeviceKit::serialPortDeviceEnumEnd);
    QVERIFY(kit->startDeviceScan(ScanType_All, 60000));
    // The enumeration pass that follows the scan must report its end before the announced ids are
    // counted.
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, zdtest::kHangBoundMs);
    QSet<QString> ids;
    // Each retry rebuilds the set from everything the spy has caught so far. Repeated
    // announcements of one device fall into one entry, so 20 entries means 20 distinct devices,
    // keyed by MAC.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (const QList<QVariant> &args : updated)
                                     ids.insert(args.at(0).toString());
                                 return ids.size() >= 20;
                             }()),
                             zdtest::kHangBoundMs);
    const QString mac = SimDiscoveryResponder::macFor(3);
    QVERIFY(ids.contains(mac));
    // Only the first announcement of device 3 is checked; its info map has to carry the serial
    // number the responder gave it.
    for (const QList<QVariant> &args : updated) {
        if (args.at(0).toString() == mac) {
            const ZDDeviceInfoMap info = args.at(1).value<ZDDeviceInfoMap>();
            QCOMPARE(info.value(QStringLiteral("Serial Number")), QStringLiteral("SN000003"));
            break;
        }
    }
}

void TestKitScan::broadcastCommandsAfterScan()
{
    SimDiscoveryResponder responder;
    QVERIFY(responder.start());
    responder.addPlainDevices(2);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy aliasChanged(kit, &ZDDeviceKit::deviceAliasChanged);
    QSignalSpy networkChanged(kit, &ZDDeviceKit::deviceNetworkChanged);
    QVERIFY(kit->startDeviceScan(ScanType_All, 60000));

    const QString mac = SimDiscoveryResponder::macFor(1);
    ZDDeviceInfoMap info;
    info.insert(QStringLiteral("Serial Number"), QStringLiteral("SN000001"));
    info.insert(QStringLiteral("MAC Address"), mac);
    info.insert(QStringLiteral("L Alias"), QStringLiteral("Line 4"));
    // A return of 0 means the command was accepted, not that the device has already acted on it.
    QCOMPARE(kit->blinkNotify(info), 0);
    QCOMPARE(kit->changeDeviceAlias(info), 0);
    QTRY_VERIFY_WITH_TIMEOUT(aliasChanged.count() >= 1, zdtest::kHangBoundMs); // one per copy of the broadcast
    // For this signal, argument 1 is the device's MAC and argument 2 its result code, where 0
    // means success.
    QCOMPARE(aliasChanged.at(0).at(1).toString(), mac);
    QCOMPARE(aliasChanged.at(0).at(2).toInt(), 0);
    // The responder applies the new alias on its own timing, so this comparison is retried until
    // it holds.
    QTRY_COMPARE(responder.device(mac).alias, QStringLiteral("Line 4"));

    // DHCP is turned off ("0"), so the address, netmask and gateway below are sent as a static
    // setup.
    info.insert(QStringLiteral("Use DHCP"), QStringLiteral("0"));
    info.insert(QStringLiteral("Ip Address"), QStringLiteral("203.0.113.77"));
    info.insert(QStringLiteral("SubNetmask"), QStringLiteral("255.255.255.0"));
    info.insert(QStringLiteral("Gateway Address"), QStringLiteral("203.0.113.1"));
    QCOMPARE(kit->changeDeviceNetwork(info), 0);
    QTRY_VERIFY_WITH_TIMEOUT(networkChanged.count() >= 1, zdtest::kHangBoundMs);
    // This signal names the device by serial number in argument 0, unlike the alias signal, which
    // carries the MAC.
    QCOMPARE(networkChanged.at(0).at(0).toString(), QStringLiteral("SN000001"));
    QVERIFY(responder.requestCount(0x50) >= 1);
    // A value that would add an item of its own is refused.
    info.insert(QStringLiteral("L Alias"), QStringLiteral("x;Answer Port=1"));
    QCOMPARE(kit->changeDeviceAlias(info), -1);
}

void TestKitScan::refreshAndOffline()
{
    SimDiscoveryResponder responder;
    QVERIFY(responder.start());
    responder.addPlainDevices(3);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
    QSignalSpy offline(kit, &ZDDeviceKit::deviceOffLine);
    QSignalSpy ended(kit, &ZDDeviceKit::serialPortDeviceEnumEnd);
    // The alive time is set before the scan starts, so the offline check below runs on the short
    // value.
    kit->setCheckDeviceAliveTime(6);
    QVERIFY(kit->startDeviceScan(ScanType_All, 1000));
    kit->setRefreshTime(1);
    QTRY_VERIFY_WITH_TIMEOUT(updated.count() >= 3, zdtest::kHangBoundMs);
    // The spy is cleared so that only the enumeration end caused by the refresh counts, not the
    // one from the first scan.
    ended.clear();
    kit->setDelayEnumTime(0);
    QVERIFY(kit->refreshDeviceScan(ScanType_All));
    QTRY_VERIFY_WITH_TIMEOUT(ended.count() >= 1, zdtest::kHangBoundMs);

    // A device that stops answering is reported offline after the alive time.
    const QString mac = SimDiscoveryResponder::macFor(2);
    // The device stays in the responder's list but stops answering, and that is what must lead to
    // deviceOffLine.
    responder.setSilent(mac, true);
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 for (const QList<QVariant> &args : offline)
                                     if (args.at(0).toString() == mac)
                                         return true;
                                 return false;
                             }()),
                             15000);
    // The kit instance is shared by the slots that follow, so the short alive time is put back.
    kit->setCheckDeviceAliveTime(120);
}

QTEST_GUILESS_MAIN(TestKitScan)
#include "tst_kit_scan.moc"
