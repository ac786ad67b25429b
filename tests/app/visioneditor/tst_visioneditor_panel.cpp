// The tool property panel with a real property widget and the vision-kit controls, and the
// condition set editor with its compare and logic dialogs, driven through their own buttons.

#include "../widgets/WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyText.h"
#include "controls/ZDPropertyWidget.h"
#include "visioneditor/nodes/ConditionEditDlg.h"
#include "visioneditor/nodes/VxKitInputWidget.h"
#include "visioneditor/workflow/PropertySettingPanel.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"

#include <QCheckBox>
#include <QDomDocument>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Two pages: the template, benchmark and check box controls on the first, a spin box and an
// input on the second, and the test buttons the tool asks for (an unknown id among them).
_tagZDPropertyInfo *toolDescription(const QString &buttons)
{
    // The %1 placeholder takes the pipe-separated button ids verbatim, so an empty argument leaves
    // the Buttons element empty. The spin box default of 7 is the value continuousTest expects
    // when the panel is untouched, and the benchmark default "0" is what okAndCancel reads back
    // after OK.
    const QString xml = QStringLiteral(
        "<Doc><Buttons>%1</Buttons><Pages>"
        "<Page Id=\"P1\" DisplayName=\"Main\"><Group Id=\"vxKitInputs\" DisplayName=\"Inputs\">"
        "<Item Id=\"tm\" DisplayName=\"Template\" ControlType=\"VxKitTmpl\"/>"
        "<Item Id=\"tg\" DisplayName=\"Benchmark\" ControlType=\"VxKitBenchMarkToggle\" Default=\"0\"/>"
        "<Item Id=\"cb\" DisplayName=\"Colours\" ControlType=\"VxKitCheckBox\" StringList=\"x:X|y:Y\" Default=\"y\"/>"
        "</Group></Page>"
        "<Page Id=\"P2\" DisplayName=\"More\"><Group Id=\"G2\" DisplayName=\"Limits\">"
        "<Item Id=\"sp\" DisplayName=\"Count\" ControlType=\"SpinBox\" Limit=\"0-100\" Default=\"7\"/>"
        "</Group></Page></Pages></Doc>")
                            .arg(buttons);
    QDomDocument document;
    // An XML string that fails to parse yields nullptr, the same value buttonRow passes for its
    // undescribed case.
    if (!document.setContent(xml))
        return nullptr;
    return parsePropertyInfo(document, {});
}

// The panel's title and window title are expected to show displayName "Blob 1", and testOnce
// checks that the reported node keeps this uuid.
ZDToolNode blobNode()
{
    ZDToolNode node;
    node.method = QStringLiteral("vxBlob");
    node.uuid = QStringLiteral("Ab3dEf7h");
    node.displayName = QStringLiteral("Blob 1");
    node.displayNo = 1;
    return node;
}

// The layout is walked by index, so the names come out in the visual order of the row rather than
// the order of creation.
QStringList buttonNames(PropertySettingPanel *panel)
{
    QStringList names;
    QLayout *layout = panel->buttonsWidget()->layout();
    for (int i = 0; i < layout->count(); ++i) {
        // Layout items without a widget, such as spacers or stretches, return null here and are
        // left out of the list.
        if (QWidget *w = layout->itemAt(i)->widget())
            names << w->objectName();
    }
    return names;
}

// findChild searches recursively by object name and returns null when no such button exists;
// callers that dereference the result assume the button is in the row.
QPushButton *button(PropertySettingPanel *panel, const QString &name)
{
    return panel->buttonsWidget()->findChild<QPushButton *>(name);
}

// If the id is missing, the result is an invalid QVariant. That converts to 0 with toInt and to an
// empty string with toString, so a missing parameter fails the comparisons instead of crashing.
QVariant paramOf(const ZDPropertyValue &values, const QString &id)
{
    ZDParamValue found;
    return findParam(values, id, found) ? found.value : QVariant();
}

// Everything the panel reports, in order: "op N" (with the values' parameter count) and "closed".
struct PanelLog
{
    // The lambdas capture this, so the log must outlive every signal the panel emits. Tests that
    // wait for the panel's destruction therefore allocate the log on the heap and delete it only
    // afterwards.
    explicit PanelLog(PropertySettingPanel *panel)
    {
        QObject::connect(panel, &PropertySettingPanel::operationChanged, panel,
                         [this](SOLOperation op, const ZDToolNode &node, const ZDPropertyValue &values) {
                             // As the test data expect it, test once reports 1, starting a run
                             // reports 2, stopping reports 3, OK reports 4 and Cancel reports 5.
                             events << QStringLiteral("op %1").arg(int(op));
                             nodes << node;
                             // Each report overwrites the previous values, so only the latest
                             // operation's values survive; continuousTest relies on this to see
                             // that the stop carries nothing.
                             lastValues = values;
                         });
        QObject::connect(panel, &PropertySettingPanel::closed, panel, [this]() { events << QStringLiteral("closed"); });
    }
    QStringList events;
    QList<ZDToolNode> nodes;
    ZDPropertyValue lastValues;
};

