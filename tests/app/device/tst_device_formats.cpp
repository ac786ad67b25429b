// Data formats and scripts: the device's formats as the history
// compares and restores them, and a script sent in checked chunks, assembled by the simulated
// scanner on loopback and read back; the chunk header checks of the simulated scanner itself.

#include "DeviceTestFixture.h"
#include "Oracle.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"

#include <QSignalSpy>
#include <QtTest>

using devtest::SimScanner;

namespace {

// Builds a change that sets only the command name and its new value (the third field). The other
// fields stay empty or zero.
ChangedCmdInfo change(const char *cmd, const QVariant &value)
{
    return {QLatin1String(cmd), QString(), value, QVariant(), 0};
}

const QByteArray kEntryA = "069999999999F141";
const QByteArray kEntryB = "169990030012B3";

// Adds to the logged-in fixture a scanner that offers TSTAAA and LUAQRY and is preset for these
// tests.
struct LoggedIn : devtest::LoggedInScanner
{
    // bufqry becomes the BUFQRY value. DFMQCU is set only when formats is not null, and LUAQRY
    // starts empty.
    bool start(const QString &id, const QByteArray &bufqry, const QByteArray &formats = QByteArray())
    {
        return LoggedInScanner::start(id, {"TSTAAA", "LUAQRY"}, [&](SimScanner &s) {
            s.set(QStringLiteral("BUFQRY"), "", bufqry);
            if (!formats.isNull())
                s.set(QStringLiteral("DFMQCU"), formats);
            s.set(QStringLiteral("LUAQRY"), "");
        });
    }
    // Copies the simulated model's script state out through changeModel.
    zdsim::SimScript simScript() const
    {
        zdsim::SimScript out;
        scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { out = m.script; });
        return out;
    }
};

// Builds a chunk header in the form total 'A' index 'S' offset 'O' length 'L' crc 'C'. The CRC
// covers the whole script, not the chunk, written as eight lowercase hex digits padded with zeros.
// For example, chunkHeader(1000, 1, 512, 488, s) gives "1000A1S512O488L", then the CRC, then "C".
QByteArray chunkHeader(qint64 total, int index, qint64 offset, qint64 length, const QByteArray &script)
{
    const QByteArray crc = QByteArray::number(ZDDeviceCommand::crc32Update(script), 16).rightJustified(8, '0');
    return QByteArray::number(total) + 'A' + QByteArray::number(index) + 'S' + QByteArray::number(offset) + 'O'
        + QByteArray::number(length) + 'L' + crc + 'C';
}

} // namespace

class TestDeviceFormats : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void formatsComparedAndRestored();
    void offlineDeviceFormatsAcknowledged();
    void crcAgainstZlib();
    void scriptAssembledAndReadBack_data();
    void scriptAssembledAndReadBack();
    void chunkHeaderChecks_data();
    void chunkHeaderChecks();
    void separatorsInsideAValue();
};

void TestDeviceFormats::initTestCase()
{
    devtest::initDeviceModelTest();
}

void TestDeviceFormats::formatsComparedAndRestored()
{
    LoggedIn d;
    // The device starts with format 0 set to kEntryA and format 1 empty. The text shows only the
    // entry that is filled.
    QVERIFY(d.start(QStringLiteral("DF1"), "512", "Data Format 0:" + kEntryA + "\r\nData Format 1:\r\n"));
    QCOMPARE(d.model->dataFormatsText(), QString::fromLatin1(kEntryA));

    // The device's own list, sent again: acknowledged, but no history entry.
    QSignalSpy values(d.model.data(), &ZDDeviceCommand::cmdValueChanged);
    _struResultUserDatas ud;
    QVERIFY(d.model->setCmdValue(change("DFMADD", QString::fromLatin1(kEntryA)), ud, nullptr));
    // QTRY is used because the acknowledgement and the value signal arrive asynchronously.
    QTRY_COMPARE(values.size(), 1);
    QVERIFY(d.model->changedCmds().isEmpty());

    // Another list: DFMCAL clears the device's formats before DFMADD fills them.
    d.scanner.device()->clearReceivedFrames();
    QVERIFY(d.model->setCmdValue(change("DFMADD", QString::fromLatin1(kEntryA + "|" + kEntryB)), ud, nullptr));
    QTRY_COMPARE(d.model->changedCmds().size(), 1);
    // DFMCAL must come before DFMADD, and DFMADD carries the whole list joined by '|'.
    QCOMPARE(d.payloads(), (QList<QByteArray>{"#DFMCAL", "#DFMADD" + kEntryA + "|" + kEntryB}));
    // After the change, the simulated device reports four format lines with only the first two
    // filled.
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("DFMQCU")),
             "Data Format 0:" + kEntryA + "\r\nData Format 1:" + kEntryB + "\r\nData Format 2:\r\nData Format 3:\r\n");

    // Restoring sends the device's list as it was and reports DFMQCU.
    QString message;
    QVERIFY(d.model->restoreChangedCmd(QStringLiteral("DFMADD"), message, false));
    QVERIFY(d.model->changedCmds().isEmpty());
    // The last signal reports DFMADD mapped to DFMQCU, the query that reads the formats.
    QCOMPARE(values.last().at(0).toMap().value(QStringLiteral("DFMADD")).toByteArray(), QByteArray("DFMQCU"));
    // Only the start is compared: format 0 back to kEntryA and format 1 empty again.
    QVERIFY(d.scanner.device()->settingValue(QStringLiteral("DFMQCU")).startsWith("Data Format 0:" + kEntryA + "\r\nData Format 1:\r\n"));
}

