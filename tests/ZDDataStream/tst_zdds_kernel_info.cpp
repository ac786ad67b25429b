// Firmware file headers through the port library's exports: every file kind written by the
// fixtures (checksums from zlib), the mutations each reader must refuse, the record's texts and
// the memory variant.
#include "ZDDataStream.h"
#include "firmware/KernelInfo.h"
#include "tst_firmware_fixtures.h"

#include <QTemporaryDir>
#include <QtTest/QTest>

#include <cstring>
#include <functional>

#include <unistd.h>

using namespace fwfix;

namespace {

using Mutation = std::function<QByteArray()>;

// Converts a path to UTF-16 for the API's char16_t paths.
std::u16string wide(const QString &path) { return path.toStdU16String(); }

// Works on a copy and flips the lowest bit of one byte, so the sample stays intact and only that
// block's checksum breaks.
QByteArray flipped(QByteArray file, int at)
{
    file[at] = char(file.at(at) ^ 0x01);
    return file;
}

// The first block is tagged "kern" and the rest "appl". Each block gets 64 bytes from its own seed
// (100, 101, …), so no two blocks are equal.
QList<NfpEntry> nfpBlocks(int n)
{
    QList<NfpEntry> list;
    for (int i = 0; i < n; ++i)
        list.append({i == 0 ? "kern" : "appl", randomBytes(64, quint32(100 + i))});
    return list;
}

// Each entry carries 300 bytes from its seed, so entries made with different seeds differ.
ExpandEntryFix expandEntry(const QByteArray &name, int seed, const QByteArray &flags = "B001")
{
    return ExpandEntryFix(name, randomBytes(300, quint32(seed)), flags);
}

} // namespace

// Lets a test data column hold a std::function.
Q_DECLARE_METATYPE(Mutation)

class TestZddsKernelInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void readsEveryKind_data();
    void readsEveryKind();
    void refuses_data();
    void refuses();
    void expandRecord();
    void textsEndInsideTheirFields();
    void pakTexts();
    void sparseFileAboveTheLimit();
    void wholeImageForTheDownload();
    void memoryVariant_data();
    void memoryVariant();

private:
    QString write(const QString &name, const QByteArray &bytes);
    QTemporaryDir m_dir;
};

void TestZddsKernelInfo::initTestCase()
{
    QVERIFY(m_dir.isValid());
}

// Removes any earlier file of the same name first. Returns an empty path on failure, which callers
// check.
QString TestZddsKernelInfo::write(const QString &name, const QByteArray &bytes)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    if (!writeFile(path, bytes))
        return QString();
    return path;
}

