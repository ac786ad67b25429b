/*
 * Runs one device connection on its own thread. Callers queue requests and block in an event loop
 * while run() serves them one at a time: it writes each frame over the transport, reads the
 * matching reply and completes the request. Between requests, run() makes idle reads whose bytes
 * go to the dispatcher, writes due keep-alives, probes idle network links and retries closed
 * transports. Every open method first stops the loop and closes the old transport, then opens and
 * restarts the loop only on success. m_queueLock guards the queue, the accepting flag and the
 * transport pointer. m_queueWake wakes the loop's waits, and m_runLock is held for the whole of
 * run().
 */
#include "ZDDeviceConnector.h"
#include "ZDKitLogging.h"

#include "ZDDataStreamCodec.h"
#include "ZDDataStream.h"
#include "IPortLibraryTransport.h"
#include "ZDNetworkAdaptor.h"
#include "ZDOffLineAdaptor.h"
#include "ZDSendLimits.h"
#include "ZDSendRequest.h"
#include "codec/ZDDataStreamInternal.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QUuid>

#include <chrono>

namespace zdkit {

using namespace ZDSendLimits;

namespace {
// The end bytes of a text frame, ';' then 0x03. kEndLen counts these two without the literal's
// terminating zero.
const char kEnd[] = ";\x03";
constexpr int kEndLen = 2;
// Passed unchanged as the interval argument of every transport read in this file.
constexpr uint kDefaultInterval = uint(-2);
// Bounds the short wait at the end of a loop step that saw no traffic. A stop or a queued request
// ends it sooner.
constexpr int kIdlePauseMs = 2;
// The longest sleep of an idle loop. Timed tasks and every event that matters end the sleep
// sooner; the limit only bounds what nothing announces (a port library without arrival calls).
constexpr int kIdleWaitMaxMs = 2000;
// Default stretch without traffic before a network link gets an idle probe. setIdleProbeAfter
// replaces it through g_idleProbeAfterMs.
constexpr int kIdleProbeAfterMs = 10000;
// At least this much time lies between two reopen attempts of a closed transport. After
// kReopenAttempts attempts, retries stay off until dbtDeviceArrival allows them again.
constexpr int kReopenSpacingMs = 2000;
constexpr int kReopenAttempts = 5;
// The first, short wait of a pause: stopLoop(true) waits this long for the thread before pauseLoop
// adds its longer wait.
constexpr int kPauseWaitMs = 200;
// How long a pause waits in all for a loop that was told to stop. The loop ends at its next step
// (each of its waits watches the flag); only a thread the machine does not run takes longer.
constexpr int kPauseEndWaitMs = 5000;
// A reply header up to the end of its command code: 02 0x, four length or "0000" bytes, '#' or
// '@' and the six-letter code.
constexpr int kReplyHeaderBytes = 13;
// The idle probe's message id: 16 decimal digits, which no generated id can equal.
const QString kIdleProbeId = QStringLiteral("1000000000000000");

// Process-wide, so every connector shares them. They are atomic because the setters run in other
// threads while each loop step reads them.
std::atomic<int> g_idleWaitMaxMs{kIdleWaitMaxMs};
std::atomic<int> g_idleProbeAfterMs{kIdleProbeAfterMs};

// Milliseconds of the monotonic clock. Keep-alive timestamps are compared on it, so a wall-clock
// change does not shift them.
qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// QUuid::Id128 gives 32 hex digits without braces or hyphens, so an id never equals the 16-digit
// kIdleProbeId.
QString newMessageId()
{
    return QUuid::createUuid().toString(QUuid::Id128);
}

// True when the frame's replies can be told apart by command code: every command has a
// six-letter code and none asks for a whole list ("*", "^", "&"), whose reply lists other codes.
bool repliesMatchByCode(const QByteArray &frame, const QStringList &codes)
{
    // With no codes, false leaves the wait's match list empty, so the first reply answers the
    // request.
    if (codes.isEmpty())
        return false;
    for (const QString &code : codes) {
        // Only codes of exactly six ASCII letters or digits qualify: "INTERF" passes, while a
        // five-letter code or one holding '*' makes the first reply count instead.
        if (code.size() != 6)
            return false;
        for (const QChar c : code)
            if (!c.isLetterOrNumber() || c.unicode() > 0x7f)
                return false;
    }
    // The payload starts after the six header bytes and ends at the last end marker. With no
    // marker beyond offset 6 it is empty, and no command can disqualify the frame.
    const int end = frame.lastIndexOf(kEnd);
    const QByteArray payload = frame.mid(6, end > 6 ? end - 6 : 0);
    // Each ';'-separated command, with one leading '@' or '#' removed, is compared against the
    // whole-list forms.
    for (QByteArray command : payload.split(';')) {
        if (command.startsWith('@') || command.startsWith('#'))
            command.remove(0, 1);
        if (command == "*" || command == "^" || command == "&")
            return false;
    }
    return true;
}
}

// Per-send state of a 7E01 reply read. send7E01 fills the match fields; readResponse7E01 sets
// headerFound once takeReplyHeader finds a matching header, expectedSize once an image reply's
// length field is readable, and complete when the buffer is whole.
struct ZDDeviceConnector::ReplyWait
{
    QStringList matchCodes;  // reply codes that answer the request; empty: the first reply does
    QString imageCode;       // the image read-back command, if any
    QByteArray parameter;    // its parameter text
    // Set from imageWaitOn. When true, readResponse7E01 gives up after kImageSilenceMs without
    // bytes instead of the full timeout.
    bool imageWait = false;
    bool headerFound = false;
    // Stays -1 until GetDataStreamExtendFrameSize can size the whole image reply; from then on
    // completion is judged by size, not by the end marker.
    int expectedSize = -1;
    bool complete = false;
};

// Connects the dispatcher's push and raw callbacks to signals. OnExit is connected directly, so
// blocked senders are released in the emitting thread without the connector's event loop.
ZDDeviceConnector::ZDDeviceConnector(QObject *parent) : QThread(parent), m_timeOut7E01(kDefault7E01TimeoutMs)
{
    m_dispatcher.onPush = [this](const QByteArray &frame) { emit messageReceived(frame); };
    m_dispatcher.onRaw = [this](const QByteArray &bytes) { emit barcodeReceived(bytes); };
    connect(this, &ZDDeviceConnector::OnExit, this, [this](int) { endWaitsFromOutside(); }, Qt::DirectConnection);
}

// Completes each request whose caller is blocked in sendBinaryMessage with Discarded.
// m_waitingLock keeps the list stable while callers add or remove themselves.
void ZDDeviceConnector::endWaitsFromOutside()
{
    std::lock_guard<std::mutex> lock(m_waitingLock);
    for (const RequestPtr &request : qAsConst(m_waiting))
        request->complete(SendResult_Discarded, QByteArray());
}

// The unbounded stop runs first, so the loop thread has ended before the transport is closed under
// it.
ZDDeviceConnector::~ZDDeviceConnector()
{
    qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::~ZDDeviceConnector()...begin!";
    stopLoop(false);
    if (m_transport)
        m_transport->close();
    qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::~ZDDeviceConnector()...end!";
}

// ---------------------------------------------------------------------------------------------
// Opening and closing

void ZDDeviceConnector::setTransport(IDataStreamReadWrite *transport)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    // Written under m_queueLock because pushMessage, stopLoop and wakeIdleWait read the pointer
    // under it to interrupt a read.
    m_transport = transport;
}

