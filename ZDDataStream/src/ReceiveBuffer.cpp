/*
 * Holds a handle's received bytes in one ring of kCapacity bytes. put copies a chunk in at the
 * write index, and get copies out from the read index, each in at most two pieces around the end.
 * m_event is set while bytes are held or after signal(), and waitData blocks on it through the
 * condition variable.
 */
#include "ReceiveBuffer.h"

#include "ModuleSettings.h"
#include "ZDDataStream.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace zds {

ReceiveBuffer::ReceiveBuffer()
{
    // A failed allocation leaves the capacity at 0, so valid() is false and any put of bytes fails
    // the size check.
    m_storage.reset(new (std::nothrow) uint8_t[kCapacity]);
    if (m_storage)
        m_capacity = kCapacity;
}

bool ReceiveBuffer::put(const uint8_t *bytes, uint32_t count)
{
    if (count == 0)
        return true;
    std::lock_guard<std::mutex> guard(m_lock);
    // The sum is taken in 64 bits, so a huge count cannot wrap past the check.
    if (uint64_t(m_stored) + count > m_capacity) {
        ZDS_LOG(2, "PutBufferError: buffer: %u/%u  putlen:%u  -----------", m_stored, m_capacity, count);
        return false;
    }
    // Wrap example with a 16-byte ring: write index 14 and count 5 copy 2 bytes to the end and 3
    // to the start, and the write index becomes 3.
    const uint32_t first = std::min(count, m_capacity - m_writeIndex);
    std::memcpy(m_storage.get() + m_writeIndex, bytes, first);
    std::memcpy(m_storage.get(), bytes + first, count - first);
    m_writeIndex = (m_writeIndex + count) % m_capacity;
    const bool wasEmpty = m_stored == 0;
    m_stored += count;
    // Only the change from empty to held notifies; the event already stays set while bytes remain.
    if (wasEmpty) {
        m_event = true;
        m_dataAvailable.notify_all();
    }
    return true;
}

uint32_t ReceiveBuffer::get(uint8_t *destination, uint32_t length)
{
    if (length == 0)
        return 0;
    std::lock_guard<std::mutex> guard(m_lock);
    const uint32_t n = std::min(m_stored, length);
    if (n == 0)
        return 0;
    const uint32_t first = std::min(n, m_capacity - m_readIndex);
    std::memcpy(destination, m_storage.get() + m_readIndex, first);
    std::memcpy(destination + first, m_storage.get(), n - first);
    m_readIndex = (m_readIndex + n) % m_capacity;
    m_stored -= n;
    if (m_stored == 0) {
        // Rewinding the indices when the ring is empty lets the next chunk start at 0 in one
        // piece.
        m_readIndex = m_writeIndex = 0;
        m_event = false;
    }
    return n;
}

uint32_t ReceiveBuffer::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    const uint32_t n = m_stored;
    m_stored = m_readIndex = m_writeIndex = 0;
    m_event = false;
    return n;
}

uint32_t ReceiveBuffer::stored() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stored;
}

void ReceiveBuffer::signal()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_event = true;
    m_dataAvailable.notify_all();
}

// Returns on the event and on the time-out alike; the caller tells them apart by what get or
// stored() then return.
void ReceiveBuffer::waitData(long long ms)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (ms < 0)
        m_dataAvailable.wait(lock, [this] { return m_event; });
    else
        m_dataAvailable.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_event; });
}

} // namespace zds
