#include "visioneditor/view/DeviceImageSaver.h"

#include "base/ZDSettings.h"

#include "ZDFile.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <chrono>

namespace {
// Enough for any burst within one millisecond; past it the job gives up and logs.
constexpr int kMaxNameTries = 10000;
}

// ---------------------------------------------------------------------------------------------
// SaveImageRunnable

SaveImageRunnable::SaveImageRunnable(const QString &folder, const QString &format, const QString &name,
                                     const QString &prefix, const QString &suffix, const QByteArray &data)
    : m_folder(folder)
    , m_format(format)
    , m_name(name)
    , m_prefix(prefix)
    , m_suffix(suffix)
    , m_data(data)
{
    setAutoDelete(false);
}

SaveImageRunnable::~SaveImageRunnable()
{
    qDebug() << "SaveImageRunnable::~SaveImageRunnable";
}

QString SaveImageRunnable::extensionFor(const QString &format)
{
    if (format.isEmpty() || format.size() > 10)
        return QStringLiteral("bin");
    for (const QChar c : format) {
        const ushort u = c.unicode();
        const bool ok = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        if (!ok)
            return QStringLiteral("bin");
    }
    return format.toLower();
}

void SaveImageRunnable::run()
{
    qDebug() << "SaveImageRunnable::run" << QThread::currentThreadId();
    m_written.clear();
    const QString ext = extensionFor(m_format);
    if (ext == QLatin1String("bin") && m_format.compare(QLatin1String("bin"), Qt::CaseInsensitive) != 0)
        qWarning() << "SaveImageRunnable::run...image type refused, saved as bin:" << m_format.left(40);

    if (!m_name.isEmpty()) {
        // A name the caller chose replaces an existing file, whole: a write cut short leaves
        // the earlier image.
        const QString path = QStringLiteral("%1/%2.%3").arg(m_folder, m_name, ext);
        QString reason;
        if (!ZDFile::replaceWholeFile(path, m_data, &reason)) {
            qWarning() << "SaveImage fail!" << path << m_data.size() << reason;
            return;
        }
        m_written = path;
        return;
    }

    QString name = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HH-mm-ss.zzz"));
    if (!m_prefix.isEmpty())
        name = QStringLiteral("%1_%2").arg(m_prefix, name);
    if (!m_suffix.isEmpty())
        name = QStringLiteral("%1_%2").arg(name, m_suffix);
    // Two images in one millisecond get the same made name: the later one takes the next free
    // "_N", created exclusively so that nothing is overwritten.
    QString path = QStringLiteral("%1/%2.%3").arg(m_folder, name, ext);
    for (int n = 1; n <= kMaxNameTries; ++n) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The file is new and ours: a write cut short (also in the last flush) removes it.
            const bool written = file.write(m_data) == m_data.size() && file.flush();
            file.close();
            if (!written || file.error() != QFileDevice::NoError) {
                qWarning() << "SaveImage fail!" << path << m_data.size() << file.errorString();
                file.remove();
                return;
            }
            m_written = path;
            return;
        }
        if (!QFileInfo::exists(path))
            break; // not a name clash: the folder cannot be written
        path = QStringLiteral("%1/%2_%3.%4").arg(m_folder, name).arg(n).arg(ext);
    }
    qWarning() << "SaveImage fail!" << path << m_data.size();
}

// ---------------------------------------------------------------------------------------------
// DeviceImageSaver

DeviceImageSaver::DeviceImageSaver(int idleMs)
    : m_idleMs(idleMs > 0 ? idleMs : kDefaultIdleMs)
{
    m_thread.setObjectName(QStringLiteral("DeviceImageSaver"));
    // The worker loop runs in the thread as it starts; the saver itself stays in the GUI thread,
    // where it is made and destroyed.
    connect(&m_thread, &QThread::started, this, &DeviceImageSaver::runTasks, Qt::DirectConnection);
}

DeviceImageSaver::~DeviceImageSaver()
{
    qDebug() << "DeviceImageSaver::~DeviceImageSaver()...";
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_shutdown = true;
    }
    m_wake.notify_all();
    m_thread.wait();
    { std::lock_guard<std::mutex> ordered(m_runLock); }
    std::lock_guard<std::mutex> lock(m_mutex);
    qDeleteAll(m_jobs);
    m_jobs.clear();
}

