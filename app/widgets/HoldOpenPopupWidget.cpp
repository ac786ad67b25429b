/*
 * Refuses a close while a visible modal window other than one enclosing the popup runs: closeEvent
 * ignores the event, hides the popup and filters that modal's events; when the modal hides, the
 * filter drops its watch and, one event-loop turn later, shows and activates the popup again.
 */
#include "widgets/HoldOpenPopupWidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>

HoldOpenPopupWidget::HoldOpenPopupWidget(QWidget *parent)
    : NPopupWidget(parent)
{
}

HoldOpenPopupWidget::~HoldOpenPopupWidget()
{
    if (m_modal)
        m_modal->removeEventFilter(this);
}

QWidget *HoldOpenPopupWidget::runningModal() const
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == this || !window->isModal() || !window->isVisible())
            continue;
        // A dialog the popup's owner sits in was there before the popup: it does not hold it open.
        bool holdsPopup = false;
        for (QWidget *p = parentWidget(); p && !holdsPopup; p = p->parentWidget())
            holdsPopup = p == window;
        if (!holdsPopup)
            return window;
    }
    return nullptr;
}

void HoldOpenPopupWidget::closeEvent(QCloseEvent *event)
{
    QWidget *modal = runningModal();
    if (!modal) {
        NPopupWidget::closeEvent(event);
        return;
    }
    event->ignore();
    // Only one modal is watched; switching removes the filter from the old one so its later hide
    // cannot reopen the popup.
    if (modal != m_modal) {
        if (m_modal)
            m_modal->removeEventFilter(this);
        m_modal = modal;
        modal->installEventFilter(this);
    }
    hide();
}

bool HoldOpenPopupWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_modal && event->type() == QEvent::Hide) {
        m_modal->removeEventFilter(this);
        m_modal = nullptr;
        QTimer::singleShot(0, this, [this] {
            // Skipped if a new modal was taken in meanwhile or the popup is already visible.
            if (m_modal || isVisible())
                return;
            show();
            activateWindow();
        });
    }
    return NPopupWidget::eventFilter(watched, event);
}
