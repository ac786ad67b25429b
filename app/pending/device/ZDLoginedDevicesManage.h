#pragma once
// Stand-in for the registry of logged-in devices until the device model's own lands: the calls
// the main page makes (register after a login, look up, tear everything down when the page is
// shown again) with the registry's behaviour, without its re-emitted signals.
// GUI thread only.
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class ZDDeviceConnector;

class ZDLoginedDevicesManage : public QObject
{
    Q_OBJECT
public:
    static ZDLoginedDevicesManage *instance(QObject *parent = nullptr);
    static void releaseInstance();

    // Registering another connector under a known id hands the old one to deleteLater.
    bool addDevice(const QString &id, QPointer<ZDDeviceConnector> connector);
    bool contains(QPointer<ZDDeviceConnector> connector) const;
    QPointer<ZDDeviceConnector> connector(const QString &id) const;
    // Logs out, disconnects and hands every registered connector to deleteLater.
    bool disconnectAllDevices();
    // The same at exit, deleting at once (the event loop may no longer run).
    bool disconnectAllDevicesEx();

private:
    explicit ZDLoginedDevicesManage(QObject *parent);
    ~ZDLoginedDevicesManage() override;

    QMap<QString, QPointer<ZDDeviceConnector>> m_devices;
};
