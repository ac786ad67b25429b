// The connector thread against the simulated device over loopback: the request queue and the
// caller's wait, the three send paths with their time limits, bytes around a reply, closing and
// pausing during a wait, keep-alive, the idle probe and reconnection.

#include "ConnectorIdleTimers.h"
#include "SimDeviceThread.h"
#include "TestSupport.h"
#include "ZDDataStreamCodec.h"
#include "connection/ZDDeviceConnector.h"
#include "ZDDataStream.h"
#include "connection/IPortLibraryTransport.h"
#include "connection/ZDNetworkAdaptor.h"
#include "connection/ZDSendLimits.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>

using namespace zdkit;

using zdsim::SimDeviceThread;
using zdsim::SimulatedDevice;

namespace {
const QString kLoopback = QStringLiteral("127.0.0.1");

QByteArray cmd01(const QByteArray &text)
{
    return ZDMakeDataStreamCmd(text, Protocol_7E01, true);
}
QByteArray cmd07(const QByteArray &text)
{
    return ZDMakeDataStreamCmd(text, Protocol_7E07, true);
}
QByteArray push(const QByteArray &data)
{
    QByteArray payload = "@RUNDAT" + data;
    const quint32 length = quint32(payload.size() + 2);
    return QByteArray("\x02\x08", 2) + QByteArray(reinterpret_cast<const char *>(&length), 4) + payload + ";\x03";
}

// What a connector emits, collected in the connector thread.
struct Collector
{
    explicit Collector(ZDDeviceConnector &connector)
    {
        QObject::connect(&connector, &ZDDeviceConnector::messageReceived, &connector,
                         [this](const QByteArray &d) { add(pushes, d); }, Qt::DirectConnection);
        QObject::connect(&connector, &ZDDeviceConnector::barcodeReceived, &connector,
                         [this](const QByteArray &d) { add(raw, d); }, Qt::DirectConnection);
    }
    void add(QList<QByteArray> &list, const QByteArray &d)
    {
        std::lock_guard<std::mutex> guard(lock);
        list.append(d);
    }
    QList<QByteArray> pushList()
    {
        std::lock_guard<std::mutex> guard(lock);
        return pushes;
    }
    QByteArray rawBytes()
    {
        std::lock_guard<std::mutex> guard(lock);
        QByteArray all;
        for (const QByteArray &d : raw)
            all += d;
        return all;
    }
    std::mutex lock;
    QList<QByteArray> pushes, raw;
};

std::mutex g_logLock;
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    std::lock_guard<std::mutex> guard(g_logLock);
    g_log.append(message);
}

// The requests a connector queued since the capture began: it logs "[PUSH]" once a request is
// in its queue.
int requestsQueued()
{
    std::lock_guard<std::mutex> guard(g_logLock);
    return g_log.filter(QStringLiteral("[PUSH]")).size();
}

// Captures every log message for the scope (see captureLog), from an empty log.
struct LogCapture
{
    LogCapture()
    {
        std::lock_guard<std::mutex> guard(g_logLock);
        g_log.clear();
        previous = qInstallMessageHandler(captureLog);
    }
    ~LogCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
};

// A send from another thread, so the test's thread can close, pause or stop meanwhile.
struct BackgroundSend
{
    BackgroundSend(ZDDeviceConnector &connector, const QByteArray &frame, int timeout)
    {
        thread.reset(QThread::create([this, &connector, frame, timeout] {
            QByteArray reply;
            QElapsedTimer timer;
            timer.start();
            result.store(connector.sendBinaryMessage(frame, reply, timeout));
            elapsed.store(timer.elapsed());
            std::lock_guard<std::mutex> ended(endLock);
        }));
        thread->start();
    }
    ~BackgroundSend()
    {
        thread->wait();
        // The thread checker cannot see QThread::wait: this orders the thread's steps before
        // whatever reuses this object's memory.
        std::lock_guard<std::mutex> ended(endLock);
    }
    bool finish(int ms = zdtest::kHangBoundMs) { return thread->wait(ms); }
    std::unique_ptr<QThread> thread;
    std::atomic<int> result{1};
    std::atomic<qint64> elapsed{-1};
    std::mutex endLock;
};

// A port-library transport that counts the connector's idle reads, records what is written and
// lets the test hand it received bytes; its idle read sleeps until bytes, an interrupt or its time.
class SleepyPort : public IPortLibraryTransport
{
public:
    using IPortLibraryTransport::IPortLibraryTransport;
    static SleepyPort *last;

