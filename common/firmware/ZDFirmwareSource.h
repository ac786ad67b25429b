#pragma once
// The bytes a firmware reader checks: an image in memory or a file read piecewise with pread.
// Every read is range-checked in 64 bits, so a table entry cannot point a reader outside the
// bytes. Internal to the firmware unit.
//
// Threads: a source is used by one reader at a time.

#include "ZDFirmwareImage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <unistd.h>

namespace zdfw {

// The bytes a reader checks: an image in memory or a file read piecewise. Every read is
// range-checked in 64 bits, so a table entry cannot point a reader outside the bytes.
class ByteSource
{
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    virtual bool read(uint64_t offset, size_t n, uint8_t *out) const = 0;
    // Continues `crc` over [offset, offset + n).
    virtual bool crc(uint32_t &crc, uint64_t offset, uint64_t n) const = 0;
};

class MemorySource final : public ByteSource
{
public:
    MemorySource(const uint8_t *data, size_t size) : m_data(data), m_size(data ? size : 0) {}
    uint64_t size() const override { return m_size; }
    bool read(uint64_t offset, size_t n, uint8_t *out) const override
    {
        if (offset > m_size || n > m_size - offset)
            return false;
        std::memcpy(out, m_data + offset, n);
        return true;
    }
    bool crc(uint32_t &crc, uint64_t offset, uint64_t n) const override
    {
        if (offset > m_size || n > m_size - offset)
            return false;
        crc = crc32(crc, m_data + offset, size_t(n));
        return true;
    }

private:
    const uint8_t *m_data;
    uint64_t m_size;
};

class FileSource final : public ByteSource
{
public:
    FileSource(int fd, uint64_t size) : m_fd(fd), m_size(size) {}
    uint64_t size() const override { return m_size; }
    bool read(uint64_t offset, size_t n, uint8_t *out) const override
    {
        if (offset > m_size || n > m_size - offset)
            return false;
        while (n > 0) {
            const ssize_t got = ::pread(m_fd, out, n, off_t(offset));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            out += got;
            offset += uint64_t(got);
            n -= size_t(got);
        }
        return true;
    }
    bool crc(uint32_t &crc, uint64_t offset, uint64_t n) const override
    {
        if (offset > m_size || n > m_size - offset)
            return false;
        std::vector<uint8_t> chunk(size_t(std::min<uint64_t>(n, 1u << 20)));
        while (n > 0) {
            const size_t piece = size_t(std::min<uint64_t>(n, chunk.size()));
            if (!read(offset, piece, chunk.data()))
                return false;
            crc = crc32(crc, chunk.data(), piece);
            offset += piece;
            n -= piece;
        }
        return true;
    }

private:
    int m_fd;
    uint64_t m_size;
};

} // namespace zdfw
