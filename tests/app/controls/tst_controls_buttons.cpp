// The push-button, check-box and drop-down choice controls without a device, and the factory's
// whole core table (keys, value types, classes, in the documented order).

#include "../widgets/WidgetTestEnv.h"
#include "TestControls.h"
#include "controls/ZDButtonControls.h"
#include "controls/ZDComboBoxControl.h"
#include "controls/ZDControlHooks.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "devicelist/CurrentEditDevice.h"
#include "devicelist/Install.h"
#include "settingcontrols/Install.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/NMessageBox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QPushButton>
#include <QtTest>
#include <memory>

using controlstest::Host;

namespace {

// The (row, column) cell of every button of a choice grid, in widget order.
template <typename Button>
QList<QPoint> cells(QWidget *container)
{
    // Assumes the container's layout is a QGridLayout. findChildren returns buttons in creation
    // order, and the spans are read but ignored.
    auto *grid = static_cast<QGridLayout *>(container->layout());
    QList<QPoint> out;
    for (Button *b : container->findChildren<Button *>()) {
        int row, column, rs, cs;
        grid->getItemPosition(grid->indexOf(b), &row, &column, &rs, &cs);
        out << QPoint(row, column);
    }
    return out;
}

// Reads each entry's item data, i.e. the option keys, not the displayed texts.
QStringList comboKeys(ZDControlBase *control)
{
    auto *combo = static_cast<QComboBox *>(control->widget());
    QStringList keys;
    for (int i = 0; i < combo->count(); ++i)
        keys << combo->itemData(i).toString();
    return keys;
}

// Sets the "key:text|key:text" option list, the limit range and the hidden range on the item
// before the Host builds the control.
void withOptions(_tagZDPropertyItem &item, const QString &options, const QString &limit = QString(),
                 const QString &hide = QString())
{
    item.stringList = options;
    item.limit = limit;
    item.stringListHide = hide;
}

// An edited device the test controls: what the buttons ask of it and the learning runs it made.
struct FakeEditedDevice : IEditedDevice
{
    // editing and restart are what the hooks report; learnt records each item id handed to
    // runSelfLearning, in call order.
    bool editing = true;
    bool restart = false;
    QStringList learnt;
    bool isEditing() const override { return editing; }
    bool needsRestart() const override { return restart; }
    int runSelfLearning(const QString &itemId) override
    {
        learnt << itemId;
        return 6;
    }
};

// Sets a fake edited device for one test and puts the installed one back.
struct EditedDeviceScope
{
    // Captured during member initialisation, before the constructor body installs the fake, so the
    // destructor can restore the device that was installed before.
    IEditedDevice *previous = editedDevice();
    explicit EditedDeviceScope(IEditedDevice *device) { setEditedDevice(device); }
    ~EditedDeviceScope() { setEditedDevice(previous); }
};

} // namespace

class TestControlsButtons : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void coreTable();
    void button_data();
    void button();
    void buttonGroupCheckable();
    void buttonGroupPlain();
    void buttonGroupLayout_data();
    void buttonGroupLayout();
    void checkBox();
    void comboOptions_data();
    void comboOptions();
    void comboMustSelect();
    void comboSetItems();
    void clicksWithoutEditDevice();
    void editedDeviceHook_data();
    void editedDeviceHook();
    void comboRebuildsOwnPage_data();
    void comboRebuildsOwnPage();
};

void TestControlsButtons::initTestCase()
{
    widgettest::initEnvironment();
    // As the program starts: the vibration control and the edited device come from above.
    installSettingControls();
    installDeviceList();
    initCoreUiLibrary();
}

