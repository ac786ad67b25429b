// The command model's side of its worker: the queue functions, jobs, statistics and image requests,
// and the changed-command history the worker fills after acknowledged sends.

#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"

#include <QDebug>
#include <QHash>

// ---------------------------------------------------------------------------------------------
// Queues

void ZDDeviceCommand::queueRawPacket(const QByteArray &packet, const _struResultUserDatas &ud, int type)
{
    // An empty frame is dropped here without any report, unlike a missing worker or a closed
    // queue.
    if (packet.isEmpty())
        return;
    // The worker pointer is loaded once and used for the whole call. A null worker means nothing
    // can be queued, and the user data hears it at once.
    ZDDeviceCommandThread *worker = m_worker.load();
    CmdTask task;
    task.packets << packet;
    task.type = type;
    task.userDatas = ud;
    // With unique false and one non-empty packet, a false from addTask can only mean the task
    // queue is closed.
    if (!worker || !worker->addTask(task, false)) // raw frames are never unique
        reportNotQueued(ud);
}

// The user data always names the receiver as owner. A processor is appended only when pfn is
// given, so without pfn the queued frame carries no result processor.
void ZDDeviceCommand::queueRawPacketWithCallback(const QByteArray &packet, int type, PFUNResultProcessing pfn,
                                                 QPointer<QObject> receiver, QVariant userData)
{
    _struResultUserDatas ud;
    ud.owner = receiver;
    if (pfn)
        ud.append(receiver, pfn, userData, false);
    queueRawPacket(packet, ud, type);
}

void ZDDeviceCommand::queueCmdText(const QString &cmd, const QByteArray &payload, const _struResultUserDatas &ud,
                                   QChar prefix, int type, bool unique)
{
    ZDDeviceCommandThread *worker = m_worker.load();
    if (!worker) {
        reportNotQueued(ud);
        return;
    }
    QString code = cmd;
    // A leading '@' or '#' in cmd overrides the prefix argument. For example, cmd "#ABC" with
    // prefix '@' queues code "ABC" with prefix '#'.
    if (code.startsWith(QLatin1Char('@')) || code.startsWith(QLatin1Char('#'))) {
        prefix = code.at(0);
        code.remove(0, 1);
    }
    // A bare "@" or "#" with no payload leaves nothing to frame and returns without a report.
    if (code.isEmpty() && payload.isEmpty())
        return;
    CmdTask task;
    task.setCommand(prefix, code, payload);
    task.type = type;
    task.userDatas = ud;
    // A task dropped for the uniqueness rule reports nothing: the queued one of its code runs.
    bool closed = false;
    // addTask sets closed only on its closed-queue path, which separates that case from a
    // uniqueness drop; both return false.
    if (!worker->addTask(task, unique, &closed) && closed)
        reportNotQueued(ud);
}

void ZDDeviceCommand::queueCmdTextWithCallback(const QString &cmd, const QByteArray &payload, QChar prefix,
                                               int type, PFUNResultProcessing pfn, QPointer<QObject> receiver,
                                               QVariant userData, bool unique)
{
    _struResultUserDatas ud;
    ud.owner = receiver;
    if (pfn)
        ud.append(receiver, pfn, userData, false);
    queueCmdText(cmd, payload, ud, prefix, type, unique);
}

// A function task runs fn(context, arg) on the worker with this model as context. pfn, when given,
// later receives the bool that fn returned.
void ZDDeviceCommand::queueFunctionTask(CmdTask::TaskFn fn, const QVariant &arg, PFUNResultProcessing pfn,
                                        QPointer<QObject> receiver, QVariant userData)
{
    if (!fn)
        return;
    ZDDeviceCommandThread *worker = m_worker.load();
    CmdTask task;
    task.kind = CmdTask::Function;
    task.fn = fn;
    task.context = this;
    task.arg = arg;
    task.pfn = pfn;
    task.receiver = receiver;
    task.userData = userData;
    // addFunctionTask refuses only a null fn, which is already excluded above, or a closed queue.
    // Either way the failure goes to the same receiver and pfn the task would have used.
    if (!worker || !worker->addFunctionTask(task)) {
        _struResultUserDatas ud;
        ud.append(receiver, pfn, userData, false);
        reportNotQueued(ud);
    }
}

