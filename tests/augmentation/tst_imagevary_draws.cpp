// Turning raw random draws into block values, and blocks that cannot be drawn from.

#include "AugmentFixture.h"
#include "Kinds.h"

#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <cmath>
#include <limits>

using namespace augtest;
using namespace imagevary;

// QTest can only carry a type as a data column and fetch it with QFETCH once it is registered as a
// metatype.
Q_DECLARE_METATYPE(std::vector<int>)
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(ImageAugIntRange)
Q_DECLARE_METATYPE(ImageAugRealRange)

class TestImageVaryDraws : public QObject
{
    Q_OBJECT

private slots:
    void integerBlocks_data();
    void integerBlocks();
    void realBlocks_data();
    void realBlocks();
    void unusableBlocks_data();
    void unusableBlocks();
};

// Each row's expectations follow value = min + (raw % k) * step, with k = (max - min) / step + 1
// in integer arithmetic. For min 10, max -20 and step 10, k is -2. C++ keeps the sign of the
// dividend in a remainder, so raw 5 gives 5 % -2 = 1 and the value 20.
void TestImageVaryDraws::integerBlocks_data()
{
    QTest::addColumn<int>("min");
    QTest::addColumn<int>("max");
    QTest::addColumn<int>("step");
    QTest::addColumn<std::vector<int>>("raw");
    QTest::addColumn<std::vector<int>>("values");
    // Here k is 40 / 10 + 1 = 5, so raw 5 wraps back to -20. Raw 2147483647 is 2 more than a
    // multiple of 5, so it gives 0 with no overflow.
    QTest::newRow("-20..20 step 10") << -20 << 20 << 10 << std::vector<int>{0, 1, 2, 3, 4, 5, 2147483647}
                                     << std::vector<int>{-20, -10, 0, 10, 20, -20, 0};
    // Here k is 25 / 10 + 1 = 3, so 25 itself is never reached. Raw 3 wraps to 0, and raw 1000,
    // which is 1 mod 3, gives 10.
    QTest::newRow("0..25 step 10") << 0 << 25 << 10 << std::vector<int>{0, 1, 2, 3, 1000}
                                   << std::vector<int>{0, 10, 20, 0, 10};
    // With min equal to max, k is 1, so every raw value maps to min.
    QTest::newRow("min = max") << 7 << 7 << 1 << std::vector<int>{0, 12345} << std::vector<int>{7, 7};
    // max below min gives a negative count; the rule still applies as written.
    QTest::newRow("negative count") << 10 << -20 << 10 << std::vector<int>{0, 5} << std::vector<int>{10, 20};
}

// The rule has to be usable even for a negative count. The scripted raw values are consumed in
// order, one per drawValue call, and each result is compared as a 64-bit integer.
void TestImageVaryDraws::integerBlocks()
{
    QFETCH(int, min);
    QFETCH(int, max);
    QFETCH(int, step);
    QFETCH(std::vector<int>, raw);
    QFETCH(std::vector<int>, values);
    // The fourth field, count, is 1. Only drawRule and drawValue run here, so no image is read or
    // written.
    const ImageAugIntRange block{min, max, step, 1};
    const DrawRule rule = drawRule(block);
    QVERIFY(rule.valid());
    ScriptedDraws draws;
    draws.range.assign(raw.begin(), raw.end());
    for (int expected : values)
        QCOMPARE(drawValue(block, rule, draws), int64_t(expected));
}

// The expected counts match k = floor((max - min) / step) + 1. In doubles 1.0 / 0.1 is exactly 10,
// which gives 11 values with 1.5 reached at raw 10, and raw 11 wraps back to 0.5.
void TestImageVaryDraws::realBlocks_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("k");
    QTest::addColumn<std::vector<int>>("raw");
    QTest::addColumn<std::vector<double>>("values");
    // 0.3 / 0.1 is 2.9999999999999996 in doubles: max is never drawn.
    QTest::newRow("0..0.3 step 0.1") << 0.0 << 0.3 << 0.1 << 3 << std::vector<int>{0, 1, 2, 3}
                                     << std::vector<double>{0, 0.1, 0.2, 0};
    QTest::newRow("0.5..1.5 step 0.1") << 0.5 << 1.5 << 0.1 << 11 << std::vector<int>{0, 10, 11}
                                       << std::vector<double>{0.5, 1.5, 0.5};
    QTest::newRow("-50..50 step 10") << -50.0 << 50.0 << 10.0 << 11 << std::vector<int>{0, 5, 10}
                                     << std::vector<double>{-50, 0, 50};
}