// The text is what the operand menus display, and the id is what a confirmed compare stores, for
// example "n1#count" for "Blob.Count".
QVariant candidate(const QString &type, const QString &id, const QString &text)
{
    return QVariant::fromValue(ZDFeatureInfo{type, id, text});
}

// There are two int outputs, one float, two char* and one bool. These types decide which operators
// and which right-hand outputs compareOperators expects for each left operand.
QVariantList candidates()
{
    return {candidate("int", "n1#count", "Blob.Count"), candidate("float", "n1#area", "Blob.Area"),
            candidate("char*", "n2#text", "Code.Text"), candidate("int", "n2#len", "Code.Length"),
            candidate("char*", "n3#text", "OCR.Text"), candidate("bool", "n3#ok", "OCR.Ok")};
}

// The type and the left operand are fixed to int and "n1#count", so every row built from this
// helper starts with "Blob.Count ". The defaults make the condition "> 5 as a constant".
CompareOp compareOp(const QString &id, const QString &name, const QString &op = QStringLiteral(">"),
                    const QString &rightType = QStringLiteral("FIXED"), const QString &right = QStringLiteral("5"))
{
    return CompareOp{id, name, QStringLiteral("int"), QStringLiteral("n1#count"), op, rightType, right};
}

// Flattening every member into one list lets a single QCOMPARE show the whole record when a field
// differs.
QStringList fields(const CompareOp &c)
{
    return {c.id, c.name, c.type, c.left_dep_value, c.op, c.right_dep_type, c.right_dep_value};
}

// dep_ids are appended after the fixed fields, so their order takes part in the comparison.
QStringList fields(const LogicOp &l)
{
    return QStringList{l.id, l.name, l.op} + l.dep_ids;
}

// Actions with empty text, such as separators, are skipped, so the count can be compared directly
// with the number of candidates.
QStringList menuTexts(VxKitInputEdit *edit)
{
    QStringList texts;
    for (QAction *a : edit->button()->inputMenu()->actions()) {
        if (!a->text().isEmpty())
            texts << a->text();
    }
    return texts;
}

// Picks a menu entry as the user does: the action is triggered in its exclusive group.
bool choose(VxKitInputEdit *edit, const QString &text)
{
    // A text that matches no action returns false without triggering anything; most callers wrap
    // the call in QVERIFY so a missing entry fails the test.
    for (QAction *a : edit->button()->inputMenu()->actions()) {
        if (a->text() == text) {
            a->trigger();
            return true;
        }
    }
    return false;
}

QStringList comboItems(QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// qobject_cast returns null if the row's widget is of another class, which compareRowText checks
// before using the row.
template <typename Row>
Row *rowAt(QListWidget *list, int i)
{
    return qobject_cast<Row *>(list->itemWidget(list->item(i)));
}

// The operator must already be HTML-escaped by the caller ("&gt;" rather than ">"), because the
// rows are expected to contain exactly this span.
QString red(const QString &op)
{
    return QStringLiteral("<span style='color:red;'>%1</span>").arg(op);
}

} // namespace

// Each *_data slot fills the table that its namesake reads with QFETCH, and QtTest runs that test
// once per row. The first group drives PropertySettingPanel, the second drives ConditionEditDlg
// and its dialogs.
class TestPanel : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void buttonRow_data();
    void buttonRow();
    void testOnce_data();
    void testOnce();
    void continuousTest();
    void closeStopsRunningTest_data();
    void closeStopsRunningTest();
    void immediateReports_data();
    void immediateReports();
    void okAndCancel_data();
    void okAndCancel();

    void compareOperators_data();
    void compareOperators();
    void newLeftOperandRefills();
    void compareDialogConfirm_data();
    void compareDialogConfirm();
    void compareRowText_data();
    void compareRowText();
    void rowLimits_data();
    void rowLimits();
    void deletingLastCompare();
    void logicRow();
    void logicDialogConfirm_data();
    void logicDialogConfirm();
    void logicsWithoutCompares();
    void closingUnchanged();
};

void TestPanel::initTestCase()
{
    // The order matters: the environment is set up first, then English texts are loaded because
    // button labels such as "Cancel" and "Test once" are compared literally, then the core
    // controls are registered before any panel builds widgets from a description.
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    registerCoreControls();
}

// Cancel, the known test ids in list order (exact case), OK; the switch only without a description.
void TestPanel::buttonRow_data()
{
    QTest::addColumn<bool>("described");
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("texts");
    // In the second row, ID_SAVE and the lower-case id_test are expected to be absent, while
    // ID_TEST_ONE stays in the row and shows "Test once".
    QTest::newRow("once and run") << true << "ID_TEST_ONCE|ID_TEST" << QStringList{"ID_CLOSE", "ID_TEST_ONCE", "ID_TEST", "ID_OK"}
                                  << QStringList{"Cancel", "Test once", "Run test", "OK"};
    QTest::newRow("unknown ids") << true << "ID_SAVE|ID_TEST_ONE|id_test" << QStringList{"ID_CLOSE", "ID_TEST_ONE", "ID_OK"}
                                 << QStringList{"Cancel", "Test once", "OK"};
    // Without a description, the empty id string is never used, because nullptr is passed instead
    // of a parsed document.
    QTest::newRow("no description") << false << "" << QStringList{"ID_CLOSE", "ID_OK"} << QStringList{"Cancel", "OK"};
}

