// The loader reply check on arbitrary bytes: the header rule and the whole-frame check.
#include "firmware/LoaderFrames.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size >= 4)
        zds::loader::replyTextLength(data);
    std::string answer;
    if (zds::loader::parseReply(data, size, answer) && answer.size() > zds::loader::kMaxReplyText)
        __builtin_trap();
    return 0;
}
