// The grade panel and the statistics charts on their own (offscreen): the panel's rows, letters
// and colours for each standard, the large grade letter; the performance table, the one-point-a-
// second rule, and the charts' grid lines and series points probed where the formulas put them,
// also for averages far beyond the usual range.
#include "base/ZDI18nUtil.h"
#include "scanner/grading/PerfAnalysisWidget.h"
#include "scanner/grading/ZDBQWidget.h"
#include "scanner/grading/ZDLineSeriesWidget.h"
#include "widgets/ComboBoxEx.h"
#include "TestSupport.h"

#include <QFontMetrics>
#include <QLabel>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

#include <climits>
#include <cmath>


class TstScannerGrading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void freshPanel();
    void gradeRows_data();
    void gradeRows();
    void twoDSelectorWaitsForItsGrade();
    void tableShrinks();
    void perfTable_data();
    void perfTable();
    void onePointPerSecond();
    void countersGoingBackStartAgain();
    void xLabelsAndSlots();
    void timeScaleRaised();
    void seriesPointsWhereFormulasSay_data();
    void seriesPointsWhereFormulasSay();
    void hugeAveragesStayInsidePlot_data();
    void hugeAveragesStayInsidePlot();
    void millionthPointStartsAgain();
};

namespace {

QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

// The colour at the label's centre, painted offscreen.
QColor labelColour(QLabel *label)
{
    const QImage img = label->grab().toImage();
    return img.pixelColor(img.width() / 2, 2);
}

bool hasColourNear(const QImage &img, int x, int y, const QColor &c, int radius = 1)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= img.width() || py >= img.height())
                continue;
            const QColor p = img.pixelColor(px, py);
            if (qAbs(p.red() - c.red()) < 40 && qAbs(p.green() - c.green()) < 40 && qAbs(p.blue() - c.blue()) < 40)
                return true;
        }
    return false;
}

// Where a chart of the given size draws, worked out from its size, its font and its points
// alone (never from the widget's own geometry): the plot rectangle is the widget's rectangle
// 4 px down from the top and a font height up from the bottom, one label width ("999.9") in for
// the value labels, and one more for the series.
struct ChartGeometry
{
    QRect grid;
    QRect series;
    int plotHeight = 0;
    int scaleTop = 0; // the value drawn at the plot's top (time chart)

    // Point k of n (stored as value x 100), at the column and height the series formula gives.
    QPoint point(qint64 k, qint64 n, qint64 p, qint64 heightScale) const
    {
        const qint64 slotCount = ((qMax<qint64>(n, 5) + 4) / 5) * 5;
        const int x = int(series.left() + ((k + 1) * qint64(series.width())) / slotCount);
        return QPoint(x, int(series.bottom() - (qint64(plotHeight) * p) / heightScale));
    }
};

ChartGeometry chartGeometry(QSize size, const QList<double> &values, bool timeChart)
{
    // The font as any plain widget on this screen measures it.
    const QWidget plain;
    const QFontMetrics metrics(plain.font());
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("999.9"));
    ChartGeometry g;
    g.grid = QRect(labelWidth, 4, size.width() - labelWidth, size.height() - 4 - metrics.height());
    g.series = g.grid.adjusted(labelWidth, 0, 0, 0);
    int divisions = 20;
    if (timeChart) {
        // Stored values and the scale top stop at the int range.
        const auto toInt = [](double v) { return int(qBound(0.0, std::trunc(v), double(INT_MAX))); };
        int maximum = 1000;
        for (double v : values)
            maximum = qMax(maximum, toInt(v * 100.0));
        g.scaleTop = maximum;
        // A maximum that 20 does not divide gets a 21st division and a top one step higher.
        if (maximum % 20 != 0) {
            divisions = 21;
            g.scaleTop = toInt(double(float(maximum) / 20.0f) * 21.0);
        }
    }
    g.plotHeight = divisions * (g.grid.height() / divisions);
    return g;
}

} // namespace

