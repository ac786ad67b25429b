// The offline device: answers 7E01 frames from a device configuration file, keeps what is written.

#include "DeepXml.h"
#include "TestSupport.h"
#include "connection/ZDOffLineAdaptor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

using namespace zdkit;

namespace {
// Tests the offline device adaptor, which behaves like a scanner using a configuration XML, an
// offline list XML and a page file in the same directory. Each test builds a Fixture in a
// temporary directory and loads it with loadDevice. It then sends 7E01 frames through write and
// takes the queued reply with a read call, comparing it with the shape that reply() builds. Values
// written are kept in the adaptor between exchanges until close or the next loadDevice, so every
// exchange needs a successful load before it. A write that is refused queues nothing.
const char ACK = 0x06, ENQ = 0x05, NAK = 0x15;

QByteArray frame7E01(const QByteArray &text)
{
    // The header literal is split after \x01 because a hex escape would otherwise swallow the
    // following 0 digits. The explicit size keeps the bytes exact.
    return QByteArray("\x7e\x01" "0000", 6) + text + ";\x03";
}

QByteArray reply(const QByteArray &body)
{
    return QByteArray("\x02\x01" "0000@", 7) + body + ";\x03";
}

// Creates the parent directory first, so nested paths such as pages/ can be written. A failed open
// fails the calling test through QVERIFY.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// The command code is padded with spaces on purpose. The tests look codes up bare, so loading has
// to trim them. Minimum and maximum default to empty, which means no limit applies.
QByteArray setting(const char *code, const char *list, const char *def, const char *min = "", const char *max = "")
{
    return QByteArray("<Setting><CommandName> ") + code + " </CommandName><SettingsList>" + list
         + "</SettingsList><Default>" + def + "</Default><Minimum>" + min + "</Minimum><Maximum>" + max
         + "</Maximum><Other>x</Other></Setting>\n";
}

// A description of a small scanner: the configuration file, the offline list and one page file.
struct Fixture
{
    // Owns every file the fixture writes. They are deleted when the fixture goes out of scope, so
    // each test starts from fresh files.
    QTemporaryDir dir;
    QString config, list;

    explicit Fixture(const QByteArray &settings = QByteArray())
    {
        config = dir.filePath(QStringLiteral("device.xml"));
        list = dir.filePath(QStringLiteral("offLineCfg.xml"));
        writeFile(config, "<DeviceConfiguration>\n" + settings + "</DeviceConfiguration>\n");
        // HIDDEN is listed as not supported and QRYONE as query-only, which keeps them out of
        // whole-list replies and stops QRYONE from accepting writes. The padded HIDDEN id must
        // also be trimmed.
        writeFile(list, "<offline><NotSupported><Item id=' HIDDEN '/></NotSupported>"
                        "<Query><Item id='QRYONE'/></Query><Other><Item id='SPNVAL'/></Other></offline>");
        // Control types decide how a value is checked: SpinBox uses Minimum/Maximum, while the
        // others check against the settings list. BIGVAL's upper-case type and NOTYPE's empty type
        // test matching and the no-check case.
        writeFile(dir.filePath(QStringLiteral("pages/Page Global Settings.xml")),
                  "<Root><Pages><Page><Group><Item Id='SPNVAL' ControlType='SpinBox'/>"
                  "<Item Id='CMBVAL' ControlType='ComboBox'/><Item Id='RNGVAL' ControlType='Radio'/>"
                  "<Item Id='BIGVAL' ControlType='COMBOBOXCUSTOM'/><Item Id='DSHVAL' ControlType='Radio'/><Item Id='NOTYPE' ControlType=''/>"
                  "</Group></Page></Pages></Root>");
    }
};

// Returns the literal "refused" when write rejects the frame, so table rows can compare against
// it. Otherwise it reads with a zero wait, taking only what the write already queued.
QByteArray exchange(ZDOffLineAdaptor &adaptor, const QByteArray &text)
{
    if (!adaptor.write(frame7E01(text)))
        return QByteArray("refused");
    QByteArray out;
    adaptor.read_ex(out, 0, uint(-2), nullptr);
    return out;
}
}