// The 29 core keys in the documented order: each makes its class and answers its value type,
// and the registry holds nothing else (this test registers no control of its own).
void TestControlsButtons::coreTable()
{
    // Each row gives the key, the class name expected from the meta-object, and the value type,
    // with "" meaning none.
    const char *table[][3] = {
        {"Label", "ZDLabel", ""}, {"Button", "ZDButton", ""}, {"ButtonGroup", "ZDButtonGroup", ""},
        {"CheckBox", "ZDCheckBox", ""}, {"ToggleButton", "ZDToggleButtonPrivate", "int"},
        {"ToggleSlider", "ZDToggleSlider", ""}, {"ComboBox", "ZDComboBox", ""}, {"SpinBox", "ZDSpinBox", "int"},
        {"Panel", "ZDPanel", ""}, {"HexEdit", "ZDHexEdit", ""}, {"RangeBox", "ZDRangeBox", "range_int"},
        {"DoubleRangeBox", "ZDDoubleRangeBox", "range_double"}, {"LineEdit", "ZDLineEdit", ""},
        {"TextEdit", "ZDTextEdit", ""}, {"Radio", "ZDRadioButton", ""}, {"Point", "ZDPoint", "point_int"},
        {"DoublePoint", "ZDDoublePoint", "point_double"}, {"Size", "ZDSize", "size_int"},
        {"DoubleSize", "ZDDoubleSize", "size_double"}, {"Line", "ZDLine", "line_int"},
        {"Slider", "ZDSlider", "int"}, {"DoubleSlider", "ZDDoubleSlider", "range_int"},
        {"SpinSlider", "ZDSpinSlider", "int"}, {"StateSlider", "ZDStateSlider", ""},
        {"DoubleSpinBox", "ZDDoubleSpinBox", "double"}, {"Ipv4", "ZDIPV4", ""}, {"ZDVIBRAT", "ZDVIBRAT", "int"},
        {"IMAGE", "ZDImage", ""}, {"RegExpEdit", "ZDRegularExpressionEdit", ""},
    };
    QStringList keys;
    for (const auto &row : table) {
        const QString key = QLatin1String(row[0]);
        keys << key;
        std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(key, nullptr));
        QVERIFY2(control, row[0]);
        QCOMPARE(QString::fromLatin1(control->metaObject()->className()), QString::fromLatin1(row[1]));
        QCOMPARE(ZDControlsMnt::instance()->valueType(key), QString::fromLatin1(row[2]));
    }
    // types() is compared sorted. Equality shows that each of the 29 keys is present and that
    // nothing else is registered.
    std::sort(keys.begin(), keys.end());
    QCOMPARE(ZDControlCreator::instance()->types(), keys);
    QVERIFY(!ZDControlsMnt::instance()->create(QStringLiteral("combobox"), nullptr)); // case-sensitive
}

void TestControlsButtons::button_data()
{
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    // One option gives name and text. A stored "name:text" overrides the options, and a value
    // without a colon is used as both. "a:b:c" keeps the first two parts, a and b. Two options
    // with no value leave both empty.
    QTest::newRow("one option") << "7:Learn" << "" << "7" << "Learn";
    QTest::newRow("name:text value") << "" << "go:Start" << "go" << "Start";
    QTest::newRow("value without colon") << "" << "Start" << "Start" << "Start";
    QTest::newRow("value over one option") << "7:Learn" << "a:b:c" << "a" << "b";
    QTest::newRow("two options, no value") << "1:A|2:B" << "" << "" << "";
}

void TestControlsButtons::button()
{
    QFETCH(QString, options);
    QFETCH(QString, stored);
    Host host("Button", {}, stored, "Caption", [&](_tagZDPropertyItem &item) { withOptions(item, options); });
    // value() gives the name and saveValue() the text.
    QTEST(host.control->value().toString(), "name");
    QTEST(host.control->saveValue().toString(), "text");
    auto *button = host.control->widget()->findChild<QPushButton *>();
    // The button has a fixed height of 30 and never takes focus.
    QCOMPARE(button->height(), 30);
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    host.control->setWidgetValue(QString()); // an empty value keeps name and text
    QTEST(host.control->value().toString(), "name");
}

