// Waiting for a device to come back: the simulated device reboots on the COM folder (the real
// inotify watch), a CDC fixture device's USB arrival (injected, as no udev event reaches the test
// namespace), HID and bulk arrivals against their patterns, records side by side, the forward
// log line, and a bounded start and stop (white-box).
#include "ModuleSettings.h"
#include "ZDDSProductIds.h"
#include "arrival/ThreadData.h"
#include "usb/UsbEnum.h"

#include "SimPtyDevice.h"
#include "SysfsFixture.h"
#include "TestSupport.h"
#include "ThreadsInPoll.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <fcntl.h>
#include <stdlib.h>

using zds::ArrivalClass;
using zds::ThreadData;
using zdsim::SimPtyDevice;

namespace {

const QString kVid = QStringLiteral("%1").arg(ZDDS_MAKER_VID, 4, 16, QLatin1Char('0'));

strucPortInfo portRecord(const QString &path, uint8_t kind)
{
    strucPortInfo record{};
    std::memcpy(record.path, path.utf16(), size_t(std::min(path.size(), 253)) * 2);
    record.portKind = kind;
    return record;
}

// The record's path, copied out of the packed record.
QString text(const strucPortInfo &record)
{
    return QString::fromStdU16String(zddsPackedText(record.path, sizeof record.path));
}

zdudev::DeviceEvent added(const char *subsystem, const char *devtype, const QString &syspath)
{
    return {"add", subsystem, devtype, QFile::encodeName(syspath).toStdString()};
}

} // namespace

class TstZddsArrival : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void comPortReboot();
    void cdcDeviceArrival();
    void hidSameDevice();
    void bulkOtherDevice();
    void recordsSideBySide();
    void longPathSkipped();
    void startAndStop();

private:
    QByteArray log() const;
    int logCount(const QByteArray &line) const { return log().count(line); }
    bool arrivalsHandled(ThreadData &awaited);

    QTemporaryDir m_dir;
    QString m_comFolder;
    SysfsFixture m_sysfs;
    QTemporaryDir m_dev;
    QString m_hidNode, m_bulkInterface, m_otherBulkInterface, m_cdcDevice;
    int m_master = -1;
};

void TstZddsArrival::initTestCase()
{
    QVERIFY(m_dir.isValid() && m_sysfs.isValid() && m_dev.isValid());
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    ZDSetLogLevel(5);
    ZDSetLogFileLevel(5);
    m_comFolder = QDir(m_dir.path()).filePath(QStringLiteral("com"));
    QVERIFY(QDir().mkpath(m_comFolder));
    qputenv("ZD_COM_DIR", QFile::encodeName(m_comFolder));
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(m_sysfs.root()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(m_dev.path()));

    const auto device = [this](const char *port, const char *pid, int interfaces, const char *cls) {
        return m_sysfs.addUsbDevice(QLatin1String(port), {{"idVendor", kVid}, {"idProduct", QLatin1String(pid)},
            {"serial", QLatin1String(port)}, {"bNumInterfaces", QStringLiteral(" %1").arg(interfaces)},
            {"bDeviceClass", QLatin1String(cls)}}, interfaces);
    };
    m_hidNode = m_sysfs.addHidraw(device("1-1", "1a06", 1, "00"), 0, QStringLiteral("hidraw0"));
    const QString bulk = device("1-2", "0001", 1, "00");
    SysfsFixture::setInterface(bulk, 0, QStringLiteral("ff"), true);
    m_bulkInterface = SysfsFixture::interfaceFolder(bulk, 0);
    const QString other = device("1-3", "0002", 1, "00");
    SysfsFixture::setInterface(other, 0, QStringLiteral("ff"), true);
    m_otherBulkInterface = SysfsFixture::interfaceFolder(other, 0);
    m_cdcDevice = device("1-4", "0006", 2, "02");
    m_sysfs.addUsbTty(m_cdcDevice, 0, QStringLiteral("ttyACM0"), QStringLiteral("cdc_acm"));
    m_master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    QVERIFY(m_master >= 0 && grantpt(m_master) == 0 && unlockpt(m_master) == 0);
    QVERIFY(QFile::link(QString::fromLocal8Bit(ptsname(m_master)), m_dev.filePath(QStringLiteral("ttyACM0"))));
}

