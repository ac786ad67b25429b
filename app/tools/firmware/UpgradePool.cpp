/*
 * Runs upgrade jobs on a separate QThreadPool of 16 threads, created on first use. startUpgradeJob
 * pushes each job under a mutex and then starts one runnable. That runnable pops the front job
 * under the same mutex and runs it after releasing the lock.
 */
#include "tools/firmware/UpgradePool.h"

#include <QThreadPool>

#include <deque>
#include <mutex>

namespace {

struct UpgradeJobQueue
{
    std::mutex lock;
    std::deque<std::function<void()>> jobs;
};

UpgradeJobQueue &upgradeJobQueue()
{
    static UpgradeJobQueue queue;
    return queue;
}

} // namespace

QThreadPool *firmwareUpgradePool()
{
    // The pool is allocated once and never deleted, so it stays valid until the program exits.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(kFirmwareUpgradeThreads);
        p->setObjectName(QStringLiteral("FirmwareUpgradePool"));
        return p;
    }();
    return pool;
}

void startUpgradeJob(std::function<void()> job)
{
    UpgradeJobQueue &queue = upgradeJobQueue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.jobs.push_back(std::move(job));
    }
    // One runnable per job, so each takes exactly one from the queue (first in, first out).
    firmwareUpgradePool()->start([] {
        UpgradeJobQueue &q = upgradeJobQueue();
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            next = std::move(q.jobs.front());
            q.jobs.pop_front();
        }
        // The job runs outside the lock, so a long transfer never holds up the next
        // startUpgradeJob call.
        next();
    });
}