// The offline adaptor answers DFMQCU with ';' inside the value (one per format line). The
// single-command query reads the value up to the reply's closing ';' 0x03, so the answer is still
// acknowledged and the formats reach the data-format text.
void TestDeviceFormats::offlineDeviceFormatsAcknowledged()
{
    ZDDeviceConnector c;
    c.setDeviceInfo(QStringLiteral("DFOFF"),
                    {{QStringLiteral("offLine"), QStringLiteral("1")},
                     {QStringLiteral("offLine_xml"), devtest::barcodeFolder() + QStringLiteral("/offline/ZDS-H100.xml")}});
    QVERIFY(c.connectDevice(false));
    QTRY_VERIFY(c.isConnected());
    QCOMPARE(c.login(QString(), QString(), false), 0);
    QPointer<ZDDeviceCommand> model = c.deviceCommand();
    QVERIFY(model);
    // Each format line in the offline answer ends with ';' before the line break.
    QCOMPARE(model->currentValue(QStringLiteral("DFMQCU")),
             QByteArray("Data Format 0:;\r\nData Format 1:;\r\nData Format 2:;\r\nData Format 3:;\r\n"));
    QVERIFY(model->dataFormatsText().isEmpty()); // four formats without a rule

    QByteArray value;
    QCOMPARE(c.sendCmd(Protocol_7E01, QStringLiteral("DFMADD"), value, kEntryA + "|" + kEntryB, nullptr, 60000),
             DataResult_ACK);
    // A resync reads DFMQCU again, so that currentValue reflects the formats just added.
    QVERIFY(model->syncSettingsEx(false, false));
    QCOMPARE(model->currentValue(QStringLiteral("DFMQCU")),
             "Data Format 0:" + kEntryA + ";\r\nData Format 1:" + kEntryB + ";\r\nData Format 2:;\r\nData Format 3:;\r\n");
    // The text joins the filled formats with '|', the same form in which DFMADD sent them.
    QCOMPARE(model->dataFormatsText(), QString::fromLatin1(kEntryA + "|" + kEntryB));
    c.disconnectDeviceEx();
}

void TestDeviceFormats::crcAgainstZlib()
{
    const QByteArray script = QByteArray("abc");
    // Checks the 32-bit CRC of "abc" against a fixed value, written as eight hex digits.
    QCOMPARE(QByteArray::number(ZDDeviceCommand::crc32Update(script), 16).rightJustified(8, '0'), QByteArray("352441c2"));
    // The multiplier 131 is odd, so the byte pattern passes through all 256 values every 256
    // bytes.
    QByteArray bytes(4096, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131 + 7) & 0xFF);
    // Odd start and length run the eight-byte steps and the byte tail together.
    for (const QByteArray &data : {script, bytes, bytes.mid(3, 4090), bytes.left(15)}) {
        // Python's zlib.crc32 serves as the reference on the same bytes. The test needs
        // /usr/bin/python3 to be present.
        const oracle::Result r = oracle::run(QStringLiteral("/usr/bin/python3"),
                                             {QStringLiteral("-c"), QStringLiteral("import sys,zlib;print(zlib.crc32(sys.stdin.buffer.read()))")},
                                             data);
        QCOMPARE(r.exitCode, 0);
        // Python prints the CRC as an unsigned decimal, so both sides are compared as unsigned
        // 64-bit values.
        QCOMPARE(r.out.trimmed().toULongLong(), quint64(ZDDeviceCommand::crc32Update(data)));
    }
    // A sum carried on from an earlier part gives the sum of the whole.
    QCOMPARE(ZDDeviceCommand::crc32Update(bytes.mid(1001), ZDDeviceCommand::crc32Update(bytes.left(1001))),
             ZDDeviceCommand::crc32Update(bytes));
}

void TestDeviceFormats::scriptAssembledAndReadBack_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("readBack");
    QByteArray lua;
    while (lua.size() < 1000)
        lua += "print('step')\n";
    // With a buffer size of 512, the 1000 bytes are sent as chunks of 512 and 488.
    QTest::newRow("1000 bytes") << lua.left(1000) << true;
    // The reply to LUAQRY* cannot carry these, but the chunks arrive whole.
    QTest::newRow("separators inside") << QByteArray("a=1; b={2,3};\n").repeated(72).left(1000) << false;
}

