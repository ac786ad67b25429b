/*
 * Implements the FTP data-transfer commands. FtpCommand owns the data socket after startOn and
 * restarts a single-shot stall timer on each noteProgress. Every ending (peer close, TLS error,
 * stall, write failure, abandonment, cut) goes through end, which runs once: it stops the timer,
 * detaches and closes the socket, lets the subclass release files, emits any non-empty reply and
 * deletes the command later. LIST writes ten entries per zero-interval timer tick, RETR refills
 * the socket as it drains, and STOR writes whatever arrives into the file.
 */
#include "tools/ftp/FtpCommands.h"

#include "tools/ftp/FtpProtocol.h"
#include "tools/ftp/FtpReplies.h"

#include <QDir>
#include <QSslSocket>

namespace {

// RETR's first write is 128 KiB; after that, each block's size follows the bytes the socket
// reports as written.
constexpr qint64 kFirstBlock = 131072;
constexpr int kCloseGraceMs = 5000;

// A TLS peer waits for our close_notify after its own: the socket closes in the background,
// for a bounded time, instead of being cut with the command.
void closeGracefully(QSslSocket *socket, bool graceful)
{
    // A stalled command (graceful false), or a socket that is no longer connected, is aborted at
    // once.
    if (!graceful || socket->state() != QAbstractSocket::ConnectedState) {
        socket->abort();
        return;
    }
    // The socket is detached from the command, which deletes itself later, so the socket lives on
    // alone. It deletes itself on disconnected, or after 5000 ms at the latest.
    socket->setParent(nullptr);
    QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
    QTimer::singleShot(kCloseGraceMs, socket, [socket]() {
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

} // namespace

FtpCommand::FtpCommand(QObject *parent, int stallMs)
    : QObject(parent)
{
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(stallMs);
    // A stall ends with kReplyStalled, the one reply for which end aborts the socket instead of
    // closing it gracefully.
    connect(&m_stallTimer, &QTimer::timeout, this, [this]() { fail(ftp::kReplyStalled); });
}

FtpCommand::~FtpCommand() = default;

void FtpCommand::startOn(QSslSocket *socket)
{
    m_started = true;
    m_socket = socket;
    // The command owns the socket, so the socket goes with it unless closeGracefully reparents it.
    socket->setParent(this);
    // A plain close reports disconnected(); a TLS close_notify only an error, the socket
    // staying connected. Either is the end of the peer's data.
    connect(socket, &QAbstractSocket::disconnected, this, [this]() {
        if (!m_ended)
            socketEnded();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [this]() {
        if (!m_ended)
            socketEnded();
    });
    m_stallTimer.start();
    runTransfer();
    // If runTransfer left the socket unconnected and the command has not ended, socketEnded is
    // posted for the next event-loop pass so the command still ends.
    if (!m_ended && m_socket->state() == QAbstractSocket::UnconnectedState)
        QTimer::singleShot(0, this, [this]() {
            if (!m_ended)
                socketEnded();
        });
}

void FtpCommand::abandon(const QString &text)
{
    // discardOutput runs first, so STOR removes a file it created before the reply goes out.
    discardOutput();
    end(text);
}

void FtpCommand::cut()
{
    finish();
}

void FtpCommand::finish()
{
    // A command that never started moved no data; the empty text makes end emit no reply.
    const QString text = m_started ? closingReply() : QString();
    end(text);
}

void FtpCommand::fail(const QString &text)
{
    end(text);
}

void FtpCommand::end(const QString &text)
{
    // Only the first ending counts; a later stall or socket signal does nothing.
    if (m_ended)
        return;
    m_ended = true;
    m_stallTimer.stop();
    if (m_socket) {
        // Signals are cut before closing, so closing the socket cannot call socketEnded again.
        disconnect(m_socket, nullptr, this, nullptr);
        closeGracefully(m_socket, text != ftp::kReplyStalled);
        m_socket = nullptr;
    }
    release();
    if (!text.isEmpty())
        emit reply(text);
    // Deleted later because callers may still be running inside this object's methods or slots.
    deleteLater();
}

void FtpCommand::noteProgress()
{
    if (!m_ended)
        m_stallTimer.start();
}

void FtpCommand::closeSocket()
{
    if (!m_socket || m_ended)
        return;
    // May end the command at once (disconnected() is emitted when nothing is left to send).
    m_socket->disconnectFromHost();
    // Same post as in startOn, for a socket that disconnectFromHost left unconnected without
    // ending the command.
    if (!m_ended && m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
        QTimer::singleShot(0, this, [this]() {
            if (!m_ended)
                socketEnded();
        });
}

// ---- LIST / NLST

FtpListCommand::FtpListCommand(QObject *parent, int stallMs, const QString &path, bool namesOnly, int currentYear)
    : FtpCommand(parent, stallMs)
    , m_path(path)
    , m_namesOnly(namesOnly)
    , m_currentYear(currentYear)
{
}

bool FtpListCommand::prepare()
{
    const QFileInfo info(m_path);
    // A directory also needs QDir to report it readable; a file needs only to exist and be
    // readable.
    const bool readable = info.exists() && info.isReadable() && (!info.isDir() || QDir(m_path).isReadable());
    if (!readable) {
        emit reply(QStringLiteral("425 File or directory is not readable or doesn't exist."));
        return false;
    }
    emit reply(ftp::kReplyAboutToOpen);
    return true;
}

void FtpListCommand::runTransfer()
{
    const QFileInfo info(m_path);
    // QDir's default listing: files and folders with "." and "..", no hidden entries, sorted
    // by name without regard to case.
    m_entries = info.isDir() ? QDir(m_path).entryInfoList() : QFileInfoList{info};
    m_nextIndex = 0;
    m_batchTimer.setInterval(0);
    connect(&m_batchTimer, &QTimer::timeout, this, &FtpListCommand::listNextBatch);
    m_batchTimer.start();
}

void FtpListCommand::listNextBatch()
{
    // Ten entries per tick; for example, 25 entries are written as 10, 10 and 5, after which the
    // socket closes. The m_socket check stops writing once the command has ended.
    const int end = qMin(m_nextIndex + 10, m_entries.size());
    for (; m_nextIndex < end && m_socket; ++m_nextIndex)
        m_socket->write(ftp::formatListEntry(m_entries.at(m_nextIndex), m_namesOnly, m_currentYear));
    noteProgress();
    if (m_socket && m_nextIndex >= m_entries.size()) {
        m_batchTimer.stop();
        m_entries.clear();
        closeSocket();
    }
}

QString FtpListCommand::closingReply() const
{
    return ftp::kReplyClosing;
}

// ---- RETR

FtpRetrCommand::FtpRetrCommand(QObject *parent, int stallMs, const QString &localPath, qint64 startOffset)
    : FtpCommand(parent, stallMs)
    , m_localPath(localPath)
    , m_startOffset(startOffset)
    , m_file(localPath)
{
}

bool FtpRetrCommand::prepare()
{
    // A directory is rejected even where QFile could open it.
    if (QFileInfo(m_localPath).isDir() || !m_file.open(QIODevice::ReadOnly)) {
        emit reply(ftp::kReplyFileUnavailable);
        return false;
    }
    emit reply(ftp::kReplyAboutToOpen);
    return true;
}

void FtpRetrCommand::runTransfer()
{
    if (m_startOffset != 0)
        m_file.seek(m_startOffset);
    // An encrypted socket is refilled on encryptedBytesWritten, a plain one on bytesWritten.
    if (m_socket->isEncrypted())
        connect(m_socket, &QSslSocket::encryptedBytesWritten, this, &FtpRetrCommand::refillSocketBuffer);
    else
        connect(m_socket, &QSslSocket::bytesWritten, this, &FtpRetrCommand::refillSocketBuffer);
    if (m_file.atEnd())
        closeSocket();
    else
        m_socket->write(m_file.read(kFirstBlock));
}

// The file is read only as fast as the peer takes it.
void FtpRetrCommand::refillSocketBuffer(qint64 count)
{
    noteProgress();
    if (m_file.atEnd()) {
        closeSocket(); // sends what is still buffered first
        return;
    }
    // The refill reads at least 4096 bytes, otherwise as many as were just written: a count of
    // 131072 reads 131072, a count of 100 reads 4096.
    const QByteArray block = m_file.read(qMax<qint64>(count, 4096));
    // An empty read before the end of the file also closes the socket; closingReply then reports
    // the file as unavailable.
    if (block.isEmpty()) {
        closeSocket();
        return;
    }
    m_socket->write(block);
}

QString FtpRetrCommand::closingReply() const
{
    // Success is reported only when the whole file was read.
    return m_file.isOpen() && m_file.atEnd() ? ftp::kReplyClosing : ftp::kReplyFileUnavailable;
}

// ---- STOR / APPE

FtpStorCommand::FtpStorCommand(QObject *parent, int stallMs, const QString &localPath, bool appendMode,
                               qint64 startOffset)
    : FtpCommand(parent, stallMs)
    , m_localPath(localPath)
    , m_appendMode(appendMode)
    , m_startOffset(startOffset)
    , m_file(localPath)
{
}

bool FtpStorCommand::prepare()
{
    const QFileInfo info(m_localPath);
    // A dangling symlink counts as existing, so discardOutput never removes it as a file this
    // command created.
    const bool existed = info.exists() || info.isSymLink();
    const QIODevice::OpenMode mode = m_appendMode ? QIODevice::WriteOnly | QIODevice::Append
                                                  : QIODevice::WriteOnly | QIODevice::Truncate;
    if (info.isDir() || !m_file.open(mode)) {
        emit reply(ftp::kReplyLocalError);
        return false;
    }
    m_fileOpened = true;
    m_createdFile = !existed;
    if (m_startOffset != 0)
        m_file.seek(m_startOffset);
    emit reply(ftp::kReplyAboutToOpen);
    return true;
}

void FtpStorCommand::runTransfer()
{
    if (m_onStarted)
        m_onStarted();
    connect(m_socket, &QIODevice::readyRead, this, &FtpStorCommand::acceptNextBlock);
    acceptNextBlock();
}

void FtpStorCommand::acceptNextBlock()
{
    const QByteArray block = m_socket->readAll();
    // An empty read leaves the stall timer running.
    if (block.isEmpty())
        return;
    noteProgress();
    // A short write ends the command; end then closes the file through release.
    if (m_file.write(block) != block.size())
        fail(ftp::kReplyWriteFailed);
}

// Whatever is still buffered is written, and the file closed, before the reply goes out.
void FtpStorCommand::socketEnded()
{
    const QByteArray rest = m_socket ? m_socket->readAll() : QByteArray();
    if (!rest.isEmpty() && m_file.write(rest) != rest.size()) {
        fail(ftp::kReplyWriteFailed);
        return;
    }
    const bool flushed = m_file.flush();
    m_file.close();
    // The file error is checked after close as well, since close itself can fail to write.
    if (!flushed || m_file.error() != QFileDevice::NoError) {
        fail(ftp::kReplyWriteFailed);
        return;
    }
    finish();
}

void FtpStorCommand::release()
{
    if (m_file.isOpen())
        m_file.close();
}

void FtpStorCommand::discardOutput()
{
    release();
    // Only a file this command created is removed; a file that existed before is kept, even if it
    // was truncated.
    if (m_createdFile)
        QFile::remove(m_localPath);
    m_createdFile = false;
}

QString FtpStorCommand::closingReply() const
{
    // m_fileOpened is set only when prepare succeeded, so a command without an open file reports
    // the local error.
    return m_fileOpened ? ftp::kReplyClosing : ftp::kReplyLocalError;
}
