// Data-format texts: rule commands composed, split and read back, entries and lists in their
// forms, a generated round trip, malformed rules that must end, and the compiled-in catalogue
// against the shipped table as Python's XML reader sees it.

#include "settingcontrols/dataformat/text/DataFormatCmdConfig.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"
#include "settingcontrols/dataformat/text/DataFormatRules.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "TestSupport.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Two whole entry texts used as list items; fromText of kEntryB gives the rule "B3".
const QByteArray kEntryA = "069999999999F141";
const QByteArray kEntryB = "169990030012B3";

// Each character as two upper-case hex digits.
QString hexOf(const QByteArray &chars)
{
    // toHex gives lower case, and toUpper matches the upper-case form that composeRuleCommand
    // writes, so hexOf("A") gives "41".
    return QString::fromLatin1(chars.toHex().toUpper());
}

// Drops the trace lines of the functions under test (the generated round trip makes thousands).
void quietHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Only debug messages are dropped; warnings and worse still reach stderr.
    if (type != QtDebugMsg)
        fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

class TestSettingControlsDataFormat : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void composeSplitRead_data();
    void composeSplitRead();
    void splitRule();
    void malformedRulesEnd_data();
    void malformedRulesEnd();
    void unequalSubstitutionSplitsBack();
    void generatedRoundTrip();
    void entryText();
    void dataFormatList_data();
    void dataFormatList();
    void catalogueMatchesTable();
    void catalogueQueries();
    void missingCatalogueIsEmpty();
};

void TestSettingControlsDataFormat::initTestCase()
{
    // The data root comes from ZD_DATA_PATH; English is loaded so that catalogueQueries can check
    // that names are translated (no leading '#').
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
}

// One command: composed from its values, split out of a rule between two others, and read back.
void TestSettingControlsDataFormat::composeSplitRead_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("params");
    // Hex forms of single characters, used to build the text parameters below.
    const QString a = hexOf("A"), b = hexOf("B"), d = hexOf("D"), e = hexOf("E");
    // A number is padded to two digits ("5" becomes "05") and is followed by the character's hex,
    // giving F2 05 41.
    QTest::newRow("F2 number and character") << "F2" << QStringList{"5", a} << "F20541" << QStringList{"05", a};
    QTest::newRow("F4 character and number") << "F4" << QStringList{a, "7"} << "F44107" << QStringList{a, "07"};
    // EF pads its number to four digits: 100 becomes 0100.
    QTest::newRow("EF wait") << "EF" << QStringList{"100"} << "EF0100" << QStringList{"0100"};
    // The text is written after a four-digit length ("0003" for three characters), and parsing
    // returns only the text.
    QTest::newRow("B9 text") << "B9" << QStringList{hexOf("ABD")} << "B90003414244" << QStringList{hexOf("ABD")};
    // The key string "00040128" is written after "02", and parsing returns the keys without that
    // count.
    QTest::newRow("B5 two keys") << "B5" << QStringList{"0004" "0128"} << "B50200040128" << QStringList{"00040128"};
    // Each substitution text is written after its own two-digit length: 02 before AB and 01 before
    // D.
    QTest::newRow("BA replace") << "BA" << QStringList{"3", a + b, d} << "BA030241420144"
                                << QStringList{"03", a + b, d};
    // The two halves come out interleaved character by character (41 44 42 45) after a count of
    // 04, and parsing gives the halves back separately.
    QTest::newRow("E4 pairs") << "E4" << QStringList{a + b, d + e} << "E40441444245" << QStringList{a + b, d + e};
    QTest::newRow("EE loop") << "EE" << QStringList{"5"} << "EE05" << QStringList{"05"};
    QTest::newRow("B3 no parameters") << "B3" << QStringList{} << "B3" << QStringList{};
    QTest::newRow("FB suppress") << "FB" << QStringList{a + b} << "FB024142" << QStringList{a + b};
    // A lower-case value is written and read back in upper case: 0d becomes 0D.
    QTest::newRow("F1 lower case made upper") << "F1" << QStringList{"0d"} << "F10D" << QStringList{"0D"};
    // An unknown code keeps no values at all, and parsing it gives no parameters.
    QTest::newRow("unknown code alone") << "ZZ" << QStringList{"41"} << "ZZ" << QStringList{};
}

