#pragma once
// Owns the TCP socket of one network connection in the worker thread and keeps what it
// receives until a reader in another thread takes it.

#include "ZDDeviceKitGlobal.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zdkit {

class ZDTcpSocket;

class ZDNetworkWorker : public QObject
{
    Q_OBJECT
public:
    // The receive buffer holds at most this much; beyond it the socket is not read, so TCP
    // flow control holds the device back and nothing is dropped.
    static constexpr int kReceiveBufferCap = 10 * 1024 * 1024;

    ZDNetworkWorker();
    ~ZDNetworkWorker() override;

    // Asked by a waiting read whether it should end early (set by the adaptor).
    void setReadInterruptCheck(std::function<bool()> check);
    // Wakes a waiting read so it looks at its interrupt check again.
    void wakeReader();
    bool isConnected() const { return m_connected.load(); }
    int bufferedBytes() const;
    // The socket, for the worker thread only (tests read its options).
    ZDTcpSocket *socket() const { return m_socket; }

    // Sends `data` from the calling thread: straight into the kernel's send buffer when nothing
    // sent earlier still waits, else (kernel buffer full, or a backlog) through the worker
    // thread behind what waits. True when every byte was sent or taken by the socket; false at
    // once when the link is down or broken, or `data` is empty.
    bool send(const QByteArray &data);

    // Runs `task` in the worker thread and waits until it has run. The hand-over goes through
    // our own lock, so the caller's data is visibly ordered with the worker's use of it.
    void runInWorkerThread(const std::function<void()> &task);

    // The connector's idle read: sleeps until the first bytes are buffered (at most reponse_time),
    // then gathers for at most gather_time more; ends early on an interrupt, or as soon as
    // `complete` holds for the buffered bytes (checked in the reading thread, at every arrival).
    QByteArray readIdle(uint reponse_time, uint gather_time, const std::function<bool(const QByteArray &)> &complete);

signals:
    void connectChanged(bool connected);

public slots:
    bool connect_to_tcp(QString ip, ushort port, bool isReconnectEnable);
    bool connect_to_tcp(QString ip, ushort port);
    bool disconnect_from_host();
    bool write(QByteArray data);
    QByteArray read_ex(uint reponse_time, uint interval, uint *error);
    QByteArray read_until(uint reponse_time, uint interval, QByteArray pat, uint *error);
    uint read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time);
    void OnBinaryMessageReceived(QByteArray data);
    // Deletes the socket in this thread (before the thread ends).
    void shutdown();

private slots:
    void pullFromSocket();
    void runTasks();

private:
    using Clock = std::chrono::steady_clock;
    void trackLinkState(QAbstractSocket::SocketState state);
    void noteSocketBacklog();
    void closeSendDescriptorLocked();
    // Releases the lock and watches briefly for a reception before a read goes to sleep.
    void watchForArrival(std::unique_lock<std::mutex> &lock, Clock::time_point deadline);
    // A read whose time is up judges what arrived in that time. Bytes the kernel held for the
    // socket by then have arrived, though this thread (not run yet on a loaded machine) has not
    // taken them in: the read waits for them, bounded, so its verdict does not depend on when
    // this thread gets the processor. Called with m_bufferLock held.
    void takeInArrived(std::unique_lock<std::mutex> &lock);
    QByteArray takeAllLocked();
    void afterTake(bool wasFull);
    bool interrupted() const { return m_interruptCheck && m_interruptCheck(); }

    ZDTcpSocket *m_socket = nullptr;
    std::atomic<bool> m_connected{false};
    mutable std::mutex m_bufferLock;
    std::condition_variable m_arrived;
    QByteArray m_buffer;
    std::atomic<bool> m_pullPending{false};
    std::atomic<quint64> m_arrivals{0}; // counts receptions, for a reader watching without the lock
    quint64 m_takenIn = 0;              // bytes ever put into m_buffer; guarded by m_bufferLock
    std::function<bool()> m_interruptCheck;

    // Writes from callers' threads go to their own duplicate of the socket's descriptor, never
    // through the QTcpSocket (which belongs to this thread). The duplicate exists only while the
    // socket is connected and is closed under the lock, so a writer never meets a closed or
    // reused descriptor. A direct write is allowed only while no bytes wait in the socket's own
    // buffer or on their way there, so the bytes stay in order.
    std::mutex m_sendLock;
    int m_sendFd = -1;          // guarded by m_sendLock
    qint64 m_handedOver = 0;    // bytes given to the worker thread and not yet written; m_sendLock
    qint64 m_socketBacklog = 0; // the socket's bytesToWrite(), as last seen; m_sendLock

    struct Task
    {
        std::function<void()> run;
        bool done = false;
    };
    std::mutex m_taskLock;
    std::condition_variable m_taskDone;
    QList<std::shared_ptr<Task>> m_tasks; // guarded by m_taskLock
};

} // namespace zdkit
