/*
 * Drives one serial port through a tty descriptor opened by the zdcom helpers. open records the
 * line's parity and framing error counters, so commErrors can report what changed since, and
 * openConfigured drains stale input after opening. readTimed emulates a total time-out plus an
 * inter-byte gap with poll, and readQueued takes only bytes already queued, so it does not block.
 * In polling mode readPolling gathers queued bytes in 10 ms steps. write retries partial writes
 * until a deadline set by the length and closes the port when it fails.
 */
#include "Serial.h"

#include "ComPorts.h"
#include "ModuleSettings.h"
#include "TtyLine.h"
#include "ZDDataStream.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace zds {

namespace {
using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Waits at most ms for input; false on time-out, hang-up or error.
bool waitReadable(int fd, long long ms)
{
    struct pollfd p = {fd, POLLIN, 0};
    // Negative waits become 0, a check that does not block.
    const int rc = ::poll(&p, 1, int(std::max<long long>(0, ms)));
    return rc > 0 && (p.revents & POLLIN);
}
} // namespace

Serial::~Serial() { close(); }

void Serial::close()
{
    if (m_fd >= 0)
        zdcom::closeTty(m_fd);
    m_fd = -1;
}

bool Serial::open(unsigned comNumber, int *err)
{
    const zdcom::TtyOpen opened = zdcom::openComPort(comNumber);
    if (opened.fd < 0) {
        ZDS_LOG(2, "CreateFile COM%u Error. ErrorCode:%u", comNumber, unsigned(opened.sysError));
        if (err)
            *err = opened.error;
        return false;
    }
    m_fd = opened.fd;
    zdcom::LineCounters counters;
    if (zdcom::readCounters(m_fd, counters)) {
        m_parityCount = counters.parity;
        m_frameCount = counters.frame;
    }
    return true;
}

bool Serial::openConfigured(unsigned comNumber, bool reopen, bool polling, int *err)
{
    m_polling = polling;
    if (err)
        *err = 0;
    // Error 4 means the port is already open and may not be reopened; with reopen the old
    // descriptor is closed first.
    if (isOpen()) {
        if (!reopen) {
            if (err)
                *err = 4;
            return false;
        }
        close();
    }
    if (!open(comNumber, err))
        return false;
    m_readConstant = 0;
    m_readInterval = 0;
    uint8_t drain[512];
    // Bytes queued before this open are read and discarded, 512 at a time, until none remain.
    while (readQueued(drain, sizeof drain) != 0) {
    }
    return true;
}

bool Serial::setup(uint32_t baud, int dataBits, int stopBits, int parity)
{
    zdcom::TtyImage image{};
    if (!isOpen() || !zdcom::readImage(m_fd, image)) {
        ZDS_LOG_ERR(3, "GetCommState");
        return false;
    }
    zdcom::LineSettings settings;
    settings.baud = baud;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.parity = parity;
    settings.flow = 0;
    if (!zdcom::applyLine(image, settings) || !zdcom::writeImage(m_fd, image)) {
        ZDS_LOG_ERR(3, "SetCommState");
        ZDS_LOG(5, "%s: baurate=%d databits=%d stopbits=%d parity=%d", "Serial::setup", int(baud), dataBits,
                stopBits, parity);
        return false;
    }
    // The modem lines are asserted only after the settings were written.
    zdcom::assertModemLines(m_fd);
    return true;
}

// Only stores the values; readTimed passes its own values on each call.
bool Serial::setReadTimeouts(uint32_t constantMs, uint32_t intervalMs, uint32_t)
{
    if (!isOpen())
        return false;
    m_readConstant = constantMs;
    m_readInterval = intervalMs;
    return true;
}

uint32_t Serial::readTimed(uint8_t *buffer, uint32_t length, uint32_t constantMs, uint32_t intervalMs)
{
    if (!isOpen() || length == 0 || !setReadTimeouts(constantMs, intervalMs, 0))
        return 0;
    const auto start = Clock::now();
    uint32_t n = 0;
    while (n < length) {
        // Example: constant 100 and interval 20 wait up to 100 ms for the first bytes, then at
        // most 20 ms for each further gap. A 20 ms pause or the 100 ms total ends the read, and
        // with constant 0 nothing is read.
        long long wait = (long long)constantMs - msSince(start);
        if (n > 0 && intervalMs != 0)
            wait = std::min<long long>(wait, intervalMs);
        if (wait <= 0 || !waitReadable(m_fd, wait))
            break;
        // A read of 0 bytes or a hard error ends the loop with what has arrived; EAGAIN and EINTR
        // just poll again.
        const ssize_t got = ::read(m_fd, buffer + n, length - n);
        if (got > 0)
            n += uint32_t(got);
        else if (got == 0 || (errno != EAGAIN && errno != EINTR))
            break;
    }
    return n;
}

uint32_t Serial::readQueued(uint8_t *buffer, uint32_t length)
{
    if (!isOpen() || length == 0)
        return 0;
    const int queued = zdcom::queuedInput(m_fd);
    if (queued <= 0)
        return 0;
    // Never asks for more than is queued, so the read returns at once.
    const ssize_t got = ::read(m_fd, buffer, std::min<uint32_t>(uint32_t(queued), length));
    return got > 0 ? uint32_t(got) : 0;
}

uint32_t Serial::readPolling(uint8_t *buffer, uint32_t length, uint32_t ms)
{
    // Outside polling mode this is a timed read with no inter-byte limit.
    if (!m_polling)
        return readTimed(buffer, length, ms, 0);
    if (!isOpen() || length == 0)
        return 0;
    const auto start = Clock::now();
    uint32_t n = 0;
    // The loop runs at least one 10 ms round and always lasts until ms has passed, adding queued
    // bytes while room remains.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (n < length)
            n += readQueued(buffer + n, length - n);
    } while (msSince(start) <= (long long)ms);
    return n;
}

bool Serial::write(const uint8_t *data, uint32_t length)
{
    if (!isOpen() || length == 0)
        return false;
    // As the port's configured write time-out: 2000 ms plus 20 ms a byte.
    const auto deadline = Clock::now() + std::chrono::milliseconds(2000 + 20ll * length);
    // Example: 100 bytes give a 4000 ms deadline.
    uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::write(m_fd, data + done, length - done);
        if (n > 0) {
            done += uint32_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const long long left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // On EAGAIN or a zero-byte write it waits for POLLOUT for the time left. Any other error,
        // or a deadline that has passed, stops the loop.
        if ((n < 0 && errno != EAGAIN) || left <= 0)
            break;
        struct pollfd p = {m_fd, POLLOUT, 0};
        if (::poll(&p, 1, int(left)) < 0 && errno != EINTR)
            break;
    }
    if (done == length)
        return true;
    ZDS_LOG(2, "Write Failed. Close hfile.");
    // A failed write closes the port, so isOpen() is false afterwards.
    close();
    return false;
}

uint32_t Serial::commErrors()
{
    zdcom::LineCounters counters;
    if (!isOpen() || !zdcom::readCounters(m_fd, counters))
        return 0;
    uint32_t flags = 0;
    // 0x4 marks new parity errors and 0x8 new framing errors. The baseline moves on, so each
    // increase is reported once.
    if (counters.parity != m_parityCount)
        flags |= 0x4;
    if (counters.frame != m_frameCount)
        flags |= 0x8;
    m_parityCount = counters.parity;
    m_frameCount = counters.frame;
    return flags;
}

} // namespace zds
