/*
 * Answers the UDP discovery protocol for a list of simulated network devices. readPending takes
 * each "QOMRAX" datagram of version 0x10 whose stated length fits, records it, emits
 * requestReceived and passes it to handle, which parses the ';'-separated key=value items and
 * routes by command to answerSearch (0x30) or answerSetting (0x10, 0x40, 0x50, 0x60). Devices are
 * kept by MAC in m_devices, while m_order keeps the order they were first added, which sets when
 * each answers a search. Every reply goes through sendLater to the requester's address and its
 * "Answer Port" item, on a timer.
 */
#include "SimDiscoveryResponder.h"

#include <QTimer>
#include <QUdpSocket>

#include <sys/socket.h>

namespace zdsim {

namespace {

// Parts without '=' or starting with it are dropped, a value may itself contain '=', and a
// repeated key keeps its last value: "Answer Port=5000;X;=y;" gives the one item Answer Port.
QMap<QString, QString> parseItems(const QByteArray &payload)
{
    QMap<QString, QString> items;
    const QList<QByteArray> parts = payload.split(';');
    for (const QByteArray &part : parts) {
        const int eq = part.indexOf('=');
        if (eq > 0)
            items.insert(QString::fromUtf8(part.left(eq)), QString::fromUtf8(part.mid(eq + 1)));
    }
    return items;
}

// Each pair is written in list order and ended by ';', without escaping: {{"Ret","0"}} gives
// "Ret=0;".
QByteArray joinItems(const QList<QPair<QString, QString>> &items)
{
    QByteArray out;
    for (const auto &item : items)
        out += item.first.toUtf8() + '=' + item.second.toUtf8() + ';';
    return out;
}

// Takes a group request's "Gr ..." items as the device's group; the four ranged settings keep
// the "<L-H>" range the device reports with them.
void storeGroup(zdsim::SimDiscoveryResponder::Device *d, const QMap<QString, QString> &items)
{
    // Only "Gr " keys are stored. Example: the stored "Gr mode" is "2<0-3>" and the request sends
    // "1", so "1<0-3>" is kept; a value that already carries '<' replaces the range.
    static const QStringList ranged{QStringLiteral("Gr mode"), QStringLiteral("Gr sync mode"),
                                    QStringLiteral("Gr sync min"), QStringLiteral("Gr sync max")};
    for (auto it = items.cbegin(); it != items.cend(); ++it) {
        if (!it.key().startsWith(QLatin1String("Gr ")))
            continue;
        QString value = it.value();
        const QString old = d->extra.value(it.key());
        const int range = old.indexOf(QLatin1Char('<'));
        if (ranged.contains(it.key()) && range >= 0 && !value.contains(QLatin1Char('<')))
            value += old.mid(range);
        d->extra.insert(it.key(), value);
    }
}

} // namespace

SimDiscoveryResponder::SimDiscoveryResponder(QObject *parent)
    : QObject(parent)
{
}

SimDiscoveryResponder::~SimDiscoveryResponder() = default;

bool SimDiscoveryResponder::start(quint16 port)
{
    // Stopping first lets a second start replace the socket; ShareAddress with ReuseAddressHint
    // lets the bind share the port with other sockets.
    stop();
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::AnyIPv4, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    // Hundreds of devices answer each request copy: room for the burst we send ourselves too.
    m_socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, 1 << 20);
    connect(m_socket, &QUdpSocket::readyRead, this, &SimDiscoveryResponder::readPending);
    return true;
}

void SimDiscoveryResponder::stop()
{
    delete m_socket;
    m_socket = nullptr;
}

