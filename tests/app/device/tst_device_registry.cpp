// The registry of logged-in devices against the simulated scanner on loopback: the immediate state
// emissions and the relayed signals, replacing a connection under a known id, both teardowns,
// connections deleted behind the registry's back, and a device logged out and straight back in
// (the old connection object's end never reaches the new link of the same id).

#include "DeviceTestFixture.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDLoginedDevicesManage.h"

#include "ZDZip.h"

#include <QSignalSpy>
#include <QtTest>

using devtest::SimScanner;

class TestDeviceRegistry : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void addDeviceEmitsAtOnceAndRelays();
    void replacingUnderSameIdDeletesOldWithoutLogout();
    void disconnectAllDevices();
    void disconnectAllDevicesExDeletesAtOnce();
    void connectionDeletedElsewhereIsSkipped();
    void releaseInstanceTearsDownLoggedInDevice();
    void straightBackIn_data();
    void straightBackIn();
    void newLinkWhileOldCameraLogsOut();
};

namespace {

// A simulated scanner, or a camera that accepts the account and sends a resource package.
bool startDevice(SimScanner &device, const QString &id, bool camera)
{
    if (!camera)
        return device.start(id);
    if (!device.start(id, {{QStringLiteral("VXI SUPPORT"), QStringLiteral("1")}}))
        return false;
    QByteArray zip;
    if (!ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<language/>")}}, zip))
        return false;
    device.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        m.answersResource = true;
        m.resourcePackage = zip;
    });
    return true;
}

// A connection object for the device, connected and logged in at once, without waiting for
// anything (so without an event-loop turn before the connect), as the main page logs a device in.
std::unique_ptr<ZDDeviceConnector> connectAndLogin(const SimScanner &device, int *result)
{
    auto c = std::make_unique<ZDDeviceConnector>();
    c->setDeviceInfo(device.id, device.info);
    *result = c->connectDevice(false) ? c->login(QStringLiteral("admin"), QStringLiteral("804791"), false) : -100;
    return c;
}

} // namespace

void TestDeviceRegistry::initTestCase()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    qRegisterMetaType<DeviceState>("DeviceState");
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDDeviceKit::Instance());
}

void TestDeviceRegistry::cleanup()
{
    ZDLoginedDevicesManage::releaseInstance();
}

void TestDeviceRegistry::addDeviceEmitsAtOnceAndRelays()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("REG1")));
    auto up = scanner.connect();
    QVERIFY(up);
    QCOMPARE(up->login(QStringLiteral("user"), QStringLiteral("pw"), false), 0);
    ZDLoginedDevicesManage *reg = ZDLoginedDevicesManage::instance();
    QCOMPARE(ZDLoginedDevicesManage::instance(), reg);
    QSignalSpy link(reg, &ZDLoginedDevicesManage::deviceConnectChanged);
    QSignalSpy state(reg, &ZDLoginedDevicesManage::deviceStateChanged);

    QPointer<ZDDeviceConnector> c = up.release(); // the registry deletes it from now on
    QVERIFY(reg->addDevice(scanner.id, c));
    QCOMPARE(link.size(), 1);
    QCOMPARE(link.at(0).at(0).toString(), scanner.id);
    QCOMPARE(link.at(0).at(1).toBool(), true);
    QCOMPARE(state.size(), 1);
    QCOMPARE(state.at(0).at(1).value<DeviceState>(), DeviceState_LoggedIn);
    QCOMPARE(reg->connector(scanner.id), c);
    QVERIFY(reg->contains(c));
    QVERIFY(reg->connector(QStringLiteral("NOPE")).isNull());
    QVERIFY(reg->reloadImageSettings());

    // The same pair again: no emission, no second connection of the relays.
    QVERIFY(reg->addDevice(scanner.id, c));
    QCOMPARE(link.size(), 1);
    QCOMPARE(state.size(), 1);
    emit c->deviceConnectChanged(false);
    QCOMPARE(link.size(), 2);
    QCOMPARE(link.at(1).at(0).toString(), scanner.id);
    QCOMPARE(link.at(1).at(1).toBool(), false);
    emit c->deviceStateChanged(DeviceState_LoggedOut);
    QCOMPARE(state.size(), 2);
}

