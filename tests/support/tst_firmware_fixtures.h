/*
 * Builds firmware files byte by byte for the tests. Each struct holds the fields and blocks of one
 * format, and its build() packs the blocks one after another next to a zero-filled header or
 * trailer. That header or trailer records each block's offset and size, then gets a zlib CRC-32
 * stored in it. The override fields let a test write table values that disagree with where the
 * blocks really lie. randomBytes uses fixed seeds, so every sample file is the same from run to
 * run. writeZip puts each entry in a temporary file beside the target, has python3's zipfile pack
 * them, and then removes those files.
 */
#pragma once
// Builds the firmware files the firmware tests of the kit and the port library use: .bin images
// with their trailer, .nfp and .efp packages, .pak and .pk2 files, and .ifp zip packages.
// Checksums come from zlib and archives from Python's zipfile, so the fixtures do not share code
// with what they test.

#include "TestSupport.h"
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <cstring>

#include <zlib.h>

namespace fwfix {

// A nonzero start continues an earlier checksum as if the bytes were appended, so zcrc(b, zcrc(a))
// equals zcrc(a + b). The build() methods chain a header and its data this way.
inline quint32 zcrc(const QByteArray &bytes, quint32 start = 0)
{
    return quint32(::crc32(start, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

// Writes v as little-endian: 0x11223344 becomes bytes 44 33 22 11 at at..at+3. Every caller here
// writes into a buffer already sized with zeros.
inline void putLe32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

// Copies the text without a terminator, so the zeros already in the buffer pad the field. The
// .left(n) calls below cap texts to their field width so they cannot spill into the next field.
inline void putText(QByteArray &b, int at, const QByteArray &text)
{
    for (int i = 0; i < text.size(); ++i)
        b[at + i] = text.at(i);
}

// The same seed always gives the same bytes, and bounded(256) yields values 0 to 255.
inline QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator random(seed);
    QByteArray out(size, '\0');
    for (char &c : out)
        c = char(random.bounded(256));
    return out;
}

// ---- .bin ----

struct BinEntry {
    QByteArray tag;        // four bytes
    QByteArray data;       // the block's bytes
    quint32 extra = 0;     // flash address
    quint8 byte12 = 0;
    quint8 byte13 = 0;
    // -1 writes the block's real position, and any other value is written as it is, whatever the
    // data.
    qint64 offsetOverride = -1;   // a table offset other than where the data lies
    // The claimed size also sets how much data the checksum in build() covers.
    qint64 sizeOverride = -1;
};

struct BinFile {
    QList<BinEntry> entries;
    QByteArray hardwareName = "SIM-HW-1";
    QByteArray version = "V2.3.4";
    QByteArray date = "2026-12-01";
    QByteArray specialInfo = "special";
    QByteArray productInfo = "SimScanner X1";
    QByteArray magic = "uIMG";

    // Blocks one after the other from offset 0, then the 588-byte trailer.
    QByteArray build() const
    {
        QByteArray data;
        QByteArray trailer(588, '\0');
        putText(trailer, 0, magic);
        putText(trailer, 20, hardwareName);
        putText(trailer, 52, version);
        putText(trailer, 76, date);
        putText(trailer, 92, specialInfo);
        putText(trailer, 116, productInfo);
        quint64 total = 0;
        for (int i = 0; i < entries.size(); ++i) {
            const BinEntry &e = entries[i];
            // Table row i starts at 220 + 76 * i inside the trailer, so row 1 starts at 296.
            const int at = 220 + 76 * i;
            // By default the offset is the data length before this block is appended. In
            // sampleBin, boot is at 0 and kern at 3000.
            const quint32 offset = e.offsetOverride >= 0 ? quint32(e.offsetOverride) : quint32(data.size());
            const quint32 size = e.sizeOverride >= 0 ? quint32(e.sizeOverride) : quint32(e.data.size());
            putLe32(trailer, at, offset);
            putLe32(trailer, at + 4, size);
            putText(trailer, at + 8, e.tag);
            trailer[at + 12] = char(e.byte12);
            trailer[at + 13] = char(e.byte13);
            putLe32(trailer, at + 40, e.extra);
            data += e.data;
            total += size;
        }
        // The stored checksum spans the data the table claims, then the trailer with a zero field.
        const quint32 crc = zcrc(trailer, zcrc(data.left(int(qMin<quint64>(total, quint64(data.size()))))));
        // The field is filled only after the CRC is taken, so the checksum was computed with it at
        // zero.
        putLe32(trailer, 8, crc);
        return data + trailer;
    }
};

// ---- .nfp ----

struct NfpEntry {
    QByteArray tag;
    QByteArray data;
    quint32 extra = 0;
    qint64 offsetOverride = -1;
    qint64 sizeOverride = -1;
};

struct NfpFile {
    QList<NfpEntry> local;
    QList<NfpEntry> extend;
    qint64 localCountOverride = -1;
    QByteArray hardwareName = "SIM-HW-2";
    QByteArray version = "N1.0.7";
    QByteArray date = "2026-11-30";
    quint32 deviceType = 77;

    QByteArray build() const
    {
        QByteArray header(1024, '\0');
        putText(header, 0, "ZDSFirmwarePackage");
        putLe32(header, 44, deviceType);
        putText(header, 48, date);
        putText(header, 64, version);
        putText(header, 96, hardwareName);
        // The local count can be made to disagree with the list, while the extend count at 252
        // always matches its list.
        putLe32(header, 248, localCountOverride >= 0 ? quint32(localCountOverride) : quint32(local.size()));
        putLe32(header, 252, quint32(extend.size()));
        QByteArray data;
        // Local blocks come first and extend blocks after them, in one table of 48-byte rows from
        // 256.
        const QList<NfpEntry> all = local + extend;
        for (int i = 0; i < all.size(); ++i) {
            const NfpEntry &e = all[i];
            const int at = 256 + 48 * i;
            // Offsets count from the start of the file. In sampleNfp, kern is at 1024, appl at
            // 3524 and exfl at 5324.
            putLe32(header, at, e.offsetOverride >= 0 ? quint32(e.offsetOverride) : quint32(1024 + data.size()));
            putLe32(header, at + 4, e.sizeOverride >= 0 ? quint32(e.sizeOverride) : quint32(e.data.size()));
            putText(header, at + 8, e.tag);
            putLe32(header, at + 12, e.extra);
            data += e.data;
        }
        // The header's field at 32 is still zero here, so the CRC covers the header with that
        // field empty and then the data.
        putLe32(header, 32, zcrc(data, zcrc(header)));
        return header + data;
    }
};

// ---- .efp, new style: the .nfp layout with its own magic, the mode and two names ----

struct EfpFile : NfpFile {
    quint32 mode = 2;
    QByteArray productMod = "SimProduct";
    QByteArray cpuMod = "SimCPU-9";
    QByteArray magic = "ZDSNewFirmwarePackage";

    QByteArray build() const
    {
        // The .nfp file is built first, and this method then rewrites its header. It hides
        // NfpFile::build rather than overriding it.
        QByteArray file = NfpFile::build();
        QByteArray header = file.left(1024);
        // Clearing the first 32 bytes first means that a magic shorter than the inherited one
        // leaves none of the old bytes behind.
        header.replace(0, 32, QByteArray(32, '\0'));
        putText(header, 0, magic);
        putText(header, 160, cpuMod);
        putLe32(header, 192, mode);
        putText(header, 212, productMod);
        // The inherited checksum field is zeroed before the new CRC is taken, matching how NfpFile
        // computes it.
        putLe32(header, 32, 0);
        putLe32(header, 32, zcrc(file.mid(1024), zcrc(header)));
        return header + file.mid(1024);
    }
};

// ---- .efp, expand style ----

struct ExpandEntryFix {
    ExpandEntryFix(const QByteArray &n, const QByteArray &d, const QByteArray &f = "B001") : name(n), data(d), flags(f) {}
    QByteArray name;               // e.g. "skern", "bflah:2", "appl"
    QByteArray data;
    QByteArray flags;              // fourth character '1' or '3': taken
    QByteArray subName, boardName, mainVersionMin, boardVersionMin;
    quint32 hwCode = 0;
    quint32 extendFlag = 0;
    quint32 word272 = 0;
    qint64 offsetOverride = -1;
    qint64 sizeOverride = -1;
};

struct ExpandFile {
    QList<ExpandEntryFix> entries;
    QByteArray hardwareName = "SIM-HW-5", version = "E5.0.1", date = "2026-12-02";
    QByteArray productMod = "SimBase", cpuMod = "SimCPU-5", versionMin, versionMax;
    quint32 valueA = 0xA1, valueB = 0xB2, deviceType = 55;
    qint64 countOverride = -1;

    QByteArray build() const
    {
        // The header grows by 412 bytes per entry. With sampleExpand's two entries it is 1148
        // bytes, so the blocks lie at 1148 and 3048.
        const int headerSize = 324 + 412 * entries.size();
        QByteArray header(headerSize, '\0');
        putText(header, 0, "ZDSExpandFirmwarePackage");
        putLe32(header, 36, valueA);
        putLe32(header, 44, deviceType);
        putText(header, 48, date);
        putText(header, 64, version);
        putText(header, 96, hardwareName);
        putText(header, 160, cpuMod);
        putLe32(header, 192, valueB);
        putText(header, 212, productMod);
        putText(header, 256, versionMin);
        putText(header, 288, versionMax);
        // countOverride makes the stored count disagree with the rows that are actually written.
        putLe32(header, 320, countOverride >= 0 ? quint32(countOverride) : quint32(entries.size()));
        QByteArray data;
        for (int i = 0; i < entries.size(); ++i) {
            const ExpandEntryFix &e = entries[i];
            const int at = 324 + 412 * i;
            putLe32(header, at, e.offsetOverride >= 0 ? quint32(e.offsetOverride) : quint32(headerSize + data.size()));
            putLe32(header, at + 4, e.sizeOverride >= 0 ? quint32(e.sizeOverride) : quint32(e.data.size()));
            putText(header, at + 8, e.name.left(32));
            putText(header, at + 40, e.subName.left(24));
            putLe32(header, at + 64, e.hwCode);
            putText(header, at + 128, e.boardName.left(16));
            putLe32(header, at + 272, e.word272);
            putText(header, at + 276, e.flags.left(4));
            putLe32(header, at + 280, e.extendFlag);
            putText(header, at + 348, e.mainVersionMin.left(32));
            putText(header, at + 380, e.boardVersionMin.left(32));
            data += e.data;
        }
        putLe32(header, 32, zcrc(data, zcrc(header)));
        return header + data;
    }
};

// ---- .pak and .pk2 ----

struct PakFile {
    bool pk2 = false;
    QByteArray boot, kernel, flash;        // empty: absent (.pak flag 0, .pk2 size 0)
    QByteArray hardwareVersion = "PAK-HW-1", firmwareVersion = "P3.2.1", decoderVersion = "D7";
    qint64 lengthOverride = -1;
    qint64 kernelOffsetOverride = -1;

    // The two formats have headers of different lengths, so every block offset below depends on
    // pk2.
    int headerSize() const { return pk2 ? 2260 : 2268; }

    QByteArray build() const
    {
        QByteArray header(headerSize(), '\0');
        const QByteArray data = boot + kernel + flash;
        putLe32(header, 0, pk2 ? 0xABCDEF89u : 0x89ABCDEFu);
        const quint32 length = quint32(header.size() + data.size());
        putLe32(header, 4, lengthOverride >= 0 ? quint32(lengthOverride) : length);
        // A Slot holds a block's header positions for its presence flag, size and offset, and its
        // real start. A flag of -1 means .pk2 has no flag field.
        struct Slot { int flag, size, offset; const QByteArray *bytes; quint32 at; };
        const quint32 base = quint32(header.size());
        // Blocks lie in the order boot, kernel, flash right after the header. In samplePak with
        // .pak they start at 2268, 3468 and 6868.
        const Slot pak[3] = {{12, 16, 20, &boot, base}, {92, 96, 100, &kernel, base + quint32(boot.size())},
                             {204, 212, 216, &flash, base + quint32(boot.size() + kernel.size())}};
        const Slot pk[3] = {{-1, 16, 20, &boot, base}, {-1, 92, 96, &kernel, base + quint32(boot.size())},
                            {-1, 200, 204, &flash, base + quint32(boot.size() + kernel.size())}};
        for (int i = 0; i < 3; ++i) {
            const Slot &s = pk2 ? pk[i] : pak[i];
            if (s.flag >= 0)
                putLe32(header, s.flag, s.bytes->isEmpty() ? 0 : 1);
            putLe32(header, s.size, quint32(s.bytes->size()));
            quint32 offset = s.at;
            // Only the kernel slot takes an offset override.
            if (i == 1 && kernelOffsetOverride >= 0)
                offset = quint32(kernelOffsetOverride);
            // An absent block gets offset 0, even when an override is set.
            putLe32(header, s.offset, s.bytes->isEmpty() ? 0 : offset);
        }
        const int texts = pk2 ? 104 : 108;
        putText(header, texts, hardwareVersion.left(32));
        putText(header, texts + 32, firmwareVersion.left(32));
        putText(header, texts + 64, decoderVersion.left(32));
        // The CRC starts at byte 12, which skips the magic, the length and the checksum field at 8
        // itself, so nothing needs zeroing first.
        putLe32(header, 8, zcrc(data, zcrc(header.mid(12))));
        return header + data;
    }
};

// Returns true only when the file opens and every byte is written.
inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// ---- .ifp (zip) ----

// Entries: name -> content; a name starting with "link:" becomes a symbolic link whose target is
// the content.
inline bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    // Each spec is split at its first '=', so entry names must not contain '='. A "link:" entry is
    // given Unix as its creator system (3) and S_IFLNK with mode 0777 in the high 16 bits of its
    // external attributes, which marks it as a symbolic link in the zip.
    QStringList args = {QStringLiteral("-c"),
                        QStringLiteral("import sys, zipfile, stat\n"
                                       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                                       "for spec in sys.argv[2:]:\n"
                                       "    name, src = spec.split('=', 1)\n"
                                       "    data = open(src, 'rb').read()\n"
                                       "    if name.startswith('link:'):\n"
                                       "        info = zipfile.ZipInfo(name[5:])\n"
                                       "        info.create_system = 3\n"
                                       "        info.external_attr = (stat.S_IFLNK | 0o777) << 16\n"
                                       "        z.writestr(info, data)\n"
                                       "    else:\n"
                                       "        z.writestr(name, data)\n"
                                       "z.close()\n"),
                        path};
    QDir dir = QFileInfo(path).dir();
    for (int i = 0; i < entries.size(); ++i) {
        // Source files are named by entry index beside the zip, so the zip's folder must be
        // writable.
        const QString source = dir.filePath(QStringLiteral(".zipsrc-%1").arg(i));
        if (!writeFile(source, entries[i].second))
            return false;
        args << entries[i].first + QLatin1Char('=') + source;
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    // Success needs python3 to finish within the hang bound, exit normally and return code 0.
    const bool ok = python.waitForFinished(zdtest::kHangBoundMs) && python.exitStatus() == QProcess::NormalExit
                    && python.exitCode() == 0;
    // The temporary sources are removed whether or not the packing succeeded.
    for (int i = 0; i < entries.size(); ++i)
        QFile::remove(dir.filePath(QStringLiteral(".zipsrc-%1").arg(i)));
    return ok;
}

// A typical .bin: a boot and a kernel block.
inline QByteArray sampleBin(int bootSize = 3000, int kernelSize = 5000)
{
    BinFile bin;
    // Each block gets its own seed, so the blocks differ from each other.
    bin.entries = {{"boot", randomBytes(bootSize, 1)}, {"kern", randomBytes(kernelSize, 2)}};
    return bin.build();
}

inline QByteArray samplePak(bool pk2 = false)
{
    PakFile pak;
    pak.pk2 = pk2;
    pak.boot = randomBytes(1200, 6);
    pak.kernel = randomBytes(3400, 7);
    pak.flash = randomBytes(900, 8);
    return pak.build();
}

inline QByteArray sampleEfp()
{
    EfpFile efp;
    efp.local = {{"kern", randomBytes(2100, 9)}};
    efp.extend = {{"exfl", randomBytes(700, 10), 0x90001000u}};
    return efp.build();
}

inline QByteArray sampleExpand()
{
    ExpandFile efp;
    // This entry keeps the default flags "B001", whose fourth character '1' marks it taken. The
    // flash entry below uses "E003", where it is '3'.
    ExpandEntryFix kern{"skern:1", randomBytes(1900, 11)};
    kern.boardName = "MB";
    kern.subName = "sub-a";
    kern.hwCode = 0x1A2B;
    ExpandEntryFix flash{"bflah:2", randomBytes(800, 12), "E003"};
    flash.boardName = "BB";
    efp.entries = {kern, flash};
    return efp.build();
}

inline QByteArray sampleNfp()
{
    NfpFile nfp;
    nfp.local = {{"kern", randomBytes(2500, 3)}, {"appl", randomBytes(1800, 4)}};
    nfp.extend = {{"exfl", randomBytes(1500, 5), 0x90000000u}};
    return nfp.build();
}

} // namespace fwfix
