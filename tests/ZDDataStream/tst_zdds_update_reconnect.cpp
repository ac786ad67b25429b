// Firmware downloads that lose their port on the way and get it back: a device that
// re-enumerates after "~upDate~" (back under its COM number, elsewhere, or too late), a loader
// that already ran and is reconnected at the end, a TcpClient port reopened from its record (also
// after the device rebooted off the network), and HID and bulk USB downloads through the USB
// seam, whose return the test reports as an arrival; two HID downloads run one after the other.
#include "DataStream.h"
#include "DevicePathCore.h"
#include "ModuleSettings.h"
#include "SimLoaderUsb.h"
#include "SimLoaderPty.h"
#include "SysfsFixture.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"
#include "arrival/ThreadData.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

using namespace updatetest;
using zdsim::SimFirmwareLoader;
using zdsim::SimLoaderUsb;

namespace {
// Opens a TcpClient port to the loader on loopback, as a record from the port table does.
bool openTcpClient(DataStream &ds, quint16 port)
{
    strucPortInfo record{};
    const char16_t host[] = u"127.0.0.1";
    std::memcpy(record.path, host, sizeof host);
    record.portKind = TcpClient;
    record.tcpPort = port;
    int err = -1;
    return ds.openDevice(record, 0, &err);
}
} // namespace

class TestZddsUpdateReconnect : public QObject, public UpdateTestBase
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init() { QVERIFY(nextCase()); }
    void cleanup() { removeIni(); }

    void rebootAfterUpDate_data();
    void rebootAfterUpDate();
    void loaderAlreadyRunning();
    void loaderComesBackElsewhere();
    void tcpDownloadReconnects();
    void tcpDownloadSurvivesReboot();
    void usbDownloadReconnects_data();
    void usbDownloadReconnects();
    void twoHidDownloadsInTurn();

private:
    // A scanner `serial` (the same vendor and product for all) with one HID or bulk interface and
    // the loader on its node; its return after a reboot is reported to the download's watcher.
    std::unique_ptr<SimLoaderUsb> addUsbLoader(SimLoaderUsb::Side side, const QString &port, const QByteArray &serial,
                                               strucPortInfo *record);
    std::unique_ptr<SimLoaderUsb> addHidLoader(const QString &port, const QByteArray &serial, strucPortInfo *record)
    {
        return addUsbLoader(SimLoaderUsb::Hid, port, serial, record);
    }
    int usbDownload(const strucPortInfo &record, const QByteArray &image, int selector);

    SysfsFixture m_sysfs;
    QTemporaryDir m_dev;
    int m_usbDevices = 0;
};

void TestZddsUpdateReconnect::initTestCase()
{
    QVERIFY(setUpFolders(240));
    QVERIFY(m_sysfs.isValid() && m_dev.isValid());
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(m_sysfs.root()));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(m_dev.path()));
}

std::unique_ptr<SimLoaderUsb> TestZddsUpdateReconnect::addUsbLoader(SimLoaderUsb::Side side, const QString &port,
                                                                   const QByteArray &serial, strucPortInfo *record)
{
    const int number = ++m_usbDevices;
    const QString dir = m_sysfs.addUsbDevice(port, {{"idVendor", "0483"}, {"idProduct", "5740"}, {"serial", serial},
                                                    {"bNumInterfaces", " 1"}, {"bDeviceClass", "00"},
                                                    {"busnum", "1"}, {"devnum", QString::number(number)}}, 1);
    QString node;
    std::string path;
    if (side == SimLoaderUsb::Hid) {
        const QString name = QStringLiteral("hidraw%1").arg(number);
        path = devpath::core::devicePathForSysfs(QFile::encodeName(m_sysfs.addHidraw(dir, 0, name)).toStdString());
        node = m_dev.filePath(name);
    } else {
        SysfsFixture::setInterface(dir, 0, QStringLiteral("ff"), true);
        path = devpath::core::devicePathForSysfs(
            QFile::encodeName(SysfsFixture::interfaceFolder(dir, 0)).toStdString());
        node = m_dev.filePath(QStringLiteral("bus/usb/001/%1").arg(number, 3, 10, QLatin1Char('0')));
        QDir().mkpath(QFileInfo(node).path());
    }
    std::memset(record, 0, sizeof *record);
    std::u16string units;
    for (const char c : path)
        units += char16_t(uint8_t(c));
    zddsSetPackedText(record->path, sizeof record->path, units);
    record->portKind = side == SimLoaderUsb::Hid ? HidPos : DataPipe;
    auto device = std::make_unique<SimLoaderUsb>(node, side);
    const std::u16string arrival = zddsPackedText(record->path, sizeof record->path);
    const zds::ArrivalClass kind = side == SimLoaderUsb::Hid ? zds::ArrivalClass::Hid : zds::ArrivalClass::Bulk;
    device->setOnBack([arrival, kind] { zds::ThreadData::injectArrivalEverywhere(arrival, kind); });
    device->loader().setStepAnswerAsFrame(true);
    device->loader().setRebootOnUpDate(true, 200);
    return device->start() ? std::move(device) : nullptr;
}

