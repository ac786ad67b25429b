// The vision regions: text forms read and written back (shortest numbers, the older 6-digit
// texts, the refusals), the name table and factory, options, state colours, creation and edits
// driven as the region kit drives them on a 640 x 480 image item, and a few painted pixels.

#include "ShapeHarness.h"
#include "visionview/VisionROICircle.h"
#include "visionview/VisionROILine.h"
#include "visionview/VisionROIPolygon.h"
#include "visionview/VisionROIRectEx.h"

#include <QtTest>

using namespace shapetest;

// Builds each vision region from text or from mouse presses, moves and releases on a 640 x 480
// image item, then checks what comes back: the written text, elements, hit codes, options, pens
// and painted pixels. Shapes are used through the base interface and cast to their concrete
// classes only to read elements. Each `_data` slot fills rows whose columns its partner slot
// fetches by name, so the column names and types must match the QFETCH calls. Every slot makes its
// own ImageItem, so no state carries between rows or slots.
class TestVisionViewShapes : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs each slot once per row of the `_data` slot whose name is the same plus the
    // suffix.
    void textRoundTrip_data();
    void textRoundTrip();
    void textRefused_data();
    void textRefused();
    void codesAndFactory_data();
    void codesAndFactory();
    void optionsAndStates();
    void circleCreation_data();
    void circleCreation();
    void circleEdits_data();
    void circleEdits();
    void circleTexts();
    void rectCreation_data();
    void rectCreation();
    void rectResize_data();
    void rectResize();
    void rectRotationAndImageLimit();
    void lineWorkedExample();
    void pointLine();
    void polygonClicks();
    void ringHandles_data();
    void ringHandles();
    void ringCreationAndInnerDisc();
    void pixels();
};

// ---- text forms

void TestVisionViewShapes::textRoundTrip_data()
{
    // code is the region's type code, as paired with names in codesAndFactory_data. written is the
    // exact text toText must give, which can differ from the input where parts are dropped,
    // defaulted or rounded.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("written");
    QTest::newRow("circle") << 1 << "100,120|35" << "100,120|35";
    QTest::newRow("circle, exact digits") << 1 << "1234.5678,0.1|-20.25" << "1234.5678,0.1|-20.25";
    QTest::newRow("circle, large") << 1 << "123456.5,-7654321.125|1024.125" << "123456.5,-7654321.125|1024.125";
    // Six-digit values read and write back unchanged, so older texts keep their value.
    QTest::newRow("circle, 6-digit text") << 1 << "1234.57,1024.13|123457" << "1234.57,1024.13|123457";
    // A circle reads only the centre and the radius, so the trailing 7 is not written back.
    QTest::newRow("circle, one extra part") << 1 << "10,10|5|7" << "10,10|5";
    // An empty coordinate reads as 0 rather than refusing the point; compare the refused '1,,' in
    // textRefused_data, which has three fields.
    QTest::newRow("circle, ',5' is (0, 5)") << 1 << ",5|3" << "0,5|3";
    QTest::newRow("circle_circle") << 6 << "100,120|35|200,220|45" << "100,120|35|200,220|45";
    QTest::newRow("point") << 20 << "-10.5,20|30" << "-10.5,20|30";
    QTest::newRow("line") << 10 << "1234.5678,-0.1|5000000.5,3|40.5" << "1234.5678,-0.1|5000000.5,3|40.5";
    QTest::newRow("line, width 0") << 10 << "10,10|110,10|0" << "10,10|110,10|0";
    // Widths 0 and 0.5 both write 0, but a width of 1 writes 25, so 1 is not kept as given.
    QTest::newRow("line, width 0.5") << 10 << "10,10|110,10|0.5" << "10,10|110,10|0";
    QTest::newRow("line, width 1 is the default") << 10 << "10,10|110,10|1" << "10,10|110,10|25";
    QTest::newRow("line_line") << 11 << "0,0|10,0|25|0,5|10,5|30" << "0,0|10,0|25|0,5|10,5|30";
    QTest::newRow("point_line") << 13 << "50,50|20|10,10|110,10|25" << "50,50|20|10,10|110,10|25";
    // The line inside a point_line follows the same width rule as a plain line.
    QTest::newRow("point_line, width 0.5") << 13 << "50,50|20|10,10|110,10|0.5" << "50,50|20|10,10|110,10|0";
    QTest::newRow("rect") << 2 << "10,10|110,60" << "10,10|110,60";
    QTest::newRow("rect, angle") << 2 << "10,10|110,60|30" << "10,10|110,60|30";
    QTest::newRow("rect, fraction") << 2 << "0.1,1234.5678|-5,-6|12.5" << "0.1,1234.5678|-5,-6|12.5";
    // A part that does not parse is skipped as long as three vertices remain. The two-vertex case
    // in textRefused_data is refused.
    QTest::newRow("polygon, a part skipped") << 5 << "1,1|5,1|x|5,5" << "1,1|5,1|5,5";
    QTest::newRow("polygon") << 5 << "0.1,1234.5678|-3,4|1e+06,2" << "0.1,1234.5678|-3,4|1e+06,2";
    QTest::newRow("ring") << 4 << "10,10|50|20|0|0" << "10,10|50|20|0|0";
    // Here the closing parts 7|8 are written back as 0|0, while the fractional outer radius 50.25
    // is kept.
    QTest::newRow("ring, closing parts ignored") << 4 << "10,10|50.25|20|7|8" << "10,10|50.25|20|0|0";
}

