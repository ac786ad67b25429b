// The TCP transport against the simulated device on loopback: reads and their time budgets,
// the receive buffer cap, keep-alive socket options, and what happens when the link goes.

#include "SimDeviceThread.h"
#include "TestSupport.h"
#include "connection/ZDNetworkAdaptor.h"
#include "connection/ZDNetworkWorker.h"
#include "connection/ZDTcpSocket.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace zdkit;

using zdsim::SimDeviceThread;

namespace {
const char kEnd[] = ";\x03";

// Runs `f` in the worker thread (the socket lives there) and returns its result.
template <typename F> auto inWorker(ZDNetworkAdaptor &adaptor, F f)
{
    decltype(f()) result{};
    adaptor.worker()->runInWorkerThread([&] { result = f(); });
    return result;
}

// Connects and waits until the device has taken the connection (so its pushes reach us).
bool connectTo(ZDNetworkAdaptor &adaptor, SimDeviceThread &device, bool reconnect = false)
{
    if (!adaptor.connectToHost(QStringLiteral("127.0.0.1"), device.port(), reconnect))
        return false;
    return QTest::qWaitFor([&] { return device.device()->connectionCount() == 1; }, zdtest::kHangBoundMs);
}

// Has the device send `bytes` after `delayMs`, while the test's thread is blocked in a read.
void pushLater(SimDeviceThread &device, int delayMs, const QByteArray &bytes)
{
    auto *d = device.device();
    QMetaObject::invokeMethod(d, [d, delayMs, bytes] { QTimer::singleShot(delayMs, d, [d, bytes] { d->pushRaw(bytes); }); });
}
}

class TcpTransportTest : public QObject
{
    Q_OBJECT
private slots:
    void connectRules();
    void writeReachesDevice();
    void writesKeepTheirOrderWhenThePeerStalls();
    void readExKeepsItsBudget();
    void readUntilReturnsOnTerminator();
    void readData();
    void readsCountWhatArrivedWhileTheWorkerWasHeld_data();
    void readsCountWhatArrivedWhileTheWorkerWasHeld();
    void keepAliveOptionsAreSet();
    void receiveBufferIsCappedWithoutLoss();
    void reconnectsAfterDeviceRestart();
    void closedOnPurposeStaysClosed();
    void noReconnectWhenDisabled();
};

void TcpTransportTest::connectRules()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDNetworkAdaptor adaptor;
    QCOMPARE(adaptor.adaptorType, 2);
    QCOMPARE(adaptor.frameSize, 512);
    QVERIFY(!adaptor.connectToHost(QString(), device.port(), false));
    QVERIFY(!adaptor.connectToHost(QStringLiteral("127.0.0.1"), 0, false));
    QVERIFY(!adaptor.is_open());
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), device.port(), false));
    QVERIFY(adaptor.is_open());
    // Already connected: refused, and the link stays up.
    QVERIFY(!adaptor.connectToHost(QStringLiteral("127.0.0.1"), device.port(), false));
    QVERIFY(adaptor.is_open());
    QTRY_COMPARE(device.device()->connectionCount(), 1);
}

void TcpTransportTest::writeReachesDevice()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDNetworkAdaptor adaptor;
    QVERIFY(!adaptor.write(QByteArray("\x7e\x01" "0000#INTERF*;\x03", 16))); // not connected
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), device.port(), false));
    QVERIFY(!adaptor.write(QByteArray()));
    QVERIFY(adaptor.write(QByteArray("\x7e\x01" "0000#INTERF*;\x03", 16)));
    QTRY_COMPARE(device.device()->receivedFrames().size(), 1);
    QCOMPARE(device.device()->receivedFrames().first().payload, QByteArray("#INTERF*"));
    // The reply is there for the next read.
    QByteArray data;
    QVERIFY(adaptor.read_until(data, 2000, uint(-2), kEnd, 2, nullptr) > 0);
    QVERIFY(data.startsWith(QByteArray("\x02\x01" "0000", 6)));
}