    bool openCom(const strucSerialSetting *, int *) override { return true; }
    bool openUsb(const strucPortInfo *, int, int *) override { return true; }
    bool write(const QByteArray &data) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_writes.append({data, m_clock.elapsed()});
        return true;
    }
    uint read_data(quint8 *, int, uint) override { return 0; }
    int read_ex(QByteArray &data, uint reponse_time, uint, uint *) override { return take(data, reponse_time); }
    int read_until(QByteArray &data, uint reponse_time, uint, const char *, int, uint *) override
    {
        return take(data, reponse_time);
    }
    int read_idle(QByteArray &data, uint reponse_time, uint, uint, uint *, const FrameCheck &) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_idleWaits.append(reponse_time);
            m_asleepFor = reponse_time;
        }
        idleReads.fetch_add(1);
        const int n = take(data, reponse_time);
        std::lock_guard<std::mutex> guard(m_lock);
        m_asleepFor = 0;
        return n;
    }
    bool close() override { return true; }
    bool is_open() override { return true; }
    bool update_firmware(const QString &, void *, int, uint *) override { return false; }
    int clean(int) override { return 0; }

    void receive(const QByteArray &bytes)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_received += bytes;
        }
        m_wake.notify_all();
    }
    // Milliseconds since the transport was made at which `payload`'s frames were written.
    QList<qint64> writesOf(const QByteArray &payload)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        QList<qint64> at;
        for (const auto &w : qAsConst(m_writes))
            if (w.first.contains(payload))
                at << w.second;
        return at;
    }
    qint64 now() const { return m_clock.elapsed(); }
    // The time each idle read was given, in order.
    QList<uint> idleWaits()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_idleWaits;
    }
    // The time the idle read in progress was given; 0 when the loop is not in one.
    uint asleepFor()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_asleepFor;
    }
    std::atomic<int> idleReads{0};

protected:
    void wakeReader() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_wake.notify_all();
    }

private:
    int take(QByteArray &data, uint ms)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_wake.wait_for(guard, std::chrono::milliseconds(ms),
                        [this] { return readInterruptPending() || !m_received.isEmpty(); });
        takeReadInterrupt();
        const int n = m_received.size();
        data += m_received;
        m_received.clear();
        return n;
    }

    QElapsedTimer m_clock = [] { QElapsedTimer t; t.start(); return t; }();
    std::mutex m_lock;
    std::condition_variable m_wake;
    QByteArray m_received;                  // guarded by m_lock
    QList<QPair<QByteArray, qint64>> m_writes; // guarded by m_lock
    QList<uint> m_idleWaits;                // guarded by m_lock
    uint m_asleepFor = 0;                   // guarded by m_lock
};
SleepyPort *SleepyPort::last = nullptr;

// Puts SleepyPort in as the port-library transport for one test.
struct SleepyPortFactory
{
    SleepyPortFactory() : previous(IPortLibraryTransport::factory())
    {
        IPortLibraryTransport::setFactory([](QObject *parent) -> IPortLibraryTransport * {
            return SleepyPort::last = new SleepyPort(parent);
        });
    }
    ~SleepyPortFactory() { IPortLibraryTransport::setFactory(previous); }
    IPortLibraryTransport::Factory previous;
};

int kindCount(SimulatedDevice *device, int kind, const QByteArray &payload)
{
    int n = 0;
    for (const auto &frame : device->receivedFrames())
        n += frame.kind == kind && frame.payload == payload;
    return n;
}

// A peer that answers each command frame with the next scripted bytes, written in one piece.
class ScriptedPeer : public QObject
{
public:
    explicit ScriptedPeer(QList<QByteArray> script) : m_script(std::move(script))
    {
        moveToThread(&m_thread);
        connect(&m_thread, &QThread::started, this, [this] {
            m_server = new QTcpServer(this);
            m_server->listen(QHostAddress::LocalHost);
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                QTcpSocket *s = m_server->nextPendingConnection();
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    m_buffer += s->readAll();
                    while (m_buffer.contains(";\x03") && !m_script.isEmpty()) {
                        m_buffer.remove(0, m_buffer.indexOf(";\x03") + 2);
                        s->write(m_script.takeFirst());
                    }
                });
            });
            std::lock_guard<std::mutex> guard(m_lock);
            m_port = m_server->serverPort();
            m_ready.notify_all();
        });
        connect(&m_thread, &QThread::finished, this, [this] {
            std::lock_guard<std::mutex> guard(m_lock);
            delete m_server;
        });
        m_thread.start();
    }
    ~ScriptedPeer() override
    {
        m_thread.quit();
        m_thread.wait();
        // Orders the peer thread's last steps before the members go (QThread::wait is invisible
        // to the thread checker).
        std::lock_guard<std::mutex> guard(m_lock);
    }
    quint16 port()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_ready.wait_for(guard, std::chrono::seconds(5), [this] { return m_port != 0; });
        return m_port;
    }

