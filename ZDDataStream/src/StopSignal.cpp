/*
 * An atomic flag sits beside an eventfd counter. raise sets the flag and adds 1, so the fd polls
 * readable. clear resets the flag and reads the counter back to zero. sleepFor polls the fd until
 * the deadline passes or the flag is seen.
 */
#include "StopSignal.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace zds {

// Nonblocking, so clear's read on a zero counter returns at once instead of waiting.
StopSignal::StopSignal() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void StopSignal::raise()
{
    m_raised = true;
    const uint64_t one = 1;
    if (m_fd >= 0)
        (void)!::write(m_fd, &one, sizeof one);
}

void StopSignal::clear()
{
    m_raised = false;
    uint64_t value;
    if (m_fd >= 0)
        (void)!::read(m_fd, &value, sizeof value);
}

bool StopSignal::sleepFor(int ms) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (raised())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        struct pollfd p = {m_fd, POLLIN, 0};
        // The timeout is rounded up to whole milliseconds, so the poll never wakes early and
        // spins.
        if (::poll(&p, 1, int((left + 999) / 1000)) < 0 && errno != EINTR)
            return raised();
    }
}

} // namespace zds
