// The discovery datagram, the request payloads of the broadcast device commands and the
// device information helpers. Nothing here sends anything.

#include "discovery/ZDBroadcastCommands.h"
#include "discovery/ZDBroadcastDatagram.h"
#include "discovery/ZDBroadcastSender.h"
#include "discovery/ZDDeviceInfo.h"

#include <QtTest>

using namespace zdkit;

namespace {

// Builds the 12-byte header that parseReply reads: six magic bytes, a version byte, a command byte
// and the length as four big-endian bytes. Each char() keeps only the low eight bits of the
// shifted value, so a length of 20 ends the header with 00 00 00 14.
QByteArray header(const char *magic, quint8 version, quint8 command, quint32 length)
{
    // Takes exactly six bytes from magic, so every magic passed in must have at least six
    // characters.
    QByteArray h(magic, 6);
    h += char(version);
    h += char(command);
    h += char(length >> 24);
    h += char(length >> 16);
    h += char(length >> 8);
    h += char(length);
    return h;
}

// Wraps a payload in a header whose length field equals the payload's byte count, with version
// 0x10 and command 0x31. These are the values parseReply checks on every accepted row.
QByteArray reply(const QByteArray &payload, const char *magic = "QOMRAX")
{
    return header(magic, 0x10, 0x31, quint32(payload.size())) + payload;
}

} // namespace

// Each _data slot adds rows, and QtTest runs the matching slot once per row.
class TestDiscoveryDatagram : public QObject
{
    Q_OBJECT
private slots:
    void parseReply_data();
    void parseReply();
    void parseKeyValues_data();
    void parseKeyValues();
    void requestHeaderCountsBytes();
    void commandPayloads_data();
    void commandPayloads();
    void groupPayload_data();
    void groupPayload();
    void commandsNeedAnEngine();
    void senderWithoutSocketsReportsFailure();
    void deviceId_data();
    void deviceId();
    void cordlessBaseCopies();
};

void TestDiscoveryDatagram::parseReply_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("serial");

    // Twenty bytes is the shortest payload the rows below accept. The row with a 19-byte payload
    // is refused even though its length field of 19 matches the bytes that follow.
    const QByteArray twenty("Serial Number=ABCDE;");   // exactly 20 bytes
    QCOMPARE(twenty.size(), 20);
    // These three rows expect the magic to be compared without regard to case, while the row with
    // one changed letter is refused.
    QTest::newRow("upper-case magic") << reply(twenty) << true << "ABCDE";
    QTest::newRow("lower-case magic") << reply(twenty, "qomrax") << true << "ABCDE";
    QTest::newRow("mixed-case magic") << reply(twenty, "QoMrAx") << true << "ABCDE";
    QTest::newRow("foreign magic") << reply(twenty, "QOMRAY") << false << "";
    // Eleven bytes is one short of the 12-byte header, so there is no complete length field to
    // read.
    QTest::newRow("shorter than a header") << reply(twenty).left(11) << false << "";
    QTest::newRow("payload length 19")
        << header("QOMRAX", 0x10, 0x31, 19) + QByteArray("Serial Number=ABCD;") << false << "";
    QTest::newRow("payload length beyond the datagram")
        << header("QOMRAX", 0x10, 0x31, 21) + twenty << false << "";
    // 0xFFFFFFFF plus the 12 header bytes wraps to 11 in 32-bit arithmetic, which would seem to
    // fit in this 32-byte datagram. The row expects refusal, so the length check must not wrap.
    QTest::newRow("payload length that overflows 32 bits")
        << header("QOMRAX", 0x10, 0x31, 0xFFFFFFFFu) + twenty << false << "";
    // Only the declared 20 bytes are parsed; otherwise the trailing item would replace the serial
    // with LATER.
    QTest::newRow("bytes after the payload are ignored")
        << reply(twenty) + QByteArray("Serial Number=LATER;") << true << "ABCDE";
    // Twenty-four bytes without '=' form no item, and a reply with no item is refused even when
    // its header is valid.
    QTest::newRow("no key=value item") << reply(QByteArray(24, 'x')) << false << "";
    // The payload is decoded as UTF-8, so the umlauts come back as single characters rather than
    // as separate bytes.
    QTest::newRow("UTF-8 text") << reply(QString::fromUtf8("Serial Number=Gerät-Ä1;").toUtf8()) << true
                                << QString::fromUtf8("Gerät-Ä1");
}

