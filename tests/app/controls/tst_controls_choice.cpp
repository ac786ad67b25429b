// The range, radio, toggle, address, point, size and line controls, and the factory table of
// every core control built so far (keys, value types, classes).

#include "../widgets/WidgetTestEnv.h"
#include "TestControls.h"
#include "controls/ZDChoiceControls.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPointControls.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/Install.h"
#include "widgets/IpEditWidget.h"
#include "widgets/SpinSlider.h"
#include "widgets/ToggleButton.h"

#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>
#include <QtTest>
#include <memory>

using controlstest::Host;

// Each private slot is a Qt Test case, and a slot ending in _data supplies the table rows for the
// slot of the same name, which then runs once per row.
class TestControlsChoice : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before every other case; registered() and corePageParams() look up keys such as
    // ZDVIBRAT in the factory, so both installs have to happen here first.
    void initTestCase();
    void registered_data();
    void registered();
    void vibrateControl();
    void rangeValues_data();
    void rangeValues();
    void rangeTyping();
    void radio_data();
    void radio();
    void toggleButton();
    void toggleSlider();
    void ipv4();
    void point_data();
    void point();
    void pointTyping();
    void line();
    void corePageParams();
};

void TestControlsChoice::initTestCase()
{
    widgettest::initEnvironment();
    installSettingControls(); // the "ZDVIBRAT" control
    initCoreUiLibrary();
}

// Each row gives a factory key, the value type the factory reports for it (empty means an empty
// string is expected), and the exact class name of the control it creates.
void TestControlsChoice::registered_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("valueType");
    QTest::addColumn<QString>("className");
    const char *rows[][3] = {
        {"ToggleButton", "int", "ZDToggleButtonPrivate"}, {"ToggleSlider", "", "ZDToggleSlider"},
        {"SpinBox", "int", "ZDSpinBox"}, {"RangeBox", "range_int", "ZDRangeBox"},
        {"DoubleRangeBox", "range_double", "ZDDoubleRangeBox"}, {"Radio", "", "ZDRadioButton"},
        {"Point", "point_int", "ZDPoint"}, {"DoublePoint", "point_double", "ZDDoublePoint"},
        {"Size", "size_int", "ZDSize"}, {"DoubleSize", "size_double", "ZDDoubleSize"},
        {"Line", "line_int", "ZDLine"}, {"Slider", "int", "ZDSlider"},
        {"DoubleSlider", "range_int", "ZDDoubleSlider"}, {"SpinSlider", "int", "ZDSpinSlider"},
        {"StateSlider", "", "ZDStateSlider"}, {"DoubleSpinBox", "double", "ZDDoubleSpinBox"},
        {"Ipv4", "", "ZDIPV4"}, {"ZDVIBRAT", "int", "ZDVIBRAT"}, {"HexEdit", "", "ZDHexEdit"},
    };
    // The key doubles as the row name, so a failure message names the control directly.
    for (const auto &row : rows)
        QTest::newRow(row[0]) << row[0] << row[1] << row[2];
}

// Checks each key through the factory alone, with no Host or widget, so the class name and value
// type come straight from the registration.
void TestControlsChoice::registered()
{
    QFETCH(QString, key);
    // The control is created with a null parent, so the unique_ptr is its only owner and deletes
    // it at the end of the row.
    std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(key, nullptr));
    QVERIFY(control);
    QTEST(QString::fromLatin1(control->metaObject()->className()), "className");
    QTEST(ZDControlsMnt::instance()->valueType(key), "valueType");
    QVERIFY(!control->value().isValid()); // no widget yet
}

// Host builds the control with stored text "3", and value() must hand it back as the integer 3.
void TestControlsChoice::vibrateControl()
{
    // The real control from the setting controls: a number box holding the stored value.
    Host host("ZDVIBRAT", {}, QStringLiteral("3"));
    QVERIFY(host.control->widget());
    QCOMPARE(host.control->metaObject()->className(), "ZDVIBRAT");
    QCOMPARE(host.control->value().toInt(), 3);
}

