// The barcode image scene offscreen: the region shapes, the decode-area kit driven by mouse
// events on a real BCodeImageWidget (its menu chosen in the shown menu, its grid dialog answered
// as a user would), the decode marks painted into pictures, and the field dialog on a simulated
// scanner's command model.

#include "DeviceTestFixture.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"
#include "scannerview/BCodeImageWidget.h"
#include "scannerview/BCodeMarkKit.h"
#include "scannerview/BCodeROIKit.h"
#include "scannerview/BCodeROIShapes.h"
#include "scannerview/BarcodeInfo.h"
#include "scannerview/ScannerViewHooks.h"
#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGraphicsSceneMouseEvent>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

QImage greyImage(int w, int h, int v = 90)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    image.fill(QColor(v, v, v));
    return image;
}

// A shown scene of the given size holding a grey picture.
struct Scene
{
    BCodeImageWidget widget;
    // Builds the widget, shows it and waits until it is exposed before setting the picture,
    // because the view-to-viewport mapping used by `at` and the events sent to the viewport need a
    // shown window.
    explicit Scene(const QSize &image = QSize(200, 100), const QSize &view = QSize(420, 220))
    {
        widget.resize(view);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        widget.setImage(greyImage(image.width(), image.height()));
    }
    BCodeGraphicsItem *item() const { return widget.item(); }
    BCodeROIKit *kit() const { return widget.item()->roiKit(); }
    QWidget *viewport() const { return widget.view()->viewport(); }
    // Maps a picture pixel to viewport coordinates in two steps: item to scene, then scene to
    // view, so every event below lands on the intended pixel whatever the current zoom and pan.
    QPoint at(const QPointF &imagePixel) const
    {
        return widget.view()->mapFromScene(item()->mapToScene(imagePixel));
    }
    // Sends the event straight to the viewport with `sendEvent`, so it is handled synchronously
    // and the test can check the result on the next line; `button` is the button that changed,
    // `buttons` the ones held afterwards.
    void mouse(QEvent::Type type, const QPointF &pixel, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint p = at(pixel);
        QMouseEvent event(type, p, viewport()->mapToGlobal(p), button, buttons, mods);
        QApplication::sendEvent(viewport(), &event);
    }
    // The extra move to the midpoint gives the scene at least one move between press and final
    // position, as a real drag would, before the release at `to`.
    void drag(const QPointF &from, const QPointF &to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, mods);
        mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton, mods);
    }
    // A click is a press and release at the same pixel with no move between them.
    void click(const QPointF &pixel, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, pixel, button, button);
        mouse(QEvent::MouseButtonRelease, pixel, button, Qt::NoButton);
    }
    // A move with no button held, which the widget treats as hovering.
    void hover(const QPointF &pixel) { mouse(QEvent::MouseMove, pixel, Qt::NoButton, Qt::NoButton); }
    // Opens the context menu at the pixel; `choose` is the entry's object name (empty: close).
    QStringList menu(const QPointF &pixel, const QString &choose)
    {
        // The names are collected in the menu's own order, so callers can compare the full list of
        // entries as well as choose one.
        QStringList names;
        // `QMenu::exec` runs its own event loop and `sendEvent` does not return until the menu
        // closes, so a timer that fires inside that loop is the only way to act on the open menu.
        auto *poll = new QTimer;
        poll->setInterval(10);
        // Each tick returns early until a popup menu is active; the first tick that finds one
        // stops the timer, so the menu is handled exactly once.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, &names, choose]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll->stop();
            QAction *chosen = nullptr;
            for (QAction *a : menu->actions()) {
                names << a->objectName();
                if (a->objectName() == choose)
                    chosen = a;
            }
            if (chosen) {
                // The chosen entry is made active and Return is pressed, which triggers it the way
                // a keyboard user would; with no match the menu is closed unchosen.
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
        });
        poll->start();
        // By the time `sendEvent` returns, the menu has closed and any dialog it opened has
        // already been answered, so deleting the timer here is after its last use.
        const QPoint p = at(pixel);
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, viewport()->mapToGlobal(p));
        QApplication::sendEvent(viewport(), &event);
        delete poll;
        return names;
    }
    // Each text has the form id#shape#geometry, for example "0#rect#10,10|110,60", which is why
    // tests take `section('#', 2)` for the geometry alone.
    QStringList itemTexts() const
    {
        QStringList texts;
        for (BCodeROIBase *area : kit()->areas())
            texts << area->itemText();
        return texts;
    }
    // `mode` becomes the tool id and `maxCount` the area limit; every test that draws or edits
    // areas first calls this, always for a rectangular region.
    void editMode(const QString &mode, int maxCount)
    {
        QVERIFY(widget.editROI(QVariantMap{{"toolId", mode}, {"roiType", "ROI"}, {"roiShape", "rect"},
                                           {"enable", 1}, {"maxCount", maxCount}}));
    }
};

// A synthetic scene event at an image position (for fractional pixels).
struct SceneMouse : QGraphicsSceneMouseEvent
{
    // Viewport events carry whole-pixel positions only, so this scene event is used where the test
    // needs fractional image positions such as 10.4.
    SceneMouse(QEvent::Type type, const QPointF &p, Qt::MouseButton button = Qt::LeftButton)
        : QGraphicsSceneMouseEvent(type)
    {
        setPos(p);
        setButton(button);
        // A release reports no held buttons, matching what real mouse events carry after the
        // button goes up.
        setButtons(type == QEvent::GraphicsSceneMouseRelease ? Qt::NoButton : Qt::MouseButtons(button));
    }
};

// A shape bound to an item that has a picture of the given size.
struct ShapeHost
{
    BCodeGraphicsItem item;
    explicit ShapeHost(const QSize &size = QSize(200, 100))
    {
        item.setPixmap(QPixmap::fromImage(greyImage(size.width(), size.height())), QSize(400, 200));
    }
};

// A null `in` means the whole image; any other rectangle is clipped to the image, so callers may
// pass bands that run past its edges. Bounds are inclusive on both ends.
int countColour(const QImage &image, const std::function<bool(const QColor &)> &match, const QRect &in = QRect())
{
    const QRect r = in.isNull() ? image.rect() : in.intersected(image.rect());
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += match(image.pixelColor(x, y)) ? 1 : 0;
    return n;
}

// The thresholds leave room for antialiased edges: a pixel counts when its main channel is strong
// and the other two weak.
bool isRed(const QColor &c) { return c.red() > 150 && c.green() < 80 && c.blue() < 80; }
bool isBlue(const QColor &c) { return c.blue() > 150 && c.red() < 80 && c.green() < 80; }
bool isGreen(const QColor &c) { return c.green() > 150 && c.red() < 80 && c.blue() < 80; }

// Builds the four corners of a box as top-left, top-right, bottom-left, bottom-right; `infoFields`
// shows the parser is expected to return them in outline order, with the last two swapped.
QByteArray cornersText(int x, int y, int w, int h)
{
    return QStringLiteral("%1W%2H|%3W%2H|%1W%4H|%3W%4H").arg(x).arg(y).arg(x + w).arg(y + h).toLatin1();
}

// `value(i)` yields an empty QVariant when `i` is past the end, so a missing record gives a
// default-constructed info rather than a crash.
ZDBarcodeInfo infoAt(const BarcodeInfoParser &parser, int i)
{
    return parser.infos().value(i).value<ZDBarcodeInfo>();
}

} // namespace

class TestScannerViewScene : public QObject
{
    Q_OBJECT
private slots:
    // Pen rates of 1.0 keep the sizes and corners in every test unscaled; tests that change the
    // rates set them back to 1.0 before returning.
    void initTestCase()
    {
        devtest::initDeviceModelTest();
        widgettest::initEnvironment();
        ZDMarksMnt::instance()->registerBuiltinMarks();
        qApp->setProperty("penWidthRate", 1.0);
        qApp->setProperty("penHeighRate", 1.0);
    }