// Accepting is set before the thread starts, so a request pushed right after this returns is
// queued rather than refused.
void ZDDeviceConnector::startLoop()
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_accepting = true;
    }
    m_running.store(true);
    start(QThread::InheritPriority);
}

// Refusing new requests, discarding queued ones and interrupting the current read all happen under
// one lock, so no push can slip in between. boundedWait waits kPauseWaitMs for the thread;
// otherwise the wait has no limit.
void ZDDeviceConnector::stopLoop(bool boundedWait)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_accepting = false;
        m_running.store(false);
        discardLocked();
        if (m_transport)
            m_transport->interruptRead();
    }
    // Wakes every wait on m_queueWake: pauses, the held-reads wait and the end-of-step wait, whose
    // predicates check stopping().
    m_queueWake.notify_all();
    // A close or a new open ends a reopen the loop has under way, instead of waiting it out; a
    // pause lets it finish, as the caller then uses the port.
    if (!boundedWait && m_transport)
        m_transport->cancelReopen();
    if (isRunning() && QThread::currentThread() != this) {
        if (boundedWait)
            wait(kPauseWaitMs);
        else
            wait();
    }
    // The sticky interrupt set above is cleared only after the thread has ended. Taking m_runLock
    // waits until run() has released it, so the next loop does not start with a stale interrupt.
    if (!isRunning()) {
        std::lock_guard<std::mutex> ended(m_runLock);
        if (m_transport)
            m_transport->clearReadInterrupt();
    }
}

// True only once the loop thread has ended, so the caller may use the transport itself. False when
// the thread still runs after both waits, about 200 + 5000 = 5200 ms in all.
bool ZDDeviceConnector::pauseLoop()
{
    stopLoop(true);
    // On a loaded machine the loop's thread may not have run within the 200 ms: it would still
    // take its interrupt, write a due keep-alive or read the device's answers meant for the
    // caller. The caller uses the transport only once the loop has ended.
    if (isRunning() && QThread::currentThread() != this && wait(kPauseEndWaitMs)) {
        std::lock_guard<std::mutex> ended(m_runLock);
        if (m_transport)
            m_transport->clearReadInterrupt();
    }
    return !isRunning();
}

// Restarts the loop only when a transport is set and the thread is not running, e.g. after a pause
// that returned true.
void ZDDeviceConnector::resumeLoop()
{
    // A loop that a pause left still ending is started again once it has ended.
    if (isRunning() && QThread::currentThread() != this)
        wait(kPauseEndWaitMs);
    if (m_transport && !isRunning())
        startLoop();
}

// The current transport is reused only when it is a ZDNetworkAdaptor. A transport of another kind
// leaves network null, so ok stays false and nothing is replaced. With no transport, a new adaptor
// owned by the connector is installed first.
bool ZDDeviceConnector::connectToDevice(const QString &ip, ushort port, bool isReconnectEnable)
{
    stopLoop(false);
    if (m_transport)
        m_transport->close();
    auto *network = qobject_cast<ZDNetworkAdaptor *>(m_transport);
    bool ok = false;
    if (!m_transport) {
        network = new ZDNetworkAdaptor(this);
        setTransport(network);
    }
    if (network)
        ok = network->connectToHost(ip, port, isReconnectEnable);
    qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::connectToDevice" << (ok ? "success!" : "fail!") << ip << port;
    if (ok)
        startLoop();
    return ok;
}

