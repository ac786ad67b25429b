#include "ZDZip.h"

#include "ZDFile.h"
#include "ZipExtractor.h"

#include <quazip/JlCompress.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <limits>

namespace {

// Entry names are UTF-8 whatever the process locale says.
void useUtf8Names(QuaZip &zip)
{
    zip.setFileNameCodec("UTF-8");
    zip.setUtf8Enabled(true);
}

// Makes the archive in a temporary file beside `zipFile`, lets `add` put the entries in, and puts
// it in the file's place only once it is complete: a failed archive leaves an earlier file of that
// name as it was.
template<typename AddEntries>
bool createArchive(const QString &zipFile, AddEntries add)
{
    QDir().mkpath(QFileInfo(zipFile).absolutePath());
    return ZDFile::replaceWholeFile(zipFile, [&](QIODevice &out) {
        QuaZip zip(&out);
        useUtf8Names(zip);
        // The device stays open for the commit: closing the archive only finishes the zip.
        zip.setAutoClose(false);
        if (!zip.open(QuaZip::mdCreate))
            return false;
        const bool added = add(zip);
        zip.close();
        return added && zip.getZipError() == ZIP_OK;
    });
}

bool openForUnzip(QuaZip &zip)
{
    useUtf8Names(zip);
    return zip.open(QuaZip::mdUnzip);
}

// The whole data of the open entry; false when it cannot be read or does not fit a QByteArray.
bool readEntry(QuaZipFile &file, QByteArray *data)
{
    constexpr qint64 kLimit = std::numeric_limits<int>::max() - 64;
    char buffer[64 * 1024];
    data->clear();
    for (;;) {
        const qint64 got = file.read(buffer, sizeof buffer);
        if (got < 0 || file.getZipError() != UNZ_OK)
            return false;
        if (got == 0)
            return true;
        if (data->size() + got > kLimit)
            return false;
        data->append(buffer, int(got));
    }
}

// True for an archive that is nothing but an end record with no entries, as compressToMemory
// writes for an empty list. minizip cannot open it: it takes an end record found at offset 0 for
// "not found".
bool isEmptyArchive(const QByteArray &zip)
{
    if (zip.size() < 22 || !zip.startsWith(QByteArrayLiteral("PK\x05\x06")))
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(zip.constData());
    const auto u16 = [p](int at) { return p[at] | (p[at + 1] << 8); };
    for (int at = 4; at < 20; ++at) {
        if (p[at] != 0)
            return false; // disk numbers, entry counts, directory size and offset
    }
    return u16(20) == zip.size() - 22;
}

} // namespace

bool ZDZip::compressDir(QString zipFile, QString dir, bool recursive)
{
    return createArchive(zipFile, [&](QuaZip &zip) {
        return JlCompress::compressSubDir(&zip, dir, dir, recursive, QDir::Filters());
    });
}

bool ZDZip::compressFile(QString zipFile, QString file)
{
    return createArchive(zipFile, [&](QuaZip &zip) {
        return JlCompress::compressFile(&zip, file, QFileInfo(file).fileName());
    });
}

bool ZDZip::compressFiles(QString zipFile, QStringList files)
{
    return createArchive(zipFile, [&](QuaZip &zip) {
        for (const QString &file : files) {
            const QFileInfo info(file);
            if (!info.isFile() || !JlCompress::compressFile(&zip, file, info.fileName()))
                return false;
        }
        return true;
    });
}

bool ZDZip::compressEntries(const QString &zipFile, const QList<QPair<QString, QString>> &entries,
                            const std::function<bool()> &cancelled)
{
    return createArchive(zipFile, [&](QuaZip &zip) {
        for (const auto &entry : entries) {
            if (cancelled && cancelled())
                return false;
            if (!QFileInfo(entry.second).isFile() || !JlCompress::compressFile(&zip, entry.second, entry.first))
                return false;
        }
        return true;
    });
}

QStringList ZDZip::extractDir(QString zipFile, QString dir)
{
    QuaZip zip(zipFile);
    if (!openForUnzip(zip))
        return QStringList();
    return ZipExtractor(zip).extractAll(dir);
}

