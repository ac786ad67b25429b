// The layout rules against a small rule file and device values made with the codec: events
// (ranges, lists, "Not", "ENQReturn", and/or groups, a device range of 0-4294967295), broken
// files, and extend rules acting on a real property panel.

#include "../widgets/WidgetTestEnv.h"
#include "DeepXml.h"
#include "base/ZDConfig.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "device/Install.h"
#include "device/LayoutConditions.h"
#include "widgets/ToggleButton.h"

#include "ZDDataStreamCodec.h"
#include "TestSupport.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The tests check layout rules read through the LayoutConditions singleton against a fixed set of
// device values. initTestCase writes kRules into a temporary program folder. init reloads the
// rules against deviceValues before every test, so each test starts from the same rule set. Tests
// that point the program folder elsewhere must point it back to m_dir, or later loads would read
// the other file. Events are checked with isEventEnabled and extend rules with hasExtendRule and
// applyExtendRule, and extendRuleOnPanel checks them on a ZDPropertyWidget. In kRules, each Event
// id matches one row of events_data.
const QByteArray kRules = R"(<?xml version="1.0"?>
<Events>
  <Event Id="hit"><Conditions><Condition Id="AAAMOD" Range="3|9"/></Conditions></Event>
  <Event Id="hitNot"><Conditions><Condition Id="AAAMOD" Range="3|9" Not="1"/></Conditions></Event>
  <Event Id="miss"><Conditions><Condition Id="AAAMOD" Range="7|9"/></Conditions></Event>
  <Event Id="listKey"><Conditions><Condition Id="AAALST" Range="2"/></Conditions></Event>
  <Event Id="listText"><Conditions><Condition Id="AAALST" Range="On"/></Conditions></Event>
  <Event Id="absentEnq"><Conditions><Condition Id="ZZZABS" Range="1" Not="1" ENQReturn="1"/></Conditions></Event>
  <Event Id="absent"><Conditions><Condition Id="ZZZABS" Range="1" Not="1"/></Conditions></Event>
  <Event Id="statusOnly"><Conditions><Condition Id="AAAEMP" Range="1" ENQReturn="1"/></Conditions></Event>
  <Event Id="orOne"><Conditions Operator="OR"><Condition Id="AAAMOD" Range="9"/><Condition Id="AAAMOD" Range="2"/></Conditions></Event>
  <Event Id="orNone"><Conditions Operator="or"><Condition Id="AAAMOD" Range="9"/><Condition Id="AAAMOD" Range="8"/></Conditions></Event>
  <Event Id="andOne"><Conditions Operator="and"><Condition Id="AAAMOD" Range="9"/><Condition Id="AAAMOD" Range="2"/></Conditions></Event>
  <Event Id="andBoth"><Conditions><Condition Id="AAAMOD" Range="1"/><Condition Id="AAAMOD" Range="2"/></Conditions></Event>
  <Event Id="huge"><Conditions><Condition Id="AAABIG" Range="4294967295"/></Conditions></Event>
  <Event Id="hugeOut"><Conditions><Condition Id="AAABIG" Range="4294967296|-1"/></Conditions></Event>
  <Event Id="comment"><!-- no conditions --></Event>
  <Event Id=""><Conditions><Condition Id="AAAMOD" Range="9"/></Conditions></Event>
  <Extend Id="TOGGLE">
    <Conditions><Condition Id="TOGGLE" Value="1"/><Condition Id="AAAOFF" Value="x"/></Conditions>
    <Actions><Action Id="AAAMOD" Value="4"/><Action Id="AAALST" Value="On"/></Actions>
  </Extend>
  <Extend Id="unknownOnly">
    <Conditions><Condition Id="ZZZABS" Value="1"/></Conditions>
    <Actions><Action Id="ZZZAB2" Value="1"/></Actions>
  </Extend>
  <Extend Id="actionsOnly"><Actions><Action Id="AAAMOD" Value="4"/></Actions></Extend>