void TestControlsButtons::buttonGroupCheckable()
{
    Host host("ButtonGroup", {{"Checkable", "1"}}, QVariant(), "Caption",
              [](_tagZDPropertyItem &item) { withOptions(item, QStringLiteral("0:Off|1:On")); });
    const auto buttons = host.control->widget()->findChildren<QPushButton *>();
    QCOMPARE(buttons.size(), 2);
    // In a checkable group, key 0 is grey and every other key is blue.
    QVERIFY(buttons[0]->styleSheet().contains(QLatin1String("rgb(204, 204, 204)"))); // key 0: grey
    QVERIFY(buttons[1]->styleSheet().contains(QLatin1String("rgb(12, 52, 132)")));
    // With nothing checked, the value is an empty string.
    QCOMPARE(host.control->value().toString(), QString()); // none checked
    host.control->setWidgetValue(QStringLiteral("1"));
    QVERIFY(buttons[1]->isChecked());
    QCOMPARE(host.control->value().toString(), QStringLiteral("1"));
    QCOMPARE(host.control->saveValue().toString(), QStringLiteral("On"));
    host.control->setWidgetValue(QStringLiteral("9")); // names no button: unchanged
    QCOMPARE(host.control->value().toString(), QStringLiteral("1"));
    // Setting values from code sends no value events.
    QCOMPARE(host.valueEvents(), 0);
}

void TestControlsButtons::buttonGroupPlain()
{
    Host host("ButtonGroup", {}, QStringLiteral("1"), "Caption",
              [](_tagZDPropertyItem &item) { withOptions(item, QStringLiteral("0:Off|1:On")); });
    const auto buttons = host.control->widget()->findChildren<QPushButton *>();
    // Without Checkable, the buttons do not check, and the value stays invalid even after a click.
    QVERIFY(!buttons[0]->isCheckable());
    QVERIFY(buttons[0]->styleSheet().contains(QLatin1String("rgb(12, 52, 132)"))); // not checkable: blue
    QVERIFY(!host.control->value().isValid());
    QTest::mouseClick(buttons[1], Qt::LeftButton);
    QVERIFY(!host.control->value().isValid());
}

void TestControlsButtons::buttonGroupLayout_data()
{
    QTest::addColumn<ZDValueMap>("attributes");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QList<QPoint>>("cells");
    QTest::addColumn<int>("alignment");
    const QString five = QStringLiteral("1:A|2:B|3:C|4:D|5:E");
    // Five buttons with RowCount 2 fill two columns, row by row, over three rows; the last cell is
    // (2,0).
    QTest::newRow("RowCount 2") << ZDValueMap{{"RowCount", "2"}} << five << ""
                                << QList<QPoint>{{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}} << int(Qt::AlignLeft);
    // The align value matches regardless of case: CENTER, right and Center.
    QTest::newRow("one row, centred") << ZDValueMap{{"align", "CENTER"}} << "1:A|2:B" << ""
                                      << QList<QPoint>{{0, 0}, {0, 1}} << int(Qt::AlignCenter);
    // The limit 2-3 keeps options 2 and 3, which take the first two cells.
    QTest::newRow("limit, right") << ZDValueMap{{"Align", "right"}} << five << "2-3"
                                  << QList<QPoint>{{0, 0}, {0, 1}} << int(Qt::AlignRight);
    // A single button is aligned right even when Center is asked for.
    QTest::newRow("one button goes right") << ZDValueMap{{"Align", "Center"}} << "1:A" << ""
                                           << QList<QPoint>{{0, 0}} << int(Qt::AlignRight);
    // A range beyond int, and a reversed range such as 9-3, both keep every option.
    QTest::newRow("huge limit") << ZDValueMap{} << "1:A|2:B" << "0-4294967295"
                                << QList<QPoint>{{0, 0}, {0, 1}} << int(Qt::AlignLeft);
    QTest::newRow("limit expands to nothing") << ZDValueMap{} << "1:A|2:B" << "9-3"
                                              << QList<QPoint>{{0, 0}, {0, 1}} << int(Qt::AlignLeft);
}

