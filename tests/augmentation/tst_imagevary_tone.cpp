// Brightness and contrast copies against saturate(x + v) and saturate(x * v) computed with
// numpy, and the rectangles they convert.

#include "AugmentFixture.h"
#include "Kinds.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace augtest;
using namespace imagevary;

// Each slot is a Qt Test case; pixels takes its rows from pixels_data.
class TestImageVaryTone : public QObject
{
    Q_OBJECT

private slots:
    void pixels_data();
    void pixels();
    void rectanglesClampedOthersKept();
};

void TestImageVaryTone::pixels_data()
{
    // Brightness rows add v and contrast rows multiply by v; plus or minus 300 and a factor of 0
    // force full saturation, while the fractional values test rounding.
    QTest::addColumn<QString>("op");
    QTest::addColumn<double>("v");
    for (double v : {300.0, -300.0, 0.0, 37.5, -12.25})
        QTest::addRow("brightness %g", v) << "add" << v;
    for (double v : {0.0, 1.0, 0.5, 2.0, 1.3})
        QTest::addRow("contrast %g", v) << "mul" << v;
}

void TestImageVaryTone::pixels()
{
    QFETCH(QString, op);
    QFETCH(double, v);
    QTemporaryDir dir;
    const cv::Mat source = patternImage(64, 48);
    const QByteArray image = writeAnnotated(dir.path(), "src.png", source, annotation(json::array(), 64, 48)).toUtf8();
    const QByteArray out = (dir.path() + "/out").toUtf8();
    // The copies go to a separate folder so that the source image and its annotation stay apart
    // from the output.
    QDir().mkdir(out);
    // min = max: the drawn value is v whatever the draw.
    const ImageAugRealRange block{v, v, 1, 1};
    ScriptedDraws draws;
    draws.range = {12345};
    int counter = 0, rc = -99;
    capture([&] {
        rc = op == "add" ? runBrightness(Detection, image, out, block, &counter, draws)
                         : runContrast(Detection, image, out, block, &counter, draws);
    });
    QCOMPARE(rc, 0);
    const QString copy = out + (op == "add" ? "/brightness-0.png" : "/contrast-0.png");
    // These cases must give a flat image: +300 saturates every value to 255, while -300 and a
    // factor of 0 give 0.
    if (v == 300 || v == -300 || (op == "mul" && v == 0)) {
        const cv::Mat result = readImage(copy);
        QCOMPARE(differingPixels(result, flatImage(64, 48, v > 0 ? 255 : 0)), 0);
    }
    QString error;
    // The tone oracle recomputes the copy from the source with numpy and reports how many pixels
    // differ; a non-empty error fails the test with its text.
    const json reply = runOracle(
        "tone", {{"source", image.toStdString()}, {"copy", copy.toStdString()}, {"op", op.toStdString()}, {"v", v}},
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(reply["differing"].get<int>(), 0);
}

void TestImageVaryTone::rectanglesClampedOthersKept()
{
    QTemporaryDir dir;
    // The first rectangle overshoots the 640 by 480 image, the second has its corners in reverse
    // order, and the polygon has a point outside the image.
    const json shapes = json::array({shape("rectangle", {{-5, 10}, {700, 300}}), shape("rectangle", {{100, 200}, {50, 20}}),
                                     shape("polygon", {{700, -3}, {10, 10}, {20, 30}})});
    const QByteArray image =
        writeAnnotated(dir.path(), "src.png", flatImage(640, 480, 100), annotation(shapes, 640, 480)).toUtf8();
    const QByteArray out = dir.path().toUtf8();
    const ImageAugRealRange block{0.5, 1.5, 0.1, 2};
    ScriptedDraws draws;
    draws.range = {3, 8};
    int counter = 0, rc = -99;
    const Captured c = capture([&] { rc = runContrast(Detection, image, out, block, &counter, draws); });
    QCOMPARE(rc, 0);
    // The out-of-range shapes must be handled without any message on stderr.
    QCOMPARE(c.err, QString());
    // Rectangles become four corners (x1,y1), (x2,y1), (x2,y2), (x1,y2), keeping the given corner
    // order, and x is clamped to 0..639; the polygon is copied as it stands.
    const json expected = json::array(
        {shape("polygon", {{0.0, 10.0}, {639.0, 10.0}, {639.0, 300.0}, {0.0, 300.0}}),
         shape("polygon", {{100.0, 200.0}, {50.0, 200.0}, {50.0, 20.0}, {100.0, 20.0}}), shapes[2]});
    // The block asks for two copies, and both carry the same converted shapes.
    for (int n = 0; n < 2; ++n) {
        const json written = readJson(QString("%1/contrast-%2.json").arg(dir.path()).arg(n));
        QCOMPARE(QString::fromStdString(written["shapes"].dump()), QString::fromStdString(expected.dump()));
    }
    // Draws 3 and 8 of 0.5..1.5 step 0.1: factors 0.8 and 1.3 on a flat 100.
    QCOMPARE(readImage(dir.path() + "/contrast-0.png").at<cv::Vec3b>(5, 5), cv::Vec3b(80, 80, 80));
    QCOMPARE(readImage(dir.path() + "/contrast-1.png").at<cv::Vec3b>(5, 5), cv::Vec3b(130, 130, 130));
}

QTEST_GUILESS_MAIN(TestImageVaryTone)
#include "tst_imagevary_tone.moc"
