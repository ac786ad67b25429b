// The line, two-line, point and polygon regions: creation click by click, edits by handle,
// text forms and property objects (Python's json as the outside reader of keys and types),
// LabelMe shapes, and painting the lines of a region without border. Ordinary task type.

#include "RegionHarness.h"

#include "training/project/TrainingContext.h"

#include <QJsonArray>
#include <QtTest>

using namespace regiontest;

namespace {

// "p x,y" press (hit -1), "m x,y" move, "r x,y" release, "d x,y" double click.
void play(ZDGraphicsROIBase &region, QGraphicsItem *item, const QString &events)
{
    for (const QString &event : events.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList xy = event.mid(1).split(QLatin1Char(','));
        const QPointF p(xy.value(0).toDouble(), xy.value(1).toDouble());
        // Events go to the region in the string's order. The creation rows rely on this, since a
        // release ends one click and the next press starts another.
        switch (event.at(0).toLatin1()) {
        case 'p': region.mousePress(item, p, ROIHitCreate); break;
        case 'm': region.mouseMove(item, p); break;
        case 'r': region.mouseRelease(item, p); break;
        case 'd': region.mouseDoubleClick(item, p); break;
        // QFAIL records the failure and returns from play, so no event after an unknown letter is
        // sent.
        default: QFAIL("bad event");
        }
    }
}

// Gives the number of line items for line-set regions (the two-line and pline rows) and -1 for any
// other region, which is the convention of the "lines" column.
int lineCount(const ZDGraphicsROIBase &region)
{
    const auto *set = qobject_cast<const ZDGraphicsROILineSet *>(&region);
    return set ? set->lineItems().size() : -1;
}

// Scans the box with its right and bottom edges included, since QRect's bottom is top + height -
// 1, and stops at the first pixel that is not pure white. QRect(25, 33, 10, 5) covers x 25..34 and
// y 33..37.
bool inkAt(const QImage &image, const QRect &box)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (image.pixel(x, y) != qRgb(255, 255, 255))
                return true;
    return false;
}

} // namespace

// Qt Test runs the private slots in declaration order, and each _data slot feeds the slot of the
// same name one row at a time.
class TestAnnotationLines : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void creation_data();
    void creation();
    void lineEdits();
    void lineBorderOff();
    void linesEditOneItem();
    void linesWithoutBorderAreDrawn();
    void polygonEdits();
    void pointFromPropertyObject();
    void roundTrips_data();
    void roundTrips();
    void propertyObjectTypes();
    void malformedTexts_data();
    void malformedTexts();
    void polygonReadTwice();
    void labelMeShapes();
};

void TestAnnotationLines::initTestCase()
{
    // Set before any region exists, because the shared widths follow the task type seen when
    // regions are made. This program keeps the ordinary type throughout.
    TrainingContext::instance()->setTrainType(QStringLiteral("OBJECT_DETECTION"));
}

