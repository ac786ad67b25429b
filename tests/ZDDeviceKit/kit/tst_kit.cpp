// The kit facade and its registry: instance, entries, connects and disconnects by device id,
// signals that carry the id, replaced connections, the answers without a connection, the port
// library's absence, adding a device by address, and many threads at once.

#include "SimDeviceThread.h"
#include "SimFirmwareLoader.h"
#include "TestSupport.h"
#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"
#include "discovery/ZDBroadcastDeviceEnum.h"
#include "portlib/ZDDataStreamLibrary.h"
#include "kit/ZDDeviceKitPrivate.h"
#include "portlib/ZDPortRecords.h"
#include "portlib/ZDSerialPortAdaptor.h"
#include "portlib/ZDSerialPortDeviceEnum.h"
#include "tst_firmware_fixtures.h"
#include "tst_kit_fixtures.h"

#include <QCoreApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <thread>
#include <vector>

using namespace zdkit;

using kittest::loopbackInfo;
using zdsim::SimDeviceThread;

namespace {
QByteArray query(const QByteArray &command)
{
    // Frames a plain command text as a 7E01 data-stream command. Every send in these cases goes
    // through here, so a reply is judged only by what it contains, such as the simulator's serial
    // number.
    return ZDMakeDataStreamCmd(command, Protocol_7E01, true);
}

// The connect signals of one device id seen so far.
QList<bool> connectStates(const QSignalSpy &spy, const QString &id)
{
    // Keeps only the signals whose first argument is the given id, in the order they were emitted.
    // Signals for other ids, such as the churn on C or the registry updates, therefore never
    // disturb the list. A result of {true, false} means the link came up and then went down, with
    // nothing in between.
    QList<bool> states;
    for (const QList<QVariant> &args : spy)
        if (args.at(0).toString() == id)
            states.append(args.at(1).toBool());
    return states;
}
}

// QtTest runs each private slot as one case, in declaration order, with initTestCase once before
// all of them. Each _data slot supplies the rows for the case of the same name, which then runs
// once per row.
class TestKit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void instanceIsOneAcrossThreads();
    void versionsAndNothingStarted();
    void portLibraryAbsent();
    void portRecordLimits_data();
    void portRecordLimits();
    void registryEntriesAndCordlessUnit();
    void connectByType_data();
    void connectByType();
    void defaultPortsForScannedDevices();
    void pushesCarryTheDeviceId();
    void replacingAConnection();
    void offlineDevice();
    void answersWithoutConnection();
    void connectFromThreadWithoutEventLoop();
    void eightThreadsSendAtOnce();
    void destroyingTheKitClosesItsConnections();
    void addDeviceByAddress();
    void firmwarePreCheck_data();
    void firmwarePreCheck();
    void firmwareDownloadOverTheKit();
    void scanWithoutBroadcastForgetsNetworkDevices();

private:
    // An empty folder that lives as long as the test object. The port-library lookup is pointed
    // into it, so the folder must outlast every case that relies on the library being absent.
    QTemporaryDir m_noPortLibrary;
};

void TestKit::initTestCase()
{
    // QSignalSpy can only record arguments of registered types, and deviceUpdated carries a
    // ZDDeviceInfoMap.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    // Scans list and probe COM ports: only the empty folders of this test's own.
    QVERIFY(zdtest::usePrivatePortFolders());
    // These cases are about a kit without its port library: look for it in an empty folder.
    QVERIFY(m_noPortLibrary.isValid());
    // From here on, every ZDDataStreamLibrary lookup resolves inside the empty folder. Adaptors
    // and kits therefore see no library unless a case resets the folder.
    ZDDataStreamLibrary::setFolderForTest(m_noPortLibrary.path());
}

void TestKit::instanceIsOneAcrossThreads()
{
    // Taken in the main thread first, so the comparisons below have a reference.
    ZDDeviceKit *mine = ZDDeviceKit::Instance();
    std::vector<std::thread> threads;
    std::vector<ZDDeviceKit *> seen(8, nullptr);
    // Each thread writes only its own preallocated slot, so the vector is never resized or shared
    // while the threads run.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[size_t(i)] = ZDDeviceKit::Instance(); });
    for (std::thread &t : threads)
        t.join();
    for (ZDDeviceKit *kit : seen)
        QCOMPARE(kit, mine);
    // The singleton lives in the test's main thread, although other threads also asked for it.
    QCOMPARE(mine->thread(), QThread::currentThread());
}

void TestKit::versionsAndNothingStarted()
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
    // The kit version is fixed at 1. The data-stream version reads 0 while no port library is
    // loaded.
    QCOMPARE(kit->getKitVersion(), 1u);
    QCOMPARE(kit->getDataStreamVersion(), 0u);
    // Device updates come only from a scan's enumerator, and none has been made.
    const auto *priv = kit->findChild<ZDDeviceKitPrivate *>();
    QVERIFY(priv);
    QVERIFY(!priv->findChild<ZDSerialPortDeviceEnum *>());
    QVERIFY(!priv->findChild<ZDBroadcastDeviceEnum *>());
    // Delivers any queued signals first, so a deviceUpdated waiting in the queue would be counted.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(updated.count(), 0);
    // Broadcast commands need a discovery engine, which only a broadcast scan creates.
    QCOMPARE(kit->blinkNotify(ZDDeviceInfoMap()), -3);
    QCOMPARE(kit->setDeviceNetworkGroup(QStringLiteral("Gr En=1;")), -3);
}

