#pragma once
// Runs one function on a short-lived thread while the caller waits in a local event loop with the
// main window's waiting indication shown, so the screen stays alive. The command model stops its
// worker thread this way. waitWithWorker is called in the GUI thread; the function runs on the
// temporary thread and must only do what is safe there.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class ZDDeviceCommand;

using WaitFunction = void (*)(QPointer<ZDDeviceCommand> command, QVariant *userData);

class WaitWorker : public QObject
{
    Q_OBJECT
public:
    WaitWorker(WaitFunction function, QPointer<ZDDeviceCommand> command, QVariant userData);

signals:
    void waitFinished();

public slots:
    // Calls the function (when set) with a copy of the pointer and the user data, then reports.
    void doWait();

private:
    WaitFunction m_function;
    QPointer<ZDDeviceCommand> m_command;
    QVariant m_userData;
};

// 0 after the function has run; -1 at once, showing nothing, for a null function or a command
// object that is gone.
int waitWithWorker(const QString &text, WaitFunction function, QPointer<ZDDeviceCommand> command,
                   QVariant userData);

// The waiting indication lives in the main window, above this layer: the window hands its show
// and close functions down here at start-up. Without them nothing is shown. GUI thread.
void setWaitIndication(std::function<void(const QString &text)> show, std::function<void()> close);