void TestAnnotationLines::creation_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("events");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // line items of the two-line regions, -1 for the others

    // QTest checks each streamed value's type against its column, so the enum values are copied
    // into ints before the rows use them.
    const int line = ROIShapeLine, lines = ROIShapeLines, pline = ROIShapePLine;
    const int point = ROIShapePoint, polygon = ROIShapePolygon;
    // The second press point plays no part: the line ends where the second click is released.
    QTest::newRow("line two clicks") << line << "p10,10 r10,10 p30,30 m40,40 r50,60" << true
                                     << "10,10|50,60|25" << -1;
    // The move after one click does not set the second end. It stays at the origin with the
    // default width 25, and the line is not valid yet.
    QTest::newRow("line one click") << line << "p10,10 r10,10 m80,80" << false << "10,10|0,0|25" << -1;
    // This is one finished line out of two. The text already counts 1 item, yet the region stays
    // invalid until the second line is drawn.
    QTest::newRow("lines first line") << lines << "p10,10 r10,10 p50,10 r50,10" << false << "1|10,10|50,10|25" << 1;
    // Four clicks, two for each line, give both items. The count leads the text, followed by each
    // item's two ends and its width.
    QTest::newRow("lines both") << lines << "p10,10 r10,10 p50,10 r50,10 p10,100 r10,100 p50,100 r50,100" << true
                                << "2|10,10|50,10|25|10,100|50,100|25" << 2;
    QTest::newRow("pline first click") << pline << "p100,100 r100,100" << false << "75,100|125,100|25" << 1;
    // The second click changes nothing in the text or the item count.
    QTest::newRow("pline two clicks") << pline << "p100,100 r100,100 p10,10 r10,10" << false << "75,100|125,100|25"
                                      << 1;
    // The third click finishes the second item. It runs from the second click (10,10) to where the
    // third click is released (40,50).
    QTest::newRow("pline three clicks") << pline << "p100,100 r100,100 p10,10 r10,10 p0,0 r40,50" << true
                                        << "75,100|125,100|25|10,10|40,50|25" << 2;
    // A single click makes a valid point.
    QTest::newRow("point") << point << "p5,6 r5,6" << true << "5,6" << -1;
    // A second click on the last vertex is not added, so one vertex remains.
    QTest::newRow("polygon same spot") << polygon << "p10,10 r10,10 p10,10 r10,10" << false << "10,10" << -1;
    // With two vertices a double click does not close the polygon, and a double click on the last
    // vertex adds no vertex.
    QTest::newRow("polygon double click at two") << polygon << "p10,10 r10,10 p50,10 r50,10 d50,10 r50,10" << false
                                                 << "10,10|50,10" << -1;
    // The double click after the third vertex closes the polygon, which is then valid with exactly
    // those three vertices.
    QTest::newRow("polygon closed at three")
        << polygon << "p10,10 r10,10 p50,10 r50,10 d50,10 r50,10 p50,50 r50,50 d50,50 r50,50" << true
        << "10,10|50,10|50,50" << -1;
}

void TestAnnotationLines::creation()
{
    QFETCH(int, shape);
    QFETCH(QString, events);
    QFETCH(bool, valid);
    QFETCH(QString, text);
    QFETCH(int, lines);
    // Each row gets a fresh image item and a fresh region, so no state passes between rows.
    ImageItem image;
    auto region = makeRegion(shape);
    play(*region, &image.item, events);
    QCOMPARE(region->isValid(), valid);
    QCOMPARE(region->toText(), text);
    QCOMPARE(lineCount(*region), lines);
    // Only the "lines first line" row is painted, since it is the only row with a drawn item
    // inside an invalid region.
    if (shape == ROIShapeLines && !valid) {
        // The finished first line is drawn already, numbered 1 beside its second end.
        QImage canvas = blankImage();
        QPainter painter(&canvas);
        region->paint(&painter, false);
        painter.end();
        // The lower edge is the line's y plus its width, 10 + 25 = 35. The box x 25..34 lies
        // inside the 10..50 segment.
        QVERIFY(inkAt(canvas, QRect(25, 33, 10, 5))); // the band's lower edge, y 35
        // The box x 60..84, y 0..15 starts 10 right of the second end and straddles its y of 10.
        QVERIFY(inkAt(canvas, QRect(60, 0, 25, 16))); // the "1" right of (50,10)
    }
}

void TestAnnotationLines::lineEdits()
{
    ImageItem image;
    ZDGraphicsROILine line;
    // fromText accepts a null item here. The line runs from (100,100) to (200,100) with width 25.
    QVERIFY(line.fromText(nullptr, QStringLiteral("100,100|200,100|25")));
    // Left to right: the width handle above the second end, the arrows below the segment.
    QCOMPARE(line.borderAnchor(), QPointF(200, 75));
    QCOMPARE(line.directionArrow1(), QPointF(100, 125));
    QCOMPARE(line.directionArrow2(), QPointF(200, 125));
    // The width is the distance from the second end to the mouse, not from the segment.
    QCOMPARE(drag(line, &image.item, QPointF(200, 75), pts({{150, 90}})), 3);
    // The drag reports 3, the width handle's code. From (200,100) to (150,90) is dx 50 and dy 10,
    // so the width becomes about 50.99.
    QCOMPARE(line.borderWidth(), std::sqrt(50.0 * 50 + 10 * 10));
    // Code 1 is the first end. It follows the mouse to (100,40) while the second end stays where
    // it was.
    QCOMPARE(drag(line, &image.item, QPointF(100, 100), pts({{100, 40}})), 1);
    QCOMPARE(line.line(), QLineF(100, 40, 200, 100));
    // (150,70) is the midpoint of (100,40)-(200,100), so it is a move hit. The move of (10,5)
    // shifts both ends.
    QCOMPARE(drag(line, &image.item, QPointF(150, 70), pts({{160, 75}})), int(ROIHitMove));
    QCOMPARE(line.line(), QLineF(110, 45, 210, 105));
    // A move has no bounds check.
    line.moveBy(&image.item, QPointF(-500, 0));
    // 110 - 500 = -390: the first end leaves the image and is kept.
    QCOMPARE(line.line().p1(), QPointF(-390, 45));
}

