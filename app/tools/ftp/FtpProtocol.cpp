/*
 * Socket-free text helpers of the FTP server. LineAssembler buffers received bytes and hands out
 * command lines, and splitCommandLine breaks each line into a command and its parameters. A client
 * path becomes a local path in three steps: foldClientPath, then localPathFor, then
 * staysInsideRoot, checked against the value canonicalRoot returned once per server. The remaining
 * functions parse PORT and REST parameters, strip the LIST flag, name stored uploads and format
 * listing lines. Only LineAssembler keeps state between calls, in its buffer.
 */
#include "tools/ftp/FtpProtocol.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace ftp {

CommandLine splitCommandLine(const QString &line)
{
    CommandLine result;
    // Only the first space splits, so later spaces stay in the parameters: "STOR my file.jpg"
    // gives command "STOR" and params "my file.jpg".
    const int blank = line.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        // With no space the whole line is the command and params stays empty, so "pwd" gives
        // "PWD".
        result.command = line.trimmed().toUpper();
        return result;
    }
    result.command = line.left(blank).trimmed().toUpper();
    result.params = line.mid(blank + 1).trimmed();
    return result;
}

QString foldClientPath(const QString &workingDirectory, const QString &clientPath)
{
    QString path = clientPath;
    // Backslashes become slashes before the split, so "a\..\b" is folded exactly like "a/../b" and
    // no ".." hides from the loop below.
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A relative path is joined to the working directory first, so its ".." parts are resolved
    // against the full client path.
    if (!path.startsWith(QLatin1Char('/')))
        path = workingDirectory + QLatin1Char('/') + path;
    QStringList kept;
    // SkipEmptyParts drops the empty parts that doubled or trailing slashes make: "//x///" keeps
    // only "x".
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String("..")) {
            // A ".." with nothing left to remove is dropped, so "/../../etc" folds to "/etc" and
            // the fold never climbs above "/".
            if (!kept.isEmpty())
                kept.removeLast();
        } else if (part != QLatin1String(".")) {
            kept << part;
        }
    }
    // An empty list gives "/", the client root.
    return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

QString localPathFor(const QString &root, const QString &foldedClientPath)
{
    // cleanPath merges the joining slash with the folded path's leading one: "/data" and "/a/b"
    // give "/data/a/b".
    return QDir::cleanPath(root + QLatin1Char('/') + foldedClientPath);
}

QString canonicalRoot(const QString &root)
{
    const QString canonical = QFileInfo(root).canonicalFilePath();
    // canonicalFilePath is empty for a root that does not exist, so the cleaned absolute path is
    // used instead and the prefix test still has a value to compare.
    return canonical.isEmpty() ? QDir::cleanPath(QDir(root).absolutePath()) : canonical;
}

bool staysInsideRoot(const QString &canonicalRootPath, const QString &localPath)
{
    // An empty root accepts no path at all.
    if (canonicalRootPath.isEmpty())
        return false;
    QString probe = QDir::cleanPath(QDir(localPath).absolutePath());
    QString canonical;
    // The nearest ancestor that exists (a dangling link counts as missing and is checked by
    // its folder, which is where anything made through it would land… or is refused below).
    for (int guard = 0; guard < 4096; ++guard) {
        const QFileInfo info(probe);
        if (info.isSymLink() && !info.exists())
            return false; // a dangling link could be created through: refuse it
        // canonicalFilePath resolves every link on the way and is empty for a missing path; in
        // that case the loop drops the last part and tries the parent.
        canonical = info.canonicalFilePath();
        if (!canonical.isEmpty())
            break;
        const int slash = probe.lastIndexOf(QLatin1Char('/'));
        // A slash at index 0 or no slash means the probe is at the top, so the walk ends at the
        // file system root "/".
        if (slash <= 0) {
            canonical = QStringLiteral("/");
            break;
        }
        probe.truncate(slash);
    }
    // Only empty when the guard ran out of steps, and then the path is refused.
    if (canonical.isEmpty())
        return false;
    if (canonical == canonicalRootPath)
        return true;
    // The trailing slash stops a sibling that shares the root's name from passing: with root
    // "/data/ftp", "/data/ftp2/x" fails and "/data/ftp/x" passes.
    const QString prefix = canonicalRootPath.endsWith(QLatin1Char('/')) ? canonicalRootPath
                                                                         : canonicalRootPath + QLatin1Char('/');
    return canonical.startsWith(prefix);
}

bool parsePortParameters(const QString &params, QString *host, quint16 *port)
{
    const QStringList fields = params.trimmed().split(QLatin1Char(','));
    if (fields.size() != 6)
        return false;
    int values[6];
    for (int i = 0; i < 6; ++i) {
        const QString field = fields.at(i).trimmed();
        // At most three characters, all digits, so a sign, a blank inside a field or "1e2" is
        // refused before the 0..255 check.
        if (field.isEmpty() || field.size() > 3)
            return false;
        for (const QChar c : field) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
        values[i] = field.toInt();
        if (values[i] > 255)
            return false;
    }
    const int number = values[4] * 256 + values[5];
    if (number < 1)
        return false;
    *host = QStringLiteral("%1.%2.%3.%4").arg(values[0]).arg(values[1]).arg(values[2]).arg(values[3]);
    *port = quint16(number);
    return true;
}

QString stripListFlag(const QString &params)
{
    const QString upper = params.toUpper();
    // Only an exact "-l" or a "-l " prefix, in any case, is removed; "-la" and "-l/x" stay in the
    // path.
    if (upper == QLatin1String("-L"))
        return QString();
    // Taken from the original text, so the path keeps its case.
    if (upper.startsWith(QLatin1String("-L ")))
        return params.mid(3);
    return params;
}

