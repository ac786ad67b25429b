// What a device sends besides replies: decode-result pushes and raw output (the dispatcher and
// its hold-back), the stored-log query and the live log of a log connection, and decoding an
// image on the device.

#include "ConnectorIdleTimers.h"
#include "SimDeviceThread.h"
#include "SimFrames.h"
#include "TestSupport.h"
#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"
#include "connection/ZDUpStreamDispatcher.h"
#include "kit/ZDDeviceKitPrivate.h"
#include "tst_kit_fixtures.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>
#include <thread>

using namespace zdkit;

using kittest::loopbackInfo;
using zdsim::SimDeviceThread;
using zdsim::SimFrames::lengthFrame;
using zdsim::SimFrames::reply7E01;

namespace {
QByteArray push(const QByteArray &data, const QByteArray &code = "RUNDAT")
{
    return lengthFrame(8, '#' + code + data);
}

// Records the dispatcher's output as "M:<bytes>" and "B:<bytes>".
struct Recorder
{
    explicit Recorder(ZDUpStreamDispatcher &dispatcher)
    {
        dispatcher.onPush = [this](const QByteArray &b) { events << "M:" + b; };
        dispatcher.onRaw = [this](const QByteArray &b) { events << "B:" + b; };
    }
    QList<QByteArray> events;
};

ZDDeviceKitPrivate *privateOf(ZDDeviceKit *kit)
{
    return kit->findChild<ZDDeviceKitPrivate *>();
}

QByteArray joined(const QSignalSpy &spy, const QString &id)
{
    QByteArray all;
    for (const QList<QVariant> &args : spy)
        if (args.at(0).toString() == id)
            all += args.at(1).toByteArray();
    return all;
}
}

class TestKitUpstream : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void dispatcherSeparatesPushes_data();
    void dispatcherSeparatesPushes();
    void dispatcherHoldsRawOutputBriefly();
    void releaseTimer_data();
    void releaseTimer();
    void idleReadEndsOnCompletePush_data();
    void idleReadEndsOnCompletePush();
    void rawOutputHeldAbout60ms();
    void pushSplitOverChunksThroughTheKit();
    void storedLogQuery_data();
    void storedLogQuery();
    void storedLogQueryRefusesBrokenHeader_data();
    void storedLogQueryRefusesBrokenHeader();
    void liveLogStream();
    void logSwitchReplyWithLog();
    void decodeImage();
    void decodeImageLateAnswers_data();
    void decodeImageLateAnswers();
    void decodeImageRefusals();

private:
    QString registerDevice(const QString &id, const ZDDeviceInfoMap &info)
    {
        privateOf(ZDDeviceKit::Instance())->OnBroadcastDeviceUpdated(id, info);
        return id;
    }
};

void TestKitUpstream::initTestCase()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    QVERIFY(privateOf(ZDDeviceKit::Instance()));
}

void TestKitUpstream::dispatcherSeparatesPushes_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QList<QByteArray>>("expected");
    const QByteArray p1 = push("CODE-1");
    const QByteArray p2 = push("CODE-2");
    const QByteArray reply = reply7E01("@SCNMOD0\x06");
    QByteArray broken = push("BROKEN");
    broken[broken.size() - 1] = 'X'; // no closing ';' 0x03 where its length says

    QTest::newRow("push alone") << QList<QByteArray>{p1} << QList<QByteArray>{"M:" + p1};
    QTest::newRow("push split over two chunks") << QList<QByteArray>{p1.left(9), p1.mid(9)}
                                                << QList<QByteArray>{"M:" + p1};
    QTest::newRow("header split") << QList<QByteArray>{p1.left(3), p1.mid(3)} << QList<QByteArray>{"M:" + p1};
    QTest::newRow("raw before the push") << QList<QByteArray>{"abc" + p1} << QList<QByteArray>{"B:abc", "M:" + p1};
    QTest::newRow("raw before, push split") << QList<QByteArray>{"abc" + p1.left(10), p1.mid(10)}
                                            << QList<QByteArray>{"B:abc", "M:" + p1};
    // The push is cut where it was found; a complete frame of another kind before it is output.
    QTest::newRow("other frame before the push") << QList<QByteArray>{reply + p1}
                                                 << QList<QByteArray>{"B:" + reply, "M:" + p1};
    QTest::newRow("raw after the push") << QList<QByteArray>{p1 + "tail"} << QList<QByteArray>{"M:" + p1, "B:tail"};
    QTest::newRow("two pushes") << QList<QByteArray>{p1 + p2} << QList<QByteArray>{"M:" + p1, "M:" + p2};
    QTest::newRow("push of another command is raw") << QList<QByteArray>{push("X", "RUNONE")}
                                                    << QList<QByteArray>{"B:" + push("X", "RUNONE")};
    // A push that fails validation is dropped alone; the bytes around it go on.
    QTest::newRow("invalid push dropped alone") << QList<QByteArray>{"pre" + broken + "post" + p2}
                                                << QList<QByteArray>{"B:pre", "B:post", "M:" + p2};
}

