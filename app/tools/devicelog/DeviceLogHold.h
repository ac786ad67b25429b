#pragma once
// While a device log dialog is open, the device list must not clear the registry of log
// connections (the dialog uses its objects). The dialogs count themselves here: the application
// property "LOG_CONN_NO_FRESH", which the device list reads, is true while the count is above 0,
// so one dialog going does not lift the hold of another. GUI thread.

void holdLogConnections();
void releaseLogConnections();
int heldLogConnections();

#include <functional>

class QThread;
class ZDDeviceLogConnect;

// Hands a connection object back to the application's main thread from the worker thread `from`
// that ran its receive or download: the worker (in its event loop again) disconnects every
// signal of the object and moves it; the GUI thread polls every 10 ms until it is back (bounded),
// calling `eachPoll` (when given) at every poll. True once it is back.
bool moveLogConnectionHome(ZDDeviceLogConnect *connection, QThread *from,
                           const std::function<void()> &eachPoll = std::function<void()>());

// Quits a worker thread and waits for it (bounded); deletes it once it has ended. A thread
// that does not end is left (and reported) rather than blocking the GUI thread for ever. True
// when it ended.
bool endLogWorker(QThread *thread);
