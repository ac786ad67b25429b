// The code-quality grading controls: the standard sub-panels from description files, the
// verification project control, and the grading control on a page against the simulated
// scanner, whose values Python builds and whose received value Python reads back.
#include "GradingOcrFixtures.h"
#include "MainTestEnv.h"
#include "SettingControlsEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "settingcontrols/grading/ZDCQDTPS.h"
#include "settingcontrols/grading/ZDCQDTPSSettingWidget.h"
#include "settingcontrols/grading/ZDInccqpControlBase.h"
#include "widgets/ComboBoxEx.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

// The one item every device test opens: a grading control with id CQDTPS whose display name is
// hidden, so the page shows only the control's own area.
const QString kGradingItem =
    QStringLiteral("<Item Id=\"CQDTPS\" DisplayName=\"Grading\" ControlType=\"CQDTPS\" HideDisplayName=\"1\"/>");

// Runs the "cq" grading fixture with the given name and returns its text as Latin-1 bytes; callers
// treat the result as hex text, either by decoding it with QByteArray::fromHex or by prefixing it
// with "hex:" for gradingtest::decoded.
QByteArray cqHex(const char *name)
{
    return gradingtest::runFixtures({QStringLiteral("cq"), QString::fromLatin1(name)}).toLatin1();
}

// Builds the simulated-scanner setup that gives CQDTPS its current value, range and default, each
// taken from the fixture of that name. The range defaults to the "range" fixture, so only
// gradingRangeFilters picks another one. All three fixtures run here, once, and the lambda
// captures the bytes by value, so it can run later without calling the fixture runner again.
std::function<void(devtest::SimScanner &)> gradingDevice(const char *current, const char *range = "range")
{
    const QByteArray c = cqHex(current);
    const QByteArray r = cqHex(range);
    const QByteArray d = cqHex("default");
    return [=](devtest::SimScanner &s) { s.set(QStringLiteral("CQDTPS"), c, r, d); };
}

// Hex-encodes literal JSON before parsing because parseGradingValue is given hex text here, the
// same form the device values take. Its result is not checked, so JSON that does not parse yields
// whatever the tree holds afterwards.
GradingValueTree treeOf(const QByteArray &json)
{
    GradingValueTree tree;
    parseGradingValue(QString::fromLatin1(json.toHex()), tree);
    return tree;
}

// A standard description of three one-group pages; "b" is in no default value, "f" is fixed.
const char kStandardXml[] = R"(<Root><Pages>
<Page Id="S_a" DisplayName="A"><Group Id="GA" DisplayName="A">
  <Item Id="S_a" DisplayName="a" ControlType="SpinBox" ReturnType="int" ref="%1"/>
  <Item Id="S_b" DisplayName="b" ControlType="SpinBox" ReturnType="int"/>
  <Item Id="S_f" DisplayName="f" ControlType="SpinBox" ReturnType="int" Fixed="1"/>
</Group></Page>
<Page Id="S_c" DisplayName="C"><Group Id="GC" DisplayName="C" Fixed="1">
  <Item Id="S_c" DisplayName="c" ControlType="SpinBox" ReturnType="int"/>
  <Item Id="S_g" DisplayName="g" ControlType="SpinBox" ReturnType="int"/>
</Group></Page>
<Page Id="S_d" DisplayName="D"><Group Id="GD" DisplayName="D">
  <Item Id="S_d" DisplayName="d" ControlType="SpinBox" ReturnType="int"/>
  <Item Id="S_p" DisplayName="p" ControlType="Panel"/>
</Group></Page>
<Page Id="S_x" DisplayName="X"><Group Id="GX" DisplayName="X">
  <Item Id="S_x" DisplayName="x" ControlType="SpinBox" ReturnType="int"/>
</Group></Page>
</Pages></Root>)";

// Finds a QSpinBox among the descendants of the control's widget; gives null when the control or
// its widget is null.
QSpinBox *spinOf(ZDControlBase *control)
{
    return control && control->widget() ? control->widget()->findChild<QSpinBox *>() : nullptr;
}
// Checks the control's widget itself first, because findChild searches only descendants and would
// miss a widget that is itself the spin box; otherwise falls back to spinOf.
QSpinBox *spinOfWidget(ZDControlBase *control)
{
    if (!control)
        return nullptr;
    if (auto *box = qobject_cast<QSpinBox *>(control->widget()))
        return box;
    return spinOf(control);
}

} // namespace