void TestPanel::buttonRow()
{
    QFETCH(bool, described);
    QFETCH(QString, ids);
    QFETCH(QStringList, names);
    QFETCH(QStringList, texts);
    // A QPointer clears itself when the panel is deleted on close, so the final check can observe
    // the deletion without touching freed memory.
    QPointer<PropertySettingPanel> panel = new PropertySettingPanel;
    panel->setParam(blobNode(), described ? toolDescription(ids) : nullptr, {});
    panel->show();
    QCOMPARE(panel->titleLabel()->text(), QStringLiteral("Blob 1"));
    QCOMPARE(panel->windowTitle(), QStringLiteral("Blob 1"));
    // The show-mode widget is expected to be visible exactly when no description is given.
    QCOMPARE(panel->showModeWidget()->isVisible(), !described);
    QCOMPARE(buttonNames(panel), names);
    QStringList shown;
    for (const QString &name : names)
        shown << button(panel, name)->text();
    QCOMPARE(shown, texts);
    // The "tm" control exists only when the description was parsed and its pages were built.
    QCOMPARE(panel->propertyWidget()->control(QStringLiteral("tm")) != nullptr, described);

    // A rebuild replaces the row instead of adding to it.
    panel->setButtons({QStringLiteral("ID_TEST")});
    QCOMPARE(buttonNames(panel), (QStringList{"ID_CLOSE", "ID_TEST", "ID_OK"}));
    // Counting every QPushButton child, not just the layout items, shows that the old buttons were
    // destroyed and not merely taken out of the layout.
    QCOMPARE(panel->buttonsWidget()->findChildren<QPushButton *>().size(), 3);
    panel->close();
    // The check polls the event loop, so a deletion deferred past close() still has time to
    // happen.
    QTRY_VERIFY(panel.isNull());
}

// The row stays disabled until the answer, whatever it says; the test carries the unsaved values.
void TestPanel::testOnce_data()
{
    QTest::addColumn<bool>("ret");
    QTest::newRow("succeeded") << true;
    QTest::newRow("failed") << false;
}

void TestPanel::testOnce()
{
    QFETCH(bool, ret);
    PropertySettingPanel *panel = new PropertySettingPanel;
    panel->setParam(blobNode(), toolDescription("ID_TEST_ONCE|ID_TEST"), {});
    panel->show();
    PanelLog log(panel);
    // The spin box is changed without pressing OK, so the 42 in the report proves that the test
    // sends the widget's current values and not the stored ones.
    panel->propertyWidget()->control(QStringLiteral("sp"))->setValue(42);
    QTest::mouseClick(button(panel, "ID_TEST_ONCE"), Qt::LeftButton);
    QCOMPARE(log.events, QStringList{"op 1"});
    QCOMPARE(log.nodes.at(0).uuid, QStringLiteral("Ab3dEf7h"));
    QCOMPARE(paramOf(log.lastValues, "sp").toInt(), 42);
    // Clicking disables the whole row at once, before any answer arrives.
    QVERIFY(!panel->buttonsWidget()->isEnabled());
    panel->OnDoTestResult(SOLOpTestStart, true); // another operation's answer
    QVERIFY(!panel->buttonsWidget()->isEnabled());
    panel->OnDoTestResult(SOLOpTestOnce, ret);
    // The row is enabled again for either result; the test data run both true and false through
    // this line.
    QVERIFY(panel->buttonsWidget()->isEnabled());
    delete panel;
}

// Start and stop: a success switches controls, the other buttons and the text; a failure keeps
// the panel as the click left it.
void TestPanel::continuousTest()
{
    PropertySettingPanel *panel = new PropertySettingPanel;
    panel->setParam(blobNode(), toolDescription("ID_TEST_ONCE|ID_TEST"), {});
    panel->show();
    PanelLog log(panel);
    QPushButton *run = button(panel, "ID_TEST");
    ZDControlBase *spin = panel->propertyWidget()->control(QStringLiteral("sp"));

    QTest::mouseClick(run, Qt::LeftButton);
    QCOMPARE(log.events, QStringList{"op 2"});
    // Nothing was edited, so the untouched default of 7 from the description is what goes out.
    QCOMPARE(paramOf(log.lastValues, "sp").toInt(), 7);
    // A failed start leaves the checkable button toggled by the click, with its "Run test" label,
    // and OK stays enabled.
    panel->OnDoTestResult(SOLOpTestStart, false);
    QVERIFY(run->isChecked());
    QCOMPARE(run->text(), QStringLiteral("Run test"));
    QVERIFY(button(panel, "ID_OK")->isEnabled());

    // Only a successful start switches the label to "Stop test". It disables the other three
    // buttons and the property controls, but the run button stays usable so the run can be
    // stopped.
    panel->OnDoTestResult(SOLOpTestStart, true);
    QCOMPARE(run->text(), QStringLiteral("Stop test"));
    QVERIFY(run->isEnabled());
    for (const char *other : {"ID_CLOSE", "ID_TEST_ONCE", "ID_OK"})
        QVERIFY2(!button(panel, other)->isEnabled(), other);
    QVERIFY(!spin->widget()->isEnabled());

    // The second click on the same button is reported as a stop (op 3), and its values come out
    // empty.
    QTest::mouseClick(run, Qt::LeftButton);
    QCOMPARE(log.events, (QStringList{"op 2", "op 3"}));
    QVERIFY(log.lastValues.isEmpty());
    // A confirmed stop brings back the label, the other buttons and the controls.
    panel->OnDoTestResult(SOLOpTestStop, true);
    QCOMPARE(run->text(), QStringLiteral("Run test"));
    for (const char *other : {"ID_CLOSE", "ID_TEST_ONCE", "ID_OK"})
        QVERIFY2(button(panel, other)->isEnabled(), other);
    QVERIFY(spin->widget()->isEnabled());
    delete panel;
}

