// The Modbus master port of the port library as the kit loads it, against a libmodbus slave on
// loopback: requests split at 251 data bytes, whole messages framed by their MBAP header, a
// reader that ends on bad input without closing the port, and a close that ends an idle read.
#include "FullListener.h"
#include "OpenInThread.h"
#include "PortLibraryFixture.h"
#include "SimModbusSlave.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QtTest/QTest>

#include <mutex>

using zdsim::SimModbusSlave;
using zdtest::FullListener;
using zdtest::OpenInThread;
using zdtest::PortHandle;
using zdtest::PortLibrary;

namespace {

PortLibrary &lib() { return PortLibrary::instance(); }
constexpr uint8_t kUnit = 17;

strucPortInfo modbusRecord(const char16_t *path, uint16_t port, uint8_t unit = kUnit)
{
    strucPortInfo record{};
    zddsSetPackedText(record.path, sizeof record.path, path);
    record.portKind = ModbusMaster;
    record.reserved = unit;
    record.tcpPort = port;
    return record;
}

QByteArray readAll(DataStream *handle, int want, int timeoutMs)
{
    QByteArray out;
    QElapsedTimer timer;
    timer.start();
    char chunk[4096];
    while (out.size() < want && timer.elapsed() < timeoutMs) {
        int err = 0;
        const int n = lib().zdds_read_ex(handle, chunk, sizeof chunk, 100, 20, &err);
        if (n > 0)
            out.append(chunk, n);
    }
    return out;
}

using Calls = zdtest::NotifyCalls;

} // namespace

class TestZddsModbus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void writesAndReplies();
    void exceptionReply();
    void framing_data();
    void framing();
    void closeEndsIdleRead();
    void closeEndsAConnect();
    void refusedOpens_data();
    void refusedOpens();
};

void TestZddsModbus::initTestCase()
{
    QVERIFY2(lib().isLoaded(), qPrintable(lib().error()));
}

// 502 data bytes go out as two requests of 251; each reply arrives whole (MBAP, unit,
// function, data) in the buffer and through the data callback.
void TestZddsModbus::writesAndReplies()
{
    SimModbusSlave slave(kUnit);
    QVERIFY(slave.start());
    Calls calls;        // outlives the handle, whose close reports to it
    PortHandle handle;
    const strucPortInfo record = modbusRecord(u"127.0.0.1", slave.port());
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(err, 0);
    QCOMPARE(lib().zdds_register_notify(handle, &Calls::onStatus, &Calls::onData, &calls, &err), 1);

    QByteArray data(502, '\0');
    for (int i = 0; i < data.size(); ++i)
        data[i] = char(i % 253);
    QCOMPARE(lib().zdds_write(handle, data.constData(), data.size()), 1);
    QVERIFY(slave.waitRequests(2, zdtest::kHangBoundMs));
    QCOMPARE(slave.requests(), (QList<QByteArray>{data.left(251), data.mid(251)}));
    QCOMPARE(slave.rejected(), 0);

    const QByteArray replies = readAll(handle, 2 * (8 + 251), zdtest::kHangBoundMs);
    QCOMPARE(replies.size(), 2 * (8 + 251));
    QCOMPARE(replies.mid(4, 4), QByteArray("\x00\xfd\x11\x42", 4));   // length 253, unit 17, function 66
    QCOMPARE(replies.mid(8, 251), data.left(251));
    QCOMPARE(replies.mid(8 + 259, 251), data.mid(251));
    QTRY_COMPARE_WITH_TIMEOUT(calls.data.size(), replies.size(), zdtest::kHangBoundMs);
    QCOMPARE(calls.data, replies);

    // A short write is one request.
    QCOMPARE(lib().zdds_write(handle, "hi", 2), 1);
    QVERIFY(slave.waitRequests(3, zdtest::kHangBoundMs));
    QCOMPARE(slave.requests().at(2), QByteArray("hi"));
}

void TestZddsModbus::exceptionReply()
{
    SimModbusSlave slave(kUnit);
    QVERIFY(slave.start());
    slave.setAnswer(SimModbusSlave::Exception);
    PortHandle handle;
    const strucPortInfo record = modbusRecord(u"127.0.0.1", slave.port());
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(lib().zdds_write(handle, "q", 1), 1);
    const QByteArray reply = readAll(handle, 9, zdtest::kHangBoundMs);
    QCOMPARE(reply.size(), 9);
    QCOMPARE(reply.mid(6), QByteArray("\x11\xc2\x04", 3));
    QCOMPARE(lib().zdds_is_open(handle), 1);
}

// What the slave sends unasked: the messages that reach the buffer, and whether the reader
// ends (status 1). The port stays open either way.
void TestZddsModbus::framing_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QByteArray>("delivered");
    QTest::addColumn<bool>("readerEnds");
    const QByteArray a = SimModbusSlave::message(1, kUnit, 66, "abc");
    const QByteArray b = SimModbusSlave::message(2, kUnit, 66, QByteArray(251, 'b'));
    QByteArray badProtocol = a;
    badProtocol[3] = 1;
    QByteArray tooLong = a;
    tooLong[4] = 1;   // length 256 + 5
    QByteArray tooShort = a;
    tooShort[5] = 1;
    QTest::newRow("one message in pieces") << QList<QByteArray>{a.left(3), a.mid(3, 5), a.mid(8)} << a << false;
    QTest::newRow("two messages at once") << QList<QByteArray>{a + b} << a + b << false;
    QTest::newRow("bad protocol id") << QList<QByteArray>{a + badProtocol} << a << true;
    QTest::newRow("length over 254") << QList<QByteArray>{tooLong} << QByteArray() << true;
    QTest::newRow("length under 2") << QList<QByteArray>{tooShort} << QByteArray() << true;
    QTest::newRow("closed mid-message") << QList<QByteArray>{a.left(9), QByteArray()} << QByteArray() << true;
}

