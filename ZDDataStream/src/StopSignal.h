#pragma once
// A flag that one thread raises to end another thread's waits: besides the flag, an eventfd that
// is readable while it is raised, so that a wait in poll ends at once. Any thread.

#include <atomic>

namespace zds {

class StopSignal
{
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    bool valid() const { return m_fd >= 0; }
    void raise();
    void clear();
    bool raised() const { return m_raised.load(); }
    // Readable while raised: a poll that watches it ends with the raise.
    int fd() const { return m_fd; }
    // Sleeps up to ms, less when raised meanwhile; true when it is raised.
    bool sleepFor(int ms) const;

private:
    int m_fd;
    std::atomic<bool> m_raised{false};
};

} // namespace zds
