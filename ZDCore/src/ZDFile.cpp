#include "ZDFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTextStream>

#include <limits>

namespace {

constexpr qint64 kReadBlock = 4096;
// Qt's containers hold fewer than 2^31 bytes.
constexpr qint64 kMaxContainerSize = std::numeric_limits<int>::max() - 64;

// Opens `path` for reading and moves to `offset`; false when that fails or nothing lies at or
// after the offset.
bool openAt(QFile &file, quint64 offset)
{
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (offset > quint64(std::numeric_limits<qint64>::max()))
        return false;
    const qint64 pos = qint64(offset);
    return file.seek(pos) && pos < file.size();
}

// Writes in place: a negative offset appends, any other offset overwrites the bytes there.
bool writeInPlace(const QString &path, const QByteArray &bytes, qint64 offset)
{
    QFile file(path);
    const bool append = offset < 0;
    if (!file.open(append ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::ReadWrite))
        return false;
    // Appending already writes at the end; seeking is only needed to move away from the start
    // (a character device such as a pipe cannot seek at all).
    if (!append && offset != file.pos() && !file.seek(offset))
        return false;
    if (file.write(bytes) != bytes.size())
        return false;
    if (!file.flush())
        return false;
    file.close();
    return file.error() == QFileDevice::NoError;
}

// Flushes and checks the buffer before the commit; the reason of a failure goes to `reason`.
bool commitChecked(QSaveFile &file, QString *reason)
{
    if (!file.isOpen()) {
        if (reason)
            *reason = QStringLiteral("the file is not open");
        return false;
    }
    // A write that fit into the buffer fails only here; commit() would not look.
    if (!file.flush() || file.error() != QFileDevice::NoError) {
        if (reason)
            *reason = file.errorString();
        file.cancelWriting();
        return false;
    }
    if (file.commit())
        return true;
    if (reason)
        *reason = file.errorString();
    return false;
}

// The device a whole-file writer writes into: every write goes on to the file, and one that did
// not take all its bytes is remembered. Qt reports a write cut short by a full disk or a size
// limit only in its count, with no error on the file, and writers such as QPdfWriter or the
// image encoders never look at the count: the cut file would be committed as complete.
class CountedWrites : public QIODevice
{
public:
    explicit CountedWrites(QFileDevice &file) : m_file(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

    bool cut() const { return m_cut; }
    bool isSequential() const override { return m_file.isSequential(); }
    qint64 size() const override { return m_file.size(); }
    bool seek(qint64 pos) override { return m_file.seek(pos) && QIODevice::seek(pos); }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 length) override
    {
        const qint64 written = m_file.write(data, length);
        if (written != length)
            m_cut = true;
        return written;
    }

private:
    QFileDevice &m_file;
    bool m_cut = false;
};

// Runs the writer on `file` through CountedWrites; false, with the reason, when it gave up or a
// write was cut short.
bool runWriter(QFileDevice &file, const ZDFile::WholeFileWriter &write, QString *reason)
{
    CountedWrites out(file);
    if (write(out) && !out.cut() && file.error() == QFileDevice::NoError)
        return true;
    // A write the file refused says why; otherwise the writer had nothing whole to give.
    if (file.error() != QFileDevice::NoError)
        *reason = file.errorString();
    else if (out.cut())
        *reason = QStringLiteral("a write was cut short (the disk is full or the file too large)");
    else
        *reason = QStringLiteral("the content could not be written");
    return false;
}

// Writes into what is no regular file (a pipe, a device) as it stands; false when a byte did not
// get through.
bool writeIntoStream(const QString &path, const ZDFile::WholeFileWriter &write, QString *reason)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        *reason = file.errorString();
        return false;
    }
    return runWriter(file, write, reason);
}

bool writeBytes(const QString &path, const QByteArray &bytes, bool overwrite, qint64 offset)
{
    return overwrite ? ZDFile::replaceWholeFile(path, bytes) : writeInPlace(path, bytes, offset);
}

} // namespace

namespace ZDFile {

bool checkDirectoryExists(const QString &path)
{
    return QDir(path).exists();
}

bool checkFileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool createDirectory(const QString &path)
{
    return QDir().mkdir(path);
}

bool deleteDirectory(const QString &path)
{
    return QDir().rmdir(path);
}

bool deleteDirectoryRecursively(const QString &path)
{
    QDir dir(path);
    return dir.exists() && dir.removeRecursively();
}

bool deleteFile(const QString &path)
{
    return QFile::remove(path);
}

bool renameFile(const QString &oldPath, const QString &newPath)
{
    return QFile::rename(oldPath, newPath);
}

qint64 getFileSize(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return file.size();
}

QVector<uchar> readBinaryFile(const QString &path, quint64 offset, qint64 length)
{
    QFile file(path);
    if (!openAt(file, offset))
        return QVector<uchar>();
    if (length <= 0)
        length = file.size();
    const qint64 wanted = qMin(length, file.size() - qint64(offset));
    if (wanted > kMaxContainerSize)
        return QVector<uchar>(); // more than a vector can hold
    QVector<uchar> result(static_cast<int>(wanted));
    char *data = reinterpret_cast<char *>(result.data());
    qint64 done = 0;
    while (done < wanted) {
        const qint64 got = file.read(data + done, qMin(wanted - done, kReadBlock));
        if (got <= 0)
            break;
        done += got;
    }
    result.resize(int(done));
    return result;
}

QString readFile(const QString &path, quint64 offset, qint64 length)
{
    if (length == 0)
        return QString();
    QFile file(path);
    if (!openAt(file, offset))
        return QString();
    // A character never takes less than one byte, so the rest of the file bounds the count.
    const qint64 available = file.size() - qint64(offset);
    if (length < 0 || length > available)
        length = available;
    if (length > kMaxContainerSize / 2)
        return QString(); // more than a string can hold
    QTextStream stream(&file);
    stream.setCodec("UTF-8");
    return stream.read(length);
}

bool writeBinaryFile(const QString &path, QVector<uchar> data, bool overwrite, qint64 offset)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data.constData()), data.size());
    return writeBytes(path, bytes, overwrite, offset);
}

bool writeFile(const QString &path, QString text, bool overwrite, qint64 offset)
{
    return writeBytes(path, text.toUtf8(), overwrite, offset);
}

bool commitSaveFile(QSaveFile &file)
{
    return commitChecked(file, nullptr);
}

bool replaceWholeFile(const QString &path, const WholeFileWriter &write, QString *error)
{
    QString reason;
    const QFileInfo existing(path); // after its links
    bool ok = false;
    if (existing.isDir()) {
        reason = QStringLiteral("a folder stands at the path");
    } else if (existing.exists() && !existing.isFile()) {
        // A pipe, a terminal or a device node keeps no earlier content, and a file renamed into
        // its place would end it: the content goes into it as into a stream.
        ok = writeIntoStream(path, write, &reason);
    } else {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            reason = file.errorString();
        } else if (!runWriter(file, write, &reason)) {
            file.cancelWriting();
        } else {
            ok = commitChecked(file, &reason);
        }
    }
    if (error)
        *error = ok ? QString() : reason;
    return ok;
}

bool replaceWholeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    return replaceWholeFile(
        path, [&bytes](QIODevice &out) { return out.write(bytes) == bytes.size(); }, error);
}

QStringList readDirectory(const QString &path, bool recursive, bool, bool)
{
    QStringList entries;
    QDirIterator it(path, recursive ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    while (it.hasNext()) {
        it.next();
        const QString name = it.fileName();
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            continue;
        entries.append(it.filePath());
    }
    return entries;
}

} // namespace ZDFile
