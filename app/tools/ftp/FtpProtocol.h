#pragma once
// The FTP server's text rules, free of sockets so they can be tested and fuzzed alone: command
// line assembly with a length cap, splitting a line, folding client paths below the upload
// root, the root check against symbolic links, PORT parameters, LIST flags, REST offsets,
// upload names and listing lines. Pure functions; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QFileInfo>
#include <QString>

namespace ftp {

// Longest command line accepted, without its line end.
constexpr int kMaxLineBytes = 4096;

struct CommandLine
{
    QString command; // trimmed, upper case
    QString params;  // trimmed, case kept
};
// At the first blank: the command before it, the parameters after it.
CommandLine splitCommandLine(const QString &line);

// The client path `clientPath` seen from `workingDirectory`, folded to an absolute client path:
// '\' counts as '/', "." is dropped, ".." removes the last part (nothing past "/").
// Always begins with '/' and never holds "." or ".." parts.
QString foldClientPath(const QString &workingDirectory, const QString &clientPath);
// The local path of a folded client path below root.
QString localPathFor(const QString &root, const QString &foldedClientPath);

// True when the canonical form of the nearest existing ancestor of localPath (localPath itself
// when it exists) lies at or below the canonical root. A symbolic link that leads out of the
// root therefore fails, whether the link is the path or one of its folders.
bool staysInsideRoot(const QString &canonicalRoot, const QString &localPath);
// The canonical root used above (the root as cleaned when it does not exist).
QString canonicalRoot(const QString &root);

// PORT h1,h2,h3,h4,p1,p2: six decimal fields 0..255 and a port of at least 1. False for
// anything else, leaving host and port untouched.
bool parsePortParameters(const QString &params, QString *host, quint16 *port);

// "-l" (any case) lists the working directory, "-l X" lists X; other options stay in the path.
QString stripListFlag(const QString &params);

// The offset of a REST parameter: leading blanks skipped, the decimal digits that follow
// (0 when there are none, saturated at the largest 64-bit value).
qint64 parseRestOffset(const QString &params);

// The stored name of an upload: "<stamp>_<base>.<suffix>" where base is the file name up to its
// first '.', suffix the text after its last '.' (so "a.b.jpg" keeps "a" and "jpg", "log" ends in
// a dot). attempt 1 gives that name; attempt n > 1 inserts "_n" before the '.'.
QString uploadFileName(const QString &clientFileName, const QString &stamp, int attempt);

// One listing line, with CR LF. currentYear decides between the time and the year column.
QByteArray formatListEntry(const QFileInfo &entry, bool namesOnly, int currentYear);

// Assembles command lines from received bytes with the length cap.
class LineAssembler
{
public:
    enum class Result { NeedMore, Line, TooLong };
    void append(const QByteArray &bytes) { m_buffer += bytes; }
    // Takes the next complete line (without CR LF) into *line.
    Result takeLine(QByteArray *line);
    int buffered() const { return m_buffer.size(); }
    void clear() { m_buffer.clear(); }

private:
    QByteArray m_buffer;
};

} // namespace ftp
