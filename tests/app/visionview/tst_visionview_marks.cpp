// The vision result marks, the result parser and the mark kit: styles (colour, alpha, thickness,
// filled), which element geometry each mark accepts, the verdict mark, painted pixels, the
// parser's table, and the kit's life (replacing marks, unregistered types, visible positions,
// paint order, the mark limit). The result settings come from the editor's VisionSettings.

#include "controls/ZDMarks.h"
#include "visioneditor/view/VisionSettings.h"
#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionMarkKit.h"
#include "visionview/ZDVisionMarks.h"

#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QtTest>

#include <memory>

namespace {

// Shared by every ProbeMark; each test clears it right before a paint pass, so it holds the order
// of that one pass only.
QStringList g_paintLog;

// Records its name when painted: the kit's paint order.
class ProbeMark : public ZDMarkBase
{
    Q_OBJECT
public:
    using ZDMarkBase::ZDMarkBase;
    // The painter is ignored and only the object name is logged. In the kit tests the object name
    // is the element id ("T" in kitReplacesAndSkips, "0" to "11" in kitVisibleKeysAndOrder), so
    // the log reads as the sequence of ids painted.
    void paint(QPainter *) override { g_paintLog << objectName(); }
};

// Creates a mark through the mark factory under the name "m", with no parent, and hands it the
// element JSON inside a QVariant. The default 400x300 area matches paintMark's default image, so
// mark coordinates are pixel coordinates. If the type is not registered, the null result is
// returned as is.
std::unique_ptr<ZDMarkBase> makeMark(const QString &type, const QByteArray &element, int status = 0,
                                     QRectF rect = QRectF(0, 0, 400, 300))
{
    std::unique_ptr<ZDMarkBase> mark(ZDMarksMnt::instance()->create(type, QStringLiteral("m"), status, nullptr));
    // Only a created mark gets data; callers that expect a mark check for null themselves, as
    // geometry() does.
    if (mark)
        mark->setData(rect, QVariant(element));
    return mark;
}

// Starts from a fully transparent ARGB32 image, so any pixel with non-zero alpha afterwards was
// drawn by the mark.
QImage paintMark(ZDMarkBase *mark, QSize size = QSize(400, 300))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    mark->paint(&painter);
    return image;
}

// The bounds are inclusive: QRect(105, 70, 40, 28) scans x 105..144 and y 70..97, because
// QRect::bottom() is top + height - 1.
bool anyInk(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).alpha() > 0)
                return true;
    return false;
}

// Channels within 2 (blending and premultiplication round).
bool closeTo(const QColor &a, const QColor &b)
{
    // The tolerance is 2 per channel. A 0.5 alpha becomes 128 in the style, and reading it back
    // from the image can drift by one or two after premultiplication.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
        && std::abs(a.blue() - b.blue()) <= 2 && std::abs(a.alpha() - b.alpha()) <= 2;
}

// Matches opaque white only, exactly, over the inclusive rectangle.
bool anyWhite(const QImage &image, const QRect &area)
{
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::white))
                return true;
    return false;
}

// Each list entry becomes one position entry, whose index becomes the result key. For example,
// positions({"A", "B"}) gives {"position":[{"elements":[A]},{"elements":[B]}]}, which the parser
// files under keys "0" and "1".
QByteArray positions(const QList<QByteArray> &elementLists)
{
    QByteArray json = "{\"position\":[";
    for (int i = 0; i < elementLists.size(); ++i)
        json += (i ? "," : "") + QByteArray("{\"elements\":[") + elementLists.at(i) + "]}";
    return json + "]}";
}

} // namespace

class TestVisionViewMarks : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registered once for the whole run, so that the kit tests can create ProbeMark marks from
        // elements whose type is "probe".
        ZDMarkCreator::instance()->registerMark(QStringLiteral("probe"), &createMarkOf<ProbeMark>, &destroyMark);
    }
    void init()
    {
        // Runs before every test. It drops any result settings a previous test installed and
        // resets the editor settings, so each test starts from the status colours yellow, green
        // and red and the 36-pixel font.
        setVisionResultSettings(nullptr);
        VisionSettings::instance()->reset();
    }

    void style_data();
    void style();
    void filledAndLabels();
    void statusColoursFromSettings();
    void geometry_data();
    void geometry();
    void judgment_data();
    void judgment();
    void parser_data();
    void parser();
    void parserKeepsOtherKeys();
    void kitReplacesAndSkips();
    void kitVisibleKeysAndOrder();
    void kitLimit();
};