void TestAnnotationLines::lineBorderOff()
{
    ZDGraphicsROILine line;
    QVERIFY(line.fromText(nullptr, QStringLiteral("100,100|200,100|25")));
    // (150,120) lies 20 below the segment, inside the 25 band, so it is a move hit. (200,75) is
    // the width handle.
    QCOMPARE(line.hitTest(QPointF(150, 120)), int(ROIHitMove));
    QCOMPARE(line.hitTest(QPointF(200, 75)), 3);
    // Turning hasBorder off removes the band. The far point misses, only points near the segment
    // itself still hit, and the width handle disappears.
    line.setOption(QStringLiteral("hasBorder"), false);
    QCOMPARE(line.hitTest(QPointF(150, 120)), int(ROIHitNone));
    QCOMPARE(line.hitTest(QPointF(150, 104)), int(ROIHitMove));
    QCOMPARE(line.hitTest(QPointF(200, 75)), int(ROIHitNone));
    // With the border off, the text writes a width of 0.
    QCOMPARE(line.toText(), QStringLiteral("100,100|200,100|0"));
    // A width below 1 in a text switches the border off; 1 or more leaves it as it was.
    ZDGraphicsROILine thin;
    QVERIFY(thin.fromText(nullptr, QStringLiteral("0,0|10,0|0.5")));
    QVERIFY(!thin.hasBorderBand());
    QVERIFY(thin.fromText(nullptr, QStringLiteral("0,0|10,0|30")));
    // The second read, with width 30, leaves the band off as the first read set it.
    QVERIFY(!thin.hasBorderBand());
}

void TestAnnotationLines::linesEditOneItem()
{
    ImageItem image;
    ZDGraphicsROILines lines;
    // The count comes first. The items are (10,10)-(100,10) and (10,100)-(100,100), both with
    // width 25.
    QVERIFY(lines.fromText(nullptr, QStringLiteral("2|10,10|100,10|25|10,100|100,100|25")));
    // A hit on an item's end selects that item. editIndex follows the last hit, and only that item
    // changes.
    QCOMPARE(drag(lines, &image.item, QPointF(10, 10), pts({{20, 30}})), 1);
    QCOMPARE(lines.editIndex(), 0);
    QCOMPARE(lines.lineItems().at(0).line, QLineF(20, 30, 100, 10));
    QCOMPARE(lines.lineItems().at(1).line, QLineF(10, 100, 100, 100));
    // The second item's width handle, above its second end.
    QCOMPARE(drag(lines, &image.item, QPointF(100, 75), pts({{100, 90}})), 3);
    QCOMPARE(lines.editIndex(), 1);
    // From the second end (100,100) to (100,90) is 10, so item 1's width becomes 10 while item 0
    // keeps 25.
    QCOMPARE(lines.lineItems().at(1).borderWidth, 10.0);
    QCOMPARE(lines.lineItems().at(0).borderWidth, 25.0);
    QCOMPARE(lines.toText(), QStringLiteral("2|20,30|100,10|25|10,100|100,100|10"));
    // moveBy acts on the item of the last hit.
    lines.moveBy(&image.item, QPointF(0, 5));
    QCOMPARE(lines.lineItems().at(1).line, QLineF(10, 105, 100, 105));
    // A miss clears the last hit, so the next moveBy changes nothing.
    QCOMPARE(lines.hitTest(QPointF(300, 250)), int(ROIHitNone));
    lines.moveBy(&image.item, QPointF(0, 5));
    QCOMPARE(lines.lineItems().at(1).line, QLineF(10, 105, 100, 105));
}

