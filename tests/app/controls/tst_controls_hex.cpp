// The hex text control under both input types: typing, pastes through the clipboard, focus-out
// padding, length limits, the input-type switch at run time, and the dialog with its character
// table; counted value-changed events (posted, none when a value is put in by program).

#include "../widgets/WidgetTestEnv.h"
#include "TestControls.h"
#include "base/ZDSettings.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDHexEdit.h"
#include "widgets/AsciiInputWidget.h"
#include "widgets/NMessageBox.h"

#include <QClipboard>
#include <QPushButton>
#include <QtTest>

using controlstest::Host;

namespace {

// What the local setting dialog does: publish the setting, then store it in group "default".
void setInputType(const QString &type, bool announce = false)
{
    // Only the property is set by default, which controls created afterwards follow;
    // inputTypeSwitch passes announce to turn over a control that already exists.
    qApp->setProperty("localSetting_cmdInputType", type);
    if (announce)
        ZDSettings::instance()->setValue(QStringLiteral("cmdInputType"), type, QStringLiteral("default"));
}

HexLineEdit *lineOf(Host &host)
{
    // The static_cast holds only for hosts built with the "HexEdit" type, as every test here does.
    return static_cast<ZDHexEdit *>(host.control)->lineEdit();
}

QString asciiOf(Host &host)
{
    return static_cast<ZDHexEdit *>(host.control)->asciiView()->text();
}

int settledValueEvents(Host &host)
{
    // Value-changed events arrive posted, so they are delivered first; without this, reports still
    // waiting in the queue would not be counted.
    QCoreApplication::sendPostedEvents();
    return host.valueEvents();
}

void loseFocus(QWidget *w)
{
    // The event is sent straight to the line, so focus-out handling runs without a shown window or
    // a real change of focus.
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(w, &out);
}

} // namespace

