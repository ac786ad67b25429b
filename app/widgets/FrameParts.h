#pragma once
// Pieces shared by the frameless window bases: finding the title-bar parts by their object
// names and giving the title-bar buttons their look.

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QVariant>
#include <QWidget>

struct TitleBarParts
{
    QPointer<QWidget> titleBar;
    QPointer<QLabel> iconLabel;
    QPointer<QLabel> titleLabel;
    QPointer<QAbstractButton> minButton;
    QPointer<QAbstractButton> maxButton;
    QPointer<QAbstractButton> closeButton;

    // Looks the parts up below `titleBar` ("labIcon", "labTitle", "btnMenu_Min", ...).
    static TitleBarParts find(QWidget *titleBar);
};

// Styles the minimise and close buttons and gives each its tool tip.
void styleMinimizeButton(QAbstractButton *button);
void styleCloseButton(QAbstractButton *button);
// The maximise button shows "restore" while the window is maximised.
void styleMaximizeButton(QAbstractButton *button, bool maximized);

// Sets "title" = "icon"/"text" on the labels, which the style sheet selects.
void markTitleLabels(const TitleBarParts &parts);

class QEvent;

// The window-level event handling both frameless bases share: re-applies the mask after a
// screen change, follows the maximised state into `maximized` and the maximise button, and
// traces icon changes under `traceName`.
void handleFrameEvent(QWidget *window, QEvent *event, bool &maximized, QAbstractButton *maxButton,
                      const char *traceName);
