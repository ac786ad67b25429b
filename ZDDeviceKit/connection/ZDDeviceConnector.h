#pragma once
// The kit's connection to one device over one transport: a thread whose loop writes queued
// requests, collects their replies, passes on what the device sends unasked, keeps the link
// alive and probes idle network links.

#include "IDataStreamReadWrite.h"
#include "ZDUpStreamDispatcher.h"

#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

struct strucSerialSetting;
struct strucPortInfo;

namespace zdkit {

struct ZDSendRequest;

class ZDDeviceConnector : public QThread
{
    Q_OBJECT
public:
    explicit ZDDeviceConnector(QObject *parent = nullptr);
    ~ZDDeviceConnector() override;

    bool connectToDevice(const QString &ip, ushort port, bool isReconnectEnable);
    // A COM port, or a USB device / the port library's TCP client (the kit passes mode 3),
    // through the port-library transport; false without the port library or when the
    // connector already drives a transport of another kind.
    bool openDevice(const strucSerialSetting *settings, int *err);
    bool openDevice(const strucPortInfo *port, int mode, int *err);
    bool openOffLineDevice(const QString &deviceName, const QString &configFile);
    bool closeDevice();

    // Queues a frame and waits for its answer; one of ESendResult (ZDDeviceKitTypes.h).
    int sendBinaryMessage(const QByteArray &frame, QByteArray &reply, int timeout);
    // Ends every queued request's wait with SendResult_Discarded.
    void discardAllMessages();

    void startKeepAlive(int ms);
    void stopKeepAlive();
    // The idle loop's longest sleep (2 s) and the silence after which a network link is probed
    // (10 s), for every connector from its next idle step on; 0 or less restores the default.
    // Tests lengthen them so that a sleep ended by a wake-up cannot pass for one that ran out.
    static void setIdleSleepLimit(int ms);
    static void setIdleProbeAfter(int ms);
    int setTimeOut_7E01(int ms);
    // The 7E07 frame being sent: bytes written and its size; false when none is in progress.
    bool sendProgress(qint64 &written, qint64 &total) const;
    int frameSize() const;
    void setFrameSize(int bytes);
    void dbtDeviceArrival(bool arrival, bool removal, const QString &path);
    bool isDeviceRemove() const { return m_deviceRemoved.load(); }
    void setLogPort() { m_logConnection.store(true); }

    // Stops the loop so the caller may use the transport itself: queued requests end with SendResult_Discarded,
    // the exchange in progress ends as on a close. Waits for the loop to end (its next step;
    // longer only on a machine that does not run its thread, bounded); true once it has ended.
    // On false the loop may still read and write: the caller must not use the transport.
    bool pauseLoop();
    // Starts the loop again after pauseLoop.
    void resumeLoop();
    // While held, the idle loop reads nothing, so a caller that reads the transport itself
    // (the log stream) is its only reader. Requests are still served.
    void holdIdleReads(bool hold);
    IDataStreamReadWrite *transport() const { return m_transport; }

signals:
    void replyMessageReceived(const QString &msgid, int errcode, const QByteArray &data);
    void messageReceived(const QByteArray &data);
    void barcodeReceived(const QByteArray &data);
    void logDataReceived(const QByteArray &data);
    void logDisconnect();
    void OnExit(int errcode);

protected:
    void run() override;

private:
    using RequestPtr = std::shared_ptr<ZDSendRequest>;
    struct ReplyWait;

    void startLoop();
    void stopLoop(bool boundedWait);
    void setTransport(IDataStreamReadWrite *transport);
    // The port-library transport in use, made when there is none; null for another kind.
    class IPortLibraryTransport *portLibraryTransport();
    bool pushMessage(const RequestPtr &request);
    RequestPtr takeRequest();
    void discardLocked();
    // Sleeps up to ms in the connector thread; false when the loop is told to stop meanwhile.
    bool pauseUnlessStopped(int ms);
    // How long the idle loop may sleep before its next timed task is due (keep-alive, idle probe,
    // reopen attempt, release of held-back output); at most kIdleWaitMaxMs.
    int idleWaitMs(const QElapsedTimer &idleTimer, const QElapsedTimer &reopenTimer);
    // Ends the idle loop's sleep so that it looks at its timed tasks again (a setting changed).
    void wakeIdleWait();
    bool stopping() const { return !m_running.load(); }

    int serve(ZDSendRequest &request, QByteArray &reply);
    int send7E01(ZDSendRequest &request, int idle, QByteArray &reply);
    int send7E07(ZDSendRequest &request, int idle, QByteArray &reply);
    int send7Exx(ZDSendRequest &request, int idle, QByteArray &reply);
    void readResponse7E01(ReplyWait &wait, int timeoutMs, int idle, QByteArray &buffer);
    bool writeInChunks(const QByteArray &frame, int pauseMs, int &written, std::atomic<qint64> *progress = nullptr);
    void sendKeepAliveIfDue();
    void sendIdleProbe();
    void passOn(const QByteArray &bytes, bool mayWait);
    // Finds the reply header for `codes` and drops what precedes it, passed on as device output;
    // without one, passes on all but what may hold a header's start. Its position, or -1.
    int takeReplyHeader(QByteArray &buffer, EDataProtocol protocol, const QStringList &codes);
    void endWaitsFromOutside();

    IDataStreamReadWrite *m_transport = nullptr;
    // Copies of the records of the last port-library open (owner thread only).
    std::unique_ptr<strucSerialSetting> m_serialSetting;
    std::unique_ptr<strucPortInfo> m_portInfo;

    std::atomic<bool> m_running{false};
    std::mutex m_queueLock;
    std::condition_variable m_queueWake;
    QList<RequestPtr> m_queue;      // guarded by m_queueLock
    bool m_accepting = false;       // guarded by m_queueLock: requests are taken only while true
    std::atomic<bool> m_idleReading{false};
    bool m_idleWake = false;        // guarded by m_queueLock: a setting changed, re-plan the sleep
    std::atomic<bool> m_idleReadsHeld{false};
    std::mutex m_waitingLock;
    QList<RequestPtr> m_waiting;    // guarded by m_waitingLock: callers in their wait
    // Held by the loop while it runs; taken after the thread has ended, so everything the loop
    // did is ordered before what follows (for the thread checker, which cannot see QThread::wait).
    std::mutex m_runLock;

    std::atomic<bool> m_keepAliveOn{false};
    std::atomic<int> m_keepAliveInterval{10000};
    std::atomic<qint64> m_keepAliveSince{0}; // steady-clock ms of the last keep-alive
    std::atomic<int> m_timeOut7E01;
    std::atomic<bool> m_logConnection{false};
    std::atomic<bool> m_reopenAllowed{false};
    std::atomic<bool> m_deviceRemoved{false};
    // The 7E07 frame in progress (written by the loop, read by sendProgress from any thread);
    // a total of 0: none.
    std::atomic<qint64> m_sendWritten{0};
    std::atomic<qint64> m_sendTotal{0};

    ZDUpStreamDispatcher m_dispatcher; // connector thread only
};

} // namespace zdkit