// Each slot runs between init and cleanup of the shared page fixture, and cleanupTestCase finishes
// that fixture once after the last slot.
class TestSettingControlsGrading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();
    void registered();
    void standardPages_data();
    void standardPages();
    void standardMissingFile();
    void projects_data();
    void projects();
    void gradingOnDevice();
    void gradingEditReachesDevice();
    void gradingChangedAndRestore();
    void gradingShownNotWritten();
    void gradingRangeFilters();

private:
    // The editing page the device tests open with m_fx.open; it holds one opened page at a time,
    // which is why gradingRangeFilters cleans it up before opening a second device.
    settingtest::PageFixture m_fx;
};

void TestSettingControlsGrading::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
}

void TestSettingControlsGrading::init()
{
    m_fx.init();
}

void TestSettingControlsGrading::cleanup()
{
    m_fx.cleanup();
}

void TestSettingControlsGrading::cleanupTestCase()
{
    m_fx.finish();
}

void TestSettingControlsGrading::registered()
{
    // Both control types must come from the control factory and report an empty value type.
    for (const char *key : {"CQDTPS", "ZDBQ"}) {
        std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(QString::fromLatin1(key), nullptr));
        QVERIFY2(control, key);
        QVERIFY(ZDControlsMnt::instance()->valueType(QString::fromLatin1(key)).isEmpty());
    }
    // Without an edited device the grading control is an empty area whose value stays empty.
    _tagZDPropertyItem item;
    item.id = QStringLiteral("CQDTPS");
    item.controlType = QStringLiteral("CQDTPS");
    QWidget parent;
    ZDCQDTPS control;
    // init succeeds even with no edited device: the grading widget then has no property page, and
    // a value put in is not kept.
    QVERIFY(control.init(&item, &parent));
    QVERIFY(!control.gradingWidget()->propertyWidget());
    control.setWidgetValue(QString::fromLatin1(cqHex("current")));
    QCOMPARE(control.value().toString(), QString());
}

// Pages shown only for parameters the current value holds, items kept only when every value has
// them (or they are fixed or panels), two pages to a row, and "ref" links of two and four parts.
void TestSettingControlsGrading::standardPages_data()
{
    QTest::addColumn<QString>("ref");
    QTest::addColumn<int>("cMaximum"); // after a is set to 7
    QTest::addColumn<int>("dMaximum");
    // With "Maximum:S_c", setting a to 7 caps only c at 7 while d keeps 99 from its range 0-99.
    // Four parts link both c and d, and three parts or an unknown target change neither.
    QTest::newRow("two parts") << "Maximum:S_c" << 7 << 99;
    QTest::newRow("four parts") << "Maximum:S_c:Maximum:S_d" << 7 << 7;
    QTest::newRow("three parts link nothing") << "Maximum:S_c:Maximum" << 99 << 99;
    QTest::newRow("unknown target") << "Maximum:S_zz" << 99 << 99;
}

