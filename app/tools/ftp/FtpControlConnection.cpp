/*
 * Serves one FTP client's control channel. The constructor wires the socket and sends the
 * greeting. acceptNewData assembles and runs at most one command line per event-loop pass, and
 * handleCommandLine checks each line for login and read-only mode before dispatch routes it to a
 * handler. Handlers map client paths through clientPath, localPath and isInsideRoot, and turn
 * transfers into FtpCommand objects that startTransferCommand hands to the DataConnection.
 * Two-command sequences (USER/PASS, REST then RETR/STOR/APPE, RNFR/RNTO) share state only through
 * m_previousLine, which is updated after each dispatched command.
 */
#include "tools/ftp/FtpControlConnection.h"

#include "base/ZDSettings.h"
#include "tools/ftp/FtpCommands.h"
#include "tools/ftp/FtpReplies.h"
#include "tools/ftp/FtpDataConnection.h"
#include "tools/ftp/FtpServerContext.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSslSocket>
#include <QTimer>

namespace {

// Largest single read taken from the socket while looking for the end of one line.
constexpr qint64 kReadChunk = 8192;
// Cap on Qt's own read buffer; bytes beyond it stay unread in the kernel until this buffer is
// drained.
constexpr qint64 kReadBufferBytes = 64 * 1024;

// Commands refused with 530 until PASS succeeds. USER, PASS, QUIT, AUTH and FEAT are not in the
// set, so they run before login, and names found in neither set also pass and reach dispatch.
const QSet<QString> &loginRequired()
{
    static const QSet<QString> commands = {
        "PWD", "CWD", "TYPE", "PORT", "PASV", "LIST", "RETR", "REST", "NLST", "SIZE", "SYST", "PROT",
        "CDUP", "OPTS", "PBSZ", "NOOP", "STOR", "MKD", "RMD", "DELE", "RNFR", "RNTO", "APPE"};
    return commands;
}

// Commands that change the file tree; they are refused with 550 when the context is read-only.
const QSet<QString> &writeCommands()
{
    static const QSet<QString> commands = {"STOR", "MKD", "RMD", "DELE", "RNFR", "RNTO", "APPE"};
    return commands;
}

} // namespace

// The socket is reparented so it is deleted together with this object, and its disconnection
// schedules this object's own deletion.
FtpControlConnection::FtpControlConnection(QObject *server, QSslSocket *socket, const FtpServerContext *context)
    : QObject(server)
    , m_context(context)
    , m_socket(socket)
{
    socket->setParent(this);
    // Lines are taken one per pass: what the client sends ahead waits in the kernel, not here.
    socket->setReadBufferSize(kReadBufferBytes);
    // The data side compares incoming passive connections against this control peer's address.
    m_dataConnection = new DataConnection(context, socket->peerAddress(), this);
    connect(socket, &QIODevice::readyRead, this, &FtpControlConnection::acceptNewData);
    connect(socket, &QAbstractSocket::disconnected, this, &QObject::deleteLater);
    // Any error other than a remote close or the three TLS errors listed is left to the
    // disconnected signal.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // After a TLS close_notify the socket stays connected: end it.
            m_socket->abort();
            return;
        }
        if (error == QAbstractSocket::SslHandshakeFailedError || error == QAbstractSocket::SslInternalError
            || error == QAbstractSocket::SslInvalidUserDataError) {
            qWarning().noquote() << "FTP: TLS failed with" << m_socket->peerAddress().toString() << ":"
                                 << m_socket->errorString();
            m_socket->abort();
        }
    });
    // The greeting goes out before any command is read.
    reply(QStringLiteral("220 Welcome to QFtpServer."));
}

// A reply is dropped silently when the socket is not connected; each reply is one UTF-8 line
// ending in CRLF.
void FtpControlConnection::reply(const QString &text)
{
    qDebug().noquote() << "reply" << text;
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write((text + QStringLiteral("\r\n")).toUtf8());
}

void FtpControlConnection::disconnectFromHost()
{
    m_socket->disconnectFromHost();
}

