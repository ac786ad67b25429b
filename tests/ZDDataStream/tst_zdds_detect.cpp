// Serial settings detection: the real search against simulated devices on pseudo-terminals
// (rates, the old way, the 7E00 reply, the module settings, the 16 workers and their shared
// cursor), and, for what a pty cannot show (parity, data bits, stop bits), against a simulated
// UART line under the same search code (white-box).
#include "ModuleSettings.h"
#include "serial/SerialDetect.h"

#include "SimPtyDevice.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstring>
#include <set>
#include <mutex>

using zdsim::SimPtyDevice;

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kQuery7E01("\x7E\x01" "0000@___?;\x03", 13);
const QByteArray kQuery7E00("\x7E\x00\x00\x05\x33\x48\x30\x34\x30\xB5", 10);

// A UART and the device behind it. The device hears a byte when rate and data bits match and
// the parity matches, or when the host sends no parity (the parity bit falls where the host's
// stop bit is); its answer then reaches the host with a framing error, as the host takes the
// parity bit for the stop bit. A wrong parity otherwise is a parity error and silence. Frames
// of several bytes need the stop bits to match too; the lone probe byte does not.
struct UartDevice
{
    uint32_t baud = 9600;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 0;
    bool chatty = false;    // sends 0x55 without end
};

class SimUartLine : public zds::DetectLine
{
public:
    explicit SimUartLine(const UartDevice &device) : m_device(device) {}
    bool open(unsigned comNumber, bool, int *err) override
    {
        *err = comNumber ? 0 : 2;
        m_open = comNumber != 0;
        return m_open;
    }
    bool isOpen() const override { return m_open; }
    void close() override { m_open = false; }
    bool setup(uint32_t baud, int dataBits, int stopBits, int parity) override
    {
        if (!m_open || dataBits < 5 || dataBits > 8)
            return false;
        m_baud = baud;
        m_dataBits = dataBits;
        m_stopBits = stopBits;
        m_parity = parity;
        return true;
    }
    uint32_t readPolling(uint8_t *buffer, uint32_t length, uint32_t) override { return take(buffer, length); }
    uint32_t readQueued(uint8_t *buffer, uint32_t length) override { return take(buffer, length); }
    bool write(const uint8_t *data, uint32_t length) override
    {
        if (!m_open)
            return false;
        const QByteArray bytes(reinterpret_cast<const char *>(data), int(length));
        if (m_baud != m_device.baud || m_dataBits != m_device.dataBits)
            return true;
        const bool framing = m_parity == 0 && m_device.parity != 0;
        if (m_parity != m_device.parity && !framing) {
            m_errors |= 0x4;
            return true;
        }
        QByteArray answer;
        if (bytes == "?")
            answer = "!";
        else if (bytes == kQuery7E01 && m_stopBits == m_device.stopBits)
            answer = QByteArray("\x02\x01" "0000@___?\x05;\x03", 14);
        else if (bytes == kQuery7E00 && m_stopBits == m_device.stopBits)
            answer = QByteArray("\x02\x00\x00\x03" "ABCD", 8);
        if (!answer.isEmpty() && framing)
            m_errors |= 0x8;
        m_rx += answer;
        return true;
    }
    uint32_t commErrors() override { return std::exchange(m_errors, 0u); }

private:
    uint32_t take(uint8_t *buffer, uint32_t length)
    {
        if (!m_open)
            return 0;
        if (m_device.chatty) {
            std::memset(buffer, 0x55, length);
            return length;
        }
        const uint32_t n = std::min<uint32_t>(length, uint32_t(m_rx.size()));
        std::memcpy(buffer, m_rx.constData(), n);
        m_rx.remove(0, int(n));
        return n;
    }

    const UartDevice m_device;
    bool m_open = false;
    uint32_t m_baud = 0;
    int m_dataBits = 8, m_stopBits = 0, m_parity = 0;
    uint32_t m_errors = 0;
    QByteArray m_rx;
};

