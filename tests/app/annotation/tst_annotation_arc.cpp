// The arc region's six handles, checked against Python's circle through three points, and the
// arc read from its text form.

#include "RegionHarness.h"

#include "training/project/TrainingContext.h"

#include <QtTest>

#include <cmath>

using namespace regiontest;

namespace {

double arcTestDistance(const QPointF &a, const QPointF &b)
{
    return QLineF(a, b).length();
}

bool near(double a, double b, double tolerance = 1e-9)
{
    return std::fabs(a - b) <= tolerance;
}

// The angle of p about c, counter-clockwise on screen, in [0, 360).
double screenAngle(const QPointF &p, const QPointF &c)
{
    double a = -std::atan2(p.y() - c.y(), p.x() - c.x()) * 180 / M_PI;
    return a < 0 ? a + 360 : a;
}

// True when angle a lies on the arc from start over length (counter-clockwise).
bool onArcSpan(double a, double start, double length)
{
    double rel = std::fmod(a - start, 360.0);
    if (rel < 0)
        rel += 360;
    return rel <= length + 1e-6;
}

} // namespace

class TestAnnotationArc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void handlesOfANewArc();
    void dragR1OnFullRingGivesProperArc();
    void dragA1AcrossChordFlips();
    void collinearRefitChangesNothing();
    void widthHandle();
    void endHandlesKeepA1InTheMiddle();
    void textFormPutsHandlesOnTheCircle();
    void moveAndJson();
    void readBandHitsAsItsGeometry();

private:
    // The circle through R1, R2 and A1 that Python computes equals the arc's.
    void verifyRefit(const ZDGraphicsROIArc &arc);
    void verifyPairs(const ZDGraphicsROIArc &arc);

    ImageItem m_imageItem{600, 500};
    ImageItem *m_image = &m_imageItem;
    std::unique_ptr<ZDGraphicsROIArc> m_arc;
};

void TestAnnotationArc::initTestCase()
{
    TrainingContext::instance()->setTrainType(QStringLiteral("ROTATED_OBJ_DETECTION"));
}

// A full ring around (200,200) of radius 100, inner radius 1.
void TestAnnotationArc::init()
{
    m_arc = std::make_unique<ZDGraphicsROIArc>();
    create(*m_arc, &m_image->item, QPointF(200, 200), {}, QPointF(300, 200));
    QVERIFY(m_arc->isValid());
}

void TestAnnotationArc::verifyRefit(const ZDGraphicsROIArc &arc)
{
    const QList<double> circle = pythonCircle(arc.pointR1(), arc.pointR2(), arc.pointA1());
    QCOMPARE(circle.size(), 3);
    const double tolerance = 1e-9 * circle.at(2);
    QVERIFY2(near(arc.center().x(), circle.at(0), tolerance) && near(arc.center().y(), circle.at(1), tolerance),
             qPrintable(QStringLiteral("%1,%2 vs %3,%4").arg(arc.center().x()).arg(arc.center().y()).arg(circle.at(0)).arg(circle.at(1))));
    QVERIFY(near(arc.radius(), circle.at(2), tolerance));
}

// W1 and W2 lie on the rays to R1 and R2 in the middle of the band; A2 below A1.
void TestAnnotationArc::verifyPairs(const ZDGraphicsROIArc &arc)
{
    const QPointF c = arc.center();
    const double middle = arc.radius() - arc.width() / 2;
    QVERIFY(near(arcTestDistance(arc.pointW1(), c), middle, 1e-6));
    QVERIFY(near(arcTestDistance(arc.pointW2(), c), middle, 1e-6));
    QVERIFY(near(screenAngle(arc.pointW1(), c), screenAngle(arc.pointR1(), c), 1e-6));
    QVERIFY(near(screenAngle(arc.pointW2(), c), screenAngle(arc.pointR2(), c), 1e-6));
    QVERIFY(near(arcTestDistance(arc.pointA2(), c), arc.radius() - arc.width(), 1e-6));
}

