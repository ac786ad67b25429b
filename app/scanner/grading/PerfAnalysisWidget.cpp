/*
 * Shows a scanner's decode statistics as a four-row table and two line charts in tabs.
 * updateStatistics takes running totals (reads, successes, summed decode time) and rewrites the
 * table on every call. It adds a chart point only when the interval clock allows, working it out
 * from the change since the previous point. reset zeroes the totals, the baseline and both charts.
 * The reset and clear buttons in the widget's own row are hidden; toolWidget builds a separate
 * strip whose buttons raise the same two signals, for the caller to place.
 */
#include "scanner/grading/PerfAnalysisWidget.h"

#include "base/ZDI18nUtil.h"
#include "scanner/grading/ZDLineSeriesWidget.h"
#include "scannerview/ResultOutputBaseWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ToggleButton.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

constexpr char kPerfTableStyle[] =
    "QTableWidget {background-color: #F0F0F0;gridline-color: #CCCCCC;border: 1px solid #CCCCCC;border-radius: 4px;}"
    "QHeaderView::section {background-color: #E3E3E3;color: #8d8d8d;padding: 4px;border: 1px solid #CCCCCC;"
    "min-height: 25px;}QTableWidget::item {color: #8d8d8d;}"
    "QTableWidget::item:selected {background-color: #F0F0F0;color: #8d8d8d;}";

} // namespace

CustomHeaderView::CustomHeaderView(Qt::Orientation orientation, QWidget *parent)
    : QHeaderView(orientation, parent)
{
}

// QHeaderView's own painting is not called, so the header section style sheet is not drawn. Each
// row title is only its text, 3 px in from the left and word-wrapped, with a grey line under it;
// 204,204,204 is #CCCCCC, the grid colour.
void CustomHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
    painter->save();
    painter->drawText(QRect(QPoint(rect.left() + 3, rect.top()), QPoint(rect.right(), rect.bottom())),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text);
    painter->setPen(QPen(QColor(204, 204, 204)));
    painter->drawLine(rect.bottomLeft(), rect.bottomRight());
    painter->restore();
}

