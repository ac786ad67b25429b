// Frameless bases: dialog frame and button box, vetoes, keys, size bound, maximise look,
// dragging by the title hot zone, main window and popup, and the window agent's hit testing.

#include "FramelessWindowAgent.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NDialogEx.h"
#include "widgets/NMainWindow.h"
#include "widgets/NPopupWidget.h"
#include "widgets/StyleConstants.h"
#include "widgets/ZDAppInit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

namespace {

// Checks the frameless dialog base, the main window, the popup widget and the window agent's hit
// testing. ProbeDialog counts confirm and close requests and can refuse them, and counts title bar
// setups. initTestCase starts the ZDAppInit instance, whose isDragging flag is shared by all
// frames: a drag pressed on one window ends on a release sent to another. Mouse events are sent
// straight to the window through sendMouse, with the local position worked out from a global
// point. Parts are found by object names such as widgetTitle, btnMenu_Close and btnMenu_Max.
class ProbeDialog : public NDialogEx
{
public:
    using NDialogEx::NDialogEx;
    using NDialogEx::contentWidget;
    // Returned by onConfirm; a test sets it to false to refuse OK.
    bool allowConfirm = true;
    // Returned by onClose; a test sets it to false to refuse closing.
    bool allowClose = true;
    // Counts every onConfirm call, including refused ones.
    int confirmAsked = 0;
    int closeAsked = 0;
    // Counts initTitleBar calls, to show that the frame is built only once.
    int titleBarInits = 0;
    bool onConfirm() override
    {
        ++confirmAsked;
        return allowConfirm;
    }
    bool onClose() override
    {
        ++closeAsked;
        return allowClose;
    }
    void initTitleBar() override
    {
        // Counts first, then calls the base, so the real title bar is still set up.
        ++titleBarInits;
        NDialogEx::initTitleBar();
    }
};

// A line edit that records the keys it was given.
class KeyRecordingEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        // Records the key, then forwards it, so the edit keeps its normal behaviour while showing
        // which keys reached it.
        keys << event->key();
        QLineEdit::keyPressEvent(event);
    }
};

