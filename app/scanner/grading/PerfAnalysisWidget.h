#pragma once
// The performance tab of the quick settings page: reads, successful decodes, success rate and
// average decode time in a small table, and two charts over time (success rate in percent,
// average decode time in ms) with one point a second at most. CustomHeaderView paints the table's
// row titles. GUI thread.

#include <QElapsedTimer>
#include <QHeaderView>
#include <QPointer>
#include <QWidget>

class QTableWidget;
class TabWidgetEx;
class ToolButtonEx;
class ZDPercentLineSeries;
class ZDTimeLineSeries;

class CustomHeaderView : public QHeaderView
{
    Q_OBJECT
public:
    explicit CustomHeaderView(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
};

class PerfAnalysisWidget : public QWidget
{
    Q_OBJECT
public:
    explicit PerfAnalysisWidget(QWidget *parent = nullptr);
    ~PerfAnalysisWidget() override;

    void updateStatistics(int nTotal, int nSuccess, int nTimeSum);
    void reset();
    // Made on the first call without a parent; the caller places it.
    QWidget *toolWidget();

    QTableWidget *table() const { return m_table; }
    ZDPercentLineSeries *percentChart() const { return m_percent; }
    ZDTimeLineSeries *timeChart() const { return m_time; }
    TabWidgetEx *charts() const { return m_charts; }
    // Test access: the interval clock.
    QElapsedTimer &intervalTimer() { return m_timer; }
    // The least time between two chart points (one a second); tests lengthen it so that no
    // stalled moment can end it between two of their calls.
    static constexpr int kPointIntervalMs = 1000;
    int pointIntervalMs() const { return m_pointIntervalMs; }
    void setPointIntervalMs(int ms) { m_pointIntervalMs = ms; }

signals:
    void onSignalReset();
    void onSignalClear();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void refreshTable();
    void styleButtons(ToolButtonEx *reset, ToolButtonEx *clear);

    QTableWidget *m_table = nullptr;
    TabWidgetEx *m_charts = nullptr;
    ZDTimeLineSeries *m_time = nullptr;
    ZDPercentLineSeries *m_percent = nullptr;
    QPointer<QWidget> m_toolWidget;
    int nTotal = 0;
    int nSuccess = 0;
    int nTimeSum = 0;
    QElapsedTimer m_timer;
    int m_pointIntervalMs = kPointIntervalMs;
    int m_prevTotal = 0;
    int m_prevSuccess = 0;
    int m_prevTimeSum = 0;
};
