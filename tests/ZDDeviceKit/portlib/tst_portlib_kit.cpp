// The kit over the real port library: a copy of libZDDataStream.so with the test's own
// settings in a temporary folder, found there through the kit's folder setter. Simulated
// devices sit on pseudo-terminals linked in the fixture's COM folder, on HID and bulk socket
// nodes of a fixture USB tree, or on loopback TCP. The scans are in tst_portlib_kit_scan.

#include "PortLibraryFixture.h"
#include "SimDeviceThread.h"
#include "SimLoaderPty.h"
#include "tst_firmware_fixtures.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"
#include "tst_kit_fixtures.h"
#include "tst_portlib_kit_support.h"

#include "ZDDataStreamCodec.h"
#include "connection/ZDDeviceConnector.h"
#include "ZDUpgrade/ZDFirmwarePackageStore.h"
#include "kit/ZDDeviceKitPrivate.h"
#include "portlib/ZDDataStreamLibrary.h"
#include "portlib/ZDQueryDeviceInfo.h"
#include "portlib/ZDSerialPortAdaptor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using namespace zdkit;
using zdsim::SimDeviceThread;
using zdsim::SimPtyDevice;
using zdtest::serialSetting;
using namespace portlibkit;

class TestPortLibKit : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void libraryFromItsFolderOnly();
    void adaptorExchangesOverACom();
    void reopenUsesTheLastRecord_data();
    void reopenUsesTheLastRecord();
    void reopenLeavesAnotherProcessRegistration();
    void firmwareErrorsGainTwoHundred();
    void connectorOpensAndReopensAfterArrival();
    void closeEndsTheLoopsReopen();
    void deletedConnectorFreesItsPortAtOnce();
    void identificationQueries_data();
    void identificationQueries();
    void explicitSerialConnect();
    void manualNetworkDeviceThroughTheTcpClient();
    void consolePortList();
    void packageOverASerialPort();
    void kitLuaBesideThePortLibrary();
    void firmwareFileThroughThePortLibrary_data();
    void firmwareFileThroughThePortLibrary();

private:
    QString comFolder() const { return lib().comFolder(); }
};

void TestPortLibKit::initTestCase()
{
    const QString error = useLibraryCopy();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestPortLibKit::init()
{
    ZD_REQUIRE_TEMP_COM_DIR();
}

void TestPortLibKit::cleanupTestCase()
{
    useNoLibraryCopy();
}

void TestPortLibKit::libraryFromItsFolderOnly()
{
    // Decoys in the current folder and on the library search path are never mapped.
    QTemporaryDir decoys;
    QVERIFY(decoys.isValid());
    QFile decoy(decoys.filePath(QStringLiteral("libZDDataStream.so")));
    QVERIFY(decoy.open(QIODevice::WriteOnly));
    decoy.write("not a library");
    decoy.close();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(decoys.path());
    qputenv("LD_LIBRARY_PATH", QFile::encodeName(decoys.path()));
    ZDSerialPortAdaptor adaptor;
    QVERIFY(adaptor.libraryLoaded());
    const uint64_t full = lib().zdds_get_lib_version();
    QVERIFY(full != 0);
    QCOMPARE(ZDDataStreamLibrary::version(), uint(full & 0xFFFFFFFFu));
    QDir::setCurrent(previous);
    qunsetenv("LD_LIBRARY_PATH");
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(!mapped.contains(QFile::encodeName(decoy.fileName())));
    QVERIFY(mapped.contains(QFile::encodeName(lib().libraryPath())));
}

void TestPortLibKit::adaptorExchangesOverACom()
{
    SimPtyDevice device(comFolder(), 31);
    QVERIFY(device.start());
    device.setLine(38400, false);
    ZDSerialPortAdaptor adaptor;
    QCOMPARE(adaptor.adaptorType, int(IDataStreamReadWrite::Adaptor_PortLibrary));
    QCOMPARE(adaptor.frameSize, 512);
    QVERIFY(!adaptor.is_open());
    const strucSerialSetting settings = serialSetting(31, 38400);
    int err = -1;
    QVERIFY(adaptor.openCom(&settings, &err));
    QCOMPARE(err, 0);
    QVERIFY(adaptor.is_open());
    QVERIFY(adaptor.write(query("@QRYPSN")));
    const QByteArray reply = readReply(adaptor, zdtest::kHangBoundMs);
    QByteArray serial;
    QCOMPARE(ZDGetDataStreamResult(reply, QStringLiteral("QRYPSN"), serial, QString()), DataResult_ACK);
    QVERIFY(serial.contains("SIM0001"));

    // read_data takes the caller's buffer; clean drops the rest, what is buffered and what
    // arrives within its time-out, so every byte sent is accounted for before the last read.
    device.send("0123456789");
    QVERIFY(device.waitSent(zdtest::kHangBoundMs));
    quint8 buffer[4] = {};
    QCOMPARE(adaptor.read_data(buffer, 4, 1000), 4u);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), 4), QByteArray("0123"));
    QCOMPARE(adaptor.clean(2000), 6);
    QByteArray rest;
    QCOMPARE(adaptor.read_ex(rest, 100, uint(-2), nullptr), 0);

    QVERIFY(adaptor.close());
    QVERIFY(!adaptor.is_open());
    QVERIFY(adaptor.close());   // closing a closed port is harmless
    QVERIFY(!adaptor.write("x"));

    // A port that does not exist: false with the library's code.
    const strucSerialSetting missing = serialSetting(99);
    QVERIFY(!adaptor.openCom(&missing, &err));
    QCOMPARE(err, int(ZDDS_ERR_NOT_FOUND));
}

