// COM ports through the port library as the kit loads it: opening, closing, error codes, raw
// mode and line settings, against the simulated device on a pseudo-terminal.
#include "PortLibraryFixture.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QtTest/QTest>

#include <asm/termbits.h>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using zdsim::SimPtyDevice;
using zdtest::PortHandle;
using zdtest::PortLibrary;
using zdtest::serialSetting;

namespace {

PortLibrary &lib() { return PortLibrary::instance(); }

// Reads until `count` bytes arrived or `ms` passed.
QByteArray readSome(DataStream *handle, int count, int ms)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    char buffer[4096];
    while (out.size() < count && timer.elapsed() < ms) {
        int err = -1;
        const int n = lib().zdds_read_ex(handle, buffer, sizeof buffer, 50, 20, &err);
        // Each call waits at most 50 ms (the fourth argument is the time-out) with a gap of 20 ms,
        // so the loop checks the deadline often, and a port that delivers nothing still lets it
        // end soon after `ms`.
        out.append(buffer, n);
    }
    return out;
}

// Polls every 5 ms for a port that the library closes on its own, and returns the state read after
// the loop, so a close that lands right at the deadline still counts.
bool waitClosed(DataStream *handle, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (lib().zdds_is_open(handle) && timer.elapsed() < ms)
        QTest::qSleep(5);
    return !lib().zdds_is_open(handle);
}

} // namespace

// Each slot loads the port library through the shared fixture and drives a `SimPtyDevice` whose
// COM link lives in the fixture's COM folder. `init` resets the ini and logging before every slot.
class TestZddsCom : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void exportsAndVersion();
    void openErrors_data();
    void openErrors();
    void createDestroyAndClose();
    void secondOpenKeepsTheFirst();
    void portHeldByAnotherProcess();
    void openByDeviceRecord();
    void readAfterClose();
    void vanishingDeviceClosesThePort();
    void rawModeBothWays();
    void lineSettings_data();
    void lineSettings();
    void changeSettings();
    void deviceAnswersOnlyOnItsLine();
    void idleGap_data();
    void idleGap();
    void commEventReader();

private:
    // The folder where each simulated device places its COMn link, which is where the library
    // looks for COM ports.
    QString comFolder() const { return lib().comFolder(); }
};

void TestZddsCom::initTestCase()
{
    // Every later slot needs the loaded library, so this step fails the run at once with the
    // loader's own message.
    QVERIFY2(lib().isLoaded(), qPrintable(lib().error()));
}

void TestZddsCom::init()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    // An empty ini is written so that a setting written by an earlier slot, such as `UseCommEvent`
    // in `commEventReader`, does not reach the next one.
    lib().writeIni(QByteArray());
    lib().ZDSetLogLevel(0);
    lib().ZDSetLogFileLevel(0);
}