// Closing by the window: a running test is stopped once, before `closed`; the panel goes.
void TestPanel::closeStopsRunningTest_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("running") << true << QStringList{"op 2", "op 3", "closed"};
    QTest::newRow("idle") << false << QStringList{"closed"};
}

void TestPanel::closeStopsRunningTest()
{
    QFETCH(bool, running);
    QFETCH(QStringList, events);
    QPointer<PropertySettingPanel> panel = new PropertySettingPanel;
    panel->setParam(blobNode(), toolDescription("ID_TEST"), {});
    panel->show();
    // Waiting for exposure makes close() act on a real, shown window.
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    auto *log = new PanelLog(panel);
    if (running) {
        QTest::mouseClick(button(panel, "ID_TEST"), Qt::LeftButton);
        // The start is confirmed by hand so that the panel considers a run in progress when it is
        // closed.
        panel->OnDoTestResult(SOLOpTestStart, true);
    }
    QStringList seen;
    // The events are copied when the panel is destroyed, which covers everything emitted during
    // close. seen is captured by reference, which is valid because QTRY_VERIFY keeps this scope
    // alive until the deletion.
    connect(panel, &QObject::destroyed, this, [&seen, log]() { seen = log->events; });
    QVERIFY(panel->close());
    QTRY_VERIFY(panel.isNull());
    QCOMPARE(seen, events);
    delete log;
}

// Template and benchmark changes go out at once with their value; anything else waits for OK.
void TestPanel::immediateReports_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::newRow("template") << "tm" << QVariant(QStringLiteral("{\"uuid\":\"t1\",\"name\":\"Logo\"}")) << "VxKitTmpl";
    QTest::newRow("benchmark") << "tg" << QVariant(1) << "VxKitBenchMarkToggle";
    QTest::newRow("check box") << "cb" << QVariant(QStringLiteral("x")) << "";
    QTest::newRow("spin box") << "sp" << QVariant(9) << "";
}

void TestPanel::immediateReports()
{
    QFETCH(QString, id);
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    PropertySettingPanel *panel = new PropertySettingPanel;
    panel->setParam(blobNode(), toolDescription("ID_TEST"), {});
    panel->show();
    // Two spies separate the property widget's own change notice from the panel's outward report,
    // so a missing report can't be mistaken for a missing change.
    QSignalSpy reports(panel, &PropertySettingPanel::propertyValueChanged);
    QSignalSpy changes(panel->propertyWidget(), &ZDPropertyWidget::valueChanged);
    ZDControlBase *control = panel->propertyWidget()->control(id);
    QVERIFY(control);
    control->setValue(value);
    // The test waits for the control's change to reach the property widget, then flushes the event
    // queue so that any queued report from the panel is counted too.
    QTRY_VERIFY(changes.size() >= 1);
    QCoreApplication::processEvents();
    if (type.isEmpty()) {
        // Rows with an empty type (check box, spin box) must produce no immediate report at all.
        QCOMPARE(reports.size(), 0);
    } else {
        // One report per change the control announces (the template line announces its own).
        QVERIFY(!reports.isEmpty());
        // Each report carries the control type, the item id and the value, in that order.
        for (const QList<QVariant> &report : qAsConst(reports)) {
            QCOMPARE(report.at(0).toString(), type);
            QCOMPARE(report.at(1).toString(), id);
        }
        // Only the last report has to hold the control's final value, because a template control
        // may announce intermediate changes first.
        QCOMPARE(reports.last().at(2), control->value());
    }
    delete panel;
}

// OK: op 4 with every page's values, also without a description (then empty); Cancel: op 5, empty.
void TestPanel::okAndCancel_data()
{
    QTest::addColumn<bool>("described");
    QTest::addColumn<QString>("press");
    QTest::addColumn<int>("op");
    QTest::newRow("ok") << true << "ID_OK" << 4;
    QTest::newRow("cancel") << true << "ID_CLOSE" << 5;
    QTest::newRow("ok without description") << false << "ID_OK" << 4;
}

