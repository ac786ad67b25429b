// Extended buttons and combo boxes, the icon fonts and the embedded style sheet.

#include "WidgetTestEnv.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/MultiSelectComboBox.h"
#include "widgets/ZDIconHelper.h"

#include <QCheckBox>
#include <QFile>
#include <QFontDatabase>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

namespace {
// Checks the extended push and tool buttons, the wheel-ignoring combo box, the multi-select combo
// box, the icon-font helper and the embedded style sheet. Each test slot builds its widgets on the
// stack or under a local window and drives them with synthetic events, signal spies or direct
// calls, then compares what the widgets show. The four resource paths below are reused as four
// distinct images, so a button's state can be read back from the image it displays. The helpers
// compare icons by rendered pixels, send enter and leave events, and find a multi-select item's
// check box by name. Qt Test runs initTestCase first, so the shared environment is ready before
// any other slot.
const QString NormalIcon = ":/res/images/minimized.png";
const QString HoverIcon = ":/res/images/maximized.png";
const QString CheckedIcon = ":/res/images/close.png";
const QString DisabledIcon = ":/res/images/infos.png";

bool showsIcon(const QAbstractButton *button, const QString &path)
{
    // QIcon has no value comparison, so both icons are rendered at 24 px and the images are
    // compared pixel by pixel. This only tells states apart because the four paths render
    // differently.
    return button->icon().pixmap(24).toImage() == QIcon(path).pixmap(24).toImage();
}

// Works for any button type that has these four assignable path fields, so both extended button
// classes can use it without a cast.
template <typename Button>
void setIcons(Button *button)
{
    button->normalIcon = NormalIcon;
    button->hoverIcon = HoverIcon;
    button->checkedIcon = CheckedIcon;
    button->disabledIcon = DisabledIcon;
}

void sendEnterLeave(QWidget *widget, QEvent::Type type)
{
    if (type == QEvent::Enter) {
        // QEnterEvent needs local, window and global positions; the point (1, 1) lies inside any
        // button at least 2 px wide. Leave events carry no position, so a plain QEvent is enough.
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPoint(1, 1)));
        QApplication::sendEvent(widget, &event);
    } else {
        QEvent event(type);
        QApplication::sendEvent(widget, &event);
    }
}

QCheckBox *itemBox(MultiSelectComboBox *box, const QString &name)
{
    // findChild searches recursively, so this works wherever the item's check box sits. It relies
    // on each check box having the item name as its object name, such as "a" or "b".
    return box->findChild<QCheckBox *>(name);
}
} // namespace

