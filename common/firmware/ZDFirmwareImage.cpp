#include "ZDFirmwareImage.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace zdfw {

namespace {

// Fuzz builds go on past a wrong checksum, so that the fields behind it are reached too.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kChecksumsRefuse = false;
#else
constexpr bool kChecksumsRefuse = true;
#endif

const std::array<uint32_t, 256> &crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putLe32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// A zero-terminated text inside a fixed-width field; a full field ends at its width.
std::string fieldText(const uint8_t *p, size_t width)
{
    size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char *>(p), n);
}

// Copies a text into a record field, always leaving room for the terminator so that a text
// never runs into the field after it.
void putText(uint8_t *record, size_t offset, size_t width, const std::string &text)
{
    const size_t n = std::min(text.size(), width - 1);
    std::memcpy(record + offset, text.data(), n);
}

bool magicMatches(const uint8_t *field, const char *magic)
{
    const size_t n = std::strlen(magic);
    if (std::memcmp(field, magic, n) != 0)
        return false;
    for (size_t i = n; i < 32; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

void putBlocks(uint8_t *record, size_t offset, const std::vector<FirmwareBlock> &blocks)
{
    for (size_t i = 0; i < blocks.size(); ++i) {
        uint8_t *e = record + offset + 16 * i;
        putLe32(e, blocks[i].type);
        putLe32(e + 4, blocks[i].offset);
        putLe32(e + 8, blocks[i].size);
        putLe32(e + 12, blocks[i].extra);
    }
    for (const FirmwareBlock &b : blocks) {
        if (b.type == BlockKernel) {
            putLe32(record, b.offset);
            putLe32(record + 4, b.size);
            break;
        }
    }
}

} // namespace

uint32_t crc32(uint32_t crc, const uint8_t *data, size_t size)
{
    const auto &t = crcTable();
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
        crc = t[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

uint32_t blockTypeOfTag(const uint8_t *tag4)
{
    static const char *const tags[] = {"boot", "kern", "flah", "appl"};
    for (uint32_t i = 0; i < 4; ++i)
        if (std::memcmp(tag4, tags[i], 4) == 0)
            return i + 1;
    return BlockNone;
}

const char *tagOfBlockType(uint32_t type)
{
    switch (type) {
    case BlockBoot: return "boot";
    case BlockKernel: return "kern";
    case BlockFlash: return "flah";
    case BlockApplication: return "appl";
    default: return "";
    }
}

int readBinImage(const uint8_t *data, size_t size, BinImageInfo &info, ImageSource source)
{
    info = BinImageInfo();
    if (!data || size < kBinTrailerSize)
        return ReadInvalid;
    const uint64_t trailerStart = size - kBinTrailerSize;
    const uint8_t *trailer = data + trailerStart;
    if (std::memcmp(trailer, "uIMG", 4) != 0)
        return ReadInvalid;

    uint64_t total = 0;
    for (size_t i = 0; i < kBinMaxBlocks; ++i) {
        const uint8_t *entry = trailer + 220 + 76 * i;
        const uint32_t blockSize = le32(entry + 4);
        if (blockSize == 0)
            break;
        const uint64_t end = uint64_t(le32(entry)) + blockSize;
        if (end > trailerStart)
            return ReadInvalid;
        total += blockSize;
        const uint32_t type = blockTypeOfTag(entry + 8);
        if (type != BlockNone && entry[13] == 0) {
            FirmwareBlock block;
            block.type = type;
            block.offset = le32(entry);
            block.size = blockSize;
            block.extra = le32(entry + 40);
            block.tag.assign(reinterpret_cast<const char *>(entry + 8), 4);
            info.blocks.push_back(block);
        }
    }

    // Blocks may overlap, so their sizes can add up to more than the data before the trailer;
    // such a table cannot be checked and is refused.
    const uint64_t checked = source == ImageSource::File ? total : trailerStart;
    if (checked > trailerStart)
        return ReadInvalid;
    uint8_t copy[kBinTrailerSize];
    std::memcpy(copy, trailer, kBinTrailerSize);
    std::memset(copy + 8, 0, 4);
    uint32_t crc = crc32(0, data, size_t(checked));
    crc = crc32(crc, copy, kBinTrailerSize);
    if (kChecksumsRefuse && crc != le32(trailer + 8))
        return ReadInvalid;

    info.hardwareName = fieldText(trailer + 20, 32);
    info.version = fieldText(trailer + 52, 24);
    info.date = fieldText(trailer + 76, 16);
    info.specialInfo = fieldText(trailer + 92, 24);
    info.productInfo = fieldText(trailer + 116, 104);
    info.trailerPosition = uint32_t(source == ImageSource::File ? trailerStart : size);
    return ReadOk;
}

int readNfpImage(const uint8_t *data, size_t size, NfpImageInfo &info, ImageSource source)
{
    info = NfpImageInfo();
    if (!data || size < kNfpHeaderSize)
        return ReadInvalid;
    if (!magicMatches(data, "ZDSFirmwarePackage"))
        return ReadInvalid;
    const uint32_t localCount = le32(data + 248);
    const uint32_t extendCount = le32(data + 252);
    const uint64_t count = uint64_t(localCount) + extendCount;
    if (count < 1 || count > kNfpMaxBlocks)
        return ReadInvalid;

    uint8_t header[kNfpHeaderSize];
    std::memcpy(header, data, kNfpHeaderSize);
    std::memset(header + 32, 0, 4);
    uint32_t crc = crc32(0, header, kNfpHeaderSize);

    uint64_t largestEnd = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = data + 256 + 48 * i;
        FirmwareBlock block;
        block.offset = le32(entry);
        block.size = le32(entry + 4);
        block.extra = le32(entry + 12);
        block.tag.assign(reinterpret_cast<const char *>(entry + 8), 4);
        if (block.size == 0)
            return ReadInvalid;
        const uint64_t end = uint64_t(block.offset) + block.size;
        if (end > size)
            return ReadInvalid;
        largestEnd = std::max(largestEnd, end);
        if (i < localCount) {
            block.type = blockTypeOfTag(entry + 8);
            if (block.type == BlockNone)
                return ReadInvalid;
        } else {
            if (std::memcmp(entry + 8, "exfl", 4) != 0)
                return ReadInvalid;
            block.type = BlockFlash;
        }
        info.blocks.push_back(block);
    }
    if (largestEnd < kNfpHeaderSize)
        return ReadInvalid;
    const uint64_t checkedEnd = source == ImageSource::File ? largestEnd : size;
    crc = crc32(crc, data + kNfpHeaderSize, size_t(checkedEnd - kNfpHeaderSize));
    if (kChecksumsRefuse && crc != le32(data + 32))
        return ReadInvalid;

    info.deviceType = le32(data + 44);
    info.date = fieldText(data + 48, 16);
    info.version = fieldText(data + 64, 32);
    info.hardwareName = fieldText(data + 96, 32);
    info.localCount = localCount;
    info.extendCount = extendCount;
    return ReadOk;
}

std::string readerForFileName(const std::string &fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    std::string ext = fileName.substr(dot + 1);
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "pak" || ext == "pk2" || ext == "nfp" || ext == "efp")
        return ext;
    if (ext.compare(0, 3, "bin") == 0)
        return "bin";
    return std::string();
}

void fillKernelInfo(const BinImageInfo &info, strucKernelInfo &record)
{
    std::memset(record.bytes, 0, sizeof record.bytes);
    uint8_t *r = record.bytes;
    putLe32(r + 8, KindBin);
    putText(r, 12, 32, info.hardwareName);
    putText(r, 44, 24, info.version);
    putText(r, 68, 16, info.date);
    putText(r, 84, 24, info.specialInfo);
    putText(r, 108, 100, info.productInfo);
    putLe32(r + 208, info.trailerPosition);
    putLe32(r + 212, uint32_t(info.blocks.size()));
    putBlocks(r, 216, info.blocks);
}

void fillKernelInfo(const NfpImageInfo &info, strucKernelInfo &record)
{
    std::memset(record.bytes, 0, sizeof record.bytes);
    uint8_t *r = record.bytes;
    putLe32(r + 8, KindNfp);
    putText(r, 12, 32, info.hardwareName);
    putText(r, 44, 32, info.version);
    putText(r, 76, 16, info.date);
    putLe32(r + 96, info.deviceType);
    putLe32(r + 100, info.localCount);
    putLe32(r + 104, info.extendCount);
    putBlocks(r, 108, info.blocks);
}

uint32_t kernelInfoWord(const strucKernelInfo &record, size_t offset)
{
    if (offset + 4 > sizeof record.bytes)
        return 0;
    return le32(record.bytes + offset);
}

std::string kernelInfoText(const strucKernelInfo &record, size_t offset, size_t width)
{
    if (offset >= sizeof record.bytes)
        return std::string();
    return fieldText(record.bytes + offset, std::min(width, sizeof record.bytes - offset));
}

void clearProgress(strucUpdateProgress &progress)
{
    for (int32_t &p : progress.stepPercent)
        progressStore(p, 0);
    progressStore(progress.step, 0);
    progressStore(progress.block, 0);
    for (uint8_t &t : progress.blockType)
        progressStore(t, uint8_t(0));
    progressStore(progress.pressReset, uint8_t(0));
    progressStore(progress.upBlockAfterBaud, uint8_t(0));
}

} // namespace zdfw