// The second read of the written text is a fixed-point check: reading what was written must give
// the same text again.
void TestVisionViewShapes::textRoundTrip()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QFETCH(QString, written);
    ImageItem image;
    const int before = image.item.refreshCount();
    auto shape = fromText(code, text, &image.item);
    QVERIFY(shape);
    QVERIFY(shape->isComplete());
    // The count is taken before the read, so the check only needs fromText to ask for at least one
    // refresh, whatever the starting count is.
    QVERIFY(image.item.refreshCount() > before);
    QCOMPARE(shape->toText(), written);
    auto again = fromText(code, written, &image.item);
    QVERIFY(again);
    QCOMPARE(again->toText(), written);
}

void TestVisionViewShapes::textRefused_data()
{
    // Each row is a text that a fresh shape of that code must refuse.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    // A point needs exactly two fields. A third field refuses it, whether or not it holds a value.
    QTest::newRow("circle, 1,2,3 is no point") << 1 << "1,2,3|5";
    QTest::newRow("circle, 1,, is no point") << 1 << "1,,|5";
    QTest::newRow("circle, one part") << 1 << "10,10";
    QTest::newRow("circle, empty") << 1 << "";
    QTest::newRow("circle_circle, one circle") << 6 << "1,1|2";
    QTest::newRow("line, two parts") << 10 << "1,1|2,2";
    // The end '2' has no comma, so it is no point and the whole line is refused.
    QTest::newRow("line, bad end") << 10 << "1,1|2|3";
    QTest::newRow("point_line, four parts") << 13 << "1,1|2|3,3|4,4";
    QTest::newRow("point_line, bad end") << 13 << "1,1|2|3,3|4|5";
    QTest::newRow("rect, one part") << 2 << "1,1";
    QTest::newRow("rect, four parts") << 2 << "1,1|2,2|3|4";
    QTest::newRow("polygon, two parts") << 5 << "1,1|5,5";
    // Once 'x' is skipped only two vertices remain, and two vertices are refused.
    QTest::newRow("polygon, two vertices parse") << 5 << "1,1|x|5,5";
    QTest::newRow("polygon, none parse") << 5 << "a|b|c|d";
    QTest::newRow("ring, four parts") << 4 << "10,10|50|20|0";
    // The centre '10' has no y value, so the ring is refused even though it has all five parts.
    QTest::newRow("ring, bad centre") << 4 << "10|50|20|0|0";
}

// A refused read must leave the fresh shape incomplete, so no half-read region survives.
void TestVisionViewShapes::textRefused()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    ImageItem image;
    auto shape = makeShape(code);
    QVERIFY(!shape->fromText(&image.item, text));
    QVERIFY(!shape->isComplete());
}

// ---- codes, factory, options, states

void TestVisionViewShapes::codesAndFactory_data()
{
    // name is what visionShapeCodeOf maps to code. single is the expected isSingleElement.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("className"); // empty: the factory makes none
    QTest::addColumn<bool>("single");
    QTest::newRow("circle") << "circle" << 1 << "VisionROICircle" << true;
    // Name lookup is case-sensitive: 'Circle' maps to 0, and the factory makes nothing for code 0.
    QTest::newRow("Circle") << "Circle" << 0 << "" << false;
    // circle_circle and line_line reuse the single-shape classes; they are told apart only by
    // roiType and shapeName.
    QTest::newRow("circle_circle") << "circle_circle" << 6 << "VisionROICircle" << false;
    QTest::newRow("rect") << "rect" << 2 << "VisionROIRectEx" << true;
    // sector and lines have codes of their own, but the factory returns null for them.
    QTest::newRow("sector") << "sector" << 3 << "" << false;
    QTest::newRow("ring") << "ring" << 4 << "VisionROIRing" << true;
    QTest::newRow("polygon") << "polygon" << 5 << "VisionROIPolygon" << false;
    QTest::newRow("line") << "line" << 10 << "VisionROILine" << false;
    QTest::newRow("line_line") << "line_line" << 11 << "VisionROILine" << false;
    QTest::newRow("lines") << "lines" << 12 << "" << false;
    QTest::newRow("point_line") << "point_line" << 13 << "VisionROIPointLine" << false;
    QTest::newRow("point") << "point" << 20 << "VisionROIPoint" << true;
    QTest::newRow("empty") << "" << 0 << "" << false;
}

void TestVisionViewShapes::codesAndFactory()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QFETCH(QString, className);
    QFETCH(bool, single);
    QCOMPARE(visionShapeCodeOf(name), code);
    QObject parent;
    // The new shape is given parent, which owns it. The QObject parent deletes it when this slot
    // returns, so no other cleanup is needed.
    VisionROIBase *shape = newVisionShape(code, &parent);
    if (className.isEmpty()) {
        QVERIFY(!shape);
        return;
    }
    QVERIFY(shape);
    QCOMPARE(shape->parent(), &parent);
    QCOMPARE(QString::fromLatin1(shape->metaObject()->className()), className);
    QCOMPARE(shape->roiType(), code);
    QCOMPARE(shape->shapeName(), name);
    QCOMPARE(shape->isSingleElement(), single);
    // A new shape has no elements yet, so it is incomplete, hits nothing at the origin and shows
    // no text.
    QVERIFY(!shape->isComplete());
    QCOMPARE(shape->hitTest(QPointF(0, 0)), int(VisionHitNone));
    QVERIFY(shape->displayText().isEmpty());
}

