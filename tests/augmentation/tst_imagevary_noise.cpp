// Noise copies: the tiers, the values drawn for a copy, the noise kind and its prefix, and
// the statistics of each generator on flat images.

#include "AugmentFixture.h"
#include "Kinds.h"
#include "Noise.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <opencv2/core.hpp>

using namespace augtest;
using namespace imagevary;

namespace {

cv::Scalar mean(const cv::Mat &m) { return cv::mean(m); }

// reshape(1) folds the three channels into one, so the result is a single standard deviation over
// every sample of every channel rather than one per channel.
double deviation(const cv::Mat &m)
{
    cv::Scalar mu, sigma;
    cv::meanStdDev(m.reshape(1), mu, sigma);
    return sigma[0];
}

} // namespace

// Each private slot is one Qt Test case; tiers takes its rows from tiers_data, whose name Qt Test
// matches by the _data suffix.
class TestImageVaryNoise : public QObject
{
    Q_OBJECT

private slots:
    void tiers_data();
    void tiers();
    void drawnValuesAndPrefixes();
    void gaussianSpread();
    void poissonKeepsMeanAndBlack();
    void uniformStretchesToFullRange();
    void saltAndPepper();
    void argumentsOutsideTheirRange();
};

// The rows for max 10, 0 and -5 expect the same spans, 11 and 50 share a second set, and 51 gets a
// third, so the rows pin the tier edges at 10/11 and 50/51.
void TestImageVaryNoise::tiers_data()
{
    QTest::addColumn<int>("max");
    QTest::addColumn<double>("sigmaLow");
    QTest::addColumn<double>("sigmaHigh");
    QTest::addColumn<double>("scaleLow");
    QTest::addColumn<double>("scaleHigh");
    QTest::addColumn<double>("pLow");
    QTest::addColumn<double>("pHigh");
    QTest::newRow("10") << 10 << 0.5 << 10.0 << 0.1 << 1.0 << 0.01 << 0.05;
    QTest::newRow("0") << 0 << 0.5 << 10.0 << 0.1 << 1.0 << 0.01 << 0.05;
    QTest::newRow("-5") << -5 << 0.5 << 10.0 << 0.1 << 1.0 << 0.01 << 0.05;
    QTest::newRow("11") << 11 << 10.0 << 50.0 << 0.05 << 0.1 << 0.05 << 0.1;
    QTest::newRow("50") << 50 << 10.0 << 50.0 << 0.05 << 0.1 << 0.05 << 0.1;
    QTest::newRow("51") << 51 << 50.0 << 100.0 << 0.01 << 0.05 << 0.1 << 0.3;
}

void TestImageVaryNoise::tiers()
{
    QFETCH(int, max);
    QFETCH(double, sigmaLow);
    QFETCH(double, sigmaHigh);
    QFETCH(double, scaleLow);
    QFETCH(double, scaleHigh);
    QFETCH(double, pLow);
    QFETCH(double, pHigh);
    const NoiseTier tier = noiseTier(max);
    // Draws 0 and 32767 reach both ends of every span.
    QCOMPARE(tier.sigma.at(0), sigmaLow);
    QCOMPARE(tier.sigma.at(32767), sigmaHigh);
    QCOMPARE(tier.scale.at(0), scaleLow);
    QCOMPARE(tier.scale.at(32767), scaleHigh);
    QCOMPARE(tier.probability.at(0), pLow);
    QCOMPARE(tier.probability.at(32767), pHigh);
}

void TestImageVaryNoise::drawnValuesAndPrefixes()
{
    QTemporaryDir dir;
    // The rectangle runs past the 40 by 30 image on both sides and the point lies outside it, to
    // show how each shape kind is written into the copies.
    const json shapes = json::array({shape("rectangle", {{-5, 2}, {70, 20}}), shape("point", {{90, -4}})});
    const QByteArray image =
        writeAnnotated(dir.path(), "src.png", flatImage(40, 30, 128), annotation(shapes, 40, 30)).toUtf8();
    const QByteArray out = dir.path().toUtf8();
    ScriptedDraws draws;
    // Four draws per copy: sigma, scale, probability, kind (r4 mod 4); salt and pepper last,
    // since it draws per pixel.
    draws.noise = {32767, 0, 0, 4, 0, 0, 0, 32765, 0, 32767, 0, 6, 0, 0, 32767, 32767};
    // Once the scripted list is used up, every further draw returns 32767; only the per-pixel
    // draws of salt and pepper reach that far.
    draws.noiseFallback = 32767;
    const ImageAugIntRange block{0, 50, 0, 4};
    int counter = 0, rc = -99;
    // Trace of the draws: copy 0 ends with kind 4, 4 mod 4 = 0, Gaussian with sigma draw 32767;
    // copy 1 ends with 32765 mod 4 = 1, uniform; copy 2 ends with 6 mod 4 = 2, Poisson; copy 3
    // ends with 32767 mod 4 = 3, salt and pepper. The file names carry kind and copy index, and
    // counter counts the copies.
    capture([&] { rc = runNoise(Detection, image, out, block, &counter, draws); });
    QCOMPARE(rc, 0);
    QCOMPARE(counter, 4);
    QCOMPARE(filesIn(dir.path()),
             QStringList({"noise-gaussian-0.json", "noise-gaussian-0.png", "noise-poisson-2.json", "noise-poisson-2.png",
                          "noise-salt-and-pepper-3.json", "noise-salt-and-pepper-3.png", "noise-uniform-1.json",
                          "noise-uniform-1.png", "src.json", "src.png"}));
    // One reseed for the operation, one by salt and pepper.
    QCOMPARE(draws.reseeds, 2);
    // The rectangle is written as a polygon with x clamped to 0..39 (width 40) while y 2..20 is
    // already inside, and the outside point is kept unchanged.
    const json written = readJson(dir.path() + "/noise-poisson-2.json");
    QCOMPARE(written["imagePath"].get<std::string>(), std::string("noise-poisson-2.png"));
    QCOMPARE(QString::fromStdString(written["shapes"].dump()),
             QString::fromStdString(json::array({shape("polygon", {{0.0, 2.0}, {39.0, 2.0}, {39.0, 20.0}, {0.0, 20.0}}),
                                                 shapes[1]})
                                        .dump()));
    // Gaussian at sigma 50 (middle tier, draw 32767) moves a flat grey visibly.
    QVERIFY(deviation(readImage(dir.path() + "/noise-gaussian-0.png")) > 30);
    // Salt and pepper with every draw 32767: p is 0.1 and never above 32767 / 32767.
    QCOMPARE(differingPixels(readImage(dir.path() + "/noise-salt-and-pepper-3.png"), flatImage(40, 30, 128)), 0);
}