void TstScannerGrading::initTestCase()
{
    qRegisterMetaType<STRUCT_BQ>("STRUCT_BQ");
}

void TstScannerGrading::freshPanel()
{
    ZDBQWidget panel;
    panel.resize(450, 600);
    panel.show();
    QVERIFY(panel.selector1D()->isVisible());
    QVERIFY(!panel.selector2D()->isVisible());
    QCOMPARE(panel.table()->rowCount(), 9);
    QCOMPARE(column(panel.table(), 0).first(), QStringLiteral("Decode"));
    QCOMPARE(column(panel.table(), 0).last(), QStringLiteral("Defects"));
    QCOMPARE(column(panel.table(), 1), QVector<QString>(9, QStringLiteral("-")).toList());
    QCOMPARE(column(panel.table(), 2), QVector<QString>(9, QStringLiteral("-")).toList());
    QCOMPARE(panel.table()->item(0, 1)->background().color(), QColor(240, 240, 240));
    QCOMPARE(labelColour(panel.gradeLabel()), QColor(0xF0, 0xF0, 0xF0));
    QVERIFY(panel.gradeLabel()->text().contains(QStringLiteral("<b>-</b>")));
}

void TstScannerGrading::gradeRows_data()
{
    QTest::addColumn<int>("standard"); // 0: 15416, 1: 15415, 2: 29158
    QTest::addColumn<int>("overall");
    QTest::addColumn<int>("element1");
    QTest::addColumn<QString>("letter");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("oneD");
    QTest::newRow("15416 A green") << 0 << 4 << 4 << "A" << QColor(0, 255, 0) << 9 << true;
    QTest::newRow("15416 grade 0 F yellow") << 0 << 0 << 0 << "F" << QColor(255, 255, 0) << 9 << true;
    QTest::newRow("15415 B yellow") << 1 << 3 << 3 << "B" << QColor(255, 255, 0) << 12 << false;
    QTest::newRow("15415 above 4 F yellow") << 1 << 7 << 7 << "F" << QColor(255, 255, 0) << 12 << false;
    QTest::newRow("29158 D yellow") << 2 << 1 << 1 << "D" << QColor(255, 255, 0) << 13 << false;
    QTest::newRow("29158 C yellow") << 2 << 2 << 2 << "C" << QColor(255, 255, 0) << 13 << false;
}

void TstScannerGrading::gradeRows()
{
    QFETCH(int, standard);
    QFETCH(int, overall);
    QFETCH(int, element1);
    QFETCH(QString, letter);
    QFETCH(QColor, colour);
    QFETCH(int, rows);
    QFETCH(bool, oneD);
    ZDBQWidget panel;
    panel.resize(450, 700);
    panel.show();
    QSignalSpy dpm(&panel, &ZDBQWidget::onSignalShowBQ29158);
    if (standard == 2)
        panel.selector2D()->setCurrentIndex(1);
    STRUCT_BQ bq;
    int *grades = standard == 0 ? bq.nBQ15416 : standard == 1 ? bq.nBQ15415 : bq.nBQ29158;
    grades[0] = overall;
    grades[1] = element1;
    panel.setBQ(bq);
    QCOMPARE(panel.is1DMode(), oneD);
    QCOMPARE(panel.selector1D()->isVisible(), oneD);
    QCOMPARE(panel.selector2D()->isVisible(), !oneD);
    QCOMPARE(panel.table()->rowCount(), rows);
    QCOMPARE(panel.table()->item(0, 0)->text(), QStringLiteral("Decode"));
    QCOMPARE(panel.table()->item(0, 0)->background().color(), QColor(227, 227, 227));
    QCOMPARE(panel.table()->item(0, 1)->text(), letter);
    QCOMPARE(panel.table()->item(0, 2)->text(), QString::number(element1));
    QCOMPARE(panel.table()->item(0, 1)->background().color(), colour);
    QCOMPARE(panel.table()->item(0, 2)->background().color(), colour);
    QCOMPARE(panel.table()->item(0, 1)->foreground().color(), QColor(Qt::black));
    // Element 2 stayed -1: "-" on light grey.
    QCOMPARE(panel.table()->item(1, 1)->text(), QStringLiteral("-"));
    QCOMPARE(panel.table()->item(1, 1)->background().color(), QColor(240, 240, 240));
    QVERIFY(panel.gradeLabel()->text().contains(QStringLiteral("<b>%1</b>").arg(letter)));
    QCOMPARE(labelColour(panel.gradeLabel()), colour);
    // The large letter: 30 pixels as the style sheet sets it.
    panel.gradeLabel()->ensurePolished();
    QCOMPARE(panel.gradeLabel()->font().pixelSize(), 30);
}

