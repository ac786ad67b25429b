// The vision image widget driven through its view's viewport: images of the same and of another
// size, zoom modes and the wheel, panning (Ctrl over a region, with an unfinished polygon, with
// region editing off), the pixel read-out at the edge, results before and after an image, the
// visible positions, saving through the file dialog calls, the closing signal, and image bytes
// refused by size.

#include "KitHarness.h"
#include "../widgets/WidgetTestEnv.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/GuiHelpers.h"

#include <QAction>
#include <QBuffer>
#include <QGraphicsView>
#include <QImageWriter>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtEndian>
#include <QtTest>

#include <memory>

using namespace kittest;

namespace {

QByteArray encoded(int w, int h, QColor left = Qt::white, QColor right = Qt::white, const char *format = "PNG")
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(left);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x)
            image.setPixelColor(x, y, right);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A BMP header claiming the size, with a few pixel bytes behind it.
QByteArray bmpHeader(qint32 w, qint32 h)
{
    // Fills only the 14-byte file header and the 40-byte info header that together make the fixed
    // 54-byte start of a BMP; every other header field stays zero.
    QByteArray b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    // The file-size field counts the header plus the 64 pixel bytes appended on the return line.
    qToLittleEndian<quint32>(54 + 64, b.data() + 2);
    // Pixel data starts straight after the 54 header bytes.
    qToLittleEndian<quint32>(54, b.data() + 10);
    qToLittleEndian<quint32>(40, b.data() + 14);
    // Width and height are written as signed 32-bit values, which is what lets the "negative
    // width" row describe a width of -20.
    qToLittleEndian<qint32>(w, b.data() + 18);
    qToLittleEndian<qint32>(h, b.data() + 22);
    qToLittleEndian<quint16>(1, b.data() + 26);
    // One plane at 24 bits per pixel.
    qToLittleEndian<quint16>(24, b.data() + 28);
    // Only 64 pixel bytes follow, far fewer than the claimed sizes in the data rows would need.
    return b + QByteArray(64, '\x7f');
}