void TestVisionViewShapes::optionsAndStates()
{
    auto line = makeShape(VisionShapeLine);
    // The mixed spellings below show that option names match without regard to case. A line starts
    // with Orientation true.
    QCOMPARE(line->option("Orientation"), QVariant(true));
    line->setOption("HASBORDER", false);
    QCOMPARE(line->option("hasBorder"), QVariant(false));
    line->setOption("hasBorder", QVariant()); // an invalid value does not convert to bool
    QCOMPARE(line->option("hasborder"), QVariant(false));
    line->setOption("Rotatable", false);
    // Rotatable is not a line option: setting it changes nothing readable, and reading it gives an
    // invalid QVariant, as an unknown name does.
    QVERIFY(!line->option("Rotatable").isValid());
    QVERIFY(!line->option("colour").isValid());

    auto rect = makeShape(VisionShapeRect);
    auto *rectEx = qobject_cast<VisionROIRectEx *>(rect.get());
    QVERIFY(rectEx->isRotatable());
    // On a rectangle the lowercase spelling switches isRotatable off. Reading 'Rotatable' back
    // still gives an invalid QVariant, and Orientation reads false.
    rect->setOption("rotatable", false);
    QVERIFY(!rectEx->isRotatable());
    QCOMPARE(rect->option("Orientation"), QVariant(false));
    QVERIFY(!rect->option("Rotatable").isValid());

    auto circle = makeShape(VisionShapeCircle);
    // In state 0 the outline is red and 5 pixels wide.
    QCOMPARE(circle->outlinePen().color(), QColor(Qt::red));
    QCOMPARE(circle->outlinePen().width(), 5);
    // State 1 turns the outline and the arrow heads yellow, while the cross line stays red and the
    // label green.
    circle->setRoiState(1);
    QCOMPARE(circle->outlinePen().color(), QColor(Qt::yellow));
    QCOMPARE(circle->arrowHeadPen().color(), QColor(Qt::yellow));
    QCOMPARE(circle->crossLinePen().color(), QColor(Qt::red));
    QCOMPARE(circle->labelPen().color(), QColor(Qt::green));
    // Inherit state 1 greys only the outline; the arrow heads keep the state colour. Setting it
    // back to 0 restores yellow.
    circle->setInheritState(1);
    QCOMPARE(circle->outlinePen().color(), QColor(Qt::gray));
    QCOMPARE(circle->arrowHeadPen().color(), QColor(Qt::yellow));
    circle->setInheritState(0);
    QCOMPARE(circle->outlinePen().color(), QColor(Qt::yellow));
    circle->setRoiState(2);
    QCOMPARE(circle->outlinePen().color(), QColor(Qt::blue));
    // State 7 has no colour listed above, and the expected outline for it is red.
    circle->setRoiState(7);
    QCOMPARE(circle->outlinePen().color(), QColor(Qt::red));

    // A shape starts with a six-character id. Setting an empty id keeps that id, since itemText
    // still begins with randomId.
    const QString randomId = circle->roiId();
    QCOMPARE(randomId.size(), 6);
    ImageItem image;
    QVERIFY(circle->fromText(&image.item, QStringLiteral("100,120|35")));
    circle->setRoiId(QString());
    // itemText joins the id, the shape name and toText with '#'.
    QCOMPARE(circle->itemText(), randomId + "#circle#100,120|35");
    circle->setRoiId("aB3xY9");
    QCOMPARE(circle->itemText(), QStringLiteral("aB3xY9#circle#100,120|35"));
}

// ---- circle

void TestVisionViewShapes::circleCreation_data()
{
    // Every row presses at (100, 100). moves are the positions between the press and the release.
    QTest::addColumn<QPolygonF>("moves");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<double>("radius"); // 0: nothing added
    QTest::newRow("click, no drag") << QPolygonF() << QPointF(100, 100) << 0.0;
    // A release 5 from the centre adds nothing, while 5.5 adds a circle.
    QTest::newRow("radius 5") << pts({{103, 100}}) << QPointF(105, 100) << 0.0;
    QTest::newRow("radius 5.5") << pts({{103, 100}}) << QPointF(105.5, 100) << 5.5;
    // A release on the top edge at (100, 0) still keeps the radius of 100, so touching the edge is
    // allowed.
    QTest::newRow("to the image's edge") << pts({{100, 50}}) << QPointF(100, 0) << 100.0;
    // (700, 100) is outside the 640-wide image. A radius of 200 from the move to (300, 100) would
    // also reach past the image, so the expected 50 is the radius of the move to (150, 100).
    QTest::newRow("ends outside: last preview") << pts({{150, 100}, {300, 100}}) << QPointF(700, 100) << 50.0;
}

