#include "ZDNetworkWorker.h"
#include "ZDKitLogging.h"

#include "ZDTcpSocket.h"

#include <QDebug>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zdkit {

namespace {
constexpr int kConnectWaitMs = 1000;
// Qt's own socket buffer; with it full Qt stops reading from the kernel.
constexpr qint64 kSocketReadBuffer = 1024 * 1024;
// A loader answers a firmware frame within tens of microseconds, and going to sleep and being
// woken by the worker costs as much again; so read_data first watches this long for bytes,
// giving way to other threads, before it sleeps. Only firmware downloads use read_data.
constexpr auto kArrivalWatch = std::chrono::microseconds(100);
// How long a read whose time is up waits for this thread to take in what the kernel already
// holds (only a loaded machine that does not run this thread makes it wait at all).
constexpr auto kLateTakeIn = std::chrono::milliseconds(2000);

std::chrono::milliseconds budget(uint ms)
{
    return std::chrono::milliseconds(ms);
}
}

ZDNetworkWorker::ZDNetworkWorker() = default;

ZDNetworkWorker::~ZDNetworkWorker()
{
    qCDebug(lcConnection) << "ZDNetworkWorker::~ZDNetworkWorker()...";
    // The worker thread has ended; taking its locks orders its last steps before this one.
    { std::lock_guard<std::mutex> lock(m_bufferLock); }
    { std::lock_guard<std::mutex> lock(m_taskLock); }
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        closeSendDescriptorLocked();
    }
    if (m_socket)
        m_socket->disconnect(this);
    delete m_socket;
}

void ZDNetworkWorker::setReadInterruptCheck(std::function<bool()> check)
{
    m_interruptCheck = std::move(check);
}

void ZDNetworkWorker::wakeReader()
{
    std::lock_guard<std::mutex> lock(m_bufferLock);
    m_arrived.notify_all();
}

int ZDNetworkWorker::bufferedBytes() const
{
    std::lock_guard<std::mutex> lock(m_bufferLock);
    return m_buffer.size();
}

bool ZDNetworkWorker::connect_to_tcp(QString ip, ushort port, bool isReconnectEnable)
{
    qCDebug(lcConnection) << "ZDNetworkWorker::connect_to_tcp..." << QThread::currentThreadId();
    if (!m_socket) {
        m_socket = new ZDTcpSocket(nullptr, isReconnectEnable);
        m_socket->setReadBufferSize(kSocketReadBuffer);
        m_socket->setReadBudget([this] {
            std::lock_guard<std::mutex> lock(m_bufferLock);
            return qint64(kReceiveBufferCap) - m_buffer.size();
        });
        connect(m_socket, &ZDTcpSocket::connectChanged, this, &ZDNetworkWorker::connectChanged);
        connect(m_socket, &ZDTcpSocket::binaryMessageReceived, this, &ZDNetworkWorker::OnBinaryMessageReceived);
        connect(m_socket, &QAbstractSocket::stateChanged, this, &ZDNetworkWorker::trackLinkState);
        connect(m_socket, &QIODevice::bytesWritten, this, &ZDNetworkWorker::noteSocketBacklog);
    }
    const bool ok = m_socket->connectTcp(ip, port, kConnectWaitMs);
    trackLinkState(m_socket->state());
    return ok;
}

bool ZDNetworkWorker::connect_to_tcp(QString ip, ushort port)
{
    return connect_to_tcp(ip, port, true);
}

bool ZDNetworkWorker::disconnect_from_host()
{
    if (m_socket) {
        m_socket->closeOnPurpose();
        trackLinkState(m_socket->state());
    }
    wakeReader();
    return true;
}

bool ZDNetworkWorker::write(QByteArray data)
{
    if (!m_socket)
        return false;
    if (m_socket->state() != QAbstractSocket::ConnectedState || data.isEmpty())
        return false;
    const qint64 written = m_socket->write(data);
    m_socket->flush();
    noteSocketBacklog();
    return written == data.size();
}

bool ZDNetworkWorker::send(const QByteArray &data)
{
    if (data.isEmpty())
        return false;
    int sent = 0;
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        if (m_sendFd >= 0 && m_handedOver == 0 && m_socketBacklog == 0) {
            const ssize_t n = ::send(m_sendFd, data.constData(), size_t(data.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n == data.size())
                return true;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return false; // the link is broken; the socket reports it in its own thread
            sent = n > 0 ? int(n) : 0;
        }
        m_handedOver += data.size() - sent;
    }
    // The socket buffers what the kernel cannot take now, as it did for every write before.
    const QByteArray rest = sent ? data.mid(sent) : data;
    bool ok = false;
    runInWorkerThread([&] {
        ok = write(rest);
        std::lock_guard<std::mutex> lock(m_sendLock);
        m_handedOver -= rest.size();
    });
    return ok;
}

