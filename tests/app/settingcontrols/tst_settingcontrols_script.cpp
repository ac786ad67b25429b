// The script controls against the simulated scanner opened in a real editing frame: the
// JavaScript control (its value text, its notification rules, the device's function names), the
// Lua control (its check against luac5.1, the length rule, its value), importing and exporting
// script files for both, the help document, and the function list beside the editors.
#include "ScriptTestEnv.h"
#include "DeepXml.h"

#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "settingcontrols/script/ScriptText.h"
#include "settingcontrols/script/ZDJavaScript.h"
#include "settingcontrols/script/ZDLuaControl.h"
#include "settingcontrols/script/ZDQsciScintilla.h"
#include "settingcontrols/script/ZDScriptAssistance.h"
#include "widgets/GuiHelpers.h"

#include "FileSizeLimit.h"
#include "Oracle.h"
#include "ZDJS.h"

#include <Qsci/qscilexer.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

using scannertest::OpenScanner;
using settingtest::LoneControl;

namespace {

// The page description every openDevice call uses: one JS control with the id TSTSCR, which the
// panel builds and the tests then look up by that id.
const QString kItems = QStringLiteral("<Item Id=\"TSTSCR\" DisplayName=\"Script\" ControlType=\"JS\"/>");
// "var a;" as a setting value.
const QString kVarA = QStringLiteral("0M12L76617220613B");

// The answers the simulated scanner gives to the function-name queries. By default SCRQFN yields
// three names and SCRQAA four, and LUAQAS stays unset. With LUAQAS unset, luaRules and luaPutValue
// expect the Lua length limit of 1024.
struct DeviceNames
{
    QByteArray scrqfn = "send|beep|print";
    QByteArray scrqaa = "send|beep|print|getTime";
    // Null by default, so prepare leaves LUAQAS off the device entirely rather than setting it
    // empty.
    QByteArray luaqas;
    QByteArray luaqaa = "send|getTime|onTimer";
};

// The lambda captures the names by value, so the returned setup stays valid after the caller's
// DeviceNames goes away. TSTSCR starts as "0M6L616263", which panelShowsStoredProgram expects to
// show as "abc".
std::function<void(devtest::SimScanner &)> prepare(const DeviceNames &names)
{
    return [names](devtest::SimScanner &s) {
        s.set(QStringLiteral("TSTSCR"), "0M6L616263");
        s.set(QStringLiteral("SCRQFN"), "", names.scrqfn);
        s.set(QStringLiteral("SCRQAA"), "", names.scrqaa);
        s.set(QStringLiteral("LUAQAA"), "", names.luaqaa);
        // isNull is not the same as isEmpty here. A default QByteArray() leaves the query unset,
        // while QByteArray("") would set it with an empty answer.
        if (!names.luaqas.isNull())
            s.set(QStringLiteral("LUAQAS"), "", names.luaqas);
    };
}

// Sends a synthetic FocusOut straight to the widget, synchronously, so the control's leave
// handling runs without the window ever holding real focus. The test can therefore check the value
// on the very next line.
void loseFocus(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &out);
}

// A device name of its own for every scanner a test opens.
QString nextId(const char *prefix)
{
    // The counter is static, so it is shared by every test and every data row in the process. Each
    // call gives a fresh name such as JSN1 or JSV2, and no two scanners opened in one run share a
    // name.
    static int n = 0;
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(++n);
}

// Upper-case hex of the UTF-8 bytes, the form a Lua value takes. For example "x=1" gives "783D31",
// as luaPutValue shows.
QString hexOf(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex().toUpper());
}

// Builds "0M<n>L<hex>", where n is twice the UTF-8 byte count, which is the number of hex digits.
// "abc" has 3 bytes, giving "0M6L616263". "var a;" has 6 bytes, giving 12 digits, which matches
// kVarA.
QString jsValueOf(const QString &text)
{
    return QStringLiteral("0M%1L%2").arg(text.toUtf8().size() * 2).arg(hexOf(text));
}

// The reference check: writes the program to chunk.lua in the folder and runs luac5.1 with -p,
// which parses without writing output. Exit code 0 means accepted. A failed write counts as
// refused, and every call overwrites the same file.
bool luacAccepts(const QByteArray &program, const QString &folder)
{
    const QString path = folder + QStringLiteral("/chunk.lua");
    if (!scannertest::writeFile(path, program))
        return false;
    return oracle::run(QStringLiteral("luac5.1"), {QStringLiteral("-p"), path}).exitCode == 0;
}

// A handler for "file" URLs, so no viewer starts.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every URL handed to open, in the order received; help expects exactly one.
    QList<QUrl> urls;
public slots:
    // Must be a slot, because QDesktopServices calls it by the name "open" given in setUrlHandler.
    void open(const QUrl &url) { urls << url; }
};

} // namespace

// A Qt Test object. Its private slots run in declaration order, init and cleanup wrap each test
// function, and every *_data function supplies the rows for the test of the same name.
class TestSettingControlsScript : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void scriptValue_data();
    void scriptValue();
    void panelShowsStoredProgram();
    void jsNames_data();
    void jsNames();
    void jsPutValue_data();
    void jsPutValue();
    void jsTypingAndFocus();
    void lexerOutlivesItsWordPreparation();
    void pasteReplacesNonBreakingSpaces();
    void help();

    void luaCorpus_data();
    void luaCorpus();
    void luaZeroAndBytecode();
    void luaRules_data();
    void luaRules();
    void luaPutValue();
    void luaReachesDevice();

    void importFile_data();
    void importFile();
    void importUnreadable_data();
    void importUnreadable();
    void exportFile_data();
    void exportFile();
    void exportCannotGrow_data();
    void exportCannotGrow();
    void controlGoesWhileFileDialogOpen_data();
    void controlGoesWhileFileDialogOpen();

    void assistance_data();
    void assistance();
    void assistanceSearch();
    void assistanceBadFiles_data();
    void assistanceBadFiles();

private:
    // Opens the simulated scanner through the fixture with the kItems page, preparing the device
    // with prepare(names).
    bool openDevice(OpenScanner &d, const QString &id, const DeviceNames &names = DeviceNames());
    // Set up per test in init, torn down per test in cleanup, and finished once in
    // cleanupTestCase.
    settingtest::PageFixture m_fx;
    // One temporary folder for the whole run. Tests reuse fixed file names in it (api.xml,
    // import.txt, unreadable.js), each writing its own content before use.
    QTemporaryDir m_dir;
};

