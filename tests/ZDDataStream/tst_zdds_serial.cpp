// The handle-less Serial class that the serial settings detection probes ports with, against the
// simulated device on a pseudo-terminal (white-box).
#include "ModuleSettings.h"
#include "Serial.h"
#include "SimPtyDevice.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <asm/termbits.h>

using zdsim::SimPtyDevice;

class TestZddsSerial : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void openErrors();
    void setupAndExchange();
    void pollingReadSpendsItsBudget();
    void timedReadEndsAtTheGap();

private:
    QTemporaryDir m_dir;
    QString m_comFolder;
};

// Sets the module folder to the temporary folder and creates a "com" folder under it. The same
// folder is exported as ZD_COM_DIR, so every simulated device and the code under test share it.
void TestZddsSerial::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The module folder is set before any slot runs, so nothing in the run reads settings from a
    // real library folder.
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    m_comFolder = QDir(m_dir.path()).filePath("com");
    QVERIFY(QDir().mkpath(m_comFolder));
    qputenv("ZD_COM_DIR", QFile::encodeName(m_comFolder));
}

void TestZddsSerial::init()
{
    // This check runs before every slot, not once for the run.
    ZD_REQUIRE_TEMP_COM_DIR();
}

void TestZddsSerial::openErrors()
{
    zds::Serial serial;
    int err = -1;
    // No simulated device serves COM 3 yet, so the open fails and the test expects err 2.
    QVERIFY(!serial.open(3, &err));
    QCOMPARE(err, 2);
    SimPtyDevice device(m_comFolder, 3);
    QVERIFY(device.start());
    QVERIFY(serial.openConfigured(3, false, false, &err));
    QCOMPARE(err, 0);
    // Opening again on an object that already holds the port, without the reopen flag, is refused
    // with err 4.
    QVERIFY(!serial.openConfigured(3, false, false, &err));
    QCOMPARE(err, 4);
    QVERIFY(serial.openConfigured(3, true, false, &err));       // reopen
    zds::Serial other;
    // A second Serial object asking for the port that `serial` still holds is refused with err 5.
    QVERIFY(!other.open(3, &err));
    QCOMPARE(err, 5);
    QCOMPARE(serial.commErrors(), 0u);                          // a pty keeps no line counters
}

void TestZddsSerial::setupAndExchange()
{
    SimPtyDevice device(m_comFolder, 4);
    device.setLine(57600, true);
    QVERIFY(device.start());
    zds::Serial serial;
    int err = -1;
    QVERIFY(serial.openConfigured(4, false, false, &err));
    // The third argument is taken as the stop bits: with 2, the slave's cflag shows CSTOPB. The
    // baud rate reaches the slave line unchanged.
    QVERIFY(serial.setup(57600, 8, 2, 0));
    SimPtyDevice::SlaveLine line;
    QVERIFY(device.slaveLine(&line));
    QCOMPARE(line.baud, 57600u);
    QVERIFY(line.cflag & CSTOPB);
    // Nine data bits are refused, and setup reports it by returning false.
    QVERIFY(!serial.setup(57600, 9, 0, 0));
    // The adjacent literal after "\x01" stops the hex escape from swallowing the following digits.
    // The explicit size of 15 keeps the trailing 0x03.
    const QByteArray query("\x7e\x01" "0000@QRYPSN;\x03", 15);
    QVERIFY(serial.write(reinterpret_cast<const uint8_t *>(query.constData()), uint32_t(query.size())));
    uint8_t buffer[256];
    // The constant is 2000 ms and the gap is 50 ms. The simulated device answers the serial-number
    // query with SIM0001, and a failure prints the received bytes as hex.
    const uint32_t n = serial.readTimed(buffer, sizeof buffer, 2000, 50);
    QVERIFY2(QByteArray(reinterpret_cast<char *>(buffer), int(n)).contains("SIM0001"),
             QByteArray(reinterpret_cast<char *>(buffer), int(n)).toHex().constData());
}

void TestZddsSerial::pollingReadSpendsItsBudget()
{
    SimPtyDevice device(m_comFolder, 5);
    QVERIFY(device.start());
    // With answering off, only the bytes given to send() arrive at the port.
    device.setAnswering(false);
    zds::Serial serial;
    int err = -1;
    QVERIFY(serial.openConfigured(5, false, true, &err));
    device.send("at once");
    uint8_t buffer[64];
    QElapsedTimer timer;
    timer.start();
    // The data is already waiting, but the polling read keeps going until its whole 200 ms budget
    // is spent. The elapsed time is therefore at least 200 ms, and all 7 bytes are returned.
    const uint32_t n = serial.readPolling(buffer, sizeof buffer, 200);
    QVERIFY(timer.elapsed() >= 200);
    QCOMPARE(QByteArray(reinterpret_cast<char *>(buffer), int(n)), QByteArray("at once"));
}

void TestZddsSerial::timedReadEndsAtTheGap()
{
    SimPtyDevice device(m_comFolder, 6);
    QVERIFY(device.start());
    device.setAnswering(false);
    zds::Serial serial;
    int err = -1;
    QVERIFY(serial.openConfigured(6, false, false, &err));
    uint8_t buffer[64];
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(serial.readTimed(buffer, sizeof buffer, 150, 0), 0u);      // silence: the whole constant
    // 140 rather than 150 leaves slack for timer granularity.
    QVERIFY(timer.elapsed() >= 140);
    device.send("abc");
    timer.restart();
    // then one gap: within half of the constant, which only the gap can end that early
    QCOMPARE(serial.readTimed(buffer, sizeof buffer, 2 * zdtest::kHangBoundMs, 50), 3u);
    // Ending well under the 2 * kHangBoundMs constant shows that the 50 ms gap after "abc" ended
    // the read.
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
}

QTEST_GUILESS_MAIN(TestZddsSerial)
#include "tst_zdds_serial.moc"
