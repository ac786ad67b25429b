#pragma once
// The UDP side of the simulated device: many network devices in one process, each with its own
// MAC address, serial number, address text and alias. Listens for discovery requests on the
// devices' port and answers every copy of a search with each device's information (spread over
// a few milliseconds, as a real subnet does); answers network-settings, alias and group
// requests addressed to one device. Frames and parses datagrams with its own code.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class QUdpSocket;

namespace zdsim {

class SimDiscoveryResponder : public QObject
{
    Q_OBJECT
public:
    enum class Kind {
        Plain,          // one information reply (0x31)
        CordlessBase,   // a base station with its handheld (0x32, "Base Som" = 1)
        GroupMember,    // 0x31 with "Supp Gr" = 1 and no group state, then 0x3A with it
    };

    struct Device
    {
        Kind kind = Kind::Plain;
        QString mac;
        QString serial;
        QString ip;
        QString alias;
        QString gunSerial;              // CordlessBase only
        QMap<QString, QString> extra;   // further items of the information reply
        bool silent = false;            // hears requests, answers none
        int settingResult = 0;          // result reported for settings and alias requests
        bool resultAsRet = false;       // report it as "Ret" instead of "Setting Result"
        QString answerMac;              // when set, settings and alias answers carry this MAC
        int blinkCount = 0;
        int groupResult = 1;            // "Ret" of group answers; only 1 stores the group
        int ignoreGroupRequests = 0;    // the next this many group requests are lost
    };

    struct Request
    {
        quint8 command = 0;
        QByteArray payload;
        QHostAddress from;
    };

    explicit SimDiscoveryResponder(QObject *parent = nullptr);
    ~SimDiscoveryResponder() override;

    // Listens on 0.0.0.0:`port` (shared, so a second listener can hear too).
    bool start(quint16 port = 36510);
    void stop();

    // Adds a device; its MAC address is its key.
    void addDevice(const Device &device);
    // Adds `count` plain devices with distinct MAC, serial, address and alias, numbered from `first`.
    void addPlainDevices(int count, int first = 0);
    Device device(const QString &mac) const { return m_devices.value(mac); }
    Device *findDevice(const QString &mac);
    void setSilent(const QString &mac, bool silent);
    void setAllSilent(bool silent);
    int deviceCount() const { return m_devices.size(); }

    // Many devices share this one socket, where each real device has its own receive buffer:
    // a burst of requests for many devices needs a larger buffer (bytes; call after start).
    bool setReceiveBufferSize(int bytes);

    // Replies to one search copy are spread evenly over this many milliseconds (default 5).
    void setReplySpreadMs(int ms) { m_spreadMs = ms; }

    QList<Request> requests() const { return m_requests; }
    int requestCount(quint8 command) const;
    void clearRequests() { m_requests.clear(); }

    static QString macFor(int n);

    // Frames a datagram the way a device does.
    static QByteArray frame(quint8 command, const QByteArray &payload, quint8 version = 0x10);

signals:
    void requestReceived(quint8 command, const QByteArray &payload);

private:
    void readPending();
    void handle(const Request &request);
    void answerSearch(const QHostAddress &to, quint16 port);
    void answerSetting(quint8 command, const QMap<QString, QString> &items, const QHostAddress &to, quint16 port);
    QList<QByteArray> informationReplies(const Device &device) const;
    void sendLater(int delayMs, const QByteArray &datagram, const QHostAddress &to, quint16 port);

    QUdpSocket *m_socket = nullptr;
    QMap<QString, Device> m_devices;   // by MAC address
    QList<QString> m_order;            // answer order: as added
    QList<Request> m_requests;
    int m_spreadMs = 5;
};

} // namespace zdsim