// Whether or not a circle is added, no handle may stay hit once the mouse is released.
void TestVisionViewShapes::circleCreation()
{
    QFETCH(QPolygonF, moves);
    QFETCH(QPointF, release);
    QFETCH(double, radius);
    ImageItem image;
    auto shape = makeShape(VisionShapeCircle);
    auto *circle = qobject_cast<VisionROICircle *>(shape.get());
    click(*shape, &image.item, QPointF(100, 100), moves, release);
    QCOMPARE(shape->isComplete(), radius > 0);
    QCOMPARE(circle->elementCount(), radius > 0 ? 1 : 0);
    if (radius > 0) {
        QCOMPARE(circle->element(0).radius, radius);
        QVERIFY(!circle->pendingCentrePoint());
    } else {
        QVERIFY(circle->pendingCentrePoint()); // the centre stays for the next press
    }
    QCOMPARE(shape->currentHit(), int(VisionHitNone));
}

void TestVisionViewShapes::circleEdits_data()
{
    // text is the starting region, from the press, path the moves before the release, hit the code
    // drag must report and after the expected written text.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPolygonF>("path");
    QTest::addColumn<int>("hit");
    QTest::addColumn<QString>("after");
    // Moving the right handle to x = 330 would give radius 10, below 16, so the drag is ignored
    // and 50 stays.
    QTest::newRow("right handle below 16") << "320,240|50" << QPointF(370, 240) << pts({{330, 240}}) << -45 << "320,240|50";
    QTest::newRow("right handle to 80") << "320,240|50" << QPointF(370, 240) << pts({{400, 240}}) << -45 << "320,240|80";
    // Pulling the top handle up to y = -300 leaves the radius at 50.
    QTest::newRow("top handle out of the image") << "320,240|50" << QPointF(320, 190) << pts({{320, -300}}) << -44 << "320,240|50";
    QTest::newRow("left handle") << "320,240|50" << QPointF(270, 240) << pts({{300, 250}}) << -46 << "320,240|20";
    // Moving the centre 30 up and 30 left would put the circle's edge at -20 on both axes, outside
    // the image, so nothing moves.
    QTest::newRow("move up-left at the corner") << "60,60|50" << QPointF(60, 60) << pts({{30, 30}}) << -39 << "60,60|50";
    // The x part would leave the image but the y part fits, so only the 30 down is applied, giving
    // 60,90.
    QTest::newRow("move left-down: down only") << "60,60|50" << QPointF(60, 60) << pts({{30, 90}}) << -39 << "60,90|50";
    QTest::newRow("miss") << "60,60|50" << QPointF(300, 300) << pts({{310, 310}}) << -100 << "60,60|50";
}

void TestVisionViewShapes::circleEdits()
{
    QFETCH(QString, text);
    QFETCH(QPointF, from);
    QFETCH(QPolygonF, path);
    QFETCH(int, hit);
    QFETCH(QString, after);
    ImageItem image;
    // The same rows run for the point shape, which must edit exactly as a circle does.
    for (int code : {int(VisionShapeCircle), int(VisionShapePoint)}) {
        auto shape = fromText(code, text, &image.item);
        QVERIFY(shape);
        QCOMPARE(drag(*shape, &image.item, from, path), hit);
        QCOMPARE(shape->toText(), after);
    }
}

// Display text rounds the centre (10.6 to 11, 20.4 to 20) but drops the radius's fraction (30.9 to
// 30). A circle_circle shows no text.
void TestVisionViewShapes::circleTexts()
{
    ImageItem image;
    auto shape = fromText(VisionShapeCircle, QStringLiteral("10.6,20.4|30.9"), &image.item);
    QCOMPARE(shape->displayText(), QStringLiteral("X:11  Y:20  R:30"));
    QVERIFY(fromText(VisionShapeCircleCircle, "1,1|20|100,100|20", &image.item)->displayText().isEmpty());
    QVERIFY(fromText(VisionShapePoint, "1,1|20", &image.item)->displayText() == QStringLiteral("X:1  Y:1  R:20"));
}

// ---- rectangle

void TestVisionViewShapes::rectCreation_data()
{
    // from and to are the press and the release, with one move at their midpoint.
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QRectF>("rect"); // null: nothing made
    // A 5 x 5 drag makes nothing, yet a 6 x 1 drag makes a rectangle one pixel high.
    QTest::newRow("5 x 5") << QPointF(10, 10) << QPointF(15, 15) << QRectF();
    QTest::newRow("6 x 1") << QPointF(10, 10) << QPointF(16, 11) << QRectF(10, 10, 6, 1);
    // Dragging from bottom-right to top-left still stores a rectangle with positive size at (10,
    // 10).
    QTest::newRow("normalised") << QPointF(110, 60) << QPointF(10, 10) << QRectF(10, 10, 100, 50);
}

void TestVisionViewShapes::rectCreation()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(QRectF, rect);
    ImageItem image;
    auto shape = makeShape(VisionShapeRect);
    auto *r = qobject_cast<VisionROIRectEx *>(shape.get());
    click(*shape, &image.item, from, pts({(from + to) / 2}), to);
    QCOMPARE(shape->isComplete(), !rect.isNull());
    // A rectangle made by dragging starts unturned and with a rotate handle.
    if (!rect.isNull()) {
        QCOMPARE(r->element(0).rect, rect);
        QCOMPARE(r->element(0).angle, 0.0);
        QVERIFY(r->element(0).rotateHandle);
    }
}

