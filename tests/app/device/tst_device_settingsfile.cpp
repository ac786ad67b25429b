// Settings files against the simulated scanner on loopback: the exported text line by line and as
// Python's xml.etree reads it, values XML cannot carry, a failed export leaving the earlier file,
// the check's codes, and imports: a round trip made permanent, scripts, data formats, restart
// commands, the special signal and an import that changes nothing.

#include "DeepXml.h"
#include "DeviceTestFixture.h"
#include "FileSizeLimit.h"
#include "LibraryRecord.h"
#include "Oracle.h"

#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using devtest::SimScanner;

namespace {

// The library record put into MPCADD on every device started below; the export must carry it
// unchanged, and the round trip compares the imported MPCADD against it byte for byte.
const QByteArray kLibrary = devtest::libraryRecord(1, 0, '1', "One", -1, -1, "EXPTIM500;");

// A scanner whose settings are only these, so that the exported file is known line by line.
struct Device : devtest::LoggedInScanner
{
    // Settings are cleared first and the fixed set written after, so the device starts with
    // exactly these codes. extra runs last, so it can overwrite a fixed value (as
    // valuesXmlCannotCarry does with ZZZABC) or add codes. The product name matches the DeviceType
    // that settingsFile writes by default, which is the type the "fits" check row expects code 0
    // for.
    bool start(const QString &id, const std::function<void(SimScanner &)> &extra = {})
    {
        const ZDDeviceInfoMap product{{QStringLiteral("Product Name"), QStringLiteral("SimScanner X1")}};
        return LoggedInScanner::start(id, {}, [&](SimScanner &s) {
            s.device()->changeModel([](zdsim::SimDeviceModel &m) { m.settings.clear(); });
            s.set("EXPTIM", "400", "1-10000");
            s.set("GLBVOL", "2", "0-3");
            s.set("INTERF", "0", "0-3");
            // Holds each of the four characters that need escaping in an attribute value;
            // exportedFile expects them as entity references in the text and as the plain
            // characters once Python parses it.
            s.set("ZZZABC", "a\"b<c&d>");
            // Empty and without a range: exportedFile expects no ZZZONE line, while MPCQL0, also
            // empty but given a range, is written.
            s.set("ZZZONE", "");
            s.set("PRNSER", "SN1");
            s.set("IMGFMT", "1", "0-2");
            // The export writes this script under LUAADD, in the encoded form valueForms expects
            // from luaExportValue for "print(1)"; the round trip reads it back here.
            s.set("LUAQRY", "print(1)");
            s.set("MPCADD", kLibrary);
            s.set("MPCQL0", "", "0");
            s.set("ATLSLP", "1", "0-1");
            s.set("ATLPAS", "P1");
            if (extra)
                extra(s);
        }, product);
    }
    // Reads what the simulated device holds for a code, through changeModel as start does, so the
    // checks do not go through d.model.
    QByteArray current(const QString &code) const
    {
        QByteArray v;
        scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { v = m.settings.value(code).current; });
        return v;
    }
    // Runs the import as the editors do: a job on the worker, the GUI thread waiting.
    bool importFile(const QString &path, QStringList &failed)
    {
        // done is set by the completion callback and result by the job; a null command pointer
        // makes result false.
        bool done = false, result = false;
        model->addTask(
            [&](ZDDeviceCommandPtr m) {
                result = m && m->importSettings(path, failed);
                // The completion callback ignores this map, so an empty one is enough.
                return QMap<QString, QByteArray>();
            },
            [&](ZDDeviceCommandPtr, QMap<QString, QByteArray>) { done = true; });
        QElapsedTimer waited;
        waited.start();
        // qWait processes events while waiting. After 30 s the loop gives up, and the method
        // returns false even if the job reported success.
        while (!done && waited.elapsed() < 30000)
            QTest::qWait(10);
        return done && result;
    }
};