int TestZddsUpdateReconnect::usbDownload(const strucPortInfo &record, const QByteArray &image, int selector)
{
    DataStream ds;
    int err = -1;
    if (!ds.openDevice(record, 0, &err))
        return -1;
    int code = -1;
    zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(image.constData()), image.size(), selector, 30,
                              nullptr, nullptr, &code);
    const bool open = ds.isOpen();
    ds.close();
    return open ? code : -4;   // the port is open again at the end
}

void TestZddsUpdateReconnect::loaderAlreadyRunning()
{
    // A .pak leaves the loader running (no "@Exit" after blocks that were not entered with
    // "~upGrade~"); the next download finds it at once, asks for no entry and reopens its port.
    ZD_REQUIRE_TEMP_COM_DIR();
    QVERIFY(writeIni("[main]\nWaitResetTimeout=200\nWaitResetRepeat=2\n"));
    zdsim::SimLoaderPty device(m_comFolder, m_com);
    device.loader().setStepAnswerAsFrame(true);
    QVERIFY(device.start());
    DataStream ds;
    int err = -1;
    QVERIFY(ds.openCom(unsigned(m_com), 9600, 8, 0, 0, 0, &err));
    const QByteArray pak = pakThreeBlocks();
    const QByteArray bin = binTwoBlocks();
    int code = -1;
    strucUpdateOptions options = goodOptions();
    options.flags = 2;
    QCOMPARE(zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(pak.constData()), pak.size(), 1, 30,
                                       nullptr, &options, &code),
             1);
    device.loader().clear();
    QCOMPARE(zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(bin.constData()), bin.size(), 2, 4,
                                       nullptr, &options, &code),
             1);
    QCOMPARE(code, 0);
    const QStringList events = device.loader().events();
    QVERIFY2(!events.contains("~upGrade~") && !events.contains("~upDate~"), qPrintable(events.join(" | ")));
    QCOMPARE(device.loader().blocks().size(), 1);
    QVERIFY2(ds.isOpen(), "the port was reopened after the download");
    QCOMPARE(int(ds.comNumber()), m_com);
    ds.close();
}


void TestZddsUpdateReconnect::rebootAfterUpDate_data()
{
    QTest::addColumn<int>("downMs");
    QTest::addColumn<int>("comeBackAs");   // 0: the same number
    QTest::addColumn<int>("waitResetMs");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("logged");
    // The folder watch reports the new link long before the wait would run out.
    // The wait is twice the bound checked below, so only the watcher's event ends it that early.
    QTest::newRow("back on the same COM number") << 300 << 0 << 2 * zdtest::kHangBoundMs << 0
                                                 << QByteArray("same device m_hevent.set");
    // No event for another number; after one wait the old port's record cannot be rebuilt.
    QTest::newRow("back as another number") << 300 << 90 << 700 << 11 << QByteArray("get_port_info_from_reg error");
    QTest::newRow("not back in time") << 5000 << 0 << 200 << 11 << QByteArray("get_port_info_from_reg error");
}


