// The vision-kit parameter controls and the typed input editor, made by the control factory,
// alone on a host and together in a property panel built from a description.

#include "../controls/TestControls.h"
#include "../widgets/WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlEvents.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "visioneditor/controls/VxKitControls.h"
#include "visioneditor/controls/VxKitInputEdit.h"
#include "widgets/ToggleButton.h"
#include "controls/ZDPointControls.h"
#include "visioneditor/controls/VxAutoFocus.h"
#include "visioneditor/solution/ResultDisplayDlg.h"
#include "widgets/SpinSlider.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QGridLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>
#include <memory>

using controlstest::Host;

namespace {

// Registered by the controls' static initialisers: nothing in this program registers them.
const QStringList kKeys = {QStringLiteral("VxKitButtonGroup"), QStringLiteral("VxKitCheckBox"),
                           QStringLiteral("VxKitBenchMarkToggle"), QStringLiteral("VxRectangleBox"),
                           QStringLiteral("VxScriptEdit"), QStringLiteral("VxKitInputEdit"),
                           QStringLiteral("VxKitModel"), QStringLiteral("VxKitTmpl"), QStringLiteral("VxAutoFocus")};

// Builds one node entry. displayNo is the number shown after the name in a chooser row ("Camera"
// with 1 reads "Camera 1"). index is what chooserRows expects rows to be ordered by.
ZDNodeData node(const QString &uuid, const QString &name, int number, int index)
{
    ZDNodeData n;
    n.uuid = uuid;
    n.displayName = name;
    n.displayNo = number;
    n.index = index;
    return n;
}

// Two workflows with nodes (the first in two node groups, stored out of Index order) and one
// without.
QVector<WorkflowInfo> workflows()
{
    // Flow A's outer group gets the node with index 2 before the node with index 1, so a row order
    // of Camera then Blob can only come from sorting. The inner group's node has number -1, which
    // is expected to read "Inner -1".
    WorkflowInfo a;
    a.uuid = QStringLiteral("wa");
    a.displayName = QStringLiteral("Flow A");
    WorkflowNodeEntry outer;
    outer.nodes.insert(2, node(QStringLiteral("n2"), QStringLiteral("Blob"), 2, 2));
    outer.nodes.insert(1, node(QStringLiteral("n1"), QStringLiteral("Camera"), 1, 1));
    WorkflowNodeEntry inner;
    inner.nodes.insert(0, node(QStringLiteral("n3"), QStringLiteral("Inner"), -1, 0));
    a.nodes = {outer, inner};
    // This workflow has no node groups at all. chooserRows expects it to get no row, even though
    // it sits between the two other workflows.
    WorkflowInfo empty;
    empty.uuid = QStringLiteral("we");
    empty.displayName = QStringLiteral("Empty");
    WorkflowInfo b;
    b.uuid = QStringLiteral("wb");
    b.displayName = QStringLiteral("Flow B");
    WorkflowNodeEntry only;
    only.nodes.insert(0, node(QStringLiteral("n4"), QStringLiteral("Code"), 4, 0));
    b.nodes = {only};
    // The order here is the order the top-level rows are expected in: "Flow A", then "Flow B",
    // with the empty workflow dropped.
    return {a, empty, b};
}

// Collects the texts of the direct children of parent, or of the top-level rows when parent is
// null. The text comes from the tree's own item data, not from QTreeWidgetItem::text.
QStringList rowTexts(ResultDisplayTree *tree, QTreeWidgetItem *parent)
{
    QStringList out;
    const int n = parent ? parent->childCount() : tree->topLevelItemCount();
    for (int i = 0; i < n; ++i)
        out << tree->itemData(parent ? parent->child(i) : tree->topLevelItem(i)).text;
    return out;
}

// Turns each key into a ZDFeatureInfo with an empty first field, the key as id and the upper-cased
// key as text. Upper-casing leaves digit keys such as "1" unchanged.
QVariantList options(const QStringList &keys)
{
    QVariantList list;
    for (const QString &k : keys)
        list.append(QVariant::fromValue(ZDFeatureInfo{QString(), k, k.toUpper()}));
    return list;
}

// Precondition: the container's layout is a QGridLayout. The result is (column, row), so x is the
// column. Row and column spans are read but not returned.
QPoint cellOf(QWidget *container, QWidget *w)
{
    auto *grid = static_cast<QGridLayout *>(container->layout());
    int r = -1, c = -1, rs = 0, cs = 0;
    grid->getItemPosition(grid->indexOf(w), &r, &c, &rs, &cs);
    return QPoint(c, r);
}

// Counts only ZDCustomChangedEvent events, such as a button click. Ordinary value changes are
// counted by h.valueEvents() instead.
int customEvents(const Host &h)
{
    return h.events(ZDCustomChangedEvent::eventType());
}

} // namespace

// Qt Test calls each private slot as one test. For a slot with a matching _data slot, it runs the
// test once per row that the _data slot adds.
class TestVisionControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void registeredBeforeMain();
    void panelShowsEditsAndReports();
    void buttonGridCells_data();
    void buttonGridCells();
    void buttonGroupCheckable_data();
    void buttonGroupCheckable();
    void checkBoxes_data();
    void checkBoxes();
    void benchMarkToggle_data();
    void benchMarkToggle();
    void rectangle_data();
    void rectangle();
    void scriptCutsAndPastes_data();
    void scriptCutsAndPastes();
    void inputTypeEnum_data();
    void inputTypeEnum();
    void inputStoredValue_data();
    void inputStoredValue();
    void inputCustomEntry();
    void inputMenu();
    void focusRange_data();
    void focusRange();
    void chooserRows();
    void chooserTriState();
    void chooserConfirm_data();
    void chooserConfirm();
    void picturesExist();
};