void TestVisionViewShapes::rectResize_data()
{
    // The rectangle (100, 100)-(200, 160), centre (150, 130), at 0° and at 90° (text angle 270).
    QTest::addColumn<QString>("text");
    // d is the single move from the press. rect is the unrotated rectangle afterwards, compared
    // loosely with near.
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("d");
    QTest::addColumn<int>("hit");
    QTest::addColumn<QRectF>("rect");
    const QString flat = QStringLiteral("100,100|200,160");
    const QString turned = QStringLiteral("100,100|200,160|270");
    // Moving the right edge 20 to the right widens 100 to 120 and keeps the left edge where it
    // was.
    QTest::newRow("right") << flat << QPointF(200, 130) << QPointF(20, 0) << -45 << QRectF(100, 100, 120, 60);
    QTest::newRow("left") << flat << QPointF(100, 130) << QPointF(20, 0) << -46 << QRectF(120, 100, 80, 60);
    QTest::newRow("top") << flat << QPointF(150, 100) << QPointF(0, -10) << -44 << QRectF(100, 90, 100, 70);
    QTest::newRow("bottom") << flat << QPointF(150, 160) << QPointF(0, 10) << -43 << QRectF(100, 100, 100, 70);
    // A corner drag moves both adjacent edges: (10, 10) at the top-left shrinks the rectangle to
    // 90 x 50 at (110, 110).
    QTest::newRow("top-left") << flat << QPointF(100, 100) << QPointF(10, 10) << -50 << QRectF(110, 110, 90, 50);
    QTest::newRow("top-right") << flat << QPointF(200, 100) << QPointF(10, -10) << -49 << QRectF(100, 90, 110, 70);
    QTest::newRow("bottom-right") << flat << QPointF(200, 160) << QPointF(10, 10) << -48 << QRectF(100, 100, 110, 70);
    QTest::newRow("bottom-left") << flat << QPointF(100, 160) << QPointF(-10, 10) << -47 << QRectF(90, 100, 110, 70);
    // The width would drop to 10, below 16, so the drag is ignored.
    QTest::newRow("right, below 16") << flat << QPointF(200, 130) << QPointF(-90, 0) << -45 << QRectF(100, 100, 100, 60);
    QTest::newRow("move") << flat << QPointF(150, 130) << QPointF(-5, 7) << -39 << QRectF(95, 107, 100, 60);
    // The left edge would go to x = -50, so the x part is dropped while the 7 down is kept.
    QTest::newRow("move against the left edge") << flat << QPointF(150, 130) << QPointF(-150, 7) << -39 << QRectF(100, 107, 100, 60);
    // At 90° the right edge's handle sits below the centre and follows the drag downwards.
    QTest::newRow("90°, right") << turned << QPointF(150, 180) << QPointF(0, 10) << -45 << QRectF(95, 105, 110, 60);
    // The bottom handle sits 30 left of the centre, at (120, 130). Ten further left gives a height
    // of 70 with the centre at (145, 130), so the rectangle is 100 x 70 at (95, 95).
    QTest::newRow("90°, bottom") << turned << QPointF(120, 130) << QPointF(-10, 0) << -43 << QRectF(95, 95, 100, 70);
}

void TestVisionViewShapes::rectResize()
{
    QFETCH(QString, text);
    QFETCH(QPointF, from);
    QFETCH(QPointF, d);
    QFETCH(int, hit);
    QFETCH(QRectF, rect);
    ImageItem image;
    auto shape = fromText(VisionShapeRect, text, &image.item);
    QVERIFY(shape);
    QCOMPARE(drag(*shape, &image.item, from, pts({from + d})), hit);
    const QRectF got = qobject_cast<VisionROIRectEx *>(shape.get())->element(0).rect;
    // On failure the message prints the rectangle actually got, so the row's numbers can be
    // compared by eye.
    QVERIFY2(near(got, rect), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(got.x()).arg(got.y()).arg(got.width()).arg(got.height())));
}

