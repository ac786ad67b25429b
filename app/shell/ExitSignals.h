#pragma once
// Ends the Qt event loop on SIGTERM and SIGINT, so that the program's shutdown order runs as
// after a normal close. The signal handler only writes a byte to a pipe; the GUI thread reads
// it through a socket notifier and quits the application there. A signal asks no question (the
// session ending, or a kill, waits for no answer): the training wizard is saved as after any
// end of the loop (main.cpp), and unsaved edits of the current panel are not kept.

#include <QObject>

class QSocketNotifier;

class ExitSignals : public QObject
{
    Q_OBJECT
public:
    explicit ExitSignals(QObject *parent = nullptr);
    ~ExitSignals() override;

    // False when the pipe could not be made; the signals then keep their default action.
    bool isActive() const { return m_notifier != nullptr; }

signals:
    void exitRequested(int signalNumber);

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};
