/*
 * The constructor fills the FtpServerContext that every connection shares: root and canonical
 * root, account, read-only flag, clock, free-space probe, upload index hook and TLS identity. Only
 * then does it start listening. Each accepted socket becomes an FtpControlConnection that is
 * handed the address of that context. Peer addresses are recorded once each: newPeerIp fires for a
 * new one, and with onePeerOnly any address other than the first is turned away.
 */
#include "tools/ftp/FtpServer.h"

#include "base/DiskHousekeeper.h"
#include "base/SqliteDbManager.h"
#include "base/ZDConfig.h"
#include "tools/ftp/FtpControlConnection.h"
#include "tools/ftp/FtpDataConnection.h"
#include "tools/ftp/FtpProtocol.h"

#include <QDebug>
#include <QSslSocket>

FtpServer::FtpServer(QObject *parent, const QString &rootFolder, int port, const QString &user,
                     const QString &password, bool readOnly, bool onePeerOnly)
    : QObject(parent)
    , m_listener(new SslServer(this))
    , m_onePeerOnly(onePeerOnly)
    , m_requestedPort(port)
{
    m_context.rootFolder = rootFolder;
    // Worked out once here; every path check of the connections compares against this value.
    m_context.canonicalRoot = ftp::canonicalRoot(rootFolder);
    m_context.user = user;
    m_context.password = password;
    m_context.readOnly = readOnly;
    m_context.clock = []() { return QDateTime::currentDateTime(); };
    m_context.freeBytes = availableVolumeBytes;
    m_context.indexUpload = [](const QString &path, const QString &createDateTime) {
        SqliteDbManager::instance()->insertFtpFile(path, createDateTime);
    };
    // A missing or broken identity does not stop the server; it only means TLS is refused, as the
    // warning says.
    m_context.identity = FtpIdentity::loadOrCreate(identityFolder());
    if (!m_context.identity.isUsable())
        qWarning().noquote() << "FTP: no TLS (AUTH TLS and PROT P refused):" << m_context.identity.error;

    connect(m_listener, &QTcpServer::newConnection, this, &FtpServer::startNewControlConnection);
    // Checked before the quint16 cast, which would otherwise wrap, for example 65536 to 0.
    if (port < 0 || port > 65535) {
        m_errorString = QStringLiteral("the port is outside 1..65535");
    } else if (!m_listener->listen(QHostAddress::AnyIPv4, quint16(port))) {
        m_errorString = m_listener->errorString();
    }
    if (m_errorString.isEmpty())
        qInfo().noquote() << "FtpServer: listening on port" << m_listener->serverPort() << "for" << rootFolder;
    else
        qWarning().noquote() << "FtpServer: cannot listen on port" << port << ":" << m_errorString;
}

FtpServer::~FtpServer() = default;

bool FtpServer::isListening() const
{
    return m_listener->isListening();
}

quint16 FtpServer::serverPort() const
{
    // Reports 0 while not listening.
    return m_listener->isListening() ? m_listener->serverPort() : 0;
}

QString FtpServer::identityFolder()
{
    const QString root = ZDConfig::instance()->dataRoot();
    // An empty data root gives an empty folder rather than "/ftps".
    return root.isEmpty() ? QString() : root + QStringLiteral("/ftps");
}

void FtpServer::startNewControlConnection()
{
    // Drains every pending socket, since one newConnection signal can stand for several.
    while (QTcpSocket *pending = m_listener->nextPendingConnection()) {
        auto *socket = qobject_cast<QSslSocket *>(pending);
        const QString address = pending->peerAddress().toString();
        qDebug().noquote() << "connection from" << address;
        if (!m_seenPeerAddresses.contains(address)) {
            if (m_onePeerOnly && !m_seenPeerAddresses.isEmpty()) {
                // A refused address is never added to the seen set, so it is refused again on
                // every later attempt.
                pending->deleteLater();
                continue;
            }
            emit newPeerIp(address);
            m_seenPeerAddresses.insert(address);
        }
        // The pointer is not kept. The connection receives the address of m_context, so the
        // context must outlive it.
        new FtpControlConnection(this, socket, &m_context);
    }
}
