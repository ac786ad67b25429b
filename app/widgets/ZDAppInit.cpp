/*
 * Gives the program one input filter, created on first use and never deleted, which start()
 * installs on the application object. It swallows Escape key presses sent to dialogs. It also
 * drags a widget whose property canMove is true: a left press inside the title hot zone records an
 * offset, later mouse moves move the widget and are consumed, and any release ends the drag.
 */
#include "widgets/ZDAppInit.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QVariant>
#include <QWidget>

ZDAppInit *ZDAppInit::instance()
{
    static QMutex mutex;
    static ZDAppInit *appInit = nullptr;
    QMutexLocker locker(&mutex);
    if (!appInit)
        appInit = new ZDAppInit;
    return appInit;
}

void ZDAppInit::start()
{
    // Without an application object nothing is installed, so start must run after one exists.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

QRect ZDAppInit::titleHotZone(const QWidget *window)
{
    if (!window)
        return QRect();
    const auto *title = window->findChild<QWidget *>(QStringLiteral("widgetTitle"));
    if (!title)
        return QRect();
    const QRect global(title->mapToGlobal(QPoint(0, 0)), title->size());
    // Leave the top and side borders to the window's resize handling.
    return global.adjusted(4, 4, -4, 0);
}

bool ZDAppInit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && watched->inherits("QDialog")
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
        return true;

    // Only mouse events move a window: other events skip the property lookup, which this
    // filter would otherwise make for every event of every object.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease && type != QEvent::MouseMove)
        return QObject::eventFilter(watched, event);
    if (!watched->isWidgetType() || !watched->property("canMove").toBool())
        return QObject::eventFilter(watched, event);

    auto *window = static_cast<QWidget *>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && titleHotZone(window).contains(mouse->globalPos())) {
            m_dragging = true;
            // A press at (500,120) with the widget at (400,100) stores (100,20); a move to
            // (600,300) then places the widget at (500,280).
            m_pressOffset = mouse->globalPos() - window->pos();
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    case QEvent::MouseMove:
        if (m_dragging) {
            window->move(static_cast<QMouseEvent *>(event)->globalPos() - m_pressOffset);
            return true;
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
