/*
 * Implements a single-producer, single-consumer byte ring with a wrap-around writer, a wake-up
 * flag for an idle reader, and a frame cutter. The writer copies bytes, publishes m_writePos and
 * wakes the reader. The reader searches from m_readPos for a header, reads the frame length,
 * copies the whole frame out and publishes the new m_readPos. One slot always stays free, so equal
 * indices mean empty. A capacity of zero makes every operation refuse.
 */
#include "device/BarcodeRingBuffer.h"

#include <QtGlobal>

#include <chrono>
#include <cstring>

BarcodeRingBuffer::BarcodeRingBuffer(unsigned capacity)
    : m_capacity(capacity), m_storage(new char[capacity ? capacity : 1]())
{
}

unsigned BarcodeRingBuffer::fillLevel() const
{
    if (m_capacity == 0)
        return 0;
    const unsigned r = m_readPos.load(std::memory_order_acquire);
    const unsigned w = m_writePos.load(std::memory_order_acquire);
    // Capacity 8 with r 6 and w 2 gives (2 + 8 - 6) % 8 = 4 bytes waiting.
    return (w + m_capacity - r) % m_capacity;
}

bool BarcodeRingBuffer::write(const char *src, unsigned len)
{
    if (m_capacity == 0)
        return false;
    const unsigned w = m_writePos.load(std::memory_order_relaxed);
    const unsigned r = m_readPos.load(std::memory_order_acquire);
    const unsigned fill = (w + m_capacity - r) % m_capacity;
    // Because fill + len must stay below the capacity, at most capacity - 1 bytes are ever stored;
    // a full ring would make w equal r and read as empty. The 64-bit sum keeps a huge len from
    // wrapping.
    if (quint64(fill) + len >= m_capacity)
        return false;
    if (len == 0)
        return true;
    // Capacity 8, w 6 and len 4 copies 2 bytes to slots 6..7 and 2 to slots 0..1, and w becomes 2.
    const unsigned first = qMin(len, m_capacity - w);
    std::memcpy(m_storage.get() + w, src, first);
    if (first < len)
        std::memcpy(m_storage.get(), src + first, len - first);
    // The release store comes after both copies, so a reader that sees the new index also sees the
    // bytes.
    m_writePos.store((w + len) % m_capacity, std::memory_order_release);
    wakeReader();
    return true;
}

unsigned BarcodeRingBuffer::writeSome(const char *src, unsigned len)
{
    if (m_capacity == 0 || len == 0)
        return 0;
    // Free room is capacity - 1 - fill, which keeps the free slot write requires, so write accepts
    // the trimmed chunk.
    const unsigned room = m_capacity - 1 - fillLevel();
    const unsigned n = qMin(len, room);
    if (n == 0)
        return 0;
    return write(src, n) ? n : 0;
}

void BarcodeRingBuffer::wakeReader()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeMutex);
        // The flag is set under the lock so a wake between the reader's check and its wait is not
        // lost.
        m_published = true;
    }
    m_wake.notify_one();
}

void BarcodeRingBuffer::waitForData(unsigned long ms)
{
    std::unique_lock<std::mutex> lock(m_wakeMutex);
    // Returns on timeout as well; the flag is cleared either way, so the next wait blocks until a
    // new publish.
    m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_published; });
    m_published = false;
}

unsigned char BarcodeRingBuffer::byteAt(unsigned readPos, unsigned offset) const
{
    // The sum is taken in 64 bits so readPos + offset cannot wrap before the modulo.
    return static_cast<unsigned char>(m_storage[(quint64(readPos) + offset) % m_capacity]);
}

void BarcodeRingBuffer::copyOut(unsigned from, unsigned len, char *dst) const
{
    const unsigned first = qMin(len, m_capacity - from);
    std::memcpy(dst, m_storage.get() + from, first);
    if (first < len)
        std::memcpy(dst + first, m_storage.get(), len - first);
}

unsigned char BarcodeRingBuffer::hexByte(char hi, char lo)
{
    // Digits count 0 to 9 and letters of either case count from 10 on; any other character counts
    // as 0, and the result is taken modulo 256: "1F" gives 31.
    auto digit = [](char c) -> unsigned {
        if (c >= '0' && c <= '9')
            return unsigned(c - '0');
        if (c >= 'a' && c <= 'z')
            return unsigned(c - 'a' + 10);
        if (c >= 'A' && c <= 'Z')
            return unsigned(c - 'A' + 10);
        return 0;
    };
    return static_cast<unsigned char>((digit(hi) * 16 + digit(lo)) % 256);
}

int BarcodeRingBuffer::readFrame(const std::string &header, void *dst, unsigned dstLen, bool hexLength,
                                 bool *skippedHeader)
{
    if (skippedHeader)
        *skippedHeader = false;
    if (m_capacity == 0)
        return -2;
    const unsigned h = unsigned(header.size());
    // m is the least a frame head needs: the header plus a 2-byte type and 4 length bytes, or the
    // header plus eight hex digits.
    const unsigned m = h + (hexLength ? 8 : 6);
    const unsigned r = m_readPos.load(std::memory_order_relaxed);
    const unsigned w = m_writePos.load(std::memory_order_acquire);
    const unsigned a = (w + m_capacity - r) % m_capacity;
    if (a < m)
        return -2;

    unsigned i = 0;
    bool found = false;
    // Only positions with at least m bytes behind them are tried, so the length bytes read below
    // are always present.
    for (; i <= a - m; ++i) {
        unsigned k = 0;
        while (k < h && byteAt(r, i + k) == static_cast<unsigned char>(header[k]))
            ++k;
        if (k == h) {
            found = true;
            break;
        }
    }
    if (!found) {
        // Keep only the last m bytes: they may hold the start of a header.
        if (a > m)
            m_readPos.store((r + (a - m)) % m_capacity, std::memory_order_release);
        return -1;
    }
    if (quint64(a) < quint64(i) + m)
        return -2;

    // A device-supplied 32-bit length: computed in 64 bits so that n + 12 cannot wrap.
    quint64 frameLen = 0;
    if (hexLength) {
        for (unsigned b = 0; b < 4; ++b) {
            const char hi = char(byteAt(r, i + h + 2 * b));
            const char lo = char(byteAt(r, i + h + 2 * b + 1));
            // Eight hex digits give the whole frame length directly: "00000020" is 32 bytes.
            frameLen = (frameLen << 8) | hexByte(hi, lo);
        }
    } else {
        for (unsigned b = 0; b < 4; ++b)
            frameLen = (frameLen << 8) | byteAt(r, i + h + 2 + b);
        frameLen += m;
    }
    // A frame too long for dst, or an STX frame shorter than its own header, can never be handed
    // out: step over the header so the search moves on instead of finding it forever.
    if (frameLen > dstLen || frameLen < m) {
        m_readPos.store((r + h) % m_capacity, std::memory_order_release);
        if (skippedHeader)
            *skippedHeader = true;
        return -1;
    }
    // An incomplete frame returns -2 without moving m_readPos, so the bytes before it are kept
    // until the whole frame has arrived.
    if (quint64(a) < quint64(i) + frameLen)
        return -2;
    copyOut((r + i) % m_capacity, unsigned(frameLen), static_cast<char *>(dst));
    // Consumes the bytes skipped before the header together with the frame.
    m_readPos.store(unsigned((quint64(r) + i + frameLen) % m_capacity), std::memory_order_release);
    return int(frameLen);
}