void TestZddsCom::exportsAndVersion()
{
    // Every export of the interface is there, later ones answering with failure.
    const char *names[] = {"zdds_writeIPCInfo", "zdds_write_script", "zdds_clear_script", "zdds_debug", "zdds_gtest",
                           "zdds_RegisterUpdateFirmwareReboot", "zdds_UnRegisterUpdateFirmwareReboot",
                           "zdds_detect_serial_settings", "zdds_enum_serial_ports", "zdds_enum_usb_device",
                           "zdds_enum_usb_device_ex", "zdds_get_port_info_from_reg", "zdds_get_usbser_path",
                           "zdds_get_info", "zdds_get_kernel_info", "zdds_get_kernel_data_info",
                           "zdds_update_firmware_file", "zdds_update_firmware_file_1", "zdds_update_firmware_data",
                           "zdds_update_kernel", "zdds_update_kernel_file", "zdds_RegisterUPnPNotify",
                           "zdds_UnRegisterUPnPNotify", "zdds_UPnPControl", "zdds_SendNetSettings",
                           "zdds_GetDeviceNetLst", "zdds_getLocalIP", "logout_line", "logout_line_u",
                           "logout_line_err", "logout_line_socket_err"};
    // Each name must resolve, and the name itself is the failure message, so a missing export is
    // named in the output.
    for (const char *name : names)
        QVERIFY2(lib().symbol(name), name);
    // The raw symbol is cast to the declared function's type so that it can be called with typed
    // arguments.
    auto kernelInfo = reinterpret_cast<decltype(&zdds_get_kernel_info)>(lib().symbol("zdds_get_kernel_info"));
    int err = 0;
    // It fails with code 8, the same code the null-argument cases in `createDestroyAndClose`
    // expect.
    QCOMPARE(kernelInfo(u"x.bin", nullptr, &err), 0);
    QCOMPARE(err, 8);

    // A null path asks for the library's own version. Passing the library's file path must give
    // the same value, and a file that is not this library (`/bin/sh`) gives 0.
    const uint64_t version = lib().zdds_get_version(nullptr);
    QVERIFY(version >> 48 >= 1);
    const std::u16string self = lib().libraryPath().toStdU16String();
    QCOMPARE(lib().zdds_get_version(self.c_str()), version);
    QCOMPARE(lib().zdds_get_version(u"/bin/sh"), uint64_t(0));
    const uint64_t a = version >> 48, b = (version >> 32) & 0xFFFF, c = (version >> 16) & 0xFFFF, d = version & 0xFFFF;
    QCOMPARE(lib().zdds_get_lib_version() & 0xFFFFFFFFu, (a << 12) + (b << 8) + (c << 4) + d);
    QCOMPARE(lib().zdds_get_lib_version() >> 32, ((a << 16) | b) >> 12);
}

void TestZddsCom::openErrors_data()
{
    QTest::addColumn<QString>("link");      // what COM7 is: "", "file", "pty"
    QTest::addColumn<int>("comNumber");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("flow");
    QTest::addColumn<int>("err");
    // In these rows COM 0 or a zero baud rate gives code 8, a missing or non-character COM7 gives
    // 2, and a line setting out of range gives 1.
    QTest::newRow("COM 0") << "pty" << 0 << 9600 << 8 << 0 << 0 << 0 << 8;
    QTest::newRow("baud 0") << "pty" << 7 << 0 << 8 << 0 << 0 << 0 << 8;
    QTest::newRow("missing link") << "" << 7 << 9600 << 8 << 0 << 0 << 0 << 2;
    QTest::newRow("not a character device") << "file" << 7 << 9600 << 8 << 0 << 0 << 0 << 2;
    QTest::newRow("data bits 9") << "pty" << 7 << 9600 << 9 << 0 << 0 << 0 << 1;
    QTest::newRow("data bits 4") << "pty" << 7 << 9600 << 4 << 0 << 0 << 0 << 1;
    QTest::newRow("parity 5") << "pty" << 7 << 9600 << 8 << 0 << 5 << 0 << 1;
    QTest::newRow("flow 3") << "pty" << 7 << 9600 << 8 << 0 << 0 << 3 << 1;
    QTest::newRow("1.5 stop bits, 8 data bits") << "pty" << 7 << 9600 << 8 << 1 << 0 << 0 << 1;
    QTest::newRow("stop code 3") << "pty" << 7 << 9600 << 8 << 3 << 0 << 0 << 1;
}

