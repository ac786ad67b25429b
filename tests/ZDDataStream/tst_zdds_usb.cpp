// The bulk and HID ports of the port library as the kit loads it, against the simulated device's
// USB sides on socket nodes under a fixture device root beside a fixture sysfs tree.
#include "OpenInThread.h"
#include "PortLibraryFixture.h"
#include "SimUsbDevice.h"
#include "SysfsFixture.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <linux/uhid.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

using zdsim::SimUsbDevice;
using zdtest::OpenInThread;
using zdtest::PortHandle;
using zdtest::PortLibrary;

namespace {

PortLibrary &lib() { return PortLibrary::instance(); }

const char16_t kHidPath[] = u"\\\\?\\hid#vid_0483&pid_5740&mi_00#sn01#{4d1e55b2-f16f-11cf-88cb-001111000030}";
const char16_t kBulkPath[] = u"\\\\?\\usb#vid_0483&pid_5740&mi_01#sn01#{92d262ba-9d9b-4722-b62b-31e87f107733}";

strucPortInfo usbRecord(const char16_t *path, PortKind kind)
{
    strucPortInfo record{};
    zddsSetPackedText(record.path, sizeof record.path, path);
    record.portKind = kind;
    return record;
}

QByteArray readAll(DataStream *handle, int want, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    QByteArray chunk(1 << 20, '\0');
    while (out.size() < want && timer.elapsed() < timeoutMs) {
        int err = 0;
        const int n = lib().zdds_read_ex(handle, chunk.data(), chunk.size(), 100, 20, &err);
        if (n > 0)
            out.append(chunk.constData(), n);
    }
    return out;
}

bool waitClosed(DataStream *handle, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (lib().zdds_is_open(handle) && timer.elapsed() < ms)
        QTest::qWait(10);
    return !lib().zdds_is_open(handle);
}

// A HID device made by the kernel's uhid driver, so that the hidraw back end meets a real hidraw
// node: report ID 2 in (63 bytes), 4 out (63 bytes), feature 0xFE (1 byte). It accepts every
// feature and records features and output reports.
class UhidDevice
{
public:
    ~UhidDevice()
    {
        if (m_fd >= 0) {
            uhid_event event{};
            event.type = UHID_DESTROY;
            (void)!::write(m_fd, &event, sizeof event);
        }
        m_quit = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // The hidraw node's name (hidrawN), or empty with the reason.
    QString start(QString *why)
    {
        m_fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (m_fd < 0) {
            *why = QStringLiteral("/dev/uhid cannot be opened");
            return QString();
        }
        static const uint8_t descriptor[] = {
            0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08,
            0x85, 0x02, 0x95, 0x3F, 0x09, 0x02, 0x81, 0x02,     // input, ID 2
            0x85, 0x04, 0x95, 0x3F, 0x09, 0x03, 0x91, 0x02,     // output, ID 4
            0x85, 0xFE, 0x95, 0x01, 0x09, 0x04, 0xB1, 0x02,     // feature, ID 0xFE
            0xC0};
        uhid_event event{};
        event.type = UHID_CREATE2;
        const QByteArray uniq = "zdtest-" + QByteArray::number(getpid());
        std::strcpy(reinterpret_cast<char *>(event.u.create2.name), "zdtest point-of-sale");
        std::memcpy(event.u.create2.uniq, uniq.constData(), size_t(uniq.size()));
        event.u.create2.rd_size = sizeof descriptor;
        event.u.create2.bus = BUS_USB;
        event.u.create2.vendor = 0x0483;
        event.u.create2.product = 0x5740;
        std::memcpy(event.u.create2.rd_data, descriptor, sizeof descriptor);
        if (::write(m_fd, &event, sizeof event) != ssize_t(sizeof event)) {
            *why = QStringLiteral("UHID_CREATE2 refused");
            return QString();
        }
        m_thread = std::thread([this] { run(); });
        // The kernel names the node; find it by the unique text of its device.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < zdtest::kHangBoundMs) {
            for (const QString &name : QDir(QStringLiteral("/sys/class/hidraw")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                QFile uevent(QStringLiteral("/sys/class/hidraw/%1/device/uevent").arg(name));
                if (uevent.open(QIODevice::ReadOnly) && uevent.readAll().contains("HID_UNIQ=" + uniq)
                    && QFile::exists(QStringLiteral("/dev/") + name))
                    return name;
            }
            QTest::qWait(20);
        }
        *why = QStringLiteral("no hidraw node appeared");
        return QString();
    }

    void input(const QByteArray &report)
    {
        uhid_event event{};
        event.type = UHID_INPUT2;
        event.u.input2.size = uint16_t(report.size());
        std::memcpy(event.u.input2.data, report.constData(), size_t(report.size()));
        (void)!::write(m_fd, &event, sizeof event);
    }

    QList<QByteArray> features() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_features;
    }
    QList<QByteArray> outputs() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_outputs;
    }

private:
    void run()
    {
        while (!m_quit) {
            struct pollfd p = {m_fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            uhid_event event{};
            if (::read(m_fd, &event, sizeof event) <= 0)
                continue;
            if (event.type == UHID_SET_REPORT) {
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    m_features.append(QByteArray(reinterpret_cast<const char *>(event.u.set_report.data),
                                                 event.u.set_report.size));
                }
                uhid_event reply{};
                reply.type = UHID_SET_REPORT_REPLY;
                reply.u.set_report_reply.id = event.u.set_report.id;
                reply.u.set_report_reply.err = 0;
                (void)!::write(m_fd, &reply, sizeof reply);
            } else if (event.type == UHID_OUTPUT) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_outputs.append(QByteArray(reinterpret_cast<const char *>(event.u.output.data), event.u.output.size));
            }
        }
    }

    int m_fd = -1;
    std::atomic<bool> m_quit{false};
    std::thread m_thread;
    mutable std::mutex m_lock;
    QList<QByteArray> m_features;   // guarded by m_lock
    QList<QByteArray> m_outputs;    // guarded by m_lock
};

} // namespace

