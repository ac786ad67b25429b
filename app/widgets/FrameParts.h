#pragma once
// Pieces shared by the frameless window bases: building the title bar and the body below it,
// finding the title-bar parts by their object names, giving the buttons their look and the
// title-bar behaviour of the dialog and main window bases.

#include <QAbstractButton>
#include <QLabel>
#include <QMargins>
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

class FramelessWindowAgent;
class QGridLayout;
class QPixmap;
class QPushButton;
class QVBoxLayout;

// The title bar of the dialog and main window bases: its parts, whether the window is
// maximised, and the behaviour both give them.
class FrameTitle
{
public:
    TitleBarParts parts;
    bool maximized = false;

    // Styles the three buttons (the maximise button as for `maximizedLook`) and connects each to
    // the window's onBtnMenu_Min_Clicked, onBtnMenu_Max_Clicked and onBtnMenu_Close_Clicked.
    template <typename Window>
    void connectButtons(Window *window, bool maximizedLook) const
    {
        if (parts.minButton) {
            styleMinimizeButton(parts.minButton);
            QObject::connect(parts.minButton, &QAbstractButton::clicked, window, &Window::onBtnMenu_Min_Clicked);
        }
        if (parts.maxButton) {
            styleMaximizeButton(parts.maxButton, maximizedLook);
            QObject::connect(parts.maxButton, &QAbstractButton::clicked, window, &Window::onBtnMenu_Max_Clicked);
        }
        if (parts.closeButton) {
            styleCloseButton(parts.closeButton);
            QObject::connect(parts.closeButton, &QAbstractButton::clicked, window, &Window::onBtnMenu_Close_Clicked);
        }
    }

    // Makes `window` frameless through `agent` with this title bar and its three buttons; the
    // title bar's children that carry a "HitTest" property stay clickable.
    void attachTo(FramelessWindowAgent *agent, QWidget *window) const;

    // Shows `text` in the title label and as the window title.
    void setText(QWidget *window, const QString &text) const;
    // Shows `pixmap` as the title icon, hiding the icon for a null pixmap.
    void setIcon(const QPixmap &pixmap) const;
    // Restores a maximised window and maximises any other.
    void toggleMaximized(QWidget *window) const;
    void updateMaximizeButton() const { styleMaximizeButton(parts.maxButton, maximized); }
    void handleEvent(QWidget *window, QEvent *event, const char *traceName)
    {
        handleFrameEvent(window, event, maximized, parts.maxButton, traceName);
    }
};

// How a window that builds its own title bar spaces it out.
struct TitleBarMetrics
{
    int spacing;       // between icon, title, spacer and button area
    int sideMargin;    // left and right
    int iconSize;      // the square icon label
    int spacerWidth;   // the stretch between title and buttons
    int buttonSpacing; // between the buttons
};

// A built title bar: "widgetTitle" with the hidden icon "labIcon", the title "labTitle" and the
// button area "widgetMenu", whose grid the caller fills.
struct BuiltTitleBar
{
    QWidget *title = nullptr;
    QLabel *iconLabel = nullptr;
    QLabel *titleLabel = nullptr;
    QWidget *menu = nullptr;
    QGridLayout *buttons = nullptr;
};

// Builds a 40 pixels high title bar under `parent` (may be null); `filter` watches its events.
BuiltTitleBar buildTitleBar(QWidget *parent, QObject *filter, const TitleBarMetrics &metrics);
// A square title-bar button named `name`, `size` pixels wide, that takes no focus.
QPushButton *createTitleButton(const QString &name, QWidget *parent, int size);

// A vertical layout on `owner` with no spacing.
QVBoxLayout *createColumn(QWidget *owner, const QMargins &margins = QMargins());

// The body of a frame below its title bar: a widget named `objectName` whose column holds a new
// content widget, inset by `inset` pixels at the sides and the bottom.
struct FrameBody
{
    QWidget *widget = nullptr;
    QVBoxLayout *column = nullptr;
    QWidget *content = nullptr;
};
FrameBody createFrameBody(QWidget *window, const QString &objectName, int inset);
