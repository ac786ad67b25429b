/*
 * Wraps QTcpSocket to make direct connections that get TCP keep-alive probes once up. When built
 * with reconnection enabled, each unintended disconnect starts a 5 s timer, and onReconnect
 * retries connectTcp without waiting until onConnected stops the timer. closeOnPurpose sets a flag
 * that onDisconnected, onReconnect and the delayed retry all check, so a deliberate close does not
 * reconnect until the next connectTcp clears the flag. onReadyRead reads no more than the reader's
 * budget and leaves the rest with the socket.
 */
#include "ZDTcpSocket.h"
#include "ZDKitLogging.h"

#include <QDebug>
#include <QNetworkProxy>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace zdkit {

namespace {
constexpr int kReconnectIntervalMs = 5000;
constexpr int kKeepAliveIdleS = 5;
constexpr int kKeepAliveIntervalS = 3;
constexpr int kKeepAliveProbes = 10;
}

ZDTcpSocket::ZDTcpSocket(QObject *parent, bool isReconnectEnable)
    : QTcpSocket(parent), m_isReconnectEnable(isReconnectEnable)
{
    setProxy(QNetworkProxy::NoProxy);
    connect(this, &QTcpSocket::connected, this, &ZDTcpSocket::onConnected);
    // The handle is kept so the destructor can cut this connection before abort(), so
    // onDisconnected does not run while the object is being destroyed.
    m_disconnectConnection = connect(this, &QTcpSocket::disconnected, this, &ZDTcpSocket::onDisconnected);
    connect(this, &QAbstractSocket::errorOccurred, this, &ZDTcpSocket::onErrorOccurred);
    connect(this, &QIODevice::readyRead, this, &ZDTcpSocket::onReadyRead);
    if (m_isReconnectEnable) {
        // The timer has no parent, so the destructor has to delete it itself, through deleteLater.
        m_reconnectTimer = new QTimer;
        m_reconnectTimer->setInterval(kReconnectIntervalMs);
        connect(m_reconnectTimer, &QTimer::timeout, this, &ZDTcpSocket::onReconnect);
    }
}

ZDTcpSocket::~ZDTcpSocket()
{
    // Closing here must not start the reconnect timer.
    m_isReconnectEnable = false;
    disconnect(m_disconnectConnection);
    abort();
    if (m_reconnectTimer) {
        m_reconnectTimer->stop();
        m_reconnectTimer->deleteLater();
    }
    if (m_heartbeatTimer)
        m_heartbeatTimer->deleteLater();
}

bool ZDTcpSocket::applyKeepAlive(qintptr descriptor)
{
    if (descriptor < 0)
        return false;
    const int fd = static_cast<int>(descriptor);
    const int on = 1;
    // If SO_KEEPALIVE fails, the tuning calls are skipped; otherwise all three are tried and any
    // failure gives false. A silent peer is noticed after about 5 + 3 × 10 = 35 s.
    if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0)
        return false;
    bool ok = true;
    ok &= setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &kKeepAliveIdleS, sizeof kKeepAliveIdleS) == 0;
    ok &= setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &kKeepAliveIntervalS, sizeof kKeepAliveIntervalS) == 0;
    ok &= setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &kKeepAliveProbes, sizeof kKeepAliveProbes) == 0;
    return ok;
}

bool ZDTcpSocket::connectTcp(const QString &host, quint16 port, int msecs)
{
    if (host.isEmpty() || port == 0)
        return false;
    // An already connected socket returns false and keeps its old host and port.
    if (state() == QAbstractSocket::ConnectedState)
        return false;
    m_host = host;
    m_port = port;
    // Clearing the flag here lets reconnection work again after an earlier closeOnPurpose.
    m_closedOnPurpose = false;
    connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    // For 0 or -2 (onReconnect's value) there is no wait: the call usually returns false while
    // still connecting, and onConnected finishes the setup later.
    if (msecs == -1 || msecs > 0)
        waitForConnected(msecs);
    if (state() == QAbstractSocket::ConnectedState) {
        applyKeepAlive(socketDescriptor());
        return true;
    }
    return false;
}

void ZDTcpSocket::closeOnPurpose()
{
    // Set before disconnectFromHost, which can emit disconnected at once; onDisconnected must
    // already see the flag then.
    m_closedOnPurpose = true;
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    if (state() != QAbstractSocket::UnconnectedState)
        disconnectFromHost();
    // A link that does not close at once (unsent data) is cut, so the close is bounded.
    if (state() != QAbstractSocket::UnconnectedState)
        abort();
}

bool ZDTcpSocket::reconnectPending() const
{
    return m_reconnectTimer && m_reconnectTimer->isActive();
}

void ZDTcpSocket::onConnected()
{
    qCDebug(lcConnection) << "ZDTcpSocket::onConnected..." << m_host << m_port;
    if (m_reconnectTimer)
        m_reconnectTimer->stop();
    // A link that came up without waiting (reconnection) gets its keep-alive probes here.
    applyKeepAlive(socketDescriptor());
    emit connectChanged(true);
    if (m_heartbeatTimer)
        m_heartbeatTimer->start();
}

void ZDTcpSocket::onDisconnected()
{
    emit connectChanged(false);
    if (m_heartbeatTimer)
        m_heartbeatTimer->stop();
    // Only a link lost while reconnection is enabled starts the timer. It keeps firing every 5 s
    // until onConnected stops it.
    if (m_isReconnectEnable && !m_closedOnPurpose && m_reconnectTimer)
        m_reconnectTimer->start();
}

void ZDTcpSocket::onHeartTimeOut()
{
    (void)state();
}

void ZDTcpSocket::onErrorOccurred(QAbstractSocket::SocketError socketError)
{
    qCDebug(lcConnection) << "ZDTcpSocket::onErrorOccurred:" << socketError << m_host << m_port;
}

void ZDTcpSocket::onReconnect()
{
    if (m_closedOnPurpose)
        return;
    if (!isValid() && state() != QAbstractSocket::UnconnectedState)
        return;
    qCDebug(lcConnection) << "this->state()=" << state();
    // A socket stuck in another state is aborted and retried after 1 s. The lambda checks the flag
    // again because closeOnPurpose may be called in between.
    if (state() != QAbstractSocket::UnconnectedState) {
        abort();
        QTimer::singleShot(1000, this, [this] {
            if (!m_closedOnPurpose)
                connectTcp(m_host, m_port, -2);
        });
    } else {
        qCDebug(lcConnection) << "ZDTcpSocket::onReconnect()..." << m_host << m_port;
        connectTcp(m_host, m_port, -2);
    }
}

void ZDTcpSocket::setReadBudget(std::function<qint64()> budget)
{
    m_readBudget = std::move(budget);
}

void ZDTcpSocket::onReadyRead()
{
    qint64 wanted = bytesAvailable();
    // Example: 4096 bytes available and a budget of 1000 reads 1000, and 3096 stay in the socket's
    // buffer.
    if (m_readBudget)
        wanted = qMin(wanted, m_readBudget());
    if (wanted <= 0)
        return; // the reader's buffer is full: leave the bytes with the socket (flow control)
    const QByteArray data = read(wanted);
    if (!data.isEmpty())
        emit binaryMessageReceived(data);
}

} // namespace zdkit
