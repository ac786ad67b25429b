/*
 * Owns one QTcpServer on loopback and at most one client. newConnection replaces the client, and
 * send writes each line to it as UTF-8. The QPointer turns null when a disconnected socket is
 * deleted, and send then writes nothing.
 */
#include "base/ZDSendLog.h"

#include <QHostAddress>
#include <QMutex>
#include <QTcpServer>
#include <QTcpSocket>

ZDSendLog *ZDSendLog::instance()
{
    static QMutex mutex;
    static ZDSendLog *sender = nullptr;
    QMutexLocker lock(&mutex);
    if (!sender)
        sender = new ZDSendLog;
    return sender;
}

ZDSendLog::ZDSendLog()
    : m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &ZDSendLog::newConnection);
}

bool ZDSendLog::isListening() const
{
    return m_server->isListening();
}

quint16 ZDSendLog::serverPort() const
{
    return m_server->serverPort();
}

void ZDSendLog::setListenPort(int listenPort)
{
    m_listenPort = listenPort;
}

// The trace carries everything the program does: it is offered to this machine only.
void ZDSendLog::start()
{
    // Closing first lets a repeated start() bind again after setListenPort has changed the port.
    if (m_server->isListening())
        m_server->close();
    m_server->listen(QHostAddress::LocalHost, quint16(m_listenPort));
}

void ZDSendLog::stop()
{
    if (m_client) {
        m_client->close();
        m_client->deleteLater();
        m_client = nullptr;
    }
    m_server->close();
}

void ZDSendLog::send(const QString &content)
{
    if (m_client && m_client->isOpen())
        m_client->write(content.toUtf8());
}

void ZDSendLog::newConnection()
{
    // Drains every pending connection; only the last one accepted stays as the client.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_client) {
            m_client->close();
            m_client->deleteLater();
        }
        m_client = socket;
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}