void FtpControlConnection::acceptNewData()
{
    // After QUIT or an over-long line, no further input is processed.
    if (m_closing)
        return;
    QByteArray line;
    // A line already buffered by an earlier read is taken first, so the socket is not read while a
    // complete line is waiting.
    ftp::LineAssembler::Result result = m_lines.takeLine(&line);
    // Only as much is taken from the socket as one line can need.
    while (result == ftp::LineAssembler::Result::NeedMore && m_socket->bytesAvailable() > 0) {
        m_lines.append(m_socket->read(kReadChunk));
        result = m_lines.takeLine(&line);
    }
    if (result == ftp::LineAssembler::Result::NeedMore)
        return;
    // The line exceeded the assembler's limit: the buffer is discarded, the client is told, and
    // the connection closes once pending output has been written.
    if (result == ftp::LineAssembler::Result::TooLong) {
        m_closing = true;
        m_lines.clear();
        reply(QStringLiteral("500 Command line too long."));
        m_socket->disconnectFromHost();
        return;
    }
    // Trimming removes the CRLF and surrounding spaces before parsing.
    handleCommandLine(QString::fromUtf8(line).trimmed());
    // One line per pass, so that a client sending many lines cannot block the window.
    if (!m_readScheduled && !m_closing) {
        // The flag keeps at most one re-read queued; the queued pass takes the next buffered line
        // or reads more, even if no new readyRead arrives.
        m_readScheduled = true;
        QTimer::singleShot(0, this, [this]() {
            m_readScheduled = false;
            acceptNewData();
        });
    }
}

void FtpControlConnection::handleCommandLine(const QString &line)
{
    const ftp::CommandLine parsed = ftp::splitCommandLine(line);
    // The password never reaches the log.
    qDebug().noquote() << "command" << (parsed.command == QLatin1String("PASS") ? QStringLiteral("PASS ****") : line);
    // The login check runs before the read-only check, so a logged-out STOR gets 530, not 550.
    if (!m_loggedIn && loginRequired().contains(parsed.command)) {
        reply(QStringLiteral("530 You must log in first."));
        return;
    }
    if (m_context->readOnly && writeCommands().contains(parsed.command)) {
        reply(QStringLiteral("550 Can't do that in read-only mode."));
        return;
    }
    dispatch(parsed);
    // Updated only after dispatch, so the handlers for PASS, RETR, STOR, APPE and RNTO still see
    // the line before their own. Lines rejected above return early and leave it unchanged. For
    // example, "RNFR a", "NOOP", "RNTO b" fails because RNTO sees NOOP as its previous line.
    m_previousLine = line;
}

void FtpControlConnection::dispatch(const ftp::CommandLine &line)
{
    const QString &c = line.command;
    const QString &p = line.params;
    // The uppercased parameters serve only for keyword comparisons; handlers receive p unchanged.
    const QString upper = p.toUpper();
    if (c == QLatin1String("USER")) {
        reply(QStringLiteral("331 User name OK, need password."));
    } else if (c == QLatin1String("PASS")) {
        // PASS logs in only when the line just before it was USER with the configured name and the
        // password matches, e.g. "USER u" then "PASS p". When the configured password is empty,
        // any PASS logs in, whatever line came before.
        const ftp::CommandLine previous = ftp::splitCommandLine(m_previousLine);
        if (m_context->password.isEmpty()
            || (previous.command == QLatin1String("USER") && previous.params == m_context->user
                && p == m_context->password)) {
            m_loggedIn = true;
            reply(QStringLiteral("230 You are logged in."));
        } else {
            reply(QStringLiteral("530 User name or password was incorrect."));
        }
    } else if (c == QLatin1String("QUIT")) {
        reply(QStringLiteral("221 Quitting..."));
        // m_closing stops further reading. If a transfer is running, the disconnect waits until
        // its command object is destroyed, so the transfer can finish first.
        m_closing = true;
        if (FtpCommand *running = m_dataConnection->runningCommand())
            connect(running, &QObject::destroyed, this, &FtpControlConnection::disconnectFromHost);
        else
            disconnectFromHost();
    } else if (c == QLatin1String("AUTH") && upper == QLatin1String("TLS")) {
        startTls();
    } else if (c == QLatin1String("FEAT")) {
        // A multi-line reply written directly, without reply() and its connected-state check.
        m_socket->write("211-Features:\r\n UTF8\r\n AUTH TLS\r\n PBSZ\r\n PROT\r\n211 End\r\n");
    } else if (c == QLatin1String("PWD")) {
        // The working directory is kept as a client path, not a local one.
        reply(QStringLiteral("257 \"%1\"").arg(m_workingDirectory));
    } else if (c == QLatin1String("CWD")) {
        changeWorkingDirectory(p);
    } else if (c == QLatin1String("TYPE")) {
        reply(ftp::kReplyOkay);
    } else if (c == QLatin1String("PORT")) {
        enterActiveMode(p);
    } else if (c == QLatin1String("PASV")) {
        enterPassiveMode();
    } else if (c == QLatin1String("LIST") || c == QLatin1String("NLST")) {
        startListing(ftp::stripListFlag(p), c == QLatin1String("NLST"));
    } else if (c == QLatin1String("RETR")) {
        retrieve(p);
    } else if (c == QLatin1String("REST") || c == QLatin1String("RNFR")) {
        if (c == QLatin1String("RNFR"))
            renameFrom(p);
        else
            reply(ftp::kReplyPending);
    } else if (c == QLatin1String("SIZE")) {
        sizeOf(p);
    } else if (c == QLatin1String("SYST")) {
        reply(QStringLiteral("215 UNIX"));
    } else if (c == QLatin1String("PROT") && (upper == QLatin1String("C") || upper == QLatin1String("P"))) {
        // P needs a usable certificate and key because data channels then take the TLS server
        // role.
        if (upper == QLatin1String("P") && !m_context->identity.isUsable()) {
            reply(QStringLiteral("536 Requested PROT level not supported by mechanism."));
            return;
        }
        m_protectData = upper == QLatin1String("P");
        reply(ftp::kReplyOkay);
    } else if (c == QLatin1String("CDUP")) {
        // CDUP at the root succeeds without changing anything.
        if (m_workingDirectory == QLatin1String("/"))
            reply(ftp::kReplyFileActionOkay);
        else
            changeWorkingDirectory(QStringLiteral(".."));
    } else if ((c == QLatin1String("OPTS") && upper == QLatin1String("UTF8 ON"))
               || (c == QLatin1String("PBSZ") && upper == QLatin1String("0")) || c == QLatin1String("NOOP")) {
        reply(ftp::kReplyOkay);
    } else if (c == QLatin1String("STOR") || c == QLatin1String("APPE")) {
        store(p, c == QLatin1String("APPE"));
    } else if (c == QLatin1String("MKD")) {
        makeDirectory(p);
    } else if (c == QLatin1String("RMD") || c == QLatin1String("DELE")) {
        removePath(p, c == QLatin1String("RMD"));
    } else if (c == QLatin1String("RNTO")) {
        renameTo(p);
    } else {
        reply(ftp::kReplyNotImplemented);
    }
}