void TestPortLibKit::reopenUsesTheLastRecord_data()
{
    QTest::addColumn<bool>("usbLast");
    QTest::newRow("COM settings") << false;
    QTest::newRow("port record, no COM open before") << true;
}

void TestPortLibKit::reopenUsesTheLastRecord()
{
    QFETCH(bool, usbLast);
    SimPtyDevice device(comFolder(), 32);
    QVERIFY(device.start());
    ZDSerialPortAdaptor adaptor;
    int err = -1;
    if (usbLast) {
        const strucPortInfo record = comRecord(32);
        QVERIFY(adaptor.openUsb(&record, 3, &err));
    } else {
        const strucSerialSetting settings = serialSetting(32);
        QVERIFY(adaptor.openCom(&settings, &err));
    }
    device.vanish();
    QVERIFY(waitFor([&] { return !adaptor.is_open(); }, zdtest::kHangBoundMs));
    QVERIFY(!adaptor.reopen());         // gone: the port stays closed
    QVERIFY(!adaptor.is_open());
    QVERIFY(device.comeBack());
    QVERIFY(adaptor.reopen());
    QVERIFY(adaptor.is_open());
    // Raw bytes: a port opened by record keeps the tty's own rate, which the device need not share.
    device.send("back;\x03");
    QCOMPARE(readReply(adaptor, zdtest::kHangBoundMs), QByteArray("back;\x03"));
}

void TestPortLibKit::reopenLeavesAnotherProcessRegistration()
{
    SimPtyDevice device(comFolder(), 33);
    QVERIFY(device.start());
    const int before = registrations();
    QVERIFY(before >= 0);
    ZDSerialPortAdaptor adaptor;
    const strucSerialSetting settings = serialSetting(33);
    QVERIFY(adaptor.openCom(&settings, nullptr));
    QCOMPARE(registrations(), before + 1);
    adaptor.close();
    QCOMPARE(registrations(), before);

    // Another process takes the port; a reopen here fails and must not remove its entry.
    QProcess holder;
    holder.start(QStringLiteral(PORTLIB_HOLDER), {lib().libraryPath(), QStringLiteral("33")});
    QVERIFY(holder.waitForStarted(zdtest::kHangBoundMs));
    QVERIFY(holder.waitForReadyRead(zdtest::kHangBoundMs));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("open"));
    QCOMPARE(registrations(), before + 1);
    QVERIFY(!adaptor.reopen());
    QVERIFY(!adaptor.reopen());
    QCOMPARE(registrations(), before + 1);

    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(zdtest::kHangBoundMs));
    QCOMPARE(holder.exitCode(), 0);
    QCOMPARE(registrations(), before);
    QVERIFY(adaptor.reopen());
    QCOMPARE(registrations(), before + 1);
    adaptor.close();
}

