#pragma once
// The 16 MiB receive buffer of a handle: the reader thread puts whole chunks, callers take bytes
// in arrival order. A chunk that does not fit is dropped whole (and logged). Any thread; every
// operation runs under the buffer's lock.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace zds {

class ReceiveBuffer
{
public:
    static constexpr uint32_t kCapacity = 16777216;

    ReceiveBuffer();
    bool valid() const { return m_capacity != 0; }

    bool put(const uint8_t *bytes, uint32_t count);
    uint32_t get(uint8_t *destination, uint32_t length);
    // Drops everything; returns how many bytes were held.
    uint32_t clear();
    uint32_t stored() const;

    // The data-available event: set while bytes are held, and by signal() when a port reader
    // ends, so that a waiting read returns.
    void signal();
    // Waits at most `ms` (< 0: without limit) for the event.
    void waitData(long long ms);

private:
    mutable std::mutex m_lock;
    std::condition_variable m_dataAvailable;
    std::unique_ptr<uint8_t[]> m_storage;
    uint32_t m_capacity = 0;
    uint32_t m_writeIndex = 0;
    uint32_t m_readIndex = 0;
    uint32_t m_stored = 0;
    bool m_event = false;
};

} // namespace zds