void FtpControlConnection::startTls()
{
    // Without a usable identity, TLS is refused with 431 and the session stays plaintext.
    if (!m_context->identity.isUsable()) {
        reply(QStringLiteral("431 Need some unavailable resource to process security."));
        return;
    }
    // The 234 reply is queued before the handshake begins, so the client receives it in plaintext.
    reply(QStringLiteral("234 Initializing SSL connection."));
    // Plaintext that followed the AUTH line is never run as commands.
    m_lines.clear();
    // Bytes already received after the AUTH line are discarded together with anything assembled,
    // so they never run as commands.
    m_socket->readAll();
    // false selects control-channel settings, which leave the protocol version unrestricted.
    m_context->prepareTlsServer(m_socket, false);
    m_socket->startServerEncryption();
}

QString FtpControlConnection::clientPath(const QString &params) const
{
    return ftp::foldClientPath(m_workingDirectory, params);
}

QString FtpControlConnection::localPath(const QString &foldedClientPath) const
{
    const QString local = ftp::localPathFor(m_context->rootFolder, foldedClientPath);
    qDebug().noquote() << "to local path" << foldedClientPath << "->" << local;
    return local;
}

bool FtpControlConnection::isInsideRoot(const QString &local) const
{
    return ftp::staysInsideRoot(m_context->canonicalRoot, local);
}

void FtpControlConnection::changeWorkingDirectory(const QString &directory)
{
    const QString folded = clientPath(directory);
    const QString local = localPath(folded);
    if (!isInsideRoot(local) || !QFileInfo(local).isDir()) {
        reply(ftp::kReplyFileUnavailable);
        return;
    }
    // Stored only after the target was confirmed as a directory inside the root, so PWD reports a
    // path that passed these checks.
    m_workingDirectory = folded;
    reply(ftp::kReplyFileActionOkay);
}

void FtpControlConnection::enterPassiveMode()
{
    // Port 0 means the listener could not bind.
    const quint16 port = m_dataConnection->listenPassive(m_protectData);
    if (port == 0) {
        reply(ftp::kReplyCannotOpen);
        return;
    }
    QHostAddress local = m_socket->localAddress();
    bool mapped = false;
    const quint32 ipv4 = local.toIPv4Address(&mapped);
    if (mapped)
        local = QHostAddress(ipv4);
    const QString address = local.toString().replace(QLatin1Char('.'), QLatin1Char(','));
    // The port is sent as two bytes: 50000 becomes 195,80, since 195*256+80 = 50000.
    reply(QStringLiteral("227 Entering Passive Mode (%1,%2,%3).").arg(address).arg(port / 256).arg(port % 256));
}

