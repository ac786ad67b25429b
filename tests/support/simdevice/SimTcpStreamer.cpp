/*
 * Serves the simulated device's byte pattern over loopback TCP. start binds an ephemeral port, one
 * acceptor thread takes connections, and each connection gets a thread of its own. That thread
 * sends m_total pattern bytes from offset zero, records the checksum (checksum*31 + byte) of a
 * complete send, then idles until the host closes. A pipe is the quit signal: the destructor sets
 * m_quit and writes to the pipe so that every poll returns.
 */
#include "SimTcpStreamer.h"

#include "SimPtyDevice.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zdsim {

SimTcpStreamer::SimTcpStreamer(int64_t total) : m_total(total) {}

SimTcpStreamer::~SimTcpStreamer()
{
    m_quit = true;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "q", 1);
    if (m_acceptor.joinable())
        m_acceptor.join();
    // The acceptor is joined first, so the list of stream threads no longer grows while it is
    // joined.
    for (std::thread &stream : m_streams)
        stream.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1]})
        if (fd >= 0)
            ::close(fd);
}

bool SimTcpStreamer::start()
{
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The wake pipe is never drained, so once written it wakes every poll that is waiting on it.
    if (m_listen < 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listen, 16) != 0
        || ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void SimTcpStreamer::acceptLoop()
{
    while (!m_quit) {
        struct pollfd fds[2] = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}};
        // The one-second timeout re-checks m_quit even without a wake. A readable wake pipe means
        // quit.
        if (::poll(fds, 2, 1000) <= 0 || fds[0].revents)
            continue;
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard<std::mutex> guard(m_lock);
        m_streams.emplace_back([this, fd] { serve(fd); });
    }
}

void SimTcpStreamer::serve(int fd)
{
    std::vector<uint8_t> chunk(65536);
    SimPtyDevice::PatternCursor cursor;
    uint64_t checksum = 0;
    int64_t sent = 0;
    bool broken = false;
    while (sent < m_total && !m_quit && !broken) {
        const size_t n = size_t(std::min<int64_t>(int64_t(chunk.size()), m_total - sent));
        for (size_t i = 0; i < n; ++i) {
            chunk[i] = cursor.next();
            checksum = checksum * 31 + chunk[i];
        }
        for (size_t done = 0; done < n;) {
            // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. EINTR
            // is retried, and any other failure marks the stream broken.
            const ssize_t w = ::send(fd, chunk.data() + done, n - done, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                broken = true;
                break;
            }
            done += size_t(w);
        }
        sent += int64_t(n);
    }
    // Only a complete send records its checksum; with several hosts, the last one to finish sets
    // it.
    if (!broken && sent == m_total)
        m_checksum = checksum;
    // Idle until the host closes (or we quit).
    while (!m_quit && !broken) {
        struct pollfd fds[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 2, 1000) > 0) {
            if (fds[1].revents)
                break;
            char scrap[256];
            // A recv result of 0 means the host closed the connection. Any data is discarded.
            if (::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) == 0)
                break;
        }
    }
    ::close(fd);
}

} // namespace zdsim
