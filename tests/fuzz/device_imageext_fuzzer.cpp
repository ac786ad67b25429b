// The image extension record reader on arbitrary text: the first byte picks the version (2 to 5),
// the rest is the text, handed over without a terminator so any read past its end shows.
#include "device/ImageExtRecord.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1 << 20)
        return 0;
    const int version = 2 + data[0] % 4;
    const size_t len = size - 1;
    std::unique_ptr<char[]> text(new char[len ? len : 1]);
    if (len)
        std::memcpy(text.get(), data + 1, len);
    auto set = std::make_unique<ImageExtRecordSet>();
    parseImageExtRecords(version, text.get(), int(len), set.get());
    if (set->count > ImageExtRecordSet::kMaxRecords)
        std::abort();
    return 0;
}
