// The annotation beside each copy: shapes moved, clamped, converted or dropped per kind, the
// written layout, Classification copies, and annotation files that cannot be written.

#include "AugmentFixture.h"
#include "Annotation.h"
#include "FileSizeLimit.h"
#include "Kinds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

using namespace augtest;
using namespace imagevary;

namespace {

// The exact stderr line expected when a rectangle lacks exactly two points; translation, rotation
// and brightness rows expect it, and perspective rows do not.
const char *kRectangleLine = "Error: Rectangle must have exactly two points (top-left and bottom-right).";

// Runs one copy of `kind` with scripted range draws; integer blocks span -200..200 step 1, so
// a raw draw r gives the value r - 200.
int runOne(const QString &kind, ImageAugMode mode, const QByteArray &image, const QByteArray &out,
           std::deque<int> raw, int *counter, int count = 1)
{
    ScriptedDraws draws;
    draws.range = std::move(raw);
    // count sets how many copies one call makes; laterCopyFailing passes 2. Only translation and
    // rotation get the -200..200 block; perspective and noise get a zero block and brightness a
    // zero real block.
    const ImageAugIntRange ints{-200, 200, 1, count};
    const ImageAugIntRange none{0, 0, 1, count};
    const ImageAugRealRange reals{0, 0, 1, count};
    if (kind == "translation")
        return runTranslation(mode, image, out, ints, counter, draws);
    if (kind == "rotation")
        return runRotation(mode, image, out, ints, counter, draws);
    if (kind == "perspective")
        return runPerspective(mode, image, out, none, counter, draws);
    if (kind == "brightness")
        return runBrightness(mode, image, out, reals, counter, draws);
    // Any kind not matched above, including noise, falls through to runNoise.
    return runNoise(mode, image, out, none, counter, draws);
}

json rect(double x1, double y1, double x2, double y2)
{
    return shape("rectangle", {{x1, y1}, {x2, y2}});
}

json polygon(const json &points)
{
    return shape("polygon", points);
}

} // namespace

// Registered so that QFETCH can carry json values and deques of draws through the data table.
Q_DECLARE_METATYPE(json)
Q_DECLARE_METATYPE(std::deque<int>)

class TestImageVaryAnnotation : public QObject
{
    Q_OBJECT

private slots:
    void shapesPass_data();
    void shapesPass();
    void areaMatchesShoelace();
    void clampingBoundsEveryNumber();
    void laterCopyFailing();
    void writtenLayout();
    void classificationChangesOnlyImagePath();
    void unwritableAnnotation();
};

