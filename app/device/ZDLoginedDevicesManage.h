#pragma once
// The process-wide registry of the devices the user logged in to: device id -> connection object.
// Editors, the image view and the maintenance tools reach a device by its id here. It relays each
// registered connection's link and login state with the device id, and it tears every connection
// down when the device list is shown again and at program exit. It deletes the connections it
// holds (they have no QObject parent).
//
// Threads: GUI thread only. The static mutex guards only the creation of the singleton.

#include "device/ZDDeviceConnector.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

class ZDLoginedDevicesManage : public QObject
{
    Q_OBJECT
public:
    static ZDLoginedDevicesManage *instance(QObject *parent = nullptr);
    // Deletes the singleton (its connections are logged out, closed and deleted at once).
    static void releaseInstance();

    // Registers `connector` under `id` and emits its current link and login state at once. A
    // different connector already under `id` is handed to deleteLater without a logout. Always true.
    bool addDevice(const QString &id, QPointer<ZDDeviceConnector> connector);
    bool contains(QPointer<ZDDeviceConnector> connector) const;
    // The registered connector, or null (also when it was deleted elsewhere).
    QPointer<ZDDeviceConnector> connector(const QString &id) const;
    // Log out, disconnect and deleteLater every connection; the registry is empty afterwards.
    bool disconnectAllDevices();
    // As disconnectAllDevices with the kit's final disconnect, deleting at once (the event loop may
    // no longer run).
    bool disconnectAllDevicesEx();
    // Every registered device's command model reads its image settings again.
    bool reloadImageSettings();

signals:
    void deviceConnectChanged(QString device_id, bool connected);
    void deviceStateChanged(QString device_id, DeviceState state);

private:
    explicit ZDLoginedDevicesManage(QObject *parent);
    ~ZDLoginedDevicesManage() override;
    // Logs out, disconnects and unhooks every live connection, empties the map and returns them.
    QList<QPointer<ZDDeviceConnector>> logoutAndUnhookAll(bool finalDisconnect);
    // Drops entries whose connection object was deleted by someone else.
    void dropDeadEntries();

    QMap<QString, QPointer<ZDDeviceConnector>> m_devices;
};