void TestZddsCom::openErrors()
{
    QFETCH(QString, link);
    QFETCH(int, comNumber);
    QFETCH(int, baud);
    QFETCH(int, dataBits);
    QFETCH(int, stopBits);
    QFETCH(int, parity);
    QFETCH(int, flow);
    QFETCH(int, err);

    // The device is always built, but it is started only in the "pty" rows; the other rows leave
    // COM7 missing or point it at a regular file.
    SimPtyDevice device(comFolder(), 7);
    const QString filePath = QDir(comFolder()).filePath("plain");
    if (link == "pty") {
        QVERIFY(device.start());
    } else if (link == "file") {
        QFile plain(filePath);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        // A symbolic link named COM7 that points at a plain file, so the path exists but is not a
        // character device.
        QVERIFY(QFile::link(filePath, QDir(comFolder()).filePath("COM7")));
    }
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(comNumber, uint32_t(baud), dataBits, stopBits, parity, flow);
    int code = -1;
    // A failed open returns 0, and the handle must not be left open in any row.
    QCOMPARE(lib().zdds_open_com(handle, &setting, &code), 0);
    QCOMPARE(code, err);
    QCOMPARE(lib().zdds_is_open(handle), 0);

    // A refused setting closed the port again: a valid open of the same port works.
    if (link == "pty") {
        const strucSerialSetting good = serialSetting(7);
        QCOMPARE(lib().zdds_open_com(handle, &good, &code), 1);
        QCOMPARE(code, 0);
    }
    // The link and the plain file are removed so that the next row starts with an empty COM
    // folder.
    QFile::remove(QDir(comFolder()).filePath("COM7"));
    QFile::remove(filePath);
}

void TestZddsCom::createDestroyAndClose()
{
    // Destroying (and closing) a handle that was never opened returns at once.
    for (int i = 0; i < 20; ++i) {
        // Half of the handles are closed twice before they are destroyed and half are destroyed
        // directly; both must finish within the hang bound.
        DataStream *handle = lib().zdds_create();
        QVERIFY(handle);
        QElapsedTimer timer;
        timer.start();
        if (i % 2) {
            lib().zdds_close(handle);       // never opened
            lib().zdds_close(handle);       // twice
        }
        lib().zdds_destory(handle);
        QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    }
    // Null handles must be accepted by destroy and close without effect.
    lib().zdds_destory(nullptr);
    lib().zdds_close(nullptr);
    int err = -1;
    QCOMPARE(lib().zdds_open_com(nullptr, nullptr, &err), 0);
    QCOMPARE(err, 8);
    PortHandle handle;
    QCOMPARE(lib().zdds_open_com(handle, nullptr, &err), 0);
    QCOMPARE(err, 8);
    // `err` is reset so that the 8 left by the previous call cannot make this check pass by
    // itself.
    err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, nullptr, 0, &err), 0);
    QCOMPARE(err, 8);
}

void TestZddsCom::secondOpenKeepsTheFirst()
{
    SimPtyDevice device(comFolder(), 3);
    QVERIFY(device.start());
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(3);
    int err = -1;
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
    // A second open on a handle that is already open fails with 4 and leaves the first open
    // working, as the read below shows.
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 0);
    QCOMPARE(err, 4);
    // Another handle on the same port: in use.
    PortHandle other;
    QCOMPARE(lib().zdds_open_com(other, &setting, &err), 0);
    QCOMPARE(err, 5);
    device.send("still here");
    QCOMPARE(readSome(handle, 10, zdtest::kHangBoundMs), QByteArray("still here"));
    lib().zdds_close(handle);
    // Closing twice leaves the handle closed, and the port is then free for the other handle.
    lib().zdds_close(handle);
    QCOMPARE(lib().zdds_is_open(handle), 0);
    QCOMPARE(lib().zdds_open_com(other, &setting, &err), 1);
}

void TestZddsCom::portHeldByAnotherProcess()
{
    SimPtyDevice device(comFolder(), 4);
    QVERIFY(device.start());
    int ready[2];
    // The pipe lets the child report only after it has tried the lock, so the parent opens the
    // port while the lock is surely held.
    QVERIFY(pipe(ready) == 0);
    const QByteArray link = QFile::encodeName(device.linkPath());
    const pid_t child = fork();
    // The child opens the device link and takes an exclusive, non-blocking `flock`, reports "y" or
    // "n", then sleeps in `pause` so that it keeps the descriptor and the lock until it is killed.
    if (child == 0) {
        const int fd = ::open(link.constData(), O_RDWR | O_NOCTTY);
        const bool locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        (void)!::write(ready[1], locked ? "y" : "n", 1);
        pause();
        _exit(0);
    }
    char c = 0;
    // This read blocks until the child has reported, which orders the lock before the open below.
    QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
    QCOMPARE(c, 'y');
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(4);
    int err = -1;
    // A lock held by another process gives the same code 5 as a second handle in this process.
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 0);
    QCOMPARE(err, 5);
    ::kill(child, SIGKILL);
    // Reaping the child ensures that its descriptor, and with it the lock, is gone before the port
    // is opened again.
    waitpid(child, nullptr, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
}