// Runs once, before any test. It sets up the widget environment and loads the "en" language, so
// displayed texts compare against English strings.
void TestVisionControls::initTestCase()
{
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
}

// Every key must be known to the control factory. The value type must be "int" for
// VxKitBenchMarkToggle and an empty string for each other key.
void TestVisionControls::registeredBeforeMain()
{
    const QStringList types = ZDControlCreator::instance()->types();
    for (const QString &key : kKeys) {
        QVERIFY2(types.contains(key), qPrintable(key));
        QCOMPARE(ZDControlsMnt::instance()->valueType(key),
                 key == QLatin1String("VxKitBenchMarkToggle") ? QStringLiteral("int") : QString());
    }
}

void TestVisionControls::panelShowsEditsAndReports()
{
    // The button group takes its entries from nested String elements whose UserData is the id. The
    // check box takes them from the "id:text|id:text" attribute form.
    const QString xml = QStringLiteral(
        "<Doc><Pages><Page Id=\"P\" DisplayName=\"P\"><Group Id=\"G\" DisplayName=\"G\">"
        "<Item Id=\"bg\" DisplayName=\"bg\" ControlType=\"VxKitButtonGroup\" Checkable=\"1\" Default=\"b\">"
        "<StringList><String UserData=\"a\">A</String><String UserData=\"b\">B</String></StringList></Item>"
        "<Item Id=\"cb\" DisplayName=\"cb\" ControlType=\"VxKitCheckBox\" StringList=\"x:X|y:Y\" Default=\"y\"/>"
        "<Item Id=\"tg\" DisplayName=\"tg\" ControlType=\"VxKitBenchMarkToggle\" Default=\"1\"/>"
        "<Item Id=\"rc\" DisplayName=\"rc\" ControlType=\"VxRectangleBox\" Default=\"1,2,3,4\"/>"
        "<Item Id=\"sc\" DisplayName=\"sc\" ControlType=\"VxScriptEdit\" Default=\"x=1\"/>"
        "<Item Id=\"in\" DisplayName=\"in\" ControlType=\"VxKitInputEdit\" StringList=\"n1:Node 1\" Default=\"n1:Node 1\"/>"
        "</Group></Page></Pages></Doc>");
    QDomDocument document;
    QVERIFY(document.setContent(xml));
    // The second argument is empty. The panel must still find every Item in this one page and
    // group.
    _tagZDPropertyInfo *info = parsePropertyInfo(document, {});
    QVERIFY(info);
    ZDPropertyWidget panel;
    panel.resize(600, 900);
    panel.setProperty(info); // the panel keeps it
    panel.show();
    // Waits until the panel is on screen, so the mouse clicks below reach real widgets.
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    // values() takes a list of ids and returns a map from each id to the value its control holds
    // now.
    const QMap<QString, QVariant> shown =
        panel.values({"bg", "cb", "tg", "rc", "sc", "in"});
    QCOMPARE(shown.value("bg").toString(), QStringLiteral("b"));
    QCOMPARE(shown.value("cb").toString(), QStringLiteral("y"));
    QCOMPARE(shown.value("tg").toString(), QStringLiteral("1"));
    QCOMPARE(shown.value("rc").toString(), QStringLiteral("1,2,3,4"));
    QCOMPARE(shown.value("sc").toString(), QStringLiteral("x=1"));
    // no "DEPENDENCY" in the binding description: the stored id is not offered and is cleared
    QCOMPARE(shown.value("in").toString(), QStringLiteral(":"));

    // Ordinary edits are expected on valueChanged, and button clicks on customChanged, so each spy
    // counts one kind only.
    QSignalSpy values(&panel, &ZDPropertyWidget::valueChanged);
    QSignalSpy customs(&panel, &ZDPropertyWidget::customChanged);
    auto *cbControl = panel.control(QStringLiteral("cb"));
    // "y" is already checked from Default, so checking "x" should give "x|y". The ids are joined
    // with '|' in entry order, not in click order.
    QTest::mouseClick(cbControl->widget()->findChild<QCheckBox *>(QStringLiteral("x")), Qt::LeftButton);
    // QTRY waits for the event loop. contains() looks for a signal whose whole argument list is
    // the single id "cb".
    QTRY_VERIFY(values.contains({QStringLiteral("cb")}));
    QCOMPARE(panel.values({"cb"}).value("cb").toString(), QStringLiteral("x|y"));
    // Clicking button "a" of the checkable group must raise customChanged. Argument 1 holds the
    // kind and argument 2 a map with the button's id and text.
    QTest::mouseClick(panel.control(QStringLiteral("bg"))->widget()->findChild<QPushButton *>(QStringLiteral("a")),
                      Qt::LeftButton);
    QTRY_COMPARE(customs.size(), 1);
    QCOMPARE(customs.at(0).at(1).toString(), QStringLiteral("ButtonClicked"));
    const QVariantMap params = customs.at(0).at(2).toMap();
    QCOMPARE(params.value("id").toString(), QStringLiteral("a"));
    QCOMPARE(params.value("text").toString(), QStringLiteral("A"));
    // Passing true as the third argument asks setValue to write the text through to the control.
    // It returns true when the id is known.
    QVERIFY(panel.setValue(QStringLiteral("rc"), QStringLiteral("5,6,7,8"), true));
    QCOMPARE(panel.values({"rc"}).value("rc").toString(), QStringLiteral("5,6,7,8"));
}

