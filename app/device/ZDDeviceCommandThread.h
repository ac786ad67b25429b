#pragma once
// The command worker of one device: a thread that serves the device's task queue (command frames
// and small functions) and job queue (a task run here with a callback run in the GUI thread after),
// fetches statistics on request and images on request or at an interval, without blocking the GUI
// thread. Results go back through the queued signals below.
//
// Threads: the queue and request functions are called from any thread (the GUI thread mostly);
// each queue has its own mutex, held only to add or take an element, never while a frame is sent
// or a job runs. The request flags are atomics. The idle loop waits on a condition that every
// queued task, job, request and stop wakes, so it costs nothing while nothing is due.
//
// Every job and every task with result processors reports exactly once: the running one when it
// returns, and what is still queued when the loop ends (or the thread is deleted without having
// run) as a failure, a job with an empty result. The queues are closed then; adding to a closed
// queue fails, and the command model reports that failure itself.

#include "device/CommandTaskTypes.h"
#include "device/ImageSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class ZDDeviceConnector;

class ZDDeviceCommandThread : public QThread
{
    Q_OBJECT
public:
    ZDDeviceCommandThread();
    ~ZDDeviceCommandThread() override;

    // Set once, before the thread starts; a null connector is ignored.
    void setConnector(QPointer<ZDDeviceConnector> connector);
    QPointer<ZDDeviceConnector> connector() const { return m_connector; }

    // The loop ends within one turn.
    void requestStop();
    // The longest idle wait of every worker without a due time (1000 ms; 0 or less sets that
    // again). Tests lengthen it far beyond their bound to show that a stop wakes the worker.
    static void setMaxIdleWaitMs(qint64 ms);
    bool stopRequested() const { return m_stopRequested.load(); }

    // Builds the four image request frames (IMGTGT, IMGGET, IMGBGT, IMGJGT) and takes the polling
    // interval, the big-image choice and the trigger and JPEG support from the settings.
    void setImageParams(const ImageSettings &s);

    struct ImageRequests
    {
        QByteArray trigger; // IMGTGT
        QByteArray get;     // IMGGET
        QByteArray big;     // IMGBGT
        QByteArray jpeg;    // IMGJGT
        bool bigImage = false;
        int pollInterval = 100;
        bool triggerSupported = false;
        bool jpegSupported = false;
    };
    ImageRequests imageRequests() const;

    // ---- queues
    // With unique, a task whose code is already queued is dropped. False when dropped, empty or
    // the queue is closed (then *closed, when given, is set).
    bool addTask(const CmdTask &task, bool unique, bool *closed = nullptr);
    bool addFunctionTask(const CmdTask &task);
    bool addJob(const _struProcessCallback &job);
    int queuedTasks() const;

    // ---- requests
    // trigger: one triggered image, only while triggers are supported and polling is on; otherwise
    // the big-image choice of the polling.
    void setImageRequest(bool trigger, bool big);
    // A reset replaces a waiting query and a query a waiting reset.
    void setStatisticsRequest(bool reset);
    void setPolling(bool on);
    bool pollingOn() const { return m_pollingOn.load(); }
    bool triggerRequested() const { return m_triggerRequested.load(); }

    // ---- work, also run in other threads (the editors' jobs)
    // Sends the image request; emits signal_ImageData unless there is no connection object.
    bool fetchImage(bool trigger, bool big, bool jpeg);
    // One task and one image step in the caller's thread; true when a task was taken.
    bool runStep(QElapsedTimer &imageTimer);

signals:
    void signal_ImageData(bool bResult, QByteArray img_data, QByteArray ext_data);
    void signal_ResultProcessing(bool bRet, QByteArray byteResponse, _struResultUserDatas struUserData);
    void signal_ResultGetStatistics(QByteArray byteResponse);
    void signal_ResultProcessCallback(ZDDeviceCommandPtr devCommand, QMap<QString, QByteArray> map,
                                      _struProcessCallback struCB);

protected:
    void run() override;

private:
    bool takeTask(CmdTask &task);
    // Closes both queues and reports what they still held as failed.
    void closeQueues();
    void reportDropped(const CmdTask &task);
    void runTask(const CmdTask &task);
    void processCmdTask(const CmdTask &task);
    // Sends one frame; with an acknowledgement check unless raw. The reply goes to `reply`.
    bool sendWithAck(const QByteArray &frame, int type, QByteArray &reply);
    void addSentCmdsToHistory(const _struResultUserDatas &userDatas);
    bool runJob();
    void serveStatistics();
    void serveReset();
    void serveImages(QElapsedTimer &imageTimer);
    bool hasDueWork(const QElapsedTimer &imageTimer) const;
    void waitForWork(const QElapsedTimer &imageTimer);
    void wake();

    QPointer<ZDDeviceConnector> m_connector;
    std::atomic<bool> m_stopRequested{false};
    mutable std::mutex m_imageLock;
    ImageRequests m_image; // guarded by m_imageLock

    mutable std::mutex m_taskMutex;
    QList<CmdTask> m_tasks;     // guarded by m_taskMutex
    bool m_tasksClosed = false; // guarded by m_taskMutex
    mutable std::mutex m_jobMutex;
    QList<_struProcessCallback> m_jobs; // guarded by m_jobMutex
    bool m_jobsClosed = false;          // guarded by m_jobMutex

    std::atomic<bool> m_triggerRequested{false};
    std::atomic<bool> m_bigImage{false};
    std::atomic<bool> m_pollingOn{false};
    std::atomic<bool> m_statisticsRequested{false};
    std::atomic<bool> m_resetRequested{false};
    QElapsedTimer m_statisticsTimer; // worker only

    std::mutex m_wakeMutex;
    std::condition_variable m_wakeCondition;
};
