#pragma once
// The statistics line charts, painted by hand: ZDLineSeriesWidget keeps the points (value x 100,
// truncated toward zero and held within the int range), draws the x axis and its labels and
// leaves the value grid and the line to ZDPercentLineSeries (0-100 %) and ZDTimeLineSeries
// (milliseconds, scaled to the largest point). A long series costs one line per pixel column.
// GUI thread.

#include <QPen>
#include <QVector>
#include <QWidget>

class ZDLineSeriesWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxPoints = 1000000;

    explicit ZDLineSeriesWidget(QWidget *parent = nullptr);
    ~ZDLineSeriesWidget() override;

    void addPoint(double value);
    void clear();
    void setLinePen(const QPen &pen) { m_linePen = pen; }

    // value x 100 truncated toward zero, clamped to the int range (NaN gives 0).
    static int toPoint(double value);

    const QVector<int> &points() const { return m_points; }
    int maximum() const { return m_maximum; }
    int scaleTop() const { return m_scaleTop; }
    int plotHeight() const { return m_plotHeight; }
    int labelWidth() const { return m_labelWidth; }
    int fontHeight() const { return m_fontHeight; }
    // The rectangle the grid is drawn in (the series' one starts a label width further right).
    QRect gridRect() const;

protected:
    virtual void drawGrid(QPainter &painter, const QRect &rect) = 0;
    virtual void drawSeries(QPainter &painter, const QRect &rect) = 0;
    void paintEvent(QPaintEvent *event) override;
    // One line per pixel column; heightOf gives a point's height above the bottom.
    template <class HeightOf>
    void drawLine(QPainter &painter, const QRect &rect, HeightOf heightOf);
    void drawValueLine(QPainter &painter, const QRect &rect, int offset, const QString &label);

    QPen m_linePen;
    QPen m_gridPen;
    int m_labelWidth = 0;
    int m_fontHeight = 0;
    int m_plotHeight = 10;
    QVector<int> m_points;
    int m_maximum = 1000;
    int m_scaleTop = 1000;
};

class ZDPercentLineSeries : public ZDLineSeriesWidget
{
    Q_OBJECT
public:
    using ZDLineSeriesWidget::ZDLineSeriesWidget;

protected:
    void drawGrid(QPainter &painter, const QRect &rect) override;
    void drawSeries(QPainter &painter, const QRect &rect) override;
};

class ZDTimeLineSeries : public ZDLineSeriesWidget
{
    Q_OBJECT
public:
    using ZDLineSeriesWidget::ZDLineSeriesWidget;

protected:
    void drawGrid(QPainter &painter, const QRect &rect) override;
    void drawSeries(QPainter &painter, const QRect &rect) override;
};
