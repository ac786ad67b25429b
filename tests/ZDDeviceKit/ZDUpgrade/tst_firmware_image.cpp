// The .bin and .nfp header readers, the kernel-information record and the file description.

#include "tst_firmware_fixtures.h"

#include "ZDUpgrade/ZDFirmwareFileText.h"
#include "firmware/ZDFirmwareImage.h"

#include <QtTest>

using namespace zdkit;

using namespace fwfix;

namespace {

// Hands the array's bytes and length to the .bin reader and returns its result code unchanged. 0,
// the value of ReadOk, means the image was accepted, and it fills info only then.
int readBin(const QByteArray &file, zdfw::BinImageInfo &info)
{
    return zdfw::readBinImage(reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()), info);
}

// Does the same for the .nfp reader. The tests compare the returned int directly with 0 or 9.
int readNfp(const QByteArray &file, zdfw::NfpImageInfo &info)
{
    return zdfw::readNfpImage(reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size()), info);
}

} // namespace

// Qt Test runs each private slot as a test. A slot that has a _data partner runs once for every
// row the partner adds, reading that row through QFETCH.
class tst_FirmwareImage : public QObject
{
    Q_OBJECT
private slots:
    void crcMatchesZlibAndChains();
    void binReadsTrailer();
    void binChecks_data();
    void binChecks();
    void nfpReadsHeader();
    void nfpChecks_data();
    void nfpChecks();
    void readerByExtension_data();
    void readerByExtension();
    void kernelRecordAndDescription();
};

void tst_FirmwareImage::crcMatchesZlibAndChains()
{
    const QByteArray a = randomBytes(1000, 11), b = randomBytes(333, 12);
    const auto *pa = reinterpret_cast<const uint8_t *>(a.constData());
    const auto *pb = reinterpret_cast<const uint8_t *>(b.constData());
    // Starting from 0, the library's crc32 must equal the fixture's zcrc reference on the same
    // 1000 bytes.
    QCOMPARE(zdfw::crc32(0, pa, size_t(a.size())), zcrc(a));
    // Chaining: the result over a, fed back as the start value for b, must equal one pass over a +
    // b. This lets callers checksum an image piece by piece.
    QCOMPARE(zdfw::crc32(zdfw::crc32(0, pa, size_t(a.size())), pb, size_t(b.size())), zcrc(a + b));
    // 0xCBF43926 is the standard CRC-32 check value for the ASCII text "123456789".
    QCOMPARE(zdfw::crc32(0, reinterpret_cast<const uint8_t *>("123456789"), 9), 0xCBF43926u);
}

void tst_FirmwareImage::binReadsTrailer()
{
    BinFile bin;
    bin.entries = {{"kern", randomBytes(700, 1)}, {"boot", randomBytes(300, 2)},
                   {"flah", randomBytes(100, 3), 0x80000010u}};
    const QByteArray file = bin.build();
    zdfw::BinImageInfo info;
    QCOMPARE(readBin(file, info), int(zdfw::ReadOk));
    QCOMPARE(QByteArray::fromStdString(info.hardwareName), bin.hardwareName);
    QCOMPARE(QByteArray::fromStdString(info.version), bin.version);
    QCOMPARE(QByteArray::fromStdString(info.productInfo), bin.productInfo);
    // The trailer takes the last 588 bytes of the file, so trailerPosition is the file size minus
    // 588.
    QCOMPARE(info.trailerPosition, quint32(file.size() - 588));
    QCOMPARE(int(info.blocks.size()), 3);
    QCOMPARE(info.blocks[0].type, quint32(zdfw::BlockKernel));
    QCOMPARE(info.blocks[1].type, quint32(zdfw::BlockBoot));
    // Blocks are laid end to end in entry order, so the boot block starts where the 700-byte
    // kernel block ends.
    QCOMPARE(info.blocks[1].offset, 700u);
    QCOMPARE(info.blocks[2].type, quint32(zdfw::BlockFlash));
    // The third entry's explicit third field comes back as the block's extra word.
    QCOMPARE(info.blocks[2].extra, 0x80000010u);
}

