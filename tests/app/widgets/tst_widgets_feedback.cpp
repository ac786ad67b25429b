// Message box, text input dialog, toast and waiting overlay.

#include "TestSupport.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "widgets/NInputDialog.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"
#include "widgets/WaittingWidget.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QtTest>

namespace {
// Checks the modal message box, the text input dialog, the toast label and the waiting overlay.
// The blocking static calls showMessage and getText are prepared with widgettest::whenModal: its
// callback gets the open dialog, inspects it, and clicks a button so the call can return, and the
// test then checks the return value. Toasts are found as direct children of the widget they were
// shown on. Each overlay is created with an id string, tied to the window it covers through
// setCoverWidgets, and closed or left to delete itself at the end of each test.
QList<ToastLabel *> toastsOf(QWidget *parent)
{
    return parent->findChildren<ToastLabel *>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

class TestFeedback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { widgettest::initEnvironment(); }

    void messageBoxButtons_data()
    {
        QTest::addColumn<QString>("buttonTexts");
        QTest::addColumn<bool>("okShown");
        QTest::addColumn<QString>("okText");
        QTest::addColumn<bool>("cancelShown");
        QTest::addColumn<QString>("cancelText");
        // Default texts come from translation keys, so the expected values match whichever
        // language is loaded.
        const QString ok = translateText("#IDS_Confirm");
        const QString cancel = translateText("#IDS_Cancel");
        // Exactly one '|' splits the string into the OK and Cancel texts. An empty side hides that
        // button, which keeps its default text. No bar, or more than one bar, falls back to both
        // defaults.
        QTest::newRow("empty: both defaults") << "" << true << ok << true << cancel;
        QTest::newRow("two texts") << "Save|Discard" << true << "Save" << true << "Discard";
        QTest::newRow("second empty: OK only") << "Got it|" << true << "Got it" << false << cancel;
        QTest::newRow("first empty: Cancel only") << "|Close" << false << ok << true << "Close";
        QTest::newRow("no bar: defaults") << "Save" << true << ok << true << cancel;
        QTest::newRow("two bars: defaults") << "a|b|c" << true << ok << true << cancel;
    }

    void messageBoxButtons()
    {
        QFETCH(QString, buttonTexts);
        QFETCH(bool, okShown);
        QFETCH(QString, okText);
        QFETCH(bool, cancelShown);
        QFETCH(QString, cancelText);
        bool checked = false;
        widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            QCOMPARE(box->okButton()->isVisible(), okShown);
            QCOMPARE(box->okButton()->text(), okText);
            QCOMPARE(box->cancelButton()->isVisible(), cancelShown);
            QCOMPARE(box->cancelButton()->text(), cancelText);
            checked = true;
            (okShown ? box->okButton() : box->cancelButton())->click();
        });
        // The result is 1 when OK was clicked and 0 for Cancel. The callback clicks whichever of
        // the two is shown.
        const int result = NMessageBox::showMessage("Tips", "Message", buttonTexts);
        // Proves the callback ran; otherwise the comparisons inside it would never have been
        // checked.
        QVERIFY(checked);
        QCOMPARE(result, okShown ? 1 : 0);
    }

    void messageBoxLongButtonTextWidensButton()
    {
        const QString text = QStringLiteral("Overwrite the existing file");
        int minimumWidth = 0;
        int needed = 0;
        widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            minimumWidth = box->okButton()->minimumWidth();
            // The expected minimum width is the text's advance plus 10. Requiring it to exceed 80
            // below makes sure the widening case is the one being tested.
            needed = box->okButton()->fontMetrics().horizontalAdvance(text) + 10;
            box->cancelButton()->click();
        });
        QCOMPARE(NMessageBox::showMessage("Tips", "Message", text + "|No"), 0);
        QVERIFY(needed > 80);
        QCOMPARE(minimumWidth, needed);
    }

    void messageBoxCloseButtonAndLineBreaks()
    {
        QString shown;
        widgettest::whenModal<NMessageBox>([&](NMessageBox *box) {
            // The box also returns 0 when it is closed through the title-bar close button.
            shown = box->findChild<QLabel *>("IDD_MSGBOX_INFO")->text();
            box->findChild<QAbstractButton *>("btnMenu_Close")->click();
        });
        QCOMPARE(NMessageBox::showMessage("Tips", "first line\nsecond <b>bold</b>"), 0);
        // The message goes into HTML styled with pre-wrap, so "\n" shows as a line break and the
        // markup is kept as it is.
        QVERIFY(shown.contains("first line\nsecond <b>bold</b>"));
        QVERIFY(shown.contains("white-space:pre-wrap"));
        QVERIFY(shown.contains("line-height:28px"));
    }

    void inputDialogResults_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("maxLength");
        QTest::addColumn<QString>("expected");
        // The result is trimmed and cut to maxLength; 0 means no limit. Matching against taken
        // names is case-sensitive, so "alpha" is accepted while "Alpha" is taken.
        QTest::newRow("blanks around") << "  name one \t" << 20 << "name one";
        QTest::newRow("letter case differs from taken") << "alpha" << 20 << "alpha";
        QTest::newRow("cut at max length") << "abcdefghij" << 5 << "abcde";
        QTest::newRow("no limit") << QString(40, 'x') << 0 << QString(40, 'x');
    }

    void inputDialogResults()
    {
        QFETCH(QString, typed);
        QFETCH(int, maxLength);
        QFETCH(QString, expected);
        widgettest::whenModal<NInputDialog>([&](NInputDialog *dialog) {
            dialog->lineEdit()->setText(typed);
            dialog->okButton()->click();
        });
        QString result = "untouched";
        // Returns 1 on OK and writes the accepted text through the pointer.
        QCOMPARE(NInputDialog::getText("New", &result, "name", "Enter a name", maxLength, {"Alpha"}, "Taken"), 1);
        QCOMPARE(result, expected);
    }

    void inputDialogRefusals_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("emptyTip");
        QTest::addColumn<QString>("takenTip");
        QTest::addColumn<QString>("toast");
        // An empty or blank entry shows the empty tip, and a taken name shows the taken tip. With
        // no taken tip, nothing is shown, but the entry is still refused. Every row expects the
        // dialog to stay open, the result to stay "untouched", and 0 after Cancel.
        QTest::newRow("empty entry") << "" << "Enter a name" << "Taken" << "Enter a name";
        QTest::newRow("blank entry") << "   " << "Enter a name" << "Taken" << "Enter a name";
        QTest::newRow("taken name") << "Alpha" << "Enter a name" << "Taken" << "Taken";
        QTest::newRow("taken name, no tip") << "Alpha" << "Enter a name" << "" << "";
    }

    void inputDialogRefusals()
    {
        QFETCH(QString, entry);
        QFETCH(QString, emptyTip);
        QFETCH(QString, takenTip);
        QFETCH(QString, toast);
        bool stayedOpen = false;
        QStringList toasts;
        widgettest::whenModal<NInputDialog>([&](NInputDialog *dialog) {
            dialog->lineEdit()->setText(entry);
            dialog->okButton()->click();
            stayedOpen = dialog->isVisible();
            // The toasts are children of the dialog, so they are read before Cancel closes it.
            for (ToastLabel *t : toastsOf(dialog))
                toasts << t->text();
            dialog->cancelButton()->click();
        });
        QString result = "untouched";
        QCOMPARE(NInputDialog::getText("New", &result, QString(), emptyTip, 20, {"Alpha", "Beta"}, takenTip), 0);
        QVERIFY(stayedOpen);
        QCOMPARE(toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        QCOMPARE(result, QStringLiteral("untouched"));
    }

    // Without an empty tip, an empty entry is accepted, and the result is overwritten with an
    // empty string.
    void inputDialogAcceptsEmptyWithoutTip()
    {
        widgettest::whenModal<NInputDialog>([](NInputDialog *dialog) { dialog->okButton()->click(); });
        QString result = "untouched";
        QCOMPARE(NInputDialog::getText("New", &result), 1);
        QCOMPARE(result, QString());
    }

    // Both calls must do nothing. An unchanged count of all widgets shows that no toast was
    // created anywhere, not just under the parent.
    void toastNeedsParentAndText()
    {
        QWidget parent;
        const int before = QApplication::allWidgets().size();
        ToastLabel::showToast(nullptr, "text");
        ToastLabel::showToast(&parent, QString());
        QCOMPARE(QApplication::allWidgets().size(), before);
        QVERIFY(toastsOf(&parent).isEmpty());
    }

    void toastSizePlaceAndLifetime_data()
    {
        QTest::addColumn<int>("minWidth");
        QTest::addColumn<int>("minHeight");
        QTest::newRow("no minimum") << -1 << -1;
        QTest::newRow("larger minimum") << 600 << 120;
    }

    // The toast is the text advance plus 40 wide and the line height plus 30 high, each raised to
    // the given minimum; -1 means no minimum. It is centred on the parent: for the parent at (100,
    // 100) with size 800x500, x = 100 + (800 - width) / 2. It is its own window, yet still a child
    // of the parent. The fourth argument, 12, becomes its font point size.
    void toastSizePlaceAndLifetime()
    {
        QFETCH(int, minWidth);
        QFETCH(int, minHeight);
        QWidget parent;
        parent.setGeometry(100, 100, 800, 500);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        ToastLabel::showToast(&parent, "Saved", 50, 12, minWidth, minHeight);
        QCOMPARE(toastsOf(&parent).size(), 1);
        QPointer<ToastLabel> toast = toastsOf(&parent).first();
        QFont font = toast->font();
        QCOMPARE(font.pointSize(), 12);
        const QFontMetrics metrics(font);
        const QSize expected(qMax(metrics.horizontalAdvance("Saved") + 40, minWidth),
                             qMax(metrics.height() + 30, minHeight));
        QCOMPARE(toast->size(), expected);
        QVERIFY(toast->isWindow());
        QCOMPARE(toast->pos(), QPoint(100 + (800 - expected.width()) / 2, 100 + (500 - expected.height()) / 2));
        // Shown 50 ms, then a one-second fade, then gone.
        QTRY_VERIFY_WITH_TIMEOUT(toast.isNull(), zdtest::kHangBoundMs);
    }

    void overlayPanelHeight_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("height");
        // The panel starts at 60 px and gains 45 px each for a message and for a button: 60, 105
        // or 150.
        QTest::newRow("animation only") << "" << "" << 60;
        QTest::newRow("message") << "Reading..." << "" << 105;
        QTest::newRow("button") << "" << "Cancel" << 105;
        QTest::newRow("message and button") << "Reading..." << "Cancel" << 150;
    }

    void overlayPanelHeight()
    {
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(int, height);
        QWidget window;
        window.show();
        auto *overlay = new WaittingWidget("MainFrame");
        overlay->setCoverWidgets(&window);
        overlay->showWaiting(text, button);
        QWidget *panel = nullptr;
        // The panel is recognised as a child fixed at exactly 336 px wide; if several match, the
        // last one found is used.
        for (QWidget *w : overlay->findChildren<QWidget *>()) {
            if (w->minimumWidth() == 336 && w->maximumWidth() == 336)
                panel = w;
        }
        QVERIFY(panel);
        QCOMPARE(panel->height(), height);
        QCOMPARE(panel->minimumHeight(), height);
        overlay->close();
    }

    // The layer over the covered area is faint white, never fully transparent (it catches the
    // clicks there); the panel in its centre is opaque white.
    void overlayLayerAndPanelPixels()
    {
        QWidget window;
        window.resize(500, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *overlay = new WaittingWidget("MainFrame");
        overlay->setCoverWidgets(&window);
        overlay->showWaiting("Wait");
        // The grab is converted to ARGB32 so that each pixel's alpha can be read. The corners and
        // the top centre must be white with alpha 5.
        const QImage shot = overlay->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(shot.size(), QSize(500, 400));
        for (const QPoint &p : {QPoint(2, 2), QPoint(497, 397), QPoint(250, 20)}) {
            const QColor c = shot.pixelColor(p);
            QVERIFY2(c.alpha() == 5 && c.red() == 255 && c.green() == 255 && c.blue() == 255,
                     qPrintable(QStringLiteral("%1,%2: %3").arg(p.x()).arg(p.y()).arg(c.name(QColor::HexArgb))));
        }
        // The 336 px panel centred in the 500 px width spans x = 82 to 418, so x = 90 lies 8 px
        // inside its left edge.
        QCOMPARE(shot.pixelColor(250 - 160, 200), QColor(255, 255, 255));
        overlay->close();
    }

    // Clicking Cancel must emit canceled and then closed, each with the id given to the
    // constructor. Afterwards the overlay deletes itself, which the QPointer detects. The lambdas
    // capture order by reference; this is their context object, so they go away with the test
    // object.
    void overlayCancelOrder()
    {
        QWidget window;
        window.show();
        QPointer<WaittingWidget> overlay = new WaittingWidget("AutoFocusDlg");
        overlay->setCoverWidgets(&window);
        QStringList order;
        connect(overlay, &WaittingWidget::canceled, this, [&](const QString &id) { order << "canceled:" + id; });
        connect(overlay, &WaittingWidget::closed, this, [&](const QString &id) { order << "closed:" + id; });
        overlay->showWaiting("Focusing", "Cancel");
        QPushButton *cancel = overlay->findChild<QPushButton *>();
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(order, (QStringList{"canceled:AutoFocusDlg", "closed:AutoFocusDlg"}));
        QTRY_VERIFY(overlay.isNull());
    }

    // The overlay covers the window's global rectangle and follows it when it moves or resizes;
    // QTRY waits for those events to arrive. Once an area is also given, updateCoverGeometry makes
    // the overlay cover only that area's global rectangle.
    void overlayFollowsWindowAndArea()
    {
        QWidget window;
        window.setGeometry(100, 100, 600, 400);
        auto *area = new QWidget(&window);
        area->setGeometry(50, 60, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *overlay = new WaittingWidget("MainFrame");
        overlay->setCoverWidgets(&window);
        overlay->showWaiting("Wait");
        QCOMPARE(overlay->geometry(), QRect(window.mapToGlobal(QPoint(0, 0)), window.size()));
        window.move(150, 130);
        QTRY_COMPARE(overlay->geometry().topLeft(), window.mapToGlobal(QPoint(0, 0)));
        window.resize(700, 450);
        QTRY_COMPARE(overlay->geometry().size(), QSize(700, 450));

        overlay->setCoverWidgets(&window, area);
        overlay->updateCoverGeometry();
        QCOMPARE(overlay->geometry(), QRect(area->mapToGlobal(QPoint(0, 0)), area->size()));
        overlay->close();
    }

    // When the covered window is activated, activation is expected to pass on to the overlay
    // itself.
    void overlayReturnsWhenWindowIsActivated()
    {
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *overlay = new WaittingWidget("MainFrame");
        overlay->setCoverWidgets(&window);
        overlay->showWaiting("Wait");
        QApplication::setActiveWindow(&window);
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(overlay));
        overlay->close();
    }
};

QTEST_MAIN(TestFeedback)
#include "tst_widgets_feedback.moc"