// Returns an empty string when the file cannot be opened or not every byte is written;
// failedExportKeepsEarlierFile checks for that, other callers pass the path straight on.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        return QString();
    return path;
}

// An unreadable file gives an empty array, so a comparison fails instead of the test stopping.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Builds a file in the exported layout: declaration, root element with DeviceType, the command
// lines and the closing tag, each line ending in a newline. The defaults are what Device exports;
// check_data varies root and type.
QByteArray settingsFile(const QByteArray &commands, const QByteArray &root = "Morvane",
                        const QByteArray &type = "SimScanner X1")
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root + " DeviceType=\"" + type + "\">\n" + commands
        + "</" + root + ">\n";
}

// The value goes in as written, without escaping, so callers pass text already in its escaped
// form, such as the &#13;&#10; references in dataFormatForms.
QByteArray command(const QByteArray &name, const QByteArray &value)
{
    return "  <Command CommandName=\"" + name + "\" Value=\"" + value + "\"/>\n";
}

// (name, value) of every Command element as Python's xml.etree reads the file.
QList<QPair<QString, QString>> etreeCommands(const QString &path)
{
    // Python prints one JSON array: the root tag, its DeviceType, then a [name, value] pair for
    // each Command anywhere in the tree. If Python or the parse fails, the output is no JSON array
    // and the list comes back empty.
    const oracle::Result r = oracle::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(
        "import sys,json,xml.etree.ElementTree as E\n"
        "root=E.parse(sys.argv[1]).getroot()\n"
        "print(json.dumps([root.tag,root.get('DeviceType')]+[[c.get('CommandName'),c.get('Value')] for c in root.iter('Command')]))"),
        path});
    QList<QPair<QString, QString>> out;
    const QJsonArray a = QJsonDocument::fromJson(r.out).array();
    for (int i = 0; i < a.size(); ++i) {
        // The first two entries become (text, empty) pairs, so commands start at index 2. In
        // exportedFile the nine commands give size 11, and ZZZABC, the seventh, sits at index 8.
        if (i < 2)
            out.append({a.at(i).toString(), QString()});
        else
            out.append({a.at(i).toArray().at(0).toString(), a.at(i).toArray().at(1).toString()});
    }
    return out;
}

} // namespace

class TestDeviceSettingsFile : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void valueForms_data();
    void valueForms();
    void exportedFile();
    void exportListKept();
    void valuesXmlCannotCarry();
    void failedExportKeepsEarlierFile();
    void check_data();
    void check();
    void importRoundTripSaved();
    void importScripts();
    void importFormatsRebootAndSpecial();
    void dataFormatForms();
    void importOfOwnValuesSendsNothing();

    // Destroys the device shared by the check rows at the end of the run.
    void cleanupTestCase() { m_checked.reset(); }

private:
    // Holds every file of the run; fixed names such as check.xml are overwritten by each row that
    // writes them.
    QTemporaryDir m_dir;
    // Started by the first check row and reused by the rest, so the rows share one login.
    std::unique_ptr<Device> m_checked;
};

void TestDeviceSettingsFile::initTestCase()
{
    devtest::initDeviceModelTest();
    QVERIFY(m_dir.isValid());
}

void TestDeviceSettingsFile::valueForms_data()
{
    QTest::addColumn<bool>("script");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // The same encoded text that exportedFile expects as the LUAADD value.
    QTest::newRow("script") << true << "print(1)" << "8A0S0O8Led90a708Cprint(1)";
    QTest::newRow("empty script") << true << "" << "";
    // Each item goes to the format named by its first character and keeps that character. Items of
    // one format are joined by '|'. 9ZZZ names no format from 0 to 3 and is dropped. Every format
    // gets a line ending in ";\r\n".
    QTest::newRow("formats split by number")
        << false << "0AAA|2BBB|0CCC|9ZZZ"
        << "Data Format 0:0AAA|0CCC;\r\nData Format 1:;\r\nData Format 2:2BBB;\r\nData Format 3:;\r\n";
    // With no items all four lines are still written, each empty.
    QTest::newRow("no formats") << false << ""
                                << "Data Format 0:;\r\nData Format 1:;\r\nData Format 2:;\r\nData Format 3:;\r\n";
}