void tst_FirmwareImage::binChecks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("blocks");

    // 0 is ReadOk. 9 is the code every refused row in this table expects, and refused rows carry 0
    // blocks because the count is not checked for them.
    QTest::newRow("valid") << sampleBin() << 0 << 2;
    BinFile bin;
    bin.entries = {{"boot", randomBytes(500, 1)}};
    bin.magic = "uIMH";
    QTest::newRow("bad magic") << bin.build() << 9 << 0;
    // 587 bytes is one byte short of the 588-byte trailer.
    QTest::newRow("shorter than the trailer") << randomBytes(587, 5) << 9 << 0;

    QByteArray flipped = sampleBin();
    // Flipping a single low bit must be enough to make the checksum comparison refuse the image.
    flipped[1234] = char(flipped[1234] ^ 0x01);
    QTest::newRow("one byte of a block changed") << flipped << 9 << 0;

    bin = BinFile();
    bin.entries = {{"boot", randomBytes(500, 1)}, {"kern", randomBytes(500, 2)}};
    bin.entries[1].sizeOverride = 600;  // ends 100 bytes into the trailer
    QTest::newRow("block ends inside the trailer") << bin.build() << 9 << 0;
    bin.entries[1].sizeOverride = -1;
    // Worked number: 0xFFFFFF00 + 500 (0x1F4) is 0x1000000F4, which truncates to 0xF4 = 244 in 32
    // bits. That would look like a position inside the file, so the reader has to catch the wrap
    // itself.
    bin.entries[1].offsetOverride = 0xFFFFFF00u;  // offset + size wraps in 32 bits
    QTest::newRow("offset beyond the file") << bin.build() << 9 << 0;

    bin = BinFile();
    bin.entries = {{"boot", randomBytes(800, 1)}, {"kern", randomBytes(100, 2)}};
    bin.entries[1].offsetOverride = 0;
    // Worked number: the data is 800 + 100 = 900 bytes, but the sizes sum to 800 + 800 = 1600.
    bin.entries[1].sizeOverride = 800;  // overlaps the first: the sizes add up past the trailer
    QTest::newRow("overlapping blocks longer than the data") << bin.build() << 9 << 0;

    bin = BinFile();
    bin.entries = {{"boot", randomBytes(400, 1)}, {"kern", randomBytes(400, 2)}, {"appl", randomBytes(400, 3)}};
    bin.entries[1].byte13 = 1;
    // With byte 13 of the second entry set, only two blocks are reported, yet the data still
    // counts toward the checksum, so the image is accepted.
    QTest::newRow("byte 13 set: entry not recognised, still checksummed") << bin.build() << 0 << 2;
    bin.entries[1].byte13 = 0;
    bin.entries[1].byte12 = 1;
    // Byte 12 set leaves the entry recognised, so all three blocks are reported.
    QTest::newRow("byte 12 set: entry recognised") << bin.build() << 0 << 3;
    bin.entries[1].byte12 = 0;
    bin.entries[1].tag = "KERN";
    // The tag "KERN" does not match "kern", so that entry is not reported and only two blocks
    // remain.
    QTest::newRow("tag compared case-sensitively") << bin.build() << 0 << 2;

    bin = BinFile();
    bin.entries = {{"boot", randomBytes(400, 1)}, {"kern", QByteArray()}, {"appl", randomBytes(400, 3)}};
    // The zero-size kern entry stops the table scan. The 400 bytes of appl data are then not
    // covered by the checksum, and the result is refusal.
    QTest::newRow("size 0 ends the table") << bin.build() << 9 << 0;  // appl data lies outside the checksum
}

void tst_FirmwareImage::binChecks()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    QFETCH(int, blocks);
    zdfw::BinImageInfo info;
    QCOMPARE(readBin(file, info), result);
    // The block count only means something for accepted images.
    if (result == 0)
        QCOMPARE(int(info.blocks.size()), blocks);
}

