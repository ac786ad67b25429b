#pragma once
// The discovery engine's worker: hands received datagrams back to the engine one by one, in
// arrival order, and gives the engine a heartbeat after 5 s without any datagram so that
// silent devices are still found offline. It sleeps on its queue while idle.

#include <QByteArray>
#include <QMetaType>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace zdkit {

// One received datagram on its way from the receive socket to the engine.
struct STRU_UDPDATA
{
    QByteArray data;
};

class BroadcastPparseRecvDataThread : public QThread
{
    Q_OBJECT
public:
    static constexpr int kHeartbeatMs = 5000;

    explicit BroadcastPparseRecvDataThread(QObject *parent = nullptr);
    ~BroadcastPparseRecvDataThread() override;

    void enqueue(QByteArray datagram);
    void clearQueue();
    // Ends the run loop; the thread still has to be waited for.
    void requestStop();

    bool isStopping() const { return m_stop.load(); }
    bool isReceivePaused() const { return m_receivePaused.load(); }
    void setReceivePaused(bool paused) { m_receivePaused.store(paused); }

signals:
    void signal_parseRecvData(const STRU_UDPDATA &datagram);
    void signal_deviceAlive();

protected:
    void run() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QByteArray> m_queue;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_receivePaused{false};
};

} // namespace zdkit

Q_DECLARE_METATYPE(zdkit::STRU_UDPDATA)