    // ---- region shapes ----
    void rectangleDrawing_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<bool>("complete");
        // 6 by 2 pixels counts as a finished rectangle while 5 by 5 does not; the third row's
        // height of 0.3 rounds to zero and is also rejected.
        QTest::newRow("6 x 2") << QPointF(10, 10) << QPointF(16, 12) << true;
        QTest::newRow("5 x 5") << QPointF(10, 10) << QPointF(15, 15) << false;
        QTest::newRow("zero integer height") << QPointF(10, 10) << QPointF(15.6, 10.3) << false;
    }
    void rectangleDrawing()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(bool, complete);
        ShapeHost host;
        BCodeROIRect rect;
        // Drawing goes press with `NewArea`, move, release; `isComplete` is only read after the
        // release.
        rect.mousePress(&host.item, from, BCodeHit::NewArea);
        rect.mouseMove(&host.item, to);
        rect.mouseRelease(&host.item, to);
        QCOMPARE(rect.isComplete(), complete);
    }

    void rectangleEditing()
    {
        ShapeHost host;
        BCodeROIRect rect;
        // Starts from a rectangle spanning (20,20) to (100,60) inside the 200 by 100 picture.
        QVERIFY(rect.fromText(&host.item, QStringLiteral("20,20|100,60")));
        // The left-edge handle dragged past the picture's edge stops at 0.
        rect.mousePress(&host.item, QPointF(20, 40), rect.hitTest(QPointF(20, 40)));
        rect.mouseMove(&host.item, QPointF(-30, 40));
        rect.mouseRelease(&host.item, QPointF(-30, 40));
        QCOMPARE(rect.rect(), QRectF(QPointF(0, 20), QPointF(100, 60)));
        // The bottom-right corner: x would leave less than 16, y is still taken.
        QCOMPARE(rect.hitTest(QPointF(100, 60)), int(BCodeHit::BottomRight));
        // Dragging the corner to (10,80) would leave a width of 10, under 16, so the right edge
        // stays at 100 while the bottom follows to 80.
        rect.mousePress(&host.item, QPointF(100, 60), BCodeHit::BottomRight);
        rect.mouseMove(&host.item, QPointF(10, 80));
        QCOMPARE(rect.rect(), QRectF(QPointF(0, 20), QPointF(100, 80)));
        // Moved against the right edge: x stops, y still moves.
        rect.mousePress(&host.item, QPointF(50, 50), BCodeHit::Inside);
        // From (50,50) to (160,45) is 110 right and 5 up: moving right would carry the right edge
        // past the picture, so x stays put and only y shifts, from 20..80 to 15..75.
        rect.mouseMove(&host.item, QPointF(160, 45));
        QCOMPARE(rect.rect(), QRectF(QPointF(0, 15), QPointF(100, 75)));
        // A further move is expected to shift the rectangle right by just 40, leaving its right
        // edge at 140.
        rect.mouseMove(&host.item, QPointF(200, 45));
        QCOMPARE(rect.rect().right(), 100.0 + 40);
    }

    void rectangleTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("written");
        QTest::addColumn<double>("angle");
        // A third field turns the rectangle and is written back unchanged, while `angle()` is 360
        // minus it: 90 becomes 270 and 30.5 becomes 329.5.
        QTest::newRow("turned") << "10,20|110,70|90" << true << "10,20|110,70|90" << 270.0;
        QTest::newRow("not normalised") << "110,70|10,20" << true << "110,70|10,20" << 0.0;
        // A large coordinate comes back in exponent form, as the expected text shows, while the
        // fractions 0.5 and 120.25 are kept as they are.
        QTest::newRow("half degree") << "1234567,0.5|120.25,100|30.5" << true << "1.23457e+06,0.5|120.25,100|30.5" << 329.5;
        QTest::newRow("zero") << "0,0|10,10|0" << true << "0,0|10,10|0" << 0.0;
        QTest::newRow("one point") << "10,20" << false << "" << 0.0;
        QTest::newRow("no commas") << "10|20" << false << "" << 0.0;
        // Each point must be exactly two numbers split by a comma; one point, a missing comma or
        // three numbers all fail.
        QTest::newRow("three numbers") << "1,2,3|4,5" << false << "" << 0.0;
    }
    void rectangleTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, written);
        QFETCH(double, angle);
        BCodeROIRect rect;
        // A null item is passed, so parsing here runs without a picture to clamp against.
        QCOMPARE(rect.fromText(nullptr, text), ok);
        QCOMPARE(rect.isComplete(), ok);
        if (!ok)
            return;
        QCOMPARE(rect.toText(), written);
        QCOMPARE(rect.angle(), angle);
        // Only text with an angle field, that is two '|' separators, makes the rectangle
        // rotatable.
        QCOMPARE(rect.isRotatable(), text.count(QLatin1Char('|')) == 2);
    }

    void pointTexts()
    {
        BCodeROIPoint point;
        QVERIFY(!point.fromText(nullptr, QStringLiteral("10,20,30")));
        QVERIFY(!point.isComplete());
        QVERIFY(point.fromText(nullptr, QStringLiteral("320,240")));
        QCOMPARE(point.toText(), QStringLiteral("320,240"));
        // A point is hit within a small radius: 7 pixels off still counts as inside, 11 off does
        // not.
        QCOMPARE(point.hitTest(QPointF(327, 240)), int(BCodeHit::Inside));
        QCOMPARE(point.hitTest(QPointF(331, 240)), int(BCodeHit::None));
    }

    // Handles follow the rectangle turned by 30° about its centre.
    void hitCodesTurned()
    {
        BCodeROIRect rect;
        QVERIFY(rect.fromText(nullptr, QStringLiteral("100,100|300,200|330"))); // 30° clockwise
        QCOMPARE(rect.angle(), 30.0);
        QTransform t;
        // `t` turns picture points by 30° about the rectangle's centre (200,150), so each case
        // below is given in unturned coordinates and mapped before the hit test.
        t.translate(200, 150).rotate(30).translate(-200, -150);
        const struct
        {
            QPointF at;
            int code;
        } cases[] = {{{100, 100}, -50}, {{300, 100}, -49}, {{300, 200}, -48}, {{100, 200}, -47},
                     {{100, 150}, -46}, {{300, 150}, -45}, {{200, 100}, -44}, {{200, 200}, -43},
                     {{200, 64}, -42},  {{150, 150}, -39}, {{290, 110}, -39}};
        for (const auto &c : cases)
            QCOMPARE(rect.hitTest(t.map(c.at)), c.code);
        // The unturned corner is outside once turned.
        QCOMPARE(rect.hitTest(QPointF(104, 104)), int(BCodeHit::None));
        // Dragging the rotation handle straight right of the centre turns it to 90°.
        rect.mousePress(nullptr, t.map(QPointF(200, 64)), BCodeHit::Rotate);
        rect.mouseMove(nullptr, QPointF(400, 150));
        QCOMPARE(rect.angle(), 90.0);
        // The turned text is written as 360 minus the angle, so 90 is stored as 270.
        QCOMPARE(rect.toText(), QStringLiteral("100,100|300,200|270"));
    }

    void statesAndRates()
    {
        BCodeROIRect soi, toi, plain;
        // State 1 draws yellow, state 2 blue, and an area with no state set red.
        soi.setRoiState(1);
        toi.setRoiState(2);
        QCOMPARE(soi.pen().color(), QColor(Qt::yellow));
        QCOMPARE(toi.pen().color(), QColor(Qt::blue));
        QCOMPARE(plain.pen().color(), QColor(Qt::red));
        QVERIFY(toi.fromText(nullptr, QStringLiteral("0,0|20,20")));
        // A rectangle read from text without a third field is not rotatable, even in state 2.
        QVERIFY(!toi.isRotatable());

        qApp->setProperty("penWidthRate", 0.5);
        qApp->setProperty("penHeighRate", 0.25);
        // Sizes are recomputed from the application properties only when `applyPenRates` is
        // called, so each property change is followed by this call.
        plain.applyPenRates();
        QCOMPARE(plain.fontSize(), 14.0);
        QCOMPARE(plain.handleSize(), 8);
        QCOMPARE(plain.handleTolerance(), 4);
        QCOMPARE(plain.rectTextOffset(), QPoint(8, 12));
        QCOMPARE(plain.pointTextOffset(), QPoint(8, 2));
        QCOMPARE(plain.pen().widthF(), 2.5);
        // A missing property, infinity and NaN are each expected to zero the font size, handle
        // size and text offset rather than keep their earlier values.
        for (const QVariant &rate : {QVariant(), QVariant(std::numeric_limits<double>::infinity()),
                                     QVariant(std::numeric_limits<double>::quiet_NaN())}) {
            qApp->setProperty("penWidthRate", rate);
            qApp->setProperty("penHeighRate", rate);
            plain.applyPenRates();
            QCOMPARE(plain.fontSize(), 0.0);
            QCOMPARE(plain.handleSize(), 0);
            QCOMPARE(plain.rectTextOffset(), QPoint(0, 0));
        }
        // Restored because later tests and scenes read these properties.
        qApp->setProperty("penWidthRate", 1.0);
        qApp->setProperty("penHeighRate", 1.0);
    }

    // ---- decode-area kit ----
    void areaTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("filler dropped") << "2S0I10L10T110R60B1I0L0T0R0B" << true << QStringList{"0#rect#10,10|110,60"};
        QTest::newRow("any case") << "2S0i10l10t110r60b0I200L10T300R60B" << true
                                  << QStringList{"0#rect#10,10|110,60", "0#rect#200,10|300,60"};
        // A count of 0, a missing count, only fillers, or a number too large all make `setROIs`
        // fail and leave no areas.
        QTest::newRow("count 0") << "0S0I10L10T110R60B" << false << QStringList{};
        QTest::newRow("no S") << "0I10L10T110R60B" << false << QStringList{};
        QTest::newRow("only fillers") << "1S0I0L0T0R0B" << false << QStringList{};
        // The count limits the records read: with 1S only the first of two records is kept.
        QTest::newRow("count limits") << "1S0I1L1T9R9B1I2L2T9R9B" << true << QStringList{"0#rect#1,1|9,9"};
        QTest::newRow("huge numbers") << "1S0I1L1T99999999999999999999R9B" << false << QStringList{};
    }
    void areaTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QStringList, items);
        // The static parser is checked against the text forms, then the same text is loaded into a
        // real scene to check that the kit holds as many areas.
        QCOMPARE(BCodeROIKit::parseAreaText(text), items);
        Scene scene;
        QCOMPARE(scene.widget.setROIs(text), ok);
        QCOMPARE(scene.kit()->areas().size(), items.size());
    }

    void roiDataByMode()
    {
        // A 1000 by 800 picture, so that percentages in mode 1 differ visibly from pixels.
        Scene scene(QSize(1000, 800), QSize(600, 500));
        // Mode 3, three places, one area at fractional pixels.
        scene.editMode(QStringLiteral("3"), 3);
        // The kit is driven directly with scene events so the fractional positions reach it:
        // (10.4,9.6) to (109.5,60.2) is stored as 10,10 to 110,60.
        SceneMouse press(QEvent::GraphicsSceneMousePress, QPointF(10.4, 9.6));
        QVERIFY(scene.kit()->mousePress(&press));
        SceneMouse release(QEvent::GraphicsSceneMouseRelease, QPointF(109.5, 60.2));
        QVERIFY(scene.kit()->mouseRelease(&release));
        // Three places were allowed, so the one drawn area is followed by two filler records with
        // indexes 1 and 2.
        QCOMPARE(scene.widget.roiData().toString(), QStringLiteral("3S0I10L10T110R60B1I0L0T0R0B2I0L0T0R0B"));
        // Mode 1: percentages, edges within 1 % snapped.
        QVERIFY(scene.widget.setROIs(QStringLiteral("1S0I5L300T996R500B")));
        scene.editMode(QStringLiteral("1"), 1);
        // Left 5/1000 is 0.5 % and right 996/1000 is 99.6 %, both within 1 % of an edge, so they
        // snap to 0 and 100; top 300/800 is 37.5 % and bottom 500/800 is 62.5 %, rounded to 38 and
        // 63.
        const QRect percent = scene.widget.roiData().toRect();
        QCOMPARE(percent.left(), 0);
        QCOMPARE(percent.top(), 38);
        QCOMPARE(percent.right(), 100);
        QCOMPARE(percent.bottom(), 63);
        scene.editMode(QStringLiteral("5"), 1);
        // Mode 5 reports pixels as a QRect: 996 − 5 = 991 wide and 500 − 300 = 200 high.
        QCOMPARE(scene.widget.roiData().toRect(), QRect(5, 300, 991, 200));
        scene.editMode(QStringLiteral("2"), 1);
        // Mode 2 gives no area data at all.
        QVERIFY(!scene.widget.roiData().isValid());
    }

    // The count in front covers every record, so nothing is lost at the device.
    void areaCountCoversRecords()
    {
        Scene scene;
        scene.editMode(QStringLiteral("3"), 3);
        // Five records are loaded while only three places are allowed; the data written back must
        // still start with 5S and hold all five.
        QVERIFY(scene.widget.setROIs(QStringLiteral("5S0I1L1T20R20B1I30L1T50R20B2I60L1T80R20B3I1L30T20R50B4I30L30T50R50B")));
        const QString five = scene.widget.roiData().toString();
        QVERIFY2(five.startsWith(QLatin1String("5S")), qPrintable(five));
        QCOMPARE(BCodeROIKit::parseAreaText(five).size(), 5);
        // With a limit of 0, three records come back exactly as they were given.
        scene.editMode(QStringLiteral("3"), 0);
        QVERIFY(scene.widget.setROIs(QStringLiteral("3S0I1L1T20R20B1I30L1T50R20B2I60L1T80R20B")));
        const QString three = scene.widget.roiData().toString();
        QCOMPARE(three, QStringLiteral("3S0I1L1T20R20B1I30L1T50R20B2I60L1T80R20B"));
        QCOMPARE(BCodeROIKit::parseAreaText(three).size(), 3);
    }

    void drawingWithTheMouse()
    {
        Scene scene;
        scene.editMode(QStringLiteral("3"), 2);
        // Each finished drawing emits one `roiChanged` whose first argument is the tool id.
        QSignalSpy changed(&scene.widget, &BCodeImageWidget::roiChanged);
        scene.drag(QPointF(10, 10), QPointF(60, 40));
        scene.drag(QPointF(100, 10), QPointF(150, 40));
        QCOMPARE(scene.kit()->areas().size(), 2);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.first().at(0).toString(), QStringLiteral("3"));
        // A third area is over the limit: gone on release, nothing signalled.
        scene.drag(QPointF(10, 60), QPointF(60, 90));
        QCOMPARE(scene.kit()->areas().size(), 2);
        QCOMPARE(changed.count(), 2);
        // Moving the first area inside signals it once more.
        const QPointF pos = scene.item()->pos();
        // The press at (30,25) lies inside the first area, 10,10 to 60,40; the drag of 10 right
        // and 5 down moves it to 20,15 to 70,45 without moving the picture.
        scene.drag(QPointF(30, 25), QPointF(40, 30));
        QCOMPARE(scene.itemTexts().first().section('#', 2), QStringLiteral("20,15|70,45"));
        QCOMPARE(scene.item()->pos(), pos);
        // With Control the same press pans the picture.
        scene.drag(QPointF(30, 25), QPointF(40, 30), Qt::ControlModifier);
        QVERIFY(scene.item()->pos() != pos);
        QCOMPARE(scene.itemTexts().first().section('#', 2), QStringLiteral("20,15|70,45"));
        // A right press never pans, and is still reported.
        QSignalSpy clicked(&scene.widget, &BCodeImageWidget::mouseClickEvent);
        const QPointF before = scene.item()->pos();
        // Right button pressed at (180,80), moved and released at (150,50): the picture must not
        // move, and the single click is reported at the press pixel.
        scene.mouse(QEvent::MouseButtonPress, QPointF(180, 80), Qt::RightButton, Qt::RightButton);
        scene.mouse(QEvent::MouseMove, QPointF(150, 50), Qt::NoButton, Qt::RightButton);
        scene.mouse(QEvent::MouseButtonRelease, QPointF(150, 50), Qt::RightButton, Qt::NoButton);
        QCOMPARE(scene.item()->pos(), before);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().at(0).toPoint(), QPoint(180, 80));
    }

    void singleAreaModesPan()
    {
        Scene scene;
        // With only one place in mode 5, a left drag draws nothing and pans the picture instead.
        scene.editMode(QStringLiteral("5"), 1);
        const QPointF pos = scene.item()->pos();
        scene.drag(QPointF(50, 50), QPointF(80, 60));
        QVERIFY(scene.kit()->areas().isEmpty());
        QVERIFY(scene.item()->pos() != pos);
        // The grabbed pixel stays under the cursor.
        QCOMPARE(scene.item()->mapFromScene(scene.widget.view()->mapToScene(scene.at(QPointF(80, 60)))).toPoint(),
                 QPoint(80, 60));
    }

    void clearMakesFullImageArea()
    {
        // Higher than 100 pixels: 199 of 200 rows would cover only 99 %.
        Scene scene(QSize(300, 200), QSize(620, 420));
        scene.editMode(QStringLiteral("3"), 5);
        QVERIFY(scene.widget.setROIs(QStringLiteral("2S0I10L10T50R50B1I60L10T90R50B")));
        QSignalSpy changed(&scene.widget, &BCodeImageWidget::roiChanged);
        // The menu is opened at (5,80), outside both areas, and its clear entry chosen.
        const QStringList entries = scene.menu(QPointF(5, 80), QStringLiteral("ID_CLEAR_ROI"));
        QCOMPARE(entries, (QStringList{"ID_CLEAR_ROI", "ID_ADD_ROI", "ID_SET_ROI_ORDER", "ID_SET_BARCODE_INFOFIELD"}));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(scene.itemTexts().size(), 1);
        // The full-image area spans 0,0 to 299,199, the last pixel in each direction of a 300 by
        // 200 picture.
        QCOMPARE(scene.itemTexts().first().section('#', 1), QStringLiteral("rect#0,0|299,199"));
        // A press inside it draws a new area, which replaces it.
        scene.drag(QPointF(20, 20), QPointF(70, 60));
        QCOMPARE(scene.itemTexts().size(), 1);
        QCOMPARE(scene.itemTexts().first().section('#', 2), QStringLiteral("20,20|70,60"));
        // Removing the area under the click brings the full-image area back.
        QCOMPARE(scene.menu(QPointF(40, 40), QStringLiteral("ID_REMOVE_ROI")).first(), QStringLiteral("ID_REMOVE_ROI"));
        QCOMPARE(scene.itemTexts().size(), 1);
        QCOMPARE(scene.itemTexts().first().section('#', 2), QStringLiteral("0,0|299,199"));
    }

    void orderMode()
    {
        Scene scene;
        scene.editMode(QStringLiteral("3"), 3);
        // Indexes here are 1, 2 and 3, the areas lying left to right at x 10..50, 60..100 and
        // 110..150.
        QVERIFY(scene.widget.setROIs(QStringLiteral("3S1I10L10T50R50B2I60L10T100R50B3I110L10T150R50B")));
        QCOMPARE(scene.menu(QPointF(5, 80), QStringLiteral("ID_SET_ROI_ORDER")).size(), 4);
        QVERIFY(scene.kit()->isOrderMode());
        QSignalSpy changed(&scene.widget, &BCodeImageWidget::roiChanged);
        // In order mode each click picks the next area in sequence: first the one at x 110..150
        // (id 3), then the one at x 10..50 (id 1); id 2 stays last.
        scene.click(QPointF(130, 30));
        scene.click(QPointF(30, 30));
        QCOMPARE(changed.count(), 2);
        QStringList ids;
        for (BCodeROIBase *area : scene.kit()->areas())
            ids << area->id();
        QCOMPARE(ids, (QStringList{"3", "1", "2"}));
        // The written data renumbers the places 0, 1, 2 in the new order while each area keeps its
        // geometry.
        QCOMPARE(scene.widget.roiData().toString(), QStringLiteral("3S0I110L10T150R50B1I10L10T50R50B2I60L10T100R50B"));
        // In order mode the menu offers only the way out.
        QCOMPARE(scene.menu(QPointF(5, 80), QStringLiteral("ID_SET_ROI_ORDER")),
                 (QStringList{"ID_SET_ROI_ORDER", "ID_SET_BARCODE_INFOFIELD"}));
        QVERIFY(!scene.kit()->isOrderMode());
    }

    void menuOutsideAreaMode()
    {
        Scene scene;
        scene.editMode(QStringLiteral("1"), 1);
        // In mode 1 the only entry offered is the barcode-field dialog.
        QCOMPARE(scene.menu(QPointF(5, 80), QString()), QStringList{"ID_SET_BARCODE_INFOFIELD"});
    }

    void decodeEntries()
    {
        // The setting is true only while the scene is built and is reset right after, so the
        // decode entries show up in this scene while later scenes do not get them.
        ZDSettings::instance()->setValue(QStringLiteral("decode"), true, QStringLiteral("default"));
        Scene scene;
        ZDSettings::instance()->setValue(QStringLiteral("decode"), false, QStringLiteral("default"));
        QTemporaryDir dir;
        // Three empty files: two with a .bmp suffix in different letter case and one .png, to
        // check which files a folder choice picks.
        for (const char *name : {"a.bmp", "B.BMP", "c.png"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QString startedIn, filter;
        // The file dialogs are replaced by functions that record what they were asked and answer
        // at once, so no real dialog opens.
        fileDialogCalls().existingDirectory = [&](QWidget *, const QString &, const QString &start) {
            startedIn = start;
            return dir.path();
        };
        fileDialogCalls().openFile = [&](QWidget *, const QString &, const QString &, const QString &f) {
            filter = f;
            return dir.filePath(QStringLiteral("a.bmp"));
        };
        QSignalSpy decode(&scene.widget, &BCodeImageWidget::decodeImage);
        const QStringList entries = scene.menu(QPointF(5, 80), QStringLiteral("ID_LOAD_DECODE_IMAGE_PATH"));
        QCOMPARE(entries, (QStringList{"ID_LOAD_DECODE_IMAGE", "ID_LOAD_DECODE_IMAGE_PATH", "ID_SET_BARCODE_INFOFIELD"}));
        QCOMPARE(startedIn, QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        QCOMPARE(decode.count(), 1);
        QStringList files = decode.takeFirst().at(0).toStringList();
        files.sort();
        // Choosing the folder sends both .bmp files whatever their letter case and leaves out the
        // .png; the list is sorted because its order is not fixed.
        QCOMPARE(files, (QStringList{dir.filePath("B.BMP"), dir.filePath("a.bmp")}));
        // The chosen folder is stored under decodePath in the default group.
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("decodePath"), QStringLiteral("default")).toString(), dir.path());
        // Cancelled: an empty list.
        fileDialogCalls().existingDirectory = [](QWidget *, const QString &, const QString &) { return QString(); };
        scene.menu(QPointF(5, 80), QStringLiteral("ID_LOAD_DECODE_IMAGE_PATH"));
        // A cancelled folder choice still emits `decodeImage` once, with an empty list.
        QCOMPARE(decode.count(), 1);
        QVERIFY(decode.takeFirst().at(0).toStringList().isEmpty());
        scene.menu(QPointF(5, 80), QStringLiteral("ID_LOAD_DECODE_IMAGE"));
        QCOMPARE(filter, QStringLiteral("Image (*.bmp *.BMP)"));
        QCOMPARE(decode.takeFirst().at(0).toStringList(), QStringList{dir.filePath("a.bmp")});
        // The standard dialog functions are put back so that later tests open real dialogs.
        fileDialogCalls() = FileDialogCalls::standard();
    }

    // The view goes while a dialog of its menu is open (its frame closed by a device's
    // disconnect): the real dialog, answered after the deletion; nothing reaches the view.
    void viewGoesWhileMenuDialogOpen_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("decode a picture") << "ID_LOAD_DECODE_IMAGE";
        QTest::newRow("decode a folder") << "ID_LOAD_DECODE_IMAGE_PATH";
        QTest::newRow("barcode fields") << "ID_SET_BARCODE_INFOFIELD";
    }
    void viewGoesWhileMenuDialogOpen()
    {
        QFETCH(QString, entry);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("a.bmp"));
        QVERIFY(greyImage(8, 8).save(picture));
        // The folder entry is answered with the folder, the other two entries with the saved
        // picture.
        const QString answer = entry == QLatin1String("ID_LOAD_DECODE_IMAGE_PATH") ? dir.path() : picture;
        // The field setting is read first so the test can check that the dialog answered after the
        // deletion left it unchanged.
        const QString fields = ZDSettings::instance()->value(QStringLiteral("nodraw"), QStringLiteral("MARKKIT")).toString();
        ZDSettings::instance()->setValue(QStringLiteral("decode"), true, QStringLiteral("default"));
        // Made on the heap because `dropWhileModal` deletes it while the menu's dialog is open.
        auto *scene = new Scene;
        ZDSettings::instance()->setValue(QStringLiteral("decode"), false, QStringLiteral("default"));
        // The QPointer turns null when the widget is deleted, which the test checks afterwards.
        QPointer<BCodeImageWidget> view(&scene->widget);
        QSignalSpy decode(view.data(), &BCodeImageWidget::decodeImage);
        bool deleted = false;
        widgettest::dropWhileModal(
            [&] {
                delete scene;
                deleted = true;
            },
            answer);
        // Not through scene->menu(): the test's own helper must not outlive the scene either.
        const QPoint p = scene->at(QPointF(5, 80));
        QWidget *viewport = scene->viewport();
        auto *poll = new QTimer;
        poll->setInterval(10);
        // The lambda captures only the timer and a copy of `entry`, nothing of the scene, so it
        // holds nothing that dies with it.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, entry]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            poll->stop();
            for (QAction *a : menu->actions()) {
                if (a->objectName() == entry) {
                    menu->setActiveAction(a);
                    QTest::keyClick(menu, Qt::Key_Return);
                }
            }
        });
        poll->start();
        QContextMenuEvent event(QContextMenuEvent::Mouse, p, viewport->mapToGlobal(p));
        QApplication::sendEvent(viewport, &event);
        delete poll;
        // Checks that the scene was really deleted, that no decode request was emitted and that
        // the field setting kept its value.
        QVERIFY(deleted);
        QVERIFY(!view);
        QCOMPARE(decode.count(), 0);
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("nodraw"), QStringLiteral("MARKKIT")).toString(), fields);
    }

    void gridBuilding()
    {
        Scene scene;
        scene.editMode(QStringLiteral("3"), 10);
        // Two columns and two rows with 10-pixel gaps on a 200 by 100 picture.
        scene.kit()->buildGrid(QSize(200, 100), {{"col", 2}, {"row", 2}, {"col_spacing", 10}, {"row_spacing", 10},
                                                 {"top_spacing", 10}, {"bottom_spacing", 10}, {"left_spacing", 10},
                                                 {"right_spacing", 10}});
        QStringList geometry;
        for (const QString &text : scene.itemTexts())
            geometry << text.section('#', 2);
        // The areas span x 20..180 and y 20..80; with one 10-pixel gap each column is (160 − 10) /
        // 2 = 75 wide and each row (60 − 10) / 2 = 25 high.
        QCOMPARE(geometry, (QStringList{"20,20|95,45", "105,20|180,45", "20,55|95,80", "105,55|180,80"}));
    }

    void gridDialog()
    {
        Scene scene;
        scene.editMode(QStringLiteral("3"), 10);
        QSignalSpy changed(&scene.widget, &BCodeImageWidget::roiChanged);
        int grids = 0;
        QString toast;
        // The callback runs once the dialog is open; it presses OK several times before Cancel
        // closes the dialog, and each accepted grid replaces the areas.
        widgettest::whenModal<AddROISettingDlg>([&](AddROISettingDlg *dlg) {
            // The column spin box is capped at the scene's limit of 10 places.
            QCOMPARE(dlg->xCount()->maximum(), 10);
            // 4 columns by the row count of 3 make 12 areas, over the limit of 10, so OK shows a
            // toast and builds nothing.
            dlg->xCount()->setValue(4); // 4 × 3 > 10
            dlg->okButton()->click();
            for (ToastLabel *t : dlg->findChildren<ToastLabel *>())
                toast = t->text();
            dlg->xCount()->setValue(2);
            dlg->yCount()->setValue(2);
            dlg->okButton()->click();
            grids = scene.kit()->areas().size();
            // Three columns by the two rows left set make 6 areas, which replace the 4 built
            // before, and a second `roiChanged` is emitted.
            dlg->xCount()->setValue(3);
            dlg->okButton()->click();
            dlg->cancelButton()->click();
        });
        scene.menu(QPointF(5, 80), QStringLiteral("ID_ADD_ROI"));
        QCOMPARE(toast, translateText(QStringLiteral("#IDS_Add_MultiArea_Error")));
        QCOMPARE(grids, 4);
        QCOMPARE(scene.kit()->areas().size(), 6);
        QCOMPARE(changed.count(), 2);
    }

    // With no limit the counts keep their minimum 1: no empty grid wipes the areas.
    void gridDialogWithoutLimit()
    {
        Scene scene;
        scene.editMode(QStringLiteral("3"), 0);
        QVERIFY(scene.widget.setROIs(QStringLiteral("1S0I10L10T50R50B")));
        widgettest::whenModal<AddROISettingDlg>([&](AddROISettingDlg *dlg) {
            QCOMPARE(dlg->xCount()->minimum(), 1);
            // Setting 0 is clamped to the minimum of 1, so OK builds one area of 20,20 to 180,80
            // in place of the loaded one.
            dlg->xCount()->setValue(0);
            dlg->yCount()->setValue(0);
            QCOMPARE(dlg->xCount()->value(), 1);
            QCOMPARE(dlg->yCount()->value(), 1);
            dlg->okButton()->click();
            dlg->cancelButton()->click();
        });
        scene.menu(QPointF(5, 80), QStringLiteral("ID_ADD_ROI"));
        QCOMPARE(scene.itemTexts().size(), 1);
        QCOMPARE(scene.itemTexts().first().section('#', 2), QStringLiteral("20,20|180,80"));
    }

    // ---- the scene ----
    void zoomAndPan()
    {
        Scene scene(QSize(200, 100), QSize(420, 220));
        BCodeGraphicsItem *item = scene.item();
        // The fit divides the view by the picture size plus 10 each way: min(420/210, 220/110) =
        // 2, so the 200 by 100 picture is drawn 400 by 200 with its top-left at (-200, -100).
        const double fit = qMin(420.0 / 210, 220.0 / 110);
        QCOMPARE(item->currentScale(), fit);
        QCOMPARE(item->pos(), QPointF(-200 * fit / 2, -100 * fit / 2));
        // The wheel zooms about the cursor and stops at 50.
        const QPoint under = scene.at(QPointF(50, 25));
        // Sixty wheel notches inward are more than enough to reach the cap of 50.
        for (int i = 0; i < 60; ++i) {
            QWheelEvent wheel(under, scene.viewport()->mapToGlobal(under), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scene.viewport(), &wheel);
        }
        QVERIFY(item->currentScale() >= 50);
        QVERIFY(item->currentScale() < 55);
        // The pixel under the cursor stays the same through all the zoom steps.
        QCOMPARE(item->mapFromScene(scene.widget.view()->mapToScene(under)).toPoint(), QPoint(50, 25));
        // Same size: zoom and pan stay; another size fits again.
        const double zoomed = item->currentScale();
        // A new picture of the same size keeps the current zoom; only a picture of another size
        // fits again.
        scene.widget.setImage(greyImage(200, 100, 10));
        QCOMPARE(item->currentScale(), zoomed);
        // Zoom-out has no lower limit.
        for (int i = 0; i < 80; ++i) {
            QWheelEvent wheel(under, scene.viewport()->mapToGlobal(under), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(scene.viewport(), &wheel);
        }
        QVERIFY(item->currentScale() < fit / 10);
        QSignalSpy scale(&scene.widget, &BCodeImageWidget::scaleChanged);
        // Clearing the picture sets the scale to 0 and reports 0 through `scaleChanged`.
        scene.widget.clearImage();
        QCOMPARE(item->currentScale(), 0.0);
        QCOMPARE(scale.takeLast().at(0).toDouble(), 0.0);
        scene.widget.setImage(greyImage(200, 100));
        QCOMPARE(item->currentScale(), fit);
        // A resize fits and centres again.
        scene.widget.zoom(1);
        // The resize is handled through events, hence the polling compare: min(630/210, 330/110) =
        // 3, centred at (-300, -150).
        scene.widget.resize(630, 330);
        QTRY_COMPARE(item->currentScale(), qMin(630.0 / 210, 330.0 / 110));
        QCOMPARE(item->pos(), QPointF(-200 * item->currentScale() / 2, -100 * item->currentScale() / 2));
        // Zoom 4 is expected to show the picture at scale 1, centred at (-100, -50).
        scene.widget.zoom(4);
        QCOMPARE(item->currentScale(), 1.0);
        QCOMPARE(item->pos(), QPointF(-100, -50));
    }

    void hoverColours()
    {
        Scene scene;
        QSignalSpy hover(&scene.widget, &BCodeImageWidget::hoverMoveEvent);
        // The hover reports whole pixel (20,30) and its colour, the grey 90 that `Scene` fills in.
        scene.hover(QPointF(20.2, 30.2));
        QCOMPARE(hover.last().at(0).toPoint(), QPoint(20, 30));
        QCOMPARE(hover.last().at(1).value<QColor>(), QColor(90, 90, 90, 255));
        QImage colour(200, 100, QImage::Format_RGB32);
        colour.fill(QColor(200, 40, 10));
        // Only the last pixel, at (199,99), has a different colour, so the checks below can tell
        // the edge case apart.
        colour.setPixelColor(199, 99, QColor(1, 2, 3));
        scene.widget.setImage(colour);
        scene.hover(QPointF(30, 30));
        QCOMPARE(hover.last().at(1).value<QColor>(), QColor(200, 40, 10));
        // One past the last column and row: the nearest pixel's colour.
        QCOMPARE(scene.item()->colorAt(QPoint(200, 100)), QColor(1, 2, 3));
        // Hovering at (199.5,99.5) is reported as pixel (200,100) and shows the edge pixel's
        // colour.
        scene.hover(QPointF(199.5, 99.5));
        QCOMPARE(hover.last().at(0).toPoint(), QPoint(200, 100));
        QCOMPARE(hover.last().at(1).value<QColor>(), QColor(1, 2, 3));
    }

    void marksThroughTheScene()
    {
        Scene scene;
        MarkRecordMap marks;
        // Of the four records, one is switched off and one names an unknown mark type, so only two
        // marks are expected.
        marks[QStringLiteral("IMGTGT")] = {
            {QStringLiteral("info"), QStringLiteral("dataStream"), "IMGTGT2T#523M3S10W20H|110W20H|10W80H|110W80H", true},
            {QStringLiteral("text"), QStringLiteral("string"), "hello", true},
            {QStringLiteral("off"), QStringLiteral("string"), "hidden", false},
            {QStringLiteral("unknown"), QStringLiteral("nosuchmark"), "x", true}};
        // The picture is encoded to PNG bytes so that the overload of `setImage` taking bytes and
        // marks is the one under test.
        QImage png = greyImage(200, 100);
        QByteArray encoded;
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        png.save(&buffer, "PNG");
        scene.widget.setImage(encoded, marks);
        const auto &made = scene.item()->markKit()->marks();
        QCOMPARE(made.size(), 2);
        QCOMPARE(made.at(0)->objectName(), QStringLiteral("info"));
        QCOMPARE(qobject_cast<ZDMarkString *>(made.at(1))->textFlags(), 65);
        // An image set as a QImage clears the marks; clearImage keeps them.
        scene.widget.addMark(marks.first().first());
        QCOMPARE(made.size(), 3);
        scene.widget.clearImage();
        QCOMPARE(scene.item()->markKit()->marks().size(), 3);
        // Setting a QImage clears the marks while `clearImage` above kept them, and the pixmap
        // takes the new picture's size.
        scene.widget.setImage(greyImage(200, 100));
        QVERIFY(scene.item()->markKit()->marks().isEmpty());
        QCOMPARE(scene.widget.currentPixmap().size(), QSize(200, 100));
    }

    // ---- barcode information ----
    void infoMessages_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<int>("records");
        // Each row pairs a message with the number of records the parser must make; type 6, a
        // missing '#', an empty payload, another command or trailing bytes give none.
        QTest::newRow("type 2") << QByteArray("IMGTGT2T#523M3S10W20H|110W20H|10W80H|110W80H") << 1;
        QTest::newRow("type 2 lower case") << QByteArray("IMGTGT2T#523m3s10w20h|110w20h|10w80h|110w80h") << 1;
        QTest::newRow("type 3") << QByteArray("IMGTGT3T#1500M3S120P1L4142G-5W20H|110W20H|10W80H|110W80H") << 1;
        QTest::newRow("type 4") << ("IMGTGT4T#2N1M3S16P0L41G" + cornersText(1, 1, 9, 9) + "2M3S16P0L42G" + cornersText(20, 1, 9, 9)) << 2;
        // In type 4 and 5 the count before N decides how many records are read; a count of 0 or a
        // missing count gives none.
        QTest::newRow("type 4 count 0") << ("IMGTGT4T#0N1M3S16P0L41G" + cornersText(1, 1, 9, 9)) << 0;
        QTest::newRow("type 4 no count") << ("IMGTGT4T#1M3S16P0L41G" + cornersText(1, 1, 9, 9)) << 0;
        QTest::newRow("type 5") << ("IMGTGT5T#1N1C2X3D4A90Q0M3S16P0L41G" + cornersText(1, 1, 9, 9) + "1C2X3D4A0Q7M3S16P0L42G" +
                                    cornersText(20, 1, 9, 9))
                                << 2;
        QTest::newRow("type 6") << QByteArray("IMGTGT6T#523M3S10W20H|110W20H|10W80H|110W80H") << 0;
        QTest::newRow("no hash") << QByteArray("IMGTGT2T523M3S") << 0;
        QTest::newRow("empty payload") << QByteArray("IMGTGT2T#") << 0;
        QTest::newRow("other command") << QByteArray("IMGXXX2T#523M3S10W20H|110W20H|10W80H|110W80H") << 0;
        QTest::newRow("trailing junk") << QByteArray("IMGTGT2T#523M3S10W20H|110W20H|10W80H|110W80Hx") << 0;
        // The JSON form needs a header of 8 bytes after '#', then a JSON object; a shorter header,
        // an array or an object without LearnPara gives no records.
        QTest::newRow("json 6 bytes") << QByteArray("IMGJGT#123456") << 0;
        QTest::newRow("json 8 bytes") << QByteArray("IMGJGT#12345678") << 0;
        QTest::newRow("json not object") << QByteArray("IMGJGT#12345678[1,2]") << 0;
        QTest::newRow("json no LearnPara") << QByteArray("IMGJGT#12345678{\"gyroscope\":{\"x\":1}}") << 0;
        QTest::newRow("json codes and gyroscope")
            << QByteArray("IMGJGT#12345678{\"LearnPara\":{\"decodePara\":{\"codePara\":[{\"codeID\":3,\"content\":\"4142\","
                          "\"pose\":[{\"x\":1,\"y\":2},{\"x\":\"bad\"},{\"x\":30,\"y\":2},{\"x\":30,\"y\":40},{\"x\":1,\"y\":40}]},"
                          "{\"codeID\":\"x\",\"pose\":7}]}},\"gyroscope\":{\"x\":1.5,\"z\":-2}}")
            << 3;
        // A gyroscope object holding none of x, y or z adds no record.
        QTest::newRow("json empty gyroscope") << QByteArray("IMGJGT#12345678{\"LearnPara\":{},\"gyroscope\":{\"q\":1}}") << 0;
    }
    void infoMessages()
    {
        QFETCH(QByteArray, message);
        QFETCH(int, records);
        BarcodeInfoParser parser;
        parser.parse(message);
        QCOMPARE(parser.infos().size(), records);
        for (const QVariant &v : parser.infos())
            QCOMPARE(QMetaType::typeName(v.userType()), "ZDBarcodeInfo");
    }

    void infoFields()
    {
        // The expected symbology name is looked up from the device configs for id 3, the id the
        // messages carry.
        const QString name3 = ZDDeviceConfigs::instance()->symbologyName(QStringLiteral("3"));
        BarcodeInfoParser parser;
        parser.parse(QByteArray("IMGTGT2T#523M3S10W20H|110W20H|10W80H|110W80H"));
        ZDBarcodeInfo info = infoAt(parser, 0);
        QCOMPARE(info.time, QStringLiteral("0.523ms"));
        QCOMPARE(info.symbology, name3);
        // The text gives corners top-left, top-right, bottom-left, bottom-right; the parser is
        // expected to return them in outline order, with the last two swapped.
        const QPoint polygon[4] = {{10, 20}, {110, 20}, {110, 80}, {10, 80}};
        for (int k = 0; k < 4; ++k)
            QCOMPARE(info.corners[k], polygon[k]);
        QCOMPARE(info.bounds, QRect(QPoint(10, 20), QPoint(110, 80)));

        parser.parse(QByteArray("IMGTGT3T#1500M3S120P1L4142G-5W20H|110W20H|10W80H|110W80H"));
        info = infoAt(parser, 0);
        QCOMPARE(info.time, QStringLiteral("1.50ms"));
        QCOMPARE(info.ppm, QStringLiteral("7.50"));
        QCOMPARE(info.content, QStringLiteral("AB"));
        // A corner x of -5 in the message is stored as 0.
        QCOMPARE(info.corners[0], QPoint(0, 20));

        parser.parse("IMGTGT5T#1N1C2X3D4A90Q0M3S16P0L41G" + cornersText(1, 1, 9, 9) + "1C2X3D4A0Q7M3S16P0L42G" +
                     cornersText(20, 1, 9, 9));
        QCOMPARE(infoAt(parser, 0).quality, QStringLiteral("A"));
        QCOMPARE(infoAt(parser, 0).time, QString());
        QCOMPARE(infoAt(parser, 0).contrast, QStringLiteral("1"));
        QCOMPARE(infoAt(parser, 1).quality, QStringLiteral("0"));
        QCOMPARE(infoAt(parser, 1).time, QStringLiteral("0.007ms"));

        // Corners scale with the pen rates; a rate that is not finite counts as 0.
        qApp->setProperty("penWidthRate", 0.5);
        qApp->setProperty("penHeighRate", std::numeric_limits<double>::infinity());
        parser.parse(QByteArray("IMGTGT2T#523M3S10W20H|110W20H|10W80H|110W80H"));
        QCOMPARE(infoAt(parser, 0).corners[1], QPoint(55, 0));
        qApp->setProperty("penWidthRate", 1.0);
        qApp->setProperty("penHeighRate", 1.0);

        parser.parse(QByteArray("IMGJGT#12345678{\"LearnPara\":{\"decodePara\":{\"codePara\":[{\"codeID\":3,\"content\":\"4142\","
                                "\"pose\":[{\"x\":1,\"y\":2},{\"x\":30,\"y\":2},{\"x\":30,\"y\":40},{\"x\":1,\"y\":40}]}]}},"
                                "\"gyroscope\":{\"y\":0.25}}"));
        // One code and one gyroscope object give two records, the gyroscope last.
        QCOMPARE(parser.infos().size(), 2);
        QCOMPARE(infoAt(parser, 0).content, QStringLiteral("AB"));
        QCOMPARE(infoAt(parser, 0).symbology, name3);
        QCOMPARE(infoAt(parser, 0).bounds, QRect(QPoint(1, 2), QPoint(30, 40)));
        const ZDBarcodeInfo gyro = infoAt(parser, 1);
        // Only y was given, so only `hasY` is set and the other axes are marked absent.
        QVERIFY(gyro.isGyroscope && !gyro.hasX && gyro.hasY && !gyro.hasZ);
        QCOMPARE(gyro.y, 0.25f);
    }

    // More than 20 codes: outlines only, until a click selects one.
    void overlaysRuleOfTwenty()
    {
        QByteArray message = "IMGTGT5T#21N";
        // 21 boxes of 100 by 100, seven to a row, 130 pixels apart across and 250 down, so none of
        // them overlap.
        for (int i = 0; i < 21; ++i)
            message += "1C2X3D4A90Q500M3S16P0L41G" + cornersText(10 + (i % 7) * 130, 20 + (i / 7) * 250, 100, 100);
        BarcodeInfoParser parser;
        parser.parse(message);
        QCOMPARE(parser.infos().size(), 21);
        auto paint = [&parser]() {
            QImage image(1000, 800, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QFont font;
            font.setPixelSize(14);
            painter.setFont(font);
            painter.setPen(QPen(Qt::green, 2));
            parser.paintOverlays(&painter);
            return image;
        };
        QImage image = paint();
        // With more than 20 codes only green outlines are drawn, more than 300 green pixels per
        // code, and no red or blue labels.
        QVERIFY(countColour(image, isGreen) > 21 * 300);
        QCOMPARE(countColour(image, isRed), 0);
        QCOMPARE(countColour(image, isBlue), 0);
        // (60,70) lies inside the first box, 10..110 by 20..120.
        parser.selectAt(QPointF(60, 70)); // inside the first code
        QVERIFY(parser.isSelected());
        image = paint();
        // All red label pixels must fall in the band under the first box, so the labels are drawn
        // for the selected code only.
        const QRect below(0, 115, 250, 220); // nine lines under the first code
        QVERIFY(countColour(image, isRed, below) > 20);
        QVERIFY(countColour(image, isBlue, below) > 20);
        QCOMPARE(countColour(image, isRed), countColour(image, isRed, below));
        // A click at (5,5) hits no box and clears the selection, after which no red is drawn.
        parser.selectAt(QPointF(5, 5));
        QVERIFY(!parser.isSelected());
        QCOMPARE(countColour(paint(), isRed), 0);
    }

    void overlaysFieldChoice()
    {
        BarcodeInfoParser parser;
        parser.parse("IMGTGT5T#1N1C2X3D4A90Q0M3S16P0L41G" + cornersText(10, 10, 100, 40));
        // Counts the drawn label lines rather than their width: a line is one band of consecutive
        // rows holding red pixels.
        auto redWidth = [&parser](const BarcodeInfoFields &fields) {
            parser.setFieldFlags(fields);
            QImage image(400, 400, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            QFont font;
            font.setPixelSize(14);
            painter.setFont(font);
            parser.paintOverlays(&painter);
            painter.end();
            // Rows holding red label pixels: one band per drawn line.
            int lines = 0;
            bool inLine = false;
            for (int y = 0; y < image.height(); ++y) {
                const bool red = countColour(image, isRed, QRect(0, y, 400, 1)) > 0;
                lines += (red && !inLine) ? 1 : 0;
                inLine = red;
            }
            return lines;
        };
        BarcodeInfoFields all;
        // Type, PPM, Contrast, Signal, Definition, Defaced, Quality, Code: M of 0 draws no Time line.
        QCOMPARE(redWidth(all), 8);
        BarcodeInfoFields some;
        // Turning off two fields removes two lines, from 8 to 6.
        some.set('T', false);
        some.set('Q', false);
        QCOMPARE(redWidth(some), 6);
        BarcodeInfoFields none;
        // With every field cleared no label line is drawn.
        none.clearAll();
        QCOMPARE(redWidth(none), 0);
    }

    void thumbnail()
    {
        BarcodeInfoParser parser;
        parser.parse(QByteArray("IMGTGT2T#523M3S100W200H|300W200H|100W400H|300W400H"));
        QImage image(100, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setPen(QPen(Qt::black, 1));
        // The picture is 1000 by 800 and the thumbnail 50 by 40 at (10,20), a scale of 0.05 both
        // ways: (100,200) maps to (10 + 5, 20 + 10) = (15,30) and (300,400) to (25,40).
        parser.paintOnThumbnail(&painter, QRect(10, 20, 50, 40), 1000, 800);
        painter.end();
        // (100, 200) → (15, 30); (300, 400) → (25, 40).
        QCOMPARE(image.pixelColor(15, 30), QColor(Qt::black));
        QCOMPARE(image.pixelColor(25, 40), QColor(Qt::black));
        // (20,35) lies inside the box, not on its outline, so it stays white.
        QCOMPARE(image.pixelColor(20, 35), QColor(Qt::white));
        parser.paintOnThumbnail(&painter, QRect(10, 20, 50, 40), 0, 0); // no division by zero
    }

    void noDrawSetting()
    {
        // The setting is read when the scene is built; the unknown entries Z and TT are expected
        // to switch nothing off.
        ZDSettings::instance()->setValue(QStringLiteral("nodraw"), QStringLiteral("T,Q,Z,TT"), QStringLiteral("MARKKIT"));
        Scene scene;
        const BarcodeInfoFields fields = scene.item()->markKit()->fields();
        QVERIFY(!fields.isOn('T'));
        QVERIFY(!fields.isOn('Q'));
        QVERIFY(fields.isOn('P') && fields.isOn('G') && fields.isOn('M'));
        MarkRecordMap marks;
        marks[QStringLiteral("IMGTGT")] = {{QStringLiteral("info"), QStringLiteral("dataStream"),
                                           "IMGTGT2T#523M3S10W20H|110W20H|10W80H|110W80H", true}};
        scene.widget.setImage(QByteArray(), marks); // an empty picture keeps no marks
        // The marks are set on the kit directly with a 200 by 100 frame, since the empty picture
        // above gave none.
        scene.item()->markKit()->setMarks(QRectF(0, 0, 200, 100), marks);
        auto *stream = qobject_cast<ZDMarkDataStream *>(scene.item()->markKit()->marks().first());
        QVERIFY(!stream->parser().fieldFlags().isOn('T'));
        // The stream mark is drawn inset by 10 on each side of the 200 by 100 frame.
        QCOMPARE(stream->drawRect(), QRectF(10, 10, 180, 80));
        // addMark draws every field.
        scene.widget.addMark(marks.first().first());
        QVERIFY(qobject_cast<ZDMarkDataStream *>(scene.item()->markKit()->marks().last())->parser().fieldFlags().isOn('T'));
        // Reset so that later scenes draw every field.
        ZDSettings::instance()->setValue(QStringLiteral("nodraw"), QString(), QStringLiteral("MARKKIT"));
    }

    // The field dialog on a simulated scanner whose IMGCIQ offers A to F.
    void fieldDialogOnDevice()
    {
        devtest::LoggedInScanner scanner;
        // The simulated scanner answers IMGCIQ with the same value in each of its slots, so the
        // dialog offers the fields that command lists.
        QVERIFY(scanner.start(QStringLiteral("SVMARK1"), {},
                              [](devtest::SimScanner &s) { s.set(QStringLiteral("IMGCIQ"), "ABCDEF", "ABCDEF", "ABCDEF"); }));
        // The dialog takes its command model from this source, so it sees the simulated scanner;
        // the source is cleared again below.
        setEditFrameCommandSource([&scanner]() { return scanner.model; });
        {
            SetBarcodeInfoFieldDlg dlg;
            BarcodeInfoFields fields;
            fields.set('M', false);
            // `setFields` returns true once the list could be filled from the device.
            QVERIFY(dlg.setFields(fields));
            QStringList rows;
            for (int i = 0; i < dlg.list()->count(); ++i)
                rows << dlg.rowCheckBox(i)->objectName();
            QCOMPARE(rows, (QStringList{"T", "P", "M", "C", "X", "D"}));
            // Select-all is unchecked while any row is off; M is off, and clicking its row (index
            // 2) turns it on and checks select-all.
            QVERIFY(!dlg.selectAll()->isChecked());
            dlg.rowCheckBox(2)->click();
            QVERIFY(dlg.selectAll()->isChecked());
        }
        Scene scene;
        scene.editMode(QStringLiteral("3"), 3);
        widgettest::whenModal<SetBarcodeInfoFieldDlg>([](SetBarcodeInfoFieldDlg *dlg) {
            // Two clicks on select-all end with every offered row on, so after OK only the fields
            // the device does not offer are stored as not drawn.
            dlg->selectAll()->click(); // all off
            dlg->selectAll()->click(); // all on
            dlg->okButton()->click();
        });
        scene.menu(QPointF(5, 80), QStringLiteral("ID_SET_BARCODE_INFOFIELD"));
        QCOMPARE(ZDSettings::instance()->value(QStringLiteral("nodraw"), QStringLiteral("MARKKIT")).toString(),
                 QStringLiteral("A,Q,G"));
        // The scene's mark kit picks up the new setting straight away: G is off and T is on.
        QVERIFY(!scene.item()->markKit()->fields().isOn('G'));
        QVERIFY(scene.item()->markKit()->fields().isOn('T'));
        setEditFrameCommandSource({});
        // Without an open frame: an empty list, and accepting turns every field off.
        SetBarcodeInfoFieldDlg empty;
        // With no command source the list stays empty, `setFields` fails, and the dialog's fields
        // all read as off.
        QVERIFY(!empty.setFields(BarcodeInfoFields()));
        QCOMPARE(empty.list()->count(), 0);
        QVERIFY(!empty.fields().isOn('T'));
        // Reset so that the setting does not carry over into other tests.
        ZDSettings::instance()->setValue(QStringLiteral("nodraw"), QString(), QStringLiteral("MARKKIT"));
    }
};

QTEST_MAIN(TestScannerViewScene)
#include "tst_scannerview_scene.moc"