class OffLineTest : public QObject
{
    Q_OBJECT
private slots:
    void loading();
    void emptyConfigurationLists();
    void answers_data();
    void answers();
    void valuesAreKept();
    void listReplies();
    void dataFormats();
    void framesRefused();
    void idleReadWaits();
};

void OffLineTest::loading()
{
    Fixture f;
    ZDOffLineAdaptor adaptor;
    QCOMPARE(adaptor.adaptorType, 3);
    // A missing file, an unclosed element and a root other than DeviceConfiguration must each fail
    // the load.
    QVERIFY(!adaptor.loadDevice(f.dir.filePath(QStringLiteral("missing.xml")), f.list));
    writeFile(f.dir.filePath(QStringLiteral("broken.xml")), "<DeviceConfiguration><Setting>");
    QVERIFY(!adaptor.loadDevice(f.dir.filePath(QStringLiteral("broken.xml")), f.list));
    writeFile(f.dir.filePath(QStringLiteral("wrongroot.xml")), "<Other/>");
    QVERIFY(!adaptor.loadDevice(f.dir.filePath(QStringLiteral("wrongroot.xml")), f.list));
    // A missing offline list only leaves the flags empty.
    QVERIFY(adaptor.loadDevice(f.config, f.dir.filePath(QStringLiteral("none.xml"))));

    // Files nested 10^5 and 10^6 levels deep are refused before a document is built (Qt's DOM
    // builds and frees its tree recursively): a deep configuration fails the load, a deep list
    // or page file reads as missing.
    for (const int levels : {100000, 1000000}) {
        const QString deep = f.dir.filePath(QStringLiteral("deep.xml"));
        // A configuration nested this deep must fail the load outright.
        writeFile(deep, deepxml::nested(levels, "<DeviceConfiguration>", "</DeviceConfiguration>", "Setting"));
        QVERIFY(!adaptor.loadDevice(deep, f.list));
        Fixture pages;
        writeFile(pages.list, deepxml::nested(levels, "<offline><NotSupported>", "</NotSupported></offline>", "Item"));
        writeFile(pages.dir.filePath(QStringLiteral("pages/Page Global Settings.xml")),
                  deepxml::nested(levels, "<Root><Pages><Page><Group>", "</Group></Page></Pages></Root>", "Item"));
        // Here the list and page file are the deep ones. The load still succeeds because both are
        // treated as missing.
        QVERIFY(adaptor.loadDevice(pages.config, pages.list));
    }
}

void OffLineTest::emptyConfigurationLists()
{
    Fixture f;
    ZDOffLineAdaptor adaptor;
    QVERIFY(adaptor.loadDevice(f.config, f.list));
    // An empty whole-list reply still holds one ';' before the ';\x03' terminator: 2 + 4 + 1 + 2 +
    // 1 = 10 bytes.
    QCOMPARE(exchange(adaptor, "@*"), QByteArray("\x02\x01" "0000@;;\x03", 10));
    // Close drops the settings: everything is unknown until the next load.
    QVERIFY(adaptor.close());
    // BUFQRY, normally answered with a forced value, now gets ENQ. This shows close also drops the
    // forced entries.
    QCOMPARE(exchange(adaptor, "@BUFQRY*"), reply(QByteArray("BUFQRY") + ENQ));
}