void TestDeviceFormats::scriptAssembledAndReadBack()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, readBack);
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("LS1"), "512"));
    _struResultUserDatas ud;
    QVERIFY(d.model->setCmdValue(change("LUAQRY", script), ud, nullptr));
    // Waits until the simulated scanner has put the whole script together from the chunks.
    QTRY_COMPARE(d.simScript().lastScript, script);
    const zdsim::SimScript s = d.simScript();
    QCOMPARE(s.errors, QStringList());
    // The buffer size 512 given by BUFQRY yields chunk 0 at offset 0 with length 512 and chunk 1
    // at offset 512 with length 488. Each header carries the CRC of the whole script.
    QCOMPARE(s.headers, (QList<QByteArray>{chunkHeader(1000, 0, 0, 512, script), chunkHeader(1000, 1, 512, 488, script)}));
    if (readBack) {
        QByteArray value;
        int error = 0;
        // Sending LUAQRY with "*" reads the stored script back from the device.
        QCOMPARE(d.model->sendCmd(Protocol_7E01, QStringLiteral("LUAQRY"), value, "*", &error, 5000), DataResult_ACK);
        QCOMPARE(value, script);
    }
}

void TestDeviceFormats::chunkHeaderChecks_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("statuses");
    const QByteArray script = "abcdefgh";
    // Every header carries the CRC of the whole "abcdefgh". In the "wrong CRC" row the data "efgX"
    // then no longer matches it.
    auto chunk = [&](qint64 total, int index, qint64 offset, qint64 length, const QByteArray &data) {
        return "LUAADD" + chunkHeader(total, index, offset, length, script) + data;
    };
    // Each status byte is the answer to one chunk: 0x06 accepts it and 0x15 refuses it.
    QTest::newRow("two good chunks") << QList<QByteArray>{chunk(8, 0, 0, 4, "abcd"), chunk(8, 1, 4, 4, "efgh")}
                                     << QByteArray("\x06\x06");
    QTest::newRow("index skipped") << QList<QByteArray>{chunk(8, 0, 0, 4, "abcd"), chunk(8, 2, 4, 4, "efgh")}
                                   << QByteArray("\x06\x15");
    QTest::newRow("offset gap") << QList<QByteArray>{chunk(8, 0, 0, 4, "abcd"), chunk(8, 1, 5, 3, "fgh")}
                                << QByteArray("\x06\x15");
    // The header promises 4 bytes but only 3 follow.
    QTest::newRow("length not carried") << QList<QByteArray>{chunk(8, 0, 0, 4, "abc")} << QByteArray("\x15");
    QTest::newRow("past the total") << QList<QByteArray>{chunk(8, 0, 0, 9, "abcdefghi")} << QByteArray("\x15");
    QTest::newRow("later chunk first") << QList<QByteArray>{chunk(8, 1, 4, 4, "efgh")} << QByteArray("\x15");
    QTest::newRow("wrong CRC") << QList<QByteArray>{chunk(8, 0, 0, 4, "abcd"), chunk(8, 1, 4, 4, "efgX")}
                               << QByteArray("\x06\x15");
    QTest::newRow("no header") << QList<QByteArray>{QByteArray("LUAADDabcd")} << QByteArray("\x15");
}

void TestDeviceFormats::chunkHeaderChecks()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, statuses);
    // A model built on its own, with no connection, answers the frames directly.
    zdsim::SimDeviceModel m;
    // LUAQRY must exist as a setting for the assembled script to have somewhere to be stored.
    m.settings.insert(QStringLiteral("LUAQRY"), {""});
    for (int i = 0; i < chunks.size(); ++i) {
        const QByteArray reply = m.answer(1, '#' + chunks.at(i));
        QVERIFY2(reply.size() >= 3, reply.constData());
        QCOMPARE(reply.at(reply.size() - 3), statuses.at(i)); // status, ';', 03
    }
    // The script is complete only when no chunk was refused. Then LUAQRY holds the assembled bytes
    // and no error is recorded. Any refusal leaves LUAQRY empty and records an error.
    const bool complete = !statuses.contains('\x15');
    QCOMPARE(m.settings.value(QStringLiteral("LUAQRY")).current, complete ? QByteArray("abcdefgh") : QByteArray(""));
    QCOMPARE(m.script.errors.isEmpty(), complete);
}

void TestDeviceFormats::separatorsInsideAValue()
{
    // The packet grammar has no escape: the device reads "1,2" as TSTAAA 1 and an unknown command
    // "TST2". The value is sent as it is, never refused, and the acknowledged TSTAAA records it.
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("SV1"), "512"));
    QStringList failed;
    // applyCmds sends the changes and collects any that fail into failed.
    d.model->applyCmds({change("TSTAAA", QByteArray("1,2"))}, failed);
    QCOMPARE(d.payloads(), QList<QByteArray>{"#TSTAAA1,2"});
    // The device kept only the part before the comma.
    QCOMPARE(d.scanner.device()->settingValue(QStringLiteral("TSTAAA")), QByteArray("1"));
    QCOMPARE(failed, QStringList());
    QCOMPARE(d.model->changedCmds().size(), 1);
    // The history holds the whole value "1,2" that was sent, not the part the device stored.
    QCOMPARE(d.model->changedCmds().first().value.toByteArray(), QByteArray("1,2"));
}

QTEST_MAIN(TestDeviceFormats)
#include "tst_device_formats.moc"
