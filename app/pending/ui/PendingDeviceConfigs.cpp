/*
 * Set-up of the device configuration registry always reports failure; release does nothing.
 */
#include "PendingDeviceConfigs.h"

bool ZDDeviceConfigs::initInstance()
{
    return false;
}

void ZDDeviceConfigs::releaseInstance()
{
}