void TestSettingControlsScript::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    // Checked in initTestCase, so a missing temporary folder stops the run before any file test
    // uses it.
    QVERIFY(m_dir.isValid());
}

void TestSettingControlsScript::init()
{
    m_fx.init();
}

void TestSettingControlsScript::cleanup()
{
    // Several tests install dialog lambdas that capture their locals by reference. Restoring the
    // standard calls keeps a later test from calling into a finished test's stack.
    fileDialogCalls() = FileDialogCalls::standard();
    // importFile switches to zh_cn, and help builds its PDF path from the language. Restoring "en"
    // after each test keeps the tests independent of their order.
    if (ZDSettings::instance()->language() != QLatin1String("en"))
        ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    m_fx.cleanup();
}

void TestSettingControlsScript::cleanupTestCase()
{
    m_fx.finish();
}

bool TestSettingControlsScript::openDevice(OpenScanner &d, const QString &id, const DeviceNames &names)
{
    return m_fx.open(d, id, kItems, prepare(names));
}

// ---- the JavaScript setting value

void TestSettingControlsScript::scriptValue_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("program");
    // The value format is a count, an upper-case M, a length and an upper-case L, then the hex of
    // the UTF-8 text. An empty program is "0M0L".
    QTest::newRow("empty") << "0M0L" << true << "";
    QTest::newRow("abc") << "0M6L616263" << true << "abc";
    QTest::newRow("U+00E9") << "0M4LC3A9" << true << QString(QChar(0xE9));
    // The leading count and the length are not checked against the text: "7M99L616263" still reads
    // as "abc".
    QTest::newRow("count and digit ignored") << "7M99L616263" << true << "abc";
    // The rows from here on lack exactly one upper-case M followed by exactly one L, and none of
    // them parses.
    QTest::newRow("no M") << "616263" << false << "";
    QTest::newRow("lower-case m") << "0m6L616263" << false << "";
    QTest::newRow("no L") << "0M6616263" << false << "";
    QTest::newRow("two M") << "0M6M616263L61" << false << "";
    QTest::newRow("two L") << "0M6L61L62" << false << "";
}

void TestSettingControlsScript::scriptValue()
{
    QFETCH(QString, value);
    QFETCH(bool, readable);
    QFETCH(QString, program);
    QString read;
    // parseScriptValue returns whether the value was readable and fills read only in that case.
    QCOMPARE(scripttext::parseScriptValue(value, read), readable);
    if (!readable)
        return;
    QCOMPARE(read, program);
    // Round-trips only values composeScriptValue could have made. It always writes a count of 0,
    // so the "7M99L" row would come back as "0M6L616263" and is skipped.
    if (!value.startsWith(QLatin1String("7")))
        QCOMPARE(scripttext::composeScriptValue(program), value);
}

// The panel puts the device's value in: the program shows, accepted, without a report.
void TestSettingControlsScript::panelShowsStoredProgram()
{
    OpenScanner d;
    QVERIFY(openDevice(d, QStringLiteral("JSP1")));
    auto *js = qobject_cast<ZDJavaScript *>(m_fx.control(QStringLiteral("TSTSCR")));
    QVERIFY(js);
    QCOMPARE(js->editor()->text(), QStringLiteral("abc"));
    QCOMPARE(js->value().toString(), QStringLiteral("0M6L616263"));
    QCOMPARE(js->statusLabel()->text(), QStringLiteral("OK"));
    QVERIFY(!js->exportButton()->isHidden());
    // Putting the device's stored value into the control does not count as a user change.
    QVERIFY(!js->isChanged());
    // The shipped function list: the described device names in the file's order, then the rest.
    QVERIFY(js->assistance());
    QStringList rows;
    for (const auto &e : js->assistance()->entries())
        rows << e->name;
    // Exactly SCRQFN's three default names; SCRQAA's extra getTime does not appear, because SCRQFN
    // was not empty.
    QCOMPARE(rows, (QStringList{QStringLiteral("send"), QStringLiteral("beep"), QStringLiteral("print")}));
    // Once the device has settled, nothing but markers went out, so showing the stored program
    // sent no write to the scanner.
    QVERIFY(devtest::settleDevice(d.model));
    QCOMPARE(devtest::withoutMarkers(d.payloads()), QList<QByteArray>());
}

// The names come from SCRQFN's accepted values, else SCRQAA's, and each creation replaces the
// declared ones; an unknown device (no editing) builds nothing.
void TestSettingControlsScript::jsNames_data()
{
    QTest::addColumn<QByteArray>("scrqfn");
    QTest::addColumn<QByteArray>("scrqaa");
    QTest::addColumn<int>("declared");
    // SCRQAA's "x" is ignored because SCRQFN is not empty, so three names are declared.
    QTest::newRow("SCRQFN") << QByteArray("send|beep|print") << QByteArray("x") << 3;
    QTest::newRow("SCRQAA when SCRQFN is empty") << QByteArray("") << QByteArray("send|beep|print|getTime") << 4;
    // Splitting on '|' keeps the empty parts: "send||beep|" gives send, empty, beep and empty,
    // four in all.
    QTest::newRow("empty parts kept") << QByteArray("send||beep|") << QByteArray("") << 4;
}

void TestSettingControlsScript::jsNames()
{
    QFETCH(QByteArray, scrqfn);
    QFETCH(QByteArray, scrqaa);
    QFETCH(int, declared);
    // Two stale names are declared first, so the final count shows that creating a control
    // replaced them rather than adding to them.
    Zd_JSUnRegistrationAll();
    Zd_JSRegistrationFunction("stale");
    Zd_JSRegistrationFunction("stale2");
    DeviceNames names;
    names.scrqfn = scrqfn;
    names.scrqaa = scrqaa;
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("JSN"), names));
    // The panel's control declared once; a second control declares again, replacing.
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("JS"), QStringLiteral("TSTSCR")));
    // The count matches the row's names, with no stale ones, even though two controls have each
    // declared them.
    QCOMPARE(Zd_JSRegisteredCount(), declared);
    // Without a device being edited nothing is built.
    m_fx.cleanup();
    LoneControl orphan;
    QVERIFY(!orphan.make(QStringLiteral("JS"), QStringLiteral("TSTSCR")));
    // The control object still exists, since widget() is called on it, but it built no widget.
    QVERIFY(!orphan.control->widget());
    LoneControl orphanLua;
    // The Lua control refuses in the same way when there is no device.
    QVERIFY(!orphanLua.make(QStringLiteral("LUASCRIPT"), QStringLiteral("LUAQRY")));
}

