/*
 * Implements the model's life cycle, its value lookups and support questions, and the GUI-side
 * delivery of worker results. The constructor creates the worker thread and wires its signals,
 * start launches it and fills the tag lists, and stopThread or the destructor ends it through
 * shutdownWorker. shutdownWorker hands the blocking wait to a temporary thread, where deleteThread
 * runs. Every lookup copies a value out of one of the three tag lists under m_lock. Support
 * questions that cannot change while the model lives are computed once into atomic caches.
 */
#include "device/ZDDeviceCommand.h"

#include "device/WaitWorker.h"
#include "device/ZDDeviceCommandThread.h"
#include "device/ZDDeviceConnector.h"
#include "device/ConfigLib.h"

#include "ZDDataStreamCodec.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <mutex>
#include <QThread>

namespace {

// The longest stopThread waits for a running image fetch, 60000 ms; after that it shuts the worker
// down anyway.
constexpr int kImageFetchWaitMs = 60000;
// deleteThread waits in slices of this length and logs a warning after each, so a stuck worker
// shows up in the log every 5 s without the wait ever giving up.
constexpr int kStopWarnEveryMs = 5000;

// Where results are delivered in the GUI thread: the application object, which outlives every
// model (a model made without one delivers to itself).
QObject *resultHome(QObject *fallback)
{
    // When no application object exists, results go to the model itself.
    QObject *app = QCoreApplication::instance();
    return app ? app : fallback;
}

// A WaitFunction run on waitWithWorker's temporary thread; the null check skips the stop when the
// model is already gone by the time the thread runs it.
void stopWorkerOf(QPointer<ZDDeviceCommand> command, QVariant *)
{
    if (command)
        command->deleteThread();
}

} // namespace

void registerCommandTaskTypes()
{
    // A function-local static initialiser, so the registrations run once per process even when
    // several models are built, and concurrent first calls are serialised by the language. Both
    // the underscored and the plain spellings are registered, so queued connections that name
    // either one resolve the type.
    static const bool done = [] {
        qRegisterMetaType<PFUNResultProcessing>("PFUNResultProcessing");
        qRegisterMetaType<_struResultUserData>("_struResultUserData");
        qRegisterMetaType<_struResultUserData>("struResultUserData");
        qRegisterMetaType<_struResultUserDatas>("_struResultUserDatas");
        qRegisterMetaType<_struProcessCallback>("_struProcessCallback");
        qRegisterMetaType<_struProcessCallback>("struProcessCallback");
        qRegisterMetaType<ZDDeviceCommandPtr>("ZDDeviceCommandPtr");
        qRegisterMetaType<QMap<QString, QByteArray>>("QMap<QString,QByteArray>");
        qRegisterMetaType<ChangedCmdInfo>("ChangedCmdInfo");
        return true;
    }();
    Q_UNUSED(done)
}

ZDDeviceCommand::ZDDeviceCommand(QPointer<ZDDeviceConnector> connector, QObject *parent)
    : QObject(parent), m_connector(std::move(connector))
{
    registerCommandTaskTypes();
    // The worker is created without a parent and is not started here; start() launches it.
    auto *worker = new ZDDeviceCommandThread;
    worker->setConnector(m_connector);
    m_worker.store(worker);
    // These two signals are forwarded through the model's own signals; shutdownWorker disconnects
    // them before the stop.
    connect(worker, &ZDDeviceCommandThread::signal_ImageData, this, &ZDDeviceCommand::signal_ImageData);
    connect(worker, &ZDDeviceCommandThread::signal_ResultGetStatistics, this,
            &ZDDeviceCommand::signal_ResultGetStatistics);
    // Results and job callbacks go through the application object, not this model: a job's caller
    // (a waiting overlay, a read test) waits for its report even when the worker is stopped
    // because this model goes, and the stop disconnects the worker from the model first.
    QObject *home = resultHome(this);
    // The receiver only selects the thread, because runResultProcessors is static. The queued
    // connection makes the processors run later in the GUI thread, after the worker's emit has
    // returned.
    connect(worker, &ZDDeviceCommandThread::signal_ResultProcessing, home, &ZDDeviceCommand::runResultProcessors,
            Qt::QueuedConnection);
    connect(worker, &ZDDeviceCommandThread::signal_ResultProcessCallback, home, &ZDDeviceCommand::runJobCallback,
            Qt::QueuedConnection);
}