void OffLineTest::answers_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");

    // The first six characters are the code. For an unknown code only the code comes back,
    // followed by ENQ, and the value is dropped.
    QTest::newRow("unknown code") << QByteArray("@ZZZZZZ1") << QByteArray("ZZZZZZ") + ENQ;
    QTest::newRow("LUACLR after another LUA command")
        << QByteArray("@LUAQRY*;LUACLR") << QByteArray("LUAQRYscript") + ACK + ",CLR" + ACK;
    // The spin box limits are 0 and 100 (see the fixture), so 123 is refused and 50 is accepted. A
    // fraction is not a whole number and gets NAK.
    QTest::newRow("spin box above maximum") << QByteArray("@SPNVAL123") << QByteArray("SPNVAL123") + NAK;
    QTest::newRow("spin box within limits") << QByteArray("@SPNVAL50") << QByteArray("SPNVAL50") + ACK;
    QTest::newRow("spin box fraction") << QByteArray("@SPNVAL5.5") << QByteArray("SPNVAL5.5") + NAK;
    // For the list "0:Off|1:On|5-7|Nine:9", 1 matches a key, 5 and 7 are the range ends, and 4
    // falls in no entry. 9 is accepted through Nine:9, whose number comes after the colon.
    QTest::newRow("combo key") << QByteArray("@CMBVAL1") << QByteArray("CMBVAL1") + ACK;
    QTest::newRow("combo range low") << QByteArray("@CMBVAL5") << QByteArray("CMBVAL5") + ACK;
    QTest::newRow("combo range high") << QByteArray("@CMBVAL7") << QByteArray("CMBVAL7") + ACK;
    QTest::newRow("combo outside") << QByteArray("@CMBVAL4") << QByteArray("CMBVAL4") + NAK;
    QTest::newRow("combo by text key") << QByteArray("@CMBVAL9") << QByteArray("CMBVAL9") + ACK;
    QTest::newRow("combo empty") << QByteArray("@CMBVAL") << QByteArray("CMBVAL") + NAK;
    // The list "-10-10" is read as the signed range −10 to 10, so −11 and 11 are refused. A
    // leading '+' is not taken as decimal text.
    QTest::newRow("signed range low") << QByteArray("@RNGVAL-10") << QByteArray("RNGVAL-10") + ACK;
    QTest::newRow("signed range high") << QByteArray("@RNGVAL10") << QByteArray("RNGVAL10") + ACK;
    QTest::newRow("signed range below") << QByteArray("@RNGVAL-11") << QByteArray("RNGVAL-11") + NAK;
    QTest::newRow("signed range above") << QByteArray("@RNGVAL11") << QByteArray("RNGVAL11") + NAK;
    QTest::newRow("not decimal text") << QByteArray("@RNGVAL+5") << QByteArray("RNGVAL+5") + NAK;
    QTest::newRow("wide range, huge value") << QByteArray("@BIGVAL99999999999999999999")
                                            << QByteArray("BIGVAL99999999999999999999") + ACK;
    QTest::newRow("wide range, below low bound") << QByteArray("@BIGVAL2") << QByteArray("BIGVAL2") + NAK;
    // DSHVAL's list "-5" is read as a range with only a high bound of 5, not as the number −5. So
    // 5 is accepted and 6 is refused.
    QTest::newRow("bare high bound") << QByteArray("@DSHVAL5") << QByteArray("DSHVAL5") + ACK;
    QTest::newRow("bare high bound, above") << QByteArray("@DSHVAL6") << QByteArray("DSHVAL6") + NAK;
    // A query-only setting ignores the written 77 and answers with its stored value.
    QTest::newRow("query only echoes its value") << QByteArray("@QRYONE77") << QByteArray("QRYONEfixed") + ACK;
    // These codes are answered with fixed values whatever the configuration says. BUFQRY's
    // configured 7 is overridden, and DLPQSZ is answered without being configured at all.
    QTest::newRow("forced BUFQRY") << QByteArray("@BUFQRY*") << QByteArray("BUFQRY1048576") + ACK;
    QTest::newRow("forced DLPQSZ") << QByteArray("@DLPQSZ*") << QByteArray("DLPQSZ500") + ACK;
    // A reply starts a new ';' group whenever the three-letter prefix changes, even when AAA comes
    // back after BBB.
    QTest::newRow("tags change each time")
        << QByteArray("@AAA001*;BBB002*;AAA003*")
        << QByteArray("AAA001a") + ACK + ";BBB002b" + ACK + ";AAA003c" + ACK;
    QTest::newRow("grouped sub-tags") << QByteArray("@AAA001*,003*") << QByteArray("AAA001a") + ACK + ",003c" + ACK;
    // '^' gives the allowed list and '&' the default. Consecutive commands with the same prefix
    // merge into one reply group, so the second is answered as ",VAL0" even though it was sent
    // after ';'.
    QTest::newRow("allowed list and default") << QByteArray("@CMBVAL^;CMBVAL&")
                                              << QByteArray("CMBVAL0:Off|1:On|5-7|Nine:9") + ACK + ",VAL0" + ACK;
    // DUPVAL is defined twice. The later definition replaces the earlier one when the file loads.
    QTest::newRow("later duplicate wins") << QByteArray("@DUPVAL*") << QByteArray("DUPVALsecond") + ACK;
    QTest::newRow("no control type accepts anything") << QByteArray("@NOTYPEwhatever")
                                                      << QByteArray("NOTYPEwhatever") + ACK;
}