// Five entries, "RowCount" and "Limit": indexes count created buttons only, so no gap is left.
void TestVisionControls::buttonGridCells_data()
{
    QTest::addColumn<QString>("rowCount");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QList<QPoint>>("cells");
    // With RowCount 2, the button at position i goes to column i % 2 and row i / 2. For example,
    // the fifth button (i = 4) lands at column 0, row 2. The oneRow list puts button i at column
    // i, row 0.
    const QList<QPoint> twoPerRow{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}};
    const QList<QPoint> oneRow{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};
    QTest::newRow("two per row") << "2" << "" << QStringList{"1", "2", "3", "4", "5"} << twoPerRow;
    QTest::newRow("zero") << "0" << "" << QStringList{"1", "2", "3", "4", "5"} << oneRow;
    QTest::newRow("not a number") << "x" << "" << QStringList{"1", "2", "3", "4", "5"} << oneRow;
    QTest::newRow("missing") << QString() << "" << QStringList{"1", "2", "3", "4", "5"} << oneRow;
    // Limit "1|3|5" keeps three buttons, and they take positions 0, 1 and 2. So "3" sits at (1,0),
    // not where it would have been among five.
    QTest::newRow("limit gap") << "2" << "1|3|5" << QStringList{"1", "3", "5"}
                               << QList<QPoint>{{0, 0}, {1, 0}, {0, 1}};
}