private:
    QThread m_thread;
    QTcpServer *m_server = nullptr;
    std::mutex m_lock;
    std::condition_variable m_ready;
    quint16 m_port = 0;
    QList<QByteArray> m_script;
    QByteArray m_buffer;
};
}

class ConnectorTest : public QObject
{
    Q_OBJECT
private slots:
    void notRunning();
    void settings();
    void roundTrips_data();
    void roundTrips();
    void otherFrames();
    void timeLimits_data();
    void timeLimits();
    void limitFormulas();
    void lateReplyIsNotTheNextAnswer();
    void bytesAroundReply();
    void noUsableReply_data();
    void noUsableReply();
    void closeEndsWaitsAtOnce();
    void pauseEndsExchange();
    void pauseOutwaitsALateLoop();
    void onExitEndsWait();
    void concurrentCallers();
    void keepAlive();
    void idleProbe();
    void idleLoopSleepsUntilDue();
    void reconnectAfterDeviceRestart();
    void offlineDevice();
    void loginIsNotLogged();
};

void ConnectorTest::notRunning()
{
    ZDDeviceConnector connector;
    QByteArray reply("stale");
    QElapsedTimer timer;
    timer.start();
    // A time-out of twice the bound checked: only a refusal without a wait comes in within it.
    QCOMPARE(connector.sendBinaryMessage(cmd01("#INTERF*"), reply, 2 * zdtest::kHangBoundMs), -3);
    QVERIFY(reply.isEmpty());
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    QVERIFY(!connector.openDevice(static_cast<const strucSerialSetting *>(nullptr), nullptr));

    // A connect that fails leaves the connector stopped.
    const zdtest::RefusingPort closed;
    const quint16 port = closed.port();
    QVERIFY(port);
    QVERIFY(!connector.connectToDevice(kLoopback, port, false));
    QCOMPARE(connector.sendBinaryMessage(cmd01("#INTERF*"), reply, 1000), -3);

    SimDeviceThread device;
    QVERIFY(device.start());
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    QCOMPARE(connector.sendBinaryMessage(cmd01("#INTERF*"), reply, 1000), 0);
    QVERIFY(connector.closeDevice());
    timer.restart();
    QCOMPARE(connector.sendBinaryMessage(cmd01("#INTERF*"), reply, 2 * zdtest::kHangBoundMs), -3);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    // A transport of one kind stays: the offline device cannot be opened on a network connector.
    QVERIFY(!connector.openOffLineDevice(QStringLiteral("x.xml"), QStringLiteral("offLineCfg.xml")));
}

void ConnectorTest::settings()
{
    ZDDeviceConnector connector;
    QCOMPARE(connector.setTimeOut_7E01(0), 4500);
    QCOMPARE(connector.setTimeOut_7E01(-1), 4500);
    QCOMPARE(connector.setTimeOut_7E01(300), 4500);
    QCOMPARE(connector.setTimeOut_7E01(0), 300);
    QCOMPARE(connector.frameSize(), 512);
    connector.setFrameSize(4096); // no transport: nothing
    QCOMPARE(connector.frameSize(), 512);

    SimDeviceThread device;
    QVERIFY(device.start());
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    const QList<QPair<int, int>> sizes = {{-5, 512}, {0, 512}, {8388608, 4194304}, {65536, 65536}};
    for (const auto &size : sizes) {
        connector.setFrameSize(size.first);
        QCOMPARE(connector.frameSize(), size.second);
    }
    QVERIFY(!connector.isDeviceRemove());
    connector.dbtDeviceArrival(false, true, QString());
    QVERIFY(connector.isDeviceRemove());
    connector.dbtDeviceArrival(true, false, QString());
    QVERIFY(!connector.isDeviceRemove());
}

void ConnectorTest::roundTrips_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("7E01 query") << cmd01("#232BAD*") << false << QByteArray("232BAD7\x06");
    QTest::newRow("7E01 grouped") << cmd01("#232BAD*,PAR*") << false << QByteArray("232BAD7\x06,PAR0\x06");
    QTest::newRow("7E01 whole list") << cmd01("@*") << false << QByteArray("INTERF0\x06");
    QTest::newRow("7E01 split into small chunks") << cmd01("#SCNMOD*;BEPENA*") << true
                                                  << QByteArray("SCNMOD0\x06;BEPENA1\x06");
    // Image bytes may hold ';' 0x03: the reply runs to its announced length.
    QTest::newRow("7E01 image read-back") << cmd01("#IMGGET1T") << false
                                          << QByteArray("0000000CIMG;\x03" "DATA;\x03\0\x06;\x03", 23);
    QTest::newRow("7E01 image read-back in small chunks") << cmd01("#IMGBGT1T") << true
                                                          << QByteArray("640W480H0000000CIMG;\x03" "DATA;\x03\0\x06", 29);
    QTest::newRow("7E07 query") << cmd07("#232BAD*") << false << QByteArray("232BAD7\x06");
    QTest::newRow("7E07 split into small chunks") << cmd07("#SCNMOD*") << true << QByteArray("SCNMOD0\x06");
}

