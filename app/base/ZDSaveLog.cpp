/*
 * Routes Qt messages and direct save() calls to a log file, to stderr or to a loopback TCP client.
 * messageHandler blocks re-entry per thread and passes each message to the singleton's handle().
 * handle() filters the message by the m_msgType mask, adds the cached time stamp and level tag,
 * and then either writes it under m_mutex or, when m_toNet is set, emits send to ZDSendLog after
 * releasing the lock. m_mutex guards every field, and methods ending in Locked expect the caller
 * to hold it. Before each file write, chooseFileLocked decides whether to keep the open descriptor
 * or open a file named by a time stamp.
 */
#include "base/ZDSaveLog.h"

#include "base/FileHelpers.h"
#include "base/ZDSendLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set while this thread is inside the handler: a message raised from there (a failing file
// call warns through Qt) must not come back into the handler and its lock.
thread_local bool t_insideHandler = false;

// Sets the thread-local flag for as long as the scope lives and clears it in the destructor, so
// the flag is reset on every return, early ones included.
struct HandlerScope
{
    HandlerScope() { t_insideHandler = true; }
    ~HandlerScope() { t_insideHandler = false; }
};

// Advances past partial writes and retries when a signal interrupts the call. Any other error ends
// the loop, and the unwritten rest of the buffer is dropped without a report.
void writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        size -= n;
    }
}

// Goes straight to the descriptor and not through Qt, so it cannot re-enter the message handler.
void writeStderr(const QByteArray &bytes)
{
    writeAll(STDERR_FILENO, bytes.constData(), bytes.size());
}

// A type not listed here gives 0, which no mask matches, so handle() drops that message.
int maskBit(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return ZDSaveLog::Debug;
    case QtInfoMsg: return ZDSaveLog::Info;
    case QtWarningMsg: return ZDSaveLog::Warning;
    case QtCriticalMsg: return ZDSaveLog::Critical;
    case QtFatalMsg: return ZDSaveLog::Fatal;
    }
    return 0;
}

// Every tag is eight characters long, so the message text starts in the same column on every line.
const char *tag(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "[Debug] ";
    case QtInfoMsg: return "[Infox] ";
    case QtWarningMsg: return "[Warnx] ";
    case QtCriticalMsg: return "[Error] ";
    case QtFatalMsg: return "[Fatal] ";
    }
    return "";
}

QString executableBaseName()
{
    // The text after the last '/' of the program path, up to its first '.'.
    QString file = QCoreApplication::applicationFilePath();
    // Example: a program path ending in /bin/viewer.bin gives viewer. With no '/', lastIndexOf
    // returns -1 and the whole name is kept.
    file = file.mid(file.lastIndexOf(QLatin1Char('/')) + 1);
    const int dot = file.indexOf(QLatin1Char('.'));
    return dot < 0 ? file : file.left(dot);
}

} // namespace

ZDSaveLog *ZDSaveLog::instance()
{
    static std::mutex mutex;
    static ZDSaveLog *log = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (!log)
        log = new ZDSaveLog;
    return log;
}

// Constructing this also creates the ZDSendLog singleton and connects send to it, so lines can be
// mirrored once setToNet(true) is called.
ZDSaveLog::ZDSaveLog()
    : m_path(QCoreApplication::applicationDirPath())
    , m_name(executableBaseName())
{
    connect(this, &ZDSaveLog::send, ZDSendLog::instance(), &ZDSendLog::send);
}

void ZDSaveLog::messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (t_insideHandler) {
        // Raised while a line was being written: say it on stderr instead of deadlocking.
        writeStderr(QByteArrayLiteral("[log] ") + message.toUtf8() + '\n');
        return;
    }
    HandlerScope scope;
    instance()->handle(type, context, message);
}

// Example with context on: a warning from f() at a.cpp:42 becomes "[Filex] f(a.cpp:42)\n[<time>]
// [Warnx] text\n".
void ZDSaveLog::handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const QByteArray text = message.toUtf8();
    QByteArray toNet;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!(m_msgType & maskBit(type)))
            return;
        refreshClockLocked();
        QByteArray line;
        line.reserve(text.size() + 40);
        line.append('[').append(m_lineStamp).append("] ").append(tag(type)).append(text);
        // context.line is 0 when Qt recorded no source location, and then no context line is added
        // even when m_useContext is set.
        if (m_useContext && context.line > 0) {
            line = QByteArray("[Filex] ") + context.function + '(' + context.file + ':'
                   + QByteArray::number(context.line) + ")\n" + line;
        }
        line.append('\n');
        // File output and network output exclude each other: with m_toNet set, the line is only
        // emitted and never written to the file.
        if (!m_toNet) {
            writeLocked(line);
            return;
        }
        toNet = line;
    }
    emit send(QString::fromUtf8(toNet));
}

// Writes the text as one line with no stamp or tag, and it skips the level filter. The scope sends
// any Qt message raised during the write to stderr; otherwise that message would reach handle(),
// which needs the m_mutex that writeLine already holds.
void ZDSaveLog::save(const QString &content)
{
    HandlerScope scope;
    writeLine(content.toUtf8() + '\n');
}

void ZDSaveLog::writeLine(const QByteArray &line)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_toNet) {
        writeLocked(line);
        return;
    }
    lock.unlock();
    emit send(QString::fromUtf8(line));
}