// A peer that stops reading fills the kernel's buffers, and the socket keeps the rest: later
// writes must queue behind that backlog, never overtake it, also while it drains.
void TcpTransportTest::writesKeepTheirOrderWhenThePeerStalls()
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    QVERIFY(::bind(listener, reinterpret_cast<sockaddr *>(&at), sizeof at) == 0 && ::listen(listener, 1) == 0
            && ::getsockname(listener, reinterpret_cast<sockaddr *>(&at), &size) == 0);
    ZDNetworkAdaptor adaptor;
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), ntohs(at.sin_port), false));

    constexpr int kChunk = 64 * 1024;
    QByteArray expected;
    auto writeChunks = [&](int from, int count) {
        for (int i = from; i < from + count; ++i) {
            QByteArray chunk(kChunk, char(i));
            memcpy(chunk.data(), &i, sizeof i);
            if (!adaptor.write(chunk))
                return false;
            expected += chunk;
        }
        return true;
    };
    // Nobody reads yet: 16 MiB is more than the kernel holds.
    QVERIFY(writeChunks(0, 256));
    QVERIFY(inWorker(adaptor, [&] { return adaptor.worker()->socket()->bytesToWrite(); }) > 0);

    const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    QVERIFY(peer >= 0);
    timeval limit{10, 0};
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const qint64 total = qint64(512) * kChunk;
    QByteArray received;
    std::thread reader([&] {
        QByteArray chunk(kChunk, '\0');
        while (received.size() < total) {
            const ssize_t n = ::recv(peer, chunk.data(), size_t(chunk.size()), 0);
            if (n <= 0)
                break;
            received.append(chunk.constData(), int(n));
        }
    });
    // More while the backlog drains, so writes switch between the socket's queue and the kernel.
    const bool wrote = writeChunks(256, 256);
    reader.join();
    ::close(peer);
    ::close(listener);
    QVERIFY(wrote);
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
}

void TcpTransportTest::readExKeepsItsBudget()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDNetworkAdaptor adaptor;
    QVERIFY(connectTo(adaptor, device));

    device.device()->pushRaw("abc");
    QTRY_COMPARE(adaptor.worker()->bufferedBytes(), 3);
    QElapsedTimer timer;
    timer.start();
    QByteArray data("x");
    QCOMPARE(adaptor.read_ex(data, 0, uint(-2), nullptr), 3);
    QCOMPARE(data, QByteArray("xabc")); // appended
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);

    // Bytes that come early do not shorten the budget: callers judge a whole answer by one read.
    pushLater(device, 1, "def");
    timer.restart();
    data.clear();
    QCOMPARE(adaptor.read_ex(data, 150, uint(-2), nullptr), 3);
    QVERIFY2(timer.elapsed() >= 145, qPrintable(QString::number(timer.elapsed())));

    // A pending interrupt ends the wait at once (a request was queued meanwhile). The budgets
    // that something must cut short are twice the bound checked, whatever the load.
    const uint longBudget = 2 * zdtest::kHangBoundMs;
    adaptor.interruptRead();
    timer.restart();
    QCOMPARE(adaptor.read_ex(data, longBudget, uint(-2), nullptr), 0);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    // ... and is used up by that read.
    timer.restart();
    adaptor.read_ex(data, 60, uint(-2), nullptr);
    QVERIFY(timer.elapsed() >= 55);

    // The idle read sleeps until the first bytes come (at most its budget), then gathers for its
    // gather time, unless its check holds for the bytes in.
    const auto hasEnd = [](const QByteArray &buffered) { return buffered.endsWith(";\x03"); };
    timer.restart();
    data.clear();
    QCOMPARE(adaptor.read_idle(data, 200, 30, uint(-2), nullptr, hasEnd), 0);
    QVERIFY2(timer.elapsed() >= 195, qPrintable(QString::number(timer.elapsed())));
    pushLater(device, 50, "ghi");
    timer.restart();
    QCOMPARE(adaptor.read_idle(data, longBudget, 150, uint(-2), nullptr, hasEnd), 3);
    QVERIFY2(timer.elapsed() >= 195 && timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    pushLater(device, 1, QByteArray("jk;\x03", 4));
    timer.restart();
    data.clear();
    QCOMPARE(adaptor.read_idle(data, longBudget, longBudget, uint(-2), nullptr, hasEnd), 4);
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    // An interrupt ends the sleep before anything came.
    adaptor.interruptRead();
    timer.restart();
    QCOMPARE(adaptor.read_idle(data, longBudget, 30, uint(-2), nullptr, hasEnd), 0);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
}