void TestDeviceSettingsFile::valueForms()
{
    QFETCH(bool, script);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(script ? ZDDeviceCommand::luaExportValue(input.toUtf8()) : ZDDeviceCommand::dataFormatExportText(input),
             expected);
}

void TestDeviceSettingsFile::exportedFile()
{
    Device d;
    QVERIFY(d.start(QStringLiteral("SF1")));
    const QString path = m_dir.filePath(QStringLiteral("export1.xml"));
    // This file is written by the model's own export, unlike the hand-built files of check and the
    // import tests.
    QVERIFY(d.model->exportSettings(path));
    // EXPTIM travels inside the library; IMGFMT is marked exportable elsewhere; ZZZONE holds nothing;
    // ATLSLP follows the list and INTERF, an end command, comes last.
    const QByteArray expected = settingsFile(command("ATLPAS", "P1") + command("GLBVOL", "2")
                                             + command("LUAADD", "8A0S0O8Led90a708Cprint(1)")
                                             + command("MPCADD", kLibrary) + command("MPCQL0", "")
                                             + command("PRNSER", "SN1")
                                             + command("ZZZABC", "a&quot;b&lt;c&amp;d&gt;") + command("ATLSLP", "1")
                                             + command("INTERF", "0"));
    // Comparing lists of lines makes a failure name the first line that differs.
    QCOMPARE(readFile(path).split('\n'), expected.split('\n'));
    // An independent parser must read the same file: the root, the device type, and ZZZABC's
    // entity references back as the original characters.
    const auto parsed = etreeCommands(path);
    QCOMPARE(parsed.value(0).first, QStringLiteral("Morvane"));
    QCOMPARE(parsed.value(1).first, QStringLiteral("SimScanner X1"));
    // Two header entries plus the nine commands of expected.
    QCOMPARE(parsed.size(), 11);
    QCOMPARE(parsed.value(8), qMakePair(QStringLiteral("ZZZABC"), QStringLiteral("a\"b<c&d>")));
}

void TestDeviceSettingsFile::exportListKept()
{
    Device d;
    QVERIFY(d.start(QStringLiteral("SF2")));
    const QString first = m_dir.filePath(QStringLiteral("list1.xml"));
    const QString second = m_dir.filePath(QStringLiteral("list2.xml"));
    // The first export fixes the list of commands. The second runs after the device gains ZZZNEW,
    // GLBVOL changes and syncSettings runs, and it must write the same names in the same order,
    // only with the new value.
    QVERIFY(d.model->exportSettings(first));
    d.scanner.set("ZZZNEW", "new");
    d.scanner.set("GLBVOL", "3", "0-3");
    QVERIFY(d.model->syncSettings(false));
    QVERIFY(d.model->exportSettings(second));
    auto names = [](const QList<QPair<QString, QString>> &l) {
        QStringList n;
        for (const auto &p : l)
            n << p.first;
        return n;
    };
    QCOMPARE(names(etreeCommands(second)), names(etreeCommands(first)));
    // The kept list still carries the device's new GLBVOL value.
    QVERIFY(readFile(second).contains("CommandName=\"GLBVOL\" Value=\"3\""));
}