</Events>
)";

// The device's "@^" answer: accepted values per command, each with its status byte.
DataStreamTagList deviceValues()
{
    // Entries sharing a three-letter prefix are written after a comma with only their tail. For
    // example, "LST0:Off|2:On" belongs to AAALST, and ";TOGGLE" starts a new tag. AAAEMP carries
    // only its status byte and no values.
    ZDDataStreamParser parser;
    parser.setDataWithoutHeader("AAAMOD0-4\x06,LST0:Off|2:On\x06,EMP\x06,BIG0-4294967295\x06,"
                                "OFF0-1\x06;TOGGLE0-1\x06",
                                Protocol_7E01);
    return parser.getTagList();
}

bool writeRules(const QString &programFolder, const QByteArray &text)
{
    // The rules file must sit at models/barcodesetting/LayoutCondition.xml under the program
    // folder.
    const QString folder = programFolder + QStringLiteral("/models/barcodesetting");
    QDir().mkpath(folder);
    QFile f(folder + QStringLiteral("/LayoutCondition.xml"));
    // The result is true only when the file opens and every byte of text is written.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

_tagZDPropertyInfo *describe(const QString &items)
{
    QDomDocument document;
    // The given item XML is wrapped in a single page "P" and group "G", which is the layout
    // parsePropertyInfo reads.
    document.setContent(QStringLiteral("<Doc><Pages><Page Id=\"P\"><Group Id=\"G\">%1</Group></Page></Pages></Doc>")
                            .arg(items));
    return parsePropertyInfo(document, {});
}

} // namespace