void TestSettingControlsGrading::standardPages()
{
    QFETCH(QString, ref);
    QFETCH(int, cMaximum);
    QFETCH(int, dMaximum);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("S.xml"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The ref of this row fills the %1 in item S_a's ref attribute before the description is
    // written to the temporary file.
    out.write(QString::fromLatin1(kStandardXml).arg(ref).toUtf8());
    out.close();
    // Worked case: b is missing from the defaults, so it is dropped; f has no value at all but is
    // fixed; g is in all three values; x is absent from current, so page S_x is not shown. That
    // leaves the six ids checked below.
    const GradingValueTree current = treeOf(R"({"S":{"a":1,"b":2,"c":3,"d":4,"g":5}})");
    const GradingValueTree defaults = treeOf(R"({"S":{"a":0,"c":0,"d":0,"g":0}})");
    const GradingValueTree range = treeOf(R"({"S":{"a":"0-99","b":"0-99","c":"0-99","d":"0-99","g":"0-99"}})");

    QWidget host; // a shown child widget takes a new size at once
    ZDCQDTPSSettingWidget panel;
    panel.setParent(&host);
    // The standard name passed here, "S", becomes the panel's object name and selects the "S"
    // branch of each value tree.
    QVERIFY(panel.loadFile(file, QStringLiteral("S"), current, defaults, range));
    QCOMPARE(panel.objectName(), QStringLiteral("S"));
    QCOMPARE(panel.listWidget()->count(), 3); // S_x is not in the current value
    // The list's height is fixed, with minimum equal to maximum. Going from two rows of pages to
    // three, when the width drops to 400, adds 248 pixels: 506 becomes 754.
    QCOMPARE(panel.listWidget()->minimumHeight(), 506);
    // Two pages to a row, three rows of one on a panel narrower than two pages.
    host.resize(800, 900);
    host.show();
    panel.resize(640, 600);
    QCOMPARE(panel.listWidget()->minimumHeight(), 506);
    QCOMPARE(panel.listWidget()->maximumHeight(), 506);
    panel.resize(400, 800);
    QCOMPARE(panel.listWidget()->minimumHeight(), 754);
    QCOMPARE(panel.listWidget()->maximumHeight(), 754);
    QVERIFY(!panel.listWidget()->isHidden());
    const QStringList ids = panel.controlMap().keys();
    QCOMPARE(ids, (QStringList{"S_a", "S_c", "S_d", "S_f", "S_g", "S_p"}));
    const _tagZDPropertyItem *a = panel.control(QStringLiteral("S_a"))->item();
    // The tooltip joins the id, the range text and the default text with two spaces; for a this is
    // range 0-99 and default 0.
    QCOMPARE(a->toolTip, QStringLiteral("S_a  %1:0-99  %2:0").arg(translateText("#IDS_Range"), translateText("#IDS_DefaultValue")));
    // The item's value is a's current value, 1, held as text.
    QCOMPARE(a->value.toString(), QStringLiteral("1"));

    QSignalSpy changed(&panel, &ZDCQDTPSSettingWidget::valueChanged);
    QSpinBox *c = spinOfWidget(panel.control(QStringLiteral("S_c")));
    QSpinBox *d = spinOfWidget(panel.control(QStringLiteral("S_d")));
    QVERIFY(c && d);
    // One edit gives exactly one valueChanged carrying the edited id, and the edit also applies
    // S_a's ref link to the spin boxes it names.
    spinOfWidget(panel.control(QStringLiteral("S_a")))->setValue(7);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().first().toString(), QStringLiteral("S_a"));
    QCOMPARE(c->maximum(), cMaximum);
    QCOMPARE(d->maximum(), dMaximum);
}

void TestSettingControlsGrading::standardMissingFile()
{
    ZDCQDTPSSettingWidget panel;
    const GradingValueTree tree = treeOf(R"({"S":{"a":1}})");
    // A missing file still loads successfully, but the page list is hidden and no controls are
    // built. A change report for an id the panel lacks then emits nothing.
    QVERIFY(panel.loadFile(QStringLiteral("/nonexistent/S.xml"), QStringLiteral("S"), tree, tree, tree));
    QVERIFY(panel.listWidget()->isHidden());
    QVERIFY(panel.controlMap().isEmpty());
    QSignalSpy changed(&panel, &ZDCQDTPSSettingWidget::valueChanged);
    panel.OnPropertyValueChanged(QStringLiteral("S_a"));
    QCOMPARE(changed.count(), 0);
    // The shipped descriptions are found by standard name.
    ZDCQDTPSSettingWidget shipped;
    // The shipped descriptions take the fixture values hex-decoded back to JSON, because treeOf
    // hex-encodes its input again.
    QVERIFY(shipped.load(QStringLiteral("ISO15416"), treeOf(QByteArray::fromHex(cqHex("current"))),
                         treeOf(QByteArray::fromHex(cqHex("default"))), treeOf(QByteArray::fromHex(cqHex("range")))));
    QCOMPARE(shipped.listWidget()->count(), 2);
}