ZDDeviceCommand::~ZDDeviceCommand()
{
    qDebug() << "ZDDeviceCommand::~ZDDeviceCommand...";
    // If the connection object already ran shutdownWorker, m_worker is null here, and only a
    // leftover stopped worker is deleted.
    shutdownWorker();
}

bool ZDDeviceCommand::start(bool visionDevice, bool skipSync)
{
    // The QPointer copy turns null if the connection object is deleted during the synchronisation,
    // which is why it is tested again after syncSettings.
    QPointer<ZDDeviceConnector> connector = m_connector;
    if (!connector)
        return false;
    m_visionDevice.store(visionDevice);
    ZDDeviceCommandThread *worker = m_worker.load();
    // A worker that is already running is left alone, so a second start only synchronises again.
    if (worker && !worker->isRunning())
        worker->start(QThread::InheritPriority);
    // With skipSync the 7E01 time-out is also left unchanged.
    if (skipSync)
        return true;
    const bool ok = syncSettings(true);
    // Devices with these two ranges answer some commands slowly.
    if (!defaultValue(QStringLiteral("SOPQAO")).isEmpty() && !defaultValue(QStringLiteral("SOPQDB")).isEmpty()
        && connector)
        connector->setTimeOut_7E01(10000);
    return ok;
}

void ZDDeviceCommand::deleteThread()
{
    ZDDeviceCommandThread *worker = m_worker.load();
    if (!worker)
        return;
    worker->requestStop();
    // No time limit: the worker ends when its current task or job returns.
    QElapsedTimer waited;
    waited.start();
    // wait returns false after each slice, and the loop has no exit other than the worker ending,
    // so the caller blocks until the current task or job returns.
    while (!worker->wait(kStopWarnEveryMs))
        qWarning() << "ZDDeviceCommand::deleteThread...worker still running after" << waited.elapsed() << "ms";
    // Cleared before the delete, so workerThread() and any later shutdownWorker see no worker.
    m_worker.store(nullptr);
    // worker->thread() is the thread the QThread object lives in, not the one it runs. When
    // deleteThread runs on waitWithWorker's temporary thread, the delete is left to
    // shutdownWorker.
    if (QThread::currentThread() == worker->thread())
        delete worker;
    else
        m_stoppedWorker.store(worker); // deleted in its own thread by shutdownWorker
}

void ZDDeviceCommand::shutdownWorker()
{
    ZDDeviceCommandThread *worker = m_worker.load();
    if (worker) {
        // Model-bound signals are cut first, so no image or statistics signal reaches a model that
        // is going away. Result delivery to the application object stays connected.
        disconnect(worker, nullptr, this, nullptr);
        // A worker that is not running is stopped and dropped directly. A running one is stopped
        // from the temporary thread while the GUI thread keeps processing events, such as the
        // worker's queued reports. A nonzero return from waitWithWorker falls back to stopping it
        // here.
        if (!worker->isRunning() || waitWithWorker(QString(), &stopWorkerOf, QPointer<ZDDeviceCommand>(this),
                                                   QVariant()) != 0)
            deleteThread();
    }
    // exchange takes the pointer and clears it in one step, so a stopped worker is deleted exactly
    // once.
    delete m_stoppedWorker.exchange(nullptr);
}