// With no transport, one is made through the registered factory; that is null when none was linked
// in. An existing transport of another kind casts to null, so the open fails.
IPortLibraryTransport *ZDDeviceConnector::portLibraryTransport()
{
    if (!m_transport) {
        IPortLibraryTransport *created = IPortLibraryTransport::create(this);
        setTransport(created);
        return created;
    }
    return dynamic_cast<IPortLibraryTransport *>(m_transport);
}

bool ZDDeviceConnector::openDevice(const strucSerialSetting *settings, int *err)
{
    stopLoop(false);
    if (m_transport)
        m_transport->close();
    // A null record returns false after the previous connection has already been stopped and
    // closed.
    if (!settings)
        return false;
    // The caller's settings are copied into the connector, so the caller may free its struct after
    // the call.
    m_serialSetting = std::make_unique<strucSerialSetting>(*settings);
    IPortLibraryTransport *port = portLibraryTransport();
    const bool ok = port && port->openCom(m_serialSetting.get(), err);
    qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::openDevice" << (ok ? "success!" : "fail!")
                          << "COM" << m_serialSetting->comNumber;
    if (ok)
        startLoop();
    return ok;
}

bool ZDDeviceConnector::openDevice(const strucPortInfo *port, int mode, int *err)
{
    stopLoop(false);
    if (m_transport)
        m_transport->close();
    if (!port)
        return false;
    // Copied like the COM settings; the log line below reads its path and kind from the copy.
    m_portInfo = std::make_unique<strucPortInfo>(*port);
    IPortLibraryTransport *transport = portLibraryTransport();
    const bool ok = transport && transport->openUsb(m_portInfo.get(), mode, err);
    qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::openDevice" << (ok ? "success!" : "fail!")
                          << QString::fromStdU16String(zddsPackedText(m_portInfo->path, sizeof m_portInfo->path))
                          << m_portInfo->portKind;
    if (ok)
        startLoop();
    return ok;
}

// Same reuse rule as connectToDevice: only an existing ZDOffLineAdaptor, or no transport at all,
// can load the device. The loop starts only on success.
bool ZDDeviceConnector::openOffLineDevice(const QString &deviceName, const QString &configFile)
{
    stopLoop(false);
    if (m_transport)
        m_transport->close();
    auto *offline = qobject_cast<ZDOffLineAdaptor *>(m_transport);
    if (!m_transport) {
        offline = new ZDOffLineAdaptor(this);
        setTransport(offline);
    }
    if (!offline || !offline->loadDevice(deviceName, configFile))
        return false;
    startLoop();
    return true;
}

bool ZDDeviceConnector::closeDevice()
{
    stopLoop(false);
    if (m_transport)
        m_transport->close();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Settings

void ZDDeviceConnector::startKeepAlive(int ms)
{
    // Intervals of 1000 ms or less turn keep-alives off. A larger one counts from now: with 5000,
    // the first KEPALV is due about 5 s later.
    m_keepAliveInterval.store(ms);
    if (ms > 1000) {
        m_keepAliveSince.store(steadyMs());
        m_keepAliveOn.store(true);
    } else {
        m_keepAliveOn.store(false);
    }
    wakeIdleWait(); // the first keep-alive may be due before the loop's planned wake-up
}

void ZDDeviceConnector::stopKeepAlive()
{
    m_keepAliveOn.store(false);
}

void ZDDeviceConnector::setIdleSleepLimit(int ms)
{
    // Zero or negative restores the 2000 ms default.
    g_idleWaitMaxMs.store(ms > 0 ? ms : kIdleWaitMaxMs);
}

void ZDDeviceConnector::setIdleProbeAfter(int ms)
{
    // Zero or negative restores the 10000 ms default.
    g_idleProbeAfterMs.store(ms > 0 ? ms : kIdleProbeAfterMs);
}

// Reports the 7E07 frame being written. It returns false while no send runs, because send7E07's
// guard resets the total to 0. written is clipped to total.
bool ZDDeviceConnector::sendProgress(qint64 &written, qint64 &total) const
{
    const qint64 size = m_sendTotal.load();
    if (size <= 0)
        return false;
    total = size;
    written = qMin(m_sendWritten.load(), size);
    return true;
}

// Returns the previous timeout; a zero or negative ms only reads it, e.g. setTimeOut_7E01(0)
// leaves the value unchanged.
int ZDDeviceConnector::setTimeOut_7E01(int ms)
{
    const int previous = m_timeOut7E01.load();
    if (ms > 0)
        m_timeOut7E01.store(ms);
    return previous;
}

int ZDDeviceConnector::frameSize() const
{
    return m_transport ? m_transport->frameSize : 512;
}

void ZDDeviceConnector::setFrameSize(int bytes)
{
    if (!m_transport)
        return;
    // Non-positive values give 512 and larger ones are capped at 4194304 bytes. Without a
    // transport the call does nothing.
    m_transport->frameSize = bytes <= 0 ? 512 : qMin(bytes, 4194304);
}

// An arrival re-enables reopen attempts and clears the removed flag. A removal makes reply reads
// stop at their next empty read and turns the idle probe off.
void ZDDeviceConnector::dbtDeviceArrival(bool arrival, bool removal, const QString &path)
{
    Q_UNUSED(path);
    if (arrival) {
        m_reopenAllowed.store(true);
        m_deviceRemoved.store(false);
    } else if (removal) {
        m_deviceRemoved.store(true);
    }
    wakeIdleWait(); // reopen attempts and the idle probe follow these flags
}

// While held, the loop's idle step waits on m_queueWake instead of reading, leaving the
// transport's input to another reader. Queued requests are still served.
void ZDDeviceConnector::holdIdleReads(bool hold)
{
    m_idleReadsHeld.store(hold);
    wakeIdleWait();
}

// Sets m_idleWake for the held-reads wait and ends an idle read in progress, so the loop plans its
// sleep again with the new settings.
void ZDDeviceConnector::wakeIdleWait()
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_idleWake = true;
        // A loop that has planned its sleep before the change is in its idle read, or about to
        // be: the sticky interrupt ends it either way.
        if (m_idleReading.load() && m_transport)
            m_transport->interruptRead();
    }
    m_queueWake.notify_all();
}