PerfAnalysisWidget::PerfAnalysisWidget(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PerfAnalysisWidget"));
    resize(616, 375);
    setWindowTitle(QStringLiteral("Form"));
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setContentsMargins(9, 9, 9, 9);
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("widget_btns"));
    auto *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setObjectName(QStringLiteral("horizontalLayout"));
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->addItem(new QSpacerItem(433, 21, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *reset = new ToolButtonEx(buttons);
    reset->setObjectName(QStringLiteral("toolButton_reset"));
    auto *clear = new ToolButtonEx(buttons);
    clear->setObjectName(QStringLiteral("toolButton_clear"));
    buttonRow->addWidget(reset);
    buttonRow->addWidget(clear);
    column->addWidget(buttons);
    auto *views = new QWidget(this);
    views->setObjectName(QStringLiteral("widget_views"));
    auto *viewRow = new QHBoxLayout(views);
    viewRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    viewRow->setContentsMargins(0, 0, 0, 0);
    m_table = new QTableWidget(views);
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setTabKeyNavigation(false);
    m_table->setDropIndicatorShown(false);
    m_table->setDragDropOverwriteMode(false);
    viewRow->addWidget(m_table);
    m_charts = new TabWidgetEx(views);
    m_charts->setObjectName(QStringLiteral("tabWidget_charts"));
    m_charts->setDocumentMode(false);
    m_charts->setMovable(true);
    m_charts->setTabBarAutoHide(true);
    viewRow->addWidget(m_charts);
    column->addWidget(views);
    setTabOrder(reset, clear);
    setTabOrder(clear, m_charts);

    // 1
    setStyleSheet(QStringLiteral("font-size:14px;"));
    reset->setText(translateText(QStringLiteral("#IDS_Reset")));
    clear->setText(translateText(QStringLiteral("#IDS_Clear")));
    buttons->hide();
    // 2-3
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // The disabled table takes no clicks or focus and serves only to display values.
    m_table->setEnabled(false);
    m_table->horizontalHeader()->setVisible(false);
    m_table->horizontalHeader()->setMinimumWidth(80);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->setFixedWidth(250);
    m_table->setColumnCount(1);
    m_table->setRowCount(4);
    m_table->setStyleSheet(QString::fromLatin1(kPerfTableStyle));
    // The vertical header carries the four row titles, painted by CustomHeaderView, and takes a
    // fixed 155 px of the table's 250.
    auto *header = new CustomHeaderView(Qt::Vertical, m_table);
    header->setFixedWidth(155);
    m_table->setVerticalHeader(header);
    QStringList titles;
    for (const char *key : {"#IDS_Total", "#IDS_SuccessNumber", "#IDS_DecodeSuccessRate", "#IDS_DecodeAverageTime_ms"})
        titles << QStringLiteral("%1:").arg(translateText(QString::fromLatin1(key)));
    m_table->setVerticalHeaderLabels(titles);
    // 4
    m_time = new ZDTimeLineSeries(m_charts);
    m_time->setObjectName(QStringLiteral("timeChart"));
    m_time->setLinePen(QPen(Qt::red, 2));
    m_percent = new ZDPercentLineSeries(m_charts);
    m_percent->setObjectName(QStringLiteral("percentChart"));
    m_percent->setLinePen(QPen(Qt::blue, 2));
    m_charts->setTabsClosable(false);
    // The rate chart is added first, so setCurrentIndex(0) shows it.
    m_charts->addTab(m_percent, translateText(QStringLiteral("#IDS_DecodeSuccessRate")));
    m_charts->addTab(m_time, translateText(QStringLiteral("#IDS_DecodeAverageTime_ms")));
    m_charts->setCurrentIndex(0);
    m_charts->setStyleSheet(QStringLiteral("QTabWidget:pane {background:#f0f0f0; margin:0px 0px 0px 0px;}QTabBar {font-size:14px;}"));
    // 5-6
    refreshTable();
    styleButtons(reset, clear);
}

PerfAnalysisWidget::~PerfAnalysisWidget()
{
    // Nobody placed the strip: it goes with the widget.
    if (m_toolWidget && !m_toolWidget->parent())
        delete m_toolWidget.data();
}

void PerfAnalysisWidget::styleButtons(ToolButtonEx *reset, ToolButtonEx *clear)
{
    // Both button pairs come through here, the hidden ones in the widget's row and those of the
    // tool strip. So either pair emits onSignalReset and onSignalClear.
    initOutputToolButton(reset, QStringLiteral(":/res/output/reset0.png"), QStringLiteral(":/res/output/reset1.png"),
                         QStringLiteral(":/res/output/reset1.png"), QStringLiteral(":/res/output/reset0.png"),
                         translateText(QStringLiteral("#IDS_Reset")));
    initOutputToolButton(clear, QStringLiteral(":/res/output/clear0.png"), QStringLiteral(":/res/output/clear1.png"),
                         QStringLiteral(":/res/output/clear1.png"), QStringLiteral(":/res/output/clear0.png"),
                         translateText(QStringLiteral("#IDS_ClearImageAndBarcodeData")));
    connect(reset, &QAbstractButton::clicked, this, &PerfAnalysisWidget::onSignalReset);
    connect(clear, &QAbstractButton::clicked, this, &PerfAnalysisWidget::onSignalClear);
}

QWidget *PerfAnalysisWidget::toolWidget()
{
    // m_toolWidget is a QPointer: once whoever placed the strip deletes it, this reads null and
    // the next call builds a new strip.
    if (m_toolWidget)
        return m_toolWidget;
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("perfTools"));
    auto *row = new QHBoxLayout(strip);
    row->setAlignment(Qt::AlignRight | Qt::AlignHCenter);
    row->setContentsMargins(3, 0, 3, 0);
    row->setSpacing(10);
    auto *reset = new ToolButtonEx(strip);
    reset->setObjectName(QStringLiteral("toolButton_reset"));
    auto *clear = new ToolButtonEx(strip);
    clear->setObjectName(QStringLiteral("toolButton_clear"));
    row->addWidget(reset);
    row->addWidget(clear);
    styleButtons(reset, clear);
    m_toolWidget = strip;
    return strip;
}