void TestKit::portLibraryAbsent()
{
    // The port library is looked for beside the binary that holds the kit, by absolute path only.
    ZDDataStreamLibrary::setFolderForTest(QString());
    const QString beside = ZDDataStreamLibrary::filePath();
    QVERIFY(QDir::isAbsolutePath(beside));
    QCOMPARE(QFileInfo(beside).absolutePath(), QCoreApplication::applicationDirPath());
    // Points the lookup back at the empty folder for the rest of this case and for the later ones.
    ZDDataStreamLibrary::setFolderForTest(m_noPortLibrary.path());
    const QString path = ZDDataStreamLibrary::filePath();
    QVERIFY(!QFileInfo::exists(path));

    // A file of that name in the current folder is never taken.
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    const QString previous = QDir::currentPath();
    // The current folder is switched so that a relative lookup would find the decoy. The previous
    // folder is restored afterwards, so later relative paths behave as before.
    QDir::setCurrent(cwd.path());
    QFile decoy(QStringLiteral("libZDDataStream.so"));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.close();
    // Resolving a symbol fails because only the absolute path in the empty folder is tried, never
    // the decoy.
    QVERIFY(!ZDDataStreamLibrary::resolve("zdds_create"));
    QDir::setCurrent(previous);

    // Without the library, every adaptor call below reports failure or zero instead of reaching
    // into a missing library.
    ZDSerialPortAdaptor adaptor;
    QVERIFY(!adaptor.libraryLoaded());
    // The settings and the port record are zero-initialized, so no call below reads indeterminate
    // fields.
    strucSerialSetting settings{};
    settings.comNumber = 1;
    strucPortInfo record{};
    QVERIFY(!adaptor.openCom(&settings, nullptr));
    QVERIFY(!adaptor.openUsb(&record, 3, nullptr));
    // Closing succeeds even though nothing was ever opened.
    QVERIFY(adaptor.close());
    QVERIFY(!adaptor.is_open());
    QVERIFY(!adaptor.reopen());
    QVERIFY(!adaptor.write("x"));
    QByteArray data;
    // Nothing is read, so the count is 0 and the buffer is left empty.
    QCOMPARE(adaptor.read_ex(data, 10, uint(-2), nullptr), 0);
    QCOMPARE(adaptor.clean(5), 0);
    // No error pointer: nothing is written; with one, the failure is raised by 200.
    QVERIFY(!adaptor.update_firmware(QStringLiteral("/nonexistent.bin"), nullptr, 1, nullptr));
    uint error = 0;
    QVERIFY(!adaptor.update_firmware(QStringLiteral("/nonexistent.bin"), nullptr, 0, &error));
    QCOMPARE(error, 200u);

    // With null buffers and zero capacities, each enumeration reports zero entries.
    QCOMPARE(ZDSerialPortAdaptor::enumSerialPorts(nullptr, 0), 0);
    QCOMPARE(ZDSerialPortAdaptor::enumUsbDevices(nullptr, 0, 14, 14, 14, 0, 0, 14), 0);
    QCOMPARE(ZDSerialPortAdaptor::detectSerialSettings(nullptr, 0, 100), 0);
    QString product, hardware, version;
    QVERIFY(!ZDSerialPortAdaptor::readKernelTexts(QStringLiteral("/nonexistent.bin"), product, hardware, version, nullptr));

    // Serial connects fail cleanly; the kit stays usable.
    ZDDeviceKitPrivate kit;
    QSignalSpy changed(&kit, &ZDDeviceKitPrivate::deviceConnectChanged);
    // The serial connect overload fails, registers no connection and emits no link signal.
    QVERIFY(!kit.connectToDevice(QStringLiteral("COM-DEV"), ushort(3), 9600u, uchar(8), uchar(0), uchar(0)));
    QVERIFY(!kit.isConnected(QStringLiteral("COM-DEV")));
    QCOMPARE(changed.count(), 0);
}

void TestKit::portRecordLimits_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("fits");
    QTest::newRow("empty") << 0 << true;
    // 253 units plus the zero terminator that the case checks fit in the path field. At 254 the
    // maker refuses.
    QTest::newRow("253 units") << 253 << true;
    QTest::newRow("254 units") << 254 << false;
    QTest::newRow("far too long") << 2000 << false;
}

void TestKit::portRecordLimits()
{
    QFETCH(int, length);
    QFETCH(bool, fits);
    strucPortInfo record;
    // Filling the record with 0xAB serves two purposes. On failure it shows that the maker left
    // the record unwritten. On success it shows that the terminator was written, not merely
    // inherited from a zeroed buffer.
    std::memset(&record, 0xAB, sizeof record);
    const QString address(length, QLatin1Char('1'));
    QCOMPARE(ZDPortRecords::makeTcpClientRecord(address, 36520, record), fits);
    if (fits) {
        QCOMPARE(ZDPortRecords::pathText(record), address);
        QCOMPARE(int(record.portKind), 11);
        QCOMPARE(int(record.tcpPort), 36520);
        // For example, with 253 units the check reads path[253], which must be 0.
        QCOMPARE(int(record.path[length]), 0);
    } else {
        QCOMPARE(int(record.portKind), 0xAB); // untouched
    }
}