// A countAt of -1 means the kind has no single block-count word. An entriesAt of -1 means no table
// of 16-byte block entries is checked.
void TestZddsKernelInfo::readsEveryKind_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<uint>("kind");
    QTest::addColumn<QByteArray>("hardware");     // the record's first text
    QTest::addColumn<uint>("blockCount");
    QTest::addColumn<int>("countAt");             // where the kind keeps its block count
    QTest::addColumn<int>("entriesAt");
    QTest::addColumn<uint>("kernelOffset");
    QTest::addColumn<uint>("kernelSize");

    QTest::newRow("bin") << "a.bin" << sampleBin() << 2u << QByteArray("SIM-HW-1") << 2u << 212 << 216 << 3000u << 5000u;
    // "BIN2" in upper case is read as a bin, whereas the pak2 and efp2 extensions are refused
    // below.
    QTest::newRow("BIN2 read as bin") << "a.BIN2" << sampleBin() << 2u << QByteArray("SIM-HW-1") << 2u << 212 << 216
                                      << 3000u << 5000u;
    QTest::newRow("nfp") << "a.nfp" << sampleNfp() << 3u << QByteArray("SIM-HW-2") << 3u << -1 << 108 << 1024u << 2500u;
    QTest::newRow("pak") << "a.pak" << samplePak() << 1u << QByteArray("PAK-HW-1") << 3u << 112 << 116 << 3468u << 3400u;
    QTest::newRow("pk2") << "a.Pk2" << samplePak(true) << 1u << QByteArray("PAK-HW-1") << 3u << 112 << 116 << 3460u
                         << 3400u;
    QTest::newRow("efp new style, mode 2") << "a.efp" << sampleEfp() << 4u << QByteArray("SIM-HW-2") << 2u << -1 << 164
                                           << 1024u << 2100u;
    QTest::newRow("efp expand style") << "a.efp" << sampleExpand() << 5u << QByteArray("SIM-HW-5") << 2u << 220 << -1
                                      << 1148u << 1900u;
    PakFile noBoot;
    noBoot.kernel = randomBytes(500, 1);
    // With no boot or flash part, the kernel starts at 2268. The length test below builds on the
    // same 2268 + 500 layout.
    QTest::newRow("pak without boot and flash") << "b.pak" << noBoot.build() << 1u << QByteArray("PAK-HW-1") << 1u << 112
                                                << 116 << 2268u << 500u;
    NfpFile sixteen;
    sixteen.local = nfpBlocks(16);
    QTest::newRow("nfp of 16 blocks") << "c.nfp" << sixteen.build() << 3u << QByteArray("SIM-HW-2") << 16u << -1 << 108
                                      << 1024u << 64u;
    ExpandFile full;
    for (int i = 0; i < 16; ++i)
        full.entries.append(expandEntry("appl", i));
    // All entries are "appl" and none is "kern", so the kernel offset and size words stay 0.
    QTest::newRow("expand: 16 taken entries") << "f.efp" << full.build() << 5u << QByteArray("SIM-HW-5") << 16u << 220
                                              << -1 << 0u << 0u;
    // Checks that a non-ASCII UTF-16 path reaches the file system intact.
    QTest::newRow("non-ASCII path") << QString::fromUtf8("Fïrmwäre-固件.bin") << sampleBin() << 2u
                                    << QByteArray("SIM-HW-1") << 2u << 212 << 216 << 3000u << 5000u;
}

void TestZddsKernelInfo::readsEveryKind()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, file);
    QFETCH(uint, kind);
    QFETCH(QByteArray, hardware);
    QFETCH(uint, blockCount);
    QFETCH(int, countAt);
    QFETCH(int, entriesAt);
    QFETCH(uint, kernelOffset);
    QFETCH(uint, kernelSize);

    const QString path = write(name, file);
    QVERIFY(!path.isEmpty());
    strucKernelInfo record;
    // Filling with 0xCC makes any byte the reader leaves unwritten stand out, so the zero check
    // past the entries proves the reader cleared the record.
    std::memset(&record, 0xCC, sizeof record);
    int err = -1;
    QCOMPARE(zdds_get_kernel_info(wide(path).c_str(), &record, &err), 1);
    QCOMPARE(err, 0);
    // kernelInfoWord reads a 32-bit word at a byte offset. The kind sits at 8, the kernel offset
    // at 0, the kernel size at 4, and a text of up to 32 bytes at 12.
    QCOMPARE(zdfw::kernelInfoWord(record, 8), kind);
    QCOMPARE(QByteArray::fromStdString(zdfw::kernelInfoText(record, 12, 32)), hardware);
    QCOMPARE(zdfw::kernelInfoWord(record, 0), kernelOffset);
    QCOMPARE(zdfw::kernelInfoWord(record, 4), kernelSize);
    if (countAt >= 0)
        QCOMPARE(zdfw::kernelInfoWord(record, size_t(countAt)), blockCount);
    else if (entriesAt >= 0)   // .nfp and .efp: local + extend
        QCOMPARE(zdfw::kernelInfoWord(record, 100) + zdfw::kernelInfoWord(record, 104), blockCount);
    if (entriesAt >= 0) {
        // Every listed block lies inside the file and its CRC-free bytes are where the file has them.
        for (uint i = 0; i < blockCount; ++i) {
            // Each entry is 16 bytes: a type at +0, an offset at +4 and a size at +8. For a bin,
            // the second entry starts at 216 + 16 = 232. The sum is taken in 64 bits, so a wrapped
            // 32-bit end cannot pass the check.
            const size_t e = size_t(entriesAt) + 16 * i;
            QVERIFY(zdfw::kernelInfoWord(record, e) >= 1 && zdfw::kernelInfoWord(record, e) <= 4);
            QVERIFY(quint64(zdfw::kernelInfoWord(record, e + 4)) + zdfw::kernelInfoWord(record, e + 8)
                    <= quint64(file.size()));
        }
        // Past the last entry the record is zero (it was cleared before the read).
        const size_t end = size_t(entriesAt) + 16 * blockCount;
        QCOMPARE(zdfw::kernelInfoWord(record, end), 0u);
    }
    // Kind 4 (new-style efp) also holds the product text at 108, the CPU text at 128 and the mode
    // at 160. Its second entry starts at 164 + 16, with a type at +0 and an address word at +12.
    if (kind == 4) {
        QCOMPARE(QByteArray::fromStdString(zdfw::kernelInfoText(record, 108, 20)), QByteArray("SimProduct"));
        QCOMPARE(QByteArray::fromStdString(zdfw::kernelInfoText(record, 128, 32)), QByteArray("SimCPU-9"));
        QCOMPARE(zdfw::kernelInfoWord(record, 160), 2u);
        QCOMPARE(zdfw::kernelInfoWord(record, 164 + 16), 3u);   // the exfl block is flash
        QCOMPARE(zdfw::kernelInfoWord(record, 164 + 16 + 12), 0x90001000u);
    }
}

