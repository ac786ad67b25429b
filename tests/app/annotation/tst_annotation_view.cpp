// The image item, the result marks and the canvas widget: showing images, the zoom codes with the
// shared zoom-out counter, the wheel, panning, the colour under the pointer and the cross-hair;
// marks made through the real mark factory; the widget's keys, shortcuts, names, refit and close.

#include "CanvasHarness.h"

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ZDGraphicsMarkKit.h"
#include "app/training/project/TrainingFixture.h"
#include "base/ZDConfig.h"
#include "controls/ZDMarks.h"
#include "widgets/GuiHelpers.h"
#include "../widgets/WidgetTestEnv.h"

#include <QAction>
#include <QGraphicsRectItem>
#include <QGraphicsSceneWheelEvent>
#include <QTemporaryDir>

using namespace canvastest;

namespace {

// A mark that keeps what it was given, for the kit's order, status and data.
class RecordingMark : public ZDMarkBase
{
    Q_OBJECT
public:
    using ZDMarkBase::ZDMarkBase;
    // Forwards to the base first so the mark still does what a registered mark does, then keeps
    // copies that marksFromResults and marksWithImages read back after a static_cast.
    void setData(const QRectF &rect, const QVariant &data) override
    {
        ZDMarkBase::setData(rect, data);
        m_rect = rect;
        m_data = data.toByteArray();
    }
    // The rectangle the kit passed in; the tests expect it to equal the image rectangle given to
    // setResults or setImage.
    QRectF m_rect;
    // The element's json bytes as given, before any parsing, so the test can compare them exactly.
    QByteArray m_data;
};

// Runs during static initialisation, before QTEST_MAIN starts the application; "recording" is the
// type name the element() calls below use, and initTestCase checks the result so a failed
// registration stops the run instead of silently producing no marks.
const bool kMarkRegistered = ZDMarkCreator::instance()->registerMark(
    QStringLiteral("recording"), &createMarkOf<RecordingMark>, &destroyMark);

// Builds one result element; shown defaults to true, and marksFromResults passes false to check
// that a hidden "result" element still sets the status.
VisionResultElement element(const QString &id, const QString &type, const QByteArray &json, bool shown = true)
{
    VisionResultElement e;
    e.id = id;
    e.type = type;
    e.json = json;
    e.shown = shown;
    return e;
}

// Zoom-outs on a scratch item until the shared counter is back at 0.
void resetZoomOutCount()
{
    // A scratch item with no image is enough, as only the static counter matters here.
    ZDGraphicsImageItem scratch;
    // The counter wraps after 40, so at most 40 zoom-outs bring it back to 0; the bound of 42
    // steps stops the loop if it never gets there. Code 2 is a zoom-out, as zoomCodes shows.
    for (int i = 0; i <= 41 && ZDGraphicsImageItem::zoomOutCount() != 0; ++i)
        scratch.zoom(2, false);
}

// Each pixel holds (x + 2y) mod 256, so the expected hover colour can be worked out: at (30, 40)
// it is 30 + 80 = 110.
QImage greyImage(int w, int h)
{
    QImage image(w, h, QImage::Format_Grayscale8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.scanLine(y)[x] = uchar((x + 2 * y) % 256);
    return image;
}

} // namespace

// Each slot builds its own item or canvas; init gives every slot a fresh project and an empty
// region store.
class TestAnnotationView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void setImageKeepsOrFits();
    void zoomPens();
    void zoomCodes_data();
    void zoomCodes();
    void wheelLimits();
    void panningKeepsPoint();
    void hoverColour();
    void crossHairOnlyForRectangles();

    void marksFromResults();
    void marksWithImages();
    void saveActions();

    void widgetKeys_data();
    void widgetKeys();
    void widgetNames();
    void widgetLoadImage();
    void resizeRefits();
    void signalsRelayed();

private:
    // Holds the per-test projects and the saved bitmaps; the directory is deleted with the test
    // object.
    QTemporaryDir m_root;
};