class TestZddsUsb : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hidInput_data();
    void hidInput();
    void hidFeatureAndOutputReports();
    void hidRefusedFeature();
    void closeEndsTheFeatureWait();
    void bulkStream();
    void noDevice_data();
    void noDevice();
    void hidrawThroughUhid();

private:
    SysfsFixture m_sysfs;
    QTemporaryDir m_dev;
    std::unique_ptr<SimUsbDevice> m_hid;
    std::unique_ptr<SimUsbDevice> m_bulk;
};

// One composite device, 0483:5740 "SN01" at bus 1 address 7: HID on interface 0 (hidraw0),
// bulk on interface 1.
void TestZddsUsb::initTestCase()
{
    QVERIFY2(lib().isLoaded(), qPrintable(lib().error()));
    const QString dir = m_sysfs.addUsbDevice(QStringLiteral("1-2"),
        {{"idVendor", "0483"}, {"idProduct", "5740"}, {"serial", "SN01"}, {"bNumInterfaces", " 2"},
         {"bDeviceClass", "00"}, {"busnum", "1"}, {"devnum", "7"}}, 2);
    m_sysfs.addHidraw(dir, 0, QStringLiteral("hidraw0"));
    QVERIFY(QDir().mkpath(m_dev.filePath(QStringLiteral("bus/usb/001"))));
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(m_sysfs.root()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(m_dev.path()));
}

void TestZddsUsb::init()
{
    m_hid.reset(new SimUsbDevice(SimUsbDevice::Hid, m_dev.filePath(QStringLiteral("hidraw0"))));
    m_bulk.reset(new SimUsbDevice(SimUsbDevice::Bulk, m_dev.filePath(QStringLiteral("bus/usb/001/007"))));
    QVERIFY(m_hid->start());
    QVERIFY(m_bulk->start());
}

void TestZddsUsb::cleanup()
{
    m_hid.reset();
    m_bulk.reset();
}