// ---------------------------------------------------------------------------------------------
// The request queue and the caller's wait

bool ZDDeviceConnector::pushMessage(const RequestPtr &request)
{
    int queued = 0;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // A request that comes after the decision to stop would never be taken.
        if (!m_accepting)
            return false;
        m_queue.append(request);
        queued = m_queue.size();
        // Only an idle read is interrupted, so the request is written without waiting out the
        // sleep. While a request is being served m_idleReading is false and its reply read is left
        // alone.
        if (m_idleReading.load() && m_transport)
            m_transport->interruptRead();
    }
    m_queueWake.notify_all();
    qCDebug(lcConnection) << "***DataStream*** [PUSH]" << request->msgId << forLog(request->data) << request->data.size()
             << request->timeout << queued;
    return true;
}

// Drops requests whose caller has abandoned them, so those are never written.
ZDDeviceConnector::RequestPtr ZDDeviceConnector::takeRequest()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    while (!m_queue.isEmpty()) {
        RequestPtr request = m_queue.takeFirst();
        if (!request->isAbandoned())
            return request;
    }
    return nullptr;
}

// The caller must hold m_queueLock. Each queued request completes as Discarded, which releases its
// waiting caller.
void ZDDeviceConnector::discardLocked()
{
    for (const RequestPtr &request : qAsConst(m_queue)) {
        qCDebug(lcConnection) << "ZDDeviceConnector::discardAllMessages..." << request->msgId << forLog(request->data);
        request->complete(SendResult_Discarded, QByteArray());
    }
    m_queue.clear();
}

void ZDDeviceConnector::discardAllMessages()
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    discardLocked();
}

// Returns NoConnection when the loop is not running or when called from the connector thread.
// Otherwise it blocks in a local event loop until the request completes, OnExit discards it or the
// application quits. The reply is cleared for any nonzero result.
int ZDDeviceConnector::sendBinaryMessage(const QByteArray &frame, QByteArray &reply, int timeout)
{
    int result = SendResult_NoConnection;
    reply.clear();
    // The connector thread waiting on its own loop would never be answered.
    if (m_running.load() && QThread::currentThread() != this) {
        auto request = std::make_shared<ZDSendRequest>();
        request->msgId = newMessageId();
        request->data = QByteArray(frame.constData(), frame.size()); // not shared with the caller's thread
        request->timeout = effectiveTimeout(timeout, frame.size());

        // Connected to aboutToQuit, so a quitting application ends the wait instead of hanging in
        // a send.
        QEventLoop loop;
        QMetaObject::Connection quitConnection;
        if (QCoreApplication::instance())
            quitConnection = connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop,
                                     &QEventLoop::quit);
        {
            // The waiter is set before the request is queued or listed, so it is in place before
            // another thread can complete the request.
            std::lock_guard<std::mutex> guard(request->lock);
            request->waiter = &loop;
        }
        {
            std::lock_guard<std::mutex> lock(m_waitingLock);
            m_waiting.append(request);
        }
        if (pushMessage(request)) {
            qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::handleEx()!!! [Thread]:" << QThread::currentThreadId();
            // The request may already be done, for instance discarded by a stop, before exec() is
            // reached; then the wait is skipped.
            if (!request->isDone())
                loop.exec();
        }
        {
            std::lock_guard<std::mutex> lock(m_waitingLock);
            m_waiting.removeOne(request);
        }
        disconnect(quitConnection);
        {
            std::lock_guard<std::mutex> guard(request->lock);
            request->waiter = nullptr;
            if (request->done) {
                result = request->result;
                reply = QByteArray(request->reply.constData(), request->reply.size()); // not shared across threads
            } else {
                // The application quits (or the request was refused): nobody waits any more.
                request->abandoned = true;
                result = SendResult_NoConnection;
            }
        }
        if (result == SendResult_Discarded)
            qCDebug(lcConnection) << "***DataStream*** [EVENT] EventLoop exit!" << request->msgId << forLog(frame);
        if (result != 0)
            reply.clear();
        qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::sendBinaryMessage finished()!!! MsgId:" << request->msgId
                 << "[Thread]:" << QThread::currentThreadId();
    }
    qCDebug(lcConnection) << "***DataStream*** [DELE]" << forLog(frame) << result << reply.size();
    return result;
}

// ---------------------------------------------------------------------------------------------
// The loop