void TestPanel::okAndCancel()
{
    QFETCH(bool, described);
    QFETCH(QString, press);
    QFETCH(int, op);
    ZDPropertyValue stored;
    // The stored value 12 is filed under group "G2" on page "P2", the same place the description
    // puts the spin box. It should therefore appear as the spin box's starting value and come back
    // on OK.
    setParam(stored, QStringLiteral("sp"), ZDParamValue{12, QString(), QString(), false}, QStringLiteral("G2"),
             QStringLiteral("P2"));
    QPointer<PropertySettingPanel> panel = new PropertySettingPanel;
    panel->setParam(blobNode(), described ? toolDescription("ID_TEST") : nullptr, stored);
    panel->show();
    auto *log = new PanelLog(panel);
    QStringList seen;
    ZDPropertyValue values;
    connect(panel, &QObject::destroyed, this, [&, log]() {
        seen = log->events;
        values = log->lastValues;
    });
    if (described)
        panel->propertyWidget()->control(QStringLiteral("cb"))->setValue(QStringLiteral("x|y"));
    QTest::mouseClick(button(panel, press), Qt::LeftButton);
    QTRY_VERIFY(panel.isNull());
    QCOMPARE(seen, (QStringList{QStringLiteral("op %1").arg(op), "closed"}));
    // Cancel and an undescribed panel both end with empty values, even though only
    // OK-with-description collects pages.
    if (op == 5 || !described) {
        QVERIFY(values.isEmpty());
    } else {
        // The values are keyed by page id, so both pages appear even though only the first one was
        // edited.
        QCOMPARE(values.keys(), (QStringList{"P1", "P2"}));
        QCOMPARE(paramOf(values, "sp").toInt(), 12);
        QCOMPARE(paramOf(values, "cb").toString(), QStringLiteral("x|y"));
        QCOMPARE(paramOf(values, "tg").toString(), QStringLiteral("0"));
    }
    delete log;
}

// The operators and the constant's validator follow the left operand's type; the right operand
// offers only outputs of that type and the typed constant.
void TestPanel::compareOperators_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QStringList>("operators");
    QTest::addColumn<QStringList>("rightChoices");
    QTest::addColumn<QString>("validator");
    // Numeric left operands get all six comparisons, char* gets only equality and inequality, and
    // any other type, such as bool, gets none.
    const QStringList six{">", ">=", "==", "!=", "<", "<="};
    QTest::newRow("char*") << "Code.Text" << QStringList{"==", "!="} << QStringList{"Code.Text", "OCR.Text", "Custom"} << "";
    QTest::newRow("float") << "Blob.Area" << six << QStringList{"Blob.Area", "Custom"} << "QDoubleValidator";
    QTest::newRow("int") << "Blob.Count" << six << QStringList{"Blob.Count", "Code.Length", "Custom"} << "QIntValidator";
    // With no operators the combo box stays empty, and the current index checked below is -1.
    QTest::newRow("other type") << "OCR.Ok" << QStringList{} << QStringList{"OCR.Ok", "Custom"} << "";
}

void TestPanel::compareOperators()
{
    QFETCH(QString, left);
    QFETCH(QStringList, operators);
    QFETCH(QStringList, rightChoices);
    QFETCH(QString, validator);
    CompareOpEditDlg dlg;
    dlg.setCandidates(candidates());
    // Before a left operand is chosen, the left menu lists every candidate and the operator box is
    // empty.
    QCOMPARE(menuTexts(dlg.leftEdit()).size(), candidates().size());
    QCOMPARE(dlg.operatorBox()->count(), 0);
    QVERIFY(choose(dlg.leftEdit(), left));
    QCOMPARE(comboItems(dlg.operatorBox()), operators);
    QCOMPARE(dlg.operatorBox()->currentIndex(), operators.isEmpty() ? -1 : 0);
    QCOMPARE(menuTexts(dlg.rightEdit()), rightChoices);

    QLineEdit *line = dlg.rightEdit()->lineEdit();
    QVERIFY(choose(dlg.rightEdit(), "Custom"));
    // The validator is identified by its class name; an empty string stands for no validator at
    // all.
    QCOMPARE(line->validator() ? QString::fromLatin1(line->validator()->metaObject()->className()) : QString(), validator);
    if (validator == QLatin1String("QDoubleValidator")) {
        // QDoubleValidator rejects the trailing "x" keystroke, so only "2.5" remains in the field.
        QTest::keyClicks(line, "2.5x");
        QCOMPARE(line->text(), QStringLiteral("2.5"));
    }
    // Binding an output again drops the constant's validator.
    QVERIFY(choose(dlg.rightEdit(), left));
    QVERIFY(!line->validator());
}

// A second left operand empties and refills the operators and resets the right operand.
void TestPanel::newLeftOperandRefills()
{
    CompareOpEditDlg dlg;
    dlg.setCandidates(candidates());
    QVERIFY(choose(dlg.leftEdit(), "Blob.Count"));
    // Index 4 in the numeric list is "<", chosen so that the reset below is visible as a return to
    // "==".
    dlg.operatorBox()->setCurrentIndex(4);
    QVERIFY(choose(dlg.rightEdit(), "Code.Length"));
    QCOMPARE(dlg.rightEdit()->lineEdit()->text(), QStringLiteral("Code.Length"));

    QVERIFY(choose(dlg.leftEdit(), "OCR.Text"));
    QCOMPARE(comboItems(dlg.operatorBox()), (QStringList{"==", "!="}));
    QCOMPARE(dlg.operatorBox()->currentText(), QStringLiteral("=="));
    QVERIFY(dlg.rightEdit()->lineEdit()->text().isEmpty());
    QCOMPARE(menuTexts(dlg.rightEdit()), (QStringList{"Code.Text", "OCR.Text", "Custom"}));
    // After the reset, the right operand takes on the new left type, while its line edit has no
    // EditType value until a constant is chosen again.
    QCOMPARE(dlg.rightEdit()->property("EditType").toString(), QStringLiteral("char*"));
    QVERIFY(!dlg.rightEdit()->lineEdit()->property("EditType").isValid()
            || dlg.rightEdit()->lineEdit()->property("EditType").toString().isEmpty());
}