void TestAnnotationLines::linesWithoutBorderAreDrawn()
{
    // Both line-set shapes are checked. The pline text has no leading count, while the two-line
    // text needs one.
    for (int shape : {ROIShapeLines, ROIShapePLine}) {
        auto region = makeRegion(shape);
        const QString items = QStringLiteral("20,40|200,40|0|20,200|200,200|0");
        QVERIFY(region->fromText(nullptr, shape == ROIShapeLines ? QStringLiteral("2|") + items : items));
        // Items of width 0 have no band, yet a point 2 below the line at y 40 still hits.
        QCOMPARE(region->hitTest(QPointF(100, 42)), int(ROIHitMove));
        QImage canvas = blankImage();
        QPainter painter(&canvas);
        region->paint(&painter, false);
        painter.end();
        // Boxes y 39..41 at x 100 cross each line, so both items are drawn although neither has a
        // band.
        QVERIFY(inkAt(canvas, QRect(100, 39, 1, 3)));
        QVERIFY(inkAt(canvas, QRect(100, 199, 1, 3)));
        // No arrow heads at the origin, where a band never built leaves them.
        QVERIFY(!inkAt(canvas, QRect(0, 0, 15, 15)));
    }
}

void TestAnnotationLines::polygonEdits()
{
    // The 400 x 300 image bounds the moves below.
    ImageItem image(400, 300);
    ZDGraphicsROIPolygon polygon;
    // Three clicks and a double click on the third vertex close the triangle (10,10), (60,10),
    // (60,60).
    play(polygon, &image.item, QStringLiteral("p10,10 r10,10 p60,10 r60,10 p60,60 r60,60 d60,60 r60,60"));
    QVERIFY(polygon.isValid());
    QCOMPARE(polygon.startPoint(), QPointF(10, 10));
    // A vertex drag reports the vertex's index, 0 here. The start point follows vertex 0 to the
    // last mouse position.
    QCOMPARE(drag(polygon, &image.item, QPointF(10, 10), pts({{15, 15}, {20, 20}})), 0);
    QCOMPARE(polygon.polygon().first(), QPointF(20, 20));
    QCOMPARE(polygon.startPoint(), QPointF(20, 20));
    // Against the left border the x part of a move is dropped, the y part kept.
    polygon.moveBy(&image.item, QPointF(-30, 30));
    // Before the move the box is x 20..60, y 10..60. Moving x by -30 would reach -10 and is
    // dropped, while y + 30 gives 40..90.
    QCOMPARE(polygon.polygon().boundingRect(), QRectF(20, 40, 40, 50));
    // (50,60) is inside the triangle (20,40), (60,40), (60,90). A move of 240 down would put the
    // bottom at 330, past 300, so it is dropped and the box stays.
    QCOMPARE(drag(polygon, &image.item, QPointF(50, 60), pts({{50, 300}})), int(ROIHitMove));
    QCOMPARE(polygon.polygon().boundingRect(), QRectF(20, 40, 40, 50));
    // A move of (10,10) fits and shifts every vertex. The start point goes from (20,50) to
    // (30,60).
    QCOMPARE(drag(polygon, &image.item, QPointF(50, 60), pts({{60, 70}})), int(ROIHitMove));
    QCOMPARE(polygon.polygon().boundingRect(), QRectF(30, 50, 40, 50));
    QCOMPARE(polygon.startPoint(), QPointF(30, 60));
}

void TestAnnotationLines::pointFromPropertyObject()
{
    ImageItem image;
    ZDGraphicsROIPoint first;
    // The source point comes from one click, and the tested point is read from the source's
    // property object.
    play(first, &image.item, QStringLiteral("p50,50 r50,50"));
    ZDGraphicsROIPoint point;
    QVERIFY(point.fromJson(first.toJson()));
    // (57,55) is about 8.6 from (50,50) and still hits.
    QCOMPARE(point.hitTest(QPointF(57, 55)), int(ROIHitMove));
    // The point lands on the mouse rather than being offset by the drag. Moving by the delta
    // (28,38) would have given (78,88).
    QCOMPARE(drag(point, &image.item, QPointF(52, 52), pts({{80, 90}})), int(ROIHitMove));
    QCOMPARE(point.point(), QPointF(80, 90));
    // The old spot is 50 from (80,90) and now misses.
    QCOMPARE(point.hitTest(QPointF(50, 50)), int(ROIHitNone));
}