void TestDeviceSettingsFile::valuesXmlCannotCarry()
{
    Device d;
    // ZZZABC is overwritten with a control character, ZZZBAD gets bytes that are not valid UTF-8,
    // and ZZZTAB gets tab, CR and LF, which XML can carry as character references.
    QVERIFY(d.start(QStringLiteral("SF3"), [](SimScanner &s) {
        s.set("ZZZABC", "a\x01" "b");
        s.set("ZZZBAD", "\xff\xfe");
        s.set("ZZZTAB", "a\tb\r\nc");
    }));
    const QString path = m_dir.filePath(QStringLiteral("control.xml"));
    // Static because a Qt message handler is a plain function pointer, so the lambda cannot
    // capture; cleared since a static keeps its contents between calls.
    static QStringList messages;
    messages.clear();
    // Only the export runs under the collecting handler; the previous one is restored before any
    // check, so failures log as usual.
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &m) { messages << m; });
    const bool exported = d.model->exportSettings(path);
    qInstallMessageHandler(previous);
    QVERIFY(exported);
    // One message for each value left out, and the pattern shows those values are ZZZABC and
    // ZZZBAD.
    QCOMPARE(messages.filter(QStringLiteral("left out")).size(), 2);
    QCOMPARE(messages.filter(QRegularExpression("left out.*(ZZZABC|ZZZBAD)")).size(), 2);
    const QByteArray text = readFile(path);
    QVERIFY(!text.contains("ZZZABC"));
    QVERIFY(!text.contains("ZZZBAD"));
    // Tab, CR and LF are written as character references because an XML parser turns them into
    // spaces in a literal attribute value.
    QVERIFY(text.contains("CommandName=\"ZZZTAB\" Value=\"a&#9;b&#13;&#10;c\""));
    QVERIFY(text.contains("CommandName=\"GLBVOL\""));
    // Index 8: with ZZZABC gone, ZZZTAB follows PRNSER as the seventh command.
    QCOMPARE(etreeCommands(path).value(8), qMakePair(QStringLiteral("ZZZTAB"), QStringLiteral("a\tb\r\nc")));
}

void TestDeviceSettingsFile::failedExportKeepsEarlierFile()
{
    Device d;
    QVERIFY(d.start(QStringLiteral("SF4")));
    // An earlier file at the path the failing export targets.
    const QByteArray earlier = settingsFile(command("GLBVOL", "1"));
    const QString path = writeFile(m_dir, QStringLiteral("earlier.xml"), earlier);
    QVERIFY(!path.isEmpty());
    {
        // While limit lives, the export to the existing path must fail; the block ends the limit
        // before the file is read back.
        FileSizeLimit limit(100);
        QVERIFY(limit.active());
        QVERIFY(!d.model->exportSettings(path));
    }
    // The earlier bytes are intact, and no other file with "earlier" in its name is left beside
    // it.
    QCOMPARE(readFile(path), earlier);
    QCOMPARE(QDir(m_dir.path()).entryList(QDir::Files).filter(QStringLiteral("earlier")),
             QStringList{QStringLiteral("earlier.xml")});
    // A path in a folder that does not exist fails as well.
    QVERIFY(!d.model->exportSettings(m_dir.filePath(QStringLiteral("no/such/folder/x.xml"))));
}

void TestDeviceSettingsFile::check_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("unsupported");
    // The mix: a known command, an unknown one, an unknown one nested in a Group, one without a
    // name, empty MPCADD and LUAADD, and ZORIVI. Only NOSUCH and DEEPER are to be reported as
    // unsupported.
    const QByteArray cmds = command("GLBVOL", "1") + command("NOSUCH", "1") + "  <Group>" + command("DEEPER", "2")
        + "</Group>" + command("", "x") + command("MPCADD", "") + command("LUAADD", "") + command("ZORIVI", "1");
    const QStringList unknown{"NOSUCH", "DEEPER"};
    QTest::newRow("fits") << settingsFile(cmds) << 0 << unknown;
    // An older root name and a device type with a prefix and other letter case still give 0.
    QTest::newRow("old root, prefix and case") << settingsFile(cmds, "Morvyne", "ZDS-SIMSCANNER x1") << 0 << unknown;
    // The codes as used here: 0 fits, 1 no file, 2 not well-formed, 3 another root, 4 another
    // device. With 4 the unsupported list is still filled; with 1 to 3 it stays empty.
    QTest::newRow("another device") << settingsFile(cmds, "Morvane", "Other") << 4 << unknown;
    QTest::newRow("not well-formed") << QByteArray("<Morvane><Command") << 2 << QStringList();
    QTest::newRow("another root") << settingsFile(cmds, "Settings") << 3 << QStringList();
    QTest::newRow("no file") << QByteArray() << 1 << QStringList();
    // Refused as not readable before a document is built: Qt's DOM builds and frees its tree
    // recursively.
    for (const int levels : {100000, 1000000})
        QTest::addRow("%d levels", levels) << settingsFile(cmds + deepxml::nested(levels, {}, {}, "Group")) << 2
                                           << QStringList();
}