// The add button opens the dialog; OK adds a row only for a name and a finished right operand.
void TestPanel::compareDialogConfirm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("constant") << "Enough" << "5" << true;
    QTest::newRow("output") << "Same" << "@Code.Length" << true;
    QTest::newRow("no name") << "" << "5" << false;
    QTest::newRow("no constant") << "Enough" << "" << false;
    // A lone "-" can be typed into the numeric field but is not a complete number, so OK has to
    // refuse it like an empty constant.
    QTest::newRow("unfinished number") << "Enough" << "-" << false;
}

void TestPanel::compareDialogConfirm()
{
    QFETCH(QString, name);
    QFETCH(QString, right);
    QFETCH(bool, accepted);
    ConditionEditDlg editor;
    editor.setData(candidates(), {}, {});
    bool stayedOpen = false;
    // The callback runs while the compare dialog is modal inside the add click below. It must end
    // the dialog on both paths, otherwise that click would never return.
    widgettest::whenModal<CompareOpEditDlg>([&](CompareOpEditDlg *dlg) {
        QTest::keyClicks(dlg->nameEdit(), name);
        choose(dlg->leftEdit(), "Blob.Count");
        // Index 1 in the int operator list is ">=", which the stored op is checked against below.
        dlg->operatorBox()->setCurrentIndex(1);
        if (right.startsWith('@')) {
            choose(dlg->rightEdit(), right.mid(1));
        } else {
            choose(dlg->rightEdit(), "Custom");
            QTest::keyClicks(dlg->rightEdit()->lineEdit(), right);
        }
        dlg->okButton()->click();
        // A dialog still visible after OK means it refused the input; the cancel then closes it
        // without adding a row.
        stayedOpen = dlg->isVisible();
        if (stayedOpen)
            dlg->cancelButton()->click();
    });
    editor.compareAddButton()->click();
    QCOMPARE(stayedOpen, !accepted);
    QList<CompareOp> compares;
    QList<LogicOp> logics;
    QVERIFY(editor.getData(compares, logics));
    QCOMPARE(compares.size(), accepted ? 1 : 0);
    if (!accepted)
        return;
    const CompareOp &c = compares.at(0);
    // Ids of new rows are generated, so only their length of eight characters is checked.
    QCOMPARE(c.id.size(), 8);
    QCOMPARE(c.name, name);
    QCOMPARE(c.type, QStringLiteral("int"));
    QCOMPARE(c.left_dep_value, QStringLiteral("n1#count"));
    QCOMPARE(c.op, QStringLiteral(">="));
    if (right.startsWith('@')) {
        QCOMPARE(c.right_dep_type, QStringLiteral("DEPENDENCY"));
        QCOMPARE(c.right_dep_value, QStringLiteral("n2#len"));
    } else {
        QCOMPARE(c.right_dep_type, QStringLiteral("FIXED"));
        QCOMPARE(c.right_dep_value, right);
    }
    // Once a compare exists, logic operations become possible and their add button is shown.
    QVERIFY(editor.logicAddButton()->isVisibleTo(&editor));
}

// The row reads left operand, the operator in red, right operand; texts are shown, not parsed.
void TestPanel::compareRowText_data()
{
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("rightType");
    QTest::addColumn<QString>("right");
    QTest::addColumn<QString>("content");
    QTest::newRow("constant") << ">" << "FIXED" << "5" << "Blob.Count " + red("&gt;") + " 5";
    QTest::newRow("output") << "!=" << "DEPENDENCY" << "n2#len" << "Blob.Count " + red("!=") + " Code.Length";
    // The constant is HTML-escaped like the operator, so "<b>" appears as text and is not parsed
    // as markup.
    QTest::newRow("less than a tag") << "<" << "FIXED" << "<b>" << "Blob.Count " + red("&lt;") + " &lt;b&gt;";
    // A dependency id that no candidate has gives an empty right operand, which leaves only the
    // separating space after the operator.
    QTest::newRow("unknown output") << "==" << "DEPENDENCY" << "gone#x" << "Blob.Count " + red("==") + " ";
}

void TestPanel::compareRowText()
{
    QFETCH(QString, op);
    QFETCH(QString, rightType);
    QFETCH(QString, right);
    QFETCH(QString, content);
    ConditionEditDlg editor;
    editor.setData(candidates(), {compareOp("c1", "Enough", op, rightType, right)}, {});
    auto *row = rowAt<CompareOpItem>(editor.compareList(), 0);
    QVERIFY(row);
    QCOMPARE(row->objectName(), QStringLiteral("c1"));
    QCOMPARE(row->nameLabel()->text(), QStringLiteral("Enough"));
    QCOMPARE(row->contentLabel()->text(), content);
    QCOMPARE(row->toolTip(), content);
}