void TcpTransportTest::readUntilReturnsOnTerminator()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDNetworkAdaptor adaptor;
    QVERIFY(connectTo(adaptor, device));

    // Woken on arrival, with what followed the terminator; a terminator split across two
    // arrivals is found too.
    pushLater(device, 30, "abc;");
    pushLater(device, 80, QByteArray("\x03tail", 5));
    QElapsedTimer timer;
    timer.start();
    QByteArray data;
    adaptor.read_until(data, 2 * zdtest::kHangBoundMs, uint(-2), kEnd, 2, nullptr);
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(data, QByteArray("abc;\x03tail", 9));

    // Without a terminator it is read_ex: the whole budget.
    pushLater(device, 1, QByteArray("x;\x03", 3));
    timer.restart();
    data.clear();
    adaptor.read_until(data, 150, uint(-2), nullptr, 0, nullptr);
    QVERIFY(timer.elapsed() >= 145);
    QCOMPARE(data, QByteArray("x;\x03", 3));

    // Nothing comes: the budget, then nothing.
    timer.restart();
    data.clear();
    QCOMPARE(adaptor.read_until(data, 100, uint(-2), kEnd, 2, nullptr), 0);
    QVERIFY(timer.elapsed() >= 95);
}

void TcpTransportTest::readData()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDNetworkAdaptor adaptor;
    QVERIFY(connectTo(adaptor, device));
    quint8 out[16] = {};
    QCOMPARE(adaptor.read_data(out, 0, 100), 0u);

    device.device()->pushRaw("0123456789");
    QTRY_COMPARE(adaptor.worker()->bufferedBytes(), 10);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(adaptor.read_data(out, 4, 2 * zdtest::kHangBoundMs), 4u);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 4), QByteArray("0123"));
    QCOMPARE(adaptor.worker()->bufferedBytes(), 6);

    QByteArray rest;
    adaptor.read_ex(rest, 0, uint(-2), nullptr);
    device.device()->pushRaw("ab");
    QTRY_COMPARE(adaptor.worker()->bufferedBytes(), 2);
    timer.restart();
    QCOMPARE(adaptor.read_data(out, 4, 120), 2u);
    QVERIFY(timer.elapsed() >= 115);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(out), 2), QByteArray("ab"));
}

void TcpTransportTest::readsCountWhatArrivedWhileTheWorkerWasHeld_data()
{
    QTest::addColumn<QString>("read");
    QTest::newRow("read_ex") << QStringLiteral("ex");
    QTest::newRow("read_until") << QStringLiteral("until");
    QTest::newRow("read_data") << QStringLiteral("data");
}

// A read whose time is up judges what reached the machine in that time, also when the worker
// thread has not taken it in yet (on a loaded machine it may not run for a while; here a task
// holds it): the answer is not reported missing.
void TcpTransportTest::readsCountWhatArrivedWhileTheWorkerWasHeld()
{
    QFETCH(QString, read);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    ZDNetworkAdaptor adaptor;
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort(), false));
    QVERIFY(server.waitForNewConnection(zdtest::kHangBoundMs));
    QTcpSocket *peer = server.nextPendingConnection();
    std::atomic<bool> held{false};
    struct Joined
    {
        std::thread thread;
        ~Joined() { thread.join(); }
    } holder{std::thread([&] {
        adaptor.worker()->runInWorkerThread([&] {
            held = true;
            QThread::msleep(1000);
        });
    })};
    QTRY_VERIFY(held.load());
    const QByteArray answer("06;\x03", 4);
    peer->write(answer);
    QVERIFY(peer->waitForBytesWritten(zdtest::kHangBoundMs));
    QByteArray data;
    if (read == QLatin1String("ex")) {
        QCOMPARE(adaptor.read_ex(data, 200, uint(-2), nullptr), answer.size());
    } else if (read == QLatin1String("until")) {
        QCOMPARE(adaptor.read_until(data, 200, uint(-2), kEnd, 2, nullptr), answer.size());
    } else {
        quint8 out[4] = {};
        QCOMPARE(adaptor.read_data(out, 4, 200), 4u);
        data = QByteArray(reinterpret_cast<char *>(out), 4);
    }
    QCOMPARE(data, answer);
}

void TcpTransportTest::keepAliveOptionsAreSet()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDNetworkAdaptor adaptor;
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), device.port(), false));
    const QList<int> values = inWorker(adaptor, [&] {
        const int fd = int(adaptor.worker()->socket()->socketDescriptor());
        QList<int> out;
        const int options[][2] = {{SOL_SOCKET, SO_KEEPALIVE}, {IPPROTO_TCP, TCP_KEEPIDLE},
                                  {IPPROTO_TCP, TCP_KEEPINTVL}, {IPPROTO_TCP, TCP_KEEPCNT}};
        for (const auto &option : options) {
            int value = -1;
            socklen_t size = sizeof value;
            getsockopt(fd, option[0], option[1], &value, &size);
            out.append(value);
        }
        return out;
    });
    QCOMPARE(values, (QList<int>{1, 5, 3, 10}));
}