void TestPortLibKit::firmwareErrorsGainTwoHundred()
{
    SimPtyDevice device(comFolder(), 34);
    QVERIFY(device.start());
    ZDSerialPortAdaptor adaptor;
    const strucSerialSetting settings = serialSetting(34);
    QVERIFY(adaptor.openCom(&settings, nullptr));
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.bin"));
    const QString present = dir.filePath(QStringLiteral("present.bin"));
    QVERIFY(fwfix::writeFile(present, fwfix::sampleBin()));
    // The port library reads the file before it looks at the port: a missing file is 15 on an
    // open port and on a closed one; an existing file on a closed port is the port's 3.
    for (const bool open : {true, false}) {
        if (!open)
            QVERIFY(adaptor.close());
        for (const int variant : {0, 1, 2}) {
            uint error = 7;
            QVERIFY(!adaptor.update_firmware(missing, nullptr, variant, &error));
            QCOMPARE(error, 215u);
            QVERIFY(!adaptor.update_firmware(missing, nullptr, variant, nullptr)); // nothing written through null
            if (!open) {
                QVERIFY(!adaptor.update_firmware(present, nullptr, variant, &error));
                QCOMPARE(error, 203u);
            }
        }
    }
    // Without a handle (no library) the download fails with the bare 200.
    ZDDataStreamLibrary::setFolderForTest(dir.path());
    ZDSerialPortAdaptor none;
    uint error = 0;
    QVERIFY(!none.libraryLoaded());
    QVERIFY(!none.update_firmware(missing, nullptr, 1, &error));
    QCOMPARE(error, 200u);
    QVERIFY(!none.openCom(&settings, nullptr));
    QVERIFY(none.close());
    QVERIFY(!none.is_open());
    QVERIFY(!none.reopen());
    QCOMPARE(none.clean(0), 0);
    ZDDataStreamLibrary::setFolderForTest(lib().folder());
}

void TestPortLibKit::connectorOpensAndReopensAfterArrival()
{
    SimPtyDevice device(comFolder(), 35);
    QVERIFY(device.start());
    device.setLine(115200, false);
    ZDDeviceConnector connector;
    const strucSerialSetting settings = serialSetting(35, 115200);
    QVERIFY(connector.openDevice(&settings, nullptr));
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(query("@QRYSYS"), reply, 3000), 0);
    QVERIFY(reply.contains("SimScanner"));
    // Opening again on the same connector reuses its transport.
    IDataStreamReadWrite *transport = connector.transport();
    QVERIFY(connector.openDevice(&settings, nullptr));
    QCOMPARE(connector.transport(), transport);

    // The device goes and comes back; after the arrival report the loop reopens the port.
    device.vanish();
    QVERIFY(waitFor([&] { return !transport->is_open(); }, zdtest::kHangBoundMs));
    QVERIFY(device.comeBack());
    // A reopen would come from the connector's own loop, not from a request, and a send on the
    // closed port could itself be taken as a reason to reopen: a bounded wait. It bounds the
    // loop's reopen spacing (2 s) plus its longest sleep (2 s), both begun before the port came back.
    QTest::qWait(4500);
    QVERIFY(!transport->is_open()); // no arrival report yet: no reopen
    connector.dbtDeviceArrival(true, false, QString());
    QVERIFY(waitFor([&] { return transport->is_open(); }, zdtest::kHangBoundMs));
    QCOMPARE(connector.sendBinaryMessage(query("@QRYSYS"), reply, 3000), 0);
    connector.closeDevice();

    // A connector that drives another kind of transport does not open a port.
    SimDeviceThread network;
    QVERIFY(network.start());
    ZDDeviceConnector tcp;
    QVERIFY(tcp.connectToDevice(QStringLiteral("127.0.0.1"), network.port(), false));
    QVERIFY(!tcp.openDevice(&settings, nullptr));
    const strucPortInfo record = comRecord(35);
    QVERIFY(!tcp.openDevice(&record, 3, nullptr));
}

