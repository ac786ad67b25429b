// Device interface paths built from small sysfs fixture trees.
#include "DevicePath.h"
#include "DevicePathCore.h"
#include "SysfsFixture.h"

#include <QtTest>

using Attributes = QMap<QString, QString>;

// Builds small USB device trees with SysfsFixture under a root set in ZD_SYSFS_ROOT and checks the
// device interface paths devpath derives from them. Each path reads \\?\bus#ids#instance#class:
// the ids carry mi_NN only for an interface of a composite device, and the instance is the cleaned
// serial or else the port name. Further tests move kernel paths under the fixture root, expect an
// empty path for folders without valid ids, and map a path back to its hidraw or USB device node
// under ZD_DEV_ROOT. init runs before each test, so every test gets a new fixture.
class TstDevPath : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void paths_data();
    void paths();
    void sysfsRootFromEnvironment();
    void deviceWithoutIds();
    void nodeOfDevicePath_data();
    void nodeOfDevicePath();

private:
    QScopedPointer<SysfsFixture> m_sysfs;
};

void TstDevPath::init()
{
    // Resetting the scoped pointer deletes the previous test's fixture before the new one takes
    // its place.
    m_sysfs.reset(new SysfsFixture);
    QVERIFY(m_sysfs->isValid());
    // The root is read at each devpath call, so setting it here points every call in the test at
    // this fixture.
    qputenv("ZD_SYSFS_ROOT", m_sysfs->root().toUtf8());
}

// Which folder of the device the path is asked for.
enum Target { DeviceFolder, Interface0, Interface1, Hidraw1, HidrawClassLink };
// Registers Target so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Target)

void TstDevPath::paths_data()
{
    QTest::addColumn<Attributes>("attributes");
    QTest::addColumn<int>("interfaces");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("expected");

    const Attributes composite{{"idVendor", "0483"}, {"idProduct", "5740"}, {"serial", "AB12CD"},
                               {"bNumInterfaces", " 2"}, {"bDeviceClass", "00"}};
    // Each expected path ends in one of these class ids: HID for hidraw folders, bulk for
    // interface folders, USB device for the device folder itself.
    const QString hidClass = QString::fromLatin1(devpath::kHidClassId);
    const QString bulkClass = QString::fromLatin1(devpath::kBulkClassId);
    const QString usbClass = QString::fromLatin1(devpath::kUsbDeviceClassId);

    QTest::newRow("device of a composite device: no interface part")
        << composite << 2 << DeviceFolder << "\\\\?\\usb#vid_0483&pid_5740#ab12cd#" + usbClass;
    QTest::newRow("hidraw on interface 1 of a composite device")
        << composite << 2 << Hidraw1 << "\\\\?\\hid#vid_0483&pid_5740&mi_01#ab12cd#" + hidClass;
    QTest::newRow("hidraw reached through class/hidraw")
        << composite << 2 << HidrawClassLink << "\\\\?\\hid#vid_0483&pid_5740&mi_01#ab12cd#" + hidClass;
    QTest::newRow("bulk interface 0 of a composite device")
        << composite << 2 << Interface0 << "\\\\?\\usb#vid_0483&pid_5740&mi_00#ab12cd#" + bulkClass;

    // Device classes 00 and EF count as composite and get mi_NN; classes 02 and FF below count as
    // one function even with several interfaces, so they get no interface part.
    Attributes misc = composite;
    misc["bDeviceClass"] = "ef";
    QTest::newRow("class 0xEF is composite")
        << misc << 2 << Interface1 << "\\\\?\\usb#vid_0483&pid_5740&mi_01#ab12cd#" + bulkClass;

    Attributes cdc = composite;
    cdc["bDeviceClass"] = "02";
    QTest::newRow("class 0x02 with two interfaces is one function")
        << cdc << 2 << Hidraw1 << "\\\\?\\hid#vid_0483&pid_5740#ab12cd#" + hidClass;
    Attributes vendor = composite;
    vendor["bDeviceClass"] = "ff";
    vendor["bNumInterfaces"] = " 3";
    QTest::newRow("class 0xFF with three interfaces is one function")
        << vendor << 3 << Interface1 << "\\\\?\\usb#vid_0483&pid_5740#ab12cd#" + bulkClass;

    Attributes single = composite;
    single["bNumInterfaces"] = " 1";
    QTest::newRow("one interface: no interface part")
        << single << 1 << Interface0 << "\\\\?\\usb#vid_0483&pid_5740#ab12cd#" + bulkClass;

    // Worked case: the ids 1EAB and 0C10 become 1eab and 0c10, and in the serial '#', '&', '\', '
    // ', '/' and ':' each become '_' while '.', '_' and '-' stay, giving ab_1_2_3_x_y_z.q_-.
    Attributes upper = composite;
    upper["idVendor"] = "1EAB";
    upper["idProduct"] = "0C10";
    upper["serial"] = "Ab#1&2\\3 x/y:Z.q_-";
    QTest::newRow("serial and ids lower case, unsafe characters replaced")
        << upper << 2 << DeviceFolder << "\\\\?\\usb#vid_1eab&pid_0c10#ab_1_2_3_x_y_z.q_-#" + usbClass;

    // 100 'S' characters come out as 64 's': lowered, then cut.
    Attributes longSerial = composite;
    longSerial["serial"] = QString(100, QLatin1Char('S'));
    QTest::newRow("serial cut to 64 characters")
        << longSerial << 2 << DeviceFolder << "\\\\?\\usb#vid_0483&pid_5740#" + QString(64, QLatin1Char('s')) + "#" + usbClass;

    // Without a serial the instance part is the device's port folder name, here 1-1.2.
    Attributes noSerial = composite;
    noSerial.remove("serial");
    QTest::newRow("no serial: the port name")
        << noSerial << 2 << Hidraw1 << "\\\\?\\hid#vid_0483&pid_5740&mi_01#1-1.2#" + hidClass;
}