void OffLineTest::answers()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    Fixture f(setting("LUAQRY", "", "script") + setting("SPNVAL", "", "10", "0", "100")
              + setting("CMBVAL", "0:Off|1:On|5-7|Nine:9", "0") + setting("RNGVAL", "-10-10", "0")
              + setting("BIGVAL", "3-18446744073709551615", "3") + setting("DSHVAL", "-5", "0")
              + setting("QRYONE", "", "fixed") + setting("BUFQRY", "", "7") + setting("AAA001", "", "a")
              + setting("BBB002", "", "b") + setting("AAA003", "", "c") + setting("DUPVAL", "", "first")
              + setting("DUPVAL", "", "second") + setting("NOTYPE", "", "n") + setting("TOOLONG7", "", "x"));
    ZDOffLineAdaptor adaptor;
    QVERIFY(adaptor.loadDevice(f.config, f.list));
    QCOMPARE(exchange(adaptor, request), reply(expected));
}

void OffLineTest::valuesAreKept()
{
    Fixture f(setting("SPNVAL", "", "10", "0", "100") + setting("QRYONE", "", "fixed") + setting("LUAQRY", "", "s"));
    ZDOffLineAdaptor adaptor;
    QVERIFY(adaptor.loadDevice(f.config, f.list));
    // The refused 123 leaves the accepted 50 in place.
    exchange(adaptor, "@SPNVAL50");
    exchange(adaptor, "@SPNVAL123"); // refused: nothing stored
    QCOMPARE(adaptor.currentValue(QStringLiteral("SPNVAL")), QStringLiteral("50"));
    // Query-only settings never take written values.
    exchange(adaptor, "@QRYONE77");
    QCOMPARE(adaptor.currentValue(QStringLiteral("QRYONE")), QStringLiteral("fixed"));
    // Writing LUAADD clears the value stored under LUAQRY.
    exchange(adaptor, "@LUAADD");
    QCOMPARE(adaptor.currentValue(QStringLiteral("LUAQRY")), QString());
    // A new load starts again from the files.
    QVERIFY(adaptor.loadDevice(f.config, f.list));
    QCOMPARE(adaptor.currentValue(QStringLiteral("SPNVAL")), QStringLiteral("10"));
}

void OffLineTest::listReplies()
{
    Fixture f(setting("AAA001", "0-9", "1") + setting("AAA002", "x|y", "x") + setting("BBB001", "", "z")
              + setting("HIDDEN", "", "h") + setting("QRYONE", "", "q") + setting("DFMADD", "", "d"));
    ZDOffLineAdaptor adaptor;
    QVERIFY(adaptor.loadDevice(f.config, f.list));
    // Stores 7, so the '*' list below shows the current value rather than the default 1.
    exchange(adaptor, "@AAA0017");
    // Not-supported and query-only settings (the forced BUFQRY and DLPQSZ among them) are left out.
    QCOMPARE(exchange(adaptor, "@*"),
             reply(QByteArray("AAA0017") + ACK + ",002x" + ACK + ";BBB001z" + ACK + ";"));
    // '&' shows defaults, so AAA001 reads 1 here despite the stored 7. DFMADD appears here,
    // although the '*' list above leaves it out.
    QCOMPARE(exchange(adaptor, "@&"),
             reply(QByteArray("AAA0011") + ACK + ",002x" + ACK + ";BBB001z" + ACK + ";DFMADDd" + ACK + ";"));
    // '^' shows each settings list. An empty list gives the bare code, as BBB001 and DFMADD show.
    QCOMPARE(exchange(adaptor, "@^"),
             reply(QByteArray("AAA0010-9") + ACK + ",002x|y" + ACK + ";BBB001" + ACK + ";DFMADD" + ACK + ";"));
}