void TestControlsButtons::buttonGroupLayout()
{
    QFETCH(ZDValueMap, attributes);
    QFETCH(QString, options);
    QFETCH(QString, limit);
    // ItemWidth caps the maximum width of every button in each row of the table.
    attributes.insert("ItemWidth", "90");
    Host host("ButtonGroup", attributes, QVariant(), "Caption",
              [&](_tagZDPropertyItem &item) { withOptions(item, options, limit); });
    QWidget *container = host.control->widget();
    QTEST(cells<QPushButton>(container), "cells");
    QTEST(int(container->layout()->alignment()), "alignment");
    for (QPushButton *b : container->findChildren<QPushButton *>())
        QCOMPARE(b->maximumWidth(), 90);
}

// Keys a, b, c with "a|c" stored; clicking b reports at once and the value keeps widget order.
void TestControlsButtons::checkBox()
{
    // Here RowCount 2 gives two boxes per row: a and b on the first row, c below them.
    Host host("CheckBox", {{"RowCount", "2"}}, QStringLiteral("a|c"), "Caption",
              [](_tagZDPropertyItem &item) { withOptions(item, QStringLiteral("a:Alpha|b:Beta|c:Gamma")); });
    host.window.show();
    QWidget *container = host.control->widget();
    QCOMPARE(cells<QCheckBox>(container), (QList<QPoint>{{0, 0}, {0, 1}, {1, 0}}));
    QCOMPARE(host.control->value().toString(), QStringLiteral("a|c"));
    QCOMPARE(host.control->saveValue().toString(), QStringLiteral("Alpha|Gamma"));
    // Check boxes are named after their keys. A user click reports one value event, and the value
    // lists the keys in widget order, not click order.
    QTest::mouseClick(container->findChild<QCheckBox *>("b"), Qt::LeftButton);
    QCOMPARE(host.valueEvents(), 1);
    QCOMPARE(host.control->value().toString(), QStringLiteral("a|b|c"));
    host.control->setWidgetValue(QStringLiteral("x|A")); // no such key (case-sensitive): all off
    QCOMPARE(host.control->value().toString(), QString());
    // Setting values from code does not report.
    QCOMPARE(host.valueEvents(), 1);
    // With no options, the value is still a valid empty string.
    Host empty("CheckBox");
    QCOMPARE(empty.control->value(), QVariant(QString()));
}

void TestControlsButtons::comboOptions_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("hide");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("value");
    QTest::newRow("all") << "" << "" << "2" << QStringList{"0", "1", "2", "3"} << "2";
    // A hidden range spares the stored key: with 3 stored, 3 stays listed. With 0 stored, both 2
    // and 3 go.
    QTest::newRow("hidden 2-3, stored 3") << "" << "2-3" << "3" << QStringList{"0", "1", "3"} << "3";
    QTest::newRow("hidden, stored elsewhere") << "" << "2-3" << "0" << QStringList{"0", "1"} << "0";
    QTest::newRow("limit") << "1-2" << "" << "1" << QStringList{"1", "2"} << "1";
    // Limits outside int, or ones that cannot be read, keep all options. A stored key outside the
    // limit leaves nothing selected, and the value is invalid.
    QTest::newRow("device range 0-4294967295") << "0-4294967295" << "" << "1" << QStringList{"0", "1", "2", "3"}
                                                << "1";
    QTest::newRow("limit expands to nothing") << "x-y" << "" << "3" << QStringList{"0", "1", "2", "3"} << "3";
    QTest::newRow("stored not offered") << "0-1" << "" << "3" << QStringList{"0", "1"} << "";
}

void TestControlsButtons::comboOptions()
{
    QFETCH(QString, limit);
    QFETCH(QString, hide);
    QFETCH(QString, stored);
    Host host("ComboBox", {}, stored, "Caption", [&](_tagZDPropertyItem &item) {
        withOptions(item, QStringLiteral("0:Zero|1:One|2:Two|3:Three"), limit, hide);
    });
    QTEST(comboKeys(host.control), "keys");
    QFETCH(QString, value);
    QCOMPARE(host.control->value().toString(), value);
    QCOMPARE(host.control->value().isValid(), !value.isEmpty());
    // Filling the list and selecting the stored key send no value event.
    QCOMPARE(host.valueEvents(), 0);
}