class TestDeviceLayout : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        // installDevice runs before the UI library is set up.
        installDevice(); // as the program starts: the panel's extend events reach the rules
        initCoreUiLibrary();
        QVERIFY(m_dir.isValid());
        QVERIFY(writeRules(m_dir.path(), kRules));
        // The program folder is switched only after the rules file exists, so that the first load
        // in init finds it.
        ZDConfig::instance()->setProgramFolderForTest(m_dir.path());
    }
    // Reloading before each test function also brings kRules back after badFilesLeaveNoRules has
    // loaded broken files.
    void init() { QVERIFY(LayoutConditions::instance()->load(deviceValues())); }
    void cleanupTestCase()
    {
        // Releasing the singleton and clearing the override leaves no rules or folder pointing at
        // the temporary directory once it is removed.
        LayoutConditions::releaseInstance();
        ZDConfig::instance()->setProgramFolderForTest(QString());
    }

    void events_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<bool>("enabled");
        // An event missing from the file counts as enabled.
        QTest::newRow("not in the file") << "nosuch" << true;
        // The device accepts AAAMOD 0-4. "hit" lists 3 and 9; 3 falls inside, so the event holds,
        // and "hitNot" inverts that to false. "miss" lists 7 and 9, and neither is inside.
        QTest::newRow("one of two in the device range") << "hit" << true;
        QTest::newRow("same with Not") << "hitNot" << false;
        QTest::newRow("none in the range") << "miss" << false;
        // AAALST accepts "0:Off|2:On". The key 2 matches, but the shown text "On" does not.
        QTest::newRow("key of a key:text list") << "listKey" << true;
        QTest::newRow("shown text is no key") << "listText" << false;
        // ZZZABS is not among the device values. With ENQReturn="1" the event is enabled despite
        // Not; without it, the event is disabled.
        QTest::newRow("absent command, ENQReturn 1, Not ignored") << "absentEnq" << true;
        QTest::newRow("absent command, no ENQReturn") << "absent" << false;
        QTest::newRow("status byte only") << "statusOnly" << true;
        // OR holds when any condition holds. orNone's values 9 and 8 both lie outside 0-4. AND
        // needs every condition, so andOne fails on 9 while andBoth's 1 and 2 both lie inside.
        QTest::newRow("or, one holds") << "orOne" << true;
        QTest::newRow("or, none holds") << "orNone" << false;
        QTest::newRow("and, one fails") << "andOne" << false;
        QTest::newRow("and, both hold") << "andBoth" << true;
        // 4294967295 is the top of AAABIG's range. 4294967296 and -1 both lie outside it.
        QTest::newRow("top of 0-4294967295") << "huge" << true;
        QTest::newRow("outside 0-4294967295") << "hugeOut" << false;
        // The "comment" event has only an XML comment as its child, and that still counts as a
        // group that holds.
        QTest::newRow("comment first: empty group holds") << "comment" << true;
        QTest::newRow("empty id is ignored") << "" << true;
    }
    void events()
    {
        QFETCH(QString, event);
        QFETCH(bool, enabled);
        QCOMPARE(LayoutConditions::instance()->isEventEnabled(event), enabled);
        QCOMPARE(LayoutConditions::instance()->isEventEnabled(event), enabled); // cached
    }

    // The device range is tested as a range: evaluating it takes no time and no memory.
    void hugeRangeAtOnce()
    {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(LayoutConditions::instance()->load(deviceValues()));
        QVERIFY(LayoutConditions::instance()->isEventEnabled("huge"));
        // The event must be evaluated within kHangBoundMs.
        QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
        // The range text is kept as given rather than expanded into values.
        QCOMPARE(LayoutConditions::instance()->valueMap().value("AAABIG"), QStringLiteral("0-4294967295"));
        // AAAEMP has no values, so it gets no entry in the map.
        QVERIFY(!LayoutConditions::instance()->valueMap().contains("AAAEMP"));
    }

    // Each enclosing group reads a nested one again (2^n groups for n levels): 40 levels load
    // at once, up to a bound, and the conditions still count where the file puts them.
    void deeplyNestedGroups()
    {
        // Forty nested OR groups wrap one condition, AAAMOD=2. The value 2 lies in the device
        // range, so "deep" must come out enabled.
        QByteArray text = "<Events><Event Id=\"deep\">";
        for (int i = 0; i < 40; ++i)
            text += "<Conditions Operator=\"or\">";
        text += "<Condition Id=\"AAAMOD\" Range=\"2\"/>";
        for (int i = 0; i < 40; ++i)
            text += "</Conditions>";
        text += "</Event></Events>";
        QTemporaryDir other;
        QVERIFY(writeRules(other.path(), text));
        // Loads now read the nested file instead of kRules.
        ZDConfig::instance()->setProgramFolderForTest(other.path());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(LayoutConditions::instance()->load(deviceValues()));
        QVERIFY(LayoutConditions::instance()->isEventEnabled("deep"));
        QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
        // The folder is pointed back at kRules so that later tests load the normal rules.
        ZDConfig::instance()->setProgramFolderForTest(m_dir.path());
    }

    void badFilesLeaveNoRules_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The "missing" row has empty text, so no file is written at all.
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("broken XML") << QByteArray("<Events><Event Id=\"miss\">");
        // The file is well-formed but its root is <Rules> instead of <Events>.
        QTest::newRow("other root") << QByteArray(kRules).replace("<Events>", "<Rules>").replace("</Events>", "</Rules>");
        // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
        for (const int levels : {100000, 1000000})
            QTest::addRow("%d levels", levels) << deepxml::nested(levels, "<Events><Event Id=\"miss\">",
                                                                   "</Event></Events>", "Conditions");
    }
    void badFilesLeaveNoRules()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir other;
        // An empty text leaves the folder without a rules file.
        if (!text.isEmpty())
            QVERIFY(writeRules(other.path(), text));
        ZDConfig::instance()->setProgramFolderForTest(other.path());
        LayoutConditions *rules = LayoutConditions::instance();
        // A failed load returns false. The checks below show it leaves no rules: "miss", disabled
        // under kRules, now reads enabled, and TOGGLE has no extend rule.
        QVERIFY(!rules->load(deviceValues()));
        QVERIFY(rules->isEventEnabled("miss"));
        QVERIFY(!rules->hasExtendRule("TOGGLE"));
        // With no rule for TOGGLE, applyExtendRule returns true even without a panel, just as it
        // does for "nosuch" in extendRulesKept.
        QVERIFY(rules->applyExtendRule("TOGGLE", nullptr));
        ZDConfig::instance()->setProgramFolderForTest(m_dir.path());
    }

    void extendRulesKept()
    {
        LayoutConditions *rules = LayoutConditions::instance();
        QVERIFY(rules->hasExtendRule("TOGGLE"));
        // unknownOnly names only ZZZABS and ZZZAB2, and neither is among the device values, so the
        // rule is not kept.
        QVERIFY(!rules->hasExtendRule("unknownOnly")); // every command unknown to the device
        QVERIFY(rules->hasExtendRule("actionsOnly"));  // stored, never applies
        // A stored rule returns false here, both for actionsOnly and for TOGGLE without a panel.
        // An id with no rule returns true.
        QVERIFY(!rules->applyExtendRule("actionsOnly", nullptr));
        QVERIFY(rules->applyExtendRule("nosuch", nullptr));
        QVERIFY(!rules->applyExtendRule("TOGGLE", nullptr));
    }

    // A click on the toggle sends the extend event; the panel hands it to the rules, which set
    // the two action controls. AAAOFF is not on the panel, so its condition is skipped.
    void extendRuleOnPanel()
    {
        ZDPropertyWidget panel;
        // The panel holds TOGGLE, AAAMOD and AAALST but not AAAOFF, so only TOGGLE=1 decides the
        // rule.
        panel.setProperty(describe(
            "<Item Id=\"TOGGLE\" ControlType=\"ToggleButton\" StringList=\"0:Off|1:On\" Value=\"0\"/>"
            "<Item Id=\"AAAMOD\" ControlType=\"SpinBox\" Limit=\"0-9\" Value=\"1\"/>"
            "<Item Id=\"AAALST\" ControlType=\"LineEdit\" Value=\"Off\"/>"));
        panel.show();
        QSignalSpy changed(&panel, &ZDPropertyWidget::valueChanged);
        // The ToggleButton may be a child of the control's widget or the widget itself, so both
        // are tried.
        auto *toggle = panel.control("TOGGLE")->widget()->findChild<ToggleButton *>();
        if (!toggle)
            toggle = qobject_cast<ToggleButton *>(panel.control("TOGGLE")->widget());
        QVERIFY(toggle);

        QTest::mouseClick(toggle, Qt::LeftButton); // 0 -> 1: the rule holds
        QCoreApplication::processEvents();
        QCOMPARE(panel.value("TOGGLE").toString(), QStringLiteral("1"));
        QCOMPARE(panel.value("AAAMOD").toString(), QStringLiteral("4"));
        QCOMPARE(panel.value("AAALST").toString(), QStringLiteral("On"));
        QVERIFY(changed.count() >= 3); // the actions report like user changes

        // AAAMOD is moved away from the rule's 4 so the next click can show that a failed
        // condition changes nothing.
        panel.setValue("AAAMOD", QStringLiteral("2"), true);
        QTest::mouseClick(toggle, Qt::LeftButton); // 1 -> 0: the condition fails
        QCoreApplication::processEvents();
        QCOMPARE(panel.value("TOGGLE").toString(), QStringLiteral("0"));
        QCOMPARE(panel.value("AAAMOD").toString(), QStringLiteral("2"));
    }

private:
    // This temporary program folder holds kRules for the whole run and is removed with the test
    // object.
    QTemporaryDir m_dir;
};

QTEST_MAIN(TestDeviceLayout)
#include "tst_device_layout.moc"