void TestAnnotationArc::handlesOfANewArc()
{
    ZDGraphicsROIArc &arc = *m_arc;
    QCOMPARE(arc.pointR1(), QPointF(300, 200));
    QCOMPARE(arc.pointR2(), QPointF(300, 200));
    QCOMPARE(arc.pointA1(), QPointF(100, 200));
    QCOMPARE(arc.pointA2(), QPointF(199, 200));
    QCOMPARE(arc.pointW1(), QPointF(250.5, 200));
    QCOMPARE(arc.hitTest(QPointF(100, 200)), int(ROIHitArcA1));
    QCOMPARE(arc.hitTest(QPointF(199, 200)), int(ROIHitArcA2));
    // R1 and R2 coincide: R1 wins; so do W1 over W2.
    QCOMPARE(arc.hitTest(QPointF(300, 200)), int(ROIHitArcR1));
    QCOMPARE(arc.hitTest(QPointF(250.5, 200)), int(ROIHitArcW1));
    QCOMPARE(arc.hitTest(QPointF(200, 130)), int(ROIHitMove));

    // Turning W1 apart makes all six handles distinct.
    QCOMPARE(drag(arc, &m_image->item, QPointF(250.5, 200), pts({{200, 100}})), int(ROIHitArcW1));
    const std::pair<QPointF, int> handles[] = {
        {arc.pointA1(), ROIHitArcA1}, {arc.pointA2(), ROIHitArcA2}, {arc.pointR1(), ROIHitArcR1},
        {arc.pointR2(), ROIHitArcR2}, {arc.pointW1(), ROIHitArcW1}, {arc.pointW2(), ROIHitArcW2},
    };
    for (const auto &handle : handles)
        QCOMPARE(arc.hitTest(handle.first), handle.second);
}

void TestAnnotationArc::dragR1OnFullRingGivesProperArc()
{
    ZDGraphicsROIArc &arc = *m_arc;
    QCOMPARE(drag(arc, &m_image->item, QPointF(300, 200), pts({{300, 150}})), int(ROIHitArcR1));
    QCOMPARE(arc.pointR1(), QPointF(300, 150));
    QCOMPARE(arc.pointR2(), QPointF(300, 200));
    QVERIFY(!arc.isFullRing());
    // A1 turned to stay square to the mouse direction about R2, half the move along.
    QVERIFY(near(arc.pointA1().x(), 100, 1e-9) && near(arc.pointA1().y(), 175, 1e-9));
    verifyRefit(arc);
    QVERIFY(near(arc.center().x(), 201.5625) && near(arc.radius(), 101.5625));
    // The arc runs from R1 through A1 to R2.
    QVERIFY(near(arc.startAngle(), screenAngle(arc.pointR1(), arc.center()), 1e-9));
    QVERIFY(onArcSpan(screenAngle(arc.pointA1(), arc.center()), arc.startAngle(), arc.angleLength()));
    QVERIFY(near(std::fmod(arc.startAngle() + arc.angleLength(), 360), screenAngle(arc.pointR2(), arc.center()), 1e-9));
    verifyPairs(arc);
}

void TestAnnotationArc::dragA1AcrossChordFlips()
{
    ZDGraphicsROIArc &arc = *m_arc;
    drag(arc, &m_image->item, QPointF(300, 200), pts({{300, 150}}));
    // The chord R1 (300,150) - R2 (300,200) is vertical; A1 goes from its left to its right.
    QCOMPARE(drag(arc, &m_image->item, arc.pointA1(), pts({{350, 170}})), int(ROIHitArcA1));
    QCOMPARE(arc.pointA1(), QPointF(350, 175));
    verifyRefit(arc);
    QVERIFY(near(arc.center().x(), 318.75) && near(arc.radius(), 31.25));
    // Flipped: the ends swapped places, each keeping its band middle.
    QCOMPARE(arc.pointR1(), QPointF(300, 200));
    QCOMPARE(arc.pointR2(), QPointF(300, 150));
    verifyPairs(arc);
    QVERIFY(onArcSpan(screenAngle(arc.pointA1(), arc.center()), arc.startAngle(), arc.angleLength()));
    QVERIFY(near(std::fmod(arc.startAngle(), 360), screenAngle(arc.pointR1(), arc.center()), 1e-9));
    QVERIFY(near(std::fmod(arc.startAngle() + arc.angleLength(), 360), screenAngle(arc.pointR2(), arc.center()), 1e-9));

    // Back to the left: flipped again.
    drag(arc, &m_image->item, arc.pointA1(), pts({{250, 175}}));
    QCOMPARE(arc.pointR1(), QPointF(300, 150));
    verifyRefit(arc);
    verifyPairs(arc);
}