void sendMouse(QWidget *target, QEvent::Type type, const QPoint &globalPos, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    // The local position is computed from the global one, so a later move event built from a
    // shifted global point matches where the window really is.
    QMouseEvent event(type, target->mapFromGlobal(globalPos), globalPos, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

QWidget *titleOf(QWidget *window)
{
    return window->findChild<QWidget *>(QStringLiteral("widgetTitle"));
}

} // namespace

class TestFrame : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        widgettest::initEnvironment();
        ZDAppInit::instance()->start();
    }

    // Calling initFrame twice must leave one title widget and one initTitleBar call.
    void initFrameBuildsOnce()
    {
        ProbeDialog dialog;
        dialog.initFrame();
        dialog.initFrame();
        QCOMPARE(dialog.findChildren<QWidget *>(QStringLiteral("widgetTitle")).size(), 1);
        QCOMPARE(dialog.titleBarInits, 1);
        QVERIFY(dialog.contentWidget);
        QCOMPARE(dialog.property("canMove").toBool(), true);
        // Dialog title bars hide minimise and maximise until a subclass asks for them.
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("btnMenu_Min"))->isHidden());
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("btnMenu_Max"))->isHidden());
    }

    // Builds the parts the way a designer form would: an existing widgetTitle that holds labTitle.
    // initTitleBar adopts them. With no footer present, setButtonBox creates no buttons. setTitle
    // writes into the label and sets its "title" property.
    void designerFormHasNoFooter()
    {
        ProbeDialog dialog;
        auto *title = new QWidget(&dialog);
        title->setObjectName(QStringLiteral("widgetTitle"));
        auto *label = new QLabel(title);
        label->setObjectName(QStringLiteral("labTitle"));
        dialog.initTitleBar();
        dialog.setButtonBox(true, true);
        QVERIFY(!dialog.okButton());
        QVERIFY(!dialog.cancelButton());
        dialog.setTitle(QStringLiteral("Form"));
        QCOMPARE(label->text(), QStringLiteral("Form"));
        QCOMPARE(label->property("title").toString(), QStringLiteral("text"));
    }

    void buttonBoxTexts_data()
    {
        QTest::addColumn<QString>("okText");
        QTest::addColumn<QString>("cancelText");
        QTest::addColumn<QString>("expectedOk");
        QTest::addColumn<QString>("expectedCancel");
        QTest::newRow("defaults") << QString() << QString() << translateText("#IDS_Confirm")
                                  << translateText("#IDS_Cancel");
        QTest::newRow("own texts") << "Apply" << "Back" << "Apply" << "Back";
    }

    void buttonBoxTexts()
    {
        QFETCH(QString, okText);
        QFETCH(QString, cancelText);
        QFETCH(QString, expectedOk);
        QFETCH(QString, expectedCancel);
        ProbeDialog dialog;
        dialog.initFrame();
        dialog.setButtonBox(true, true, okText, cancelText);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.okButton()->text(), expectedOk);
        QCOMPARE(dialog.cancelButton()->text(), expectedCancel);
        // okButton is cast to QPushButton so its default-button flag can be read; Enter relies on
        // that flag.
        QVERIFY(qobject_cast<QPushButton *>(dialog.okButton())->isDefault());
        QVERIFY(dialog.okButton()->x() > dialog.cancelButton()->x()); // OK is the rightmost
        QCOMPARE(dialog.okButton()->size(), QSize(80, 32));
    }

    void buttonBoxNeedsAFlag()
    {
        ProbeDialog dialog;
        dialog.initFrame();
        // With both flags false, no buttons are made and the footer stays hidden.
        dialog.setButtonBox(false, false);
        QVERIFY(!dialog.okButton());
        QVERIFY(dialog.findChild<QWidget *>(QStringLiteral("widgetFooter"))->isHidden());
    }

    // The first OK click is refused and the dialog stays open. The second is allowed and exec
    // returns Accepted. confirmAsked is 2 because each click asked.
    void confirmVetoKeepsDialogOpen()
    {
        ProbeDialog dialog;
        dialog.initFrame();
        dialog.setButtonBox(true, true);
        dialog.allowConfirm = false;
        bool stayedOpen = false;
        widgettest::whenModal<ProbeDialog>([&](ProbeDialog *d) {
            d->okButton()->click();
            stayedOpen = d->isVisible();
            d->allowConfirm = true;
            d->okButton()->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(stayedOpen);
        QCOMPARE(dialog.confirmAsked, 2);
    }

    // Works the same way through the title-bar close button. Once closing is allowed, exec returns
    // Rejected.
    void closeButtonVetoAndResult()
    {
        ProbeDialog dialog;
        dialog.initFrame();
        dialog.setButtonBox(true, true);
        dialog.allowClose = false;
        bool stayedOpen = false;
        widgettest::whenModal<ProbeDialog>([&](ProbeDialog *d) {
            auto *close = d->findChild<QAbstractButton *>(QStringLiteral("btnMenu_Close"));
            close->click();
            stayedOpen = d->isVisible();
            d->allowClose = true;
            close->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY(stayedOpen);
        QCOMPARE(dialog.closeAsked, 2);
    }

    // Escape is sent to the focused edit and then to the dialog itself, and the dialog must stay
    // open. Return in the edit then accepts the dialog through the default OK button.
    void escapeIsSwallowedEnterConfirms()
    {
        ProbeDialog dialog;
        dialog.initFrame();
        auto *edit = new KeyRecordingEdit(dialog.contentWidget);
        (new QHBoxLayout(dialog.contentWidget))->addWidget(edit);
        dialog.setButtonBox(true, true);
        bool openAfterEscape = false;
        widgettest::whenModal<ProbeDialog>([&](ProbeDialog *d) {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_Escape);
            QTest::keyClick(d, Qt::Key_Escape);
            openAfterEscape = d->isVisible();
            QTest::keyClick(edit, Qt::Key_Return);
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted));
        QVERIFY(openAfterEscape);
        // The focused child still sees Escape before the dialog would.
        QVERIFY(edit->keys.contains(Qt::Key_Escape));
    }

    void sizeIsBoundedByScreen()
    {
        ProbeDialog dialog;
        dialog.initFrame();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QSize available = dialog.screen()->availableSize();
        // Asking for more than the available size is clamped to exactly the screen's available
        // size.
        dialog.resize(available.width() + 500, available.height() + 300);
        QCOMPARE(dialog.size(), available);
    }

    // The maximise button is enabled and shown while minimise is not. Its style sheet and tooltip
    // switch between the maximise and restore constants as the state changes. QTRY waits because
    // the window state can change asynchronously.
    void maximiseButtonFollowsState()
    {
        ProbeDialog dialog;
        dialog.initFrame();
        dialog.setMinMaxButtonsEnabled(false, true);
        dialog.setMinMaxButtonsVisible(false, true);
        auto *max = dialog.findChild<QAbstractButton *>(QStringLiteral("btnMenu_Max"));
        QCOMPARE(max->styleSheet(), MaximizeButtonStyle);
        dialog.show();
        dialog.onBtnMenu_Max_Clicked();
        QTRY_COMPARE(max->styleSheet(), RestoreButtonStyle);
        QCOMPARE(max->toolTip(), translateText("#IDS_Restore"));
        dialog.onBtnMenu_Max_Clicked();
        QTRY_COMPARE(max->styleSheet(), MaximizeButtonStyle);
        QCOMPARE(max->toolTip(), translateText("#IDS_Maximized"));
    }

    void dragStartsOnlyInHotZone_data()
    {
        QTest::addColumn<QPoint>("pressInTitle");
        QTest::addColumn<bool>("drags");
        // Rows on each side of the boundaries: 2 px from the left or top edge does not drag, 5 px
        // does. Row 39 still drags, so the title is at least 40 px high; y = 45 is below it and
        // does not drag.
        QTest::newRow("2 px inside left edge") << QPoint(2, 20) << false;
        QTest::newRow("5 px inside left edge") << QPoint(5, 20) << true;
        QTest::newRow("2 px below top edge") << QPoint(100, 2) << false;
        QTest::newRow("bottom row") << QPoint(100, 39) << true;
        QTest::newRow("below the title") << QPoint(100, 45) << false;
    }

    void dragStartsOnlyInHotZone()
    {
        QFETCH(QPoint, pressInTitle);
        QFETCH(bool, drags);
        ProbeDialog dialog;
        dialog.initFrame();
        dialog.setGeometry(100, 100, 300, 200);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QWidget *title = titleOf(&dialog);
        const QPoint press = title->mapToGlobal(pressInTitle);
        const QPoint startPos = dialog.pos();

        // A press inside the zone starts a drag. The move by (30, 15) then shifts the dialog by
        // the same offset, and the release ends the drag wherever it happened.
        sendMouse(&dialog, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        QCOMPARE(ZDAppInit::instance()->isDragging(), drags);
        sendMouse(&dialog, QEvent::MouseMove, press + QPoint(30, 15), Qt::NoButton, Qt::LeftButton);
        QCOMPARE(dialog.pos(), drags ? startPos + QPoint(30, 15) : startPos);
        sendMouse(&dialog, QEvent::MouseButtonRelease, press + QPoint(30, 15), Qt::LeftButton, Qt::NoButton);
        QVERIFY(!ZDAppInit::instance()->isDragging());
    }

    // The press on first starts a drag, and a release sent to second ends it. That can only happen
    // because the drag state lives in the shared ZDAppInit instance.
    void dragStateIsShared()
    {
        ProbeDialog first;
        first.initFrame();
        first.setGeometry(50, 50, 300, 200);
        ProbeDialog second;
        second.initFrame();
        second.setGeometry(500, 50, 300, 200);
        first.show();
        second.show();
        const QPoint press = titleOf(&first)->mapToGlobal(QPoint(100, 20));
        sendMouse(&first, QEvent::MouseButtonPress, press, Qt::LeftButton, Qt::LeftButton);
        QVERIFY(ZDAppInit::instance()->isDragging());
        sendMouse(&second, QEvent::MouseButtonRelease, press, Qt::LeftButton, Qt::NoButton);
        QVERIFY(!ZDAppInit::instance()->isDragging());
    }

    void hitTestChildIsClickableInDialogTitle()
    {
        ProbeDialog dialog;
        dialog.setGeometry(100, 100, 300, 200);
        // The title comes from createTitleBar and already has a layout. The HitTest property marks
        // the menu button as a child that stays clickable inside the title.
        auto *title = dialog.createTitleBar();
        auto *menuButton = new QPushButton(QStringLiteral("menu"), title);
        menuButton->setProperty("HitTest", true);
        title->layout()->addWidget(menuButton);
        (new QHBoxLayout(&dialog))->addWidget(title);
        // initTitleBar runs only after the title is in the dialog's layout, so the agent finds
        // both the title and its marked child.
        dialog.initTitleBar();
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        FramelessWindowAgent *agent = dialog.windowAgent();
        QVERIFY(agent->isHitTestVisible(menuButton));
        QSignalSpy clicked(menuButton, &QPushButton::clicked);
        QTest::mouseClick(menuButton, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
        // A dialog's title is never a native caption: ZDAppInit drags it.
        const QPoint inTitle = title->mapTo(&dialog, QPoint(60, 20));
        QVERIFY(!agent->hitTest(inTitle).caption);
    }

    // setTitleBar installs the widget as the menu widget, but the agent gets no title bar, since
    // the widget holds no widgetTitle. Passing null keeps the previous menu widget.
    void mainWindowTitleWithoutTitleBar()
    {
        NMainWindow window;
        auto *menu = new QWidget;
        window.setTitleBar(menu);
        QCOMPARE(window.menuWidget(), menu);
        QVERIFY(!window.windowAgent()->titleBar());
        window.setTitleBar(nullptr);
        QCOMPARE(window.menuWidget(), menu);
    }

    void mainWindowHitTest_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("caption");
        QTest::addColumn<int>("edges");
        // Only the title middle, away from its children, is a caption. Marked children and the
        // close button stay clickable. A point 2 px inside the left edge resizes from the left,
        // and (598, 398) in the 600x400 window is the bottom-right corner.
        QTest::newRow("title middle") << "title" << true << 0;
        QTest::newRow("hit-test child") << "child" << false << 0;
        QTest::newRow("close button") << "close" << false << 0;
        QTest::newRow("left edge") << "left" << false << int(Qt::LeftEdge);
        QTest::newRow("bottom right corner") << "corner" << false << int(Qt::RightEdge | Qt::BottomEdge);
        QTest::newRow("client area") << "client" << false << 0;
    }

    void mainWindowHitTest()
    {
        QFETCH(QString, where);
        QFETCH(bool, caption);
        QFETCH(int, edges);
        NMainWindow window;
        window.setGeometry(100, 100, 600, 400);
        auto *frame = new QWidget;
        auto *row = new QHBoxLayout(frame);
        row->setContentsMargins(0, 0, 0, 0);
        auto *title = new QWidget(frame);
        title->setObjectName(QStringLiteral("widgetTitle"));
        row->addWidget(title);
        auto *titleRow = new QHBoxLayout(title);
        auto *child = new QPushButton(QStringLiteral("Menu"), title);
        child->setProperty("HitTest", true);
        titleRow->addWidget(child);
        titleRow->addStretch();
        auto *close = new QPushButton(title);
        close->setObjectName(QStringLiteral("btnMenu_Close"));
        close->setFixedSize(24, 24);
        titleRow->addWidget(close);
        window.setTitleBar(frame);
        window.setCentralWidget(new QWidget);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QPoint pos;
        // The title point is taken at y = 30, below the top edge, so it does not count as a resize
        // border.
        if (where == "title")
            pos = title->mapTo(&window, QPoint(title->width() / 2, 30));
        else if (where == "child")
            pos = child->mapTo(&window, child->rect().center());
        else if (where == "close")
            pos = close->mapTo(&window, close->rect().center());
        else if (where == "left")
            pos = QPoint(2, 200);
        else if (where == "corner")
            pos = QPoint(598, 398);
        else
            pos = QPoint(300, 300);
        const FramelessWindowAgent::Hit hit = window.windowAgent()->hitTest(pos);
        QCOMPARE(hit.caption, caption);
        QCOMPARE(int(hit.edges), edges);
    }

    // With a fixed size, no point reports a resize edge. Opening the height range to 100..800
    // enables only the vertical edges: (1, 299) reports the bottom edge, while the side point (1,
    // 150) still reports none.
    void fixedSizeWindowDoesNotResize()
    {
        NMainWindow window;
        window.setFixedSize(400, 300);
        auto *frame = new QWidget;
        (new QHBoxLayout(frame))->addWidget(new QWidget);
        frame->layout()->itemAt(0)->widget()->setObjectName(QStringLiteral("widgetTitle"));
        window.setTitleBar(frame);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(int(window.windowAgent()->hitTest(QPoint(1, 150)).edges), 0);
        QCOMPARE(int(window.windowAgent()->hitTest(QPoint(399, 299)).edges), 0);
        // Only the height may change: top and bottom edges resize, the sides do not.
        window.setMinimumHeight(100);
        window.setMaximumHeight(800);
        QCOMPARE(int(window.windowAgent()->hitTest(QPoint(1, 150)).edges), 0);
        QCOMPARE(int(window.windowAgent()->hitTest(QPoint(1, 299)).edges), int(Qt::BottomEdge));
    }

    void parentlessDialogTakesMainFrame()
    {
        ProbeDialog alone;
        QVERIFY(!alone.parentWidget());
        QWidget main;
        // mainFrame is set only while child is being constructed, then reset so later tests are
        // unaffected. A dialog without a parent takes it as parent yet stays a window; a parent
        // given explicitly wins.
        mainFrame = &main;
        ProbeDialog child;
        mainFrame = nullptr;
        QCOMPARE(child.parentWidget(), &main);
        QVERIFY(child.isWindow());
        QWidget other;
        ProbeDialog explicitParent(&other);
        QCOMPARE(explicitParent.parentWidget(), &other);
    }

    void mainWindowDoubleClickOnTitleMaximises()
    {
        NMainWindow window;
        window.setGeometry(100, 100, 600, 400);
        auto *frame = new QWidget;
        auto *title = new QWidget(frame);
        title->setObjectName(QStringLiteral("widgetTitle"));
        (new QHBoxLayout(frame))->addWidget(title);
        window.setTitleBar(frame);
        window.setCentralWidget(new QWidget);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint inTitle = title->mapTo(&window, QPoint(200, 30));
        // The double click goes to the window handle, so it follows the native window's event path
        // rather than a widget's. QTRY waits for the maximised state.
        QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier, inTitle);
        QTRY_VERIFY(window.isMaximized());
    }

    void popupTitleAndSize()
    {
        auto *popup = new NPopupWidget;
        // The default size hint is 200x300. Hiding and showing the title again must not create a
        // second title widget. The close button draws glyph F00D in the FontAwesome family.
        QCOMPARE(popup->sizeHint(), QSize(200, 300));
        popup->setTitleVisible(false);
        QVERIFY(popup->titleBar()->isHidden());
        popup->setTitleVisible(true);
        QVERIFY(!popup->titleBar()->isHidden());
        QCOMPARE(popup->findChildren<QWidget *>(QStringLiteral("widgetTitle")).size(), 1);
        auto *close = popup->findChild<QPushButton *>(QStringLiteral("btnMenu_Close"));
        QCOMPARE(close->font().family(), QStringLiteral("FontAwesome"));
        QCOMPARE(close->text(), QString(QChar(0xF00D)));
        delete popup;
    }

    // Moving activation to another window makes the popup delete itself, and the QPointer turns
    // null.
    void popupClosesWhenItLosesActivation()
    {
        QWidget other;
        other.show();
        QPointer<NPopupWidget> popup = new NPopupWidget;
        popup->popup(QPoint(50, 50));
        QApplication::setActiveWindow(popup);
        QVERIFY(popup->isVisible());
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY(popup.isNull());
    }
};

// Runs every private slot of TestFrame in order after creating the application object.
QTEST_MAIN(TestFrame)
#include "tst_widgets_frame.moc"