// The same rows run against both grid controls. Entries from the "stringlist" child value ("1",
// "2", "3") are expected before those from the stringList text ("4", "5").
void TestVisionControls::buttonGridCells()
{
    QFETCH(QString, rowCount);
    QFETCH(QString, limit);
    QFETCH(QStringList, keys);
    QFETCH(QList<QPoint>, cells);
    for (const char *type : {"VxKitButtonGroup", "VxKitCheckBox"}) {
        ZDValueMap attributes;
        // A null rowCount leaves the attribute out entirely. That is the "missing" row, distinct
        // from the "0" and "x" rows.
        if (!rowCount.isNull())
            attributes.insert(QStringLiteral("rowcount"), rowCount); // any case
        // The callback edits the property item before the control is made from it, so the entries
        // and the limit are in place when the buttons are built.
        Host h(QString::fromLatin1(type), attributes, QVariant(), QStringLiteral("C"), [&](_tagZDPropertyItem &item) {
            item.setChildValue(QStringLiteral("stringlist"), options({"1", "2", "3"}));
            item.stringList = QStringLiteral("4:FOUR|5:FIVE");
            item.limit = limit;
        });
        QWidget *container = h.control->widget();
        // The comparison below assumes findChildren returns the buttons in the order they were
        // created.
        const auto buttons = container->findChildren<QAbstractButton *>();
        QCOMPARE(buttons.size(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(buttons.at(i)->objectName(), keys.at(i));
            QCOMPARE(cellOf(container, buttons.at(i)), cells.at(i));
        }
    }
}

// Without "Checkable", or with "0", plain push buttons; any other text makes them checkable.
void TestVisionControls::buttonGroupCheckable_data()
{
    QTest::addColumn<QString>("checkable");
    QTest::addColumn<bool>("isCheckable");
    QTest::newRow("absent") << QString() << false;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("any text") << "yes" << true;
}

void TestVisionControls::buttonGroupCheckable()
{
    QFETCH(QString, checkable);
    QFETCH(bool, isCheckable);
    // Align is given as "center". The single-button host at the end reuses these attributes to
    // show that the setting is overridden there.
    ZDValueMap attributes{{QStringLiteral("Align"), QStringLiteral("center")}};
    if (!checkable.isNull())
        attributes.insert(QStringLiteral("Checkable"), checkable);
    // The stored value "b" is given before the widget exists. The test expects button b to be
    // checked only in the checkable rows.
    Host h(QStringLiteral("VxKitButtonGroup"), attributes, QStringLiteral("b"), QStringLiteral("C"),
           [](_tagZDPropertyItem &item) { item.stringList = QStringLiteral("a:Alpha|b:Beta"); });
    h.window.show();
    auto *a = h.control->widget()->findChild<QPushButton *>(QStringLiteral("a"));
    auto *b = h.control->widget()->findChild<QPushButton *>(QStringLiteral("b"));
    QCOMPARE(a->isCheckable(), isCheckable);
    QCOMPARE(b->isChecked(), isCheckable); // the stored value checks only checkable buttons
    QCOMPARE(h.control->widget()->layout()->alignment(), Qt::Alignment(Qt::AlignCenter));
    QTest::mouseClick(a, Qt::LeftButton);
    // A click raises exactly one custom event and no value event, whether or not the buttons are
    // checkable.
    QCOMPARE(customEvents(h), 1);
    QCOMPARE(h.valueEvents(), 0);
    const QVariantMap data = h.sink.received.last().data.toMap();
    QCOMPARE(data.value("Type").toString(), QStringLiteral("ButtonClicked"));
    QCOMPARE(data.value("Params").toMap().value("id").toString(), QStringLiteral("a"));
    QCOMPARE(data.value("Params").toMap().value("text").toString(), QStringLiteral("Alpha"));
    if (isCheckable) {
        QCOMPARE(h.control->value().toString(), QStringLiteral("a"));
        // value() returns the checked button's id, while saveValue() returns its displayed text
        // ("Alpha").
        QCOMPARE(h.control->saveValue().toString(), QStringLiteral("Alpha"));
        QVERIFY(!b->isChecked()); // exclusive
    } else {
        // Plain push buttons keep no selection, so value() stays invalid after the click.
        QVERIFY(!h.control->value().isValid());
    }

    // One button is right-aligned whatever "Align" says.
    Host single(QStringLiteral("VxKitButtonGroup"), attributes, QVariant(), QStringLiteral("C"),
                [](_tagZDPropertyItem &item) { item.stringList = QStringLiteral("a:Alpha"); });
    QCOMPARE(single.control->widget()->layout()->alignment(), Qt::Alignment(Qt::AlignRight));
}

void TestVisionControls::checkBoxes_data()
{
    // With an empty stringList the control is one switch named IDC_CheckBox. Stored "1" turns it
    // on, and any other text, such as "yes", turns it off with value "0". Limit "7-9" leaves out
    // ids 1 and 2, so no box is made and the value is empty.
    QTest::addColumn<QString>("stringList");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<QString>("value");
    QTest::newRow("single switch on") << "" << "" << "1" << QStringList{"IDC_CheckBox"} << "1";
    QTest::newRow("single switch off") << "" << "" << "yes" << QStringList{} << "0";
    QTest::newRow("a|c") << "a:A|b:B|c:C" << "" << "a|c" << QStringList{"a", "c"} << "a|c";
    QTest::newRow("empty clears") << "a:A|b:B|c:C" << "" << "" << QStringList{} << "";
    // Matching is case-sensitive: "A" does not match id "a", so only "b" stays checked.
    QTest::newRow("case-sensitive") << "a:A|b:B" << "" << "A|b" << QStringList{"b"} << "b";
    QTest::newRow("all excluded") << "1:A|2:B" << "7-9" << "1" << QStringList{} << "";
}

void TestVisionControls::checkBoxes()
{
    QFETCH(QString, stringList);
    QFETCH(QString, limit);
    QFETCH(QString, stored);
    QFETCH(QStringList, checked);
    QFETCH(QString, value);
    Host h(QStringLiteral("VxKitCheckBox"), {}, stored, QStringLiteral("C"), [&](_tagZDPropertyItem &item) {
        item.stringList = stringList;
        item.limit = limit;
    });
    h.window.show();
    QStringList shownChecked;
    const auto boxes = h.control->widget()->findChildren<QCheckBox *>();
    for (QCheckBox *b : boxes) {
        if (b->isChecked())
            shownChecked.append(b->objectName());
    }
    QCOMPARE(shownChecked, checked);
    QCOMPARE(h.control->value().toString(), value);
    // The "all excluded" row has no box to click.
    if (boxes.isEmpty())
        return;
    // A user click, unlike a stored value, must send exactly one value event.
    boxes.first()->click();
    QCOMPARE(h.valueEvents(), 1);
}

void TestVisionControls::benchMarkToggle_data()
{
    QTest::addColumn<QString>("stringList");
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("saveValue");
    // With two entries, the first is off and the second is on. Setting "B" checks the toggle, any
    // other text such as "1" unchecks it and gives "A", and an empty text keeps the previous
    // state. With one or three entries the text is kept as it is, and only "1" means checked.
    QTest::newRow("two entries, on") << "A:Off|B:On" << "B" << true << "B" << "On";
    QTest::newRow("two entries, other") << "A:Off|B:On" << "1" << false << "A" << "Off";
    QTest::newRow("two entries, empty keeps") << "A:Off|B:On" << "" << true << "B" << "On";
    QTest::newRow("one entry") << "A:Off" << "1" << true << "1" << "";
    QTest::newRow("three entries") << "A:x|B:y|C:z" << "0" << false << "0" << "";
}

void TestVisionControls::benchMarkToggle()
{
    QFETCH(QString, stringList);
    QFETCH(QString, set);
    QFETCH(bool, checked);
    QFETCH(QString, value);
    QFETCH(QString, saveValue);
    // Stored "B" (or "1" for the default user data) checks it before the row's value comes in.
    const bool twoEntries = stringList.count(QLatin1Char('|')) == 1;
    Host h(QStringLiteral("VxKitBenchMarkToggle"), {}, twoEntries ? "B" : "1", QStringLiteral("C"),
           [&](_tagZDPropertyItem &item) { item.stringList = stringList; });
    // The toggle button is the control's widget itself, not a child of it.
    auto *toggle = qobject_cast<ToggleButton *>(h.control->widget());
    QVERIFY(toggle->isChecked());
    h.control->setWidgetValue(set);
    QCOMPARE(toggle->isChecked(), checked);
    QCOMPARE(h.control->value().toString(), value);
    // saveValue is compared only for two entries, where it is the text of the entry that applies
    // ("On" or "Off").
    if (twoEntries)
        QCOMPARE(h.control->saveValue().toString(), saveValue);
    QCOMPARE(h.valueEvents(), 0); // putting a value in sends nothing
}

void TestVisionControls::rectangle_data()
{
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("value");
    // The text must have exactly four comma-separated parts; three or five parts leave the stored
    // "5,6,7,8" in place. Each part is bounded by the matching Minimum and Maximum parts. For
    // example, -5 becomes 0, 3000 becomes 1920 and 4000 becomes 1080.
    QTest::newRow("four parts") << "10,20,300,400" << "10,20,300,400";
    QTest::newRow("three parts") << "1,2,3" << "5,6,7,8";
    QTest::newRow("five parts") << "1,2,3,4,5" << "5,6,7,8";
    QTest::newRow("bounded") << "-5,20,3000,4000" << "0,20,1920,1080";
}

void TestVisionControls::rectangle()
{
    QFETCH(QString, set);
    QFETCH(QString, value);
    // The key "maximum" is in lower case, so the bounds row also shows that the attribute name is
    // matched without regard to case.
    Host h(QStringLiteral("VxRectangleBox"),
           {{QStringLiteral("Minimum"), QStringLiteral("0,0,0,0")},
            {QStringLiteral("maximum"), QStringLiteral("1920,1080,1920,1080")}},
           QStringLiteral("5,6,7,8"));
    h.control->setWidgetValue(set);
    QCOMPARE(h.control->value().toString(), value);
    QCOMPARE(h.valueEvents(), 0);
    // Changing a spin box the way a user would sends one value event, while setWidgetValue above
    // sends none.
    auto *spin = h.control->widget()->findChild<QSpinBox *>();
    spin->setValue(spin->value() + 1);
    QCOMPARE(h.valueEvents(), 1);
}

// Typed and pasted text: cut at "MaxLength" (which wins over "Maximum"), no-break spaces made
// ordinary, text that looks like HTML kept as it is.
void TestVisionControls::scriptCutsAndPastes_data()
{
    QTest::addColumn<QString>("maxLength");
    QTest::addColumn<QString>("paste");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("events");
    // The rows expect no value event when the pasted text had to be cut, and one event otherwise.
    QTest::newRow("cut at ten") << "10" << "0123456789abc" << "0123456789" << 0;
    QTest::newRow("under the limit") << "10" << "012" << "012" << 1;
    QTest::newRow("no-break spaces") << "" << QString::fromUtf8("a\u00a0=\u00a01") << "a = 1" << 1;
    QTest::newRow("html kept") << "" << "if a<b && c>d then" << "if a<b && c>d then" << 1;
    // "if a<b && c>d then" is exactly 18 characters, so only " x" is cut off, and the angle
    // brackets survive as plain text.
    QTest::newRow("html cut kept") << "18" << "if a<b && c>d then x" << "if a<b && c>d then" << 0;
}

void TestVisionControls::scriptCutsAndPastes()
{
    QFETCH(QString, maxLength);
    QFETCH(QString, paste);
    QFETCH(QString, text);
    QFETCH(int, events);
    // Maximum "3" is set first. When MaxLength is given, it must win over that. Otherwise Maximum
    // is inserted again as "100", and the rows expect text such as "a = 1" to pass uncut.
    ZDValueMap attributes{{QStringLiteral("Maximum"), QStringLiteral("3")}};
    if (!maxLength.isEmpty())
        attributes.insert(QStringLiteral("MaxLength"), maxLength);
    else
        attributes.insert(QStringLiteral("Maximum"), QStringLiteral("100"));
    Host h(QStringLiteral("VxScriptEdit"), attributes);
    auto *editor = qobject_cast<TextEditEx *>(h.control->widget());
    QVERIFY(editor);
    QMimeData mime;
    mime.setText(paste);
    // The same data also carries HTML, but the expected result is always the plain text, so the
    // rich part is ignored.
    mime.setHtml(QStringLiteral("<b>rich</b>"));
    editor->insertFromMimeData(&mime);
    // Flushes posted events before reading, so that any change the paste posted has been
    // delivered.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(editor->toPlainText(), text);
    QCOMPARE(h.control->value().toString(), text);
    // After a paste, the cursor is expected at the end of the kept text.
    QCOMPARE(editor->textCursor().position(), text.size());
    QCOMPARE(h.valueEvents(), events);

    QMimeData image; // no text: nothing goes in
    image.setImageData(QImage(2, 2, QImage::Format_RGB32));
    editor->insertFromMimeData(&image);
    QCOMPARE(editor->toPlainText(), text);
}

// The binding description decides the menu and the button.
void TestVisionControls::inputTypeEnum_data()
{
    QTest::addColumn<QString>("typeEnum");
    QTest::addColumn<QStringList>("menu");
    QTest::addColumn<bool>("buttonVisible");
    QTest::addColumn<bool>("buttonEnabled");
    QTest::addColumn<QString>("candidates");
    // A menu action with an empty objectName is the custom entry, written as "#custom" in the
    // expected lists.
    const QString custom = QStringLiteral("#custom");
    // DEPENDENCY offers the candidates, FIXED adds the custom entry and NULL adds "NULL". The
    // "NULL|DEPENDENCY" row expects NULL after the candidates, whatever order the words come in.
    QTest::newRow("DEPENDENCY|FIXED") << "DEPENDENCY|FIXED" << QStringList{"n1", "n2", custom} << true << true << "n1:One|n2:Two";
    QTest::newRow("NULL|DEPENDENCY") << "NULL|DEPENDENCY" << QStringList{"n1", "n2", "NULL"} << true << true << "n1:One|n2:Two";
    QTest::newRow("FIXED only") << "FIXED" << QStringList{custom} << false << true << "n1:One";
    QTest::newRow("NULL only") << "NULL" << QStringList{"NULL"} << false << true << "n1:One";
    // An unknown word offers nothing: the button stays visible but disabled. DEPENDENCY with no
    // candidates also leaves the menu empty, yet the button stays enabled.
    QTest::newRow("none") << "vxKitOutPut" << QStringList{} << true << false << "n1:One";
    QTest::newRow("DEPENDENCY, no candidate") << "DEPENDENCY" << QStringList{} << true << true << "";
}

void TestVisionControls::inputTypeEnum()
{
    QFETCH(QString, typeEnum);
    QFETCH(QStringList, menu);
    QFETCH(bool, buttonVisible);
    QFETCH(bool, buttonEnabled);
    QFETCH(QString, candidates);
    // The stored ":3.5" has an empty id, so the line edit shows "3.5". The line edit stays
    // disabled in every row.
    Host h(QStringLiteral("VxKitInputEdit"),
           {{QStringLiteral("vxkitinputs"), QVariantMap{{QStringLiteral("type_enum"), typeEnum}}}},
           QStringLiteral(":3.5"), QStringLiteral("C"), [&](_tagZDPropertyItem &item) { item.stringList = candidates; });
    h.window.show();
    auto *control = static_cast<ZDVxKitEdit *>(h.control);
    VxKitInputButton *button = control->editor()->button();
    // Visibility is checked against the host window, because isVisible() would also depend on
    // whether the window itself is shown.
    QCOMPARE(button->isVisibleTo(&h.window), buttonVisible);
    QCOMPARE(button->isEnabled(), buttonEnabled);
    QStringList ids;
    // Reads the menu's entries from its action group, which holds every choice the button offers.
    for (QAction *a : button->inputMenu()->group()->actions())
        ids.append(a->objectName().isEmpty() ? QStringLiteral("#custom") : a->objectName());
    QCOMPARE(ids, menu);
    QVERIFY(!control->editor()->lineEdit()->isEnabled());
    QCOMPARE(control->editor()->lineEdit()->text(), QStringLiteral("3.5"));
}

void TestVisionControls::inputStoredValue_data()
{
    // Values take the form "id:text". A stored id that is neither offered nor a candidate becomes
    // ":" and marks the control changed. A known id takes its candidate's current text, so "Old
    // name" becomes "Node 1".
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typeEnum");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("changed");
    QTest::newRow("NULL offered") << "NULL:NULL" << "NULL|DEPENDENCY" << "NULL:NULL" << false;
    QTest::newRow("NULL not offered") << "NULL:NULL" << "DEPENDENCY" << ":" << true;
    QTest::newRow("vanished id") << "gone:Old node.out" << "DEPENDENCY" << ":" << true;
    QTest::newRow("renamed candidate") << "n1:Old name" << "DEPENDENCY" << "n1:Node 1" << true;
    QTest::newRow("camera image") << "VX_INPUT_IMAGE:Camera image" << "DEPENDENCY" << "VX_INPUT_IMAGE:Camera image" << false;
    QTest::newRow("no colon") << "nothing" << "DEPENDENCY|FIXED" << ":" << true;
    // Only the first colon separates id from text, so the fixed value ":12:30" stays as it is.
    QTest::newRow("fixed with colon") << ":12:30" << "DEPENDENCY|FIXED" << ":12:30" << false;
}

void TestVisionControls::inputStoredValue()
{
    QFETCH(QString, stored);
    QFETCH(QString, typeEnum);
    QFETCH(QString, value);
    QFETCH(bool, changed);
    // The attribute key here is "vxKitInputs", while inputTypeEnum uses "vxkitinputs". Both are
    // expected to reach the same setting.
    Host h(QStringLiteral("VxKitInputEdit"), {{QStringLiteral("vxKitInputs"), QVariantMap{{"type_enum", typeEnum}}}},
           stored, QStringLiteral("C"), [](_tagZDPropertyItem &item) {
               // Candidates come as ZDFeatureInfo entries, with the id in the second field and the
               // text in the third.
               item.setChildValue(QStringLiteral("StringList"),
                                  {QVariant::fromValue(ZDFeatureInfo{"image", "VX_INPUT_IMAGE", "Camera image"}),
                                   QVariant::fromValue(ZDFeatureInfo{"int", "n1", "Node 1"})});
           });
    QCOMPARE(h.control->value().toString(), value);
    QCOMPARE(h.control->isChanged(), changed);
    // When NULL is kept, the menu must show it as the one checked action.
    if (stored.startsWith(QLatin1String("NULL")) && !changed) {
        auto *control = static_cast<ZDVxKitEdit *>(h.control);
        for (QAction *a : control->editor()->button()->inputMenu()->group()->actions())
            QCOMPARE(a->isChecked(), a->objectName() == QLatin1String("NULL"));
    }
}

// The custom entry empties and opens the line; a typed value is reported when Return ends it.
void TestVisionControls::inputCustomEntry()
{
    Host h(QStringLiteral("VxKitInputEdit"),
           {{QStringLiteral("vxKitInputs"), QVariantMap{{"type_enum", "DEPENDENCY|FIXED"}}}},
           QStringLiteral("n1:Node 1"), QStringLiteral("C"),
           [](_tagZDPropertyItem &item) { item.stringList = QStringLiteral("n1:Node 1"); });
    h.window.show();
    QVERIFY(QTest::qWaitForWindowActive(&h.window));
    auto *edit = static_cast<ZDVxKitEdit *>(h.control)->editor();
    // selectChanged's third argument is the kind of the choice, "FIXED" for the custom entry.
    QSignalSpy selected(edit, &VxKitInputEdit::selectChanged);
    QAction *custom = nullptr;
    // Takes the action with an empty objectName, which is the custom entry.
    for (QAction *a : edit->button()->inputMenu()->group()->actions())
        custom = a->objectName().isEmpty() ? a : custom;
    QVERIFY(custom);
    custom->trigger();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.at(0).at(2).toString(), QStringLiteral("FIXED"));
    QVERIFY(edit->lineEdit()->isEnabled());
    QVERIFY(edit->lineEdit()->text().isEmpty());
    // QTRY waits, because focus may move to the line edit only after the event loop runs.
    QTRY_VERIFY(edit->lineEdit()->hasFocus());
    QCoreApplication::sendPostedEvents();
    const int before = h.valueEvents();
    QTest::keyClicks(edit->lineEdit(), QStringLiteral("12.5"));
    QCoreApplication::sendPostedEvents();
    QCOMPARE(h.valueEvents(), before); // typing only marks the change
    QTest::keyClick(edit->lineEdit(), Qt::Key_Return);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(h.valueEvents(), before + 1);
    // A typed custom value is stored with an empty id, giving ":12.5".
    QCOMPARE(h.control->value().toString(), QStringLiteral(":12.5"));

    // A candidate again: the line shows it and is closed.
    QAction *n1 = edit->button()->inputMenu()->findChild<QAction *>(QStringLiteral("n1"));
    // Candidate actions carry the candidate id as objectName, so "n1" finds its action.
    n1->trigger();
    QVERIFY(!edit->lineEdit()->isEnabled());
    QCOMPARE(h.control->value().toString(), QStringLiteral("n1:Node 1"));
}

