// Reads, writes and callbacks of a COM port through the port library as the kit loads it,
// against the simulated device on a pseudo-terminal.
#include "PortLibraryFixture.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest/QTest>

#include <atomic>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using zdsim::SimPtyDevice;
using zdtest::ByteCounter;
using zdtest::PortHandle;
using zdtest::PortLibrary;
using zdtest::serialSetting;

namespace {

PortLibrary &lib() { return PortLibrary::instance(); }

// An open COM port on a fresh simulated device.
struct OpenPort
{
    explicit OpenPort(int comNumber) : device(lib().comFolder(), comNumber)
    {
        device.setAnswering(false);
        ok = device.start();
        const strucSerialSetting setting = serialSetting(comNumber, 115200);
        int err = -1;
        ok = ok && lib().zdds_open_com(handle, &setting, &err) == 1;
    }
    SimPtyDevice device;
    PortHandle handle;
    bool ok = false;
};

QByteArray pattern(qint64 from, qint64 count)
{
    QByteArray out(int(count), '\0');
    for (qint64 i = 0; i < count; ++i)
        out[int(i)] = char(SimPtyDevice::patternByte(from + i));
    return out;
}

} // namespace

class TestZddsIo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void reads_data();
    void reads();
    void clean();
    void negativeSizes();
    void chunkThatDoesNotFitIsDroppedWhole();
    void largeWriteArrivesInOrder();
    void stalledWriteFails();
    void closeDuringStalledWrite();
    void callbacks();
    void callbacksSeeWhatReadsSee();
    void registerWhileDataFlows();
};

void TestZddsIo::initTestCase()
{
    QVERIFY2(lib().isLoaded(), qPrintable(lib().error()));
}

void TestZddsIo::init()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    lib().ZDSetLogLevel(0);
    lib().ZDSetLogFileLevel(0);
}

void TestZddsIo::reads_data()
{
    QTest::addColumn<bool>("buffered");          // first is buffered before the read, else sent once it waits
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("pauseMs");            // then, during the read, after this pause
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<int>("idleGapMs");
    QTest::addColumn<QByteArray>("terminator");  // "null": a null pointer
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<int>("maxMs");              // the read returns sooner than this
    // Time-outs and gaps that something else must end first are twice the hang bound, and maxMs
    // that bound, so only that end comes in within it. The pause and the gap of the rows that
    // time a second chunk against the gap leave seconds either way.
    const int hang = zdtest::kHangBoundMs;
    const int beyond = 2 * hang;
    QTest::newRow("time-out 0, nothing") << true << QByteArray() << 0 << QByteArray() << 64 << 0 << 20 << QByteArray()
                                         << QByteArray() << hang;
    QTest::newRow("time-out 0, buffered") << true << QByteArray("abc") << 0 << QByteArray() << 64 << 0 << 20 << QByteArray()
                                          << QByteArray("abc") << hang;
    QTest::newRow("full from the first take") << true << QByteArray("0123456789") << 0 << QByteArray() << 4 << beyond
                                              << beyond << QByteArray() << QByteArray("0123") << hang;
    QTest::newRow("a pause ends the read") << false << QByteArray("0123456789") << 5000 << QByteArray("ABCDEFGHIJ") << 64
                                           << beyond << 100 << QByteArray() << QByteArray("0123456789") << hang;
    QTest::newRow("data within the gap joins") << false << QByteArray("0123456789") << 30 << QByteArray("ABCDEFGHIJ") << 64
                                               << beyond << 3000 << QByteArray()
                                               << QByteArray("0123456789ABCDEFGHIJ") << hang;
    QTest::newRow("terminator at the chunk's end") << false << QByteArray("RUN;\x03") << 0 << QByteArray() << 64 << beyond
                                                   << beyond << QByteArray(";\x03") << QByteArray("RUN;\x03") << hang;
    QTest::newRow("terminator inside the chunk") << false << QByteArray("RUN;\x03more") << 0 << QByteArray() << 64 << beyond
                                                 << 300 << QByteArray(";\x03") << QByteArray("RUN;\x03more") << hang;
    QTest::newRow("null terminator") << false << QByteArray("RUN;\x03") << 0 << QByteArray() << 64 << beyond << 300
                                     << QByteArray("null") << QByteArray("RUN;\x03") << hang;
    // The device sends nothing in this row: the 200 ms only bound the read's own wait.
    QTest::newRow("nothing arrives") << true << QByteArray() << 0 << QByteArray() << 64 << 200 << 20 << QByteArray()
                                     << QByteArray() << hang;
}