void TestVisionViewShapes::rectRotationAndImageLimit()
{
    ImageItem image;
    auto shape = fromText(VisionShapeRect, QStringLiteral("50,70|150,130|0"), &image.item);
    auto *rect = qobject_cast<VisionROIRectEx *>(shape.get());
    QVERIFY(rect->isRotatable());
    // The rotate handle sits on the centre line x = 100, 36 above the top edge at y = 70.
    QVERIFY(near(*rect->element(0).rotateHandle, QPointF(100, 34)));
    // Dragging the handle to the right of the centre (100, 100) turns the rectangle to 90. The
    // display text shows this internal angle.
    QCOMPARE(drag(*shape, &image.item, QPointF(100, 34), pts({{150, 100}})), int(VisionHitRotate));
    QVERIFY(near(rect->element(0).angle, 90));
    QCOMPARE(shape->displayText(), QString::fromUtf8("L:50  T:70  W:100  H:60  θ:90°"));
    // Dragged to the left of the centre, the angle becomes 270, which toText writes as 90. A text
    // angle and its internal angle add up to 360, as 30 reading as 330 shows below.
    QCOMPARE(drag(*shape, &image.item, *rect->element(0).rotateHandle, pts({{50, 100}})), int(VisionHitRotate));
    QVERIFY(near(rect->element(0).angle, 270));
    QCOMPARE(shape->toText(), QStringLiteral("50,70|150,130|90"));

    // Internal angle 330 for the text's 30.
    auto turned = fromText(VisionShapeRect, QStringLiteral("10,10|110,60|30"), &image.item);
    QCOMPARE(qobject_cast<VisionROIRectEx *>(turned.get())->element(0).angle, 330.0);
    QCOMPARE(turned->displayText(), QString::fromUtf8("L:10  T:10  W:100  H:50  θ:330°"));
    auto flat = fromText(VisionShapeRect, QStringLiteral("10,10|110,60"), &image.item);
    // A text without an angle makes a rectangle that cannot rotate and has no rotate handle. Its
    // display text has no angle, and (60, -26), 36 above the top edge, hits nothing.
    QVERIFY(!qobject_cast<VisionROIRectEx *>(flat.get())->isRotatable());
    QVERIFY(!qobject_cast<VisionROIRectEx *>(flat.get())->element(0).rotateHandle);
    QCOMPARE(flat->displayText(), QStringLiteral("L:10  T:10  W:100  H:50"));
    QCOMPARE(flat->hitTest(QPointF(60, -26)), int(VisionHitNone));

    // Turned by 45°, a move whose unrotated edge stays inside but whose rotated corner would
    // leave the image is undone; the motion adds up from the same press point.
    auto diamond = fromText(VisionShapeRect, QStringLiteral("100,100|200,160|315"), &image.item);
    auto *d = qobject_cast<VisionROIRectEx *>(diamond.get());
    QCOMPARE(diamond->hitTest(QPointF(150, 130)), int(VisionHitBody));
    diamond->mousePress(&image.item, QPointF(150, 130), VisionHitBody);
    // A move 95 to the left would put the unrotated left edge at 5, still inside, but the turned
    // corners would leave the image, so the rectangle stays as it was.
    diamond->mouseMove(&image.item, QPointF(55, 130));
    QCOMPARE(d->element(0).rect, QRectF(100, 100, 100, 60));
    diamond->mouseMove(&image.item, QPointF(140, 130)); // -10 from the press: fits
    QCOMPARE(d->element(0).rect, QRectF(90, 100, 100, 60));
    diamond->mouseRelease(&image.item, QPointF(140, 130));
}

// ---- line and point-line

void TestVisionViewShapes::lineWorkedExample()
{
    ImageItem image;
    auto shape = makeShape(VisionShapeLine);
    auto *line = qobject_cast<VisionROILine *>(shape.get());
    // The first click only fixes p1, so the line is not yet complete.
    click(*shape, &image.item, QPointF(10, 10));
    QVERIFY(!shape->isComplete());
    // The release at (110, 10), not the press at (100, 10), becomes p2.
    click(*shape, &image.item, QPointF(100, 10), pts({{105, 10}}), QPointF(110, 10));
    QVERIFY(shape->isComplete());
    const LineElement &e = line->element(0);
    QCOMPARE(e.line, QLineF(10, 10, 110, 10));
    // New lines get width 25. The width handle sits 25 above p2, and the arrows sit 25 below each
    // end, on the other side of the line.
    QCOMPARE(e.width, 25.0);
    QVERIFY(near(e.widthHandle, QPointF(110, -15)));
    QVERIFY(near(e.arrowStart, QPointF(10, 35)));
    QVERIFY(near(e.arrowEnd, QPointF(110, 35)));
    QCOMPARE(shape->toText(), QStringLiteral("10,10|110,10|25"));

    // Moving the width handle from y = -15 to y = -30 gives width 40, its distance from the line
    // at y = 10.
    QCOMPARE(drag(*shape, &image.item, QPointF(110, -15), pts({{110, -30}})), int(VisionHitLineWidth));
    QCOMPARE(line->element(0).width, 40.0);
    // Dragged onto p2 the width stays: a width of 1 or less would read back as another region.
    QCOMPARE(drag(*shape, &image.item, line->element(0).widthHandle, pts({{110, 10.5}, {110, 10}})),
             int(VisionHitLineWidth));
    QCOMPARE(line->element(0).width, 40.0);
    // A body drag is not held by the image.
    QCOMPARE(drag(*shape, &image.item, QPointF(60, 0), pts({{60, -100}})), int(VisionHitBody));
    // A move of 100 up takes both ends to y = -90, above the image's top.
    QCOMPARE(line->element(0).line, QLineF(10, -90, 110, -90));

    shape->setOption("hasBorder", false);
    // Without a border, toText writes width 0, and the width handle no longer hits.
    QCOMPARE(shape->toText(), QStringLiteral("10,-90|110,-90|0"));
    QCOMPARE(shape->hitTest(line->element(0).widthHandle), int(VisionHitNone));

    // Two lines: four clicks.
    auto two = makeShape(VisionShapeLineLine);
    // Each line takes two clicks, so after three clicks only the first line is done and the pair
    // is incomplete.
    for (const QPointF &p : {QPointF(0, 0), QPointF(50, 0), QPointF(0, 50)})
        click(*two, &image.item, p);
    QVERIFY(!two->isComplete());
    click(*two, &image.item, QPointF(50, 50));
    QCOMPARE(two->toText(), QStringLiteral("0,0|50,0|25|0,50|50,50|25"));
}

