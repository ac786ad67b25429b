#pragma once
// The library's version a.b.c.d as zdds_get_version gives it, and the packing of
// zdds_get_lib_version.

#include <cstdint>

namespace zds {

constexpr uint64_t versionWord(uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    return ((a & 0xFFFF) << 48) | ((b & 0xFFFF) << 32) | ((c & 0xFFFF) << 16) | (d & 0xFFFF);
}

// Low 32 bits (a << 12) + (b << 8) + (c << 4) + d, high 32 bits ((a << 16) | b) >> 12.
constexpr uint64_t packedLibVersion(uint64_t version)
{
    const uint64_t a = (version >> 48) & 0xFFFF, b = (version >> 32) & 0xFFFF, c = (version >> 16) & 0xFFFF,
                   d = version & 0xFFFF;
    const uint64_t low = ((a << 12) + (b << 8) + (c << 4) + d) & 0xFFFFFFFFu;
    const uint64_t high = (((a << 16) | b) >> 12) & 0xFFFFFFFFu;
    return (high << 32) | low;
}

static_assert((packedLibVersion(versionWord(1, 1, 11, 7)) & 0xFFFFFFFFu) == 0x11B7, "packing");

} // namespace zds
