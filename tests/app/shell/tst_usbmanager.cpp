// The USB notification on injected kernel events over a fixture sysfs tree.
#include "DevicePath.h"
#include "SysfsFixture.h"
#include "TestSupport.h"
#include "UdevMonitor.h"
#include "shell/USBDeviceManager.h"

#include <QSignalSpy>
#include <QtTest>

// Each test gets a new fixture tree and a new manager instance: init creates them and cleanup
// releases the singleton. Events are injected through the manager's monitor instead of coming from
// the kernel.
class TstUsbManager : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void changesWhileDisabledGiveOneSummary();
    void removalReportsThePathOfTheArrival();
    void hidrawArrival();
    void removalOfDevicesPresentAtStart();
    void ignoredEvents_data();
    void ignoredEvents();

private:
    // Injects the event and waits until the manager has seen it.
    void deliver(const QString &action, const QString &subsystem, const QString &devtype, const QString &sysfsPath);
    // Swaps the fixture root for "/sys" the way the kernel names devices. For example, root
    // "/tmp/f" and "/tmp/f/devices/x" give "/sys/devices/x".
    QString kernelPath(const QString &sysfsPath) const
    {
        return QStringLiteral("/sys") + sysfsPath.mid(m_sysfs->root().size());
    }
    // Adds a USB device with fixed vendor and product ids, so expected paths always carry vid_0483
    // and pid_5740.
    QString addDevice(const QString &port, const QString &serial)
    {
        return m_sysfs->addUsbDevice(port, {{"idVendor", "0483"}, {"idProduct", "5740"}, {"serial", serial},
                                            {"bNumInterfaces", " 2"}, {"bDeviceClass", "00"}}, 2);
    }

    QScopedPointer<SysfsFixture> m_sysfs;
    USBDeviceManager *m_manager = nullptr;
};

void TstUsbManager::init()
{
    m_sysfs.reset(new SysfsFixture);
    // Set before instance(), so the new manager reads this test's fixture tree.
    qputenv("ZD_SYSFS_ROOT", m_sysfs->root().toUtf8());
    m_manager = USBDeviceManager::instance();
    QVERIFY(m_manager->isEnabled());
}

void TstUsbManager::cleanup()
{
    USBDeviceManager::releaseInstance();
}

void TstUsbManager::deliver(const QString &action, const QString &subsystem, const QString &devtype, const QString &sysfsPath)
{
    // The spy exists before the injection, and the wait returns once the monitor has emitted the
    // event.
    QSignalSpy seen(m_manager->monitor(), &UdevMonitor::deviceEvent);
    m_manager->monitor()->injectEvent({action, subsystem, devtype, kernelPath(sysfsPath)});
    QVERIFY(seen.wait(zdtest::kHangBoundMs));
}

// While disabled, each arrival is still signalled but no change is. Re-enabling gives a single
// summary change with an empty path. Enabling again, or toggling with no new events, adds nothing.
void TstUsbManager::changesWhileDisabledGiveOneSummary()
{
    QSignalSpy arrivals(m_manager, &USBDeviceManager::signal_DeviceArrival);
    QSignalSpy changes(m_manager, &USBDeviceManager::signal_DeviceChange);
    m_manager->setEnabled(false);
    for (const char *port : {"1-1", "1-2", "1-3"})
        deliver(QStringLiteral("add"), QStringLiteral("usb"), QStringLiteral("usb_device"), addDevice(QLatin1String(port), QString()));
    QCOMPARE(arrivals.count(), 3);
    // With an empty serial, the port name "1-3" stands in the path where the serial would go.
    QCOMPARE(arrivals.at(2).at(2).toString(),
             QStringLiteral("\\\\?\\usb#vid_0483&pid_5740#1-3#") + QLatin1String(devpath::kUsbDeviceClassId));
    QCOMPARE(changes.count(), 0);

    m_manager->setEnabled(true);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0), (QVariantList{true, false, QString(), 2000}));
    m_manager->setEnabled(true);
    m_manager->setEnabled(false);
    m_manager->setEnabled(true);
    QCOMPARE(changes.count(), 1);
}