void OffLineTest::dataFormats()
{
    Fixture f(setting("DFMQCU", "", "") + setting("DFMADD", "", "") + setting("DFMCAL", "", ""));
    ZDOffLineAdaptor adaptor;
    QVERIFY(adaptor.loadDevice(f.config, f.list));
    // The first digit of each '|'-separated entry picks one of four data formats. 0ABC goes to
    // format 0 and 1XYZ to format 1. The next write appends 0DEF to format 0, joined with '|'.
    exchange(adaptor, "@DFMADD0ABC|1XYZ");
    exchange(adaptor, "@DFMADD0DEF");
    QCOMPARE(adaptor.currentValue(QStringLiteral("DFMQCU")),
             QStringLiteral("Data Format 0:0ABC|0DEF;\r\nData Format 1:1XYZ;\r\nData Format 2:;\r\nData Format 3:;\r\n"));
    // DFMCAL empties all four formats, while the four lines in DFMQCU remain.
    exchange(adaptor, "@DFMCAL");
    QCOMPARE(adaptor.currentValue(QStringLiteral("DFMQCU")),
             QStringLiteral("Data Format 0:;\r\nData Format 1:;\r\nData Format 2:;\r\nData Format 3:;\r\n"));
}

void OffLineTest::framesRefused()
{
    Fixture f(setting("AAA001", "", "a"));
    ZDOffLineAdaptor adaptor;
    QVERIFY(adaptor.loadDevice(f.config, f.list));
    // A frame needs the 7E01 header and the ";\x03" end. 7E07 frames carrying '@' commands are
    // refused, even though the keep-alive below uses the same header.
    QVERIFY(!adaptor.write(QByteArray("@AAA001*;\x03")));                          // no header
    QVERIFY(!adaptor.write(QByteArray("\x7e\x01" "0000@AAA001*", 12)));              // no end
    QVERIFY(!adaptor.write(QByteArray("\x7e\x07\x0a\0\0\0@AAA001*;\x03", 17)));     // 7E07
    // A keep-alive is taken without an answer, as a device does.
    QVERIFY(adaptor.write(QByteArray("\x7e\x07\x09\0\0\0#KEPALV;\x03", 15)));
    QByteArray out;
    QCOMPARE(adaptor.read_ex(out, 0, uint(-2), nullptr), 0);
    // Firmware update is not available offline and fails.
    QVERIFY(!adaptor.update_firmware(QStringLiteral("x.bin"), nullptr, 0, nullptr));
    // Replies queue up; read_data takes them in pieces; clean drops them.
    QVERIFY(adaptor.write(frame7E01("@AAA001*")));
    quint8 piece[4];
    // read_data takes only 4 bytes of the queued reply. clean then drops the remainder, so the
    // next read finds nothing.
    QCOMPARE(adaptor.read_data(piece, 4, 0), 4u);
    QCOMPARE(adaptor.clean(0), 0);
    QCOMPARE(adaptor.read_ex(out, 0, uint(-2), nullptr), 0);
}

void OffLineTest::idleReadWaits()
{
    Fixture f;
    ZDOffLineAdaptor adaptor;
    QVERIFY(adaptor.loadDevice(f.config, f.list));
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    // Nothing is queued, so the call waits out its 60 ms and returns 0. The 55 ms check leaves
    // slack for timer granularity.
    QCOMPARE(adaptor.read_ex(out, 60, uint(-2), nullptr), 0);
    QVERIFY2(timer.elapsed() >= 55, "an idle read must wait, not spin");
    // A queued request ends the wait.
    // Budgets of twice the bound checked: only an ended wait is in within it.
    adaptor.interruptRead();
    timer.restart();
    // The marker is the two-byte end ";\x03".
    adaptor.read_until(out, 2 * zdtest::kHangBoundMs, uint(-2), ";\x03", 2, nullptr);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    // A reply that is there is taken at once.
    QVERIFY(adaptor.write(frame7E01("@*")));
    timer.restart();
    QVERIFY(adaptor.read_until(out, 2 * zdtest::kHangBoundMs, uint(-2), ";\x03", 2, nullptr) > 0);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
}

QTEST_GUILESS_MAIN(OffLineTest)
#include "tst_offline.moc"