void TestSettingControlsGrading::projects_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QStringList>("rows"); // check box texts, in order
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("after"); // value after the set; then the first box is clicked
    QTest::addColumn<QString>("afterClick");

    const QStringList all{"ISO/IEC 15416", "ISO/IEC 15415", "ISO/IEC TR 29158(AIM DPM-1-2006)"};
    // The limit names projects 0 to 2, giving three rows. Setting "1N1E2T" keeps that text as the
    // value, while clicking the first box rewrites it as one "|"-separated part per project.
    QTest::newRow("three projects") << "0-2N0-1E0-4T" << all << "1N1E2T" << "1N1E2T" << "0N1E0T|1N1E2T|2N0E0T";
    QTest::newRow("empty parts") << "0-2N" << all << "0N1E4T||1N0E0T" << "0N1E4T||1N0E0T" << "0N0E4T|1N0E0T|2N0E0T";
    // "0|2N" names projects 0 and 2, so only two rows appear; the set value still comes back
    // unchanged, including its part for project 5.
    QTest::newRow("unknown threshold kept as it was") << "0|2N" << QStringList{all[0], all[2]} << "2N1E9T|5N1E1T"
                                                      << "2N1E9T|5N1E1T" << "0N1E0T|2N1E0T";
    // One row per project, in the order first named, however often the range names it.
    QTest::newRow("projects named again") << "1|0|1|0-2N" << QStringList{all[1], all[0], all[2]} << "0N1E4T"
                                          << "0N1E4T" << "1N1E0T|0N1E4T|2N0E0T";
    QString repeated = QStringLiteral("0");
    // Builds "0" followed by 65 535 more "|0" entries, 65 536 names in all, which must still
    // collapse to a single row.
    for (int i = 1; i < 65536; ++i) // the codec's expansion limit
        repeated += QStringLiteral("|0");
    QTest::newRow("one project named 65 536 times") << repeated + "N" << QStringList{all[0]} << "0N1E4T"
                                                    << "0N1E4T" << "0N0E4T";
    // Only projects 1 and 2 exist within 1-65535, so two rows are built, not one per number in the
    // range.
    QTest::newRow("range far beyond the projects") << "1-65535N" << QStringList{all[1], all[2]} << "2N1E1T"
                                                   << "2N1E1T" << "1N1E0T|2N1E1T";
    // A limit naming no project that exists, or no limit at all, makes init fail and leaves the
    // control without a widget.
    QTest::newRow("only project 3") << "3N" << QStringList{} << "" << "" << "";
    QTest::newRow("no range") << "" << QStringList{} << "" << "" << "";
}

void TestSettingControlsGrading::projects()
{
    QFETCH(QString, limit);
    QFETCH(QStringList, rows);
    QFETCH(QString, set);
    QFETCH(QString, after);
    QFETCH(QString, afterClick);
    QWidget parent;
    ZDPropertyWidget owner;
    _tagZDPropertyItem item;
    // The verification control is created directly, with id CQVRFY and control type ZDBQ, and
    // starts from the value "0N0E0T".
    item.id = QStringLiteral("CQVRFY");
    item.displayName = QStringLiteral("Verification");
    item.controlType = QStringLiteral("ZDBQ");
    item.limit = limit;
    item.value = QStringLiteral("0N0E0T");
    // The owner widget is the one whose valueChanged is spied on, to show that putting a value in
    // reports nothing.
    ZDInccqpControlBase control(&owner);
    const bool built = control.init(&item, &parent);
    // init returns true only when at least one project row was built.
    QCOMPARE(built, !rows.isEmpty());
    if (!built) {
        QVERIFY(!control.widget());
        return;
    }
    QStringList texts;
    QList<QCheckBox *> boxes;
    // Rows start at 1 here; each later row holds a project's check box in column 0.
    for (int r = 1; r < control.grid()->rowCount(); ++r) {
        auto *box = qobject_cast<QCheckBox *>(control.grid()->itemAtPosition(r, 0)->widget());
        boxes << box;
        texts << box->text();
    }
    QCOMPARE(texts, rows);
    QCOMPARE(control.value().toString(), QStringLiteral("0N0E0T"));

    QSignalSpy reported(&owner, &ZDPropertyWidget::valueChanged);
    control.setWidgetValue(set);
    QCOMPARE(reported.count(), 0);
    QCOMPARE(control.value().toString(), after);
    // For the sets starting with "1N1E2T", project 1's box is checked and the list in grid row 2,
    // column 1 shows "C".
    if (set.startsWith(QLatin1String("1N1E2T"))) {
        QVERIFY(boxes[1]->isChecked());
        auto *list = qobject_cast<ComboBoxEx *>(control.grid()->itemAtPosition(2, 1)->widget());
        QCOMPARE(list->currentText(), QStringLiteral("C"));
    }
    // A click, unlike setWidgetValue, rewrites the value as given in afterClick.
    boxes[0]->click();
    QCOMPARE(control.value().toString(), afterClick);
}