void TstScannerGrading::twoDSelectorWaitsForItsGrade()
{
    ZDBQWidget panel;
    panel.show();
    panel.selector2D()->setCurrentIndex(1); // TR 29158
    QSignalSpy dpm(&panel, &ZDBQWidget::onSignalShowBQ29158);
    STRUCT_BQ bq;
    bq.nBQ15415[0] = 4;
    bq.nBQ15415[1] = 3;
    panel.setBQ(bq);
    QVERIFY(!panel.is1DMode());
    QVERIFY(panel.selector2D()->isVisible());
    QCOMPARE(panel.table()->rowCount(), 9); // still the fresh 15416 table
    QCOMPARE(panel.table()->item(0, 1)->text(), QStringLiteral("-"));
    panel.selector2D()->setCurrentIndex(0);
    QCOMPARE(panel.table()->rowCount(), 12);
    QCOMPARE(panel.table()->item(0, 1)->text(), QStringLiteral("B"));
    QCOMPARE(dpm.size(), 1);
    QCOMPARE(dpm.at(0).at(0).toBool(), false);
}

void TstScannerGrading::tableShrinks()
{
    ZDBQWidget panel;
    panel.selector2D()->setCurrentIndex(1);
    STRUCT_BQ dpm;
    dpm.nBQ29158[0] = 2;
    panel.setBQ(dpm);
    QCOMPARE(panel.table()->rowCount(), 13);
    STRUCT_BQ linear;
    linear.nBQ15416[0] = 4;
    panel.setBQ(linear);
    QCOMPARE(panel.table()->rowCount(), 9);
}

void TstScannerGrading::perfTable_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("success");
    QTest::addColumn<int>("timeSum");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("nothing yet") << 0 << 0 << 0 << QStringList{"0", "0", "0.00%", "0.00"};
    QTest::newRow("199 of 200") << 200 << 199 << 398 << QStringList{"200", "199", "99.50%", "2.00"};
    QTest::newRow("99999 of 100000 never reads 100") << 100000 << 99999 << 99999
                                                    << QStringList{"100000", "99999", "99.99%", "1.00"};
    QTest::newRow("all read") << 10 << 10 << 25 << QStringList{"10", "10", "100.00%", "2.50"};
    QTest::newRow("no success") << 5 << 0 << 0 << QStringList{"5", "0", "0.00%", "0.00"};
}

void TstScannerGrading::perfTable()
{
    QFETCH(int, total);
    QFETCH(int, success);
    QFETCH(int, timeSum);
    QFETCH(QStringList, rows);
    PerfAnalysisWidget perf;
    perf.updateStatistics(total, success, timeSum);
    QCOMPARE(column(perf.table(), 0), rows);
    QStringList titles;
    for (int r = 0; r < 4; ++r)
        titles << perf.table()->verticalHeaderItem(r)->text();
    QCOMPARE(titles.first(), QStringLiteral("%1:").arg(translateText(QStringLiteral("#IDS_Total"))));
}

