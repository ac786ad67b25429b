#pragma once
// The simulated device's log port: a second loopback TCP port that answers the stored-log query
// (7E 01 "0000@LOGQRY;" 03) with 02 01 "0000" '@' "LOGQRY", the data length as eight hexadecimal
// digits, the stored log and ';' 03, and streams live log lines on demand. It answers the stream
// switch (7E 01 "0000#LOGACT1;" 03 on, "#LOGACT0" off) with an ACK reply and writes what the test
// queued for the stream only while switched on. Lives in the thread that creates it;
// configuration and pushes are safe from any thread.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace zdsim {

class SimLogPort : public QObject
{
    Q_OBJECT
public:
    explicit SimLogPort(QObject *parent = nullptr);
    ~SimLogPort() override;

    bool listen(quint16 port = 0);
    quint16 port() const;
    // Stops taking connections (the port refuses) and drops the ones it has; listen(port())
    // takes connections on the same port again. Any thread; returns once done.
    void stopListening();
    bool listenAgain();

    // How the stream switch is answered.
    enum SwitchReply {
        Switch_Ack,          // the ACK reply alone
        Switch_AckWithFirst, // the ACK reply and the first queued stream piece in one write
        Switch_Never         // no reply (the stream is still switched)
    };
    void setSwitchReply(SwitchReply mode);
    // The frame of the live log: "QOMRAX" 10 35, the payload length (32 bits, big-endian), the payload.
    static QByteArray logFrame(const QByteArray &payload);
    // Queues bytes for the stream: each call is one write, written in order while switched on,
    // `gapMs` apart (0: all queued pieces in one turn).
    void queueStream(const QByteArray &piece);
    void setStreamGap(int gapMs);
    // While switched on, writes one generated frame every `intervalMs` (0: off).
    void setAutoStream(int intervalMs);
    // "LOGACT1"/"LOGACT0" in the order the device took them.
    QStringList switchCommands() const;
    bool streaming() const;
    int queuedPieces() const;

    // The stored log that the query returns, written in chunks of `chunkSize` bytes (0: whole).
    // `pauseMs` between chunks (the device reading its flash).
    void setStoredLog(const QByteArray &log, int chunkSize = 0, int pauseMs = 5);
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
    void takeSwitch(QTcpSocket *socket, bool on, const QByteArray &payload);
    void writeQueued(bool fromChain = false);
    void autoTick();

    QTcpServer *m_server = nullptr;
    QList<QPointer<QTcpSocket>> m_sockets;
    QByteArray m_input;

    mutable QMutex m_lock; // guards the fields below
    QByteArray m_storedLog;
    int m_chunkSize = 0;
    int m_pauseMs = 5;
    QByteArray m_headerOverride;
    int m_queries = 0;
    int m_connections = 0;
    SwitchReply m_switchReply = Switch_Ack;
    QList<QByteArray> m_stream;
    int m_gapMs = 1;
    int m_autoMs = 0;
    QStringList m_switches;
    bool m_on = false;
    quint16 m_port = 0;
    int m_autoCount = 0;
    QTimer *m_autoTimer = nullptr;
    bool m_chainRunning = false; // owner thread only
};

} // namespace zdsim