void TestZddsCom::openByDeviceRecord()
{
    SimPtyDevice device(comFolder(), 12);
    QVERIFY(device.start());
    device.setLine(19200, false);
    PortHandle handle;
    strucPortInfo record{};
    // The record's path names the port in the `\\.\COMn` form; the number 12 matches the device's
    // link.
    zddsSetPackedText(record.path, sizeof record.path, u"\\\\.\\COM12");
    record.portKind = Com;
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(err, 0);
    SimPtyDevice::SlaveLine line;
    QVERIFY(device.slaveLine(&line));
    QVERIFY(!(line.lflag & ECHO));          // raw
    QVERIFY(line.cflag & CLOCAL);
    device.send("abc");
    QCOMPARE(readSome(handle, 3, zdtest::kHangBoundMs), QByteArray("abc"));
    lib().zdds_close(handle);

    // A bulk record with a COM path names no USB device; a kind no transport serves is refused;
    // an unknown COM path does not exist.
    record.portKind = DataPipe;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, 2);
    record.portKind = 7;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, 1);
    record.portKind = Com;
    zddsSetPackedText(record.path, sizeof record.path, u"\\\\.\\COM99");
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, 2);
}

void TestZddsCom::readAfterClose()
{
    SimPtyDevice device(comFolder(), 5);
    QVERIFY(device.start());
    zdtest::ByteCounter counter;
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(5);
    int err = -1;
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
    // The callback counts arriving bytes, which lets the test know that the ten bytes reached the
    // library without a read taking them.
    QCOMPARE(lib().zdds_register_notify(handle, nullptr, &zdtest::ByteCounter::onData, &counter, &err), 1);
    device.send("0123456789");
    // Buffered before the close (a read would take them).
    QVERIFY(counter.waitFor(10, zdtest::kHangBoundMs));
    lib().zdds_close(handle);
    QCOMPARE(lib().zdds_is_open(handle), 0);
    char buffer[64];
    // Bytes buffered before the close are still handed out after it, with code 3 telling that the
    // port is closed.
    QCOMPARE(lib().zdds_read_ex(handle, buffer, sizeof buffer, 100, 20, &err), 10);
    QCOMPARE(QByteArray(buffer, 10), QByteArray("0123456789"));
    QCOMPARE(err, 3);
    QElapsedTimer timer;
    timer.start();
    // A time-out of twice the bound checked: only a read that does not wait is in within it.
    QCOMPARE(lib().zdds_read_ex(handle, buffer, sizeof buffer, 2 * zdtest::kHangBoundMs, 20, &err), 0);
    QCOMPARE(err, 3);
    // Measured from the start of the second read, so a read that waited on a closed port would
    // exceed the bound.
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
}

void TestZddsCom::vanishingDeviceClosesThePort()
{
    SimPtyDevice device(comFolder(), 6);
    QVERIFY(device.start());
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(6);
    int err = -1;
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
    device.vanish();
    // No call from the test closes the port: the library must notice the vanished device by
    // itself.
    QVERIFY(waitClosed(handle, zdtest::kHangBoundMs));
    char buffer[8];
    // With a time-out of 0 the read returns at once; the closed port gives 0 bytes and code 3.
    QCOMPARE(lib().zdds_read_ex(handle, buffer, sizeof buffer, 0, 20, &err), 0);
    QCOMPARE(err, 3);
    // The reader ended: the process is idle (no spinning reader).
    const clock_t before = clock();
    QTest::qSleep(300);
    // Under 0.1 s of CPU time during a 300 ms sleep means that no thread of the process kept
    // running in a loop.
    QVERIFY(double(clock() - before) / CLOCKS_PER_SEC < 0.1);

    QVERIFY(device.comeBack());
    // The same handle can be opened again once the device is back, and reads work again.
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
    device.send("back");
    QCOMPARE(readSome(handle, 4, zdtest::kHangBoundMs), QByteArray("back"));
}

