/*
 * Writes a compound file holding one stream. Layout::forStream sizes the stream, FAT and DIFAT in
 * sectors. The file is then written as the header, the stream padded to whole sectors, one
 * directory sector, the FAT, then the DIFAT. Sector numbers count from zero after the 512-byte
 * header, so every table here must follow that order.
 */
#include "CompoundFileWriter.h"

#include <QIODevice>

#include <vector>

namespace {

constexpr int kSectorSize = 512;
constexpr quint32 kIdsPerSector = kSectorSize / 4;
constexpr quint32 kHeaderDifatSlots = 109;
constexpr quint32 kDifatIdsPerSector = kIdsPerSector - 1; // the last id links to the next DIFAT sector
// Smaller streams belong in the mini stream; we pad up to this size instead of writing one.
constexpr int kMiniStreamCutoff = 4096;

// Reserved FAT and DIFAT entry values; kNoStream marks an absent sibling or child.
constexpr quint32 kFreeSect = 0xFFFFFFFF;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFatSect = 0xFFFFFFFD;
constexpr quint32 kDifSect = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;

quint32 ceilDiv(quint64 a, quint64 b)
{
    return quint32((a + b - 1) / b);
}

void put16(QByteArray &b, int at, quint16 v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

void put32(QByteArray &b, int at, quint32 v)
{
    put16(b, at, quint16(v & 0xFFFF));
    put16(b, at + 2, quint16(v >> 16));
}

// Sector numbers of the file, in the order they are written.
struct Layout
{
    quint32 streamSectors = 0;
    quint32 fatSectors = 0;
    quint32 difatSectors = 0;

    // The stream takes sectors 0 to streamSectors - 1, so the single directory sector comes next,
    // then the FAT, then the DIFAT.
    quint32 dirSector() const { return streamSectors; }
    quint32 firstFatSector() const { return streamSectors + 1; }
    quint32 firstDifatSector() const { return firstFatSector() + fatSectors; }
    quint32 totalSectors() const { return firstDifatSector() + difatSectors; }

    static Layout forStream(quint64 streamBytes)
    {
        Layout l;
        l.streamSectors = ceilDiv(streamBytes, kSectorSize);
        // The FAT also maps its own sectors and the DIFAT sectors: grow until it covers them all.
        for (;;) {
            // Example: a 4096-byte stream takes 8 sectors. The first pass counts 9 sectors and
            // needs 1 FAT sector; the second counts 10, still needs 1 FAT sector, and returns.
            const quint32 fat = ceilDiv(l.totalSectors(), kIdsPerSector);
            // The header holds 109 FAT sector numbers; more need DIFAT sectors of 127 numbers
            // each, so 110 FAT sectors take 1 DIFAT sector.
            const quint32 difat = fat > kHeaderDifatSlots ? ceilDiv(fat - kHeaderDifatSlots, kDifatIdsPerSector) : 0;
            if (fat == l.fatSectors && difat == l.difatSectors)
                return l;
            l.fatSectors = fat;
            l.difatSectors = difat;
        }
    }
};

QByteArray header(const Layout &l)
{
    QByteArray h(kSectorSize, '\0');
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    memcpy(h.data(), signature, 8);
    put16(h, 0x18, 0x003E); // minor version
    put16(h, 0x1A, 0x0003); // major version 3
    put16(h, 0x1C, 0xFFFE); // little-endian
    put16(h, 0x1E, 9);      // 512-byte sectors
    put16(h, 0x20, 6);      // 64-byte mini sectors
    put32(h, 0x2C, l.fatSectors);
    put32(h, 0x30, l.dirSector());
    put32(h, 0x38, kMiniStreamCutoff);
    put32(h, 0x3C, kEndOfChain); // no mini FAT
    put32(h, 0x40, 0);
    put32(h, 0x44, l.difatSectors ? l.firstDifatSector() : kEndOfChain);
    put32(h, 0x48, l.difatSectors);
    // The first 109 FAT sectors are listed here; unused slots are free.
    for (quint32 i = 0; i < kHeaderDifatSlots; ++i)
        put32(h, 0x4C + int(i) * 4, i < l.fatSectors ? l.firstFatSector() + i : kFreeSect);
    return h;
}

QByteArray directoryEntry(const QString &name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e(128, '\0');
    // Names keep at most 31 UTF-16 units. The length field counts bytes including the terminator,
    // so "Root Entry" gives 22 and an empty name gives 0.
    const int units = qMin(name.size(), 31);
    for (int i = 0; i < units; ++i)
        put16(e, i * 2, name.at(i).unicode());
    put16(e, 0x40, quint16(units ? (units + 1) * 2 : 0));
    e[0x42] = char(type);
    e[0x43] = char(1); // black
    put32(e, 0x44, kNoStream);
    put32(e, 0x48, kNoStream);
    put32(e, 0x4C, child);
    put32(e, 0x74, start);
    put32(e, 0x78, size);
    return e;
}

QByteArray directorySector(const QString &streamName, quint32 streamSize)
{
    QByteArray d;
    // Root (type 5) has child entry 1, the stream (type 2) starting at sector 0; with no mini
    // stream the root's start is end of chain. Four 128-byte entries fill the sector.
    d += directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    d += directoryEntry(streamName, 2, kNoStream, 0, streamSize);
    d += directoryEntry(QString(), 0, kNoStream, 0, 0);
    d += directoryEntry(QString(), 0, kNoStream, 0, 0);
    return d;
}

QByteArray fat(const Layout &l)
{
    // One id per sector across all FAT sectors; Layout makes this cover every sector written, so
    // the indexes below stay in range.
    std::vector<quint32> ids(size_t(l.fatSectors) * kIdsPerSector, kFreeSect);
    for (quint32 i = 0; i < l.streamSectors; ++i)
        ids[i] = i + 1 < l.streamSectors ? i + 1 : kEndOfChain;
    ids[l.dirSector()] = kEndOfChain;
    for (quint32 i = 0; i < l.fatSectors; ++i)
        ids[l.firstFatSector() + i] = kFatSect;
    for (quint32 i = 0; i < l.difatSectors; ++i)
        ids[l.firstDifatSector() + i] = kDifSect;
    QByteArray b(int(ids.size() * 4), '\0');
    for (size_t i = 0; i < ids.size(); ++i)
        put32(b, int(i * 4), ids[i]);
    return b;
}

QByteArray difat(const Layout &l)
{
    QByteArray b(int(l.difatSectors) * kSectorSize, '\0');
    for (quint32 s = 0; s < l.difatSectors; ++s) {
        const int base = int(s) * kSectorSize;
        for (quint32 i = 0; i < kDifatIdsPerSector; ++i) {
            // Continues after the header's 109 slots: DIFAT sector 0, slot 0 names FAT sector 109.
            const quint32 fatIndex = kHeaderDifatSlots + s * kDifatIdsPerSector + i;
            put32(b, base + int(i) * 4, fatIndex < l.fatSectors ? l.firstFatSector() + fatIndex : kFreeSect);
        }
        const bool last = s + 1 == l.difatSectors;
        put32(b, base + kSectorSize - 4, last ? kEndOfChain : l.firstDifatSector() + s + 1);
    }
    return b;
}

bool writeAll(QIODevice &out, const QByteArray &bytes)
{
    return out.write(bytes) == bytes.size();
}

} // namespace

bool CompoundFileWriter::write(QIODevice &out, const QString &streamName, const QByteArray &stream)
{
    // Streams under the 4096-byte cutoff are padded to it instead of going into a mini stream, and
    // the directory records the padded size: a 100-byte stream is written as 8 sectors with 3996
    // zero bytes.
    const int streamSize = qMax(stream.size(), kMiniStreamCutoff);
    const Layout layout = Layout::forStream(quint64(streamSize));
    const int padding = int(layout.streamSectors) * kSectorSize - stream.size();
    // The writes follow Layout's sector order. The first failure stops the chain and leaves
    // whatever was already written on `out`.
    return writeAll(out, header(layout))
        && writeAll(out, stream)
        && writeAll(out, QByteArray(padding, '\0'))
        && writeAll(out, directorySector(streamName, quint32(streamSize)))
        && writeAll(out, fat(layout))
        && writeAll(out, difat(layout));
}