// Range values are "from|to" text. A from above to drags to up to it, so "30|20" becomes "30|30".
// Text with one or three parts is ignored, and the starting value stays.
void TestControlsChoice::rangeValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("result");
    QTest::newRow("lower") << "RangeBox" << "50|60" << "10|20" << "10|20";
    QTest::newRow("higher") << "RangeBox" << "10|20" << "60|70" << "60|70";
    QTest::newRow("to below from") << "RangeBox" << "10|20" << "30|20" << "30|30";
    QTest::newRow("one part") << "RangeBox" << "10|20" << "30" << "10|20";
    QTest::newRow("three parts") << "RangeBox" << "10|20" << "1|2|3" << "10|20";
    QTest::newRow("double") << "DoubleRangeBox" << "1.5|2" << "0.25|1234.5" << "0.25|1234.5";
    QTest::newRow("double to below from") << "DoubleRangeBox" << "1|2" << "5.5|3" << "5.5|5.5";
}

// setWidgetValue is a programmatic change, so every row also checks that it raises no value event.
void TestControlsChoice::rangeValues()
{
    QFETCH(QString, type);
    QFETCH(QString, start);
    Host host(type, {}, start);
    // The stored start text must round-trip unchanged through the widget before the new value is
    // applied.
    QCOMPARE(host.control->value().toString(), start);
    QFETCH(QString, given);
    host.control->setWidgetValue(given);
    QTEST(host.control->value().toString(), "result");
    QCOMPARE(host.valueEvents(), 0); // only finished edits report
}

// Typed input differs from setWidgetValue: To follows From on every keystroke, but only Return
// raises the value event.
void TestControlsChoice::rangeTyping()
{
    Host host("RangeBox", {{"Limit", "Even"}, {"Minimum", "-100"}}, QStringLiteral("10|20"));
    // The window is shown and exposed so that focus and the simulated keystrokes actually reach
    // the spin box.
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    auto *from = host.control->widget()->findChild<SpinBoxEx *>("From");
    from->setFocus();
    from->selectAll();
    QTest::keyClicks(from, "30");
    QCOMPARE(host.control->value().toString(), QStringLiteral("30|30")); // To follows at once
    QCOMPARE(host.valueEvents(), 0);
    QTest::keyClick(from, Qt::Key_Return);
    QCOMPARE(host.valueEvents(), 1);
    from->selectAll();
    // With Limit Even, typing -3 and pressing Return snaps to -4, the even number below, which
    // stays above the Minimum of -100.
    QTest::keyClicks(from, "-3");
    QTest::keyClick(from, Qt::Key_Return);
    QCOMPARE(from->value(), -4);
    // Attributes set after the control is built must still reach the widget, here the To box's
    // maximum.
    host.control->setAttribute("Maximum", 40);
    QCOMPARE(host.control->widget()->findChild<SpinBoxEx *>("To")->maximum(), 40);
}

// Button object names are the list keys. Limit keeps only keys inside its range. Hide drops keys,
// but key 1 stays because it is the current value. A limit up to 4294967295 must keep all four
// buttons.
void TestControlsChoice::radio_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("hide");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("all") << "" << "" << QStringList{"0", "1", "2", "3"};
    QTest::newRow("limit") << "0-2" << "" << QStringList{"0", "1", "2"};
    QTest::newRow("hidden but current") << "" << "1" << QStringList{"0", "1", "2", "3"};
    QTest::newRow("hidden") << "" << "2-3" << QStringList{"0", "1"};
    QTest::newRow("huge limit") << "0-4294967295" << "" << QStringList{"0", "1", "2", "3"};
}

