/*
 * Keeps a count of open log dialogs and publishes it as an application property. Also gives the
 * GUI thread bounded ways to take a connection object back from a worker thread and to end that
 * thread. The caller pairs holdLogConnections with releaseLogConnections, and the property follows
 * the count after each call. moveLogConnectionHome is called before endLogWorker, because the
 * object can only be moved by code queued to the worker's event loop, which quitting the thread
 * ends.
 */
#include "tools/devicelog/DeviceLogHold.h"

#include "tools/devicelog/ZDDeviceLogConnect.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <memory>

namespace {
int g_openLogDialogs = 0;
// The worker hands the object back within one read (30 ms) of the stop; this bounds the GUI
// thread's poll should it not.
constexpr int kHandBackLimitMs = 5000;

void publishHold()
{
    if (qApp)
        qApp->setProperty("LOG_CONN_NO_FRESH", QVariant(g_openLogDialogs > 0));
}
} // namespace

void holdLogConnections()
{
    ++g_openLogDialogs;
    publishHold();
}

void releaseLogConnections()
{
    // Guarded so an unpaired release cannot push the count below 0. A negative count would make a
    // later hold leave the property false.
    if (g_openLogDialogs > 0)
        --g_openLogDialogs;
    publishHold();
}

int heldLogConnections()
{
    return g_openLogDialogs;
}

bool moveLogConnectionHome(ZDDeviceLogConnect *connection, QThread *from, const std::function<void()> &eachPoll)
{
    if (!connection || QThread::currentThread() == from)
        return true;
    // Shared between the queued lambda and this poll. The flag outlives this function when the
    // wait gives up and the lambda runs later.
    auto back = std::make_shared<std::atomic<bool>>(false);
    QThread *main = qApp->thread();
    // Queued to the connection, so it runs in the thread the object currently lives in, which is
    // the only thread that may move it.
    QMetaObject::invokeMethod(connection, [connection, main, back] {
        connection->disconnect();
        connection->moveToThread(main);
        back->store(true);
    }, Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    while (!back->load() && waited.elapsed() < kHandBackLimitMs) {
        if (eachPoll)
            eachPoll();
        QThread::msleep(10);
    }
    if (!back->load())
        qWarning() << "device log: a worker thread did not hand the connection object back";
    return back->load();
}

bool endLogWorker(QThread *thread)
{
    if (!thread)
        return true;
    thread->quit();
    if (!thread->wait(kHandBackLimitMs)) {
        qWarning() << "device log: a worker thread did not end; it is left running";
        return false;
    }
    delete thread; // ended: nothing of it runs any more
    return true;
}