// Data goes only to the client itself: a PORT naming another host is refused.
void FtpControlConnection::enterActiveMode(const QString &params)
{
    QString host;
    quint16 port = 0;
    if (!ftp::parsePortParameters(params, &host, &port)) {
        reply(QStringLiteral("501 Syntax error in parameters or arguments."));
        return;
    }
    // TolerantConversion lets an IPv4 host match the same address seen as IPv4-mapped IPv6.
    if (!QHostAddress(host).isEqual(m_socket->peerAddress(), QHostAddress::TolerantConversion)) {
        qDebug().noquote() << "FTP: PORT to" << host << "refused for" << m_socket->peerAddress().toString();
        reply(QStringLiteral("500 Illegal PORT command."));
        return;
    }
    // No connection is made yet; it is opened only once a transfer command is attached.
    m_dataConnection->scheduleActiveConnect(host, port, m_protectData);
    reply(ftp::kReplyOkay);
}

void FtpControlConnection::startListing(const QString &params, bool namesOnly)
{
    // Only the resolved local path is checked against the root; whether it exists is left to the
    // list command.
    const QString local = localPath(clientPath(params));
    if (!isInsideRoot(local)) {
        reply(ftp::kReplyFileUnavailable);
        return;
    }
    // The current year from the context clock is passed to the list command along with the path.
    const int year = m_context->clock().date().year();
    startTransferCommand(new FtpListCommand(nullptr, m_context->bounds.transferStallMs, local, namesOnly, year));
}

void FtpControlConnection::retrieve(const QString &params)
{
    const QString local = localPath(clientPath(params));
    if (!isInsideRoot(local)) {
        reply(ftp::kReplyFileUnavailable);
        return;
    }
    // The offset is nonzero only when the line just before RETR was REST.
    startTransferCommand(new FtpRetrCommand(nullptr, m_context->bounds.transferStallMs, local, restartOffset()));
}

bool FtpControlConnection::hasRoomForUpload(const QString &folder) const
{
    ZDSettings *settings = ZDSettings::instance();
    // A nonzero imageStrategy setting skips the free-space check entirely.
    if (settings->localSettingInt(QStringLiteral("imageStrategy")) != 0)
        return true; // the housekeeping makes room by deleting old files
    const qint64 bytes = m_context->freeBytes(folder);
    // Free space is rounded down to whole GiB; a zero or negative amount counts as 0.
    const qint64 freeGiB = bytes > 0 ? bytes / (Q_INT64_C(1) << 30) : 0;
    const int reserved = settings->localSettingInt(QStringLiteral("miniFreeReservedSpace"));
    // At least reserved + 2 whole GiB must be free. With 12.7 GiB free (12 whole) and a reserve of
    // 10, 12 > 11 passes; with a reserve of 11, it fails.
    return freeGiB > reserved + 1;
}

void FtpControlConnection::store(const QString &params, bool appendMode)
{
    const QString folded = clientPath(params);
    const QString local = localPath(folded);
    const int slash = local.lastIndexOf(QLatin1Char('/'));
    // Example: local "/data/up/a.jpg" gives folder "/data/up" and client name "a.jpg"; qMax keeps
    // "/" when the only slash is at index 0. STOR is checked by this folder because the file is
    // written there under a new name, while APPE writes the client's own path and checks that
    // path.
    const QString folder = local.left(qMax(slash, 1));
    // STOR "", "/" or ".." names the root itself, whose folder lies outside it.
    if (isRoot(folded) || !isInsideRoot(appendMode ? local : folder)) {
        reply(ftp::kReplyFileUnavailable);
        return;
    }
    if (!hasRoomForUpload(folder)) {
        reply(QStringLiteral("550 Insufficient disk space; cannot write files."));
        return;
    }
    // The REST offset applies to both STOR and APPE.
    const qint64 offset = restartOffset();
    const int stallMs = m_context->bounds.transferStallMs;
    if (appendMode) {
        startTransferCommand(new FtpStorCommand(nullptr, stallMs, local, true, offset));
        return;
    }
    // Stored under a time stamp; a name already taken (on disk, or created by a running
    // upload when it was attached) gets "_2", "_3", … so no upload overwrites another.
    const QDateTime now = m_context->clock();
    // The stamp goes into the file name and createTime to the upload index; both come from one
    // clock reading, so they agree.
    const QString stamp = now.toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString createTime = now.toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString clientName = local.mid(slash + 1);
    QString target;
    // Attempt numbers count up until a name has neither an existing entry nor a symlink; isSymLink
    // also catches a dangling link, for which exists() is false.
    for (int attempt = 1; attempt < 100000; ++attempt) {
        target = folder + QLatin1Char('/') + ftp::uploadFileName(clientName, stamp, attempt);
        const QFileInfo info(target);
        if (!info.exists() && !info.isSymLink())
            break;
    }
    auto *command = new FtpStorCommand(nullptr, stallMs, target, false, offset);
    // The callback runs when the transfer starts, using the copies of indexUpload, target and
    // createTime captured here; an unset indexUpload is skipped.
    auto indexUpload = m_context->indexUpload;
    command->setOnStarted([indexUpload, target, createTime]() {
        if (indexUpload)
            indexUpload(target, createTime);
        qDebug().noquote() << "sql over";
    });
    startTransferCommand(command);
}

