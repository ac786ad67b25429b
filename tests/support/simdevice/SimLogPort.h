#pragma once
// The simulated device's log port: a second loopback TCP port that answers the stored-log query
// (7E 01 "0000@LOGQRY;" 03) with 02 01 "0000" '@' "LOGQRY", the data length as eight hexadecimal
// digits, the stored log and ';' 03, and streams live log lines on demand. Lives in the thread
// that creates it; configuration and pushes are safe from any thread.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

class QTcpServer;
class QTcpSocket;

namespace zdsim {

class SimLogPort : public QObject
{
    Q_OBJECT
public:
    explicit SimLogPort(QObject *parent = nullptr);
    ~SimLogPort() override;

    bool listen(quint16 port = 0);
    quint16 port() const;

    // The stored log that the query returns, written in chunks of `chunkSize` bytes (0: whole).
    void setStoredLog(const QByteArray &log, int chunkSize = 0);
    // Replaces the reply header with these bytes (to simulate a broken reply).
    void setReplyHeaderOverride(const QByteArray &header);
    // Sends live log bytes to every connection.
    void pushLog(const QByteArray &bytes);
    // Drops every connection.
    void dropConnections();

    int queryCount() const;
    int connectionCount() const;

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void writeAll(const QByteArray &bytes);

    QTcpServer *m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_sockets;
    QByteArray m_input;

    mutable QMutex m_lock; // guards the fields below
    QByteArray m_storedLog;
    int m_chunkSize = 0;
    QByteArray m_headerOverride;
    int m_queries = 0;
    int m_connections = 0;
};

} // namespace zdsim
