// Fuzz target: a description document and a function_params.json document, both cut from one
// input at the first NUL byte, go through the property description builder. Any input must give
// a result code, never a crash or a hang. Run with -close_fd_mask=3: the kit reports on the console.

#include "VxKitInternal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *text = reinterpret_cast<const char *>(data);
    const char *split = static_cast<const char *>(std::memchr(text, '\0', size));
    const size_t first = split ? size_t(split - text) : size;
    vxkit::Json descriptions, functionParams;
    std::string error;
    if (!vxkit::parseJsonText(text, first, false, descriptions, error))
        return 0;
    if (split && !vxkit::parseJsonText(split + 1, size - first - 1, false, functionParams, error))
        return 0;
    // Ask for the first entry the function document names, or a fixed one.
    std::string id = "vxParams";
    if (functionParams.is_object() && !functionParams.empty())
        id = functionParams.begin().key();
    int count = 0;
    std::vector<vxkit::PropertyRecord> table;
    std::string idMap;
    std::vector<std::string> keyPath;
    const int result = vxkit::buildPropertyInfos(descriptions, functionParams, id, count, table, idMap, keyPath);
    if (result == 0 && size_t(count) > table.size())
        __builtin_trap();
    return 0;
}
