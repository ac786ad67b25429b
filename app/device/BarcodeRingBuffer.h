#pragma once
// A byte ring between exactly one writer (the device connection, GUI thread) and one reader (the
// stream reader thread), and the cutter that takes complete frames out of it. The indices are
// the only shared state: each side copies its bytes first and then publishes its index with a
// release store, and reads the other side's index with an acquire load, so no lock guards the
// bytes. Only the wake-up of an idle reader takes a short lock.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class BarcodeRingBuffer
{
public:
    explicit BarcodeRingBuffer(unsigned capacity);

    unsigned capacity() const { return m_capacity; }
    unsigned fillLevel() const;

    // Writer side. Refuses the whole chunk (false) when it would fill the ring up to its capacity.
    // Wakes a waiting reader after publishing the bytes.
    bool write(const char *src, unsigned len);
    // Writer side: writes as much of the chunk as fits now (the ring keeps one byte free) and
    // returns how many bytes that was; the rest is the caller's to write once the reader freed space.
    unsigned writeSome(const char *src, unsigned len);

    // Reader side. Cuts the next frame that starts with `header` into dst: brand-header frames
    // (header, 2-byte type, 32-bit big-endian payload length) or, with hexLength, STX STX frames
    // (header, eight hexadecimal digits giving the whole frame's length). Returns the frame length,
    // -2 when more bytes are needed, -1 when no frame could be taken. `skippedHeader` tells a -1
    // that skipped a header that cannot be handed out (a frame may stand right behind it) from a
    // -1 that found no header at all.
    int readFrame(const std::string &header, void *dst, unsigned dstLen, bool hexLength,
                  bool *skippedHeader = nullptr);

    // Waits up to `ms` milliseconds for the writer to publish bytes or for wakeReader; returns at
    // once when that happened since the last wait.
    void waitForData(unsigned long ms);
    void wakeReader();

    static unsigned char hexByte(char hi, char lo);

private:
    unsigned char byteAt(unsigned readPos, unsigned offset) const;
    void copyOut(unsigned from, unsigned len, char *dst) const;

    const unsigned m_capacity;
    std::unique_ptr<char[]> m_storage;
    std::atomic<unsigned> m_readPos{0};
    std::atomic<unsigned> m_writePos{0};

    // std:: rather than Qt's primitives so that thread checkers see the hand-over.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    bool m_published = false; // guarded by m_wakeMutex
};