bool ZDDeviceConnector::pauseUnlessStopped(int ms)
{
    // Sleeps up to ms but wakes at once when the loop is told to stop. It returns false when
    // stopping, so callers abandon their write or read.
    std::unique_lock<std::mutex> lock(m_queueLock);
    m_queueWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping(); });
    return !stopping();
}

// mayWait is handed to the dispatcher unchanged. Log connections bypass the dispatcher entirely.
void ZDDeviceConnector::passOn(const QByteArray &bytes, bool mayWait)
{
    if (bytes.isEmpty())
        return;
    // On a log connection everything but a reply is the device's log: handed on at once and in
    // order, never held back as raw output (which the kit does not relay for log connections).
    if (m_logConnection.load()) {
        emit logDataReceived(bytes);
        return;
    }
    m_dispatcher.dispatch(bytes, mayWait);
}

void ZDDeviceConnector::run()
{
    // Held for the whole run. stopLoop and pauseLoop take it to learn that run() has returned
    // before they clear the read interrupt.
    std::lock_guard<std::mutex> running(m_runLock);
    qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::run() start!!! [Thread]:" << QThread::currentThreadId();
    QElapsedTimer reopenTimer;
    QElapsedTimer idleTimer;
    reopenTimer.start();
    idleTimer.start();
    int reopenAttempts = 0;

    while (m_running.load()) {
        bool traffic = false;
        // Requests come before idle reading. After a successful one the loop restarts the idle
        // timer and takes the next request at once, skipping the keep-alive and probe checks.
        if (RequestPtr request = takeRequest()) {
            QByteArray reply;
            const int result = serve(*request, reply);
            request->complete(result, reply);
            emit replyMessageReceived(request->msgId, result, reply);
            traffic = true;
            if (result == 0) {
                idleTimer.restart();
                continue;
            }
        } else {
            QByteArray bytes;
            bool queueEmpty = false;
            // Set before the sleep is planned: a setting changed after this point interrupts the
            // read (wakeIdleWait), one changed before it is seen by idleWaitMs.
            m_idleReading.store(true);
            {
                std::lock_guard<std::mutex> lock(m_queueLock);
                queueEmpty = m_queue.isEmpty();
                m_idleWake = false;
            }
            if (queueEmpty) {
                // Sleeps until the device sends, a request is queued, the loop is told to stop, a
                // setting changes or the next timed task is due. Once bytes are in it gathers for
                // the idle read time, and returns as soon as a whole push is in: a decode result
                // must not wait out the rest of that time.
                const int waitMs = idleWaitMs(idleTimer, reopenTimer);
                if (!m_idleReadsHeld.load()) {
                    int scanFrom = 0;
                    // scanFrom lives for this one read and is passed by reference to each
                    // completeness check.
                    m_transport->read_idle(bytes, uint(waitMs), uint(kIdleReadMs), kDefaultInterval, nullptr,
                                           [this, &scanFrom](const QByteArray &buffered) {
                                               return m_dispatcher.holdsCompletePush(buffered, scanFrom);
                                           });
                } else {
                    // Another reader owns the transport's input: wait for a request or a change only.
                    m_idleReading.store(false);
                    std::unique_lock<std::mutex> lock(m_queueLock);
                    m_queueWake.wait_for(lock, std::chrono::milliseconds(waitMs),
                                         [this] { return stopping() || !m_queue.isEmpty() || m_idleWake; });
                }
            }
            m_idleReading.store(false);
            // Idle bytes go to the dispatcher. An empty read with an empty queue still calls
            // dispatch with no bytes, and is the point where a closed transport is retried.
            if (!bytes.isEmpty()) {
                m_dispatcher.dispatch(bytes, true);
                traffic = true;
            } else if (queueEmpty) {
                m_dispatcher.dispatch(QByteArray(), true);
                // Retries only when the transport is closed, retries are allowed and more than
                // 2000 ms have passed since the last attempt. After 5 attempts, about 10 s apart
                // from the first to the last, retries stay off until dbtDeviceArrival.
                if (!m_transport->is_open() && m_reopenAllowed.load() && reopenTimer.elapsed() > kReopenSpacingMs) {
                    m_transport->reopen();
                    reopenTimer.restart();
                    if (++reopenAttempts >= kReopenAttempts) {
                        m_reopenAllowed.store(false);
                        reopenAttempts = 0;
                    }
                }
            } else {
                continue; // a request came in: take it now
            }
        }

        // Reached after idle steps and failed requests alike, so a keep-alive is written even
        // while replies fail.
        sendKeepAliveIfDue();

        if (traffic) {
            idleTimer.restart();
            continue;
        }
        // Only network links, and only when this is neither a log connection nor a removed device.
        // After g_idleProbeAfterMs without traffic, an #INTERF* probe goes through the normal 7E01
        // path.
        if (!m_logConnection.load() && !m_deviceRemoved.load()
            && m_transport->adaptorType == IDataStreamReadWrite::Adaptor_Network && idleTimer.elapsed() > g_idleProbeAfterMs.load()) {
            sendIdleProbe();
            idleTimer.restart();
            continue;
        }
        // A short pause between idle steps that a stop or a queued request ends early.
        std::unique_lock<std::mutex> lock(m_queueLock);
        m_queueWake.wait_for(lock, std::chrono::milliseconds(kIdlePauseMs),
                             [this] { return stopping() || !m_queue.isEmpty(); });
    }
    qCDebug(lcConnection) << "***DataStream*** ZDDeviceConnector::run() exit!!! [Thread]:" << QThread::currentThreadId();
}