void TestZddsIo::reads()
{
    QFETCH(bool, buffered);
    QFETCH(QByteArray, first);
    QFETCH(int, pauseMs);
    QFETCH(QByteArray, second);
    QFETCH(int, size);
    QFETCH(int, timeoutMs);
    QFETCH(int, idleGapMs);
    QFETCH(QByteArray, terminator);
    QFETCH(QByteArray, expected);
    QFETCH(int, maxMs);

    OpenPort port(21);
    QVERIFY(port.ok);
    ByteCounter counter;
    int err = -1;
    QCOMPARE(lib().zdds_register_notify(port.handle, nullptr, &ByteCounter::onData, &counter, &err), 1);
    if (buffered && !first.isEmpty()) {
        port.device.send(first);
        QVERIFY(counter.waitFor(first.size(), zdtest::kHangBoundMs));
    }
    QByteArray buffer(size, '\0');
    const pid_t reader = gettid();
    std::thread later;
    if (!buffered || !second.isEmpty())
        later = std::thread([&] {
            if (!buffered) {
                zdtest::waitUntilThreadSleeps(reader);
                port.device.send(first);
            }
            if (!second.isEmpty()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
                port.device.send(second);
            }
        });
    QElapsedTimer timer;
    timer.start();
    int n;
    if (terminator.isEmpty())
        n = lib().zdds_read_ex(port.handle, buffer.data(), size, timeoutMs, idleGapMs, &err);
    else if (terminator == "null")
        n = lib().zdds_read_until(port.handle, buffer.data(), size, timeoutMs, idleGapMs, nullptr, 2, &err);
    else
        n = lib().zdds_read_until(port.handle, buffer.data(), size, timeoutMs, idleGapMs, terminator.constData(),
                                  terminator.size(), &err);
    const qint64 took = timer.elapsed();
    if (later.joinable())
        later.join();
    QCOMPARE(buffer.left(n), expected);
    QCOMPARE(err, 0);
    QVERIFY2(took < maxMs, qPrintable(QString::number(took)));
    if (terminator == "null" || QTest::currentDataTag() == QLatin1String("terminator inside the chunk"))
        QVERIFY2(took >= idleGapMs, qPrintable(QString::number(took)));     // only the gap ended it
}

void TestZddsIo::clean()
{
    OpenPort port(22);
    QVERIFY(port.ok);
    ByteCounter counter;
    int err = -1;
    QCOMPARE(lib().zdds_register_notify(port.handle, nullptr, &ByteCounter::onData, &counter, &err), 1);
    port.device.send(QByteArray(5000, 'x'));
    QVERIFY(counter.waitFor(5000, zdtest::kHangBoundMs));
    QCOMPARE(lib().zdds_clean(port.handle, 0), 5000);
    char buffer[16];
    QCOMPARE(lib().zdds_read_ex(port.handle, buffer, sizeof buffer, 0, 20, &err), 0);

    // With a time-out, what arrives within it (and the gaps after) is discarded as well.
    port.device.send(QByteArray(300, 'y'));
    QVERIFY(counter.waitFor(5300, zdtest::kHangBoundMs));
    // 200 bytes sent once the clean waits, and a time-out of the hang bound: they come within it
    // however the test is held up.
    const pid_t cleaner = gettid();
    std::thread later([&] {
        zdtest::waitUntilThreadSleeps(cleaner);
        port.device.send(QByteArray(200, 'z'));
    });
    QCOMPARE(lib().zdds_clean(port.handle, zdtest::kHangBoundMs), 500);
    later.join();
    // All 5500 bytes the device sent were discarded and it sends no more: the 100 ms only bound
    // the read's own wait.
    QCOMPARE(lib().zdds_read_ex(port.handle, buffer, sizeof buffer, 100, 20, &err), 0);
}