class TestControlsHex : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        initCoreUiLibrary();
    }
    // The input type is an application property that outlives a test, so each test starts again in
    // hex entry ("0") unless it sets its own.
    void init() { setInputType(QStringLiteral("0")); }

    void charEntryStoredAndTyped()
    {
        setInputType(QStringLiteral("1"));
        // In character entry the stored 4142 shows as space-separated bytes "41 42" with
        // characters "AB"; putting it in raises no value-changed event.
        Host host("HexEdit", {}, QStringLiteral("4142"));
        HexLineEdit *line = lineOf(host);
        QCOMPARE(line->text(), QStringLiteral("41 42"));
        QCOMPARE(asciiOf(host), QStringLiteral("AB"));
        QCOMPARE(settledValueEvents(host), 0);
        line->end(false);
        // Typing 'c' at the end appends its code 63, so the reported value becomes 414263 and the
        // character view gains "c".
        QTest::keyClick(line, Qt::Key_C);
        QCOMPARE(line->text(), QStringLiteral("41 42 63"));
        QCOMPARE(settledValueEvents(host), 1);
        QCOMPARE(host.sink.received.last().sender->value().toString(), QStringLiteral("414263"));
        QCOMPARE(asciiOf(host), QStringLiteral("ABc"));

        Host empty("HexEdit");
        // An empty control turns 'a' into its code 61 and leaves the cursor after both digits, at
        // 2.
        QTest::keyClick(lineOf(empty), Qt::Key_A);
        QCOMPARE(lineOf(empty)->text(), QStringLiteral("61"));
        QCOMPARE(lineOf(empty)->cursorPosition(), 2);
        QCOMPARE(settledValueEvents(empty), 1);
    }

    void hexEntryTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("events");
        // For "123" the one event comes from the complete byte 12; the lone 3 stays unreported.
        QTest::newRow("half a byte is not reported") << "123" << "123" << 1;
        QTest::newRow("lower case digits") << "ab" << "AB" << 1;
        // In hex entry a key that is no hex digit is taken as a character: g becomes 67 and space
        // becomes 20.
        QTest::newRow("g is its code") << "g" << "67" << 1;
        QTest::newRow("space is its code") << " " << "20" << 1;
    }
    void hexEntryTyping()
    {
        QFETCH(QString, keys);
        Host host("HexEdit");
        QTest::keyClicks(lineOf(host), keys);
        QTEST(lineOf(host)->text(), "text");
        QTEST(settledValueEvents(host), "events");
    }

    void hexEntryFocusOutPads()
    {
        Host host("HexEdit");
        // Two digits complete a byte and report once; the third digit alone adds no report.
        QTest::keyClicks(lineOf(host), QStringLiteral("12"));
        QCOMPARE(settledValueEvents(host), 1);
        QTest::keyClick(lineOf(host), Qt::Key_3);
        QCOMPARE(settledValueEvents(host), 1);
        // Focus-out pads the lone trailing digit into a byte, 3 becoming 03, and reports the
        // padded value 1203.
        loseFocus(lineOf(host));
        QCOMPARE(lineOf(host)->text(), QStringLiteral("1203"));
        QCOMPARE(settledValueEvents(host), 2);
        QCOMPARE(host.control->value().toString(), QStringLiteral("1203"));
        QTest::keyClick(lineOf(host), Qt::Key_Return); // Return reports in any case
        QCOMPARE(settledValueEvents(host), 3);
    }

    void unknownInputTypeShowsNothing()
    {
        // Type 7 is neither hex (0) nor character (1) entry: the stored value is not shown, typed
        // keys are dropped and nothing is reported.
        setInputType(QStringLiteral("7"));
        Host host("HexEdit", {}, QStringLiteral("4142"));
        QCOMPARE(lineOf(host)->text(), QString());
        QTest::keyClicks(lineOf(host), QStringLiteral("ab"));
        QCOMPARE(lineOf(host)->text(), QString());
        QCOMPARE(settledValueEvents(host), 0);
    }

    // The last single digit of a stored value reads as one byte of 0 to 15.
    void oddStoredValue_data()
    {
        QTest::addColumn<QString>("type");
        QTest::newRow("hex entry") << "0";
        QTest::newRow("character entry") << "1";
    }
    void oddStoredValue()
    {
        QFETCH(QString, type);
        setInputType(type);
        Host host("HexEdit", {}, QStringLiteral("4142F"));
        QCOMPARE(asciiOf(host), QStringLiteral("AB") + QChar(0x0F));
    }

    void limitsAndReadOnly()
    {
        setInputType(QStringLiteral("1"));
        Host chars("HexEdit", {{"MaxLength", "4"}});
        // Four bytes in character entry take 4 × 2 digits plus 3 separating spaces, 11; in hex
        // entry 4 × 2 = 8. The attribute name matches in any case.
        QCOMPARE(lineOf(chars)->maxLength(), 11);
        setInputType(QStringLiteral("0"));
        Host hex("HexEdit", {{"maxlength", "4"}, {"ReadOnly", "1"}});
        QCOMPARE(lineOf(hex)->maxLength(), 8);
        QVERIFY(lineOf(hex)->isReadOnly());
        // ReadOnly also disables the button that opens the dialog.
        QVERIFY(!static_cast<ZDHexEdit *>(hex.control)->dialogButton()->isEnabled());
        QTest::keyClicks(lineOf(hex), QStringLiteral("1g"));
        QCOMPARE(lineOf(hex)->text(), QString()); // typing stays out of a read-only line
        Host huge("HexEdit", {{"MaxLength", "2147483647"}}); // no overflow
        // The largest int as MaxLength is expected to end at 32767, QLineEdit's default maximum,
        // instead of wrapping around.
        QCOMPARE(lineOf(huge)->maxLength(), 32767);

        for (const char *type : {"1", "0"}) {
            setInputType(QString::fromLatin1(type));
            HexEditDlg dialog;
            dialog.initFrame();
            dialog.initUi();
            dialog.setHexText(QString(), 4);
            // The dialog's line allows one more in character entry, 4 × 3 = 12, room for the space
            // it shows after every byte, the last included (see dialogCharacterEntry).
            QCOMPARE(dialog.hexLineEdit()->maxLength(), type[0] == '1' ? 12 : 8);
        }
    }

    void paste_data()
    {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<QString>("text");
        // Only an even count of hex digits, spaces allowed, is pasted; odd, non-hex or empty
        // clipboard text leaves the line empty and raises a message box.
        QTest::newRow("two bytes with a space") << "41 42" << "41 42";
        QTest::newRow("odd digits") << "414" << "";
        QTest::newRow("not hex") << "41G2" << "";
        QTest::newRow("empty") << "" << "";
    }
    void paste()
    {
        QFETCH(QString, clip);
        QFETCH(QString, text);
        Host host("HexEdit");
        host.window.show();
        QApplication::clipboard()->setText(clip);
        bool refused = false;
        // The callback closes the message box once it is open modally, and refused records that
        // one appeared; deleting watch afterwards stops the timer for later rows.
        QTimer *watch = widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            refused = true;
            box->accept();
        });
        QTest::keySequence(lineOf(host), QKeySequence::Paste);
        QCOMPARE(lineOf(host)->text(), text);
        QCOMPARE(refused, text.isEmpty());
        delete watch;
    }

    void inputTypeSwitch()
    {
        // In hex entry the odd stored ABC shows unpadded.
        Host host("HexEdit", {{"MaxLength", "4"}}, QStringLiteral("ABC"));
        QCOMPARE(lineOf(host)->text(), QStringLiteral("ABC"));
        setInputType(QStringLiteral("1"), true);
        // Switching to character entry groups the bytes and pads the lone C to C0; the max length
        // follows the type, 4 bytes giving 11.
        QCOMPARE(lineOf(host)->text(), QStringLiteral("AB C0"));
        QCOMPARE(lineOf(host)->maxLength(), 11);
        QCOMPARE(lineOf(host)->inputType, QStringLiteral("1"));
        setInputType(QStringLiteral("0"), true);
        // Back in hex entry the padding stays, ABC0, and neither switch reported a value change.
        QCOMPARE(lineOf(host)->text(), QStringLiteral("ABC0"));
        QCOMPARE(lineOf(host)->maxLength(), 8);
        QCOMPARE(settledValueEvents(host), 0);
    }

    // The dialog's character table types into its line; accepting ABC stores AB0C.
    void dialog()
    {
        Host host("HexEdit", {}, QStringLiteral("41"), QStringLiteral("Prefix"));
        QString title, afterClick;
        // The lambda runs while the dialog is open modally; what it reads is compared only after
        // openHexEditDlg returns.
        widgettest::whenModal<HexEditDlg>([&](HexEditDlg *dlg) {
            title = dlg->windowTitle();
            dlg->hexLineEdit()->end(false);
            // Pressing the tile named ascii_66 appends byte 42 (66 in decimal) at the cursor,
            // hence 4142 with characters AB.
            AsciiItem *tile = dlg->findChild<AsciiItem *>(QStringLiteral("ascii_66"));
            if (tile)
                QTest::mousePress(tile, Qt::LeftButton);
            afterClick = dlg->hexLineEdit()->text() + QLatin1Char('/') + dlg->asciiView()->text();
            dlg->hexLineEdit()->setText(QStringLiteral("ABC"));
            dlg->accept();
        });
        static_cast<ZDHexEdit *>(host.control)->openHexEditDlg();
        QCOMPARE(afterClick, QStringLiteral("4142/AB"));
        // Accepting ABC turns the last lone digit into byte 0C, as for a stored odd value, and
        // reports once.
        QCOMPARE(host.control->value().toString(), QStringLiteral("AB0C"));
        QCOMPARE(settledValueEvents(host), 1);

        // Rejecting keeps AB0C and adds no event.
        widgettest::whenModal<HexEditDlg>([](HexEditDlg *dlg) { dlg->reject(); });
        static_cast<ZDHexEdit *>(host.control)->openHexEditDlg();
        QCOMPARE(host.control->value().toString(), QStringLiteral("AB0C"));
        QCOMPARE(settledValueEvents(host), 1);
        // Deferred deletions are flushed before the test returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void dialogCharacterEntry()
    {
        setInputType(QStringLiteral("1"));
        HexEditDlg dlg;
        dlg.initFrame();
        dlg.initUi();
        // In character entry the dialog's line shows each byte followed by a space, the last
        // included.
        dlg.setHexText(QStringLiteral("4142"), -1);
        QCOMPARE(dlg.hexLineEdit()->text(), QStringLiteral("41 42 "));
        dlg.hexLineEdit()->setCursorPosition(0);
        // Clicking character 0x30 with the cursor at 0 inserts its code before the other bytes;
        // the trailing space goes, the character view reads 0AB and hexText returns the digits
        // without spaces.
        dlg.onAsciiClicked(0x30);
        QCOMPARE(dlg.hexLineEdit()->text(), QStringLiteral("30 41 42"));
        QCOMPARE(dlg.asciiView()->text(), QStringLiteral("0AB"));
        QCOMPARE(dlg.hexText(), QStringLiteral("304142"));
    }
};

QTEST_MAIN(TestControlsHex)
#include "tst_controls_hex.moc"