void TestDiscoveryDatagram::parseReply()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, accepted);
    QFETCH(QString, serial);
    ZDBroadcastDatagram::Reply r;
    // parseReply takes a raw pointer and a byte count. On refusal nothing in r is checked.
    QCOMPARE(ZDBroadcastDatagram::parseReply(datagram.constData(), datagram.size(), &r), accepted);
    if (accepted) {
        QCOMPARE(r.version, quint8(0x10));
        QCOMPARE(r.command, quint8(0x31));
        // Items are looked up by key, so the serial is compared through the map and not by its
        // position.
        QCOMPARE(r.items.value("Serial Number"), serial);
    }
}

void TestDiscoveryDatagram::parseKeyValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<ZDDeviceInfoMap>("expected");

    // Empty items between separators are skipped rather than stored under an empty key.
    QTest::newRow("trailing separators")
        << "A=1;B=2;;;" << ZDDeviceInfoMap{{"A", "1"}, {"B", "2"}};
    // Only ';' separates items, so commas inside the angle brackets stay part of one value.
    QTest::newRow("commas stay in the value")
        << "Gr slave=<a,b,c>,<d,e,f>;" << ZDDeviceInfoMap{{"Gr slave", "<a,b,c>,<d,e,f>"}};
    // An item needs exactly one '='. "A=1=2" is dropped whole, not split at the first '='.
    QTest::newRow("two '=' drop the item") << "A=1=2;B=2" << ZDDeviceInfoMap{{"B", "2"}};
    QTest::newRow("no '=' drops the item") << "junk;B=2" << ZDDeviceInfoMap{{"B", "2"}};
    // An empty value is kept, so the key is present with an empty string.
    QTest::newRow("empty value") << "A=;" << ZDDeviceInfoMap{{"A", ""}};
    // A repeated key keeps the value it was given last.
    QTest::newRow("later key wins") << "A=1;A=2" << ZDDeviceInfoMap{{"A", "2"}};
    QTest::newRow("unknown keys pass") << "Xyz Key=q" << ZDDeviceInfoMap{{"Xyz Key", "q"}};
    // A Product Code item is also stored under PRNQRY with the same value.
    QTest::newRow("product code mirrored")
        << "Product Code=P77" << ZDDeviceInfoMap{{"Product Code", "P77"}, {"PRNQRY", "P77"}};
}

void TestDiscoveryDatagram::parseKeyValues()
{
    QFETCH(QString, text);
    QFETCH(ZDDeviceInfoMap, expected);
    ZDDeviceInfoMap map;
    // The return value is true exactly when at least one item was stored, which the rows encode as
    // a non-empty expected map.
    QCOMPARE(ZDBroadcastDatagram::parseKeyValues(text, map), !expected.isEmpty());
    QCOMPARE(map, expected);
}

void TestDiscoveryDatagram::requestHeaderCountsBytes()
{
    // "Größe" takes two more bytes than characters in UTF-8, since ö and ß take two bytes each.
    // This is why the length field must count bytes and not characters.
    const QByteArray payload = QString::fromUtf8("P Alias=Größe;Answer Port=36511").toUtf8();
    const QByteArray datagram = ZDBroadcastDatagram::makeRequest(ZDBroadcastDatagram::Alias, payload);
    QCOMPARE(datagram.left(6), QByteArray("QOMRAX"));
    QCOMPARE(quint8(datagram[6]), quint8(0x10));
    QCOMPARE(quint8(datagram[7]), quint8(0x60));
    // The length is a big-endian 32-bit count at offset 8, after the magic, the version 0x10 and
    // the command byte.
    QCOMPARE(qFromBigEndian<quint32>(datagram.constData() + 8), quint32(payload.size()));
    QVERIFY(payload.size() > QString::fromUtf8("P Alias=Größe;Answer Port=36511").size());
    QCOMPARE(datagram.mid(12), payload);

    // The search payload "Answer Port=36513;" is 18 bytes, written as 0x12 in the last header
    // byte, giving 12 + 18 = 30 bytes. The explicit size keeps the embedded zero bytes in the
    // QByteArray.
    QCOMPARE(ZDBroadcastDatagram::makeSearch(36513), QByteArray("QOMRAX\x10\x30\0\0\0\x12" "Answer Port=36513;", 30));
    // A payload of 2036 bytes is accepted and one of 2037 is refused, so a whole request may reach
    // 2048 bytes counting the 12-byte header. A refused request comes back empty.
    QVERIFY(!ZDBroadcastDatagram::makeRequest(0x60, QByteArray(2036, 'a')).isEmpty());
    QVERIFY(ZDBroadcastDatagram::makeRequest(0x60, QByteArray(2037, 'a')).isEmpty());
}

