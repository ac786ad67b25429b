// The date, custom number and hex text controls on a property page (offscreen): values in and
// out, the date bounds' crossed names, the presets and the custom number, hex per part (Python
// as the oracle), the length limit and the paste filter.
#include "TestSupport.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/fields/ZDFieldControls.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/SpinSlider.h"

#include <QClipboard>
#include <QDomDocument>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

// One page with the given items, shown with the stored values.
struct FieldPage
{
    // The page under test, held by value so that its controls are destroyed when the FieldPage
    // leaves the test's scope.
    ZDPropertyWidget panel;
    // Every item is wrapped in page P1 and group G1, which is where stored() puts its values, so a
    // stored value reaches the matching item.
    explicit FieldPage(const QString &items, const ZDParamTree &values = {})
    {
        QDomDocument doc;
        // The items string goes into the XML unescaped, so it must be well-formed item markup; its
        // attributes reach the controls exactly as written, letter case included.
        doc.setContent(QStringLiteral("<Root><Pages><Page Id=\"P1\" DisplayName=\"Fields\"><Group Id=\"G1\" "
                                      "DisplayName=\"Values\">%1</Group></Page></Pages></Root>")
                           .arg(items));
        // Values are applied together with the layout, so a stored value is in the control from
        // the start, as dateStartsAtStoredValue checks.
        panel.setProperty(parsePropertyInfo(doc, {}), values);
        panel.resize(600, 400);
        // The page is shown so that focus and simulated key presses reach the edits, and so that
        // buttonOf-style visibility and isHidden checks mean something.
        panel.show();
    }
    // qobject_cast yields null both when the id is unknown and when the control is of another
    // class, so a test's QVERIFY on the result catches either case.
    template <typename T>
    T *control(const QString &id) const { return qobject_cast<T *>(panel.control(id)); }
};

// Builds a tree holding one value at P1/G1/id, matching FieldPage's layout; the other two
// ZDParamValue fields are left empty.
ZDParamTree stored(const QString &id, const QString &value)
{
    ZDParamTree tree;
    tree[QStringLiteral("P1")][QStringLiteral("G1")].insert(id, ZDParamValue{value, QString(), QString()});
    return tree;
}

// Python acts as an independent oracle. It encodes the text as UTF-8, splits the bytes at '|',
// writes each part as hex and joins the parts with '|'. For example, "AB|D" gives 41 42 and 44, so
// "4142|44"; "|" gives two empty parts, so "|".
QString pythonHex(const QString &text)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import sys; t = sys.argv[1].encode('utf-8', 'surrogatepass');"
                            "sys.stdout.write(b'|'.join(x.hex().encode() for x in t.split(b'|')).decode())"),
             text});
    // The wait is bounded, so a missing or stuck interpreter gives empty output and a failed
    // comparison instead of a hang.
    p.waitForFinished(zdtest::kHangBoundMs);
    return QString::fromLatin1(p.readAllStandardOutput());
}

// Renders each combo item as "text=data" so that the whole list can be checked in one QCOMPARE.
QStringList comboData(ComboBoxEx *combo)
{
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString();
    return out;
}

// "Label=data" rows with each label as the program's key lookup shows it.
QStringList shown(const QStringList &rows)
{
    QStringList out;
    for (const QString &row : rows) {
        // The row is split at the first '=' so that the data part survives unchanged; "Custom=-1"
        // becomes the translated custom label followed by "=-1".
        const int eq = row.indexOf(QLatin1Char('='));
        const QString label = row.left(eq);
        // Only the custom item's label comes from a resource id; preset labels go through
        // translateKey, just as the control shows them.
        out << (label == QLatin1String("Custom") ? translateText(QStringLiteral("#IDS_Custom")) : translateKey(label))
                   + row.mid(eq);
    }
    return out;
}

} // namespace

// Each test builds its own FieldPage, so no control state carries over from one test to the next.
class TestSettingControlsFields : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void registered_data();
    void registered();
    void dateValues_data();
    void dateValues();
    void dateStartsAtStoredValue();
    void dateBounds();
    void dateWheel();
    void customBuild_data();
    void customBuild();
    void customChoose();
    void customWithoutLimit();
    void hexValues_data();
    void hexValues();
    void hexPutIn();
    void hexMaxLength();
    void hexPaste();
};