// The Radio value is the key text, and saveValue() gives the matching label from the "key:label"
// list.
void TestControlsChoice::radio()
{
    QFETCH(QString, limit);
    QFETCH(QString, hide);
    // The callback edits the property item before the control is built, so the list, limit and
    // hide rules are in place when the buttons are made.
    Host host("Radio", {{"RowCount", "2"}}, QStringLiteral("1"), "Caption", [&](_tagZDPropertyItem &item) {
        item.stringList = QStringLiteral("0:Zero|1:One|2:Two|3:Three");
        item.limit = limit;
        item.stringListHide = hide;
    });
    QStringList names;
    const auto buttons = host.control->widget()->findChildren<QRadioButton *>();
    for (QRadioButton *b : buttons)
        names << b->objectName();
    QTEST(names, "buttons");
    auto *grid = static_cast<QGridLayout *>(host.control->widget()->layout());
    // With RowCount 2 and four buttons, the grid holds two buttons per row and fills row by row,
    // so button 2 starts the second row at column 0.
    if (buttons.size() == 4) {
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(buttons[2]), &row, &column, &rs, &cs);
        QCOMPARE(QPoint(column, row), QPoint(0, 1));
    }
    QCOMPARE(host.control->value().toString(), QStringLiteral("1"));
    QCOMPARE(host.control->saveValue().toString(), QStringLiteral("One"));
    // An unknown key leaves the selection and value at "1" and raises no event.
    host.control->setWidgetValue(QStringLiteral("9")); // no such button
    QCOMPARE(host.control->value().toString(), QStringLiteral("1"));
    QCOMPARE(host.valueEvents(), 0);
    // A mouse click is a user edit, so it both changes the value and raises exactly one value
    // event.
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    QCOMPARE(host.control->value().toString(), QStringLiteral("0"));
    QCOMPARE(host.valueEvents(), 1);
}

// A two-entry list makes the ToggleButton a two-state switch whose saveValue() is the label, so
// "Off" for 0.
void TestControlsChoice::toggleButton()
{
    Host host("ToggleButton", {}, QStringLiteral("0"), "Caption",
              [](_tagZDPropertyItem &item) { item.stringList = QStringLiteral("0:Off|1:On"); });
    auto *toggle = static_cast<ToggleButton *>(host.control->widget());
    QCOMPARE(host.control->saveValue().toString(), QStringLiteral("Off"));
    host.control->setWidgetValue(QStringLiteral("1"));
    QVERIFY(toggle->isChecked());
    // The sink records every event the control sends; a programmatic set must send none.
    QCOMPARE(host.sink.received.size(), 0);
    QTest::mouseClick(toggle, Qt::LeftButton);
    QCOMPARE(host.control->value().toString(), QStringLiteral("0"));
    // A click sends two events in a fixed order, and the extend event's data map names the item as
    // ControlID "ITEM".
    QCOMPARE(host.sink.received.size(), 2); // value change, then extend
    QCOMPARE(host.sink.received[0].type, ZDValueChangedEvent::eventType());
    QCOMPARE(host.sink.received[1].type, ZDExtendEvent::eventType());
    QCOMPARE(host.sink.received[1].data.toMap().value("ControlID").toString(), QStringLiteral("ITEM"));

    // With three list entries, the stored "1" must still come back as "1".
    Host three("ToggleButton", {}, QStringLiteral("1"), "Caption",
               [](_tagZDPropertyItem &item) { item.stringList = QStringLiteral("0:a|1:b|2:c"); });
    QCOMPARE(three.control->value().toString(), QStringLiteral("1")); // default user data kept
}

// The value is "toggle|amount", and the slider position is amount divided by Multiple, so "1|10"
// with Multiple 2 puts the slider at 5.
void TestControlsChoice::toggleSlider()
{
    Host host("ToggleSlider", {{"Multiple", "2"}, {"Maximum", "20"}}, QStringLiteral("1|10"));
    auto *slider = host.control->widget()->findChild<SliderEx *>();
    auto *label = host.control->widget()->findChild<QLabel *>();
    QCOMPARE(slider->value(), 5);
    QCOMPARE(host.control->value().toString(), QStringLiteral("1|10"));
    // Moving the slider to 7 shows 7 × 2 = 14 on the label at once, but the value event waits for
    // the release.
    slider->setValue(7);
    QCOMPARE(label->text(), QStringLiteral("14"));
    QCOMPARE(host.valueEvents(), 0); // reported on release only
    emit slider->sliderReleased();
    QCOMPARE(host.valueEvents(), 1);
    // Clicking the toggle switches the first part to 0, keeps the amount 14, disables the slider
    // and reports one event.
    QTest::mouseClick(host.control->widget()->findChild<ToggleButton *>(), Qt::LeftButton);
    QCOMPARE(host.control->value().toString(), QStringLiteral("0|14"));
    QVERIFY(!slider->isEnabled());
    QCOMPARE(host.valueEvents(), 2);
    host.control->setWidgetValue(QStringLiteral("1|4"));
    QVERIFY(!slider->isEnabled()); // follows the user's toggling only
    QCOMPARE(host.control->value().toString(), QStringLiteral("1|4"));
}