void TestZddsIo::negativeSizes()
{
    OpenPort port(23);
    QVERIFY(port.ok);
    ByteCounter counter;
    int err = -1;
    QCOMPARE(lib().zdds_register_notify(port.handle, nullptr, &ByteCounter::onData, &counter, &err), 1);
    port.device.send("abc");
    QVERIFY(counter.waitFor(3, zdtest::kHangBoundMs));   // buffered: the refused reads below leave it there
    char buffer[8];
    QCOMPARE(lib().zdds_read_ex(port.handle, buffer, -5, 100, 20, &err), 0);
    QCOMPARE(err, 0);
    QCOMPARE(lib().zdds_read(port.handle, nullptr, 8, 100, &err), 0);
    QCOMPARE(lib().zdds_write(port.handle, "abc", -1), 0);
    QCOMPARE(lib().zdds_write(port.handle, "abc", 0), 1);
    QCOMPARE(lib().zdds_is_open(port.handle), 1);     // refused sizes leave the port alone
    QCOMPARE(lib().zdds_read_ex(port.handle, buffer, sizeof buffer, 100, 20, &err), 3);
}

void TestZddsIo::chunkThatDoesNotFitIsDroppedWhole()
{
    lib().clearLog();
    lib().ZDSetLogLevel(2);
    lib().ZDSetLogFileLevel(2);
    OpenPort port(24);
    QVERIFY(port.ok);
    ByteCounter counter;
    int err = -1;
    QCOMPARE(lib().zdds_register_notify(port.handle, nullptr, &ByteCounter::onData, &counter, &err), 1);

    // 16 MiB less 100 bytes fill the buffer; a 200-byte chunk cannot fit and is dropped whole;
    // after a read makes room the rest (1 MiB less 100) arrives in order.
    const qint64 capacity = 16777216;
    port.device.stream(capacity - 100);
    QVERIFY(counter.waitFor(capacity - 100, zdtest::kHangBoundMs));
    port.device.send(QByteArray(200, '\xEE'));
    QVERIFY(counter.waitFor(capacity + 100, zdtest::kHangBoundMs));
    QVERIFY(lib().log().contains("PutBufferError: buffer: 16777116/16777216  putlen:200"));

    std::vector<char> buffer(1 << 20);
    qint64 got = 0;
    bool inOrder = true;
    while (got < capacity - 100) {
        const int n = lib().zdds_read_ex(port.handle, buffer.data(), int(buffer.size()), 0, 20, &err);
        if (n == 0)
            break;
        inOrder = inOrder && QByteArray(buffer.data(), n) == pattern(got, n);
        got += n;
    }
    QCOMPARE(got, capacity - 100);
    QVERIFY(inOrder);
    port.device.send(pattern(0, (1 << 20) - 100));
    QVERIFY(counter.waitFor(capacity + 100 + (1 << 20) - 100, zdtest::kHangBoundMs));
    const int n = lib().zdds_read_ex(port.handle, buffer.data(), int(buffer.size()), 1000, 100, &err);
    QCOMPARE(QByteArray(buffer.data(), n), pattern(0, (1 << 20) - 100));
}