void TestImageVaryNoise::gaussianSpread()
{
    cv::Mat image = flatImage(300, 300, 128);
    // A flat 128 sits far from 0 and 255, so with sigma 20 almost nothing is clipped and the mean
    // and spread stay within 1 of 128 and 20.
    addGaussianNoise(image, 20);
    QVERIFY(std::abs(mean(image)[0] - 128) < 1);
    QVERIFY2(std::abs(deviation(image) - 20) < 1, qPrintable(QString::number(deviation(image))));
}

void TestImageVaryNoise::poissonKeepsMeanAndBlack()
{
    cv::Mat black = flatImage(100, 100, 0);
    // A mean of 0 can only yield a count of 0, so black stays exactly black whatever the scale.
    addPoissonNoise(black, 0.5);
    QCOMPARE(cv::countNonZero(black.reshape(1)), 0);

    cv::Mat grey = flatImage(300, 300, 100);
    addPoissonNoise(grey, 0.5);
    QVERIFY(std::abs(mean(grey)[0] - 100) < 1);
    // k / s has variance v / s: 200 here.
    const double sd = deviation(grey);
    // With variance 200 the expected deviation is about 14.1, which these bounds enclose with room
    // for sampling noise and rounding to integers.
    QVERIFY2(sd > 13 && sd < 15.5, qPrintable(QString::number(sd)));
}

void TestImageVaryNoise::uniformStretchesToFullRange()
{
    cv::Mat image = flatImage(100, 100, 128);
    // A flat image gains spread here only if the noisy result is rescaled, which the checks for
    // exact 0 and 255 extremes show.
    addUniformNoise(image, 0, 50);
    double lo = 0, hi = 0;
    cv::minMaxLoc(image.reshape(1), &lo, &hi);
    QCOMPARE(lo, 0.0);
    QCOMPARE(hi, 255.0);
    QVERIFY(deviation(image) > 40);
}

void TestImageVaryNoise::saltAndPepper()
{
    ScriptedDraws draws;
    cv::Mat unchanged = patternImage(20, 10);
    // With probability 0 no pixel may change.
    addSaltAndPepperNoise(unchanged, 0, draws);
    QCOMPARE(differingPixels(unchanged, patternImage(20, 10)), 0);

    // p = 1: every pixel turns, but for a first draw of 32767; an odd second draw gives white.
    cv::Mat image = flatImage(4, 4, 128);
    draws.noise = {32767, 0, 1, 5, 2};
    draws.noiseFallback = 0;
    // Trace: pixel (0,0) draws 32767 and stays grey; (0,1) draws 0 then 1, odd, white; (0,2) draws
    // 5 then 2, even, black; all later pixels draw 0 then 0 from the fallback and turn black.
    addSaltAndPepperNoise(image, 1, draws);
    QCOMPARE(image.at<cv::Vec3b>(0, 0), cv::Vec3b(128, 128, 128));
    QCOMPARE(image.at<cv::Vec3b>(0, 1), cv::Vec3b(255, 255, 255));
    QCOMPARE(image.at<cv::Vec3b>(0, 2), cv::Vec3b(0, 0, 0));
    // countNonZero counts channel samples: 3 for the grey pixel plus 3 for the white one gives 6.
    QCOMPARE(cv::countNonZero(image.reshape(1)), 6);
}

void TestImageVaryNoise::argumentsOutsideTheirRange()
{
    ScriptedDraws draws;
    cv::Mat a = patternImage(10, 10), b = patternImage(10, 10);
    // Both calls report on stderr and return without touching their images, which the two pixel
    // comparisons below confirm.
    const Captured c = capture([&] {
        addGaussianNoise(a, 0);
        addSaltAndPepperNoise(b, 1.5, draws);
    });
    QCOMPARE(c.errLines(), QStringList({"Standard deviation must be greater than 0", "Probability must be between 0 and 1"}));
    QCOMPARE(differingPixels(a, patternImage(10, 10)), 0);
    QCOMPARE(differingPixels(b, patternImage(10, 10)), 0);
}

QTEST_GUILESS_MAIN(TestImageVaryNoise)
#include "tst_imagevary_noise.moc"