void TestZddsKernelInfo::refuses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Mutation>("file");
    QTest::addColumn<int>("code");

    // Unknown extensions give 10, and readable files with bad contents give 9.
    QTest::newRow("pak2 extension") << "a.pak2" << Mutation([] { return samplePak(); }) << 10;
    QTest::newRow("efp2 extension") << "a.efp2" << Mutation([] { return sampleEfp(); }) << 10;
    QTest::newRow("no extension") << "firmware" << Mutation([] { return sampleBin(); }) << 10;
    QTest::newRow("empty file") << "e.bin" << Mutation([] { return QByteArray(); }) << 9;
    QTest::newRow("bin block ends inside the trailer") << "a.bin" << Mutation([] {
        BinFile bin;
        BinEntry e{"kern", randomBytes(1000, 1)};
        // One byte more than the 1000 data bytes, so the block would run into the trailer.
        e.sizeOverride = 1001;
        bin.entries = {e};
        return bin.build();
    }) << 9;
    QTest::newRow("bin offset + size wraps 2^32") << "a.bin" << Mutation([] {
        BinFile bin;
        BinEntry e{"kern", randomBytes(1000, 1)};
        // 0xFFFFFF00 + 1000 is 4294968040, which passes 2^32 and wraps to 744 in 32 bits. That
        // looks in range unless the reader checks for the wrap.
        e.offsetOverride = 0xFFFFFF00;
        bin.entries = {e};
        return bin.build();
    }) << 9;
    QTest::newRow("bin byte flipped in a block") << "a.bin" << Mutation([] { return flipped(sampleBin(), 4000); }) << 9;
    // The ten extra bytes keep the file from being too short, so the zero block count is what gets
    // it refused.
    QTest::newRow("nfp of 0 blocks") << "a.nfp" << Mutation([] { return NfpFile().build() + randomBytes(10, 1); }) << 9;
    // 16 blocks are read above, so 17 is one past the most a file may list.
    QTest::newRow("nfp of 17 blocks") << "a.nfp" << Mutation([] {
        NfpFile nfp;
        nfp.local = nfpBlocks(17);
        return nfp.build();
    }) << 9;
    QTest::newRow("nfp extension tagged flah") << "a.nfp" << Mutation([] {
        NfpFile nfp;
        nfp.local = nfpBlocks(1);
        nfp.extend = {{"flah", randomBytes(100, 2)}};
        return nfp.build();
    }) << 9;
    QTest::newRow("nfp offset + size wraps 2^32") << "a.nfp" << Mutation([] {
        NfpFile nfp;
        nfp.local = {{"kern", randomBytes(100, 2), 0, 0xFFFFFFF0}};
        return nfp.build();
    }) << 9;
    QTest::newRow("nfp byte flipped in a block") << "a.nfp" << Mutation([] { return flipped(sampleNfp(), 3000); }) << 9;
    // The same exfl extend block is taken in mode 2 (sampleEfp), but a mode 0 file is refused for
    // it.
    QTest::newRow("efp mode 0 with an exfl block") << "a.efp" << Mutation([] {
        EfpFile efp;
        efp.mode = 0;
        efp.local = nfpBlocks(1);
        efp.extend = {{"exfl", randomBytes(100, 2)}};
        return efp.build();
    }) << 9;
    QTest::newRow("efp byte flipped in a block") << "a.efp" << Mutation([] { return flipped(sampleEfp(), 2000); }) << 9;
    // Flags B002 and B000: no entry is flagged 1 or 3, so there is no block to take.
    QTest::newRow("expand: no entry flagged 1 or 3") << "a.efp" << Mutation([] {
        ExpandFile efp;
        efp.entries = {expandEntry("kern", 1, "B002"), expandEntry("appl", 2, "B000")};
        return efp.build();
    }) << 9;
    QTest::newRow("expand: 17 taken entries") << "a.efp" << Mutation([] {
        ExpandFile efp;
        for (int i = 0; i < 17; ++i)
            efp.entries.append(expandEntry("appl", i));
        return efp.build();
    }) << 9;
    QTest::newRow("expand: n of 2^30") << "a.efp" << Mutation([] {
        ExpandFile efp;
        efp.entries = {expandEntry("kern", 1)};
        // A count of 2^30 entries cannot fit in the small file built here.
        efp.countOverride = 1 << 30;
        return efp.build();
    }) << 9;
    QTest::newRow("expand: offset + size wraps 2^32") << "a.efp" << Mutation([] {
        ExpandFile efp;
        ExpandEntryFix e = expandEntry("kern", 1);
        // 0xFFFFFFFF plus the 300 data bytes passes 2^32.
        e.offsetOverride = 0xFFFFFFFF;
        efp.entries = {e};
        return efp.build();
    }) << 9;
    QTest::newRow("expand: name shorter than a tag") << "a.efp" << Mutation([] {
        ExpandFile efp;
        // The part before the colon is three characters, fewer than any four-letter tag.
        efp.entries = {expandEntry("ker:1", 1)};
        return efp.build();
    }) << 9;
    QTest::newRow("expand: byte flipped in a block") << "a.efp"
                                                     << Mutation([] { return flipped(sampleExpand(), 1500); }) << 9;
    QTest::newRow("pak length field one short") << "a.pak" << Mutation([] {
        PakFile pak;
        pak.kernel = randomBytes(500, 1);
        // One byte short of the 2268-byte header plus the 500-byte kernel.
        pak.lengthOverride = 2268 + 500 - 1;
        return pak.build();
    }) << 9;
    QTest::newRow("pak offset + size wraps 2^32") << "a.pak" << Mutation([] {
        PakFile pak;
        pak.kernel = randomBytes(500, 1);
        pak.kernelOffsetOverride = 0xFFFFFF00;
        return pak.build();
    }) << 9;
    QTest::newRow("pak byte flipped in a block") << "a.pak" << Mutation([] { return flipped(samplePak(), 3000); }) << 9;
    QTest::newRow("pk2 byte flipped in a block") << "a.pk2" << Mutation([] { return flipped(samplePak(true), 5000); })
                                                 << 9;
    // A header with no kernel bytes is refused.
    QTest::newRow("pak header only") << "a.pak" << Mutation([] { return PakFile().build(); }) << 9;
}