// The registration check comes first, because every mark test depends on the "recording" type.
void TestAnnotationView::initTestCase()
{
    QVERIFY(m_root.isValid());
    QVERIFY(kMarkRegistered);
    widgettest::initEnvironment();
    ZDConfig::instance()->setProgramFolderForTest(QStringLiteral(MORVANE_SOURCE_DATA));
}

void TestAnnotationView::init()
{
    // Clearing the store lets widgetNames and widgetLoadImage expect an exact list of saved names.
    ROIGraphicsStore::instance()->clear();
    // The project is named after the running slot, so no slot sees regions left by another.
    trainingtest::openProject(m_root.path(), QString::fromLatin1(QTest::currentTestFunction()), kDetection);
}

// The fit uses the smaller ratio and centres the item on the scene origin: 400 x 300 into 800 x
// 450 gives min(2, 1.5) = 1.5 and a position of -(400·1.5/2, 300·1.5/2) = (-300, -225).
void TestAnnotationView::setImageKeepsOrFits()
{
    ZDGraphicsImageItem item;
    QSignalSpy scales(&item, &ZDGraphicsImageItem::scaleChanged);
    item.setImage(QPixmap::fromImage(patternImage(400, 300)), QSize(800, 450), {});
    QCOMPARE(item.scaleValue(), 1.5);
    QCOMPARE(item.pos(), QPointF(-300, -225));
    QCOMPARE(scales.last().at(0).toDouble(), 1.5);
    // Zooms in, so the next step can show that a second image of the same size keeps this zoom and
    // position.
    item.zoom(1, true);
    const QPointF moved = item.pos();
    const double zoomed = item.scaleValue();

    // Same pixel size as before, so the item keeps the zoomed scale even though the view size
    // changed.
    item.setImage(QPixmap::fromImage(patternImage(400, 300)), QSize(100, 100), {});
    QCOMPARE(item.scaleValue(), zoomed);
    QCOMPARE(item.pos(), moved);

    // A new image size forces a refit: 200 x 400 into 800 x 600 gives min(4, 1.5) = 1.5 at (-150,
    // -300), and the pen goes back to 3.
    item.setImage(QPixmap::fromImage(patternImage(200, 400)), QSize(800, 600), {});
    QCOMPARE(item.scaleValue(), 1.5);
    QCOMPARE(item.scale(), 1.5);
    QCOMPARE(item.pos(), QPointF(-150, -300));
    QCOMPARE(item.penWidth(), 3.0);

    // An empty image places the item at the origin and draws nothing.
    item.clearImage();
    QCOMPARE(item.pos(), QPointF(0, 0));
    QCOMPARE(item.boundingRect(), QRectF());
}

// The pen width after zooming: not snapped unless the product lies within 0.01 of 3; every
// fourth zoom-out of the process (from the counter's fourth on) widens by 1.2; the counter is
// shared and wraps after 40.
void TestAnnotationView::zoomPens()
{
    // The counter is shared by every item in the process, so it is reset first to make the step
    // numbers below exact.
    resetZoomOutCount();
    ZDGraphicsImageItem item;
    item.setImage(QPixmap::fromImage(patternImage(40, 30)), QSize(40, 30), {});
    // Zooming in narrows the pen: 3 × 0.9 = 2.7. It does not touch the zoom-out counter.
    item.zoom(1, false);
    QCOMPARE(item.penWidth(), 3.0 * 0.9);
    // Zooming out at counter 0 widens by 1.1: 2.7 × 1.1 = 2.97, which is 0.03 from 3 and so is not
    // snapped.
    item.zoom(2, false);
    QVERIFY(qAbs(item.penWidth() - 2.97) < 1e-12);
    QCOMPARE(item.crossPen().widthF(), item.penWidth());
    QCOMPARE(ZDGraphicsImageItem::zoomOutCount(), 1);

    ZDGraphicsImageItem other;
    other.setImage(QPixmap::fromImage(patternImage(40, 30)), QSize(40, 30), {});
    other.zoom(2, false); // counter 1 -> 2, in another canvas
    other.zoom(2, false); // 2 -> 3
    item.zoom(2, false);  // 3 -> 4: still 1.1
    double before = item.penWidth();
    // The counter stands at 4, a multiple of 4, so this step widens by 1.2 instead of 1.1.
    item.zoom(2, false);  // the fifth zoom-out of the process: counter 4
    QVERIFY(qAbs(item.penWidth() - before * 1.2) < 1e-9);
    QCOMPARE(ZDGraphicsImageItem::zoomOutCount(), 5);
    // Thirty-five more zoom-outs on the other item bring the shared counter from 5 to 40.
    for (int i = 5; i < 40; ++i)
        other.zoom(2, false);
    QCOMPARE(ZDGraphicsImageItem::zoomOutCount(), 40);
    before = item.penWidth();
    item.zoom(2, false); // counter 40: a multiple of 4
    QVERIFY(qAbs(item.penWidth() - before * 1.2) < 1e-9);
    QCOMPARE(ZDGraphicsImageItem::zoomOutCount(), 0);
    before = item.penWidth();
    item.zoom(2, false); // counter 0 again: 1.1
    QVERIFY(qAbs(item.penWidth() - before * 1.1) < 1e-9);

    // A fit restores the width.
    item.zoom(3, false);
    QCOMPARE(item.penWidth(), 3.0);
}