void TestKit::registryEntriesAndCordlessUnit()
{
    ZDDeviceKitPrivate kit;
    QSignalSpy updated(&kit, &ZDDeviceKitPrivate::deviceUpdated);
    // A base report carries a second unit through its "Gun ..." keys. "sub_DEVICEID" gives that
    // unit its own registry id.
    ZDDeviceInfoMap base = loopbackInfo(36520);
    base.insert(QStringLiteral("Base Som"), QStringLiteral("1"));
    base.insert(QStringLiteral("Gun Product Name"), QStringLiteral("Handheld H1"));
    base.insert(QStringLiteral("Gun Serial Number"), QStringLiteral("GUN1"));
    base.insert(QStringLiteral("Gun Tcp Port Number"), QStringLiteral("4000"));
    base.insert(QStringLiteral("Base Ip Address"), QStringLiteral("127.0.0.9"));
    base.insert(QStringLiteral("sub_DEVICEID"), QStringLiteral("BASE_GUN1"));
    kit.OnBroadcastDeviceUpdated(QStringLiteral("BASE"), base);

    // Two entries are registered, but only the reporting id is signalled.
    QCOMPARE(updated.count(), 1); // the handheld is not announced
    QCOMPARE(updated.at(0).at(0).toString(), QStringLiteral("BASE"));
    // The unit's entry is listed right after its base.
    QCOMPARE(kit.networkDeviceIds(), (QStringList{QStringLiteral("BASE"), QStringLiteral("BASE_GUN1")}));
    const ZDDeviceInfoMap gun = kit.networkDeviceInfo(QStringLiteral("BASE_GUN1"));
    // The unit's info takes the "Gun" fields without their prefix and its address from "Base Ip
    // Address".
    QCOMPARE(gun.value(QStringLiteral("Product Name")), QStringLiteral("Handheld H1"));
    QCOMPARE(gun.value(QStringLiteral("Serial Number")), QStringLiteral("GUN1"));
    QCOMPARE(gun.value(QStringLiteral("Ip Address")), QStringLiteral("127.0.0.9"));
    QCOMPARE(gun.value(QStringLiteral("Tcp Port Number")), QStringLiteral("4000"));
    QVERIFY(gun.contains(QStringLiteral("Log Port"))); // every key of the table, empty when absent
    QVERIFY(gun.value(QStringLiteral("Log Port")).isEmpty());

    // A second report replaces the entry's information.
    base.insert(QStringLiteral("Tcp Port Number"), QStringLiteral("1234"));
    kit.OnBroadcastDeviceUpdated(QStringLiteral("BASE"), base);
    QCOMPARE(kit.networkDeviceInfo(QStringLiteral("BASE")).value(QStringLiteral("Tcp Port Number")), QStringLiteral("1234"));
}

void TestKit::connectByType_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("portType");
    QTest::addColumn<bool>("withTcpPort");
    QTest::addColumn<bool>("withLogPort");
    QTest::addColumn<bool>("registered");
    QTest::addColumn<bool>("expected");
    // The ints are cast to EConnectType and EDevicePortType, as each row's name tells. "expected"
    // is both connectToDevice's result and whether a link should appear.
    QTest::newRow("scanned, command") << 0 << 0 << true << false << true << true;
    QTest::newRow("network only, command") << 2 << 0 << true << false << true << true;
    QTest::newRow("network only, log") << 2 << 1 << true << true << true << true;
    QTest::newRow("scanned, log") << 0 << 1 << true << true << true << true;
    // A network-only log connect needs "Log Port" from the registry. The scanned row gets a
    // listening log port, and a scanned device without one falls back to a default port, as shown
    // in defaultPortsForScannedDevices.
    QTest::newRow("network only, log, no Log Port") << 2 << 1 << true << false << true << false;
    QTest::newRow("network only, no Tcp Port Number") << 2 << 0 << false << false << true << false;
    // Manually added devices open through the port library's TCP client, absent here.
    QTest::newRow("manual, command") << 1 << 0 << true << false << true << false;
    // With registered false, no entry exists for the id at all.
    QTest::newRow("unknown id") << 0 << 0 << true << false << false << false;
    QTest::newRow("no such connect type") << 7 << 0 << true << false << true << false;
}

void TestKit::connectByType()
{
    QFETCH(int, type);
    QFETCH(int, portType);
    QFETCH(bool, withTcpPort);
    QFETCH(bool, withLogPort);
    QFETCH(bool, registered);
    QFETCH(bool, expected);

    // Each row starts its own simulator and log listener, even if that row never connects to them,
    // so no row sees another row's links.
    SimDeviceThread device;
    QVERIFY(device.start());
    kittest::LogPortThread logPort;
    QVERIFY(logPort.listen());

    ZDDeviceKitPrivate kit;
    QSignalSpy changed(&kit, &ZDDeviceKitPrivate::deviceConnectChanged);
    const QString id = QStringLiteral("DEV");
    if (registered)
        kit.OnBroadcastDeviceUpdated(id, loopbackInfo(withTcpPort ? device.port() : 0,
                                                      withLogPort ? logPort.portNumber() : -1));
    const auto port = EDevicePortType(portType);
    // false: no reconnection is asked for, so a dropped link stays down.
    QCOMPARE(kit.connectToDevice(id, EConnectType(type), false, port), expected);
    QVERIFY(!kit.networkDeviceHasPortRecord(id)); // made for a manual connect, kept only on success
    if (!expected) {
        QCOMPARE(changed.count(), 0);
        // A failed connect leaves nothing registered, so a disconnect finds nothing to remove.
        QVERIFY(!kit.disconnectFromDevice(id, port));
        return;
    }
    if (port == DevicePort_Command) {
        QCOMPARE(connectStates(changed, id), QList<bool>{true});
        QVERIFY(kit.isConnected(id));
        // The simulator accepts the link on its own thread, hence the polling wait.
        QTRY_COMPARE(device.device()->connectionCount(), 1);
        QByteArray reply;
        // 0 means answered, and the reply carries the simulator's serial number.
        QCOMPARE(kit.sendBinaryMessage(id, query("QRYPSN"), reply, 3000, port), 0);
        QVERIFY(reply.contains("SIM0001"));
    } else {
        QTRY_COMPARE(logPort.port()->connectionCount(), 1);
        // The log connect opens only the log link; the command simulator sees nothing.
        QCOMPARE(device.device()->connectionCount(), 0);
        QCOMPARE(changed.count(), 0); // log connections report no link state
        QVERIFY(!kit.isConnected(id));
    }
    QVERIFY(kit.disconnectFromDevice(id, port));
    // Closed at once, without the connecting thread's event loop.
    if (port == DevicePort_Command) {
        // Right after the disconnect the device may still be counting the old link, but never a
        // second one. The count then reaches 0.
        QCOMPARE(device.device()->connectionCount() <= 1, true);
        QTRY_COMPARE(device.device()->connectionCount(), 0);
        QCOMPARE(connectStates(changed, id), (QList<bool>{true, false}));
    } else {
        QTRY_COMPARE(logPort.port()->connectionCount(), 0);
        QCOMPARE(changed.count(), 0);
    }
    // The first disconnect removed the connection, so a second one finds nothing and fails.
    QVERIFY(!kit.disconnectFromDevice(id, port));
}