void TestZddsIo::largeWriteArrivesInOrder()
{
    OpenPort port(25);
    QVERIFY(port.ok);
    const QByteArray data = pattern(3, 200000);
    QCOMPARE(lib().zdds_write(port.handle, data.constData(), data.size()), 1);
    QVERIFY(port.device.waitReceived(data.size(), zdtest::kHangBoundMs));
    QCOMPARE(port.device.received(), data);
}

void TestZddsIo::stalledWriteFails()
{
    OpenPort port(26);
    QVERIFY(port.ok);
    port.device.setReading(false);      // the line takes nothing more
    const QByteArray data(200000, 'w');
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(lib().zdds_write(port.handle, data.constData(), data.size()), 0);
    const qint64 took = timer.elapsed();
    QVERIFY2(took >= 4900 && took < zdtest::kHangBoundMs, qPrintable(QString::number(took)));
    QCOMPARE(lib().zdds_is_open(port.handle), 0);     // a failed write closes the port
}

void TestZddsIo::closeDuringStalledWrite()
{
    // The stalled write's own limit outlasts the hang bound here: only the close ends it within.
    zdtest::ScopedEnvironment stallLimit("ZD_WRITE_STALL_MS", QByteArray::number(2 * zdtest::kHangBoundMs));
    lib().clearLog();
    lib().ZDSetLogLevel(6);
    lib().ZDSetLogFileLevel(6);
    OpenPort port(27);
    QVERIFY(port.ok);
    port.device.setReading(false);
    const QByteArray data(200000, 'w');
    std::atomic<int> result{-1};
    std::thread writer([&] { result = lib().zdds_write(port.handle, data.constData(), data.size()); });
    // The close comes once the write is under way (its first bytes went out), not before it began.
    QElapsedTimer timer;
    timer.start();
    while (!lib().log().contains("send:") && timer.elapsed() < zdtest::kHangBoundMs)
        QThread::msleep(5);
    const bool underWay = lib().log().contains("send:");
    lib().ZDSetLogLevel(0);
    lib().ZDSetLogFileLevel(0);
    // zdds_close returns once the write let go of the port.
    timer.restart();
    lib().zdds_close(port.handle);
    const qint64 took = timer.elapsed();
    writer.join();
    QVERIFY(underWay);
    QVERIFY2(took < zdtest::kHangBoundMs, qPrintable(QString::number(took)));
    QCOMPARE(result.load(), 0);
    QCOMPARE(lib().zdds_is_open(port.handle), 0);
}

namespace {
struct StatusLog
{
    std::mutex lock;
    QList<int> statuses;
    static void onStatus(int status, void *context)
    {
        auto *log = static_cast<StatusLog *>(context);
        std::lock_guard<std::mutex> guard(log->lock);
        log->statuses.append(status);
    }
    QList<int> take()
    {
        std::lock_guard<std::mutex> guard(lock);
        return statuses;
    }
};
void otherData(const uint8_t *, int, void *) {}
} // namespace

void TestZddsIo::callbacks()
{
    PortHandle closed;
    int hasStatus = -1, hasData = -1, err = -1;
    QCOMPARE(lib().zdds_notify_status(closed, &hasStatus, &hasData, &err), 0);
    QCOMPARE(err, 8);
    err = -1;
    QCOMPARE(lib().zdds_register_notify(closed, nullptr, nullptr, nullptr, &err), 0);
    QCOMPARE(err, 8);
    err = -1;
    QCOMPARE(lib().zdds_unregister_notify(nullptr, true, true, &err), 0);
    QCOMPARE(err, 8);

    OpenPort port(28);
    QVERIFY(port.ok);
    QCOMPARE(lib().zdds_notify_status(port.handle, &hasStatus, &hasData, &err), 1);
    QCOMPARE(hasStatus, 0);
    QCOMPARE(hasData, 0);
    StatusLog log;
    QCOMPARE(lib().zdds_register_notify(port.handle, &StatusLog::onStatus, &otherData, &log, &err), 1);
    QCOMPARE(lib().zdds_notify_status(port.handle, &hasStatus, &hasData, &err), 1);
    QCOMPARE(hasStatus + hasData, 2);
    // A null data callback keeps the earlier one; clearing nothing changes nothing.
    QCOMPARE(lib().zdds_register_notify(port.handle, &StatusLog::onStatus, nullptr, &log, &err), 1);
    QCOMPARE(lib().zdds_unregister_notify(port.handle, false, false, &err), 1);
    QCOMPARE(lib().zdds_notify_status(port.handle, &hasStatus, &hasData, &err), 1);
    QCOMPARE(hasStatus + hasData, 2);

    QElapsedTimer timer;
    timer.start();
    while (log.take().isEmpty() && timer.elapsed() < zdtest::kHangBoundMs)
        QThread::msleep(5);
    lib().zdds_close(port.handle);
    QCOMPARE(log.take(), QList<int>({2, 1}));
    err = -1;
    QCOMPARE(lib().zdds_notify_status(port.handle, &hasStatus, &hasData, &err), 0);   // freed with the port
    QCOMPARE(err, 8);
}

