#pragma once
// An edit frame's leave check that may ask the user (IPluginWidget::canLeave): the frame takes
// the keyboard focus first, so that an open editor commits what it holds; a second check while
// the first one's dialogs run is refused through `guard`, a member of `frame` that is true while
// no check runs and is set again only when the frame still exists.

#include <QPointer>
#include <QWidget>

#include <functional>

inline bool runLeaveCheck(QWidget *frame, bool *guard, const std::function<bool()> &check)
{
    frame->setFocus(Qt::OtherFocusReason);
    if (!*guard)
        return false;
    *guard = false;
    QPointer<QWidget> self(frame);
    const bool result = check();
    if (self)
        *guard = true;
    return result;
}