void TestKit::defaultPortsForScannedDevices()
{
    SimDeviceThread device;
    kittest::LogPortThread logPort;
    // The test network keeps these ports out of the ephemeral range (scripts/netns-run.sh).
    QVERIFY2(device.start(ZDDeviceKitPrivate::kDefaultCommandPort), "the default command port is taken");
    QVERIFY2(logPort.listen(ZDDeviceKitPrivate::kDefaultLogPort), "the default log port is taken");
    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("DEFAULTS");
    kit.OnBroadcastDeviceUpdated(id, loopbackInfo(0)); // neither "Tcp Port Number" nor "Log Port"
    // A scanned device with no ports in its info connects to both defaults.
    QVERIFY(kit.connectToDevice(id, ConnectType_Scanned, false, DevicePort_Command));
    QVERIFY(kit.connectToDevice(id, ConnectType_Scanned, false, DevicePort_Log));
    QTRY_COMPARE(device.device()->connectionCount(), 1);
    QTRY_COMPARE(logPort.port()->connectionCount(), 1);
    // The same log connect for a network-only device has no port to go to.
    QVERIFY(!kit.connectToDevice(id, ConnectType_Network, true, DevicePort_Log));
    QVERIFY(kit.disconnectFromDeviceEx(id, DevicePort_Log));
    QVERIFY(kit.disconnectFromDeviceEx(id, DevicePort_Command));
}

void TestKit::pushesCarryTheDeviceId()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    // This case uses the singleton because the signals checked here are the facade's own, passed
    // on from its private part with the id added.
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    ZDDeviceKitPrivate *priv = kit->findChild<ZDDeviceKitPrivate *>();
    QVERIFY(priv);
    const QString id = QStringLiteral("PUSHER");
    priv->OnBroadcastDeviceUpdated(id, loopbackInfo(device.port()));
    QSignalSpy messages(kit, &ZDDeviceKit::messageReceived);
    QSignalSpy raw(kit, &ZDDeviceKit::barcodeReceived);
    QSignalSpy changed(kit, &ZDDeviceKit::deviceConnectChanged);
    // This call goes through the facade, not the private part.
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, false, DevicePort_Command));
    QCOMPARE(connectStates(changed, id), QList<bool>{true});

    QTRY_COMPARE(device.device()->connectionCount(), 1); // the device has taken the connection
    // A run-data push arrives on messageReceived as a whole frame, tagged with the device id.
    device.device()->pushRunData("CODE-1");
    QTRY_COMPARE(messages.count(), 1);
    QCOMPARE(messages.at(0).at(0).toString(), id);
    QVERIFY(messages.at(0).at(1).toByteArray().endsWith("#RUNDATCODE-1;\x03"));
    // Unframed output goes to barcodeReceived byte for byte.
    device.device()->pushRaw(QByteArrayLiteral("PLAIN-OUTPUT\r\n"));
    QTRY_COMPARE(raw.count(), 1);
    QCOMPARE(raw.at(0).at(0).toString(), id);
    QCOMPARE(raw.at(0).at(1).toByteArray(), QByteArrayLiteral("PLAIN-OUTPUT\r\n"));

    // The link drops: the kit hears it from the transport.
    device.stop();
    QTRY_COMPARE(connectStates(changed, id), (QList<bool>{true, false}));
    QVERIFY(!kit->isConnected(id));
    // The entry is still registered after the drop, so disconnecting it succeeds.
    QVERIFY(kit->disconnectFromDevice(id));
}

