// Setting values and command packets: the packing of command texts into frames (a table, no
// device), and against the simulated scanner on loopback the buffer size, the ordering rules of a
// batch, one queued change end to end, and batches with refused or unsent packets.

#include "DeviceTestFixture.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"
#include "device/ZDDeviceConfigs.h"

#include <QSignalSpy>
#include <QtTest>

using devtest::SimScanner;

namespace {

// The tests check how setting values become command frames. packing and crc32 call the static
// ZDDeviceCommand helpers directly, with no device. The other tests start LoggedIn, drive d.model,
// and read the simulator's payloads or received frames. frameOf builds an expected frame: a fixed
// six-byte header, then '#' for temporary or '@' for permanent, then the body, ';' and a closing
// byte. The BUFQRY answer given to start sets the model's chunk size, which decides how many
// frames a large value or script needs.
QByteArray frameOf(char prefix, const QByteArray &body)
{
    return QByteArray("\x7E\x01" "0000", 6) + prefix + body + ";\x03";
}

struct LoggedIn : devtest::LoggedInScanner
{
    bool start(const QString &id, const QByteArray &bufqry = "4096")
    {
        // The code list names the commands the tests use. The lambda seeds BUFQRY, whose third
        // argument carries the buffer-size answer; bufferSize_data and the 128-byte tests vary it.
        return LoggedInScanner::start(id, {"TSTAAA", "TSTBBB", "TSTCCC", "TSXDDD", "DFMCAL", "DFMADD", "MPCADD", "LUAADD", "LUACLR", "LUAQRY"},
                                      [&](SimScanner &s) { s.set(QStringLiteral("BUFQRY"), "", bufqry); });
    }
};

ChangedCmdInfo change(const char *cmd, const QVariant &value, int flag = 0)
{
    // Only the command, the value and the flag are filled; a flag of 1 marks a deferred entry.
    return {QLatin1String(cmd), QString(), value, QVariant(), flag};
}

} // namespace

class TestDevicePackets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void packing_data();
    void packing();
    void packetCodesOncePerPacket();
    void bufferSize_data();
    void bufferSize();
    void batchOrdering();
    void oneQueuedChange();
    void refusedChangeLeavesHistory();
    void batchWithRefusedAndUnsentPackets();
    void connectionDroppedMidBatch();
    void queuedPermanentChange();
    void crc32_data();
    void crc32();
    void scriptCommands();
    void scriptInBatch();
};

void TestDevicePackets::initTestCase()
{
    // The map type is registered so that QSignalSpy and queued signals can carry ZDDeviceInfoMap
    // values.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDDeviceKit::Instance());
}

void TestDevicePackets::packing_data()
{
    QTest::addColumn<QList<QByteArray>>("texts");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<QByteArray>>("bodies");
    const QByteArray fill = "AAAAAA" + QByteArray(114, 'x'); // 120 bytes
    // Texts sharing the first three characters are joined with ',' and only the tail after the
    // shared part: "ABCDEF1" and "ABCGHI2" give "ABCDEF1,GHI2". "XYZUVW3" starts a new entry after
    // ';'.
    QTest::newRow("same tag joins with comma") << QList<QByteArray>{"ABCDEF1", "ABCGHI2", "XYZUVW3"} << 512
                                               << QList<QByteArray>{"ABCDEF1,GHI2;XYZUVW3"};
    // The 120-byte fill plus the 8-byte "BBBBBB12" fits in one packet at 128. One more byte, as in
    // "BBBBBB123", pushes the second text into its own packet.
    QTest::newRow("exactly at the limit")
        << QList<QByteArray>{fill, "BBBBBB12"} << 128 << QList<QByteArray>{fill + ";BBBBBB12"};
    QTest::newRow("one byte over") << QList<QByteArray>{fill, "BBBBBB123"} << 128
                                   << QList<QByteArray>{fill, "BBBBBB123"};
    // "BBBBBB" plus two two-byte letters has the same 8 characters as the at-limit row but 10
    // bytes, so it splits like the one-byte-over row.
    QTest::newRow("non-ASCII counted in bytes")
        << QList<QByteArray>{fill, QString::fromUtf8("BBBBBB\xc3\xa9\xc3\xa9").toUtf8()} << 128
        << QList<QByteArray>{fill, "BBBBBB\xc3\xa9\xc3\xa9"};
    // A text longer than the limit gets a packet of its own, and its neighbours are not joined to
    // it.
    QTest::newRow("text longer than the limit")
        << QList<QByteArray>{"CCCCCC1", "DDDDDD" + QByteArray(200, 'y'), "EEEEEE1"} << 128
        << QList<QByteArray>{"CCCCCC1", "DDDDDD" + QByteArray(200, 'y'), "EEEEEE1"};
    QTest::newRow("nothing") << QList<QByteArray>{} << 128 << QList<QByteArray>{};
}

