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

namespace trainingfile {

namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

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

// A file whose last write failed: what the user knows it by, and how its store writes it again.
struct Unwritten
{
    QString name;
    StoreRewrite rewrite;
};

// The stores' unwritten files by group, and who is told.
struct StoreFailures
{
    QMutex lock;
    QMap<QString, QMap<QString, Unwritten>> unwritten;
    StoreFailureHandler handler;
};

StoreFailures &storeFailures()
{
    static StoreFailures failures;
    return failures;
}

// The file was written (or deleted where that is the save): whichever writer did it, its failure
// ends.
void endFailure(const QString &path)
{
    StoreFailures &failures = storeFailures();
    QMutexLocker locker(&failures.lock);
    for (auto group = failures.unwritten.begin(); group != failures.unwritten.end();) {
        if (group->remove(path) && group->isEmpty())
            group = failures.unwritten.erase(group);
        else
            ++group;
    }
}

bool isUnwritten(const QString &path)
{
    StoreFailures &failures = storeFailures();
    QMutexLocker locker(&failures.lock);
    for (const auto &group : qAsConst(failures.unwritten))
        if (group.contains(path))
            return true;
    return false;
}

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
    endFailure(path);
    return true;
}

bool writeHeldBytes(const QString &path, const QByteArray &utf8, const QString &group, const QString &name)
{
    return noteStoreWrite(path, writeProjectBytes(path, utf8), group, name,
                          [path, utf8, group, name] { return writeHeldBytes(path, utf8, group, name); });
}

} // namespace

void setStoreFailureHandler(StoreFailureHandler handler)
{
    StoreFailures &failures = storeFailures();
    QMutexLocker locker(&failures.lock);
    failures.handler = std::move(handler);
}

bool noteStoreWrite(const QString &path, bool written, const QString &group, const QString &name,
                    StoreRewrite rewrite)
{
    if (written) {
        endFailure(path);
        return true;
    }
    StoreFailures &failures = storeFailures();
    const QString key = group.isEmpty() ? path : group;
    StoreFailureHandler tell;
    {
        QMutexLocker locker(&failures.lock);
        auto found = failures.unwritten.find(key);
        if (found == failures.unwritten.end()) {
            tell = failures.handler;
            found = failures.unwritten.insert(key, {});
        }
        found->insert(path, Unwritten{name, std::move(rewrite)});
    }
    if (tell)
        tell(path);
    return false;
}

bool writeHeldJson(const QString &path, const QJsonDocument &document, const QString &group, const QString &name)
{
    return writeHeldBytes(path, document.toJson(QJsonDocument::Indented), group, name);
}

QStringList unwrittenStoreFiles()
{
    StoreFailures &failures = storeFailures();
    QMutexLocker locker(&failures.lock);
    QStringList paths;
    for (const auto &group : qAsConst(failures.unwritten))
        paths << group.keys();
    paths.sort();
    return paths;
}

QStringList unwrittenStoreNames()
{
    StoreFailures &failures = storeFailures();
    QMutexLocker locker(&failures.lock);
    QStringList names;
    for (const auto &group : qAsConst(failures.unwritten)) {
        for (auto file = group.cbegin(); file != group.cend(); ++file)
            names << (file->name.isEmpty() ? QFileInfo(file.key()).fileName() : file->name);
    }
    names.sort(Qt::CaseInsensitive);
    names.removeDuplicates();
    return names;
}

bool writeUnwrittenStoreFiles()
{
    QList<QPair<QString, StoreRewrite>> pending;
    {
        StoreFailures &failures = storeFailures();
        QMutexLocker locker(&failures.lock);
        for (const auto &group : qAsConst(failures.unwritten))
            for (auto file = group.cbegin(); file != group.cend(); ++file)
                pending.append({file.key(), file->rewrite});
    }
    // Unlocked: each rewrite notes its own result. One that writes nothing, as its store no longer
    // holds the file's work, leaves nothing unwritten either.
    for (const auto &file : qAsConst(pending)) {
        if (file.second && isUnwritten(file.first) && file.second())
            endFailure(file.first);
    }
    return unwrittenStoreFiles().isEmpty();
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
