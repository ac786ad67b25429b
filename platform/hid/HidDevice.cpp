/*
 * Opens a HID node either as a hidraw character device or as a simulated device reached through a
 * SOCK_SEQPACKET socket, and moves reports and feature requests through either one. On the socket
 * each message has a type byte in front. setFeature waits for the feature answer and parks any
 * input reports that arrive meanwhile in m_pending, which readReport drains before it reads the
 * socket again. Waits are bounded by a deadline taken from timeoutMs, and a readable stopFd ends
 * them early.
 */
#include "HidDevice.h"

#include "SocketNode.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zdhid {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until the deadline, clamped to 0 once it has passed, so poll then returns at once.
int msLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return int(std::max<long long>(0, left));
}

// Longest message taken from a simulated device; a longer one reports its true length so that
// the caller's length check rejects it.
constexpr size_t kMaxMessage = 4096;

} // namespace

std::unique_ptr<HidDevice> HidDevice::open(const std::string &node, int *sysError)
{
    if (zdnode::isSocketNode(node)) {
        const int fd = zdnode::connectSocketNode(node, SOCK_SEQPACKET, sysError);
        return fd < 0 ? nullptr : std::unique_ptr<HidDevice>(new HidDevice(fd, true));
    }
    struct stat st{};
    if (::stat(node.c_str(), &st) != 0) {
        *sysError = errno;
        return nullptr;
    }
    // Anything other than a character device is refused with ENODEV.
    if (!S_ISCHR(st.st_mode)) {
        *sysError = ENODEV;
        return nullptr;
    }
    const int fd = ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *sysError = errno;
        return nullptr;
    }
    return std::unique_ptr<HidDevice>(new HidDevice(fd, false));
}

HidDevice::~HidDevice()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool HidDevice::setFeature(const uint8_t *report, size_t size, int timeoutMs, int stopFd)
{
    if (!m_seam)
        return ::ioctl(m_fd, HIDIOCSFEATURE(size), report) >= 0;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!send(kMessageFeature, report, size, timeoutMs, stopFd))
        return false;
    // The answer; input reports that come first are kept for the reader.
    for (;;) {
        struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        // The poll covers only the socket when stopFd is -1. msLeft shrinks each round, so retries
        // never stretch the overall wait.
        const int rc = ::poll(fds, stopFd >= 0 ? 2 : 1, msLeft(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        // A time-out, a poll error, a stop signal, or a hang-up without data all fail.
        if (rc <= 0 || (stopFd >= 0 && fds[1].revents) || !(fds[0].revents & POLLIN))
            return false;
        uint8_t message[kMaxMessage];
        const ssize_t n = ::recv(m_fd, message, sizeof message, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        // Only a two-byte answer with status 0 accepts: {0x02, 0} gives true and {0x02, 1} gives
        // false.
        if (message[0] == kMessageFeature)
            return n == 2 && message[1] == 0;
        // Reports are queued without their type byte; other message types are dropped.
        if (message[0] == kMessageReport)
            m_pending.emplace_back(message + 1, message + n);
    }
}

ssize_t HidDevice::readReport(uint8_t *buffer, size_t size)
{
    // Parked reports come out first, in arrival order. They are cut to size, but their full length
    // is returned.
    if (!m_pending.empty()) {
        const std::vector<uint8_t> report = std::move(m_pending.front());
        m_pending.pop_front();
        std::memcpy(buffer, report.data(), std::min(size, report.size()));
        return ssize_t(report.size());
    }
    uint8_t message[kMaxMessage + 1];
    for (;;) {
        // MSG_TRUNC makes recv return a datagram's full length even past the buffer, which holds
        // one type byte plus kMaxMessage.
        const ssize_t n = m_seam ? ::recv(m_fd, message, sizeof message, MSG_DONTWAIT | MSG_TRUNC)
                                 : ::read(m_fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A hidraw read is returned as it is, and so are 0 and -1 from the socket.
        if (n <= 0 || !m_seam)
            return n;
        if (message[0] != kMessageReport) {
            // A late feature answer is no data.
            errno = EAGAIN;
            return -1;
        }
        const size_t length = size_t(n) - 1;
        // A 5000-byte payload returns 5000 but copies at most 4096 bytes, and never more than
        // size.
        std::memcpy(buffer, message + 1, std::min({size, length, kMaxMessage}));
        return ssize_t(length);
    }
}

bool HidDevice::writeReport(const uint8_t *report, size_t size, int timeoutMs, int stopFd)
{
    return send(kMessageReport, report, size, timeoutMs, stopFd);
}

// A report goes out whole or not at all: a simulated device's message with its type byte in
// front, a hidraw node's write as it stands.
bool HidDevice::send(uint8_t type, const uint8_t *report, size_t size, int timeoutMs, int stopFd)
{
    if (m_seam) {
        std::vector<uint8_t> message;
        message.reserve(size + 1);
        message.push_back(type);
        message.insert(message.end(), report, report + size);
        return zdnode::sendBounded(m_fd, message.data(), message.size(), timeoutMs, stopFd);
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const ssize_t n = ::write(m_fd, report, size);
        if (n >= 0)
            return size_t(n) == size;
        if (errno == EINTR)
            continue;
        // Only EAGAIN waits for room; any other error fails at once.
        if (errno != EAGAIN)
            return false;
        const int left = msLeft(deadline);
        if (left == 0)
            return false;
        struct pollfd fds[2] = {{m_fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        const int rc = ::poll(fds, stopFd >= 0 ? 2 : 1, left);
        // An interrupted poll loops back to try the write again.
        if (rc < 0 && errno != EINTR)
            return false;
        if (rc > 0 && ((stopFd >= 0 && fds[1].revents) || (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))))
            return false;
    }
}

} // namespace zdhid