void TestDevicePackets::packing()
{
    QFETCH(QList<QByteArray>, texts);
    QFETCH(int, limit);
    QFETCH(QList<QByteArray>, bodies);
    QStringList codes;
    // Each text's code is its first six bytes.
    for (const QByteArray &t : texts)
        codes << QString::fromLatin1(t.left(6));
    QList<QStringList> packetCodes;
    // The fourth argument is false, so every frame is expected with the '#' prefix.
    const QList<QByteArray> packets = ZDDeviceCommand::packCmdTexts(texts, codes, limit, false, &packetCodes);
    QList<QByteArray> expected;
    for (const QByteArray &b : bodies)
        expected << frameOf('#', b);
    QCOMPARE(packets, expected);
    // There is one code list per packet, and the first packet's first code is the first text's
    // code.
    QCOMPARE(packetCodes.size(), packets.size());
    if (!packets.isEmpty())
        QCOMPARE(packetCodes.first().first(), codes.first());
}

void TestDevicePackets::packetCodesOncePerPacket()
{
    // A code repeated within a packet is reported once there, in first-seen order, and again in
    // every later packet that carries it.
    const QByteArray fill = "AAAAAA" + QByteArray(114, 'x'); // 120 bytes
    const QList<QByteArray> texts{"MPCADD1", "MPCADD2", fill, "MPCADD3"};
    const QStringList codes{"MPCADD", "MPCADD", "AAAAAA", "MPCADD"};
    QList<QStringList> packetCodes;
    const QList<QByteArray> packets = ZDDeviceCommand::packCmdTexts(texts, codes, 128, true, &packetCodes);
    // The repeated MPCADD texts are joined as "MPCADD1,ADD2". After the 120-byte fill, "MPCADD3"
    // no longer fits in the first packet and joins the fill in the second.
    QCOMPARE(packets, (QList<QByteArray>{frameOf('@', "MPCADD1,ADD2"), frameOf('@', fill + ";MPCADD3")}));
    QCOMPARE(packetCodes, (QList<QStringList>{{"MPCADD"}, {"AAAAAA", "MPCADD"}}));
}

void TestDevicePackets::bufferSize_data()
{
    QTest::addColumn<QByteArray>("bufqry");
    QTest::addColumn<int>("size");
    // Bad BUFQRY answers fall back to a default. An empty answer gives 512, and "64" or a
    // non-number gives the minimum of 128. A valid large answer such as 4096 is used as it is.
    QTest::newRow("empty") << QByteArray("") << 512;
    QTest::newRow("below minimum") << QByteArray("64") << 128;
    QTest::newRow("not a number") << QByteArray("abc") << 128;
    QTest::newRow("large") << QByteArray("4096") << 4096;
}

void TestDevicePackets::bufferSize()
{
    QFETCH(QByteArray, bufqry);
    QFETCH(int, size);
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("PKB"), bufqry));
    QCOMPARE(d.model->maxScriptChunk(), size);
}

void TestDevicePackets::batchOrdering()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("PK1")));
    ZDDeviceConfigs *configs = ZDDeviceConfigs::instance();
    // refs and endCmds belong to the shared config singleton, so they are saved here and put back
    // at the end.
    const auto savedRefs = configs->refs;
    const auto savedEnds = configs->endCmds;
    configs->refs.insert(QStringLiteral("TSTBBB"), QStringLiteral("Maximum:TSTAAA:Unequal"));
    configs->refs.insert(QStringLiteral("TSTCCC"), QStringLiteral("Minimum:TSTAAA"));
    configs->refs.insert(QStringLiteral("TSXDDD"), QStringLiteral("NoColon"));
    configs->endCmds = QStringList{QStringLiteral("TSTEND")};
    // TSTEND is listed in endCmds, and TSTDEF is deferred (flag 1).
    QVector<ChangedCmdInfo> cmds{change("TSTEND", "1"), change("TSTBBB", "0"), change("TSTCCC", "0"),
                                 change("TSXDDD", "4"), change("DFMADD", "F1"), change("MPCADD", "A|B"),
                                 change("TSTDEF", "9", 1)};
    QList<QByteArray> packets;
    QMap<QString, QVariant> moved;
    QVERIFY(d.model->buildCmdPackets(cmds, false, packets, moved));
    // TSTBBB equals the reference with "Unequal": moved behind; TSTCCC equals it without: kept.
    // The reference text without ':' drops TSXDDD; the deferred entry stays out of a temporary batch.
    QCOMPARE(packets, QList<QByteArray>{frameOf('#', "TSTCCC0;DFMCAL,ADDF1;MPCADDA,ADDB;TSTBBB0,END1")});
    QCOMPARE(moved.keys(), QStringList{QStringLiteral("TSTBBB")});
    packets.clear();
    QVERIFY(d.model->buildCmdPackets(cmds, true, packets, moved));
    QVERIFY(packets.first().contains("TSTDEF9")); // permanent batches send deferred entries
    // A permanent batch uses the '@' prefix.
    QVERIFY(packets.first().startsWith(QByteArray("\x7E\x01" "0000@", 7)));
    configs->refs = savedRefs;
    configs->endCmds = savedEnds;
}