void TestKit::replacingAConnection()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("TWICE");
    kit.OnBroadcastDeviceUpdated(id, loopbackInfo(device.port()));
    QSignalSpy changed(&kit, &ZDDeviceKitPrivate::deviceConnectChanged);
    QVERIFY(kit.connectToDevice(id, ConnectType_Network, false, DevicePort_Command));
    QTRY_COMPARE(device.device()->connectionCount(), 1);
    // Connecting the same id and port again replaces the registered connection instead of adding a
    // second one.
    QVERIFY(kit.connectToDevice(id, ConnectType_Network, false, DevicePort_Command));
    // The old link is closed; no "disconnected" is reported for it. Its close ran in its worker
    // thread before the second connect returned, so its report, if any, waits in this thread's
    // queue.
    QTRY_COMPARE(device.device()->connectionCount(), 1);
    QCoreApplication::sendPostedEvents();
    // The two "true" reports show that the replaced link never reported a "false".
    QCOMPARE(connectStates(changed, id), (QList<bool>{true, true}));
    QByteArray reply;
    // The replacement link is the one that answers.
    QCOMPARE(kit.sendBinaryMessage(id, query("QRYPSN"), reply, 3000, DevicePort_Command), 0);

    // A failed connect leaves the registered connection alone.
    ZDDeviceInfoMap broken = loopbackInfo(1);
    kit.OnBroadcastDeviceUpdated(id, broken);
    QVERIFY(!kit.connectToDevice(id, ConnectType_Network, false, DevicePort_Command));
    // The earlier link is still registered and still answers.
    QCOMPARE(kit.sendBinaryMessage(id, query("QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(kit.disconnectFromDeviceEx(id, DevicePort_Command));
    QTRY_COMPARE(device.device()->connectionCount(), 0);
}

void TestKit::offlineDevice()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The list file is named but never created; only the configuration file is written.
    const QString config = dir.filePath(QStringLiteral("device.xml"));
    const QString list = dir.filePath(QStringLiteral("offLineCfg.xml"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A minimal configuration with an empty root element is enough for the offline connect.
    file.write("<DeviceConfiguration>\n</DeviceConfiguration>\n");
    file.close();

    ZDDeviceKitPrivate kit;
    QSignalSpy changed(&kit, &ZDDeviceKitPrivate::deviceConnectChanged);
    // A missing configuration file fails the connect without emitting a signal.
    QVERIFY(!kit.connectToOffLineDevice(QStringLiteral("DEMO"), dir.filePath(QStringLiteral("missing.xml")), list));
    QCOMPARE(changed.count(), 0);
    QVERIFY(kit.connectToOffLineDevice(QStringLiteral("DEMO"), config, list));
    QCOMPARE(connectStates(changed, QStringLiteral("DEMO")), QList<bool>{true});
    QVERIFY(kit.isConnected(QStringLiteral("DEMO")));
    QByteArray reply;
    // The offline device answers through the same send path as a networked one. The check below
    // only looks at the reply's leading bytes.
    QCOMPARE(kit.sendBinaryMessage(QStringLiteral("DEMO"), query("@*"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.startsWith("\x02\x01" "0000@"));
    // Disconnecting the offline device emits "false" just as a network link does.
    QVERIFY(kit.disconnectFromDevice(QStringLiteral("DEMO"), DevicePort_Command));
    QCOMPARE(connectStates(changed, QStringLiteral("DEMO")), (QList<bool>{true, false}));
}

void TestKit::answersWithoutConnection()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    kittest::LogPortThread logPort;
    QVERIFY(logPort.listen());
    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("LOGONLY");
    kit.OnBroadcastDeviceUpdated(id, loopbackInfo(device.port(), logPort.portNumber()));
    // Only the log link is opened, so every command-port operation below finds no connection.
    QVERIFY(kit.connectToDevice(id, ConnectType_Network, true, DevicePort_Log));

    // The reply is preset so the check can prove the failed send clears it.
    QByteArray reply("stale");
    QCOMPARE(kit.sendBinaryMessage(id, query("QRYPSN"), reply, 1000, DevicePort_Command), -3);
    QVERIFY(reply.isEmpty());
    // The timeout setter reports a missing connection as -1, unlike the -3 that the send returns.
    QCOMPARE(kit.setTimeOut_7E01(id, 100), -1);
    QVERIFY(!kit.isConnected(id));
    QVERIFY(!kit.isDeviceRemove(id));
    QString mutableId = id;
    // Sentinel values show that the failed decode writes to neither output.
    QByteArray result("untouched");
    int count = 42;
    QVERIFY(!kit.decodeImage(mutableId, QByteArray(4, 'x'), 2, 2, result, &count));
    QCOMPARE(result, QByteArrayLiteral("untouched"));
    QCOMPARE(count, 42);
    // The firmware pre-check answers 600 when there is no command connection.
    QCOMPARE(kit.checkUpdateFirmwareInfo(id, QStringLiteral("fw.bin")), 600);
    QVERIFY(!kit.updateFirmwareFile(id, QStringLiteral("fw.bin"), 0, nullptr));
    int a = 0, b = 0, c = 0, d = 0;
    QVERIFY(!kit.getUpdateFirmwareState(id, a, b, c, d));
    // Keep-alive calls on a device without a command link return without effect.
    kit.startKeepAlive(id, 5000); // nothing to do, nothing breaks
    kit.stopKeepAlive(id);
    // The log connection answers for the log operations only.
    QVERIFY(!kit.logQuery(QStringLiteral("NOBODY")));
    QCOMPARE(kit.sendBinaryMessage(QStringLiteral("NOBODY"), query("QRYPSN"), reply, 1000, DevicePort_Log), -3);
    // The log link is removed through the same disconnect call, with the port given.
    QVERIFY(kit.disconnectFromDevice(id, DevicePort_Log));
}

void TestKit::connectFromThreadWithoutEventLoop()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("WORKER");
    kit.OnBroadcastDeviceUpdated(id, loopbackInfo(device.port()));
    QSignalSpy changed(&kit, &ZDDeviceKitPrivate::deviceConnectChanged);

    // The connect result is written by the worker and read here after the join.
    std::atomic<bool> connected{false};
    // A plain std::thread has no Qt event loop. The link must still be usable after that thread
    // has ended.
    std::thread worker([&] { connected = kit.connectToDevice(id, ConnectType_Network, false, DevicePort_Command); });
    worker.join();
    QVERIFY(connected.load());
    QTRY_COMPARE(device.device()->connectionCount(), 1);
    // The signal may be queued to this thread, so the check waits for it to be delivered.
    QTRY_COMPARE(connectStates(changed, id), QList<bool>{true});

    // The link drops while the connecting thread is gone: the change still arrives.
    device.stop();
    QTRY_COMPARE(connectStates(changed, id), (QList<bool>{true, false}));

    // Disconnecting from another plain thread closes the connection there and then.
    SimDeviceThread second;
    QVERIFY(second.start());
    // The same id is re-pointed at a fresh simulator before connecting again.
    kit.OnBroadcastDeviceUpdated(id, loopbackInfo(second.port()));
    std::thread again([&] { connected = kit.connectToDevice(id, ConnectType_Network, false, DevicePort_Command); });
    again.join();
    QVERIFY(connected.load());
    QTRY_COMPARE(second.device()->connectionCount(), 1);
    std::atomic<bool> removed{false};
    // Disconnecting from a third plain thread closes the link without any event loop turning.
    std::thread closer([&] { removed = kit.disconnectFromDevice(id, DevicePort_Command); });
    closer.join();
    QVERIFY(removed.load());
    QTRY_COMPARE(second.device()->connectionCount(), 0);
}

void TestKit::eightThreadsSendAtOnce()
{
    SimDeviceThread deviceA, deviceB, deviceC;
    QVERIFY(deviceA.start());
    QVERIFY(deviceB.start());
    QVERIFY(deviceC.start());
    // B reports SIM0002, so every reply can be traced to the device that sent it.
    zdsim::SimIdentity second;
    second.serialNumber = "SIM0002";
    deviceB.device()->setIdentity(second);
    ZDDeviceKitPrivate kit;
    kit.OnBroadcastDeviceUpdated(QStringLiteral("A"), loopbackInfo(deviceA.port()));
    kit.OnBroadcastDeviceUpdated(QStringLiteral("B"), loopbackInfo(deviceB.port()));
    kit.OnBroadcastDeviceUpdated(QStringLiteral("C"), loopbackInfo(deviceC.port()));
    QVERIFY(kit.connectToDevice(QStringLiteral("A"), ConnectType_Network, false, DevicePort_Command));
    QVERIFY(kit.connectToDevice(QStringLiteral("B"), ConnectType_Network, false, DevicePort_Command));

    // Eight senders on two devices, while other threads connect, disconnect and update a third
    // device and the registry: every send is answered by its own device.
    std::atomic<int> answered{0};
    std::atomic<int> wrong{0};
    std::atomic<bool> sending{true};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            // Odd threads query A and even threads query B: four threads each, ten rounds per
            // thread.
            const QString id = t % 2 ? QStringLiteral("A") : QStringLiteral("B");
            const QByteArray serial = t % 2 ? "SIM0001" : "SIM0002";
            for (int round = 0; round < 10; ++round) {
                QByteArray reply;
                // A send counts as right only if it returns 0 and carries the serial of the device
                // it was sent to. Any reply from the other device counts as wrong.
                if (kit.sendBinaryMessage(id, query("QRYPSN"), reply, 5000, DevicePort_Command) == 0
                    && reply.contains(serial))
                    ++answered;
                else
                    ++wrong;
            }
        });
    }
    // The churn thread's results are ignored. It only has to overlap the sends without disturbing
    // them.
    std::thread churn([&] {
        for (int round = 0; round < 10; ++round) {
            kit.connectToDevice(QStringLiteral("C"), ConnectType_Network, false, DevicePort_Command);
            kit.isConnected(QStringLiteral("C"));
            kit.disconnectFromDevice(QStringLiteral("C"), DevicePort_Command);
        }
    });
    for (int round = 0; round < 50; ++round) {
        // Fifty new entries, X0 to X49, point at port 1. This main loop also delivers queued
        // signals while the senders run.
        kit.OnBroadcastDeviceUpdated(QStringLiteral("X%1").arg(round), loopbackInfo(1));
        kit.isConnected(QStringLiteral("A"));
        QCoreApplication::processEvents();
    }
    for (std::thread &t : threads)
        t.join();
    churn.join();
    sending = false;
    QCOMPARE(wrong.load(), 0);
    // 8 threads times 10 rounds gives 80 answers.
    QCOMPARE(answered.load(), 80);
    QVERIFY(kit.disconnectFromDeviceEx(QStringLiteral("A"), DevicePort_Command));
    QVERIFY(kit.disconnectFromDeviceEx(QStringLiteral("B"), DevicePort_Command));
    // The churn thread's last step was a disconnect, so C must end with no link.
    QTRY_COMPARE(deviceC.device()->connectionCount(), 0);
}