void FtpControlConnection::makeDirectory(const QString &params)
{
    const QString folded = clientPath(params);
    const QString local = localPath(folded);
    // mkdir creates only the last level, so MKD fails when the parent is missing; success replies
    // with the client path, not the local one.
    if (!isRoot(folded) && isInsideRoot(local) && QDir().mkdir(local))
        reply(QStringLiteral("257 \"%1\" created.").arg(folded));
    else
        reply(ftp::kReplyFileUnavailable);
}

void FtpControlConnection::removePath(const QString &params, bool directory)
{
    const QString folded = clientPath(params);
    const QString local = localPath(folded);
    bool removed = false;
    if (!isRoot(folded) && isInsideRoot(local)) {
        // RMD removes only directories and DELE only non-directories; QDir::rmdir also fails on a
        // non-empty directory.
        if (directory)
            removed = QFileInfo(local).isDir() && QDir().rmdir(local);
        else
            removed = !QFileInfo(local).isDir() && QFile::remove(local);
    }
    reply(removed ? ftp::kReplyFileActionOkay : ftp::kReplyFileUnavailable);
}

void FtpControlConnection::renameFrom(const QString &params)
{
    const QString folded = clientPath(params);
    // RNFR only validates its path; RNTO reads it back from m_previousLine.
    if (isRoot(folded) || !isInsideRoot(localPath(folded)))
        reply(ftp::kReplyFileUnavailable);
    else
        reply(ftp::kReplyPending);
}

void FtpControlConnection::renameTo(const QString &params)
{
    const ftp::CommandLine previous = ftp::splitCommandLine(m_previousLine);
    const QString fromFolded = clientPath(previous.params);
    const QString toFolded = clientPath(params);
    bool renamed = false;
    // The rename runs only when the line directly before was RNFR. Neither end may be the root,
    // and both local paths must lie inside it.
    if (previous.command == QLatin1String("RNFR") && !isRoot(fromFolded) && !isRoot(toFolded)) {
        const QString from = localPath(fromFolded);
        const QString to = localPath(toFolded);
        renamed = isInsideRoot(from) && isInsideRoot(to) && QDir().rename(from, to);
    }
    reply(renamed ? ftp::kReplyFileActionOkay : ftp::kReplyFileUnavailable);
}

void FtpControlConnection::sizeOf(const QString &params)
{
    const QString local = localPath(clientPath(params));
    const QFileInfo info(local);
    // Replies with the size in bytes, only for an existing non-directory inside the root.
    if (isInsideRoot(local) && info.exists() && !info.isDir())
        reply(QStringLiteral("213 %1").arg(info.size()));
    else
        reply(ftp::kReplyFileUnavailable);
}

qint64 FtpControlConnection::restartOffset() const
{
    const ftp::CommandLine previous = ftp::splitCommandLine(m_previousLine);
    // Any command other than REST on the previous line gives offset 0.
    return previous.command == QLatin1String("REST") ? ftp::parseRestOffset(previous.params) : 0;
}

void FtpControlConnection::startTransferCommand(FtpCommand *command)
{
    // Connected before attaching because attachCommand runs the command's checks at once, and
    // their replies must reach the client.
    connect(command, &FtpCommand::reply, this, &FtpControlConnection::reply);
    // Without a channel prepared by PASV or PORT, the command is deleted here and the cannot-open
    // reply is sent.
    if (!m_dataConnection->attachCommand(command)) {
        delete command;
        reply(ftp::kReplyCannotOpen);
    }
}
