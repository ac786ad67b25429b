/*
 * Runs one device's command worker. Callers in any thread append command tasks, function tasks and
 * jobs to mutex-guarded queues, or set atomic request flags, and then call wake(). Each turn of
 * run() serves a statistics query, a statistics reset, one job, one task and the image polling,
 * and waits on a condition variable only when neither a job nor a task ran. Command frames go
 * through the connector with an acknowledgement check, and each acknowledged frame feeds the
 * model's changed-command history. When the loop ends, or the object is destroyed, closeQueues
 * refuses further work and reports everything still queued as failed.
 */
#include "device/ZDDeviceCommandThread.h"

#include "base/ByteTextFormat.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>

#include <algorithm>
#include <chrono>

namespace {
// Every send through the connector waits up to 60 s for its reply.
constexpr int kSendTimeoutMs = 60000;
// Statistics queries are at least 500 ms apart. A request arriving sooner waits for a later turn.
constexpr qint64 kStatisticsSpacingMs = 500;
// The longest idle wait without a due time: a safety net, every event wakes the loop at once.
constexpr qint64 kMaxIdleWaitMs = 1000;
// One value is shared by every worker in the process and read on each idle wait.
std::atomic<qint64> g_maxIdleWaitMs{kMaxIdleWaitMs};
} // namespace

// The frame is 0x7E 0x01 and "0000", then prefix and code in UTF-8, the payload, ';' and 0x03.
// Prefix '@' with code "ABC" and no payload gives 6 + 4 + 1 + 1 = 12 bytes, exactly the reserved
// size.
QByteArray CmdTask::frame7E01(QChar prefix, const QString &code, const QByteArray &payload)
{
    // The empty result is what addPacket drops, so no frame is produced.
    if (code.isEmpty() && payload.isEmpty())
        return QByteArray();
    const QByteArray head = QString(prefix).toUtf8() + code.toUtf8();
    QByteArray f;
    f.reserve(6 + head.size() + payload.size() + 2);
    f.append("\x7E\x01" "0000", 6);
    f += head;
    f += payload;
    f += ';';
    f += char(0x03);
    return f;
}

// This replaces any earlier packets. cmdText keeps the bare code, without prefix, that the
// uniqueness check in addTask compares.
void CmdTask::setCommand(QChar prefix, const QString &code, const QByteArray &payload)
{
    cmdText = code;
    packets.clear();
    addPacket(prefix, code, payload);
}

void CmdTask::addPacket(QChar prefix, const QString &code, const QByteArray &payload)
{
    const QByteArray f = frame7E01(prefix, code, payload);
    if (!f.isEmpty())
        packets << f;
}

ZDDeviceCommandThread::ZDDeviceCommandThread()
{
    setObjectName(QStringLiteral("ZDDeviceCommandThread"));
}

ZDDeviceCommandThread::~ZDDeviceCommandThread()
{
    // The owner stops and waits; this only keeps a forgotten thread from dying under run().
    requestStop();
    // wait() returns at once for a thread that was never started.
    wait();
    // A worker that never ran still owes its queued work a report.
    closeQueues();
}

void ZDDeviceCommandThread::setConnector(QPointer<ZDDeviceConnector> connector)
{
    if (!connector.isNull())
        m_connector = connector;
}

void ZDDeviceCommandThread::setImageParams(const ImageSettings &s)
{
    QString suffix;
    if (s.getF == QLatin1String("2") && !s.getQ.isEmpty())
        suffix += QStringLiteral("%1Q").arg(s.getQ);
    if (s.getT == QLatin1String("3") && !s.getI.isEmpty())
        suffix += QStringLiteral("%1I").arg(s.getI);
    auto frame = [&suffix](const QString &text) {
        // All four request texts share the same suffix and are framed for the 7E01 protocol.
        return ZDMakeDataStreamCmd((text + suffix).toUtf8(), Protocol_7E01, true);
    };
    ImageRequests r;
    r.trigger = frame(QStringLiteral("@IMGTGT%1T%2R%3F").arg(s.triggerT, s.getR, s.getF));
    r.get = frame(QStringLiteral("@IMGGET%1T%2R%3F").arg(s.getT, s.getR, s.getF));
    r.big = frame(QStringLiteral("@IMGBGT%1F").arg(s.getF));
    r.jpeg = frame(QStringLiteral("@IMGJGT%1T%2R%3F").arg(s.jpegT, s.getR, s.getF));
    // A getT of "255" makes polling fetch the big image.
    r.bigImage = s.getT == QLatin1String("255");
    r.pollInterval = s.interval;
    r.triggerSupported = s.triggerSupported;
    r.jpegSupported = s.jpegSupported;
    {
        std::lock_guard<std::mutex> lock(m_imageLock);
        // The whole set is replaced under the lock, so a reader never sees frames from two
        // settings. m_bigImage is kept apart because setImageRequest can change it alone.
        m_image = r;
    }
    m_bigImage.store(r.bigImage);
    // The wake lets an idle wait be recomputed with the new poll interval.
    wake();
}

