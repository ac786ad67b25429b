/*
 * Builds and parses the loader's frames and runs one command exchange on a DataStream. Command and
 * data frames end in a big-endian CRC-32 over every byte before it, while entry frames end in an
 * XOR check byte. sendCommand writes a command frame and passes to readReply. readReply reads the
 * four-byte header with readExactly, checks it with replyTextLength, then reads the text and CRC
 * and verifies them with parseReply. On any failure it drains the port for kDiscardMs, so the rest
 * of a bad reply is thrown away with it.
 */
#include "LoaderFrames.h"

#include "DataStream.h"
#include "ModuleSettings.h"
#include "firmware/ZDFirmwareImage.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace zds {
namespace loader {

const char *const kStart = ">Start";
const char *const kErase = ">Erase";
const char *const kRetry = ">Retry";
const char *const kNextDown = "@NextDown";
const char *const kNextBlock = "@NextBlock";
const char *const kExit = "@Exit";

namespace {

void appendBe32(std::vector<uint8_t> &out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

uint32_t be32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Throws away what is buffered and what arrives within `ms`, however fast it comes.
void discardFor(DataStream &ds, int ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    uint8_t scratch[4096];
    // Each read waits at most the time left, so the loop ends at the deadline or as soon as the
    // port closes.
    for (;;) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !ds.isOpen())
            break;
        ds.readBuffered(scratch, sizeof scratch, int(left), int(left), nullptr, 0);
    }
}

} // namespace

std::vector<uint8_t> entryFrame(Entry entry)
{
    const char *text = entry == Entry::UpGrade ? "~upGrade~" : entry == Entry::UpDate ? "~upDate~" : "~upBlock~";
    const size_t n = std::strlen(text);
    // Value-initialisation leaves frame[1] zero, giving the 7E 00 start; "~upDate~" gives 7E 00 00
    // 08.
    std::vector<uint8_t> frame(4 + n);
    frame[0] = 0x7E;
    frame[2] = uint8_t(n >> 8);
    frame[3] = uint8_t(n);
    std::memcpy(frame.data() + 4, text, n);
    // The check starts at 0xFF and XORs every byte after the leading 7E, the length bytes
    // included.
    uint8_t check = 0xFF;
    for (size_t i = 1; i < frame.size(); ++i)
        check ^= frame[i];
    frame.push_back(check);
    return frame;
}

std::vector<uint8_t> commandFrame(const std::string &text)
{
    // Longer texts are cut to 0xFFFF bytes so the length fits the two header bytes.
    const size_t n = std::min<size_t>(text.size(), 0xFFFF);
    std::vector<uint8_t> frame(4 + n);
    frame[0] = 0x02;
    frame[1] = 0x05;
    frame[2] = uint8_t(n >> 8);
    frame[3] = uint8_t(n);
    std::memcpy(frame.data() + 4, text.data(), n);
    frame.reserve(frame.size() + 4);
    appendBe32(frame, zdfw::crc32(0, frame.data(), frame.size()));
    return frame;
}

uint32_t frameCount(uint64_t size, uint32_t frameSize)
{
    // Rounds up, for example size 1000 with frameSize 512 gives 2 frames; size 0 gives 0 frames,
    // so dataFrame refuses every index.
    return frameSize == 0 ? 0 : uint32_t((size + frameSize - 1) / frameSize);
}

bool dataFrame(const uint8_t *block, uint64_t size, uint32_t frameSize, uint32_t index, std::vector<uint8_t> &out)
{
    if (frameSize == 0 || index >= frameCount(size, frameSize))
        return false;
    // Zero-filled, so the last frame is padded. With size 1000, F 512 and index 1, start is 512,
    // so 488 bytes are copied and 24 zeros follow. The CRC covers all 513 bytes, for 517 in total.
    out.assign(size_t(frameSize) + 1, 0);
    out[0] = 0x02;
    const uint64_t start = uint64_t(index) * frameSize;
    const size_t n = size_t(std::min<uint64_t>(frameSize, size - start));
    std::memcpy(out.data() + 1, block + start, n);
    appendBe32(out, zdfw::crc32(0, out.data(), out.size()));
    return true;
}

std::string dataLensText(uint32_t size) { return "!DataLens:" + std::to_string(size); }
std::string frameSizeText(uint32_t frameSize) { return "!FrameSize:" + std::to_string(frameSize); }
std::string framesText(uint32_t frames) { return "!Frames:" + std::to_string(frames); }
std::string commText(int baud) { return "#COMM:" + std::to_string(baud) + ",8,0,1"; }

std::string fileTypeText(const std::string &prefix, const std::string &tag, bool withAddress, uint32_t address)
{
    // Only the first four characters of the tag are used, and the address is written in decimal.
    std::string text = "!FileType:" + prefix + tag.substr(0, 4);
    if (withAddress)
        text += ":" + std::to_string(address);
    return text;
}

int replyTextLength(const uint8_t header[4])
{
    if (header[0] != 0x02 || header[1] != 0x05)
        return -1;
    const int length = header[2] << 8 | header[3];
    return length >= 1 && size_t(length) <= kMaxReplyText ? length : -1;
}

bool parseReply(const uint8_t *frame, size_t size, std::string &answer)
{
    if (!frame || size < 4)
        return false;
    const int length = replyTextLength(frame);
    // The size must be exactly header, text and CRC, so trailing bytes are refused too.
    if (length < 0 || size != size_t(length) + 8)
        return false;
    // The CRC covers the header as well as the text.
    if (zdfw::crc32(0, frame, size_t(length) + 4) != be32(frame + 4 + length))
        return false;
    answer.assign(reinterpret_cast<const char *>(frame + 4), size_t(length));
    return true;
}

bool readExactly(DataStream &ds, uint8_t *buffer, uint32_t size, int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as zero, and one deadline covers all the bytes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
    uint32_t got = 0;
    while (got < size) {
        const long long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int wait = int(std::max<long long>(0, left));
        got += ds.readBuffered(buffer + got, size - got, wait, wait, nullptr, 0);
        // At least one read is tried even when no time is left. Failure needs bytes still missing
        // and either the deadline passed or the port closed.
        if (got < size && (left <= 0 || !ds.isOpen()))
            return false;
    }
    return true;
}

bool readReply(DataStream &ds, int timeoutMs, std::string &answer, int restMs)
{
    answer.clear();
    uint8_t frame[kMaxReplyText + 8];
    const char *why = nullptr;
    int length = -1;
    // The chain stops at the first failing step, and `why` names that step for the log.
    if (!readExactly(ds, frame, 4, timeoutMs))
        why = "no reply header";
    else if ((length = replyTextLength(frame)) < 0)
        why = "reply header not 02 05 with a length of 1 to 249";
    else if (!readExactly(ds, frame + 4, uint32_t(length) + 4, restMs))
        why = "reply cut short";
    else if (!parseReply(frame, size_t(length) + 8, answer))
        why = "reply CRC-32 differs";
    if (!why)
        return true;
    ZDS_LOG(2, "loader %s", why);
    discardFor(ds, kDiscardMs);
    answer.clear();
    return false;
}

bool sendCommand(DataStream &ds, const std::string &text, int timeoutMs, std::string &answer, int restMs)
{
    answer.clear();
    const std::vector<uint8_t> frame = commandFrame(text);
    if (!ds.write(frame.data(), uint32_t(frame.size()))) {
        ZDS_LOG(2, "%s %s", "ds.write", "error");
        return false;
    }
    return readReply(ds, timeoutMs, answer, restMs);
}

} // namespace loader
} // namespace zds