void TstDevPath::paths()
{
    QFETCH(Attributes, attributes);
    QFETCH(int, interfaces);
    QFETCH(Target, target);
    QFETCH(QString, expected);

    const QString device = m_sysfs->addUsbDevice(QStringLiteral("1-1.2"), attributes, interfaces);
    QString folder = device;
    switch (target) {
    case DeviceFolder:
        break;
    case Interface0:
        folder = SysfsFixture::interfaceFolder(device, 0);
        break;
    case Interface1:
        folder = SysfsFixture::interfaceFolder(device, 1);
        break;
    case Hidraw1:
        folder = m_sysfs->addHidraw(device, 1, QStringLiteral("hidraw3"));
        break;
    case HidrawClassLink:
        m_sysfs->addHidraw(device, 1, QStringLiteral("hidraw3"));
        // The class link must lead to the same interface as the hidraw folder itself and so give
        // the same path as Hidraw1.
        folder = m_sysfs->root() + QStringLiteral("/class/hidraw/hidraw3");
        break;
    }
    const QString path = devpath::devicePathForSysfs(folder);
    QCOMPARE(path, expected);
    QVERIFY(!path.mid(4).section(QLatin1Char('#'), 2, 2).contains(QLatin1Char('&')));
}

void TstDevPath::sysfsRootFromEnvironment()
{
    const QString device = m_sysfs->addUsbDevice(QStringLiteral("2-1"), {{"idVendor", "0483"}, {"idProduct", "5740"}, {"bNumInterfaces", " 1"}}, 1);
    // udev reports kernel paths; they are moved under the root read at this very call.
    const QString kernelPath = QStringLiteral("/sys") + device.mid(m_sysfs->root().size());
    QCOMPARE(devpath::toSysfsPath(kernelPath), device);
    QCOMPARE(devpath::devicePathForSysfs(devpath::toSysfsPath(kernelPath)),
             QStringLiteral("\\\\?\\usb#vid_0483&pid_5740#2-1#") + QLatin1String(devpath::kUsbDeviceClassId));

    // With an empty ZD_SYSFS_ROOT the default /sys is used, and a kernel path comes back
    // unchanged.
    qputenv("ZD_SYSFS_ROOT", "");
    QCOMPARE(devpath::sysfsRoot(), QStringLiteral("/sys"));
    QCOMPARE(devpath::toSysfsPath(kernelPath), kernelPath);
}