// The tenth row of a list hides its add button; deleting any row shows it again.
void TestPanel::rowLimits_data()
{
    QTest::addColumn<bool>("logic");
    QTest::newRow("compares") << false;
    QTest::newRow("logics") << true;
}

void TestPanel::rowLimits()
{
    QFETCH(bool, logic);
    ConditionEditDlg editor;
    QList<CompareOp> compares{compareOp("c0", "C0")};
    QList<LogicOp> logics;
    // Both variants end with nine rows in the list under test. For compares, c0 is already present
    // and i starts adding from 1. For logics, nine rows are made, all joining c0, so that logic
    // rows are allowed at all.
    for (int i = 0; i < 9; ++i) {
        if (logic)
            logics << LogicOp{QStringLiteral("l%1").arg(i), QStringLiteral("L%1").arg(i), "OR", {"c0"}};
        else if (i > 0)
            compares << compareOp(QStringLiteral("c%1").arg(i), QStringLiteral("C%1").arg(i));
    }
    editor.setData(candidates(), compares, logics);
    editor.show();
    QListWidget *list = logic ? editor.logicList() : editor.compareList();
    PushButtonEx *add = logic ? editor.logicAddButton() : editor.compareAddButton();
    QCOMPARE(list->count(), 9);
    QVERIFY(add->isVisible());
    if (logic)
        editor.addLogicItem(LogicOp{"l9", "L9", "AND", {"c0"}});
    else
        editor.addCompareItem(compareOp("c9", "C9"));
    QCOMPARE(list->count(), 10);
    QVERIFY(!add->isVisible());

    // The QPointer watches the row widget itself, confirming that deleting a row destroys its
    // widget and not only the list item.
    QPointer<QWidget> row = list->itemWidget(list->item(4));
    QTest::mouseClick(static_cast<QToolButton *>(logic ? rowAt<LogicOpItem>(list, 4)->deleteButton()
                                                       : rowAt<CompareOpItem>(list, 4)->deleteButton()),
                      Qt::LeftButton);
    QCOMPARE(list->count(), 9);
    QVERIFY(add->isVisible());
    QTRY_VERIFY(row.isNull());
    QList<CompareOp> c;
    QList<LogicOp> l;
    editor.getData(c, l);
    // After index 4 is removed, index 4 holds the former fifth entry, c5 or l5, which shows the
    // remaining rows keep their order.
    QCOMPARE(logic ? l.at(4).id : c.at(4).id, logic ? QStringLiteral("l5") : QStringLiteral("c5"));
}

// Without compares there is nothing to join: the logic rows go and the logic add button hides.
void TestPanel::deletingLastCompare()
{
    ConditionEditDlg editor;
    editor.setData(candidates(), {compareOp("c1", "A")},
                   {LogicOp{"l1", "L1", "AND", {"c1"}}, LogicOp{"l2", "L2", "OR", {"l1"}}});
    editor.show();
    QVERIFY(editor.logicAddButton()->isVisible());
    // Removing the only compare is expected to take both logic rows with it, including l2, which
    // refers only to the logic l1.
    QTest::mouseClick(static_cast<QToolButton *>(rowAt<CompareOpItem>(editor.compareList(), 0)->deleteButton()),
                      Qt::LeftButton);
    QCOMPARE(editor.compareList()->count(), 0);
    QCOMPARE(editor.logicList()->count(), 0);
    QVERIFY(!editor.logicAddButton()->isVisible());
    QVERIFY(editor.compareAddButton()->isVisible());
}

// Names of the joined operations (compares first, then logics, each in list order) with the red
// operator between them; an id not in the lists is left out.
void TestPanel::logicRow()
{
    ConditionEditDlg editor;
    editor.setData(candidates(), {compareOp("c1", "A"), compareOp("c2", "B")},
                   {LogicOp{"l1", "Both", "AND", {"c2", "c1"}}, LogicOp{"l2", "Any", "OR", {"l1", "gone", "c2"}}});
    auto *both = rowAt<LogicOpItem>(editor.logicList(), 0);
    auto *any = rowAt<LogicOpItem>(editor.logicList(), 1);
    QCOMPARE(both->objectName(), QStringLiteral("l1"));
    QCOMPARE(both->nameLabel()->text(), QStringLiteral("Both"));
    // l1 lists c2 before c1, yet the text reads "A AND B": names follow the compare list's order,
    // not the order of dep_ids.
    QCOMPARE(both->contentLabel()->text(), "A " + red("AND") + " B");
    QCOMPARE(both->toolTip(), both->contentLabel()->text());
    // For l2 the compare B comes before the logic "Both", and "gone" matches nothing and is
    // dropped without leaving a gap.
    QCOMPARE(any->contentLabel()->text(), "B " + red("OR") + " Both");
    // Rich text is required, otherwise the red span would be shown as literal markup.
    QCOMPARE(both->contentLabel()->textFormat(), Qt::RichText);
}

// The logic dialog offers every operation as a check box; OK needs a name and a tick.
void TestPanel::logicDialogConfirm_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("ticks");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("two") << "Both" << QStringList{"c1", "l1"} << true;
    QTest::newRow("no name") << "" << QStringList{"c1"} << false;
    QTest::newRow("no tick") << "Both" << QStringList{} << false;
}