// Input reports as the device sends them: what reaches the buffer, and whether the port stays.
void TestZddsUsb::hidInput_data()
{
    QTest::addColumn<QList<QByteArray>>("messages");   // with their type byte
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("staysOpen");
    auto report = [](const QByteArray &r) { return QByteArray(1, '\x01') + r; };
    QByteArray tooLong = SimUsbDevice::inputReport("x");
    tooLong[1] = 63;
    QByteArray otherId = SimUsbDevice::inputReport("x");
    otherId[0] = 3;
    QTest::newRow("data") << QList<QByteArray>{report(SimUsbDevice::inputReport("abc")),
                                               report(SimUsbDevice::inputReport(QByteArray(62, 'z')))}
                          << QByteArray("abc") + QByteArray(62, 'z') << true;
    QTest::newRow("length 0 skipped") << QList<QByteArray>{report(SimUsbDevice::inputReport("")),
                                                           report(SimUsbDevice::inputReport("xy"))}
                                      << QByteArray("xy") << true;
    QTest::newRow("late feature answer ignored") << QList<QByteArray>{QByteArray("\x02\x00", 2),
                                                                      report(SimUsbDevice::inputReport("ok"))}
                                                 << QByteArray("ok") << true;
    QTest::newRow("length 63 closes") << QList<QByteArray>{report(SimUsbDevice::inputReport("a")), report(tooLong)}
                                      << QByteArray("a") << false;
    QTest::newRow("other report id closes") << QList<QByteArray>{report(otherId)} << QByteArray() << false;
    QTest::newRow("short report closes") << QList<QByteArray>{report(SimUsbDevice::inputReport("a").left(40))}
                                         << QByteArray() << false;
    QTest::newRow("long report closes") << QList<QByteArray>{report(SimUsbDevice::inputReport("a") + "more")}
                                        << QByteArray() << false;
}

void TestZddsUsb::hidInput()
{
    QFETCH(QList<QByteArray>, messages);
    QFETCH(QByteArray, data);
    QFETCH(bool, staysOpen);
    PortHandle handle;
    const strucPortInfo record = usbRecord(kHidPath, HidPos);
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(err, 0);
    QVERIFY(m_hid->waitConnected(zdtest::kHangBoundMs));
    for (const QByteArray &message : messages)
        m_hid->sendRaw(message);
    QCOMPARE(readAll(handle, data.size(), zdtest::kHangBoundMs), data);
    if (staysOpen) {
        // A last report is read once every message before it was handled, the port still open.
        m_hid->sendReport(SimUsbDevice::inputReport("!"));
        QCOMPARE(readAll(handle, 1, zdtest::kHangBoundMs), QByteArray("!"));
        QCOMPARE(lib().zdds_is_open(handle), 1);
        // An output report reaches the device after anything the host sent before it.
        QCOMPARE(lib().zdds_write(handle, "w", 1), 1);
        QVERIFY(m_hid->waitReports(1, zdtest::kHangBoundMs));
        QVERIFY(m_hid->features().isEmpty());   // HidPos sends no feature
    } else {
        QVERIFY(waitClosed(handle, zdtest::kHangBoundMs));
        QVERIFY(m_hid->waitHostGone(zdtest::kHangBoundMs));
    }
}

