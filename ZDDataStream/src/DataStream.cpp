// The handle's lifecycle: the reader thread, starting and stopping port readers, the port close
// and the notification record.
#include "DataStream.h"

#include "ComPorts.h"
#include "ModuleSettings.h"
#include "PortRegistry.h"

#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace zds;

struct DataStream::NotifyRecord
{
    std::recursive_timed_mutex lock;    // held around every callback and every change
    ZddsStatusCallback status = nullptr;
    ZddsDataCallback data = nullptr;
    void *context = nullptr;
};

namespace {

void signalFd(int fd)
{
    const uint64_t one = 1;
    if (fd >= 0)
        (void)!::write(fd, &one, sizeof one);
}

void drainFd(int fd)
{
    uint64_t value;
    if (fd >= 0)
        (void)!::read(fd, &value, sizeof value);
}

} // namespace

DataStream::DataStream()
{
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_stopFd < 0 || m_wakeFd < 0 || !m_closeSignal.valid() || !m_buffer.valid())
        return;
    try {
        m_reader = std::thread(&DataStream::readerLoop, this);
        m_readerStarted = true;
    } catch (const std::system_error &) {
        ZDS_LOG(2, "%s %s", "CreateThread", "error");
    }
}

DataStream::~DataStream()
{
    // A handle that goes holds no device: an entry left by a failed open would refuse that
    // device to every later open of this process.
    unregisterPath();
    stop();
    if (m_readerStarted) {
        {
            std::lock_guard<std::mutex> guard(m_stateLock);
            m_quit = true;
            signalFd(m_stopFd);
            m_stateChanged.notify_all();
        }
        // The reader is idle after the stop and sees the quit at once.
        ZDS_LOG(6, "%s(%d)-%s WaitForSingleObject Begin", __FILE_NAME__, __LINE__, "DataStream::~DataStream");
        m_reader.join();
        ZDS_LOG(6, "%s(%d)-%s WaitForSingleObject End", __FILE_NAME__, __LINE__, "DataStream::~DataStream");
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        portClose();
    }
    if (m_stopFd >= 0)
        ::close(m_stopFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

std::u16string DataStream::portPath() const
{
    std::lock_guard<std::mutex> guard(m_pathLock);
    return m_portPath;
}

// ---- reader thread

void DataStream::readerLoop()
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    m_running = false;
    m_idle = true;
    m_stateChanged.notify_all();
    for (;;) {
        // Waiting here is waiting for work, not for a device: a time-out only logs and waits on.
        const int limit = infiniteWait();
        if (limit < 0) {
            m_stateChanged.wait(lock, [this] { return m_start || m_quit; });
        } else if (!m_stateChanged.wait_for(lock, std::chrono::milliseconds(limit),
                                            [this] { return m_start || m_quit; })) {
            ZDS_LOG(6, "%s %s", "thread_read_loop", "wait time-out");
            continue;
        }
        if (m_quit)
            break;
        m_buffer.clear();
        m_start = false;
        m_stop = false;
        drainFd(m_stopFd);
        drainFd(m_wakeFd);
        m_idle = false;
        m_running = true;
        ++m_runs;
        m_stateChanged.notify_all();
        lock.unlock();

        switch (portKind()) {
        case TcpClient:
            runTcpReader();
            break;
        case ModbusMaster:
            runModbusReader();
            break;
        case DataPipe:
        case HidPos:
        case HidPosMi:
            runUsbReader();
            break;
        default:
            runPortReader();
        }

        m_buffer.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lock.lock();
        m_running = false;
        m_idle = true;
        m_stateChanged.notify_all();
    }
    ZDS_LOG(5, "%s %s", "thread_read_loop", "quit");
}

bool DataStream::stopRequested() const
{
    std::lock_guard<std::mutex> guard(m_stateLock);
    return m_stop || m_quit;
}

// One wait of a generic reader: false when the reader must end (a stop, a failed or timed-out
// wait; logged), true with the port's poll events (0: only the wake eventfd, now drained).
bool DataStream::waitForInput(int fd, int timeoutMs, short *revents)
{
    for (;;) {
        struct pollfd fds[3] = {{fd, POLLIN, 0}, {m_stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int rc = ::poll(fds, 3, timeoutMs);
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc < 0) {
            ZDS_LOG_ERR(2, "ReadFile");
            return false;
        }
        if (rc == 0) {
            ZDS_LOG(2, "Error WaitForMultipleObjects result:%u", 258u);
            return false;
        }
        if (fds[1].revents) {
            ZDS_LOG(5, "ExitThreadEvent: Prepare to stop read_thread. CancelIo.");
            ZDS_LOG(5, "ExitThreadEvent: Prepare to close_file");
            return false;
        }
        if (fds[2].revents)
            drainFd(m_wakeFd);
        *revents = fds[0].revents;
        return true;
    }
}

// One poll loop serves every tty port; it logs under the name of the reader it stands for.
void DataStream::runPortReader()
{
    const char *name = portKind() == TcpServer                 ? "DataStream::thead_read_tcp_server"
                       : (portKind() == Com && m_useCommEvents) ? "DataStream::thead_read_com"
                                                                : "DataStream::thead_read";
    ZDS_LOG(5, "Running read thread");
    const int fd = m_fd.load();
    bool statusSent = false;
    std::unique_ptr<uint8_t[]> chunk(new uint8_t[65536]);
    while (fd >= 0) {
        if (!statusSent)
            statusSent = callStatus(2, name);
        short revents = 0;
        if (!waitForInput(fd, infiniteWait(), &revents))
            break;
        if (revents & POLLIN) {
            const ssize_t n = ::read(fd, chunk.get(), 65536);
            if (n > 0) {
                ZDS_LOG(6, "recv:%u", unsigned(n));
                m_buffer.put(chunk.get(), uint32_t(n));
                callData(chunk.get(), uint32_t(n), name);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n == 0) {
                // Readable with nothing to read: the line was hung up.
                ZDS_LOG(2, "ReadError: mode:%u get zero bytes.", unsigned(portKind()));
            } else {
                ZDS_LOG_ERR(2, "ReadFile");
            }
            break;
        }
        if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
            ZDS_LOG(2, "ReadError: mode:%u hang-up.", unsigned(portKind()));
            break;
        }
    }
    callStatus(1, name);
    ZDS_LOG(5, "Ensure hfile is not used by others");
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        ZDS_LOG(4, "%s=0x%08x", portKind() == Com ? "Close COM" : "Close", unsigned(m_fd.load()));
        portClose();
    }
    ZDS_LOG(4, "%s stoped. ", name);
}

