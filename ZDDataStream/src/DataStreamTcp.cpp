// The TCP client port on Boost.Asio: a bounded connect that a close ends at once, 1 KiB
// asynchronous receives on an I/O thread of the port, and the one-byte network probe.
#include "DataStream.h"

#include "IpcInternal.h"
#include "ModuleSettings.h"
#include "NetworkDeviceKey.h"

#include <boost/asio.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

using namespace zds;
using boost::asio::ip::tcp;

namespace {

constexpr int kConnectLimitMs = 5000;
constexpr const char *kConnectLimitVariable = "ZD_CONNECT_LIMIT_MS";
constexpr auto kProbeReadLimit = std::chrono::milliseconds(5000);
constexpr int kImmediateReceives = 64;

// Runs `io` until `done` or `limit`; a raised `stop` (looked at every 20 ms) or the limit closes
// the socket, which ends its pending operations.
void runBounded(boost::asio::io_context &io, tcp::socket &socket, const bool &done, std::chrono::milliseconds limit,
                const StopSignal *stop)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done) {
        io.run_one_for(std::chrono::milliseconds(20));
        if (!done && ((stop && stop->raised()) || std::chrono::steady_clock::now() >= until)) {
            boost::system::error_code ignored;
            socket.close(ignored);
        }
    }
    io.restart();
}

// Connects to the first endpoint of host:service that accepts, within kConnectLimitMs.
boost::system::error_code connectBounded(boost::asio::io_context &io, tcp::socket &socket, const std::string &host,
                                         const std::string &service, const StopSignal *stop)
{
    boost::system::error_code error;
    tcp::resolver resolver(io);
    const auto endpoints = resolver.resolve(tcp::v4(), host, service, error);
    if (error)
        return error;
    bool done = false;
    error = boost::asio::error::timed_out;
    boost::asio::async_connect(socket, endpoints, [&](const boost::system::error_code &e, const tcp::endpoint &) {
        error = e;
        done = true;
    });
    runBounded(io, socket, done, std::chrono::milliseconds(waitLimitMs(kConnectLimitVariable, kConnectLimitMs)),
               stop);
    if (!error && !socket.is_open())
        error = boost::asio::error::timed_out;
    return error;
}

int signalOnce(int fd)
{
    const uint64_t one = 1;
    return int(::write(fd, &one, sizeof one));
}

} // namespace

struct DataStream::TcpPort
{
    boost::asio::io_context io;
    tcp::socket socket{io};
    std::array<uint8_t, 1024> chunk{};
    std::thread ioThread;
    int endedFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // readable after a failed receive

    ~TcpPort()
    {
        io.stop();
        if (ioThread.joinable())
            ioThread.join();
        if (endedFd >= 0)
            ::close(endedFd);
    }
};

void DataStream::TcpPortDeleter::operator()(TcpPort *port) const { delete port; }

bool DataStream::openTcp(const strucPortInfo &record, std::unique_lock<std::mutex> &opening, int *err)
{
    const std::string host = utf8(zddsPackedText(record.path, sizeof record.path));
    const std::string service = std::to_string(record.tcpPort);
    m_tcpHost = host;
    m_tcpPort = record.tcpPort;

    // Another program (or handle) that has this device open keeps it. A TCP client's failed
    // open leaves err 0, also when a close ended it.
    std::u16string key;
    if (!waitUnlessClosed(opening, [&] { key = networkDeviceKey(host, &m_closeSignal); }))
        return closedDuringOpen(err, 0);
    if (!key.empty()) {
        CShareMemoryCtrl list;
        if (list.cmpShareMemory(key.c_str())) {
            ZDS_LOG(5, "cmpShareMemory find repeat.");
            *err = 0;
            return false;
        }
        registerPath(key);
    }

    std::unique_ptr<TcpPort, TcpPortDeleter> tcp(new TcpPort);
    boost::system::error_code error;
    if (!waitUnlessClosed(opening,
                          [&] { error = connectBounded(tcp->io, tcp->socket, host, service, &m_closeSignal); }))
        return closedDuringOpen(err, 0);
    if (error) {
        // Resolve and connect failures are logged with err 0.
        ZDS_LOG(2, "%s", error.message().c_str());
        return false;
    }
    boost::system::error_code ignored;
    tcp->socket.non_blocking(true, ignored);   // the immediate receives must never wait
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        m_tcp = std::move(tcp);
        m_portRecord = record;
        m_portKind = TcpClient;
        m_fd = m_tcp->socket.native_handle();
    }
    return finishOpen();
}