void TestZddsCom::rawModeBothWays()
{
    SimPtyDevice device(comFolder(), 8);
    QVERIFY(device.start());
    // The device stays silent, so that everything it receives comes from the host and no reply
    // gets in between.
    device.setAnswering(false);
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(8);
    int err = -1;
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
    // Control bytes that a terminal in cooked mode would translate or act on; in raw mode they
    // must pass unchanged in both directions.
    const QByteArray special("\r\n\x03\x7f\x11\x13\x04\x1a", 8);
    device.send(special);
    QCOMPARE(readSome(handle, special.size(), zdtest::kHangBoundMs), special);
    // An echo of what the device sent would reach it before the host's bytes, and a marker
    // written after them arrives last.
    QCOMPARE(lib().zdds_write(handle, special.constData(), special.size()), 1);
    QCOMPARE(lib().zdds_write(handle, "M", 1), 1);
    QVERIFY(device.waitReceived(special.size() + 1, zdtest::kHangBoundMs));
    // The marker `M` is written after the special bytes, so once it has arrived anything echoed
    // would already be in the received data.
    QTRY_VERIFY_WITH_TIMEOUT(device.received().endsWith('M'), zdtest::kHangBoundMs);
    QCOMPARE(device.received(), special + 'M');   // as written, and nothing echoed back
    SimPtyDevice::SlaveLine line;
    QVERIFY(device.slaveLine(&line));
    // Checks the terminal flags that the raw setup must clear (echo, canonical input, signals,
    // input translation, output processing) and the ones it must set.
    QVERIFY(!(line.lflag & (ECHO | ICANON | ISIG | IEXTEN)));
    QVERIFY(!(line.iflag & (ICRNL | IXON | ISTRIP)));
    QVERIFY(!(line.oflag & OPOST));
    QVERIFY((line.cflag & (CLOCAL | CREAD)) == (CLOCAL | CREAD));
}

void TestZddsCom::lineSettings_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("stopBits");
    QTest::addColumn<int>("flow");
    QTest::newRow("9600 8N1") << 9600 << 0 << 0;
    // Stop code 2 means two stop bits (`CSTOPB`), flow 1 means RTS/CTS and flow 2 means XON/XOFF,
    // as the checks in `lineSettings` show.
    QTest::newRow("14400, two stop bits") << 14400 << 2 << 0;
    QTest::newRow("115200, RTS/CTS") << 115200 << 0 << 1;
    QTest::newRow("57600, XON/XOFF") << 57600 << 2 << 2;
    // A rate outside the usual list must still reach the pseudo-terminal exactly as given.
    QTest::newRow("250000") << 250000 << 0 << 0;
}

void TestZddsCom::lineSettings()
{
    QFETCH(int, baud);
    QFETCH(int, stopBits);
    QFETCH(int, flow);
    SimPtyDevice device(comFolder(), 9);
    QVERIFY(device.start());
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(9, uint32_t(baud), 8, stopBits, 0, flow);
    int err = -1;
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
    SimPtyDevice::SlaveLine line;
    QVERIFY(device.slaveLine(&line));
    QCOMPARE(int(line.baud), baud);
    QCOMPARE(bool(line.cflag & CSTOPB), stopBits == 2);
    QCOMPARE(bool(line.cflag & CRTSCTS), flow == 1);
    QCOMPARE(bool(line.iflag & IXON) && bool(line.iflag & IXOFF), flow == 2);
}

