// The region shape model with the rectangle, circle and ring: creation, hit codes, edits, text
// forms, property objects (Python's json as the outside reader), LabelMe shapes, colours and
// painting into a real image. Ordinary task type throughout (the OCR widths have their own test
// program, since the width flags never clear).

#include "RegionHarness.h"

#include "base/ValueHelpers.h"
#include "training/project/TrainingContext.h"
#include "visionview/VisionROIBase.h"

#include <QJsonArray>
#include <QtTest>

using namespace regiontest;

// Slots run in declaration order. initTestCase fixes the ordinary widths before any other slot
// makes a region.
class TestAnnotationRegions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void creation_data();
    void creation();
    void invalidRegionsAreNotHit();
    void hits_data();
    void hits();
    void rectCornerStopsAtMinimum_data();
    void rectCornerStopsAtMinimum();
    void rectRotation();
    void rectMoveAgainstBorder();
    void rectRotatableRules();
    void rectSidesAndStartMarker();
    void circleHandles();
    void ringHandles_data();
    void ringHandles();
    void textRoundTrips_data();
    void textRoundTrips();
    void malformedTexts_data();
    void malformedTexts();
    void propertyObjects();
    void propertyObjectMissingKeys();
    void labelMeShapes();
    void penWidthSnap_data();
    void penWidthSnap();
    void coloursAndState();
    void cloneKeepsIdAndOwnsItsGeometry();
    void paintRectangle();
    void paintCircleRingAndHidden();
    void paintWhileCreating();
    void shapeTables();
    void geometryHelpers();
};

void TestAnnotationRegions::initTestCase()
{
    TrainingContext::instance()->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    // Making a region after the task type is set fixes the shared widths. In the ordinary mode the
    // handles and the edit minimum are both 12.
    ZDGraphicsROIRect first;
    QCOMPARE(ZDGraphicsROIBase::handleSize(), 12.0);
    QCOMPARE(ZDGraphicsROIBase::minEditSize(), 12.0);
}

void TestAnnotationRegions::creation_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QPointF>("press");
    QTest::addColumn<QPolygonF>("moves");
    QTest::addColumn<QPointF>("release");
    QTest::addColumn<QString>("text"); // "" while invalid

    // A click with no drag gives a 0 x 0 rectangle, which is not valid.
    QTest::newRow("rect click") << int(ROIShapeRect) << QPointF(10, 10) << QPolygonF() << QPointF(10, 10) << QString();
    // The release, not the move, sets the opposite corner, and a 5 x 5 rectangle is still refused.
    QTest::newRow("rect 5x5") << int(ROIShapeRect) << QPointF(10, 10) << pts({{13, 13}}) << QPointF(15, 15) << QString();
    // A 6 x 1 rectangle is kept, so a side of 1 alone does not refuse it. A mouse-made rectangle
    // writes its angle, 0, as a third part.
    QTest::newRow("rect 6x1") << int(ROIShapeRect) << QPointF(10, 10) << QPolygonF() << QPointF(16, 11)
                              << QStringLiteral("10,10|16,11|0");
    QTest::newRow("rect down-right") << int(ROIShapeRect) << QPointF(10, 10) << pts({{30, 30}}) << QPointF(50, 40)
                                     << QStringLiteral("10,10|50,40|0");
    // When dragged up and left, the text still starts at the top-left corner.
    QTest::newRow("rect up-left") << int(ROIShapeRect) << QPointF(50, 40) << pts({{30, 30}}) << QPointF(10, 10)
                                  << QStringLiteral("10,10|50,40|0");
    // A radius of 5 from the release is refused, while 6 in the next row is kept.
    QTest::newRow("circle r 5") << int(ROIShapeCircle) << QPointF(100, 100) << QPolygonF() << QPointF(105, 100) << QString();
    QTest::newRow("circle r 6") << int(ROIShapeCircle) << QPointF(100, 100) << QPolygonF() << QPointF(100, 106)
                                << QStringLiteral("100,100|6");
    // The band leaves the 400 x 300 image at r 150: the last in-image radius (50) is taken.
    QTest::newRow("circle leaving image") << int(ROIShapeCircle) << QPointF(100, 100) << pts({{150, 100}, {100, 250}})
                                          << QPointF(100, 250) << QStringLiteral("100,100|50");
    // Released on its centre, a ring still becomes valid, with outer and inner radius 0.
    QTest::newRow("ring on centre") << int(ROIShapeRing) << QPointF(50, 50) << QPolygonF() << QPointF(50, 50)
                                    << QStringLiteral("50,50|0|0|0|0");
    // The release point sets the outer radius: (50,80) is 30 from the centre. The move to (60,50)
    // leaves no trace.
    QTest::newRow("ring") << int(ROIShapeRing) << QPointF(50, 50) << pts({{60, 50}}) << QPointF(50, 80)
                          << QStringLiteral("50,50|30|0|0|0");
    // Released on its centre, an arc stays invalid even though the move went 20 away.
    QTest::newRow("arc on centre") << int(ROIShapeArc) << QPointF(100, 100) << pts({{120, 100}}) << QPointF(100, 100)
                                   << QString();
    // Released 40 from the centre, the arc gets radius 40 and width 39, which leaves an inner
    // radius of 1.
    QTest::newRow("arc") << int(ROIShapeArc) << QPointF(100, 100) << QPolygonF() << QPointF(140, 100)
                         << QStringLiteral("100,100|40|39|0|0");
}

void TestAnnotationRegions::creation()
{
    QFETCH(int, shape);
    QFETCH(QPointF, press);
    QFETCH(QPolygonF, moves);
    QFETCH(QPointF, release);
    QFETCH(QString, text);
    ImageItem image;
    auto region = makeRegion(shape);
    create(*region, &image.item, press, moves, release);
    // A non-empty text column marks the rows that are expected to be valid.
    QCOMPARE(region->isValid(), !text.isEmpty());
    if (!text.isEmpty())
        QCOMPARE(region->toText(), text);
    // For a created arc, radius minus width is 1 (40 - 39), and isFullRing holds.
    if (shape == ROIShapeArc && region->isValid()) {
        auto *arc = static_cast<ZDGraphicsROIArc *>(region.get());
        QCOMPARE(arc->radius() - arc->width(), 1.0);
        QVERIFY(arc->isFullRing());
    }
}