void TestAnnotationView::zoomCodes_data()
{
    // Each row runs one zoom code from a fresh fit and expects the resulting scale and position.
    QTest::addColumn<int>("code");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("pos");
    // From a fit of 400 x 300 into 800 x 600 (scale 2, item at (-400, -300)).
    QTest::newRow("0 fits") << 0 << 2.0 << QPointF(-400, -300);
    QTest::newRow("3 fits") << 3 << 2.0 << QPointF(-400, -300);
    // 2 × 1.1 = 2.2, and the item stays centred: -(400·2.2/2, 300·2.2/2) = (-440, -330).
    QTest::newRow("1 zooms in") << 1 << 2.2 << QPointF(-440, -330);
    // Zooming out scales by 0.9: 2 × 0.9 = 1.8, giving (-360, -270).
    QTest::newRow("2 zooms out") << 2 << 1.8 << QPointF(-360, -270);
    QTest::newRow("4 actual size") << 4 << 1.0 << QPointF(-200, -150);
    QTest::newRow("other codes keep") << 7 << 2.0 << QPointF(-400, -300);
}

// The spy is created after setImage, so it counts only the zoom's own emission; an unknown code
// such as 7 also emits exactly once.
void TestAnnotationView::zoomCodes()
{
    QFETCH(int, code);
    ZDGraphicsImageItem item;
    item.setImage(QPixmap::fromImage(patternImage(400, 300)), QSize(800, 600), {});
    QSignalSpy scales(&item, &ZDGraphicsImageItem::scaleChanged);
    item.zoom(code, true);
    QTEST(item.scaleValue(), "scale");
    QTEST(item.pos(), "pos");
    QCOMPARE(scales.size(), 1);
}

void TestAnnotationView::wheelLimits()
{
    // The item needs a scene to receive scene wheel events; the scene takes ownership of the heap
    // item.
    QGraphicsScene scene;
    auto *item = new ZDGraphicsImageItem;
    scene.addItem(item);
    item->setImage(QPixmap::fromImage(patternImage(40, 30)), QSize(40, 30), {});
    // Builds the event with both the item position and the scene position and sends it straight to
    // the item, with no view in between.
    auto wheel = [&](int delta, const QPointF &p) {
        QGraphicsSceneWheelEvent event(QEvent::GraphicsSceneWheel);
        event.setDelta(delta);
        event.setPos(p);
        event.setScenePos(item->mapToScene(p));
        scene.sendEvent(item, &event);
    };
    // The image point under the pointer stays there.
    const QPointF grabbed(10, 20);
    const QPointF sceneBefore = item->mapToScene(grabbed);
    wheel(120, grabbed);
    QCOMPARE(item->scaleValue(), 1.1);
    QCOMPARE(item->mapToScene(grabbed), sceneBefore);
    wheel(-120, grabbed);
    // Only x is compared, with a tolerance, because 1.1 followed by 0.9 does not return exactly to
    // scale 1.
    QVERIFY(qAbs(item->mapToScene(grabbed).x() - sceneBefore.x()) < 1e-9);

    // Sixty steps of 1.1 would pass 300, so the scale must be stopped by a cap; the checks expect
    // the cap to land between 50 and 55.
    for (int i = 0; i < 60; ++i)
        wheel(120, grabbed);
    QVERIFY(item->scaleValue() >= 50);
    QVERIFY(item->scaleValue() < 55);
    const double top = item->scaleValue();
    wheel(120, grabbed);
    QCOMPARE(item->scaleValue(), top);
    // Far below the fit (scale 1), and on (the pens widen with every step, so not for ever).
    for (int i = 0; i < 70; ++i)
        wheel(-120, grabbed);
    QVERIFY(item->scaleValue() > 0);
    QVERIFY(item->scaleValue() < 0.05);
}