void TestKitUpstream::dispatcherSeparatesPushes()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QList<QByteArray>, expected);
    ZDUpStreamDispatcher dispatcher;
    Recorder recorder(dispatcher);
    for (const QByteArray &chunk : chunks)
        QVERIFY(dispatcher.dispatch(chunk, true));
    // Until the dispatcher itself says nothing is held back on its timer any more.
    QTRY_VERIFY_WITH_TIMEOUT(dispatcher.msUntilRelease() <= 0, zdtest::kHangBoundMs);
    dispatcher.dispatch(QByteArray(), true); // the idle loop's empty read lets held output go
    QCOMPARE(recorder.events, expected);
    QCOMPARE(dispatcher.pendingSize(), 0);
    QVERIFY(!dispatcher.dispatch(QByteArray(), true)); // nothing left to do
}

void TestKitUpstream::idleReadEndsOnCompletePush_data()
{
    // `held` is dispatched first; each arrival is the idle read's whole buffer so far.
    QTest::addColumn<QByteArray>("held");
    QTest::addColumn<QList<QByteArray>>("buffers");
    QTest::addColumn<QList<bool>>("complete");
    const QByteArray p1 = push("CODE-1");
    QByteArray garbage("\x02\x08\xff\xff\xff\x7f#RUNDAT", 13); // a length no push can have

    QTest::newRow("push alone") << QByteArray() << QList<QByteArray>{p1} << QList<bool>{true};
    QTest::newRow("push arriving in parts") << QByteArray() << QList<QByteArray>{p1.left(5), p1.left(12), p1}
                                            << QList<bool>{false, false, true};
    QTest::newRow("push begun in held bytes") << p1.left(9) << QList<QByteArray>{p1.mid(9)} << QList<bool>{true};
    QTest::newRow("raw before the push") << QByteArray("abc") << QList<QByteArray>{"d" + p1} << QList<bool>{true};
    QTest::newRow("raw only") << QByteArray() << QList<QByteArray>{"abc", "abcdef"} << QList<bool>{false, false};
    QTest::newRow("push of another command") << QByteArray() << QList<QByteArray>{push("X", "RUNONE")}
                                             << QList<bool>{false};
    QTest::newRow("garbage header, then a push") << QByteArray() << QList<QByteArray>{garbage, garbage + p1}
                                                 << QList<bool>{false, true};
}

void TestKitUpstream::idleReadEndsOnCompletePush()
{
    QFETCH(QByteArray, held);
    QFETCH(QList<QByteArray>, buffers);
    QFETCH(QList<bool>, complete);
    ZDUpStreamDispatcher dispatcher;
    Recorder recorder(dispatcher);
    if (!held.isEmpty())
        dispatcher.dispatch(held, true);
    int scanFrom = 0;
    QList<bool> seen;
    for (const QByteArray &buffer : buffers)
        seen << dispatcher.holdsCompletePush(buffer, scanFrom);
    QCOMPARE(seen, complete);
}