QString ZDZip::extractFile(QString zipFile, QString fileName, QString fileDest)
{
    QuaZip zip(zipFile);
    if (!openForUnzip(zip))
        return QString();
    return ZipExtractor(zip).extractOne(fileName, fileDest);
}

QStringList ZDZip::extractFiles(QString zipFile, QStringList files, QString dir)
{
    QuaZip zip(zipFile);
    if (!openForUnzip(zip))
        return QStringList();
    return ZipExtractor(zip).extractNamed(files, dir);
}

QStringList ZDZip::getFileList(QString zipFile)
{
    QuaZip zip(zipFile);
    if (!openForUnzip(zip))
        return QStringList();
    const QStringList names = zip.getFileNameList();
    zip.close();
    return zip.getZipError() == UNZ_OK ? names : QStringList();
}

bool ZDZip::compressToMemory(const QList<QPair<QString, QByteArray>> &entries, QByteArray &zip)
{
    // Starts a fresh archive even when the caller hands in a used array: bytes left behind the
    // new archive would hide its end record.
    QBuffer buffer(&zip);
    buffer.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QuaZip archive(&buffer);
    useUtf8Names(archive);
    if (!archive.open(QuaZip::mdCreate)) {
        qDebug() << "ZDZip::compressToMemory QuaZip::mdCreate failed!";
        return false;
    }
    for (const auto &entry : entries) {
        QuaZipFile file(&archive);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(entry.first))) {
            qDebug() << "ZDZip::compressToMemory QuaZipFile::open failed!" << entry.first;
            archive.close();
            return false;
        }
        file.write(entry.second);
        file.close();
    }
    archive.close();
    return true;
}

bool ZDZip::decompressFromMemory(const QByteArray &zip, QMap<QString, QByteArray> &entries)
{
    QByteArray bytes = zip; // shared, never detached: the buffer only reads
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly)) {
        qDebug() << "ZDZip::decompressFromMemory QIODevice::ReadOnly failed!";
        return false;
    }
    QuaZip archive(&buffer);
    if (!openForUnzip(archive)) {
        if (isEmptyArchive(zip))
            return true;
        qDebug() << "ZDZip::decompressFromMemory QuaZip::open failed!";
        return false;
    }
    for (bool more = archive.goToFirstFile(); more; more = archive.goToNextFile()) {
        const QString name = archive.getCurrentFileName();
        if (name.isEmpty())
            continue;
        QuaZipFile file(&archive);
        QByteArray data;
        if (!file.open(QIODevice::ReadOnly) || !readEntry(file, &data)) {
            qDebug() << "ZDZip::decompressFromMemory QuaZipFile::open failed!" << name;
            continue;
        }
        file.close();
        entries[name] = data;
    }
    archive.close();
    return true;
}

ZDZip::EntryReadResult ZDZip::readEntryFromMemory(const QByteArray &zip, const QString &name, qint64 maxBytes,
                                                  QByteArray &data)
{
    data.clear();
    QByteArray bytes = zip;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return EntryNotZip;
    QuaZip archive(&buffer);
    if (!openForUnzip(archive))
        return isEmptyArchive(zip) ? EntryMissing : EntryNotZip;
    if (name.isEmpty() || !archive.setCurrentFile(name, QuaZip::csSensitive)) {
        archive.close();
        return EntryMissing;
    }
    QuaZipFile file(&archive);
    if (!file.open(QIODevice::ReadOnly)) {
        archive.close();
        return EntryUnreadable;
    }
    const qint64 limit = qBound<qint64>(0, maxBytes, std::numeric_limits<int>::max() - 64);
    char chunk[64 * 1024];
    EntryReadResult result = EntryRead;
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        if (got < 0 || file.getZipError() != UNZ_OK) {
            result = EntryUnreadable;
            break;
        }
        if (got == 0)
            break;
        if (data.size() + got > limit) {
            result = EntryTooLarge;
            break;
        }
        data.append(chunk, int(got));
    }
    file.close(); // checks the entry's checksum once it was read to its end
    if (result == EntryRead && file.getZipError() != UNZ_OK)
        result = EntryUnreadable;
    archive.close();
    if (result != EntryRead)
        data.clear();
    return result;
}
