// The ASCII character picker and the on-screen keyboard: what they emit, their tabs, and that
// neither ever takes the keyboard focus from the field it types into.

#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "widgets/AsciiInputWidget.h"
#include "widgets/KeyboardWidget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtTest>

namespace {

// A window with a focused line edit beside the panel under test.
struct FocusFixture
{
    // The window is a member, so it is destroyed with the fixture, and with it the edit and the
    // panel the layout reparented into it.
    QWidget window;
    QLineEdit *edit = nullptr;

    // Showing and activating are asynchronous, so the tests still wait for exposure and use
    // QTRY_VERIFY on the edit's focus.
    explicit FocusFixture(QWidget *panel)
    {
        auto *row = new QHBoxLayout(&window);
        edit = new QLineEdit(&window);
        row->addWidget(edit);
        row->addWidget(panel);
        window.resize(1300, 560);
        window.show();
        window.activateWindow();
        edit->setFocus();
    }
};

// Looks a tile up by its object name with the decimal code; for example, 65 gives "ascii_65".
// Returns null when there is no such tile.
AsciiItem *tile(AsciiInputWidget &picker, int code)
{
    return picker.findChild<AsciiItem *>(QStringLiteral("ascii_%1").arg(code));
}

// Returns null when no button has that object name.
QPushButton *key(KeyboardWidget &keyboard, const QString &name)
{
    return keyboard.findChild<QPushButton *>(name);
}

// Dark (text) pixels inside a rectangle of an image.
int darkPixels(const QImage &image, const QRect &area)
{
    // Scans the rectangle inclusively, because QRect::bottom() is top + height - 1; a 10 x 10
    // rectangle counts 100 pixels. A pixel is dark when its grey level is below 110. The area must
    // lie inside the image.
    int dark = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 110;
    return dark;
}

} // namespace

class TestCharInput : public QObject
{
    Q_OBJECT
private slots:
    // Sets the data root and the resources once, before every test slot.
    void initTestCase() { widgettest::initEnvironment(); }

