// The kit's serial and USB enumeration over the real port library: COM-to-USB device paths,
// scans of simulated serial devices on pseudo-terminals and HID scanners on socket nodes of a
// fixture USB tree, stops, and arrival reports for scan-found devices.

#include "SimPtyDevice.h"
#include "SysfsFixture.h"
#include "TestSupport.h"
#include "tst_portlib_kit_support.h"

#include "connection/ZDDeviceConnector.h"
#include "kit/ZDDeviceKitPrivate.h"
#include "portlib/ZDComDevicePaths.h"
#include "portlib/ZDDataStreamLibrary.h"
#include "portlib/ZDSerialPortDeviceEnum.h"

#include "DevicePath.h"
#include "DevicePathCore.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <thread>
#include <vector>

using namespace portlibkit;

class TestPortLibKitScan : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void comDevicePathsOfAUsbDevice();
    void scanStops();
    void scanFindsSerialAndUsbDevices();
    void fifthAttemptKeepsItsSettings();
    void arrivalOfAUsbComPort();

private:
    QString comFolder() const { return lib().comFolder(); }
};

void TestPortLibKitScan::initTestCase()
{
    const QString error = useLibraryCopy();
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestPortLibKitScan::init()
{
    ZD_REQUIRE_TEMP_COM_DIR();
}

void TestPortLibKitScan::cleanupTestCase()
{
    useNoLibraryCopy();
}

void TestPortLibKitScan::comDevicePathsOfAUsbDevice()
{
    SysfsFixture sysfs;
    QVERIFY(sysfs.isValid());
    QTemporaryDir devRoot;
    QVERIFY(devRoot.isValid());
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(sysfs.root()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(devRoot.path()));
    // One composite USB device with a tty on each of its two interfaces.
    const QString usb = sysfs.addUsbDevice(QStringLiteral("1-3"),
                                           {{QStringLiteral("idVendor"), QStringLiteral("ffff")},
                                            {QStringLiteral("idProduct"), QStringLiteral("0031")},
                                            {QStringLiteral("serial"), QStringLiteral("SN-77")},
                                            {QStringLiteral("bNumInterfaces"), QStringLiteral(" 2")},
                                            {QStringLiteral("bDeviceClass"), QStringLiteral("00")}},
                                           2);
    // Each tty node stands for a pty (the listing takes present character devices only).
    QTemporaryDir ptyFolder;
    std::vector<std::unique_ptr<SimPtyDevice>> ptys;
    for (int i = 0; i < 2; ++i) {
        const QString name = QStringLiteral("ttyACM%1").arg(i);
        sysfs.addUsbTty(usb, i, name, QStringLiteral("cdc_acm"));
        ptys.push_back(std::make_unique<SimPtyDevice>(ptyFolder.path(), 90 + i));
        QVERIFY(ptys.back()->start());
        QVERIFY(QFile::link(ptys.back()->slavePath(), devRoot.filePath(name)));
    }
    QDir com(comFolder());
    // The second interface's port has the lower number: COM order decides, not interface order.
    QVERIFY(QFile::link(devRoot.filePath(QStringLiteral("ttyACM1")), com.filePath(QStringLiteral("COM41"))));
    QVERIFY(QFile::link(devRoot.filePath(QStringLiteral("ttyACM0")), com.filePath(QStringLiteral("COM42"))));
    SimPtyDevice pty(comFolder(), 43); // a port with no USB device behind it
    QVERIFY(pty.start());

    const QMap<QString, QString> paths = zdComDevicePaths();
    const QString devicePath = devpath::devicePathForSysfs(usb);
    QCOMPARE(devicePath, QStringLiteral("\\\\?\\usb#vid_ffff&pid_0031#sn-77#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"));
    QCOMPARE(paths.value(QStringLiteral("41")), devicePath);
    QCOMPARE(paths.value(QStringLiteral("42")),
             QStringLiteral("\\\\?\\usb#vid_ffff&pid_0031&mi_00#sn-77#{86e0d1e0-8089-11d0-9ce4-08003e301f73}"));
    QVERIFY(!paths.contains(QStringLiteral("43")));
    // The interface path leads back to its own tty, as an arrival report's text must.
    QCOMPARE(QString::fromStdString(devpath::core::nodeForDevicePath(paths.value(QStringLiteral("42")).toStdString())),
             devRoot.filePath(QStringLiteral("ttyACM0")));

    QFile::remove(com.filePath(QStringLiteral("COM41")));
    QFile::remove(com.filePath(QStringLiteral("COM42")));
    qunsetenv("ZD_SYSFS_ROOT");
    qunsetenv("ZD_DEV_ROOT");
}

void TestPortLibKitScan::scanStops()
{
    // A stop during the start delay, also one before the thread runs: no result at all. The
    // spy counts in the scan's own thread, which has ended.
    ZDSerialPortDeviceEnum delayed;
    QSignalSpy delayedEnd(&delayed, &ZDSerialPortDeviceEnum::deviceEnumEnd);
    // The longest delay a pass honours: a pass the stop did not end would run once the delay is
    // over and report.
    delayed.setDelayEnumTime(19999);
    delayed.start();
    delayed.stop();
    QVERIFY(delayed.wait(zdtest::kHangBoundMs));
    QCOMPARE(delayedEnd.count(), 0);

    // A stop without a start delay still ends with the signal and what was found. The result is
    // taken in this thread through a queued connection, as the kit takes it.
    ZDSerialPortDeviceEnum running;
    QVERIFY(runScan(running, true, zdtest::kHangBoundMs));
    QVERIFY(running.wait(zdtest::kHangBoundMs));

    // A stop while the USB pass identifies its first device: that device is in the result, the
    // next is never opened, and the COM pass identifies nothing.
    UsbFixture usb;
    QVERIFY(usb.isValid());
    SimUsbDevice *first = usb.addHidScanner(QStringLiteral("1-9"), "HIDS1", false, nullptr);
    SimUsbDevice *second = usb.addHidScanner(QStringLiteral("2-9"), "HIDS2", false, nullptr);
    QVERIFY(first && second);
    SimPtyDevice serial(comFolder(), 57);
    QVERIFY(serial.start());
    first->holdReplies(true);
    ZDSerialPortDeviceEnum usbPass;
    std::thread stopper([&] {
        first->waitReports(1, zdtest::kHangBoundMs);
        usbPass.stop();
        first->holdReplies(false);
    });
    const auto result = runScan(usbPass, false, zdtest::kHangBoundMs);
    stopper.join();
    QVERIFY(result);
    QCOMPARE(result->size(), 1);
    QVERIFY(result->firstKey().startsWith(QLatin1String("HIDS1:USB")));
    QVERIFY(!second->waitConnected(0));
    QVERIFY(!serial.received().contains("QRYSYS"));
    QVERIFY(usbPass.wait(zdtest::kHangBoundMs));
}

void TestPortLibKitScan::scanFindsSerialAndUsbDevices()
{
    UsbFixture usb;
    QVERIFY(usb.isValid());
    QString hidNode;
    SimUsbDevice *hid = usb.addHidScanner(QStringLiteral("1-4"), "HID1", false, &hidNode);
    QVERIFY(hid);
    QVERIFY(usb.addHidScanner(QStringLiteral("1-5"), "HID2", true, nullptr));

    struct Line { int com; uint32_t baud; const char *serial; int nakRounds; };
    // SER7E2 stands for a scanner set to 7 data bits and even parity: a pty shows neither, so it
    // refuses the identification rounds until the fifth, the one with those settings.
    const Line lines[] = {{51, 9600, "SER9600", 0}, {52, 38400, "SER38400", 0}, {53, 115200, "SER115200", 0},
                          {54, 19200, "SER7E2", 4}};
    std::vector<std::unique_ptr<SimPtyDevice>> devices;
    for (const Line &line : lines) {
        devices.push_back(std::make_unique<SimPtyDevice>(comFolder(), line.com));
        QVERIFY(devices.back()->start());
        devices.back()->setLine(line.baud, false);
        devices.back()->changeModel([&](zdsim::SimDeviceModel &model) {
            model.identity.serialNumber = line.serial;
            model.nakSystemRounds = line.nakRounds;
        });
    }
    // A USB device's virtual COM port that answers the detection but refuses identification.
    QTemporaryDir ptyFolder;
    SimPtyDevice acm(ptyFolder.path(), 1);
    QVERIFY(acm.start());
    acm.setLine(115200, false);
    acm.changeModel([](zdsim::SimDeviceModel &model) { model.nakAll = true; });
    QVERIFY(usb.addAcmPort(QStringLiteral("1-6"), comFolder(), 55, acm));

    ZDDeviceKitPrivate kit;
    QSignalSpy updated(&kit, &ZDDeviceKitPrivate::deviceUpdated);
    QSignalSpy ended(&kit, &ZDDeviceKitPrivate::serialPortDeviceEnumEnd);
    QVERIFY(kit.startDeviceScan(ScanType_SerialUsb, 0));
    QVERIFY(ended.wait(2 * zdtest::kHangBoundMs));
    QFile::remove(QDir(comFolder()).filePath(QStringLiteral("COM55")));
    QStringList serialIds, usbIds;
    for (const QList<QVariant> &args : qAsConst(updated)) {
        const QString id = args.at(0).toString();
        const auto info = args.at(1).value<ZDDeviceInfoMap>();
        const QString type = info.value(QStringLiteral("Device Type"));
        if (type == QLatin1String("USB Device")) {
            usbIds << id;
            QVERIFY(!info.contains(QStringLiteral("COM")));
            continue;
        }
        QCOMPARE(type, QStringLiteral("SerialPort Device"));
        serialIds << id;
        QCOMPARE(id, info.value(QStringLiteral("Serial Number")) + QStringLiteral(":COM") + info.value(QStringLiteral("COM")));
        QCOMPARE(info.value(QStringLiteral("COM Type")), QStringLiteral("0"));   // ptys: no kind known
    }
    // Announced in ascending order of the ids (text order), not in COM order; the virtual port
    // that refused identification is absent, after a single attempt.
    QCOMPARE(serialIds, QStringList({QStringLiteral("SER115200:COM53"), QStringLiteral("SER38400:COM52"),
                                     QStringLiteral("SER7E2:COM54"), QStringLiteral("SER9600:COM51")}));
    QCOMPARE(acm.received().count("QRYSYS"), 1);
    QCOMPARE(devices[3]->received().count("QRYSYS"), 5);
    // The USB devices take consecutive running numbers in listing order.
    QCOMPARE(usbIds.size(), 2);
    QVERIFY(usbIds[0].startsWith(QLatin1String("HID1:USB")));
    QVERIFY(usbIds[1].startsWith(QLatin1String("HID2:USB")));
    QCOMPARE(usbIds[1].mid(8).toInt(), usbIds[0].mid(8).toInt() + 1);

    // Found devices connect with the settings they answered with.
    QByteArray reply;
    QVERIFY(kit.connectToDevice(QStringLiteral("SER38400:COM52"), ConnectType_Scanned, false, DevicePort_Command));
    QCOMPARE(kit.sendBinaryMessage(QStringLiteral("SER38400:COM52"), query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.contains("SER38400"));
    QVERIFY(kit.connectToDevice(QStringLiteral("SER7E2:COM54"), ConnectType_Scanned, false, DevicePort_Command));
    QCOMPARE(kit.sendBinaryMessage(QStringLiteral("SER7E2:COM54"), query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.contains("SER7E2"));

    // A HID scanner, and its arrival report by the text the notification builds for its node.
    const QString hidId = usbIds[0];
    QVERIFY(kit.connectToDevice(hidId, ConnectType_Scanned, false, DevicePort_Command));
    QCOMPARE(kit.sendBinaryMessage(hidId, query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.contains("HID1"));
    hid->disconnectHost();
    QVERIFY(waitFor([&] { return !kit.isConnected(hidId); }, zdtest::kHangBoundMs));
    kit.dbtDeviceArrival(true, false, devpath::devicePathForSysfs(hidNode).toUpper());
    QVERIFY(waitFor([&] { return kit.isConnected(hidId); }, zdtest::kHangBoundMs));
    QCOMPARE(kit.sendBinaryMessage(hidId, query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.contains("HID1"));
}

void TestPortLibKitScan::fifthAttemptKeepsItsSettings()
{
    // A pty shows neither data bits nor parity; the device refuses four identification rounds,
    // so only the fifth attempt (7 data bits, even parity) identifies it, and the record keeps
    // the settings it answered with.
    SimPtyDevice device(comFolder(), 56);
    QVERIFY(device.start());
    device.changeModel([](zdsim::SimDeviceModel &model) { model.nakSystemRounds = 4; });
    ZDSerialPortDeviceEnum scan;
    const auto result = runScan(scan, false, zdtest::kHangBoundMs);
    QVERIFY(result);
    const DSDeviceSetting *found = result->value(QStringLiteral("SIM0001:COM56"), nullptr);
    QVERIFY(found && found->serialSetting);
    QCOMPARE(int(found->serialSetting->baudRate), 9600);
    QCOMPARE(int(found->serialSetting->dataBits), 7);
    QCOMPARE(int(found->serialSetting->parity), 2);
    QCOMPARE(device.received().count("QRYSYS"), 5);
    QVERIFY(scan.wait(zdtest::kHangBoundMs));
}

void TestPortLibKitScan::arrivalOfAUsbComPort()
{
    // A scanner on the virtual COM port of a USB device: its record carries the USB device's
    // path, so the notification's text for that device reaches its connection.
    UsbFixture usb;
    QVERIFY(usb.isValid());
    QTemporaryDir ptyFolder;
    SimPtyDevice acm(ptyFolder.path(), 1);
    QVERIFY(acm.start());
    acm.setLine(115200, false);
    QString usbDir;
    QVERIFY(usb.addAcmPort(QStringLiteral("3-1"), comFolder(), 58, acm, &usbDir));
    ZDDeviceKitPrivate kit;
    QSignalSpy updated(&kit, &ZDDeviceKitPrivate::deviceUpdated);
    QSignalSpy ended(&kit, &ZDDeviceKitPrivate::serialPortDeviceEnumEnd);
    QVERIFY(kit.startDeviceScan(ScanType_SerialUsb, 0));
    QVERIFY(ended.wait(zdtest::kHangBoundMs));
    const QString id = QStringLiteral("SIM0001:COM58");
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toString(), id);
    QCOMPARE(updated.at(0).at(1).value<ZDDeviceInfoMap>().value(QStringLiteral("COM Type")), QStringLiteral("1"));

    QVERIFY(kit.connectToDevice(id, ConnectType_Scanned, false, DevicePort_Command));
    acm.vanish();
    QVERIFY(waitFor([&] { return !kit.isConnected(id); }, zdtest::kHangBoundMs));
    QVERIFY(acm.comeBack());
    const QString node = usb.devRoot() + QStringLiteral("/ttyACM0");
    QVERIFY(QFile::remove(node) && QFile::link(acm.slavePath(), node));
    kit.dbtDeviceArrival(true, false, devpath::devicePathForSysfs(usbDir));
    QVERIFY(waitFor([&] { return kit.isConnected(id); }, zdtest::kHangBoundMs));
    QByteArray reply;
    QCOMPARE(kit.sendBinaryMessage(id, query("@QRYPSN"), reply, 3000, DevicePort_Command), 0);
    QVERIFY(reply.contains("SIM0001"));
    QVERIFY(kit.disconnectFromDeviceEx(id, DevicePort_Command));
    QFile::remove(QDir(comFolder()).filePath(QStringLiteral("COM58")));
}

QTEST_GUILESS_MAIN(TestPortLibKitScan)
#include "tst_portlib_kit_scan.moc"
