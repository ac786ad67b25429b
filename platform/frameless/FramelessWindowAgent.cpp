/*
 * Turns mouse events on a frameless top-level widget's QWindow into native resize, move and
 * maximise actions. setup adds FramelessWindowHint and filters the widget's events, so that when a
 * native window appears or is replaced (Show, WinIdChange) attachWindowHandle moves the second
 * filter onto it. Presses and double clicks on the QWindow go through hitTest, which checks the
 * edge bands first and then the title bar minus its system buttons and hit-test visible widgets.
 * Hovering runs the same test to set the resize cursor. Watched objects are held by QPointer, so a
 * deleted one reads as null.
 */
#include "FramelessWindowAgent.h"

#include <QAbstractButton>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

FramelessWindowAgent::FramelessWindowAgent(QObject *parent)
    : QObject(parent)
{
}

FramelessWindowAgent::~FramelessWindowAgent()
{
    // Each filter is removed only if its object still exists.
    if (m_handle)
        m_handle->removeEventFilter(this);
    if (m_window)
        m_window->removeEventFilter(this);
}

bool FramelessWindowAgent::setup(QWidget *window)
{
    if (!window || !window->isWindow())
        return false;
    if (m_window == window)
        return true;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    // Changing window flags hides a shown widget, so it is shown again when it was visible before.
    const bool wasVisible = window->isVisible();
    window->setWindowFlags(window->windowFlags() | Qt::FramelessWindowHint);
    if (wasVisible)
        window->show();
    window->installEventFilter(this);
    // The native window may not exist before the first show; the Show or WinIdChange event
    // attaches it then.
    attachWindowHandle();
    return true;
}

void FramelessWindowAgent::setTitleBar(QWidget *titleBar)
{
    m_titleBar = titleBar;
}

void FramelessWindowAgent::setSystemButton(SystemButtonType type, QAbstractButton *button)
{
    // A second button of the same type replaces the first.
    m_systemButtons.insert(type, button);
}

QAbstractButton *FramelessWindowAgent::systemButton(SystemButtonType type) const
{
    return m_systemButtons.value(type);
}

void FramelessWindowAgent::setHitTestVisible(QWidget *widget, bool visible)
{
    if (!widget)
        return;
    if (visible)
        m_hitTestVisible.insert(widget);
    else
        m_hitTestVisible.remove(widget);
}

bool FramelessWindowAgent::isHitTestVisible(const QWidget *widget) const
{
    return widget && m_hitTestVisible.contains(widget);
}

