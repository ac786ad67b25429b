#pragma once
// Stand-in for the registry of per-device log connections until the maintenance tools land: it
// keeps the last information map of every device handed to it, and opens and closes a device's
// log port through the kit (network connection, log port type). GUI thread only.
#include <QMap>
#include <QSet>
#include <QString>

class ZDDeviceLogConnectManager
{
public:
    static ZDDeviceLogConnectManager *instance();

    void updateDevice(const QString &id, const QMap<QString, QString> &info) { m_devices.insert(id, info); }
    void clear() { m_devices.clear(); }
    // The devices kept, by device id.
    const QMap<QString, QMap<QString, QString>> &devices() const { return m_devices; }

    // Opens the device's log port; false when the kit could not.
    bool connectDevice(const QString &id);
    bool disconnectDevice(const QString &id);
    bool isConnected(const QString &id) const { return m_connected.contains(id); }

private:
    QMap<QString, QMap<QString, QString>> m_devices;
    QSet<QString> m_connected;
};