void TestVisionControls::inputMenu()
{
    // Built directly rather than through the factory, so only the editor's own behaviour is tested
    // here.
    VxKitInputEdit edit;
    edit.show();
    auto *root = new VxKitInputChoice(QStringLiteral("node"), QStringLiteral("Node"), QString());
    root->children.append(new VxKitInputChoice(QStringLiteral("out"), QStringLiteral("Out"), QStringLiteral("int")));
    // root is deleted right after setChoices and the menu is used afterwards, so the menu must not
    // depend on the tree that was passed in.
    QVERIFY(edit.setChoices({root}));
    delete root;
    QVERIFY(edit.button()->isEnabled());
    QSignalSpy triggered(edit.button(), &VxKitInputButton::menuTriggered);
    edit.button()->inputMenu()->findChild<QAction *>(QStringLiteral("out"))->trigger();
    QCOMPARE(triggered.size(), 1);
    // A nested choice reports the path joined with '.': ids give "node.out" and texts give
    // "Node.Out".
    QCOMPARE(triggered.at(0).at(0).toString(), QStringLiteral("node.out"));
    QCOMPARE(triggered.at(0).at(1).toString(), QStringLiteral("Node.Out"));

    VxKitInputMenu *menu = edit.button()->inputMenu();
    QSignalSpy state(menu, &VxKitInputMenu::windowStateChanged);
    // The timer closes the menu after 50 ms. The click only returns once the menu is closed, so
    // both state changes, open (true) and then closed (false), are recorded by then.
    QTimer::singleShot(50, menu, [menu] { menu->close(); });
    QTest::mouseClick(edit.button(), Qt::LeftButton);
    QCOMPARE(state.size(), 2);
    QCOMPARE(state.at(0).at(0).toBool(), true);
    QCOMPARE(state.at(1).at(0).toBool(), false);

    // Clearing removes every choice. The button is then disabled, and setValue cannot find
    // "node.out".
    edit.clear();
    QVERIFY(!edit.button()->isEnabled());
    edit.button()->popupMenu(); // empty: returns at once, nothing shown
    QCOMPARE(state.size(), 2);
    QVERIFY(!edit.setValue(QStringLiteral("node.out"), QStringLiteral("x")));
}

