/*
 * Gives the device list two callbacks that forward device updates and the registry clear to the
 * single log connection manager.
 */
#include "tools/devicelog/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"

void installDeviceLog()
{
    LogDeviceRegistry registry;
    registry.update = [](const QString &id, const QMap<QString, QString> &info) {
        ZDDeviceLogConnectManager::instance()->updateDevice(id, info);
    };
    registry.clear = []() { ZDDeviceLogConnectManager::instance()->clear(); };
    setLogDeviceRegistry(registry);
}
