#pragma once
// The program's main window, published by its constructor and cleared by its destructor.
// Dialogs created without a parent take it as their parent; while it is null they stay
// top-level windows.
//
// The main window's toast, waiting overlay and screen-fit functions live here too, so that the
// subsystems below the shell (device list, device model) can raise them without including the
// shell: the window implements IMainFrameOverlay, and the functions find it through mainFrame.
// All of them run on the GUI thread.

#include <QSize>
#include <QString>
#include <functional>

class QObject;
class QWidget;

extern QWidget *mainFrame;

// Called when the user cancels the waiting overlay.
using FunCancelClicked = std::function<void(QString id, QObject *object)>;

// The waiting overlay a main window offers; MainFrame implements it.
class IMainFrameOverlay
{
public:
    virtual ~IMainFrameOverlay() = default;
    virtual void showWaittingDlg(QString text = QString(), QString cancelText = QString(),
                                 FunCancelClicked func = nullptr, QObject *object = nullptr) = 0;
    virtual void closeWaittingDlg() = 0;
};

// The first three do nothing while there is no main window.
void showToast(const QString &text, int msec = 3000, int pointSize = 12, int minWidth = -1, int minHeight = -1);
void showWaitingDlg(const QString &text, const QString &cancelText = QString(), FunCancelClicked func = nullptr,
                    QObject *object = nullptr);
void closeWaitingDlg();
bool sizeFitsScreen(QSize size);
bool fitsScreen(int width, int height);
// The same tests against a given available screen size (fitSizeToScreen and fitSizeToArea are
// in widgets/GuiHelpers.h).
bool sizeFitsArea(QSize size, QSize available);