void DeviceImageSaver::saveImage(const QByteArray &data, const QString &format, const QString &name,
                                 const QString &prefix, const QString &suffix)
{
    if (m_saveDir.isEmpty() || format.isEmpty() || data.isEmpty())
        return;
    bool start = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_queuedBytes > 0 && m_queuedBytes + data.size() > kMaxQueuedBytes) {
            ++m_refused;
            qWarning() << "DeviceImageSaver::saveImage...queue full, image refused:" << data.size() << "bytes,"
                       << m_queuedBytes << "queued";
            return;
        }
        m_jobs.append(new SaveImageRunnable(m_saveDir, format, name, prefix, suffix, data));
        m_queuedBytes += data.size();
        if (m_workerActive) {
            start = false;
        } else {
            m_workerActive = true;
            start = true;
        }
    }
    if (!start) {
        m_wake.notify_all();
        return;
    }
    // A worker that has decided to end may still be leaving: wait for it (it does no more
    // work), then start it anew for the queued job.
    m_thread.wait();
    { std::lock_guard<std::mutex> ordered(m_runLock); }
    ++m_starts;
    m_thread.start(QThread::InheritPriority);
}

int DeviceImageSaver::refusedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_refused;
}

int DeviceImageSaver::queuedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_jobs.size();
}

qint64 DeviceImageSaver::queuedBytes() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queuedBytes;
}

SaveImageRunnable *DeviceImageSaver::takeJob()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_jobs.isEmpty() && !m_shutdown)
        m_wake.wait_for(lock, std::chrono::milliseconds(m_idleMs),
                        [this] { return !m_jobs.isEmpty() || m_shutdown; });
    if (m_jobs.isEmpty()) {
        m_workerActive = false;
        return nullptr;
    }
    SaveImageRunnable *job = m_jobs.takeFirst();
    m_queuedBytes -= job->size();
    return job;
}

void DeviceImageSaver::runTasks()
{
    std::lock_guard<std::mutex> running(m_runLock);
    while (SaveImageRunnable *job = takeJob()) {
        job->run();
        delete job;
    }
    // Asked before the thread's event loop starts, so the thread ends as soon as this returns.
    m_thread.quit();
}

// ---------------------------------------------------------------------------------------------
// DiskCheckThread

DiskCheckThread::DiskCheckThread(const QString &path, quint64 limitMb, QObject *parent)
    : QThread(parent)
    , m_path(path)
    , m_limitMb(limitMb)
{
}

DiskCheckThread::~DiskCheckThread()
{
    qDebug() << "DiskCheckThread::~DiskCheckThread()..." << m_path;
}

void DiskCheckThread::run()
{
    if (m_path.isEmpty())
        return;
    const QStorageInfo storage(m_path);
    if (!storage.isValid())
        return;
    const qint64 available = storage.bytesAvailable();
    if (available < 0)
        return;
    const quint64 freeMb = quint64(available) / 1024 / 1024;
    if (freeMb <= m_limitMb) {
        qWarning() << "Disk Fulled:" << storage.rootPath() << freeMb << m_limitMb;
        emit diskFulled(qlonglong(freeMb));
    }
}

// ---------------------------------------------------------------------------------------------
// DiskChecker

DiskChecker::DiskChecker(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &DiskChecker::start);
}

DiskChecker::~DiskChecker()
{
    qDebug() << "DiskChecker::~DiskChecker()...";
}

quint16 DiskChecker::clampInterval(qulonglong seconds)
{
    // 0 would re-arm at every event-loop turn; a value past 16 bits must not wrap to a short one.
    if (seconds == 0)
        return 1;
    if (seconds > 65535)
        return 65535;
    return quint16(seconds);
}

void DiskChecker::startChecking(const QString &path)
{
    m_path = path;
    bool ok = false;
    const QVariant limit = ZDSettings::instance()->value(QStringLiteral("disk_limit_mb"), QStringLiteral("IMGSAVER"));
    if (limit.isValid()) {
        const qulonglong v = limit.toString().trimmed().toULongLong(&ok);
        if (ok)
            m_limitMb = v;
    }
    const QVariant interval =
        ZDSettings::instance()->value(QStringLiteral("check_interval_sec"), QStringLiteral("IMGSAVER"));
    if (interval.isValid()) {
        const qulonglong v = interval.toString().trimmed().toULongLong(&ok);
        if (ok)
            m_intervalSec = clampInterval(v);
    }
    if (!m_path.isEmpty())
        start();
}

void DiskChecker::start()
{
    if (m_path.isEmpty())
        return;
    auto *check = new DiskCheckThread(m_path, m_limitMb);
    connect(check, &DiskCheckThread::diskFulled, this, &DiskChecker::diskFulled);
    connect(check, &QThread::finished, check, &QObject::deleteLater);
    check->start(QThread::InheritPriority);
    m_timer.start(int(m_intervalSec) * 1000);
}