void TestDevicePackets::oneQueuedChange()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("PK2")));
    QSignalSpy history(d.model.data(), &ZDDeviceCommand::signal_ChangedCmdsHistoryChange);
    QSignalSpy values(d.model.data(), &ZDDeviceCommand::cmdValueChanged);
    _struResultUserDatas ud;
    // setCmdValue queues the change; QTRY_COMPARE then waits for the worker to report it.
    QVERIFY(d.model->setCmdValue(change("TSTAAA", "5"), ud, nullptr));
    QTRY_COMPARE(values.size(), 1);
    const auto frames = d.scanner.device()->receivedFrames();
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.first().kind, 1);
    // The single change goes out as one temporary frame.
    QCOMPARE(frames.first().payload, QByteArray("#TSTAAA5"));
    QCOMPARE(values.first().at(0).toMap().value(QStringLiteral("TSTAAA")).toByteArray(), QByteArray("5"));
    QCOMPARE(d.model->changedCmds().size(), 1);
    QCOMPARE(history.last().at(0).toBool(), true);

    // Setting the device's value back removes the entry.
    _struResultUserDatas back;
    QVERIFY(d.model->setCmdValue(change("TSTAAA", "0"), back, nullptr));
    QTRY_COMPARE(values.size(), 2);
    QVERIFY(d.model->changedCmds().isEmpty());
    QCOMPARE(history.last().at(0).toBool(), false);
}

namespace {
// g_results collects the ok flag of every recordResult call and is cleared at the start of each
// test that uses it.
QList<bool> g_results;
int recordResult(bool ok, const QByteArray &, QPointer<QObject>, const QVariant &)
{
    g_results << ok;
    return 1;
}
} // namespace

void TestDevicePackets::refusedChangeLeavesHistory()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("PK3")));
    d.scanner.device()->setNakCodes({QStringLiteral("TSTAAA")});
    QSignalSpy values(d.model.data(), &ZDDeviceCommand::cmdValueChanged);
    g_results.clear();
    _struResultUserDatas ud;
    // recordResult is attached as a result processor, so the refusal reaches g_results.
    ud.append(nullptr, recordResult, QVariant(), false);
    QVERIFY(d.model->setCmdValue(change("TSTAAA", "5"), ud, nullptr));
    // The NAK reaches the processor as false. Neither the history nor the value signal records the
    // refused change.
    QTRY_COMPARE(g_results, QList<bool>{false});
    QVERIFY(d.model->changedCmds().isEmpty());
    QVERIFY(values.isEmpty());
}

void TestDevicePackets::batchWithRefusedAndUnsentPackets()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("PK4")));
    d.scanner.device()->setNakCodes({QStringLiteral("TSTBBB")});
    QSignalSpy values(d.model.data(), &ZDDeviceCommand::cmdValueChanged);
    QStringList failed;
    // A refused code makes applyCmds return false and appear in failed. The accepted TSTAAA and
    // TSTCCC are still recorded and reported in one value signal.
    QVERIFY(!d.model->applyCmds({change("TSTAAA", "1"), change("TSTBBB", "2"), change("TSTCCC", "3")}, failed));
    QCOMPARE(failed, QStringList{QStringLiteral("TSTBBB")});
    QCOMPARE(d.model->changedCmds().size(), 2);
    QCOMPARE(values.size(), 1);
    QCOMPARE(values.first().at(0).toMap().keys(), (QStringList{"TSTAAA", "TSTCCC"}));

    // A packet that never reaches the device fails its codes: nothing enters the history.
    d.model->clearChangedCmds();
    d.scanner.device()->setNakCodes({});
    // The simulator closes the connection in the middle of its reply.
    d.scanner.device()->setFailure(zdsim::SimulatedDevice::Failure::CloseMidReply);
    failed.clear();
    QVERIFY(!d.model->applyCmds({change("TSTAAA", "1"), change("MPCADD", "A|B")}, failed));
    // Every code of the unanswered packet fails, including MPCADD.
    QCOMPARE(failed, (QStringList{"TSTAAA", "MPCADD"}));
    QVERIFY(d.model->changedCmds().isEmpty());
}

