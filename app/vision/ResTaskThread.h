#pragma once
// Background work of one camera's resource object: long transfers (model and template uploads,
// template fetches) run as tasks, one at a time in the order added, on one worker thread that
// ends after an idle time and starts again with the next task.
//
// A task is made by its user without a parent, handed over with ZDVisionResource::addTask and
// owned by the thread from then on: it is run and deleted on the worker. Every task reports once:
// the one that runs by its own result signal, reaching the GUI thread queued; one still queued
// when the thread is destroyed through reportDropped, run in the application object's thread from
// its event loop after the destruction, and is deleted after that report. A waiting caller (an
// overlay closed on the result) is never left waiting.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class ZDVisionResource;

class ResTaskBase : public QObject
{
    Q_OBJECT
public:
    // An empty id becomes the milliseconds since the epoch at construction.
    ResTaskBase(QPointer<ZDVisionResource> resource, const QString &id);
    ~ResTaskBase() override;

    QString id() const { return m_id; }
    QPointer<ZDVisionResource> resource() const { return m_resource; }

    // The work, on the worker thread; its result is the task's own business.
    virtual bool run() = 0;
    // The task was dropped unrun: it reports failure by its own result signal. Called once, in
    // the application object's thread, from its event loop; the base reports nothing.
    virtual void reportDropped();

signals:
    void taskAdded(QString taskId);
    void taskRemoved(QString taskId);

protected:
    QString m_id;
    QPointer<ZDVisionResource> m_resource;
};

class ResTaskThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kDefaultIdleMs = 5000;

    // idleMs: how long the worker waits for the next task before it ends.
    explicit ResTaskThread(QObject *parent = nullptr, int idleMs = kDefaultIdleMs);
    // Takes the pending tasks out of the queue, wakes an idle worker, requests the interruption
    // of a running task and waits for it to end, then drops the pending tasks: each reports
    // (queued) and is deleted after.
    ~ResTaskThread() override;

    // Queues the task (null is ignored) and makes sure the worker runs it; any thread.
    void addTask(ResTaskBase *task);

protected:
    void run() override;

private:
    // Waits until the previous run has returned.
    void joinRun();
    // The next task, waiting up to waitMs for one; null when the worker is to end, in which case
    // the worker has given up under the lock, so a later addTask starts it anew.
    ResTaskBase *takeTask(int waitMs);

    // The standard primitives, so that the thread checker sees every ordering.
    QList<ResTaskBase *> m_tasks; // guarded by m_mutex
    std::condition_variable m_wake;
    std::mutex m_mutex;
    std::atomic<bool> m_running{false};
    bool m_workerActive = false; // guarded by m_mutex: a worker run has not yet given up
    int m_announcing = 0;        // guarded by m_mutex: tasks queued whose taskAdded is being emitted
    // Held by a run while it works; taken after wait(), so that what the run did is ordered
    // before what follows (QThread::wait is invisible to the thread checker).
    std::mutex m_runLock;
    const int m_idleMs;
};
