#pragma once
// Puts discovery datagrams on the wire: one UDP socket per IPv4 address of the machine, each
// datagram broadcast through every one of them so that devices on every attached subnet hear it.
// Replies never arrive here; the discovery engine has its own receive socket.

#include <QByteArray>
#include <QList>
#include <QObject>

class QUdpSocket;

namespace zdkit {

class ZDBroadcastSender : public QObject
{
    Q_OBJECT
public:
    explicit ZDBroadcastSender(QObject *parent = nullptr);
    ~ZDBroadcastSender() override;

    // Replaces the sockets: one per non-loopback IPv4 address that has a broadcast address.
    void bindInterfaces();
    // Builds the search datagram that names `answerPort` and keeps it for sendSearch.
    void prepareSearchDatagram(int answerPort);
    bool sendSearch();
    // Frames `payload` as one request; refuses (false, nothing sent) a payload over 2036 bytes.
    bool sendCommand(int version, int command, const char *payload, int length);
    // True only when at least one socket exists and every socket took the whole datagram;
    // a failing socket does not stop the others.
    bool sendToAll(const char *datagram, int length);
    void closeSockets();

    int socketCount() const { return m_sockets.size(); }

private:
    QByteArray m_searchDatagram;
    QList<QUdpSocket *> m_sockets;
};

} // namespace zdkit
