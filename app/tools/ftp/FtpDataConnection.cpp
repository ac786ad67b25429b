/*
 * Covers the data side of an FTP session. The listener wraps every accepted socket as a
 * QSslSocket, and one routine sets up TLS for both control and data sockets. PASV or PORT arms
 * DataConnection for a single attach. attachCommand starts a timeout, then the socket arrives
 * through newConnection or connected and is made ready, either plain or after its TLS handshake.
 * startCommandIfReady then hands the socket to the command. A timeout or socket error goes to
 * channelFailed, which abandons a command that has not started yet.
 */
#include "tools/ftp/FtpDataConnection.h"

#include "tools/ftp/FtpCommands.h"
#include "tools/ftp/FtpReplies.h"
#include "tools/ftp/FtpServerContext.h"

#include <QDebug>
#include <QSslConfiguration>
#include <QSslSocket>

// A descriptor that cannot be adopted is dropped; the rest queue as pending connections that can
// start TLS later.
void SslServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(descriptor))
        addPendingConnection(socket);
    else
        delete socket;
}

// Serves both control sockets (dataChannel false) and data sockets; data sockets are restricted to
// TLS 1.2.
void FtpServerContext::prepareTlsServer(QSslSocket *socket, bool dataChannel) const
{
    qDebug().noquote() << "TLS library" << QSslSocket::sslLibraryBuildVersionString();
    QSslConfiguration configuration = socket->sslConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.key);
    // Devices present no certificate; Qt's server default would ask for one.
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (dataChannel)
        configuration.setProtocol(QSsl::TlsV1_2);
    socket->setSslConfiguration(configuration);
}

DataConnection::DataConnection(const FtpServerContext *context, const QHostAddress &controlPeer, QObject *parent)
    : QObject(parent)
    , m_context(context)
    , m_controlPeer(controlPeer)
    , m_listener(new SslServer(this))
{
    connect(m_listener, &QTcpServer::newConnection, this, &DataConnection::newConnection);
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &DataConnection::channelFailed);
}

// A command that has not started is deleted, and a started one is cut; the connect timer stops in
// either case.
void DataConnection::discardCommand()
{
    m_connectTimer.stop();
    if (m_command) {
        FtpCommand *command = m_command;
        m_command = nullptr;
        if (command->isStarted())
            command->cut(); // a running transfer ends with its closing reply
        else
            command->deleteLater();
    }
}

void DataConnection::dropChannel()
{
    m_connectTimer.stop();
    if (m_socket) {
        // Disconnecting first keeps signals from the aborted socket away from this object's slots.
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_listener->close();
    m_socketReady = false;
    // With the flag cleared, the next transfer needs a new PASV or PORT.
    m_acceptingCommand = false;
}

quint16 DataConnection::listenPassive(bool tls)
{
    m_useTls = tls;
    discardCommand();
    dropChannel();
    m_activeMode = false;
    // Port 0 asks the system for any free port.
    if (!m_listener->listen(QHostAddress::Any, 0)) {
        qWarning().noquote() << "FTP: no passive port:" << m_listener->errorString();
        return 0;
    }
    m_acceptingCommand = true;
    return m_listener->serverPort();
}

void DataConnection::scheduleActiveConnect(const QString &host, quint16 port, bool tls)
{
    m_useTls = tls;
    // Unlike listenPassive, this leaves the attached command in place, so a running transfer goes
    // on.
    if (m_socket) {
        disconnect(m_socket, nullptr, this, nullptr);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    m_activeHost = host;
    m_activePort = port;
    m_socketReady = false;
    m_acceptingCommand = true;
    m_activeMode = true;
}

bool DataConnection::attachCommand(FtpCommand *command)
{
    // Each PASV or PORT allows one attach, because the flag is cleared on entry.
    if (!m_acceptingCommand)
        return false;
    m_acceptingCommand = false;
    if (m_command)
        discardCommand();
    command->setParent(this);
    // true is still returned when prepare fails, because the command has already replied.
    if (!command->prepare()) {
        // Its reply is out; nothing waits for this channel any more.
        command->deleteLater();
        dropChannel();
        return true;
    }
    m_command = command;
    if (m_activeMode) {
        m_socket = new QSslSocket(this);
        connect(m_socket, &QAbstractSocket::connected, this, &DataConnection::connected);
        connect(m_socket, &QAbstractSocket::errorOccurred, this, &DataConnection::channelFailed);
        m_socket->connectToHost(m_activeHost, m_activePort);
    }
    // The timer limits the wait for connect and handshake; startCommandIfReady stops it, otherwise
    // it fires channelFailed. A passive socket that became ready before the attach starts the
    // command at once.
    if (!m_socketReady)
        m_connectTimer.start(m_context->bounds.dataConnectMs);
    startCommandIfReady();
    return true;
}

FtpCommand *DataConnection::runningCommand() const
{
    return m_command && m_command->isStarted() ? m_command.data() : nullptr;
}

void DataConnection::newConnection()
{
    while (QTcpSocket *pending = m_listener->nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(pending);
        // Only the client on the control connection may use its passive port; others are
        // closed while the port keeps waiting for it.
        if (!socket || m_socket || !pending->peerAddress().isEqual(m_controlPeer, QHostAddress::TolerantConversion)) {
            qDebug().noquote() << "FTP: passive connection refused from" << pending->peerAddress().toString();
            pending->abort();
            pending->deleteLater();
            continue;
        }
        m_socket = socket;
        m_socket->setParent(this);
        // The listener is closed after the first accepted connection.
        m_listener->close();
        connect(m_socket, &QAbstractSocket::errorOccurred, this, &DataConnection::channelFailed);
        makeReady(m_socket);
    }
}

void DataConnection::connected()
{
    makeReady(m_socket);
}

// The program takes the TLS server role on data connections in both modes.
void DataConnection::makeReady(QSslSocket *socket)
{
    // Plain channels count as ready at once.
    if (!m_useTls) {
        encrypted();
        return;
    }
    connect(socket, &QSslSocket::encrypted, this, &DataConnection::encrypted);
    m_context->prepareTlsServer(socket, true);
    socket->startServerEncryption();
}

void DataConnection::encrypted()
{
    m_socketReady = true;
    startCommandIfReady();
}

void DataConnection::startCommandIfReady()
{
    if (!m_command || !m_socketReady || !m_socket || m_command->isStarted())
        return;
    m_connectTimer.stop();
    // Ownership passes to the command: this object forgets the socket and drops its connections,
    // so later errors on it no longer reach channelFailed.
    QSslSocket *socket = m_socket;
    m_socket = nullptr;
    disconnect(socket, nullptr, this, nullptr);
    m_command->startOn(socket);
}

// The channel could not be opened in time, the active connect failed, or the socket broke
// before its command started.
void DataConnection::channelFailed()
{
    if (m_socket && m_socket->error() != QAbstractSocket::UnknownSocketError)
        qDebug().noquote() << "FTP: data connection failed:" << m_socket->errorString();
    // Only a command that has not started is abandoned with the cannot-open reply; a started one
    // keeps running.
    if (m_command && !m_command->isStarted()) {
        FtpCommand *command = m_command;
        m_command = nullptr;
        command->abandon(ftp::kReplyCannotOpen);
    }
    dropChannel();
}
