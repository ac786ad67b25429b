#pragma once
// Writing a camera's output images to disk without holding up the GUI, and watching the free
// space of the volume they go to.
//
// DeviceImageSaver takes images in the GUI thread and writes them one after the other in a thread
// of its own (one SaveImageRunnable per image), which ends after an idle time and starts again with
// the next image. The queue is bounded by the bytes it holds. The destructor runs in the GUI thread:
// it lets the worker write what is queued and waits for it (no idle wait at that point).
//
// DiskChecker (GUI thread) starts a short-lived DiskCheckThread every interval; that thread
// compares the free space with the limit and reports a nearly full disk back, queued.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRunnable>
#include <QString>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <mutex>

class SaveImageRunnable : public QRunnable
{
public:
    SaveImageRunnable(const QString &folder, const QString &format, const QString &name, const QString &prefix,
                      const QString &suffix, const QByteArray &data);
    ~SaveImageRunnable() override;

    // Writes the file; a made name that exists already gets "_1", "_2" … so no image is overwritten.
    void run() override;

    // The file extension for a device's format text: 1 to 10 ASCII letters or digits, lower-cased;
    // anything else gives "bin" (the text never reaches a path).
    static QString extensionFor(const QString &format);
    // The path written by the last run, empty when it failed.
    QString writtenPath() const { return m_written; }
    qint64 size() const { return m_data.size(); }

private:
    QString m_folder;
    QString m_format;
    QString m_name;
    QString m_prefix;
    QString m_suffix;
    QByteArray m_data;
    QString m_written;
};

class DeviceImageSaver : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultIdleMs = 5000;
    // Images are refused while the queue holds more than this many bytes.
    static constexpr qint64 kMaxQueuedBytes = qint64(256) * 1024 * 1024;

    // idleMs: how long the worker waits for the next image before its thread ends.
    explicit DeviceImageSaver(int idleMs = kDefaultIdleMs);
    // GUI thread (never the saver's own): writes what is queued, then returns.
    ~DeviceImageSaver() override;

    void setSaveDir(const QString &dir) { m_saveDir = dir; }
    QString saveDir() const { return m_saveDir; }

    // GUI thread. Nothing for an empty folder, format or data.
    void saveImage(const QByteArray &data, const QString &format, const QString &name = QString(),
                   const QString &prefix = QString(), const QString &suffix = QString());

    // Images refused because the queue was full.
    int refusedCount() const;
    // Jobs queued and not yet taken, and their bytes.
    int queuedCount() const;
    qint64 queuedBytes() const;
    bool isThreadRunning() const { return m_thread.isRunning(); }
    // How many times the worker thread was started.
    int startCount() const { return m_starts; }

public slots:
    void runTasks();

private:
    // The next job, or null when the worker is to end; in that case the decision was taken under
    // the lock and recorded, so a later saveImage starts the worker anew.
    SaveImageRunnable *takeJob();

    // The standard primitives, so that the thread checker sees every ordering.
    QList<SaveImageRunnable *> m_jobs; // guarded by m_mutex
    QThread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    // Held by the worker while it runs; taken after QThread::wait (invisible to the thread
    // checker), so that what the worker did is ordered before what follows.
    std::mutex m_runLock;
    QString m_saveDir;
    const int m_idleMs;
    bool m_workerActive = false; // guarded by m_mutex: a worker run has not yet decided to end
    bool m_shutdown = false;     // guarded by m_mutex: the destructor runs; write the rest and end
    qint64 m_queuedBytes = 0;    // guarded by m_mutex
    int m_refused = 0;           // guarded by m_mutex
    int m_starts = 0;            // GUI thread
};

class DiskCheckThread : public QThread
{
    Q_OBJECT
public:
    DiskCheckThread(const QString &path, quint64 limitMb, QObject *parent = nullptr);
    ~DiskCheckThread() override;

signals:
    void diskFulled(qlonglong disk_available);

protected:
    void run() override;

private:
    const QString m_path;
    const quint64 m_limitMb;
};

class DiskChecker : public QObject
{
    Q_OBJECT
public:
    explicit DiskChecker(QObject *parent = nullptr);
    ~DiskChecker() override;

    // Reads the limit and the interval from the settings ("IMGSAVER"), checks at once and then
    // every interval.
    void startChecking(const QString &path);

    quint64 limitMb() const { return m_limitMb; }
    quint16 intervalSec() const { return m_intervalSec; }
    // The time until the next check, -1 when none is scheduled.
    int nextCheckMs() const { return m_timer.isActive() ? m_timer.interval() : -1; }
    // The interval for a settings value: 0 is taken as 1 s and values above 65535 as 65535.
    static quint16 clampInterval(qulonglong seconds);

signals:
    void diskFulled(qlonglong disk_available);

public slots:
    void start();

private:
    QString m_path;
    quint64 m_limitMb = 5120;
    quint16 m_intervalSec = 300;
    QTimer m_timer;
};
