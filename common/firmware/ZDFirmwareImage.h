#pragma once
// Readers of the firmware file headers (.bin trailer, .nfp, .efp, .pak and .pk2 headers) and the
// records that cross between the device kit and the port library. Plain C++ without Qt, so that
// both libraries compile this one unit and the fuzz targets can drive it directly.
//
// Threads: every function is reentrant; the log sink is set once, before any reader runs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zdfw {

// CRC-32 of IEEE 802.3, computed by zlib; chainable: crc32(crc32(0, A), B) == crc32(0, A + B).
// Targets that compile this unit link zlib.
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

constexpr size_t kPakHeaderSize = 2268;
constexpr size_t kPk2HeaderSize = 2260;
constexpr size_t kExpandFixedSize = 324;   // expand-style .efp header before its entries
constexpr size_t kExpandEntrySize = 412;
constexpr size_t kExpandMaxTaken = 16;     // room in the record
constexpr uint64_t kMaxFirmwareFileSize = 0x7FF00000u;

struct PakImageInfo {
    std::string hardwareVersion, firmwareVersion, decoderVersion;
    uint32_t fileSize = 0;
    std::vector<FirmwareBlock> blocks;  // boot, kernel, flash: those of non-zero size
};

// New-style .efp: the .nfp header plus the product and CPU names and the mode.
struct EfpImageInfo : NfpImageInfo {
    std::string productMod, cpuMod;
    uint32_t mode = 0;
};

// One taken entry of an expand-style .efp package.
struct ExpandEntry {
    uint32_t type = 0;       // BlockType, 0 when the tag is none of the four
    uint32_t offset = 0, size = 0;
    uint32_t number = 0;     // the number after ':' in the name
    std::string prefix;      // target prefix: "", "b" or "s" (or anything the file holds)
    std::string subName, boardName, mainVersionMin, boardVersionMin;
    uint8_t flags[4] = {0, 0, 0, 0};
    uint32_t extendFlag = 0;
    uint32_t hwCode = 0;
};

struct ExpandImageInfo {
    std::string hardwareName, version, date, productMod, cpuMod, versionMin, versionMax;
    uint32_t valueA = 0, valueB = 0, deviceType = 0;
    std::vector<ExpandEntry> entries;  // the taken entries, at most kExpandMaxTaken
};

// Validates a .pak (pk2 false) or .pk2 file (magic, length field, blocks inside the file, CRC-32
// from byte 12 to the end) and reads its header. Returns ReadOk or ReadInvalid.
int readPakImage(const uint8_t *data, size_t size, PakImageInfo &info, bool pk2);
// Validates a new-style .efp package as readNfpImage does, with its own magic and mode rule.
int readEfpImage(const uint8_t *data, size_t size, EfpImageInfo &info, ImageSource source = ImageSource::File);
// Validates an expand-style .efp package and takes its entries. Returns ReadOk or ReadInvalid;
// more than kExpandMaxTaken taken entries are refused, so no block is left undescribed.
int readExpandImage(const uint8_t *data, size_t size, ExpandImageInfo &info);

// Which reader a file name's extension selects: "bin" for bin, bin2, bin3 …, "nfp", or the
// other kinds the port library reads ("pak", "pk2", "efp"); empty when none (result code 10).
std::string readerForFileName(const std::string &fileName);

// strucKernelInfo: the 4 832-byte record every firmware reader fills. Its offsets are an
// interface between the two libraries, so it is kept as raw bytes; the layouts of its kinds are
// the packed structs below, copied in and out with memcpy.
struct strucKernelInfo {
    uint8_t bytes[4832];
};
static_assert(sizeof(strucKernelInfo) == 4832, "record layout");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the record's words are little-endian");

enum KernelInfoKind : uint32_t { KindPak = 1, KindBin = 2, KindNfp = 3, KindEfpNew = 4, KindEfpExpand = 5 };

#pragma pack(push, 1)
struct KernelInfoHead {
    uint32_t kernelOffset, kernelSize, kind;
};
struct KernelBlockEntry {
    uint32_t type, offset, size, extra;
};
struct KernelInfoPak {
    KernelInfoHead head;
    char hardwareVersion[32], firmwareVersion[32], decoderVersion[32];
    uint32_t fileSize, blockCount;
    KernelBlockEntry blocks[3];
};
struct KernelInfoBin {
    KernelInfoHead head;
    char hardwareName[32], version[24], date[16], specialInfo[24], productInfo[100];
    uint32_t trailerPosition, blockCount;
    KernelBlockEntry blocks[kBinMaxBlocks];
};
struct KernelInfoNfp {
    KernelInfoHead head;
    char hardwareName[32], version[32], date[16];
    uint32_t zero, deviceType, localCount, extendCount;
    KernelBlockEntry blocks[kNfpMaxBlocks];
};
struct KernelInfoEfp {
    KernelInfoHead head;
    char hardwareName[32], version[32], date[16];
    uint32_t zero, deviceType, localCount, extendCount;
    char productMod[20], cpuMod[32];
    uint32_t mode;
    KernelBlockEntry blocks[kNfpMaxBlocks];
};
struct KernelExpandEntry {
    uint32_t type, offset, size, number;
    char prefix[32], subName[24], boardName[16];
    uint8_t flags[4];
    uint32_t extendFlag;
    char mainVersionMin[32], boardVersionMin[32];
    uint32_t hwCode;
    uint8_t reserved[124];
};
struct KernelInfoExpand {
    KernelInfoHead head;
    char hardwareName[32], version[32], date[16];
    uint32_t valueA, deviceType;
    char productMod[20], cpuMod[32];
    uint32_t valueB;
    char versionMin[32], versionMax[32];
    uint32_t entryCount;
    KernelExpandEntry entries[kExpandMaxTaken];
};
#pragma pack(pop)