// HidPosMi: the enable feature before the reader, 56-byte output reports, the disable feature
// at the close; a device that goes away closes the port.
void TestZddsUsb::hidFeatureAndOutputReports()
{
    PortHandle handle;
    const strucPortInfo record = usbRecord(kHidPath, HidPosMi);
    int err = -1;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QVERIFY(timer.elapsed() >= 50);
    QCOMPARE(m_hid->features(), QList<QByteArray>{QByteArray("\xFE\x01", 2)});

    QByteArray data(100, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i + 1);
    QCOMPARE(lib().zdds_write(handle, data.constData(), data.size()), 1);
    QVERIFY(m_hid->waitReports(2, zdtest::kHangBoundMs));
    const QList<QByteArray> reports = m_hid->reports();
    QCOMPARE(reports.size(), 2);
    QCOMPARE(reports[0].size(), 64);
    QCOMPARE(reports[1].size(), 64);
    QCOMPARE(int(reports[0][0]), 4);
    QCOMPARE(int(reports[0][1]), 56);
    QCOMPARE(reports[0].mid(2, 56), data.left(56));
    QCOMPARE(int(reports[0][63]), 1);
    QCOMPARE(int(reports[1][1]), 44);
    QCOMPARE(reports[1].mid(2, 44), data.mid(56));
    QCOMPARE(reports[1].mid(46, 18), QByteArray(18, '\0'));   // zeros after the data, last flag 0

    lib().zdds_close(handle);
    QCOMPARE(lib().zdds_is_open(handle), 0);
    QVERIFY(m_hid->waitFeatures(2, zdtest::kHangBoundMs));
    QCOMPARE(m_hid->features().at(1), QByteArray("\xFE\x00", 2));
    // The simulated device serves one host at a time: let it see the close before the reopen.
    QVERIFY(m_hid->waitHostGone(zdtest::kHangBoundMs));

    // Open again; the device leaves: the reader ends and closes the port, disable included.
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QVERIFY(m_hid->waitFeatures(3, zdtest::kHangBoundMs));
    m_hid->disconnectHost();
    QVERIFY(waitClosed(handle, zdtest::kHangBoundMs));
}

void TestZddsUsb::hidRefusedFeature()
{
    m_hid->setRefuseFeature(true);
    PortHandle handle;
    const strucPortInfo record = usbRecord(kHidPath, HidPosMi);
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, int(ZDDS_ERR_HID_FEATURE));
    QCOMPARE(lib().zdds_is_open(handle), 0);
    QVERIFY(m_hid->waitHostGone(zdtest::kHangBoundMs));
    // The handle opens again once the device agrees.
    m_hid->setRefuseFeature(false);
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
}

// HidPosMi: a close while the open waits for the device's answer to the enable feature ends the
// open at once; the device's port is closed again and its path no longer registered.
void TestZddsUsb::closeEndsTheFeatureWait()
{
    // The answer's own limit lasts twice the hang bound: only the close ends the wait within.
    const zdtest::ScopedEnvironment limit("ZD_FEATURE_WAIT_MS", QByteArray::number(2 * zdtest::kHangBoundMs));
    const auto registrations = reinterpret_cast<decltype(&zdds_debug)>(lib().symbol("zdds_debug"));
    const int before = registrations(0, nullptr, nullptr);
    m_hid->setSilentFeature(true);
    PortHandle handle;
    const strucPortInfo record = usbRecord(kHidPath, HidPosMi);
    bool ended;
    {
        OpenInThread open([&](int *err) { return lib().zdds_open_usb(handle, &record, 0, err); });
        QVERIFY(m_hid->waitFeatures(1, zdtest::kHangBoundMs));
        lib().zdds_close(handle);
        ended = open.waitReturned(zdtest::kHangBoundMs);
        if (!ended)
            m_hid->disconnectHost();   // ends the wait, so that the open's thread ends
        QVERIFY2(ended, "the close did not end the open");
        QCOMPARE(open.result(), 0);
        QCOMPARE(open.err(), int(ZDDS_ERR_CLOSED));
    }
    QCOMPARE(lib().zdds_is_open(handle), 0);
    QCOMPARE(registrations(0, nullptr, nullptr), before);
    QVERIFY(m_hid->waitHostGone(zdtest::kHangBoundMs));
    QCOMPARE(m_hid->features().size(), 1);     // the device never took the enable: no disable
}

// Bulk: the stream arrives whole and in order both ways; writes beyond 64 KiB; a device that
// closes ends the reader, which closes the port.
void TestZddsUsb::bulkStream()
{
    PortHandle handle;
    const strucPortInfo record = usbRecord(kBulkPath, DataPipe);
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QVERIFY(m_bulk->waitConnected(zdtest::kHangBoundMs));
    QByteArray in(300000, '\0');
    for (int i = 0; i < in.size(); ++i)
        in[i] = char(i * 7 + i / 251);
    m_bulk->send(in.left(10));
    m_bulk->send(in.mid(10));
    QCOMPARE(readAll(handle, in.size(), zdtest::kHangBoundMs), in);

    const QByteArray out = in.mid(3) + in.left(3);
    QCOMPARE(lib().zdds_write(handle, out.constData(), out.size()), 1);
    QVERIFY(m_bulk->waitReceived(out.size(), zdtest::kHangBoundMs));
    QCOMPARE(m_bulk->received(), out);

    m_bulk->disconnectHost();
    QVERIFY(waitClosed(handle, zdtest::kHangBoundMs));
    QCOMPARE(lib().zdds_write(handle, "x", 1), 0);
}