// A close while the connector's loop reopens a port whose device keeps it waiting (a HidPosMi
// scanner that does not answer the enable feature) ends that open at once: the close does not
// wait it out, and nothing stays open or registered.
void TestPortLibKit::closeEndsTheLoopsReopen()
{
    // The answer's own limit lasts twice the hang bound: only the close ends the wait within.
    const zdtest::ScopedEnvironment limit("ZD_FEATURE_WAIT_MS", QByteArray::number(2 * zdtest::kHangBoundMs));
    UsbFixture usb;
    QVERIFY(usb.isValid());
    SimUsbDevice *scanner = usb.addHidScanner(QStringLiteral("1-6"), "SNREOPEN", true, nullptr);
    QVERIFY(scanner);
    strucPortInfo record{};
    const QString path = QString::asprintf("\\\\?\\hid#vid_%04x&pid_0122&mi_01#snreopen#"
                                           "{4d1e55b2-f16f-11cf-88cb-001111000030}", unsigned(ZDDS_MAKER_VID));
    zddsSetPackedText(record.path, sizeof record.path, path.toStdU16String());
    record.portKind = HidPosMi;
    const int before = registrations();
    ZDDeviceConnector connector;
    QVERIFY(connector.openDevice(&record, 3, nullptr));
    IDataStreamReadWrite *transport = connector.transport();

    // The scanner goes and comes back silent; after the arrival report the loop reopens.
    scanner->disconnectHost();
    QVERIFY(waitFor([&] { return !transport->is_open(); }, zdtest::kHangBoundMs));
    scanner->setSilentFeature(true);
    const int features = scanner->features().size();
    connector.dbtDeviceArrival(true, false, QString());
    QVERIFY(scanner->waitFeatures(features + 1, zdtest::kHangBoundMs));

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        connector.closeDevice();
        closed = true;
    });
    const bool ended = waitFor([&] { return closed.load(); }, zdtest::kHangBoundMs);
    if (!ended)
        scanner->disconnectHost();      // ends the wait, so that the close can end
    closer.join();
    QVERIFY2(ended, "the close waited for the reopen");
    QVERIFY(!transport->is_open());
    QCOMPARE(registrations(), before);
    QVERIFY(scanner->waitHostGone(zdtest::kHangBoundMs));
}

void TestPortLibKit::deletedConnectorFreesItsPortAtOnce()
{
    // The enumeration opens the same COM port again right after the previous attempt.
    SimPtyDevice device(comFolder(), 36);
    QVERIFY(device.start());
    const strucSerialSetting settings = serialSetting(36);
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto connector = std::make_unique<ZDDeviceConnector>();
        QVERIFY(connector->openDevice(&settings, nullptr));
        // The next attempt opens the port right after: the deletion freed it.
        connector.reset();
    }
    ZDDeviceConnector last;
    int err = -1;
    QVERIFY(last.openDevice(&settings, &err));
}

void TestPortLibKit::identificationQueries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("identified");
    QTest::addColumn<QStringList>("expected"); // key=value
    QTest::addColumn<QStringList>("absent");
    const QString system = QStringLiteral("Product Name:SimScanner X1\r\nSerial Number:SIM0001\r\nFirmware Version:1.0.0");
    QTest::newRow("scanner") << "plain" << true
                             << QStringList({"BaseState=0", "AllInfos=" + system, "Product Name=SimScanner X1",
                                             "Serial Number=SIM0001", "PRNQRY=SIMPRN"})
                             << QStringList({"VXI SUPPORT", "rfid", "NETLPA"});
    QTest::newRow("scanner in a base") << "base" << true << QStringList({"BaseState=2", "Product Name=SimScanner X1"})
                                       << QStringList();
    QTest::newRow("base alone") << "base only" << true
                                << QStringList({"BaseState=1", "Product Name=SimBase B1", "Serial Number=SIMB0001",
                                                "Firmware Version=2.0.0"})
                                << QStringList();
    QTest::newRow("network, vision, RFID") << "network" << true
                                           << QStringList({"NETLPA=127.0.0.1", "NETSMK=255.0.0.0", "VXI SUPPORT=1", "rfid=1"})
                                           << QStringList();
    QTest::newRow("one network value refused") << "network nak" << true << QStringList({"BaseState=0"})
                                               << QStringList({"NETDEN", "NETLPA", "NETSMK", "NETGIP"});
    QTest::newRow("refuses everything") << "nak" << false << QStringList() << QStringList();
    QTest::newRow("garbage") << "garbage" << false << QStringList() << QStringList();
    QTest::newRow("silent") << "silent" << false << QStringList() << QStringList();
}