void TestAnnotationRegions::invalidRegionsAreNotHit()
{
    ImageItem image;
    // For each of the four shapes there is no hit before creation, and none while a creation is
    // still waiting for its release.
    for (int shape : {ROIShapeRect, ROIShapeCircle, ROIShapeRing, ROIShapeArc}) {
        auto region = makeRegion(shape);
        QCOMPARE(region->hitTest(QPointF(0, 0)), int(ROIHitNone));
        region->mousePress(&image.item, QPointF(100, 100), ROIHitCreate);
        region->mouseMove(&image.item, QPointF(120, 120));
        QCOMPARE(region->hitTest(QPointF(100, 100)), int(ROIHitNone));
        QCOMPARE(region->hitTest(QPointF(110, 110)), int(ROIHitNone));
    }
}

void TestAnnotationRegions::hits_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("hit");

    const int rect = ROIShapeRect;
    const QString plain = QStringLiteral("10,10|110,60");
    // With tolerance 6 in the ordinary mode, (14,5) is 4 and 5 away from the corner (10,10), so it
    // is still inside.
    QTest::newRow("rect top-left") << rect << plain << QPointF(14, 5) << int(ROIHitTopLeft);
    QTest::newRow("rect top-right") << rect << plain << QPointF(110, 10) << int(ROIHitTopRight);
    QTest::newRow("rect bottom-left") << rect << plain << QPointF(10, 60) << int(ROIHitBottomLeft);
    // (116,66) is 6 off on both axes and still hits, so a distance of exactly 6 counts.
    QTest::newRow("rect bottom-right") << rect << plain << QPointF(116, 66) << int(ROIHitBottomRight);
    QTest::newRow("rect left") << rect << plain << QPointF(10, 35) << int(ROIHitLeft);
    QTest::newRow("rect right") << rect << plain << QPointF(110, 35) << int(ROIHitRight);
    QTest::newRow("rect top") << rect << plain << QPointF(60, 10) << int(ROIHitTop);
    QTest::newRow("rect bottom") << rect << plain << QPointF(60, 60) << int(ROIHitBottom);
    QTest::newRow("rect inside") << rect << plain << QPointF(40, 40) << int(ROIHitMove);
    // (117,35) is 7 right of the right side and misses.
    QTest::newRow("rect outside") << rect << plain << QPointF(117, 35) << int(ROIHitNone);
    // Corners first: on a small rectangle the top-left handle wins over the others.
    QTest::newRow("rect order") << rect << QStringLiteral("10,10|14,14") << QPointF(14, 14) << int(ROIHitTopLeft);
    // The anchor lies a quarter of the height above the top: (60, -2.5).
    QTest::newRow("rect rotate handle") << rect << QStringLiteral("10,10|110,60|0") << QPointF(60, -2.5)
                                        << int(ROIHitRotate);
    // Without an angle in the text the rectangle is not rotatable, so nothing is at the anchor
    // spot.
    QTest::newRow("rect not rotatable") << rect << plain << QPointF(60, -2.5) << int(ROIHitNone);
    // 0,0|100,20 turned by 90 about (50,10) covers x 40..60, y -40..60.
    const QString turned = QStringLiteral("0,0|100,20|270");
    // (50,50) lies inside the turned rectangle, x 40..60, y -40..60.
    QTest::newRow("rotated inside") << rect << turned << QPointF(50, 50) << int(ROIHitMove);
    // (90,12) is inside the unturned rectangle, but hit tests use the turned one.
    QTest::newRow("rotated, unrotated only") << rect << turned << QPointF(90, 12) << int(ROIHitNone);
    // The top-left corner (0,0) is 50 left of and 10 above the centre. Turning by 90 maps that
    // offset to 10 right and 50 above, which gives (60,-40).
    QTest::newRow("rotated corner") << rect << turned << QPointF(60, -40) << int(ROIHitTopLeft);

    const int circle = ROIShapeCircle;
    const QString disc = QStringLiteral("100,100|20");
    // A disc's handles sit at its four compass points, 20 from (100,100).
    QTest::newRow("circle left") << circle << disc << QPointF(80, 100) << int(ROIHitLeft);
    QTest::newRow("circle right") << circle << disc << QPointF(120, 100) << int(ROIHitRight);
    QTest::newRow("circle top") << circle << disc << QPointF(100, 80) << int(ROIHitTop);
    QTest::newRow("circle bottom") << circle << disc << QPointF(100, 120) << int(ROIHitBottom);
    QTest::newRow("circle inside") << circle << disc << QPointF(100, 100) << int(ROIHitMove);
    // (116,116) is about 22.6 from the centre, outside the disc, and about 16.5 from the nearest
    // handles.
    QTest::newRow("circle outside") << circle << disc << QPointF(116, 116) << int(ROIHitNone);

    const int ring = ROIShapeRing;
    const QString band = QStringLiteral("100,100|40|20|0|0");
    // With outer 40 and inner 20, (140,100) lies on the outer circle and (120,100) on the inner
    // one.
    QTest::newRow("ring outer") << ring << band << QPointF(140, 100) << int(ROIHitOuterRadius);
    QTest::newRow("ring inner") << ring << band << QPointF(120, 100) << int(ROIHitInnerRadius);
    // (100,70) is 30 from the centre, inside the band.
    QTest::newRow("ring band") << ring << band << QPointF(100, 70) << int(ROIHitMove);
    // The centre lies in the hole, so it misses.
    QTest::newRow("ring hole") << ring << band << QPointF(100, 100) << int(ROIHitNone);
    // With an inner radius of 1, a point 10 from the centre hits as a move, so no hole is left.
    QTest::newRow("ring inner 1, no hole") << ring << QStringLiteral("100,100|40|1|0|0") << QPointF(100, 90)
                                           << int(ROIHitMove);
}

void TestAnnotationRegions::hits()
{
    QFETCH(int, shape);
    QFETCH(QString, text);
    QFETCH(QPointF, point);
    QFETCH(int, hit);
    auto region = makeRegion(shape);
    // Each row reads one text into a fresh region and tests one point.
    QVERIFY(region->fromText(nullptr, text));
    QCOMPARE(region->hitTest(point), hit);
}

void TestAnnotationRegions::rectCornerStopsAtMinimum_data()
{
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QRectF>("expected");
    // Dragging the top-left corner toward (300,300) stops 12 short of the fixed corner: 200 - 12 =
    // 188 on both axes.
    QTest::newRow("both axes") << QPointF(300, 300) << QRectF(QPointF(188, 188), QPointF(200, 200));
    // Only x reaches the minimum, while y follows the mouse to 150.
    QTest::newRow("x alone") << QPointF(300, 150) << QRectF(QPointF(188, 150), QPointF(200, 200));
    QTest::newRow("y alone") << QPointF(150, 280) << QRectF(QPointF(150, 188), QPointF(200, 200));
}

