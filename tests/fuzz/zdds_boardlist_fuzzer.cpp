// The board-list parser on arbitrary device answers, and the per-block decision over what it
// parsed.
#include "firmware/BoardList.h"
#include "firmware/DeviceChecks.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    zds::FirmwareCheckContext context;
    context.mainList = zds::parseBoardList(text);
    // The base list is the same parse as the main list, so the check compares a list with itself.
    context.baseList = context.mainList;
    zdfw::KernelExpandEntry entry{};
    for (uint32_t type = 1; type <= 4; ++type) {
        entry.type = type;
        // The block number follows the input length, 0 to 3; a 10-byte input gives 2.
        entry.number = uint32_t(size % 4);
        // Types 1 and 3 get the prefix "s", types 2 and 4 an empty one.
        const char prefix[2] = {type % 2 ? 's' : '\0', '\0'};
        std::memcpy(entry.prefix, prefix, sizeof prefix);
        if (!context.mainList.empty()) {
            const std::string &name = context.mainList.front().name;
            // At most one byte less than the field is copied, so the zero left by entry{} always
            // ends the name.
            std::memcpy(entry.boardName, name.data(), std::min<size_t>(name.size(), sizeof entry.boardName - 1));
        }
        zds::checkUpdateEFP2Block(context, entry);
    }
    return 0;
}