// A step such as 0.1 is not exact in binary, so each drawn value is compared within an absolute
// 1e-12 rather than for equality.
void TestImageVaryDraws::realBlocks()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(double, step);
    QFETCH(int, k);
    QFETCH(std::vector<int>, raw);
    QFETCH(std::vector<double>, values);
    const ImageAugRealRange block{min, max, step, 1};
    const DrawRule rule = drawRule(block);
    QCOMPARE(rule.k, k);
    ScriptedDraws draws;
    draws.range.assign(raw.begin(), raw.end());
    for (double expected : values)
        QVERIFY(std::fabs(drawValue(block, rule, draws) - expected) < 1e-12);
}

// Each row makes the block unusable in one way: a zero step, a count of 0, a NaN or infinite
// bound, or a count too large for int. A count of 0 comes from (0 - 10) / 10 + 1 for integers and
// from floor(-0.3 / 0.3) + 1 for reals. Only the column chosen by real is used; the other holds a
// default block.
void TestImageVaryDraws::unusableBlocks_data()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addColumn<bool>("real");
    QTest::addColumn<ImageAugIntRange>("ints");
    QTest::addColumn<ImageAugRealRange>("reals");
    QTest::newRow("int step 0") << false << ImageAugIntRange{0, 10, 0, 2} << ImageAugRealRange{};
    QTest::newRow("int k 0") << false << ImageAugIntRange{10, 0, 10, 2} << ImageAugRealRange{};
    // The difference overflows 32 bits and the count leaves the int range.
    QTest::newRow("int k 2^32") << false << ImageAugIntRange{INT_MIN, INT_MAX, 1, 2} << ImageAugRealRange{};
    QTest::newRow("real step 0") << true << ImageAugIntRange{} << ImageAugRealRange{0, 1, 0, 2};
    QTest::newRow("real k 0") << true << ImageAugIntRange{} << ImageAugRealRange{0.5, 0.2, 0.3, 2};
    QTest::newRow("real NaN") << true << ImageAugIntRange{} << ImageAugRealRange{nan, 1, 0.1, 2};
    QTest::newRow("real infinite max") << true << ImageAugIntRange{} << ImageAugRealRange{0, inf, 0.1, 2};
    // 1 / 1e-12 asks for about 1e12 + 1 values, far beyond INT_MAX.
    QTest::newRow("real k 1e12") << true << ImageAugIntRange{} << ImageAugRealRange{0, 1, 1e-12, 2};
}

// Both modes must refuse the block before drawing or writing anything. That means returning -1,
// printing one error line, leaving all three scripted raw values unused, keeping the counter at 0
// and leaving the output folder empty.
void TestImageVaryDraws::unusableBlocks()
{
    QFETCH(bool, real);
    QFETCH(ImageAugIntRange, ints);
    QFETCH(ImageAugRealRange, reals);
    QTemporaryDir dir;
    // The image carries a valid one-rectangle annotation, so the block is the only possible cause
    // of failure.
    const json shapes = json::array({shape("rectangle", {{2, 2}, {8, 8}})});
    const QByteArray image = writeAnnotated(dir.path(), "cat.png", patternImage(20, 20), annotation(shapes, 20, 20)).toUtf8();
    const QByteArray out = (dir.path() + "/out").toUtf8();
    // The output folder is made beforehand, so an empty listing shows that nothing was written
    // into it.
    QDir().mkdir(out);
    for (ImageAugMode mode : {Classification, Detection}) {
        ScriptedDraws draws;
        draws.range = {1, 2, 3};
        int counter = 0, rc = -99;
        const Captured c = capture([&] {
            rc = real ? runBrightness(mode, image, out, reals, &counter, draws)
                      : runTranslation(mode, image, out, ints, &counter, draws);
        });
        QCOMPARE(rc, -1);
        QCOMPARE(c.errLines().size(), 1);
        QCOMPARE(draws.range.size(), size_t(3));
        QCOMPARE(counter, 0);
        QCOMPARE(filesIn(out), QStringList());

        // With no copy asked for, nothing is drawn and the block is not looked at.
        ints.count = reals.count = 0;
        capture([&] {
            rc = real ? runBrightness(mode, image, out, reals, &counter, draws)
                      : runTranslation(mode, image, out, ints, &counter, draws);
        });
        QCOMPARE(rc, 0);
        // count goes back to 2 so that the next mode meets the unusable block again.
        ints.count = reals.count = 2;
    }
}

QTEST_GUILESS_MAIN(TestImageVaryDraws)
#include "tst_imagevary_draws.moc"