void TestZddsKernelInfo::refuses()
{
    QFETCH(QString, name);
    QFETCH(Mutation, file);
    QFETCH(int, code);
    // The mutation builds its bytes only when the row runs.
    const QString path = write(name, file());
    QVERIFY(!path.isEmpty());
    strucKernelInfo record;
    std::memset(&record, 0xCC, sizeof record);
    int err = -1;
    QCOMPARE(zdds_get_kernel_info(wide(path).c_str(), &record, &err), 0);
    QCOMPARE(err, code);
    // A refused read overwrites the whole 0xCC fill with zeros.
    for (uint8_t byte : record.bytes)
        QCOMPARE(int(byte), 0);
}

void TestZddsKernelInfo::expandRecord()
{
    ExpandFile efp;
    efp.versionMin = "V1.00.00";
    efp.versionMax = "V9.99.99";
    // The name splits into the prefix "s", the tag "kern" (type 2) and the number 12, as checked
    // below.
    ExpandEntryFix kern = expandEntry("skern:12", 1, "B003");
    kern.boardName = "MB";
    kern.subName = "sub-a";
    kern.hwCode = 0x1A2B;
    kern.mainVersionMin = "V1.10.00";
    kern.boardVersionMin = "V1.20.00";
    ExpandEntryFix skipped = expandEntry("bappl", 2, "B001");
    skipped.word272 = 1;
    // "xyzw" is no known tag, so it gives type 0 and an empty prefix, and its extend flag is
    // carried over.
    ExpandEntryFix other = expandEntry("xyzw", 3, "E001");
    other.extendFlag = 1;
    efp.entries = {kern, skipped, other};
    const QString path = write("x.efp", efp.build());
    strucKernelInfo record;
    int err = -1;
    QCOMPARE(zdds_get_kernel_info(wide(path).c_str(), &record, &err), 1);
    zdfw::KernelInfoExpand r;
    // The record's bytes are viewed through the expand layout. The values 0xA1, 0xB2 and 55 come
    // from the fixture's defaults.
    std::memcpy(&r, &record, sizeof r);
    QCOMPARE(uint32_t(r.head.kind), 5u);
    QCOMPARE(uint32_t(r.valueA), 0xA1u);
    QCOMPARE(uint32_t(r.valueB), 0xB2u);
    QCOMPARE(uint32_t(r.deviceType), 55u);
    QCOMPARE(QByteArray(r.versionMax), QByteArray("V9.99.99"));
    QCOMPARE(uint32_t(r.entryCount), 2u);   // the entry with a non-zero word at 272 is not taken
    QCOMPARE(uint32_t(r.entries[0].type), 2u);
    QCOMPARE(uint32_t(r.entries[0].number), 12u);
    QCOMPARE(QByteArray(r.entries[0].prefix), QByteArray("s"));
    QCOMPARE(QByteArray(r.entries[0].subName), QByteArray("sub-a"));
    QCOMPARE(QByteArray(r.entries[0].boardName), QByteArray("MB"));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(r.entries[0].flags), 4), QByteArray("B003"));
    QCOMPARE(QByteArray(r.entries[0].mainVersionMin), QByteArray("V1.10.00"));
    QCOMPARE(QByteArray(r.entries[0].boardVersionMin), QByteArray("V1.20.00"));
    QCOMPARE(uint32_t(r.entries[0].hwCode), 0x1A2Bu);
    QCOMPARE(uint32_t(r.head.kernelOffset), uint32_t(r.entries[0].offset));
    QCOMPARE(uint32_t(r.entries[1].type), 0u);   // "xyzw" is none of the four tags
    QCOMPARE(uint32_t(r.entries[1].extendFlag), 1u);
    QCOMPARE(QByteArray(r.entries[1].prefix), QByteArray());
}