void TestDevicePackets::connectionDroppedMidBatch()
{
    // Three packets at BUFQRY 128; the first reply comes late, the device drops the line when the
    // second arrives: the codes of the second and third packets fail.
    LoggedIn d;
    // At BUFQRY 128, each 106-byte body (six code bytes plus 100 value bytes) needs a packet of
    // its own.
    QVERIFY(d.start(QStringLiteral("PK8"), "128"));
    d.scanner.device()->setFrameDelays({300});
    d.scanner.device()->setDropAfterFrame(2);
    QStringList failed;
    QElapsedTimer t;
    t.start();
    QVERIFY(!d.model->applyCmds({change("TSTAAA", QByteArray(100, 'a')), change("TSXDDD", QByteArray(100, 'b')),
                                 change("TSTCCC", QByteArray(100, 'c'))},
                                failed));
    // At least 300 ms must pass, because the first reply is delayed by that long.
    QVERIFY(t.elapsed() >= 300);
    QCOMPARE(failed, (QStringList{"TSXDDD", "TSTCCC"}));
    // Only TSTAAA, from the answered first packet, enters the history.
    QCOMPARE(d.model->changedCmds().size(), 1);
    // Only two bodies arrive, because the connection is dropped once the second frame is in.
    QCOMPARE(d.scanner.device()->receivedBodySizes(), (QList<int>{106, 106}));
}

void TestDevicePackets::queuedPermanentChange()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("PK5")));
    QSignalSpy changed(d.model.data(), &ZDDeviceCommand::cmdChanged);
    // Without re-synchronisation the reply's values update the current list.
    _struResultUserDatas ud;
    // With the first flag true, the change goes out as a permanent frame, "@TSTAAA5".
    QVERIFY(d.model->queueChangedCmd(change("TSTAAA", "5"), ud, true, false, false));
    QTRY_COMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).toStringList(), QStringList{QStringLiteral("TSTAAA")});
    QCOMPARE(d.model->currentValue(QStringLiteral("TSTAAA")), QByteArray("5"));
    QCOMPARE(d.payloads(), QList<QByteArray>{"@TSTAAA5"});

    // With it, a function task re-reads the settings on the worker while the GUI thread reads
    // the model (the thread sanitizer run checks these crossings).
    d.scanner.device()->clearReceivedFrames();
    _struResultUserDatas ud2;
    QVERIFY(d.model->queueChangedCmd(change("DFMADD", "F2"), ud2, true, true, false));
    QElapsedTimer t;
    t.start();
    // The loop polls for up to 5 s until the re-synchronisation frame "@*" shows up. Meanwhile the
    // model is read from the GUI thread.
    while (!d.payloads().contains("@*") && t.elapsed() < 5000) {
        d.model->currentValue(QStringLiteral("TSTAAA"));
        d.model->changedCmds();
        QTest::qWait(1);
    }
    // DFMADD is sent with DFMCAL in front of it and joined by prefix, giving "@DFMCAL,ADDF2".
    QCOMPARE(d.payloads().first(), QByteArray("@DFMCAL;DFMADDF2").replace(";DFMADD", ",ADD"));
    QVERIFY(d.payloads().contains("@*"));
    // A code the frame maker refuses queues nothing.
    _struResultUserDatas ud3;
    // queueChangedCmd returns false for this seven-letter code.
    QVERIFY(!d.model->queueChangedCmd(change("TOOLONG", "1"), ud3, true, false, false));
}

void TestDevicePackets::crc32_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<quint32>("crc");
    QTest::newRow("empty") << QByteArray() << quint32(0);
    // These are the standard CRC-32 check values. Empty input gives 0.
    QTest::newRow("check value") << QByteArray("123456789") << quint32(0xCBF43926u);
    QTest::newRow("fox") << QByteArray("The quick brown fox jumps over the lazy dog") << quint32(0x414FA339u);
}