void TestSettingControlsDataFormat::composeSplitRead()
{
    QFETCH(QString, code);
    QFETCH(QStringList, values);
    QFETCH(QString, command);
    QFETCH(QStringList, params);
    // With F141 before it and B3 after it, the split has to find the command's exact length
    // without taking part of a neighbour.
    QCOMPARE(composeRuleCommand(code, values), command);
    QCOMPARE(splitRuleCommands(QStringLiteral("F141") + command + QStringLiteral("B3")),
             (QStringList{QStringLiteral("F141"), command, QStringLiteral("B3")}));
    const RuleCommand read = parseRuleCommand(command);
    QCOMPARE(read.code, command.left(2));
    QCOMPARE(read.params, params);
}

void TestSettingControlsDataFormat::splitRule()
{
    // B9's length 0002 takes exactly the four hex digits 4142, so EF0100 still stands as a command
    // of its own.
    QCOMPARE(splitRuleCommands(QStringLiteral("F141B3B900024142EF0100")),
             (QStringList{"F141", "B3", "B900024142", "EF0100"}));
    // An unknown code splits off as a two-character command, and the split goes on after it.
    QCOMPARE(splitRuleCommands(QStringLiteral("XYF141")), (QStringList{"XY", "F141"}));
    QVERIFY(splitRuleCommands(QString()).isEmpty());
}

// Rules from a device: every split ends at once, each command at least its code long (or the
// rest), and the commands put together give the rule back.
void TestSettingControlsDataFormat::malformedRulesEnd_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("negative long count") << "B9-003" << QStringList{"B9-003"};
    QTest::newRow("negative short count") << "FB-2" << QStringList{"FB-2"};
    QTest::newRow("count not a number") << "BA-1x" << QStringList{"BA-1x"};
    QTest::newRow("negative pair count") << "E4-9" << QStringList{"E4-9"};
    QTest::newRow("code alone") << "B9" << QStringList{"B9"};
    QTest::newRow("one character") << "B" << QStringList{"B"};
    // A negative count ends the command after the count, so the F141 that follows still splits as
    // its own command.
    QTest::newRow("negative count then more") << "FB-1F141" << QStringList{"FB-1", "F141"};
    // A count that runs past the end of the rule takes the rest of the rule as one command.
    QTest::newRow("count beyond the rule") << "B99999F1" << QStringList{"B99999F1"};
}

void TestSettingControlsDataFormat::malformedRulesEnd()
{
    QFETCH(QString, rule);
    QFETCH(QStringList, commands);
    // The time bound turns a split that loops without ending into a failure instead of a hang.
    QElapsedTimer timer;
    timer.start();
    const QStringList got = splitRuleCommands(rule);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    QCOMPARE(got, commands);
    // Joining the pieces gives the rule back, so the split neither dropped nor repeated any
    // character.
    QCOMPARE(got.join(QString()), rule);
    for (const QString &c : got) {
        const RuleCommand read = parseRuleCommand(c); // never crashes on a short command
        QCOMPARE(read.code, c.left(2));
    }
}

// A second half longer than the first: the count is what is written, so the command splits back
// into itself and the command after it stays whole.
void TestSettingControlsDataFormat::unequalSubstitutionSplitsBack()
{
    // Only two characters are written for A and DEF, with a count of 02 before them.
    const QString e4 = composeRuleCommand(QStringLiteral("E4"), {hexOf("A"), hexOf("DEF")});
    QCOMPARE(e4, QStringLiteral("E4024144"));
    QCOMPARE(splitRuleCommands(e4 + QStringLiteral("F141")), (QStringList{e4, "F141"}));
    const QString shorter = composeRuleCommand(QStringLiteral("E4"), {hexOf("AB"), hexOf("D")});
    // For AB and D, three characters (A, D, B) are written with a count of 03.
    QCOMPARE(shorter, QStringLiteral("E403414442"));
    QCOMPARE(splitRuleCommands(shorter + QStringLiteral("B3")), (QStringList{shorter, "B3"}));
}

