// The port library's discovery module: the datagram parser and device records (white-box), and
// the module itself against a device responder on UDP port 36510 inside the test network, and a
// program that leaves without unregistering.
#include "TestSupport.h"
#include "ZDDataStream.h"
#include "ZDNetDeviceList.h"
#include "discovery/DiscoveryMessage.h"
#include "discovery/NetDiscovery.h"
#include "ModuleSettings.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using zds::DiscoveryMessage;

namespace {

QByteArray datagram(const QByteArray &magic, uint8_t version, uint8_t command, const QByteArray &payload,
                    int64_t lengthField = -1)
{
    QByteArray out = magic;
    out += char(version);
    out += char(command);
    const uint32_t n = lengthField < 0 ? uint32_t(payload.size()) : uint32_t(lengthField);
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    return out + payload;
}

// A text field of a packed record, copied out (the field may be misaligned).
QString text(const void *field, size_t bytes)
{
    const std::u16string s = zddsPackedText(field, bytes);
    return QString::fromUtf16(s.data(), int(s.size()));
}

bool parse(const QByteArray &bytes, DiscoveryMessage &message)
{
    return zds::parseDiscoveryDatagram(reinterpret_cast<const uint8_t *>(bytes.constData()), size_t(bytes.size()),
                                       message);
}

QString value(const DiscoveryMessage &message, const char *key)
{
    const std::u16string *v = message.find(key);
    return v ? QString::fromUtf16(v->data(), int(v->size())) : QStringLiteral("<absent>");
}

// A device on UDP 36510: records the requests and answers each with the datagrams set for its
// command, sent to the requester's address and the port its datagram came from or announced.
class Responder
{
public:
    bool start()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(zds::kDiscoveryPort);
        if (bind(m_fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
            return false;
        m_thread = std::thread([this] { run(); });
        return true;
    }
    ~Responder()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    void answer(uint8_t command, QList<QByteArray> replies, int delayMs = 0)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_replies[command] = replies;
        m_delayMs = delayMs;
    }
    QList<QByteArray> received()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_received;
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            char buffer[2048];
            sockaddr_in from{};
            socklen_t fromLen = sizeof from;
            const ssize_t n = recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
            if (n < 12)
                continue;
            const QByteArray request(buffer, int(n));
            QList<QByteArray> replies;
            int delay = 0;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_received << request;
                replies = m_replies.value(uint8_t(request[7]));
                delay = m_delayMs;
            }
            const int at = request.indexOf("Answer Port=");
            if (at >= 0)
                from.sin_port = htons(uint16_t(request.mid(at + 12).split(';').first().toInt()));
            if (delay)
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            for (const QByteArray &reply : replies)
                sendto(m_fd, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr *>(&from),
                       sizeof from);
        }
    }
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    QMap<uint8_t, QList<QByteArray>> m_replies;
    QList<QByteArray> m_received;
    int m_delayMs = 0;
};

// Ends the module's registration with the scope, also when a check fails on the way: its
// threads must not outlive the test.
struct Registration
{
    ~Registration() { zdds_UnRegisterUPnPNotify(); }
};

QList<const NetDeviceEntry *> entries(void *list)
{
    QList<const NetDeviceEntry *> out;
    auto *l = static_cast<NetDeviceList *>(list);
    for (auto node = l->GetFirst(); node; node = node->GetNext())
        out << node->GetData();
    return out;
}

} // namespace

class TestZddsDiscovery : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void parser_data();
    void parser();
    void items();
    void searchReplyRecord();
    void baseReplyRecord_data();
    void baseReplyRecord();
    void localAddresses();
    void searchAndList();
    void settingsResult_data();
    void settingsResult();
    void settingsRefused();
    void exitWithoutUnregistering_data();
    void exitWithoutUnregistering();
    void linksWxBaseOnly();

private:
    QTemporaryDir m_dir;    // the module's settings and log
};