// A press on the image outside any region (no shape to create) pans; the grabbed pixel stays
// under the pointer.
void TestAnnotationView::panningKeepsPoint()
{
    // The default canvas, with a shape type that creates nothing, so a press on the image starts a
    // pan.
    Canvas canvas;
    canvas.widget.setROIParams(params(QStringLiteral("nothing")));
    const QPointF grabbed(100, 100);
    const QPoint start = canvas.at(grabbed);
    canvas.press(grabbed);
    QVERIFY(canvas.item()->isPanning());
    QCOMPARE(canvas.item()->cursor().shape(), Qt::ClosedHandCursor);
    // Ten moves of (4, 2) with the left button held add up to (40, 20); the pan follows each
    // intermediate move.
    for (int i = 1; i <= 10; ++i)
        canvas.sendAt(QEvent::MouseMove, start + QPoint(4 * i, 2 * i), Qt::NoButton, Qt::LeftButton);
    const QPoint end = start + QPoint(40, 20);
    QCOMPARE(canvas.imageAt(end), grabbed);
    canvas.sendAt(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!canvas.item()->isPanning());
    // The press did not draw a region.
    QCOMPARE(canvas.kit()->roiCount(), 0);
}

void TestAnnotationView::hoverColour()
{
    // A grey image, so all three expected channels equal the (x + 2y) mod 256 value.
    Canvas canvas(kDetection, QStringLiteral("A"), greyImage(400, 300));
    QSignalSpy hovered(&canvas.widget, &ZDImageViewWidget::hoverMoveEvent);
    canvas.hover(QPointF(30, 40));
    QCOMPARE(hovered.last().at(0).toPointF(), QPointF(30, 40));
    QCOMPARE(hovered.last().at(1).value<QColor>(), QColor(110, 110, 110, 255));
    canvas.hover(QPointF(399, 299));
    // 399 + 598 = 997, and 997 mod 256 = 229.
    QCOMPARE(hovered.last().at(1).value<QColor>(), QColor((399 + 598) % 256, (399 + 598) % 256, (399 + 598) % 256));
    canvas.hover(QPointF(399.5, 100)); // on the item, but the pixel rounds to beyond the image
    QCOMPARE(hovered.last().at(1).value<QColor>(), QColor(Qt::black));

    // The default canvas image is in colour, so the hovered pixel is reported with its separate
    // channels.
    Canvas colour;
    QSignalSpy hoveredColour(&colour.widget, &ZDImageViewWidget::hoverMoveEvent);
    colour.hover(QPointF(30, 40));
    QCOMPARE(hoveredColour.last().at(1).value<QColor>(), QColor(90, 200, 90));
}