void TestPortLibKit::identificationQueries()
{
    QFETCH(QString, kind);
    QFETCH(bool, identified);
    QFETCH(QStringList, expected);
    QFETCH(QStringList, absent);
    SimPtyDevice device(comFolder(), 38);
    QVERIFY(device.start());
    device.changeModel([&](zdsim::SimDeviceModel &model) {
        zdsim::SimIdentity &id = model.identity;
        id.hasBase = kind.startsWith(QLatin1String("base"));
        id.answersSystem = kind != QLatin1String("base only");
        id.hasNetwork = kind.startsWith(QLatin1String("network"));
        id.netNakOne = kind == QLatin1String("network nak");
        id.vision = id.rfid = kind == QLatin1String("network");
        model.nakAll = kind == QLatin1String("nak");
    });
    if (kind == QLatin1String("silent") || kind == QLatin1String("garbage"))
        device.setAnswering(false);
    ZDDeviceConnector connector;
    const strucSerialSetting settings = serialSetting(38);
    QVERIFY(connector.openDevice(&settings, nullptr));
    connector.setTimeOut_7E01(300);
    std::atomic<bool> stop{false};
    std::thread noise;
    if (kind == QLatin1String("garbage")) {
        // Every question is answered with bytes that hold no frame.
        noise = std::thread([&] {
            int seen = 0;
            while (!stop) {
                const int now = device.received().size();
                if (now > seen) {
                    seen = now;
                    device.send(QByteArray("\x7e\x02zz;\x05" "garbage", 13));
                }
                QThread::msleep(5);
            }
        });
    }
    ZDDeviceInfoMap info;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(ZDQueryDeviceInfo(&connector, &info), identified);
    stop = true;
    if (noise.joinable())
        noise.join();
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    for (const QString &pair : expected) {
        const int eq = pair.indexOf(QLatin1Char('='));
        QCOMPARE(info.value(pair.left(eq)), pair.mid(eq + 1));
    }
    for (const QString &key : absent)
        QVERIFY2(!info.contains(key), qPrintable(key));
    QVERIFY(!ZDQueryDeviceInfo(nullptr, &info));
}