void TstDevPath::deviceWithoutIds()
{
    // "zz" is not a hex id, so no path can be built.
    const QString device = m_sysfs->addUsbDevice(QStringLiteral("3-1"), {{"idVendor", "zz"}, {"idProduct", "5740"}, {"bNumInterfaces", " 1"}}, 1);
    QVERIFY(devpath::devicePathForSysfs(device).isEmpty());
    QVERIFY(devpath::devicePathForSysfs(m_sysfs->root() + QStringLiteral("/devices/none")).isEmpty());
    // A folder outside any USB device (the root controller's parent) has no path.
    QVERIFY(devpath::devicePathForSysfs(m_sysfs->root() + QStringLiteral("/devices/pci0000:00")).isEmpty());
}

// From a device path back to its node under ZD_DEV_ROOT: hidraw for HID paths, the USB device
// node for bulk and device paths, nothing for a device that is gone.
void TstDevPath::nodeOfDevicePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("node");
    // %1 is the interface number, filled in as 01 or 00.
    const QString ids = QStringLiteral("vid_0483&pid_5740&mi_%1#ab12cd#");
    QTest::newRow("hid interface 1") << QStringLiteral("\\\\?\\hid#") + ids.arg("01") + devpath::kHidClassId
                                     << "/fixture-dev/hidraw3";
    // The whole path in upper case still finds the node: the match ignores case.
    QTest::newRow("upper case") << (QStringLiteral("\\\\?\\hid#") + ids.arg("01") + devpath::kHidClassId).toUpper()
                                << "/fixture-dev/hidraw3";
    // busnum 1 and devnum 17 give bus/usb/001/017, each number padded to three digits.
    QTest::newRow("bulk interface 0") << QStringLiteral("\\\\?\\usb#") + ids.arg("00") + devpath::kBulkClassId
                                      << "/fixture-dev/bus/usb/001/017";
    QTest::newRow("usb device") << QStringLiteral("\\\\?\\usb#vid_0483&pid_5740#ab12cd#") + devpath::kUsbDeviceClassId
                                << "/fixture-dev/bus/usb/001/017";
    // A serial that differs from the device's finds no device, so no node.
    QTest::newRow("other serial") << QStringLiteral("\\\\?\\hid#vid_0483&pid_5740&mi_01#zz#") + devpath::kHidClassId
                                  << "";
    // Interface 0 has no hidraw, so a HID path for it finds nothing.
    QTest::newRow("hid path of a bulk interface") << QStringLiteral("\\\\?\\hid#") + ids.arg("00") + devpath::kHidClassId
                                                  << "";
}

void TstDevPath::nodeOfDevicePath()
{
    QFETCH(QString, path);
    QFETCH(QString, node);
    const QString dir = m_sysfs->addUsbDevice(QStringLiteral("1-1.2"),
        {{"idVendor", "0483"}, {"idProduct", "5740"}, {"serial", "AB12CD"}, {"bNumInterfaces", " 2"},
         {"bDeviceClass", "00"}, {"busnum", "1"}, {"devnum", "17"}}, 2);
    m_sysfs->addHidraw(dir, 1, QStringLiteral("hidraw3"));
    // The trailing slash of the root is not doubled in the node paths expected above.
    qputenv("ZD_DEV_ROOT", "/fixture-dev/");
    QCOMPARE(QString::fromStdString(devpath::core::nodeForDevicePath(path.toStdString())), node);
    // Unset so this dev root does not reach later rows or tests.
    qunsetenv("ZD_DEV_ROOT");
}

QTEST_GUILESS_MAIN(TstDevPath)
#include "tst_devpath.moc"
