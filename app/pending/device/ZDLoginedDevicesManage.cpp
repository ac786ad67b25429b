#include "device/ZDLoginedDevicesManage.h"

void ZDLoginedDevicesManage::releaseInstance()
{
}