void TestZddsUsb::noDevice_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("err");
    QTest::newRow("unknown HID path") << QStringLiteral("\\\\?\\hid#vid_1111&pid_2222#x#{4d1e55b2-f16f-11cf-88cb-001111000030}")
                                      << int(HidPos) << int(ZDDS_ERR_NOT_FOUND);
    QTest::newRow("unknown bulk path") << QStringLiteral("\\\\?\\usb#vid_1111&pid_2222#x#{92d262ba-9d9b-4722-b62b-31e87f107733}")
                                       << int(DataPipe) << int(ZDDS_ERR_NOT_FOUND);
    QTest::newRow("empty path") << QString() << int(DataPipe) << int(ZDDS_ERR_NOT_FOUND);
    QTest::newRow("node without device") << QString::fromUtf16(kHidPath) << int(HidPos) << int(ZDDS_ERR_NOT_FOUND);
}

void TestZddsUsb::noDevice()
{
    QFETCH(QString, path);
    QFETCH(int, kind);
    QFETCH(int, err);
    if (QTest::currentDataTag() == QByteArray("node without device"))
        m_hid.reset();      // the socket node is gone with it
    PortHandle handle;
    const strucPortInfo record = usbRecord(reinterpret_cast<const char16_t *>(path.utf16()), PortKind(kind));
    int got = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &got), 0);
    QCOMPARE(got, err);
    QCOMPARE(lib().zdds_is_open(handle), 0);
}

// The hidraw back end against a kernel HID device (uhid): the feature ioctl, reads and writes.
// Skipped where the machine has no /dev/uhid.
void TestZddsUsb::hidrawThroughUhid()
{
    if (!QFile::exists(QStringLiteral("/dev/uhid")))
        QSKIP("no /dev/uhid on this machine");
    UhidDevice device;
    QString why;
    const QString name = device.start(&why);
    if (name.isEmpty())
        QSKIP(qPrintable(why));
    // A second fixture device whose hidraw entry carries the kernel's name; its node links to
    // the real one.
    const QString dir = m_sysfs.addUsbDevice(QStringLiteral("1-3"),
        {{"idVendor", "0483"}, {"idProduct", "5741"}, {"serial", "UHID"}, {"bNumInterfaces", " 1"},
         {"bDeviceClass", "00"}, {"busnum", "1"}, {"devnum", "8"}}, 1);
    m_sysfs.addHidraw(dir, 0, name);
    QVERIFY(QFile::link(QStringLiteral("/dev/") + name, m_dev.filePath(name)));
    const char16_t path[] = u"\\\\?\\hid#vid_0483&pid_5741#uhid#{4d1e55b2-f16f-11cf-88cb-001111000030}";

    PortHandle handle;
    const strucPortInfo record = usbRecord(path, HidPosMi);
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(device.features().value(0), QByteArray("\xFE\x01", 2));
    device.input(SimUsbDevice::inputReport("uhid"));
    QCOMPARE(readAll(handle, 4, zdtest::kHangBoundMs), QByteArray("uhid"));
    QCOMPARE(lib().zdds_write(handle, "out", 3), 1);
    QTRY_COMPARE_WITH_TIMEOUT(device.outputs().size(), 1, zdtest::kHangBoundMs);
    QCOMPARE(device.outputs().at(0).left(5), QByteArray("\x04\x03out", 5));
    lib().zdds_close(handle);
    QCOMPARE(device.features().value(1), QByteArray("\xFE\x00", 2));
}

QTEST_GUILESS_MAIN(TestZddsUsb)
#include "tst_zdds_usb.moc"
