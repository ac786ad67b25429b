#include "vision/ResTaskThread.h"

#include "vision/ZDVisionResource.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>

#include <memory>

namespace {

// Posts each task's reportDropped to the application object, in order; the task is deleted once
// it has reported (or with the event, when the application ends first).
void dropTasks(const QList<ResTaskBase *> &tasks)
{
    QCoreApplication *app = QCoreApplication::instance();
    for (ResTaskBase *task : tasks) {
        // Owned by the posted call: deleted after its report, or with the event when the
        // application ends before delivering it.
        std::shared_ptr<ResTaskBase> owned(task);
        if (!app) {
            owned->reportDropped();
            continue;
        }
        // Queued, never from inside the destruction: a receiver may open a box or delete what
        // is being destroyed.
        QMetaObject::invokeMethod(app, [owned] { owned->reportDropped(); }, Qt::QueuedConnection);
    }
}

} // namespace

ResTaskBase::ResTaskBase(QPointer<ZDVisionResource> resource, const QString &id)
    : m_id(id), m_resource(std::move(resource))
{
    if (m_id.isEmpty())
        m_id = QString::number(QDateTime::currentMSecsSinceEpoch());
}

ResTaskBase::~ResTaskBase() = default;

void ResTaskBase::reportDropped() {}

ResTaskThread::ResTaskThread(QObject *parent, int idleMs) : QThread(parent), m_idleMs(idleMs)
{
    qDebug() << "ResTaskThread::ResTaskThread()...";
}

ResTaskThread::~ResTaskThread()
{
    qDebug() << "ResTaskThread::~ResTaskThread()...";
    QList<ResTaskBase *> pending;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        pending.swap(m_tasks);
    }
    // An idle worker ends now instead of at the end of its idle time; a running task may look at
    // the interruption to end early (the pending ones are out of the queue by then).
    m_wake.notify_all();
    requestInterruption();
    // The running task's result is queued before it returns: the dropped ones report after it.
    joinRun();
    if (!pending.isEmpty())
        qDebug() << "ResTaskThread::~ResTaskThread..." << pending.size() << "tasks not run, reported as failed";
    dropTasks(pending);
}

void ResTaskThread::joinRun()
{
    wait();
    std::lock_guard<std::mutex> ordered(m_runLock);
}

void ResTaskThread::addTask(ResTaskBase *task)
{
    if (!task)
        return;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_tasks.append(task);
        // Held until the task is announced: the worker must not take (and delete) it meanwhile.
        ++m_announcing;
        if (!m_workerActive) {
            m_workerActive = true;
            m_running = true;
            start = true;
        }
    }
    // Outside the lock, so that a receiver may add a task of its own.
    emit task->taskAdded(task->id());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_announcing;
    }
    m_wake.notify_all();
    if (start) {
        // The previous run has given up its work under the lock but may not have returned yet;
        // start() on a thread still finishing would do nothing.
        joinRun();
        QThread::start(QThread::InheritPriority);
    }
}

ResTaskBase *ResTaskThread::takeTask(int waitMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto idleEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        if (!m_running)
            break;
        if (!m_tasks.isEmpty() && m_announcing == 0)
            return m_tasks.takeFirst();
        if (m_tasks.isEmpty() && std::chrono::steady_clock::now() >= idleEnd)
            break;
        if (m_tasks.isEmpty())
            m_wake.wait_until(lock, idleEnd);
        else
            m_wake.wait(lock); // a task being announced: woken when the announcement ends
    }
    // Given up under the lock: the next addTask sees it and starts a new run.
    m_workerActive = false;
    return nullptr;
}

void ResTaskThread::run()
{
    std::lock_guard<std::mutex> working(m_runLock);
    qDebug() << "ResTaskThread ID:" << QThread::currentThreadId();
    while (ResTaskBase *task = takeTask(m_idleMs)) {
        task->run();
        delete task;
    }
    qDebug() << "ResTaskThread Run End!";
}