// A value put in after "var a;" was accepted.
void TestSettingControlsScript::jsPutValue_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("editorText");
    QTest::addColumn<QString>("valueText");
    QTest::addColumn<int>("reports");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("exportShown");
    QTest::newRow("program") << QVariant(QStringLiteral("0M6L616263")) << "abc" << "0M6L616263" << 0 << "OK" << true;
    QTest::newRow("empty program") << QVariant(QStringLiteral("0M0L")) << "" << "0M0L" << 0 << "" << false;
    // An unreadable value keeps "var a;" in the editor and recomposes the value from it, which is
    // kVarA again, without a report; the export button is hidden.
    QTest::newRow("without M: editor kept, value re-derived")
        << QVariant(QStringLiteral("616263")) << "var a;" << kVarA << 0 << "OK" << false;
    QTest::newRow("two L") << QVariant(QStringLiteral("0M6L61L62")) << "var a;" << kVarA << 0 << "OK" << false;
    // An invalid variant empties the value to "0M0L" and reports once, yet the editor keeps "var
    // a;" and the export button stays shown.
    QTest::newRow("invalid variant") << QVariant() << "var a;" << "0M0L" << 1 << "OK" << true;
    QTest::newRow("refused program: shown, value kept")
        << QVariant(jsValueOf(QStringLiteral("var = ;"))) << "var = ;" << kVarA << 0 << "ERROR" << false;
    // The checker refuses ES2015 syntax such as let. The program is still shown, with an ERROR
    // status, while the value stays kVarA.
    QTest::newRow("ES2015 refused") << QVariant(jsValueOf(QStringLiteral("let a = 1;"))) << "let a = 1;" << kVarA << 0
                                    << "ERROR" << false;
}

void TestSettingControlsScript::jsPutValue()
{
    QFETCH(QVariant, value);
    QFETCH(QString, editorText);
    QFETCH(QString, valueText);
    QFETCH(int, reports);
    QFETCH(QString, status);
    QFETCH(bool, exportShown);
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("JSV")));
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("JS"), QStringLiteral("TSTSCR")));
    auto *js = lone.as<ZDJavaScript>();
    // A lone control starts empty even though the device holds "abc"; only the panel's control got
    // the device's value.
    QVERIFY(js->value().toString().isEmpty());
    js->setWidgetValue(kVarA);
    QCOMPARE(js->editor()->text(), QStringLiteral("var a;"));
    QCOMPARE(js->value().toString(), kVarA);
    QCOMPARE(lone.counter.count, 0); // the first value is silent

    js->setWidgetValue(value);
    QCOMPARE(js->editor()->text(), editorText);
    QCOMPARE(js->value().toString(), valueText);
    QCOMPARE(lone.counter.count, reports);
    QCOMPARE(js->statusLabel()->text(), status);
    QCOMPARE(!js->exportButton()->isHidden(), exportShown);
    // Only a refused program gets the red style; the OK status is green, as jsTypingAndFocus
    // checks.
    if (status == QLatin1String("ERROR"))
        QCOMPARE(js->statusLabel()->styleSheet(), QStringLiteral("color: red;"));
}

// A control closed while QScintilla still prepares its completion words keeps the lexer (and
// the word list under it) until the preparation ends, instead of having QScintilla kill its
// worker thread after half a second, which aborts the program when that thread was not yet
// scheduled. Then the lexer goes.
void TestSettingControlsScript::lexerOutlivesItsWordPreparation()
{
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("JSL")));
    // QPointer becomes null once the lexer is destroyed, which is how the wait below sees it go.
    QPointer<QsciLexer> lexer;
    {
        LoneControl lone;
        QVERIFY(lone.make(QStringLiteral("JS"), QStringLiteral("TSTSCR")));
        lexer = lone.as<ZDJavaScript>()->editor()->lexer();
        // The lexer must have an API word list, or there would be no preparation for it to
        // outlive.
        QVERIFY(lexer && lexer->apis());
    }
    // No event has been handled since the words were handed to the worker, so their
    // preparation has not been reported finished yet.
    QVERIFY(lexer);
    // QTRY keeps processing events, so the preparation's end can be delivered and the lexer
    // deleted; this allows up to 30 seconds for that.
    QTRY_VERIFY_WITH_TIMEOUT(lexer.isNull(), 30000);
}

// Typing changes only the status; leaving the editor takes an accepted program, reporting it
// unless the value was empty before; a refused one is never taken.
void TestSettingControlsScript::jsTypingAndFocus()
{
    OpenScanner d;
    QVERIFY(openDevice(d, QStringLiteral("JSF1")));
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("JS"), QStringLiteral("TSTSCR")));
    auto *js = lone.as<ZDJavaScript>();
    ZDQsciScintilla *editor = js->editor();

    // setText alone only re-checks: the status turns green, but the value is still empty.
    editor->setText(QStringLiteral("var a;"));
    QCOMPARE(js->statusLabel()->text(), QStringLiteral("OK"));
    QCOMPARE(js->statusLabel()->styleSheet(), QStringLiteral("color: green;"));
    QVERIFY(js->value().toString().isEmpty());
    loseFocus(editor);
    QCOMPARE(js->value().toString(), kVarA);
    // No report for this first accepted program, because the value was empty before.
    QCOMPARE(lone.counter.count, 0);

    editor->setText(QStringLiteral("var b = 2;"));
    loseFocus(editor);
    QCOMPARE(js->value().toString(), jsValueOf(QStringLiteral("var b = 2;")));
    // The value changed from a non-empty one, so exactly one report.
    QCOMPARE(lone.counter.count, 1);

    editor->setText(QStringLiteral("var b = ;"));
    QCOMPARE(js->statusLabel()->text(), QStringLiteral("ERROR"));
    // A refused program hides the export button straight away.
    QVERIFY(js->exportButton()->isHidden());
    loseFocus(editor);
    // Leaving with a refused program keeps the last accepted value and adds no report.
    QCOMPARE(js->value().toString(), jsValueOf(QStringLiteral("var b = 2;")));
    QCOMPARE(lone.counter.count, 1);

    // Leaving again with the same accepted program reports nothing.
    editor->setText(QStringLiteral("var b = 2;"));
    loseFocus(editor);
    QCOMPARE(lone.counter.count, 1);

    // An empty editor clears the status and hides the export button.
    editor->clear();
    QVERIFY(js->statusLabel()->text().isEmpty());
    QVERIFY(js->exportButton()->isHidden());
}

