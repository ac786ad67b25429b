/*
 * Each builder zero-fills a fixed-size header or trailer, writes text fields and little-endian
 * 32-bit numbers at fixed byte offsets, appends the entries' data in list order and stores a zlib
 * CRC over the result. BinFile puts the blocks first and a 588-byte trailer after them. Its table
 * starts at byte 220, with 76 bytes per entry. NfpFile puts a 1024-byte header first, whose table
 * starts at byte 256 with 48 bytes per entry, local entries before extend ones. The override
 * fields let a test write table values that disagree with the real layout.
 */
#pragma once
// Builds the firmware files the firmware tests use: .bin images with their trailer, .nfp packages
// and .ifp zip packages. Checksums come from zlib and archives from Python's zipfile, so the
// fixtures do not share code with what they test.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <zlib.h>

namespace fwfix {

// Passing an earlier result as start chains the CRC over several buffers. With the default 0 it is
// the plain CRC-32 of the bytes.
inline quint32 zcrc(const QByteArray &bytes, quint32 start = 0)
{
    return quint32(::crc32(start, reinterpret_cast<const Bytef *>(bytes.constData()), uInt(bytes.size())));
}

inline void putLe32(QByteArray &b, int at, quint32 v)
{
    // Least significant byte first: v = 0x90000000 writes 00 00 00 90 at at to at+3.
    for (int i = 0; i < 4; ++i)
        b[at + i] = char(v >> (8 * i));
}

inline void putText(QByteArray &b, int at, const QByteArray &text)
{
    // No terminator is written; the zero-filled buffer ends the text when it is shorter than its
    // field.
    for (int i = 0; i < text.size(); ++i)
        b[at + i] = text.at(i);
}

inline QByteArray randomBytes(int size, quint32 seed)
{
    // A fixed seed gives the same bytes on every run, so built files are reproducible.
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
    qint64 offsetOverride = -1;   // a table offset other than where the data lies
    // A table size other than the data's length. It also changes how many data bytes the checksum
    // covers, through total.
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
            // The table slot of entry i: entry 0 at 220, entry 1 at 296.
            const int at = 220 + 76 * i;
            // Without an override the offset is the data length so far. In sampleBin, boot lies at
            // 0 and kern at 3000.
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
        // The CRC is stored only after it was computed, so bytes 8 to 11 counted as zero in it.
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
        // With the override a test can claim a local count that differs from the entries in the
        // table.
        putLe32(header, 248, localCountOverride >= 0 ? quint32(localCountOverride) : quint32(local.size()));
        putLe32(header, 252, quint32(extend.size()));
        QByteArray data;
        // Local entries come first, so each extend entry's slot follows every local slot.
        const QList<NfpEntry> all = local + extend;
        for (int i = 0; i < all.size(); ++i) {
            const NfpEntry &e = all[i];
            const int at = 256 + 48 * i;
            // Default offsets count from the file start. In sampleNfp, kern lies at 1024, appl at
            // 3524 and exfl at 5324.
            putLe32(header, at, e.offsetOverride >= 0 ? quint32(e.offsetOverride) : quint32(1024 + data.size()));
            putLe32(header, at + 4, e.sizeOverride >= 0 ? quint32(e.sizeOverride) : quint32(e.data.size()));
            putText(header, at + 8, e.tag);
            putLe32(header, at + 12, e.extra);
            data += e.data;
        }
        // The CRC spans the whole header, with its own field at byte 32 still zero, then all data.
        putLe32(header, 32, zcrc(data, zcrc(header)));
        return header + data;
    }
};

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // False when the file cannot be opened or fewer bytes than given are written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// ---- .ifp (zip) ----

// Entries: name -> content; a name starting with "link:" becomes a symbolic link whose target is
// the content.
inline bool writeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    // The script takes the zip path, then name=source pairs. It splits at the first '=', so a name
    // cannot contain '='.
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
        // Contents go to files beside the zip because the script reads each entry from a path.
        const QString source = dir.filePath(QStringLiteral(".zipsrc-%1").arg(i));
        if (!writeFile(source, entries[i].second))
            return false;
        args << entries[i].first + QLatin1Char('=') + source;
    }
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), args);
    // A run longer than 30 seconds, a crash or a nonzero exit code counts as failure.
    const bool ok = python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit
                    && python.exitCode() == 0;
    // The source files are removed after python has ended, whether it succeeded or not.
    for (int i = 0; i < entries.size(); ++i)
        QFile::remove(dir.filePath(QStringLiteral(".zipsrc-%1").arg(i)));
    return ok;
}

// A typical .bin: a boot and a kernel block.
inline QByteArray sampleBin(int bootSize = 3000, int kernelSize = 5000)
{
    BinFile bin;
    // With the default sizes the kernel starts at offset 3000 and the trailer at 8000.
    bin.entries = {{"boot", randomBytes(bootSize, 1)}, {"kern", randomBytes(kernelSize, 2)}};
    return bin.build();
}

inline QByteArray sampleNfp()
{
    NfpFile nfp;
    nfp.local = {{"kern", randomBytes(2500, 3)}, {"appl", randomBytes(1800, 4)}};
    // The extend entry's extra field is 0x90000000; the header records 2 local entries and 1
    // extend entry.
    nfp.extend = {{"exfl", randomBytes(1500, 5), 0x90000000u}};
    return nfp.build();
}

} // namespace fwfix