// Shows an 800 x 600 widget and keeps its graphics item and viewport, so each test speaks in image
// coordinates and the fixture turns them into viewport events.
struct Shown
{
    Shown()
    {
        widget.resize(800, 600);
        widget.show();
        // Waiting for exposure lets the view reach its shown size before any point is mapped or
        // any fit is checked.
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        item = widget.graphicsItem();
        viewport = widget.graphicsView()->viewport();
    }
    // The viewport point over an image point.
    QPoint at(const QPointF &imagePoint) const
    {
        // Goes item to scene, then scene to viewport, so the result follows whatever zoom and pan
        // the item currently has.
        return widget.graphicsView()->mapFromScene(item->mapToScene(imagePoint));
    }
    void send(QEvent::Type type, const QPointF &imagePoint, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint p = at(imagePoint);
        // The global position is derived from the same viewport point so local and global
        // positions agree.
        QMouseEvent e(type, p, viewport->mapToGlobal(p), button, buttons, mods);
        // sendEvent is synchronous, so the checks after a press, move or release already see its
        // effect.
        QApplication::sendEvent(viewport, &e);
    }
    void press(const QPointF &p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void move(const QPointF &p, Qt::MouseButtons buttons = Qt::LeftButton, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A move carries NoButton as the changing button and the held buttons as state, as Qt
        // mouse-move events do.
        send(QEvent::MouseMove, p, Qt::NoButton, buttons, mods);
    }
    void release(const QPointF &p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A release reports the left button as the changing one with no buttons still held.
        send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    void wheel(const QPointF &p, int delta)
    {
        const QPoint v = at(p);
        // Only the angle delta is set; 120 is one standard wheel notch, and the pixel delta stays
        // empty.
        QWheelEvent e(QPointF(v), QPointF(viewport->mapToGlobal(v)), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &e);
    }

    VisionImageWidget widget;
    // Borrowed from the widget in the constructor; it stays null if the window was never exposed.
    VisionGraphicsItem *item = nullptr;
    QWidget *viewport = nullptr;
};

// Two results keyed "0" and "1": a judgment element and a rectangle whose JSON gives corners
// (10,10) and (60,60); the keys are what setVisibleResults filters on.
VisionResultMap judgmentResult()
{
    VisionResultMap map;
    map.insert("0", {VisionResultElement{"j", "judgment", "2", true}});
    map.insert("1", {VisionResultElement{"r", "rect", R"({"type":"rect","id":"r","points":[[10,10],[60,60]]})", true}});
    return map;
}

} // namespace

class TestVisionViewWidget : public QObject
{
    Q_OBJECT
private slots:
    void sameSizeKeepsView();
    // Each _data slot supplies the rows for the slot of the same name that follows it.
    void streamKeepsEachPicture_data();
    void streamKeepsEachPicture();
    void zoomModes_data();
    void zoomModes();
    void wheel();
    void ctrlPanOverRegion();
    void panEndsWithUnfinishedPolygon();
    void roiDisabledPansAndReports();
    void edgeReadOut_data();
    void edgeReadOut();
    void results();
    void save_data();
    void save();
    void viewGoesWhileSaveDialogOpen();
    void closedFirst();
    void oversizedRefused_data();
    void oversizedRefused();
    void scrollBarsOff();
};

void TestVisionViewWidget::sameSizeKeepsView()
{
    Shown s;
    QSignalSpy scale(&s.widget, &VisionImageWidget::scaleChanged);
    // A 400 x 300 image in 800 x 600 fits at min(800/400, 600/300) = 2, and the position is minus
    // half the scaled size, (-400, -300).
    s.widget.setImageData(encoded(400, 300), {});
    QCOMPARE(scale.count(), 1);
    QCOMPARE(s.item->zoomScale(), 2.0);
    QCOMPARE(s.item->pos(), QPointF(-400, -300));
    // Mode 1 zooms in by 1.1, giving 2.2, and the moveBy pans so the next push can show that the
    // pan survives.
    s.widget.zoom(1);
    s.item->moveBy(15, 5);
    const QPointF pos = s.item->pos();
    scale.clear();
    // Same size, new content: no scaleChanged, and both scale and position stay as the user left
    // them.
    s.widget.setImageData(encoded(400, 300, Qt::black, Qt::black), {});
    QCOMPARE(scale.count(), 0);
    QCOMPARE(s.item->zoomScale(), 2.2);
    QCOMPARE(s.item->pos(), pos);
    // A new size refits: min(800/1600, 600/600) = 0.5, position (-1600*0.5/2, -600*0.5/2) = (-400,
    // -150).
    s.widget.setImageData(encoded(1600, 600), {});
    QCOMPARE(scale.count(), 1);
    QCOMPARE(s.item->zoomScale(), 0.5);
    QCOMPARE(s.item->pos(), QPointF(-400, -150));
    QCOMPARE(s.item->frontBufferPixmap().size(), QSize(1600, 600));
    // a resize refits and recentres
    s.widget.resize(400, 600);
    // At 400 x 600 the fit is 400/1600 = 0.25 and the position (-200, -75); QTRY polls because the
    // refit follows the resize event rather than the call.
    QTRY_COMPARE(s.item->zoomScale(), 0.25);
    QCOMPARE(s.item->pos(), QPointF(-200, -75));
}

void TestVisionViewWidget::streamKeepsEachPicture_data()
{
    QTest::addColumn<QByteArray>("format");
    QTest::newRow("BMP") << QByteArray("BMP");
    QTest::newRow("JPEG") << QByteArray("JPEG");
}

// Pictures of one size are decoded into reused memory: each push still shows its own picture,
// and one that somebody kept (the wall, a save) is never written over by the next.
void TestVisionViewWidget::streamKeepsEachPicture()
{
    QFETCH(QByteArray, format);
    Shown s;
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::cyan};
    // The first, white picture is taken before the coloured stream starts and must stay white
    // throughout.
    const QPixmap kept = [&] {
        s.widget.setImageData(encoded(64, 48, Qt::white, Qt::white, format.constData()), {});
        return s.widget.currentImage();
    }();
    for (const QColor &c : colours) {
        s.widget.setImageData(encoded(64, 48, c, c, format.constData()), {});
        const QImage shown = s.widget.currentImage().toImage();
        QCOMPARE(shown.size(), QSize(64, 48));
        // The tolerance of 8 allows for JPEG loss; (5,5) lies in the left half and (60,40) in the
        // right, both filled with c.
        QVERIFY2(qAbs(QColor(shown.pixel(5, 5)).red() - c.red()) < 8
                     && qAbs(QColor(shown.pixel(60, 40)).blue() - c.blue()) < 8,
                 qPrintable(c.name()));
        // The kept pixmap still reads white after each later push, so reused decode memory never
        // reaches it.
        QCOMPARE(QColor(kept.toImage().pixel(5, 5)), QColor(Qt::white));
    }
}