void TestAnnotationRegions::rectCornerStopsAtMinimum()
{
    QFETCH(QPointF, to);
    QFETCH(QRectF, expected);
    ImageItem image;
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("100,100|200,200")));
    QCOMPARE(drag(rect, &image.item, QPointF(100, 100), steps(QPointF(100, 100), to)), int(ROIHitTopLeft));
    QCOMPARE(rect.rectItem(), expected);
}

void TestAnnotationRegions::rectRotation()
{
    ImageItem image;
    ZDGraphicsROIRect rect;
    // The angle 0 in the text makes the rectangle rotatable.
    QVERIFY(rect.fromText(nullptr, QStringLiteral("100,100|200,200|0")));
    // The handle above the centre (150,150), dragged to its right.
    QCOMPARE(drag(rect, &image.item, rect.rotateAnchor(), pts({{250, 120}, {300, 150}})), int(ROIHitRotate));
    // Dragging the anchor from above the centre to its right turns the rectangle by 90. The text
    // writes this turn as 270, and reading 270 gives angle 90 again.
    QCOMPARE(rect.angle(), 90.0);
    QCOMPARE(rect.toText(), QStringLiteral("100,100|200,200|270"));
    ZDGraphicsROIRect back;
    QVERIFY(back.fromText(nullptr, rect.toText()));
    QCOMPARE(back.angle(), 90.0);
    // A text with an angle reads back as rotatable.
    QVERIFY(back.isRotatable());
    // Three decimals at most, trailing zeros cut.
    QVERIFY(back.fromText(nullptr, QStringLiteral("0,0|10,10|12.5")));
    QCOMPARE(back.toText(), QStringLiteral("0,0|10,10|12.5"));
    QVERIFY(back.fromText(nullptr, QStringLiteral("0,0|10,10|0.12349")));
    // 0.12349 is cut to three decimals.
    QCOMPARE(back.toText(), QStringLiteral("0,0|10,10|0.123"));
}

void TestAnnotationRegions::rectMoveAgainstBorder()
{
    ImageItem image(400, 300);
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("10,10|110,60")));
    // The move (-20,10) would put the left side at -10, so x is dropped and y is kept.
    QCOMPARE(drag(rect, &image.item, QPointF(50, 30), pts({{30, 40}})), int(ROIHitMove));
    QCOMPARE(rect.rectItem(), QRectF(10, 20, 100, 50));
    // (295,240) would put the right side at 405 and the bottom at 310, so both parts are dropped.
    rect.moveBy(&image.item, QPointF(295, 240));
    QCOMPARE(rect.rectItem(), QRectF(10, 20, 100, 50));
    // The right side lands exactly on 400 and is allowed. The top would go to -5, so y is dropped.
    rect.moveBy(&image.item, QPointF(290, -25));
    QCOMPARE(rect.rectItem(), QRectF(300, 20, 100, 50));
}

void TestAnnotationRegions::rectRotatableRules()
{
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("10,10|110,60|0")));
    QVERIFY(rect.isRotatable());
    // Style 2 makes the rectangle not rotatable: there is no rotate hit and no angle in the text.
    rect.setShapeStyle(2);
    QVERIFY(!rect.isRotatable());
    QCOMPARE(rect.hitTest(QPointF(60, -2.5)), int(ROIHitNone));
    QCOMPARE(rect.toText(), QStringLiteral("10,10|110,60"));
    // The "rotatable" option turns rotation back on.
    rect.setOption(QStringLiteral("rotatable"), true);
    QVERIFY(rect.isRotatable());
    // Option keys are case-sensitive, so "Rotatable" leaves the rectangle rotatable.
    rect.setOption(QStringLiteral("Rotatable"), false);
    QVERIFY(rect.isRotatable());
    // A text read as written: not normalised.
    QVERIFY(rect.fromText(nullptr, QStringLiteral("110,60|10,10")));
    QVERIFY(!rect.isRotatable());
    // The corners are kept reversed, giving width -100, and a text without an angle is not
    // rotatable.
    QCOMPARE(rect.rectItem().width(), -100.0);
}

void TestAnnotationRegions::rectSidesAndStartMarker()
{
    ImageItem image;
    ZDGraphicsROIRect rect;
    // Four corners starting at the top-right give the box 100..200 x 100..150, and a rectangle
    // made this way is not rotatable.
    rect.setFromPoints(pts({{200, 100}, {100, 100}, {100, 150}, {200, 150}}));
    QVERIFY(rect.isValid());
    QVERIFY(!rect.isRotatable());
    QCOMPARE(rect.rectItem(), QRectF(100, 100, 100, 50));
    // The start marker sits on the top-right corner and follows it.
    QCOMPARE(drag(rect, &image.item, QPointF(200, 125), pts({{230, 125}})), int(ROIHitRight));
    QCOMPARE(rect.rectItem(), QRectF(100, 100, 130, 50));
    // The property object follows the side edit.
    QCOMPARE(rect.toJson().value(QStringLiteral("rectItemW")).toDouble(), 130.0);
    // Left side: by the local delta.
    QCOMPARE(drag(rect, &image.item, QPointF(100, 125), pts({{90, 125}, {80, 125}})), int(ROIHitLeft));
    // Two steps of -10 move the left side by 20, so the width grows to 150.
    QCOMPARE(rect.rectItem(), QRectF(80, 100, 150, 50));
    // A 6 x 1 rectangle from a sample stays valid below the edit minimum.
    ZDGraphicsROIRect small;
    small.setFromPoints(pts({{0, 0}, {6, 0}, {6, 1}, {0, 1}}));
    QVERIFY(small.isValid());
    // A list of two points leaves the rectangle as it was.
    small.setFromPoints(pts({{0, 0}, {1, 1}}));
    QCOMPARE(small.rectItem(), QRectF(0, 0, 6, 1));
}