void TestDeviceRegistry::replacingUnderSameIdDeletesOldWithoutLogout()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("REG2")));
    auto first = scanner.connect();
    QVERIFY(first);
    QCOMPARE(first->login(QStringLiteral("user"), QStringLiteral("pw"), false), 0);
    ZDLoginedDevicesManage *reg = ZDLoginedDevicesManage::instance();
    QPointer<ZDDeviceConnector> old = first.release();
    reg->addDevice(scanner.id, old);
    QSignalSpy oldState(old.data(), &ZDDeviceConnector::deviceStateChanged);

    auto second = std::make_unique<ZDDeviceConnector>();
    second->setDeviceInfo(scanner.id, scanner.info);
    QPointer<ZDDeviceConnector> fresh = second.release();
    QSignalSpy link(reg, &ZDLoginedDevicesManage::deviceConnectChanged);
    reg->addDevice(scanner.id, fresh);
    QCOMPARE(link.size(), 1);
    QCOMPARE(link.at(0).at(1).toBool(), false); // the new object's own state
    QCOMPARE(reg->connector(scanner.id), fresh);
    QVERIFY(!reg->contains(old));
    QVERIFY(!old.isNull()); // deleted later, not at once
    QCOMPARE(old->state(), DeviceState_LoggedIn);
    QTRY_VERIFY(old.isNull());
    QVERIFY(oldState.isEmpty()); // never logged out
}

void TestDeviceRegistry::disconnectAllDevices()
{
    ZDLoginedDevicesManage *reg = ZDLoginedDevicesManage::instance();
    QVERIFY(reg->disconnectAllDevices()); // empty: true

    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("REG3")));
    auto up = scanner.connect();
    QVERIFY(up);
    QCOMPARE(up->login(QStringLiteral("user"), QStringLiteral("pw"), false), 0);
    QPointer<ZDDeviceConnector> c = up.release();
    reg->addDevice(scanner.id, c);
    QSignalSpy link(reg, &ZDLoginedDevicesManage::deviceConnectChanged);
    QSignalSpy state(reg, &ZDLoginedDevicesManage::deviceStateChanged);
    QVERIFY(reg->disconnectAllDevices());
    QVERIFY(reg->connector(scanner.id).isNull());
    QVERIFY(!c.isNull()); // handed to deleteLater
    QCOMPARE(c->state(), DeviceState_LoggedOut);
    emit c->deviceConnectChanged(true);
    QVERIFY(link.isEmpty() || link.last().at(1).toBool() == false); // no relay after the teardown
    const int statesSeen = state.size();
    emit c->deviceStateChanged(DeviceState_LoggedIn);
    QCOMPARE(state.size(), statesSeen);
    QTRY_VERIFY(c.isNull());
}

void TestDeviceRegistry::disconnectAllDevicesExDeletesAtOnce()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("REG4")));
    auto up = scanner.connect();
    QVERIFY(up);
    QCOMPARE(up->login(QStringLiteral("user"), QStringLiteral("pw"), false), 0);
    QPointer<ZDDeviceConnector> c = up.release();
    ZDLoginedDevicesManage *reg = ZDLoginedDevicesManage::instance();
    reg->addDevice(scanner.id, c);
    QVERIFY(reg->disconnectAllDevicesEx());
    QVERIFY(c.isNull());
    QVERIFY(reg->connector(scanner.id).isNull());
}

void TestDeviceRegistry::connectionDeletedElsewhereIsSkipped()
{
    ZDLoginedDevicesManage *reg = ZDLoginedDevicesManage::instance();
    auto *a = new ZDDeviceConnector;
    auto *b = new ZDDeviceConnector;
    QPointer<ZDDeviceConnector> pb = b;
    reg->addDevice(QStringLiteral("A"), a);
    reg->addDevice(QStringLiteral("B"), b);
    reg->addDevice(QStringLiteral("B2"), b); // one object under two ids is deleted once
    delete a;
    QVERIFY(reg->connector(QStringLiteral("A")).isNull());
    QVERIFY(reg->reloadImageSettings());
    QVERIFY(reg->disconnectAllDevicesEx());
    QVERIFY(pb.isNull());
    // Registering a null connection is a no-op.
    QVERIFY(reg->addDevice(QStringLiteral("C"), nullptr));
    QVERIFY(reg->connector(QStringLiteral("C")).isNull());
}