void TestSettingControlsFields::initTestCase()
{
    // English is loaded so that translated labels and keys compare the same way in every run.
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
}

void TestSettingControlsFields::registered_data()
{
    // Pairs each ControlType key with the class the factory must build for it.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("className");
    QTest::newRow("DATE") << "DATE" << "ZDDate";
    QTest::newRow("COMBOBOXCUSTOM") << "COMBOBOXCUSTOM" << "ZDCustomSpinBox";
    QTest::newRow("EDITTOHEX") << "EDITTOHEX" << "ZDEditToHex";
    QTest::newRow("JS") << "JS" << "ZDJavaScript";
    QTest::newRow("LUASCRIPT") << "LUASCRIPT" << "ZDLuaControl";
    QTest::newRow("CmdEdit") << "CmdEdit" << "ZDCmdEdit";
}

void TestSettingControlsFields::registered()
{
    QFETCH(QString, key);
    QFETCH(QString, className);
    // The factory is called with no parent, and unique_ptr deletes the control when the test ends.
    std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(key, nullptr));
    QVERIFY(control);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), className);
    // None of these keys declares a value type in the factory.
    QVERIFY(ZDControlsMnt::instance()->valueType(key).isEmpty());
}

void TestSettingControlsFields::dateValues_data()
{
    // Values are stored as yyyyMMdd. Input in another form, or naming a day that does not exist
    // (2023 has no 29 February), leaves the previous value 20230115 in place.
    QTest::addColumn<QString>("put");
    QTest::addColumn<QString>("value");
    QTest::newRow("leap day") << "20240229" << "20240229";
    QTest::newRow("with dashes: unchanged") << "2024-02-29" << "20230115";
    QTest::newRow("no such day: unchanged") << "20230229" << "20230115";
    QTest::newRow("empty: unchanged") << "" << "20230115";
}

void TestSettingControlsFields::dateValues()
{
    QFETCH(QString, put);
    QFETCH(QString, value);
    FieldPage page(QStringLiteral("<Item Id=\"D\" DisplayName=\"Date\" ControlType=\"DATE\"/>"));
    auto *date = page.control<ZDDate>(QStringLiteral("D"));
    QVERIFY(date);
    // A known value is set first, so that ignored input reads as 20230115 rather than as today's
    // date.
    date->setWidgetValue(QStringLiteral("20230115"));
    date->setWidgetValue(put);
    QCOMPARE(date->value().toString(), value);
    // The edit shows dashes even though the value has none.
    QCOMPARE(date->edit()->displayFormat(), QStringLiteral("yyyy-MM-dd"));
}