void TestSettingControlsScript::pasteReplacesNonBreakingSpaces()
{
    OpenScanner d;
    QVERIFY(openDevice(d, QStringLiteral("JSM1")));
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("JS"), QStringLiteral("TSTSCR")));
    ZDQsciScintilla *editor = lone.as<ZDJavaScript>()->editor();
    // Uses the application clipboard, replacing whatever it held, with U+00A0 between the words.
    QApplication::clipboard()->setText(QStringLiteral("var\u00A0a\u00A0=\u00A01;"));
    editor->paste();
    // Each non-breaking space arrives in the editor as an ordinary space.
    QCOMPARE(editor->text(), QStringLiteral("var a = 1;"));
}

// The help document of the language opens with the desktop's handler; a missing one opens nothing.
void TestSettingControlsScript::help()
{
    OpenScanner d;
    QVERIFY(openDevice(d, QStringLiteral("JSH1")));
    UrlCatcher catcher;
    // Routes every "file" URL to catcher.open in place of the desktop viewer; it is undone at the
    // end of the test.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("JS"), QStringLiteral("TSTSCR")));
    // With the language reset to "en" by cleanup, this is resourcesPath followed by
    // /doc/js_en.pdf.
    const QString pdf =
        ZDConfig::instance()->resourcesPath() + QStringLiteral("/doc/js_%1.pdf").arg(ZDSettings::instance()->language());
    QFile file(pdf);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(pdf));
    // A PDF file starts with "%PDF-", so the help document is present and real before the button
    // is pressed.
    QVERIFY(file.read(5) == "%PDF-");
    lone.as<ZDJavaScript>()->helpButton()->click();
    QCOMPARE(catcher.urls.size(), 1);
    // Canonical paths are compared, so two spellings of the same file still match.
    QCOMPARE(QFileInfo(catcher.urls.first().toLocalFile()).canonicalFilePath(), QFileInfo(pdf).canonicalFilePath());

    // The Lua editor has no help button.
    LoneControl lua;
    QVERIFY(lua.make(QStringLiteral("LUASCRIPT"), QStringLiteral("LUAQRY")));
    // helpButton returns null for the Lua control.
    QVERIFY(!lua.as<ZDLuaControl>()->helpButton());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// ---- Lua

void TestSettingControlsScript::luaCorpus_data()
{
    // Each row is checked only for agreement with luac5.1, whichever way it goes. The rows mix
    // valid Lua 5.1, later-version syntax (goto, //, &) and unfinished programs.
    QTest::addColumn<QByteArray>("program");
    QTest::newRow("assignment") << QByteArray("x=1");
    QTest::newRow("loop") << QByteArray("local t = {1, 2, 3}\nfor i, v in ipairs(t) do print(v) end\n");
    QTest::newRow("varargs") << QByteArray("function f(a, ...) return select('#', ...) end");
    QTest::newRow("long string") << QByteArray("a = [[long\nstring]]");
    QTest::newRow("main chunk return") << QByteArray("return 1");
    QTest::newRow("device call") << QByteArray("function onDecode(d) send(d) return d end");
    QTest::newRow("goto") << QByteArray("goto done\n::done::");
    QTest::newRow("integer division") << QByteArray("a = 7 // 2");
    QTest::newRow("bitwise and") << QByteArray("a = 1 & 2");
    QTest::newRow("open if") << QByteArray("if x then y()");
    QTest::newRow("open while") << QByteArray("while true do");
    QTest::newRow("open function") << QByteArray("function f()");
    QTest::newRow("unterminated string") << QByteArray("x = 'abc");
    QTest::newRow("unterminated long comment") << QByteArray("--[[ comment");
    QTest::newRow("return not last") << QByteArray("return 1\nx = 2");
}

void TestSettingControlsScript::luaCorpus()
{
    QFETCH(QByteArray, program);
    // The in-program check must accept exactly what luac5.1 -p accepts.
    QCOMPARE(scripttext::luaChunkCompiles(program), luacAccepts(program, m_dir.path()));
}

// A zero character no longer ends the check early; bytecode never passes, though Lua would
// load it.
void TestSettingControlsScript::luaZeroAndBytecode()
{
    // The explicit length of 14 keeps the bytes after the zero. Those bytes hold a syntax error,
    // so a check that stopped at the zero would accept the chunk.
    const QByteArray zero("x = 1\0 x = = 2", 14);
    QVERIFY(!scripttext::luaChunkCompiles(zero));
    QVERIFY(!luacAccepts(zero, m_dir.path()));
    QVERIFY(scripttext::luaChunkCompiles(QByteArray("x = 1")));

    const QString source = m_dir.filePath(QStringLiteral("bc.lua"));
    const QString compiled = m_dir.filePath(QStringLiteral("bc.luac"));
    QVERIFY(scannertest::writeFile(source, "x = 1"));
    // Compiles a small source to a bytecode file with luac5.1 -o.
    QCOMPARE(oracle::run(QStringLiteral("luac5.1"), {QStringLiteral("-o"), compiled, source}).exitCode, 0);
    QFile file(compiled);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytecode = file.readAll();
    // Lua binary chunks begin with the ESC byte, which confirms the file really is bytecode.
    QVERIFY(bytecode.startsWith('\x1b'));
    lua_State *state = luaL_newstate();
    // A bare luaL_loadbuffer loads the bytecode and returns 0, which is the contrast to the
    // refusal that follows.
    const int bare = luaL_loadbuffer(state, bytecode.constData(), size_t(bytecode.size()), "bc");
    lua_close(state);
    QCOMPARE(bare, 0);
    QVERIFY(!scripttext::luaChunkCompiles(bytecode));

    OpenScanner d;
    QVERIFY(openDevice(d, QStringLiteral("LZB1")));
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("LUASCRIPT"), QStringLiteral("LUAQRY")));
    QString error;
    // The same zero-containing text through the control's syntaxCheck is refused, and no error
    // text is given.
    QVERIFY(!lone.as<ZDLuaControl>()->syntaxCheck(QStringLiteral("x = 1") + QChar(0) + QStringLiteral(" x = = 2"), error));
    QVERIFY(error.isEmpty());
}