void ZDSaveLog::writeLocked(const QByteArray &line)
{
    if (m_path.isEmpty()) {
        writeStderr(line);
        return;
    }
    refreshClockLocked();
    // Runs before each line, so a row limit, size limit or change of day takes effect on the line
    // that crosses it.
    chooseFileLocked();
    if (m_fd < 0) {
        // Keep the line rather than losing it; the next line tries the file again.
        writeStderr(line);
        return;
    }
    writeAll(m_fd, line.constData(), line.size());
    m_fileSize += line.size();
}

// The mode follows the limits. An m_maxRow of 1 or more starts a new file every m_maxRow lines.
// Otherwise an m_maxSize of 0 gives one file per day. Otherwise a file is replaced once it holds
// more than m_maxSize kilobytes.
void ZDSaveLog::chooseFileLocked()
{
    bool startNew = false;
    if (m_maxRow >= 1) {
        ++m_rowCount;
        startNew = m_currentFileName.isEmpty() || m_rowCount >= m_maxRow;
    } else if (m_maxSize <= 0) {
        openLogFileLocked(stampedFileNameLocked(m_dayStamp));
        return;
    } else {
        // Example with the default 5120: the limit is 5242880 bytes. The check runs before the
        // write, so a file is replaced on the first line after it has passed the limit.
        startNew = m_currentFileName.isEmpty() || m_fileSize > qint64(m_maxSize) * 1024;
    }
    if (startNew) {
        m_rowCount = 0;
        openLogFileLocked(stampedFileNameLocked(m_fileStamp));
    }
}

QString ZDSaveLog::stampedFileNameLocked(const QByteArray &stamp) const
{
    return QStringLiteral("%1/%2_%3.log").arg(m_path, m_name, QString::fromLatin1(stamp));
}

bool ZDSaveLog::openLogFileLocked(const QString &fileName)
{
    if (fileName == m_currentFileName && m_fd >= 0)
        return true;
    closeFileLocked();
    // Creates only the last folder level. If the parent is missing, the open below fails and lines
    // go to stderr.
    QDir().mkdir(m_path); // one level, as the folder normally exists already
    const QByteArray native = QFile::encodeName(fileName);
    const int fd = ::open(native.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        // The notice appears once per run of failures. The flag is cleared on the next successful
        // open, so stderr gets one notice and not one per line.
        if (!m_openFailureReported) {
            m_openFailureReported = true;
            writeStderr(QByteArrayLiteral("[log] cannot open log file ") + native + ": "
                        + QByteArray(std::strerror(errno)) + "; lines go to stderr until it opens\n");
        }
        return false;
    }
    struct stat st {};
    // The count starts from the existing file's length, so appending to a file that already holds
    // data counts toward the size limit.
    m_fileSize = ::fstat(fd, &st) == 0 ? qint64(st.st_size) : 0;
    m_fd = fd;
    m_currentFileName = fileName;
    m_openFailureReported = false;
    return true;
}

void ZDSaveLog::closeFileLocked()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_fileSize = 0;
    m_currentFileName.clear();
}

// The three stamps are formatted only when the second changes, and lines within the same second
// reuse them.
void ZDSaveLog::refreshClockLocked()
{
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec == m_clockSecond)
        return;
    m_clockSecond = now.tv_sec;
    const time_t seconds = now.tv_sec;
    struct tm local {};
    localtime_r(&seconds, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    m_lineStamp = buffer;
    std::strftime(buffer, sizeof buffer, "%Y%m%d_%H.%M.%S", &local);
    m_fileStamp = buffer;
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    m_dayStamp = buffer;
}

void ZDSaveLog::start()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_started)
        return;
    m_started = true;
    qInstallMessageHandler(&ZDSaveLog::messageHandler);
}

void ZDSaveLog::stop()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_started)
        return;
    m_started = false;
    clearLocked();
    qInstallMessageHandler(nullptr);
}

void ZDSaveLog::clear()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    clearLocked();
}

void ZDSaveLog::clearLocked()
{
    m_rowCount = 0;
    closeFileLocked();
}

// A negative value is ignored. Any accepted value closes the current file, so the next line starts
// under the new rule, and 0 turns row mode off.
void ZDSaveLog::setMaxRow(int maxRow)
{
    if (maxRow < 0)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_maxRow = maxRow;
    clearLocked();
}

void ZDSaveLog::setMaxSize(int maxSize)
{
    if (maxSize < 0)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_maxSize = maxSize;
    clearLocked();
}

void ZDSaveLog::setListenPort(int listenPort)
{
    ZDSendLog::instance()->setListenPort(listenPort);
}

// The server is started or stopped outside the lock. start() closes and listens again, which picks
// up a port set with setListenPort.
void ZDSaveLog::setToNet(bool toNet)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_toNet = toNet;
    }
    if (toNet)
        ZDSendLog::instance()->start();
    else
        ZDSendLog::instance()->stop();
}

void ZDSaveLog::setUseContext(bool useContext)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_useContext = useContext;
}

void ZDSaveLog::setPath(const QString &path)
{
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_path = path;
        clearLocked(); // the next line opens a file in the new folder
    }
    // Outside the lock: each deletion is logged.
    if (!path.isEmpty())
        deleteFiles(path, 7);
}

void ZDSaveLog::setName(const QString &name)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_name = name;
}

void ZDSaveLog::setMsgType(int msgType)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_msgType = msgType;
}

QString ZDSaveLog::path() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_path;
}

QString ZDSaveLog::name() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_name;
}

QString ZDSaveLog::currentFileName() const
{
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_currentFileName;
}