void TestAnnotationLines::roundTrips_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fromObject"); // the text after a trip through the property object
    QTest::newRow("line") << int(ROIShapeLine) << "1.5,2.25|300.125,-4|12.5" << "1.5,2.25|300.125,-4|12.5";
    // A width of 0 comes back as 0 through both forms.
    QTest::newRow("line without border") << int(ROIShapeLine) << "1,2|3,4|0" << "1,2|3,4|0";
    // The widths are not stored: they come back as 25.
    QTest::newRow("lines") << int(ROIShapeLines) << "2|1,2|30,4|10|5,60|70,80|40" << "2|1,2|30,4|25|5,60|70,80|25";
    // Zero lines still make a valid two-line region.
    QTest::newRow("lines count 0") << int(ROIShapeLines) << "0" << "0";
    QTest::newRow("pline") << int(ROIShapePLine) << "75,100|125,100|25|10,10|40,50|3" << "75,100|125,100|25|10,10|40,50|25";
    // The text writes 1e-07 in exponent form and reads it back exactly as written.
    QTest::newRow("point") << int(ROIShapePoint) << "-3.5,1e-07" << "-3.5,1e-07";
    QTest::newRow("polygon") << int(ROIShapePolygon) << "0,0|10,0|10,10|0.5,9.75" << "0,0|10,0|10,10|0.5,9.75";
}

void TestAnnotationLines::roundTrips()
{
    QFETCH(int, shape);
    QFETCH(QString, text);
    QFETCH(QString, fromObject);
    auto region = makeRegion(shape);
    // The text trip must be exact twice: text to region to text, and then that output read into a
    // second region.
    QVERIFY(region->fromText(nullptr, text));
    QVERIFY(region->isValid());
    QCOMPARE(region->toText(), text);
    auto again = makeRegion(shape);
    QVERIFY(again->fromText(nullptr, region->toText()));
    QCOMPARE(again->toText(), text);

    // The object's own trip must give back an equal object and a valid region, even where the text
    // after it differs.
    const QJsonObject object = region->toJson();
    auto read = makeRegion(shape);
    QVERIFY(read->fromJson(object));
    QCOMPARE(read->toText(), fromObject);
    QCOMPARE(read->toJson(), object);
    QVERIFY(read->isValid());
    // A clone answers the same.
    std::unique_ptr<ZDGraphicsROIBase> clone(cloneROIRegion(*region));
    QCOMPARE(clone->toJson(), object);
}