void TestSettingControlsScript::luaRules_data()
{
    QTest::addColumn<QByteArray>("luaqas");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("value");
    // "--" followed by 1022 'a' is a Lua comment of exactly 1024 characters, so it compiles and
    // only its length matters.
    const QString at1024 = QStringLiteral("--") + QString(1022, QLatin1Char('a'));
    const QString at1025 = at1024 + QLatin1Char('a');
    const QString tooLong = QStringLiteral("ERROR:The script is longer than the device allows[%1].");
    QTest::newRow("1024 of 1024") << QByteArray() << at1024 << "OK" << hexOf(at1024);
    // Without LUAQAS the limit is 1024; one character over gives the message with that limit and
    // no value.
    QTest::newRow("1025 of 1024") << QByteArray() << at1025 << tooLong.arg(1024) << "";
    QTest::newRow("1025 of 2048") << QByteArray("2048") << at1025 << "OK" << hexOf(at1025);
    // A non-numeric LUAQAS makes the limit 0, so any non-empty program is too long.
    QTest::newRow("not a number") << QByteArray("many") << "x=1" << tooLong.arg(0) << "";
    QTest::newRow("empty program") << QByteArray() << "" << "" << "";
    // "x='é'" is five characters but six UTF-8 bytes. It passes a limit of 5, so length is counted
    // in characters, while the value is the hex of all six bytes.
    QTest::newRow("U+00E9 counts one") << QByteArray("5") << QStringLiteral("x='\u00e9'") << "OK" << "783D27C3A927";
    QTest::newRow("syntax error") << QByteArray() << "x = = 1" << "ERROR" << "";
}

void TestSettingControlsScript::luaRules()
{
    QFETCH(QByteArray, luaqas);
    QFETCH(QString, program);
    QFETCH(QString, status);
    QFETCH(QString, value);
    DeviceNames names;
    names.luaqas = luaqas;
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("LR"), names));
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("LUASCRIPT"), QStringLiteral("LUAQRY")));
    auto *lua = lone.as<ZDLuaControl>();
    lua->editor()->setText(program);
    QCOMPARE(lua->statusLabel()->text(), status);
    loseFocus(lua->editor());
    // A refused or too-long program is never taken on leaving, so the value stays empty.
    QCOMPARE(lua->value().toString(), value);
    // A Lua value reports from an empty previous one; a refused program reports nothing.
    QCOMPARE(lone.counter.count, value.isEmpty() ? 0 : 1);
}

void TestSettingControlsScript::luaPutValue()
{
    OpenScanner d;
    QVERIFY(openDevice(d, QStringLiteral("LPV1")));
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("LUASCRIPT"), QStringLiteral("LUAQRY")));
    auto *lua = lone.as<ZDLuaControl>();
    // No LUAQAS answer was prepared, so the default limit of 1024 applies.
    QCOMPARE(lua->maxLength(), 1024);
    // A Lua value is bare hex with no count or length framing: "783D31" is "x=1".
    lua->setWidgetValue(QStringLiteral("783D31"));
    QCOMPARE(lua->editor()->text(), QStringLiteral("x=1"));
    QCOMPARE(lua->value().toString(), QStringLiteral("783D31"));
    QCOMPARE(lone.counter.count, 0);
    QCOMPARE(lua->statusLabel()->text(), QStringLiteral("OK"));

    // "x=" does not compile: shown in red, the value stays.
    lua->setWidgetValue(QStringLiteral("783D"));
    QCOMPARE(lua->editor()->text(), QStringLiteral("x="));
    QCOMPARE(lua->statusLabel()->text(), QStringLiteral("ERROR"));
    QCOMPARE(lua->statusLabel()->styleSheet(), QStringLiteral("color: red;"));
    QCOMPARE(lua->value().toString(), QStringLiteral("783D31"));
    loseFocus(lua->editor());
    // Leaving the editor with the refused "x=" reports nothing.
    QCOMPARE(lone.counter.count, 0);

    // Unlike the JavaScript control, an invalid variant clears both the editor and the value, and
    // reports nothing.
    lua->setWidgetValue(QVariant());
    QCOMPARE(lua->editor()->text(), QString());
    QCOMPARE(lua->value().toString(), QString());
    QVERIFY(lua->statusLabel()->text().isEmpty());
    QCOMPARE(lone.counter.count, 0);
}

// Typed in a page and left: the control reports, the page sends the value in script chunks and
// the device holds it.
void TestSettingControlsScript::luaReachesDevice()
{
    OpenScanner d;
    // The standard device preparation, run first inside the lambda below.
    const auto device = prepare(DeviceNames());
    // A page with only a Lua control, LUAQRY, whose stored value "783D30" shows as "x=0".
    QVERIFY(m_fx.open(d, nextId("LDV"), QStringLiteral("<Item Id=\"LUAQRY\" DisplayName=\"Lua\" ControlType=\"LUASCRIPT\"/>"),
                      [&](devtest::SimScanner &s) {
                          device(s);
                          s.set(QStringLiteral("LUAQRY"), "783D30");
                      }));
    auto *lua = qobject_cast<ZDLuaControl *>(m_fx.control(QStringLiteral("LUAQRY")));
    QVERIFY(lua);
    QCOMPARE(lua->editor()->text(), QStringLiteral("x=0"));
    // Watches the panel itself, not the control, for the change notification.
    QSignalSpy changed(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);
    lua->editor()->setText(QStringLiteral("x=1"));
    loseFocus(lua->editor());
    // Exactly one change for one edit and one leave.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(lua->value().toString(), QStringLiteral("783D31"));
    // Sending happens later; QTRY waits until the scanner has received anything.
    QTRY_VERIFY(!d.payloads().isEmpty());
    // The first payload carries LUAADD, the chunked script command, not a plain setting write.
    QVERIFY2(d.payloads().first().contains("LUAADD"), d.payloads().first().constData());
    // Waits until the simulated device itself holds the new value.
    QTRY_COMPARE(d.scanner.device()->settingValue(QStringLiteral("LUAQRY")), QByteArray("783D31"));
}