void ConnectorTest::roundTrips()
{
    QFETCH(QByteArray, frame);
    QFETCH(bool, chunked);
    QFETCH(QByteArray, expected);
    SimDeviceThread device;
    QVERIFY(device.start());
    if (chunked)
        device.device()->setChunking(1, 5, 2);
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(frame, reply, 5000), 0);
    QVERIFY2(reply.contains(expected), reply.toHex().constData());
    QCOMPARE(reply.at(0), '\x02');
    QVERIFY(reply.endsWith(";\x03"));
    QCOMPARE(reply.at(1), frame.at(1));
}

void ConnectorTest::otherFrames()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    QByteArray reply("x");
    // Bytes that are no frame are written and not answered.
    QCOMPARE(connector.sendBinaryMessage("twenty plain bytes!!", reply, 5000), 0);
    QVERIFY(reply.isEmpty());
    // Frames the command parser refuses: nothing is written.
    QCOMPARE(connector.sendBinaryMessage(QByteArray("\x7e\x01" "0000XYZABC;\x03", 14), reply, 5000), -22);
    QCOMPARE(connector.sendBinaryMessage(QByteArray("\x7e\x07\x08\0\0\0XYZABC;\x03", 14), reply, 5000), -22);
    // A link that is down: the write fails.
    device.stop();
    QTRY_VERIFY(!connector.transport()->is_open());
    QCOMPARE(connector.sendBinaryMessage(cmd01("#INTERF*"), reply, 5000), -20);
    QCOMPARE(connector.sendBinaryMessage(cmd07("#INTERF*"), reply, 5000), -20);
    QCOMPARE(connector.sendBinaryMessage("raw", reply, 5000), -20);
}

void ConnectorTest::timeLimits_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("callerTimeout");
    QTest::addColumn<bool>("deviceTalks");
    QTest::addColumn<int>("minMs");

    // Each wait ends on a limit of its own, no sooner; the caller's time-out (or a device that
    // never falls silent) would hold it past the hang bound.
    // The 7E01 wait is the connector's own (set to 300 ms here), whatever the caller passes.
    QTest::newRow("7E01 ignores the caller's time-out") << cmd01("#232BAD*") << 120000 << false << 290;
    // The device sends output unasked all along, so no silence limit can end the wait.
    QTest::newRow("7E07 caller's limit first") << cmd07("#232BAD*") << 2000 << true << 1990;
    // 3 s for a short frame, up to a caller's time-out of two minutes.
    QTest::newRow("7E07 silence limit 3 s") << cmd07("#232BAD*") << 100000 << false << 2990;
}

void ConnectorTest::timeLimits()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, callerTimeout);
    QFETCH(bool, deviceTalks);
    QFETCH(int, minMs);
    SimDeviceThread device;
    QVERIFY(device.start());
    device.device()->setFailure(SimulatedDevice::Failure::NoReply);
    ZDDeviceConnector connector;
    connector.setTimeOut_7E01(300);
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    QTRY_COMPARE_WITH_TIMEOUT(device.device()->connectionCount(), 1, zdtest::kHangBoundMs);
    // Output every 100 ms, for longer than the hang bound unless the send ends first.
    std::atomic<bool> sendEnded{false};
    std::thread talker([&] {
        QElapsedTimer talking;
        talking.start();
        while (deviceTalks && !sendEnded.load() && talking.elapsed() < 2 * zdtest::kHangBoundMs) {
            device.device()->pushRaw("unasked output\r\n");
            QThread::msleep(100);
        }
    });
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    const int result = connector.sendBinaryMessage(frame, reply, callerTimeout);
    const qint64 elapsed = timer.elapsed();
    sendEnded = true;
    talker.join();
    QCOMPARE(result, -1);
    QVERIFY2(elapsed >= minMs && elapsed < zdtest::kHangBoundMs, qPrintable(QString::number(elapsed)));
    QVERIFY(reply.isEmpty());
}