void TestZddsDiscovery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    zds::setModuleFolderForTest(m_dir.path().toStdString());
}

void TestZddsDiscovery::parser_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    const QByteArray p12 = "Ip Address=1";
    QTest::newRow("upper magic") << datagram("QOMRAX", 0x10, 0x31, p12) << true;
    QTest::newRow("lower magic") << datagram("qomrax", 0x10, 0x31, p12) << true;
    QTest::newRow("other magic") << datagram("QOMRAY", 0x10, 0x31, p12) << false;
    QTest::newRow("version 0x11") << datagram("QOMRAX", 0x11, 0x31, p12) << false;
    QTest::newRow("length 11") << datagram("QOMRAX", 0x10, 0x31, p12.left(11)) << false;
    QTest::newRow("length beyond datagram") << datagram("QOMRAX", 0x10, 0x31, p12, 13) << false;
    QTest::newRow("length overflows") << datagram("QOMRAX", 0x10, 0x31, p12, 0xFFFFFFFF) << false;
    QTest::newRow("trailing bytes") << datagram("QOMRAX", 0x10, 0x31, p12) + "junk" << true;
    QTest::newRow("header only") << datagram("QOMRAX", 0x10, 0x31, QByteArray()) << false;
    QTest::newRow("short") << QByteArray("QOMRAX\x10\x31") << false;
}

void TestZddsDiscovery::parser()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    DiscoveryMessage message;
    QCOMPARE(parse(bytes, message), accepted);
}

void TestZddsDiscovery::items()
{
    DiscoveryMessage m;
    QVERIFY(parse(datagram("QOMRAX", 0x10, 0x31,
                           "Serial Number=A1;Serial Number=B2;Flag;Three=a=b;Gr slave=1,2,3;Name=\xc3\xa9t\xc3\xa9;;"),
                  m));
    QCOMPARE(m.command, uint8_t(0x31));
    QCOMPARE(value(m, "Serial Number"), QStringLiteral("A1"));   // the first value wins
    QCOMPARE(value(m, "Flag"), QString());
    QCOMPARE(value(m, "Three"), QStringLiteral("a"));
    QCOMPARE(value(m, "Gr slave"), QStringLiteral("1,2,3"));
    QCOMPARE(value(m, "Name"), QStringLiteral("été"));
    // Invalid UTF-8 is replaced, never read past.
    QVERIFY(parse(datagram("QOMRAX", 0x10, 0x31, "Product Name=\xe2\x82;X=1"), m));
    QCOMPARE(value(m, "Product Name"), QString(QChar(0xFFFD)) + QChar(0xFFFD));
}

void TestZddsDiscovery::searchReplyRecord()
{
    DiscoveryMessage m;
    const QByteArray longName(100, 'N');
    QVERIFY(parse(datagram("QOMRAX", 0x10, 0x31,
                           "Product Name=" + longName + ";Serial Number=S1;MAC Address=AA:BB:CC:DD:EE:FF;"
                           "Tcp Port Number=55256;Use DHCP=1;Decoder Version=D"), m));
    const NetDeviceEntry e = zds::entryFromSearchReply(m);
    QCOMPARE(text(e.productName, sizeof e.productName), QString(longName.left(63)));
    QCOMPARE(text(e.serialNumber, sizeof e.serialNumber), QStringLiteral("S1"));
    QCOMPARE(text(e.ipAddress, sizeof e.ipAddress), QStringLiteral("0.0.0.0"));
    QCOMPARE(text(e.subnetMask, sizeof e.subnetMask), QStringLiteral("255.255.255.0"));
    QCOMPARE(text(e.gatewayAddress, sizeof e.gatewayAddress), QStringLiteral("0.0.0.0"));
    QCOMPARE(text(e.macAddress, sizeof e.macAddress), QStringLiteral("AA:BB:CC:DD:EE:FF"));
    QCOMPARE(int(e.tcpPort), 55256);
    QCOMPARE(int(e.useDhcp), 1);
}

