#pragma once
// The device loader's byte protocol as the port library speaks it: the single-byte signals, the
// three loader-entry frames, command frames and their replies, data frames and the command
// texts. Builders and parsers are pure functions; readReply and sendCommand run one exchange on
// a handle. Any thread; one exchange per handle at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class DataStream;

namespace zds {
namespace loader {

// Single bytes sent raw.
constexpr uint8_t kProbe = '?';
constexpr uint8_t kLoaderWaits = '<';
constexpr uint8_t kApplication = '!';   // also: programming failed
constexpr uint8_t kFrameOk = '*';
constexpr uint8_t kProgrammed = '^';
constexpr uint8_t kErasing = '.';
constexpr uint8_t kEraseDone = ';';
constexpr uint8_t kAck = 0x06;

// Replies longer than this are not taken from a device.
constexpr size_t kMaxReplyText = 249;
// After the header the rest of a reply must come within this time.
constexpr int kReplyRestMs = 500;
// What arrives this long after a bad reply is thrown away with it.
constexpr int kDiscardMs = 20;

enum class Entry { UpGrade, UpDate, UpBlock };

// 7E 00, length, "~upGrade~" / "~upDate~" / "~upBlock~", check byte.
std::vector<uint8_t> entryFrame(Entry entry);
// 02 05, big-endian text length, text, CRC-32 of all before it (big-endian).
std::vector<uint8_t> commandFrame(const std::string &text);
// Number of data frames for a block: (size + F - 1) / F.
uint32_t frameCount(uint64_t size, uint32_t frameSize);
// Data frame `index` of a block into `out` (frameSize + 5 bytes): 02, the block's bytes from
// index × F, zeros past the block's end, CRC-32 (big-endian). False when index is past the end.
bool dataFrame(const uint8_t *block, uint64_t size, uint32_t frameSize, uint32_t index, std::vector<uint8_t> &out);

// Command texts.
std::string dataLensText(uint32_t size);
std::string frameSizeText(uint32_t frameSize);
std::string framesText(uint32_t frames);
// "!FileType:<prefix><tag>", with ":<address>" for a flash block.
std::string fileTypeText(const std::string &prefix, const std::string &tag, bool withAddress, uint32_t address);
std::string commText(int baud);
extern const char *const kStart, *const kErase, *const kRetry, *const kNextDown, *const kNextBlock, *const kExit;

// The text length a reply header announces, or -1 when the header does not begin 02 05 or the
// length is not 1 to kMaxReplyText.
int replyTextLength(const uint8_t header[4]);
// Checks a whole reply frame (header, text, CRC-32) and gives its text.
bool parseReply(const uint8_t *frame, size_t size, std::string &answer);

// Reads one reply from the handle: the header within `timeoutMs`, the rest within `restMs`
// (500 ms; tests lengthen it), the CRC-32 checked. On any failure what arrives for 20 ms is
// discarded, the reason logged, and false returned (the command counts as refused).
bool readReply(DataStream &ds, int timeoutMs, std::string &answer, int restMs = kReplyRestMs);
// Sends a command frame and reads its reply; false when it cannot be sent or no valid reply came.
bool sendCommand(DataStream &ds, const std::string &text, int timeoutMs, std::string &answer,
                 int restMs = kReplyRestMs);
// Reads exactly `size` bytes within `timeoutMs` (a deadline for all of them).
bool readExactly(DataStream &ds, uint8_t *buffer, uint32_t size, int timeoutMs);

} // namespace loader
} // namespace zds
