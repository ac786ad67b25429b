/*
 * Parses firmware images in five layouts: .bin with a uIMG trailer, .nfp and new-style .efp
 * package headers, .pak and .pk2 headers, and expand-style .efp packages. Each reader works
 * through a ByteSource. It bounds every block by the data and checks a CRC-32 taken with its
 * checksum field as zero before it copies text fields. Each rejection goes through refuse, which
 * logs a reason to the sink set by setLogSink. readKind picks the reader from the kind that
 * readerForFileName derives from an extension. The fillKernelInfo overloads pack results into the
 * fixed-size strucKernelInfo record, which kernelInfoWord and kernelInfoText read back.
 */
#include "ZDFirmwareImage.h"
#include "ZDFirmwareSource.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace zdfw {

namespace {

// Fuzz builds go on past a wrong checksum, so that the fields behind it are reached too.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
constexpr bool kChecksumsRefuse = false;
#else
constexpr bool kChecksumsRefuse = true;
#endif

// Assembles a little-endian word byte by byte, so host byte order and alignment do not matter. The
// caller must have four readable bytes at p.
uint32_t le32(const uint8_t *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A zero-terminated text inside a fixed-width field; a full field ends at its width.
std::string fieldText(const uint8_t *p, size_t width)
{
    // Bytes after the first zero are ignored: a 4-byte field holding a, b, 0, c gives "ab".
    size_t n = 0;
    while (n < width && p[n] != 0)
        ++n;
    return std::string(reinterpret_cast<const char *>(p), n);
}

bool magicMatches(const uint8_t *field, const char *magic)
{
    // The magic must be followed by zeros up to byte 32, so a field with extra text after the
    // magic is refused. The caller supplies 32 readable bytes.
    const size_t n = std::strlen(magic);
    if (std::memcmp(field, magic, n) != 0)
        return false;
    for (size_t i = n; i < 32; ++i)
        if (field[i] != 0)
            return false;
    return true;
}

} // namespace

uint32_t crc32(uint32_t crc, const uint8_t *data, size_t size)
{
    // Wraps zlib's crc32_z, which takes a size_t length. Passing the previous result as crc
    // continues a running CRC, and 0 starts one.
    return uint32_t(::crc32_z(crc, data, size));
}

uint32_t blockTypeOfTag(const uint8_t *tag4)
{
    // Returns one more than the tag's position here (boot 1, kern 2, flah 3, appl 4). The four
    // bytes are compared exactly and case-sensitively; any other tag gives BlockNone.
    static const char *const tags[] = {"boot", "kern", "flah", "appl"};
    for (uint32_t i = 0; i < 4; ++i)
        if (std::memcmp(tag4, tags[i], 4) == 0)
            return i + 1;
    return BlockNone;
}

const char *tagOfBlockType(uint32_t type)
{
    // Gives the four-letter tag for a known block type and an empty string for any other value.
    switch (type) {
    case BlockBoot: return "boot";
    case BlockKernel: return "kern";
    case BlockFlash: return "flah";
    case BlockApplication: return "appl";
    default: return "";
    }
}

namespace {

// Atomic so setLogSink may run on another thread; its release store pairs with the acquire load in
// logf.
std::atomic<LogSink> g_logSink{nullptr};

void logf(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
void logf(int level, const char *format, ...)
{
    // Without a sink nothing is formatted. vsnprintf cuts text longer than 255 characters and
    // always ends the buffer with a zero.
    const LogSink sink = g_logSink.load(std::memory_order_acquire);
    if (!sink)
        return;
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    sink(level, text);
}

// The CRC-32 of a header with its four-byte checksum field at `field` taken as zero.
uint32_t crcWithZeroField(const uint8_t *header, size_t size, size_t field)
{
    // With field 32 the CRC runs over bytes 0 to 31, then four zero bytes, then bytes 36 to size -
    // 1. size must be at least field + 4.
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    uint32_t crc = crc32(0, header, field);
    crc = crc32(crc, zeros, 4);
    return crc32(crc, header + field + 4, size - field - 4);
}

int refuse(const char *why)
{
    // Logs the reason at level 2 and returns ReadInvalid, so each check can refuse in one line.
    logf(2, "firmware file refused: %s", why);
    return ReadInvalid;
}

int readBin(const ByteSource &src, BinImageInfo &info, ImageSource source)
{
    // info is reset first. On a refusal it may still hold blocks listed before the failing check.
    info = BinImageInfo();
    if (src.size() < kBinTrailerSize)
        return refuse("shorter than the .bin trailer");
    const uint64_t trailerStart = src.size() - kBinTrailerSize;
    uint8_t trailer[kBinTrailerSize];
    if (!src.read(trailerStart, kBinTrailerSize, trailer))
        return refuse("trailer unreadable");
    if (std::memcmp(trailer, "uIMG", 4) != 0)
        return refuse("no uIMG trailer");

    uint64_t total = 0;
    // Table entries are 76 bytes long, starting at trailer offset 220: offset at 0, size at 4, tag
    // at 8, extra word at 40. A zero size ends the table early. Every entry is bounded by the data
    // and added to the total, but only known tags with byte 13 zero are listed.
    for (size_t i = 0; i < kBinMaxBlocks; ++i) {
        const uint8_t *entry = trailer + 220 + 76 * i;
        const uint32_t blockSize = le32(entry + 4);
        if (blockSize == 0)
            break;
        // The sum is 64-bit, so it cannot wrap. With trailerStart 1000, offset 900 and size 200
        // give 1100, which is refused.
        if (uint64_t(le32(entry)) + blockSize > trailerStart)
            return refuse("a .bin block lies beyond the data");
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
    // For a file the CRC covers the first total bytes, the summed block sizes; for memory it
    // covers all data before the trailer. Blocks of 400 and 500 bytes in a file mean bytes 0 to
    // 899 are checked.
    if (checked > trailerStart)
        return refuse("the .bin blocks add up to more than the data");
    uint32_t crc = 0;
    if (!src.crc(crc, 0, checked))
        return refuse("data unreadable");
    static const uint8_t zeros[4] = {0, 0, 0, 0};
    // The running CRC then takes in the trailer, with its checksum word at bytes 8 to 11 taken as
    // zero.
    crc = crc32(crc32(crc32(crc, trailer, 8), zeros, 4), trailer + 12, kBinTrailerSize - 12);
    if (kChecksumsRefuse && crc != le32(trailer + 8))
        return refuse("CRC-32 of the .bin file differs");

    info.hardwareName = fieldText(trailer + 20, 32);
    info.version = fieldText(trailer + 52, 24);
    info.date = fieldText(trailer + 76, 16);
    info.specialInfo = fieldText(trailer + 92, 24);
    info.productInfo = fieldText(trailer + 116, 104);
    // From a file this is where the trailer starts; from memory it is the whole size.
    info.trailerPosition = uint32_t(source == ImageSource::File ? trailerStart : src.size());
    return ReadOk;
}

// .nfp and new-style .efp share the header and the block table; `efp` adds the mode rule.
int readPackage(const ByteSource &src, NfpImageInfo &info, ImageSource source, const char *magic, bool efp,
                uint32_t mode)
{
    if (src.size() < kNfpHeaderSize)
        return refuse("shorter than the package header");
    uint8_t header[kNfpHeaderSize];
    if (!src.read(0, kNfpHeaderSize, header))
        return refuse("header unreadable");
    if (!magicMatches(header, magic))
        return refuse("no package magic");
    // localCount at 248 and extendCount at 252 are added in 64 bits. In 32 bits, 0xFFFFFFFF + 2
    // would wrap to 1 and pass the count check.
    const uint32_t localCount = le32(header + 248);
    const uint32_t extendCount = le32(header + 252);
    const uint64_t count = uint64_t(localCount) + extendCount;
    if (count < 1 || count > kNfpMaxBlocks)
        return refuse("package block count not 1 to 16");
    // The header's own CRC, with the checksum word at 32 zeroed, starts the running CRC that the
    // data then continues.
    uint32_t crc = crcWithZeroField(header, kNfpHeaderSize, 32);

    uint64_t largestEnd = 0;
    // Entries are 48 bytes long, starting at header offset 256: offset at 0, size at 4, tag at 8,
    // extra word at 12. Blocks are appended as they pass, so a later refusal leaves earlier ones
    // in info. readPackage never resets info; its callers do.
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = header + 256 + 48 * i;
        FirmwareBlock block;
        block.offset = le32(entry);
        block.size = le32(entry + 4);
        block.extra = le32(entry + 12);
        block.tag.assign(reinterpret_cast<const char *>(entry + 8), 4);
        if (efp)
            logf(5, "type=%x %c%c%c%c", unsigned(blockTypeOfTag(entry + 8)), entry[8], entry[9], entry[10], entry[11]);
        if (block.size == 0)
            return refuse("package block of size 0");
        const uint64_t end = uint64_t(block.offset) + block.size;
        if (end > src.size())
            return refuse("package block beyond the file");
        largestEnd = std::max(largestEnd, end);
        // For .nfp, and for .efp of mode 2, entries from localCount on are extension blocks; they
        // must be tagged exfl and become BlockFlash. For .efp of any other mode, every entry needs
        // a known tag.
        const bool extension = i >= localCount && (!efp || mode == 2);
        if (!extension) {
            block.type = blockTypeOfTag(entry + 8);
            if (block.type == BlockNone)
                return refuse("package block with an unknown tag");
        } else {
            if (std::memcmp(entry + 8, "exfl", 4) != 0)
                return refuse("extension block not tagged exfl");
            block.type = BlockFlash;
        }
        info.blocks.push_back(block);
    }
    // For a file this also keeps checkedEnd - kNfpHeaderSize from wrapping; for memory the size
    // check at the top does that.
    if (largestEnd < kNfpHeaderSize)
        return refuse("package blocks end inside the header");
    // A file is checked up to the furthest block end, memory up to its end.
    const uint64_t checkedEnd = source == ImageSource::File ? largestEnd : src.size();
    if (!src.crc(crc, kNfpHeaderSize, checkedEnd - kNfpHeaderSize))
        return refuse("data unreadable");
    if (kChecksumsRefuse && crc != le32(header + 32))
        return refuse("CRC-32 of the package differs");

    info.deviceType = le32(header + 44);
    info.date = fieldText(header + 48, 16);
    info.version = fieldText(header + 64, 32);
    info.hardwareName = fieldText(header + 96, 32);
    info.localCount = localCount;
    info.extendCount = extendCount;
    return ReadOk;
}

int readNfp(const ByteSource &src, NfpImageInfo &info, ImageSource source)
{
    info = NfpImageInfo();
    return readPackage(src, info, source, "ZDSFirmwarePackage", false, 0);
}

int readEfp(const ByteSource &src, EfpImageInfo &info, ImageSource source)
{
    // The mode at header offset 192 is read before readPackage, since it decides which entries are
    // extensions; readPackage reads the header again. mode, cpuMod and productMod are set only
    // after the package passes.
    info = EfpImageInfo();
    uint8_t head[kNfpHeaderSize];
    if (!src.read(0, kNfpHeaderSize, head))
        return refuse("shorter than the package header");
    const uint32_t mode = le32(head + 192);
    // info binds to readPackage's NfpImageInfo reference, so the shared fields land in that part
    // of EfpImageInfo.
    const int result = readPackage(src, info, source, "ZDSNewFirmwarePackage", true, mode);
    if (result != ReadOk)
        return result;
    info.mode = mode;
    info.cpuMod = fieldText(head + 160, 32);
    info.productMod = fieldText(head + 212, 36);
    return ReadOk;
}

int readPak(const ByteSource &src, PakImageInfo &info, bool pk2)
{
    info = PakImageInfo();
    const size_t headerSize = pk2 ? kPk2HeaderSize : kPakHeaderSize;
    // The file must be longer than the header, and the length word at offset 4 must equal its
    // size.
    if (src.size() <= headerSize)
        return refuse("not longer than the .pak header");
    std::vector<uint8_t> header(headerSize);
    if (!src.read(0, headerSize, header.data()))
        return refuse("header unreadable");
    const uint8_t *h = header.data();
    if (le32(h) != (pk2 ? 0xABCDEF89u : 0x89ABCDEFu))
        return refuse("no .pak magic");
    if (le32(h + 4) != src.size())
        return refuse("length field differs from the file size");

    struct Slot { size_t flag, size, offset; uint32_t type; };
    // Each slot gives the header offsets of its presence flag, size and offset words. .pak slots
    // carry flags at 12, 92 and 204; .pk2 has none, so its flag offsets go unused.
    const Slot pak[3] = {{12, 16, 20, BlockBoot}, {92, 96, 100, BlockKernel}, {204, 212, 216, BlockFlash}};
    const Slot pk[3] = {{0, 16, 20, BlockBoot}, {0, 92, 96, BlockKernel}, {0, 200, 204, BlockFlash}};
    for (const Slot &slot : pk2 ? pk : pak) {
        FirmwareBlock block;
        block.type = slot.type;
        block.size = le32(h + slot.size);
        block.offset = le32(h + slot.offset);
        // For .pak, a zero flag skips the slot and a set flag with size 0 is refused. For .pk2, a
        // slot of size 0 is not listed, yet its offset must still lie within the file.
        if (!pk2 && le32(h + slot.flag) == 0)
            continue;   // absent: counts as size 0
        if (!pk2 && block.size == 0)
            return refuse("present .pak block of size 0");
        if (uint64_t(block.offset) + block.size > src.size())
            return refuse(".pak block beyond the file");
        if (block.size != 0) {
            block.tag = tagOfBlockType(block.type);
            info.blocks.push_back(block);
        }
    }
    // The CRC leaves out the first 12 header bytes, which hold the magic, length and checksum
    // words. It covers the rest of the header and all data after it.
    uint32_t crc = crc32(0, h + 12, headerSize - 12);
    if (!src.crc(crc, headerSize, src.size() - headerSize))
        return refuse("data unreadable");
    if (kChecksumsRefuse && crc != le32(h + 8))
        return refuse("CRC-32 of the .pak file differs");
    // Each version text ends two bytes before the end of its field.
    const size_t texts = pk2 ? 104 : 108;
    // Texts start at 108 for .pak and 104 for .pk2, in steps of 32 bytes.
    info.hardwareVersion = fieldText(h + texts, 30);
    info.firmwareVersion = fieldText(h + texts + 32, 30);
    info.decoderVersion = fieldText(h + texts + 64, 30);
    info.fileSize = uint32_t(src.size());
    return ReadOk;
}

int readExpand(const ByteSource &src, ExpandImageInfo &info)
{
    info = ExpandImageInfo();
    uint8_t fixed[kExpandFixedSize];
    // 736 bytes are needed before anything is read. The fixed part is read whole; the table is
    // then read through the source.
    if (src.size() < 736 || !src.read(0, kExpandFixedSize, fixed))
        return refuse("shorter than the expand header");
    if (!magicMatches(fixed, "ZDSExpandFirmwarePackage"))
        return refuse("no expand package magic");
    const uint32_t n = le32(fixed + 320);
    // The count sizes the header: bound it by the file before anything is allocated.
    const uint64_t headerSize = kExpandFixedSize + uint64_t(kExpandEntrySize) * n;
    if (headerSize > src.size())
        return refuse("expand header larger than the file");
    // The running CRC covers the fixed part with its checksum word at 32 zeroed, then the raw
    // entry table, then the data up to the furthest entry end.
    uint32_t crc = crcWithZeroField(fixed, kExpandFixedSize, 32);
    if (!src.crc(crc, kExpandFixedSize, headerSize - kExpandFixedSize))
        return refuse("header unreadable");

    uint64_t largestEnd = headerSize;
    std::vector<ExpandEntry> taken;
    // Each entry is bounded by the file and extends largestEnd. It is taken only when byte 279 is
    // '1' or '3' and the word at 272 is zero.
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t e[kExpandEntrySize];
        if (!src.read(kExpandFixedSize + uint64_t(kExpandEntrySize) * i, kExpandEntrySize, e))
            return refuse("entry unreadable");
        const uint32_t size = le32(e + 4);
        if (size == 0)
            return refuse("expand entry of size 0");
        const uint64_t end = uint64_t(le32(e)) + size;
        if (end > src.size())
            return refuse("expand entry beyond the file");
        largestEnd = std::max(largestEnd, end);
        if ((e[279] != '1' && e[279] != '3') || le32(e + 272) != 0)
            continue;
        ExpandEntry entry;
        entry.offset = le32(e);
        entry.size = size;
        // The name field holds a prefix, a tag and an optional :number. "mainkern:2" gives number
        // 2, tag kern (type 2) and prefix main; a number without digits gives 0.
        std::string name = fieldText(e + 8, 32);
        const size_t colon = name.find(':');
        if (colon != std::string::npos) {
            entry.number = uint32_t(std::strtoul(name.c_str() + colon + 1, nullptr, 10));
            name.resize(colon);
        }
        // A name shorter than its four-byte tag is refused. An entry with an unknown tag is still
        // taken, as BlockNone.
        if (name.size() < 4)
            return refuse("expand entry name shorter than its tag");
        entry.type = blockTypeOfTag(reinterpret_cast<const uint8_t *>(name.data() + name.size() - 4));
        entry.prefix = name.substr(0, name.size() - 4);
        entry.subName = fieldText(e + 40, 24);
        entry.hwCode = le32(e + 64);
        entry.boardName = fieldText(e + 128, 16);
        std::memcpy(entry.flags, e + 276, 4);
        entry.extendFlag = le32(e + 280);
        entry.mainVersionMin = fieldText(e + 348, 32);
        entry.boardVersionMin = fieldText(e + 380, 32);
        taken.push_back(entry);
        // Checked after the append, so the first taken entry past kExpandMaxTaken refuses the
        // file.
        if (taken.size() > kExpandMaxTaken)
            return refuse("more than 16 taken expand entries");
    }
    if (!src.crc(crc, headerSize, largestEnd - headerSize))
        return refuse("data unreadable");
    if (kChecksumsRefuse && crc != le32(fixed + 32))
        return refuse("CRC-32 of the expand package differs");
    // Checked after the CRC, so a package with a valid checksum but no taken entry is still
    // refused.
    if (taken.empty())
        return refuse("no expand entry taken");

    // head copies the fixed part already read, and the fields come from it.
    uint8_t head[kExpandFixedSize];
    std::memcpy(head, fixed, sizeof head);
    info.valueA = le32(head + 36);
    info.deviceType = le32(head + 44);
    info.date = fieldText(head + 48, 16);
    info.version = fieldText(head + 64, 32);
    info.hardwareName = fieldText(head + 96, 32);
    info.cpuMod = fieldText(head + 160, 32);
    info.valueB = le32(head + 192);
    info.productMod = fieldText(head + 212, 36);
    info.versionMin = fieldText(head + 256, 32);
    info.versionMax = fieldText(head + 288, 32);
    info.entries = std::move(taken);
    return ReadOk;
}

// Reads with the reader `kind` names and fills the record.
int readKind(const std::string &kind, const ByteSource &src, ImageSource source, strucKernelInfo &record)
{
    if (kind == "bin") {
        BinImageInfo info;
        const int r = readBin(src, info, source);
        if (r == ReadOk)
            fillKernelInfo(info, record);
        return r;
    }
    if (kind == "nfp") {
        NfpImageInfo info;
        const int r = readNfp(src, info, source);
        if (r == ReadOk)
            fillKernelInfo(info, record);
        return r;
    }
    if (kind == "pak" || kind == "pk2") {
        PakImageInfo info;
        const int r = readPak(src, info, kind == "pk2");
        if (r == ReadOk)
            fillKernelInfo(info, record);
        return r;
    }
    if (kind == "efp") {
        // The first 32 bytes decide between the new-style and the expand-style layout.
        uint8_t magic[32];
        // If the 32 bytes cannot be read or hold another magic, the expand reader decides, and it
        // refuses anything else.
        if (src.read(0, sizeof magic, magic) && magicMatches(magic, "ZDSNewFirmwarePackage")) {
            EfpImageInfo info;
            const int r = readEfp(src, info, source);
            if (r == ReadOk)
                fillKernelInfo(info, record);
            return r;
        }
        ExpandImageInfo info;
        const int r = readExpand(src, info);
        if (r == ReadOk)
            fillKernelInfo(info, record);
        return r;
    }
    return ReadUnknownKind;
}

} // namespace

// These wrappers run each reader on a caller's buffer. source chooses the File or Memory rule for
// checksum range and trailer position.
int readBinImage(const uint8_t *data, size_t size, BinImageInfo &info, ImageSource source)
{
    return readBin(MemorySource(data, size), info, source);
}

int readNfpImage(const uint8_t *data, size_t size, NfpImageInfo &info, ImageSource source)
{
    return readNfp(MemorySource(data, size), info, source);
}

int readEfpImage(const uint8_t *data, size_t size, EfpImageInfo &info, ImageSource source)
{
    return readEfp(MemorySource(data, size), info, source);
}

int readPakImage(const uint8_t *data, size_t size, PakImageInfo &info, bool pk2)
{
    return readPak(MemorySource(data, size), info, pk2);
}

int readExpandImage(const uint8_t *data, size_t size, ExpandImageInfo &info)
{
    return readExpand(MemorySource(data, size), info);
}

int readKernelInfoFile(const std::string &path, strucKernelInfo &record, std::vector<uint8_t> *image)
{
    // The record is zeroed and the image cleared first, so on every failure the record is all zero
    // and the image empty.
    std::memset(record.bytes, 0, sizeof record.bytes);
    if (image)
        image->clear();
    // The kind comes from the extension alone; an unrecognized one returns before the file is
    // opened.
    const std::string kind = readerForFileName(path);
    if (kind.empty())
        return ReadUnknownKind;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ReadCannotOpen;
    struct stat st {};
    int result = ReadInvalid;
    // Only regular files of 1 to kMaxFirmwareFileSize bytes go on; anything else returns
    // ReadInvalid after a log line.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0
        || uint64_t(st.st_size) > kMaxFirmwareFileSize) {
        logf(2, "firmware file size not 1 to %u bytes", unsigned(kMaxFirmwareFileSize));
    } else if (!image) {
        // When no image is wanted, the reader pulls only the bytes it needs from the file.
        result = readKind(kind, FileSource(fd, uint64_t(st.st_size)), ImageSource::File, record);
    } else {
        std::vector<uint8_t> bytes;
        // If the whole file cannot be allocated, the descriptor is closed and ReadNoMemory
        // returned.
        try {
            bytes.resize(size_t(st.st_size));
        } catch (const std::bad_alloc &) {
            ::close(fd);
            return ReadNoMemory;
        }
        const FileSource file(fd, bytes.size());
        // The copy is parsed with the File rules, so checksums still cover only the block ranges.
        // The bytes reach the caller only on ReadOk, through swap.
        if (file.read(0, bytes.size(), bytes.data())) {
            result = readKind(kind, MemorySource(bytes.data(), bytes.size()), ImageSource::File, record);
            if (result == ReadOk)
                image->swap(bytes);
        } else {
            result = readKind(kind, file, ImageSource::File, record);   // no image: the caller reports it
        }
    }
    ::close(fd);
    return result;
}