void ConnectorTest::limitFormulas()
{
    using namespace ZDSendLimits;
    QCOMPARE(silenceLimit7E07(300, 60000), 3000);
    QCOMPARE(silenceLimit7E07(300, 120000), 60000);
    QCOMPARE(silenceLimit7E07(300, 2000), 3000);
    QCOMPARE(silenceLimit7E07(2097152, 60000), 20000);
    QCOMPARE(silenceLimit7E07(2097152, 15000), 15000);
    QCOMPARE(effectiveTimeout(1000, 500000), 5000);
    QCOMPARE(effectiveTimeout(60000, 500000), 60000);
    QVERIFY(imageWaitOn(QStringLiteral("IMGTGT"), "1T"));
    QVERIFY(!imageWaitOn(QStringLiteral("IMGGET"), "3T"));
    QVERIFY(imageWaitOn(QStringLiteral("IMGGET"), "1T"));
}

void ConnectorTest::lateReplyIsNotTheNextAnswer()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    device.device()->setFailure(SimulatedDevice::Failure::LateReply);
    device.device()->setLateReplyMs(500);
    ZDDeviceConnector connector;
    Collector collected(connector);
    connector.setTimeOut_7E01(300);
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(cmd01("#232BAD*"), reply, 5000), -1);
    // The late answer to 232BAD comes while the next command waits: it is not taken for its answer.
    device.device()->setLateReplyMs(400);
    connector.setTimeOut_7E01(2000);
    QCOMPARE(connector.sendBinaryMessage(cmd01("#SCNMOD*"), reply, 5000), 0);
    QVERIFY2(reply.contains("SCNMOD0\x06"), reply.constData());
    QVERIFY(!reply.contains("232BAD"));
    QTRY_VERIFY(collected.rawBytes().contains("232BAD7\x06"));
}

void ConnectorTest::bytesAroundReply()
{
    // Output before the reply, a push right behind it in the same write, and one before it.
    const QByteArray answer = QByteArray("\x02\x01" "0000@232BAD7\x06;\x03", 17);
    ScriptedPeer peer({QByteArray("PRE") + push("one") + answer + push("two") + "POST"});
    ZDDeviceConnector connector;
    Collector collected(connector);
    QVERIFY(connector.connectToDevice(kLoopback, peer.port(), false));
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(cmd01("#232BAD*"), reply, 5000), 0);
    QCOMPARE(reply, answer);
    QTRY_COMPARE(collected.pushList().size(), 2);
    QCOMPARE(collected.pushList().at(0), push("one"));
    QCOMPARE(collected.pushList().at(1), push("two"));
    QTRY_COMPARE(collected.rawBytes(), QByteArray("PREPOST"));
}

void ConnectorTest::noUsableReply_data()
{
    QTest::addColumn<int>("failure");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("passedOn");
    QTest::newRow("garbage 7E01") << int(SimulatedDevice::Failure::Garbage) << cmd01("#232BAD*")
                                  << QByteArray("garbage");
    QTest::newRow("garbage 7E07") << int(SimulatedDevice::Failure::Garbage) << cmd07("#232BAD*")
                                  << QByteArray("garbage");
    QTest::newRow("closed mid-reply 7E01") << int(SimulatedDevice::Failure::CloseMidReply) << cmd01("#232BAD*")
                                           << QByteArray("\x02\x01" "0000#2", 8);
    QTest::newRow("closed mid-reply 7E07") << int(SimulatedDevice::Failure::CloseMidReply) << cmd07("#232BAD*")
                                           << QByteArray("\x02\x07", 2);
}

void ConnectorTest::noUsableReply()
{
    QFETCH(int, failure);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, passedOn);
    SimDeviceThread device;
    QVERIFY(device.start());
    device.device()->setFailure(SimulatedDevice::Failure(failure));
    ZDDeviceConnector connector;
    Collector collected(connector);
    connector.setTimeOut_7E01(300);
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(frame, reply, 1000), -1);
    QVERIFY(reply.isEmpty());
    // What did come is passed on as unsolicited output, not dropped.
    QTRY_VERIFY2(collected.rawBytes().contains(passedOn), collected.rawBytes().toHex().constData());
}

void ConnectorTest::closeEndsWaitsAtOnce()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    device.device()->setFailure(SimulatedDevice::Failure::NoReply);
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));

    const LogCapture capture;
    BackgroundSend inFlight(connector, cmd07("#232BAD*"), 300000); // a vision call's time-out
    QTRY_COMPARE(device.device()->receivedFrames().size(), 1);
    BackgroundSend queued(connector, cmd01("#SCNMOD*"), 1000);
    QTRY_COMPARE(requestsQueued(), 2);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(connector.closeDevice());
    const qint64 closeMs = timer.elapsed();
    QVERIFY(inFlight.finish());
    QVERIFY(queued.finish());
    // Not left to the exchange's five minutes.
    QVERIFY2(closeMs < zdtest::kHangBoundMs, qPrintable(QString::number(closeMs)));
    QCOMPARE(inFlight.result.load(), -1);
    QCOMPARE(queued.result.load(), -999);
    // The device saw only the first frame.
    QCOMPARE(device.device()->receivedFrames().size(), 1);
}