ZDDeviceCommandThread::ImageRequests ZDDeviceCommandThread::imageRequests() const
{
    std::lock_guard<std::mutex> lock(m_imageLock);
    return m_image;
}

void ZDDeviceCommandThread::setMaxIdleWaitMs(qint64 ms)
{
    g_maxIdleWaitMs.store(ms <= 0 ? kMaxIdleWaitMs : ms);
}

void ZDDeviceCommandThread::requestStop()
{
    m_stopRequested.store(true);
    wake();
}

void ZDDeviceCommandThread::wake()
{
    // Taking the mutex orders the notification after the waiter's predicate check.
    std::lock_guard<std::mutex> lock(m_wakeMutex);
    m_wakeCondition.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Queues

bool ZDDeviceCommandThread::addTask(const CmdTask &task, bool unique, bool *closed)
{
    // A command with no frames is refused; function tasks pass this check.
    if (task.kind == CmdTask::Command && task.packets.isEmpty())
        return false;
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        if (m_tasksClosed) {
            if (closed)
                *closed = true;
            return false;
        }
        // Only queued tasks are compared, not the one running. An empty cmdText, as on raw frames,
        // is never a duplicate.
        if (unique && !task.cmdText.isEmpty()) {
            for (const CmdTask &queued : m_tasks)
                if (queued.cmdText == task.cmdText)
                    return false;
        }
        m_tasks.append(task);
    }
    // wake() runs after m_taskMutex is released. The wait predicate takes m_taskMutex while
    // holding m_wakeMutex, so holding both in the other order could deadlock.
    wake();
    return true;
}

bool ZDDeviceCommandThread::addFunctionTask(const CmdTask &task)
{
    if (!task.fn)
        return false;
    CmdTask t = task;
    // The kind is forced to Function whatever the caller set.
    t.kind = CmdTask::Function;
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        if (m_tasksClosed)
            return false;
        m_tasks.append(t);
    }
    wake();
    return true;
}

bool ZDDeviceCommandThread::addJob(const _struProcessCallback &job)
{
    if (!job.task || !job.callback)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (m_jobsClosed)
            return false;
        m_jobs.append(job);
    }
    wake();
    return true;
}

int ZDDeviceCommandThread::queuedTasks() const
{
    std::lock_guard<std::mutex> lock(m_taskMutex);
    return m_tasks.size();
}

bool ZDDeviceCommandThread::takeTask(CmdTask &task)
{
    std::lock_guard<std::mutex> lock(m_taskMutex);
    if (m_tasks.isEmpty())
        return false;
    // Tasks run in the order they were added.
    task = m_tasks.takeFirst();
    return true;
}

void ZDDeviceCommandThread::closeQueues()
{
    QList<CmdTask> tasks;
    QList<_struProcessCallback> jobs;
    {
        std::lock_guard<std::mutex> lock(m_taskMutex);
        m_tasksClosed = true;
        // Marking closed and taking the contents in one locked step means no add can slip in
        // between and be lost unreported.
        tasks.swap(m_tasks);
    }
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_jobsClosed = true;
        jobs.swap(m_jobs);
    }
    if (tasks.isEmpty() && jobs.isEmpty())
        return;
    qDebug() << "ZDDeviceCommandThread::closeQueues..." << tasks.size() << "tasks and" << jobs.size()
             << "jobs not run, reported as failed";
    for (const CmdTask &task : qAsConst(tasks))
        reportDropped(task);
    // The model is looked up once for all dropped jobs. With no connector, each callback receives
    // a null model and an empty map.
    QPointer<ZDDeviceConnector> connector = m_connector;
    const ZDDeviceCommandPtr model = connector ? connector->deviceCommand() : nullptr;
    for (const _struProcessCallback &job : qAsConst(jobs))
        emit signal_ResultProcessCallback(model, QMap<QString, QByteArray>(), job);
}

