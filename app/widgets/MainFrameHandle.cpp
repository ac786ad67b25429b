/*
 * Forwards each call to the window in mainFrame; the waiting-overlay calls go through
 * dynamic_cast, so a null window or one without IMainFrameOverlay makes them do nothing.
 */
#include "widgets/MainFrameHandle.h"

#include "widgets/GuiHelpers.h"
#include "widgets/ToastLabel.h"

#include <QRect>
#include <QWidget>

QWidget *mainFrame = nullptr;

void showToast(const QString &text, int msec, int pointSize, int minWidth, int minHeight)
{
    if (::mainFrame)
        ToastLabel::showToast(::mainFrame, text, msec, pointSize, minWidth, minHeight);
}

void showWaitingDlg(const QString &text, const QString &cancelText, FunCancelClicked func, QObject *object)
{
    if (auto *frame = dynamic_cast<IMainFrameOverlay *>(::mainFrame))
        frame->showWaittingDlg(text, cancelText, func, object);
}

void closeWaitingDlg()
{
    if (auto *frame = dynamic_cast<IMainFrameOverlay *>(::mainFrame))
        frame->closeWaittingDlg();
}

bool sizeFitsArea(QSize size, QSize available)
{
    // A size of 0 or less leaves that side unchecked, and touching the edge fails: width 1920
    // against 1920 available does not fit.
    if (size.width() > 0 && size.width() >= available.width())
        return false;
    if (size.height() > 0 && size.height() >= available.height())
        return false;
    return true;
}

bool sizeFitsScreen(QSize size)
{
    return sizeFitsArea(size, currentScreenRect(true).size());
}

bool fitsScreen(int width, int height)
{
    return sizeFitsScreen(QSize(width, height));
}