// An address with only three parts is rejected. Unlike the range and point controls, a
// programmatic change here raises an event, one for the single octet that differs.
void TestControlsChoice::ipv4()
{
    Host host("Ipv4", {}, QStringLiteral("198.51.100.10"));
    QCOMPARE(host.control->value().toString(), QStringLiteral("198.51.100.10"));
    host.control->setWidgetValue(QStringLiteral("10.0.0"));
    QCOMPARE(host.control->value().toString(), QStringLiteral("198.51.100.10"));
    host.control->setWidgetValue(QStringLiteral("198.51.100.11"));
    QCOMPARE(host.control->value().toString(), QStringLiteral("198.51.100.11"));
    QCOMPARE(host.valueEvents(), 1); // one changed octet
}

// Point and size values are "x,y" text, and double controls round to two decimals, so 0.125 gives
// 0.13. Text without exactly one comma yields "0,0". One Maximum caps both parts, and "100,50"
// caps each part separately. The first label reads "X:" for points and "W" for sizes.
void TestControlsChoice::point_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("maximum");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("xLabel");
    QTest::newRow("int") << "Point" << "" << "12,-5" << "12,-5" << "X:";
    QTest::newRow("double") << "DoublePoint" << "" << "0.5,1234.25" << "0.5,1234.25" << "X:";
    QTest::newRow("rounded") << "DoublePoint" << "" << "0.125,1" << "0.13,1" << "X:";
    QTest::newRow("no comma") << "Point" << "" << "12" << "0,0" << "X:";
    QTest::newRow("two commas") << "Point" << "" << "1,2,3" << "0,0" << "X:";
    QTest::newRow("one maximum") << "Size" << "100" << "500,500" << "100,100" << "W";
    QTest::newRow("two maxima") << "DoubleSize" << "100,50" << "500,500" << "100,50" << "W";
}

// An empty maximum column means the attribute is left out entirely, and the control is built with
// no stored value.
void TestControlsChoice::point()
{
    QFETCH(QString, type);
    QFETCH(QString, maximum);
    ZDValueMap attributes;
    if (!maximum.isEmpty())
        attributes.insert("Maximum", maximum);
    Host host(type, attributes);
    QFETCH(QString, given);
    host.control->setWidgetValue(given);
    QTEST(host.control->value().toString(), "result");
    QTEST(host.control->widget()->findChild<QLabel *>("ID_X")->text(), "xLabel");
    QCOMPARE(host.valueEvents(), 0);
}

// Unlike the range box, the point reports on each keystroke, so typing "34" raises two events, one
// for "3" and one for "34". Focus must stay in Y throughout.
void TestControlsChoice::pointTyping()
{
    Host host("Point", {}, QStringLiteral("1,2"));
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    auto *y = host.control->widget()->findChild<SpinBoxEx *>("Y");
    y->setFocus();
    y->selectAll();
    QTest::keyClicks(y, "34");
    QCOMPARE(host.control->value().toString(), QStringLiteral("1,34"));
    QCOMPARE(host.valueEvents(), 2);
    QVERIFY(y->hasFocus());
}

// Line values are "x1,y1|x2,y2", and text with one point or three points is ignored.
void TestControlsChoice::line()
{
    Host host("Line", {}, QStringLiteral("1,2|3,4"));
    QCOMPARE(host.control->value().toString(), QStringLiteral("1,2|3,4"));
    for (const char *ignored : {"5,6", "5,6|7,8|9,9"}) {
        host.control->setWidgetValue(QString::fromLatin1(ignored));
        QCOMPARE(host.control->value().toString(), QStringLiteral("1,2|3,4"));
    }
    // Both endpoint boxes are named "X", so the second one found is the end point's X.
    auto boxes = host.control->widget()->findChildren<SpinBoxEx *>("X");
    QCOMPARE(boxes.size(), 2);
    // Setting the end point's X box directly to 7 changes only that coordinate and raises one
    // event.
    boxes[1]->setValue(7);
    QCOMPARE(host.control->value().toString(), QStringLiteral("1,2|7,4"));
    QCOMPARE(host.valueEvents(), 1);
}