// Each row gives the kind, the square image size, the raw draws, the input shapes (null means the
// shapes member is removed), the expected return code, the expected written shapes and the
// expected stderr lines.
void TestImageVaryAnnotation::shapesPass_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("size");
    QTest::addColumn<std::deque<int>>("raw");
    QTest::addColumn<json>("shapes");
    QTest::addColumn<int>("result");
    QTest::addColumn<json>("expected");
    QTest::addColumn<QStringList>("errors");

    const json rectIn = rect(10, 20, 50, 60);
    const json rectOut = polygon({{80.0, 20.0}, {99.0, 20.0}, {99.0, 60.0}, {80.0, 60.0}});
    const json rectStill = polygon({{10.0, 20.0}, {50.0, 20.0}, {50.0, 60.0}, {10.0, 60.0}});
    const json rect3 = shape("rectangle", {{1, 2}, {3, 4}, {5, 6}});
    const QString noTranslation = "No valid shapes remaining after translation.";

    // Draws 270, 200 shift by (+70, 0): x 10..50 becomes 80..120, clamped to 99 in a 100-wide
    // frame, and the rectangle is written as a four-point polygon with real coordinates.
    QTest::newRow("rectangle +70") << "translation" << 100 << std::deque<int>{270, 200} << json::array({rectIn}) << 0
                                   << json::array({rectOut}) << QStringList();
    // +100 moves x to 110..150, fully outside the frame; with no shape left, the run returns -6
    // and writes nothing.
    QTest::newRow("rectangle +100") << "translation" << 100 << std::deque<int>{300, 200} << json::array({rectIn}) << -6
                                    << json() << QStringList(noTranslation);
    // A triangle of area 400 cut by the frame to 150 (not above half) or 201.
    const json triangle = polygon({{0, 0}, {80, 0}, {0, 10}});
    // Draws 349, 196 shift by (+149, -4) in a 200-wide frame, so most of the long edge falls past
    // x=199.
    QTest::newRow("polygon 400 to 150") << "translation" << 200 << std::deque<int>{349, 196} << json::array({triangle})
                                        << -6 << json() << QStringList(noTranslation);
    // Draws 332, 196 shift by (+132, -4): (0,0) goes to (132,-4) and clamps to (132,0), (80,0)
    // goes to (212,-4) and clamps to (199,0), and (0,10) lands at (132,6), which leaves an area of
    // 67*6/2 = 201.
    QTest::newRow("polygon 400 to 201") << "translation" << 200 << std::deque<int>{332, 196} << json::array({triangle})
                                        << 0 << json::array({polygon({{132.0, 0.0}, {199.0, 0.0}, {132.0, 6.0}})})
                                        << QStringList();
    const json line = shape("line", {{5, 5}, {150, -3}});
    const json point = shape("point", {{5, 5}});
    // Under translation even a zero shift drops line and point shapes, while the rectangle is kept
    // as a polygon.
    QTest::newRow("line and point dropped") << "translation" << 100 << std::deque<int>{200, 200}
                                            << json::array({line, rectIn, point}) << 0 << json::array({rectStill})
                                            << QStringList();
    // Rotation takes one draw, and 200 is a turn of 0 degrees.
    QTest::newRow("line and point turned by 0, dropped") << "rotation" << 100 << std::deque<int>{200}
                                                         << json::array({line, rectIn, point}) << 0
                                                         << json::array({rectStill}) << QStringList();
    // Perspective keeps lines and points; the line's end (150, -3) is clamped to (99, 0).
    QTest::newRow("line and point in perspective")
        << "perspective" << 100 << std::deque<int>{} << json::array({line, point}) << 0
        << json::array({shape("line", {{5.0, 5.0}, {99.0, 0.0}}), shape("point", {{5.0, 5.0}})}) << QStringList();
    // A rectangle without exactly two points is passed through unchanged but prints one error
    // line.
    QTest::newRow("three-point rectangle, translation") << "translation" << 100 << std::deque<int>{200, 200}
                                                        << json::array({rect3, rectIn}) << 0
                                                        << json::array({rect3, rectStill}) << QStringList(kRectangleLine);
    QTest::newRow("three-point rectangle, rotation") << "rotation" << 100 << std::deque<int>{200}
                                                     << json::array({rect3, rectIn}) << 0
                                                     << json::array({rect3, rectStill}) << QStringList(kRectangleLine);
    QTest::newRow("three-point rectangle, perspective") << "perspective" << 100 << std::deque<int>{}
                                                        << json::array({rect3}) << 0 << json::array({rect3})
                                                        << QStringList();
    QTest::newRow("three-point rectangle, brightness") << "brightness" << 100 << std::deque<int>{}
                                                       << json::array({rect3, rectIn}) << 0
                                                       << json::array({rect3, rectStill}) << QStringList(kRectangleLine);
    // Draws 210, 190 shift by (+10, -10); elements past x and y in a point are kept, and y 7.25 -
    // 10 clamps to 0.
    QTest::newRow("third point element kept")
        << "translation" << 100 << std::deque<int>{210, 190}
        << json::array({polygon({{12.5, 7.25, 1}, {50, 7.25, 1}, {50, 40, 1}})}) << 0
        << json::array({polygon({{22.5, 0.0, 1}, {60.0, 0.0, 1}, {60.0, 30.0, 1}})}) << QStringList();
    // Brightness leaves polygons as given even outside the frame, but a rectangle is still turned
    // into a polygon clamped to 0..99.
    QTest::newRow("brightness: other shapes unclamped")
        << "brightness" << 100 << std::deque<int>{} << json::array({polygon({{150, -3}, {1, 1}, {2, 9}}), rect(-5, 10, 700, 30)})
        << 0 << json::array({polygon({{150, -3}, {1, 1}, {2, 9}}), polygon({{0.0, 10.0}, {99.0, 10.0}, {99.0, 30.0}, {0.0, 30.0}})})
        << QStringList();
    // Each geometric kind fails with -6 and its own message when the shapes are empty or missing;
    // the perspective wording differs from the pattern.
    for (const char *kind : {"translation", "rotation", "perspective"}) {
        const QString line = kind == QString("perspective") ? "No valid shapes remaining after perspective transform."
                                                            : QString("No valid shapes remaining after %1.").arg(kind);
        QTest::addRow("%s, empty shapes", kind) << kind << 100 << std::deque<int>{200, 200} << json::array() << -6
                                                << json() << QStringList(line);
        QTest::addRow("%s, no shapes member", kind) << kind << 100 << std::deque<int>{200, 200} << json() << -6
                                                    << json() << QStringList(line);
    }
    // Noise and brightness succeed without shapes; the brightness row expects a shapes member
    // holding null in the copy.
    QTest::newRow("noise, empty shapes") << "noise" << 100 << std::deque<int>{} << json::array() << 0 << json::array()
                                         << QStringList();
    QTest::newRow("brightness, no shapes member") << "brightness" << 100 << std::deque<int>{} << json() << 0 << json()
                                                  << QStringList();
}

