/*
 * Connects to and writes to UNIX socket device nodes without ever blocking. isSocketNode picks out
 * such a node by its file type, and connectSocketNode opens a non-blocking close-on-exec socket to
 * it. sendBounded writes on that descriptor and waits in poll only while the kernel has no room.
 */
#include "SocketNode.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace zdnode {

bool isSocketNode(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

int connectSocketNode(const std::string &path, int type, int *sysError)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, which the zeroed address supplies, so the path
    // must be at least one byte shorter than the field.
    if (path.size() >= sizeof address.sun_path) {
        *sysError = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *sysError = errno;
        return -1;
    }
    // A local connect completes at once or fails.
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        *sysError = errno == ECONNREFUSED ? ENODEV : errno;
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sendBounded(int fd, const uint8_t *data, size_t size, int timeoutMs, int stopFd)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    size_t done = 0;
    while (done < size) {
        // MSG_NOSIGNAL makes a peer that has closed its end show up as an EPIPE error rather than
        // a SIGPIPE.
        const ssize_t n = ::send(fd, data + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return false;
        // The remaining time is recomputed after every short send, so timeoutMs bounds the whole
        // call, not each wait. A poll time-out loops back to send, which fails with EAGAIN again
        // and then ends here with left <= 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
        const int rc = ::poll(fds, stopFd >= 0 ? 2 : 1, int(left));
        if (rc < 0 && errno != EINTR)
            return false;
        if (rc > 0 && stopFd >= 0 && fds[1].revents)
            return false;
        if (rc > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)))
            return false;
    }
    return true;
}

} // namespace zdnode