void TestAnnotationRegions::circleHandles()
{
    ImageItem image;
    ZDGraphicsROICircle circle;
    QVERIFY(circle.fromText(nullptr, QStringLiteral("100,100|30")));
    // Left handle right of the centre: a negative radius, refused.
    QCOMPARE(drag(circle, &image.item, QPointF(70, 100), pts({{130, 100}})), int(ROIHitLeft));
    // The left handle would give 100 - 130 = -30, so the radius stays 30.
    QCOMPARE(circle.radius(), 30.0);
    // The left handle at (60,100) gives 100 - 60 = 40.
    QCOMPARE(drag(circle, &image.item, QPointF(70, 100), pts({{60, 100}})), int(ROIHitLeft));
    QCOMPARE(circle.radius(), 40.0);
    // Inwards it stops at the edit minimum; outwards at the image border.
    drag(circle, &image.item, QPointF(100, 140), steps(QPointF(100, 140), QPointF(100, 100)));
    QCOMPARE(circle.radius(), 12.0);
    drag(circle, &image.item, QPointF(112, 100), steps(QPointF(112, 100), QPointF(250, 100)));
    // At r 100, a circle centred on (100,100) reaches x 0 and y 0, so dragging right stops there
    // although the mouse goes on to 250.
    QCOMPARE(circle.radius(), 100.0);
    // A move stops at the border along that axis only.
    circle.moveBy(&image.item, QPointF(-5, 50));
    // x - 5 would cross 0 and is dropped. y + 50 puts the bottom at 250, inside 300.
    QCOMPARE(circle.center(), QPointF(100, 150));
}

void TestAnnotationRegions::ringHandles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QPointF>("from");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<double>("outer");
    QTest::addColumn<double>("inner");
    const QString band = QStringLiteral("100,100|40|20|0|0");
    // The inner handle stops at the outer radius, 40, although the mouse ends about 67 from the
    // centre.
    QTest::newRow("inner past outer") << band << QPointF(120, 100) << QPointF(160, 130) << 40.0 << 20.0 + 20;
    // Dragged past the centre, the inner radius clamps at 0.
    QTest::newRow("inner past centre") << band << QPointF(120, 100) << QPointF(60, 100) << 40.0 << 0.0;
    // The outer radius stops at the inner one, 20.
    QTest::newRow("outer inside inner") << band << QPointF(140, 100) << QPointF(110, 100) << 20.0 << 20.0;
    // The outer handle would give 5, below the edit minimum of 12.
    QTest::newRow("outer at minimum") << QStringLiteral("100,100|40|5|0|0") << QPointF(140, 100) << QPointF(105, 100)
                                      << 12.0 << 5.0;
    // Ring moves have no bounds check.
    QTest::newRow("move off image") << band << QPointF(100, 70) << QPointF(-100, 70) << 40.0 << 20.0;
}

void TestAnnotationRegions::ringHandles()
{
    QFETCH(QString, text);
    QFETCH(QPointF, from);
    QFETCH(QPointF, to);
    QFETCH(double, outer);
    QFETCH(double, inner);
    ImageItem image;
    ZDGraphicsROIRing ring;
    QVERIFY(ring.fromText(nullptr, text));
    drag(ring, &image.item, from, pts({to}));
    QCOMPARE(ring.outerRadius(), outer);
    QCOMPARE(ring.innerRadius(), inner);
    // Only the move row checks the centre. A move of -200 in x gives (-100,100).
    if (QByteArray(QTest::currentDataTag()) == "move off image")
        QCOMPARE(ring.center(), QPointF(-100, 100));
}

void TestAnnotationRegions::textRoundTrips_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QPointF>("a");
    QTest::addColumn<QPointF>("b");
    // The values test the number format: many digits, 1e-7 and a large value with a fraction.
    QTest::newRow("rect") << int(ROIShapeRect) << QPointF(12.345678901, 1e-7) << QPointF(1234567.5, 2.5);
    QTest::newRow("circle") << int(ROIShapeCircle) << QPointF(-3.25, 1.0 / 3) << QPointF();
    QTest::newRow("ring") << int(ROIShapeRing) << QPointF(2.5, 7) << QPointF();
}

void TestAnnotationRegions::textRoundTrips()
{
    QFETCH(int, shape);
    QFETCH(QPointF, a);
    QFETCH(QPointF, b);
    QString pa, pb;
    // Points are printed with VisionROIBase::pointToString, so each text uses the format the
    // regions themselves write.
    VisionROIBase::pointToString(a, pa);
    VisionROIBase::pointToString(b, pb);
    QString text;
    if (shape == ROIShapeRect)
        text = pa + QLatin1Char('|') + pb + QStringLiteral("|33.5");
    else if (shape == ROIShapeCircle)
        text = pa + QStringLiteral("|25.5");
    else
        text = pa + QStringLiteral("|25.5|10|0|0");
    auto region = makeRegion(shape);
    QVERIFY(region->fromText(nullptr, text));
    QVERIFY(region->isValid());
    QCOMPARE(region->toText(), text);
    auto again = makeRegion(shape);
    QVERIFY(again->fromText(nullptr, region->toText()));
    // Only the rectangle has rectItemX. For the circle and the ring both values are undefined and
    // compare equal.
    QCOMPARE(again->toJson().value(QStringLiteral("rectItemX")), region->toJson().value(QStringLiteral("rectItemX")));
    QCOMPARE(again->toText(), text);
}

void TestAnnotationRegions::malformedTexts_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("text");
    // A single point is not a rectangle.
    QTest::newRow("rect one part") << int(ROIShapeRect) << QStringLiteral("1,2");
    QTest::newRow("rect bad point") << int(ROIShapeRect) << QStringLiteral("1,2|3");
    // A circle text is a centre and a radius, so it has two parts.
    QTest::newRow("circle three parts") << int(ROIShapeCircle) << QStringLiteral("1,2|3|4");
    // Three numbers do not make a point.
    QTest::newRow("circle bad centre") << int(ROIShapeCircle) << QStringLiteral("1,2,3|4");
    // A ring text needs five parts.
    QTest::newRow("ring four parts") << int(ROIShapeRing) << QStringLiteral("1,2|3|4|0");
    QTest::newRow("arc empty") << int(ROIShapeArc) << QString();
}

void TestAnnotationRegions::malformedTexts()
{
    QFETCH(int, shape);
    QFETCH(QString, text);
    auto region = makeRegion(shape);
    // The object is saved before the read, because a failed read must neither change it nor make
    // the region valid.
    const QJsonObject before = region->toJson();
    QVERIFY(!region->fromText(nullptr, text));
    QVERIFY(!region->isValid());
    QCOMPARE(region->toJson(), before);
}

