/*
 * Releasing the logged-in devices registry does nothing here.
 */
#include "PendingLoginedDevices.h"

void ZDLoginedDevicesManage::releaseInstance()
{
}