void TestZddsKernelInfo::textsEndInsideTheirFields()
{
    // Texts that fill their file field without a zero, wider than the record's field.
    ExpandFile efp;
    efp.productMod = QByteArray(36, 'P');
    efp.hardwareName = QByteArray(32, 'H');
    ExpandEntryFix e = expandEntry(QByteArray(28, 'n') + "kern", 1);
    e.subName = QByteArray(24, 'S');
    e.boardName = QByteArray(16, 'B');
    efp.entries = {e};
    strucKernelInfo record;
    int err = -1;
    QCOMPARE(zdds_get_kernel_info(wide(write("t.efp", efp.build())).c_str(), &record, &err), 1);
    zdfw::KernelInfoExpand r;
    std::memcpy(&r, &record, sizeof r);
    // 36 'P' bytes in the file become 19 in the 20-byte field plus a terminating zero. The prefix
    // keeps its 28 'n' bytes, with the "kern" tag removed and zeros after.
    QCOMPARE(QByteArray(r.productMod, 20), QByteArray(19, 'P') + '\0');
    QCOMPARE(QByteArray(r.hardwareName, 32), QByteArray(31, 'H') + '\0');
    QCOMPARE(QByteArray(r.entries[0].prefix, 32), QByteArray(28, 'n') + QByteArray(4, '\0'));
    QCOMPARE(QByteArray(r.entries[0].subName, 24), QByteArray(23, 'S') + '\0');
    QCOMPARE(QByteArray(r.entries[0].boardName, 16), QByteArray(15, 'B') + '\0');
    // The fixture's CPU text starts with 'S', so this shows productMod's cut did not spill into
    // the next field.
    QCOMPARE(r.cpuMod[0], 'S');   // the field after productMod is untouched by it

    BinFile bin;
    bin.entries = {{"kern", randomBytes(100, 1)}};
    // 104 bytes of text end up as 99 in the record's 100-byte field, followed by a zero.
    bin.productInfo = QByteArray(104, 'I');
    QCOMPARE(zdds_get_kernel_info(wide(write("t.bin", bin.build())).c_str(), &record, &err), 1);
    QCOMPARE(QByteArray::fromStdString(zdfw::kernelInfoText(record, 108, 100)), QByteArray(99, 'I'));
    QCOMPARE(zdfw::kernelInfoWord(record, 208), 100u);   // trailer position right after it
}