void TestZddsDiscovery::baseReplyRecord_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("port");
    const QByteArray common = "Base Ip Address=192.0.2.5;Base MAC Address=01:02:03:04:05:06;Gun Decoder Version=GD;"
                              "Base Product Name=BP;Base Serial Number=BS;Base Tcp Port Number=1000;"
                              "Gun Tcp Port Number=2000;Gun Serial Number=GS;";
    QTest::newRow("handheld present") << common + "Base Som=0;Gun Product Name=GP" << "GP" << "GS" << 1000;
    QTest::newRow("base alone") << common + "Base Som=0" << "BP" << "BS" << 1000;
    QTest::newRow("som") << common + "Base Som=1" << "" << "GS" << 2000;
}

void TestZddsDiscovery::baseReplyRecord()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, name);
    QFETCH(QString, serial);
    QFETCH(int, port);
    DiscoveryMessage m;
    QVERIFY(parse(datagram("QOMRAX", 0x10, 0x32, payload), m));
    const NetDeviceEntry e = zds::entryFromBaseReply(m);
    QCOMPARE(text(e.productName, sizeof e.productName), name);
    QCOMPARE(text(e.serialNumber, sizeof e.serialNumber), serial);
    QCOMPARE(text(e.decoderVersion, sizeof e.decoderVersion), QStringLiteral("GD"));
    QCOMPARE(text(e.ipAddress, sizeof e.ipAddress), QStringLiteral("192.0.2.5"));
    QCOMPARE(int(e.tcpPort), port);
}

void TestZddsDiscovery::localAddresses()
{
    ZD_REQUIRE_TEST_NETWORK();
    qputenv("ZD_NET_ADAPTERS", "zdt0,zdt1");
    char buffer[64];
    QCOMPARE(zdds_getLocalIP(buffer, sizeof buffer), 2);
    QList<QByteArray> both = QByteArray(buffer).split(';');
    std::sort(both.begin(), both.end());
    QCOMPARE(both, (QList<QByteArray>{"198.51.100.1", "198.51.100.2"}));
    QCOMPARE(zdds_getLocalIP(buffer, 20), 1);
    QVERIFY(both.contains(QByteArray(buffer)));
    memset(buffer, 'x', sizeof buffer);
    QCOMPARE(zdds_getLocalIP(buffer, 10), 0);
    QCOMPARE(QByteArray(buffer, 10), QByteArray(10, '\0'));
    // Named interfaces that do not exist: nothing, and no fall-back to the host name.
    qputenv("ZD_NET_ADAPTERS", "nosuch0");
    QCOMPARE(zdds_getLocalIP(buffer, sizeof buffer), 0);
    QVERIFY(zds::usableAddresses().empty());
}