// Paints the item into a 400 x 300 image and compares single pixels along the cross-hair lines.
void TestAnnotationView::crossHairOnlyForRectangles()
{
    Canvas canvas;
    auto pixelAt = [&](const QPoint &p) {
        QImage image(400, 300, QImage::Format_RGB32);
        QPainter painter(&image);
        canvas.item()->paint(&painter, nullptr, nullptr);
        return QColor(image.pixel(p));
    };
    // At (100.4, 150.7) the vertical line falls on column 100 and the horizontal line on row 150.
    canvas.hover(QPointF(100.4, 150.7));
    QCOMPARE(pixelAt(QPoint(100, 40)), QColor(Qt::darkRed));
    QCOMPARE(pixelAt(QPoint(300, 150)), QColor(Qt::darkRed));
    canvas.hover(QPointF(120, 150));
    QCOMPARE(pixelAt(QPoint(120, 40)), QColor(Qt::darkRed));
    // After the pointer moves, column 100 shows the image again, so the cross follows the pointer
    // rather than adding lines.
    QCOMPARE(pixelAt(QPoint(100, 40)), QColor(patternImage().pixel(100, 40)));

    // With polygon parameters no cross is drawn, so the image pixel shows through.
    canvas.widget.setROIParams(params(QStringLiteral("polygon")));
    QCOMPARE(pixelAt(QPoint(120, 40)), QColor(patternImage().pixel(120, 40)));
}

// Marks per key in key order, each element in list order; a hidden element makes no mark but the
// "result" element still gives the status of its own key's marks; unknown types are skipped.
void TestAnnotationView::marksFromResults()
{
    // Gives the kit a graphics item to attach to; its size does not matter here.
    QGraphicsRectItem host(0, 0, 10, 10);
    ZDGraphicsMarkKit kit(&host);
    // An empty map is accepted, returns true and produces no marks.
    QVERIFY(kit.setResults(QRectF(0, 0, 400, 300), {}));
    QVERIFY(kit.markList().isEmpty());

    // The keys are inserted as "1", "0", "2" but come out in key order. Key 1's status 2 comes
    // from its hidden "result" element even though that element follows "a". Key 2's "ok" gives
    // status 0, and "nosuchmark" adds nothing.
    VisionResultMap results;
    results["1"] = {element("a", "recording", "{\"x\":1}"), element("result", "recording", "2", false),
                    element("b", "nosuchmark", "{}"), element("c", "recording", "{\"x\":3}")};
    results["0"] = {element("d", "recording", "{\"x\":0}"), element("result", "recording", "1")};
    results["2"] = {element("e", "recording", "{}"), element("result", "recording", "ok")};
    QVERIFY(kit.setResults(QRectF(0, 0, 400, 300), results));
    QStringList names;
    QList<int> statuses;
    for (ZDMarkBase *mark : kit.markList()) {
        names << mark->objectName();
        statuses << mark->status();
    }
    QCOMPARE(names, QStringList({"d", "result", "a", "c", "e", "result"}));
    QCOMPARE(statuses, QList<int>({1, 1, 2, 2, 0, 0}));
    // Every mark built here is of type "recording", so the cast holds.
    auto *first = static_cast<RecordingMark *>(kit.markList().at(0));
    QCOMPARE(first->m_data, QByteArray("{\"x\":0}"));
    QCOMPARE(first->m_rect, QRectF(0, 0, 400, 300));
    QVERIFY(first->isUpdated());
    // The kit does not make itself or the host the marks' QObject parent.
    QCOMPARE(first->parent(), nullptr);

    // An empty rectangle together with an empty map removes all marks.
    kit.setResults(QRectF(), {});
    QVERIFY(kit.markList().isEmpty());
}

// The canvas passes an empty map with every image, so showing an image clears marks; an empty
// image leaves them.
void TestAnnotationView::marksWithImages()
{
    // Checks that marks arrive through setImage and that the item's rectangle reaches each mark.
    ZDGraphicsImageItem item;
    VisionResultMap results;
    results["0"] = {element("a", "recording", "{}")};
    item.setImage(QPixmap::fromImage(patternImage(40, 30)), QSize(40, 30), results);
    QCOMPARE(item.markKit()->markList().size(), 1);
    QCOMPARE(static_cast<RecordingMark *>(item.markKit()->markList().at(0))->m_rect, QRectF(0, 0, 40, 30));
    // Clearing the image leaves the marks in place; only the next setImage replaces them.
    item.clearImage();
    QCOMPARE(item.markKit()->markList().size(), 1);
    item.setImage(QPixmap::fromImage(patternImage(40, 30)), QSize(40, 30), {});
    QCOMPARE(item.markKit()->markList().size(), 0);
}

