#include "HidDevice.h"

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
#include <sys/un.h>
#include <unistd.h>

namespace zdhid {

namespace {

using Clock = std::chrono::steady_clock;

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
    struct stat st{};
    if (::stat(node.c_str(), &st) != 0) {
        *sysError = errno;
        return nullptr;
    }
    if (S_ISSOCK(st.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (node.size() >= sizeof address.sun_path) {
            *sysError = ENAMETOOLONG;
            return nullptr;
        }
        std::memcpy(address.sun_path, node.c_str(), node.size());
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) {
            *sysError = errno;
            return nullptr;
        }
        // A local connect completes at once or fails (no listener: the device is gone).
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            *sysError = errno == ECONNREFUSED ? ENODEV : errno;
            ::close(fd);
            return nullptr;
        }
        return std::unique_ptr<HidDevice>(new HidDevice(fd, true));
    }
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

bool HidDevice::setFeature(const uint8_t *report, size_t size, int timeoutMs)
{
    if (!m_seam)
        return ::ioctl(m_fd, HIDIOCSFEATURE(size), report) >= 0;

    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    if (!send(kMessageFeature, report, size, timeoutMs, -1))
        return false;
    // The answer; input reports that come first are kept for the reader.
    for (;;) {
        struct pollfd fds = {m_fd, POLLIN, 0};
        const int rc = ::poll(&fds, 1, msLeft(deadline));
        if (rc < 0 && errno == EINTR)
            continue;
        if (rc <= 0 || !(fds.revents & POLLIN))
            return false;
        uint8_t message[kMaxMessage];
        const ssize_t n = ::recv(m_fd, message, sizeof message, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            return false;
        if (message[0] == kMessageFeature)
            return n == 2 && message[1] == 0;
        if (message[0] == kMessageReport)
            m_pending.emplace_back(message + 1, message + n);
    }
}

ssize_t HidDevice::readReport(uint8_t *buffer, size_t size)
{
    if (!m_pending.empty()) {
        const std::vector<uint8_t> report = std::move(m_pending.front());
        m_pending.pop_front();
        std::memcpy(buffer, report.data(), std::min(size, report.size()));
        return ssize_t(report.size());
    }
    uint8_t message[kMaxMessage + 1];
    for (;;) {
        const ssize_t n = m_seam ? ::recv(m_fd, message, sizeof message, MSG_DONTWAIT | MSG_TRUNC)
                                 : ::read(m_fd, buffer, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || !m_seam)
            return n;
        if (message[0] != kMessageReport) {
            // A late feature answer is no data.
            errno = EAGAIN;
            return -1;
        }
        const size_t length = size_t(n) - 1;
        std::memcpy(buffer, message + 1, std::min({size, length, kMaxMessage}));
        return ssize_t(length);
    }
}

bool HidDevice::writeReport(const uint8_t *report, size_t size, int timeoutMs, int stopFd)
{
    return send(kMessageReport, report, size, timeoutMs, stopFd);
}

bool HidDevice::send(uint8_t type, const uint8_t *report, size_t size, int timeoutMs, int stopFd)
{
    std::vector<uint8_t> message;
    const uint8_t *bytes = report;
    size_t length = size;
    if (m_seam) {
        message.reserve(size + 1);
        message.push_back(type);
        message.insert(message.end(), report, report + size);
        bytes = message.data();
        length = message.size();
    }
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const ssize_t n = m_seam ? ::send(m_fd, bytes, length, MSG_NOSIGNAL | MSG_DONTWAIT) : ::write(m_fd, bytes, length);
        if (n >= 0)
            return size_t(n) == length;   // a report goes out whole or not at all
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return false;
        const int left = msLeft(deadline);
        if (left == 0)
            return false;
        struct pollfd fds[2] = {{m_fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        const int rc = ::poll(fds, stopFd >= 0 ? 2 : 1, left);
        if (rc < 0 && errno != EINTR)
            return false;
        if (rc > 0 && stopFd >= 0 && fds[1].revents)
            return false;
        if (rc > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
}

} // namespace zdhid