bool FramelessWindowAgent::isResizable() const
{
    if (!m_window)
        return false;
    // A window with equal minimum and maximum sizes cannot be resized, and neither can a maximised
    // or full-screen one.
    if (m_window->minimumSize() == m_window->maximumSize())
        return false;
    return !(m_window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

bool FramelessWindowAgent::isInsideClickableChild(const QPoint &pos) const
{
    // Walks from the widget under pos up through its parents, stopping at the title bar or the
    // window; a registered widget or system button on the way makes the point clickable. Callers
    // have already checked that m_window is set.
    QWidget *child = m_window->childAt(pos);
    for (QWidget *w = child; w; w = w->parentWidget()) {
        if (isHitTestVisible(w))
            return true;
        for (const auto &button : m_systemButtons) {
            if (button == w)
                return true;
        }
        if (w == m_titleBar || w == m_window)
            break;
    }
    // The title bar itself may be registered: then none of it is a caption.
    return isHitTestVisible(m_titleBar);
}

FramelessWindowAgent::Hit FramelessWindowAgent::hitTest(const QPoint &pos) const
{
    Hit hit;
    if (!m_window || !m_window->rect().contains(pos))
        return hit;
    if (isResizable()) {
        // A direction whose size is fixed has no resize edges.
        const bool widthFixed = m_window->minimumWidth() == m_window->maximumWidth();
        const bool heightFixed = m_window->minimumHeight() == m_window->maximumHeight();
        const QRect r = m_window->rect();
        // With ResizeBorder 6 and a window 800 wide (rect right 799), x 0 to 5 hits the left edge
        // and x 794 to 799 hits the right one.
        if (!widthFixed && pos.x() < r.left() + ResizeBorder)
            hit.edges |= Qt::LeftEdge;
        if (!widthFixed && pos.x() > r.right() - ResizeBorder)
            hit.edges |= Qt::RightEdge;
        if (!heightFixed && pos.y() < r.top() + ResizeBorder)
            hit.edges |= Qt::TopEdge;
        if (!heightFixed && pos.y() > r.bottom() - ResizeBorder)
            hit.edges |= Qt::BottomEdge;
        // Edges win over the caption, so a title bar along the top still resizes in its top band.
        if (hit.edges)
            return hit;
    }
    // A hidden title bar, or one placed in another window, never gives a caption.
    if (!m_titleBar || !m_titleBar->isVisible() || m_titleBar->window() != m_window)
        return hit;
    const QRect titleRect(m_titleBar->mapTo(m_window, QPoint(0, 0)), m_titleBar->size());
    if (titleRect.contains(pos) && !isInsideClickableChild(pos))
        hit.caption = true;
    return hit;
}

void FramelessWindowAgent::attachWindowHandle()
{
    if (!m_window)
        return;
    QWindow *handle = m_window->windowHandle();
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

void FramelessWindowAgent::updateCursor(const QPoint &pos)
{
    const Qt::Edges edges = hitTest(pos).edges;
    Qt::CursorShape shape = Qt::ArrowCursor;
    // Two edges meeting at a corner give a diagonal cursor; a single edge gives a horizontal or
    // vertical one.
    if (edges == (Qt::LeftEdge | Qt::TopEdge) || edges == (Qt::RightEdge | Qt::BottomEdge))
        shape = Qt::SizeFDiagCursor;
    else if (edges == (Qt::RightEdge | Qt::TopEdge) || edges == (Qt::LeftEdge | Qt::BottomEdge))
        shape = Qt::SizeBDiagCursor;
    else if (edges & (Qt::LeftEdge | Qt::RightEdge))
        shape = Qt::SizeHorCursor;
    else if (edges & (Qt::TopEdge | Qt::BottomEdge))
        shape = Qt::SizeVerCursor;

    // Only the edge band gets our cursor; elsewhere the widgets keep their own.
    if (edges) {
        m_handle->setCursor(shape);
        // The flag lets leaving the band, or the window, unset the cursor once without touching
        // one set elsewhere.
        m_cursorOverridden = true;
    } else if (m_cursorOverridden) {
        m_handle->unsetCursor();
        m_cursorOverridden = false;
    }
}

void FramelessWindowAgent::toggleMaximized()
{
    if (m_window->isMaximized())
        m_window->showNormal();
    else
        m_window->showMaximized();
}

bool FramelessWindowAgent::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // The handle is only re-attached here; the event still goes on to the widget.
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            attachWindowHandle();
        return QObject::eventFilter(watched, event);
    }
    if (watched != m_handle || !m_window)
        return QObject::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const Hit hit = hitTest(mouse->pos());
        // If the platform cannot start the resize or move, the false result lets the press reach
        // the widgets.
        if (hit.edges)
            return m_handle->startSystemResize(hit.edges);
        if (hit.caption)
            return m_handle->startSystemMove();
        break;
    }
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && hitTest(mouse->pos()).caption) {
            toggleMaximized();
            return true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Only hovering updates the cursor, so the shape stays fixed during a drag.
        if (mouse->buttons() == Qt::NoButton)
            updateCursor(mouse->pos());
        break;
    }
    // The cursor set for an edge is cleared when the pointer leaves the window.
    case QEvent::Leave:
        if (m_cursorOverridden) {
            m_handle->unsetCursor();
            m_cursorOverridden = false;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