int DataStream::connectDescriptor(const std::string &host, uint16_t port, const StopSignal *stop, std::string *why)
{
    boost::asio::io_context io;
    tcp::socket socket(io);
    const boost::system::error_code error = connectBounded(io, socket, host, std::to_string(port), stop);
    if (error) {
        *why = error.message();
        return -1;
    }
    // Asio closes its own descriptor with the socket; the copy shares the connection.
    const int fd = ::fcntl(socket.native_handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0 || ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        *why = std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

void DataStream::receiveNext(TcpPort *tcp)
{
    tcp->socket.async_read_some(boost::asio::buffer(tcp->chunk),
                                [this, tcp](const boost::system::error_code &error, size_t n) {
        if (error) {
            // The connection broke or closed: nothing is stored and nothing more is asked for.
            if (error != boost::asio::error::operation_aborted)
                ZDS_LOG(2, "%s %s", "DataStream::tcp_read_handler", error.message().c_str());
            signalOnce(tcp->endedFd);
            return;
        }
        deliver(tcp->chunk.data(), uint32_t(n), "DataStream::tcp_read_handler");
        // What is already waiting is taken in further 1 KiB receives here, without a trip
        // through the reactor for each; the next asynchronous receive waits for the rest.
        boost::system::error_code more;
        for (int i = 0; i < kImmediateReceives; ++i) {
            const size_t m = tcp->socket.read_some(boost::asio::buffer(tcp->chunk), more);
            if (more)
                break;
            deliver(tcp->chunk.data(), uint32_t(m), "DataStream::tcp_read_handler");
        }
        if (more && more != boost::asio::error::would_block) {
            ZDS_LOG(2, "%s %s", "DataStream::tcp_read_handler", more.message().c_str());
            signalOnce(tcp->endedFd);
            return;
        }
        receiveNext(tcp);
    });
}

void DataStream::runTcpReader()
{
    const char *name = "DataStream::thead_read_tcp_client";
    ZDS_LOG(5, "Running read thread tcp_client");
    TcpPort *tcp = m_tcp.get();
    if (!tcp)
        return;
    uint64_t drained;
    (void)!::read(tcp->endedFd, &drained, sizeof drained);
    auto work = boost::asio::make_work_guard(tcp->io);
    receiveNext(tcp);
    tcp->ioThread = std::thread([tcp] { tcp->io.run(); });
    bool statusSent = false;
    for (;;) {
        if (!statusSent)
            statusSent = callStatus(2, name);
        struct pollfd fds[3] = {{m_stopFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {tcp->endedFd, POLLIN, 0}};
        const int rc = ::poll(fds, 3, infiniteWait());
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0) {
            ZDS_LOG(2, "Error WaitForMultipleObjects result:%u", 258u);
            break;
        }
        if (fds[0].revents) {
            ZDS_LOG(4, "%s %s", "WAIT_OBJECT_0", "break");
            break;
        }
        if (fds[2].revents)
            break;
        uint64_t value;
        (void)!::read(m_wakeFd, &value, sizeof value);
    }
    callStatus(1, name);
    ZDS_LOG(5, "Wait tcp_read_thread stop...");
    work.reset();
    tcp->io.stop();
    tcp->ioThread.join();
    tcp->io.restart();
    ZDS_LOG(4, "%s stoped. ", name);
}

// The socket, its I/O context and the port's notification record go with the close.
void DataStream::closeTcp()
{
    std::unique_ptr<TcpPort, TcpPortDeleter> tcp;
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        if (!m_tcp)
            return;
        tcp = std::move(m_tcp);
        m_fd = -1;
        unregisterPath();
        boost::system::error_code ignored;
        tcp->socket.close(ignored);
    }
    std::lock_guard<std::mutex> guard(m_notifyGuard);
    m_notify.reset();
}

int DataStream::probe(const char *host, const char *service)
{
    if (!host || !service)
        return 0;
    boost::asio::io_context io;
    tcp::socket socket(io);
    boost::system::error_code error = connectBounded(io, socket, host, service, nullptr);
    if (error) {
        ZDS_LOG(5, "Asio Error: %s", error.message().c_str());
        return 0;
    }
    bool done = false;
    char reply[1024] = {};
    boost::asio::async_write(socket, boost::asio::buffer("?", 1), [&](const boost::system::error_code &e, size_t) {
        error = e;
        if (error) {
            done = true;
            return;
        }
        boost::asio::async_read(socket, boost::asio::buffer(reply, 1), [&](const boost::system::error_code &r, size_t) {
            error = r;
            done = true;
        });
    });
    runBounded(io, socket, done, kProbeReadLimit, nullptr);
    if (error) {
        ZDS_LOG(5, "Asio Error: %s", error.message().c_str());
        return 0;
    }
    ZDS_LOG(5, "Reply is: %s", reply);
    return 1;
}

strucPortInfo DataStream::portRecord() const
{
    std::lock_guard<std::recursive_mutex> guard(m_portLock);
    return m_portRecord;
}