void TestDeviceSettingsFile::check()
{
    QFETCH(QByteArray, text);
    QFETCH(int, code);
    QFETCH(QStringList, unsupported);
    // The first row starts the device; the rest reuse it from m_checked.
    if (!m_checked) {
        m_checked = std::make_unique<Device>();
        QVERIFY(m_checked->start(QStringLiteral("SF5")));
    }
    Device &d = *m_checked;
    // A null text stands for no file: missing.xml is never written, which gives code 1.
    const QString path = text.isNull() ? m_dir.filePath(QStringLiteral("missing.xml"))
                                       : writeFile(m_dir, QStringLiteral("check.xml"), text);
    QStringList got;
    QCOMPARE(d.model->checkSettingsFile(path, got), code);
    QCOMPARE(got, unsupported);
    // Code 4 is not taken through the import here. Frames are cleared first, so payloads shows
    // only what the import sent.
    if (code >= 1 && code <= 3) {
        // The import refuses the same files and sends nothing.
        d.scanner.device()->clearReceivedFrames();
        QStringList failed;
        QVERIFY(!d.model->importSettings(path, failed));
        QVERIFY(d.payloads().isEmpty());
    }
}

void TestDeviceSettingsFile::importRoundTripSaved()
{
    const QString path = m_dir.filePath(QStringLiteral("roundtrip.xml"));
    {
        Device source;
        // The source device exists only inside this block; its file, with GLBVOL 3, stays for the
        // target to import.
        QVERIFY(source.start(QStringLiteral("SF6"), [](SimScanner &s) { s.set("GLBVOL", "3", "0-3"); }));
        QVERIFY(source.model->exportSettings(path));
    }
    // Another device of the model with other values, and a command it does not list.
    const QByteArray otherLibrary = devtest::libraryRecord(1, 0, '0', "Mine", -1, -1, "EXPTIM900;");
    Device target;
    QVERIFY(target.start(QStringLiteral("SF7"), [&](SimScanner &s) {
        s.set("LUAADD", "");
        s.set("LUAQRY", "old()");
        s.set("PRNSER", "SN2");
        s.set("ZZZABC", "other");
        s.set("MPCADD", otherLibrary);
        s.set("ATLPAS", "P2");
        s.remove("GLBVOL");
        s.set("GLBVOL", "1", "0-3");
    }));
    QStringList failed;
    // The import runs as a worker job and must report no failed commands.
    QVERIFY(target.importFile(path, failed));
    QVERIFY(failed.isEmpty());
    QCOMPARE(target.current("GLBVOL"), QByteArray("3"));
    QCOMPARE(target.current("MPCADD"), kLibrary);
    // The name comes from the imported record, so it is kLibrary's "One", not "Mine".
    QCOMPARE(target.model->configLibName(1), QStringLiteral("One"));
    QString message;
    // Saves the imported changes. restoreStored is then run on the simulator model, and every
    // imported value below must still read back afterwards.
    QVERIFY(target.model->saveChangedCmds(message, true));
    target.scanner.device()->changeModel([](zdsim::SimDeviceModel &m) { m.restoreStored(); });
    QCOMPARE(target.current("GLBVOL"), QByteArray("3"));
    QCOMPARE(target.current("PRNSER"), QByteArray("SN1"));
    QCOMPARE(target.current("ZZZABC"), QByteArray("a\"b<c&d>"));
    QCOMPARE(target.current("ATLPAS"), QByteArray("P1"));
    QCOMPARE(target.current("MPCADD"), kLibrary);
    // The script imported as LUAADD has replaced old().
    QCOMPARE(target.current("LUAQRY"), QByteArray("print(1)"));
}

