// The text, label, image and panel controls: values and their text forms, attributes, what
// each reports to its parent, and the regular-expression edit's check and builder.

#include "../widgets/WidgetTestEnv.h"
#include "TestControls.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDTextControls.h"
#include "widgets/LineEditEx.h"
#include "widgets/NMessageBox.h"
#include "widgets/RegExpDialog.h"
#include "widgets/RegExpWidget.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>


using controlstest::Host;

// Each slot builds a control through Host with an attribute map and a start value, then reads the
// control, its widget and what reached host.sink; whenModal handlers must be installed before a
// call that opens a modal window, because that call only returns once the window is closed.
class TestControlsTextControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void registered_data();
    void registered();
    void label_data();
    void label();
    void lineEdit();
    void inputMask();
    void textEditLimits();
    void regExpInvalid();
    void regExpValid();
    void imageAndPanel();
};

// Runs once before any slot, so the environment and the library are ready before the first
// registry lookup or Host.
void TestControlsTextControls::initTestCase()
{
    widgettest::initEnvironment();
    initCoreUiLibrary();
}

// Each row pairs a registry key, matched exactly as written including the upper-case IMAGE, with
// the class name its control must report.
void TestControlsTextControls::registered_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("className");
    QTest::newRow("Label") << "Label" << "ZDLabel";
    QTest::newRow("LineEdit") << "LineEdit" << "ZDLineEdit";
    QTest::newRow("RegExpEdit") << "RegExpEdit" << "ZDRegularExpressionEdit";
    QTest::newRow("TextEdit") << "TextEdit" << "ZDTextEdit";
    QTest::newRow("IMAGE") << "IMAGE" << "ZDImage";
    QTest::newRow("Panel") << "Panel" << "ZDPanel";
}

// The control is created with a null parent and owned by unique_ptr, so it has no widget and its
// value stays invalid; none of these keys has a value type.
void TestControlsTextControls::registered()
{
    QFETCH(QString, key);
    std::unique_ptr<ZDControlBase> control(ZDControlsMnt::instance()->create(key, nullptr));
    QVERIFY(control);
    QTEST(QString::fromLatin1(control->metaObject()->className()), "className");
    QVERIFY(ZDControlsMnt::instance()->valueType(key).isEmpty());
    QVERIFY(!control->value().isValid()); // no widget yet
}

// Rows trace how a label splits its value on colons: "k:#IDS_Tips" keeps "k" as value() and shows
// the translated "Tips"; "k:text:more" shows only the second part, "text"; an invalid QVariant
// leaves the start value "start" in both.
void TestControlsTextControls::label_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("one part") << QVariant("plain") << "plain" << "plain";
    QTest::newRow("two parts") << QVariant("k:#IDS_Tips") << "k" << "Tips";
    QTest::newRow("three parts") << QVariant("k:text:more") << "k" << "text";
    QTest::newRow("valid empty") << QVariant(QString("")) << "" << "";
    QTest::newRow("invalid") << QVariant() << "start" << "start";
}

void TestControlsTextControls::label()
{
    // English must be loaded before the Host is built, so that the "#" lookup in row two resolves
    // to "Tips".
    ZDI18nUtil::instance()->load("en");
    Host host("Label", {}, QStringLiteral("start"));
    QCOMPARE(host.caption(), QString()); // a label item shows its value, no caption
    QFETCH(QVariant, value);
    host.control->setWidgetValue(value);
    QTEST(host.control->value().toString(), "key");
    QTEST(host.control->saveValue().toString(), "shown");
    QCOMPARE(host.caption(), QString());
    QVERIFY(host.sink.received.isEmpty());
}

void TestControlsTextControls::lineEdit()
{
    Host host("LineEdit", {{"maxlength", "5"}, {"EmptyTip", "tip"}, {"Password", "0"}, {"RegExp", "[a-z]*"}},
              QStringLiteral("abc"));
    auto *edit = static_cast<LineEditEx *>(host.control->widget());
    QCOMPARE(edit->text(), QStringLiteral("abc"));
    QCOMPARE(edit->maxLength(), 5);
    QCOMPARE(edit->placeholderText(), QStringLiteral("tip"));
    QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(edit->validator());
    QCOMPARE(edit->minimumWidth(), 140);
    // Delivers the events posted while the control was built, then clears them so the counts below
    // start at zero.
    QCoreApplication::processEvents();
    host.sink.received.clear();
    host.control->setWidgetValue(QString(""));
    QCOMPARE(edit->text(), QStringLiteral("abc")); // an empty value never clears
    // "abc" plus "de" is five characters, which still fits maxlength 5 and matches [a-z]*, so both
    // keystrokes are accepted.
    QTest::keyClicks(edit, "de");
    QCOMPARE(host.valueEvents(), 0); // posted
    QCoreApplication::processEvents();
    QCOMPARE(host.valueEvents(), 2); // one per accepted keystroke
    Host readOnly("LineEdit", {{"ReadOnly", "1"}});
    QVERIFY(static_cast<QLineEdit *>(readOnly.control->widget())->isReadOnly());
}

// The mask "abcd" sets a default text. Typing only "ab" reports nothing, and leaving the field
// restores "abcd", which is reported as a single value event.
void TestControlsTextControls::inputMask()
{
    Host host("LineEdit", {{"InputMask", "abcd"}});
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    auto *edit = static_cast<LineEditEx *>(host.control->widget());
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QCoreApplication::processEvents();
    host.sink.received.clear();
    QTest::keyClicks(edit, "ab");
    QCoreApplication::processEvents();
    QCOMPARE(host.valueEvents(), 0); // shorter than the default text
    // Moving focus to the window's last line edit is what makes the edit lose focus and triggers
    // the restore checked below.
    host.window.findChildren<QLineEdit *>().last()->setFocus();
    QTRY_VERIFY(!edit->hasFocus());
    QCOMPARE(edit->text(), QStringLiteral("abcd"));
    QCoreApplication::processEvents();
    QCOMPARE(host.valueEvents(), 1); // the restored text, and no editingFinished
}

