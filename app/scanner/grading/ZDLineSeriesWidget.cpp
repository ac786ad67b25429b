/*
 * Each value is stored once as a scaled int point. A repaint draws the x axis and its labels, then
 * calls drawGrid and then drawSeries. drawGrid is where each subclass sets m_plotHeight (and the
 * time chart also m_scaleTop) for the current size, and drawSeries reads those values, so the two
 * calls must stay in that order.
 */
#include "scanner/grading/ZDLineSeriesWidget.h"

#include <QFontMetrics>
#include <QLine>
#include <QPainter>

#include <cmath>
#include <limits>

ZDLineSeriesWidget::ZDLineSeriesWidget(QWidget *parent)
    : QWidget(parent)
    , m_gridPen(Qt::SolidLine)
{
    m_gridPen.setColor(QColor(192, 192, 192));
    const QFontMetrics metrics(font());
    m_labelWidth = metrics.horizontalAdvance(QStringLiteral("999.9"));
    m_fontHeight = metrics.height();
    setMinimumSize(160, 40);
}

ZDLineSeriesWidget::~ZDLineSeriesWidget() = default;

int ZDLineSeriesWidget::toPoint(double value)
{
    // For example 12.345 gives 1234.5 and then 1234, and -0.019 gives -1.
    const double p = std::trunc(value * 100.0);
    if (std::isnan(p))
        return 0;
    // Averages of a device's time sum over few reads can pass the int range.
    if (p >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (p <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(p);
}

void ZDLineSeriesWidget::addPoint(double value)
{
    const int p = toPoint(value);
    // At the limit the series starts over with the same reset as clear(), so the new point is the
    // first of a fresh chart.
    if (m_points.size() >= kMaxPoints) {
        m_points.clear();
        m_plotHeight = 10;
        m_maximum = 1000;
        m_scaleTop = 1000;
    }
    m_points.append(p);
    // The maximum only grows until a reset, and it starts at 1000, so the time chart never shows a
    // scale below 10.0.
    if (p > m_maximum) {
        m_maximum = p;
        m_scaleTop = p;
    }
    update();
}

void ZDLineSeriesWidget::clear()
{
    m_points.clear();
    m_plotHeight = 10;
    m_maximum = 1000;
    m_scaleTop = 1000;
    update();
}

QRect ZDLineSeriesWidget::gridRect() const
{
    QRect r = rect();
    r.setTop(r.top() + 4);
    r.setBottom(r.bottom() - m_fontHeight);
    r.setLeft(r.left() + m_labelWidth);
    return r;
}

void ZDLineSeriesWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    QRect r = gridRect();
    painter.setPen(m_gridPen);
    painter.drawLine(r.bottomLeft(), r.bottomRight());
    drawGrid(painter, r);
    const int n = qMax(m_points.size(), 5);
    // step is the point count divided by 5 and rounded up, with at least 5 points assumed. 12
    // points give step 3 and labels 3, 6, 9, 12, 15 at each fifth of the width.
    const int step = (n + 4) / 5;
    for (int i = 1; i <= 5; ++i)
        painter.drawText(QPoint(r.left() + (r.width() * i) / 5, r.bottom() + m_fontHeight), QString::number(i * step));
    r.setLeft(r.left() + m_labelWidth);
    drawSeries(painter, r);
}

void ZDLineSeriesWidget::drawValueLine(QPainter &painter, const QRect &rect, int offset, const QString &label)
{
    const int y = rect.bottom() - offset;
    painter.drawLine(rect.left() + 2, y, rect.right(), y);
    painter.drawText(QPoint(rect.left() + 2 - m_labelWidth, y), label);
}

template <class HeightOf>
void ZDLineSeriesWidget::drawLine(QPainter &painter, const QRect &rect, HeightOf heightOf)
{
    const int n = m_points.size();
    if (n == 0)
        return;
    painter.setPen(m_linePen);
    // Equal to 5 x step in paintEvent. Point k sits at (k + 1) / slotCount of the width, so the
    // first point is one slot in from the left.
    const qint64 slotCount = ((qMax(n, 5) + 4) / 5) * 5;
    const qint64 width = rect.width();
    QVector<QLine> lines;
    lines.reserve(qMin<qint64>(n, width + 1));
    bool drawn = false;
    int lastX = 0;
    int lastY = 0;
    const int *data = m_points.constData();
    qint64 k = 0;
    while (k < n) {
        const qint64 column = ((k + 1) * width) / slotCount;
        const int x = int(rect.left() + column);
        // The points after k that fall on the same column are skipped: jump to the first point
        // of the next column (the same points a walk over every point would draw).
        const qint64 at = k;
        // The next k is the smallest index whose column is larger, which holds once (k' + 1) x
        // width >= (column + 1) x slotCount. With width 100 and 1000 slots, k = 0 is column 0 and
        // the jump goes to k = 9, which is column 1.
        k = width > 0 ? qMax(k + 1, ((column + 1) * slotCount + width - 1) / width - 1) : k + 1;
        // With a width of 0 every point lands on column 0, so only the first one is drawn.
        if (drawn && x == lastX)
            continue;
        const qint64 h = heightOf(data[at]);
        const int y = int(qBound<qint64>(std::numeric_limits<int>::min() / 2, rect.bottom() - h,
                                         std::numeric_limits<int>::max() / 2));
        if (drawn)
            lines.append(QLine(lastX, lastY, x, y));
        drawn = true;
        lastX = x;
        lastY = y;
    }
    // A single point gets a one-pixel diagonal stub so that something is visible.
    if (n == 1)
        lines.append(QLine(lastX, lastY, lastX - 1, lastY - 1));
    painter.drawLines(lines);
}

void ZDPercentLineSeries::drawGrid(QPainter &painter, const QRect &rect)
{
    // s is the pixel height of 5 %. A 205-pixel rect gives s = 10 and a 200-pixel plot, with lines
    // every 40 pixels labelled 20 to 100.
    const int s = rect.height() / 20;
    m_plotHeight = 20 * s;
    for (int k = 4; k <= 20; k += 4)
        drawValueLine(painter, rect, k * s, QString::number(5 * k));
}

void ZDPercentLineSeries::drawSeries(QPainter &painter, const QRect &rect)
{
    const qint64 plot = m_plotHeight;
    // Points hold percent x 100, so 10000 reaches the plot height. For example 50.5 % on a
    // 200-pixel plot is 5050 x 200 / 10000 = 101.
    drawLine(painter, rect, [plot](int p) { return (plot * p) / 10000; });
}

void ZDTimeLineSeries::drawGrid(QPainter &painter, const QRect &rect)
{
    const float stepValue = float(m_maximum) / 20.0f;
    int divisions = 20;
    // A maximum not divisible by 20 adds a 21st division and lifts the top to 21 steps. Maximum
    // 1234 gives a step of 61.7 and a top of 1295. Maximum 1000 keeps 20 divisions and the top set
    // in addPoint.
    if (m_maximum % 20 != 0) {
        divisions = 21;
        const double top = std::trunc(double(stepValue) * 21.0);
        m_scaleTop = top >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(top);
    }
    const int s = rect.height() / divisions;
    m_plotHeight = divisions * s;
    for (int i = 4; i <= 20; i += 4)
        drawValueLine(painter, rect, i * s, QString::number(double(float(i) * stepValue / 100.0f), 'f', 1));
}

void ZDTimeLineSeries::drawSeries(QPainter &painter, const QRect &rect)
{
    // 64 bits: plot height x point overflows an int for averages above about 72 s.
    const qint64 plot = m_plotHeight;
    // At least 1, so the division is never by zero. A point at the scale top reaches the plot
    // height, for example 210 x 1234 / 1295 = 200.
    const qint64 top = qMax(1, m_scaleTop);
    drawLine(painter, rect, [plot, top](int p) { return (plot * p) / top; });
}