int readKernelInfoData(const uint8_t *data, size_t size, int selector, strucKernelInfo &record)
{
    std::memset(record.bytes, 0, sizeof record.bytes);
    // Selectors 1 to 4 map to pak, bin, pk2 and nfp. Slot 0 is an unused placeholder, and .efp has
    // no selector.
    static const char *const kinds[] = {"", "pak", "bin", "pk2", "nfp"};
    if (selector < 1 || selector > 4)
        return ReadUnknownKind;
    if (!data || size == 0)
        return ReadMissingArgument;
    // The Memory rule applies here, so .bin and .nfp checksums run to the end of the data rather
    // than to the last block.
    return readKind(kinds[selector], MemorySource(data, size), ImageSource::Memory, record);
}

void setLogSink(LogSink sink)
{
    // A null sink turns logging off.
    g_logSink.store(sink, std::memory_order_release);
}
std::string readerForFileName(const std::string &fileName)
{
    // Takes the text after the last dot and lowercases it; a name without a dot gives an empty
    // kind.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos)
        return std::string();
    std::string ext = fileName.substr(dot + 1);
    for (char &c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == "pak" || ext == "pk2" || ext == "nfp" || ext == "efp")
        return ext;
    // Any extension that starts with bin counts: fw.BIN and fw.bin2 both read as bin.
    if (ext.compare(0, 3, "bin") == 0)
        return "bin";
    return std::string();
}