// The real line, noting which COM ports it opened and when it was closed for the last time.
struct LineTrace
{
    std::vector<std::pair<unsigned, Clock::time_point>> opens;
    Clock::time_point lastClose;
};

class TracingLine : public zds::DetectLine
{
public:
    TracingLine(std::mutex &lock, LineTrace &trace) : m_inner(zds::serialDetectLine()), m_lock(lock), m_trace(trace) {}
    bool open(unsigned comNumber, bool polling, int *err) override
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_trace.opens.emplace_back(comNumber, Clock::now());
        }
        return m_inner->open(comNumber, polling, err);
    }
    bool isOpen() const override { return m_inner->isOpen(); }
    void close() override
    {
        m_inner->close();
        std::lock_guard<std::mutex> guard(m_lock);
        m_trace.lastClose = Clock::now();
    }
    bool setup(uint32_t b, int d, int s, int p) override { return m_inner->setup(b, d, s, p); }
    uint32_t readPolling(uint8_t *b, uint32_t n, uint32_t ms) override { return m_inner->readPolling(b, n, ms); }
    uint32_t readQueued(uint8_t *b, uint32_t n) override { return m_inner->readQueued(b, n); }
    bool write(const uint8_t *d, uint32_t n) override { return m_inner->write(d, n); }
    uint32_t commErrors() override { return m_inner->commErrors(); }

private:
    std::unique_ptr<zds::DetectLine> m_inner;
    std::mutex &m_lock;
    LineTrace &m_trace;
};

strucSerialSetting record(unsigned com, unsigned type = 0)
{
    strucSerialSetting r{};
    r.comNumber = uint16_t(com);
    r.portType = uint8_t(type);
    r.baudRate = 12345;     // detection clears the result fields
    r.detectError = 9;
    return r;
}

} // namespace

Q_DECLARE_METATYPE(UartDevice)

class TstZddsDetect : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void twentyPortsSixteenWorkers();
    void options_data();
    void options();
    void lineSettings_data();
    void lineSettings();

private:
    void writeIni(const QByteArray &text);
    QByteArray log() const;

    QTemporaryDir m_dir;
    QString m_comFolder;
};

void TstZddsDetect::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    ZDSetLogLevel(5);
    ZDSetLogFileLevel(5);
    m_comFolder = QDir(m_dir.path()).filePath(QStringLiteral("com"));
    const QString empty = QDir(m_dir.path()).filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(m_comFolder) && QDir().mkpath(empty));
    qputenv("ZD_COM_DIR", QFile::encodeName(m_comFolder));
    qputenv("ZD_SYSFS_ROOT", QFile::encodeName(empty));
    qputenv("ZD_DEV_ROOT", QFile::encodeName(empty));
}

void TstZddsDetect::init()
{
    ZD_REQUIRE_TEMP_COM_DIR();
    writeIni(QByteArray());
    QFile::remove(QString::fromStdString(zds::logPath()));
}