// The focus position's range: attributes, then a "Limit" over them; a negative bound is not read.
void TestVisionControls::focusRange_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // "0-1000_x" shows that text after an underscore is ignored, and "0|1000" that '|' also
    // separates the bounds. Both give a range of 0 to 1000, replacing the attributes' range of 5
    // to 500.
    QTest::newRow("a-b") << "0-1000" << 0 << 1000;
    QTest::newRow("a-b_x") << "0-1000_x" << 0 << 1000;
    QTest::newRow("a|b") << "0|1000" << 0 << 1000;
    QTest::newRow("negative") << "-10-10" << 5 << 500; // the attributes stay
    QTest::newRow("none") << "" << 5 << 500;
}

void TestVisionControls::focusRange()
{
    QFETCH(QString, limit);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    // The key case is mixed on purpose ("minimum", "MAXIMUM"); both are read, and Step gives the
    // spin box's single step.
    Host h(QStringLiteral("VxAutoFocus"),
           {{QStringLiteral("minimum"), QStringLiteral("5")}, {QStringLiteral("MAXIMUM"), QStringLiteral("500")},
            {QStringLiteral("Step"), QStringLiteral("7")}},
           QStringLiteral("300"), QStringLiteral("Focus"), [&](_tagZDPropertyItem &item) { item.limit = limit; });
    auto *control = static_cast<ZDVxAutoFocus *>(h.control);
    QCOMPARE(control->spinBox()->minimum(), minimum);
    QCOMPARE(control->spinBox()->maximum(), maximum);
    QCOMPARE(control->spinBox()->singleStep(), 7);
    QCOMPARE(control->value().toString(), QStringLiteral("300"));
    QVERIFY(!control->focusButton()); // no edited device
    // A user change on the spin box sends one value event.
    control->spinBox()->setValue(301);
    QCOMPARE(h.valueEvents(), 1);
    control->onFocusValue(-1); // a negative position is no result
    QCOMPARE(control->value().toString(), QStringLiteral("301"));
    // A focus result inside the range becomes the value and sends a second value event. For
    // example, the "none" row gets 6 and the "a-b" row gets 1.
    control->onFocusValue(minimum + 1);
    QCOMPARE(control->value().toString(), QString::number(minimum + 1));
    QCOMPARE(h.valueEvents(), 2);
}

