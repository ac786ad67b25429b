/*
 * Keeps one UDP socket per local non-loopback IPv4 address that has a broadcast address, and
 * writes every search or command datagram from each socket to the broadcast address on the device
 * port. The search datagram is built once per answer port and then resent as it is, while commands
 * are framed on each call. bindInterfaces replaces the whole socket set, so sends go through the
 * addresses present at its last call.
 */
#include "discovery/ZDBroadcastSender.h"
#include "ZDKitLogging.h"

#include "discovery/ZDBroadcastDatagram.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QUdpSocket>

namespace zdkit {

ZDBroadcastSender::ZDBroadcastSender(QObject *parent)
    : QObject(parent)
{
}

ZDBroadcastSender::~ZDBroadcastSender()
{
    closeSockets();
}

void ZDBroadcastSender::bindInterfaces()
{
    closeSockets();
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const QList<QNetworkAddressEntry> entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            // Addresses without a broadcast address, as well as the loopback and IPv6 addresses,
            // are skipped.
            if (entry.broadcast().isNull() || ip == QHostAddress(QHostAddress::LocalHost)
                || ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            auto *socket = new QUdpSocket;
            // Port 0 lets the system choose; each socket sends from one of the host's addresses.
            if (socket->bind(ip, 0)) {
                qCDebug(lcDiscovery) << "ZDBroadcastSender::bindInterfaces...bind ok" << ip.toString() << socket->localPort();
                m_sockets.append(socket);
            } else {
                delete socket;
            }
        }
    }
}

void ZDBroadcastSender::prepareSearchDatagram(int answerPort)
{
    m_searchDatagram = ZDBroadcastDatagram::makeSearch(answerPort);
}

bool ZDBroadcastSender::sendSearch()
{
    return sendToAll(m_searchDatagram.constData(), m_searchDatagram.size());
}

bool ZDBroadcastSender::sendCommand(int version, int command, const char *payload, int length)
{
    // These are the same bounds as makeRequest, checked first so that a bad length is logged. A
    // zero length with a null payload is allowed and sends the header alone.
    if (length < 0 || length > ZDBroadcastDatagram::kMaxRequestPayload || (length > 0 && !payload)) {
        qCWarning(lcDiscovery) << "ZDBroadcastSender::sendCommand...payload refused, length" << length;
        return false;
    }
    const QByteArray datagram = ZDBroadcastDatagram::makeRequest(
        quint8(command), QByteArray::fromRawData(payload, length), quint8(version));
    return sendToAll(datagram.constData(), datagram.size());
}

bool ZDBroadcastSender::sendToAll(const char *datagram, int length)
{
    // With no bound socket nothing is sent, as happens before bindInterfaces or when no address
    // qualifies.
    if (m_sockets.isEmpty())
        return false;
    bool allSent = true;
    for (QUdpSocket *socket : qAsConst(m_sockets)) {
        const qint64 written = socket->writeDatagram(datagram, length, QHostAddress::Broadcast,
                                                     ZDBroadcastDatagram::kDevicePort);
        // A short write or an error on any socket makes the result false, but every socket is
        // still tried.
        if (written != length)
            allSent = false;
    }
    return allSent;
}

void ZDBroadcastSender::closeSockets()
{
    for (QUdpSocket *socket : qAsConst(m_sockets)) {
        // Nothing of ours is connected to these sockets, so they can go at once.
        socket->close();
        delete socket;
    }
    m_sockets.clear();
}

} // namespace zdkit