// A page's "SAVE_IMAGE" action writes the image as 8-bit grey, "SAVE_RESULT" the colours with
// the marks; a cancelled dialog writes nothing.
void TestAnnotationView::saveActions()
{
    // The item gets an image first, because both save actions write what it shows.
    ZDGraphicsImageItem item;
    item.setImage(QPixmap::fromImage(patternImage(40, 30)), QSize(40, 30), {});
    QString answer;
    QStringList captions;
    // A stub for the save dialog that records the caption and filter and returns the preset
    // answer, so no real dialog opens.
    fileDialogCalls().saveFile = [&](QWidget *, const QString &caption, const QString &, const QString &filter) {
        captions << caption + QLatin1Char('|') + filter;
        return answer;
    };
    // The slot is connected by its name; the action's data text selects what is saved, and the
    // file is read back to check it.
    auto save = [&](const QString &data, const QString &file) {
        QAction action(QStringLiteral("Save %1").arg(data), nullptr);
        action.setData(data);
        QObject::connect(&action, SIGNAL(triggered(bool)), &item, SLOT(OnMenuActionTriggered(bool)));
        answer = file;
        action.trigger();
        return QImage(file);
    };
    const QImage grey = save(QStringLiteral("SAVE_IMAGE"), m_root.filePath(QStringLiteral("grey.bmp")));
    QCOMPARE(grey.size(), QSize(40, 30));
    QVERIFY(grey.isGrayscale());
    QCOMPARE(qGray(grey.pixel(10, 3)), qGray(patternImage(40, 30).pixel(10, 3)));
    const QImage result = save(QStringLiteral("SAVE_RESULT"), m_root.filePath(QStringLiteral("result.bmp")));
    QCOMPARE(result.pixel(10, 3), patternImage(40, 30).pixel(10, 3));
    QCOMPARE(captions.value(0), QStringLiteral("Save SAVE_IMAGE|Bitmap (*.bmp)"));
    // An empty answer writes nothing, so the read-back image is null; the dialog was still asked,
    // which gives three captions.
    QVERIFY(save(QStringLiteral("SAVE_IMAGE"), QString()).isNull());
    QCOMPARE(captions.size(), 3);
    // Puts the standard dialog calls back so later tests are not answered by this stub.
    fileDialogCalls() = FileDialogCalls::standard();
}

// Each row: keys on a canvas with one selected region, then the multiple-selection flag, the
// region count and the image steps asked.
void TestAnnotationView::widgetKeys_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("multiSelect");
    QTest::addColumn<int>("regions");
    QTest::addColumn<int>("prev");
    QTest::addColumn<int>("next");
    QTest::newRow("Ctrl alone") << "ctrl" << true << 1 << 0 << 0;
    QTest::newRow("Ctrl with Shift") << "ctrl+shift" << false << 1 << 0 << 0;
    QTest::newRow("Ctrl released") << "ctrl ctrl-up" << false << 1 << 0 << 0;
    QTest::newRow("Ctrl released while Shift held") << "ctrl ctrl-up+shift" << true << 1 << 0 << 0;
    QTest::newRow("Delete") << "delete" << false << 0 << 0 << 0;
    QTest::newRow("Shift+Delete") << "shift+delete" << false << 1 << 0 << 0;
    QTest::newRow("Ctrl+Delete") << "ctrl+delete" << false << 1 << 0 << 0;
    QTest::newRow("Ctrl+C duplicates") << "^C" << false << 2 << 0 << 0;
    QTest::newRow("Ctrl+V does nothing") << "^V" << false << 1 << 0 << 0;
    QTest::newRow("Ctrl+A previous") << "^A" << false << 1 << 1 << 0;
    QTest::newRow("Ctrl+D next") << "^D" << false << 1 << 0 << 1;
}