void TestAnnotationLines::propertyObjectTypes()
{
    ZDGraphicsROILine line;
    QVERIFY(line.fromText(nullptr, QStringLiteral("1,2|30,40|5")));
    ZDGraphicsROILines lines;
    QVERIFY(lines.fromText(nullptr, QStringLiteral("1|1,2|3,4|5")));
    ZDGraphicsROIPLine pline;
    QVERIFY(pline.fromText(nullptr, QStringLiteral("1,2|3,4|5|6,7|8,9|10")));
    ZDGraphicsROIPoint point;
    QVERIFY(point.fromText(nullptr, QStringLiteral("1.5,2")));
    ZDGraphicsROIPolygon polygon;
    QVERIFY(polygon.fromText(nullptr, QStringLiteral("0,0|10,0|10,10.5")));
    // One object per shape goes into a single array, which Python reads in this order: line,
    // two-line, pline, point, polygon.
    QJsonArray all;
    for (const ZDGraphicsROIBase *region : {(ZDGraphicsROIBase *)&line, (ZDGraphicsROIBase *)&lines,
                                            (ZDGraphicsROIBase *)&pline, (ZDGraphicsROIBase *)&point,
                                            (ZDGraphicsROIBase *)&polygon})
        all.append(region->toJson());

    // The shape keys (those beyond the common ones) with Python's type of each value; numbers
    // are "num", and the elements of the arrays are described too.
    static const char *const script = R"(
import json, sys
common = {'curHitIndex', 'lastPosX', 'lastPosY', 'currPosX', 'currPosY', 'hoverMovePosX', 'hoverMovePosY',
          'bValid', 'hasBorder', 'hasDirectionArrow', 'shapeStyle', 'roiUUID', 'roiState', 'enableShow',
          'roiText', 'borderColor', 'textColor'}
def kind(v):
    if isinstance(v, bool): return 'bool'
    if isinstance(v, int): return 'int' if v == v else 'num'
    if isinstance(v, float): return 'num'
    if isinstance(v, str): return 'string'
    if isinstance(v, list): return '[' + ','.join(sorted({kind(e) for e in v})) + ']'
    if isinstance(v, dict): return '{' + ','.join('%s:%s' % (k, 'num' if kind(x) in ('int', 'num') else kind(x)) for k, x in sorted(v.items())) + '}'
    return type(v).__name__
for o in json.load(sys.stdin):
    print(' '.join('%s:%s' % (k, kind(v)) for k, v in sorted(o.items()) if k not in common))
)";
    // The array goes to Python on standard input, with the script passed through -c. The last
    // argument is the limit given to oracle::run.
    const oracle::Result r = oracle::run(oracle::python(), {QStringLiteral("-c"), QString::fromLatin1(script)},
                                         QJsonDocument(all).toJson(), 60000);
    // A non-zero exit means the script failed, and the rows below would then mean nothing.
    QCOMPARE(r.exitCode, 0);
    const QList<QByteArray> rows = r.out.trimmed().split('\n');
    // Python prints one row per object.
    QCOMPARE(rows.size(), 5);
    // Counts are integers; coordinates and widths numbers (integral ones read as int).
    auto numbers = [](const QByteArray &row) {
        QByteArray out = row;
        return out.replace(":int", ":num");
    };
    QCOMPARE(numbers(rows.at(0)),
             QByteArray("borderAnchorX:num borderAnchorY:num borderWidth:num directionArrow1X:num directionArrow1Y:num "
                        "directionArrow2X:num directionArrow2Y:num lineItem1X:num lineItem1Y:num lineItem2X:num "
                        "lineItem2Y:num mousePressCount:num"));
    // The unmapped row must end in int, because mousePressCount is written as an integer.
    QVERIFY(rows.at(0).endsWith("mousePressCount:int"));
    // Two-line and pline objects share this layout. Each lineInfos element holds only the two ends
    // and no width, which is why widths come back as 25 after a trip.
    const QByteArray lineInfos("lineInfos:[{lineItemX1:num,lineItemX2:num,lineItemY1:num,lineItemY2:num}] mousePressCount:int");
    QCOMPARE(rows.at(1), lineInfos);
    QCOMPARE(rows.at(2), lineInfos);
    QCOMPARE(numbers(rows.at(3)), QByteArray("pointX:num pointY:num"));
    // Inside dicts, kind already maps int to num, so this row needs no mapping.
    QCOMPARE(rows.at(4), QByteArray("pointCount:int polygonPoints:[{x:num,y:num}]"));
    QCOMPARE(polygon.toJson().value(QStringLiteral("pointCount")).toInt(), 3);
}

void TestAnnotationLines::malformedTexts_data()
{
    QTest::addColumn<int>("shape");
    QTest::addColumn<QString>("text");
    // The polygon rows first read a valid triangle, so the test can show that a failed read keeps
    // those vertices.
    QTest::addColumn<bool>("keepsVertices");
    // A line needs three parts: two ends and a width.
    QTest::newRow("line two parts") << int(ROIShapeLine) << "1,2|3,4" << false;
    // "3" has no comma, so the second end is not a point.
    QTest::newRow("line bad end") << int(ROIShapeLine) << "1,2|3|4" << false;
    // The count matches, but neither end parses.
    QTest::newRow("lines count 1, two non-points") << int(ROIShapeLines) << "1|a|b|5" << false;
    // The count says 2 while the parts cover only one item.
    QTest::newRow("lines count disagrees") << int(ROIShapeLines) << "2|1,2|3,4|5" << false;
    // A pline text needs six parts, two items of three.
    QTest::newRow("pline five parts") << int(ROIShapePLine) << "1,2|3,4|5|6,7|8,9" << false;
    // A semicolon is not the coordinate separator.
    QTest::newRow("point") << int(ROIShapePoint) << "1;2" << false;
    // A polygon needs at least three points.
    QTest::newRow("polygon two points") << int(ROIShapePolygon) << "1,2|3,4" << true;
    // Three parts, none of them a point: no polygon (the old vertices stay).
    QTest::newRow("polygon three unparsable") << int(ROIShapePolygon) << "a|b|c" << true;
    // Only two of the four parts parse, which is too few for a polygon.
    QTest::newRow("polygon two of four parse") << int(ROIShapePolygon) << "1,2|x|3,4|y" << true;
}

