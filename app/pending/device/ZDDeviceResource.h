#pragma once
// Stand-in for a device's resource package until it lands with the device model: only the first
// step of its preparation, which tells scanners (nothing to prepare) from vision cameras (whose
// package cannot be fetched yet, so their login ends at this step). GUI thread.

#include <QObject>
#include <QPointer>

class ZDDeviceConnector;

class ZDDeviceResource : public QObject
{
    Q_OBJECT
public:
    ZDDeviceResource(QPointer<ZDDeviceConnector> connector, bool visionDevice, QObject *parent);
    // True for a device that is no vision camera; false for a camera.
    bool init() { return !m_visionDevice; }

private:
    QPointer<ZDDeviceConnector> m_connector;
    bool m_visionDevice;
};
