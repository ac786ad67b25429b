// The hex decoding of check-script answers on arbitrary text.
#include "firmware/CheckScripts.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string decoded = zds::decodeHexAnswer(std::string(reinterpret_cast<const char *>(data), size));
    if (decoded.size() != (size + 1) / 2)
        __builtin_trap();
    return 0;
}
