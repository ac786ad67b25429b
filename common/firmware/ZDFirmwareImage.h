#pragma once
// Readers of the firmware file headers (.bin trailer, .nfp package header) and the records
// that cross between the device kit and the port library. Plain C++ without Qt, so that both
// libraries compile this one unit and the fuzz target can drive it directly.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zdfw {

// CRC-32 of IEEE 802.3 / zlib, chainable: crc32(crc32(0, A), B) == crc32(0, A + B).
uint32_t crc32(uint32_t crc, const uint8_t *data, size_t size);

// Block type codes shared by every firmware kind and by the progress record.
enum BlockType : uint32_t { BlockNone = 0, BlockBoot = 1, BlockKernel = 2, BlockFlash = 3, BlockApplication = 4 };

// The type code of a four-byte tag ("boot", "kern", "flah", "appl"), compared exactly; 0 for any other.
uint32_t blockTypeOfTag(const uint8_t *tag4);
// The tag text of a type code; empty for 0.
const char *tagOfBlockType(uint32_t type);

// Result codes of the readers, as the port library reports them.
enum ReadResult : int {
    ReadOk = 0,
    ReadMissingArgument = 8,
    ReadInvalid = 9,
    ReadUnknownKind = 10,
    ReadNoMemory = 12,
    ReadCannotOpen = 15,
};

// Which length the checksum of an image spans. A file is checked up to the data its block
// table claims; an image handed over in memory is checked as a whole.
enum class ImageSource { File, Memory };

struct FirmwareBlock {
    uint32_t type = 0;    // BlockType
    uint32_t offset = 0;  // in the file
    uint32_t size = 0;
    uint32_t extra = 0;   // flash address of a flash block
    std::string tag;      // the four tag bytes as they stand in the file
};

constexpr size_t kBinTrailerSize = 588;
constexpr size_t kBinMaxBlocks = 4;
constexpr size_t kNfpHeaderSize = 1024;
constexpr size_t kNfpMaxBlocks = 16;

struct BinImageInfo {
    std::string hardwareName, version, date, specialInfo, productInfo;
    uint32_t trailerPosition = 0;       // file size - 588 (the image size for ImageSource::Memory)
    std::vector<FirmwareBlock> blocks;  // the recognised entries, in table order
};

struct NfpImageInfo {
    std::string hardwareName, version, date;
    uint32_t deviceType = 0;
    uint32_t localCount = 0;
    uint32_t extendCount = 0;
    std::vector<FirmwareBlock> blocks;  // local blocks first, then the extension blocks (type 3)
};

// Validates a .bin image (trailer magic "uIMG", every block inside the image, CRC-32) and reads
// its trailer. Returns ReadOk or ReadInvalid; never reads outside [data, data + size).
int readBinImage(const uint8_t *data, size_t size, BinImageInfo &info, ImageSource source = ImageSource::File);

// Validates an .nfp package (magic, 1 to 16 blocks, tags, every block inside the file, CRC-32
// over the header and the data) and reads its header. Returns ReadOk or ReadInvalid.
int readNfpImage(const uint8_t *data, size_t size, NfpImageInfo &info, ImageSource source = ImageSource::File);

// Which reader a file name's extension selects: "bin" for bin, bin2, bin3 …, "nfp", or the
// other kinds the port library reads ("pak", "pk2", "efp"); empty when none (result code 10).
std::string readerForFileName(const std::string &fileName);

// strucKernelInfo: the 4 832-byte record every firmware reader fills. Its offsets are an
// interface between the two libraries, so it is kept as raw bytes with typed accessors.
struct strucKernelInfo {
    uint8_t bytes[4832];
};
static_assert(sizeof(strucKernelInfo) == 4832, "record layout");

enum KernelInfoKind : uint32_t { KindPak = 1, KindBin = 2, KindNfp = 3, KindEfpNew = 4, KindEfpExpand = 5 };

void fillKernelInfo(const BinImageInfo &info, strucKernelInfo &record);
void fillKernelInfo(const NfpImageInfo &info, strucKernelInfo &record);

// Reads a little-endian word of the record, or a zero-terminated text of at most `width` bytes
// (Latin-1 bytes, as stored).
uint32_t kernelInfoWord(const strucKernelInfo &record, size_t offset);
std::string kernelInfoText(const strucKernelInfo &record, size_t offset, size_t width);

// strucUpdateProgress: the 84-byte progress record of a firmware download. It is written by the
// download and polled by other threads without a lock, so every access goes through the relaxed
// atomic helpers below.
struct strucUpdateProgress {
    int32_t stepPercent[4];   // 0 waiting for the loader, 1 parameters, 2 data, 3 programming
    int32_t step;             // 0 to 3
    int32_t reserved0;
    int32_t block;            // index of the current block
    int32_t reserved1[2];
    uint8_t blockType[16];    // type code per block, 16 for an extension block
    uint8_t pressReset;       // 1 while the user must press the device's reset button
    uint8_t upBlockAfterBaud; // 1 when "~upBlock~" was answered only after a baud-rate change
    uint8_t reserved2[30];
};
static_assert(sizeof(strucUpdateProgress) == 84, "record layout");

inline void progressStore(int32_t &field, int32_t value) { __atomic_store_n(&field, value, __ATOMIC_RELAXED); }
inline void progressStore(uint8_t &field, uint8_t value) { __atomic_store_n(&field, value, __ATOMIC_RELAXED); }
inline int32_t progressLoad(const int32_t &field) { return __atomic_load_n(&field, __ATOMIC_RELAXED); }
inline uint8_t progressLoad(const uint8_t &field) { return __atomic_load_n(&field, __ATOMIC_RELAXED); }
void clearProgress(strucUpdateProgress &progress);

} // namespace zdfw