void TestKitUpstream::dispatcherHoldsRawOutputBriefly()
{
    ZDUpStreamDispatcher dispatcher;
    Recorder recorder(dispatcher);
    // Up to 2048 bytes wait (they may start a push); more go at once.
    dispatcher.dispatch(QByteArray(2048, 'a'), true);
    QVERIFY(recorder.events.isEmpty());
    dispatcher.dispatch(QByteArray(1, 'b'), true);
    QCOMPARE(recorder.events.size(), 1);
    QCOMPARE(recorder.events.at(0).size(), 2 + 2049);
    recorder.events.clear();
    dispatcher.dispatch(QByteArray(3000, 'c'), true);
    QCOMPARE(recorder.events, QList<QByteArray>{"B:" + QByteArray(3000, 'c')});
    recorder.events.clear();
    // A chunk equal to the one before is not held back; bytes before a reply never are.
    dispatcher.dispatch("same", true);
    QVERIFY(recorder.events.isEmpty());
    dispatcher.dispatch(QByteArray(), true);
    QTRY_COMPARE_WITH_TIMEOUT(dispatcher.msUntilRelease(), 0, zdtest::kHangBoundMs);
    dispatcher.dispatch(QByteArray(), true);
    recorder.events.clear();
    dispatcher.dispatch("same", true);
    QCOMPARE(recorder.events, QList<QByteArray>{"B:same"});
    recorder.events.clear();
    dispatcher.dispatch("before reply", false);
    QCOMPARE(recorder.events, QList<QByteArray>{"B:before reply"});
}

void TestKitUpstream::releaseTimer_data()
{
    // What is dispatched; whether the idle loop must wake to let it go (else only bytes can).
    QTest::addColumn<QByteArray>("dispatched");
    QTest::addColumn<QByteArray>("held");
    const QByteArray p1 = push("CODE-1");
    QTest::newRow("nothing") << QByteArray() << QByteArray();
    QTest::newRow("raw output") << QByteArray("abc") << QByteArray("abc");
    // Too short to be told from raw output yet: it goes as raw output when nothing follows.
    QTest::newRow("push header cut") << p1.left(9) << p1.left(9);
    QTest::newRow("push begun") << p1.left(p1.size() - 1) << QByteArray();
    QTest::newRow("raw, then a push begun") << "abc" + p1.left(p1.size() - 1) << QByteArray();
    QTest::newRow("whole push, then raw") << p1 + "tail" << QByteArray("tail");
}

void TestKitUpstream::releaseTimer()
{
    QFETCH(QByteArray, dispatched);
    QFETCH(QByteArray, held);
    ZDUpStreamDispatcher dispatcher;
    Recorder recorder(dispatcher);
    dispatcher.dispatch(dispatched, true);
    recorder.events.clear();
    const int first = dispatcher.msUntilRelease();
    if (held.isEmpty()) {
        QCOMPARE(first, -1);
        return;
    }
    QVERIFY2(first > 0 && first <= ZDUpStreamDispatcher::kHoldBackMs + 1, QByteArray::number(first));
    // When it says so, the idle loop's empty dispatch lets the bytes go.
    QTest::qWait(first);
    QTRY_COMPARE_WITH_TIMEOUT(dispatcher.msUntilRelease(), 0, zdtest::kHangBoundMs);
    dispatcher.dispatch(QByteArray(), true);
    QCOMPARE(recorder.events, QList<QByteArray>{"B:" + held});
    QCOMPARE(dispatcher.msUntilRelease(), -1);
}