void TestDeviceRegistry::releaseInstanceTearsDownLoggedInDevice()
{
    SimScanner scanner;
    QVERIFY(scanner.start(QStringLiteral("REG5")));
    auto up = scanner.connect();
    QVERIFY(up);
    QCOMPARE(up->login(QStringLiteral("user"), QStringLiteral("pw"), false), 0);
    QPointer<ZDDeviceConnector> c = up.release();
    QPointer<ZDDeviceCommand> model = c->deviceCommand();
    ZDLoginedDevicesManage::instance()->addDevice(scanner.id, c);
    ZDLoginedDevicesManage::releaseInstance(); // what the main window's destructor does
    QVERIFY(c.isNull());
    QVERIFY(model.isNull());
    ZDLoginedDevicesManage::releaseInstance(); // twice is harmless
    QVERIFY(ZDLoginedDevicesManage::instance() != nullptr);
}

void TestDeviceRegistry::straightBackIn_data()
{
    QTest::addColumn<bool>("camera");
    QTest::addColumn<bool>("replaced"); // registered over the old object instead of a logout
    QTest::newRow("scanner, logged out") << false << false;
    QTest::newRow("camera, logged out") << true << false;
    QTest::newRow("camera, replaced under its id") << true << true;
}

// The device logged out (or its connection object replaced in the registry) and straight back
// in, several times: the old object's deletion is still pending when the new link opens, and the
// new login's own waits run it. A camera's object closes a link it still holds when it goes; the
// link it would find open now is the new object's, which must stay up.
void TestDeviceRegistry::straightBackIn()
{
    QFETCH(bool, camera);
    QFETCH(bool, replaced);
    SimScanner device;
    QVERIFY(startDevice(device, camera ? QStringLiteral("AGAINCAM") : QStringLiteral("AGAINSCN"), camera));
    ZDLoginedDevicesManage *reg = ZDLoginedDevicesManage::instance();
    QPointer<ZDDeviceConnector> previous;
    for (int round = 0; round < 4; ++round) {
        if (!replaced)
            QVERIFY(reg->disconnectAllDevices());
        int result = 0;
        std::unique_ptr<ZDDeviceConnector> c = connectAndLogin(device, &result);
        QVERIFY2(result == 0, qPrintable(QStringLiteral("round %1: login %2").arg(round).arg(result)));
        QPointer<ZDDeviceConnector> now = c.release();
        reg->addDevice(device.id, now);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!previous);
        QVERIFY2(now->isConnected(), qPrintable(QStringLiteral("round %1: the new link went down").arg(round)));
        QVERIFY(devtest::exchangeMarker(now.data()));
        QCOMPARE(now->state(), DeviceState_LoggedIn);
        previous = now;
    }
}

// The registry logs out a camera that is slow to answer "USRLGO" (its wait runs the event loop);
// meanwhile the device is logged in again through a new object. The old object's disconnect after
// its logout must not end the new link.
void TestDeviceRegistry::newLinkWhileOldCameraLogsOut()
{
    SimScanner device;
    QVERIFY(startDevice(device, QStringLiteral("AGAINCAM2"), true));
    int result = 0;
    std::unique_ptr<ZDDeviceConnector> first = connectAndLogin(device, &result);
    QCOMPARE(result, 0);
    QPointer<ZDDeviceConnector> old = first.release();
    ZDLoginedDevicesManage *reg = ZDLoginedDevicesManage::instance();
    reg->addDevice(device.id, old);
    device.device()->setCannedReply("#USRLGO", QByteArray()); // never answered

    std::unique_ptr<ZDDeviceConnector> again;
    int againResult = -100;
    QTimer::singleShot(0, [&] { again = connectAndLogin(device, &againResult); });
    QVERIFY(reg->disconnectAllDevices()); // the logout's wait runs the timer
    QCOMPARE(againResult, 0);
    QVERIFY(again->isConnected());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!old);
    QVERIFY(again->isConnected());
    QVERIFY(devtest::exchangeMarker(again.get()));
}

QTEST_MAIN(TestDeviceRegistry)
#include "tst_device_registry.moc"