void TestZddsUpdateReconnect::rebootAfterUpDate()
{
    // "~upDate~" makes the device re-enumerate: its port goes and comes back; the watcher sees
    // it come back, the download reopens the port by number and goes on, or fails.
    ZD_REQUIRE_TEMP_COM_DIR();
    QFETCH(int, downMs);
    QFETCH(int, comeBackAs);
    QFETCH(int, waitResetMs);
    QFETCH(int, code);
    QFETCH(QByteArray, logged);
    QVERIFY(writeIni("[main]\nWaitResetRepeat=3\nWaitResetTimeout=" + QByteArray::number(waitResetMs) + "\n"));
    const int savedLevel = zds::logLevel(), savedFileLevel = zds::fileLevel();
    ZDSetLogLevel(5);
    ZDSetLogFileLevel(5);
    QFile::remove(QString::fromStdString(zds::logPath()));
    zdsim::SimLoaderPty device(m_comFolder, m_com);
    device.loader().setRebootOnUpDate(true, downMs);
    device.setComeBackAs(comeBackAs);
    strucUpdateOptions options = goodOptions();
    options.flags = 2;
    options.waitLoaderMs = 6000;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(download(device, pakThreeBlocks(), 1, 30, &options), code);
    const qint64 took = timer.elapsed();
    ZDSetLogLevel(savedLevel);
    ZDSetLogFileLevel(savedFileLevel);
    QVERIFY2(took < 3 * qint64(waitResetMs) + zdtest::kHangBoundMs, qPrintable(QString::number(took)));
    QVERIFY(device.loader().events().contains("~upDate~"));
    QCOMPARE(device.loader().blocks().size(), code == 0 ? 2 : 0);
    QFile log(QString::fromStdString(zds::logPath()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY2(text.contains(logged), logged.constData());
    // Each wait for the device is logged with its length: the watcher's event ends it early; a
    // record that cannot be rebuilt ends the reconnect after the first wait.
    QList<int> waits;
    for (const QByteArray &line : text.split('\n'))
        if (line.contains("WaitTick="))
            waits << line.mid(line.indexOf("WaitTick=") + 9).trimmed().toInt();
    QVERIFY(!waits.isEmpty());
    if (code == 0)
        QVERIFY2(waits.first() < waitResetMs / 2, qPrintable(QString::number(waits.first())));
    else
        QCOMPARE(waits.size(), 1);
    if (comeBackAs)
        QFile::remove(QDir(m_comFolder).filePath(QStringLiteral("COM%1").arg(comeBackAs)));
}


void TestZddsUpdateReconnect::loaderComesBackElsewhere()
{
    // The loader ran at the start, so the port is closed and reconnected at the end; the device
    // comes back under another number, the reconnect fails, and the download still reports 0.
    ZD_REQUIRE_TEMP_COM_DIR();
    QVERIFY(writeIni("[main]\nWaitResetTimeout=300\nWaitResetRepeat=2\n"));
    const int elsewhere = m_com + 100;
    zdsim::SimLoaderPty device(m_comFolder, m_com);
    device.loader().setStepAnswerAsFrame(true);
    device.setComeBackAs(elsewhere);
    QVERIFY(device.start());
    DataStream ds;
    int err = -1;
    QVERIFY(ds.openCom(unsigned(m_com), 9600, 8, 0, 0, 0, &err));
    strucUpdateOptions options = goodOptions();
    options.flags = 2;
    // A .pak leaves the loader running; the .bin after it finds it at once.
    const QByteArray pak = pakThreeBlocks(), bin = binTwoBlocks();
    int code = -1;
    QCOMPARE(zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(pak.constData()), pak.size(), 1, 30,
                                       nullptr, &options, &code),
             1);
    device.loader().setRebootOnExit(true);
    device.loader().clear();
    QCOMPARE(zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(bin.constData()), bin.size(), 2, 4,
                                       nullptr, &options, &code),
             1);
    QCOMPARE(code, 0);
    QCOMPARE(device.loader().blocks().size(), 1);
    QCOMPARE(device.loader().events().last(), QStringLiteral("@Exit"));
    QVERIFY2(!ds.isOpen(), "the final reconnect failed and left the port closed");
    QFile::remove(QDir(m_comFolder).filePath(QStringLiteral("COM%1").arg(elsewhere)));
}


