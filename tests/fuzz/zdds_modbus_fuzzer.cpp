// Fuzz target: a Modbus slave's byte stream cut into messages by the Modbus master's framer,
// in pieces whose sizes the input chooses.
#include "ModbusFrame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t piece = size_t(data[0] % 16) + 1;
    zds::modbus::MessageFramer framer;
    unsigned sum = 0;
    for (size_t at = 1; at < size;) {
        const size_t n = std::min({piece, framer.wanted(), size - at});
        std::memcpy(framer.space(), data + at, n);
        at += n;
        const auto result = framer.took(n);
        if (result == zds::modbus::MessageFramer::Bad)
            return 0;
        if (result == zds::modbus::MessageFramer::Whole) {
            if (framer.size() < 8 || framer.size() > zds::modbus::kMaxMessage)
                __builtin_trap();
            sum += framer.message()[framer.size() - 1];
            framer.next();
        }
    }
    return int(sum & 0);
}