qint64 parseRestOffset(const QString &params)
{
    int i = 0;
    while (i < params.size() && params.at(i).isSpace())
        ++i;
    qint64 value = 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    for (; i < params.size(); ++i) {
        const QChar c = params.at(i);
        // Digits are read up to the first other character: "100abc" gives 100 and "abc" gives 0.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        const int digit = c.unicode() - '0';
        // The check runs before the multiply, so value*10+digit never overflows. With value
        // 922337203685477580 and digit 8, the limit (max-8)/10 is 922337203685477579, so the
        // result saturates at max; with digit 7 the value becomes max exactly.
        if (value > (kMax - digit) / 10)
            return kMax;
        value = value * 10 + digit;
    }
    return value;
}

QString uploadFileName(const QString &clientFileName, const QString &stamp, int attempt)
{
    const int firstDot = clientFileName.indexOf(QLatin1Char('.'));
    const int lastDot = clientFileName.lastIndexOf(QLatin1Char('.'));
    // For "a.b.jpg" with stamp "S" and attempt 2, base is "a", suffix is "jpg" and the name is
    // "S_a_2.jpg".
    const QString base = firstDot < 0 ? clientFileName : clientFileName.left(firstDot);
    const QString suffix = lastDot < 0 ? QString() : clientFileName.mid(lastDot + 1);
    QString name = stamp + QLatin1Char('_') + base;
    // Attempt 1, or any lower number, adds no counter.
    if (attempt > 1)
        name += QLatin1Char('_') + QString::number(attempt);
    // A name without a dot has an empty suffix, so the result ends in ".".
    return name + QLatin1Char('.') + suffix;
}

namespace {

QString leftPadded(const QString &text, int width)
{
    // Pads on the left to right-align; text that is already longer is kept whole, not cut.
    return text.size() >= width ? text : QString(width - text.size(), QLatin1Char(' ')) + text;
}

} // namespace

QByteArray formatListEntry(const QFileInfo &entry, bool namesOnly, int currentYear)
{
    const QString crlf = QStringLiteral("\r\n");
    // The names-only form is a space and the bare name.
    if (namesOnly)
        return (QLatin1Char(' ') + entry.fileName() + crlf).toUtf8();

    QString line;
    // The link test comes first because isDir follows links, so a link to a folder is shown as
    // 'l'.
    line += entry.isSymLink() ? QLatin1Char('l') : entry.isDir() ? QLatin1Char('d') : QLatin1Char('-');
    // Nine flags in rwx order for owner, group and other, giving for example "-rw-r--r--".
    static const struct { QFileDevice::Permission flag; char letter; } bits[] = {
        {QFileDevice::ReadOwner, 'r'}, {QFileDevice::WriteOwner, 'w'}, {QFileDevice::ExeOwner, 'x'},
        {QFileDevice::ReadGroup, 'r'}, {QFileDevice::WriteGroup, 'w'}, {QFileDevice::ExeGroup, 'x'},
        {QFileDevice::ReadOther, 'r'}, {QFileDevice::WriteOther, 'w'}, {QFileDevice::ExeOther, 'x'},
    };
    const QFileDevice::Permissions permissions = entry.permissions();
    for (const auto &bit : bits)
        line += permissions.testFlag(bit.flag) ? QLatin1Char(bit.letter) : QLatin1Char('-');
    // A missing owner or group is shown as "unknown", so the columns stay filled.
    const QString owner = entry.owner().isEmpty() ? QStringLiteral("unknown") : entry.owner();
    const QString group = entry.group().isEmpty() ? QStringLiteral("unknown") : entry.group();
    line += QLatin1Char(' ') + leftPadded(owner, 10) + QLatin1Char(' ') + leftPadded(group, 10);
    line += QLatin1Char(' ') + leftPadded(QString::number(entry.size()), 14);
    const QDateTime modified = entry.lastModified();
    // An English locale keeps the month abbreviations the same whatever the system language is.
    const QLocale english(QLocale::English);
    // Entries from the current year show "hh:mm"; older ones show " yyyy", which is as wide, so
    // the name column stays aligned.
    const QString when = modified.date().year() == currentYear
                             ? english.toString(modified, QStringLiteral("MMM dd hh:mm"))
                             : english.toString(modified, QStringLiteral("MMM dd  yyyy"));
    line += QLatin1Char(' ') + when + QLatin1Char(' ') + entry.fileName() + crlf;
    return line.toUtf8();
}

LineAssembler::Result LineAssembler::takeLine(QByteArray *line)
{
    // Only LF ends a line; a lone CR stays in the line's text.
    const int newline = m_buffer.indexOf('\n');
    // With no line end yet, a line that is still acceptable takes at most kMaxLineBytes bytes plus
    // a CR waiting for its LF. Anything longer can never pass. The buffer is kept as it is; the
    // caller decides what to do with it.
    if (newline < 0)
        return m_buffer.size() > kMaxLineBytes + 1 ? Result::TooLong : Result::NeedMore;
    int end = newline;
    // A CR directly before the LF is not part of the line.
    if (end > 0 && m_buffer.at(end - 1) == '\r')
        --end;
    if (end > kMaxLineBytes)
        return Result::TooLong;
    *line = m_buffer.left(end);
    // Removes the line and its end, and keeps the bytes after it for the next call. Calling again
    // until NeedMore drains every line that has arrived.
    m_buffer.remove(0, newline + 1);
    return Result::Line;
}

} // namespace ftp
