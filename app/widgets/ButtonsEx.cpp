/*
 * Implements the state-icon buttons and the icon-plus-arrow tool button. PushButtonEx and
 * ToolButtonEx only change key handling here; their icon swapping lives in the StateIconButton
 * template. ToolButtonIconAndArrow keeps a hover flag set by enter, leave, focus and toggle
 * events. Its paintEvent picks images by enabled, then checked, then hover, and records the
 * arrow's hit strip, which onClicked reads to choose the signal a click emits.
 */
#include "widgets/ButtonsEx.h"

#include <QCursor>
#include <QKeyEvent>
#include <QPainter>

bool isCursorOver(const QWidget *widget)
{
    // Maps the global pointer position into widget coordinates, so the answer is right even when
    // no enter or leave event has arrived.
    return widget->rect().contains(widget->mapFromGlobal(QCursor::pos()));
}

PushButtonEx::PushButtonEx(QWidget *parent)
    : StateIconButton(parent)
{
}

PushButtonEx::~PushButtonEx() = default;

void PushButtonEx::keyPressEvent(QKeyEvent *event)
{
    // Space is swallowed; every other key goes to the parent.
    if (event->key() == Qt::Key_Space)
        return;
    event->ignore();
}

ToolButtonEx::ToolButtonEx(QWidget *parent)
    : StateIconButton(parent)
{
}

ToolButtonEx::~ToolButtonEx() = default;

void ToolButtonEx::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space)
        return;
    event->ignore();
    QAbstractButton::keyPressEvent(event);
}

ToolButtonIconAndArrow::ToolButtonIconAndArrow(QWidget *parent)
    : QToolButton(parent)
{
    // A toggle can happen without an enter or leave event, so the hover flag is re-read from the
    // pointer's real position.
    connect(this, &QAbstractButton::toggled, this, [this](bool) { m_hovered = isCursorOver(this); });
    connect(this, &QAbstractButton::clicked, this, &ToolButtonIconAndArrow::onClicked);
}

ToolButtonIconAndArrow::~ToolButtonIconAndArrow() = default;

void ToolButtonIconAndArrow::setIconImages(const QString &normal, const QString &hover, const QString &checked,
                                           const QString &disabled)
{
    m_normalIcon.load(normal);
    m_hoverIcon.load(hover);
    m_checkedIcon.load(checked);
    m_disabledIcon.load(disabled);
    m_currentIcon = &m_normalIcon;
}

void ToolButtonIconAndArrow::setArrowImages(const QString &normal, const QString &active)
{
    m_arrowNormal.load(normal);
    m_arrowActive.load(active);
}

void ToolButtonIconAndArrow::setArrowVisible(bool visible)
{
    m_arrowVisible = visible;
    // A visible arrow makes the button uncheckable and unchecked. Hiding it makes the button
    // checkable and checked, so paintEvent then draws the checked icon.
    setCheckable(!visible);
    setChecked(!visible);
    update();
}

void ToolButtonIconAndArrow::onClicked()
{
    // The hit strip is only filled in by a paint with a visible arrow, so until then every click
    // emits clickedButton.
    if (!m_arrowHitRect.isEmpty() && m_arrowVisible && m_arrowHitRect.contains(mapFromGlobal(QCursor::pos())))
        emit triggeredArrow();
    else
        emit clickedButton(false);
}

void ToolButtonIconAndArrow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space)
        return;
    event->ignore();
    QAbstractButton::keyPressEvent(event);
}

void ToolButtonIconAndArrow::focusInEvent(QFocusEvent *event)
{
    // Keyboard focus counts as hover, so a focused button shows the hover image.
    m_hovered = true;
    QToolButton::focusInEvent(event);
}

void ToolButtonIconAndArrow::focusOutEvent(QFocusEvent *event)
{
    m_hovered = false;
    QToolButton::focusOutEvent(event);
}

void ToolButtonIconAndArrow::enterEvent(QEvent *event)
{
    m_hovered = true;
    QToolButton::enterEvent(event);
}

void ToolButtonIconAndArrow::leaveEvent(QEvent *event)
{
    m_hovered = false;
    QToolButton::leaveEvent(event);
}

void ToolButtonIconAndArrow::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);

    if (!isEnabled()) {
        m_currentIcon = &m_disabledIcon;
        m_currentArrow = &m_arrowNormal;
    } else if (isChecked()) {
        m_currentIcon = &m_checkedIcon;
        m_currentArrow = &m_arrowActive;
    } else if (m_hovered) {
        m_currentIcon = &m_hoverIcon;
        m_currentArrow = &m_arrowActive;
    } else {
        m_currentIcon = &m_normalIcon;
        m_currentArrow = &m_arrowNormal;
    }

    if (!m_currentIcon->isNull()) {
        // The icon height shrinks to the widget's height and never grows back. For example, a
        // 24-pixel-tall button draws the icon 24 high at top 0, and its width stays 32.
        if (height() < m_iconHeight)
            m_iconHeight = height();
        const int top = (height() - m_iconHeight) / 2;
        painter.drawImage(QRect(QPoint(20, top), QPoint(20 + m_iconWidth, top + m_iconHeight)), *m_currentIcon);
    }

    if (isEnabled() && m_arrowVisible && !m_currentArrow->isNull()) {
        const QRect r = rect();
        const int w = m_currentArrow->width();
        const int h = m_currentArrow->height();
        // The arrow sits 10 pixels in from the right edge. For example, width 100 (right() 99)
        // with an 8-wide arrow gives left 81.
        const int left = r.right() - w - 10;
        const int top = (r.height() - h) / 2;
        m_arrowRect = QRect(QPoint(left, top), QPoint(left + w, top + h));
        m_arrowHitRect = QRect(QPoint(left, r.top()), QPoint(left + w, r.bottom()));
        painter.drawImage(m_arrowRect, *m_currentArrow);
    }
}