void TestZddsUpdateReconnect::tcpDownloadReconnects()
{
    // The same engine over a TcpClient port on loopback: a .pak leaves the loader running, so the
    // following .bin download finds it at once and reopens the port from its saved record at the
    // end (a new connection to the loader), after one wait for an arrival no watcher reports.
    QVERIFY(writeIni("[main]\nWaitResetTimeout=300\n"));
    zdsim::SimFirmwareLoaderServer server;
    QVERIFY(server.start());
    server.loader().setStepAnswerAsFrame(true);
    DataStream ds;
    QVERIFY(openTcpClient(ds, server.port()));
    const QByteArray pak = pakThreeBlocks();
    const QByteArray bin = binTwoBlocks();
    int code = -1;
    QCOMPARE(zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(pak.constData()), pak.size(), 1, 30,
                                       nullptr, nullptr, &code),
             1);
    QCOMPARE(server.loader().blocks().size(), 2);
    server.loader().clear();
    QCOMPARE(zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(bin.constData()), bin.size(), 2, 4,
                                       nullptr, nullptr, &code),
             1);
    QCOMPARE(code, 0);
    QCOMPARE(server.loader().blocks().size(), 1);
    QVERIFY(!server.loader().events().contains("#COMM:115200,8,0,1"));
    QVERIFY2(ds.isOpen(), "the TcpClient port was reopened from its record");
    QCOMPARE(int(ds.portKind()), int(TcpClient));
    ds.close();
}

void TestZddsUpdateReconnect::tcpDownloadSurvivesReboot()
{
    // "~upDate~" reboots a network device: the connection drops and its port stops listening for
    // a while. The probe's failed write sends the download to wait and reopen the TcpClient port
    // from its record (refused while the device is down, taken once it listens again); the
    // loader it finds there takes both blocks.
    QVERIFY(writeIni("[main]\nWaitResetTimeout=150\nWaitResetRepeat=10\n"));
    zdsim::SimFirmwareLoaderServer server;
    QVERIFY(server.start());
    server.loader().setStepAnswerAsFrame(true);
    server.loader().setRebootOnUpDate(true, 700);
    DataStream ds;
    QVERIFY(openTcpClient(ds, server.port()));
    const QByteArray pak = pakThreeBlocks();
    int code = -1;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(zdds_update_firmware_data(&ds, reinterpret_cast<const uint8_t *>(pak.constData()), pak.size(), 1, 30,
                                       nullptr, nullptr, &code),
             1);
    QCOMPARE(code, 0);
    QVERIFY2(timer.elapsed() >= 700, "the download went on before the device was back");
    const QStringList events = server.loader().events();
    QVERIFY2(events.contains("~upDate~"), qPrintable(events.join(" | ")));
    const auto blocks = server.loader().blocks();
    QCOMPARE(blocks.size(), 2);
    const QList<QByteArray> sent = pakSentBlocks();
    for (int i = 0; i < blocks.size(); ++i) {
        QCOMPARE(blocks[i].data, sent[i]);
        QVERIFY(blocks[i].programmed);
    }
    QCOMPARE(server.loader().violations(), QStringList());
    QVERIFY2(ds.isOpen(), "the TcpClient port was reopened after the reboot");
    ds.close();
}

void TestZddsUpdateReconnect::usbDownloadReconnects_data()
{
    QTest::addColumn<int>("side");
    QTest::newRow("HID") << int(SimLoaderUsb::Hid);
    QTest::newRow("bulk") << int(SimLoaderUsb::Bulk);
}