// A nested integer (read as "2.0") in an "int" control shows 2 and the page's value equals the
// device's; the control offers each standard's panel from the shipped descriptions.
void TestSettingControlsGrading::gradingOnDevice()
{
    OpenScanner d;
    // Each device test uses its own page name, here CQ1, with the device holding the "current"
    // fixture.
    QVERIFY(m_fx.open(d, QStringLiteral("CQ1"), kGradingItem, gradingDevice("current")));
    auto *control = qobject_cast<ZDCQDTPS *>(m_fx.control(QStringLiteral("CQDTPS")));
    QVERIFY(control);
    CQDTPSPropertyWidget *page = control->gradingWidget()->propertyWidget();
    QVERIFY(page);
    const QMap<QString, ZDControlBase *> controls = page->gradingControls();
    // The nested integer comes from the device JSON as a float; the int control and its item both
    // show it as "2".
    QCOMPARE(controls.value("G_Aperture_Count")->value().toString(), QStringLiteral("2"));
    QCOMPARE(controls.value("ISO15415_Grade_Min")->value().toString(), QStringLiteral("2"));
    QCOMPARE(controls.value("G_Aperture_Count")->item()->value.toString(), QStringLiteral("2"));
    // Nothing shows as changed after the page is built, floats with a whole value included.
    for (ZDControlBase *c : controls)
        QVERIFY2(!c->isChanged() || c->controlType() == QLatin1String("Panel") || c->id() == QLatin1String("ISO15415_Calib_Label"),
                 qPrintable(c->id()));
    QCOMPARE(controls.value("ISO15416_ScanMax")->value().toString(), QStringLiteral("10"));
    QVERIFY(controls.contains("ISO29158_Angle_Deg"));
    QVERIFY(controls.contains("ISO15415_Calib_Label")); // fixed, though no value has it
    const QString value = control->value().toString();
    QVERIFY(!value.isEmpty());
    // The control's value must match the device's value both by isSameGradingValue and after
    // decoding to text, and the control must not count as changed.
    QVERIFY(isSameGradingValue(value, QString::fromLatin1(cqHex("current"))));
    QVERIFY(!control->isChanged());
    QCOMPARE(gradingtest::decoded("hex:" + value), gradingtest::decoded("hex:" + QString::fromLatin1(cqHex("current"))));
    gradingtest::lookGrab(m_fx.panel.get(), QStringLiteral("grading"), QSize(1300, 1300));

    // Custom list: only the part before "_" is shown as its range; an option shows its default's text.
    const _tagZDPropertyItem *mode = controls.value("G_Mode")->item();
    QVERIFY(mode->toolTip.contains(QStringLiteral("%1:0-3  ").arg(translateText("#IDS_Range"))));
    QVERIFY(!mode->toolTip.contains(QStringLiteral("0-3_x")));
    const _tagZDPropertyItem *enable = controls.value("G_Enable")->item();
    // An option's tooltip has no range part: only the id with the display name and the text of its
    // default.
    QCOMPARE(enable->toolTip, QStringLiteral("CQDTPS(%1)  %2:%3")
                                  .arg(enable->displayName, translateText("#IDS_DefaultValue"), QStringLiteral("Off")));
}