// The sleep is the smallest of the limit and the time left to each due task, never below zero.
// Example: limit 2000, keep-alive interval 5000, last sent 4200 ms ago → 800; a probe due in 300
// ms would make it 300.
int ZDDeviceConnector::idleWaitMs(const QElapsedTimer &idleTimer, const QElapsedTimer &reopenTimer)
{
    qint64 wait = g_idleWaitMaxMs.load();
    const auto until = [&wait](qint64 ms) { wait = qMin(wait, qMax<qint64>(0, ms)); };
    if (m_keepAliveOn.load()) {
        const qint64 left = m_keepAliveInterval.load() - (steadyMs() - m_keepAliveSince.load());
        // Overdue: its write failed (tried again after one idle read time, not in a tight loop),
        // or traffic kept the loop busy.
        until(left < 0 ? kIdleReadMs : left);
    }
    if (!m_logConnection.load() && !m_deviceRemoved.load()
        && m_transport->adaptorType == IDataStreamReadWrite::Adaptor_Network)
        until(g_idleProbeAfterMs.load() + 1 - idleTimer.elapsed());
    if (m_reopenAllowed.load() && !m_transport->is_open())
        until(kReopenSpacingMs + 1 - reopenTimer.elapsed());
    // A negative value from the dispatcher adds no limit.
    const int release = m_dispatcher.msUntilRelease();
    if (release >= 0)
        until(release);
    return int(wait);
}

void ZDDeviceConnector::sendKeepAliveIfDue()
{
    if (!m_keepAliveOn.load() || steadyMs() - m_keepAliveSince.load() < m_keepAliveInterval.load())
        return;
    // Built once per process and reused. m_keepAliveSince moves only after a successful write, so
    // a failed keep-alive stays due.
    static const QByteArray frame = ZDMakeDataStreamCmd(QByteArrayLiteral("KEPALV"), Protocol_7E07, true);
    // A failed write is tried again at the next step.
    if (m_transport->write(frame))
        m_keepAliveSince.store(steadyMs());
}

void ZDDeviceConnector::sendIdleProbe()
{
    // A stack request that only the loop thread uses: no caller waits for it and its reply is
    // discarded. It goes through send7E01, so any bytes around its reply still reach passOn.
    ZDSendRequest probe;
    probe.msgId = kIdleProbeId;
    probe.data = ZDMakeDataStreamCmd(QByteArrayLiteral("#INTERF*"), Protocol_7E01, true);
    probe.timeout = m_timeOut7E01.load();
    QByteArray reply;
    send7E01(probe, kIdleReadMs, reply);
}

// 7E01 and 7E07 frames wait for a reply. Every other kind is only written.
int ZDDeviceConnector::serve(ZDSendRequest &request, QByteArray &reply)
{
    switch (GetDataStreamProtocol(request.data)) {
    case Protocol_7E01:
        return send7E01(request, kIdleReadMs, reply);
    case Protocol_7E07:
        return send7E07(request, kIdleReadMs, reply);
    default:
        return send7Exx(request, kIdleReadMs, reply);
    }
}

// Writes kChunkBytes at a time and stores the running count in progress. It returns false on a
// stop or a failed write. When a stop cuts the pause after a chunk short, true still comes back if
// that was the last chunk.
bool ZDDeviceConnector::writeInChunks(const QByteArray &frame, int pauseMs, int &written,
                                      std::atomic<qint64> *progress)
{
    written = 0;
    while (written < frame.size()) {
        if (stopping())
            return false;
        const QByteArray chunk = frame.mid(written, kChunkBytes);
        if (!m_transport->write(chunk))
            return false;
        written += chunk.size();
        if (progress)
            progress->store(written);
        if (pauseMs > 0 && !pauseUnlessStopped(pauseMs))
            return written == frame.size();
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Send paths

int ZDDeviceConnector::send7E01(ZDSendRequest &request, int idle, QByteArray &reply)
{
    // Validates the frame, writes it whole, then reads until a matching reply is complete and cuts
    // it out. Bytes after the reply go to passOn with mayWait true; without a valid reply the
    // whole buffer goes there. Image read-backs match only their own code and use
    // kImageReplyTimeoutMs. Other commands match by code only when repliesMatchByCode allows.
    qCDebug(lcConnection) << "***DataStream*** ---------------------------------------------";
    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E01] Send, MsgId:%1, TimeOut:%2").arg(request.msgId).arg(request.timeout);
    QString code;
    QByteArray parameter;
    QStringList codes;
    if (!ZDCheckDataStreamCmd(request.data, code, parameter, &codes))
        return SendResult_BadFrame;
    const bool image = isImageReadBack(code);

    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E01] WriteEx! WriteSize:%1").arg(request.data.size());
    if (!m_transport->write(request.data)) {
        qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E01] writeEx fail! isConnected:%1").arg(m_transport->is_open());
        return SendResult_WriteFailed;
    }

    ReplyWait wait;
    if (image) {
        wait.imageCode = code;
        wait.parameter = parameter;
        wait.matchCodes = QStringList{code};
        wait.imageWait = imageWaitOn(code, parameter);
    } else if (repliesMatchByCode(request.data, codes)) {
        wait.matchCodes = codes;
    }
    const int timeout = image ? kImageReplyTimeoutMs : m_timeOut7E01.load();
    QByteArray buffer;
    readResponse7E01(wait, timeout, idle, buffer);

    int result = SendResult_Failed;
    QByteArray frame, rest;
    if (wait.headerFound) {
        if (image) {
            // An image reply is cut at its computed size because its image bytes may contain ';'
            // 0x03. Without a size, SplitDataStream's frame is used, and only when no bytes
            // preceded it.
            if (wait.expectedSize > 0 && buffer.size() >= wait.expectedSize) {
                frame = buffer.left(wait.expectedSize);
                rest = buffer.mid(wait.expectedSize);
            } else {
                QByteArray prefix;
                if (!SplitDataStream(buffer, prefix, frame, rest) || !prefix.isEmpty())
                    frame.clear();
            }
        } else {
            // A text reply ends at its first ';' 0x03: a push behind it in the same read is not part of it.
            const int end = buffer.indexOf(kEnd);
            if (end >= 0) {
                frame = buffer.left(end + kEndLen);
                rest = buffer.mid(end + kEndLen);
            }
        }
    }
    // Only a cut frame whose protocol is 7E01 counts as the reply; anything else sends the whole
    // buffer on.
    if (!frame.isEmpty() && GetDataStreamProtocol(frame) == Protocol_7E01) {
        reply = frame;
        result = 0;
        passOn(rest, true);
    } else {
        // What arrived is not the answer: passed on, never dropped.
        passOn(buffer, false);
    }
    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E01] Finished! ErrorCode:%1, ResponseSize:%2").arg(result).arg(reply.size());
    return result;
}