void ZDDeviceCommand::addTask(std::function<QMap<QString, QByteArray>(ZDDeviceCommandPtr)> task,
                              std::function<void(ZDDeviceCommandPtr, QMap<QString, QByteArray>)> callback)
{
    _struProcessCallback job{std::move(task), std::move(callback)};
    if (!job.task || !job.callback) {
        qWarning() << "ZDDeviceCommand::addTask...a job needs both its task and its callback";
        reportNotQueued(job);   // a callback without a task hears the failure
        return;
    }
    ZDDeviceCommandThread *worker = m_worker.load();
    // A missing worker or a closed job queue sends the job's callback the failure instead of
    // running the task.
    if (!worker || !worker->addJob(job))
        reportNotQueued(job);
}

// ---------------------------------------------------------------------------------------------
// Requests

void ZDDeviceCommand::requestStatistics(bool reset)
{
    ZDDeviceCommandThread *worker = m_worker.load();
    // Without a worker or statistics support, the request is dropped without any signal.
    if (worker && isStatisticsSupported())
        worker->setStatisticsRequest(reset);
}

void ZDDeviceCommand::requestImage()
{
    ZDDeviceCommandThread *worker = m_worker.load();
    // This asks for one triggered image. The worker itself ignores it unless triggers are
    // supported and polling is on.
    if (worker && isImageSupported())
        worker->setImageRequest(true, false);
}

bool ZDDeviceCommand::grabImage(bool trigger, bool big, bool jpeg)
{
    ZDDeviceCommandThread *worker = m_worker.load();
    // This bypasses the queue and sends in the calling thread, blocking until the reply or the 60
    // s send timeout. signal_ImageData is still emitted from here.
    return worker && worker->fetchImage(trigger, big, jpeg);
}

bool ZDDeviceCommand::grabJpegImage()
{
    // fetchImage falls back to the plain get frame when the device reports no JPEG support.
    return grabImage(false, false, true);
}

bool ZDDeviceCommand::startImagePolling()
{
    ZDDeviceCommandThread *worker = m_worker.load();
    if (worker && isImageSupported())
        worker->setPolling(true);
    return true;
}

bool ZDDeviceCommand::stopImagePolling()
{
    if (ZDDeviceCommandThread *worker = m_worker.load())
        worker->setPolling(false);
    return false;
}

// This drives one task-and-image step in the caller's thread. A timer not yet started is started
// here, so the first poll interval counts from this call.
bool ZDDeviceCommand::runThreadStep(QElapsedTimer *timer)
{
    ZDDeviceCommandThread *worker = m_worker.load();
    if (!worker || !timer)
        return false;
    if (!timer->isValid())
        timer->start();
    return worker->runStep(*timer);
}

// ---------------------------------------------------------------------------------------------
// History

void ZDDeviceCommand::addChangedCmd(const ChangedCmdInfo &info)
{
    // An earlier entry of the same code is removed first, with its own history signal. A value set
    // back to the device's value therefore deletes the entry and adds none.
    removeChangedCmd(info.cmd);
    if (info.cmd == QLatin1String("MPCADD")) {
        // The entry carries the records of every modified library, whatever info's value was.
        QList<QByteArray> records;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // m_lock also guards the read of m_configLibs here. A library counts as modified when
            // its current record differs from its loaded one. Two modified records "A" and "B"
            // store "A|B" in both QVariant members.
            for (const ConfigLib *lib : m_configLibs)
                if (lib->m_record != lib->m_loadedRecord)
                    records << lib->m_record;
            if (!records.isEmpty()) {
                const QByteArray joined = records.join('|');
                m_changedCmds.append({info.cmd, info.name, QVariant(joined), QVariant(joined), 0});
            }
        }
        // The signal is emitted after the lock is released. A slot that reads the history through
        // changedCmds takes m_lock again.
        if (!records.isEmpty())
            emit signal_ChangedCmdsHistoryChange(true);
        return;
    }
    if (info.cmd == QLatin1String("DFMADD")) {
        // The formats are compared as a whole list, in the canonical form the device reports.
        if (dataFormatsText() == info.value.toString())
            return;
    } else {
        // A null device value is compared as an empty one, so an unset code and an empty wanted
        // value are equal and add nothing.
        const QByteArray device = currentValue(info.cmd);
        const QByteArray wanted = info.value.toByteArray();
        if (QVariant(device.isNull() ? QByteArray("") : device) == QVariant(wanted))
            return; // set back to the device's value: no entry
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_changedCmds.append(info);
    }
    emit signal_ChangedCmdsHistoryChange(true);
}

