#include "tools/devicelog/ZDDeviceLogConnectManager.h"

ZDDeviceLogConnectManager *ZDDeviceLogConnectManager::instance()
{
    static ZDDeviceLogConnectManager manager;
    return &manager;
}