// A workflow without nodes gets no row; node rows read name, blank and number, in node-group
// order and ascending Index; everything is expanded.
void TestVisionControls::chooserRows()
{
    // The connector lives for the whole test, so the dialog keeps its rows.
    ZDDeviceConnector connector;
    ResultDisplayDlg dialog;
    // The empty third argument means no node starts out checked.
    dialog.setData(&connector, workflows(), {});
    ResultDisplayTree *tree = dialog.tree();
    QCOMPARE(rowTexts(tree, nullptr), (QStringList{"Flow A", "Flow B"}));
    QCOMPARE(rowTexts(tree, tree->topLevelItem(0)), (QStringList{"Camera 1", "Blob 2", "Inner -1"}));
    QCOMPARE(rowTexts(tree, tree->topLevelItem(1)), QStringList{"Code 4"});
    QVERIFY(tree->topLevelItem(0)->isExpanded() && tree->topLevelItem(1)->isExpanded());
    // A top-level row's item data carries the type "WORKFLOW".
    QCOMPARE(tree->itemData(tree->topLevelItem(0)).type, QStringLiteral("WORKFLOW"));
    // A node row stores the node's uuid under Qt::UserRole in column 0.
    QCOMPARE(tree->topLevelItem(0)->child(0)->data(0, Qt::UserRole).toString(), QStringLiteral("n1"));
    // a node row cannot take children
    QVERIFY(!tree->addItem({QStringLiteral("NODE"), QStringLiteral("x"), QStringLiteral("x"), QVariant(), true, false},
                           tree->topLevelItem(1)->child(0)));

    ResultDisplayDlg gone; // a connector no longer alive leaves the tree empty
    gone.setData(nullptr, workflows(), {QStringLiteral("n1")});
    QCOMPARE(gone.tree()->topLevelItemCount(), 0);
    // Confirming still succeeds with an empty tree and yields no ids.
    QVERIFY(gone.onConfirm());
    QVERIFY(gone.visibleIds().isEmpty());
}