bool DataStream::startPortReader()
{
    std::unique_lock<std::mutex> lock(m_stateLock);
    const uint64_t before = m_runs;
    m_start = true;
    m_stateChanged.notify_all();
    // The reader thread is idle or finishing a run; it takes the start at once.
    m_stateChanged.wait(lock, [&] { return m_runs != before || m_quit; });
    return m_runs != before;
}

void DataStream::stopReader()
{
    // A handle without a reader thread has nothing to stop (and never becomes idle).
    if (!m_readerStarted)
        return;
    std::unique_lock<std::mutex> lock(m_stateLock);
    m_stop = true;
    signalFd(m_stopFd);
    m_stateChanged.notify_all();
    m_stateChanged.wait(lock, [this] { return m_idle && !m_start; });
}

void DataStream::stop()
{
    stopReader();
    closeTcp();
    closeModbus();
}

void DataStream::registerPath(const std::u16string &path)
{
    {
        std::lock_guard<std::mutex> guard(m_pathLock);
        m_portPath = path;
    }
    // A path that cannot be entered is logged; the open goes on.
    m_registered = PortRegistry::portOpened(path, this);
}

void DataStream::unregisterPath()
{
    if (m_registered.exchange(false))
        PortRegistry::portClosed(portPath(), this);
}