void TestVisionViewWidget::zoomModes_data()
{
    QTest::addColumn<QList<int>>("modes");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("pos");
    // The fitted scale is 2 (400 x 300 into 800 x 600), position (-400, -300).
    QTest::newRow("in") << QList<int>{1} << 2.2 << QPointF(-440, -330);
    // Mode 2 scales by 0.9: 2 * 0.9 = 1.8, position (-400, -300) * 0.9.
    QTest::newRow("out") << QList<int>{2} << 1.8 << QPointF(-360, -270);
    // 2 * 1.1 * 0.9 = 1.98; the zoom keeps the image centred at the scene origin, so the position
    // scales with it.
    QTest::newRow("in then out: x 0.99") << QList<int>{1, 2} << 1.98 << QPointF(-396, -297);
    // Mode 4 sets the scale to exactly 1, so the position is minus half the unscaled size.
    QTest::newRow("one to one") << QList<int>{1, 4} << 1.0 << QPointF(-200, -150);
    QTest::newRow("fit") << QList<int>{1, 1, 0} << 2.0 << QPointF(-400, -300);
    // Mode 9 leaves 1.8 unchanged, yet zoomModes still expects two scaleChanged signals, one per
    // call.
    QTest::newRow("unknown mode keeps") << QList<int>{2, 9} << 1.8 << QPointF(-360, -270);
}

void TestVisionViewWidget::zoomModes()
{
    QFETCH(QList<int>, modes);
    Shown s;
    s.widget.setImageData(encoded(400, 300), {});
    QSignalSpy scales(&s.widget, &VisionImageWidget::scaleChanged);
    for (int mode : modes)
        s.widget.zoom(mode);
    // Every zoom call, whatever its mode, emits scaleChanged exactly once.
    QCOMPARE(scales.count(), modes.size());
    QFETCH(double, scale);
    QFETCH(QPointF, pos);
    // Fuzzy comparison because products such as 2 * 1.1 * 0.9 are not exact in floating point.
    QVERIFY(qFuzzyCompare(s.item->zoomScale(), scale));
    QVERIFY(qFuzzyCompare(s.item->pos().x(), pos.x()) && qFuzzyCompare(s.item->pos().y(), pos.y()));
}

void TestVisionViewWidget::wheel()
{
    Shown s;
    s.widget.setImageData(encoded(400, 300), {});
    const QPointF point(100, 100);
    const QPoint before = s.at(point);
    // One notch up multiplies the scale by 1.1, anchored at the cursor rather than the centre.
    s.wheel(point, 120);
    QVERIFY(qFuzzyCompare(s.item->zoomScale(), 2.2));
    QCOMPARE(s.at(point), before); // the point under the cursor stays
    s.wheel(point, -120);
    QVERIFY(qFuzzyCompare(s.item->zoomScale(), 1.98));
    // 1.98 * 1.1^60 would be far above 55, so the range check proves the wheel stops at a cap.
    for (int i = 0; i < 60; ++i)
        s.wheel(point, 120);
    const double top = s.item->zoomScale();
    QVERIFY(top >= 50.0 && top < 55.0);
    s.wheel(point, 120);
    // A further notch at the cap changes nothing, while the notch down still scales by 0.9 from
    // there.
    QCOMPARE(s.item->zoomScale(), top);
    s.wheel(point, -120);
    QVERIFY(qFuzzyCompare(s.item->zoomScale(), top * 0.9));
}