void TestZddsCom::changeSettings()
{
    SimPtyDevice device(comFolder(), 10);
    QVERIFY(device.start());
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(10, 9600);
    int err = -1;
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
    SimPtyDevice::SlaveLine line;

    // A setting whose COM number differs from the open port is refused, and the line keeps 9600.
    strucSerialSetting other = serialSetting(11, 115200);
    QCOMPARE(lib().zdds_change_serial_settings(handle, &other), 0);     // another COM number
    QVERIFY(device.slaveLine(&line));
    QCOMPARE(line.baud, 9600u);

    strucSerialSetting faster = serialSetting(10, 38400, 8, 2);
    QCOMPARE(lib().zdds_change_serial_settings(handle, &faster), 1);
    QVERIFY(device.slaveLine(&line));
    QCOMPARE(line.baud, 38400u);
    QVERIFY(line.cflag & CSTOPB);

    // A rate of 0xFFFFFFFF keeps the current 38400 while the other fields still apply: stop code 0
    // clears `CSTOPB`.
    strucSerialSetting keepRate = serialSetting(10, 0xFFFFFFFFu, 8, 0);
    QCOMPARE(lib().zdds_change_serial_settings(handle, &keepRate), 1);
    QVERIFY(device.slaveLine(&line));
    QCOMPARE(line.baud, 38400u);
    QVERIFY(!(line.cflag & CSTOPB));

    // Nine data bits are refused; the previous settings stay and the port remains open.
    strucSerialSetting refused = serialSetting(10, 9600, 9);
    QCOMPARE(lib().zdds_change_serial_settings(handle, &refused), 0);
    QVERIFY(device.slaveLine(&line));
    QCOMPARE(line.baud, 38400u);                // the previous settings stay
    QCOMPARE(lib().zdds_is_open(handle), 1);
    QCOMPARE(lib().zdds_change_serial_settings(handle, nullptr), 0);
}

void TestZddsCom::deviceAnswersOnlyOnItsLine()
{
    // The simulated device hears a frame only when the port is set to its line.
    SimPtyDevice device(comFolder(), 13);
    QVERIFY(device.start());
    device.setLine(115200, true);
    PortHandle handle;
    const QByteArray query = QByteArray("\x7e\x01" "0000@QRYSYS;\x03", 15);
    int err = -1;
    const strucSerialSetting wrong = serialSetting(13, 9600);
    // The port opens at 9600, which is not the device's 115200, so the device does not hear the
    // query frame.
    QCOMPARE(lib().zdds_open_com(handle, &wrong, &err), 1);
    QCOMPARE(lib().zdds_write(handle, query.constData(), query.size()), 1);
    // The device queues its answer as it takes a frame in: a marker queued once it has taken the
    // whole query comes after any answer to it.
    QVERIFY(device.waitReceived(query.size(), zdtest::kHangBoundMs));
    device.send("M");
    // Exactly "M" must come back: an answer to the query would have been queued before the marker
    // and read first.
    QCOMPARE(readSome(handle, 1, zdtest::kHangBoundMs), QByteArray("M"));
    // 115200 with two stop bits matches the device's line, so the same query now gets a reply.
    const strucSerialSetting right = serialSetting(13, 115200, 8, 2);
    QCOMPARE(lib().zdds_change_serial_settings(handle, &right), 1);
    QCOMPARE(lib().zdds_write(handle, query.constData(), query.size()), 1);
    const QByteArray reply = readSome(handle, 20, zdtest::kHangBoundMs);
    // The check looks only at the reply's first two bytes; the hex dump is shown on failure.
    QVERIFY2(reply.startsWith("\x02\x01"), reply.toHex().constData());
}

void TestZddsCom::idleGap_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("gap");
    // The expected minimum number of milliseconds between the device starting its last write and
    // the read returning, one value per rate.
    QTest::newRow("9600") << 9600 << 36;
    QTest::newRow("115200") << 115200 << 21;
}