// A stored date shows from the start; without one the control starts at today.
void TestSettingControlsFields::dateStartsAtStoredValue()
{
    FieldPage page(QStringLiteral("<Item Id=\"D\" DisplayName=\"Date\" ControlType=\"DATE\"/>"),
                   stored(QStringLiteral("D"), QStringLiteral("20240229")));
    QCOMPARE(page.control<ZDDate>(QStringLiteral("D"))->value().toString(), QStringLiteral("20240229"));
    FieldPage plain(QStringLiteral("<Item Id=\"D\" DisplayName=\"Date\" ControlType=\"DATE\"/>"));
    QCOMPARE(plain.control<ZDDate>(QStringLiteral("D"))->value().toString(),
             QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
}

// "Maximum" bounds the earliest date, "Minimum" the latest, in any letter case.
void TestSettingControlsFields::dateBounds()
{
    FieldPage page(QStringLiteral("<Item Id=\"D\" DisplayName=\"Date\" ControlType=\"DATE\"/>"));
    auto *date = page.control<ZDDate>(QStringLiteral("D"));
    date->setWidgetValue(QStringLiteral("20240615"));
    // "maximum" sets the earliest date the edit allows; the attribute name is matched without
    // regard to case.
    date->setAttribute(QStringLiteral("maximum"), QStringLiteral("20240101"));
    QCOMPARE(date->edit()->minimumDate(), QDate(2024, 1, 1));
    date->setAttribute(QStringLiteral("MINIMUM"), QStringLiteral("20241231"));
    QCOMPARE(date->edit()->maximumDate(), QDate(2024, 12, 31));
    // A bound written with dashes is ignored, and an unknown attribute changes nothing, so the
    // minimum stays 2024-01-01.
    date->setAttribute(QStringLiteral("Maximum"), QStringLiteral("2024-03-01"));
    date->setAttribute(QStringLiteral("Other"), QStringLiteral("20240301"));
    QCOMPARE(date->edit()->minimumDate(), QDate(2024, 1, 1));
    // 20230101 lies below the minimum, so the edit clamps it and the value becomes 20240101.
    date->setWidgetValue(QStringLiteral("20230101"));
    QCOMPARE(date->value().toString(), QStringLiteral("20240101"));
}

void TestSettingControlsFields::dateWheel()
{
    FieldPage page(QStringLiteral("<Item Id=\"D\" DisplayName=\"Date\" ControlType=\"DATE\"/>"));
    auto *date = page.control<ZDDate>(QStringLiteral("D"));
    date->setWidgetValue(QStringLiteral("20240229"));
    // Flushes the posted report of the set above, so the spy starts counting from zero.
    QCoreApplication::sendPostedEvents(); // that change's report
    QSignalSpy changed(&page.panel, &ZDPropertyWidget::valueChanged);
    const QPoint centre = date->edit()->rect().center();
    // One wheel notch (120) over the edit's centre; the unchanged value below shows that the wheel
    // is ignored.
    QWheelEvent wheel(centre, date->edit()->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(date->edit(), &wheel);
    QCOMPARE(date->value().toString(), QStringLiteral("20240229"));
    // A real change is posted to the page.
    date->edit()->setDate(QDate(2024, 3, 1));
    // QTRY is needed because the report is posted rather than sent at once.
    QTRY_COMPARE(changed.count(), 1);
}

void TestSettingControlsFields::customBuild_data()
{
    // Limit holds ranges before '_' and value:label presets after it. A single range adds the
    // Custom=-1 item and a spin box with that range.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("storedValue");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<bool>("spinShown");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("spinValue");
    QTest::addColumn<bool>("readOnly");
    const QString custom = QStringLiteral("Custom=-1");
    QTest::newRow("range and presets, a preset")
        << "Limit=\"1-100_5:Five|10:Ten\"" << "10" << QStringList{"Five=5", "Ten=10", custom} << true << 1 << 100 << 1
        << "10" << true;
    // 42 matches no preset, so the custom item (index 2) is chosen and the number is editable.
    QTest::newRow("range and presets, another number: custom")
        << "Limit=\"1-100_5:Five|10:Ten\"" << "42" << QStringList{"Five=5", "Ten=10", custom} << true << 1 << 100 << 2
        << "42" << false;
    // Without a range the spin box is hidden and runs from 0 to the largest preset, 20.
    QTest::newRow("presets only") << "Limit=\"5:Five|20:Twenty\"" << "5" << QStringList{"Five=5", "Twenty=20"} << false
                                  << 0 << 20 << 0 << "5" << true;
    // With two ranges there is no custom item, and the spin runs from 0 to the largest preset, 7.
    QTest::newRow("two ranges: no custom item")
        << "Limit=\"1-10|20-30_5:Five|7:Seven\"" << "7" << QStringList{"Five=5", "Seven=7"} << false << 0 << 7 << 1
        << "7" << true;
    // Label:number works as well as number:label; the numeric side becomes the item data.
    QTest::newRow("number as the shown text") << "Limit=\"Low:1|High:9\"" << "9" << QStringList{"Low=1", "High=9"}
                                              << false << 0 << 9 << 1 << "9" << true;
    // Minimum, MAXIMUM and step are ignored in favour of the range in Limit, 2 to 50.
    QTest::newRow("attributes before the range") << "Limit=\"2-50_5:Five\" Minimum=\"0\" MAXIMUM=\"9\" step=\"5\""
                                                 << "5" << QStringList{"Five=5", custom} << true << 2 << 50 << 0 << "5"
                                                 << true;
}

void TestSettingControlsFields::customBuild()
{
    QFETCH(QString, attributes);
    QFETCH(QString, storedValue);
    QFETCH(QStringList, items);
    QFETCH(bool, spinShown);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, current);
    QFETCH(QString, spinValue);
    QFETCH(bool, readOnly);
    FieldPage page(QStringLiteral("<Item Id=\"C\" DisplayName=\"Number\" ControlType=\"COMBOBOXCUSTOM\" %1/>").arg(attributes),
                   stored(QStringLiteral("C"), storedValue));
    auto *c = page.control<ZDCustomSpinBox>(QStringLiteral("C"));
    QVERIFY(c);
    // Expected labels go through shown() because the combo displays translated keys.
    QCOMPARE(comboData(c->combo()), shown(items));
    // isHidden checks an explicit hide and so does not depend on the parent being visible.
    QCOMPARE(!c->spin()->isHidden(), spinShown);
    QCOMPARE(c->spin()->minimum(), minimum);
    QCOMPARE(c->spin()->maximum(), maximum);
    QCOMPARE(c->combo()->currentIndex(), current);
    QCOMPARE(c->value().toString(), spinValue);
    QCOMPARE(c->spin()->isReadOnly(), readOnly);
}

// A preset makes the number read-only; the custom item lets it be typed, and that number is
// what is saved; every step reports at once.
void TestSettingControlsFields::customChoose()
{
    FieldPage page(QStringLiteral("<Item Id=\"C\" DisplayName=\"Number\" ControlType=\"COMBOBOXCUSTOM\" "
                                  "Limit=\"1-100_5:Five|10:Ten\"/>"),
                   stored(QStringLiteral("C"), QStringLiteral("5")));
    auto *c = page.control<ZDCustomSpinBox>(QStringLiteral("C"));
    QSignalSpy changed(&page.panel, &ZDPropertyWidget::valueChanged);
    // The preset "Ten" puts 10 in the spin box and locks it; the value saved is the preset's
    // translated label, not the number.
    c->combo()->setCurrentIndex(1);
    QCOMPARE(c->spin()->value(), 10);
    QVERIFY(c->spin()->isReadOnly());
    QCOMPARE(c->saveValue().toString(), translateKey(QStringLiteral("Ten")));
    QCOMPARE(changed.count(), 1);
    c->combo()->setCurrentIndex(2);
    QVERIFY(!c->spin()->isReadOnly());
    c->spin()->setFocus();
    // Ctrl+A selects the spin text so that the typed digits replace it.
    QTest::keyClick(c->spin(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c->spin(), QStringLiteral("77"));
    QCOMPARE(c->spin()->value(), 77);
    QCOMPARE(c->saveValue().toString(), QStringLiteral("77"));
    QCOMPARE(c->value().toString(), QStringLiteral("77"));
    // At least three reports: the preset change, the switch to custom and the typed digits, which
    // may each report.
    QVERIFY(changed.count() >= 3);
    // Typed above the range: the maximum.
    QTest::keyClick(c->spin(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(c->spin(), QStringLiteral("500"));
    // 500 is above the range, so the spin box clamps it to 100.
    QCOMPARE(c->spin()->value(), 100);
    // A stored value matching a preset while the custom item is chosen keeps the custom item.
    c->setWidgetValue(QStringLiteral("5"));
    QCOMPARE(c->combo()->currentIndex(), 2);
    QCOMPARE(c->spin()->value(), 5);
}

void TestSettingControlsFields::customWithoutLimit()
{
    FieldPage page(QStringLiteral("<Item Id=\"C\" DisplayName=\"Number\" ControlType=\"COMBOBOXCUSTOM\"/>"));
    ZDControlBase *c = page.panel.control(QStringLiteral("C"));
    // Without Limit the control is either not built at all or has no widget.
    QVERIFY(!c || !c->widget());
}

void TestSettingControlsFields::hexValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("hex");
    QTest::newRow("AB|D") << "AB|D" << "4142|44";
    QTest::newRow("lone separator") << "|" << "|";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("e acute") << QStringLiteral("\u00e9") << "c3a9";
    // A null hex means the expected value comes from Python alone; the "empty" row uses "", which
    // is not null, so it is checked against Python too.
    QTest::newRow("mixed") << QStringLiteral("\u4e2d||x\u00ff|") << QString();
}

void TestSettingControlsFields::hexValues()
{
    QFETCH(QString, text);
    QFETCH(QString, hex);
    const QString expected = hex.isNull() ? pythonHex(text) : hex;
    // Literal expectations are also checked against Python, so the oracle itself is verified.
    if (!hex.isNull())
        QCOMPARE(pythonHex(text), hex);
    FieldPage page(QStringLiteral("<Item Id=\"H\" DisplayName=\"Hex\" ControlType=\"EDITTOHEX\"/>"));
    auto *h = page.control<ZDEditToHex>(QStringLiteral("H"));
    QVERIFY(h);
    h->edit()->setText(text);
    QCOMPARE(h->value().toString(), expected);
    // hexToText must restore the original text, so the conversion is lossless both ways.
    QCOMPARE(ZDEditToHex::hexToText(expected), text);
}

void TestSettingControlsFields::hexPutIn()
{
    FieldPage page(QStringLiteral("<Item Id=\"H\" DisplayName=\"Hex\" ControlType=\"EDITTOHEX\"/>"),
                   stored(QStringLiteral("H"), QStringLiteral("4142|44")));
    auto *h = page.control<ZDEditToHex>(QStringLiteral("H"));
    QCOMPARE(h->edit()->text(), QStringLiteral("AB|D"));
    // Characters that are not hex digits are skipped.
    h->setWidgetValue(QStringLiteral("41 4x2|"));
    QCOMPARE(h->edit()->text(), QStringLiteral("AB|"));
    // 64 is the default length limit when the item gives no maxlength.
    QCOMPARE(h->edit()->maxLength(), 64);
    QVERIFY(!h->edit()->testAttribute(Qt::WA_InputMethodEnabled));
    QCOMPARE(h->edit()->contextMenuPolicy(), Qt::NoContextMenu);
}

void TestSettingControlsFields::hexMaxLength()
{
    // The lowercase maxlength attribute caps the edit at 8 characters.
    FieldPage page(QStringLiteral("<Item Id=\"H\" DisplayName=\"Hex\" ControlType=\"EDITTOHEX\" maxlength=\"8\"/>"));
    auto *h = page.control<ZDEditToHex>(QStringLiteral("H"));
    QSignalSpy changed(&page.panel, &ZDPropertyWidget::valueChanged);
    h->edit()->setFocus();
    QTest::keyClicks(h->edit(), QStringLiteral("0123456789"));
    QCOMPARE(h->edit()->text(), QStringLiteral("01234567"));
    // Typing alone sends no report; only Return commits, and that report is posted, hence the
    // QTRY.
    QCOMPARE(changed.count(), 0);
    QTest::keyClick(h->edit(), Qt::Key_Return);
    QTRY_COMPARE(changed.count(), 1);
}

void TestSettingControlsFields::hexPaste()
{
    FieldPage page(QStringLiteral("<Item Id=\"H\" DisplayName=\"Hex\" ControlType=\"EDITTOHEX\"/>"));
    auto *h = page.control<ZDEditToHex>(QStringLiteral("H"));
    h->edit()->setFocus();
    // The first clipboard text is refused entirely and leaves the edit empty, while the second,
    // "café", goes in whole.
    QApplication::clipboard()->setText(QStringLiteral("\u65e5\u672c"));
    QTest::keyClick(h->edit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(h->edit()->text(), QString());
    QApplication::clipboard()->setText(QStringLiteral("caf\u00e9"));
    QTest::keyClick(h->edit(), Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(h->edit()->text(), QStringLiteral("caf\u00e9"));
}

// Because widgets are used, QTEST_MAIN creates a QApplication, which the pages and clipboard
// require.
QTEST_MAIN(TestSettingControlsFields)
#include "tst_settingcontrols_fields.moc"