void TestAnnotationLines::malformedTexts()
{
    QFETCH(int, shape);
    QFETCH(QString, text);
    QFETCH(bool, keepsVertices);
    auto region = makeRegion(shape);
    if (keepsVertices)
        QVERIFY(region->fromText(nullptr, QStringLiteral("0,0|10,0|10,10")));
    // The state is saved before the read so it can be checked afterwards.
    const QString before = region->toText();
    const bool wasValid = region->isValid();
    // Every row must fail to read and leave both the validity and the text as they were.
    QVERIFY(!region->fromText(nullptr, text));
    QCOMPARE(region->isValid(), wasValid);
    QCOMPARE(region->toText(), before);
}

void TestAnnotationLines::polygonReadTwice()
{
    ZDGraphicsROIPolygon source;
    QVERIFY(source.fromText(nullptr, QStringLiteral("0,0|100,0|100,100")));
    QJsonObject object = source.toJson();
    // "pointCount" is not read: the vertices come from the list.
    object.insert(QStringLiteral("pointCount"), 7);
    ZDGraphicsROIPolygon polygon;
    QVERIFY(polygon.fromJson(object));
    // A second read replaces the vertices instead of adding to them, so the text still has three.
    QVERIFY(polygon.fromJson(object));
    QCOMPARE(polygon.toText(), QStringLiteral("0,0|100,0|100,100"));
    // (80,30) lies inside the triangle (0,0), (100,0), (100,100), where x > y.
    QCOMPARE(polygon.hitTest(QPointF(80, 30)), int(ROIHitMove));
    // Lines read from a text are added to those the region has.
    ZDGraphicsROIPLine pline;
    QVERIFY(pline.fromText(nullptr, QStringLiteral("1,2|3,4|5|6,7|8,9|10")));
    QVERIFY(pline.fromText(nullptr, QStringLiteral("1,2|3,4|5|6,7|8,9|10")));
    // Two reads of a two-item text give four items.
    QCOMPARE(pline.lineItems().size(), 4);
}

void TestAnnotationLines::labelMeShapes()
{
    ImageItem image;
    // A line drawn with its border off never had a band: its shape is still its two ends.
    ZDGraphicsROILine line;
    line.setOption(QStringLiteral("hasBorder"), false);
    // The line ends where the second click is released, (110,70). The second press point is not
    // used.
    play(line, &image.item, QStringLiteral("p10,20 r10,20 p0,0 r110,70"));
    // The arrow stays at the origin, because a band was never built.
    QCOMPARE(line.directionArrow1(), QPointF());
    QJsonObject shape = line.toLabelMeShape();
    QCOMPARE(shape.value(QStringLiteral("shape_type")).toString(), QStringLiteral("line"));
    // The two ends appear as [x, y] pairs, in order.
    QCOMPARE(shape.value(QStringLiteral("points")).toArray(), (QJsonArray{QJsonArray{10.0, 20.0}, QJsonArray{110.0, 70.0}}));
    // group_id is present and null.
    QVERIFY(shape.value(QStringLiteral("group_id")).isNull());

    ZDGraphicsROIPoint point;
    QVERIFY(point.fromText(nullptr, QStringLiteral("3,4")));
    // A point exports a single pair.
    QCOMPARE(point.toLabelMeShape().value(QStringLiteral("points")).toArray(), (QJsonArray{QJsonArray{3.0, 4.0}}));
    ZDGraphicsROIPolygon polygon;
    QVERIFY(polygon.fromText(nullptr, QStringLiteral("0,0|10,0|10,10")));
    shape = polygon.toLabelMeShape();
    QCOMPARE(shape.value(QStringLiteral("shape_type")).toString(), QStringLiteral("polygon"));
    QCOMPARE(shape.value(QStringLiteral("points")).toArray().size(), 3);
    ZDGraphicsROILines lines;
    ZDGraphicsROIPLine pline;
    // An empty two-line region exports only these keys, and QJsonObject::keys lists them sorted.
    QCOMPARE(lines.toLabelMeShape().keys(), (QStringList{"flags", "group_id", "shape_type"}));
    // A pline exports its own shape name as its type.
    QCOMPARE(pline.toLabelMeShape().value(QStringLiteral("shape_type")).toString(), QStringLiteral("pline"));
}

QTEST_MAIN(TestAnnotationLines)
#include "tst_annotation_lines.moc"