// The first Host checks two limits: with Maximum 10 the height is capped at 60, and MaxLength 20
// cuts 25 pasted characters down to 20.
void TestControlsTextControls::textEditLimits()
{
    Host both("TextEdit", {{"Maximum", "10"}, {"MaxLength", "20"}, {"EmptyTip", "t"}});
    auto *edit = static_cast<QTextEdit *>(both.control->widget());
    QCOMPARE(edit->height() <= 60 && edit->maximumHeight() == 60, true);
    edit->setPlainText(QString(25, 'x'));
    QCOMPARE(edit->toPlainText().size(), 20);

    // The second Host pastes 80 characters over the selected "start". It keeps 50, leaves the
    // cursor at 50 and raises no value event. Only a non-empty setWidgetValue changes the text and
    // reports once.
    Host paste("TextEdit", {{"MaxLength", "50"}}, QStringLiteral("start"));
    auto *pasteEdit = static_cast<QTextEdit *>(paste.control->widget());
    QCoreApplication::processEvents();
    paste.sink.received.clear();
    pasteEdit->selectAll();
    pasteEdit->insertPlainText(QString(80, 'y'));
    QCOMPARE(pasteEdit->toPlainText(), QString(50, 'y'));
    QCOMPARE(pasteEdit->textCursor().position(), 50);
    QCoreApplication::processEvents();
    QCOMPARE(paste.valueEvents(), 0);
    paste.control->setWidgetValue(QString(""));
    QCOMPARE(pasteEdit->toPlainText(), QString(50, 'y'));
    paste.control->setWidgetValue(QStringLiteral("new"));
    QCoreApplication::processEvents();
    QCOMPARE(paste.valueEvents(), 1);
    QCOMPARE(paste.control->value(), QVariant(QStringLiteral("new")));
}

// The pattern "ab(c" is invalid, so opening the dialog shows a message box instead. The test then
// expects the cursor one position before the offset QRegularExpression reports, with focus back on
// the edit.
void TestControlsTextControls::regExpInvalid()
{
    Host host("RegExpEdit", {}, QStringLiteral("ab(c"));
    host.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    auto *edit = host.control->widget()->findChild<LineEditEx *>();
    QVERIFY(edit);
    QString message;
    widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
        message = box->findChildren<QLabel *>().isEmpty() ? QString() : "shown";
        box->accept();
    });
    // Blocks inside the modal loop until the handler installed above accepts the box.
    static_cast<ZDRegularExpressionEdit *>(host.control)->openRegExpDialog();
    QCOMPARE(message, QStringLiteral("shown"));
    const int offset = QRegularExpression("ab(c").patternErrorOffset();
    QCOMPARE(edit->cursorPosition(), offset - 1);
    QCOMPARE(host.window.focusWidget(), edit);
}

// MinWidth is applied to the container widget, not the inner edit. The dialog's builder rebuilds
// the current pattern unchanged, and rejecting the dialog leaves the edit's text as it was.
void TestControlsTextControls::regExpValid()
{
    Host host("RegExpEdit", {{"MinWidth", "300"}}, QStringLiteral("[0-9]+"));
    auto *edit = host.control->widget()->findChild<LineEditEx *>();
    QCOMPARE(host.control->widget()->minimumWidth(), 300); // the container gets the sizes
    QString shown;
    widgettest::whenModal<RegExpDialog>([&](RegExpDialog *dialog) {
        shown = dialog->builder()->buildRegExp();
        dialog->reject();
    });
    static_cast<ZDRegularExpressionEdit *>(host.control)->openRegExpDialog();
    QCOMPARE(shown, QStringLiteral("[0-9]+"));
    QCOMPARE(edit->text(), QStringLiteral("[0-9]+"));
}

// An image has no value and a hidden label, and it never reports. A path that cannot be loaded
// just leaves the pixmap null, and the item's stored value stays untouched.
void TestControlsTextControls::imageAndPanel()
{
    Host image("IMAGE", {}, QStringLiteral("stored"), ":/libcore_res/icon/top.png");
    QVERIFY(!image.control->value().isValid());
    QVERIFY(image.control->label()->isHidden());
    auto *picture = qobject_cast<QLabel *>(image.control->widget());
    QVERIFY(picture && !picture->pixmap(Qt::ReturnByValue).isNull());
    Host missing("IMAGE", {}, QVariant(), "/no/such/picture.png");
    QVERIFY(qobject_cast<QLabel *>(missing.control->widget())->pixmap(Qt::ReturnByValue).isNull());
    QCoreApplication::processEvents();
    QVERIFY(image.sink.received.isEmpty()); // never reports
    QCOMPARE(image.item.value, QVariant(QStringLiteral("stored")));

    // A panel's value is a valid empty string whatever value it was given, and Enable "0" disables
    // its widget.
    Host panel("Panel", {{"Enable", "0"}}, QStringLiteral("ignored"));
    QCOMPARE(panel.control->value(), QVariant(QString("")));
    QVERIFY(panel.control->value().isValid());
    QVERIFY(!panel.control->widget()->isEnabled());
    QVERIFY(panel.sink.received.isEmpty());
}

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestControlsTextControls)
#include "tst_controls_textcontrols.moc"