void TestKit::destroyingTheKitClosesItsConnections()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    kittest::LogPortThread logPort;
    QVERIFY(logPort.listen());
    // The kit is created on the heap so the case chooses the moment of destruction.
    auto *kit = new ZDDeviceKitPrivate;
    kit->OnBroadcastDeviceUpdated(QStringLiteral("D"), loopbackInfo(device.port(), logPort.portNumber()));
    // true: reconnection is enabled on both links, so their closing must not bring them back.
    QVERIFY(kit->connectToDevice(QStringLiteral("D"), ConnectType_Network, true, DevicePort_Command));
    QVERIFY(kit->connectToDevice(QStringLiteral("D"), ConnectType_Network, true, DevicePort_Log));
    // A serial/USB scan is started so that destruction may happen while an enumeration pass is
    // running.
    kit->startDeviceScan(ScanType_SerialUsb, 0); // an enumeration pass may still run
    QTRY_COMPARE(device.device()->connectionCount(), 1);
    QTRY_COMPARE(logPort.port()->connectionCount(), 1);
    // Deleting the kit must stop its connector threads and close both links.
    delete kit;
    // Every connector thread has stopped and its link is closed (reconnection was enabled).
    QTRY_COMPARE(device.device()->connectionCount(), 0);
    QTRY_COMPARE(logPort.port()->connectionCount(), 0);
    // A reconnection would come from a socket's own 5 s reconnect timer, started when its link
    // dropped (seen above), and with the kit gone no link is left to exchange a marker on: the
    // wait outlasts that timer.
    QTest::qWait(6000);
    QCOMPARE(device.device()->connectionCount(), 0);
}