void TestSettingControlsGrading::gradingEditReachesDevice()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("CQ2"), kGradingItem, gradingDevice("current")));
    auto *control = qobject_cast<ZDCQDTPS *>(m_fx.control(QStringLiteral("CQDTPS")));
    QVERIFY(control && control->gradingWidget()->propertyWidget());
    const QMap<QString, ZDControlBase *> controls = control->gradingWidget()->propertyWidget()->gradingControls();
    QSignalSpy emitted(control->gradingWidget(), &CQDTPSWidget::valueChanged);
    QSignalSpy reported(m_fx.panel.get(), &ZDPropertyWidget::valueChanged);
    // One sub-control edit gives one emission from the grading widget and one report from the
    // page.
    controls.value("ISO15416_ScanMin")->setValue(QStringLiteral("4"));
    QCOMPARE(emitted.count(), 1);
    QCOMPARE(reported.count(), 1);
    // The write reaches the simulated device asynchronously, so the check retries until one
    // payload arrives.
    QTRY_COMPARE(d.payloads().size(), 1);
    const QByteArray payload = d.payloads().first();
    QVERIFY(payload.startsWith("#CQDTPS"));
    // The payload starts with "#CQDTPS", seven characters, so mid(7) is the hex value that is
    // decoded back to JSON.
    const QString sent = gradingtest::decoded("hex:" + QString::fromLatin1(payload.mid(7)));
    // The whole value is sent, including the unchanged Aperture block, not just the edited field.
    QVERIFY2(sent.contains(QStringLiteral(R"("Aperture":{"Count":2,"Size":5.5,"Unit":"mil"})")), qPrintable(sent));
    QVERIFY2(sent.contains(QStringLiteral(R"("ScanMax":10,"ScanMin":4)")), qPrintable(sent));
    // The "ref" link: the other scan count's minimum follows.
    auto *maxBox = spinOfWidget(controls.value("ISO15416_ScanMax"));
    QVERIFY(maxBox);
    // ScanMax's spin box minimum follows ScanMin's new value of 4 through the ref link.
    QCOMPARE(maxBox->minimum(), 4);

    // An edit and its undo: two emissions.
    controls.value("G_Enable")->setValue(QStringLiteral("0"));
    controls.value("G_Enable")->setValue(QStringLiteral("1"));
    // Setting G_Enable to 0 and then back to 1 adds two emissions, taking the count from 1 to 3.
    QCOMPARE(emitted.count(), 3);
    // Putting a value in emits nothing.
    control->setWidgetValue(QString::fromLatin1(cqHex("current_count7")));
    QCOMPARE(emitted.count(), 3);
    // The count7 fixture puts 7 into G_Aperture_Count without any emission.
    QCOMPARE(controls.value("G_Aperture_Count")->value().toString(), QStringLiteral("7"));
}

void TestSettingControlsGrading::gradingChangedAndRestore()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("CQ3"), kGradingItem, gradingDevice("current")));
    auto *control = qobject_cast<ZDCQDTPS *>(m_fx.control(QStringLiteral("CQDTPS")));
    QVERIFY(control && control->gradingWidget()->propertyWidget());
    const QString current = QString::fromLatin1(cqHex("current"));
    QCOMPARE(control->item()->value.toString(), current);
    // isChanged ignores letter case in the hex and the order of keys in the JSON, but a different
    // aperture count counts as a change.
    QVERIFY(!control->isChanged(current.toLower()));
    QVERIFY(!control->isChanged(QString::fromLatin1(cqHex("current_reordered"))));
    QVERIFY(control->isChanged(QString::fromLatin1(cqHex("current_count7"))));

    // Restoring applies the stored value to every sub-control and marks it stored.
    const QMap<QString, ZDControlBase *> controls = control->gradingWidget()->propertyWidget()->gradingControls();
    // Grade_Min is edited to 4 first, so the restore has a changed sub-control to undo.
    controls.value("ISO15415_Grade_Min")->setValue(QStringLiteral("4"));
    QVERIFY(controls.value("ISO15415_Grade_Min")->isChanged());
    control->setStoredValue(QString::fromLatin1(cqHex("current_count7")));
    control->restoreValue(true);
    QCOMPARE(controls.value("G_Aperture_Count")->value().toString(), QStringLiteral("7"));
    QCOMPARE(controls.value("G_Aperture_Count")->item()->value.toString(), QStringLiteral("7"));
    // Grade_Min goes back to 2 because the restore applies the whole stored value, not just the
    // fields that differ.
    QCOMPARE(controls.value("ISO15415_Grade_Min")->value().toString(), QStringLiteral("2"));
    for (ZDControlBase *c : controls)
        QVERIFY2(!c->isChanged() || c->controlType() == QLatin1String("Panel") || c->id() == QLatin1String("ISO15415_Calib_Label"),
                 qPrintable(c->id()));
    QVERIFY(!control->isChanged());

    // A value that does not parse changes nothing.
    const QString before = control->value().toString();
    control->setWidgetValue(QStringLiteral("7B22"));
    QCOMPARE(control->value().toString(), before);
}