void TestAnnotationRegions::propertyObjects()
{
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("10.5,20|110,70|270")));
    // Non-ASCII text must survive the JSON trip.
    rect.setRoiText(QStringLiteral("猫 é"));
    rect.setRoiColor(QStringLiteral("#123456"));
    ZDGraphicsROICircle circle;
    QVERIFY(circle.fromText(nullptr, QStringLiteral("100,100|20.25")));
    ZDGraphicsROIRing ring;
    QVERIFY(ring.fromText(nullptr, QStringLiteral("100,100|40|20|0|0")));
    ZDGraphicsROIArc arc;
    QVERIFY(arc.fromText(nullptr, QStringLiteral("100,100|40|10|0|0")));

    QJsonArray all;
    const QList<ZDGraphicsROIBase *> regions{&rect, &circle, &ring, &arc};
    for (ZDGraphicsROIBase *region : regions)
        all.append(region->toJson());

    // Each object's keys with the JSON type Python reads, as "key:type" sorted.
    static const char *const script = R"(
import json, sys
for o in json.load(sys.stdin):
    def kind(v):
        if isinstance(v, bool): return 'bool'
        if isinstance(v, int): return 'int'
        if isinstance(v, float): return 'float'
        if isinstance(v, str): return 'string'
        return type(v).__name__
    print(' '.join('%s:%s' % (k, kind(v)) for k, v in sorted(o.items())))
)";
    const oracle::Result r = oracle::run(oracle::python(), {QStringLiteral("-c"), QString::fromLatin1(script)},
                                         QJsonDocument(all).toJson(), 60000);
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    // Python prints one row per region.
    QCOMPARE(lines.size(), 4);

    // Only the rectangle writes rotatable. That is why mid(0, 4) leaves it out below and row 0
    // adds it back.
    const QStringList boolKeys{"bValid", "hasBorder", "hasDirectionArrow", "enableShow", "rotatable"};
    const QStringList intKeys{"curHitIndex", "shapeStyle", "roiState"};
    const QStringList stringKeys{"roiUUID", "roiText", "borderColor", "textColor"};
    const QStringList baseNumbers{"lastPosX", "lastPosY", "currPosX", "currPosY", "hoverMovePosX", "hoverMovePosY"};
    const QList<QStringList> shapeNumbers{
        {"rotateAnchorX", "rotateAnchorY", "angle", "rectItemX", "rectItemY", "rectItemW", "rectItemH"},
        {"centerX", "centerY", "radius"},
        {"centerX", "centerY", "radius1", "radius2"},
        {"centerX", "centerY", "pointA1X", "pointA1Y", "pointA2X", "pointA2Y", "pointR1X", "pointR1Y", "pointR2X",
         "pointR2Y", "pointW1X", "pointW1Y", "pointW2X", "pointW2Y", "radius", "width", "defaultWidth", "startAngle",
         "angleLength"},
    };
    for (int i = 0; i < 4; ++i) {
        QStringList expectedKeys = QStringList() << boolKeys.mid(0, 4) << intKeys << stringKeys << baseNumbers
                                                 << shapeNumbers.at(i);
        if (i == 0)
            expectedKeys << QStringLiteral("rotatable");
        QStringList seenKeys;
        for (const QByteArray &pair : lines.at(i).split(' ')) {
            const QString key = QString::fromLatin1(pair.split(':').at(0));
            const QByteArray kind = pair.split(':').at(1);
            seenKeys << key;
            // Any key not named in these lists is a number. Qt writes integral doubles as ints, so
            // both int and float are accepted.
            if (boolKeys.contains(key))
                QCOMPARE(kind, QByteArray("bool"));
            else if (intKeys.contains(key))
                QCOMPARE(kind, QByteArray("int"));
            else if (stringKeys.contains(key))
                QCOMPARE(kind, QByteArray("string"));
            else
                QVERIFY2(kind == "int" || kind == "float", qPrintable(key));
        }
        // Python printed the keys sorted, so the expected list is sorted before the comparison.
        expectedKeys.sort();
        QCOMPARE(seenKeys, expectedKeys);

        // Read back into a fresh region of the shape: the same object.
        auto copy = makeRegion(regions.at(i)->roiType());
        // The read-back must give the same object, text and UUID.
        QVERIFY(copy->fromJson(all.at(i).toObject()));
        QCOMPARE(copy->toJson(), all.at(i).toObject());
        QCOMPARE(copy->toText(), regions.at(i)->toText());
        QCOMPARE(copy->roiUUID(), regions.at(i)->roiUUID());
    }
    // The rectangle's anchor is derived again, not read.
    QJsonObject moved = all.at(0).toObject();
    // A wrong anchor in the object is ignored, because fromJson derives the anchor from the
    // geometry.
    moved.insert(QStringLiteral("rotateAnchorX"), 999);
    ZDGraphicsROIRect fromMoved;
    QVERIFY(fromMoved.fromJson(moved));
    QCOMPARE(fromMoved.rotateAnchor(), rect.rotateAnchor());
    // The text pen takes the colour set with setRoiColor.
    QCOMPARE(fromMoved.textPen().color(), QColor(QStringLiteral("#123456")));
}

void TestAnnotationRegions::propertyObjectMissingKeys()
{
    ZDGraphicsROICircle circle;
    QVERIFY(circle.fromText(nullptr, QStringLiteral("100,100|20")));
    circle.setRoiColor(QStringLiteral("#0000ff"));
    const QJsonObject full = circle.toJson();

    QJsonObject noText = full;
    noText.remove(QStringLiteral("roiText"));
    ZDGraphicsROICircle a;
    // Without roiText the read fails and the region stays invalid.
    QVERIFY(!a.fromJson(noText));
    QVERIFY(!a.isValid());

    QJsonObject noTextColor = full;
    noTextColor.remove(QStringLiteral("textColor"));
    // Without textColor, the text colour is taken from borderColor.
    noTextColor.insert(QStringLiteral("borderColor"), QStringLiteral("#ff00ff"));
    noTextColor.insert(QStringLiteral("shapeStyle"), 2);
    ZDGraphicsROICircle b;
    QVERIFY(b.fromJson(noTextColor));
    QCOMPARE(b.textColor(), QStringLiteral("#ff00ff"));
    QCOMPARE(b.textPen().color(), QColor(QStringLiteral("#ff00ff")));
    // Style 2 is stored, but reading does not recolour.
    QCOMPARE(b.shapeStyle(), 2);
    QCOMPARE(b.borderPen().color(), QColor(QStringLiteral("#ff00ff")));
    // Alpha 20 is the default fill, not the 128 that setShapeStyle gives.
    QCOMPARE(b.brush().color().alpha(), 20);

    // A shape key missing: false, with the base already read.
    QJsonObject noRadius = full;
    noRadius.remove(QStringLiteral("radius"));
    ZDGraphicsROICircle c;
    QVERIFY(!c.fromJson(noRadius));
    // The UUID was already read before the read failed, and the radius stays 0.
    QCOMPARE(c.roiUUID(), circle.roiUUID());
    QCOMPARE(c.radius(), 0.0);
}