void TstScannerGrading::onePointPerSecond()
{
    PerfAnalysisWidget perf;
    QCOMPARE(perf.pointIntervalMs(), 1000);
    // Within the interval: lengthened far beyond any stall that could fall between two calls.
    perf.setPointIntervalMs(zdtest::kHangBoundMs);
    perf.updateStatistics(10, 9, 90);
    QCOMPARE(perf.percentChart()->points().size(), 1);
    QCOMPARE(perf.percentChart()->points().first(), 9000);
    QCOMPARE(perf.timeChart()->points().first(), 1000);
    perf.updateStatistics(20, 19, 200);
    QCOMPARE(perf.percentChart()->points().size(), 1); // within the interval: table only
    QCOMPARE(perf.table()->item(0, 0)->text(), QStringLiteral("20"));
    // A second later at the earliest, with the interval of one second again.
    perf.setPointIntervalMs(PerfAnalysisWidget::kPointIntervalMs);
    QTest::qWait(1100);
    perf.updateStatistics(30, 28, 290);
    // Differences since the last point: 20 reads, 19 decodes, 200 ms.
    QCOMPARE(perf.percentChart()->points().size(), 2);
    QCOMPARE(perf.percentChart()->points().at(1), ZDLineSeriesWidget::toPoint(double(19.0f * 100.0f / 20.0f)));
    QCOMPARE(perf.timeChart()->points().at(1), ZDLineSeriesWidget::toPoint(double(200.0f / 19.0f)));
    // Nothing read since: the time sum over the total, and 100 % when something was ever read.
    QTest::qWait(1100);
    perf.updateStatistics(30, 28, 290);
    QCOMPARE(perf.percentChart()->points().at(2), 10000);
    QCOMPARE(perf.timeChart()->points().at(2), ZDLineSeriesWidget::toPoint(double(290.0f / 30.0f)));
    perf.reset();
    QVERIFY(perf.percentChart()->points().isEmpty());
    QCOMPARE(column(perf.table(), 0), (QStringList{"0", "0", "0.00%", "0.00"}));
}

void TstScannerGrading::countersGoingBackStartAgain()
{
    PerfAnalysisWidget perf;
    perf.updateStatistics(100, 50, 500);
    QTest::qWait(1050);
    perf.updateStatistics(10, 5, 40); // the device zeroed its counters
    QCOMPARE(perf.percentChart()->points().last(), 5000);
    QCOMPARE(perf.timeChart()->points().last(), 800);
}

void TstScannerGrading::xLabelsAndSlots()
{
    // 23 points: labels 5..25, 25 slots; the labels are probed through the series' x positions.
    ZDPercentLineSeries chart;
    chart.setLinePen(QPen(Qt::blue, 2));
    chart.resize(600, 300);
    for (int i = 0; i < 23; ++i)
        chart.addPoint(50.0);
    const QImage img = chart.grab().toImage();
    const ChartGeometry g = chartGeometry(QSize(600, 300), {}, false);
    const int s = g.grid.height() / 20;
    QCOMPARE(chart.plotHeight(), g.plotHeight);
    // Grid lines at 20, 40, ... 100 %.
    for (int k = 4; k <= 20; k += 4)
        QVERIFY2(hasColourNear(img, g.grid.left() + 40, g.grid.bottom() - k * s, QColor(192, 192, 192), 0),
                 qPrintable(QString::number(k)));
    // The series: 25 slots, height 50 % of the plot.
    for (int k : {0, 11, 22}) {
        const QPoint at = g.point(k, 23, 5000, 10000);
        QVERIFY2(hasColourNear(img, at.x(), at.y(), QColor(Qt::blue)), qPrintable(QString::number(k)));
    }
}