void TestKitUpstream::rawOutputHeldAbout60ms()
{
    // The connection's loop sleeps past the hang bound unless woken: raw output that comes
    // within the bound was let go by its hold-back timer.
    const kittest::ConnectorIdleTimers longSleep;
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const QString id = registerDevice(QStringLiteral("RAW"), loopbackInfo(device.port()));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, false));
    QSignalSpy raw(kit, &ZDDeviceKit::barcodeReceived);
    QSignalSpy pushes(kit, &ZDDeviceKit::messageReceived);
    QTRY_COMPARE(device.device()->connectionCount(), 1); // pushes go to the connections it has taken
    QElapsedTimer sent;
    sent.start();
    device.device()->pushRaw(QByteArray(100, 'r'));
    QVERIFY(raw.wait(zdtest::kHangBoundMs));
    const qint64 after = sent.elapsed();
    QCOMPARE(raw.count(), 1);
    QCOMPARE(raw.at(0).at(1).toByteArray(), QByteArray(100, 'r'));
    QVERIFY2(after >= ZDUpStreamDispatcher::kHoldBackMs - 5, QByteArray::number(after));
    QCOMPARE(pushes.count(), 0);
    QVERIFY(kit->disconnectFromDeviceEx(id));
}

void TestKitUpstream::pushSplitOverChunksThroughTheKit()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    device.device()->setChunking(2, 7, 3);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const QString id = registerDevice(QStringLiteral("CHUNKS"), loopbackInfo(device.port()));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, false));
    QSignalSpy raw(kit, &ZDDeviceKit::barcodeReceived);
    QSignalSpy pushes(kit, &ZDDeviceKit::messageReceived);
    QTRY_COMPARE(device.device()->connectionCount(), 1);
    device.device()->pushRaw("lead-in" + push("SPLIT-DATA-0123456789"));
    QTRY_COMPARE(pushes.count(), 1);
    QCOMPARE(pushes.at(0).at(0).toString(), id);
    QCOMPARE(pushes.at(0).at(1).toByteArray(), push("SPLIT-DATA-0123456789"));
    QCOMPARE(joined(raw, id), QByteArrayLiteral("lead-in"));
    // The connection still answers commands.
    QByteArray reply;
    QCOMPARE(kit->sendBinaryMessage(id, ZDMakeDataStreamCmd("QRYPSN", Protocol_7E01), reply, 3000), 0);
    QVERIFY(kit->disconnectFromDeviceEx(id));
}

void TestKitUpstream::storedLogQuery_data()
{
    QTest::addColumn<QByteArray>("log");
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QByteArray>("header"); // empty: the device's own
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("pauseMs");        // between the device's chunks
    QByteArray longLog;
    for (int i = 0; i < 400; ++i)
        longLog += "[I] line " + QByteArray::number(i) + "\r\n";
    QByteArray twoMiB(2 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < twoMiB.size(); ++i)
        twoMiB[i] = char('a' + i % 23);
    QTest::newRow("one chunk") << QByteArrayLiteral("[I] boot\r\n[W] low light\r\n") << 0 << QByteArray() << true << 5;
    QTest::newRow("header over several reads") << longLog << 7 << QByteArray() << true << 5;
    QTest::newRow("large, in chunks") << longLog << 1500 << QByteArray() << true << 5;
    QTest::newRow("empty log") << QByteArray() << 0 << QByteArray() << true << 5;
    QTest::newRow("2 MiB in one write") << twoMiB << 0 << QByteArray() << true << 5;
    QTest::newRow("2 MiB in 64 KiB writes") << twoMiB << 65536 << QByteArray() << true << 5;
    // A device that pauses longer than one read between pieces still delivers its whole log
    // (such a pause used to end the query early, reported as a success).
    QTest::newRow("pauses of 400 ms") << longLog << 2000 << QByteArray() << true << 400;
    // The device announces more than it sends: what came is delivered, the query fails.
    QTest::newRow("cut short") << longLog << 0
                               << QByteArray("\x02\x01" "0000@LOGQRY" + zdsim::SimFrames::hex8(quint32(longLog.size() + 100)))
                               << false << 5;
}