// Random values within the catalogue's lengths and maxima for every command: the rule joined
// from them splits into the same commands, each reading back its own parameters.
void TestSettingControlsDataFormat::generatedRoundTrip()
{
    // The previous handler is kept so it can be put back at the end.
    const QtMessageHandler previous = qInstallMessageHandler(quietHandler);
    DataFormatCmdConfig catalogue;
    QList<DataFormatFunction> functions;
    for (const DataFormatClassification &c : catalogue.classifications())
        functions += c.functions;
    // 29 functions across all the groups, the same number that catalogueMatchesTable reads through
    // Python.
    QCOMPARE(functions.size(), 29);
    // A fixed seed makes each run generate the same rules, so a failure repeats.
    QRandomGenerator random(4911);
    auto chars = [&](int most) {
        // CHAR lengths of 9999 would make long rules: at most 40 characters here, still 4 digits.
        const int n = 1 + int(random.bounded(quint32(qMin(most, 40))));
        QByteArray text;
        for (int i = 0; i < n; ++i)
            text += char(random.bounded(256));
        return hexOf(text);
    };
    for (int round = 0; round < 300; ++round) {
        QStringList rule;
        QList<QPair<QString, QStringList>> expected;
        for (int k = 0; k < 4; ++k) {
            const DataFormatFunction &f = functions.at(int(random.bounded(quint32(functions.size()))));
            QStringList values, params;
            for (const DataFormatParamInfo &p : f.params) {
                if (p.type == QLatin1String("NUM")) {
                    // From 1 to the catalogue maximum, and the expected parameter is padded with
                    // zeros to the catalogue length, so 7 at length 2 is expected as "07".
                    const int n = 1 + int(random.bounded(quint32(p.max.toInt())));
                    values << QString::number(n);
                    params << QString::number(n).rightJustified(p.length.toInt(), QLatin1Char('0'));
                } else if (p.type == QLatin1String("KEY")) {
                    QString keys;
                    // Between 1 and min(length, 10) keys; each is one byte below 16 followed by
                    // any byte, which makes four hex digits.
                    const int n = 1 + int(random.bounded(quint32(qMin(p.length.toInt(), 10))));
                    for (int i = 0; i < n; ++i)
                        keys += hexOf(QByteArray(1, char(random.bounded(16)))) + hexOf(QByteArray(1, char(random.bounded(256))));
                    values << keys;
                    params << keys;
                } else if (f.cmd == QLatin1String("E4") && !values.isEmpty()) {
                    // Equal halves, as the command editor allows.
                    QByteArray text;
                    // Half the hex length of the first value gives its character count, so the
                    // second half has the same number of characters.
                    for (int i = 0; i < values.first().size() / 2; ++i)
                        text += char(random.bounded(256));
                    values << hexOf(text);
                    params << hexOf(text);
                } else {
                    const int most = p.length.toInt() == 1 ? 1 : p.length.toInt();
                    values << chars(most);
                    params << values.last();
                }
            }
            const QString command = composeRuleCommand(f.cmd, values);
            rule << command;
            expected << qMakePair(f.cmd, params);
        }
        // The four commands, joined with nothing between them, have to split back into exactly
        // those four.
        const QStringList commands = splitRuleCommands(rule.join(QString()));
        QCOMPARE(commands, rule);
        for (int i = 0; i < commands.size(); ++i) {
            const RuleCommand read = parseRuleCommand(commands.at(i));
            QCOMPARE(read.code, expected.at(i).first);
            QCOMPARE(read.params, expected.at(i).second);
        }
    }
    qInstallMessageHandler(previous);
}