void tst_FirmwareImage::nfpReadsHeader()
{
    const QByteArray file = sampleNfp();
    zdfw::NfpImageInfo info;
    QCOMPARE(readNfp(file, info), int(zdfw::ReadOk));
    QCOMPARE(QByteArray::fromStdString(info.version), QByteArray("N1.0.7"));
    QCOMPARE(info.deviceType, 77u);
    // The header counts local and extension blocks separately, and blocks lists them together: 2 +
    // 1 = 3.
    QCOMPARE(info.localCount, 2u);
    QCOMPARE(info.extendCount, 1u);
    QCOMPARE(int(info.blocks.size()), 3);
    // Local blocks come first, then extension blocks, so the one extension block is last and
    // carries extra 0x90000000.
    QCOMPARE(info.blocks[0].type, quint32(zdfw::BlockKernel));
    QCOMPARE(info.blocks[1].type, quint32(zdfw::BlockApplication));
    QCOMPARE(info.blocks[2].type, quint32(zdfw::BlockFlash));
    QCOMPARE(info.blocks[2].extra, 0x90000000u);
}

void tst_FirmwareImage::nfpChecks_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("result");

    auto blocks = [](int n) {
        QList<NfpEntry> list;
        for (int i = 0; i < n; ++i)
            list.append({"appl", randomBytes(64, quint32(i))});
        return list;
    };
    NfpFile nfp;
    // 16 local blocks are accepted, 17 are refused, and an empty list is refused as well.
    nfp.local = blocks(16);
    QTest::newRow("16 blocks") << nfp.build() << 0;
    nfp.local = blocks(17);
    QTest::newRow("17 blocks") << nfp.build() << 9;
    nfp.local.clear();
    QTest::newRow("no block") << nfp.build() << 9;

    nfp = NfpFile();
    nfp.local = {{"kern", randomBytes(100, 1)}};
    nfp.extend = {{"flah", randomBytes(100, 2)}};
    // A block's tag must suit its list: "flah" among extension blocks is refused, and so is "exfl"
    // among local blocks.
    QTest::newRow("extension block tagged flah") << nfp.build() << 9;
    nfp.extend.clear();
    nfp.local = {{"exfl", randomBytes(100, 1)}};
    QTest::newRow("local block tagged exfl") << nfp.build() << 9;
    nfp.local = {{"kern", randomBytes(100, 1)}};
    // A declared size of 0 is refused. So is 101 for 100 bytes of data, because the block would
    // end one byte past the file.
    nfp.local[0].sizeOverride = 0;
    QTest::newRow("block of size 0") << nfp.build() << 9;
    nfp.local[0].sizeOverride = 101;
    QTest::newRow("block beyond the file") << nfp.build() << 9;
    nfp.local[0].sizeOverride = -1;
    // With offset 0 the block would overlap the header, so the image is refused.
    nfp.local[0].offsetOverride = 0;
    QTest::newRow("blocks end inside the header") << nfp.build() << 9;

    QByteArray flipped = sampleNfp();
    // A one-bit change in the data and another in the header (byte 70) must both be caught by the
    // checks.
    flipped[2000] = char(flipped[2000] ^ 0x80);
    QTest::newRow("one data byte changed") << flipped << 9;
    flipped = sampleNfp();
    flipped[70] = char(flipped[70] ^ 0x01);
    QTest::newRow("one header byte changed") << flipped << 9;
    flipped = sampleNfp();
    // A non-zero byte at position 18 breaks the magic field's zero padding.
    flipped[18] = 'x';
    QTest::newRow("magic not zero-padded") << flipped << 9;
    // A file cut to its first 1000 bytes is refused.
    QTest::newRow("shorter than the header") << sampleNfp().left(1000) << 9;
}

void tst_FirmwareImage::nfpChecks()
{
    QFETCH(QByteArray, file);
    QFETCH(int, result);
    zdfw::NfpImageInfo info;
    QCOMPARE(readNfp(file, info), result);
}