// A failing run must leave the output folder empty and the counter at 0. A successful run must
// bring the counter to 1 and write exactly the image and its JSON.
void TestImageVaryAnnotation::shapesPass()
{
    QFETCH(QString, kind);
    QFETCH(int, size);
    QFETCH(std::deque<int>, raw);
    QFETCH(json, shapes);
    QFETCH(int, result);
    QFETCH(json, expected);
    QFETCH(QStringList, errors);
    QTemporaryDir dir;
    json input = annotation(shapes, size, size);
    // A null shapes column stands for an annotation without the member.
    if (shapes.is_null())
        input.erase("shapes");
    const QByteArray image = writeAnnotated(dir.path(), "cat.png", patternImage(size, size), input).toUtf8();
    const QByteArray out = (dir.path() + "/out").toUtf8();
    QDir().mkdir(out);
    int counter = 0, rc = -99;
    const Captured c = capture([&] { rc = runOne(kind, Detection, image, out, raw, &counter); });
    QCOMPARE(rc, result);
    QCOMPARE(c.errLines(), errors);
    if (result != 0) {
        QCOMPARE(filesIn(out), QStringList());
        QCOMPARE(counter, 0);
        return;
    }
    QCOMPARE(counter, 1);
    const QStringList files = filesIn(out);
    QCOMPARE(files.size(), 2);
    // The first name is the JSON, because both files share a base name and .json sorts before
    // .png.
    const json written = readJson(out + '/' + files.first());
    QVERIFY(written.contains("shapes"));
    // Text form, so that reals and integers are told apart.
    QCOMPARE(QString::fromStdString(written["shapes"].dump()), QString::fromStdString(expected.dump()));
}

