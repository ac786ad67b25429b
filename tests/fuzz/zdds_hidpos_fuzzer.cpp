// Fuzz target: HID point-of-sale input reports through the report check, and the same bytes as
// data through the output report split.
#include "HidPosReport.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const int length = zds::hidpos::inputDataLength(data, size);
    if (length > 62 || (length >= 0 && size != 64))
        __builtin_trap();
    size_t total = 0;
    for (const zds::hidpos::Report &report : zds::hidpos::outputReports(data, size)) {
        if (report[0] != 4 || report[1] < 1 || report[1] > 56)
            __builtin_trap();
        total += report[1];
    }
    if (total != size)
        __builtin_trap();
    return 0;
}