void TstScannerGrading::timeScaleRaised()
{
    ZDTimeLineSeries chart;
    chart.resize(600, 300);
    chart.addPoint(12.3);
    QCOMPARE(chart.maximum(), 1230);
    chart.grab();
    QCOMPARE(chart.scaleTop(), 1291);
    const ChartGeometry g = chartGeometry(QSize(600, 300), {12.3}, true);
    QCOMPARE(g.scaleTop, 1291);
    QCOMPARE(chart.plotHeight(), g.plotHeight);
    QCOMPARE(g.plotHeight % 21, 0);
}

void TstScannerGrading::seriesPointsWhereFormulasSay_data()
{
    QTest::addColumn<QList<double>>("values");
    QTest::newRow("one point") << QList<double>{5.0};
    QTest::newRow("rising") << QList<double>{2.0, 4.0, 8.0, 16.0, 3.0, 1.0};
    QTest::newRow("with zero") << QList<double>{0.0, 20.0, 10.0};
    // More points than pixel columns: the first point of each column is drawn.
    QList<double> many;
    for (int i = 0; i < 2347; ++i)
        many << 5.0 + (i * 37 % 101) * 0.25;
    QTest::newRow("2347 points") << many;
}

void TstScannerGrading::seriesPointsWhereFormulasSay()
{
    QFETCH(QList<double>, values);
    ZDTimeLineSeries chart;
    chart.setLinePen(QPen(Qt::red, 2));
    chart.resize(600, 300);
    for (double v : values)
        chart.addPoint(v);
    const QImage img = chart.grab().toImage();
    const ChartGeometry g = chartGeometry(QSize(600, 300), values, true);
    const qint64 n = values.size();
    int lastX = INT_MIN;
    for (int k = 0; k < n; ++k) {
        const QPoint at = g.point(k, n, qint64(std::trunc(values.at(k) * 100.0)), g.scaleTop);
        if (at.x() == lastX)
            continue;
        lastX = at.x();
        QVERIFY2(hasColourNear(img, at.x(), at.y(), QColor(Qt::red)),
                 qPrintable(QStringLiteral("point %1 at %2,%3").arg(k).arg(at.x()).arg(at.y())));
    }
}

void TstScannerGrading::hugeAveragesStayInsidePlot_data()
{
    QTest::addColumn<double>("average");
    QTest::newRow("100 000 ms") << 100000.0;
    QTest::newRow("10^9 ms") << 1e9;
    QTest::newRow("NaN") << std::nan("");
}

void TstScannerGrading::hugeAveragesStayInsidePlot()
{
    QFETCH(double, average);
    ZDTimeLineSeries chart;
    chart.setLinePen(QPen(Qt::red, 2));
    chart.resize(600, 300);
    chart.addPoint(1.0);
    chart.addPoint(average);
    chart.addPoint(2.0);
    QVERIFY(chart.points().at(1) >= 0);
    const QImage img = chart.grab().toImage();
    const ChartGeometry g = chartGeometry(QSize(600, 300), {1.0, std::isnan(average) ? 0.0 : average, 2.0}, true);
    // Every red pixel lies inside the plot (nothing drawn above its top).
    int red = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) {
                ++red;
                QVERIFY2(y >= g.series.bottom() - g.plotHeight - 2 && y <= g.series.bottom() + 2,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
    QVERIFY(red > 0);
}

void TstScannerGrading::millionthPointStartsAgain()
{
    ZDPercentLineSeries chart;
    chart.resize(600, 300);
    for (int i = 0; i < ZDLineSeriesWidget::kMaxPoints; ++i)
        chart.addPoint(i == 10 ? 50.0 : 20.0);
    QCOMPARE(chart.points().size(), ZDLineSeriesWidget::kMaxPoints);
    QCOMPARE(chart.maximum(), 5000);
    chart.addPoint(30.0);
    QCOMPARE(chart.points().size(), 1);
    QCOMPARE(chart.points().first(), 3000);
    QCOMPARE(chart.maximum(), 3000);
}

QTEST_MAIN(TstScannerGrading)
#include "tst_scanner_grading.moc"