using PayloadBuilder = bool (*)(const ZDDeviceInfoMap &, int, QByteArray *, QString *);
// Registers the builder function pointer with the metatype system so that it can be a column of
// the data table.
Q_DECLARE_METATYPE(PayloadBuilder)

void TestDiscoveryDatagram::commandPayloads_data()
{
    QTest::addColumn<PayloadBuilder>("build");
    QTest::addColumn<ZDDeviceInfoMap>("info");
    QTest::addColumn<QByteArray>("expected");   // empty: refused

    const ZDDeviceInfoMap device{{"Serial Number", "SN1"}, {"MAC Address", "AA:BB"}};
    ZDDeviceInfoMap alias = device;
    alias.insert("L Alias", QString::fromUtf8("Größe"));
    ZDDeviceInfoMap network = device;
    network.insert("Use DHCP", "0");
    network.insert("Ip Address", "203.0.113.9");
    network.insert("SubNetmask", "255.255.255.0");
    network.insert("Gateway Address", "203.0.113.1");

    // Each command payload starts with the serial and the MAC, then the command's own items, then
    // the answer port given to the builder. There is no ';' after the last item.
    QTest::newRow("blink") << PayloadBuilder(ZDBroadcastCommands::makeBlinkPayload) << device
                           << QByteArray("Serial Number=SN1;MAC Address=AA:BB;Blink Status=1;Answer Port=36511");
    // Missing keys are written with empty values; absence alone does not cause a refusal.
    QTest::newRow("blink, absent keys are empty")
        << PayloadBuilder(ZDBroadcastCommands::makeBlinkPayload) << ZDDeviceInfoMap()
        << QByteArray("Serial Number=;MAC Address=;Blink Status=1;Answer Port=36511");
    // The alias read from "L Alias" is sent under "P Alias", encoded as UTF-8.
    QTest::newRow("alias") << PayloadBuilder(ZDBroadcastCommands::makeAliasPayload) << alias
                           << QString::fromUtf8("Serial Number=SN1;MAC Address=AA:BB;P Alias=Größe;Answer Port=36511").toUtf8();
    // Network keys gain a "Device " prefix, and "Ip Address" becomes "Device IP Address". They
    // appear in the order DHCP, address, netmask, gateway.
    QTest::newRow("network") << PayloadBuilder(ZDBroadcastCommands::makeNetworkPayload) << network
                             << QByteArray("Serial Number=SN1;MAC Address=AA:BB;Device Use DHCP=0;Device IP Address=203.0.113.9;"
                                           "Device SubNetmask=255.255.255.0;Device Gateway Address=203.0.113.1;Answer Port=36511");

    // A ';' or '=' in a value would start or split an item in the payload, so each builder refuses
    // such values instead of writing them.
    ZDDeviceInfoMap injected = alias;
    injected.insert("L Alias", ";Device IP Address=203.0.113.4");
    QTest::newRow("alias with ';'") << PayloadBuilder(ZDBroadcastCommands::makeAliasPayload) << injected << QByteArray();
    injected.insert("L Alias", "a=b");
    QTest::newRow("alias with '='") << PayloadBuilder(ZDBroadcastCommands::makeAliasPayload) << injected << QByteArray();
    injected = device;
    injected.insert("Serial Number", "SN1;Blink Status=0");
    QTest::newRow("blink serial with ';'") << PayloadBuilder(ZDBroadcastCommands::makeBlinkPayload) << injected << QByteArray();
    injected = network;
    injected.insert("Gateway Address", "203.0.113.1;Answer Port=1");
    QTest::newRow("network gateway with ';'") << PayloadBuilder(ZDBroadcastCommands::makeNetworkPayload) << injected << QByteArray();
    injected = alias;
    injected.insert("L Alias", QString(2100, QLatin1Char('x')));
    // 2100 characters exceed the 2036 payload bytes a request can carry, so the builder refuses
    // the alias.
    QTest::newRow("alias beyond a request") << PayloadBuilder(ZDBroadcastCommands::makeAliasPayload) << injected << QByteArray();
}