// ---- marks

void TestVisionViewMarks::style_data()
{
    QTest::addColumn<QByteArray>("style");
    QTest::addColumn<QColor>("colour"); // of the cross at (7, 20), alpha included
    QTest::addColumn<bool>("thick");    // the cross reaches 3 pixels off its line
    // The point sits at (10, 20). Pixel (7, 20) lies on the cross's horizontal arm, 3 pixels left
    // of the point, and (7, 17) lies 3 pixels above that arm, so only a wide line inks it. With no
    // style the mark uses the status-0 yellow at width 2.
    QTest::newRow("none: status colour, width 2") << QByteArray() << QColor(Qt::yellow) << false;
    QTest::newRow("colour") << QByteArray(R"({"color":"blue"})") << QColor(Qt::blue) << false;
    // Alpha values up to 1 act as a fraction of 255 (0.5 gives 128, 1 gives 255). Larger values
    // are taken as 0..255 (128 stays 128, 300 clamps to 255). Negative values clamp to 0.
    QTest::newRow("alpha 0.5") << QByteArray(R"({"color":"#FF0000","alpha":0.5})") << QColor(255, 0, 0, 128) << false;
    QTest::newRow("alpha 128") << QByteArray(R"({"color":"#FF0000","alpha":128})") << QColor(255, 0, 0, 128) << false;
    QTest::newRow("alpha 1") << QByteArray(R"({"color":"#FF0000","alpha":1})") << QColor(255, 0, 0) << false;
    QTest::newRow("alpha 1.4 clamped") << QByteArray(R"({"color":"#FF0000","alpha":1.4})") << QColor(255, 0, 0) << false;
    QTest::newRow("alpha -0.3 clamped") << QByteArray(R"({"color":"#FF0000","alpha":-0.3})") << QColor(0, 0, 0, 0) << false;
    QTest::newRow("alpha 300 clamped") << QByteArray(R"({"color":"#FF0000","alpha":300})") << QColor(255, 0, 0) << false;
    // An alpha with no colour changes nothing: the status yellow stays opaque.
    QTest::newRow("alpha without colour") << QByteArray(R"({"alpha":100})") << QColor(Qt::yellow) << false;
    QTest::newRow("#AARRGGBB") << QByteArray(R"({"color":"#80FF0000"})") << QColor(255, 0, 0, 128) << false;
    QTest::newRow("thickness 6") << QByteArray(R"({"thickness":6})") << QColor(Qt::yellow) << true;
    // Thickness 5.6 rounds to 6 and still reaches (7, 17). A negative thickness falls back to the
    // thin default.
    QTest::newRow("thickness 5.6 rounds") << QByteArray(R"({"thickness":5.6})") << QColor(Qt::yellow) << true;
    QTest::newRow("thickness -4") << QByteArray(R"({"thickness":-4})") << QColor(Qt::yellow) << false;
}

void TestVisionViewMarks::style()
{
    QFETCH(QByteArray, style);
    QFETCH(QColor, colour);
    QFETCH(bool, thick);
    QByteArray element = R"({"type":"point","id":"P1","points":[[10,20]])";
    // The style key is added only when the row has one, so the first row checks an element with no
    // style at all.
    if (!style.isEmpty())
        element += ",\"style\":" + style;
    element += "}";
    auto mark = makeMark("point", element);
    // isUpdated() reports whether the mark took the data; every style row uses a valid point, so
    // all of them must be accepted.
    QVERIFY(mark->isUpdated());
    const QImage image = paintMark(mark.get());
    const QColor got = image.pixelColor(7, 20);
    // A fully transparent pixel is compared on alpha alone, because its colour channels carry
    // nothing once alpha is 0.
    if (colour.alpha() == 0)
        QCOMPARE(got.alpha(), 0);
    else
        QVERIFY2(closeTo(got, colour), qPrintable(got.name(QColor::HexArgb)));
    // Ink 3 pixels above the arm appears exactly when the row expects a thick line.
    QCOMPARE(image.pixelColor(7, 17).alpha() > 0, thick);
}

void TestVisionViewMarks::filledAndLabels()
{
    // Filled: the outline keeps the status colour, the inside takes the style colour.
    auto circle = makeMark("circle", R"({"type":"circle","id":"","points":[[50,50]],"radius":20,"style":{"filled":true,"color":"blue"}})");
    const QImage filled = paintMark(circle.get());
    // (60, 58) is about 12.8 pixels from the centre (50, 50): inside the radius-20 circle and off
    // both cross arms, so it shows the fill. (70, 50) lies on the radius, where the outline is
    // drawn.
    QCOMPARE(filled.pixelColor(60, 58), QColor(Qt::blue));
    QCOMPARE(filled.pixelColor(70, 50), QColor(Qt::yellow));
    QCOMPARE(filled.pixelColor(50, 50), QColor(Qt::yellow)); // the cross

    // The point's label is its id at the point in the 36-pixel font.
    auto point = makeMark("point", R"({"type":"point","id":"P1","points":[[100,100]]})");
    // With no result settings installed, marks use a 36-pixel font (statusColoursFromSettings
    // shows the settings can change it).
    QCOMPARE(static_cast<ZDVisionMarkBase *>(point.get())->fontPixelSize(), 36);
    const QImage labelled = paintMark(point.get());
    // The label is drawn above the point at (100, 100): ink in y 70..97 to the right of x 105, and
    // none below the point in y 105..124.
    QVERIFY(anyInk(labelled, QRect(105, 70, 40, 28)));
    QVERIFY(!anyInk(labelled, QRect(105, 105, 40, 20)));

    // The rectangle shows its id inside at the top left.
    auto rect = makeMark("rect", R"({"type":"rect","id":"R1","points":[[10,10],[300,200]]})");
    // The id "R1" is drawn just inside the corner at (10, 10). The unnamed rectangle's outline
    // stays outside the probed area, so any ink there could only come from a label.
    QVERIFY(anyInk(paintMark(rect.get()), QRect(14, 14, 60, 40)));
    auto unnamed = makeMark("rect", R"({"type":"rect","points":[[10,10],[300,200]]})");
    QVERIFY(!anyInk(paintMark(unnamed.get()), QRect(14, 14, 60, 40)));

    // Nothing before data, nothing without a painter.
    std::unique_ptr<ZDMarkBase> fresh(ZDMarksMnt::instance()->create("polygon", "p", 0, nullptr));
    // A mark created without setData paints nothing anywhere in the image.
    QVERIFY(!anyInk(paintMark(fresh.get()), QRect(0, 0, 400, 300)));
    // Painting with a null painter must simply return; the test passes if this call returns.
    point->paint(nullptr);
}

void TestVisionViewMarks::statusColoursFromSettings()
{
    // Status 2 maps to green and status 1 to red. Status 0 (the default of makeMark) stays yellow,
    // as the end of this test shows.
    auto passed = makeMark("point", R"({"type":"point","points":[[1,1]]})", 2);
    auto failed = makeMark("point", R"({"type":"point","points":[[1,1]]})", 1);
    QCOMPARE(passed->color(), QColor(Qt::green));
    QCOMPARE(failed->color(), QColor(Qt::red));

    VisionSettings *settings = VisionSettings::instance();
    QCOMPARE(settings->colorFormat(), QStringLiteral("RGB"));
    // Out of the box no verdict colour is set, so the marks fall back to their built-in colours.
    QVERIFY(!settings->judgeColor(2).isValid());
    settings->setOkColor(Qt::magenta);
    settings->setNgColor(Qt::darkRed);
    settings->setFontSize(20);
    // Once installed, the settings recolour marks that already exist, so the colour is looked up
    // when color() is called. The font size reaches a mark created afterwards, and a status-0 mark
    // stays yellow, since only the OK and NG colours are overridden.
    setVisionResultSettings(settings);
    QCOMPARE(passed->color(), QColor(Qt::magenta));
    QCOMPARE(failed->color(), QColor(Qt::darkRed));
    auto later = makeMark("point", R"({"type":"point","points":[[1,1]]})");
    QCOMPARE(static_cast<ZDVisionMarkBase *>(later.get())->fontPixelSize(), 20);
    QCOMPARE(later->color(), QColor(Qt::yellow));
}

void TestVisionViewMarks::geometry_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<bool>("accepted");
    // Rules per type, as the rows show. A point takes exactly one readable pair, and an unreadable
    // entry such as [30] is skipped. "lines" needs pairs of points: four give two lines, three are
    // rejected. A line needs two points, a circle needs a radius, and a rect needs two points.
    // Anything that is not a JSON object, or an empty object, is rejected.
    QTest::newRow("point") << "point" << QByteArray(R"({"points":[[10,20]]})") << true;
    QTest::newRow("point, [30] skipped") << "point" << QByteArray(R"({"points":[[10,20],[30]]})") << true;
    QTest::newRow("point, two points") << "point" << QByteArray(R"({"points":[[10,20],[30,40]]})") << false;
    QTest::newRow("point, no points") << "point" << QByteArray(R"({"id":"x"})") << false;
    QTest::newRow("points, empty") << "points" << QByteArray(R"({"points":[]})") << false;
    QTest::newRow("points, not an array") << "points" << QByteArray(R"({"points":"1,2"})") << false;
    QTest::newRow("points, none readable") << "points" << QByteArray(R"({"points":[1,[2],"x"]})") << false;
    QTest::newRow("lines, three") << "lines" << QByteArray(R"({"points":[[0,0],[1,1],[2,2]]})") << false;
    QTest::newRow("lines, four") << "lines" << QByteArray(R"({"points":[[0,0],[1,1],[2,2],[3,3]]})") << true;
    QTest::newRow("line, two") << "line" << QByteArray(R"({"points":[[0,0],[1,1]]})") << true;
    QTest::newRow("line, one") << "line" << QByteArray(R"({"points":[[0,0]]})") << false;
    QTest::newRow("circle") << "circle" << QByteArray(R"({"points":[[5,5]],"radius":3})") << true;
    QTest::newRow("circle, no radius") << "circle" << QByteArray(R"({"points":[[5,5]]})") << false;
    QTest::newRow("rect, one point") << "rect" << QByteArray(R"({"points":[[5,5]]})") << false;
    QTest::newRow("polygon") << "polygon" << QByteArray(R"({"points":[[5,5],[40,5],[40,40]]})") << true;
    QTest::newRow("text") << "vxkit_text" << QByteArray(R"({"type":"text","id":"hello","points":[[5,40]]})") << true;
    QTest::newRow("no JSON") << "point" << QByteArray("[[10,20]]") << false;
    QTest::newRow("empty object") << "point" << QByteArray("{}") << false;
}

void TestVisionViewMarks::geometry()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, element);
    QFETCH(bool, accepted);
    auto mark = makeMark(type, element);
    QVERIFY(mark);
    QCOMPARE(mark->isUpdated(), accepted);
    // Every accepted shape in the table lies within (0..59, 0..59), so ink appears there exactly
    // when the data was accepted.
    QCOMPARE(anyInk(paintMark(mark.get()), QRect(0, 0, 60, 60)), accepted);
    if (type == QLatin1String("lines") && accepted)
        QCOMPARE(static_cast<ZDMarkLines *>(mark.get())->lines().size(), 2);
    if (type == QLatin1String("vxkit_text"))
        QCOMPARE(static_cast<ZDVisionMarkBase *>(mark.get())->type(), QStringLiteral("text"));
}

void TestVisionViewMarks::judgment_data()
{
    QTest::addColumn<QVariant>("data");
    QTest::addColumn<bool>("ok");
    // The verdict data is the bare decimal verdict: "2" is OK, and anything else, including an
    // empty value or a JSON object whose result is 2, is NG.
    QTest::newRow("2") << QVariant(QByteArray("2")) << true;
    QTest::newRow("1") << QVariant(QByteArray("1")) << false;
    QTest::newRow("empty") << QVariant(QByteArray()) << false;
    QTest::newRow("object") << QVariant(QByteArray(R"({"type":"judgment","result":2})")) << false;
}

void TestVisionViewMarks::judgment()
{
    QFETCH(QVariant, data);
    QFETCH(bool, ok);
    std::unique_ptr<ZDMarkBase> mark(ZDMarksMnt::instance()->create("judgment", "j", 0, nullptr));
    auto *verdict = qobject_cast<ZDMarkJudgment *>(mark.get());
    QVERIFY(verdict);
    mark->setData(QRectF(0, 0, 400, 300), data);
    QCOMPARE(verdict->isOk(), ok);
    // For a 400x300 area the banner box is 180x150, and its polygon slants from x 180 at the top
    // to x 160 at the bottom.
    QCOMPARE(verdict->bannerRect(), QRectF(0, 0, 180, 150));
    QCOMPARE(verdict->banner(), QPolygonF(QVector<QPointF>{{0, 0}, {180, 0}, {160, 150}, {0, 150}}));
    const QImage image = paintMark(mark.get());
    // The banner and frame use green or red at alpha 162, so both checks go through closeTo.
    const QColor expected = ok ? QColor(0, 255, 0, 162) : QColor(255, 0, 0, 162);
    QVERIFY(closeTo(image.pixelColor(5, 145), expected)); // banner
    QVERIFY(closeTo(image.pixelColor(1, 250), expected)); // frame
    // At y = 145 the slanted edge lies at 180 - 20 * 145 / 150, about 160.7, so x = 175 is outside
    // the banner and stays transparent.
    QCOMPARE(image.pixelColor(175, 145).alpha(), 0);      // beyond the slant
    QCOMPARE(image.pixelColor(200, 200).alpha(), 0);
    // The verdict text is drawn in white somewhere inside the banner.
    QVERIFY(anyWhite(image, QRect(40, 40, 100, 70)));     // the text
}

// ---- parser

void TestVisionViewMarks::parser_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("keys");
    // The parser returns false when the input is empty, not JSON, has an array root, lacks
    // "position", or has a "position" that is not an array. The map stays empty in each case.
    QTest::newRow("empty") << QByteArray() << false << QStringList();
    QTest::newRow("no JSON") << QByteArray("position") << false << QStringList();
    QTest::newRow("array root") << QByteArray("[{}]") << false << QStringList();
    QTest::newRow("no position") << QByteArray(R"({"elements":[]})") << false << QStringList();
    QTest::newRow("position object") << QByteArray(R"({"position":{"elements":[{"type":"point"}]}})") << false << QStringList();
    // The replace call turns the single position entry into three: the point element, an empty {}
    // entry, and a circle element. The empty entry yields no key, so the keys are the indices "0"
    // and "2".
    QTest::newRow("keys 0 and 2") << positions({R"({"type":"point","id":"a"})"}).replace("]}]}", "]},{},{\"elements\":[{\"type\":\"circle\"}]}]}")
                                  << true << QStringList{"0", "2"};
    // An element is dropped when its type is missing, empty or not a string, or when it is not an
    // object. When every element is dropped the call returns false.
    QTest::newRow("all dropped") << positions({R"({"id":"a"},{"type":""},{"type":5},7)"}) << false << QStringList();
    QTest::newRow("no usable entries") << QByteArray(R"({"position":[1,"x",{"elements":{}}]})") << false << QStringList();
}

void TestVisionViewMarks::parser()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, result);
    QFETCH(QStringList, keys);
    VisionResultMap map;
    QCOMPARE(ZDVisionResultParser(json, &map), result);
    // The keys come back in string order, the same order the kit paints in.
    QCOMPARE(map.keys(), keys);
}

void TestVisionViewMarks::parserKeepsOtherKeys()
{
    VisionResultMap map;
    // The initializer fields are id, type, json and shown, in that order.
    map.insert("5", {VisionResultElement{"old", "point", "{}", true}});
    map.insert("0", {VisionResultElement{"old", "point", "{}", true}});
    QVERIFY(ZDVisionResultParser(positions({R"({"type":"text","id":"T","points":[[1,2]]},{"type":"rect"})"}), &map));
    // Key "0" is replaced by the parsed position (two elements, not added to the old one), while
    // "5", which the input lacks, is kept.
    QCOMPARE(map.keys(), (QStringList{"0", "5"}));
    const QVector<VisionResultElement> &elements = map.value("0");
    QCOMPARE(elements.size(), 2);
    // The parser maps the element type "text" to the registered "vxkit_text" and keeps the
    // original JSON text unchanged.
    QCOMPARE(elements.at(0).type, QStringLiteral("vxkit_text"));
    QCOMPARE(elements.at(0).id, QStringLiteral("T"));
    QVERIFY(elements.at(0).json.contains(R"("type":"text")"));
    QVERIFY(elements.at(0).shown);
    // An element without an id gets an empty id.
    QCOMPARE(elements.at(1).id, QString());
}

// ---- kit

void TestVisionViewMarks::kitReplacesAndSkips()
{
    VisionGraphicsItem item;
    VisionMarkKit kit(&item, &item);
    VisionResultMap map;
    QVERIFY(ZDVisionResultParser(positions({R"({"type":"text","id":"T","points":[[1,2]]},{"type":"nosuch"},{"type":"point","points":[[3,4]]})",
                                             R"({"type":"judgment","id":"J"})"}),
                                 &map));
    // Hides the third element of position 0 (the point); the kit creates no mark for an element
    // whose shown flag is false.
    map["0"][2].shown = false;
    const int before = item.refreshCount();
    // Setting results refreshes the item and leaves it dirty.
    QVERIFY(kit.setResults(QRectF(0, 0, 640, 480), map));
    QVERIFY(item.refreshCount() > before);
    QVERIFY(item.isDirty());
    // One key per position that produced at least one mark.
    QCOMPARE(kit.markMap().keys(), (QStringList{"0", "1"}));
    QCOMPARE(kit.markMap().value("0").size(), 1); // "nosuch" has no mark, the hidden point none
    QVERIFY(qobject_cast<ZDMarkTextEx *>(kit.markMap().value("0").at(0)));
    QCOMPARE(kit.markMap().value("0").at(0)->objectName(), QStringLiteral("T"));
    // A verdict element carries no decimal verdict: NG.
    auto *verdict = qobject_cast<ZDMarkJudgment *>(kit.markMap().value("1").at(0));
    QVERIFY(verdict && verdict->isUpdated() && !verdict->isOk());

    // A QPointer becomes null when its object is deleted. Setting results again must delete the
    // old marks rather than reuse them, and the count goes back to 2 (the text mark and the
    // verdict mark).
    const QPointer<ZDMarkBase> first = kit.markMap().value("0").at(0);
    QVERIFY(kit.setResults(QRectF(0, 0, 640, 480), map));
    QVERIFY(!first);
    QCOMPARE(kit.markCount(), 2);
    kit.clear();
    QCOMPARE(kit.markCount(), 0);
}

void TestVisionViewMarks::kitVisibleKeysAndOrder()
{
    VisionGraphicsItem item;
    VisionMarkKit kit(&item, &item);
    VisionResultMap map;
    // Twelve keys, "0" to "11", each with one probe element whose id equals its key.
    for (int i = 0; i < 12; ++i)
        map.insert(QString::number(i), {VisionResultElement{QString::number(i), "probe", "{}", true}});
    kit.setResults(QRectF(0, 0, 10, 10), map);
    QImage image(10, 10, QImage::Format_ARGB32);
    QPainter painter(&image);
    g_paintLog.clear();
    kit.paint(&painter);
    // Marks are painted in the string order of their keys, so "10" and "11" come before "2".
    QCOMPARE(g_paintLog, (QStringList{"0", "1", "10", "11", "2", "3", "4", "5", "6", "7", "8", "9"}));
    // visibleKeys limits painting to the listed keys.
    kit.visibleKeys = QStringList{"1"};
    g_paintLog.clear();
    kit.paint(&painter);
    QCOMPARE(g_paintLog, QStringList{"1"});
    kit.setResults(QRectF(0, 0, 10, 10), map); // the choice outlives the results
    g_paintLog.clear();
    kit.paint(&painter);
    QCOMPARE(g_paintLog, QStringList{"1"});
}

void TestVisionViewMarks::kitLimit()
{
    // A kit with no item is enough here, since this test only counts marks.
    VisionMarkKit kit(nullptr);
    VisionResultMap map;
    // kMaxMarks + 5 elements under key "0", then one more under "1". Creation stops at kMaxMarks,
    // so key "1", which comes later, gets no marks.
    QVector<VisionResultElement> many(VisionMarkKit::kMaxMarks + 5, VisionResultElement{"p", "probe", "{}", true});
    map.insert("0", many);
    map.insert("1", {VisionResultElement{"q", "probe", "{}", true}});
    // QTest::ignoreMessage also makes the test fail if no warning matching "dropped" is emitted.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("dropped"));
    QVERIFY(kit.setResults(QRectF(0, 0, 10, 10), map));
    QCOMPARE(kit.markCount(), VisionMarkKit::kMaxMarks);
    QVERIFY(!kit.markMap().contains("1"));
}

QTEST_MAIN(TestVisionViewMarks)
#include "tst_visionview_marks.moc"