void TestAnnotationArc::collinearRefitChangesNothing()
{
    ZDGraphicsROIArc &arc = *m_arc;
    drag(arc, &m_image->item, QPointF(300, 200), pts({{300, 150}}));
    const QJsonObject before = arc.toJson();
    auto geometry = [](const QJsonObject &o) {
        QJsonObject g = o;
        for (const char *key : {"curHitIndex", "lastPosX", "lastPosY", "currPosX", "currPosY"})
            g.remove(QLatin1String(key));
        return g;
    };
    // A1 onto the chord's middle: no circle.
    QCOMPARE(drag(arc, &m_image->item, arc.pointA1(), pts({{300, 175}})), int(ROIHitArcA1));
    QCOMPARE(geometry(arc.toJson()), geometry(before));

    // An end dragged where R1, R2 and A1 fall on one line: a stored arc whose A1 lies on the
    // chord's line, R1 pulled along it.
    QJsonObject straight = before;
    straight.insert(QStringLiteral("pointA1X"), 300.0);
    straight.insert(QStringLiteral("pointA1Y"), 100.0);
    ZDGraphicsROIArc stored;
    QVERIFY(stored.fromJson(straight));
    const QJsonObject storedBefore = stored.toJson();
    QCOMPARE(drag(stored, &m_image->item, QPointF(300, 150), pts({{300, 140}})), int(ROIHitArcR1));
    QCOMPARE(geometry(stored.toJson()), geometry(storedBefore));
    // Onto the fixed end: refused too.
    drag(stored, &m_image->item, QPointF(300, 150), pts({{300.4, 199.6}}));
    QCOMPARE(geometry(stored.toJson()), geometry(storedBefore));
}

void TestAnnotationArc::widthHandle()
{
    ZDGraphicsROIArc &arc = *m_arc;
    // Inwards to the centre: the width would equal the radius, leaving no inner circle. Refused.
    QCOMPARE(drag(arc, &m_image->item, QPointF(199, 200), pts({{200, 200}})), int(ROIHitArcA2));
    QCOMPARE(arc.width(), 99.0);
    // Outwards by 49: the band narrows by 49 (measured from the point before this move).
    QCOMPARE(drag(arc, &m_image->item, QPointF(199, 200), pts({{150, 200}})), int(ROIHitArcA2));
    QCOMPARE(arc.width(), 50.0);
    QCOMPARE(arc.defaultWidth(), 99.0);
    QCOMPARE(arc.pointA2(), QPointF(150, 200));
    verifyPairs(arc);
    // Past the outer circle the width would drop below 1: refused.
    drag(arc, &m_image->item, QPointF(150, 200), pts({{99, 200}}));
    QCOMPARE(arc.width(), 50.0);
    // In steps inwards: it stops where the inner radius would go below 1.
    drag(arc, &m_image->item, QPointF(150, 200), steps(QPointF(150, 200), QPointF(200, 200)));
    QCOMPARE(arc.width(), 99.0);
    QVERIFY(arc.radius() - arc.width() >= 1);
}

void TestAnnotationArc::endHandlesKeepA1InTheMiddle()
{
    ZDGraphicsROIArc &arc = *m_arc;
    QCOMPARE(drag(arc, &m_image->item, QPointF(250.5, 200), pts({{200, 100}})), int(ROIHitArcW1));
    QCOMPARE(arc.pointR1(), QPointF(200, 100));
    QCOMPARE(arc.startAngle(), 90.0);
    QCOMPARE(arc.angleLength(), 270.0);
    QVERIFY(near(screenAngle(arc.pointA1(), arc.center()), 225, 1e-9));
    QVERIFY(near(arcTestDistance(arc.pointA1(), arc.center()), 100, 1e-9));
    verifyPairs(arc);

    QCOMPARE(drag(arc, &m_image->item, arc.pointW2(), pts({{240, 300}, {200, 350}})), int(ROIHitArcW2));
    QVERIFY(near(arc.pointR2().x(), 200, 1e-9) && near(arc.pointR2().y(), 300, 1e-9));
    QCOMPARE(arc.startAngle(), 90.0);
    QVERIFY(near(arc.angleLength(), 180, 1e-9));
    QVERIFY(near(arc.pointA1().x(), 100, 1e-9) && near(arc.pointA1().y(), 200, 1e-9));
    verifyPairs(arc);
}

void TestAnnotationArc::textFormPutsHandlesOnTheCircle()
{
    // A new region read from the text of a created ring is that ring, handles included.
    ZDGraphicsROIArc fromText;
    QVERIFY(fromText.fromText(&m_image->item, m_arc->toText()));
    QCOMPARE(m_arc->toText(), QStringLiteral("200,200|100|99|0|0"));
    QCOMPARE(fromText.toJson().value(QStringLiteral("pointR1X")), m_arc->toJson().value(QStringLiteral("pointR1X")));
    for (const char *key : {"pointA1X", "pointA1Y", "pointA2X", "pointA2Y", "pointR1X", "pointR1Y", "pointR2X",
                            "pointR2Y", "pointW1X", "pointW1Y", "pointW2X", "pointW2Y", "startAngle", "angleLength"})
        QCOMPARE(fromText.toJson().value(QLatin1String(key)), m_arc->toJson().value(QLatin1String(key)));
    QCOMPARE(fromText.hitTest(QPointF(300, 200)), int(ROIHitArcR1));
    QCOMPARE(fromText.hitTest(QPointF(0, 0)), int(ROIHitNone));

    // An arc keeps its angles and puts its handles on the new circle.
    ZDGraphicsROIArc &arc = *m_arc;
    drag(arc, &m_image->item, QPointF(250.5, 200), pts({{200, 100}}));
    const double start = arc.startAngle(), length = arc.angleLength();
    QVERIFY(arc.fromText(&m_image->item, QStringLiteral("50,60|30|10|0|0")));
    QCOMPARE(arc.startAngle(), start);
    QCOMPARE(arc.angleLength(), length);
    const QPointF c(50, 60);
    for (const QPointF &p : {arc.pointR1(), arc.pointR2(), arc.pointA1()})
        QVERIFY(near(arcTestDistance(p, c), 30, 1e-9));
    QVERIFY(near(screenAngle(arc.pointR1(), c), 90, 1e-9));
    QVERIFY(near(screenAngle(arc.pointA1(), c), 225, 1e-9));
    verifyPairs(arc);
    QCOMPARE(arc.hitTest(arc.pointR2()), int(ROIHitArcR2));

    QVERIFY(!arc.fromText(nullptr, QStringLiteral("50,60|30|10|0")));
}