void TestKitUpstream::storedLogQuery()
{
    QFETCH(QByteArray, log);
    QFETCH(int, chunkSize);
    QFETCH(QByteArray, header);
    QFETCH(bool, complete);
    QFETCH(int, pauseMs);
    // A loaded machine may hold the simulated device back for longer than the query's 2 s of
    // silence; only the reply cut short needs that silence to end it.
    const zdtest::ScopedEnvironment silence("ZD_LOG_SILENCE_MS",
                                            complete ? QByteArray::number(zdtest::kHangBoundMs) : QByteArray());
    kittest::LogPortThread logPort;
    QVERIFY(logPort.listen());
    logPort.port()->setStoredLog(log, chunkSize, pauseMs);
    logPort.port()->setReplyHeaderOverride(header);
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const QString id = registerDevice(QStringLiteral("LOGQ"), loopbackInfo(device.port(), logPort.portNumber()));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, true, DevicePort_Log));
    QSignalSpy data(kit, &ZDDeviceKit::logDataReceived);
    QCOMPARE(kit->logQuery(id), complete);
    QCOMPARE(logPort.port()->queryCount(), 1); // the 15-byte query frame, understood
    // A reply cut short: its closing ';' 03 counts as data (the length said more was coming).
    const QByteArray expected = complete ? log : log + ";\x03";
    QTRY_COMPARE(joined(data, id).size(), expected.size());
    QCOMPARE(joined(data, id), expected);
    QVERIFY(kit->disconnectFromDeviceEx(id, DevicePort_Log));
}

void TestKitUpstream::storedLogQueryRefusesBrokenHeader_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("not hexadecimal") << QByteArrayLiteral("\x02\x01" "0000@LOGQRY0000001G");
    QTest::newRow("other command") << QByteArrayLiteral("\x02\x01" "0000@LOGXYZ00000010");
    QTest::newRow("no reply header") << QByteArrayLiteral("garbage garbage garbage");
    QTest::newRow("short") << QByteArrayLiteral("\x02\x01" "0000@LOG");
}

void TestKitUpstream::storedLogQueryRefusesBrokenHeader()
{
    QFETCH(QByteArray, header);
    kittest::LogPortThread logPort;
    QVERIFY(logPort.listen());
    logPort.port()->setStoredLog("never delivered");
    logPort.port()->setReplyHeaderOverride(header);
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const QString id = registerDevice(QStringLiteral("LOGBAD"), loopbackInfo(device.port(), logPort.portNumber()));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, true, DevicePort_Log));
    QSignalSpy data(kit, &ZDDeviceKit::logDataReceived);
    QVERIFY(!kit->logQuery(id));
    QCOMPARE(data.count(), 0);
    // The connection's loop is the only other reader of the link, and disconnecting ends it:
    // whatever it passed on is queued in this thread by then.
    QVERIFY(kit->disconnectFromDeviceEx(id, DevicePort_Log));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(data.count(), 0);
}

void TestKitUpstream::liveLogStream()
{
    kittest::LogPortThread logPort;
    QVERIFY(logPort.listen());
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const QString id = registerDevice(QStringLiteral("LIVE"), loopbackInfo(device.port(), logPort.portNumber()));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, true, DevicePort_Log));
    QTRY_COMPARE(logPort.port()->connectionCount(), 1);
    QSignalSpy data(kit, &ZDDeviceKit::logDataReceived);
    QSignalSpy gone(kit, &ZDDeviceKit::logDisconnect);

    // Log bytes that arrive before the stream is read are kept for it, not taken by the loop.
    // Held bytes show nowhere until read: a bounded wait lets them arrive before the reading.
    logPort.port()->pushLog("early line\r\n");
    QTest::qWait(150);
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        kit->logRecv(id);
        ended = true;
    });
    QByteArray expected = "early line\r\n";
    for (int i = 0; i < 20; ++i) {
        const QByteArray line = "[D] tick " + QByteArray::number(i) + ";\x03";
        logPort.port()->pushLog(line);
        expected += line;
    }
    QTRY_COMPARE(joined(data, id), expected);
    kit->stopLogRecv(id);
    QTRY_VERIFY(ended.load());
    reader.join();
    QCOMPARE(gone.count(), 0);

    // The device closes the log port while the stream is read (a line read shows it is).
    ended = false;
    std::thread again([&] {
        kit->logRecv(id);
        ended = true;
    });
    logPort.port()->pushLog("reading;\x03");
    QTRY_COMPARE(joined(data, id), expected + "reading;\x03");
    logPort.port()->dropConnections();
    QTRY_VERIFY(ended.load());
    again.join();
    QTRY_COMPARE(gone.count(), 1);
    QCOMPARE(gone.at(0).at(0).toString(), id);
    QVERIFY(kit->disconnectFromDeviceEx(id, DevicePort_Log));
}