void ZDDeviceCommandThread::reportDropped(const CmdTask &task)
{
    // A function task without pfn, or a command task without processors, is dropped silently.
    if (task.kind == CmdTask::Function) {
        if (task.pfn) {
            _struResultUserDatas ud;
            ud.append(task.receiver, task.pfn, task.userData, false);
            emit signal_ResultProcessing(false, QByteArray(), ud);
        }
    } else if (task.userDatas.hasProcessor()) {
        emit signal_ResultProcessing(false, QByteArray(), task.userDatas);
    }
}

// ---------------------------------------------------------------------------------------------
// Requests

void ZDDeviceCommandThread::setImageRequest(bool trigger, bool big)
{
    if (trigger) {
        if (imageRequests().triggerSupported && m_pollingOn.load()) {
            m_triggerRequested.store(true);
            wake();
        }
    } else {
        m_bigImage.store(big);
    }
}

void ZDDeviceCommandThread::setStatisticsRequest(bool reset)
{
    m_resetRequested.store(reset);
    m_statisticsRequested.store(!reset);
    wake();
}

void ZDDeviceCommandThread::setPolling(bool on)
{
    m_pollingOn.store(on);
    wake();
}

// ---------------------------------------------------------------------------------------------
// Work

bool ZDDeviceCommandThread::sendWithAck(const QByteArray &frame, int type, QByteArray &reply)
{
    QPointer<ZDDeviceConnector> connector = m_connector;
    if (!connector)
        return false;
    // Raw-type frames return the connector's result with no acknowledgement check and no log.
    if (type == CmdTask::RawType)
        return connector->sendRaw(frame, reply, nullptr, kSendTimeoutMs);
    qDebug().noquote() << "***SEND CMDS:" << quotedBytesForLog(frame);
    if (!connector->sendRaw(frame, reply, nullptr, kSendTimeoutMs)) {
        qDebug() << "***SEND CMDS Fail 1!" << reply;
        return false;
    }
    // The reply is parsed as reply data, and every command in it must be acknowledged. failed
    // collects the codes that were not, for the log only.
    const ZDDataStreamParser parser(reply, DataType_Reply);
    QList<QString> failed;
    if (!parser.checkAllCmdAck(failed)) {
        qDebug() << "***SAVE CMDS Fail 2!" << ("(" + QStringList(failed).join(',') + ")") << reply.right(10);
        return false;
    }
    return true;
}

void ZDDeviceCommandThread::addSentCmdsToHistory(const _struResultUserDatas &userDatas)
{
    QPointer<ZDDeviceConnector> connector = m_connector;
    QPointer<ZDDeviceCommand> model = connector ? connector->deviceCommand() : nullptr;
    if (!model)
        return;
    // Only items flagged addToHistory reach the model.
    for (const auto &item : userDatas.items)
        if (item.addToHistory)
            model->addChangedCmdVariant(item.userData);
}

void ZDDeviceCommandThread::processCmdTask(const CmdTask &task)
{
    const bool report = task.userDatas.hasProcessor();
    for (const QByteArray &frame : task.packets) {
        QByteArray reply;
        // Frames are sent in order. The first failure reports false with that frame's reply and
        // skips the remaining frames.
        if (!sendWithAck(frame, task.type, reply)) {
            // The rest of the task is not sent.
            if (report)
                emit signal_ResultProcessing(false, reply, task.userDatas);
            return;
        }
        // History is fed and success is emitted for each acknowledged frame, so a task of several
        // frames signals once per frame.
        addSentCmdsToHistory(task.userDatas);
        if (report)
            emit signal_ResultProcessing(true, reply, task.userDatas);
    }
}