// Key rows are space-separated tokens; "^X" sends Ctrl+X to the image view itself.
void TestAnnotationView::widgetKeys()
{
    QFETCH(QString, keys);
    Canvas canvas;
    // The keys only arrive once the host window is active.
    QVERIFY(QTest::qWaitForWindowActive(&canvas.host));
    // Draws one region and clicks inside it, so every row starts with one selected region.
    canvas.drawRect(QPointF(50, 50), QPointF(150, 120));
    canvas.click(QPointF(100, 85));
    QVERIFY(canvas.kit()->currentList().value(0)->isSelected());
    QSignalSpy prev(&canvas.widget, &ZDImageViewWidget::prevImage);
    QSignalSpy next(&canvas.widget, &ZDImageViewWidget::nextImage);
    for (const QString &k : keys.split(' ')) {
        if (k == "ctrl")
            canvas.ctrlDown();
        else if (k == "ctrl+shift")
            canvas.key(QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier);
        else if (k == "ctrl-up")
            canvas.ctrlUp();
        else if (k == "ctrl-up+shift")
            canvas.key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier | Qt::ShiftModifier);
        else if (k == "delete")
            canvas.key(QEvent::KeyPress, Qt::Key_Delete);
        else if (k == "shift+delete")
            canvas.key(QEvent::KeyPress, Qt::Key_Delete, Qt::ShiftModifier);
        else if (k == "ctrl+delete")
            canvas.key(QEvent::KeyPress, Qt::Key_Delete, Qt::ControlModifier);
        else if (k.startsWith('^'))
            QTest::keyClick(canvas.widget.imageView(), k.at(1).toLatin1(), Qt::ControlModifier);
    }
    // Row examples: Ctrl alone turns on multiple selection; Delete with no modifier removes the
    // selected region; Ctrl+C adds a copy, giving 2; Ctrl+A and Ctrl+D each emit one image step.
    QTEST(canvas.kit()->isMultiSelect(), "multiSelect");
    QTEST(canvas.kit()->roiCount(), "regions");
    QTEST(int(prev.size()), "prev");
    QTEST(int(next.size()), "next");
}

// Without a file name the region operations do nothing.
void TestAnnotationView::widgetNames()
{
    // A canvas with an empty file name; drawing still works, but the widget's region operations by
    // id are ignored.
    Canvas canvas(kDetection, QString());
    ZDGraphicsROIBase *region = canvas.drawRect(QPointF(50, 50), QPointF(150, 120));
    QVERIFY(region);
    const int states = canvas.kit()->historySize();
    canvas.widget.removeROI(region->roiUUID());
    canvas.widget.selectROI(region->roiUUID());
    // The select call was ignored, so the border keeps its unselected colour.
    QCOMPARE(region->borderPen().color(), QColor(region->borderColor()));
    canvas.widget.saveROIs();
    QVERIFY(ROIGraphicsStore::instance()->names().isEmpty());
    // Loading with no name changes neither the region count nor the history.
    canvas.widget.loadROIs();
    QCOMPARE(canvas.kit()->roiCount(), 1);
    QCOMPARE(canvas.kit()->historySize(), states);

    // Once a name is set, the same calls take effect: selecting turns the border red and removing
    // drops the count to 0.
    canvas.widget.setFileName(QStringLiteral("A"));
    canvas.widget.selectROI(region->roiUUID());
    QCOMPARE(region->borderPen().color(), QColor(Qt::red));
    canvas.widget.removeROI(region->roiUUID());
    QCOMPARE(canvas.kit()->roiCount(), 0);
}

