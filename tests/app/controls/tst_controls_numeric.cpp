// The numeric and slider controls: ranges from attributes and limits, the odd/even rule, value
// text forms, the slider's multiple and remainder (a Multiple of 0, "x" or -1 must not trap),
// and the state slider's options.

#include "../widgets/WidgetTestEnv.h"
#include "TestControls.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDNumericControls.h"
#include "widgets/DoubleSlider.h"
#include "widgets/SpinSlider.h"
#include "widgets/StateSlider.h"

#include <QLabel>
#include <QtTest>
#include <limits>

using controlstest::Host;

class TestControlsNumeric : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void spinBoxRange_data();
    void spinBoxRange();
    void spinBoxTyping_data();
    void spinBoxTyping();
    void spinBoxAttribute();
    void doubleSpinBox_data();
    void doubleSpinBox();
    void slider();
    void sliderBadMultiple_data();
    void sliderBadMultiple();
    void doubleSlider();
    void spinSlider();
    void stateSlider_data();
    void stateSlider();
};

void TestControlsNumeric::initTestCase()
{
    widgettest::initEnvironment();
    initCoreUiLibrary();
}

void TestControlsNumeric::spinBoxRange_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // A valid "min-max" or "min|max" Limit sets the range over the Minimum and Maximum attributes;
    // text after "_" does not affect the range.
    QTest::newRow("limit wins") << "1-255" << 1 << 255;
    QTest::newRow("limit with values") << "1-255_0:Off" << 1 << 255;
    QTest::newRow("bar form") << "0|9" << 0 << 9;
    // A Limit with one number or a negative lower bound ("-5-5") is not read as a range, so the
    // attributes -10 and 50 remain.
    QTest::newRow("one bound") << "5_0:Off" << -10 << 50;
    QTest::newRow("negative bound") << "-5-5" << -10 << 50;
    QTest::newRow("no limit") << "" << -10 << 50;
}

void TestControlsNumeric::spinBoxRange()
{
    QFETCH(QString, limit);
    Host host("SpinBox", {{"Maximum", "50"}, {"minimum", "-10"}}, QVariant(), "Caption",
              [&](_tagZDPropertyItem &item) { item.limit = limit; });
    auto *box = qobject_cast<SpinBoxEx *>(host.control->widget());
    QVERIFY(box);
    QTEST(box->minimum(), "minimum");
    QTEST(box->maximum(), "maximum");
    QVERIFY(box->text().isEmpty()); // no number until a value is put in
}

void TestControlsNumeric::spinBoxTyping_data()
{
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("eventsOnReturn");
    // Return reports once itself (the spin box re-emits its value); the parity change once more.
    QTest::newRow("clamped") << "" << "300" << "255" << 1;
    QTest::newRow("odd") << "Odd" << "8" << "7" << 2;
    QTest::newRow("odd keeps odd") << "odd" << "9" << "9" << 1;
    QTest::newRow("even negative") << "Even" << "-3" << "-4" << 2;
    QTest::newRow("other mode") << "Prime" << "8" << "8" << 1;
}

void TestControlsNumeric::spinBoxTyping()
{
    QFETCH(QString, parity);
    QFETCH(QString, typed);
    // Limit comes as an attribute holding only the parity word; the range comes from Minimum and
    // Maximum.
    Host host("SpinBox", {{"Minimum", "-255"}, {"Maximum", "255"}, {"Limit", parity}}, QStringLiteral("1"));
    host.window.show();
    // Key clicks need a shown window to give the box focus.
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    auto *box = static_cast<SpinBoxEx *>(host.control->widget());
    QCOMPARE(host.valueEvents(), 0); // the stored value is no change
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, typed);
    QVERIFY(host.valueEvents() > 0); // every step reports
    const int before = host.valueEvents();
    // The value is read after Return, once any parity correction has been applied.
    QTest::keyClick(box, Qt::Key_Return);
    QTEST(host.control->value().toString(), "result");
    QTEST(host.valueEvents() - before, "eventsOnReturn");
}