void ZDDeviceCommand::addChangedCmds(const QVector<ChangedCmdInfo> &infos)
{
    // As addChangedCmd for each in turn, in one pass over the history: a batch of a thousand
    // changes must not scan the history a thousand times.
    QVector<ChangedCmdInfo> plain;
    for (const ChangedCmdInfo &info : infos) {
        // These two codes keep the single-change path, because their comparison is not against
        // currentValue.
        if (info.cmd == QLatin1String("MPCADD") || info.cmd == QLatin1String("DFMADD"))
            addChangedCmd(info);
        else
            plain << info;
    }
    if (plain.isEmpty())
        return;
    // For plain = [A=1, B=2, A=3], lastOf is {A:2, B:1}. Only indexes 1 and 2 are compared with
    // the device, and A=1 is discarded.
    QHash<QString, int> lastOf; // a later change of the same code replaces an earlier one
    for (int i = 0; i < plain.size(); ++i)
        lastOf.insert(plain.at(i).cmd, i);
    QVector<bool> differs(plain.size(), false);
    for (int i = 0; i < plain.size(); ++i) {
        if (lastOf.value(plain.at(i).cmd) != i)
            continue;
        // currentValue is read before m_lock is taken.
        const QByteArray device = currentValue(plain.at(i).cmd);
        differs[i] = QVariant(device.isNull() ? QByteArray("") : device) != QVariant(plain.at(i).value.toByteArray());
    }
    bool changed = false;
    bool notEmpty = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const int before = m_changedCmds.size();
        QVector<ChangedCmdInfo> kept;
        kept.reserve(before + plain.size());
        // Every existing entry of a code in the batch is dropped, not only the first one as
        // removeChangedCmd does.
        for (const ChangedCmdInfo &e : qAsConst(m_changedCmds))
            if (!lastOf.contains(e.cmd))
                kept << e;
        // A removal alone counts as a change, so a batch that only sets codes back to their device
        // values still signals.
        changed = kept.size() != before;
        for (int i = 0; i < plain.size(); ++i)
            if (differs.at(i)) {
                kept << plain.at(i);
                changed = true;
            }
        m_changedCmds.swap(kept);
        notEmpty = !m_changedCmds.isEmpty();
    }
    if (changed)
        emit signal_ChangedCmdsHistoryChange(notEmpty);
}

void ZDDeviceCommand::addChangedCmdVariant(const QVariant &v)
{
    // A QVariant that does not hold a ChangedCmdInfo is ignored. The worker feeds acknowledged
    // sends through here.
    if (v.canConvert<ChangedCmdInfo>())
        addChangedCmd(v.value<ChangedCmdInfo>());
}

void ZDDeviceCommand::removeChangedCmd(const QString &cmd)
{
    bool removed = false;
    bool notEmpty = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (int i = 0; i < m_changedCmds.size(); ++i) {
            if (m_changedCmds.at(i).cmd == cmd) {
                // Only the first entry with this code is removed.
                m_changedCmds.remove(i);
                removed = true;
                break;
            }
        }
        notEmpty = !m_changedCmds.isEmpty();
    }
    if (removed)
        emit signal_ChangedCmdsHistoryChange(notEmpty);
}

void ZDDeviceCommand::clearChangedCmds()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_changedCmds.clear();
    }
    // The signal is emitted even when the history was already empty.
    emit signal_ChangedCmdsHistoryChange(false);
}

QVector<ChangedCmdInfo> ZDDeviceCommand::changedCmds() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_changedCmds;
}