// ---- files

void TestSettingControlsScript::importFile_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("language");
    // The expression is evaluated by settingtest::pythonBytes into the exact bytes written to the
    // file.
    QTest::addColumn<QString>("bytes"); // a Python expression
    QTest::addColumn<QString>("text");
    for (const char *type : {"JS", "LUASCRIPT"}) {
        // Prefixes each row name with the control type; it returns the QTestData so the row's
        // values can be chained with <<.
        auto row = [type](const char *name) -> QTestData & { return QTest::addRow("%s %s", type, name); };
        row("UTF-8") << type << "en" << "'x = \"\u00e9\u4e2d\";'.encode('utf-8')" << QStringLiteral("x = \"\u00e9\u4e2d\";");
        row("UTF-8 with mark") << type << "en" << "'x = 1;'.encode('utf-8-sig')" << "x = 1;";
        // The byte order mark selects UTF-16 LE; the four-byte smiley tests a surrogate pair.
        row("UTF-16 LE") << type << "en" << "b'\\xff\\xfe' + 'x = \"\u00e9\\U0001F600\";'.encode('utf-16-le')"
                          << QStringLiteral("x = \"\u00e9\U0001F600\";");
        // The trailing odd byte after a whole UTF-16 text is dropped from the result.
        row("UTF-16 BE, odd byte") << type << "en" << "b'\\xfe\\xff' + 'x = 1;'.encode('utf-16-be') + b'\\x41'"
                                    << "x = 1;";
        // Without a byte order mark, the language decides the fallback encoding: GB18030 for
        // zh_cn, Windows-1252 for en.
        row("GB18030 for zh_cn") << type << "zh_cn" << "'x = \"\u4e2d\u6587\";'.encode('gb18030')"
                                  << QStringLiteral("x = \"\u4e2d\u6587\";");
        row("Windows-1252 for en") << type << "en" << "'x = \"caf\u00e9 \u201cq\u201d\";'.encode('cp1252')"
                                    << QStringLiteral("x = \"caf\u00e9 \u201cq\u201d\";");
        // The text ends at the first zero byte, and everything after it is dropped.
        row("zero byte cuts") << type << "en" << "b'x = 1;\\x00 garbage'" << "x = 1;";
    }
}

void TestSettingControlsScript::importFile()
{
    QFETCH(QString, type);
    QFETCH(QString, language);
    QFETCH(QString, bytes);
    QFETCH(QString, text);
    // The language is set before the control is made and the file is read.
    if (ZDSettings::instance()->language() != language)
        ZDSettings::instance()->setLanguage(language);
    const QString path = m_dir.filePath(QStringLiteral("import.txt"));
    const QByteArray content = settingtest::pythonBytes(bytes);
    QVERIFY(scannertest::writeFile(path, content));
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("IMP")));
    LoneControl lone;
    // JS uses the page's TSTSCR id; Lua uses LUAQRY.
    QVERIFY(lone.make(type, type == QLatin1String("JS") ? QStringLiteral("TSTSCR") : QStringLiteral("LUAQRY")));
    auto *control = qobject_cast<ScriptEditorControl *>(lone.control);
    QString caption;
    QString filter;
    // Replaces the open-file dialog, recording its caption and filter. It captures by reference,
    // which is why cleanup restores the standard calls.
    fileDialogCalls().openFile = [&](QWidget *, const QString &c, const QString &, const QString &f) {
        caption = c;
        filter = f;
        return path;
    };
    control->importButton()->click();
    QCOMPARE(control->editor()->text(), text);
    const bool js = type == QLatin1String("JS");
    QCOMPARE(filter, js ? QStringLiteral("js (*.js)") : QStringLiteral("lua (*.lua)"));
    QCOMPARE(caption, translateText(js ? QStringLiteral("#IDS_Import_JS") : QStringLiteral("#IDS_Import_Lua")));
    // lone.toast() gives the last toast the control showed, here the success message.
    QCOMPARE(lone.toast(), translateText(js ? QStringLiteral("#IDS_Import_JS_Success") : QStringLiteral("#IDS_Import_Lua_Success")));
    // Lua texts here are not Lua: what compiles became the value.
    if (js)
        QCOMPARE(control->value().toString(), jsValueOf(text));
}

// An unreadable file: the editor is empty, the value as it was, the failure toast.
void TestSettingControlsScript::importUnreadable_data()
{
    QTest::addColumn<QString>("type");
    // -1 means no file at that path at all.
    QTest::addColumn<int>("size"); // -1: no file
    QTest::newRow("JS, missing") << "JS" << -1;
    QTest::newRow("LUASCRIPT, missing") << "LUASCRIPT" << -1;
    // 16 MiB plus one byte, 16777217 spaces, is one byte too large to import.
    QTest::newRow("JS, over 16 MiB") << "JS" << (16 << 20) + 1;
    QTest::newRow("LUASCRIPT, over 16 MiB") << "LUASCRIPT" << (16 << 20) + 1;
}

void TestSettingControlsScript::importUnreadable()
{
    QFETCH(QString, type);
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("IMU")));
    LoneControl lone;
    QVERIFY(lone.make(type, QStringLiteral("TSTSCR")));
    auto *control = qobject_cast<ScriptEditorControl *>(lone.control);
    const bool js = type == QLatin1String("JS");
    // A value each control type accepts: kVarA for JS, and hex "x=1" for Lua.
    const QString before = js ? kVarA : QStringLiteral("783D31");
    control->setWidgetValue(before);
    QFETCH(int, size);
    const QString path = m_dir.filePath(QStringLiteral("unreadable.js"));
    // Removes the file an earlier row may have left, so the "missing" rows really have no file.
    QFile::remove(path);
    if (size >= 0)
        QVERIFY(scannertest::writeFile(path, QByteArray(size, ' ')));
    fileDialogCalls().openFile = [path](QWidget *, const QString &, const QString &, const QString &) { return path; };
    control->importButton()->click();
    // A failed import still empties the editor, while the value set before stays.
    QVERIFY(control->editor()->text().isEmpty());
    QCOMPARE(control->value().toString(), before);
    QCOMPARE(lone.toast(), translateText(js ? QStringLiteral("#IDS_Import_JS_Failed") : QStringLiteral("#IDS_Import_Lua_Failed")));
    // A cancelled dialog changes nothing at all.
    control->editor()->setText(QStringLiteral("x=1"));
    // An empty path stands for a cancelled dialog; the editor text typed just before stays.
    fileDialogCalls().openFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
    control->importButton()->click();
    QCOMPARE(control->editor()->text(), QStringLiteral("x=1"));
}