// Compares polygonArea with the oracle for plain and real-valued polygons, coordinates of a
// million, a two-point polygon and an empty one; QCOMPARE on doubles uses Qt's fuzzy comparison.
void TestImageVaryAnnotation::areaMatchesShoelace()
{
    const json polygons = json::array({json::array({{0, 0}, {80, 0}, {0, 10}}),
                                       json::array({{132, 0}, {199, 0}, {132, 6}}),
                                       json::array({{0.9, 0.9}, {10.7, -0.5}, {10.2, 9.99}, {-3.5, 8.1}}),
                                       json::array({{1e6, 2.5}, {-1e6, 7.75}, {3, -1e6}, {5, 5}}),
                                       json::array({{1, 1}, {5, 5}}), json::array()});
    QString error;
    const json reply = runOracle("area", {{"polygons", polygons}}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    for (std::size_t i = 0; i < polygons.size(); ++i)
        QCOMPARE(polygonArea(polygons[i]), reply["areas"][i].get<double>());
}

void TestImageVaryAnnotation::clampingBoundsEveryNumber()
{
    // A point that a perspective sends to w = 0 comes out infinite or NaN.
    const double inf = std::numeric_limits<double>::infinity();
    // NaN goes to the lower bound, infinities go to the bound of their sign, and in-range values
    // pass unchanged.
    QCOMPARE(clampCoordinate(std::numeric_limits<double>::quiet_NaN(), 0, 99), 0.0);
    QCOMPARE(clampCoordinate(inf, 0, 99), 99.0);
    QCOMPARE(clampCoordinate(-inf, 0, 99), 0.0);
    QCOMPARE(clampCoordinate(42.5, 0, 99), 42.5);
}

// The counter starts at 4, so names are numbered from it. The first copy (draws 200, 200, no
// shift) is written as translation-4; the second (300, 200, +100) leaves no shape, so the run
// returns -6 with the counter at 5 and no translation-5 file.
void TestImageVaryAnnotation::laterCopyFailing()
{
    QTemporaryDir dir;
    const QByteArray image =
        writeAnnotated(dir.path(), "cat.png", patternImage(100, 100), annotation(json::array({rect(10, 20, 50, 60)}), 100, 100))
            .toUtf8();
    const QByteArray out = dir.path().toUtf8();
    int counter = 4, rc = -99;
    capture([&] { rc = runOne("translation", Detection, image, out, {200, 200, 300, 200}, &counter, 2); });
    QCOMPARE(rc, -6);
    QCOMPARE(counter, 5);
    QVERIFY(QFile::exists(dir.path() + "/translation-4.png"));
    QVERIFY(QFile::exists(dir.path() + "/translation-4.json"));
    QVERIFY(!QFile::exists(dir.path() + "/translation-5.png"));
}

// Checks the written JSON text: no trailing newline, top-level keys in sorted order with imagePath
// naming the copy, keys inside a shape sorted, then the oracle's layout check.
void TestImageVaryAnnotation::writtenLayout()
{
    QTemporaryDir dir;
    json shapes = json::array({rect(10, 20, 50, 60), polygon({{12.5, 7.25}, {50, 7.25}, {31, 40}})});
    shapes[0]["label"] = "Zähler ✓ \"quoted\"";
    shapes[0]["group_id"] = 3;
    json input = annotation(shapes, 100, 80);
    input["flags"] = {{"checked", true}};
    const QByteArray image = writeAnnotated(dir.path(), "cat.png", patternImage(100, 80), input).toUtf8();
    const QByteArray out = dir.path().toUtf8();
    int counter = 0, rc = -99;
    // A turn of 17 degrees gives coordinates with long fractions.
    capture([&] { rc = runOne("rotation", Detection, image, out, {217}, &counter); });
    QCOMPARE(rc, 0);

    const QByteArray text = readText(dir.path() + "/rotation-0.json");
    QVERIFY(!text.endsWith('\n'));
    // The UTF-8 label is written as is, with only the quotes escaped.
    QVERIFY(text.contains("Zähler ✓ \\\"quoted\\\""));
    // indexOf finds the first match, and the top-level "flags" comes before any shape because keys
    // are sorted.
    const int order[] = {text.indexOf("\"flags\""), text.indexOf("\"imageData\""), text.indexOf("\"imageHeight\": 80,"),
                         text.indexOf("\"imagePath\": \"rotation-0.png\""), text.indexOf("\"imageWidth\": 100,"),
                         text.indexOf("\"shapes\""), text.indexOf("\"version\"")};
    for (int i = 0; i < 7; ++i)
        QVERIFY2(order[i] >= 0 && (i == 0 || order[i] > order[i - 1]), qPrintable(QString::number(i)));
    // The top-level flags holds a value, so "flags": {} can only match inside a shape.
    const int inShape[] = {text.indexOf("\"flags\": {}"), text.indexOf("\"group_id\": 3"), text.indexOf("\"label\""),
                           text.indexOf("\"points\""), text.indexOf("\"shape_type\"")};
    for (int i = 1; i < 5; ++i)
        QVERIFY(inShape[i] > inShape[i - 1]);

    QString error;
    const json reply = runOracle("layout", {{"path", (dir.path() + "/rotation-0.json").toStdString()}}, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(reply["same"].get<bool>(), reply["detail"].get<std::string>().c_str());
}

// In Classification mode each kind copies the annotation unchanged except for imagePath, prints
// nothing, and keeps even the line and the three-point rectangle.
void TestImageVaryAnnotation::classificationChangesOnlyImagePath()
{
    QTemporaryDir dir;
    const json input = annotation(json::array({rect(10, 20, 50, 60), shape("line", {{1, 2}, {3, 4}}),
                                               shape("rectangle", {{1, 2}, {3, 4}, {5, 6}})}),
                                  100, 100);
    const QByteArray image = writeAnnotated(dir.path(), "cat.png", patternImage(100, 100), input).toUtf8();
    const QByteArray out = dir.path().toUtf8();
    for (const QString kind : {"translation", "rotation", "perspective", "brightness", "noise"}) {
        int counter = 0, rc = -99;
        // Shifted fully out of the frame: Detection would have no shape left.
        const Captured c = capture([&] { rc = runOne(kind, Classification, image, out, {400, 400}, &counter); });
        QCOMPARE(rc, 0);
        QCOMPARE(c.err, QString());
        // The regular expression leaves out the source cat.json, so only the copy remains.
        const QStringList written = filesIn(dir.path()).filter(QRegularExpression("^(?!cat).*\\.json$"));
        QCOMPARE(written.size(), 1);
        json copy = readJson(dir.path() + '/' + written.first());
        // rfind(prefix, 0) == 0 tests for a prefix; only rotation's prefix is checked, and the
        // other kinds pass with an empty prefix.
        QVERIFY(copy["imagePath"].get<std::string>().rfind(kind == "rotation" ? "rotation-0." : "", 0) == 0);
        copy["imagePath"] = input["imagePath"];
        QCOMPARE(QString::fromStdString(copy.dump()), QString::fromStdString(input.dump()));
        // Removing the copy lets the next kind again find exactly one JSON.
        QFile::remove(dir.path() + '/' + written.first());
    }
}

void TestImageVaryAnnotation::unwritableAnnotation()
{
    QTemporaryDir dir;
    json input = annotation(json::array({rect(1, 1, 3, 3)}), 4, 4);
    // 20000 characters push the annotation far past the 4096-byte limit set below.
    input["imageData"] = std::string(20000, 'A');
    const QByteArray image = writeAnnotated(dir.path(), "tiny.png", flatImage(4, 4, 90), input).toUtf8();
    const QByteArray out = (dir.path() + "/out").toUtf8();
    QDir().mkdir(out);
    int counter = 0, rc = -99;
    Captured c;
    {
        // Room for the tiny image (and the captured lines) but not for the annotation.
        FileSizeLimit limit(4096);
        QVERIFY(limit.active());
        c = capture([&] { rc = runOne("brightness", Detection, image, out, {}, &counter); });
    }
    QCOMPARE(rc, -6);
    QCOMPARE(counter, 0);
    // On this failure the counter stays at 0 and stderr holds a single line naming the annotation
    // path.
    QCOMPARE(c.errLines(), QStringList("Failed to save updated JSON file: " + out + "/brightness-0.json"));
    // The image stays, the incomplete annotation does not.
    QCOMPARE(filesIn(out), QStringList("brightness-0.png"));

    // An annotation path taken by a folder cannot be opened at all.
    QDir().mkdir(out + "/brightness-0.json");
    // Gives the same code and counter as the size-limit case; stderr is not checked here.
    c = capture([&] { rc = runOne("brightness", Detection, image, out, {}, &counter); });
    QCOMPARE(rc, -6);
    QCOMPARE(counter, 0);
}

QTEST_GUILESS_MAIN(TestImageVaryAnnotation)
#include "tst_imagevary_annotation.moc"