void TestKit::addDeviceByAddress()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    zdsim::SimIdentity identity;
    // The serial number becomes the registry id. The vision flag shows up as "VXI SUPPORT" below.
    identity.serialNumber = "ADDED42";
    identity.vision = true;
    device.device()->setIdentity(identity);

    ZDDeviceKitPrivate kit;
    QSignalSpy updated(&kit, &ZDDeviceKitPrivate::deviceUpdated);
    // 0 means added. The device is announced once, under the serial number it reported.
    QCOMPARE(kit.addDevice(QStringLiteral("127.0.0.1"), QString::number(device.port())), 0);
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), QStringLiteral("ADDED42"));
    const ZDDeviceInfoMap info = kit.networkDeviceInfo(QStringLiteral("ADDED42"));
    QCOMPARE(info.value(QStringLiteral("ManuallyAddIPDevice")), QStringLiteral("1"));
    QCOMPARE(info.value(QStringLiteral("Ip Address")), QStringLiteral("127.0.0.1"));
    QCOMPARE(info.value(QStringLiteral("Tcp Port Number")), QString::number(device.port()));
    // A manually added entry carries "BaseState" 0.
    QCOMPARE(info.value(QStringLiteral("BaseState")), QStringLiteral("0"));
    QCOMPARE(info.value(QStringLiteral("VXI SUPPORT")), QStringLiteral("1"));
    QTRY_COMPARE(device.device()->connectionCount(), 0); // the identifying link is closed

    // A known address is refused without opening a link.
    device.device()->clearReceivedFrames();
    // -10 refuses an address that is already registered.
    QCOMPARE(kit.addDevice(QStringLiteral("127.0.0.1"), QString::number(device.port())), -10);
    QCOMPARE(device.device()->receivedFrames().size(), 0);

    // The entry connects like any network device until a scan forgets it.
    QVERIFY(kit.connectToDevice(QStringLiteral("ADDED42"), ConnectType_Network, false, DevicePort_Command));
    QVERIFY(kit.disconnectFromDeviceEx(QStringLiteral("ADDED42"), DevicePort_Command));
    // A scan without the broadcast bit forgets network entries, including those added by hand.
    kit.refreshDeviceScan(ScanType_SerialUsb);
    QVERIFY(!kit.hasNetworkDevice(QStringLiteral("ADDED42")));
    // Once forgotten, the address can be added again.
    QCOMPARE(kit.addDevice(QStringLiteral("127.0.0.1"), QString::number(device.port())), 0);
    QVERIFY(kit.hasNetworkDevice(QStringLiteral("ADDED42")));
    // Forgets the entry again, so the failures below are not -10 refusals of a known address.
    kit.refreshDeviceScan(ScanType_SerialUsb);

    // Nobody at the address, or nobody who says who they are.
    device.stop();
    // With nothing listening at the address, the add fails with -1.
    QCOMPARE(kit.addDevice(QStringLiteral("127.0.0.1"), QString::number(device.port())), -1);
    SimDeviceThread mute;
    QVERIFY(mute.start());
    zdsim::SimIdentity nobody;
    // This simulator accepts the link but stays silent when asked to identify itself, which also
    // gives -1.
    nobody.answersSystem = false;
    mute.device()->setIdentity(nobody);
    QCOMPARE(kit.addDevice(QStringLiteral("127.0.0.1"), QString::number(mute.port())), -1);
}

void TestKit::firmwarePreCheck_data()
{
    QTest::addColumn<bool>("asksForPackage");
    QTest::addColumn<int>("expected");
    QTest::newRow("plain file, device takes it") << false << 0;
    QTest::newRow("plain file, device wants a package") << true << 610;
}

void TestKit::firmwarePreCheck()
{
    QFETCH(bool, asksForPackage);
    QFETCH(int, expected);
    SimDeviceThread device;
    QVERIFY(device.start());
    // The simulator's IFPCHK setting makes it ask for a package, so the pre-check answers 610
    // instead of 0.
    if (asksForPackage)
        device.device()->setSetting(QStringLiteral("IFPCHK"), {"1", "", ""});
    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("FW");
    kit.OnBroadcastDeviceUpdated(id, loopbackInfo(device.port()));
    QVERIFY(kit.connectToDevice(id, ConnectType_Network, false, DevicePort_Command));
    // The pre-check runs over the connection just made and returns the code fetched for this row.
    QCOMPARE(kit.checkUpdateFirmwareInfo(id, QStringLiteral("firmware.bin")), expected);
    // Over TCP the buffer size is never asked for.
    for (const zdsim::CommandFrame &frame : device.device()->receivedFrames())
        QVERIFY(!frame.payload.contains("BUFQRY"));
    int block = 0, type = 0, step = 0, progress = 0;
    // A pre-check starts no download, so no update state is reported.
    QVERIFY(!kit.getUpdateFirmwareState(id, block, type, step, progress));
    QVERIFY(kit.disconnectFromDeviceEx(id, DevicePort_Command));
}