namespace {

// Copies a text into a record field of `width` bytes: at most width - 1 bytes, so the field
// always ends with a zero.
template <size_t N>
void putField(char (&field)[N], const std::string &text)
{
    // Copies at most N - 1 bytes and writes no terminator. The zero end comes from the record
    // being zeroed first, as every fillKernelInfo does.
    const size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
}

template <class Record>
void storeRecord(const Record &typed, strucKernelInfo &record)
{
    // Bytes past the typed record stay zero; the typed record must fit in record.bytes.
    std::memset(record.bytes, 0, sizeof record.bytes);
    std::memcpy(record.bytes, &typed, sizeof typed);
}

template <size_t N>
uint32_t putBlocks(KernelInfoHead &head, KernelBlockEntry (&out)[N], const std::vector<FirmwareBlock> &blocks)
{
    // Blocks past N are dropped. The first kernel block sets the head's kernel offset and size
    // while both are still zero. For example, boot, then kern at 0x400 of 0x1000 bytes, then
    // another kern gives offset 0x400 and size 0x1000.
    const size_t n = std::min(N, blocks.size());
    for (size_t i = 0; i < n; ++i) {
        out[i] = KernelBlockEntry{blocks[i].type, blocks[i].offset, blocks[i].size, blocks[i].extra};
        if (blocks[i].type == BlockKernel && head.kernelSize == 0 && head.kernelOffset == 0) {
            head.kernelOffset = blocks[i].offset;
            head.kernelSize = blocks[i].size;
        }
    }
    return uint32_t(n);
}

template <class Record>
void fillPackage(const NfpImageInfo &info, Record &r)
{
    putField(r.hardwareName, info.hardwareName);
    putField(r.version, info.version);
    putField(r.date, info.date);
    r.deviceType = info.deviceType;
    r.localCount = info.localCount;
    r.extendCount = info.extendCount;
    // putBlocks' count is dropped here; these records keep localCount and extendCount instead.
    putBlocks(r.head, r.blocks, info.blocks);
}

} // namespace