void TestDeviceSettingsFile::importScripts()
{
    Device d;
    QVERIFY(d.start(QStringLiteral("SF8"), [](SimScanner &s) {
        s.set("LUAADD", "");
        s.set("LUACLR", "");
        s.set("LUAQRY", "old()");
    }));
    const QString good = writeFile(m_dir, QStringLiteral("lua.xml"),
                                   settingsFile(command("LUAADD", "8A0S0O8Led90a708Cprint(1)")));
    QStringList failed;
    QVERIFY(d.importFile(good, failed));
    // Retried until it matches or times out, since the value may reach the simulator after
    // importFile returns.
    QTRY_COMPARE(d.current("LUAQRY"), QByteArray("print(1)"));
    // One changed byte: the script is refused and an empty one sent.
    d.scanner.device()->clearReceivedFrames();
    const QString changed = writeFile(m_dir, QStringLiteral("lua2.xml"),
                                      settingsFile(command("LUAADD", "8A0S0O8Led90a708Cprint(2)")));
    // The result is not checked: only what reaches the device counts.
    d.importFile(changed, failed);
    // Some frame must carry LUACLR, and no frame the changed script.
    bool cleared = false;
    for (const QByteArray &p : d.payloads())
        cleared = cleared || p.contains("LUACLR");
    QVERIFY(cleared);
    for (const QByteArray &p : d.payloads())
        QVERIFY(!p.contains("print(2)"));
}

void TestDeviceSettingsFile::importFormatsRebootAndSpecial()
{
    Device d;
    QVERIFY(d.start(QStringLiteral("SF9"), [](SimScanner &s) {
        s.set("DFMADD", "");
        s.set("DFMCAL", "");
    }));
    // Both spies are attached before the import, so signals emitted during it are counted.
    QSignalSpy special(d.model.data(), &ZDDeviceCommand::signal_ImportResultSpecialCmds);
    QSignalSpy reboot(d.model.data(), &ZDDeviceCommand::cmdValueChanged_ImportReboot);
    const QString path = writeFile(m_dir, QStringLiteral("special.xml"),
                                   settingsFile(command("ATLPAS", "P9") + command("INTERF", "2")
                                                + command("DFMADD", "0AAA") + command("NOTLST", "5")));
    QStringList failed;
    QVERIFY(d.importFile(path, failed));
    // Exactly one emission, naming ATLPAS alone.
    QCOMPARE(special.size(), 1);
    QCOMPARE(special.first().first().toStringList(), QStringList{QStringLiteral("ATLPAS")});
    // INTERF takes effect at a restart: recorded, not sent.
    QCOMPARE(reboot.size(), 1);
    // INTERF is still 0 on the device; the change is only listed in changedCmds, with flag 1.
    QCOMPARE(d.current("INTERF"), QByteArray("0"));
    bool recorded = false;
    for (const ChangedCmdInfo &e : d.model->changedCmds())
        recorded = recorded || (e.cmd == QLatin1String("INTERF") && e.flag == 1);
    QVERIFY(recorded);
    QByteArray sent;
    for (const QByteArray &p : d.payloads())
        sent += p;
    // DFMCAL goes out, and the data format is sent as ADD0AAA.
    QVERIFY(sent.contains("DFMCAL"));
    QVERIFY(sent.contains("ADD0AAA"));
    // A command the device does not list goes as a temporary setting; unacknowledged, not kept.
    QVERIFY(sent.contains("NOTLST5"));
    // NOTLST is left out of importedCmds.
    QVERIFY(d.model->importedCmds().isEmpty());
}