void TestVisionViewShapes::pointLine()
{
    ImageItem image;
    // A drag of 2 leaves the point at the default radius 25, while a drag of 30 sets it to 30. The
    // point is made first, then the line with two clicks.
    for (double reach : {2.0, 30.0}) {
        auto shape = makeShape(VisionShapePointLine);
        auto *pl = qobject_cast<VisionROIPointLine *>(shape.get());
        click(*shape, &image.item, QPointF(100, 100), pts({{100 + reach, 100}}), QPointF(100 + reach, 100));
        click(*shape, &image.item, QPointF(10, 10));
        QVERIFY(!shape->isComplete());
        // The move to (120, 20) is only a preview; the release back at (110, 10) fixes p2.
        click(*shape, &image.item, QPointF(110, 10), pts({{120, 20}}), QPointF(110, 10));
        QVERIFY(shape->isComplete());
        QCOMPARE(pl->pointElement().radius, reach > 5 ? reach : 25.0);
        QCOMPARE(pl->line().line, QLineF(10, 10, 110, 10));
        QCOMPARE(shape->toText(), QStringLiteral("100,100|%1|10,10|110,10|25").arg(reach > 5 ? reach : 25.0));
    }
    // The point is held by the image, the line is not.
    auto shape = fromText(VisionShapePointLine, "30,300|20|100,100|200,100|25", &image.item);
    // At x = 0 the point's radius-20 circle would cross the left edge, so only its 10 down is
    // kept. The line below moves 300 up with no limit.
    QCOMPARE(drag(*shape, &image.item, QPointF(30, 300), pts({{0, 310}})), int(VisionHitBody));
    QCOMPARE(drag(*shape, &image.item, QPointF(150, 100), pts({{150, -200}})), int(VisionHitBody));
    QCOMPARE(shape->toText(), QStringLiteral("30,310|20|100,-200|200,-200|25"));
    // The point's right handle is at (50, 310), and moving it to x = 40 would give radius 10.
    QCOMPARE(drag(*shape, &image.item, QPointF(50, 310), pts({{40, 310}})), int(VisionHitRight));
    QCOMPARE(qobject_cast<VisionROIPointLine *>(shape.get())->pointElement().radius, 20.0); // below 16
}

// ---- polygon and ring

void TestVisionViewShapes::polygonClicks()
{
    ImageItem image;
    auto shape = makeShape(VisionShapePolygon);
    auto *polygon = qobject_cast<VisionROIPolygon *>(shape.get());
    // Vertices are added one per click, and a click repeating the last vertex adds none.
    click(*shape, &image.item, QPointF(10, 10));
    click(*shape, &image.item, QPointF(10, 10)); // the same point again: no vertex
    click(*shape, &image.item, QPointF(100, 10));
    QCOMPARE(polygon->vertices().size(), 2);
    // With two vertices the double click does not finish the polygon; after a third vertex it
    // does.
    shape->mouseDoubleClick(&image.item, QPointF(100, 10));
    QVERIFY(!shape->isComplete()); // two vertices stay in creation
    click(*shape, &image.item, QPointF(100, 100));
    shape->mouseDoubleClick(&image.item, QPointF(100, 100));
    QVERIFY(shape->isComplete());
    QCOMPARE(shape->toText(), QStringLiteral("10,10|100,10|100,100"));
    // A press near (100, 10) reports 1 and a press near (100, 100) reports 2, counting the
    // vertices from 0 in the order they were added. Inside the triangle the press hits the body.
    QCOMPARE(shape->hitTest(QPointF(103, 12)), 1);
    QCOMPARE(shape->hitTest(QPointF(80, 40)), int(VisionHitBody));
    QCOMPARE(drag(*shape, &image.item, QPointF(100, 100), pts({{120, 130}})), 2);
    // A body drag is stopped at the image's top edge and goes on sideways.
    QCOMPARE(drag(*shape, &image.item, QPointF(80, 40), pts({{85, 20}})), int(VisionHitBody));
    // The move's -20 in y would lift the top vertices to y = -10, so only the 5 in x is applied.
    // The third vertex had already moved to (120, 130), so it ends at 125,130.
    QCOMPARE(shape->toText(), QStringLiteral("15,10|105,10|125,130"));
}

void TestVisionViewShapes::ringHandles_data()
{
    // Every row starts from the ring centred at (200, 200) with outer radius 50 and inner radius
    // 30, then makes a single move from from to to.
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<int>("hit");
    QTest::addColumn<double>("outer");
    QTest::addColumn<double>("inner");
    // The ring "200,200|50|30|0|0".
    QTest::newRow("outer inside the inner radius") << QPointF(250, 200) << QPointF(220, 200) << -41 << 30.0 << 30.0;
    // The outer radius follows only the horizontal offset: (290, 260) gives 90, not the
    // straight-line distance of about 108.
    QTest::newRow("outer out") << QPointF(250, 200) << QPointF(290, 260) << -41 << 90.0 << 30.0;
    // The inner radius is capped at the outer 50, and to the left of the centre it drops to 0.
    QTest::newRow("inner beyond the outer") << QPointF(230, 200) << QPointF(300, 200) << -40 << 50.0 << 50.0;
    QTest::newRow("inner left of the centre") << QPointF(230, 200) << QPointF(150, 200) << -40 << 50.0 << 0.0;
    // The body moves 700 to the right with no vertical change, past the image's right edge.
    QTest::newRow("body") << QPointF(200, 240) << QPointF(900, 240) << -39 << 50.0 << 30.0;
}

