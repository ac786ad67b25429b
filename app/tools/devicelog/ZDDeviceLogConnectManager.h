#pragma once
// The registry of per-device log connections: one ZDDeviceLogConnect per network device with a
// log port. Opens and closes log connections through the kit, sends commands on them and routes
// the kit's log data by device id. Lives in the GUI thread and is never destroyed.
#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class ZDDeviceLogConnect;

class ZDDeviceLogConnectManager : public QObject
{
    Q_OBJECT
public:
    static ZDDeviceLogConnectManager *instance();

    bool updateDevice(const QString &id, const QMap<QString, QString> &info);
    // Deletes every connection object; never while a log dialog uses one ("LOG_CONN_NO_FRESH").
    void clear();
    bool connectDevice(const QString &id);
    bool disconnectDevice(const QString &id);
    // The connected field; the kit is not asked.
    bool isConnected(const QString &id) const;
    QMap<QString, QString> deviceInfo(const QString &id) const;
    ZDDeviceLogConnect *connection(const QString &id) const;
    QStringList deviceIds() const;
    // -3 for an unknown id; else the kit's result of the send on the log connection.
    int sendCommand(const QString &id, const QByteArray &frame, QByteArray &reply);

private slots:
    void onLogDataReceived(const QString &id, const QByteArray &data);
    void onLogDisconnect(const QString &id);

private:
    ZDDeviceLogConnectManager();
    QMap<QString, ZDDeviceLogConnect *> m_connections;
};
