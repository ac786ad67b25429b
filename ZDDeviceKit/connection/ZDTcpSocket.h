#pragma once
// The TCP socket of one network connection: connects with keep-alive probes on, and, when made
// with reconnection enabled, reconnects every 5 s after a lost link (never after a close on purpose).

#include "ZDDeviceKitGlobal.h"

#include <QMetaObject>
#include <QTcpSocket>

#include <functional>

class QTimer;

namespace zdkit {

class ZDTcpSocket : public QTcpSocket
{
    Q_OBJECT
public:
    ZDTcpSocket(QObject *parent, bool isReconnectEnable);
    ~ZDTcpSocket() override;

    // Connects and, for msecs -1 or > 0, waits that long; true when connected now.
    bool connectTcp(const QString &host, quint16 port, int msecs);
    // Disconnects on purpose: no reconnection follows until the next connectTcp.
    void closeOnPurpose();

    bool reconnectEnabled() const { return m_isReconnectEnable; }
    bool reconnectPending() const;

    // TCP keep-alive: probes after 5 s idle, every 3 s, 10 probes. False when a call failed.
    static bool applyKeepAlive(qintptr descriptor);

    // How many bytes the reader can take now; readyRead reads no more than that.
    void setReadBudget(std::function<qint64()> budget);

signals:
    void connectChanged(bool connected);
    void binaryMessageReceived(const QByteArray &data);

public slots:
    void onConnected();
    void onDisconnected();
    void onHeartTimeOut();
    void onErrorOccurred(QAbstractSocket::SocketError socketError);
    void onReconnect();
    void onReadyRead();

private:
    QString m_host;
    quint16 m_port = 0;
    bool m_isReconnectEnable = false;
    bool m_closedOnPurpose = false;
    QTimer *m_reconnectTimer = nullptr;
    QTimer *m_heartbeatTimer = nullptr;
    QMetaObject::Connection m_disconnectConnection;
    std::function<qint64()> m_readBudget;
};

} // namespace zdkit