void TestControlsNumeric::spinBoxAttribute()
{
    Host host("SpinBox", {{"Maximum", "10"}});
    auto *box = static_cast<SpinBoxEx *>(host.control->widget());
    // Maximum and Minimum take an int or numeric text; "x" leaves -7 in place, and Step is no link
    // attribute, so singleStep stays 1.
    host.control->setAttribute("Maximum", 500);
    host.control->setAttribute("Minimum", QStringLiteral("-7"));
    host.control->setAttribute("Minimum", QStringLiteral("x")); // not a number: no change
    host.control->setAttribute("Step", 3);                     // not a link attribute
    QCOMPARE(box->maximum(), 500);
    QCOMPARE(box->minimum(), -7);
    QCOMPARE(box->singleStep(), 1);
    host.control->setEnabled(false);
    QVERIFY(!box->isEnabled());
}

void TestControlsNumeric::doubleSpinBox_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("reported");
    // The reported text keeps six significant digits, so 1234567.5 reads 1.23457e+06; 2.345 is
    // rounded to 2.35 by the box's decimals.
    QTest::newRow("large") << "1234567.5" << "1.23457e+06";
    QTest::newRow("half") << "0.5" << "0.5";
    QTest::newRow("rounded to decimals") << "2.345" << "2.35";
}

void TestControlsNumeric::doubleSpinBox()
{
    Host host("DoubleSpinBox", {{"Maximum", "1e7"}, {"Minimum", "-1"}});
    QFETCH(QString, given);
    host.control->setWidgetValue(given);
    QTEST(host.control->value().toString(), "reported");
    QCOMPARE(host.valueEvents(), 1);
    // Putting in the value already shown raises no second event.
    host.control->setWidgetValue(host.control->value()); // the same text: nothing happens
    QCOMPARE(host.valueEvents(), 1);
    host.control->setAttribute("Maximum", QStringLiteral("0.25"));
    QCOMPARE(static_cast<DoubleSpinBoxEx *>(host.control->widget())->maximum(), 0.25);
}

void TestControlsNumeric::slider()
{
    Host host("Slider", {{"Multiple", "10"}, {"Remainder", "5"}}, QStringLiteral("25"));
    auto *slider = host.control->widget()->findChild<SliderEx *>();
    auto *label = host.control->widget()->findChild<QLabel *>();
    // With Multiple 10 and Remainder 5, a value v sits at slider position (v - 5) / 10: 25 gives
    // 2.
    QCOMPARE(slider->value(), 2);
    QCOMPARE(host.control->value().toString(), QStringLiteral("25"));
    host.control->setWidgetValue(QStringLiteral("17"));
    // 17 gives position (17 - 5) / 10 = 1, read back as 1 × 10 + 5 = 15, while the label keeps the
    // given text 17; one event is raised.
    QCOMPARE(slider->value(), 1);
    QCOMPARE(label->text(), QStringLiteral("17"));
    QCOMPARE(host.control->value().toString(), QStringLiteral("15"));
    QCOMPARE(host.valueEvents(), 1);
    // Moving the slider to 3 shows 3 × 10 + 5 = 35 and reports.
    slider->setValue(3);
    QCOMPARE(label->text(), QStringLiteral("35"));
    QCOMPARE(host.valueEvents(), 2);
}

void TestControlsNumeric::sliderBadMultiple_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("multiple");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("readBack");
    // A Multiple of 0 or "x" leaves values as given; ToggleSlider values carry a toggle part
    // before "|" that comes back unchanged.
    QTest::newRow("slider zero") << "Slider" << "0" << "42" << "42";
    QTest::newRow("slider text") << "Slider" << "x" << "42" << "42";
    // -2147483648 has no positive int counterpart; with Multiple -1 the expected read-back is
    // -2147483647.
    QTest::newRow("slider minus one at int minimum") << "Slider" << "-1" << "-2147483648" << "-2147483647";
    QTest::newRow("toggle slider zero") << "ToggleSlider" << "0" << "1|42" << "1|42";
    QTest::newRow("toggle slider text") << "ToggleSlider" << "x" << "1|42" << "1|42";
    QTest::newRow("toggle slider minus one") << "ToggleSlider" << "-1" << "0|-2147483648" << "0|-2147483647";
}