// Returns the header's position before the removal, or -1. Bytes before a found header go to
// passOn, so the buffer then starts at the header. Without a header, all but the last 13 bytes go
// on: a 40-byte buffer passes on 27 and keeps 13.
int ZDDeviceConnector::takeReplyHeader(QByteArray &buffer, EDataProtocol protocol, const QStringList &codes)
{
    const int p = GetCmdResponsePos(buffer, protocol, codes);
    if (p < 0) {
        // Keep what may hold the start of a header and its command code.
        if (buffer.size() > kReplyHeaderBytes) {
            passOn(buffer.left(buffer.size() - kReplyHeaderBytes), true);
            buffer.remove(0, buffer.size() - kReplyHeaderBytes);
        }
        return -1;
    }
    if (p > 0) {
        passOn(buffer.left(p), false);
        buffer.remove(0, p);
    }
    return p;
}

// Reads until the reply is complete, the device is removed, the loop stops or a time limit passes.
// The silence clock starts at the first of a run of empty reads, which then pause 5, 10, 15 ms and
// so on. With no header, a text reply gives up once total time reaches timeoutMs even while bytes
// arrive; image replies are bounded only by silence.
void ZDDeviceConnector::readResponse7E01(ReplyWait &wait, int timeoutMs, int idle, QByteArray &buffer)
{
    const bool image = !wait.imageCode.isEmpty();
    QElapsedTimer total;
    QElapsedTimer silence;
    total.start();
    silence.start();
    int emptyReads = 0;
    while (!stopping()) {
        const int got = m_transport->read_until(buffer, uint(idle), kDefaultInterval, kEnd, kEndLen, nullptr);
        if (got > 0) {
            emptyReads = 0;
            if (!wait.headerFound) {
                wait.headerFound = takeReplyHeader(buffer, Protocol_7E01, wait.matchCodes) >= 0;
            }
            // Tried after each read until the length field is in. While it returns -1, completion
            // falls back to finding the end marker.
            if (wait.headerFound && image && wait.expectedSize < 0)
                wait.expectedSize = GetDataStreamExtendFrameSize(buffer, wait.imageCode.toLatin1(), wait.parameter);
            if (wait.headerFound) {
                const bool complete = wait.expectedSize >= 0 ? buffer.size() >= wait.expectedSize
                                                             : HasDataStreamEnd(buffer);
                if (complete) {
                    wait.complete = true;
                    return;
                }
            }
            if (!wait.headerFound && !image && total.elapsed() >= timeoutMs)
                return;
        } else {
            if (m_deviceRemoved.load())
                return;
            if (emptyReads == 0)
                silence.restart();
            if (wait.imageWait && silence.elapsed() >= kImageSilenceMs)
                return;
            if (silence.elapsed() >= timeoutMs)
                return;
            ++emptyReads;
            if (!pauseUnlessStopped(5 * emptyReads))
                return;
        }
    }
}