void TestSettingControlsScript::controlGoesWhileFileDialogOpen_data()
{
    QTest::addColumn<bool>("import");
    QTest::newRow("import") << true;
    QTest::newRow("export") << false;
}

// The control goes while its file dialog is open (the panel rebuilt its page, or the frame
// closed): the real dialog, answered afterwards; nothing is read into or written from it.
void TestSettingControlsScript::controlGoesWhileFileDialogOpen()
{
    QFETCH(bool, import);
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("GONE")));
    LoneControl lone;
    QVERIFY(lone.make(QStringLiteral("JS"), QStringLiteral("TSTSCR")));
    auto *control = qobject_cast<ScriptEditorControl *>(lone.control);
    control->setWidgetValue(kVarA);
    const QString path = m_dir.filePath(import ? QStringLiteral("gone-in.js") : QStringLiteral("gone-out.js"));
    QFile::remove(path);
    if (import)
        QVERIFY(scannertest::writeFile(path, "var b = 2;"));
    // Tracks whether the control has been destroyed.
    const QPointer<ZDControlBase> alive(control);
    // Arranges for the control to be deleted while its real file dialog is modal, with the dialog
    // then answered with path.
    widgettest::deleteWhileModal(control, path);
    (import ? control->importButton() : control->exportButton())->click();
    QVERIFY(!alive);
    // The object lone.control pointed to is gone, so the pointer is cleared.
    lone.control = nullptr;
    // The import file existed beforehand and stays. The export file was never written.
    QCOMPARE(QFile::exists(path), import);
    // A control that no longer exists shows no toast.
    QVERIFY(lone.toast().isEmpty());
}

void TestSettingControlsScript::exportFile_data()
{
    QTest::addColumn<QString>("type");
    QTest::newRow("JS") << "JS";
    QTest::newRow("LUASCRIPT") << "LUASCRIPT";
}

// UTF-8 without a mark, non-breaking spaces written as spaces, the earlier file replaced.
void TestSettingControlsScript::exportFile()
{
    QFETCH(QString, type);
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("EXP")));
    LoneControl lone;
    QVERIFY(lone.make(type, QStringLiteral("TSTSCR")));
    auto *control = qobject_cast<ScriptEditorControl *>(lone.control);
    const QString path = m_dir.filePath(QStringLiteral("export %1").arg(type));
    // An earlier file of 5000 bytes, longer than the export. A file that ends up equal to the new
    // text was replaced, with no old tail left.
    QVERIFY(scannertest::writeFile(path, QByteArray(5000, 'z')));
    control->editor()->setText(QStringLiteral("x = '\u00A0\u00e9\u4e2d'"));
    // Accepted or not as Lua, a non-empty editor shows the export button.
    QVERIFY(!control->exportButton()->isHidden());
    QString filter;
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &f) {
        filter = f;
        return path;
    };
    control->exportButton()->click();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // UTF-8 with no byte order mark, and U+00A0 written as an ordinary space.
    QCOMPARE(file.readAll(), QStringLiteral("x = ' \u00e9\u4e2d'").toUtf8());
    const bool js = type == QLatin1String("JS");
    QCOMPARE(filter, js ? QStringLiteral("js (*.js)") : QStringLiteral("lua (*.lua)"));
    QCOMPARE(lone.toast(), translateText(js ? QStringLiteral("#IDS_Export_JS_Success") : QStringLiteral("#IDS_Export_Lua_Success")));
}

void TestSettingControlsScript::exportCannotGrow_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("blocker");
    for (const char *type : {"JS", "LUASCRIPT"}) {
        QTest::addRow("%s, a size limit", type) << type << "limit";
        QTest::addRow("%s, a folder at the path", type) << type << "folder";
    }
}

// A file that cannot be written in full (a size limit cuts it, a folder stands at the path)
// stays as it was, nothing is left beside it, and the failure toast names the file.
void TestSettingControlsScript::exportCannotGrow()
{
    QFETCH(QString, type);
    QFETCH(QString, blocker);
    OpenScanner d;
    QVERIFY(openDevice(d, nextId("EXG")));
    LoneControl lone;
    QVERIFY(lone.make(type, QStringLiteral("TSTSCR")));
    auto *control = qobject_cast<ScriptEditorControl *>(lone.control);
    // A separate folder for each row, so the entry check below sees only this row's files.
    QDir folder(m_dir.filePath(QStringLiteral("cannot grow %1 %2").arg(type, blocker)));
    QVERIFY(folder.mkpath(QStringLiteral(".")));
    const QString path = folder.filePath(QStringLiteral("full.script"));
    const QByteArray old("old script, kept");
    // For the folder blocker, a directory named full.script occupies the file's path.
    if (blocker == QLatin1String("folder"))
        QVERIFY(folder.mkdir(QStringLiteral("full.script")));
    else
        QVERIFY(scannertest::writeFile(path, old));
    // More than 4000 characters, well over the 1024-byte limit set below.
    control->editor()->setText(QStringLiteral("x = '%1'").arg(QString(4000, QLatin1Char('a'))));
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &, const QString &) { return path; };
    {
        // Scoped to this block, so any limit lifts as soon as the click returns.
        std::optional<FileSizeLimit> limit;
        if (blocker == QLatin1String("limit")) {
            limit.emplace(1024);
            // If the limit could not be applied, the row would test nothing, so it must be active.
            QVERIFY(limit->active());
        }
        control->exportButton()->click();
    }
    if (blocker == QLatin1String("folder")) {
        QVERIFY(QFileInfo(path).isDir());
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), old);
    }
    // Only full.script remains: no temporary or partial file is left beside it.
    QCOMPARE(folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{QStringLiteral("full.script")});
    const bool js = type == QLatin1String("JS");
    // The failure message is built with the file's path.
    QCOMPARE(lone.toast(), fileFailureText(js ? QStringLiteral("#IDS_Export_JS_Failed") : QStringLiteral("#IDS_Export_Lua_Failed"), path));
}

