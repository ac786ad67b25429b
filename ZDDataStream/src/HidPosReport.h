#pragma once
// The 64-byte reports of HID point-of-sale devices: input reports (ID 2, length byte, up to 62
// data bytes) and output reports (ID 4, length byte 1..56, data, and byte 63 set while more
// reports follow). Pure functions, any thread; also the fuzz target's entry.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zds {
namespace hidpos {

constexpr size_t kReportSize = 64;
constexpr uint8_t kInputId = 2;
constexpr uint8_t kOutputId = 4;
constexpr size_t kMaxInputData = 62;
constexpr size_t kMaxOutputData = 56;

// The data length an input report of `size` bytes announces: -1 when it is no valid input
// report (not 64 bytes, another ID, more than 62 bytes), 0 for an empty one (skipped).
int inputDataLength(const uint8_t *report, size_t size);

using Report = std::array<uint8_t, kReportSize>;

// The output reports that carry `count` data bytes.
std::vector<Report> outputReports(const uint8_t *data, size_t count);

} // namespace hidpos
} // namespace zds