// A value map the command model applies unsilenced (a copy, an import) and a restore both put
// every field in, which the sub-panels report as changes: the control reports each value once, as
// shown, and nothing is written to the device.
void TestSettingControlsGrading::gradingShownNotWritten()
{
    OpenScanner d;
    QVERIFY(m_fx.open(d, QStringLiteral("CQ6"), kGradingItem, gradingDevice("current")));
    auto *control = qobject_cast<ZDCQDTPS *>(m_fx.control(QStringLiteral("CQDTPS")));
    QVERIFY(control && control->gradingWidget()->propertyWidget());
    ZDControlBase *count = control->gradingWidget()->propertyWidget()->gradingControls().value("G_Aperture_Count");
    QVERIFY(count);
    // For each page report, records whether it came from CQDTPS while the control was showing a
    // value.
    QList<bool> reportsShown;
    connect(m_fx.panel.get(), &ZDPropertyWidget::valueChanged, control,
            [&](const QString &id) { reportsShown << (id == QLatin1String("CQDTPS") && control->isShowingValue()); });
    // The final argument false applies the value map unsilenced, as a copy or import would; the
    // grading control still reports it only once.
    emit d.model->cmdValueChanged({{QStringLiteral("CQDTPS"), QString::fromLatin1(cqHex("current_count7"))}}, false);
    QCOMPARE(reportsShown, QList<bool>{true});
    QCOMPARE(count->value().toString(), QStringLiteral("7"));
    // Restoring goes back to the device's count of 2, which is a second shown report.
    control->restoreValue(true);
    QCOMPARE(reportsShown, (QList<bool>{true, true}));
    QCOMPARE(count->value().toString(), QStringLiteral("2"));
    control->restoreValue(true); // nothing differs: no report
    QCOMPARE(reportsShown.size(), 2);
    QVERIFY(devtest::settleDevice(d.model));
    // After the device settles, it has received no writes at all, although the value was reported
    // twice.
    QCOMPARE(d.scanner.device()->receivedWrites(), (QMap<QString, QList<QByteArray>>()));
}

// Items the range lacks are not shown; a range that does not parse leaves only the panels.
void TestSettingControlsGrading::gradingRangeFilters()
{
    OpenScanner d;
    // The "range_nounit" fixture lacks the unit item, so G_Aperture_Unit is not built while
    // G_Aperture_Count still is.
    QVERIFY(m_fx.open(d, QStringLiteral("CQ4"), kGradingItem, gradingDevice("current", "range_nounit")));
    auto *control = qobject_cast<ZDCQDTPS *>(m_fx.control(QStringLiteral("CQDTPS")));
    QVERIFY(control && control->gradingWidget()->propertyWidget());
    const QMap<QString, ZDControlBase *> controls = control->gradingWidget()->propertyWidget()->gradingControls();
    QVERIFY(!controls.contains("G_Aperture_Unit"));
    QVERIFY(controls.contains("G_Aperture_Count"));
    // The fixture holds one opened page at a time, so the first device is cleaned up before the
    // second one opens.
    m_fx.cleanup();

    OpenScanner e;
    QVERIFY(m_fx.open(e, QStringLiteral("CQ5"), kGradingItem, [&](devtest::SimScanner &s) {
        // A range that is not hex JSON is given directly as bytes, with the current value and
        // default from the fixtures.
        s.set(QStringLiteral("CQDTPS"), cqHex("current"), "not hex json", cqHex("default"));
    }));
    auto *bare = qobject_cast<ZDCQDTPS *>(m_fx.control(QStringLiteral("CQDTPS")));
    QVERIFY(bare && bare->gradingWidget()->propertyWidget());
    QStringList kinds;
    for (ZDControlBase *c : bare->gradingWidget()->propertyWidget()->controlMap())
        kinds << c->controlType();
    kinds.removeDuplicates();
    // With no range parsed, every item control is dropped and only panel controls remain.
    QCOMPARE(kinds, QStringList{"Panel"});
}

QTEST_MAIN(TestSettingControlsGrading)
#include "tst_settingcontrols_grading.moc"