void ZDNetworkWorker::trackLinkState(QAbstractSocket::SocketState state)
{
    const bool connected = state == QAbstractSocket::ConnectedState;
    m_connected.store(connected);
    std::lock_guard<std::mutex> lock(m_sendLock);
    const qintptr descriptor = m_socket ? m_socket->socketDescriptor() : -1;
    if (connected && m_sendFd < 0 && descriptor >= 0)
        m_sendFd = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0); // on failure writes go through the socket
    else if (!connected)
        closeSendDescriptorLocked();
    m_socketBacklog = m_socket ? m_socket->bytesToWrite() : 0;
}

void ZDNetworkWorker::noteSocketBacklog()
{
    std::lock_guard<std::mutex> lock(m_sendLock);
    m_socketBacklog = m_socket ? m_socket->bytesToWrite() : 0;
}

void ZDNetworkWorker::closeSendDescriptorLocked()
{
    if (m_sendFd >= 0)
        ::close(m_sendFd);
    m_sendFd = -1;
}

QByteArray ZDNetworkWorker::takeAllLocked()
{
    QByteArray out;
    out.swap(m_buffer);
    return out;
}

void ZDNetworkWorker::afterTake(bool wasFull)
{
    // The socket stopped reading while the buffer was full: let it read again.
    if (wasFull && !m_pullPending.exchange(true))
        QMetaObject::invokeMethod(this, "pullFromSocket", Qt::QueuedConnection);
}

QByteArray ZDNetworkWorker::read_ex(uint reponse_time, uint interval, uint *error)
{
    Q_UNUSED(interval);
    Q_UNUSED(error);
    const auto deadline = Clock::now() + budget(reponse_time);
    std::unique_lock<std::mutex> lock(m_bufferLock);
    // The whole budget is waited for (callers judge a whole answer by one read), unless the
    // reader is asked to end early.
    m_arrived.wait_until(lock, deadline, [&] { return interrupted(); });
    takeInArrived(lock);
    const bool wasFull = m_buffer.size() >= kReceiveBufferCap;
    QByteArray out = takeAllLocked();
    lock.unlock();
    afterTake(wasFull);
    return out;
}

QByteArray ZDNetworkWorker::readIdle(uint reponse_time, uint gather_time,
                                     const std::function<bool(const QByteArray &)> &complete)
{
    std::unique_lock<std::mutex> lock(m_bufferLock);
    // Sleeps until something arrives: the socket's notifier in the worker thread wakes us, so an
    // idle link costs no wake-ups here.
    m_arrived.wait_until(lock, Clock::now() + budget(reponse_time),
                         [&] { return interrupted() || !m_buffer.isEmpty(); });
    if (!m_buffer.isEmpty()) {
        // Bytes are in: gather the rest of the burst, unless the caller's check finds a whole frame.
        m_arrived.wait_until(lock, Clock::now() + budget(gather_time),
                             [&] { return interrupted() || (complete && complete(m_buffer)); });
    }
    const bool wasFull = m_buffer.size() >= kReceiveBufferCap;
    QByteArray out = takeAllLocked();
    lock.unlock();
    afterTake(wasFull);
    return out;
}

QByteArray ZDNetworkWorker::read_until(uint reponse_time, uint interval, QByteArray pat, uint *error)
{
    if (pat.isEmpty())
        return read_ex(reponse_time, interval, error);
    const auto deadline = Clock::now() + budget(reponse_time);
    std::unique_lock<std::mutex> lock(m_bufferLock);
    int searchFrom = 0;
    m_arrived.wait_until(lock, deadline, [&] {
        if (m_buffer.indexOf(pat, searchFrom) >= 0)
            return true;
        // Only the new bytes (and a terminator split across arrivals) need looking at next time.
        searchFrom = qMax(0, m_buffer.size() - pat.size() + 1);
        return interrupted();
    });
    if (m_buffer.indexOf(pat) < 0)
        takeInArrived(lock);
    const bool wasFull = m_buffer.size() >= kReceiveBufferCap;
    QByteArray out = takeAllLocked();
    lock.unlock();
    afterTake(wasFull);
    return out;
}

