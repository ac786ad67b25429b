/*
 * Loading the device tables always reports failure (false); releasing them does nothing.
 */
#include "device/ZDDeviceConfigs.h"

bool ZDDeviceConfigs::initInstance()
{
    return false;
}

void ZDDeviceConfigs::releaseInstance()
{
}