// Writes in paced chunks while publishing progress, then reads until GetDataStreamFrameSize's size
// is buffered, the request timeout passes or silence reaches silenceLimit7E07. The reply is then
// cut with SplitDataStream and its frame checked; a failed check gives BadReplyCrc.
int ZDDeviceConnector::send7E07(ZDSendRequest &request, int idle, QByteArray &reply)
{
    qCDebug(lcConnection) << "***DataStream*** ---------------------------------------------";
    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] Send, MsgId:%1, TimeOut:%2").arg(request.msgId).arg(request.timeout);
    QString code;
    QByteArray parameter;
    QStringList codes;
    if (!ZDCheckDataStreamCmd(request.data, code, parameter, &codes))
        return SendResult_BadFrame;
    QByteArray frame = request.data;
    if (!AppendDataStreamCrc(frame, false))
        return SendResult_BadFrame;

    int result = SendResult_Failed;
    int written = 0;
    // Shown as progress until this send returns, reply wait included.
    m_sendWritten = 0;
    m_sendTotal = frame.size();
    // Its destructor resets m_sendTotal on every return path, so sendProgress reports false once
    // this send is over.
    struct ProgressEnd
    {
        std::atomic<qint64> &total;
        ~ProgressEnd() { total = 0; }
    } progressEnd{m_sendTotal};
    const bool allWritten = writeInChunks(frame, kChunkPauseMs, written, &m_sendWritten);
    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] WriteEx! WriteSize:%1, TotalSize:%2").arg(written).arg(frame.size())
             << codes;
    if (!allWritten) {
        qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] writeEx fail! isConnected:%1").arg(m_transport->is_open());
        // A write cut short by a stop reports Failed, not WriteFailed.
        result = stopping() ? SendResult_Failed : SendResult_WriteFailed;
    } else {
        const int silenceLimit = silenceLimit7E07(frame.size(), request.timeout);
        QElapsedTimer total;
        QElapsedTimer silence;
        total.start();
        silence.start();
        int emptyReads = 0;
        bool headerFound = false;
        int expectedSize = -1;
        QByteArray buffer;
        while (total.elapsed() < request.timeout && !stopping()) {
            if (m_deviceRemoved.load())
                break;
            const int got = m_transport->read_until(buffer, uint(idle), kDefaultInterval, kEnd, kEndLen, nullptr);
            if (got <= 0) {
                ++emptyReads;
                // The first empty read of a run only starts the silence clock; the limit is
                // checked from the second one on. Each empty read then pauses 10 ms.
                if (emptyReads == 1) {
                    silence.restart();
                } else {
                    if (emptyReads % 100 == 0)
                        qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] ReadUntil fail! ReadSize==0! Retry:%1, Elapsed:%2, UseTime:%3")
                                        .arg(emptyReads).arg(silence.elapsed()).arg(total.elapsed());
                    if (silence.elapsed() >= silenceLimit) {
                        qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] ReadUntil fail! ReadSize==0 Timeout! Timeout:%1, Elapsed:%2, UseTime:%3")
                                        .arg(silenceLimit).arg(silence.elapsed()).arg(total.elapsed());
                        break;
                    }
                }
                if (!pauseUnlessStopped(10))
                    break;
                continue;
            }
            emptyReads = 0;
            if (!headerFound) {
                const int p = takeReplyHeader(buffer, Protocol_7E07, codes);
                if (p >= 0) {
                    headerFound = true;
                    if (p > 0)
                        qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] GetCmdResponsePos *Prepend-Exist! Index:%1").arg(p);
                    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] GetCmdResponsePos Prefix-Exist! Index:%1").arg(p);
                }
            }
            // Computed once the header is in; -1 keeps the loop reading until timeout or silence.
            if (headerFound && expectedSize < 0)
                expectedSize = GetDataStreamFrameSize(Protocol_7E07, buffer, false);
            if (expectedSize >= 0 && buffer.size() >= expectedSize)
                break;
        }

        QByteArray before, replyFrame, after;
        // before and after go to passOn whether or not the frame check passes.
        if (headerFound && SplitDataStream(buffer, before, replyFrame, after) && !replyFrame.isEmpty()) {
            if (CheckDataStreamCrc(replyFrame, false)) {
                reply = replyFrame;
                result = 0;
            } else {
                result = SendResult_BadReplyCrc;
            }
            passOn(before, false);
            passOn(after, true);
        } else {
            result = SendResult_Failed;
            passOn(buffer, false); // left from a timed-out exchange: passed on, never dropped
        }
        qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] ReadUntil! ErrorCode:%1, ReadSize:%2, UseTime:%3, NeedReadSize:%4, ReadEmptyTimeout:%5")
                        .arg(result).arg(buffer.size()).arg(total.elapsed()).arg(expectedSize).arg(silenceLimit);
    }
    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7E07] Finished! ErrorCode:%1, ResponseSize:%2").arg(result).arg(reply.size());
    // Only a successful reply to RUNONE, RUNSTX or RUNSTP clears the dispatcher's pending pushes.
    if (result == 0
        && (codes.contains(QStringLiteral("RUNONE")) || codes.contains(QStringLiteral("RUNSTX"))
            || codes.contains(QStringLiteral("RUNSTP"))))
        m_dispatcher.clearPending(); // pushes half received before such a command are abandoned
    return result;
}

// Other protocols are written in unpaced chunks and no reply is awaited. The reply stays empty and
// idle is unused.
int ZDDeviceConnector::send7Exx(ZDSendRequest &request, int idle, QByteArray &reply)
{
    Q_UNUSED(idle);
    reply.clear();
    qCDebug(lcConnection) << "***DataStream*** ---------------------------------------------";
    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7Exx] Send, MsgId:%1, TimeOut:%2").arg(request.msgId).arg(request.timeout);
    int written = 0;
    const bool allWritten = writeInChunks(request.data, 0, written);
    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7Exx] WriteEx! WriteSize:%1, TotalSize:%2").arg(written).arg(request.data.size());
    const int result = allWritten ? SendResult_Ok : (stopping() ? SendResult_Failed : SendResult_WriteFailed);
    qCDebug(lcConnection) << QStringLiteral("***DataStream*** [7Exx] Finished! ErrorCode:%1, ResponseSize:%2").arg(result).arg(0);
    return result;
}

} // namespace zdkit