// loadImage names the widget only: the store and showMarkIconSignal use the path, the kit keeps
// the name of setFileName; a file that cannot be read keeps the old image, bytes that are no
// image show nothing.
void TestAnnotationView::widgetLoadImage()
{
    // The canvas starts with the name "A", which the kit and the item keep after loadImage.
    Canvas canvas;
    const QString path = m_root.filePath(QStringLiteral("grey.png"));
    QVERIFY(greyImage(200, 150).save(path));
    canvas.widget.loadImage(path);
    QCOMPARE(canvas.widget.fileName(), path);
    QCOMPARE(canvas.kit()->currentFileName(), QStringLiteral("A"));
    QCOMPARE(canvas.item()->fileName(), QStringLiteral("A"));
    QCOMPARE(canvas.item()->image().size(), QSize(200, 150));
    // The new 200 x 150 image is fitted again, to scale 4, in the canvas view.
    QCOMPARE(canvas.item()->scaleValue(), 4.0);

    // Drawing one region emits one icon signal carrying the loaded path and true.
    QSignalSpy icon(&canvas.widget, &ZDImageViewWidget::showMarkIconSignal);
    canvas.drawRect(QPointF(20, 20), QPointF(60, 50));
    QCOMPARE(icon.size(), 1);
    QCOMPARE(icon.at(0).at(0).toString(), path);
    QCOMPARE(icon.at(0).at(1).toBool(), true);
    canvas.widget.saveROIs();
    QCOMPARE(ROIGraphicsStore::instance()->names(), QStringList{path});

    // An unreadable path still renames the widget but keeps the 200 x 150 image.
    const QString missing = m_root.filePath(QStringLiteral("missing.png"));
    canvas.widget.loadImage(missing);
    QCOMPARE(canvas.widget.fileName(), missing);
    QCOMPARE(canvas.item()->image().size(), QSize(200, 150));

    // A file that exists but holds no image data clears the image.
    const QString junk = m_root.filePath(QStringLiteral("junk.png"));
    QVERIFY(trainingtest::writeBytes(junk, "no image here"));
    canvas.widget.loadImage(junk);
    QVERIFY(canvas.item()->image().isNull());
}

// Checks that resizing the widget drops the zoom and fits again.
void TestAnnotationView::resizeRefits()
{
    Canvas canvas;
    // Two zoom-ins from the fit of 2 give 2 × 1.1 × 1.1 = 2.42.
    canvas.widget.zoom(1);
    canvas.widget.zoom(1);
    QVERIFY(canvas.item()->scaleValue() > 2.0);
    // Resizing refits the 400 x 300 image: min(600/400, 450/300) = 1.5, centred at (-300, -225).
    canvas.widget.resize(600, 450);
    QCOMPARE(canvas.item()->scaleValue(), 1.5);
    QCOMPARE(canvas.item()->pos(), QPointF(-300, -225));
}

// The relays by signature text and the close signal from the destructor.
void TestAnnotationView::signalsRelayed()
{
    // Created on the heap so the test can delete it and see the closed signal.
    auto *canvas = new Canvas;
    QSignalSpy scale(&canvas->widget, &ZDImageViewWidget::scaleChanged);
    QSignalSpy clicks(&canvas->widget, &ZDImageViewWidget::mouseClickEvent);
    QSignalSpy dclicks(&canvas->widget, &ZDImageViewWidget::mouseDClickEvent);
    QSignalSpy changed(&canvas->widget, &ZDImageViewWidget::roiChanged);
    QSignalSpy closed(&canvas->widget, &ZDImageViewWidget::closed);
    // From the fit of 2, one zoom-in gives 2.2.
    canvas->widget.zoom(1);
    QCOMPARE(scale.size(), 1);
    QCOMPARE(scale.at(0).at(0).toDouble(), 2.2);
    // Refits before drawing, so the region's press lands on image point (50, 50) as expected.
    canvas->widget.zoom(0);
    canvas->drawRect(QPointF(50, 50), QPointF(150, 120));
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(clicks.at(0).at(0).toPointF(), QPointF(50, 50));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), kDetection);
    QCOMPARE(changed.at(0).at(1).toString(), QStringLiteral("vxROI"));
    // Polygon parameters let the double-click reach the widget's double-click signal.
    canvas->widget.setROIParams(params(QStringLiteral("polygon")));
    canvas->doubleClick(QPointF(300, 200));
    QCOMPARE(dclicks.size(), 1);
    delete canvas;
    QCOMPARE(closed.size(), 1);
}

// Creates the application and runs the slots; the moc include is needed because this file declares
// Q_OBJECT classes.
QTEST_MAIN(TestAnnotationView)
#include "tst_annotation_view.moc"