class TestControls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { widgettest::initEnvironment(); }

    void iconButtonStates_data()
    {
        QTest::addColumn<bool>("toolButton");
        QTest::newRow("PushButtonEx") << false;
        QTest::newRow("ToolButtonEx") << true;
    }

    // Runs once per data row. The std::function captures the concrete button type, so refreshIcon
    // can still be called through the shared QAbstractButton pointer. The expected order is
    // normal, then hover, then normal again. Once the button is checked, hover no longer changes
    // its icon. Once it is disabled, the disabled image wins over both checked and hover.
    void iconButtonStates()
    {
        QFETCH(bool, toolButton);
        QWidget window;
        QAbstractButton *button = nullptr;
        std::function<void()> refresh;
        if (toolButton) {
            auto *b = new ToolButtonEx(&window);
            setIcons(b);
            refresh = [b] { b->refreshIcon(); };
            button = b;
        } else {
            auto *b = new PushButtonEx(&window);
            setIcons(b);
            refresh = [b] { b->refreshIcon(); };
            button = b;
        }
        window.show();
        QVERIFY(showsIcon(button, NormalIcon));
        sendEnterLeave(button, QEvent::Enter);
        QVERIFY(showsIcon(button, HoverIcon));
        sendEnterLeave(button, QEvent::Leave);
        QVERIFY(showsIcon(button, NormalIcon));

        button->setCheckable(true);
        button->setChecked(true); // toggled: checked icon at once
        QVERIFY(showsIcon(button, CheckedIcon));
        sendEnterLeave(button, QEvent::Enter);
        QVERIFY(showsIcon(button, CheckedIcon));
        sendEnterLeave(button, QEvent::Leave);
        QVERIFY(showsIcon(button, CheckedIcon));

        button->setEnabled(false);
        // The button is still checked here. The test calls refreshIcon explicitly before expecting
        // the disabled image, instead of relying on setEnabled alone.
        refresh();
        QVERIFY(showsIcon(button, DisabledIcon));
        sendEnterLeave(button, QEvent::Enter);
        QVERIFY(showsIcon(button, DisabledIcon));
        sendEnterLeave(button, QEvent::Leave);
        QVERIFY(showsIcon(button, DisabledIcon));
    }

    void spaceDoesNotClick_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("PushButtonEx") << 0;
        QTest::newRow("ToolButtonEx") << 1;
        QTest::newRow("ToolButtonIconAndArrow") << 2;
    }

    // Space is a standard activation key for QAbstractButton, yet all three classes are expected
    // to ignore it. A mouse click must still emit clicked exactly once, so the spy tells the two
    // inputs apart.
    void spaceDoesNotClick()
    {
        QFETCH(int, kind);
        QWidget window;
        QAbstractButton *button = kind == 0 ? static_cast<QAbstractButton *>(new PushButtonEx(&window))
            : kind == 1                     ? static_cast<QAbstractButton *>(new ToolButtonEx(&window))
                                            : static_cast<QAbstractButton *>(new ToolButtonIconAndArrow(&window));
        button->setFocusPolicy(Qt::StrongFocus);
        window.show();
        // Activating the window and setting a strong focus policy make sure the key click reaches
        // a focused button.
        QApplication::setActiveWindow(&window);
        button->setFocus();
        QSignalSpy clicked(button, &QAbstractButton::clicked);
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicked.size(), 0);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }

    // Clicks are routed by the global cursor position at the moment of the click, because click()
    // carries no position. That is why each click below is preceded by QCursor::setPos.
    void arrowButtonClicks()
    {
        ToolButtonIconAndArrow button;
        button.setIconImages(NormalIcon, HoverIcon, CheckedIcon, DisabledIcon);
        button.setArrowImages(NormalIcon, HoverIcon);
        button.resize(160, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QSignalSpy arrow(&button, &ToolButtonIconAndArrow::triggeredArrow);
        QSignalSpy body(&button, &ToolButtonIconAndArrow::clickedButton);

        // Nothing has been painted yet, so arrowHitRect is still empty and the click has to reach
        // the body.
        button.click(); // before any paint there is no arrow strip
        QCOMPARE(body.size(), 1);
        QCOMPARE(body.first().first().toBool(), false);

        button.grab(); // paints, placing the arrow strip at the right
        // After one 160x40 paint, the strip spans the full height, rows 0 to 39, at the right-hand
        // side.
        const QRect strip = button.arrowHitRect();
        QVERIFY(!strip.isEmpty());
        QCOMPARE(strip.top(), 0);
        QCOMPARE(strip.bottom(), 39);
        QCursor::setPos(button.mapToGlobal(strip.center()));
        button.click();
        QCOMPARE(arrow.size(), 1);
        QCOMPARE(body.size(), 1);

        // The point (30, 20) is near the left end, outside the strip, so the body gets the click
        // and its count goes from 1 to 2.
        QCursor::setPos(button.mapToGlobal(QPoint(30, 20)));
        button.click();
        QCOMPARE(body.size(), 2);

        // With the arrow hidden, the same strip point no longer emits triggeredArrow: the arrow
        // count stays at 1 and the body count rises to 3.
        button.setArrowVisible(false);
        QVERIFY(button.isChecked());
        QCursor::setPos(button.mapToGlobal(strip.center()));
        button.click();
        QCOMPARE(arrow.size(), 1);
        QCOMPARE(body.size(), 3);
    }

    // A paint at 20 px height gives an icon height of 20. Growing to 60 px and painting again
    // still gives 20, so this value can shrink but never grow back.
    void arrowButtonIconHeightShrinksForGood()
    {
        ToolButtonIconAndArrow button;
        button.setIconImages(NormalIcon, HoverIcon, CheckedIcon, DisabledIcon);
        button.resize(120, 20);
        button.grab();
        QCOMPARE(button.iconHeight(), 20);
        button.resize(120, 60);
        button.grab();
        QCOMPARE(button.iconHeight(), 20);
    }

    // The page is 2000 px tall, so the scroll area has room to scroll. The wheel event goes
    // straight to the combo box. The test expects the index to stay at 0, the scroll bar not to
    // move, and the event to be accepted. An accepted event is not passed on to the parent, which
    // is why the area stays put.
    void comboBoxIgnoresWheel()
    {
        QScrollArea area;
        auto *page = new QWidget;
        page->setMinimumHeight(2000);
        auto *combo = new ComboBoxEx(page);
        combo->addItems({"one", "two", "three"});
        combo->move(10, 10);
        area.setWidget(page);
        area.resize(300, 200);
        area.show();
        QVERIFY(QTest::qWaitForWindowExposed(&area));
        const int scroll = area.verticalScrollBar()->value();
        // An angle delta of (0, -120) is one standard wheel notch downward; the pixel delta is
        // empty.
        QWheelEvent wheel(QPointF(5, 5), combo->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(combo, &wheel);
        QCOMPARE(combo->currentIndex(), 0);
        QCOMPARE(area.verticalScrollBar()->value(), scroll);
        QVERIFY(wheel.isAccepted());
    }

    // Single selection is the default here. Checking "b" must uncheck "a" and emit
    // selectionChanged once, with just ["b"]. The third addItem argument is stored as the check
    // box property "DATA"; an item added without it has no valid property.
    void multiSelectSingleMode()
    {
        MultiSelectComboBox box;
        box.addItem("a", "Alpha", 1);
        box.addItem("b", "Beta");
        QSignalSpy changed(&box, &MultiSelectComboBox::selectionChanged);
        itemBox(&box, "a")->setChecked(true);
        // Clears the spy so that only the switch from "a" to "b" is counted.
        changed.clear();
        itemBox(&box, "b")->setChecked(true);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(0).toStringList(), QStringList{"b"});
        QCOMPARE(box.selectedNames(), QStringList{"b"});
        QVERIFY(!itemBox(&box, "a")->isChecked());
        QCOMPARE(itemBox(&box, "a")->property("DATA").toInt(), 1);
        QVERIFY(!itemBox(&box, "b")->property("DATA").isValid());
    }

    // The unknown name "x" is ignored. Names come back in item order, so "c", "a" gives "a", "c".
    // The display text joins the item texts with ";".
    void multiSelectMultipleMode()
    {
        MultiSelectComboBox box;
        box.setSingleSelection(false);
        box.addItem("a", "Alpha");
        box.addItem("b", "Beta");
        box.addItem("c", "Gamma");
        box.setSelectedNames({"c", "a", "x"});
        QCOMPARE(box.selectedNames(), (QStringList{"a", "c"}));
        QCOMPARE(box.selectedTexts(), (QStringList{"Alpha", "Gamma"}));
        QCOMPARE(box.displayEdit()->text(), QStringLiteral("Alpha;Gamma"));
        // itemClicked takes a list row, and row 0 is the search row. So with a, b and c added,
        // rows 1 to 3 hold them and row 2 is "b".
        box.itemClicked(2); // the row of "b"
        QCOMPARE(box.selectedNames(), (QStringList{"a", "b", "c"}));
        box.itemClicked(0); // the search row is not an item
        QCOMPARE(box.selectedNames().size(), 3);
        box.clearSelection();
        QVERIFY(box.selectedNames().isEmpty());
        QVERIFY(box.selectedTexts().isEmpty());
        QCOMPARE(box.itemTexts().value("b").toString(), QStringLiteral("Beta"));
    }

    void multiSelectSearch_data()
    {
        QTest::addColumn<QString>("search");
        // Row 0 is the search strip and is never hidden; rows 1 to 3 are Alpha, Beta and Gamma.
        // Matching ignores case: "al" keeps only Alpha, "BET" keeps only Beta, and an empty text
        // shows every row.
        QTest::addColumn<QList<bool>>("hidden"); // rows 0..3
        QTest::newRow("lower case matches") << "al" << QList<bool>{false, false, true, true};
        QTest::newRow("upper case matches") << "BET" << QList<bool>{false, true, false, true};
        QTest::newRow("nothing matches") << "zzz" << QList<bool>{false, true, true, true};
        QTest::newRow("empty shows all") << "" << QList<bool>{false, false, false, false};
    }

    void multiSelectSearch()
    {
        QFETCH(QString, search);
        QFETCH(QList<bool>, hidden);
        MultiSelectComboBox box;
        box.addItem("a", "Alpha");
        box.addItem("b", "Beta");
        box.addItem("c", "Gamma");
        // The rows are checked right after setText, so filtering must happen on the text change
        // itself, with no event loop in between.
        box.searchEdit()->setText(search);
        for (int row = 0; row < hidden.size(); ++row)
            QCOMPARE(box.listWidget()->isRowHidden(row), hidden.at(row));
        // The clear button fades in on an animation of Qt's own that deletes itself once it has
        // ended: let it end while the box is still there, so no animation outlives the test.
        if (!search.isEmpty()) {
            auto *clear = box.searchEdit()->findChild<QToolButton *>();
            QVERIFY(clear);
            QTRY_COMPARE(clear->property("opacity").toReal(), 1.0);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // With itemWidth 200, the check box text is elided to at most 170 px of advance. The full text
    // stays available as the tooltip and through selectedTexts. The display edit follows the same
    // 170 px bound and also shows the full text as its tooltip.
    void multiSelectElidesButKeepsFullText()
    {
        MultiSelectComboBox box;
        box.itemWidth = 200;
        const QString longText = QString("Region of interest number ").repeated(4);
        box.addItem("r", longText);
        QCheckBox *check = itemBox(&box, "r");
        QVERIFY(check->text() != longText);
        QVERIFY(check->fontMetrics().horizontalAdvance(check->text()) <= 170);
        QCOMPARE(check->toolTip(), longText);
        check->setChecked(true);
        QVERIFY(box.displayEdit()->fontMetrics().horizontalAdvance(box.displayEdit()->text()) <= 170);
        QCOMPARE(box.displayEdit()->toolTip(), longText);
        QCOMPARE(box.selectedTexts(), QStringList{longText});
    }

    // The box is 30 px high, so the point y = 45 lies in the strip 15 px below it. hidePopup is
    // refused while the cursor is there and goes through once the cursor is at y = 200. QTRY waits
    // because showing and hiding the popup can take event-loop turns.
    void multiSelectSearchStripKeepsPopupOpen()
    {
        QWidget window;
        auto *box = new MultiSelectComboBox(&window);
        box->addItem("a", "Alpha");
        box->setGeometry(10, 10, 200, 30);
        window.resize(300, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->showPopup();
        QWidget *popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QCursor::setPos(box->mapToGlobal(QPoint(50, 45))); // inside the strip under the box
        box->hidePopup();
        QVERIFY(popup->isVisible());
        QCursor::setPos(box->mapToGlobal(QPoint(50, 200)));
        box->hidePopup();
        QTRY_VERIFY(!popup->isVisible());
    }

    void iconFontChoice_data()
    {
        QTest::addColumn<int>("glyph");
        QTest::addColumn<QString>("family");
        // The rows sit on both sides of each boundary: E501 gives FontAwesome, E502 to E792 give
        // iconfont, E793 to E8D5 give FontAwesome, E8D6 to EA5C give iconfont, and EA5D and above
        // give FontAwesome.
        QTest::newRow("E501") << 0xE501 << "FontAwesome";
        QTest::newRow("E502") << 0xE502 << "iconfont";
        QTest::newRow("E650") << 0xE650 << "iconfont";
        QTest::newRow("E792") << 0xE792 << "iconfont";
        QTest::newRow("E793") << 0xE793 << "FontAwesome";
        QTest::newRow("E8D5") << 0xE8D5 << "FontAwesome";
        QTest::newRow("E8D6") << 0xE8D6 << "iconfont";
        QTest::newRow("EA5C") << 0xEA5C << "iconfont";
        QTest::newRow("EA5D") << 0xEA5D << "FontAwesome";
        QTest::newRow("F00D") << 0xF00D << "FontAwesome";
    }

    void iconFontChoice()
    {
        QFETCH(int, glyph);
        QFETCH(QString, family);
        QPushButton button;
        ZDIconHelper::setIcon(&button, glyph, 14);
        QCOMPARE(button.font().family(), family);
        // The button text is the single code point, drawn in whichever family was chosen.
        QCOMPARE(button.text(), QString(QChar(glyph)));
        // The embedded font really has the glyph (our own font only the ones the screens use).
        if (glyph == 0xE650 || glyph == 0xF00D)
            QVERIFY(QFontMetrics(button.font()).inFont(QChar(glyph)));
    }

    // Each call gives its own button a pixel size, so setting 20 on the second button leaves 12 on
    // the first. Both families must also be registered in the application's font database.
    void iconFontSizesStayPerButton()
    {
        QPushButton small;
        QPushButton large;
        ZDIconHelper::setIcon(&small, 0xF0D7, 12);
        ZDIconHelper::setIcon(&large, 0xF0DA, 20);
        QCOMPARE(small.font().pixelSize(), 12);
        QCOMPARE(large.font().pixelSize(), 20);
        const QStringList families = QFontDatabase().families();
        QVERIFY(families.contains("iconfont"));
        QVERIFY(families.contains("FontAwesome"));
    }

    void styleSheetResourceBeginsWithPalette()
    {
        QFile sheet(":/qss/wsdefault.css");
        QVERIFY(sheet.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(sheet.readAll());
        QVERIFY(text.startsWith("QPalette{background:#FFFFFF;}"));
        // "QPalette{background:" is exactly 20 characters long, so the 7 characters starting at
        // index 20 are the colour value.
        QCOMPARE(text.mid(20, 7), QStringLiteral("#FFFFFF"));
        QVERIFY(text.contains("*{outline:0px;color:#000000;font-size:16px;}"));
        // Each listed resource must render to a non-null 16 px pixmap. QVERIFY2 prints the path
        // that failed.
        for (const char *image : {":/qss/wsdefault/check_on.svg", ":/res/images/restore.svg", ":/res/icon/logo.ico",
                                  ":/res/icon/transmitting.gif", ":/res/images/close.png"})
            QVERIFY2(!QIcon(image).pixmap(16).isNull(), image);
    }
};

// Creates the application object and runs each private slot in order, feeding every test slot the
// rows from its _data slot.
QTEST_MAIN(TestControls)
#include "tst_widgets_controls.moc"