void TestKitUpstream::logSwitchReplyWithLog()
{
    kittest::LogPortThread logPort;
    QVERIFY(logPort.listen());
    SimDeviceThread device;
    QVERIFY(device.start());
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const QString id = registerDevice(QStringLiteral("LOGACT"), loopbackInfo(device.port(), logPort.portNumber()));
    QVERIFY(!kit->isConnected(id, DevicePort_Log));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, true, DevicePort_Log));
    // The port-type form sees the log connection; the plain form still means the command one.
    QVERIFY(kit->isConnected(id, DevicePort_Log));
    QVERIFY(!kit->isConnected(id));

    // The device answers the switch and sends its first log frame in the same write: the
    // connection's loop reads both; the frame is log data, not lost as raw output.
    const QByteArray first = zdsim::SimLogPort::logFrame("Log Lvl=1;Log Data=first;");
    const QByteArray second = zdsim::SimLogPort::logFrame("Log Lvl=1;Log Data=second;");
    logPort.port()->setSwitchReply(zdsim::SimLogPort::Switch_AckWithFirst);
    logPort.port()->queueStream(first);
    logPort.port()->queueStream(second);
    QSignalSpy data(kit, &ZDDeviceKit::logDataReceived);
    QSignalSpy raw(kit, &ZDDeviceKit::barcodeReceived);
    QByteArray reply;
    QCOMPARE(kit->sendBinaryMessage(id, ZDMakeDataStreamCmd("#LOGACT1", Protocol_7E01), reply, 3000, DevicePort_Log), 0);
    QVERIFY(reply.contains("LOGACT1"));
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        kit->logRecv(id);
        ended = true;
    });
    QTRY_COMPARE(joined(data, id), first + second);
    // The receive sets its flag when it begins: a stop before that is repeated until it ends.
    QTRY_VERIFY((kit->stopLogRecv(id), ended.load()));
    reader.join();
    QCOMPARE(raw.count(), 0);
    QCOMPARE(logPort.port()->switchCommands(), QStringList{QStringLiteral("LOGACT1")});

    logPort.port()->dropConnections();
    QTRY_VERIFY(!kit->isConnected(id, DevicePort_Log));
    QVERIFY(kit->disconnectFromDeviceEx(id, DevicePort_Log));
}

void TestKitUpstream::decodeImage()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    zdsim::SimDecodeSettings decode;
    decode.result = "DECODED:ABC-123";
    decode.count = 3;
    device.device()->setDecode(decode);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QString id = registerDevice(QStringLiteral("DECODER"), loopbackInfo(device.port()));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, false));

    QByteArray image(120 * 90, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    QByteArray result;
    int count = 0;
    QVERIFY(kit->decodeImage(id, image, 120, 90, result, &count));
    QCOMPARE(result, QByteArrayLiteral("DECODED:ABC-123"));
    QCOMPARE(count, 3);
    int width = 0, height = 0;
    QCOMPARE(device.device()->decodedImage(&width, &height), image);
    QCOMPARE(width, 120);
    QCOMPARE(height, 90);
    // The loop runs again afterwards.
    QByteArray reply;
    QCOMPARE(kit->sendBinaryMessage(id, ZDMakeDataStreamCmd("QRYPSN", Protocol_7E01), reply, 3000), 0);

    // A second call while one runs is refused at once: before the first has ended. The first
    // still has at least 79 pieces, 40 ms apart, to send once the device has its announcement.
    const QByteArray big(800 * 800, 'g');
    std::atomic<bool> firstOk{false};
    std::atomic<bool> firstDone{false};
    std::thread first([&] {
        QByteArray r;
        int c = 0;
        QString same = id;
        firstOk = kit->decodeImage(same, big, 800, 800, r, &c);
        firstDone = true;
    });
    // The device has taken the first call's size announcement: its image is under way.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 int w = 0;
                                 device.device()->decodedImage(&w);
                                 return w == 800;
                             }()),
                             zdtest::kHangBoundMs);
    QVERIFY(!kit->decodeImage(id, image, 120, 90, result, &count));
    QVERIFY(!firstDone.load());
    first.join();
    QVERIFY(firstOk.load());
    QVERIFY(kit->disconnectFromDeviceEx(id));
}