void TestVisionViewWidget::ctrlPanOverRegion()
{
    Shown s;
    s.widget.setImageData(encoded(400, 300), {});
    QVERIFY(s.widget.setNodeROIs("wf", "<ROIs><ROI><Node Uuid=\"n1\">a#rect#50,50|150,150|0</Node></ROI></ROIs>"));
    QVERIFY(s.widget.setNode("n1"));
    // Rectangle editing is active, so a plain press over the region would act on it; the Ctrl
    // press tests that panning wins.
    QVERIFY(s.widget.editROI(request("ROI", "rect")));
    QSignalSpy clicks(&s.widget, &VisionImageWidget::mouseClickEvent);
    const QPointF start = s.item->pos();
    const QPoint from = s.at(QPointF(100, 100));
    // The Ctrl press starts a pan yet still reports the click, once, at the image point under the
    // cursor.
    s.press(QPointF(100, 100), Qt::ControlModifier);
    QVERIFY(s.item->isPanning());
    QCOMPARE(clicks.count(), 1);
    // Within one pixel because the point went through integer viewport coordinates.
    QVERIFY((clicks[0][0].toPointF() - QPointF(100, 100)).manhattanLength() < 1.0);
    // move the mouse 30 viewport pixels right
    const QPoint to = from + QPoint(30, 0);
    // Built by hand in viewport pixels; the item moves by the same 30 scene units, so a pan
    // follows the mouse one to one.
    QMouseEvent e(QEvent::MouseMove, to, s.viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::ControlModifier);
    QApplication::sendEvent(s.viewport, &e);
    QCOMPARE(s.item->pos(), start + QPointF(30, 0));
    QMouseEvent r(QEvent::MouseButtonRelease, to, s.viewport->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                  Qt::ControlModifier);
    QApplication::sendEvent(s.viewport, &r);
    QVERIFY(!s.item->isPanning());
    QString xml;
    QVERIFY(s.widget.roiXml(xml));
    QVERIFY(xml.contains("a#rect#50,50|150,150|0")); // the region did not move
}

// A Ctrl pan while a polygon is being drawn: its release ends the pan, so a later right drag does
// not move the image.
void TestVisionViewWidget::panEndsWithUnfinishedPolygon()
{
    Shown s;
    s.widget.setImageData(encoded(400, 300), {});
    QVERIFY(s.widget.setNodeROIs("wf", QVariant()));
    QVERIFY(s.widget.setNode("n1"));
    QVERIFY(s.widget.editROI(request("ROI", "polygon")));
    // Two clicks place two polygon vertices and leave the polygon open, so the ROI kit is still
    // active.
    s.press(QPointF(20, 20));
    s.release(QPointF(20, 20));
    s.press(QPointF(100, 20));
    s.release(QPointF(100, 20));
    QVERIFY(s.item->roiKit()->active());
    // A Ctrl drag in the middle of drawing pans, and its release must end the pan without
    // finishing or dropping the polygon.
    s.press(QPointF(200, 200), Qt::ControlModifier);
    s.move(QPointF(210, 200), Qt::LeftButton, Qt::ControlModifier);
    s.release(QPointF(210, 200), Qt::ControlModifier);
    QVERIFY(!s.item->isPanning());
    QVERIFY(s.item->roiKit()->active());
    const QPointF pos = s.item->pos();
    // Had the pan stayed on, this right-button drag would move the image.
    s.send(QEvent::MouseButtonPress, QPointF(50, 150), Qt::RightButton, Qt::RightButton);
    s.send(QEvent::MouseMove, QPointF(90, 150), Qt::NoButton, Qt::RightButton);
    QCOMPARE(s.item->pos(), pos);
    QVERIFY(!s.item->roiKit()->active()); // the right button discarded the polygon
}

