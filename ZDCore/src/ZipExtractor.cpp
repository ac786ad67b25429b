#include "ZipExtractor.h"

#include "ZDFile.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The path with the deepest part that exists on disk replaced by its canonical form, so that a
// symbolic link anywhere on the way is followed; empty when that part cannot be resolved
// (a dangling link).
QString resolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    for (;;) {
        const QFileInfo info(existing);
        if (info.exists() || info.isSymLink())
            break;
        const QString parent = info.path();
        if (parent == existing)
            break;
        missing.prepend(info.fileName());
        existing = parent;
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    return missing.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + missing.join(QLatin1Char('/')));
}

void removeAll(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (!path.endsWith(QLatin1Char('/')))
            QFile::remove(path);
    }
}

// True when `path`, with every symbolic link already on disk resolved, lies strictly inside
// `root` (resolved the same way).
bool zipPathStaysInside(const QString &root, const QString &path)
{
    const QString resolvedRoot = resolvedPath(root);
    const QString resolved = resolvedPath(path);
    if (resolvedRoot.isEmpty() || resolved.isEmpty())
        return false;
    const QString prefix = resolvedRoot.endsWith(QLatin1Char('/')) ? resolvedRoot : resolvedRoot + QLatin1Char('/');
    return resolved.startsWith(prefix);
}

} // namespace

ZipExtractor::ZipExtractor(QuaZip &zip)
    : m_zip(zip)
{
}

QStringList ZipExtractor::extractAll(const QString &dir)
{
    const QString root = QDir(QDir::cleanPath(dir)).absolutePath();
    QStringList written;
    if (!m_zip.goToFirstFile())
        return QStringList();
    do {
        QString dest;
        switch (extractCurrentBelow(root, m_zip.getCurrentFileName(), &dest)) {
        case Outcome::Written:
            written.append(dest);
            break;
        case Outcome::Refused:
            break;
        case Outcome::Failed:
            removeAll(written);
            return QStringList();
        }
    } while (m_zip.goToNextFile());
    return finish(written);
}

QStringList ZipExtractor::extractNamed(const QStringList &names, const QString &dir)
{
    const QString root = QDir(QDir::cleanPath(dir)).absolutePath();
    QStringList written;
    for (const QString &name : names) {
        QString dest;
        const Outcome outcome = m_zip.setCurrentFile(name) ? extractCurrentBelow(root, name, &dest) : Outcome::Failed;
        if (outcome == Outcome::Failed) {
            removeAll(written);
            return QStringList();
        }
        if (outcome == Outcome::Written)
            written.append(dest);
    }
    return finish(written);
}

QString ZipExtractor::extractOne(const QString &name, const QString &dest)
{
    if (!m_zip.setCurrentFile(name))
        return QString();
    Outcome outcome;
    QString written = dest;
    if (dest.isEmpty())
        outcome = extractCurrentBelow(QDir::currentPath(), name, &written); // the entry name is the path
    else
        outcome = extractCurrentTo(dest);
    if (outcome != Outcome::Written || finish(QStringList(written)).isEmpty())
        return QString();
    return QFileInfo(written).absoluteFilePath();
}

QStringList ZipExtractor::finish(const QStringList &written)
{
    m_zip.close();
    if (m_zip.getZipError() != UNZ_OK) {
        removeAll(written);
        return QStringList();
    }
    return written;
}

ZipExtractor::Outcome ZipExtractor::extractCurrentBelow(const QString &root, const QString &name, QString *dest)
{
    // Written under the cleaned path that is checked, so that the system never walks a ".." of
    // the name back out of a link already on disk.
    *dest = QDir::cleanPath(QDir(root).absoluteFilePath(name));
    if (name.endsWith(QLatin1Char('/')))
        *dest += QLatin1Char('/');
    if (!zipPathStaysInside(root, *dest)) {
        qWarning() << "ZDZip refused an entry outside the target folder:" << name;
        return Outcome::Refused;
    }
    return extractCurrentTo(*dest);
}

ZipExtractor::Outcome ZipExtractor::extractCurrentTo(const QString &dest)
{
    QuaZipFileInfo64 info;
    if (!m_zip.getCurrentFileInfo(&info))
        return Outcome::Failed;
    if (info.isSymbolicLink()) {
        qWarning() << "ZDZip refused a symbolic-link entry:" << info.name;
        return Outcome::Refused;
    }
    QuaZipFile in(&m_zip);
    if (!in.open(QIODevice::ReadOnly) || in.getZipError() != UNZ_OK)
        return Outcome::Failed;

    const bool isFolder = dest.endsWith(QLatin1Char('/'));
    if (!QDir().mkpath(isFolder ? dest : QFileInfo(dest).absolutePath()))
        return Outcome::Failed;
    const QFile::Permissions permissions = info.getPermissions();
    if (isFolder) {
        if (permissions != 0)
            QFile(dest).setPermissions(permissions);
        return Outcome::Written;
    }

    // An entry replaces a file of its name whole: a cut or corrupt entry leaves that file as it was.
    const bool written = ZDFile::replaceWholeFile(dest, [&in](QIODevice &out) {
        char buffer[64 * 1024];
        for (;;) {
            const qint64 got = in.read(buffer, sizeof buffer);
            if (got < 0 || in.getZipError() != UNZ_OK)
                return false;
            if (got == 0)
                break;
            if (out.write(buffer, got) != got)
                return false;
        }
        in.close(); // checks the CRC
        return in.getZipError() == UNZ_OK;
    });
    if (!written)
        return Outcome::Failed;
    if (permissions != 0)
        QFile::setPermissions(dest, permissions);
    return Outcome::Written;
}