void TestZddsCom::idleGap()
{
    QFETCH(int, baud);
    QFETCH(int, gap);
    SimPtyDevice device(comFolder(), 14);
    QVERIFY(device.start());
    device.setLine(uint32_t(baud), false);
    // Unpaced: the ten bytes go out in one write, so a stall cannot split them across a gap.
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(14, uint32_t(baud));
    int err = -1;
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);

    // Ten bytes sent into a read with the default gap, the next ten only once it returned. Its
    // time-out is twice the hang bound, so only the gap ends it within that bound, and not before
    // the gap has passed since the device began its last write of the ten, sent once this thread
    // sleeps in the read.
    char buffer[64];
    // The thread id of the reading thread, so that the helper thread sends only once this thread
    // sleeps inside the read.
    const pid_t reader = gettid();
    std::thread first([&] {
        zdtest::waitUntilThreadSleeps(reader);
        device.send("0123456789");
    });
    QElapsedTimer timer;
    timer.start();
    // A gap of -2 selects the library's default idle gap, and the time-out of twice the bound
    // leaves only the gap to end the read in time.
    const int n = lib().zdds_read_ex(handle, buffer, sizeof buffer, 2 * zdtest::kHangBoundMs, -2, &err);
    // The time is taken before the join, so that the wait for the sender thread is not counted.
    const auto returnedAt = std::chrono::steady_clock::now();
    const qint64 took = timer.elapsed();
    first.join();
    QCOMPARE(QByteArray(buffer, n), QByteArray("0123456789"));
    QVERIFY2(took < zdtest::kHangBoundMs, qPrintable(QString::number(took)));
    const auto afterLastWrite =
        std::chrono::duration_cast<std::chrono::milliseconds>(returnedAt - device.lastWriteBegan()).count();
    QVERIFY2(afterLastWrite >= gap, qPrintable(QString::number(afterLastWrite)));
    // A second batch checks that the port still reads after a read that the gap ended.
    device.send("ABCDEFGHIJ");
    QCOMPARE(readSome(handle, 10, zdtest::kHangBoundMs), QByteArray("ABCDEFGHIJ"));
}

void TestZddsCom::commEventReader()
{
    // The ini turns on the comm-event reader, and log level 5 is needed for the log lines checked
    // at the end.
    lib().writeIni("[main]\nUseCommEvent=1\n");
    // The log is cleared, so the lines found at the end come only from this slot.
    lib().clearLog();
    lib().ZDSetLogLevel(5);
    lib().ZDSetLogFileLevel(5);
    SimPtyDevice device(comFolder(), 15);
    QVERIFY(device.start());
    PortHandle handle;
    const strucSerialSetting setting = serialSetting(15);
    int err = -1;
    QCOMPARE(lib().zdds_open_com(handle, &setting, &err), 1);
    device.send("event");
    QCOMPARE(readSome(handle, 5, zdtest::kHangBoundMs), QByteArray("event"));
    // The reader waits without limit ("Infinite" -1): only the stop ends it. A close that did not
    // end it within the bound is released by the line's hang-up, so that the test can go on.
    std::mutex lock;
    std::condition_variable closedChanged;
    bool closed = false;
    // The close runs on its own thread, so that the main thread can bound the wait for it.
    std::thread closer([&] {
        lib().zdds_close(handle);
        std::lock_guard<std::mutex> guard(lock);
        closed = true;
        closedChanged.notify_all();
    });
    bool woken;
    {
        std::unique_lock<std::mutex> guard(lock);
        // The predicate covers a notify sent before the wait begins and any spurious wake-up.
        woken = closedChanged.wait_for(guard, std::chrono::milliseconds(zdtest::kHangBoundMs), [&] { return closed; });
    }
    if (!woken)
        device.vanish();
    closer.join();
    QVERIFY2(woken, "the close did not end the comm-event reader");
    const QByteArray log = lib().log();
    // Both lines show that the setting was read and that the reader thread ended after the close.
    QVERIFY(log.contains("UseCommEvent=1"));
    QVERIFY(log.contains("DataStream::thead_read_com stoped."));
}

// Runs the slots without a GUI application object.
QTEST_GUILESS_MAIN(TestZddsCom)
#include "tst_zdds_com.moc"