void ZDDeviceCommandThread::runTask(const CmdTask &task)
{
    if (task.kind == CmdTask::Function) {
        // A function task without fn reports false without running.
        const bool ok = task.fn ? task.fn(task.context, task.arg) : false;
        if (task.pfn) {
            _struResultUserDatas ud;
            ud.append(task.receiver, task.pfn, task.userData, false);
            emit signal_ResultProcessing(ok, QByteArray(), ud);
        }
        return;
    }
    processCmdTask(task);
}

bool ZDDeviceCommandThread::runJob()
{
    _struProcessCallback job;
    {
        // Taken under the mutex, run without it: queueing a job never waits for a running one.
        std::lock_guard<std::mutex> lock(m_jobMutex);
        if (m_jobs.isEmpty())
            return false;
        job = m_jobs.takeFirst();
    }
    QPointer<ZDDeviceConnector> connector = m_connector;
    // The model may be null; job.task receives it as it is, with no check.
    ZDDeviceCommandPtr model = connector ? connector->deviceCommand() : nullptr;
    // addJob takes only jobs with both a task and a callback.
    const QMap<QString, QByteArray> result = job.task(model);
    emit signal_ResultProcessCallback(model, result, job);
    return true;
}

bool ZDDeviceCommandThread::fetchImage(bool trigger, bool big, bool jpeg)
{
    QPointer<ZDDeviceConnector> connector = m_connector;
    if (!connector)
        return false;
    const ImageRequests r = imageRequests();
    // The choice is checked in order: trigger (when supported), big, JPEG (when supported), and
    // otherwise get. trigger true on a device without trigger support, with big and jpeg false,
    // sends get.
    const QByteArray frame = (trigger && r.triggerSupported) ? r.trigger
        : big                                                ? r.big
        : (jpeg && r.jpegSupported)                          ? r.jpeg
                                                             : r.get;
    QByteArray reply, ext, img;
    bool ok = false;
    if (connector->sendRaw(frame, reply, nullptr, kSendTimeoutMs)) {
        QString code;
        QByteArray payload;
        // The code and payload are read back out of the sent frame, and the reply is split into
        // ext and img for that code.
        if (ZDCheckDataStreamCmd(frame, code, payload)
            && ZDGetDataStreamExtendData(reply, code.toLatin1(), payload, ext, img)) {
            // ext becomes the code's last six characters, then the request payload, '#', and the
            // reply's extended data.
            ext = code.right(6).toLatin1() + payload + '#' + ext;
            ok = true;
        }
    }
    // On failure both are cleared, so a failed signal never carries partial data.
    if (!ok) {
        ext.clear();
        img.clear();
    }
    // The trigger flag is cleared whether or not the fetch succeeded, so a failed trigger is not
    // retried.
    if (trigger)
        m_triggerRequested.store(false);
    emit signal_ImageData(ok, img, ext);
    return ok;
}

void ZDDeviceCommandThread::serveStatistics()
{
    // A pending reset suppresses the query; serveReset runs right after in the same turn.
    if (!m_statisticsRequested.load() || m_resetRequested.load())
        return;
    if (m_statisticsTimer.isValid() && m_statisticsTimer.elapsed() < kStatisticsSpacingMs)
        return; // kept for a later turn
    // On the first query the timer is started here, which lets the spacing check pass on later
    // turns.
    if (!m_statisticsTimer.isValid())
        m_statisticsTimer.start();
    // The flag is cleared before the send, so a request arriving during the send stays set for a
    // later turn.
    m_statisticsRequested.store(false);
    static const QByteArray frame = ZDMakeDataStreamCmd("@DBGCNT", Protocol_7E01, true);
    QPointer<ZDDeviceConnector> connector = m_connector;
    QByteArray reply;
    const bool ok = connector && connector->sendRaw(frame, reply, nullptr, kSendTimeoutMs);
    // The spacing counts from the end of the send, not its start.
    m_statisticsTimer.restart();
    // A reset requested while the query was in flight discards its reply.
    if (ok && !m_resetRequested.load())
        emit signal_ResultGetStatistics(reply);
}

