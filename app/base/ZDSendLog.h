#pragma once
// Mirrors log lines to one TCP client on loopback, for watching the trace of a running program.
// Only the newest client receives lines; earlier ones are closed.

#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

class ZDSendLog : public QObject
{
    Q_OBJECT
public:
    static ZDSendLog *instance();

    int listenPort() const { return m_listenPort; }
    bool isListening() const;
    // The port actually bound (differs from listenPort() when that was 0).
    quint16 serverPort() const;

public slots:
    void setListenPort(int listenPort);
    void start();
    void stop();
    void send(const QString &content);

private slots:
    void newConnection();

private:
    ZDSendLog();

    int m_listenPort = 6000;
    QPointer<QTcpSocket> m_client;
    QTcpServer *m_server = nullptr;
};