void TestZddsUpdateReconnect::usbDownloadReconnects()
{
    // A .pak over the USB seam: "~upDate~" takes the device away; its return (reported as the
    // watcher would see it) lets the download reopen the port at the reported path and finish.
    QFETCH(int, side);
    QVERIFY(writeIni("[main]\nWaitResetTimeout=2000\nWaitResetRepeat=2\n"));
    strucPortInfo record;
    // Each row's device has a serial of its own, so its path names it alone.
    const auto device = addUsbLoader(SimLoaderUsb::Side(side), QStringLiteral("1-%1").arg(4 + side * 3),
                                     "USB" + QByteArray::number(side), &record);
    QVERIFY(device);
    QCOMPARE(usbDownload(record, pakThreeBlocks(), 1), 0);
    QVERIFY(device->loader().events().contains("~upDate~"));
    const auto blocks = device->loader().blocks();
    QCOMPARE(blocks.size(), 2);
    const QList<QByteArray> sent = pakSentBlocks();
    for (int i = 0; i < blocks.size(); ++i) {
        QCOMPARE(blocks[i].data, sent[i]);
        QVERIFY(blocks[i].programmed);
    }
    QCOMPARE(device->loader().violations(), QStringList());
}

void TestZddsUpdateReconnect::twoHidDownloadsInTurn()
{
    // Two devices of one model, two threads: a returning HID device is known by vendor and
    // product only, so the second download's first byte comes after the first one is back and
    // the host has reopened it.
    QVERIFY(writeIni("[main]\nWaitResetTimeout=2000\nWaitResetRepeat=2\n"));
    strucPortInfo recordA, recordB;
    const auto a = addHidLoader(QStringLiteral("1-5"), "HIDB", &recordA);
    const auto b = addHidLoader(QStringLiteral("1-6"), "HIDC", &recordB);
    QVERIFY(a && b);
    // When a device gets its first byte, the host's opens of the other one so far: the host
    // finished them before it sent that byte, so they show on that device's node by then.
    std::atomic<int> opensOfBAtA{-1}, opensOfAAtB{-1};
    a->setOnFirstByte([&] { opensOfBAtA = b->hostOpens(); });
    b->setOnFirstByte([&] { opensOfAAtB = a->hostOpens(); });
    const QByteArray pak = pakThreeBlocks();
    int codeA = -1, codeB = -1;
    std::thread first([&] { codeA = usbDownload(recordA, pak, 1); });
    std::thread second([&] { codeB = usbDownload(recordB, pak, 1); });
    first.join();
    second.join();
    QCOMPARE(codeA, 0);
    QCOMPARE(codeB, 0);
    QCOMPARE(a->loader().blocks().size(), 2);
    QCOMPARE(b->loader().blocks().size(), 2);
    SimLoaderUsb *earlier = a->firstByteNs() < b->firstByteNs() ? a.get() : b.get();
    SimLoaderUsb *later = earlier == a.get() ? b.get() : a.get();
    // The host reopens the earlier device only after it is back; its thread may take that
    // connection a little later, so the reconnect is waited for and the order is checked
    // against the return.
    QVERIFY(earlier->backNs() > earlier->firstByteNs());
    QTRY_VERIFY_WITH_TIMEOUT(earlier->lastConnectNs() > earlier->backNs(), zdtest::kHangBoundMs); // it was reconnected
    QVERIFY2(later->firstByteNs() > earlier->backNs(), "the downloads overlapped");
    // Every open of the earlier device, its last reconnect included, came before the later
    // download's first byte.
    const int opensBeforeLater = later == b.get() ? opensOfAAtB.load() : opensOfBAtA.load();
    QVERIFY2(opensBeforeLater == earlier->hostOpens(),
             qPrintable(QStringLiteral("%1 of %2 opens").arg(opensBeforeLater).arg(earlier->hostOpens())));
    a->setOnFirstByte({});
    b->setOnFirstByte({});
}

QTEST_GUILESS_MAIN(TestZddsUpdateReconnect)
#include "tst_zdds_update_reconnect.moc"