void TstZddsArrival::init()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    QFile::remove(QString::fromStdString(zds::logPath()));
}

QByteArray TstZddsArrival::log() const
{
    QFile file(QString::fromStdString(zds::logPath()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The monitor thread handles arrivals in the order they came. A marker arrival of the watched
// class that names no awaited device is logged once handled (while the event is not set), so
// everything that came before it has been handled by then. A COM port watcher's marker is a new
// COM<n> entry of the folder, behind every earlier change of the folder in the watch's queue;
// any other is queued behind the injected arrivals. A set event ends the wait too: the caller's
// absence check then fails on it.
bool TstZddsArrival::arrivalsHandled(ThreadData &awaited)
{
    static int serial = 90;
    const int n = ++serial;
    QString entry;
    QByteArray logged;
    if (awaited.watchedClass() == ArrivalClass::ComPort) {
        entry = QDir(m_comFolder).filePath(QStringLiteral("COM%1").arg(n));
        QFile file(entry);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        logged = "dbcc_name=\\\\?\\com#" + QByteArray::number(n) + '#';
    } else {
        const QString path = QStringLiteral("\\\\?\\marker#%1#").arg(n);
        awaited.injectArrival(path.toStdU16String(), awaited.watchedClass());
        logged = "dbcc_name=" + path.toLatin1();
    }
    const bool handled =
        QTest::qWaitFor([&] { return awaited.m_hevent.is_set() || log().contains(logged); }, zdtest::kHangBoundMs);
    if (!entry.isEmpty())
        QFile::remove(entry);
    return handled;
}

void TstZddsArrival::comPortReboot()
{
    SimPtyDevice device(m_comFolder, 7);
    QVERIFY(device.start());
    strucPortInfo pattern;
    char onVirtualBus = 1;
    QVERIFY(zds::getPortInfoFromReg(&pattern, 7, &onVirtualBus));
    QCOMPARE(text(pattern), QStringLiteral("\\\\?\\com\\7"));

    ThreadData awaited;
    awaited.init(pattern, 10, onVirtualBus, 7);
    QCOMPARE(text(awaited.m_pattern), QStringLiteral("\\\\?\\com#7"));
    QVERIFY(awaited.watchedClass() == ArrivalClass::ComPort);
    QVERIFY(awaited.start());
    device.vanish();
    QVERIFY(arrivalsHandled(awaited));
    QVERIFY(!awaited.m_hevent.is_set());
    QVERIFY(device.comeBack());
    QVERIFY(awaited.m_hevent.wait(zdtest::kHangBoundMs));
    QCOMPARE(int(awaited.m_found.portKind), int(Com));
    QVERIFY(log().contains("New device: COM7"));

    // The device comes back as COM9: no event.
    ThreadData other;
    other.init(pattern, 10, false, 7);
    QVERIFY(other.start());
    // The first watcher's event is set, so only the second one checks the arrival; the check's
    // result in the log marks the arrival handled.
    const int checks = logCount("check_result=0");
    const int unmatched = logCount("New device: not matched");
    SimPtyDevice moved(m_comFolder, 9);
    QVERIFY(moved.start());
    QTRY_VERIFY_WITH_TIMEOUT(logCount("check_result=0") > checks, zdtest::kHangBoundMs);
    QVERIFY(!other.m_hevent.is_set());
    QVERIFY(logCount("New device: not matched") > unmatched);
    QVERIFY(!other.check(u"\\\\?\\com#9#{86e0d1e0-8089-11d0-9ce4-08003e301f73}", ArrivalClass::ComPort));
}

void TstZddsArrival::cdcDeviceArrival()
{
    QVERIFY(QFile::link(m_dev.filePath(QStringLiteral("ttyACM0")), QDir(m_comFolder).filePath(QStringLiteral("COM5"))));
    strucPortInfo pattern;
    char onVirtualBus = 0;
    QVERIFY(zds::getPortInfoFromReg(&pattern, 5, &onVirtualBus));
    ThreadData awaited;
    awaited.init(pattern, 10, false, 5);
    QCOMPARE(int(awaited.m_use_usb), 1);
    QVERIFY(awaited.watchedClass() == ArrivalClass::UsbDevice);
    QVERIFY(awaited.start());
    awaited.injectDeviceEvent(added("usb", "usb_interface", SysfsFixture::interfaceFolder(m_cdcDevice, 0)));
    QVERIFY(arrivalsHandled(awaited));
    QVERIFY(!awaited.m_hevent.is_set());   // only the USB device counts
    awaited.injectDeviceEvent(added("usb", "usb_device", m_cdcDevice));
    QVERIFY(awaited.m_hevent.wait(zdtest::kHangBoundMs));
    QCOMPARE(int(awaited.m_found.portKind), int(Com));
    QCOMPARE(awaited.m_com, 5u);
    QVERIFY(log().contains("New device: COM5"));
    QFile::remove(QDir(m_comFolder).filePath(QStringLiteral("COM5")));
}

void TstZddsArrival::hidSameDevice()
{
    // The awaited device was 1306; it comes back as 1A06, the same device.
    const QString old = QStringLiteral("\\\\?\\hid#vid_%1&pid_1306#1-1#{4d1e55b2-f16f-11cf-88cb-001111000030}").arg(kVid);
    ThreadData awaited;
    awaited.init(portRecord(old, HidPos), 2, false, 0);
    QVERIFY(awaited.start());
    zdds_RegisterUpdateFirmwareReboot(this);
    awaited.injectDeviceEvent(added("hidraw", "", m_hidNode));
    QVERIFY(awaited.m_hevent.wait(zdtest::kHangBoundMs));
    const QString arrived = QStringLiteral("\\\\?\\hid#vid_%1&pid_1a06#1-1#{4d1e55b2-f16f-11cf-88cb-001111000030}").arg(kVid);
    QCOMPARE(text(awaited.m_found), arrived);
    QCOMPARE(int(awaited.m_found.portKind), int(HidPos));
    // A second notification while the event is set is not checked; it is still forwarded.
    awaited.injectDeviceEvent(added("hidraw", "", m_hidNode));
    QTRY_COMPARE_WITH_TIMEOUT(logCount("PostMessage: WM_DEVICECHANGE"), 2, zdtest::kHangBoundMs);
    zdds_UnRegisterUpdateFirmwareReboot();
    QCOMPARE(logCount("same device m_hevent.set"), 1);
    QCOMPARE(logCount("HID Change old="), 1);
    // Awaited again: the same HID path has set its event already, so it is accepted without one.
    awaited.init(portRecord(old, HidPos), 2, false, 0);
    awaited.injectDeviceEvent(added("hidraw", "", m_hidNode));
    QTRY_COMPARE_WITH_TIMEOUT(logCount("check_result=1"), 2, zdtest::kHangBoundMs);
    QVERIFY(!awaited.m_hevent.is_set());
    // A bulk arrival is of another class: not seen.
    awaited.injectDeviceEvent(added("usb", "usb_interface", m_bulkInterface));
    QVERIFY(arrivalsHandled(awaited));
    QCOMPARE(logCount("dbcc_name=") - logCount("dbcc_name=\\\\?\\marker#"), 2);
}

void TstZddsArrival::bulkOtherDevice()
{
    const QString pattern = QStringLiteral("\\\\?\\usb#vid_%1&pid_0001#old#{92d262ba-9d9b-4722-b62b-31e87f107733}").arg(kVid);
    ThreadData awaited;
    awaited.init(portRecord(pattern, DataPipe), 1, false, 0);
    QVERIFY(awaited.watchedClass() == ArrivalClass::Bulk);
    QVERIFY(awaited.start());
    const int checks = logCount("check_result=0");
    awaited.injectDeviceEvent(added("usb", "usb_interface", m_otherBulkInterface));   // product 0002
    QTRY_VERIFY_WITH_TIMEOUT(logCount("check_result=0") > checks, zdtest::kHangBoundMs);
    QVERIFY(!awaited.m_hevent.is_set());
    QVERIFY(log().contains("New device: not matched"));
    awaited.injectDeviceEvent(added("usb", "usb_interface", m_bulkInterface));
    QVERIFY(awaited.m_hevent.wait(zdtest::kHangBoundMs));
    QVERIFY(log().contains("other device m_hevent.set"));
    QCOMPARE(text(awaited.m_found),
             QStringLiteral("\\\\?\\usb#vid_%1&pid_0001#1-2#{92d262ba-9d9b-4722-b62b-31e87f107733}").arg(kVid));
    QCOMPARE(int(awaited.m_found.portKind), int(DataPipe));
}

void TstZddsArrival::recordsSideBySide()
{
    // Two downloads at once: each record keeps its own last HID path, so both see their device.
    const int before = ThreadData::liveCount();
    const QString pattern = QStringLiteral("\\\\?\\hid#vid_%1&pid_1a06").arg(kVid);
    {
        ThreadData first, second;
        QCOMPARE(ThreadData::liveCount(), before + 2);
        for (ThreadData *record : {&first, &second}) {
            record->init(portRecord(pattern, HidPos), 2, false, 0);
            QVERIFY(record->start());
            record->injectDeviceEvent(added("hidraw", "", m_hidNode));
            QVERIFY(record->m_hevent.wait(zdtest::kHangBoundMs));
        }
    }
    QCOMPARE(ThreadData::liveCount(), before);
    QVERIFY(!log().contains("saveCount Error"));
}

void TstZddsArrival::longPathSkipped()
{
    const QString pattern = QStringLiteral("\\\\?\\usb#vid_%1&pid_0001").arg(kVid);
    ThreadData awaited;
    awaited.init(portRecord(pattern, DataPipe), 1, false, 0);
    QVERIFY(awaited.start());
    const QString longPath = pattern + QStringLiteral("#") + QString(250, QLatin1Char('a'))
                             + QStringLiteral("#{92d262ba-9d9b-4722-b62b-31e87f107733}");
    // Logged where the arrival is dropped: handled by then.
    const int skipped = logCount("arrival path too long, skipped");
    awaited.injectArrival(longPath.toStdU16String(), ArrivalClass::Bulk);
    QTRY_VERIFY_WITH_TIMEOUT(logCount("arrival path too long, skipped") > skipped, zdtest::kHangBoundMs);
    QVERIFY(!awaited.m_hevent.is_set());
    QVERIFY(!awaited.check(longPath.toStdU16String(), ArrivalClass::Bulk));
}

void TstZddsArrival::startAndStop()
{
    // The udev watch's own poll interval far longer than the bound: only the wake-ups of the
    // stop (the record's eventfd, then the watch's pipe) end it within the bound.
    zdudev::UdevWatch::setPollIntervalMs(2 * zdtest::kHangBoundMs);
    const auto restore = qScopeGuard([] { zdudev::UdevWatch::setPollIntervalMs(0); });
    ThreadData awaited;
    awaited.init(portRecord(QStringLiteral("\\\\?\\usb#vid_ffff&pid_0001"), DataPipe), 1, false, 0);
    QVERIFY(!awaited.isRunning());
    QVERIFY(awaited.start());
    QVERIFY(awaited.m_hready.is_set());
    QVERIFY(!awaited.start());
    // Both the record's thread and the udev watch's wait in their polls before the stop.
    QTRY_VERIFY_WITH_TIMEOUT(zdtest::threadsInPoll() >= 2, zdtest::kHangBoundMs);
    QElapsedTimer timer;
    timer.start();
    awaited.stop();
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    QVERIFY(!awaited.isRunning());
    // Arrivals while stopped are dropped; a stopped record starts again.
    awaited.injectDeviceEvent(added("usb", "usb_interface", m_bulkInterface));
    QVERIFY(awaited.start());
    QVERIFY(!awaited.m_hevent.is_set());
    awaited.injectDeviceEvent(added("usb", "usb_interface", m_bulkInterface));
    QVERIFY(awaited.m_hevent.wait(zdtest::kHangBoundMs));
}

QTEST_GUILESS_MAIN(TstZddsArrival)
#include "tst_zdds_arrival.moc"