void TestVisionControls::chooserTriState()
{
    // Only "n2" (Blob) is checked at the start. Flow A also has Camera and Inner, so its row is
    // expected to be partly checked.
    ZDDeviceConnector connector;
    ResultDisplayDlg dialog;
    dialog.setData(&connector, workflows(), {QStringLiteral("n2")});
    ResultDisplayTree *tree = dialog.tree();
    QTreeWidgetItem *flow = tree->topLevelItem(0);
    QCOMPARE(flow->checkState(1), Qt::PartiallyChecked);
    // Column 1 holds the check boxes. Setting a workflow row's state is passed down to every node
    // row under it.
    flow->setCheckState(1, Qt::Checked);
    for (int i = 0; i < flow->childCount(); ++i)
        QCOMPARE(flow->child(i)->checkState(1), Qt::Checked);
    flow->setCheckState(1, Qt::Unchecked);
    for (int i = 0; i < flow->childCount(); ++i)
        QCOMPARE(flow->child(i)->checkState(1), Qt::Unchecked);
    flow->child(0)->setCheckState(1, Qt::Checked);
    // One checked node out of three makes the parent partial, and all three make it fully checked.
    QCOMPARE(flow->checkState(1), Qt::PartiallyChecked);
    flow->child(1)->setCheckState(1, Qt::Checked);
    flow->child(2)->setCheckState(1, Qt::Checked);
    QCOMPARE(flow->checkState(1), Qt::Checked);
    // double click in column 0: a node row toggles, a workflow row keeps its state
    tree->onItemDoubleClicked(flow->child(1), 0);
    QCOMPARE(flow->child(1)->checkState(1), Qt::Unchecked);
    QCOMPARE(flow->checkState(1), Qt::PartiallyChecked);
    tree->onItemDoubleClicked(flow, 0);
    QCOMPARE(flow->checkState(1), Qt::PartiallyChecked);
    // a click in column 0 folds a workflow row; the arrow turns with it
    auto *widget = tree->rowWidget(flow);
    tree->onItemClicked(flow, 0);
    QVERIFY(!flow->isExpanded());
    // The arrow turns over time, so QTRY waits for it: 0 means folded and 90 means expanded.
    QTRY_COMPARE(widget->rotation(), 0);
    tree->onItemClicked(flow, 0);
    QTRY_COMPARE(widget->rotation(), 90);
    // Workflow rows are indented by 24 and node rows by 20.
    QCOMPARE(widget->indent(), 24);
    QCOMPARE(tree->rowWidget(flow->child(0))->indent(), 20);
}

// Confirming lists the checked node uuids, each once and sorted; unknown input uuids drop out.
void TestVisionControls::chooserConfirm_data()
{
    QTest::addColumn<QStringList>("visible");
    QTest::addColumn<QStringList>("confirmed");
    QTest::newRow("unknown dropped") << QStringList{"n4", "gone", "n1"} << QStringList{"n1", "n4"};
    QTest::newRow("nothing checked") << QStringList{} << QStringList{};
}

void TestVisionControls::chooserConfirm()
{
    QFETCH(QStringList, visible);
    QFETCH(QStringList, confirmed);
    // visibleIds() returns the input unchanged before confirming, including "gone" and the
    // original order. Only onConfirm replaces it with the checked node uuids.
    ZDDeviceConnector connector;
    ResultDisplayDlg dialog;
    dialog.setData(&connector, workflows(), visible);
    QCOMPARE(dialog.visibleIds(), visible);
    QVERIFY(dialog.onConfirm());
    QCOMPARE(dialog.visibleIds(), confirmed);
    // The keys of selectedNodes() must match the confirmed ids.
    QCOMPARE(dialog.selectedNodes().keys(), confirmed);
}

// Every picture these controls and dialogs name is compiled in.
void TestVisionControls::picturesExist()
{
    // Paths starting with ":/" are Qt resources. QPixmap is null when a file is not there or
    // cannot be read, and the failing path is printed.
    for (const char *path : {":/res/icon/arrow.png", ":/res/icon/ckChecked_normal.png", ":/res/icon/ckUncheck_normal.png",
                             ":/res/icon/ckChecked_unable.png", ":/res/images/addtool_listitem.svg",
                             ":/res/images/addtool_listitem_hover.svg", ":/res/images/add.svg",
                             ":/res/images/add_hover.svg", ":/res/images/edit.svg", ":/res/images/edit_hover.svg",
                             ":/res/images/del.svg", ":/res/images/del_hover.svg"})
        QVERIFY2(!QPixmap(QLatin1String(path)).isNull(), path);
}

// QTEST_MAIN makes the application object and runs every test slot. The .moc include is needed
// because a Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestVisionControls)
#include "tst_visioneditor_controls.moc"