void TestZddsDiscovery::searchAndList()
{
    ZD_REQUIRE_TEST_NETWORK();
    qputenv("ZD_NET_ADAPTERS", "zdt0");
    // The answer port is held: the module moves two ports on and says so in its search.
    const int held = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(zds::kAnswerPort);
    QCOMPARE(bind(held, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);

    Responder device;
    QVERIFY(device.start());
    const QByteArray a = "Product Name=P;Serial Number=S1;MAC Address=AA:BB:CC:DD:EE:01;Ip Address=198.51.100.2;"
                         "Tcp Port Number=55256";
    // The replies go out in this order on one socket and are handled in it: S2, last, comes
    // from another address so that its entry marks them all handled.
    device.answer(zds::CmdSearch,
                  {datagram("QOMRAX", 0x10, 0x31, a),
                   datagram("QOMRAX", 0x10, 0x31, a), // a repeat changes nothing
                   datagram("QOMRAX", 0x10, 0x31, "Serial Number=S3;MAC Address=AA:BB:CC:DD:EE:03;Ip Address="),
                   datagram("QOMRAX", 0x10, 0x3A, "Serial Number=S4;MAC Address=AA:BB:CC:DD:EE:04;Ip Address=1.2.3.4"),
                   QByteArray("QOMRAX\x10\x31\xff\xff\xff\xff", 12),
                   datagram("QOMRAX", 0x10, 0x31, "Serial Number=S2;MAC Address=AA:BB:CC:DD:EE:01;Ip Address=198.51.100.1")});

    NetDeviceList mine;
    mine.DeleteContents(true);
    const int savedLevel = zds::logLevel(), savedFileLevel = zds::fileLevel();
    ZDSetLogLevel(5);
    ZDSetLogFileLevel(5);
    QFile::remove(QString::fromStdString(zds::logPath()));
    const auto log = [] {
        QFile file(QString::fromStdString(zds::logPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QCOMPARE(zdds_RegisterUPnPNotify(&mine, 0), 1);
    const Registration registration;
    QCOMPARE(zdds_RegisterUPnPNotify(&mine, 0), 0);
    // Period 0: nothing goes out until asked, then at once. The module's thread opens its
    // sockets (it logs the adapter), makes its first round, a search then logged, and only
    // then waits and drains: a datagram it drops after that marks the round done.
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("Ip=198.51.100.1"), zdtest::kHangBoundMs);
    const QByteArray marker = QByteArray("QOMRAX\x10\x31\xff\xff\xff\xff", 12) + "m";
    const int sender = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in answer{};
    answer.sin_family = AF_INET;
    answer.sin_port = htons(zds::kAnswerPort + 2);
    answer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(sendto(sender, marker.constData(), size_t(marker.size()), 0, reinterpret_cast<sockaddr *>(&answer),
                    sizeof answer), ssize_t(marker.size()));
    ::close(sender);
    QTRY_VERIFY_WITH_TIMEOUT(log().contains("malformed datagram of 13 bytes dropped"), zdtest::kHangBoundMs);
    QVERIFY(!log().contains("UPnP Send Time"));
    ZDSetLogLevel(savedLevel);
    ZDSetLogFileLevel(savedFileLevel);
    // With period 0 only the request wakes the thread to send.
    QCOMPARE(zdds_UPnPControl(0, true, false), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!device.received().isEmpty(), zdtest::kHangBoundMs);
    QTRY_COMPARE_WITH_TIMEOUT(zds::discoveredSerial("198.51.100.1"), std::u16string(u"S2"), zdtest::kHangBoundMs);
    QCOMPARE(device.received().first().mid(12), QByteArray("Answer Port=36513;"));
    QCOMPARE(zds::discoveredSerial("198.51.100.2"), std::u16string(u"S1"));
    zdds_UnRegisterUPnPNotify();
    ::close(held);

    // Same MAC, two serials: two entries; the empty address and the 0x3A reply add nothing.
    const QList<const NetDeviceEntry *> found = entries(&mine);
    QCOMPARE(found.size(), 2);
    QCOMPARE(text(found[0]->serialNumber, sizeof found[0]->serialNumber), QStringLiteral("S1"));
    QCOMPARE(int(found[0]->tcpPort), 55256);
    QCOMPARE(text(found[1]->serialNumber, sizeof found[1]->serialNumber), QStringLiteral("S2"));
    // Unregistering copies the caller's list into the library's own.
    QCOMPARE(entries(zdds_GetDeviceNetLst()).size(), 2);
}

void TestZddsDiscovery::settingsResult_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("result");
    QTest::newRow("0x11 Setting Result") << 0x11 << QByteArray("Serial Number=S;Setting Result=5") << 5;
    QTest::newRow("0x11 without result") << 0x11 << QByteArray("Serial Number=S;MAC Address=M") << 1;
    QTest::newRow("0x41 Ret") << 0x41 << QByteArray("Serial Number=S;Ret=3") << 3;
    QTest::newRow("0x61 Setting Result") << 0x61 << QByteArray("Serial Number=S;Setting Result=4") << 4;
}

void TestZddsDiscovery::settingsResult()
{
    ZD_REQUIRE_TEST_NETWORK();
    QFETCH(int, command);
    QFETCH(QByteArray, payload);
    QFETCH(int, result);
    qputenv("ZD_NET_ADAPTERS", "zdt0");
    // The call's own wait for an answer outlasts the hang bound, so a result that only the wait's
    // end gave (1, as the row without a result field expects) shows.
    const zdtest::ScopedEnvironment replyWait("ZD_NET_SETTINGS_WAIT_MS", QByteArray::number(2 * zdtest::kHangBoundMs));
    Responder device;
    QVERIFY(device.start());
    QCOMPARE(zdds_RegisterUPnPNotify(zdds_GetDeviceNetLst(), 0), 1);
    const Registration registration;
    const std::u16string request = u"Serial Number=S;MAC Address=M;Device Use DHCP=0;Answer Port=36513";
    device.answer(zds::CmdNetSettings, {datagram("QOMRAX", 0x10, uint8_t(command), payload)});
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(zdds_SendNetSettings(request.data(), int(request.size())), result);
    QVERIFY2(clock.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(clock.elapsed())));
    // The reply of that request cannot answer the next one: it waits for its own.
    device.answer(zds::CmdNetSettings, {datagram("QOMRAX", 0x10, 0x11, "Setting Result=9")}, 300);
    clock.restart();
    QCOMPARE(zdds_SendNetSettings(request.data(), int(request.size())), 9);
    QVERIFY(clock.elapsed() >= 250);
    QCOMPARE(device.received().last().mid(12), QByteArray(zds::toUtf8(request).c_str()));
    zdds_UnRegisterUPnPNotify();
}

void TestZddsDiscovery::settingsRefused()
{
    // Texts that do not fit 1024 bytes with their terminator go nowhere.
    const std::u16string big(1024, u'x');
    QCOMPARE(zdds_SendNetSettings(big.data(), int(big.size())), 1);
    QCOMPARE(zdds_SendNetSettings(u"", 0), 1);
    QCOMPARE(zdds_SendNetSettings(nullptr, 3), 1);
}

void TestZddsDiscovery::exitWithoutUnregistering_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("discovery thread only") << "idle";
    QTest::newRow("worker waiting") << "worker";
}