void TestAnnotationArc::moveAndJson()
{
    ZDGraphicsROIArc &arc = *m_arc;
    drag(arc, &m_image->item, QPointF(300, 200), pts({{300, 150}}));
    const QPointF r1 = arc.pointR1();
    // Arcs have no bounds check.
    QCOMPARE(drag(arc, &m_image->item, QPointF(200, 120), pts({{-300, 120}})), int(ROIHitMove));
    QCOMPARE(arc.pointR1(), r1 - QPointF(500, 0));
    arc.moveBy(&m_image->item, QPointF(500, 10));
    QCOMPARE(arc.pointR1(), r1 + QPointF(0, 10));

    ZDGraphicsROIArc read;
    QVERIFY(read.fromJson(arc.toJson()));
    QCOMPARE(read.toJson(), arc.toJson());
    QJsonObject missing = arc.toJson();
    missing.remove(QStringLiteral("angleLength"));
    ZDGraphicsROIArc partial;
    QVERIFY(!partial.fromJson(missing));
}

// The band is outlined when it is first hit or drawn, from the geometry it was read with: an arc
// read from its property object, and a copy of it made before it was ever hit, answer as the
// band says (inside between the circles and within the span; nothing in the hole or beyond the
// span), also after the arc has moved on.
void TestAnnotationArc::readBandHitsAsItsGeometry()
{
    QJsonObject object = m_arc->toJson();
    object.insert(QStringLiteral("width"), 40);
    object.insert(QStringLiteral("startAngle"), 30);
    object.insert(QStringLiteral("angleLength"), 200);
    ZDGraphicsROIArc read;
    QVERIFY(read.fromJson(object));
    std::unique_ptr<ZDGraphicsROIBase> copy(cloneROIRegion(read));
    auto verifyBand = [](const ZDGraphicsROIBase &region, const QPointF &c, const QList<QPointF> &handles) {
        int inBand = 0, elsewhere = 0;
        for (int x = 60; x <= 340; x += 6) {
            for (int y = 60; y <= 340; y += 6) {
                const QPointF p(x, y);
                const double d = arcTestDistance(p, c);
                const double a = screenAngle(p, c);
                bool nearHandle = false;
                for (const QPointF &h : handles)
                    nearHandle = nearHandle || arcTestDistance(p, h) < 12;
                // Points on an edge of the band, or on a handle, say nothing of the outline.
                if (nearHandle || std::fabs(d - 100) < 1.5 || std::fabs(d - 60) < 1.5 || d < 1.5
                    || std::fabs(std::remainder(a - 30, 360)) < 1.5 || std::fabs(std::remainder(a - 230, 360)) < 1.5)
                    continue;
                const bool band = d > 60 && d < 100 && onArcSpan(a, 30, 200);
                QCOMPARE(region.hitTest(p), band ? int(ROIHitMove) : int(ROIHitNone));
                ++(band ? inBand : elsewhere);
            }
        }
        QVERIFY(inBand > 100 && elsewhere > 100);
    };
    const QList<QPointF> handles{read.pointA1(), read.pointA2(), read.pointR1(), read.pointR2(), read.pointW1(), read.pointW2()};
    verifyBand(*copy, QPointF(200, 200), handles);
    verifyBand(read, QPointF(200, 200), handles);
    read.moveBy(&m_image->item, QPointF(10, -20));
    QList<QPointF> moved;
    for (const QPointF &h : handles)
        moved << h + QPointF(10, -20);
    verifyBand(read, QPointF(210, 180), moved);
}

QTEST_MAIN(TestAnnotationArc)
#include "tst_annotation_arc.moc"