void PerfAnalysisWidget::refreshTable()
{
    // Items are created on first use and reused afterwards, so later refreshes only change their
    // text.
    auto set = [this](int row, const QString &text) {
        QTableWidgetItem *item = m_table->item(row, 0);
        if (!item) {
            item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            m_table->setItem(row, 0, item);
        }
        item->setText(text);
    };
    set(0, QString::number(nTotal));
    set(1, QString::number(nSuccess));
    // Guards both divisions below: with no read or no success, both derived cells show zero.
    if (nSuccess < 1 || nTotal < 1) {
        set(2, QStringLiteral("0.00%"));
        set(3, QStringLiteral("0.00"));
        return;
    }
    // For example, 8 successes out of 10 reads gives "80.00%", and an nTimeSum of 250 over 8
    // successes gives an average of "31.25".
    QString rate = QStringLiteral("%1%").arg(double(nSuccess) * 100.0 / double(nTotal), 0, 'f', 2);
    // Two-decimal rounding can reach 100 even when some reads failed. For example, 99999 of 100000
    // is 99.999, which formats as "100.00%" and is shown as 99.99% instead.
    if (rate == QLatin1String("100.00%") && nSuccess != nTotal)
        rate = QStringLiteral("99.99%");
    set(2, rate);
    set(3, QString::number(double(nTimeSum) / double(nSuccess), 'f', 2));
}

void PerfAnalysisWidget::updateStatistics(int total, int success, int timeSum)
{
    nTotal = total;
    nSuccess = success;
    nTimeSum = timeSum;
    refreshTable();
    // The table updates on every call, but a chart point is taken only after at least
    // m_pointIntervalMs since the last one. Calls in between are folded into the next point's
    // differences.
    if (m_timer.isValid() && m_timer.elapsed() < m_pointIntervalMs)
        return;
    // On the first call the baseline is zero, so the first point covers all totals so far.
    if (!m_timer.isValid()) {
        m_prevTotal = m_prevSuccess = m_prevTimeSum = 0;
        m_timer.start();
    }
    // Totals lower than the baseline restart it at zero, so dR and dS never go negative.
    if (m_prevTotal > nTotal || m_prevSuccess > nSuccess)
        m_prevTotal = m_prevSuccess = m_prevTimeSum = 0;
    // 64-bit differences: counters may jump anywhere within the int range.
    const qint64 dR = qint64(nTotal) - m_prevTotal;
    const qint64 dS = qint64(nSuccess) - m_prevSuccess;
    const qint64 dT = qint64(nTimeSum) - m_prevTimeSum;
    // Example: a baseline of 10 reads, 8 successes and 80 ms, and new totals of 20, 17 and 170,
    // give dR 10, dS 9, dT 90, so the point is 90 % and 10 ms. The rate is capped at 100 when
    // successes grew faster than reads.
    float rate = dR > 0 ? qMin(100.0f, float(dS) * 100.0f / float(dR)) : 0.0f;
    float average = dS > 0 ? float(dT) / float(dS) : 0.0f;
    // With no new reads or successes since the last point, the point falls back to the whole run.
    // The rate is 100 % if anything ever succeeded, and the average is summed time over all reads.
    if (dR == 0 && dS == 0) {
        rate = nSuccess != 0 ? 100.0f : 0.0f;
        average = nTotal != 0 ? float(nTimeSum) / float(nTotal) : 0.0f;
    }
    // No point is drawn before the first read.
    if (nTotal > 0) {
        m_time->addPoint(average);
        m_percent->addPoint(rate);
    }
    // The baseline and the clock move only when a point is taken, so the next point spans
    // everything since this one.
    m_prevTotal = nTotal;
    m_prevSuccess = nSuccess;
    m_prevTimeSum = nTimeSum;
    m_timer.start();
}

void PerfAnalysisWidget::reset()
{
    // The interval clock keeps running, so the first point after a reset still waits out the
    // interval since the last point. It is then measured from a zero baseline.
    nTotal = nSuccess = nTimeSum = 0;
    m_prevTotal = m_prevSuccess = m_prevTimeSum = 0;
    refreshTable();
    m_time->clear();
    m_percent->clear();
}

void PerfAnalysisWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Shares the height among the rows, less 13 px each; 375 px over 4 rows gives 375/4 - 13 = 80
    // px. The rows > 0 test avoids dividing by zero.
    const int rows = m_table->rowCount();
    if (rows > 0)
        for (int r = 0; r < rows; ++r)
            m_table->setRowHeight(r, height() / rows - 13);
}