bool ZDDeviceCommand::stopThread()
{
    // Polls every 10 ms while processing events, so a fetch that finishes through the event loop
    // can clear the flag; once 60000 ms have passed the shutdown proceeds regardless.
    if (!m_imageFetchIdle.load()) {
        QElapsedTimer timer;
        timer.start();
        while (!m_imageFetchIdle.load() && timer.elapsed() < kImageFetchWaitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
            QThread::msleep(10);
        }
    }
    shutdownWorker();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Lookups

DataStreamTagList &ZDDeviceCommand::list(List which)
{
    // Callers must hold m_lock while they use the returned reference.
    return which == List::Current ? m_currentTags : which == List::Range ? m_rangeTags : m_defaultTags;
}

const DataStreamTagList &ZDDeviceCommand::list(List which) const
{
    return which == List::Current ? m_currentTags : which == List::Range ? m_rangeTags : m_defaultTags;
}

QByteArray ZDDeviceCommand::listValue(List which, const QString &cmd, bool fromBase64) const
{
    // A code is a three-letter tag plus a three-letter sub-tag; any other length counts as absent.
    if (cmd.size() != 6)
        return QByteArray();
    QByteArray value;
    EDataResult result;
    {
        // The lock covers only the lookup; the Base64 decoding below runs on the copy after the
        // lock is released.
        std::lock_guard<std::mutex> lock(m_lock);
        result = ZDGetDataStreamResult(list(which), cmd, value, QString(), Protocol_7E01);
    }
    if (result != DataResult_ACK)
        return QByteArray();
    if (value.isNull())
        value = QByteArray("", 0); // an acknowledged empty value is empty, not null
    return fromBase64 ? QByteArray::fromBase64(value) : value;
}

QByteArray ZDDeviceCommand::currentValue(const QString &cmd, bool fromBase64) const
{
    return listValue(List::Current, cmd, fromBase64);
}

QString ZDDeviceCommand::currentValueString(const QString &cmd, bool fromBase64) const
{
    return QString::fromUtf8(currentValue(cmd, fromBase64));
}

QByteArray ZDDeviceCommand::defaultValue(const QString &cmd, bool fromBase64) const
{
    return listValue(List::Range, cmd, fromBase64);
}

QString ZDDeviceCommand::defaultValueString(const QString &cmd, bool fromBase64) const
{
    return QString::fromUtf8(defaultValue(cmd, fromBase64));
}

QByteArray ZDDeviceCommand::rangeValue(const QString &cmd, bool fromBase64) const
{
    return listValue(List::Default, cmd, fromBase64);
}

QString ZDDeviceCommand::rangeValueString(const QString &cmd, bool fromBase64) const
{
    return QString::fromUtf8(rangeValue(cmd, fromBase64));
}

QVariant ZDDeviceCommand::pendingValue(const QString &cmd, ConfigLib *lib) const
{
    QVariant v;
    // The library's value wins; otherwise the first history entry with this code is returned.
    if (lib && lib->value(cmd, v))
        return v;
    std::lock_guard<std::mutex> lock(m_lock);
    for (const ChangedCmdInfo &change : m_changedCmds)
        if (change.cmd == cmd)
            return change.value;
    return QVariant();
}

QByteArray ZDDeviceCommand::cmdValue(const QString &cmd, ConfigLib *lib, bool fromBase64) const
{
    // pendingValue takes m_lock itself and has released it before the MPCADD branch locks again;
    // std::mutex is not recursive.
    const QVariant pending = pendingValue(cmd, lib);
    QByteArray result;
    if (!pending.isValid()) {
        result = currentValue(cmd);
    } else if (cmd == QLatin1String("MPCADD")) {
        QList<QByteArray> records;
        std::lock_guard<std::mutex> lock(m_lock);
        for (const ConfigLib *l : m_configLibs)
            records.append(l->m_record);
        result = records.isEmpty() ? QByteArray("", 0) : records.join('|');
    } else {
        result = pending.toByteArray();
    }
    return fromBase64 ? QByteArray::fromBase64(result) : result;
}

QString ZDDeviceCommand::cmdValueString(const QString &cmd, ConfigLib *lib, bool fromBase64) const
{
    return QString::fromUtf8(cmdValue(cmd, lib, fromBase64));
}

QVariantMap ZDDeviceCommand::cmdValues(const QStringList &cmds, ConfigLib *lib) const
{
    QVariantMap out;
    for (const QString &cmd : cmds) {
        const QByteArray v = cmdValue(cmd, lib);
        // Absent codes and codes with empty values are left out of the map.
        if (!v.isEmpty())
            out.insert(cmd, QVariant(v));
    }
    return out;
}

bool ZDDeviceCommand::updateCurrentValue(const QString &cmd, const QByteArray &data)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The code is matched as tag name plus sub-tag name, and only the first matching entry is
    // replaced.
    for (auto &tag : m_currentTags)
        for (auto &sub : tag.second)
            if (tag.first + sub.name == cmd) {
                sub.data = data;
                return true;
            }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Support questions

namespace {
// Whether a tag list holds the tag, and with a sub-tag given, that sub-tag of it. Pages ask this
// for every item and the symbology list for every cell, so the walk builds no strings.
bool listHolds(const DataStreamTagList &tags, const QStringRef &tag, const QStringRef &sub)
{
    for (const auto &pair : tags) {
        // A tag that appears more than once is searched at each appearance, so a sub-tag under any
        // copy counts.
        if (pair.first != tag)
            continue;
        if (sub.isEmpty())
            return true;
        for (const _tagDataStreamSubTag &s : pair.second)
            if (s.name == sub)
                return true;
    }
    return false;
}
} // namespace

bool ZDDeviceCommand::isCmdSupported(const QString &cmd) const
{
    if (cmd.size() < 3)
        return false;
    // A leading '@' or '#' is not part of the code.
    const bool prefixed = cmd.startsWith(QLatin1Char('@')) || cmd.startsWith(QLatin1Char('#'));
    // Example: "@IMGGET" gives tag "IMG" and sub-tag "GET". "DBG" gives the tag alone, which
    // matches whatever sub-tags it has. "#AB" is rejected because its code is only two letters.
    // Characters after the sixth are ignored.
    const QStringRef code = cmd.midRef(prefixed ? 1 : 0);
    if (code.size() < 3)
        return false;
    const QStringRef tag = code.left(3);
    const QStringRef sub = code.size() < 4 ? QStringRef() : code.mid(3, 3);
    std::lock_guard<std::mutex> lock(m_lock);
    // The accepted-values list is checked first, then the current list.
    return listHolds(m_rangeTags, tag, sub) || listHolds(m_currentTags, tag, sub);
}

int ZDDeviceCommand::cachedAnswer(std::atomic<int> &cache, const std::function<bool()> &compute)
{
    // -1 means not asked yet. compute runs without any lock, so two threads may both compute, but
    // only the first store survives.
    int v = cache.load();
    if (v >= 0)
        return v;
    v = compute() ? 1 : 0;
    int expected = -1;
    // The first answer stays, should two threads ask at once.
    return cache.compare_exchange_strong(expected, v) ? v : expected;
}

bool ZDDeviceCommand::isStatisticsSupported()
{
    return cachedAnswer(m_isStatisticsSupported, [this] { return isCmdSupported(QStringLiteral("DBGCNT")); });
}

bool ZDDeviceCommand::isPlainComPort()
{
    return cachedAnswer(m_isPlainComPort, [this] {
        QPointer<ZDDeviceConnector> c = m_connector;
        return c && c->infoValue(QStringLiteral("COM Type")) == QLatin1String("0");
    });
}

bool ZDDeviceCommand::isImageSupported()
{
    // Checks run cheapest first, and the first failing one ends the chain. The answer is cached
    // for the model's life, so a device that is offline at the first ask counts as unsupported
    // from then on.
    return cachedAnswer(m_isImageSupported, [this] {
        QPointer<ZDDeviceConnector> c = m_connector;
        if (!c || c->isOffline())
            return false;
        if (!isCmdSupported(QStringLiteral("IMGGET")))
            return false;
        if (isPlainComPort())
            return false;
        if (c->infoValue(QStringLiteral("TranCode")) == QLatin1String("1")
            || c->infoValue(QStringLiteral("Device Type")) == QLatin1String("USB Device")
            || c->infoValue(QStringLiteral("Base Som")) == QLatin1String("1")
            || !c->infoValue(QStringLiteral("Base Ip Address")).isEmpty())
            return false;
        return true;
    });
}

bool ZDDeviceCommand::isIPPOPMEnabled() const
{
    const QByteArray v = cmdValue(QStringLiteral("IPPOPM"));
    bool ok = false;
    // Only a value that parses as decimal 1 enables it; an empty or non-numeric value yields
    // false.
    return !v.isEmpty() && v.toInt(&ok, 10) == 1 && ok;
}

bool ZDDeviceCommand::isFocusAdjustable() const
{
    // Without a connector the focus counts as adjustable. An accepted value of 1 means fixed, and
    // a missing or non-numeric value counts as 0.
    if (!m_connector)
        return true;
    bool ok = false;
    int v = defaultValue(QStringLiteral("INCQFE")).toInt(&ok, 10);
    if (!ok)
        v = 0;
    return v != 1;
}

bool ZDDeviceCommand::isOfflineDevice() const
{
    QPointer<ZDDeviceConnector> c = m_connector;
    return !c || c->isOffline();
}

bool ZDDeviceCommand::isDeviceRemoved() const
{
    QPointer<ZDDeviceConnector> c = m_connector;
    return c && c->isDeviceRemove();
}

bool ZDDeviceCommand::isConfigLibSupported()
{
    return cachedAnswer(m_isConfigLibSupported, [this] { return isCmdSupported(QStringLiteral("MPCADD")); });
}

bool ZDDeviceCommand::hasCurrentConfigLib()
{
    // An absent value is a null array, which differs from "0", so it also counts as having a
    // library.
    return cachedAnswer(m_hasCurrentConfigLib,
                        [this] { return defaultValue(QStringLiteral("MPCQL0")) != QByteArray("0"); });
}

// ---------------------------------------------------------------------------------------------
// Worker results, in the GUI thread

void ZDDeviceCommand::slot_ResultProcessing(bool bRet, QByteArray byteResponse, _struResultUserDatas struUserData)
{
    runResultProcessors(bRet, byteResponse, struUserData);
}

void ZDDeviceCommand::slot_ResultProcessCallback(ZDDeviceCommandPtr devCommand, QMap<QString, QByteArray> mapResult,
                                                 _struProcessCallback struCB)
{
    runJobCallback(devCommand, mapResult, struCB);
}

void ZDDeviceCommand::runResultProcessors(bool bRet, const QByteArray &byteResponse, const _struResultUserDatas &ud)
{
    // Runs from the last processor to the first, so a processor appended last runs before the
    // caller's own.
    for (int i = ud.items.size() - 1; i >= 0; --i) {
        const _struResultUserData &item = ud.items.at(i);
        if (item.pfn)
            item.pfn(bRet, byteResponse, item.receiver, item.userData);
    }
}

void ZDDeviceCommand::runJobCallback(ZDDeviceCommandPtr devCommand, const QMap<QString, QByteArray> &mapResult,
                                     const _struProcessCallback &job)
{
    if (job.callback)
        job.callback(devCommand, mapResult);
}

void ZDDeviceCommand::reportNotQueued(const _struResultUserDatas &ud)
{
    // Without any processor there is nothing to report. Otherwise the failure is queued, so it
    // arrives after the caller's call has returned.
    if (!ud.hasProcessor())
        return;
    qDebug() << "ZDDeviceCommand::reportNotQueued...no worker takes the task: reported as failed";
    // ud is captured by value, so the report does not depend on the caller's copy.
    QMetaObject::invokeMethod(
        resultHome(this), [ud] { runResultProcessors(false, QByteArray(), ud); }, Qt::QueuedConnection);
}

void ZDDeviceCommand::reportNotQueued(const _struProcessCallback &job)
{
    if (!job.callback)
        return;
    qDebug() << "ZDDeviceCommand::reportNotQueued...no worker takes the job: reported as failed";
    const ZDDeviceCommandPtr self(this);
    QMetaObject::invokeMethod(resultHome(this), [self, job] { runJobCallback(self, QMap<QString, QByteArray>(), job); },
                              Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// State copies

DataStreamTagList ZDDeviceCommand::currentTags() const { std::lock_guard<std::mutex> l(m_lock); return m_currentTags; }
// Each copy is taken whole under m_lock, so a worker writing at the same time is never seen
// half-done.
DataStreamTagList ZDDeviceCommand::rangeTags() const { std::lock_guard<std::mutex> l(m_lock); return m_rangeTags; }
DataStreamTagList ZDDeviceCommand::defaultTags() const { std::lock_guard<std::mutex> l(m_lock); return m_defaultTags; }
ImageSettings ZDDeviceCommand::imageSettings() const { std::lock_guard<std::mutex> l(m_lock); return m_imageSettings; }
int ZDDeviceCommand::luaState() const { std::lock_guard<std::mutex> l(m_lock); return m_luaState; }
int ZDDeviceCommand::aimingX() const { std::lock_guard<std::mutex> l(m_lock); return m_aimingX; }
int ZDDeviceCommand::aimingY() const { std::lock_guard<std::mutex> l(m_lock); return m_aimingY; }
int ZDDeviceCommand::atlslpState() const { std::lock_guard<std::mutex> l(m_lock); return m_atlslpState; }
bool ZDDeviceCommand::atlslpChanged() const { std::lock_guard<std::mutex> l(m_lock); return m_atlslpChanged; }
QString ZDDeviceCommand::atlslpDevice() const { std::lock_guard<std::mutex> l(m_lock); return m_atlslpDevice; }
QString ZDDeviceCommand::atlslpImported() const { std::lock_guard<std::mutex> l(m_lock); return m_atlslpImported; }