void ConnectorTest::pauseEndsExchange()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    device.device()->setFailure(SimulatedDevice::Failure::NoReply);
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    BackgroundSend inFlight(connector, cmd07("#232BAD*"), 300000); // a vision call's time-out
    QTRY_COMPARE(device.device()->receivedFrames().size(), 1);
    // The pause is bounded itself (5.2 s): true only when the loop's thread ended, the exchange's
    // 60 s of allowed silence cut short.
    QVERIFY(connector.pauseLoop());
    QVERIFY(!connector.isRunning());
    QVERIFY(inFlight.finish());
    QCOMPARE(inFlight.result.load(), -1);
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(cmd01("#SCNMOD*"), reply, 1000), -3);
    // The caller may now read the transport alone.
    device.device()->setFailure(SimulatedDevice::Failure::None);
    QVERIFY(connector.transport()->write(cmd01("#SCNMOD*")));
    QByteArray direct;
    QVERIFY(connector.transport()->read_until(direct, 2000, uint(-2), ";\x03", 2, nullptr) > 0);
    QVERIFY(direct.contains("SCNMOD0\x06"));
}

// A loop whose thread does not run within the pause's 200 ms (a loaded machine; here held in a
// slot of its own signal) still ends before the caller gets the transport: the caller's reads
// are not cut short by the loop's interrupt, nor shared with the loop.
void ConnectorTest::pauseOutwaitsALateLoop()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    std::atomic<bool> held{false};
    connect(&connector, &ZDDeviceConnector::replyMessageReceived, this, [&held] {
        held = true;
        QThread::msleep(600);
    }, Qt::DirectConnection);
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(cmd01("#SCNMOD*"), reply, 3000), 0);
    QTRY_VERIFY(held.load());
    QVERIFY(connector.pauseLoop());
    QVERIFY(!connector.isRunning());
    disconnect(&connector, &ZDDeviceConnector::replyMessageReceived, this, nullptr);
    QVERIFY(connector.transport()->write(cmd01("#SCNMOD*")));
    QByteArray direct;
    QVERIFY(connector.transport()->read_until(direct, 2000, uint(-2), ";\x03", 2, nullptr) > 0);
    QVERIFY(direct.contains("SCNMOD0\x06"));
    connector.resumeLoop();
    QCOMPARE(connector.sendBinaryMessage(cmd01("#SCNMOD*"), reply, 3000), 0);
}

void ConnectorTest::onExitEndsWait()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    device.device()->setFailure(SimulatedDevice::Failure::NoReply);
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    BackgroundSend waiting(connector, cmd07("#232BAD*"), 300000);
    QTRY_COMPARE(device.device()->receivedFrames().size(), 1);
    emit connector.OnExit(0);
    // Woken, not ended by the exchange: that would end after its 60 s of silence, with -1.
    QVERIFY(waiting.finish());
    QCOMPARE(waiting.result.load(), -999);
}

void ConnectorTest::concurrentCallers()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    const QList<QByteArray> codes = {"232BAD", "232PAR", "SCNMOD", "BEPENA"};
    std::atomic<int> wrong{0};
    QList<QThread *> threads;
    for (const QByteArray &code : codes) {
        threads.append(QThread::create([&connector, &wrong, code] {
            for (int i = 0; i < 15; ++i) {
                QByteArray reply;
                const bool seven = i % 2;
                const QByteArray frame = seven ? cmd07("#" + code + "*") : cmd01("#" + code + "*");
                if (connector.sendBinaryMessage(frame, reply, 5000) != 0 || !reply.contains(code.mid(3)))
                    ++wrong;
            }
        }));
        threads.last()->start();
    }
    for (QThread *t : threads) {
        QVERIFY(t->wait(30000));
        delete t;
    }
    QCOMPARE(wrong.load(), 0);
}