void tst_FirmwareImage::readerByExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reader");
    // The reader is chosen by extension, ignoring case, and a directory name that contains a dot
    // does not confuse it. .bin accepts a trailing digit. "pak2", "efp2" and no extension give an
    // empty reader name.
    QTest::newRow("BIN2") << "dir.v1/fw.BIN2" << "bin";
    QTest::newRow("bin3") << "fw.bin3" << "bin";
    QTest::newRow("nfp") << "fw.Nfp" << "nfp";
    QTest::newRow("pak2") << "fw.pak2" << "";
    QTest::newRow("efp2") << "fw.efp2" << "";
    QTest::newRow("none") << "firmware" << "";
}

void tst_FirmwareImage::readerByExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, reader);
    QCOMPARE(QString::fromStdString(zdfw::readerForFileName(name.toStdString())), reader);
}

void tst_FirmwareImage::kernelRecordAndDescription()
{
    BinFile bin;
    bin.entries = {{"boot", randomBytes(300, 1)}, {"kern", randomBytes(700, 2)}};
    // Worked number: 103 product-info bytes are cut to 99 in the record's 100-byte field, leaving
    // room for the terminator checked below.
    bin.productInfo = QByteArray(103, 'P');  // longer than the record's field: cut, still terminated
    zdfw::BinImageInfo info;
    QCOMPARE(readBin(bin.build(), info), 0);
    zdfw::strucKernelInfo record;
    zdfw::fillKernelInfo(info, record);
    // Word 8 holds the number of blocks: 2 here, and 3 for the nfp image below.
    QCOMPARE(zdfw::kernelInfoWord(record, 8), 2u);
    // Words 0 and 4 describe the kernel block: offset 300, because the 300-byte boot block
    // precedes it, and size 700.
    QCOMPARE(zdfw::kernelInfoWord(record, 0), 300u);   // the kernel block's offset
    QCOMPARE(zdfw::kernelInfoWord(record, 4), 700u);
    QCOMPARE(zdfw::kernelInfoWord(record, 212), 2u);
    // The entry table starts at 216 with a 16-byte stride, so 216 + 16 is the second entry's first
    // word.
    QCOMPARE(zdfw::kernelInfoWord(record, 216 + 16), 2u);  // second entry: kern
    QCOMPARE(zdfw::kernelInfoText(record, 108, 100).size(), size_t(99));
    // Word 208 copies the trailer position the reader computed.
    QCOMPARE(zdfw::kernelInfoWord(record, 208), info.trailerPosition);

    QString text = QStringLiteral("unchanged");
    // For a .BIN name the text is rebuilt from the record, so the version and hardware lines
    // appear.
    zdDescribeFirmwareFile(QStringLiteral("a.BIN"), record, text);
    QVERIFY2(text.contains(QLatin1String(" version: V2.3.4\r\n")), qPrintable(text));
    QVERIFY2(text.contains(QLatin1String(" hardwareName: SIM-HW-1\r\n")), qPrintable(text));

    zdfw::NfpImageInfo nfp;
    QCOMPARE(readNfp(sampleNfp(), nfp), 0);
    zdfw::fillKernelInfo(nfp, record);
    QCOMPARE(zdfw::kernelInfoWord(record, 8), 3u);
    zdDescribeFirmwareFile(QStringLiteral("a.nfp"), record, text);
    // The exact comparison shows that the nfp description replaces the earlier text rather than
    // appending to it.
    QCOMPARE(text, QStringLiteral(" version: N1.0.7\r\n hardwareName: SIM-HW-2\r\n date: 2026-11-30\r\ndevicetype: 77\r\n"
                                  " extend_blocks: 1\r\n local_blocks: 2\r\n"));
    text = QStringLiteral("unchanged");
    // A name that is neither a bin nor an nfp name leaves the text untouched.
    zdDescribeFirmwareFile(QStringLiteral("a.txt"), record, text);
    QCOMPARE(text, QStringLiteral("unchanged"));
}

QTEST_GUILESS_MAIN(tst_FirmwareImage)
#include "tst_firmware_image.moc"