void TestKitUpstream::decodeImageLateAnswers_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("decoded");
    // Later than every step's read time (the longest is 500 ms), as a device thread that a loaded
    // machine does not run answers.
    QTest::newRow("each answer 700 ms late") << 700 << true;
    // Silent past the limit: the exchange ends, the loop runs again.
    QTest::newRow("no answer within 5 s") << 60000 << false;
}

void TestKitUpstream::decodeImageLateAnswers()
{
    QFETCH(int, delayMs);
    QFETCH(bool, decoded);
    SimDeviceThread device;
    QVERIFY(device.start());
    zdsim::SimDecodeSettings decode;
    decode.result = "LATE:42";
    decode.answerDelayMs = delayMs;
    device.device()->setDecode(decode);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QString id = registerDevice(QStringLiteral("LATEDECODER"), loopbackInfo(device.port()));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, false));
    const QByteArray image(64 * 8, 'i');
    QByteArray result;
    int count = 0;
    QCOMPARE(kit->decodeImage(id, image, 64, 8, result, &count), decoded);
    if (decoded) {
        QCOMPARE(result, QByteArrayLiteral("LATE:42"));
        QCOMPARE(count, 1);
        QCOMPARE(device.device()->decodedImage(), image);
    } else {
        QVERIFY(device.device()->decodedImage().isEmpty());
    }
    QByteArray reply;
    QCOMPARE(kit->sendBinaryMessage(id, ZDMakeDataStreamCmd("QRYPSN", Protocol_7E01), reply, 3000), 0);
    QVERIFY(kit->disconnectFromDeviceEx(id));
}

void TestKitUpstream::decodeImageRefusals()
{
    SimDeviceThread device;
    QVERIFY(device.start());
    zdsim::SimDecodeSettings busy;
    busy.busy = true;
    device.device()->setDecode(busy);
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QString id = registerDevice(QStringLiteral("BUSY"), loopbackInfo(device.port()));
    QVERIFY(kit->connectToDevice(id, ConnectType_Network, false));
    QByteArray result("kept");
    int count = -1;
    // The device is not ready: false, and the image is never sent.
    QVERIFY(!kit->decodeImage(id, QByteArray(16, 'x'), 4, 4, result, &count));
    QVERIFY(device.device()->decodedImage().isEmpty());
    QByteArray reply;
    QCOMPARE(kit->sendBinaryMessage(id, ZDMakeDataStreamCmd("QRYPSN", Protocol_7E01), reply, 3000), 0);
    // Sizes that do not describe the image are refused before anything is sent.
    QVERIFY(!kit->decodeImage(id, QByteArray(15, 'x'), 4, 4, result, &count));
    QVERIFY(!kit->decodeImage(id, QByteArray(), 0, 0, result, &count));
    QCOMPARE(result, QByteArrayLiteral("kept"));
    QCOMPARE(count, -1);
    QVERIFY(kit->disconnectFromDeviceEx(id));
}

QTEST_GUILESS_MAIN(TestKitUpstream)
#include "tst_kit_upstream.moc"