// The serial appears lower-cased in the path. The removal repeats the arrival's path even though
// the folder is already gone, so the path cannot be read from sysfs at removal.
void TstUsbManager::removalReportsThePathOfTheArrival()
{
    QSignalSpy changes(m_manager, &USBDeviceManager::signal_DeviceChange);
    const QString device = addDevice(QStringLiteral("1-4"), QStringLiteral("SN-77"));
    deliver(QStringLiteral("add"), QStringLiteral("usb"), QStringLiteral("usb_device"), device);
    QCOMPARE(changes.count(), 1);
    const QString path = changes.at(0).at(2).toString();
    QCOMPARE(path, QStringLiteral("\\\\?\\usb#vid_0483&pid_5740#sn-77#") + QLatin1String(devpath::kUsbDeviceClassId));

    // By the time the removal arrives the kernel has taken the folder away.
    QVERIFY(QDir(device).removeRecursively());
    deliver(QStringLiteral("remove"), QStringLiteral("usb"), QStringLiteral("usb_device"), device);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(1), (QVariantList{false, true, path, 2000}));
}

void TstUsbManager::hidrawArrival()
{
    QSignalSpy arrivals(m_manager, &USBDeviceManager::signal_DeviceArrival);
    // Interface 1 gives "mi_01" in the path, and the hidraw node takes the HID class id instead of
    // the USB device one.
    const QString node = m_sysfs->addHidraw(addDevice(QStringLiteral("1-5"), QStringLiteral("AB")), 1, QStringLiteral("hidraw2"));
    deliver(QStringLiteral("add"), QStringLiteral("hidraw"), QString(), node);
    QCOMPARE(arrivals.count(), 1);
    QCOMPARE(arrivals.at(0).at(2).toString(),
             QStringLiteral("\\\\?\\hid#vid_0483&pid_5740&mi_01#ab#") + QLatin1String(devpath::kHidClassId));
}

void TstUsbManager::removalOfDevicesPresentAtStart()
{
    const QString device = addDevice(QStringLiteral("3-1"), QStringLiteral("OLD"));
    const QString node = m_sysfs->addHidraw(device, 0, QStringLiteral("hidraw5"));
    // Records the devices already present, so their removal is reported without any arrival event.
    m_manager->registerNotifications(); // the kernel's own events do not reach the test namespace
    QVERIFY(QDir(device).removeRecursively());

    QSignalSpy arrivals(m_manager, &USBDeviceManager::signal_DeviceArrival);
    deliver(QStringLiteral("remove"), QStringLiteral("hidraw"), QString(), node);
    deliver(QStringLiteral("remove"), QStringLiteral("usb"), QStringLiteral("usb_device"), device);
    // Removals of devices present at start come through the arrival signal with its first two
    // fields false and true, hidraw node first in delivery order.
    QCOMPARE(arrivals.count(), 2);
    QCOMPARE(arrivals.at(0), (QVariantList{false, true, QStringLiteral("\\\\?\\hid#vid_0483&pid_5740&mi_00#old#") + QLatin1String(devpath::kHidClassId)}));
    QCOMPARE(arrivals.at(1), (QVariantList{false, true, QStringLiteral("\\\\?\\usb#vid_0483&pid_5740#old#") + QLatin1String(devpath::kUsbDeviceClassId)}));
    m_manager->unregisterNotifications();
}

// Each row must produce no arrival: an interface folder, a bind, a change, another subsystem, and
// the removal of a device never seen.
void TstUsbManager::ignoredEvents_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("subsystem");
    QTest::addColumn<QString>("devtype");
    QTest::addColumn<bool>("interfaceFolder");
    QTest::newRow("interface of a device") << "add" << "usb" << "usb_interface" << true;
    QTest::newRow("bind, not an arrival") << "bind" << "usb" << "usb_device" << false;
    QTest::newRow("change") << "change" << "usb" << "usb_device" << false;
    QTest::newRow("another subsystem") << "add" << "tty" << "" << false;
    QTest::newRow("unknown device removed") << "remove" << "usb" << "usb_device" << false;
}

void TstUsbManager::ignoredEvents()
{
    QFETCH(QString, action);
    QFETCH(QString, subsystem);
    QFETCH(QString, devtype);
    QFETCH(bool, interfaceFolder);
    QSignalSpy arrivals(m_manager, &USBDeviceManager::signal_DeviceArrival);
    QString folder = addDevice(QStringLiteral("2-1"), QStringLiteral("X"));
    if (interfaceFolder)
        folder = SysfsFixture::interfaceFolder(folder, 0);
    // As for a real removal, the folder is gone before the event arrives.
    if (action == QLatin1String("remove"))
        QVERIFY(QDir(folder).removeRecursively());
    deliver(action, subsystem, devtype, folder);
    QCOMPARE(arrivals.count(), 0);
}

QTEST_GUILESS_MAIN(TstUsbManager)
#include "tst_usbmanager.moc"