void TestVisionViewShapes::ringHandles()
{
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(int, hit);
    QFETCH(double, outer);
    QFETCH(double, inner);
    ImageItem image;
    auto shape = fromText(VisionShapeRing, "200,200|50|30|0|0", &image.item);
    auto *ring = qobject_cast<VisionROIRing *>(shape.get());
    QCOMPARE(drag(*shape, &image.item, from, pts({to})), hit);
    QCOMPARE(ring->outer(), outer);
    QCOMPARE(ring->inner(), inner);
    if (hit == VisionHitBody)
        QCOMPARE(ring->centrePoint(), QPointF(900, 200)); // no image limit
}

void TestVisionViewShapes::ringCreationAndInnerDisc()
{
    ImageItem image;
    // Creation: one drag; no minimum.
    auto made = makeShape(VisionShapeRing);
    // The release is 3 across and 4 down from the centre, 5 away, so the outer radius is 5. The
    // inner radius and the closing parts are 0.
    click(*made, &image.item, QPointF(100, 100), pts({{101, 100}}), QPointF(103, 104));
    QVERIFY(made->isComplete());
    QCOMPARE(made->toText(), QStringLiteral("100,100|5|0|0|0"));
    // An inner radius of 1 is a full disc; 1.5 has an inner circle.
    QVERIFY(!qobject_cast<VisionROIRing *>(fromText(VisionShapeRing, "0,0|9|1|0|0", &image.item).get())->hasInnerPath());
    auto holed = fromText(VisionShapeRing, "100,100|50|20|0|0", &image.item);
    QVERIFY(qobject_cast<VisionROIRing *>(fromText(VisionShapeRing, "0,0|9|1.5|0|0", &image.item).get())->hasInnerPath());
    // (100, 95) lies inside the inner radius of 20, in the hole, so it hits nothing. (100, 70), 30
    // from the centre, hits the body.
    QCOMPARE(holed->hitTest(QPointF(100, 95)), int(VisionHitNone));
    QCOMPARE(holed->hitTest(QPointF(100, 70)), int(VisionHitBody));
}

// ---- pixels

void TestVisionViewShapes::pixels()
{
    ImageItem image;
    const QColor cyan(Qt::cyan);

    // Handles: cyan squares on the circle; the centre's cross in the point.
    auto circle = fromText(VisionShapeCircle, "100,100|40", &image.item);
    QImage painted = paintShape(*circle, true);
    // (140, 100) and (100, 60) are the right and top points of the radius-40 circle. Painted with
    // false, the top point shows the red outline instead of a handle.
    QCOMPARE(painted.pixelColor(140, 100), cyan);
    QCOMPARE(painted.pixelColor(100, 60), cyan);
    QCOMPARE(paintShape(*circle, false).pixelColor(100, 60), QColor(Qt::red));

    // Inherited: a grey outline.
    circle->setInheritState(1);
    QCOMPARE(paintShape(*circle, false).pixelColor(100, 60), QColor(Qt::gray));

    // The SOI polygon is filled dark; others are outlines.
    auto polygon = fromText(VisionShapePolygon, "10,10|200,10|200,200|10,200", &image.item);
    // In state 0 the polygon's inside stays the white background.
    QCOMPARE(paintShape(*polygon, false).pixelColor(100, 100), QColor(Qt::white));
    polygon->setRoiState(1);
    const QColor filled = paintShape(*polygon, false).pixelColor(100, 100);
    // (40, 42, 48) at alpha 200 over white.
    QVERIFY2(std::abs(filled.red() - 86) <= 2 && std::abs(filled.blue() - 93) <= 2, qPrintable(filled.name()));
    QCOMPARE(paintShape(*polygon, true).pixelColor(200, 200), cyan);

    // The line's arrow heads point away from the band: the arm of the head at (10, 35).
    auto line = fromText(VisionShapeLine, "10,10|110,10|25", &image.item);
    const QImage lineImage = paintShape(*line, true);
    // (15, 25) is on the arm of the head at (10, 35). p1 at (10, 10) carries a cyan handle.
    QCOMPARE(lineImage.pixelColor(15, 25), QColor(Qt::red));
    QCOMPARE(lineImage.pixelColor(60, 10), QColor(Qt::white)); // the band is drawn, not the line
    QCOMPARE(lineImage.pixelColor(10, 10), cyan);

    // The ring's arrow head at the outer handle points right.
    auto ring = fromText(VisionShapeRing, "300,300|50|20|0|0", &image.item);
    const QImage ringImage = paintShape(*ring, false);
    // (341, 295) is 9 left of and 5 above the outer handle at (350, 300), on the head's arm. The
    // centre is left unpainted.
    QCOMPARE(ringImage.pixelColor(341, 295), QColor(Qt::red));
    QCOMPARE(ringImage.pixelColor(300, 300), QColor(Qt::white));
}

// QTEST_MAIN supplies main. Because the Q_OBJECT class is defined in this .cpp file, its moc
// output is included at the end.
QTEST_MAIN(TestVisionViewShapes)
#include "tst_visionview_shapes.moc"
