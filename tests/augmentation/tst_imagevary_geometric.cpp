// Translation, rotation and perspective against OpenCV's Python binding with matrices built
// by hand: the copies pixel for pixel, mapped points, and rectangle corners.

#include "AugmentFixture.h"
#include "Kinds.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace augtest;
using namespace imagevary;

Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Integer blocks span -200..200 step 1: the raw draw for a value v is v + 200.
const ImageAugIntRange kSpan{-200, 200, 1, 1};

// Each wanted value is turned into a scripted draw by adding 200, so it comes back out of the
// -200..200 span. Any kind other than translation and rotation runs perspective. count sets how
// many copies are asked for, and each copy takes its own run of values, eight for a perspective
// copy.
int run(const QString &kind, ImageAugMode mode, const QByteArray &image, const QByteArray &out,
        const std::vector<int> &values, int *counter, int count = 1)
{
    ScriptedDraws draws;
    for (int v : values)
        draws.range.push_back(v + 200);
    ImageAugIntRange block = kSpan;
    block.count = count;
    if (kind == "translation")
        return runTranslation(mode, image, out, block, counter, draws);
    if (kind == "rotation")
        return runRotation(mode, image, out, block, counter, draws);
    return runPerspective(mode, image, out, block, counter, draws);
}

// Compares two arrays of [x, y] points with a relative tolerance. The allowed gap is tolerance *
// max(1, |y|), so it is absolute below magnitude 1; for y = 120 and tolerance 1e-6 the gap may
// reach 1.2e-4. A tolerance of 0 demands exact equality, and arrays of different lengths never
// match.
bool near(const json &a, const json &b, double tolerance)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int c = 0; c < 2; ++c) {
            const double x = a[i][c], y = b[i][c];
            if (std::fabs(x - y) > tolerance * std::max(1.0, std::fabs(y)))
                return false;
        }
    }
    return true;
}

} // namespace

class TestImageVaryGeometric : public QObject
{
    Q_OBJECT

private slots:
    void againstOracle_data();
    void againstOracle();
    void degeneratePerspective();
};

// Translation takes two values, rotation one and perspective eight insets. The identity rows use
// all zeros, and for them the copy must equal the source pixel for pixel.
void TestImageVaryGeometric::againstOracle_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<std::vector<int>>("values");
    QTest::addColumn<bool>("identity");
    QTest::newRow("translation by 30") << "translation" << 100 << 60 << std::vector<int>{30, 0} << false;
    QTest::newRow("translation by -20, 15") << "translation" << 100 << 60 << std::vector<int>{-20, 15} << false;
    QTest::newRow("translation by 0") << "translation" << 100 << 60 << std::vector<int>{0, 0} << true;
    QTest::newRow("rotation by 90 of 200 x 100") << "rotation" << 200 << 100 << std::vector<int>{90} << false;
    QTest::newRow("rotation by -33") << "rotation" << 120 << 90 << std::vector<int>{-33} << false;
    QTest::newRow("rotation by 0") << "rotation" << 120 << 90 << std::vector<int>{0} << true;
    QTest::newRow("perspective, every inset 10") << "perspective" << 120 << 90 << std::vector<int>(8, 10) << false;
    QTest::newRow("perspective, mixed insets")
        << "perspective" << 120 << 90 << std::vector<int>{5, -10, 12, 3, -7, 8, 15, -2} << false;
    QTest::newRow("perspective, every inset 0") << "perspective" << 120 << 90 << std::vector<int>(8, 0) << true;
}