void TestPortLibKit::explicitSerialConnect()
{
    SimPtyDevice device(comFolder(), 37);
    QVERIFY(device.start());
    device.setLine(19200, false);
    ZDDeviceKitPrivate kit;
    QSignalSpy changed(&kit, &ZDDeviceKitPrivate::deviceConnectChanged);
    const QString id = QStringLiteral("SIM0001:COM37");
    QVERIFY(!kit.connectToDevice(id, ushort(38), 19200u, uchar(8), uchar(0), uchar(0))); // no such port
    QVERIFY(kit.connectToDevice(id, ushort(37), 19200u, uchar(8), uchar(0), uchar(0)));
    QVERIFY(kit.isConnected(id));
    QByteArray reply;
    QCOMPARE(kit.sendBinaryMessage(id, query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.contains("SIM0001"));
    QVERIFY(kit.disconnectFromDeviceEx(id, DevicePort_Command));
    QVERIFY(!kit.isConnected(id));
    // The port is free again at once.
    QVERIFY(kit.connectToDevice(id, ushort(37), 19200u, uchar(8), uchar(0), uchar(0)));
    QVERIFY(changed.count() >= 2);
}

void TestPortLibKit::manualNetworkDeviceThroughTheTcpClient()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("MANUAL");
    kit.OnBroadcastDeviceUpdated(id, kittest::loopbackInfo(device.port()));
    QVERIFY(kit.connectToDevice(id, ConnectType_Manual, false, DevicePort_Command));
    QVERIFY(kit.networkDeviceHasPortRecord(id));
    QByteArray reply;
    QCOMPARE(kit.sendBinaryMessage(id, query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.contains("SIM0001"));
    QVERIFY(kit.disconnectFromDeviceEx(id, DevicePort_Command));
}

void TestPortLibKit::consolePortList()
{
    UsbFixture usb;
    QVERIFY(usb.isValid());
    QVERIFY(usb.addHidScanner(QStringLiteral("1-7"), "HIDC", false, nullptr));
    SimUsbDevice *pipe = usb.addBulkDevice(QStringLiteral("1-8"), 9);
    QVERIFY(pipe);
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKitPrivate kit;
    auto add = [&](const QString &id, const QString &address, const QString &product) {
        ZDDeviceInfoMap info = kittest::loopbackInfo(device.port(), -1, id);
        info.insert(QStringLiteral("Ip Address"), address);
        info.insert(QStringLiteral("Product Name"), product);
        kit.OnBroadcastDeviceUpdated(id, info);
    };
    // Registry order (by id) differs from address order.
    add(QStringLiteral("A1"), QStringLiteral("192.168.1.2"), QStringLiteral("P1"));
    add(QStringLiteral("B2"), QStringLiteral("127.0.0.1"), QStringLiteral("P2"));
    add(QStringLiteral("C3"), QStringLiteral("10.0.0.9"), QStringLiteral("P3"));
    add(QStringLiteral("D4"), QStringLiteral("fe80::1"), QStringLiteral("P4"));
    add(QStringLiteral("E5"), QStringLiteral("not an address"), QStringLiteral("P5"));

    QList<QString> keys{QStringLiteral("left over")};
    const int count = kit.enumDevicesUsbAndNet(keys);
    QCOMPARE(count, keys.size());
    QStringList network;
    for (const QString &key : keys) {
        // USB keys name their kind and their index in the whole listing, and come first.
        if (key.startsWith(QLatin1String("DataPipe ")) || key.startsWith(QLatin1String("HidPos ")))
            QVERIFY2(network.isEmpty(), qPrintable(key));
        else
            network << key;
    }
    QCOMPARE(network, QStringList({QStringLiteral("10.0.0.9_P3(C3)"), QStringLiteral("127.0.0.1_P2(B2)"),
                                   QStringLiteral("192.168.1.2_P1(A1)")}));

    QSignalSpy changed(&kit, &ZDDeviceKitPrivate::deviceConnectChanged);
    QVERIFY(kit.connectToDevice_Cmd(QStringLiteral("CONSOLE"), QStringLiteral("127.0.0.1_P2(B2)")));
    QCOMPARE(changed.count(), 1);
    QByteArray reply;
    QCOMPARE(kit.sendBinaryMessage(QStringLiteral("CONSOLE"), query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(!kit.connectToDevice_Cmd(QStringLiteral("X"), QStringLiteral("no such key")));
    // A key of an earlier listing is refused once the device left the list.
    ZDDeviceKitPrivate other;
    QVERIFY(!other.connectToDevice_Cmd(QStringLiteral("X"), QStringLiteral("127.0.0.1_P2(B2)")));
    QVERIFY(kit.disconnectFromDeviceEx(QStringLiteral("CONSOLE"), DevicePort_Command));
    kit.OnBroadcastDeviceUpdated(QStringLiteral("B2"), ZDDeviceInfoMap()); // its address is gone
    kit.enumDevicesUsbAndNet(keys);
    QVERIFY(!keys.contains(QStringLiteral("127.0.0.1_P2(B2)")));
    QVERIFY(!kit.connectToDevice_Cmd(QStringLiteral("CONSOLE"), QStringLiteral("127.0.0.1_P2(B2)")));

    // The USB keys: kind and index among all records of the listing (the port library lists
    // bulk devices before HID ones); each opens its own device.
    QCOMPARE(keys.mid(0, 2), QStringList({QStringLiteral("DataPipe 0"), QStringLiteral("HidPos 1")}));
    QVERIFY(kit.connectToDevice_Cmd(QStringLiteral("CONSOLE"), QStringLiteral("HidPos 1")));
    QCOMPARE(kit.sendBinaryMessage(QStringLiteral("CONSOLE"), query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.contains("HIDC"));
    QVERIFY(kit.connectToDevice_Cmd(QStringLiteral("PIPE"), QStringLiteral("DataPipe 0")));
    QVERIFY(pipe->waitConnected(zdtest::kHangBoundMs));
    QVERIFY(kit.disconnectFromDeviceEx(QStringLiteral("PIPE"), DevicePort_Command));
    QVERIFY(kit.disconnectFromDeviceEx(QStringLiteral("CONSOLE"), DevicePort_Command));
}

void TestPortLibKit::packageOverASerialPort()
{
    // The kit's own engine installs a package's firmware over the serial transport, in blocks of
    // the size the device reported to "BUFQRY".
    zdsim::SimLoaderPty device(comFolder(), 60);
    QVERIFY(device.start());
    device.loader().setProgramming(10, 2);
    device.loader().changeModel([](zdsim::SimDeviceModel &model) {
        model.settings.insert(QStringLiteral("IFPCHK"), {"1", "", ""});
        model.settings.insert(QStringLiteral("BUFQRY"), {"2048", "", ""});
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("serial.ifp"));
    fwfix::BinFile bin;
    bin.entries = {{"boot", fwfix::randomBytes(6000, 51)}, {"kern", fwfix::randomBytes(9000, 52)}};
    QVERIFY(fwfix::writeZip(path, {{"upgrade.lua", "function CheckUpGrade(q, b, i, c) if i == '1' then return 0 end return 640 end"},
                                   {"cfg.json", "{\"s\":1}"}, {"firmware.bin", bin.build()}}));

    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("LOADER:COM60");
    QVERIFY(kit.connectToDevice(id, ushort(60), 9600u, uchar(8), uchar(0), uchar(0)));
    QCOMPARE(kit.checkUpdateFirmwareInfo(id, path), 0);
    device.loader().clear();
    bool sawProgress = false;
    QVERIFY(downloadWhilePolling(kit, id, path, 0, nullptr, &sawProgress));
    QVERIFY(sawProgress);
    const auto blocks = device.loader().blocks();
    QCOMPARE(blocks.size(), 2);
    for (const auto &b : blocks)
        QCOMPARE(b.frameSize, quint32(2048));
    QCOMPARE(device.loader().violations(), QStringList());
    ZDFirmwarePackageStore::instance().discard(path);
}

void TestPortLibKit::kitLuaBesideThePortLibrary()
{
    // The port library in this process links Lua 5.4; a package's check still runs in the kit's
    // Lua 5.1 with lua-cjson, each library reaching its own symbols.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY2(maps.readAll().contains("liblua5.4"), "the port library did not bring Lua 5.4");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lua.ifp"));
    const QByteArray script = "local cjson = require('cjson')\n"
                              "function CheckUpGrade(q, b, i, c)\n"
                              "  if _VERSION ~= 'Lua 5.1' then return 701 end\n"
                              "  if cjson.decode(c).v ~= 3 then return 702 end\n"
                              "  return 0\n"
                              "end\n";
    QVERIFY(fwfix::writeZip(path, {{"upgrade.lua", script}, {"cfg.json", "{\"v\":3}"}, {"firmware.bin", fwfix::sampleBin()}}));
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    QCOMPARE(store.checkPackage(path, "QRYSYS", "", ""), 0);
    store.discard(path);
}

void TestPortLibKit::firmwareFileThroughThePortLibrary_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("variant");
    QTest::addColumn<QList<QByteArray>>("sent");   // each block's bytes, in order
    // A .bin sends its boot and kernel blocks; a .pak never its boot block.
    QTest::newRow(".bin, plain") << "fw.bin" << 0
                                 << QList<QByteArray>{fwfix::randomBytes(3000, 1), fwfix::randomBytes(5000, 2)};
    QTest::newRow(".pak, with the identity check") << "fw.pak" << 1
                                                   << QList<QByteArray>{fwfix::randomBytes(3400, 7),
                                                                        fwfix::randomBytes(900, 8)};
}

void TestPortLibKit::firmwareFileThroughThePortLibrary()
{
    QFETCH(QString, name);
    QFETCH(int, variant);
    QFETCH(QList<QByteArray>, sent);
    zdsim::SimLoaderPty device(comFolder(), 61);
    // The identity check takes a .pak only from a device whose product answer names its hardware.
    device.loader().changeModel([](zdsim::SimDeviceModel &model) { model.identity.printerQuery = "PAK-HW-1"; });
    QVERIFY(device.start());
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    QVERIFY(fwfix::writeFile(path, name.endsWith(QLatin1String(".pak")) ? fwfix::samplePak() : fwfix::sampleBin()));
    ZDDeviceKitPrivate kit;
    const QString id = QStringLiteral("LOADER:COM61");
    QVERIFY(kit.connectToDevice(id, ushort(61), 9600u, uchar(8), uchar(0), uchar(0)));

    // A file that is not there: the port library's code + 200, and the loader hears nothing.
    uint error = 0;
    QVERIFY(!kit.updateFirmwareFile(id, dir.filePath(QStringLiteral("missing.bin")), variant, &error));
    QCOMPARE(error, 215u);
    QVERIFY(device.loader().blocks().isEmpty());

    device.loader().clear();
    error = 0;
    bool sawProgress = false;
    QVERIFY2(downloadWhilePolling(kit, id, path, variant, &error, &sawProgress), qPrintable(QString::number(error)));
    QCOMPARE(error, 0u);
    QVERIFY(sawProgress);
    // The download really ran: the loader took every block whole and programmed it.
    const auto blocks = device.loader().blocks();
    QCOMPARE(blocks.size(), sent.size());
    for (int i = 0; i < blocks.size(); ++i) {
        QCOMPARE(blocks[i].data, sent[i]);
        QVERIFY(blocks[i].programmed);
    }
    QCOMPARE(device.loader().violations(), QStringList());
}

QTEST_GUILESS_MAIN(TestPortLibKit)
#include "tst_portlib_kit.moc"
