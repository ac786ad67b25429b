// Reads from the receive buffer and writes to the port.
#include "DataStream.h"

#include "ModuleSettings.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace zds;

namespace {

// A write that sees no byte accepted for this long fails, even where the port has no
// write time-out: a line held by flow control must not block the handle for ever.
constexpr int kNoProgressLimitMs = 5000;
constexpr const char *kNoProgressLimitVariable = "ZD_WRITE_STALL_MS";
constexpr uint32_t kWriteChunk = 65536;

long long msUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = deadline - std::chrono::steady_clock::now();
    return std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count());
}

} // namespace

uint32_t DataStream::readBuffered(uint8_t *buffer, uint32_t length, int timeoutMs, int idleGapMs,
                                  const uint8_t *terminator, uint32_t terminatorLength)
{
    uint32_t n = m_buffer.get(buffer, length);
    if (timeoutMs == 0 || n == length)
        return n;
    const bool useTerminator = terminator && terminatorLength != 0;
    long long wait = timeoutMs < 0 ? -1 : timeoutMs;
    bool first = true;
    while (n < length) {
        if (!isOpen())
            break;
        if (useTerminator && n >= terminatorLength
            && std::memcmp(buffer + n - terminatorLength, terminator, terminatorLength) == 0)
            break;
        m_buffer.waitData(wait);
        const uint32_t m = m_buffer.get(buffer + n, length - n);
        n += m;
        if (m == 0)
            break;
        if (first) {
            const int gap = idleGapMs == -2 ? defaultIdleGap() : idleGapMs;
            wait = gap < 0 ? -1 : gap;
            first = false;
        }
    }
    n += m_buffer.get(buffer + n, length - n);
    return n;
}

uint32_t DataStream::clean(int timeoutMs, int idleGapMs)
{
    uint32_t n = m_buffer.clear();
    if (timeoutMs == 0)
        return n;
    uint8_t scratch[4096];
    uint32_t m;
    do {
        m = readBuffered(scratch, sizeof scratch, timeoutMs, idleGapMs, nullptr, 0);
        n += m;
    } while (m >= sizeof scratch);
    return n;
}

bool DataStream::write(const uint8_t *data, uint32_t size)
{
    if (!isOpen()) {
        ZDS_LOG(4, "%s %s", "is_open", "error");
        return false;
    }
    {
        std::lock_guard<std::recursive_mutex> guard(m_portLock);
        if (!isOpen()) {
            ZDS_LOG(2, "%s %s", "is_open", "error");
            return false;
        }
        if (rawWrite(data, size))
            return true;
    }
    // A failed write ends the port reader, which closes the port (a TCP socket stays open
    // without a reader until zdds_close).
    stopReader();
    ZDS_LOG(2, "%s %s", "write_impl", "error");
    return false;
}

bool DataStream::rawWrite(const uint8_t *data, uint32_t size)
{
    if (!isOpen()) {
        ZDS_LOG(2, "%s %s", "is_open", "error");
        return false;
    }
    if (portKind() == DataPipe || portKind() == HidPos || portKind() == HidPosMi)
        return writeUsb(data, size);
    if (portKind() == ModbusMaster)
        return writeModbus(data, size);
    // COM ports and TCP sockets have no write time-out of their own (-1: bounded by progress);
    // every other port 1000 ms a chunk.
    const int timeout = portKind() == Com || portKind() == TcpClient ? -1 : 1000;
    for (uint32_t done = 0; done < size;) {
        const uint32_t chunk = std::min(kWriteChunk, size - done);
        if (!writeFile(data + done, chunk, timeout)) {
            ZDS_LOG(2, "%s %s", "raw_write", "error");
            return false;
        }
        done += chunk;
    }
    return true;
}

// One chunk to the port. Without a time-out the chunk fails only after kNoProgressLimitMs
// without a byte accepted; it fails at once when the handle is stopped.
bool DataStream::writeFile(const uint8_t *data, uint32_t count, int timeoutMs)
{
    const int fd = m_fd.load();
    const auto limit = std::chrono::milliseconds(
        timeoutMs < 0 ? waitLimitMs(kNoProgressLimitVariable, kNoProgressLimitMs) : timeoutMs);
    auto deadline = std::chrono::steady_clock::now() + limit;
    uint32_t done = 0;
    while (done < count) {
        const ssize_t n = portKind() == TcpClient ? ::send(fd, data + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                                                  : ::write(fd, data + done, count - done);
        if (n > 0) {
            ZDS_LOG(6, "send:%u", unsigned(n));
            done += uint32_t(n);
            if (timeoutMs < 0)
                deadline = std::chrono::steady_clock::now() + limit;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN) {
            ZDS_LOG(2, "WriteFile: Error:%u", unsigned(errno));
            return false;
        }
        const long long left = msUntil(deadline);
        if (left == 0) {
            ZDS_LOG(2, "WriteFileError: succ:%u writebytes:%u/%u", 0u, done, count);
            return false;
        }
        // Slices of at most 100 ms: a pty can make room without reporting POLLOUT.
        struct pollfd fds[2] = {{fd, POLLOUT, 0}, {m_stopFd, POLLIN, 0}};
        const int rc = ::poll(fds, 2, int(std::min<long long>(left, 100)));
        if (rc < 0 && errno != EINTR) {
            ZDS_LOG(2, "WriteFile: Error:%u", unsigned(errno));
            return false;
        }
        if (rc > 0 && fds[1].revents) {
            ZDS_LOG(2, "WriteFile: CancelIo");
            ZDS_LOG(2, "WriteFileError: succ:%u writebytes:%u/%u", 0u, done, count);
            return false;
        }
        if (rc > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            ZDS_LOG(2, "WriteFileError: succ:%u writebytes:%u/%u", 0u, done, count);
            return false;
        }
    }
    return true;
}