void TestVisionViewWidget::roiDisabledPansAndReports()
{
    Shown s;
    s.widget.setImageData(encoded(400, 300, Qt::red, Qt::blue), {});
    QVERIFY(s.widget.setNodeROIs("wf", QVariant()));
    QVERIFY(s.widget.setNode("n1"));
    QVERIFY(s.widget.editROI(request("ROI", "rect")));
    // With regions disabled, a left press pans and hover still reports, even though rectangle
    // editing was requested.
    s.widget.setROIEnabled(false);
    QSignalSpy hover(&s.widget, &VisionImageWidget::hoverMoveEvent);
    s.move(QPointF(50, 50), Qt::NoButton);
    QVERIFY(hover.count() >= 1);
    // The hover signal carries the image point and its colour; (50,50) lies in the red left half.
    QCOMPARE(hover.last()[0].toPointF(), QPointF(50, 50));
    QCOMPARE(hover.last()[1].value<QColor>(), QColor(Qt::red));
    const QPointF pos = s.item->pos();
    s.press(QPointF(50, 50));
    QVERIFY(s.item->isPanning());
    s.move(QPointF(60, 50));
    s.release(QPointF(60, 50));
    QVERIFY(s.item->pos() != pos);
    // The press went to panning, so no rectangle was stored for node n1.
    QVERIFY(s.item->roiKit()->roles().value("ROI").value("n1").isEmpty()); // nothing drawn
}

void TestVisionViewWidget::edgeReadOut_data()
{
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<QPointF>("reported");
    QTest::addColumn<QColor>("color");
    // Fractional points round to the nearest pixel: 10.4 to 10, 20.6 to 21.
    QTest::newRow("inside left") << QPointF(10.4, 20.6) << QPointF(10, 21) << QColor(Qt::red);
    QTest::newRow("inside right") << QPointF(300, 20) << QPointF(300, 20) << QColor(Qt::blue);
    // x = 400 is one past the last column, 399, yet it is reported as 400 with that column's
    // colour.
    QTest::newRow("right edge") << QPointF(400, 20) << QPointF(400, 20) << QColor(Qt::blue);
    QTest::newRow("beyond right") << QPointF(420, 20) << QPointF(400, 20) << QColor(Qt::blue);
    // Points outside the image are clamped to 0..400 and 0..300: (-5, 350) reads as (0, 300) in
    // the red left half.
    QTest::newRow("beyond bottom left") << QPointF(-5, 350) << QPointF(0, 300) << QColor(Qt::red);
    // The grey part of this row is the second check in the slot; here (-1,-1) clamps to (0,0).
    QTest::newRow("grey") << QPointF(-1, -1) << QPointF(0, 0) << QColor(Qt::red);
}

void TestVisionViewWidget::edgeReadOut()
{
    QFETCH(QPointF, at);
    // A bare item with no widget or view, so pixelAt is tested on its own.
    VisionGraphicsItem item;
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::red);
    for (int y = 0; y < 300; ++y)
        for (int x = 200; x < 400; ++x)
            image.setPixelColor(x, y, Qt::blue);
    item.setImage(QPixmap::fromImage(image));
    // pixelAt returns the reported point first and the colour second.
    const auto pixel = item.pixelAt(at);
    QTEST(pixel.first, "reported");
    QTEST(pixel.second, "color");
    // grey pixels read as opaque grey
    image.fill(QColor(90, 90, 90, 255));
    item.setImage(QPixmap::fromImage(image));
    // The whole image is now grey, so every row position reads the same opaque grey.
    QCOMPARE(item.pixelAt(at).second, QColor(90, 90, 90, 255));
}