namespace {
struct Collector
{
    std::mutex lock;
    QByteArray bytes;
    static void onData(const uint8_t *data, int length, void *context)
    {
        auto *c = static_cast<Collector *>(context);
        std::lock_guard<std::mutex> guard(c->lock);
        c->bytes.append(reinterpret_cast<const char *>(data), length);
    }
};
} // namespace

void TestZddsIo::callbacksSeeWhatReadsSee()
{
    OpenPort port(29);
    QVERIFY(port.ok);
    Collector collector;
    int err = -1;
    QCOMPARE(lib().zdds_register_notify(port.handle, nullptr, &Collector::onData, &collector, &err), 1);
    port.device.stream(300000);
    QByteArray read;
    std::vector<char> buffer(1 << 20);
    QElapsedTimer timer;
    timer.start();
    while (read.size() < 300000 && timer.elapsed() < zdtest::kHangBoundMs)
        read.append(buffer.data(), lib().zdds_read_ex(port.handle, buffer.data(), int(buffer.size()), 100, 20, &err));
    QCOMPARE(read.size(), 300000);
    QVERIFY(read == pattern(0, 300000));
    std::lock_guard<std::mutex> guard(collector.lock);
    QVERIFY(collector.bytes == read);
}

void TestZddsIo::registerWhileDataFlows()
{
    OpenPort port(30);
    QVERIFY(port.ok);
    port.device.stream(4 << 20);
    std::atomic<bool> done{false};
    // Both callbacks get one context.
    struct Both
    {
        std::atomic<qint64> data{0};
        std::atomic<int> status{0};
        static void onStatus(int, void *context) { ++static_cast<Both *>(context)->status; }
        static void onData(const uint8_t *, int length, void *context) { static_cast<Both *>(context)->data += length; }
    } both;
    std::thread a([&] {
        int err;
        while (!done)
            lib().zdds_register_notify(port.handle, &Both::onStatus, &Both::onData, &both, &err);
    });
    std::thread b([&] {
        int err, s, d;
        while (!done) {
            lib().zdds_unregister_notify(port.handle, true, true, &err);
            lib().zdds_notify_status(port.handle, &s, &d, &err);
        }
    });
    std::vector<char> buffer(1 << 20);
    qint64 total = 0;
    int err = -1;
    QElapsedTimer timer;
    timer.start();
    while (total < (4 << 20) && timer.elapsed() < zdtest::kHangBoundMs)
        total += lib().zdds_read_ex(port.handle, buffer.data(), int(buffer.size()), 100, 20, &err);
    // Closing while the callbacks are changed frees the record under the others' feet.
    lib().zdds_close(port.handle);
    done = true;
    a.join();
    b.join();
    QCOMPARE(total, qint64(4 << 20));
}

QTEST_GUILESS_MAIN(TestZddsIo)
#include "tst_zdds_io.moc"