void TestSettingControlsDataFormat::entryText()
{
    DataFormatEntry e;
    e.index = 1;
    e.length = 12;
    e.symbology = QStringLiteral("003");
    e.rule = QStringLiteral("F141");
    // Index, length and symbology are written in fixed widths before the rule.
    QCOMPARE(e.toText(), QStringLiteral("169990030012F141"));
    DataFormatEntry back;
    // Reading the text back gives each field as it was set.
    QVERIFY(back.fromText(e.toText()));
    QCOMPARE(back.index, 1);
    QCOMPARE(back.length, 12);
    QCOMPARE(back.symbology, QStringLiteral("003"));
    QCOMPARE(back.rule, QStringLiteral("F141"));

    QVERIFY(back.fromText(QString::fromLatin1(kEntryB)));
    QCOMPARE(back.rule, QStringLiteral("B3"));
    back.rule.clear();
    QVERIFY(back.toText().isEmpty()); // nothing to send without a rule
    QList<DataFormatEntry *> list{new DataFormatEntry(e), new DataFormatEntry(back)};
    // The entry without a rule contributes nothing, so the joined list is e's text alone.
    QCOMPARE(joinDataFormatEntries(list), QStringLiteral("169990030012F141"));
    // The list holds raw pointers, so the test deletes the entries itself.
    qDeleteAll(list);
}

void TestSettingControlsDataFormat::dataFormatList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("canonical");
    QTest::newRow("reply lines, empty entry, empty format")
        << QString::fromLatin1("0:" + kEntryA + "|;\r\n1:;\r\n") << QString::fromLatin1(kEntryA);
    QTest::newRow("canonical form reads as itself") << QString::fromLatin1(kEntryA) << QString::fromLatin1(kEntryA);
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("export form, labelled lines without ';'")
        << QString::fromLatin1("Data Format 0:" + kEntryA + "|" + kEntryB + "\r\nData Format 1:\r\n")
        << QString::fromLatin1(kEntryA + "|" + kEntryB);
    // An entry with no rule is dropped, so the list comes out empty.
    QTest::newRow("entry without rule dropped") << QStringLiteral("0:069999999999;") << QString();
    // A length that is not a number reads as 0 and is written back as four zeros.
    QTest::newRow("length not a number reads 0") << QStringLiteral("06999999abcdF1") << QStringLiteral("069999990000F1");
    QTest::newRow("line without colon read whole") << QString::fromLatin1(kEntryB + "\r\n") << QString::fromLatin1(kEntryB);
    QTest::newRow("canonical list of two") << QString::fromLatin1(kEntryA + "|" + kEntryB)
                                           << QString::fromLatin1(kEntryA + "|" + kEntryB);
}

void TestSettingControlsDataFormat::dataFormatList()
{
    QFETCH(QString, text);
    QFETCH(QString, canonical);
    // Pre-filled, so the empty cases show that parsing overwrites the output and does not leave it
    // untouched.
    QString out = QStringLiteral("stale");
    QVERIFY(parseDataFormatList(text, out));
    QCOMPARE(out, canonical);
    QString again;
    // Parsing the canonical form again has to give it back unchanged.
    QVERIFY(parseDataFormatList(out, again));
    QCOMPARE(again, out);
}

// The compiled-in file, read by Python against the table, and read by the catalogue: the same
// groups, codes and parameters in the same order.
void TestSettingControlsDataFormat::catalogueMatchesTable()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("dataformattools.xml"));
    DataFormatCmdConfig catalogue; // registers the resource
    // A real file is needed because the Python script reads from a path, not from the resource.
    QVERIFY(QFile::copy(QStringLiteral(":/res/xml/dataformattools.xml"), copy));
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(MORVANE_SOURCE_DIR "/tests/app/settingcontrols/dataformat_catalogue.py"), copy});
    // A hung interpreter fails here after the bound instead of stalling the run.
    QVERIFY(python.waitForFinished(zdtest::kHangBoundMs));
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    QStringList fromPython;
    QStringList groups;
    // Each output line starts with a group name, which is replaced by its order of first
    // appearance so that it lines up with the catalogue's index g.
    for (const QString &line : QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        QStringList parts = line.split(QLatin1Char(' '));
        if (!groups.contains(parts.first()))
            groups << parts.first();
        parts.first() = QString::number(groups.indexOf(parts.first()));
        fromPython << parts.join(QLatin1Char(' '));
    }
    QCOMPARE(fromPython.size(), 29);
    QStringList fromCatalogue;
    for (int g = 0; g < catalogue.classifications().size(); ++g)
        for (const DataFormatFunction &f : catalogue.classifications().at(g).functions) {
            // Lines built the same way from the catalogue: group index, code, then type/length/max
            // for each parameter.
            QStringList parts{QString::number(g), f.cmd};
            for (const DataFormatParamInfo &p : f.params)
                parts << p.type + QLatin1Char('/') + p.length + QLatin1Char('/') + p.max;
            fromCatalogue << parts.join(QLatin1Char(' '));
        }
    QCOMPARE(fromCatalogue, fromPython);
}

