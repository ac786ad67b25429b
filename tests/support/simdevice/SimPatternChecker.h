#pragma once
// Checks a received stream against the simulated device's byte pattern (SimPtyDevice::patternByte)
// and folds every byte into the running checksum the device side computes too
// (checksum = checksum * 31 + byte). For throughput runs that count only whole, ordered data.

#include "SimPtyDevice.h"

#include <cstddef>
#include <cstdint>

namespace zdsim {

struct PatternChecker
{
    int64_t offset = 0;
    uint64_t checksum = 0;
    bool inOrder = true;
    SimPtyDevice::PatternCursor expected;

    void take(const uint8_t *data, size_t size)
    {
        bool same = true;
        for (size_t i = 0; i < size; ++i) {
            same &= data[i] == expected.next();
            checksum = checksum * 31 + data[i];
        }
        inOrder = inOrder && same;
        offset += int64_t(size);
    }
};

} // namespace zdsim
