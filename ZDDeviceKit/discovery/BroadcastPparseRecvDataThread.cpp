/*
 * Runs a worker thread that takes UDP datagrams from other threads through a mutex-guarded queue
 * and emits each one, in arrival order, as signal_parseRecvData on this thread. When no datagram
 * has arrived for kHeartbeatMs, it emits signal_deviceAlive instead. The lock is released around
 * every emit, so producers can keep enqueuing while receivers run.
 */
#include "discovery/BroadcastPparseRecvDataThread.h"

#include <chrono>

namespace zdkit {

BroadcastPparseRecvDataThread::BroadcastPparseRecvDataThread(QObject *parent)
    : QThread(parent)
{
    // Also under the name the signal spells it with, inside the namespace.
    qRegisterMetaType<STRU_UDPDATA>();
    qRegisterMetaType<STRU_UDPDATA>("STRU_UDPDATA");
}

BroadcastPparseRecvDataThread::~BroadcastPparseRecvDataThread()
{
    requestStop();
    wait();
}

void BroadcastPparseRecvDataThread::enqueue(QByteArray datagram)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(std::move(datagram));
    }
    // The notify comes after the lock is released, so the woken thread does not block on it at
    // once.
    m_wake.notify_one();
}

void BroadcastPparseRecvDataThread::clearQueue()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
}

void BroadcastPparseRecvDataThread::requestStop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The flag is stored under the lock so run cannot test the predicate, miss the stop, and
        // then sleep through the notify.
        m_stop.store(true);
    }
    m_wake.notify_all();
}

void BroadcastPparseRecvDataThread::run()
{
    using Clock = std::chrono::steady_clock;
    const auto heartbeat = std::chrono::milliseconds(kHeartbeatMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    auto lastActivity = Clock::now();
    while (!m_stop.load()) {
        if (m_queue.empty()) {
            // This returns false only when the deadline passes with nothing queued. The deadline
            // counts from the last activity, so steady traffic holds the heartbeat back.
            const bool woken = m_wake.wait_until(lock, lastActivity + heartbeat,
                                                 [this] { return m_stop.load() || !m_queue.empty(); });
            if (woken)
                continue;
            lock.unlock();
            emit signal_deviceAlive();
            lock.lock();
            lastActivity = Clock::now();
            continue;
        }
        STRU_UDPDATA datagram{std::move(m_queue.front())};
        m_queue.pop_front();
        lock.unlock();
        emit signal_parseRecvData(datagram);
        lock.lock();
        lastActivity = Clock::now();
    }
}

} // namespace zdkit