void TestSettingControlsDataFormat::catalogueQueries()
{
    DataFormatCmdConfig catalogue;
    const QStringList groups = catalogue.classificationNames();
    // 11 groups, each with a translated name.
    QCOMPARE(groups.size(), 11);
    for (const QString &g : groups)
        QVERIFY2(!g.isEmpty() && !g.startsWith(QLatin1Char('#')), qPrintable(g)); // translated
    const auto send = catalogue.functions(groups.first());
    // The first group has six functions, given as pairs of code and name, and the first is F1.
    QCOMPARE(send.size(), 6);
    QCOMPARE(send.first().first, QStringLiteral("F1"));
    QCOMPARE(send.first().second, catalogue.commandName(QStringLiteral("F1")));
    QVERIFY(catalogue.functions(QStringLiteral("no such group")).isEmpty());
    QVERIFY(!catalogue.commandDescription(QStringLiteral("BA")).startsWith(QLatin1Char('#')));
    const QList<DataFormatParamInfo> ba = catalogue.paramInfos(QStringLiteral("BA"));
    // BA has three parameters; the first is a number with a maximum of 99, and the third carries a
    // translated note.
    QCOMPARE(ba.size(), 3);
    QCOMPARE(ba.at(0).type, QStringLiteral("NUM"));
    QCOMPARE(ba.at(0).max, QStringLiteral("99"));
    QVERIFY(!ba.at(2).note.isEmpty() && !ba.at(2).note.startsWith(QLatin1Char('#')));
    // A command without parameters gives an empty list.
    QVERIFY(catalogue.paramInfos(QStringLiteral("B3")).isEmpty());
    QVERIFY(catalogue.commandName(QStringLiteral("f1")).isEmpty()); // the code matches exactly
}

// A missing file leaves an empty catalogue; a broken one keeps what was read before the error.
void TestSettingControlsDataFormat::missingCatalogueIsEmpty()
{
    DataFormatCmdConfig catalogue;
    catalogue.load(QStringLiteral("/nonexistent/dataformattools.xml"));
    // After a missing file, every query on the catalogue comes back empty.
    QVERIFY(catalogue.classificationNames().isEmpty());
    QVERIFY(catalogue.commandName(QStringLiteral("F1")).isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.xml"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The XML breaks inside the second classification, after the first one is complete.
    f.write("<dataformat><classification><classification_name>G</classification_name>"
            "<function><cmd>F1</cmd><lineedit><type>CHAR</type><length>1</length></lineedit></function>"
            "</classification><classification><function><cmd>B3</cmd><oops></dataformat>");
    f.close();
    catalogue.load(path);
    // Only group G with its F1 survives; B3, which sits after the error, is unknown.
    QCOMPARE(catalogue.classificationNames(), QStringList{QStringLiteral("G")});
    QCOMPARE(catalogue.paramInfos(QStringLiteral("F1")).size(), 1);
    QVERIFY(catalogue.commandName(QStringLiteral("B3")).isEmpty());
}

QTEST_MAIN(TestSettingControlsDataFormat)
#include "tst_settingcontrols_dataformat.moc"