void TestDiscoveryDatagram::commandPayloads()
{
    QFETCH(PayloadBuilder, build);
    QFETCH(ZDDeviceInfoMap, info);
    QFETCH(QByteArray, expected);
    // The sentinel shows that a refused build leaves the output buffer as it was.
    QByteArray payload("untouched");
    QString why;
    QCOMPARE(build(info, 36511, &payload, &why), !expected.isEmpty());
    if (expected.isEmpty()) {
        // Every refusal must come with a non-empty reason.
        QVERIFY(!why.isEmpty());
        QCOMPARE(payload, QByteArray("untouched"));
    } else {
        QCOMPARE(payload, expected);
    }
}

void TestDiscoveryDatagram::groupPayload_data()
{
    QTest::addColumn<QString>("items");
    QTest::addColumn<QByteArray>("expected");   // empty: refused

    // An empty item list is allowed and yields only the answer port item, which in the group
    // payload does end with ';'.
    QTest::newRow("no items") << "" << QByteArray("Answer Port=36515;");
    QTest::newRow("whole items") << "Serial Number=S;MAC Address=M;Gr ID=5;"
                                 << QByteArray("Serial Number=S;MAC Address=M;Gr ID=5;Answer Port=36515;");
    // Commas are not separators in group items either.
    QTest::newRow("value with commas") << "Gr slave=<a,b,c>;" << QByteArray("Gr slave=<a,b,c>;Answer Port=36515;");
    // Items are passed through as given, so each one must already end with ';'.
    QTest::newRow("not closed by ';'") << "Gr ID=5" << QByteArray();
    QTest::newRow("item without '='") << "Gr ID=5;junk;" << QByteArray();
    QTest::newRow("item with two '='") << "Gr ID=5=6;" << QByteArray();
    QTest::newRow("empty item") << "Gr ID=5;;" << QByteArray();
    // The caller may not supply its own Answer Port; the builder appends the only one.
    QTest::newRow("own answer port") << "Gr ID=5;Answer Port=1;" << QByteArray();
    // 2030 characters plus "Gr Name=;" (9 bytes) and "Answer Port=36515;" (18 bytes) make 2057
    // bytes, above the 2036 a request can carry.
    QTest::newRow("beyond a request") << QString("Gr Name=%1;").arg(QString(2030, QLatin1Char('n'))) << QByteArray();
}

void TestDiscoveryDatagram::groupPayload()
{
    QFETCH(QString, items);
    QFETCH(QByteArray, expected);
    QByteArray payload;
    QCOMPARE(ZDBroadcastCommands::makeNetworkGroupPayload(items, 36515, &payload), !expected.isEmpty());
    if (!expected.isEmpty())
        QCOMPARE(payload, expected);
}

void TestDiscoveryDatagram::commandsNeedAnEngine()
{
    const ZDDeviceInfoMap info{{"Serial Number", "S"}, {"MAC Address", "M"}};
    // The payloads here are valid, so the -3 comes from the null engine, and it is the same for
    // all four commands.
    QCOMPARE(ZDBroadcastCommands::blinkNotify(nullptr, info), -3);
    QCOMPARE(ZDBroadcastCommands::changeDeviceAlias(nullptr, info), -3);
    QCOMPARE(ZDBroadcastCommands::changeDeviceNetwork(nullptr, info), -3);
    QCOMPARE(ZDBroadcastCommands::setDeviceNetworkGroup(nullptr, "Gr ID=1;"), -3);
}

