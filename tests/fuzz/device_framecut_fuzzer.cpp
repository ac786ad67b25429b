// The frame cutter driven from one thread: the input is split into chunks written to a small
// ring, and after each chunk every frame is cut in the format the first byte picks. Every frame
// handed out must start with its header and fit the frame buffer; the cutter must always end.
#include "device/BarcodeRingBuffer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const bool stx = data[0] & 1;
    const unsigned chunk = 1 + data[1] % 64;
    const std::string header = stx ? std::string("\x02\x02", 2) : std::string("QOMRAX");
    BarcodeRingBuffer ring(4096);
    std::vector<char> frame(512);
    for (size_t pos = 2; pos < size; pos += chunk) {
        const unsigned len = unsigned(std::min<size_t>(chunk, size - pos));
        ring.write(reinterpret_cast<const char *>(data + pos), len);
        for (int turns = 0;; ++turns) {
            if (turns > 100000)
                std::abort(); // the cutter must make progress
            bool skipped = false;
            const int got = ring.readFrame(header, frame.data(), unsigned(frame.size()), stx, &skipped);
            if (got >= 1) {
                if (unsigned(got) > frame.size() || std::memcmp(frame.data(), header.data(), header.size()) != 0)
                    std::abort();
            } else if (!skipped) {
                break;
            }
        }
    }
    return 0;
}