void TestControlsButtons::comboMustSelect()
{
    // The stored 9 is not offered, so mustselect selects the first entry without an event. A later
    // pick reports once.
    Host host("ComboBox", {{"mustselect", "1"}}, QStringLiteral("9"), "Caption",
              [](_tagZDPropertyItem &item) { withOptions(item, QStringLiteral("0:Zero|1:One")); });
    QCOMPARE(host.control->value().toString(), QStringLiteral("0"));
    QCOMPARE(host.control->saveValue().toString(), QStringLiteral("Zero"));
    QCOMPARE(host.valueEvents(), 0);
    auto *combo = static_cast<QComboBox *>(host.control->widget());
    combo->setCurrentIndex(1); // as a pick from the list
    QCOMPARE(host.valueEvents(), 1);
    QCOMPARE(host.control->value().toString(), QStringLiteral("1"));
}

// A refill keeps the current text where it still exists; one that moves the index reports.
void TestControlsButtons::comboSetItems()
{
    Host host("ComboBox", {}, QStringLiteral("1"), "Caption",
              [](_tagZDPropertyItem &item) { withOptions(item, QStringLiteral("0:Zero|1:One")); });
    // A plain string is refused and leaves the current entries unchanged.
    QVERIFY(!host.control->setItems(QStringLiteral("2:Two")));
    QCOMPARE(comboKeys(host.control), (QStringList{"0", "1"}));
    // Feature entries give their key and text. The non-feature 42 becomes an entry with an empty
    // key.
    const QVariantList kept{QVariant::fromValue(ZDFeatureInfo{QString(), "5", "Five"}),
                            QVariant::fromValue(ZDFeatureInfo{QString(), "7", "One"}), QVariant(42)};
    QVERIFY(host.control->setItems(kept));
    QCOMPARE(comboKeys(host.control), (QStringList{"5", "7", ""})); // no option: an empty entry
    // The current entry is matched by its text "One", so the value becomes the new key 7.
    QCOMPARE(host.control->value().toString(), QStringLiteral("7"));  // the text "One" stayed current
    const int events = host.valueEvents();
    QVERIFY(events > 0); // clearing and refilling moved the index
    // When the current text no longer exists, the first new entry becomes current and the change
    // is reported.
    QVERIFY(host.control->setItems(QVariantList{QVariant::fromValue(ZDFeatureInfo{QString(), "8", "Eight"})}));
    QCOMPARE(host.control->value().toString(), QStringLiteral("8"));
    QVERIFY(host.valueEvents() > events);
}

// No device is being edited: clicks on either button control raise nothing.
void TestControlsButtons::clicksWithoutEditDevice()
{
    // kind stays untouched when no device is being edited.
    QString kind = QStringLiteral("unchanged");
    QVERIFY(!currentEditDevice(&kind));
    QCOMPARE(kind, QStringLiteral("unchanged"));
    for (const char *type : {"Button", "ButtonGroup"}) {
        Host host(type, {}, QVariant(), "Caption",
                  [](_tagZDPropertyItem &item) { withOptions(item, QStringLiteral("1:Go")); });
        host.window.show();
        QTest::mouseClick(host.control->widget()->findChild<QPushButton *>(), Qt::LeftButton);
        QVERIFY2(host.sink.received.isEmpty(), type);
    }
}

void TestControlsButtons::editedDeviceHook_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("editing");
    QTest::addColumn<bool>("restart");
    QTest::addColumn<QStringList>("learnt");
    QTest::addColumn<bool>("boxShown");
    QTest::addColumn<int>("reported"); // custom events
    // ATLSTA is the self-learning item. It runs the learning whenever a device is being edited,
    // even while a restart waits, and never reports. Other ids show the box while a restart waits
    // and report otherwise.
    QTest::newRow("learning item") << "Button" << "ATLSTA" << true << true << QStringList{"ATLSTA"} << false << 0;
    QTest::newRow("learning, nothing edited") << "Button" << "ATLSTA" << false << false << QStringList() << false << 0;
    QTest::newRow("button, restart waits") << "Button" << "ITEM" << true << true << QStringList() << true << 0;
    QTest::newRow("button reported") << "Button" << "ITEM" << true << false << QStringList() << false << 1;
    QTest::newRow("group, restart waits") << "ButtonGroup" << "ITEM" << true << true << QStringList() << true << 0;
    QTest::newRow("group reported") << "ButtonGroup" << "ITEM" << true << false << QStringList() << false << 1;
}

