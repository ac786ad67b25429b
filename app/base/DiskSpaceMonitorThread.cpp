/*
 * Runs the housekeeping loop on a thread of its own. run() first compacts the index, then repeats
 * DiskHousekeeper::runCycle, posts the no-space result to the application property and waits on
 * the condition variable. stop() clears m_running under m_mutex and wakes that wait, so both the
 * loop and the housekeeper's keepRunning check see it.
 */
#include "base/DiskSpaceMonitorThread.h"

#include "base/SqliteDbManager.h"

#include <QCoreApplication>
#include <QVariant>

#include <chrono>

DiskSpaceMonitorThread::DiskSpaceMonitorThread(QObject *parent)
    : QThread(parent)
{
    // The property starts false, so readers see room to save before the first cycle reports.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kNoSpaceProperty, false);
    SqliteDbManager::instance()->open();
}

DiskSpaceMonitorThread::~DiskSpaceMonitorThread()
{
    SqliteDbManager::release();
}

void DiskSpaceMonitorThread::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
    }
    m_stopped.notify_all();
}

bool DiskSpaceMonitorThread::isRunningFlagSet() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

bool DiskSpaceMonitorThread::sleepWhileRunning(int ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate covers spurious wakeups and a stop() that came before the wait began; the flag
    // returned is read under the same lock.
    m_stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_running; });
    return m_running;
}

void DiskSpaceMonitorThread::publishNoSpace(bool noSpace)
{
    // Application properties belong to the GUI thread.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, [app, noSpace] { app->setProperty(kNoSpaceProperty, noSpace); },
                              Qt::QueuedConnection);
}

void DiskSpaceMonitorThread::run()
{
    // This thread's index connection goes before run() returns, while the process is alive.
    struct ConnectionRelease
    {
        ~ConnectionRelease() { SqliteDbManager::releaseThreadConnection(); }
    } connectionRelease;
    SqliteDbManager *index = SqliteDbManager::instance();
    // Compacting a large index takes a while; here it never holds up the window.
    if (isRunningFlagSet())
        index->vacuum();

    // The same flag is handed in as keepRunning, so stop() also ends the space guard between its
    // rounds.
    DiskHousekeeper housekeeper(index, m_probe, [this] { return isRunningFlagSet(); });
    while (isRunningFlagSet()) {
        const bool noSpace = housekeeper.runCycle();
        publishNoSpace(noSpace);
        // With no room the next check comes after 2 s instead of 60 s.
        if (!sleepWhileRunning(noSpace ? kShortPauseMs : kLongPauseMs))
            return;
    }
}
