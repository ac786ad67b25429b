#pragma once
// Stand-in for the registry of per-device log connections until the maintenance tools land:
// it keeps the last information map of every device handed to it and connects nothing.
// GUI thread only.
#include <QMap>
#include <QString>

class ZDDeviceLogConnectManager
{
public:
    static ZDDeviceLogConnectManager *instance();

    void updateDevice(const QString &id, const QMap<QString, QString> &info) { m_devices.insert(id, info); }
    void clear() { m_devices.clear(); }
    // The devices kept, by device id.
    const QMap<QString, QMap<QString, QString>> &devices() const { return m_devices; }

private:
    QMap<QString, QMap<QString, QString>> m_devices;
};
