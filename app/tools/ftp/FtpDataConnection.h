#pragma once
// The data side of one FTP control connection: the TLS-capable listener (also the server's
// control listener), and DataConnection, which prepares one data channel at a time (PASV or
// PORT, plain or TLS) and hands it to the transfer command that was attached to it.
// GUI thread only.

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTimer>

class FtpCommand;
class QSslSocket;
struct FtpServerContext;

// Hands out every accepted connection as a QSslSocket (plain until TLS is started on it).
class SslServer : public QTcpServer
{
    Q_OBJECT
public:
    using QTcpServer::QTcpServer;

protected:
    void incomingConnection(qintptr descriptor) override;
};

class DataConnection : public QObject
{
    Q_OBJECT
public:
    DataConnection(const FtpServerContext *context, const QHostAddress &controlPeer, QObject *parent);

    // Opens a new passive listener (any local address, a free port) and drops whatever the
    // previous channel held: a started command ends with its closing reply. 0 when no port.
    quint16 listenPassive(bool tls);
    // Stores the target of the next active connection; a running command goes on.
    void scheduleActiveConnect(const QString &host, quint16 port, bool tls);
    // False when no channel is prepared (the caller replies 425). Otherwise the command's
    // checks run now: on failure it has replied and the channel is dropped; on success 150
    // goes out at once and the transfer starts when the socket is connected (and encrypted).
    bool attachCommand(FtpCommand *command);
    // The attached command once its socket is ready, else null.
    FtpCommand *runningCommand() const;

private slots:
    void newConnection();
    void connected();
    void encrypted();
    void channelFailed();

private:
    void makeReady(QSslSocket *socket);
    void startCommandIfReady();
    void dropChannel();
    void discardCommand();

    const FtpServerContext *m_context;
    const QHostAddress m_controlPeer;
    SslServer *m_listener;
    QPointer<QSslSocket> m_socket;
    QPointer<FtpCommand> m_command;
    QTimer m_connectTimer;
    bool m_socketReady = false;
    bool m_acceptingCommand = false;
    bool m_useTls = false;
    bool m_activeMode = false;
    QString m_activeHost;
    quint16 m_activePort = 0;
};
