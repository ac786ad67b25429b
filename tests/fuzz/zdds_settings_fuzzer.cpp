// The port library's settings file reader on arbitrary file contents.
#include "ModuleSettings.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    int value = 0;
    for (const char *key : {"Infinite", "UseCommEvent", "main", ""})
        zds::parseSetting(text, key, &value);
    return 0;
}
