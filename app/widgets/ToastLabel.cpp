/*
 * Shows a short message as a frameless, always-on-top, translucent window of its own. showToast
 * builds one and restarts its timer with the requested duration. It sets the font and minimum size
 * before setText fixes the size, and popup then centres the toast over the parent and fades it in.
 * When the timer fires, updateRender fades it out, and closing deletes it.
 */
#include "widgets/ToastLabel.h"

#include <QDebug>
#include <QFontMetrics>
#include <QPainter>
#include <QPropertyAnimation>

ToastLabel::ToastLabel(QWidget *parent)
    : QLabel(parent)
{
    m_font = font();
    // As a top-level window, the toast can extend past the parent's edges and is positioned in
    // global coordinates.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_QuitOnClose);
    // With this, the close at the end of the fade-out also deletes the label.
    setAttribute(Qt::WA_DeleteOnClose);
    // The toast does not take focus from the window in use.
    setAttribute(Qt::WA_ShowWithoutActivating);
    connect(&m_timer, &QTimer::timeout, this, &ToastLabel::updateRender);
    // Default lifetime when the toast is built without showToast; the timer counts from
    // construction, so the fade-in falls inside it.
    m_timer.setInterval(3000);
    m_timer.start();
}

ToastLabel::~ToastLabel()
{
    m_timer.stop();
}

void ToastLabel::showToast(QWidget *parent, const QString &text, int msec, int pointSize, int minWidth,
                           int minHeight)
{
    if (!parent || text.isEmpty())
        return;
    auto *toast = new ToastLabel(parent);
    // Restarting replaces the constructor's 3000 ms; the count includes the 500 ms fade-in.
    toast->m_timer.stop();
    toast->m_timer.setInterval(msec);
    toast->m_timer.start();
    if (pointSize > 0)
        toast->m_font.setPointSize(pointSize);
    toast->setFont(toast->m_font);
    if (minWidth != -1)
        toast->m_minimumSize.setWidth(minWidth);
    if (minHeight != -1)
        toast->m_minimumSize.setHeight(minHeight);
    // setText must follow the font and minimum size, which it reads to fix the size, and must
    // precede popup, which centres the toast by that size.
    toast->setText(text);
    toast->popup(parent);
}

void ToastLabel::setText(const QString &text)
{
    const QFontMetrics metrics(m_font);
    // A text 100 px wide with a 17 px line gets a 140 x 47 box unless the minimum is larger.
    const int width = qMax(metrics.horizontalAdvance(text) + m_textMargin.width(), m_minimumSize.width());
    const int height = qMax(metrics.height() + m_textMargin.height(), m_minimumSize.height());
    setFixedSize(width, height);
    QLabel::setText(text);
}

void ToastLabel::popup(QWidget *parent)
{
    if (parent) {
        const QPoint origin = parent->mapToGlobal(QPoint(0, 0));
        // mapToGlobal gives the parent's top-left corner on screen, since the toast is a window of
        // its own.
        const QPoint topLeft(origin.x() + (parent->width() - width()) / 2,
                             origin.y() + (parent->height() - height()) / 2);
        qDebug() << "ToastLabel::popup..." << topLeft;
        move(topLeft);
    }
    raise();
    show();
    auto *fadeIn = new QPropertyAnimation(this, "windowOpacity", this);
    fadeIn->setDuration(500);
    fadeIn->setStartValue(0.0);
    fadeIn->setEndValue(1.0);
    // KeepWhenStopped leaves the animation as a child of the toast, so it is deleted with it.
    fadeIn->start(QAbstractAnimation::KeepWhenStopped);
}

void ToastLabel::updateRender()
{
    m_timer.stop();
    auto *fadeOut = new QPropertyAnimation(this, "windowOpacity", this);
    fadeOut->setDuration(1000);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    // Closing at the end of the fade deletes the toast through WA_DeleteOnClose.
    connect(fadeOut, &QPropertyAnimation::finished, this, &QWidget::close);
    fadeOut->start();
}

void ToastLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 175));
    painter.drawRoundedRect(rect(), 6, 6, Qt::AbsoluteSize);
    painter.setPen(QColor(255, 255, 255, 255));
    painter.setFont(m_font);
    painter.drawText(rect(), Qt::AlignHCenter | Qt::AlignVCenter, text());
}