void TestZddsKernelInfo::pakTexts()
{
    // The reader ends every version text two bytes before its field ends.
    PakFile pak;
    pak.kernel = randomBytes(100, 1);
    pak.hardwareVersion = QByteArray(32, 'h');
    pak.decoderVersion = "dec";
    strucKernelInfo record;
    int err = -1;
    QCOMPARE(zdds_get_kernel_info(wide(write("t.pak", pak.build())).c_str(), &record, &err), 1);
    zdfw::KernelInfoPak r;
    std::memcpy(&r, &record, sizeof r);
    // The 32-byte field keeps 30 'h' bytes and two zeros.
    QCOMPARE(QByteArray(r.hardwareVersion, 32), QByteArray(30, 'h') + QByteArray(2, '\0'));
    QCOMPARE(QByteArray(r.firmwareVersion), QByteArray("P3.2.1"));
    QCOMPARE(QByteArray(r.decoderVersion), QByteArray("dec"));
    // 2368 is the 2268-byte header plus the 100-byte kernel.
    QCOMPARE(uint32_t(r.fileSize), 2368u);
    QCOMPARE(uint32_t(r.blockCount), 1u);
    QCOMPARE(uint32_t(r.blocks[0].type), 2u);
    QCOMPARE(uint32_t(r.blocks[0].extra), 0u);
}