void fillKernelInfo(const BinImageInfo &info, strucKernelInfo &record)
{
    KernelInfoBin r{};
    r.head.kind = KindBin;
    putField(r.hardwareName, info.hardwareName);
    putField(r.version, info.version);
    putField(r.date, info.date);
    putField(r.specialInfo, info.specialInfo);
    putField(r.productInfo, info.productInfo);
    r.trailerPosition = info.trailerPosition;
    r.blockCount = putBlocks(r.head, r.blocks, info.blocks);
    storeRecord(r, record);
}

void fillKernelInfo(const NfpImageInfo &info, strucKernelInfo &record)
{
    KernelInfoNfp r{};
    r.head.kind = KindNfp;
    fillPackage(info, r);
    storeRecord(r, record);
}

void fillKernelInfo(const EfpImageInfo &info, strucKernelInfo &record)
{
    KernelInfoEfp r{};
    r.head.kind = KindEfpNew;
    fillPackage(info, r);
    putField(r.productMod, info.productMod);
    putField(r.cpuMod, info.cpuMod);
    r.mode = info.mode;
    storeRecord(r, record);
}

void fillKernelInfo(const PakImageInfo &info, strucKernelInfo &record)
{
    KernelInfoPak r{};
    r.head.kind = KindPak;
    putField(r.hardwareVersion, info.hardwareVersion);
    putField(r.firmwareVersion, info.firmwareVersion);
    putField(r.decoderVersion, info.decoderVersion);
    r.fileSize = info.fileSize;
    r.blockCount = putBlocks(r.head, r.blocks, info.blocks);
    storeRecord(r, record);
}