// The four bytes of n, big-endian, in upper-case hex after the fixed 02:5A prefix: n = 258 gives
// "02:5A:00:00:01:02".
QString SimDiscoveryResponder::macFor(int n)
{
    return QStringLiteral("02:5A:%1:%2:%3:%4")
        .arg((n >> 24) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((n >> 16) & 0xff, 2, 16, QLatin1Char('0'))
        .arg((n >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg(n & 0xff, 2, 16, QLatin1Char('0'))
        .toUpper();
}

void SimDiscoveryResponder::addDevice(const Device &device)
{
    // Re-adding a known MAC replaces its data but keeps its first place in m_order, and so its
    // place in the search reply spread.
    if (!m_devices.contains(device.mac))
        m_order.append(device.mac);
    m_devices.insert(device.mac, device);
}

// Device n gets MAC macFor(n), serial padded to six digits and an address from n's two low bytes:
// n = 258 gives "SN000258" and 198.18.1.2.
void SimDiscoveryResponder::addPlainDevices(int count, int first)
{
    for (int n = first; n < first + count; ++n) {
        Device d;
        d.mac = macFor(n);
        d.serial = QStringLiteral("SN%1").arg(n, 6, 10, QLatin1Char('0'));
        // Claimed addresses come from the benchmarking range, which is never routed.
        d.ip = QStringLiteral("198.18.%1.%2").arg((n >> 8) & 0xff).arg(n & 0xff);
        d.alias = QStringLiteral("Gerät-%1").arg(n);
        addDevice(d);
    }
}

// The pointer refers into m_devices, so changes made through it are what later replies use.
SimDiscoveryResponder::Device *SimDiscoveryResponder::findDevice(const QString &mac)
{
    auto it = m_devices.find(mac);
    return it == m_devices.end() ? nullptr : &it.value();
}

void SimDiscoveryResponder::setSilent(const QString &mac, bool silent)
{
    if (Device *d = findDevice(mac))
        d->silent = silent;
}

// SO_RCVBUFFORCE passes the system limit only with the privilege for it; when refused, SO_RCVBUF
// is tried, which the kernel caps. False also when no socket is open.
bool SimDiscoveryResponder::setReceiveBufferSize(int bytes)
{
    if (!m_socket)
        return false;
    const int fd = int(m_socket->socketDescriptor());
    // Past the system's limit only with the right to (the test namespace runs as root).
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0
           || ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

void SimDiscoveryResponder::setAllSilent(bool silent)
{
    for (Device &d : m_devices)
        d.silent = silent;
}

// Counts every recorded request, including ones handle later drops for a bad answer port; stop
// does not clear them.
int SimDiscoveryResponder::requestCount(quint8 command) const
{
    int n = 0;
    for (const Request &r : m_requests)
        n += r.command == command ? 1 : 0;
    return n;
}

// A 12-byte header then the payload: the magic, version, command and the payload length in four
// big-endian bytes; a 5-byte payload gives length bytes 00 00 00 05.
QByteArray SimDiscoveryResponder::frame(quint8 command, const QByteArray &payload, quint8 version)
{
    QByteArray out("QOMRAX");
    out += char(version);
    out += char(command);
    const quint32 n = quint32(payload.size());
    out += char((n >> 24) & 0xff);
    out += char((n >> 16) & 0xff);
    out += char((n >> 8) & 0xff);
    out += char(n & 0xff);
    out += payload;
    return out;
}

void SimDiscoveryResponder::readPending()
{
    while (m_socket && m_socket->hasPendingDatagrams()) {
        // A negative pending size is clamped to 0, giving an empty datagram that the length check
        // below discards.
        QByteArray datagram(int(qMax<qint64>(m_socket->pendingDatagramSize(), 0)), Qt::Uninitialized);
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 n = m_socket->readDatagram(datagram.data(), datagram.size(), &from, &fromPort);
        // Only version 0x10 requests are taken; shorter datagrams, other magic text and other
        // versions are dropped unrecorded.
        if (n < 12 || !datagram.startsWith("QOMRAX") || quint8(datagram[6]) != 0x10)
            continue;
        const quint32 length = (quint32(quint8(datagram[8])) << 24) | (quint32(quint8(datagram[9])) << 16)
                               | (quint32(quint8(datagram[10])) << 8) | quint32(quint8(datagram[11]));
        // Compared in 64 bits so a huge stated length cannot wrap; bytes past the stated length
        // are ignored.
        if (quint64(length) + 12 > quint64(n))
            continue;
        Request request;
        request.command = quint8(datagram[7]);
        request.payload = datagram.mid(12, int(length));
        // Replies go to the sender's address; IPv4-mapped forms are reduced to plain IPv4.
        bool isV4 = false;
        const quint32 v4 = from.toIPv4Address(&isV4);
        request.from = isV4 ? QHostAddress(v4) : from;
        m_requests.append(request);
        emit requestReceived(request.command, request.payload);
        handle(request);
    }
}

void SimDiscoveryResponder::handle(const Request &request)
{
    const QMap<QString, QString> items = parseItems(request.payload);
    bool ok = false;
    // Without a usable answer port (missing, not a number, or outside 1 to 65535) nothing is
    // answered, though the request stays recorded.
    const int answerPort = items.value(QStringLiteral("Answer Port")).toInt(&ok);
    if (!ok || answerPort <= 0 || answerPort > 65535)
        return;
    switch (request.command) {
    case 0x30:
        answerSearch(request.from, quint16(answerPort));
        break;
    case 0x10:
    case 0x40:
    case 0x50:
    case 0x60:
        answerSetting(request.command, items, request.from, quint16(answerPort));
        break;
    default:
        break;
    }
}

void SimDiscoveryResponder::answerSearch(const QHostAddress &to, quint16 port)
{
    const int count = m_order.size();
    for (int i = 0; i < count; ++i) {
        const Device &d = m_devices[m_order.at(i)];
        if (d.silent)
            continue;
        // Replies are spread evenly over m_spreadMs by position in m_order, silent devices keeping
        // their slots: five devices over 1000 ms answer at 0, 250, 500, 750 and 1000 ms; a single
        // device answers at once. All frames of one device share its delay.
        const int delay = count > 1 ? (m_spreadMs * i) / (count - 1) : 0;
        const QList<QByteArray> replies = informationReplies(d);
        for (const QByteArray &reply : replies)
            sendLater(delay, reply, to, port);
    }
}

void SimDiscoveryResponder::answerSetting(quint8 command, const QMap<QString, QString> &items, const QHostAddress &to,
                                          quint16 port)
{
    Device *d = findDevice(items.value(QStringLiteral("MAC Address")));
    // A request must name a known MAC with the matching serial; silent devices do not answer
    // setting requests either.
    if (!d || d->serial != items.value(QStringLiteral("Serial Number")) || d->silent)
        return;
    // resultAsRet picks the result key for address and alias replies; group replies always use
    // "Ret", and their reply MAC can be answerMac rather than the one looked up.
    const QString resultKey = d->resultAsRet ? QStringLiteral("Ret") : QStringLiteral("Setting Result");
    QList<QPair<QString, QString>> reply{{QStringLiteral("Serial Number"), d->serial},
                                         {QStringLiteral("MAC Address"),
                                          d->answerMac.isEmpty() ? d->mac : d->answerMac}};
    quint8 replyCommand = 0;
    switch (command) {
    case 0x50:
        // A blink request is only counted; it gets no reply.
        ++d->blinkCount;
        return;
    case 0x10:
        // The new address is taken only when settingResult is 0, but the reply reports
        // settingResult either way.
        if (d->settingResult == 0)
            d->ip = items.value(QStringLiteral("Device IP Address"));
        reply.append({resultKey, QString::number(d->settingResult)});
        replyCommand = 0x11;
        break;
    case 0x60:
        if (d->settingResult == 0)
            d->alias = items.value(QStringLiteral("P Alias"));
        reply.append({resultKey, QString::number(d->settingResult)});
        replyCommand = 0x61;
        break;
    case 0x40:
        // Each pending ignore swallows one group request whole: nothing stored, no reply. Groups
        // are stored only when groupResult is 1.
        if (d->ignoreGroupRequests > 0) {
            --d->ignoreGroupRequests;
            return;
        }
        if (d->groupResult == 1)
            storeGroup(d, items);
        reply.append({QStringLiteral("Ret"), QString::number(d->groupResult)});
        replyCommand = 0x41;
        break;
    default:
        return;
    }
    sendLater(0, frame(replyCommand, joinItems(reply)), to, port);
}

QList<QByteArray> SimDiscoveryResponder::informationReplies(const Device &d) const
{
    QList<QPair<QString, QString>> items;
    auto add = [&items](const QString &k, const QString &v) { items.append({k, v}); };
    QList<QByteArray> out;
    // Plain devices give one 0x31 frame; a group member also gives a 0x3A frame, its "Gr " extras
    // moving there with "Gr En" first (default "1"); a cordless base gives one 0x32 frame with all
    // extras. Extras follow the fixed items in key order.
    switch (d.kind) {
    case Kind::Plain:
    case Kind::GroupMember:
        add(QStringLiteral("Product Name"), QStringLiteral("SimScan 500"));
        add(QStringLiteral("Serial Number"), d.serial);
        add(QStringLiteral("MAC Address"), d.mac);
        add(QStringLiteral("Ip Address"), d.ip);
        add(QStringLiteral("SubNetmask"), QStringLiteral("255.255.255.0"));
        add(QStringLiteral("Gateway Address"), QStringLiteral("203.0.113.1"));
        add(QStringLiteral("Use DHCP"), QStringLiteral("0"));
        add(QStringLiteral("Tcp Port Number"), QStringLiteral("36520"));
        add(QStringLiteral("Log Port"), QStringLiteral("36525"));
        add(QStringLiteral("Firmware Version"), QStringLiteral("V1.2.3"));
        add(QStringLiteral("P Alias"), d.alias);
        add(QStringLiteral("Supp Blink Notify"), QStringLiteral("1"));
        if (d.kind == Kind::GroupMember)
            add(QStringLiteral("Supp Gr"), QStringLiteral("1"));
        for (auto it = d.extra.cbegin(); it != d.extra.cend(); ++it) {
            if (d.kind != Kind::GroupMember || !it.key().startsWith(QLatin1String("Gr ")))
                add(it.key(), it.value());
        }
        out.append(frame(0x31, joinItems(items)));
        if (d.kind == Kind::GroupMember) {
            QList<QPair<QString, QString>> group{{QStringLiteral("Serial Number"), d.serial},
                                                 {QStringLiteral("MAC Address"), d.mac},
                                                 {QStringLiteral("Gr En"), d.extra.value(QStringLiteral("Gr En"), QStringLiteral("1"))}};
            for (auto it = d.extra.cbegin(); it != d.extra.cend(); ++it) {
                if (it.key().startsWith(QLatin1String("Gr ")) && it.key() != QLatin1String("Gr En"))
                    group.append({it.key(), it.value()});
            }
            out.append(frame(0x3A, joinItems(group)));
        }
        break;
    case Kind::CordlessBase:
        add(QStringLiteral("Base Product Name"), QStringLiteral("SimBase 10"));
        add(QStringLiteral("Base Serial Number"), d.serial);
        add(QStringLiteral("Base MAC Address"), d.mac);
        add(QStringLiteral("Base Ip Address"), d.ip);
        add(QStringLiteral("Base SubNetmask"), QStringLiteral("255.255.255.0"));
        add(QStringLiteral("Base Use DHCP"), QStringLiteral("1"));
        add(QStringLiteral("Base Firmware Version"), QStringLiteral("B2.0"));
        add(QStringLiteral("Base Som"), QStringLiteral("1"));
        add(QStringLiteral("Gun Product Name"), QStringLiteral("SimGun 7"));
        add(QStringLiteral("Gun Serial Number"), d.gunSerial);
        add(QStringLiteral("Gun Firmware Version"), QStringLiteral("G3.1"));
        add(QStringLiteral("Gun Tcp Port Number"), QStringLiteral("36530"));
        add(QStringLiteral("P Alias"), d.alias);
        for (auto it = d.extra.cbegin(); it != d.extra.cend(); ++it)
            add(it.key(), it.value());
        out.append(frame(0x32, joinItems(items)));
        break;
    }
    return out;
}

void SimDiscoveryResponder::sendLater(int delayMs, const QByteArray &datagram, const QHostAddress &to, quint16 port)
{
    // The datagram is captured by value; the timer is tied to this object so no send fires after
    // it is destroyed, and a send after stop is skipped. A delay of 0 still sends only once the
    // event loop runs.
    QTimer::singleShot(delayMs, this, [this, datagram, to, port] {
        if (m_socket)
            m_socket->writeDatagram(datagram, to, port);
    });
}

} // namespace zdsim