void TcpTransportTest::receiveBufferIsCappedWithoutLoss()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDNetworkAdaptor adaptor;
    QVERIFY(connectTo(adaptor, device));

    const int cap = ZDNetworkWorker::kReceiveBufferCap;
    QByteArray sent(cap + 3 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < sent.size(); ++i)
        sent[i] = char((i * 7 + i / 251) & 0xff);
    device.device()->pushRaw(sent);

    QTRY_COMPARE_WITH_TIMEOUT(adaptor.worker()->bufferedBytes(), cap, zdtest::kHangBoundMs);
    // More bytes wait in the socket; two round trips through the worker's event loop give its
    // socket notifier a pass between them, so a read past the cap would have happened by now.
    for (int pass = 0; pass < 2; ++pass)
        QVERIFY(inWorker(adaptor, [&] { return adaptor.worker()->socket()->isOpen(); }));
    QCOMPARE(adaptor.worker()->bufferedBytes(), cap); // held there: the device is held back

    QByteArray received;
    QElapsedTimer timer;
    timer.start();
    while (received.size() < sent.size() && timer.elapsed() < zdtest::kHangBoundMs)
        adaptor.read_ex(received, 20, uint(-2), nullptr);
    QCOMPARE(received.size(), sent.size());
    QVERIFY(received == sent);
}

void TcpTransportTest::reconnectsAfterDeviceRestart()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    const quint16 port = device.port();
    ZDNetworkAdaptor adaptor;
    QSignalSpy changes(&adaptor, &IDataStreamReadWrite::connectChanged);
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), port, true));

    device.stop();
    QTRY_VERIFY(!adaptor.is_open());
    QVERIFY(!adaptor.write("x"));
    QVERIFY(device.start(port));
    // The socket tries again every 5 s.
    QTRY_VERIFY_WITH_TIMEOUT(adaptor.is_open(), zdtest::kHangBoundMs);
    QTRY_COMPARE(changes.size(), 3); // up, down, up again
    QCOMPARE(changes.last().first().toBool(), true);
    QVERIFY(adaptor.write(QByteArray("\x7e\x01" "0000#INTERF*;\x03", 16)));
    QTRY_COMPARE(device.device()->receivedFrames().size(), 1);
    // Keep-alive probes are on for the new link too.
    const int keepAlive = inWorker(adaptor, [&] {
        int value = 0;
        socklen_t size = sizeof value;
        getsockopt(int(adaptor.worker()->socket()->socketDescriptor()), IPPROTO_TCP, TCP_KEEPIDLE, &value, &size);
        return value;
    });
    QCOMPARE(keepAlive, 5);
}

void TcpTransportTest::closedOnPurposeStaysClosed()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDNetworkAdaptor adaptor;
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), device.port(), true));
    QVERIFY(adaptor.close());
    QVERIFY(!adaptor.is_open());
    QVERIFY(!adaptor.write("x"));
    QTRY_COMPARE(device.device()->connectionCount(), 0);
    QVERIFY(!inWorker(adaptor, [&] { return adaptor.worker()->socket()->reconnectPending(); }));
    // A reconnection would come from the socket's own timers, which no exchange on the closed
    // link can show: a bounded wait of one reconnect period.
    QTest::qWait(5500);
    QCOMPARE(device.device()->connectionCount(), 0);
    QVERIFY(!adaptor.is_open());
    // A later connect works as usual.
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), device.port(), true));
    QTRY_COMPARE(device.device()->connectionCount(), 1);
}

void TcpTransportTest::noReconnectWhenDisabled()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    const quint16 port = device.port();
    ZDNetworkAdaptor adaptor;
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), port, false));
    QVERIFY(adaptor.close());
    // A later connect that asks for reconnection keeps the socket's first choice.
    QVERIFY(adaptor.connectToHost(QStringLiteral("127.0.0.1"), port, true));
    device.stop();
    QTRY_VERIFY(!adaptor.is_open());
    // The link went down in one handling of the socket's close in the worker thread, which would
    // also have started the reconnect timer; the job below runs in that thread after it.
    QVERIFY(!inWorker(adaptor, [&] { return adaptor.worker()->socket()->reconnectPending(); }));
}

QTEST_GUILESS_MAIN(TcpTransportTest)
#include "tst_tcptransport.moc"