// Writes an annotated pattern image and makes one Detection copy, then has the Python oracle
// rebuild the same warp. Its matrix must agree within 1e-9 and no pixel may differ. The copy's
// polygon and rectangle must match the points and corners the oracle maps.
void TestImageVaryGeometric::againstOracle()
{
    QFETCH(QString, kind);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(std::vector<int>, values);
    QFETCH(bool, identity);
    QTemporaryDir dir;
    const cv::Mat source = patternImage(width, height);
    // Points inside, on and beyond the frame; a rectangle given bottom-right first.
    const json points = {{width * 0.3, height * 0.25}, {width * 0.9 + 0.5, height * 0.3}, {width * 0.7, height * 0.8},
                         {width * 0.2, height * 0.75 + 0.25}, {width + 40.0, -7.5}};
    const json corners = {{width * 0.7, height * 0.6}, {width * 0.35, height * 0.2}};
    // The shapes are listed as polygon then rectangle, which fixes their order in the written
    // annotation; the checks below read them as shapes 0 and 1.
    const json shapes = json::array({shape("polygon", points), shape("rectangle", corners)});
    const QByteArray image = writeAnnotated(dir.path(), "src.png", source, annotation(shapes, width, height)).toUtf8();
    const QByteArray out = (dir.path() + "/out").toUtf8();
    QDir().mkdir(out);

    int counter = 0, rc = -99;
    // Detection mode is used so that the copy's annotation holds mapped shapes to compare. The
    // captured error text is shown if rc is not 0.
    const Captured c = capture([&] { rc = run(kind, Detection, image, out, values, &counter); });
    QVERIFY2(rc == 0, qPrintable(c.err));
    const QString prefix = kind == "perspective" ? "perspective-0" : kind + "-0";
    const QString copy = out + '/' + prefix + ".png";
    if (identity)
        QCOMPARE(differingPixels(readImage(copy), source), 0);

    QString error;
    const json reply = runOracle("warp",
                                 {{"kind", kind.toStdString()}, {"source", image.toStdString()},
                                  {"copy", copy.toStdString()}, {"values", values}, {"points", points},
                                  {"rects", json::array({corners})}},
                                 &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The oracle reports how far its hand-built matrix is from the library's (matrixError) and how
    // many pixels of the written copy differ from its own warp (differing).
    QVERIFY(reply["matrixError"].get<double>() < 1e-9);
    QCOMPARE(reply["differing"].get<int>(), 0);

    const json written = readJson(out + '/' + prefix + ".json")["shapes"];
    QCOMPARE(written.size(), std::size_t(2));
    QVERIFY2(near(written[0]["points"], reply["points"], 1e-9), written[0]["points"].dump().c_str());
    // Corners of turned and warped rectangles carry single precision.
    const double cornerTolerance = kind == "translation" ? 0 : 1e-6;
    QVERIFY2(near(written[1]["points"], reply["corners"][0], cornerTolerance), written[1]["points"].dump().c_str());
    // For rotation and perspective, each corner coordinate must come back unchanged from a round
    // trip through float, which means it holds a single-precision value.
    if (kind != "translation") {
        for (const json &corner : written[1]["points"]) {
            for (const json &v : corner)
                QCOMPARE(double(float(v.get<double>())), v.get<double>());
        }
    }
}

// Sixteen scripted values ask for two perspective copies. The first copy, with every inset 5,
// succeeds; the second has a corner collapsed onto the top edge. In both modes the call returns -6
// with one error line, yet the first copy and its annotation stay written and the counter stands
// at 1.
void TestImageVaryGeometric::degeneratePerspective()
{
    QTemporaryDir dir;
    const json shapes = json::array({shape("rectangle", {{10, 10}, {60, 60}})});
    const QByteArray image =
        writeAnnotated(dir.path(), "src.png", patternImage(100, 100), annotation(shapes, 100, 100)).toUtf8();
    // Copies are written straight into the temporary folder next to the source, so the listing
    // holds both.
    const QByteArray out = dir.path().toUtf8();
    // Bottom-right inset 50 from the right and 100 from the bottom lies on the top edge.
    const std::vector<int> flat = {0, 0, 0, 0, 0, 0, 50, 100};
    for (ImageAugMode mode : {Classification, Detection}) {
        std::vector<int> values(8, 5);
        values.insert(values.end(), flat.begin(), flat.end());
        int counter = 0, rc = -99;
        const Captured c = capture([&] { rc = run("perspective", mode, image, out, values, &counter, 2); });
        QCOMPARE(rc, -6);
        QCOMPARE(c.errLines().size(), 1);
        QCOMPARE(counter, 1);
        QCOMPARE(filesIn(dir.path()), QStringList({"perspective-0.json", "perspective-0.png", "src.json", "src.png"}));
    }
}

QTEST_GUILESS_MAIN(TestImageVaryGeometric)
#include "tst_imagevary_geometric.moc"
