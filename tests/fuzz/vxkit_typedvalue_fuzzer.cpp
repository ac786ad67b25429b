// Fuzz target: a typed name and its text (cut at the first line end) are set into a JSON object,
// and the text is cut at each of the kit's separators. Any input must give 0 or -1, never a crash.
// Run with -close_fd_mask=3: the kit reports on the console.

#include "VxKitInternal.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    const size_t cut = input.find('\n');
    const std::string name = cut == std::string::npos ? input : input.substr(0, cut);
    const std::string value = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    vxkit::Json target = vxkit::Json::object();
    const int result = vxkit::setTypedValue(name, value, target);
    if (result != 0 && result != -1)
        __builtin_trap();
    for (char separator : {',', '|', ':', '-', '#', '='})
        vxkit::splitText(value, separator);
    int i = 0;
    float f = 0.0f;
    vxkit::parseInt32(value, i);
    vxkit::parseFloat32(value, f);
    return 0;
}