// A program that never unregisters still ends: the module's threads are ended at exit before its
// state goes.
void TestZddsDiscovery::exitWithoutUnregistering()
{
    ZD_REQUIRE_TEST_NETWORK();
    QFETCH(QString, mode);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString library = dir.filePath(QStringLiteral("libZDDataStream.so"));
    QVERIFY(QFile::copy(QStringLiteral(ZDDS_LIBRARY_FILE), library));
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZD_NET_ADAPTERS"), QStringLiteral("zdt0"));
    probe.setProcessEnvironment(env);
    probe.start(QStringLiteral(EXIT_PROBE), {library, mode});
    // Only a bound against the hang: the probe's own set-up waits up to 60 s, its exit takes
    // milliseconds.
    const bool ended = probe.waitForFinished(120000);
    if (!ended) {
        probe.kill();
        probe.waitForFinished();
    }
    const QByteArray errors = probe.readAllStandardError();
    QVERIFY2(ended, errors.constData());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QVERIFY2(probe.exitCode() == 0, errors.constData());
    QCOMPARE(probe.readAllStandardOutput(), QByteArray("leaving\n"));
}

void TestZddsDiscovery::linksWxBaseOnly()
{
    QProcess readelf;
    readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), QStringLiteral(ZDDS_LIBRARY_FILE)});
    QVERIFY(readelf.waitForFinished(10000));
    const QByteArray section = readelf.readAllStandardOutput();
    QVERIFY(section.contains("[libwx_baseu-3.2.so"));
    QVERIFY(!section.contains("gtk"));
    QVERIFY(!section.contains("libwx_gtk"));
}

QTEST_GUILESS_MAIN(TestZddsDiscovery)
#include "tst_zdds_discovery.moc"