void TstZddsDetect::writeIni(const QByteArray &text)
{
    QFile file(QString::fromStdString(zds::settingsPath()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[main]\n" + text);
}

QByteArray TstZddsDetect::log() const
{
    QFile file(QString::fromStdString(zds::logPath()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TstZddsDetect::twentyPortsSixteenWorkers()
{
    static const uint32_t rates[] = {115200, 9600, 57600, 38400, 19200, 14400, 4800, 2400, 1200};
    std::vector<std::unique_ptr<SimPtyDevice>> devices;
    for (int com = 1; com <= 20; ++com) {
        devices.push_back(std::make_unique<SimPtyDevice>(m_comFolder, com));
        devices.back()->setLine(rates[(com - 1) % 9], false);
        QVERIFY(devices.back()->start());
    }
    strucSerialSetting ports[24];
    QCOMPARE(zds::enumSerialPorts(ports, 24), 20);
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(int(ports[i].comNumber), i + 1);
        QCOMPARE(int(ports[i].portType), 0);
    }

    std::mutex lock;
    std::vector<std::unique_ptr<LineTrace>> traces;
    const zds::DetectLineFactory factory = [&]() -> std::unique_ptr<zds::DetectLine> {
        std::lock_guard<std::mutex> guard(lock);
        traces.push_back(std::make_unique<LineTrace>());
        return std::make_unique<TracingLine>(lock, *traces.back());
    };
    // The response window must hold the simulated devices' answers on a loaded machine: an answer
    // that comes after it is met by the next probe, at the other parity. One port after another
    // would still take several times the bound.
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(zds::detectSerialSettings(ports, 20, 400, factory), 20);
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(uint32_t(ports[i].baudRate), rates[i % 9]);
        QCOMPARE(int(ports[i].dataBits), 8);
        QCOMPARE(int(ports[i].stopBits), 0);
        QCOMPARE(int(ports[i].parity), 0);
        QCOMPARE(int(ports[i].detectError), 0);
    }

    // 16 workers, each port taken once; COM17..20 went to workers that were done with their
    // first port before any worker with a single port ended.
    QCOMPARE(traces.size(), size_t(16));
    std::vector<Clock::time_point> laterOpens, singleEnds;
    std::multiset<unsigned> taken;
    for (const auto &trace : traces) {
        for (size_t i = 0; i < trace->opens.size(); ++i) {
            taken.insert(trace->opens[i].first);
            if (i > 0)
                laterOpens.push_back(trace->opens[i].second);
        }
        if (trace->opens.size() == 1)
            singleEnds.push_back(trace->lastClose);
    }
    std::multiset<unsigned> all;
    for (unsigned com = 1; com <= 20; ++com)
        all.insert(com);
    QCOMPARE(taken, all);
    QCOMPARE(laterOpens.size(), size_t(4));
    QVERIFY(!singleEnds.empty());
    QVERIFY(*std::max_element(laterOpens.begin(), laterOpens.end())
            <= *std::min_element(singleEnds.begin(), singleEnds.end()));
}

void TstZddsDetect::options_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("oldWay");
    QTest::addColumn<int>("body7E00");
    QTest::addColumn<int>("deviceBaud");   // 0: no device on the port
    QTest::addColumn<int>("portType");
    QTest::addColumn<uint32_t>("baud");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("logLine");   // "" : the port was left alone
    const QByteArray found = "Detect COM3 baudrate=9600 databits=8 stopbits=0 parity=0 ---}}}";
    const QByteArray fail = "Detect COM3 Fail. ---}}}";
    QTest::newRow("found") << QByteArray() << false << 16 << 9600 << 0 << 9600u << 0 << found;
    QTest::newRow("old way, DetectOld 0: fails, keeps the rate")
        << QByteArray("DetectOld=0\n") << true << 16 << 9600 << 0 << 9600u << 0 << fail;
    QTest::newRow("old way, DetectOld 1: the 7E00 query finds it")
        << QByteArray("DetectOld=1\n") << true << 16 << 9600 << 0 << 9600u << 0 << found;
    QTest::newRow("7E00 reply above 4096 bytes drained, settings reported")
        << QByteArray("DetectOld=3\n") << true << 5000 << 9600 << 0 << 9600u << 0
        << QByteArray("reply of 5000 bytes drained");
    QTest::newRow("SkipCOM") << QByteArray("SkipCOM=3\n") << false << 16 << 9600 << 0 << 0u << 0 << QByteArray();
    QTest::newRow("type 7 probed once at 115200")
        << QByteArray() << false << 16 << 115200 << 7 << 115200u << 0 << QByteArray("Virtual Serial Port End");
    QTest::newRow("type 7 silent: true with rate 0")
        << QByteArray() << false << 16 << 9600 << 7 << 0u << 0
        << QByteArray("Detect COM3 baudrate=0 databits=8 stopbits=0 parity=0 ---}}}");
    QTest::newRow("SerialDetectExtend bit 1: only type 7 ports")
        << QByteArray("SerialDetectExtend=2\n") << false << 16 << 9600 << 0 << 0u << 0 << QByteArray();
    QTest::newRow("SerialDetectExtend bit 2: type 7 assumed, not opened")
        << QByteArray("SerialDetectExtend=4\n") << false << 16 << 0 << 7 << 115200u << 0 << QByteArray();
    QTest::newRow("extended search") << QByteArray("SerialDetectExtend=1\n") << false << 16 << 9600 << 0 << 9600u
                                     << 0 << found;
    QTest::newRow("no port") << QByteArray() << false << 16 << 0 << 0 << 0u << 2 << fail;
}

void TstZddsDetect::options()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, oldWay);
    QFETCH(int, body7E00);
    QFETCH(int, deviceBaud);
    QFETCH(int, portType);
    QFETCH(QByteArray, logLine);
    writeIni(ini);
    SimPtyDevice device(m_comFolder, 3);
    if (deviceBaud) {
        device.setLine(uint32_t(deviceBaud), false);
        SimPtyDevice::DetectAnswers answers;
        answers.oldWay = oldWay;
        answers.body7E00 = body7E00;
        device.setDetectAnswers(answers);
        QVERIFY(device.start());
    }
    strucSerialSetting port = record(3, unsigned(portType));
    // The response window must hold the device's answers while the machine holds the program
    // back: an answer after it is met by the query of the next line setting (the old way's 7E00
    // query, sent without clearing what came in) and taken for that setting's. Every setting the
    // device is silent on waits the whole window, so it stays well short of the hang bound.
    QCOMPARE(zds::detectSerialSettings(&port, 1, 500), 1);
    QTEST(port.baudRate, "baud");
    QTEST(int(port.detectError), "error");
    const QByteArray text = log();
    if (logLine.isEmpty())
        QVERIFY2(!text.contains("Try to open"), text.constData());
    else
        QVERIFY2(text.contains(logLine), text.right(900).constData());
}