void TestVisionViewWidget::results()
{
    VisionImageWidget widget;
    // With no image, results are refused and no marks are made.
    QVERIFY(!widget.showResults(judgmentResult()));
    QCOMPARE(widget.graphicsItem()->markKit()->markCount(), 0);
    // Bytes that do not decode leave the results unapplied as well.
    widget.setImageData(QByteArray("not an image"), judgmentResult());
    QCOMPARE(widget.graphicsItem()->markKit()->markCount(), 0);
    // With a decoded image both results become marks: 2.
    widget.setImageData(encoded(400, 300), judgmentResult());
    QCOMPARE(widget.graphicsItem()->markKit()->markCount(), 2);
    QVERIFY(widget.showResults(judgmentResult()));
    // The refresh count shows that changing the visible set triggers a redraw.
    const int before = widget.graphicsItem()->refreshCount();
    widget.setVisibleResults({"1"});
    QCOMPARE(widget.visibleResults(), QStringList{"1"});
    QVERIFY(widget.graphicsItem()->refreshCount() > before);
    // the front buffer after a paint: only the rectangle's position is drawn
    auto paint = [&widget] {
        // Painting is what fills the front buffer; the scratch target itself is thrown away.
        QImage target(400, 300, QImage::Format_ARGB32);
        QPainter p(&target);
        widget.graphicsItem()->paint(&p, nullptr, nullptr);
        p.end();
        return widget.graphicsItem()->frontBufferPixmap().toImage();
    };
    QImage shown = paint();
    // Only key "1" is visible, so the bottom rows stay white.
    QCOMPARE(shown.pixelColor(200, 290), QColor(Qt::white)); // no judgment frame
    // An empty list filters nothing, so every result is drawn again.
    widget.setVisibleResults({});
    shown = paint();
    QVERIFY(shown.pixelColor(200, 299) != QColor(Qt::white)); // the judgment frame is back
    widget.clearMarks();
    QCOMPARE(widget.graphicsItem()->markKit()->markCount(), 0);
    // Clearing the image drops the front buffer, and results are refused again, as at the start.
    widget.clearImage();
    QVERIFY(widget.graphicsItem()->frontBufferPixmap().isNull());
    QVERIFY(!widget.showResults(judgmentResult()));
}

void TestVisionViewWidget::save_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("image") << "SAVE_IMAGE";
    QTest::newRow("result") << "SAVE_RESULT";
}

void TestVisionViewWidget::save()
{
    QFETCH(QString, what);
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bmp");
    // The file dialog hooks are global, so they are copied here and restored right after each
    // trigger.
    const FileDialogCalls saved = fileDialogCalls();
    QString caption;
    QString filter;
    // Stands in for the save dialog: records the caption and filter it was asked with and answers
    // with path.
    fileDialogCalls().saveFile = [&](QWidget *, const QString &c, const QString &, const QString &f) {
        caption = c;
        filter = f;
        return path;
    };
    VisionImageWidget widget;
    widget.setImageData(encoded(400, 300, QColor(200, 0, 0), QColor(0, 0, 200)), {});
    widget.setNodeROIs("wf", "<ROIs><ROI><Node Uuid=\"n1\">a#rect#50,50|150,150|0</Node></ROI></ROIs>");
    widget.setNode("n1");
    QAction action("Save as");
    action.setData(what);
    // Connected through a signal so that the item's slot sees this action as its sender and reads
    // SAVE_IMAGE or SAVE_RESULT from its data.
    QObject::connect(&action, &QAction::triggered, widget.graphicsItem(), &VisionGraphicsItem::OnMenuActionTriggered);
    action.trigger();
    fileDialogCalls() = saved;
    QCOMPARE(caption, QStringLiteral("Save as"));
    QCOMPARE(filter, QStringLiteral("Bitmap (*.bmp)"));
    QImage back(path, "BMP");
    QVERIFY(!back.isNull());
    QCOMPARE(back.size(), QSize(400, 300));
    if (what == "SAVE_IMAGE") {
        // The plain image is written as 8-bit grey, without the region outline, so rows 50 and 100
        // at x = 100 match.
        QCOMPARE(back.depth(), 8);
        QVERIFY(back.isGrayscale());
        QCOMPARE(back.pixelColor(100, 50), back.pixelColor(100, 100));
    } else {
        // The result save keeps the colours and draws the region, whose top edge passes through y
        // = 50.
        QCOMPARE(back.pixelColor(100, 100), QColor(200, 0, 0)); // inside the region
        QVERIFY(back.pixelColor(100, 50) != QColor(200, 0, 0)); // its outline
    }
    // no name or a foreign sender: nothing written
    QFile::remove(path);
    // An empty answer stands for a cancelled dialog.
    fileDialogCalls().saveFile = [](QWidget *, const QString &, const QString &, const QString &) { return QString(); };
    action.trigger();
    fileDialogCalls() = saved;
    // A direct call has no action as sender, and it writes nothing either.
    widget.graphicsItem()->OnMenuActionTriggered();
    QVERIFY(!QFile::exists(path));
}