// ---- the function list

namespace {

// A small API file. The description "\\n" is a literal backslash-n that the list turns into a line
// break. Hidden's simpleName is never among the device names. Loose has no simpleName. beep sits
// outside the group, padded with spaces that get trimmed.
const char kApi[] = "<root><group>"
                    "<interface><name>send(text)</name><simpleName>send</simpleName>"
                    "<description>Sends it.\\nThen returns.</description></interface>"
                    "<interface><name>Hidden()</name><simpleName>notOnDevice</simpleName>"
                    "<description>never shown</description></interface>"
                    "<interface><name>Loose()</name><description>no simple name</description><extra>x</extra></interface>"
                    "</group><interface><name> beep(n) </name><simpleName> beep </simpleName>"
                    "<description>  Sounds.  </description></interface></root>";

} // namespace

void TestSettingControlsScript::assistance_data()
{
    QTest::addColumn<QStringList>("names");
    // Each entry is written as its display name, function name and description, joined by '|'.
    QTest::addColumn<QStringList>("shown"); // display name, function name, description
    const QString undefined = QStringLiteral("No description");
    // Described entries come in file order (send, Loose, beep), then undescribed device names
    // sorted (alpha, zeta). The duplicate send appears once, and Hidden is left out because
    // notOnDevice is not a device name.
    QTest::newRow("described, loose, undescribed sorted")
        << QStringList{QStringLiteral("zeta"), QStringLiteral("send"), QStringLiteral("beep"), QStringLiteral("alpha"),
                       QStringLiteral("send")}
        << QStringList{QStringLiteral("send(text)|send|Sends it.\nThen returns."), QStringLiteral("Loose()||no simple name"),
                       QStringLiteral("beep(n)|beep|Sounds."), QStringLiteral("alpha|alpha|") + undefined,
                       QStringLiteral("zeta|zeta|") + undefined};
    // Loose has no simple name, so it is shown even when the device names nothing.
    QTest::newRow("no device names") << QStringList() << QStringList{QStringLiteral("Loose()||no simple name")};
}

void TestSettingControlsScript::assistance()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, shown);
    const QString path = m_dir.filePath(QStringLiteral("api.xml"));
    QVERIFY(scannertest::writeFile(path, kApi));
    ZDScriptAssistance list;
    // Initialises the list from the file and device names at a width of 300.
    QVERIFY(list.init(path, names, 300));
    QCOMPARE(list.width(), 300);
    QStringList got;
    for (const auto &e : list.entries())
        got << e->displayName + QLatin1Char('|') + e->name + QLatin1Char('|') + e->description;
    QCOMPARE(got, shown);
    QCOMPARE(list.list()->count(), int(list.entries().size()));
    for (int i = 0; i < list.list()->count(); ++i) {
        auto *row = qobject_cast<ZDAssistanceItem *>(list.list()->itemWidget(list.list()->item(i)));
        QVERIFY(row);
        // Each row is 20 narrower than the list's width of 300.
        QCOMPARE(list.list()->item(i)->sizeHint().width(), 280);
        QVERIFY(row->preferredHeight() > 0);
        // Each row's item is exactly as tall as that row's own preferred height.
        QCOMPARE(list.list()->item(i)->sizeHint().height(), row->preferredHeight());
    }
}

void TestSettingControlsScript::assistanceSearch()
{
    const QString path = m_dir.filePath(QStringLiteral("api.xml"));
    QVERIFY(scannertest::writeFile(path, kApi));
    ZDScriptAssistance list;
    QVERIFY(list.init(path, {QStringLiteral("send"), QStringLiteral("beep"), QStringLiteral("getTime")}, 300));
    // Rows are matched to entries by index, so the list's rows follow the order of entries().
    auto visible = [&] {
        QStringList names;
        for (int i = 0; i < list.list()->count(); ++i)
            if (!list.list()->item(i)->isHidden())
                names << list.entries()[size_t(i)]->name;
        return names;
    };
    // Matching ignores case: "SEND" finds send.
    list.searchEdit()->setText(QStringLiteral("SEND"));
    QCOMPARE(visible(), QStringList{QStringLiteral("send")});
    // The description matches too, the display name does not.
    list.searchEdit()->setText(QStringLiteral("sounds"));
    QCOMPARE(visible(), QStringList{QStringLiteral("beep")});
    list.searchEdit()->setText(QStringLiteral("Loose"));
    // Loose's name is empty and its description lacks the word, so nothing matches.
    QCOMPARE(visible(), QStringList());
    list.searchEdit()->clear();
    // Clearing the search shows all four entries: send, Loose, beep and getTime.
    QCOMPARE(visible().size(), 4);
}

void TestSettingControlsScript::assistanceBadFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("exists");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("malformed") << QByteArray("<root><interface>") << true;
    // The only entry has no name or description, and no device names are given, so init fails.
    QTest::newRow("nothing described, no names") << QByteArray("<root><interface><simpleName>x</simpleName></interface></root>") << true;
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000})
        QTest::addRow("%d levels", levels) << deepxml::nested(levels, "<root>", "</root>", "interface") << true;
}

void TestSettingControlsScript::assistanceBadFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, exists);
    // The data tag names the file, so the rows do not share a file.
    const QString path = m_dir.filePath(QStringLiteral("bad %1.xml").arg(QTest::currentDataTag()));
    if (exists)
        QVERIFY(scannertest::writeFile(path, content));
    ZDScriptAssistance list;
    // Every bad file makes init fail and leaves no list widget.
    QVERIFY(!list.init(path, {}, 300));
    QVERIFY(!list.list());
}

int main(int argc, char **argv)
{
    // The controls are widgets, so a QApplication must exist before qExec runs the tests.
    QApplication app(argc, argv);
    TestSettingControlsScript test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_settingcontrols_script.moc"
