/*
 * Lays out the title bar of a device group and keeps its texts. The name label shows the title
 * elided to 210 pixels, while its tool tip holds the full text that titleText reads back. The
 * count label shows the number in brackets, and setCount writes it only when the number changes.
 * setExpanded swaps the arrow picture, and the paint pass adds a thin line along the bottom edge.
 */
#include "devicelist/NDeviceGroupTitle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVariant>

NDeviceGroupTitle::NDeviceGroupTitle(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(40);
    setStyleSheet(QStringLiteral("background-color:transparent;color:#595959;font-size:14px;"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 1, 3, 1);
    layout->setSpacing(6);
    m_arrowLabel = new QLabel(this);
    m_arrowLabel->setPixmap(QPixmap(QStringLiteral(":/res/icon/arrow_up_normal.png")));
    m_nameLabel = new QLabel(this);
    m_nameLabel->setWordWrap(false);
    m_nameLabel->setStyleSheet(QStringLiteral(
        "QLabel{font-size:14px;font-weight:bold;}QToolTip{border:1px solid #dbdbdb; padding:1px; "
        "color:#000000; background:#F0F0F0; font-size:14px;}"));
    m_countLabel = new QLabel(this);
    m_countLabel->setStyleSheet(QStringLiteral("font-size:14px;font-weight:bold;"));
    layout->addWidget(m_arrowLabel);
    layout->addWidget(m_nameLabel);
    layout->addWidget(m_countLabel);
    layout->addStretch(1);
    setTitle(title);
    // m_count starts at -1, so this first call does write "(0)"; with a start of 0 the count label
    // would stay empty until the count first changed.
    setCount(0);
}

void NDeviceGroupTitle::setTitle(const QString &text)
{
    m_nameLabel->setText(m_nameLabel->fontMetrics().elidedText(text, Qt::ElideRight, 210));
    m_nameLabel->setProperty("text", text);
    m_nameLabel->setToolTip(text);
}

QString NDeviceGroupTitle::titleText() const
{
    // The label text may be cut with an ellipsis, but the tool tip set by setTitle keeps the whole
    // title, so the full name comes back here.
    return m_nameLabel->toolTip();
}

void NDeviceGroupTitle::setCount(int n)
{
    if (n == m_count)
        return;
    m_count = n;
    m_countLabel->setText(QStringLiteral("(%1)").arg(n));
}

QString NDeviceGroupTitle::countText() const
{
    return m_countLabel->text();
}

void NDeviceGroupTitle::setExpanded(bool expanded)
{
    m_expanded = expanded;
    // Expanded shows the down arrow and folded shows the up arrow; the constructor's up arrow
    // matches the folded start of m_expanded.
    m_arrowLabel->setPixmap(QPixmap(expanded ? QStringLiteral(":/res/icon/arrow_down_normal.png")
                                             : QStringLiteral(":/res/icon/arrow_up_normal.png")));
}

void NDeviceGroupTitle::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(QPen(QColor(12, 52, 132), 0.3, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.drawLine(QPointF(0, height()), QPointF(width(), height()));
}

void NDeviceGroupTitle::contextMenuEvent(QContextMenuEvent *event)
{
    // The event stays accepted and is not passed to the base, so it does not travel on to the
    // parent widgets and no menu opens over a title.
    Q_UNUSED(event)
}