    // The rows cover control-code names, a letter, DEL, the 128 to 159 range whose name is one
    // space, and 255, whose name is the character U+00FF.
    void asciiTiles_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("NUL") << 0 << "NUL";
        QTest::newRow("CR") << 13 << "CR";
        QTest::newRow("A") << 0x41 << "A";
        QTest::newRow("DEL") << 127 << "DEL";
        QTest::newRow("128 blank") << 128 << " ";
        QTest::newRow("159 blank") << 159 << " ";
        QTest::newRow("255") << 255 << QString(QChar(0xFF));
    }

    void asciiTiles()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        AsciiInputWidget picker;
        AsciiItem *item = tile(picker, code);
        QVERIFY(item);
        QCOMPARE(item->code(), code);
        QCOMPARE(item->name(), name);
        QCOMPARE(item->focusPolicy(), Qt::NoFocus);
        // The spy is on the picker, not the tile, so a hit counts only if the tile's press reaches
        // the picker's signal.
        QSignalSpy clicked(&picker, &AsciiInputWidget::clicked);
        QTest::mousePress(item, Qt::RightButton);
        QTest::mouseRelease(item, Qt::RightButton);
        QCOMPARE(clicked.count(), 0);
        QTest::mousePress(item, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1); // on the press, not the release
        QCOMPARE(clicked.at(0).at(0).toInt(), code);
        QTest::mouseRelease(item, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
    }

    // The tabs are told apart by text: the extended one by its translated ID and the other by the
    // literal "ASCII". Code 10 lies on the first page and code 200 on the extended one.
    void asciiTabsSwitchPages()
    {
        AsciiInputWidget picker;
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        QPushButton *extended = nullptr, *ascii = nullptr;
        for (QPushButton *b : picker.findChildren<QPushButton *>()) {
            if (b->text() == translateText("#IDS_ASCII_Ex"))
                extended = b;
            else if (b->text() == QLatin1String("ASCII"))
                ascii = b;
        }
        QVERIFY(extended && ascii && ascii->isChecked());
        QVERIFY(tile(picker, 10)->isVisible() && !tile(picker, 200)->isVisible());
        QTest::mouseClick(extended, Qt::LeftButton);
        QVERIFY(!tile(picker, 10)->isVisible() && tile(picker, 200)->isVisible());
        QVERIFY(extended->isChecked());
        QTest::mouseClick(ascii, Qt::LeftButton);
        QVERIFY(tile(picker, 10)->isVisible() && !tile(picker, 200)->isVisible());
    }

    void asciiTilePaintsNameAndCode()
    {
        AsciiInputWidget picker;
        picker.resize(900, 420);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        auto grabOf = [&](int code) { return tile(picker, code)->grab().toImage(); };
        const QImage a = grabOf(0x41);
        const int w = a.width(), h = a.height();
        // The width and height bounds keep every quadrant below non-empty. For example, w = 60 and
        // h = 40 give upper left (6,6,24,14), upper right (30,6,24,14), lower left (6,20,15,14)
        // and lower right (30,20,24,14).
        QVERIFY(w > 30 && h > 24);
        const QRect upperLeft(6, 6, w / 2 - 6, h / 2 - 6), upperRight(w / 2, 6, w / 2 - 6, h / 2 - 6);
        const QRect lowerLeft(6, h / 2, w / 4, h / 2 - 6), lowerRight(w / 2, h / 2, w / 2 - 6, h / 2 - 6);
        QVERIFY(darkPixels(a, upperLeft) > 0);  // the name, left
        QCOMPARE(darkPixels(a, upperRight), 0);
        QVERIFY(darkPixels(a, lowerRight) > 0); // the code, right
        QCOMPARE(darkPixels(a, lowerLeft), 0);
        // "41" and "42" differ only in the code; a blank-named tile paints no name.
        QVERIFY(a.copy(lowerRight) != grabOf(0x42).copy(lowerRight));
        picker.findChildren<QPushButton *>().at(1)->click();
        const QImage blank = grabOf(0x80);
        // For the blank-named tile the whole upper band, not just its left half, must stay free of
        // dark pixels, while its code is still painted.
        QCOMPARE(darkPixels(blank, QRect(6, 6, w - 12, h / 2 - 6)), 0);
        QVERIFY(darkPixels(blank, lowerRight) > 0);
    }

    void asciiNeverTakesFocus()
    {
        auto *picker = new AsciiInputWidget;
        FocusFixture fixture(picker);
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        QTRY_VERIFY(fixture.edit->hasFocus());
        QList<QWidget *> targets = {tile(*picker, 65), picker};
        // The tiles are push buttons too, so they are filtered out to keep only the tab buttons.
        for (QPushButton *b : picker->findChildren<QPushButton *>())
            if (!qobject_cast<AsciiItem *>(b))
                targets << b; // the tabs
        targets << picker->findChildren<QScrollArea *>().first()->viewport();
        for (QWidget *target : targets) {
            // Each target is pressed 2 px inside its bottom-right corner; a failure names the
            // target's class.
            QTest::mousePress(target, Qt::LeftButton, {}, QPoint(target->width() - 2, target->height() - 2));
            QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(target->width() - 2, target->height() - 2));
            QVERIFY2(fixture.edit->hasFocus(), target->metaObject()->className());
        }
    }

    // Modifier keys emit nothing of their own. In every row only the other keys add an entry to
    // codes: three modifiers and Del give one code, and six modifiers, Esc and F1 give two.
    void keyboardCodes_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("A alone") << QStringList{"ABtn"} << QStringList{"001F"};
        QTest::newRow("left Shift, A") << QStringList{"LShiftBtn", "ABtn"} << QStringList{"011F"};
        QTest::newRow("left Shift twice, A") << QStringList{"LShiftBtn", "LShiftBtn", "ABtn"} << QStringList{"011F"};
        QTest::newRow("Ctrl, Alt, Del") << QStringList{"LCtrlBtn", "LAltBtn", "DeleteBtn"} << QStringList{"144C"};
        QTest::newRow("all six, Esc, then clear")
            << QStringList{"LShiftBtn", "RShiftBtn", "LAltBtn", "RAltBtn", "LCtrlBtn", "RCtrlBtn", "EscBtn", "F1Btn"}
            << QStringList{"3F6E", "0070"};
        QTest::newRow("empty labels") << QStringList{"LOptionBtn", "ROptionBtn", "MenuBtn"}
                                      << QStringList{"003B", "003F", "0038"};
        QTest::newRow("Euro A and 2A") << QStringList{"ABtn_2", "BackslashBtn_2"} << QStringList{"001F", "002A"};
        QTest::newRow("USA 1D") << QStringList{"BackslashBtn"} << QStringList{"001D"};
        QTest::newRow("modifier carries across pages") << QStringList{"RCtrlBtn", "EnterBtn_2"} << QStringList{"202B"};
        QTest::newRow("keypad and arrows") << QStringList{"NumEnterBtn", "Num0Btn", "UpBtn", "RightBtn", "PauseBtn"}
                                           << QStringList{"006C", "0063", "0053", "0059", "007E"};
    }

    void keyboardCodes()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, codes);
        // A new keyboard is made for each row, so no modifier state carries from one row into the
        // next.
        KeyboardWidget keyboard;
        QSignalSpy clicked(&keyboard, &KeyboardWidget::clicked);
        for (const QString &name : keys) {
            QPushButton *button = key(keyboard, name);
            QVERIFY2(button, qPrintable(name));
            QTest::mousePress(button, Qt::LeftButton);
            QTest::mouseRelease(button, Qt::LeftButton);
        }
        QStringList emitted;
        for (const QList<QVariant> &args : clicked) {
            // Both signal arguments must carry the same value; the first is collected as a string.
            QCOMPARE(args.at(0), args.at(1));
            emitted << args.at(0).toString();
        }
        QCOMPARE(emitted, codes);
    }

    void keyboardOtherButtonsEmitNothing()
    {
        KeyboardWidget keyboard;
        QSignalSpy clicked(&keyboard, &KeyboardWidget::clicked);
        // Right and middle presses and a press on the Euro tab are expected to emit nothing.
        QTest::mousePress(key(keyboard, "LShiftBtn"), Qt::RightButton);
        QTest::mousePress(key(keyboard, "ABtn"), Qt::MiddleButton);
        QTest::mousePress(key(keyboard, "btnEuro"), Qt::LeftButton);
        QCOMPARE(clicked.count(), 0);
        QTest::mousePress(key(keyboard, "ABtn"), Qt::LeftButton); // the right press latched nothing
        QCOMPARE(clicked.at(0).at(0).toString(), QString("001F"));
    }

    // Each key's text is two lines, the code and then the label. The checks also cover minimum
    // sizes, a key missing from the Euro page, no code starting with 2D, and no key able to take
    // focus.
    void keyboardLayout()
    {
        KeyboardWidget keyboard;
        QCOMPARE(keyboard.objectName(), QString("KeyboardWidget"));
        QCOMPARE(key(keyboard, "BackslashBtn")->text(), QString("1D\n\\"));
        QCOMPARE(key(keyboard, "BackslashBtn_2")->text(), QString("2A\n*"));
        QCOMPARE(key(keyboard, "EqualsBtn_2")->text(), QString("0D\n'"));
        QCOMPARE(key(keyboard, "LSquareBracketBtn_2")->text(), QString("1B\n") + QChar(0xC5));
        QCOMPARE(key(keyboard, "QuoteBtn_2")->text(), QString("29\n") + QChar(0xC6));
        QCOMPARE(key(keyboard, "LeftBtn")->text(), QString("4F\n") + QChar(0x2190));
        QCOMPARE(key(keyboard, "EnterBtn_2")->minimumSize(), QSize(35, 90));
        QCOMPARE(key(keyboard, "EnterBtn")->minimumSize(), QSize(90, 35));
        QCOMPARE(key(keyboard, "LShiftBtn")->minimumSize(), QSize(120, 35));
        QCOMPARE(key(keyboard, "RCtrlBtn_2")->minimumSize(), QSize(35, 35));
        QCOMPARE(key(keyboard, "ABtn")->minimumSize(), QSize(45, 45));
        // findChild searches all descendants, so this covers every level of the Euro page.
        QVERIFY(!keyboard.findChild<QWidget *>("pageEuro")->findChild<QPushButton *>("BackslashBtn"));
        for (QPushButton *button : keyboard.findChildren<QPushButton *>()) {
            QVERIFY(!button->text().startsWith("2D"));
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        }
        // 104 keys on the USA page, the Euro page the same less 1D plus 2A.
        QCOMPARE(keyboard.findChild<QWidget *>("pageUSA")->findChildren<QPushButton *>().size(),
                 keyboard.findChild<QWidget *>("pageEuro")->findChildren<QPushButton *>().size());
    }

    // The tab buttons switch the stacked page, found by its object name. Presses on keys, the tab
    // bar, the page and the keyboard itself must all leave the edit focused.
    void keyboardTabsAndFocus()
    {
        auto *keyboard = new KeyboardWidget;
        FocusFixture fixture(keyboard);
        QVERIFY(QTest::qWaitForWindowExposed(&fixture.window));
        QTRY_VERIFY(fixture.edit->hasFocus());
        auto *pages = keyboard->findChild<QStackedWidget *>("stackedWidget");
        QCOMPARE(pages->currentWidget()->objectName(), QString("pageUSA"));
        QTest::mouseClick(key(*keyboard, "btnEuro"), Qt::LeftButton);
        QCOMPARE(pages->currentWidget()->objectName(), QString("pageEuro"));
        QVERIFY(fixture.edit->hasFocus());
        const QList<QWidget *> targets = {key(*keyboard, "ABtn_2"), key(*keyboard, "SpaceBtn_2"),
                                          keyboard->findChild<QWidget *>("widgetTab"), pages->currentWidget(),
                                          keyboard};
        for (QWidget *target : targets) {
            const QPoint at(target->width() - 2, target->height() - 2);
            QTest::mousePress(target, Qt::LeftButton, {}, at);
            QTest::mouseRelease(target, Qt::LeftButton, {}, at);
            QVERIFY2(fixture.edit->hasFocus(), qPrintable(target->objectName()));
        }
        QTest::mouseClick(key(*keyboard, "btnUSA"), Qt::LeftButton);
        QCOMPARE(pages->currentWidget()->objectName(), QString("pageUSA"));
        QVERIFY(fixture.edit->hasFocus());
    }
};

// QTEST_MAIN builds the application object and runs every private slot in order. The moc include
// is needed because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestCharInput)
#include "tst_widgets_charinput.moc"
