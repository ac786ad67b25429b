/*
 * Stores the connector and whether the device is a vision camera; init reads only the latter.
 */
#include "device/ZDDeviceResource.h"

ZDDeviceResource::ZDDeviceResource(QPointer<ZDDeviceConnector> connector, bool visionDevice, QObject *parent)
    : QObject(parent), m_connector(std::move(connector)), m_visionDevice(visionDevice)
{
}