// The view goes while the save dialog is open (its frame closed by a device's disconnect): the
// real dialog, answered afterwards; nothing is written from the gone view.
void TestVisionViewWidget::viewGoesWhileSaveDialogOpen()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.bmp");
    // On the heap because it is deleted while the dialog is open.
    auto *widget = new VisionImageWidget;
    widget->setImageData(encoded(40, 30, QColor(200, 0, 0), QColor(0, 0, 200)), {});
    widget->show();
    // The QPointer turns null once the widget is deleted, which the first check relies on.
    QPointer<VisionImageWidget> alive(widget);
    QAction action("Save as");
    action.setData(QStringLiteral("SAVE_RESULT"));
    QObject::connect(&action, &QAction::triggered, widget->graphicsItem(), &VisionGraphicsItem::OnMenuActionTriggered);
    // Set up before trigger, because trigger stays inside the modal dialog until it is answered.
    widgettest::deleteWhileModal(widget, path);
    action.trigger();
    QVERIFY(!alive);
    QVERIFY(!QFile::exists(path));
}

void TestVisionViewWidget::closedFirst()
{
    auto *widget = new VisionImageWidget;
    bool itemAlive = false;
    // Reads the item's ROI kit during the closed signal; true proves closed fires while the item
    // still exists.
    QObject::connect(widget, &IImageView::closed, [&] { itemAlive = widget->graphicsItem()->roiKit() != nullptr; });
    QSignalSpy closed(widget, &IImageView::closed);
    delete widget;
    QCOMPARE(closed.count(), 1);
    QVERIFY(itemAlive);
}

void TestVisionViewWidget::oversizedRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("decoded");
    QTest::newRow("small png") << encoded(40, 30) << true;
    QTest::newRow("small bmp") << encoded(40, 30, Qt::white, Qt::white, "BMP") << true;
    // One more than 16384 on a side.
    QTest::newRow("side too long") << bmpHeader(16385, 1) << false;
    // Each side stays within 16384, but 16384 * 8193 = 134,234,112 pixels is still refused.
    QTest::newRow("too many pixels") << bmpHeader(16384, 8193) << false;
    QTest::newRow("negative width") << bmpHeader(-20, 20) << false;
    QTest::newRow("empty") << QByteArray() << false;
    // Only the first 40 bytes of a valid PNG.
    QTest::newRow("truncated png") << encoded(40, 30).left(40) << false;
}

void TestVisionViewWidget::oversizedRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, decoded);
    // decodeImage is static, and a refused or broken input gives a null image.
    QCOMPARE(!VisionImageWidget::decodeImage(bytes).isNull(), decoded);
}

void TestVisionViewWidget::scrollBarsOff()
{
    Shown s;
    QCOMPARE(s.widget.graphicsView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(s.widget.graphicsScene()->objectName(), QStringLiteral("zd_vision_graphicsscene"));
    const QRectF scene = s.widget.graphicsScene()->sceneRect();
    s.widget.resize(300, 200);
    // Resizing the widget leaves the scene rectangle as it was.
    QCOMPARE(s.widget.graphicsScene()->sceneRect(), scene);
}

// QTEST_MAIN builds the QApplication that the widgets need before running the slots.
QTEST_MAIN(TestVisionViewWidget)
#include "tst_visionview_widget.moc"