void TestZddsModbus::framing()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QByteArray, delivered);
    QFETCH(bool, readerEnds);
    SimModbusSlave slave(kUnit);
    QVERIFY(slave.start());
    Calls calls;
    PortHandle handle;
    const strucPortInfo record = modbusRecord(u"127.0.0.1", slave.port());
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(lib().zdds_register_notify(handle, &Calls::onStatus, &Calls::onData, &calls, &err), 1);
    QVERIFY(slave.waitConnected(zdtest::kHangBoundMs));
    for (const QByteArray &piece : pieces) {
        if (piece.isEmpty())
            slave.closeHost();
        else
            slave.sendRaw(piece);
        QTest::qWait(20);
    }
    QCOMPARE(readAll(handle, delivered.size(), zdtest::kHangBoundMs), delivered);
    if (readerEnds) {
        QTRY_VERIFY_WITH_TIMEOUT(calls.stopped(), zdtest::kHangBoundMs);
    } else {
        // Only a reader that still runs delivers a message sent after them.
        const QByteArray marker = SimModbusSlave::message(9, kUnit, 66, "!");
        slave.sendRaw(marker);
        QCOMPARE(readAll(handle, marker.size(), zdtest::kHangBoundMs), marker);
        QVERIFY(!calls.stopped());
    }
    QCOMPARE(lib().zdds_is_open(handle), 1);
    lib().zdds_close(handle);
    QCOMPARE(lib().zdds_is_open(handle), 0);
}

void TestZddsModbus::closeEndsIdleRead()
{
    SimModbusSlave slave(kUnit);
    QVERIFY(slave.start());
    slave.setAnswer(SimModbusSlave::Silent);
    PortHandle handle;
    const strucPortInfo record = modbusRecord(u"127.0.0.1", slave.port());
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
    QCOMPARE(lib().zdds_write(handle, "x", 1), 1);
    QVERIFY(slave.waitRequests(1, zdtest::kHangBoundMs));
    QTest::qWait(100);
    QElapsedTimer timer;
    timer.start();
    lib().zdds_close(handle);
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(lib().zdds_is_open(handle), 0);
    // A new open connects again.
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 1);
}

// A close while the connect waits for the slave ends the open at once: nothing connects after it.
void TestZddsModbus::closeEndsAConnect()
{
    // The connect's own limit lasts twice the hang bound: only the close ends it within.
    const zdtest::ScopedEnvironment limit("ZD_CONNECT_LIMIT_MS", QByteArray::number(2 * zdtest::kHangBoundMs));
    FullListener listener;
    QVERIFY(listener.port() != 0);
    PortHandle handle;
    const strucPortInfo record = modbusRecord(u"127.0.0.1", listener.port());
    OpenInThread open([&](int *err) { return lib().zdds_open_usb(handle, &record, 0, err); });
    QVERIFY(listener.waitConnectUnderWay(zdtest::kHangBoundMs));
    lib().zdds_close(handle);
    // A SYN sent from now on is answered: an open that missed the close would connect.
    QVERIFY(listener.freeQueue());
    QVERIFY2(open.waitReturned(zdtest::kHangBoundMs), "the close did not end the connect");
    QCOMPARE(open.result(), 0);
    QCOMPARE(lib().zdds_is_open(handle), 0);
    QVERIFY(!listener.connectUnderWay());
    QVERIFY(!listener.connectionWaiting());
}

void TestZddsModbus::refusedOpens_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("listening");
    QTest::newRow("serial line") << QStringLiteral("\\\\.\\COM3") << true;
    QTest::newRow("host name") << QStringLiteral("localhost") << true;
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("no listener") << QStringLiteral("127.0.0.1") << false;
}

void TestZddsModbus::refusedOpens()
{
    QFETCH(QString, path);
    QFETCH(bool, listening);
    SimModbusSlave slave(kUnit);
    QVERIFY(slave.start());
    uint16_t port = slave.port();
    if (!listening) {
        // A port that was free a moment ago.
        SimModbusSlave gone(kUnit);
        QVERIFY(gone.start());
        port = gone.port();
    }
    PortHandle handle;
    const strucPortInfo record = modbusRecord(reinterpret_cast<const char16_t *>(path.utf16()), port);
    int err = -1;
    QCOMPARE(lib().zdds_open_usb(handle, &record, 0, &err), 0);
    QCOMPARE(err, int(ZDDS_ERR_SYSTEM));
    QCOMPARE(lib().zdds_is_open(handle), 0);
}

QTEST_GUILESS_MAIN(TestZddsModbus)
#include "tst_zdds_modbus.moc"