void TestAnnotationRegions::labelMeShapes()
{
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("10,20|110,70|270")));
    const QJsonObject shape = rect.toLabelMeShape();
    // A turned rectangle exports its unturned corners clockwise from the top-left. The angle 270
    // is not applied.
    QCOMPARE(shape.value(QStringLiteral("shape_type")).toString(), QStringLiteral("polygon"));
    QVERIFY(shape.value(QStringLiteral("group_id")).isNull());
    // flags is an empty object.
    QCOMPARE(shape.value(QStringLiteral("flags")).toObject(), QJsonObject());
    QCOMPARE(shape.value(QStringLiteral("points")).toArray(),
             (QJsonArray{QJsonArray{10.0, 20.0}, QJsonArray{110.0, 20.0}, QJsonArray{110.0, 70.0}, QJsonArray{10.0, 70.0}}));
    ZDGraphicsROICircle circle;
    ZDGraphicsROIRing ring;
    ZDGraphicsROIArc arc;
    const QList<std::pair<ZDGraphicsROIBase *, QString>> rest{
        {&circle, QStringLiteral("circle")}, {&ring, QStringLiteral("ring")}, {&arc, QStringLiteral("arc")}};
    for (const auto &entry : rest) {
        const QJsonObject o = entry.first->toLabelMeShape();
        // Circle, ring and arc export no points, only these keys.
        QCOMPARE(o.keys(), (QStringList{"flags", "group_id", "shape_type"}));
        QCOMPARE(o.value(QStringLiteral("shape_type")).toString(), entry.second);
    }
}

void TestAnnotationRegions::penWidthSnap_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("offset");
    QTest::addColumn<bool>("snaps");
    // The row names of the six shared widths, in the lambda's index order.
    const char *const names[] = {"border", "text", "mark", "handle", "tolerance", "min edit"};
    for (int i = 0; i < 6; ++i) {
        // Within 0.009 of the nominal value the width snaps back, while 0.011 away it does not.
        QTest::addRow("%s +0.009", names[i]) << i << 0.009 << true;
        QTest::addRow("%s -0.009", names[i]) << i << -0.009 << true;
        QTest::addRow("%s +0.011", names[i]) << i << 0.011 << false;
    }
}

void TestAnnotationRegions::penWidthSnap()
{
    QFETCH(int, index);
    QFETCH(double, offset);
    QFETCH(bool, snaps);
    auto width = [](int i) {
        switch (i) {
        case 0: return ZDGraphicsROIBase::borderPenWidth();
        case 1: return ZDGraphicsROIBase::textPenWidth();
        case 2: return ZDGraphicsROIBase::markPenWidth();
        case 3: return ZDGraphicsROIBase::handleSize();
        case 4: return ZDGraphicsROIBase::handleTolerance();
        default: return ZDGraphicsROIBase::minEditSize();
        }
    };
    // The nominal values in the ordinary mode: pens 5, handle 12, tolerance 6, edit minimum 12.
    const double nominal[] = {5, 5, 5, 12, 6, 12};
    // Zoomed away by 2, then back by a factor that lands offset from the nominal value.
    ZDGraphicsROIBase::resetPenWidths();
    ZDGraphicsROIBase::scalePenWidths(2);
    QCOMPARE(width(index), 2 * nominal[index]);
    // For the border: 5 × 2 = 10, then 10 × 5.009 / 10 = 5.009, which snaps to 5.
    ZDGraphicsROIBase::scalePenWidths((nominal[index] + offset) / (2 * nominal[index]));
    if (snaps)
        QVERIFY2(width(index) == nominal[index], qPrintable(QString::number(width(index), 'g', 17)));
    else
        QVERIFY(qAbs(width(index) - (nominal[index] + offset)) < 1e-9);

    // This region is made before the scaling by 3. applyPenWidths then copies the new shared
    // widths into its pens.
    ZDGraphicsROICircle circle;
    ZDGraphicsROIBase::scalePenWidths(3);
    circle.applyPenWidths();
    QCOMPARE(circle.borderPen().widthF(), ZDGraphicsROIBase::borderPenWidth());
    QCOMPARE(circle.markPen().widthF(), ZDGraphicsROIBase::markPenWidth());
    // The reset lets later slots see the nominal 12.
    ZDGraphicsROIBase::resetPenWidths();
    QCOMPARE(ZDGraphicsROIBase::handleSize(), 12.0);
}

void TestAnnotationRegions::coloursAndState()
{
    ZDGraphicsROIRect rect;
    // The defaults are a green border, a green fill with alpha 20, dark green text and a
    // six-character UUID.
    QCOMPARE(rect.brush().color(), QColor(0, 255, 0, 20));
    QCOMPARE(rect.borderPen().color(), QColor(Qt::green));
    QCOMPARE(rect.textPen().color(), QColor(Qt::darkGreen));
    QCOMPARE(rect.roiUUID().size(), 6);

    const struct
    {
        int style;
        QColor colour;
    } styles[] = {{1, Qt::yellow}, {2, Qt::blue}, {7, Qt::green}};
    // Each style colours the border and the fill (alpha 128), but not the text.
    for (const auto &s : styles) {
        rect.setShapeStyle(s.style);
        QCOMPARE(rect.borderPen().color(), s.colour);
        QColor fill = s.colour;
        fill.setAlpha(128);
        QCOMPARE(rect.brush().color(), fill);
        QCOMPARE(rect.textPen().color(), QColor(Qt::darkGreen));
    }
    rect.setShapeStyle(1);
    // State 1 greys the border and the fill, Qt::gray being (160,160,164). State 0 brings back
    // style 1's yellow.
    rect.setRoiState(1);
    QCOMPARE(rect.borderPen().color(), QColor(Qt::gray));
    QCOMPARE(rect.brush().color(), QColor(160, 160, 164, 128));
    rect.setRoiState(0);
    QCOMPARE(rect.borderPen().color(), QColor(Qt::yellow));
    QCOMPARE(rect.brush().color(), QColor(255, 255, 0, 128));

    rect.setRoiColor(QStringLiteral("#336699"));
    // Selection turns the border and the text red. Deselecting restores the roi colour.
    rect.setSelected(true);
    QVERIFY(rect.isSelected());
    QCOMPARE(rect.borderPen().color(), QColor(Qt::red));
    QCOMPARE(rect.textPen().color(), QColor(Qt::red));
    rect.setSelected(false);
    QCOMPARE(rect.borderPen().color(), QColor(QStringLiteral("#336699")));
    // applySelectionColors changes only the pens, not the selected flag.
    rect.applySelectionColors(true);
    QVERIFY(!rect.isSelected());
    QCOMPARE(rect.textPen().color(), QColor(Qt::red));
    rect.applySelectionColors(false);
    QCOMPARE(rect.textPen().color(), QColor(QStringLiteral("#336699")));

    const QString id = rect.roiUUID();
    // An empty UUID is ignored.
    rect.setRoiUUID(QString());
    QCOMPARE(rect.roiUUID(), id);
    rect.setRoiUUID(QStringLiteral("abc123"));
    QCOMPARE(rect.roiUUID(), QStringLiteral("abc123"));

    rect.setOption(QStringLiteral("hasBorder"), false);
    // hasDirectionArrow still reads true in the object after being set with a QPointF value.
    rect.setOption(QStringLiteral("hasDirectionArrow"), QVariant::fromValue(QPointF()));
    QCOMPARE(rect.toJson().value(QStringLiteral("hasBorder")).toBool(), false);
    QCOMPARE(rect.toJson().value(QStringLiteral("hasDirectionArrow")).toBool(), true);
}