void fillKernelInfo(const ExpandImageInfo &info, strucKernelInfo &record)
{
    // Built on the heap and zeroed whole, padding included, before the fields are set. Entries
    // past kExpandMaxTaken are dropped, and the first kernel-type entry sets the head's kernel
    // range, as putBlocks does.
    auto r = std::make_unique<KernelInfoExpand>();
    std::memset(r.get(), 0, sizeof *r);
    r->head.kind = KindEfpExpand;
    putField(r->hardwareName, info.hardwareName);
    putField(r->version, info.version);
    putField(r->date, info.date);
    r->valueA = info.valueA;
    r->deviceType = info.deviceType;
    putField(r->productMod, info.productMod);
    putField(r->cpuMod, info.cpuMod);
    r->valueB = info.valueB;
    putField(r->versionMin, info.versionMin);
    putField(r->versionMax, info.versionMax);
    const size_t n = std::min(info.entries.size(), kExpandMaxTaken);
    r->entryCount = uint32_t(n);
    for (size_t i = 0; i < n; ++i) {
        const ExpandEntry &e = info.entries[i];
        KernelExpandEntry &out = r->entries[i];
        out.type = e.type;
        out.offset = e.offset;
        out.size = e.size;
        out.number = e.number;
        putField(out.prefix, e.prefix);
        putField(out.subName, e.subName);
        putField(out.boardName, e.boardName);
        std::memcpy(out.flags, e.flags, 4);
        out.extendFlag = e.extendFlag;
        putField(out.mainVersionMin, e.mainVersionMin);
        putField(out.boardVersionMin, e.boardVersionMin);
        out.hwCode = e.hwCode;
        if (e.type == BlockKernel && r->head.kernelSize == 0 && r->head.kernelOffset == 0) {
            r->head.kernelOffset = e.offset;
            r->head.kernelSize = e.size;
        }
    }
    storeRecord(*r, record);
}

uint32_t kernelInfoWord(const strucKernelInfo &record, size_t offset)
{
    // An offset whose four bytes would pass the end gives 0, the same as a zero word.
    if (offset + 4 > sizeof record.bytes)
        return 0;
    return le32(record.bytes + offset);
}

std::string kernelInfoText(const strucKernelInfo &record, size_t offset, size_t width)
{
    // The width is cut to the bytes left: with offset at the last 2 bytes and width 32, at most 2
    // bytes are read.
    if (offset >= sizeof record.bytes)
        return std::string();
    return fieldText(record.bytes + offset, std::min(width, sizeof record.bytes - offset));
}

void clearProgress(strucUpdateProgress &progress)
{
    // Every progress field, the per-step percentages and block types included, is set to zero
    // through progressStore.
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