void TestDevicePackets::crc32()
{
    QFETCH(QByteArray, data);
    QFETCH(quint32, crc);
    QCOMPARE(ZDDeviceCommand::crc32Update(data), crc);
    // Chained over two halves it gives the same value.
    const int half = data.size() / 2;
    // The second argument continues an earlier CRC. For the 9-byte "123456789" the halves are
    // "1234" and "56789", and chaining them must give the value for the whole.
    QCOMPARE(ZDDeviceCommand::crc32Update(data.mid(half), ZDDeviceCommand::crc32Update(data.left(half))), crc);
}

void TestDevicePackets::scriptCommands()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("PK6"), "128"));
    QList<QPair<QString, QByteArray>> cmds;
    // An empty script produces only LUACLR.
    QVERIFY(d.model->buildLuaCmds(change("LUAQRY", QByteArray()), cmds, true));
    QCOMPARE(cmds.size(), 1);
    QCOMPARE(cmds.first().first, QStringLiteral("LUACLR"));
    cmds.clear();
    const QByteArray script(300, 's');
    // The CRC of the whole script is written as lowercase hex, left-padded to 8 digits.
    const QByteArray crc = QByteArray::number(ZDDeviceCommand::crc32Update(script), 16).rightJustified(8, '0');
    QVERIFY(d.model->buildLuaCmds(change("LUAQRY", script), cmds, true));
    // At a chunk size of 128, a 300-byte script splits into 128, 128 and 44 bytes, followed by a
    // LUAQRY read-back, so there are four commands.
    QCOMPARE(cmds.size(), 4);
    QCOMPARE(cmds.at(0).second, "300A0S0O128L" + crc + "C" + script.left(128));
    // Each chunk carries the script size 300, its index (2 here), its offset 256, its length 44,
    // the CRC, and then the data.
    QCOMPARE(cmds.at(2).second, "300A2S256O44L" + crc + "C" + script.left(44));
    QCOMPARE(cmds.at(3).first, QStringLiteral("LUAQRY"));

    // Queued: the chunks, then the read-back carrying the caller's processors.
    QSignalSpy values(d.model.data(), &ZDDeviceCommand::cmdValueChanged);
    _struResultUserDatas ud;
    // Through setCmdValue, a 10-byte script fits in one chunk and is sent before the read-back.
    QVERIFY(d.model->setCmdValue(change("LUAQRY", QByteArray(10, 'x')), ud, nullptr));
    QTRY_COMPARE(values.size(), 1);
    const QList<QByteArray> sent = d.payloads();
    QCOMPARE(sent.size(), 2);
    QVERIFY(sent.at(0).startsWith("#LUAADD10A0S0O10L"));
    QCOMPARE(sent.at(1), QByteArray("#LUAQRY"));
}

void TestDevicePackets::scriptInBatch()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("PK7"), "128"));
    QStringList failed;
    QVERIFY(d.model->applyCmds({change("TSTAAA", "1"), change("LUAQRY", QByteArray(200, 'z'))}, failed));
    QList<QByteArray> sent = d.payloads();
    // A 200-byte script at 128 needs two chunks, 128 and 72 bytes.
    QCOMPARE(sent.size(), 4); // two chunks and the read-back first, each alone, then the rest
    QVERIFY(sent.at(0).startsWith("#LUAADD200A0S"));
    QCOMPARE(sent.at(2), QByteArray("#LUAQRY"));
    QCOMPARE(sent.at(3), QByteArray("#TSTAAA1"));

    // A refused chunk: the rest of the script is skipped, the other changes still go.
    d.scanner.device()->clearReceivedFrames();
    // The simulator now refuses LUAADD, so the first chunk fails.
    d.scanner.device()->setNakCodes({QStringLiteral("LUAADD")});
    d.model->clearChangedCmds();
    failed.clear();
    QVERIFY(!d.model->applyCmds({change("TSTBBB", "1"), change("LUAQRY", QByteArray(200, 'y'))}, failed));
    // Only LUAQRY fails; the later chunk and the read-back are not sent.
    QCOMPARE(failed, QStringList{QStringLiteral("LUAQRY")});
    sent = d.payloads();
    // Two frames arrive: the refused first chunk and then "#TSTBBB1".
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent.at(1), QByteArray("#TSTBBB1"));
    const auto history = d.model->changedCmds();
    // The failed script leaves no LUAQRY entry in the history.
    QVERIFY(std::none_of(history.cbegin(), history.cend(),
                         [](const ChangedCmdInfo &e) { return e.cmd == QLatin1String("LUAQRY"); }));
}

QTEST_MAIN(TestDevicePackets)
#include "tst_device_packets.moc"
