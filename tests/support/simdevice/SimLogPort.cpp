#include "SimLogPort.h"

#include "SimFrames.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace zdsim {

namespace {
const QByteArray kQuery = QByteArrayLiteral("\x7E\x01" "0000@LOGQRY;\x03");
}

SimLogPort::SimLogPort(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &SimLogPort::onNewConnection);
}

SimLogPort::~SimLogPort() = default;

bool SimLogPort::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 SimLogPort::port() const
{
    return m_server->serverPort();
}

void SimLogPort::setStoredLog(const QByteArray &log, int chunkSize)
{
    QMutexLocker locker(&m_lock);
    m_storedLog = log;
    m_chunkSize = chunkSize;
}

void SimLogPort::setReplyHeaderOverride(const QByteArray &header)
{
    QMutexLocker locker(&m_lock);
    m_headerOverride = header;
}

int SimLogPort::queryCount() const
{
    QMutexLocker locker(&m_lock);
    return m_queries;
}

int SimLogPort::connectionCount() const
{
    QMutexLocker locker(&m_lock);
    return m_connections;
}

void SimLogPort::pushLog(const QByteArray &bytes)
{
    QMetaObject::invokeMethod(this, [this, bytes] { writeAll(bytes); }, Qt::QueuedConnection);
}

void SimLogPort::dropConnections()
{
    QMetaObject::invokeMethod(this, [this] {
        for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets))
            if (socket)
                socket->abort();
    }, Qt::QueuedConnection);
}

void SimLogPort::writeAll(const QByteArray &bytes)
{
    for (const QPointer<QTcpSocket> &socket : qAsConst(m_sockets)) {
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(bytes);
            socket->flush();
        }
    }
}

void SimLogPort::onNewConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        m_sockets.append(socket);
        {
            QMutexLocker locker(&m_lock);
            ++m_connections;
        }
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_sockets.removeAll(socket);
            {
                QMutexLocker locker(&m_lock);
                --m_connections;
            }
            socket->deleteLater();
        });
    }
}

void SimLogPort::onReadyRead(QTcpSocket *socket)
{
    m_input += socket->readAll();
    for (;;) {
        const int at = m_input.indexOf(kQuery);
        if (at < 0) {
            if (m_input.size() > kQuery.size())
                m_input = m_input.right(kQuery.size());
            return;
        }
        m_input.remove(0, at + kQuery.size());
        QByteArray log, header;
        int chunkSize;
        {
            QMutexLocker locker(&m_lock);
            ++m_queries;
            log = m_storedLog;
            chunkSize = m_chunkSize;
            header = m_headerOverride;
        }
        if (header.isEmpty())
            header = QByteArrayLiteral("\x02\x01" "0000@LOGQRY") + SimFrames::hex8(quint32(log.size()));
        const QByteArray reply = header + log + ";\x03";
        if (chunkSize <= 0) {
            socket->write(reply);
            socket->flush();
            continue;
        }
        for (int i = 0; i < reply.size(); i += chunkSize) {
            socket->write(reply.mid(i, chunkSize));
            socket->flush();
            socket->waitForBytesWritten(100);
            QThread::msleep(5);
        }
    }
}

} // namespace zdsim