void TestDeviceSettingsFile::dataFormatForms()
{
    // The device's own list, as DFMQCU gives it, with one entry in format 0.
    const QByteArray formats = "Data Format 0:069999999999R1\r\nData Format 1:\r\nData Format 2:\r\nData Format 3:\r\n";
    Device d;
    QVERIFY(d.start(QStringLiteral("SFB"), [&](SimScanner &s) {
        s.set("DFMQCU", formats);
        s.set("DFMADD", "");
        s.set("DFMCAL", "");
    }));
    // Without a pending change the device's list goes out as it reads; with one, the data-format text.
    const QString plain = m_dir.filePath(QStringLiteral("dfm1.xml"));
    QVERIFY(d.model->exportSettings(plain));
    // The plain export writes DFMQCU's text as the DFMADD value, with CR and LF as references.
    QVERIFY(readFile(plain).contains(command("DFMADD", "Data Format 0:069999999999R1&#13;&#10;Data Format 1:&#13;&#10;"
                                                       "Data Format 2:&#13;&#10;Data Format 3:&#13;&#10;")));
    // A pending DFMADD of 169999999999R2: its first character puts it in format 1, by the same
    // rule valueForms shows for dataFormatExportText.
    d.model->addChangedCmd({QStringLiteral("DFMADD"), QString(), QString("169999999999R2"), QVariant(), 0});
    const QString pending = m_dir.filePath(QStringLiteral("dfm2.xml"));
    QVERIFY(d.model->exportSettings(pending));
    QVERIFY(readFile(pending).contains(command("DFMADD", "Data Format 0:;&#13;&#10;Data Format 1:169999999999R2;&#13;&#10;"
                                                         "Data Format 2:;&#13;&#10;Data Format 3:;&#13;&#10;")));
    // One DFMADD line and no DFMQCU line, so the file carries the formats once.
    QCOMPARE(readFile(pending).count("CommandName=\"DFMADD\""), 1);
    QVERIFY(!readFile(pending).contains("CommandName=\"DFMQCU\""));
    // Both forms import as the canonical list, sent after DFMCAL.
    d.model->clearChangedCmds();
    QStringList failed;
    QVERIFY(d.importFile(pending, failed));
    const QString queried = writeFile(m_dir, QStringLiteral("dfm3.xml"),
                                      settingsFile(command("DFMQCU", "Data Format 0:069999999999R7&#13;&#10;")));
    QVERIFY(d.importFile(queried, failed));
    QByteArray sent;
    for (const QByteArray &p : d.payloads())
        sent += p + '\n';
    // Each file gives a DFMCAL,ADD frame holding its format item as it stands: format 1's
    // 169999999999R2 from the exported file, format 0's 069999999999R7 from the queried one.
    QVERIFY2(sent.contains("DFMCAL,ADD169999999999R2"), sent.constData());
    QVERIFY2(sent.contains("DFMCAL,ADD069999999999R7"), sent.constData());
}

void TestDeviceSettingsFile::importOfOwnValuesSendsNothing()
{
    Device d;
    // LUAADD is added empty to the device, beside the fixed set.
    QVERIFY(d.start(QStringLiteral("SFA"), [](SimScanner &s) { s.set("LUAADD", ""); }));
    const QString path = m_dir.filePath(QStringLiteral("own.xml"));
    // The device's own values are exported and then imported straight back.
    QVERIFY(d.model->exportSettings(path));
    d.scanner.device()->clearReceivedFrames();
    QSignalSpy ui(d.model.data(), &ZDDeviceCommand::MPCADDImportChangeUI);
    QStringList failed;
    QVERIFY(d.importFile(path, failed));
    // On failure the first sent payload is printed.
    QVERIFY2(d.payloads().isEmpty(), d.payloads().value(0).constData());
    QVERIFY(d.model->changedCmds().isEmpty());
    QCOMPARE(ui.size(), 0);
}

QTEST_MAIN(TestDeviceSettingsFile)
#include "tst_device_settingsfile.moc"