void ConnectorTest::keepAlive()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    // The keep-alive is the connection's own timer, whose absence no exchange can show: each
    // absence is checked after a bounded wait longer than one period, then a marker exchange on
    // the same link, so that a keep-alive written within the wait has reached the device.
    const auto marker = [&connector] {
        QByteArray reply;
        return connector.sendBinaryMessage(cmd01("#232BAD*"), reply, 5000) == 0;
    };
    connector.startKeepAlive(1000); // too short: off
    QTest::qWait(1300); // bounds the 1000 ms keep-alive timer, which must not have started
    QVERIFY(marker());
    QCOMPARE(kindCount(device.device(), 7, "#KEPALV"), 0);

    // On: each keep-alive comes one period after the one before (the first after the start), so
    // the device, on the same monotonic clock, takes the k-th no earlier than k periods after
    // the start, however late this thread looks.
    const auto keepAliveTimes = [&device] {
        QList<qint64> times;
        for (const auto &frame : device.device()->receivedFrames())
            if (frame.kind == 7 && frame.payload == "#KEPALV")
                times.append(frame.receivedMs);
        return times;
    };
    QElapsedTimer clock;
    clock.start();
    const qint64 startedMs = clock.msecsSinceReference();
    connector.startKeepAlive(1001);
    QTRY_VERIFY_WITH_TIMEOUT(keepAliveTimes().size() >= 2, zdtest::kHangBoundMs);
    const QList<qint64> times = keepAliveTimes();
    for (int k = 0; k < times.size(); ++k)
        QVERIFY2(times.at(k) - startedMs >= (k + 1) * 1001, qPrintable(QString::number(times.at(k) - startedMs)));

    // Off again: what was sent before the stop has arrived once the marker is answered.
    connector.stopKeepAlive();
    QVERIFY(marker());
    const int sent = kindCount(device.device(), 7, "#KEPALV");
    QTest::qWait(1200); // bounds the keep-alive timer (1001 ms): one more would be due within it
    QVERIFY(marker());
    QCOMPARE(kindCount(device.device(), 7, "#KEPALV"), sent);
}

void ConnectorTest::idleProbe()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceConnector command, log, removed;
    log.setLogPort();
    // The log and the removed connection first: their silence begins before the command
    // connection's, so a probe of theirs would be due before the command connection's.
    QVERIFY(log.connectToDevice(kLoopback, device.port(), false));
    QVERIFY(removed.connectToDevice(kLoopback, device.port(), false));
    removed.dbtDeviceArrival(false, true, QString());
    QElapsedTimer clock;
    clock.start();
    const qint64 commandFrom = clock.msecsSinceReference();
    QVERIFY(command.connectToDevice(kLoopback, device.port(), false));
    // One probe after 10 s of silence: the device, on the same monotonic clock, takes it no
    // sooner, however late this thread looks. (No marker exchange: it would end the silence.)
    const auto probeTimes = [&device] {
        QList<qint64> times;
        for (const auto &frame : device.device()->receivedFrames())
            if (frame.kind == 1 && frame.payload == "#INTERF*")
                times.append(frame.receivedMs);
        return times;
    };
    QTRY_VERIFY_WITH_TIMEOUT(!probeTimes().isEmpty(), zdtest::kHangBoundMs);
    QVERIFY2(probeTimes().at(0) - commandFrom >= 10000, QByteArray::number(probeTimes().at(0) - commandFrom));
    // From the command connection only. Bounds the idle-probe timers of the other two, which ran
    // out before the probe just seen: it only lets their loops, woken as early, finish a write.
    QTest::qWait(500);
    QCOMPARE(probeTimes().size(), 1);
}

void ConnectorTest::idleLoopSleepsUntilDue()
{
    // The loop's longest sleep past the hang bound: a sleep that ends within the bound was ended
    // by a wake-up, not run out.
    const kittest::ConnectorIdleTimers longSleep;
    SleepyPortFactory factory;
    ZDDeviceConnector connector;
    Collector collected(connector);
    strucSerialSetting settings{};
    settings.comNumber = 1;
    QVERIFY(connector.openDevice(&settings, nullptr));
    SleepyPort *port = SleepyPort::last;
    QVERIFY(port);
    const auto asleep = [port] { return port->asleepFor() >= uint(zdtest::kHangBoundMs); };

    // Nothing is due: the idle read is given the longest sleep, not one idle read time (30 ms).
    QTRY_VERIFY_WITH_TIMEOUT(port->idleReads.load() >= 1, zdtest::kHangBoundMs);
    for (const uint waitMs : port->idleWaits())
        QVERIFY2(waitMs >= uint(zdtest::kHangBoundMs), QByteArray::number(waitMs));

    // Raw output is let go when its hold-back ends.
    QTRY_VERIFY_WITH_TIMEOUT(asleep(), zdtest::kHangBoundMs);
    port->receive("raw bytes");
    QTRY_COMPARE_WITH_TIMEOUT(collected.rawBytes(), QByteArray("raw bytes"), zdtest::kHangBoundMs);

    // A keep-alive turned on while the loop sleeps goes out when due, and then at its interval.
    QTRY_VERIFY_WITH_TIMEOUT(asleep(), zdtest::kHangBoundMs);
    const qint64 keepAliveFrom = port->now();
    connector.startKeepAlive(1001);
    QTRY_VERIFY_WITH_TIMEOUT(port->writesOf("KEPALV").size() >= 2, zdtest::kHangBoundMs);
    const QList<qint64> keepAlives = port->writesOf("KEPALV");
    QVERIFY2(keepAlives.at(0) - keepAliveFrom >= 1000, QByteArray::number(keepAlives.at(0) - keepAliveFrom));
    QVERIFY2(keepAlives.at(1) - keepAlives.at(0) >= 1000, QByteArray::number(keepAlives.at(1) - keepAlives.at(0)));
    connector.stopKeepAlive();

    // A request and a stop end the sleep (each waited for until the loop sleeps its longest).
    QTRY_VERIFY_WITH_TIMEOUT(asleep(), zdtest::kHangBoundMs);
    QElapsedTimer timer;
    timer.start();
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage("raw command", reply, 5000), 0);
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, QByteArray::number(timer.elapsed()));
    QTRY_VERIFY_WITH_TIMEOUT(asleep(), zdtest::kHangBoundMs);
    timer.restart();
    QVERIFY(connector.closeDevice());
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, QByteArray::number(timer.elapsed()));
    QVERIFY(connector.isFinished());
}