void TstZddsDetect::lineSettings_data()
{
    QTest::addColumn<UartDevice>("device");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QByteArray>("result");     // as the worker logs it
    const auto dev = [](uint32_t baud, int dataBits, int parity, int stopBits) {
        UartDevice d;
        d.baud = baud;
        d.dataBits = dataBits;
        d.parity = parity;
        d.stopBits = stopBits;
        return d;
    };
    QTest::newRow("8N1") << dev(9600, 8, 0, 0) << false << QByteArray("baudrate=9600 databits=8 stopbits=0 parity=0");
    QTest::newRow("8E1: framing error under no parity")
        << dev(19200, 8, 2, 0) << false << QByteArray("baudrate=19200 databits=8 stopbits=0 parity=2");
    QTest::newRow("8N2") << dev(14400, 8, 0, 2) << false << QByteArray("baudrate=14400 databits=8 stopbits=2 parity=0");
    QTest::newRow("8O1: the default search knows no odd parity") << dev(38400, 8, 1, 0) << false << QByteArray("Fail.");
    QTest::newRow("8O1 extended") << dev(38400, 8, 1, 0) << true
                                  << QByteArray("baudrate=38400 databits=8 stopbits=0 parity=1");
    QTest::newRow("7E2 extended") << dev(4800, 7, 2, 2) << true
                                  << QByteArray("baudrate=4800 databits=7 stopbits=2 parity=2");
    QTest::newRow("6N1 extended") << dev(2400, 6, 0, 0) << true
                                  << QByteArray("baudrate=2400 databits=6 stopbits=0 parity=0");
    UartDevice chatty;
    chatty.chatty = true;
    QTest::newRow("a device that never stops sending") << chatty << false << QByteArray("Fail.");
}

void TstZddsDetect::lineSettings()
{
    QFETCH(UartDevice, device);
    QFETCH(bool, extended);
    QFETCH(QByteArray, result);
    writeIni(extended ? QByteArray("SerialDetectExtend=1\n") : QByteArray());
    strucSerialSetting port = record(4);
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(zds::detectSerialSettings(&port, 1, 100,
                                       [device]() { return std::make_unique<SimUartLine>(device); }), 1);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    QVERIFY2(log().contains("Detect COM4 " + result), log().constData());
}

QTEST_GUILESS_MAIN(TstZddsDetect)
#include "tst_zdds_detect.moc"