void TestAnnotationRegions::cloneKeepsIdAndOwnsItsGeometry()
{
    ImageItem image;
    QObject kit;
    // The arc has a QObject parent so the test can show that the clone has none.
    ZDGraphicsROIArc arc(&kit);
    // Created with radius 40 and width 39, the arc is a full ring around (100,100).
    create(arc, &image.item, QPointF(100, 100), {}, QPointF(140, 100));
    arc.setSelected(true);
    // The copy keeps the UUID and the JSON, but not the selection or the parent.
    ZDGraphicsROIArc clone(arc);
    QCOMPARE(clone.roiUUID(), arc.roiUUID());
    QVERIFY(!clone.isSelected());
    QVERIFY(clone.parent() == nullptr);
    QCOMPARE(clone.toJson(), arc.toJson());
    // Editing the clone leaves the original alone.
    clone.moveBy(&image.item, QPointF(10, 0));
    QCOMPARE(arc.center(), QPointF(100, 100));
    // (144,108) is (34,8) from the clone's centre (110,100), about 34.9, inside its radius of 40.
    // From the original's centre (100,100) it is about 44.7, outside.
    QCOMPARE(clone.hitTest(QPointF(144, 108)), int(ROIHitMove));
    QCOMPARE(arc.hitTest(QPointF(144, 108)), int(ROIHitNone));

    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("0,0|50,50|0")));
    ZDGraphicsROIRect rectClone(rect);
    // Moving the clone by 100 leaves the original's geometry unchanged.
    rectClone.moveBy(&image.item, QPointF(100, 100));
    QCOMPARE(rect.hitTest(QPointF(25, 25)), int(ROIHitMove));
    QCOMPARE(rectClone.hitTest(QPointF(25, 25)), int(ROIHitNone));
}

void TestAnnotationRegions::paintRectangle()
{
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("50,50|150,150")));
    QImage image = blankImage();
    {
        QPainter painter(&image);
        rect.paint(&painter, false);
        // The state is restored: the painter draws untransformed with its own pen afterwards.
        QCOMPARE(painter.transform(), QTransform());
        QCOMPARE(painter.pen().color(), QColor(Qt::black));
    }
    // (50,100) lies on the left side.
    QCOMPARE(QColor(image.pixel(50, 100)), QColor(Qt::green));
    const QColor inside = image.pixel(100, 100);
    // A fill of alpha 20 over white leaves red near 255 - 20 = 235.
    QCOMPARE(inside.green(), 255);
    QVERIFY(inside.red() > 220 && inside.red() < 255);
    QCOMPARE(QColor(image.pixel(200, 100)), QColor(Qt::white));
    // Without handles nothing at (46,46) is blue.
    QVERIFY(QColor(image.pixel(46, 46)) != QColor(Qt::blue));

    QImage withHandles = blankImage();
    {
        QPainter painter(&withHandles);
        rect.paint(&painter, true);
    }
    // The 12 px handle on the corner (50,50) covers 44..56, which includes (46,46). The right
    // side's handle at (150,100) covers (154,96).
    QCOMPARE(QColor(withHandles.pixel(46, 46)), QColor(Qt::blue));
    QCOMPARE(QColor(withHandles.pixel(154, 96)), QColor(Qt::blue));

    // Rotated by 90 about (100,75): the outline runs through (75, 75+... ) not (50, 75).
    ZDGraphicsROIRect turned;
    QVERIFY(turned.fromText(nullptr, QStringLiteral("50,50|150,100|270")));
    QImage rotated = blankImage();
    {
        QPainter painter(&rotated);
        turned.paint(&painter, false);
    }
    // Turned by 90 about (100,75), the 100 x 50 rectangle covers x 75..125 and y 25..125, so its
    // left side passes through (75,75).
    QCOMPARE(QColor(rotated.pixel(75, 75)), QColor(Qt::green));
    QCOMPARE(QColor(rotated.pixel(50, 75)), QColor(Qt::white));

    // The label: right of and below the centre by (15, 5), in the text pen's colour.
    QImage label = blankImage();
    {
        QPainter painter(&label);
        rect.paintText(&painter, QStringLiteral("WWW"));
    }
    int textPixels = 0, elsewhere = 0;
    for (int y = 0; y < label.height(); ++y) {
        for (int x = 0; x < label.width(); ++x) {
            if (QColor(label.pixel(x, y)) == QColor(Qt::white))
                continue;
            // The box, x 112 and up and y 60..106, surrounds the label's start near (115,105).
            if (x >= 112 && y <= 106 && y >= 60)
                ++textPixels;
            else
                ++elsewhere;
        }
    }
    QVERIFY(textPixels > 50);
    // Nothing is drawn outside the box, so the label has no frame or background.
    QCOMPARE(elsewhere, 0);
}