void ZDDeviceCommandThread::serveReset()
{
    // exchange clears the flag in the same step it is read, so a reset requested after this point
    // stays set for the next turn.
    if (!m_resetRequested.exchange(false))
        return;
    static const QByteArray frame = ZDMakeDataStreamCmd("@DBGCNC", Protocol_7E01, true);
    QPointer<ZDDeviceConnector> connector = m_connector;
    QByteArray reply;
    if (connector)
        connector->sendRaw(frame, reply, nullptr, kSendTimeoutMs);
    // Restarting the timer keeps the next query at least 500 ms after the reset.
    if (m_statisticsTimer.isValid())
        m_statisticsTimer.restart();
}

void ZDDeviceCommandThread::serveImages(QElapsedTimer &imageTimer)
{
    if (m_triggerRequested.load()) {
        fetchImage(true, false, false);
        imageTimer.restart();
    } else if (m_pollingOn.load() && imageTimer.elapsed() > imageRequests().pollInterval) {
        fetchImage(false, m_bigImage.load(), false);
        imageTimer.restart();
    }
}

bool ZDDeviceCommandThread::runStep(QElapsedTimer &imageTimer)
{
    // This mirrors the task and image part of run(), without statistics, reset or jobs.
    CmdTask task;
    const bool taken = takeTask(task);
    if (taken)
        runTask(task);
    serveImages(imageTimer);
    return taken;
}

bool ZDDeviceCommandThread::hasDueWork(const QElapsedTimer &imageTimer) const
{
    // A stop, trigger or reset is always due at once.
    if (m_stopRequested.load() || m_triggerRequested.load() || m_resetRequested.load())
        return true;
    if (m_statisticsRequested.load()
        && (!m_statisticsTimer.isValid() || m_statisticsTimer.elapsed() >= kStatisticsSpacingMs))
        return true;
    if (m_pollingOn.load() && imageTimer.elapsed() > imageRequests().pollInterval)
        return true;
    {
        // Each queue is checked under its own mutex. This runs as the wait predicate with
        // m_wakeMutex held.
        std::lock_guard<std::mutex> lock(m_taskMutex);
        if (!m_tasks.isEmpty())
            return true;
    }
    std::lock_guard<std::mutex> lock(m_jobMutex);
    return !m_jobs.isEmpty();
}

void ZDDeviceCommandThread::waitForWork(const QElapsedTimer &imageTimer)
{
    // With the 1000 ms cap, polling every 100 ms and 40 ms elapsed, the wait is 61 ms. A
    // statistics timer at 450 ms lowers it to 50 ms. A statistics request with no timer started
    // gives 0.
    qint64 waitMs = g_maxIdleWaitMs.load();
    if (m_pollingOn.load())
        waitMs = std::min<qint64>(waitMs, imageRequests().pollInterval + 1 - imageTimer.elapsed());
    if (m_statisticsRequested.load()) {
        const qint64 left = m_statisticsTimer.isValid() ? kStatisticsSpacingMs - m_statisticsTimer.elapsed() : 0;
        waitMs = std::min(waitMs, left);
    }
    // Zero or less means something is already due, so the loop turns again at once.
    if (waitMs <= 0)
        return;
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    // The predicate is checked before sleeping and on every wake. Because wake() takes
    // m_wakeMutex, a wake between the loop's last check and this wait is not lost.
    m_wakeCondition.wait_for(lock, std::chrono::milliseconds(waitMs), [this, &imageTimer] { return hasDueWork(imageTimer); });
}

void ZDDeviceCommandThread::run()
{
    QElapsedTimer imageTimer;
    imageTimer.start();
    while (!m_stopRequested.load()) {
        // Within each turn, statistics come before the reset, the reset before a job, and a job
        // before a task and the images.
        serveStatistics();
        serveReset();
        const bool jobRan = runJob();
        // A stop requested while the job ran starts nothing more: what is queued is reported.
        if (m_stopRequested.load())
            break;
        CmdTask task;
        const bool taken = takeTask(task);
        if (taken)
            runTask(task);
        serveImages(imageTimer);
        // The loop sleeps only when neither a task nor a job ran, so a backlog drains without
        // waiting.
        if (!taken && !jobRan)
            waitForWork(imageTimer);
    }
    qDebug() << "ZDDeviceCommandThread::run...Stopping";
    // Leftover tasks and jobs are reported as failed here, and later adds are refused.
    closeQueues();
}