void TestKit::firmwareDownloadOverTheKit()
{
    // A simulator that plays the firmware loader and records events and protocol violations.
    zdsim::SimFirmwareLoaderServer device;
    QVERIFY(device.start());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    fwfix::BinFile bin;
    // A firmware file built with two entries, "boot" and "kern", of 1500 and 40000 random bytes.
    bin.entries = {{"boot", fwfix::randomBytes(1500, 2), 0, 0, 0, -1, -1},
                   {"kern", fwfix::randomBytes(40000, 1), 0, 0, 0, -1, -1}};
    const QString path = dir.filePath(QStringLiteral("firmware.bin"));
    QVERIFY(fwfix::writeFile(path, bin.build()));

    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("LOADER");
    // The loader's own info, with its loopback address and listening port added so the network
    // connect can reach it.
    ZDDeviceInfoMap info = device.deviceInfo();
    info.insert(QStringLiteral("Ip Address"), QStringLiteral("127.0.0.1"));
    info.insert(QStringLiteral("Tcp Port Number"), QString::number(device.port()));
    kit.OnBroadcastDeviceUpdated(id, info);
    QVERIFY(kit.connectToDevice(id, ConnectType_Network, false, DevicePort_Command));

    // The progress is read from another thread while the download runs in this one.
    std::atomic<bool> downloading{true};
    std::atomic<int> progressSeen{0};
    std::thread watcher([&] {
        while (downloading.load()) {
            int block = 0, type = 0, step = 0, progress = 0;
            if (kit.getUpdateFirmwareState(id, block, type, step, progress))
                ++progressSeen;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    uint error = 0;
    // Returns only when the download has ended, successfully or not.
    const bool ok = kit.updateFirmwareFile(id, path, 0, &error);
    downloading = false;
    watcher.join();
    // On failure, the message lists the loader's recorded violations.
    QVERIFY2(ok, qPrintable(device.loader().violations().join(QLatin1Char(','))));
    QVERIFY(progressSeen.load() > 0);
    const QStringList events = device.loader().events();
    QVERIFY(!events.isEmpty());
    // The download opens with the loader's upgrade marker and ends with its exit command.
    QCOMPARE(events.first(), QStringLiteral("~upGrade~"));
    QCOMPARE(events.last(), QStringLiteral("@Exit"));
    int block = 0, type = 0, step = 0, progress = 0;
    QVERIFY(!kit.getUpdateFirmwareState(id, block, type, step, progress)); // none runs any more
    QVERIFY(kit.disconnectFromDeviceEx(id, DevicePort_Command));
}

void TestKit::scanWithoutBroadcastForgetsNetworkDevices()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKitPrivate kit;
    QSignalSpy updated(&kit, &ZDDeviceKitPrivate::deviceUpdated);
    QSignalSpy ended(&kit, &ZDDeviceKitPrivate::serialPortDeviceEnumEnd);
    kit.setDelayEnumTime(19999); // the longest a pass honours; no enumeration thread yet: dropped
    kit.OnBroadcastDeviceUpdated(QStringLiteral("KEPT"), loopbackInfo(device.port()));
    kit.OnBroadcastDeviceUpdated(QStringLiteral("GONE"), loopbackInfo(device.port()));
    // KEPT gets an open command link and GONE does not. That is what the broadcast scan below
    // tells apart.
    QVERIFY(kit.connectToDevice(QStringLiteral("KEPT"), ConnectType_Network, false, DevicePort_Command));
    // Drops the two announcements made by registration, so only the scan's announcements are
    // counted.
    updated.clear();

    // A scan with the broadcast bit keeps the device with an open TCP connection and announces it.
    QVERIFY(kit.refreshDeviceScan(ScanType_All));
    QCOMPARE(kit.networkDeviceIds(), QStringList{QStringLiteral("KEPT")});
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), QStringLiteral("KEPT"));
    // The enumeration pass without the port library ends empty, and without the delay set before
    // its thread existed: that one was dropped.
    QVERIFY(ended.wait(zdtest::kHangBoundMs));
    QCOMPARE(updated.count(), 1);
    auto *enumeration = kit.findChild<ZDSerialPortDeviceEnum *>();
    QVERIFY(enumeration);
    // A delay of 0 shows the earlier setter never reached this thread.
    QCOMPARE(enumeration->delayEnumTime(), 0);

    // Without the broadcast bit every network device is forgotten, silently. (A pass that has not
    // quite finished takes no second request, so let it end first.)
    QTRY_VERIFY_WITH_TIMEOUT(!enumeration->isRunning(), zdtest::kHangBoundMs);
    updated.clear();
    QVERIFY(kit.startDeviceScan(ScanType_SerialUsb, 1000));
    // The entries are gone as soon as the scan call returns, before its pass ends.
    QVERIFY(kit.networkDeviceIds().isEmpty());
    QCOMPARE(updated.count(), 0);
    QVERIFY(ended.wait(zdtest::kHangBoundMs));
    // The connection itself stays.
    QByteArray reply;
    // Forgetting the entry does not close its link; it still answers under the same id.
    QCOMPARE(kit.sendBinaryMessage(QStringLiteral("KEPT"), query("QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(kit.disconnectFromDeviceEx(QStringLiteral("KEPT"), DevicePort_Command));
}

// Builds a QCoreApplication without a GUI and runs every slot of TestKit. The moc include is
// needed because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestKit)
#include "tst_kit.moc"