// One page with an item of every core control type: the panel builds them all, and toParams
// gives each item its value in the control's text form.
void TestControlsChoice::corePageParams()
{
    // Type serves as the item's Id, DisplayName and ControlType. Attributes is raw XML attribute
    // text spliced into the tag, stored becomes Default, and expected is the text toParams must
    // produce.
    struct Row
    {
        const char *type;
        const char *attributes;
        const char *stored;
        const char *expected;
    };
    const Row rows[] = {
        {"Label", "", "1:Caption", "1"},
        {"ToggleButton", "StringList=\"0:Off|1:On\"", "1", "1"},
        {"ToggleSlider", "Maximum=\"20\" Multiple=\"2\"", "1|10", "1|10"},
        {"SpinBox", "Limit=\"1-255\"", "10", "10"},
        {"Panel", "", "", ""},
        {"HexEdit", "MaxLength=\"8\"", "414243", "414243"},
        {"RangeBox", "", "10|20", "10|20"},
        {"DoubleRangeBox", "", "0.5|1.5", "0.5|1.5"},
        {"LineEdit", "", "text", "text"},
        {"TextEdit", "", "more text", "more text"},
        {"Radio", "StringList=\"0:Zero|1:One|2:Two\"", "2", "2"},
        {"Point", "", "12,-5", "12,-5"},
        {"DoublePoint", "", "0.5,1234.25", "0.5,1234.25"},
        {"Size", "Maximum=\"100,50\"", "80,40", "80,40"},
        {"DoubleSize", "", "1.5,2.5", "1.5,2.5"},
        {"Line", "", "1,2|3,4", "1,2|3,4"},
        {"Slider", "Maximum=\"10\" Multiple=\"10\" Remainder=\"5\"", "25", "25"},
        {"DoubleSlider", "Maximum=\"50\"", "10,20", "10,20"},
        {"SpinSlider", "Maximum=\"200\"", "120", "120"},
        {"StateSlider", "StringList=\"0:Low|1:Mid|2:High\"", "1", "1"},
        {"DoubleSpinBox", "Maximum=\"100\"", "2.5", "2.5"},
        {"Ipv4", "", "198.51.100.10", "198.51.100.10"},
        {"ZDVIBRAT", "", "3", "3"},
        {"IMAGE", "", "", ""},
        {"RegExpEdit", "", "[0-9]+", "[0-9]+"},
    };
    QString items;
    for (const Row &row : rows)
        items += QStringLiteral("<Item Id=\"%1\" DisplayName=\"%1\" ControlType=\"%1\" Default=\"%2\" %3/>")
                     .arg(QLatin1String(row.type), QLatin1String(row.stored), QLatin1String(row.attributes));
    // The HexEdit row expects its stored "414243" back unchanged while this setting is in place.
    qApp->setProperty("localSetting_cmdInputType", QStringLiteral("0")); // hex entry, the shipped default
    QDomDocument document;
    QVERIFY(document.setContent(
        QStringLiteral("<D><Pages><Page Id=\"P\"><Group Id=\"G\">%1</Group></Page></Pages></D>").arg(items)));
    ZDPropertyWidget panel;
    panel.setProperty(parsePropertyInfo(document, {}));
    panel.show();
    // toParams groups its result by page Id and then group Id, and each entry is keyed by item Id,
    // which here equals the type name.
    const ZDParamMap params = panel.toParams(false)["P"]["G"];
    // Mismatches are collected rather than failing at the first one, so a single run lists every
    // control with a wrong value.
    QStringList wrong;
    for (const Row &row : rows) {
        const QString got = params.value(QLatin1String(row.type)).value.toString();
        if (got != QLatin1String(row.expected))
            wrong << QLatin1String(row.type) + QLatin1Char('=') + got;
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char(' '))));
    // Every item must have produced a control, and each param's type must match the factory's
    // value type for that key, including the empty ones.
    for (const Row &row : rows) {
        const QString type = QLatin1String(row.type);
        QVERIFY2(panel.control(type), row.type);
        QCOMPARE(params.value(type).type, ZDControlsMnt::instance()->valueType(type));
    }
}

// Creates the application and runs the cases. The moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestControlsChoice)
#include "tst_controls_choice.moc"
