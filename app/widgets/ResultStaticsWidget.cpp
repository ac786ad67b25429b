/*
 * Shows an inspection result as a white rounded panel. ResultStateWidgetEx paints an SVG picture
 * chosen by state and a coloured caption over its bottom band, and ResultStaticsWidget places it
 * beside a title and two count labels. setResult passes the state on and rewrites both counts.
 * setTitle resets the panel to not running with zero counts. The reset button lies outside the
 * layout; resizeEvent keeps it in the top-right corner, and a click on it emits the panel's reset
 * signal directly.
 */
#include "widgets/ResultStaticsWidget.h"

#include "base/ZDI18nUtil.h"
#include "widgets/GuiHelpers.h"
#include "widgets/StyleConstants.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A count in its translated frame ("Total: %1"); a language file without the frame still shows
// the number.
QString countText(const QString &key, const QString &count)
{
    // "%1" in the translation is replaced by the count. Otherwise the count is appended after a
    // space, so a frame of "Total:" with 12 gives "Total: 12".
    const QString frame = translateText(key);
    return frame.contains(QLatin1String("%1")) ? frame.arg(count) : frame + QLatin1Char(' ') + count;
}
} // namespace

ResultStateWidgetEx::ResultStateWidgetEx(QWidget *parent)
    : QWidget(parent)
{
}

ResultStateWidgetEx::~ResultStateWidgetEx() = default;

QSize ResultStateWidgetEx::sizeHint() const
{
    return QSize(80, 30);
}

QSize ResultStateWidgetEx::minimumSizeHint() const
{
    return QSize(30, 10);
}

// Only -1 means not run and only 0 means NG. Any other value, such as 2, shows the OK picture.
QString ResultStateWidgetEx::backgroundImage(int state)
{
    if (state == -1)
        return QStringLiteral(":/res/images/run_bk_notrun.svg");
    return state == 0 ? QStringLiteral(":/res/images/run_bk_ng.svg") : QStringLiteral(":/res/images/run_bk_ok.svg");
}

void ResultStateWidgetEx::setState(int status)
{
    // An unchanged state skips the repaint.
    if (status == m_state)
        return;
    m_state = status;
    update();
}

void ResultStateWidgetEx::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    QRect caption = rect();
    // The caption band is the bottom 50 pixels. In the panel's 120-pixel-high picture, bottom() is
    // 119, so the band starts at 69.
    caption.setTop(caption.bottom() - 50);
    QString text;
    if (m_state == -1) {
        painter.setPen(Qt::white);
        text = translateText(QStringLiteral("#IDS_NotRunning"));
    } else if (m_state == 0) {
        painter.setPen(m_ngColor);
        text = m_ngText;
    } else {
        painter.setPen(m_okColor);
        text = m_okText;
    }
    QSvgRenderer renderer;
    // If the picture fails to load, nothing is drawn, not even the caption.
    if (!renderer.load(backgroundImage(m_state)))
        return;
    renderer.render(&painter, rect());
    QFont font = painter.font();
    font.setWeight(75);
    painter.setFont(font);
    painter.drawText(caption, Qt::AlignCenter, text);
}

ResultStaticsWidget::ResultStaticsWidget(QWidget *parent)
    : QWidget(parent)
    , m_state(new ResultStateWidgetEx(this))
    , m_title(new QLabel(QStringLiteral("-"), this))
    , m_total(new QLabel(countText(QStringLiteral("#IDS_Format_Total"), QStringLiteral("-")), this))
    , m_ng(new QLabel(countText(QStringLiteral("#IDS_Format_NG"), QStringLiteral("-")), this))
    , m_reset(new QToolButton(this))
{
    // The picture has a fixed 110 by 120 size, whatever sizeHint reports.
    m_state->setFixedSize(110, 120);
    m_title->setStyleSheet(QStringLiteral("font-size:24px; color:#1E1E1E; font-weight:bold;"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_state);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 20, 0, 20);
    layout->addLayout(column);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(m_title);
    column->addLayout(titleRow);
    auto *countRow = new QHBoxLayout;
    countRow->setContentsMargins(0, 0, 0, 0);
    countRow->addWidget(m_total);
    countRow->addWidget(m_ng);
    column->addLayout(countRow);

    // The button is not in the layout. resizeEvent places it, 12 pixels from the top and 12 from
    // the right edge (x is 364 for a 400-pixel-wide panel).
    m_reset->setFixedSize(24, 24);
    m_reset->setCursor(Qt::PointingHandCursor);
    const QString resetImage = QStringLiteral(":/res/images/run_reset.svg");
    setButtonImages(m_reset, IconStateButtonStyle, resetImage, resetImage, translateText(QStringLiteral("#IDS_Reset")));
    // The click is connected signal to signal, so the panel itself keeps no counts to reset.
    connect(m_reset, &QToolButton::clicked, this, &ResultStaticsWidget::reset);
}

ResultStaticsWidget::~ResultStaticsWidget()
{
    qDebug() << "ResultStaticsWidget::~ResultStaticsWidget";
}

void ResultStaticsWidget::setTitle(const QString &text)
{
    m_title->setText(text);
    // Passes counts 0 and 0, so a new title shows a total of 0 until the first setResult.
    setResult(-1, 0, 0);
}

void ResultStaticsWidget::setResult(int state, int okCount, int ngCount)
{
    m_state->setState(state);
    // Summed in 64 bits: two large counts must not wrap into a negative total.
    m_total->setText(countText(QStringLiteral("#IDS_Format_Total"), QString::number(qint64(okCount) + ngCount)));
    // The NG count is shown as given. Only the total is widened to 64 bits.
    m_ng->setText(countText(QStringLiteral("#IDS_Format_NG"), QString::number(ngCount)));
    update();
}

void ResultStaticsWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    // No pen is set, so the white rounded fill with an 8-pixel radius has no outline.
    painter.drawRoundedRect(rect(), 8, 8);
}

void ResultStaticsWidget::resizeEvent(QResizeEvent *event)
{
    m_reset->setGeometry(width() - 36, 12, 24, 24);
    QWidget::resizeEvent(event);
}