void TestDiscoveryDatagram::senderWithoutSocketsReportsFailure()
{
    // prepareSearchDatagram only builds the datagram and opens no socket, as the count of 0
    // confirms.
    ZDBroadcastSender sender;   // no interface bound: nothing can leave
    sender.prepareSearchDatagram(36511);
    QCOMPARE(sender.socketCount(), 0);
    QVERIFY(!sender.sendSearch());
    // Without sockets a send fails whether or not the datagram would fit. The second call is one
    // byte over the 2036-byte payload limit.
    QVERIFY(!sender.sendCommand(0x10, 0x50, "A=1;", 4));
    QVERIFY(!sender.sendCommand(0x10, 0x50, QByteArray(2037, 'a').constData(), 2037));
}

void TestDiscoveryDatagram::deviceId_data()
{
    QTest::addColumn<ZDDeviceInfoMap>("info");
    QTest::addColumn<QString>("id");
    // The MAC is used as the id whenever it is non-empty.
    QTest::newRow("network device: MAC") << ZDDeviceInfoMap{{"Serial Number", "S1"}, {"MAC Address", "M1"}} << "M1";
    // An empty MAC counts as absent, and the serial is used instead.
    QTest::newRow("no MAC: serial") << ZDDeviceInfoMap{{"Serial Number", "S1"}, {"MAC Address", ""}} << "S1";
    // With neither a MAC nor a serial, the id is empty and is not built from other keys.
    QTest::newRow("neither") << ZDDeviceInfoMap{{"Ip Address", "203.0.113.1"}} << "";
    // A serial-port device joins its serial and "COM" plus the COM value with ':', giving
    // "A1:COM3".
    QTest::newRow("serial port")
        << ZDDeviceInfoMap{{"Serial Number", "A1"}, {"Device Type", "SerialPort Device"}, {"COM", "3"}} << "A1:COM3";
}

void TestDiscoveryDatagram::deviceId()
{
    QFETCH(ZDDeviceInfoMap, info);
    QFETCH(QString, id);
    QCOMPARE(ZDDeviceInfo::makeDeviceId(info), id);
}

void TestDiscoveryDatagram::cordlessBaseCopies()
{
    // Only the base's MAC address: every plain key of the copy table exists, empty.
    ZDDeviceInfoMap info{{"Base MAC Address", "M9"}};
    // copyBaseInfo takes the base's MAC as the device's own MAC Address.
    ZDDeviceInfo::copyBaseInfo(info);
    QCOMPARE(info.value("MAC Address"), QString("M9"));
    for (const char *key : {"Product Name", "Serial Number", "Kernel Version", "Use DHCP", "Ip Address",
                            "Tcp Port Number", "Log Port", "Is Connected To Configtool",
                            "Bluetooth Module Firmware Version"}) {
        QVERIFY2(info.contains(key), key);
        QCOMPARE(info.value(key), QString());
    }

    // A handheld addressed as the device itself takes over the identity keys.
    ZDDeviceInfoMap gun{{"Base MAC Address", "M9"}, {"Gun Product Name", "G7"}, {"Gun Serial Number", "X1"},
                        {"Gun AIBD Version", "4"}};
    ZDDeviceInfo::copyBaseInfo(gun);
    // copyGunInfo runs after copyBaseInfo and is given the base's MAC, so the Gun-prefixed values
    // overwrite the empty plain keys.
    ZDDeviceInfo::copyGunInfo("M9", gun);
    QCOMPARE(gun.value("Product Name"), QString("G7"));
    QCOMPARE(gun.value("Serial Number"), QString("X1"));
    QCOMPARE(gun.value("AIBD Version"), QString("4"));
    // A key with no Gun-prefixed source is not created, and no sub_DEVICEID is added.
    QVERIFY(!gun.contains("Manufacturing Date"));
    QVERIFY(!gun.contains("sub_DEVICEID"));
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestDiscoveryDatagram)
#include "tst_discovery_datagram.moc"