void TestPanel::logicDialogConfirm()
{
    QFETCH(QString, name);
    QFETCH(QStringList, ticks);
    QFETCH(bool, accepted);
    ConditionEditDlg editor;
    editor.setData(candidates(), {compareOp("c1", "A"), compareOp("c2", "B")}, {LogicOp{"l1", "L", "OR", {"c2"}}});
    QStringList offered;
    bool stayedOpen = false;
    widgettest::whenModal<LogicOpEditDlg>([&](LogicOpEditDlg *dlg) {
        // Each check box's object name is the operation id and its text is the display name; boxes
        // are ticked only for the ids listed in the row.
        for (int i = 0; i < dlg->candidateList()->count(); ++i) {
            auto *box = qobject_cast<QCheckBox *>(dlg->candidateList()->itemWidget(dlg->candidateList()->item(i)));
            offered << box->objectName() + "=" + box->text();
            box->setChecked(ticks.contains(box->objectName()));
        }
        QTest::keyClicks(dlg->nameEdit(), name);
        // Index 0 is expected to be "AND", the op the new row reports below.
        dlg->operatorBox()->setCurrentIndex(0);
        dlg->okButton()->click();
        stayedOpen = dlg->isVisible();
        if (stayedOpen)
            dlg->cancelButton()->click();
    });
    editor.logicAddButton()->click();
    // Every compare and the existing logic are offered, compares first, each in list order.
    QCOMPARE(offered, (QStringList{"c1=A", "c2=B", "l1=L"}));
    QCOMPARE(stayedOpen, !accepted);
    QCOMPARE(editor.logicList()->count(), accepted ? 2 : 1);
    if (!accepted)
        return;
    auto *row = rowAt<LogicOpItem>(editor.logicList(), 1);
    QCOMPARE(row->data().id.size(), 8);
    QCOMPARE(row->data().dep_ids, ticks);
    QCOMPARE(row->data().op, QStringLiteral("AND"));
    // Ticking c1 and l1 produces "A AND L", a compare name followed by a logic name.
    QCOMPARE(row->contentLabel()->text(), "A " + red("AND") + " L");
}

void TestPanel::logicsWithoutCompares()
{
    ConditionEditDlg editor;
    editor.setData(candidates(), {}, {LogicOp{"l1", "L1", "AND", {"c1"}}, LogicOp{"l2", "L2", "OR", {"l1"}}});
    editor.show();
    QCOMPARE(editor.logicList()->count(), 2);
    // A logic that joins only one known operation shows that name alone, with no operator.
    QCOMPARE(rowAt<LogicOpItem>(editor.logicList(), 1)->contentLabel()->text(), QStringLiteral("L1"));
    QVERIFY(!editor.logicAddButton()->isVisible());
    // Deleting a logic row does not offer logic operations while there is nothing to join.
    QTest::mouseClick(static_cast<QToolButton *>(rowAt<LogicOpItem>(editor.logicList(), 0)->deleteButton()),
                      Qt::LeftButton);
    QVERIFY(!editor.logicAddButton()->isVisible());
    editor.addCompareItem(compareOp("c1", "A"));
    // Adding a compare gives the logic rows something to join, so the logic add button reappears.
    QVERIFY(editor.logicAddButton()->isVisible());
}

// Closing by the title bar keeps exactly what was loaded, in order.
void TestPanel::closingUnchanged()
{
    const QList<CompareOp> compares{compareOp("c1", "A"), compareOp("c2", "B", "<=", "DEPENDENCY", "n2#len"),
                                    CompareOp{"c3", "T", "char*", "n2#text", "==", "FIXED", "ok"}};
    // The logic that refers to "gone" must survive the round trip unchanged, even though its row
    // cannot name that operation.
    const QList<LogicOp> logics{LogicOp{"l1", "Both", "AND", {"c1", "c2"}}, LogicOp{"l2", "Dangling", "OR", {"gone"}}};
    auto *editor = new ConditionEditDlg;
    editor->setData(candidates(), compares, logics);
    // The close handler is called directly while the editor is modal, standing in for a press of
    // the title bar's close button.
    widgettest::whenModal<ConditionEditDlg>([](ConditionEditDlg *dlg) { dlg->onBtnMenu_Close_Clicked(); });
    editor->exec();
    // The lists start with stale entries, so equal sizes afterwards prove that getData replaces
    // their contents rather than appending to them.
    QList<CompareOp> c{compareOp("x", "stale")};
    QList<LogicOp> l{LogicOp{"y", "stale", "OR", {}}};
    QVERIFY(editor->getData(c, l));
    QCOMPARE(c.size(), compares.size());
    for (int i = 0; i < c.size(); ++i)
        QCOMPARE(fields(c.at(i)), fields(compares.at(i)));
    QCOMPARE(l.size(), logics.size());
    for (int i = 0; i < l.size(); ++i)
        QCOMPARE(fields(l.at(i)), fields(logics.at(i)));
    delete editor;
}

// QTEST_MAIN supplies the application object and main(), and runs every private slot of TestPanel
// in declaration order.
QTEST_MAIN(TestPanel)
#include "tst_visioneditor_panel.moc"