void ConnectorTest::reconnectAfterDeviceRestart()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    const quint16 port = device.port();
    ZDDeviceConnector connector;
    QVERIFY(connector.connectToDevice(kLoopback, port, true));
    device.stop();
    QTRY_VERIFY(!connector.transport()->is_open());
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(cmd01("#232BAD*"), reply, 1000), -20);
    QVERIFY(device.start(port));
    QTRY_VERIFY_WITH_TIMEOUT(connector.transport()->is_open(), zdtest::kHangBoundMs);
    QCOMPARE(connector.sendBinaryMessage(cmd01("#232BAD*"), reply, 1000), 0);
    QVERIFY(reply.contains("232BAD7"));
}

void ConnectorTest::offlineDevice()
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("device.xml"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<DeviceConfiguration><S><CommandName>232BAD</CommandName><Default>9</Default></S>"
               "</DeviceConfiguration>");
    file.close();
    ZDDeviceConnector connector;
    QVERIFY(!connector.openOffLineDevice(dir.filePath(QStringLiteral("missing.xml")), QString()));
    QVERIFY(connector.openOffLineDevice(config, dir.filePath(QStringLiteral("offLineCfg.xml"))));
    QByteArray reply;
    QCOMPARE(connector.sendBinaryMessage(cmd01("#232BAD*"), reply, 1000), 0);
    QCOMPARE(reply, QByteArray("\x02\x01" "0000@232BAD9\x06;\x03", 17));
    connector.startKeepAlive(1500); // taken without an answer
    QCOMPARE(connector.sendBinaryMessage(cmd01("#232BAD5"), reply, 1000), 0);
    QVERIFY(reply.contains("232BAD5\x06"));

    // Idle, the loop waits in its reads instead of spinning.
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    QTest::qWait(1000);
    getrusage(RUSAGE_SELF, &after);
    const auto cpuMs = [](const rusage &r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
    };
    QVERIFY2(cpuMs(after) - cpuMs(before) < 100, qPrintable(QString::number(cpuMs(after) - cpuMs(before))));
}

void ConnectorTest::loginIsNotLogged()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    device.device()->setFailure(SimulatedDevice::Failure::NoReply);
    ZDDeviceConnector connector;
    connector.setTimeOut_7E01(200);
    QVERIFY(connector.connectToDevice(kLoopback, device.port(), false));
    const QByteArray login = cmd01("@USRLGIusrName=admin&usrPwd=Secr3tPass");
    {
        const LogCapture capture;
        BackgroundSend inFlight(connector, login, 1000);
        QTRY_COMPARE(device.device()->receivedFrames().size(), 1);
        BackgroundSend discarded(connector, login, 1000); // ends with -999: its frame is logged
        QTRY_COMPARE(requestsQueued(), 2);
        connector.discardAllMessages();
        QVERIFY(discarded.finish());
        QCOMPARE(discarded.result.load(), -999);
        QVERIFY(inFlight.finish());
    }
    std::lock_guard<std::mutex> guard(g_logLock);
    QVERIFY(!g_log.isEmpty());
    for (const QString &line : qAsConst(g_log)) {
        QVERIFY2(!line.contains(QLatin1String("Secr3t")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("admin")), qPrintable(line));
    }
    QVERIFY(g_log.filter(QStringLiteral("discardAllMessages")).size() == 1);
    QVERIFY(g_log.filter(QStringLiteral("[EVENT]")).size() == 1);
}

QTEST_GUILESS_MAIN(ConnectorTest)
#include "tst_connector.moc"