#define ZDFW_AT(T, f, o) static_assert(offsetof(T, f) == (o), "record layout: " #T "." #f)
ZDFW_AT(KernelInfoHead, kernelSize, 4); ZDFW_AT(KernelInfoHead, kind, 8);
ZDFW_AT(KernelInfoPak, hardwareVersion, 12); ZDFW_AT(KernelInfoPak, firmwareVersion, 44);
ZDFW_AT(KernelInfoPak, decoderVersion, 76); ZDFW_AT(KernelInfoPak, fileSize, 108);
ZDFW_AT(KernelInfoPak, blockCount, 112); ZDFW_AT(KernelInfoPak, blocks, 116);
ZDFW_AT(KernelInfoBin, hardwareName, 12); ZDFW_AT(KernelInfoBin, version, 44); ZDFW_AT(KernelInfoBin, date, 68);
ZDFW_AT(KernelInfoBin, specialInfo, 84); ZDFW_AT(KernelInfoBin, productInfo, 108);
ZDFW_AT(KernelInfoBin, trailerPosition, 208); ZDFW_AT(KernelInfoBin, blockCount, 212);
ZDFW_AT(KernelInfoBin, blocks, 216);
ZDFW_AT(KernelInfoNfp, hardwareName, 12); ZDFW_AT(KernelInfoNfp, version, 44); ZDFW_AT(KernelInfoNfp, date, 76);
ZDFW_AT(KernelInfoNfp, zero, 92); ZDFW_AT(KernelInfoNfp, deviceType, 96); ZDFW_AT(KernelInfoNfp, localCount, 100);
ZDFW_AT(KernelInfoNfp, extendCount, 104); ZDFW_AT(KernelInfoNfp, blocks, 108);
ZDFW_AT(KernelInfoEfp, deviceType, 96); ZDFW_AT(KernelInfoEfp, extendCount, 104);
ZDFW_AT(KernelInfoEfp, productMod, 108); ZDFW_AT(KernelInfoEfp, cpuMod, 128); ZDFW_AT(KernelInfoEfp, mode, 160);
ZDFW_AT(KernelInfoEfp, blocks, 164);
ZDFW_AT(KernelExpandEntry, offset, 4); ZDFW_AT(KernelExpandEntry, size, 8); ZDFW_AT(KernelExpandEntry, number, 12);
ZDFW_AT(KernelExpandEntry, prefix, 16); ZDFW_AT(KernelExpandEntry, subName, 48);
ZDFW_AT(KernelExpandEntry, boardName, 72); ZDFW_AT(KernelExpandEntry, flags, 88);
ZDFW_AT(KernelExpandEntry, extendFlag, 92); ZDFW_AT(KernelExpandEntry, mainVersionMin, 96);
ZDFW_AT(KernelExpandEntry, boardVersionMin, 128); ZDFW_AT(KernelExpandEntry, hwCode, 160);
ZDFW_AT(KernelInfoExpand, hardwareName, 12); ZDFW_AT(KernelInfoExpand, version, 44);
ZDFW_AT(KernelInfoExpand, date, 76); ZDFW_AT(KernelInfoExpand, valueA, 92); ZDFW_AT(KernelInfoExpand, deviceType, 96);
ZDFW_AT(KernelInfoExpand, productMod, 100); ZDFW_AT(KernelInfoExpand, cpuMod, 120);
ZDFW_AT(KernelInfoExpand, valueB, 152); ZDFW_AT(KernelInfoExpand, versionMin, 156);
ZDFW_AT(KernelInfoExpand, versionMax, 188); ZDFW_AT(KernelInfoExpand, entryCount, 220);
ZDFW_AT(KernelInfoExpand, entries, 224);
#undef ZDFW_AT
static_assert(sizeof(KernelExpandEntry) == 288, "record layout");
static_assert(sizeof(KernelInfoExpand) == sizeof(strucKernelInfo), "record layout");
static_assert(sizeof(KernelInfoEfp) <= sizeof(strucKernelInfo), "record layout");

void fillKernelInfo(const BinImageInfo &info, strucKernelInfo &record);
void fillKernelInfo(const NfpImageInfo &info, strucKernelInfo &record);
void fillKernelInfo(const EfpImageInfo &info, strucKernelInfo &record);
void fillKernelInfo(const PakImageInfo &info, strucKernelInfo &record);
void fillKernelInfo(const ExpandImageInfo &info, strucKernelInfo &record);

// Reads a firmware file into the record: the reader chosen by the extension, the file opened as
// bytes (path in UTF-8), its size checked (1 to kMaxFirmwareFileSize). Returns a ReadResult. The
// file is read piecewise; with `image` the whole file is read once into it and checked there
// (an image that cannot be read whole is left empty). The record is cleared first and filled
// only on success.
int readKernelInfoFile(const std::string &path, strucKernelInfo &record, std::vector<uint8_t> *image = nullptr);
// The same over an image in memory. Selector: 1 .pak, 2 .bin, 3 .pk2, 4 .nfp; others give
// ReadUnknownKind (the .efp kinds are read from files only).
int readKernelInfoData(const uint8_t *data, size_t size, int selector, strucKernelInfo &record);

// Where readers report why they refused (level, text); none by default.
using LogSink = void (*)(int level, const char *text);
void setLogSink(LogSink sink);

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
