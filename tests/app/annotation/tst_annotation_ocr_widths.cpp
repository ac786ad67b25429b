// The shared widths when the first region is made for OCR annotation, and what the OCR widths do
// to edits, handles and labels. A program of its own: each mode sets the widths once per process.

#include "RegionHarness.h"

#include "training/project/TrainingContext.h"

#include <QtTest>

using namespace regiontest;

class TestAnnotationOcrWidths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void minimumEditSize();
    void offCentreHandles();
    void labelAboveTheTop();
    void widthsSetOncePerMode();
};

void TestAnnotationOcrWidths::initTestCase()
{
    TrainingContext::instance()->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    ZDGraphicsROIRect first;
    QCOMPARE(ZDGraphicsROIBase::currentTaskType(), QStringLiteral("OCR_ANNOTATION"));
    QCOMPARE(ZDGraphicsROIBase::handleSize(), 3.0);
    QCOMPARE(ZDGraphicsROIBase::handleTolerance(), 2.0);
    QCOMPARE(ZDGraphicsROIBase::minEditSize(), 3.0);
    QCOMPARE(ZDGraphicsROIBase::borderPenWidth(), 1.5);
    QCOMPARE(first.borderPen().widthF(), 1.5);
    QCOMPARE(first.textPen().widthF(), 1.5);
    QCOMPARE(first.markPen().widthF(), 1.5);
}

void TestAnnotationOcrWidths::minimumEditSize()
{
    ImageItem image;
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("100,100|200,200")));
    QCOMPARE(drag(rect, &image.item, QPointF(101, 101), steps(QPointF(101, 101), QPointF(250, 160))), int(ROIHitTopLeft));
    QCOMPARE(rect.rectItem(), QRectF(QPointF(197, 160), QPointF(200, 200)));
    ZDGraphicsROICircle circle;
    QVERIFY(circle.fromText(nullptr, QStringLiteral("100,100|30")));
    drag(circle, &image.item, QPointF(130, 100), steps(QPointF(130, 100), QPointF(90, 100)));
    QCOMPARE(circle.radius(), 3.0);
}

void TestAnnotationOcrWidths::offCentreHandles()
{
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("50,50|150,150")));
    QImage image = blankImage();
    {
        QPainter painter(&image);
        rect.paint(&painter, true);
    }
    // The 3 x 3 square starts 2 before the point: 48..50, not centred on 50.
    QCOMPARE(QColor(image.pixel(48, 48)), QColor(Qt::blue));
    QCOMPARE(QColor(image.pixel(50, 50)), QColor(Qt::blue));
    QVERIFY(QColor(image.pixel(51, 51)) != QColor(Qt::blue));
    QCOMPARE(rect.hitTest(QPointF(52, 52)), int(ROIHitTopLeft));
    QCOMPARE(rect.hitTest(QPointF(53, 53)), int(ROIHitMove));
}

void TestAnnotationOcrWidths::labelAboveTheTop()
{
    ZDGraphicsROIRect rect;
    QVERIFY(rect.fromText(nullptr, QStringLiteral("100,150|300,250")));
    QImage image = blankImage();
    {
        QPainter painter(&image);
        rect.paintText(&painter, QStringLiteral("WWW"));
    }
    // Centred on (200, 150), its base line 2 above the top side.
    int left = 0, right = 0, below = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (QColor(image.pixel(x, y)) == QColor(Qt::white))
                continue;
            if (y > 149)
                ++below;
            else if (x < 200)
                ++left;
            else
                ++right;
        }
    }
    QCOMPARE(below, 0);
    QVERIFY(left > 30 && right > 30);
    QVERIFY(qAbs(left - right) < (left + right) / 3);
}

void TestAnnotationOcrWidths::widthsSetOncePerMode()
{
    TrainingContext::instance()->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    ZDGraphicsROIArc ordinary;
    QCOMPARE(ZDGraphicsROIBase::handleSize(), 12.0);
    QCOMPARE(ZDGraphicsROIBase::handleTolerance(), 6.0);
    QCOMPARE(ordinary.borderPen().widthF(), 5.0);
    ZDGraphicsROIBase::scalePenWidths(2);

    // Back to OCR, and to the ordinary mode again: both flags are set, the zoomed widths stay.
    TrainingContext::instance()->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    ZDGraphicsROIRing ocrAgain;
    QCOMPARE(ZDGraphicsROIBase::currentTaskType(), QStringLiteral("OCR_ANNOTATION"));
    QCOMPARE(ZDGraphicsROIBase::handleSize(), 24.0);
    TrainingContext::instance()->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    ZDGraphicsROICircle ordinaryAgain;
    QCOMPARE(ZDGraphicsROIBase::handleSize(), 24.0);
    // A clone does not look at the task type.
    TrainingContext::instance()->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    ZDGraphicsROICircle clone(ordinaryAgain);
    QCOMPARE(ZDGraphicsROIBase::currentTaskType(), QStringLiteral("OBJECT_DETECTION"));
    // Reset follows the task type of the last region made.
    ZDGraphicsROIBase::resetPenWidths();
    QCOMPARE(ZDGraphicsROIBase::handleSize(), 12.0);
}

QTEST_MAIN(TestAnnotationOcrWidths)
#include "tst_annotation_ocr_widths.moc"