// An open in another thread is ended (it holds the open lock except while it waits, and its
// waits end with the signal); one that begins later waits for this close to end.
void DataStream::close()
{
    std::lock_guard<std::mutex> open(m_openLock);
    m_closeSignal.raise();
    unregisterPath();
    stop();
}

void DataStream::portClose()
{
    const int fd = m_fd.load();
    if (fd >= 0 && !m_modbus) {     // a Modbus socket is libmodbus's: closeModbus
        unregisterPath();
        m_fd = -1;
        if (m_hid || m_bulk)
            closeUsbPort();
        else
            zdcom::closeTty(fd);
    }
    std::lock_guard<std::mutex> guard(m_notifyGuard);
    m_notify.reset();
}

// ---- notification record

std::shared_ptr<DataStream::NotifyRecord> DataStream::notifyRecord() const
{
    std::lock_guard<std::mutex> guard(m_notifyGuard);
    return m_notify;
}

bool DataStream::createNotifyRecord()
{
    auto record = std::make_shared<NotifyRecord>();
    std::lock_guard<std::mutex> guard(m_notifyGuard);
    m_notify = record;
    return true;
}

bool DataStream::lockRecord(NotifyRecord &record, const char *who)
{
    const int limit = infiniteWait();
    ZDS_LOG(6, "%s(%d)-%s WaitForSingleObject Begin", __FILE_NAME__, __LINE__, who);
    bool owned = true;
    if (limit < 0)
        record.lock.lock();
    else
        owned = record.lock.try_lock_for(std::chrono::milliseconds(limit));
    ZDS_LOG(6, "%s(%d)-%s WaitForSingleObject End", __FILE_NAME__, __LINE__, who);
    return owned;
}

bool DataStream::callStatus(int status, const char *who)
{
    const auto record = notifyRecord();
    if (!record || !lockRecord(*record, who))
        return false;
    const bool called = record->status != nullptr;
    if (called)
        record->status(status, record->context);
    record->lock.unlock();
    return called;
}

void DataStream::callData(const uint8_t *data, uint32_t count, const char *who)
{
    const auto record = notifyRecord();
    if (!record || !lockRecord(*record, who))
        return;
    if (record->data)
        record->data(data, int(count), record->context);
    record->lock.unlock();
}

namespace {
int notifyRefused(int *err)
{
    if (err) {
        *err = ZDDS_ERR_ARGUMENT;
        ZDS_LOG(2, "%s=%i", "error", ZDDS_ERR_ARGUMENT);
    }
    return 0;
}
} // namespace

int DataStream::registerNotify(ZddsStatusCallback status, ZddsDataCallback data, void *context, int *err)
{
    const auto record = notifyRecord();
    if (!record || !lockRecord(*record, "zdds_register_notify"))
        return notifyRefused(err);
    record->context = context;
    if (data)
        record->data = data;
    record->status = status;
    record->lock.unlock();
    // The reader looks for a status callback at its next pass: make that pass now.
    if (status)
        signalFd(m_wakeFd);
    return 1;
}

int DataStream::unregisterNotify(bool clearStatus, bool clearData, int *err)
{
    const auto record = notifyRecord();
    if (!record || !lockRecord(*record, "zdds_unregister_notify"))
        return notifyRefused(err);
    if (clearStatus)
        record->status = nullptr;
    if (clearData)
        record->data = nullptr;
    record->lock.unlock();
    return 1;
}

int DataStream::notifyStatus(int *hasStatus, int *hasData, int *err)
{
    const auto record = notifyRecord();
    if (!record || !hasStatus || !hasData || !lockRecord(*record, "zdds_notify_status"))
        return notifyRefused(err);
    *hasStatus = record->status ? 1 : 0;
    *hasData = record->data ? 1 : 0;
    record->lock.unlock();
    return 1;
}