void TestAnnotationRegions::paintCircleRingAndHidden()
{
    ZDGraphicsROICircle circle;
    QVERIFY(circle.fromText(nullptr, QStringLiteral("100,100|50")));
    ZDGraphicsROIRing ring;
    QVERIFY(ring.fromText(nullptr, QStringLiteral("250,150|60|30|0|0")));
    // Style 2 fills the ring in blue.
    ring.setShapeStyle(2);
    QImage image = blankImage();
    {
        QPainter painter(&image);
        circle.paint(&painter, true);
        ring.paint(&painter, false);
    }
    QCOMPARE(QColor(image.pixel(100, 50)), QColor(Qt::blue)); // top handle over the outline
    // The circle draws a radius line out from its centre.
    QCOMPARE(QColor(image.pixel(120, 100)), QColor(Qt::green)); // the radius line
    const QColor band = image.pixel(250, 105);
    // (250,105) is 45 from the ring's centre, inside the band 30..60. A blue fill of alpha 128
    // over white gives red of about 127.
    QVERIFY(band.blue() == 255 && band.red() < 160);
    QCOMPARE(QColor(image.pixel(250, 160)), QColor(Qt::white)); // the hole
    QCOMPARE(QColor(image.pixel(295, 150)), QColor(Qt::blue)); // the line from inner to outer radius

    // Hidden regions draw nothing, including their handles and text.
    circle.setShown(false);
    ring.setShown(false);
    QImage hidden = blankImage();
    {
        QPainter painter(&hidden);
        circle.paint(&painter, true);
        circle.paintText(&painter, QStringLiteral("x"));
        ring.paint(&painter, true);
    }
    int drawn = 0;
    for (int y = 0; y < hidden.height(); ++y) {
        for (int x = 0; x < hidden.width(); ++x)
            drawn += QColor(hidden.pixel(x, y)) != QColor(Qt::white) ? 1 : 0;
    }
    QCOMPARE(drawn, 0);
    // Hidden regions still answer hit tests.
    QCOMPARE(circle.hitTest(QPointF(100, 100)), int(ROIHitMove));
}

// During creation only the rubber band is drawn: no fill, one handle.
void TestAnnotationRegions::paintWhileCreating()
{
    ImageItem item;
    ZDGraphicsROIRect rect;
    // A press and a move without a release, so the rectangle is still being created.
    rect.mousePress(&item.item, QPointF(50, 50), ROIHitCreate);
    rect.mouseMove(&item.item, QPointF(150, 120));
    ZDGraphicsROICircle circle;
    circle.mousePress(&item.item, QPointF(250, 150), ROIHitCreate);
    // The circle's band follows hoverMove, not mouseMove.
    circle.hoverMove(&item.item, QPointF(280, 150));
    QImage image = blankImage();
    {
        QPainter painter(&image);
        rect.paint(&painter, true);
        circle.paint(&painter, true);
    }
    QCOMPARE(QColor(image.pixel(100, 50)), QColor(Qt::green)); // top side of the band
    QCOMPARE(QColor(image.pixel(150, 100)), QColor(Qt::green)); // right side, at the mouse
    QCOMPARE(QColor(image.pixel(100, 90)), QColor(Qt::white)); // not filled
    QCOMPARE(QColor(image.pixel(46, 46)), QColor(Qt::blue)); // the top-left handle
    QCOMPARE(QColor(image.pixel(146, 54)), QColor(Qt::white)); // no top-right handle yet
    // The radius is 30 from (280,150), so the top of the circle passes through (250,120).
    QCOMPARE(QColor(image.pixel(250, 120)), QColor(Qt::green)); // the circle of the hover point
    QCOMPARE(QColor(image.pixel(250, 150)), QColor(Qt::blue)); // the centre handle
    // (250,135) lies inside the band circle but is not filled.
    QCOMPARE(QColor(image.pixel(250, 135)), QColor(Qt::white));
}

void TestAnnotationRegions::shapeTables()
{
    const QList<std::pair<int, QString>> table{{1, "circle"}, {2, "rect"},   {4, "ring"},   {5, "polygon"}, {10, "line"},
                                               {11, "lines"}, {12, "pline"}, {20, "point"}, {30, "arc"}};
    // Each pair must map both ways, from code to name and from name to code.
    for (const auto &entry : table) {
        QCOMPARE(roiShapeName(entry.first), entry.second);
        QCOMPARE(roiShapeCode(entry.second), entry.first);
    }
    // "sector" has code 3, but code 3 has no name.
    QCOMPARE(roiShapeCode(QStringLiteral("sector")), 3);
    QCOMPARE(roiShapeName(3), QString());
    // Names are case-sensitive, and an unknown name gives 0.
    QCOMPARE(roiShapeCode(QStringLiteral("Rect")), 0);
    for (int shape : {ROIShapeRect, ROIShapeCircle, ROIShapeRing, ROIShapeArc}) {
        auto region = makeRegion(shape);
        // Each region that is made reports its own code and its name.
        QCOMPARE(region->roiType(), shape);
        QCOMPARE(region->shapeName(), roiShapeName(shape));
    }
}

// The vision regions' helpers the text forms use.
void TestAnnotationRegions::geometryHelpers()
{
    QString text;
    // pointToString writes no trailing zeros.
    QVERIFY(VisionROIBase::pointToString(QPointF(0.1, -1234567.125), text));
    QCOMPARE(text, QStringLiteral("0.1,-1234567.125"));
    QPointF p(7, 7);
    QVERIFY(VisionROIBase::pointFromString(text, p));
    QCOMPARE(p, QPointF(0.1, -1234567.125));
    // An unreadable number reads as 0 while the call still succeeds.
    QVERIFY(VisionROIBase::pointFromString(QStringLiteral("x,2"), p));
    QCOMPARE(p, QPointF(0, 2));
    // Wrong part counts fail and leave p untouched.
    for (const char *bad : {"1,2,3", "1", ""}) {
        p = QPointF(7, 7);
        QVERIFY(!VisionROIBase::pointFromString(QLatin1String(bad), p));
        QCOMPARE(p, QPointF(7, 7));
    }
    // pointsEqual treats differences of 1e-13 as equal, but not 1e-11.
    QVERIFY(VisionROIBase::pointsEqual(QPointF(0, 1), QPointF(1e-13, 1 + 1e-13)));
    QVERIFY(!VisionROIBase::pointsEqual(QPointF(0, 1), QPointF(1e-11, 1)));
    // Turning (20,10) by 90 about (10,10) changes the offset (10,0) into (0,10), which gives
    // (10,20).
    QCOMPARE(VisionROIBase::rotationTransform(QPointF(10, 10), 90).map(QPointF(20, 10)), QPointF(10, 20));
}

QTEST_MAIN(TestAnnotationRegions)
#include "tst_annotation_regions.moc"