// The button controls ask only the edited-device hook: the self-learning item runs the learning
// (even while a restart waits) and reports nothing; any other click shows the restart box while
// a restart waits, else reports "ButtonClicked"; with nothing edited a click does nothing.
void TestControlsButtons::editedDeviceHook()
{
    QFETCH(QString, type);
    QFETCH(QString, id);
    QFETCH(bool, editing);
    QFETCH(bool, restart);
    FakeEditedDevice device;
    device.editing = editing;
    device.restart = restart;
    EditedDeviceScope scope(&device);
    Host host(type, {}, QVariant(), "Caption", [&](_tagZDPropertyItem &item) {
        item.id = id;
        withOptions(item, QStringLiteral("1:Go"));
    });
    host.window.show();
    bool boxShown = false;
    // Polls for a message box and rejects it, so the click returns and boxShown records whether a
    // box appeared.
    const QPointer<QTimer> poll = widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        boxShown = true;
        box->reject();
    });
    QTest::mouseClick(host.control->widget()->findChild<QPushButton *>(), Qt::LeftButton);
    // The poll is deleted so it cannot catch a box that belongs to a later row.
    delete poll.data(); // no later row's box for this row
    QTEST(device.learnt, "learnt");
    QTEST(boxShown, "boxShown");
    QTEST(host.events(ZDCustomChangedEvent::eventType()), "reported");
}

void TestControlsButtons::comboRebuildsOwnPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("pick");
    // %1 is where a Triggers attribute can be put on the combo item itself.
    const QString combo = QStringLiteral(
        "<Item Id=\"mode\" DisplayName=\"Mode\" ControlType=\"ComboBox\" Default=\"1\" StringList=\"0:A|1:B|2:C\" %1/>");
    // Picking 2 meets group D's trigger mode=2. In the second row, picking 0 fails the item's own
    // trigger mode=1|2. Either pick rebuilds the page.
    QTest::newRow("shows a dependent group")
        << "<Group Id=\"S\">" + combo.arg("") + "</Group><Group Id=\"D\" DisplayName=\"Dep\" Triggers=\"mode=2\">"
               "<Item Id=\"dep\" DisplayName=\"Dep\" ControlType=\"LineEdit\"/></Group>"
        << 2;
    QTest::newRow("hides its own item") << "<Group Id=\"S\">" + combo.arg("Triggers=\"mode=1|2\"") + "</Group>" << 0;
}

// Picking an entry rebuilds the page while the combo box is still emitting.
void TestControlsButtons::comboRebuildsOwnPage()
{
    QFETCH(QString, page);
    QFETCH(int, pick);
    QDomDocument document;
    // Wraps the rows in the document, pages and page elements the parser expects.
    QVERIFY(document.setContent(QStringLiteral("<D><Pages><Page Id=\"P\">%1</Page></Pages></D>").arg(page)));
    ZDPropertyWidget panel;
    panel.setProperty(parsePropertyInfo(document, {}));
    panel.show();
    QSignalSpy rebuilt(&panel, &ZDPropertyWidget::pageCreated);
    QSignalSpy changed(&panel, &ZDPropertyWidget::valueChanged);
    auto *combo = static_cast<QComboBox *>(panel.control("mode")->widget());
    combo->setCurrentIndex(pick);
    // Runs the pending deferred deletions, so widgets the rebuild dropped are really destroyed
    // before the checks and the second pick.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(rebuilt.count(), 1);
    QCOMPARE(panel.value("mode").toString(), QString::number(pick));
    combo->setCurrentIndex(1); // the combo box survived its own rebuild
    QCOMPARE(changed.count(), 2);
}

QTEST_MAIN(TestControlsButtons)
#include "tst_controls_buttons.moc"
