// The registry of logged-in devices against the simulated scanner on loopback: the immediate state
// emissions and the relayed signals, replacing a connection under a known id, both teardowns, and
// connections deleted behind the registry's back.

#include "DeviceTestFixture.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDLoginedDevicesManage.h"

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
};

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

QTEST_MAIN(TestDeviceRegistry)
#include "tst_device_registry.moc"