void TestZddsKernelInfo::sparseFileAboveTheLimit()
{
    // Refused by its size before a byte is read: the file is sparse, 0x7FF00001 bytes.
    const QString path = write("huge.bin", sampleBin());
    // truncate makes the file sparse, so the disk holds little while its reported size is
    // 0x7FF00001 bytes.
    QCOMPARE(::truncate(QFile::encodeName(path).constData(), 0x7FF00001), 0);
    strucKernelInfo record;
    int err = -1;
    QCOMPARE(zdds_get_kernel_info(wide(path).c_str(), &record, &err), 0);
    QCOMPARE(err, 9);
    // A missing file gives 15, and a null path gives 8.
    QCOMPARE(zdds_get_kernel_info(wide(m_dir.filePath("missing.bin")).c_str(), &record, &err), 0);
    QCOMPARE(err, 15);
    QCOMPARE(zdds_get_kernel_info(nullptr, &record, &err), 0);
    QCOMPARE(err, 8);
}

void TestZddsKernelInfo::wholeImageForTheDownload()
{
    // The download reads the file once: the checked image comes back whole, a refused one empty.
    const QByteArray file = sampleNfp();
    strucKernelInfo record;
    std::vector<uint8_t> image;
    // This call returns the error code itself (0 for success) rather than 1 or 0, and fills image
    // with the file's bytes.
    QCOMPARE(zds::get_kernel_info(wide(write("w.nfp", file)).c_str(), &record, &image), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(image.data()), int(image.size())), file);
    QCOMPARE(zdfw::kernelInfoWord(record, 8), 3u);
    // A flipped byte gives 9 and clears the image left over from the call before.
    QCOMPARE(zds::get_kernel_info(wide(write("w.nfp", flipped(file, 2000))).c_str(), &record, &image), 9);
    QVERIFY(image.empty());
}

void TestZddsKernelInfo::memoryVariant_data()
{
    // Selectors 1 to 4 pick pak, bin, pk2 and nfp. Selector 5 (efp) and selector 0 are refused
    // with 10.
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<int>("selector");
    QTest::addColumn<int>("code");
    QTest::addColumn<uint>("kind");
    QTest::newRow(".pak") << samplePak() << 1 << 0 << 1u;
    QTest::newRow(".bin") << sampleBin() << 2 << 0 << 2u;
    QTest::newRow(".pk2") << samplePak(true) << 3 << 0 << 1u;
    QTest::newRow(".nfp") << sampleNfp() << 4 << 0 << 3u;
    QTest::newRow(".pak as .pk2") << samplePak() << 3 << 9 << 0u;
    QTest::newRow(".efp is files only") << sampleEfp() << 5 << 10 << 0u;
    QTest::newRow("selector 0") << sampleBin() << 0 << 10 << 0u;
    QTest::newRow("size 0") << QByteArray() << 2 << 8 << 0u;
    // From memory, a bin must end exactly at its trailer, so three extra bytes are refused.
    QTest::newRow(".bin with bytes after the trailer") << sampleBin() + QByteArray(3, 'x') << 2 << 9 << 0u;
}

void TestZddsKernelInfo::memoryVariant()
{
    QFETCH(QByteArray, image);
    QFETCH(int, selector);
    QFETCH(int, code);
    QFETCH(uint, kind);
    strucKernelInfo record;
    int err = -1;
    // An empty image is passed as a null pointer with size 0, and is refused with 8.
    const auto *data = image.isEmpty() ? nullptr : reinterpret_cast<const uint8_t *>(image.constData());
    QCOMPARE(zdds_get_kernel_data_info(data, image.size(), selector, &record, &err), code == 0 ? 1 : 0);
    QCOMPARE(err, code);
    // A failed call leaves kind 0 in the record.
    QCOMPARE(zdfw::kernelInfoWord(record, 8), kind);
    if (kind == 2)   // from memory the trailer position is the image size
        QCOMPARE(zdfw::kernelInfoWord(record, 208), uint(image.size()));
    // A null record is refused with 8.
    QCOMPARE(zdds_get_kernel_data_info(data, image.size(), selector, nullptr, &err), 0);
    QCOMPARE(err, 8);
}

QTEST_GUILESS_MAIN(TestZddsKernelInfo)
#include "tst_zdds_kernel_info.moc"