uint ZDNetworkWorker::read_data(quint8 *pszBuffer, int nBuffer, uint reponse_time)
{
    if (nBuffer <= 0 || !pszBuffer)
        return 0;
    const auto deadline = Clock::now() + budget(reponse_time);
    std::unique_lock<std::mutex> lock(m_bufferLock);
    if (m_buffer.size() < nBuffer)
        watchForArrival(lock, deadline);
    m_arrived.wait_until(lock, deadline, [&] { return m_buffer.size() >= nBuffer; });
    if (m_buffer.size() < nBuffer)
        takeInArrived(lock);
    const bool wasFull = m_buffer.size() >= kReceiveBufferCap;
    uint copied = 0;
    if (m_buffer.size() >= nBuffer) {
        memcpy(pszBuffer, m_buffer.constData(), size_t(nBuffer));
        m_buffer.remove(0, nBuffer);
        copied = uint(nBuffer);
    } else if (!m_buffer.isEmpty()) {
        copied = uint(m_buffer.size());
        memcpy(pszBuffer, m_buffer.constData(), copied);
        m_buffer.clear();
    }
    lock.unlock();
    if (copied)
        afterTake(wasFull);
    return copied;
}

void ZDNetworkWorker::watchForArrival(std::unique_lock<std::mutex> &lock, Clock::time_point deadline)
{
    const quint64 seen = m_arrivals.load();
    lock.unlock();
    const auto until = std::min(deadline, Clock::now() + kArrivalWatch);
    while (m_arrivals.load() == seen && Clock::now() < until)
        std::this_thread::yield();
    lock.lock();
}

void ZDNetworkWorker::takeInArrived(std::unique_lock<std::mutex> &lock)
{
    if (m_buffer.size() >= kReceiveBufferCap || interrupted())
        return; // the socket holds back on purpose (flow control), or the read is to end now
    const quint64 takenIn = m_takenIn;
    lock.unlock();
    int waiting = 0;
    {
        std::lock_guard<std::mutex> send(m_sendLock);
        if (m_sendFd < 0 || ::ioctl(m_sendFd, FIONREAD, &waiting) != 0)
            waiting = 0;
    }
    lock.lock();
    if (waiting <= 0)
        return;
    m_arrived.wait_for(lock, kLateTakeIn, [&] {
        return interrupted() || m_takenIn - takenIn >= quint64(waiting) || m_buffer.size() >= kReceiveBufferCap;
    });
}

void ZDNetworkWorker::OnBinaryMessageReceived(QByteArray data)
{
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        // Copied, never shared: the reader's thread must not share storage with this one.
        m_buffer.append(data.constData(), data.size());
        m_takenIn += quint64(data.size());
    }
    m_arrivals.fetch_add(1);
    // Woken after the lock is free, so the reader does not wake only to wait for it.
    m_arrived.notify_all();
}

void ZDNetworkWorker::pullFromSocket()
{
    m_pullPending.store(false);
    if (m_socket && m_socket->bytesAvailable() > 0)
        m_socket->onReadyRead();
}

void ZDNetworkWorker::runInWorkerThread(const std::function<void()> &task)
{
    if (QThread::currentThread() == thread()) {
        task();
        return;
    }
    auto entry = std::make_shared<Task>();
    entry->run = task;
    std::unique_lock<std::mutex> lock(m_taskLock);
    m_tasks.append(entry);
    QMetaObject::invokeMethod(this, "runTasks", Qt::QueuedConnection);
    m_taskDone.wait(lock, [&] { return entry->done; });
}

void ZDNetworkWorker::runTasks()
{
    for (;;) {
        std::shared_ptr<Task> entry;
        {
            std::lock_guard<std::mutex> lock(m_taskLock);
            if (m_tasks.isEmpty())
                return;
            entry = m_tasks.takeFirst();
        }
        entry->run();
        std::lock_guard<std::mutex> lock(m_taskLock);
        entry->done = true;
        m_taskDone.notify_all();
    }
}

void ZDNetworkWorker::shutdown()
{
    {
        std::lock_guard<std::mutex> lock(m_sendLock);
        closeSendDescriptorLocked();
    }
    if (m_socket)
        m_socket->disconnect(this);
    delete m_socket;
    m_socket = nullptr;
    m_connected.store(false);
    wakeReader();
}

} // namespace zdkit