void TestControlsNumeric::sliderBadMultiple()
{
    QFETCH(QString, type);
    QFETCH(QString, multiple);
    // Both slider types are registered: a missing registration fails here rather than passing.
    QVERIFY2(ZDControlCreator::instance()->entry(type), qPrintable(type + " is not registered"));
    Host host(type, {{"Multiple", multiple}, {"Minimum", "-2147483648"}, {"Maximum", "2147483647"}});
    QVERIFY2(host.control && host.control->widget(), qPrintable(type + " was not created"));
    QFETCH(QString, given);
    host.control->setWidgetValue(given);
    QTEST(host.control->value().toString(), "readBack");
}

void TestControlsNumeric::doubleSlider()
{
    Host host("DoubleSlider", {{"Decimals", "1"}, {"Minimum", "0"}, {"Maximum", "50"}});
    // valueType reports range_int even though Decimals gives the values a decimal place.
    QCOMPARE(ZDControlsMnt::instance()->valueType("DoubleSlider"), QStringLiteral("range_int"));
    auto *label = host.control->widget()->findChild<QLabel *>();
    host.control->setWidgetValue(QStringLiteral("10,20.5"));
    // Decimals 1 formats each handle with one decimal, 10 becoming 10.0; the label puts both in
    // brackets.
    QCOMPARE(host.control->value().toString(), QStringLiteral("10.0,20.5"));
    QCOMPARE(label->text(), QStringLiteral("[10.0 - 20.5]"));
    QCOMPARE(host.valueEvents(), 1);
    host.control->setWidgetValue(QStringLiteral("1,2,3")); // not two parts: handles stay
    QCOMPARE(host.control->value().toString(), QStringLiteral("10.0,20.5"));
    QCOMPARE(host.valueEvents(), 1);
}

void TestControlsNumeric::spinSlider()
{
    Host host("SpinSlider", {{"Minimum", "0"}, {"Maximum", "200"}}, QStringLiteral("120"));
    QCOMPARE(host.control->value().toString(), QStringLiteral("120"));
    QCOMPARE(host.valueEvents(), 0);
    host.control->setWidgetValue(QStringLiteral("7"));
    QCOMPARE(host.control->value().toString(), QStringLiteral("7"));
    QVERIFY(host.valueEvents() >= 1);
}

void TestControlsNumeric::stateSlider_data()
{
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("height");
    QTest::newRow("no shown texts") << QStringList{"", "", ""} << 72;
    // Any state with shown text makes the slider 108 tall instead of 72; the text may come from
    // the child entry or from the item's stringList, here "c:Cee".
    QTest::newRow("shown text from the option text") << QStringList{"", "", "Cee"} << 108;
    QTest::newRow("one shown text") << QStringList{"", "Bee", ""} << 108;
}

void TestControlsNumeric::stateSlider()
{
    QFETCH(QStringList, shown);
    QVariantList options; // a, b (and c when it has no text) from the child list; a key alone in
                          // the option text would show itself
    for (int i = 0; i < 3; ++i)
        options << QVariant::fromValue(ZDFeatureInfo{QString(), QString(QChar('a' + i)), shown[i]});
    Host host("StateSlider", {{"StateType", "ack"}}, QStringLiteral("b"), "Caption",
              [&](_tagZDPropertyItem &item) {
                  item.children.insert("stringlist", options);
                  // When c has shown text it is taken out of the child list and given only through
                  // stringList, so the option text alone must still add the state.
                  if (!shown[2].isEmpty()) {
                      options.removeLast();
                      item.children.insert("stringlist", options);
                      item.stringList = "c:" + shown[2];
                  }
              });
    auto *slider = static_cast<StateSlider *>(host.control->widget());
    QTEST(slider->height(), "height");
    QCOMPARE(host.control->value().toString(), QStringLiteral("b"));
    // A value naming no state is ignored; c names one and gives the single event.
    host.control->setWidgetValue(QStringLiteral("nope")); // names no state
    QCOMPARE(host.control->value().toString(), QStringLiteral("b"));
    host.control->setWidgetValue(QStringLiteral("c"));
    QCOMPARE(host.control->value().toString(), QStringLiteral("c"));
    QCOMPARE(host.valueEvents(), 1);
}

QTEST_MAIN(TestControlsNumeric)
#include "tst_controls_numeric.moc"
