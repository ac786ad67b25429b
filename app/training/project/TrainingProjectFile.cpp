#include "TrainingProjectFile.h"

#include "ZDFile.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

namespace trainingfile {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool writeProjectBytes(const QString &path, const QByteArray &utf8)
{
    if (path.isEmpty())
        return false;
    // Replaced whole, never deleted first: a write cut short leaves the earlier file, a folder at
    // the path is refused, and a link stays a link to the file the readers read.
    QString reason;
    if (!ZDFile::replaceWholeFile(path, utf8, &reason)) {
        qWarning() << "project file: writing" << path << "failed:" << reason;
        return false;
    }
    return true;
}

// JSON is read as bytes: a carriage return is white space to the parser, so the text mode's
// line-end translation would only cost a pass over every file of a project.
bool readProjectBytes(const QString &path, QByteArray *utf8, bool text)
{
    utf8->clear();
    if (path.isEmpty())
        return false;
    // Opening fails for a missing file and for a folder.
    QFile file(path);
    if (!file.open(text ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::ReadOnly))
        return false;
    *utf8 = file.readAll();
    if (utf8->startsWith(kUtf8Bom))
        utf8->remove(0, kUtf8Bom.size());
    return true;
}

// The stores' unwritten files by group, and who is told.
struct StoreFailures
{
    QMutex lock;
    QMap<QString, QSet<QString>> unwritten;
    StoreFailureHandler handler;
};

StoreFailures &storeFailures()
{
    static StoreFailures failures;
    return failures;
}

} // namespace

void setStoreFailureHandler(StoreFailureHandler handler)
{
    StoreFailures &failures = storeFailures();
    QMutexLocker locker(&failures.lock);
    failures.handler = std::move(handler);
}

bool noteStoreWrite(const QString &path, bool written, const QString &group)
{
    StoreFailures &failures = storeFailures();
    const QString key = group.isEmpty() ? path : group;
    StoreFailureHandler tell;
    {
        QMutexLocker locker(&failures.lock);
        auto found = failures.unwritten.find(key);
        if (written) {
            if (found != failures.unwritten.end()) {
                found->remove(path);
                if (found->isEmpty())
                    failures.unwritten.erase(found);
            }
            return true;
        }
        if (found == failures.unwritten.end())
            tell = failures.handler;
        failures.unwritten[key].insert(path);
    }
    if (tell)
        tell(path);
    return false;
}

QStringList unwrittenStoreFiles()
{
    StoreFailures &failures = storeFailures();
    QMutexLocker locker(&failures.lock);
    QStringList paths;
    for (const QSet<QString> &group : qAsConst(failures.unwritten))
        for (const QString &path : group)
            paths << path;
    paths.sort();
    return paths;
}

void forgetStoreFailures()
{
    StoreFailures &failures = storeFailures();
    QMutexLocker locker(&failures.lock);
    failures.unwritten.clear();
}

bool writeText(const QString &path, const QString &text)
{
    return writeProjectBytes(path, text.toUtf8());
}

bool writeJson(const QString &path, const QJsonDocument &document)
{
    return writeProjectBytes(path, document.toJson(QJsonDocument::Indented));
}

bool writeJsonText(const QString &path, const QByteArray &utf8)
{
    return writeProjectBytes(path, utf8);
}

void appendJsonString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    // Room for the worst case (every unit escaped as \uxxxx), cut back afterwards.
    const int start = out.size();
    out.resize(start + text.size() * 6 + 2);
    char *d = out.data() + start;
    const ushort *p = text.utf16();
    const ushort *const end = p + text.size();
    *d++ = '"';
    while (p != end) {
        const ushort u = *p++;
        if (u < 0x80) {
            if (u >= 0x20 && u != '"' && u != '\\') {
                *d++ = char(u);
                continue;
            }
            *d++ = '\\';
            switch (u) {
            case '"': *d++ = '"'; break;
            case '\\': *d++ = '\\'; break;
            case '\b': *d++ = 'b'; break;
            case '\t': *d++ = 't'; break;
            case '\n': *d++ = 'n'; break;
            case '\f': *d++ = 'f'; break;
            case '\r': *d++ = 'r'; break;
            default:
                *d++ = 'u';
                *d++ = '0';
                *d++ = '0';
                *d++ = hex[u >> 4];
                *d++ = hex[u & 0xf];
            }
        } else if (u < 0x800) {
            *d++ = char(0xc0 | (u >> 6));
            *d++ = char(0x80 | (u & 0x3f));
        } else if (QChar::isHighSurrogate(u) && p != end && QChar::isLowSurrogate(*p)) {
            const uint ucs4 = QChar::surrogateToUcs4(u, *p++);
            *d++ = char(0xf0 | (ucs4 >> 18));
            *d++ = char(0x80 | ((ucs4 >> 12) & 0x3f));
            *d++ = char(0x80 | ((ucs4 >> 6) & 0x3f));
            *d++ = char(0x80 | (ucs4 & 0x3f));
        } else if (QChar::isSurrogate(u)) {
            *d++ = '\\';
            *d++ = 'u';
            *d++ = hex[u >> 12];
            *d++ = hex[(u >> 8) & 0xf];
            *d++ = hex[(u >> 4) & 0xf];
            *d++ = hex[u & 0xf];
        } else {
            *d++ = char(0xe0 | (u >> 12));
            *d++ = char(0x80 | ((u >> 6) & 0x3f));
            *d++ = char(0x80 | (u & 0x3f));
        }
    }
    *d++ = '"';
    out.resize(int(d - out.constData()));
}

bool readText(const QString &path, QString *text)
{
    QByteArray utf8;
    const bool read = readProjectBytes(path, &utf8, true);
    *text = QString::fromUtf8(utf8);
    return read;
}

QJsonDocument readJson(const QString &path, bool *opened)
{
    QByteArray utf8;
    const bool read = readProjectBytes(path, &utf8, false);
    if (opened)
        *opened = read;
    if (!read)
        return QJsonDocument();
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    // Bytes that are no UTF-8 read as U+FFFD, as a decoded text would give them.
    if (error.error == QJsonParseError::IllegalUTF8String)
        document = QJsonDocument::fromJson(QString::fromUtf8(utf8).toUtf8(), &error);
    if (document.isNull())
        qDebug() << "project file:" << path << "is no JSON:" << error.errorString() << "at" << error.offset;
    return document;
}

bool createEmpty(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Appending creates a missing file and never cuts one that appeared meanwhile.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    file.close();
    return true;
}

bool isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QStringList perImageFilePaths(const QString &folder, QDir::Filters filters, QDir::SortFlags sort)
{
    // QDir::entryList lists through a directory iterator too, then makes a file info of every
    // entry to sort them: for the ten thousand files of a project, half as much again as the
    // listing. The names in name order are the names sorted.
    QStringList names;
    if (sort == QDir::Unsorted || sort == QDir::Name) {
        for (QDirIterator it(folder, filters); it.hasNext();) {
            it.next();
            names << it.fileName();
        }
        if (sort == QDir::Name)
            names.sort(Qt::CaseSensitive);
    } else {
        names = QDir(folder).entryList(filters, sort);
    }
    QStringList paths;
    for (const QString &name : names) {
        if (name.startsWith(QLatin1Char('{')) && name.endsWith(QLatin1Char('}')) && isSafeFileName(name))
            paths << folder + name;
    }
    return paths;
}

QString withSlash(const QString &folder)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('/');
}

} // namespace trainingfile
