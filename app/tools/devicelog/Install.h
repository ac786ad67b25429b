#pragma once
// Hands the device list the registry of log devices (devicelist/DeviceListHooks.h). Called at the
// program's start; GUI thread.

void installDeviceLog();
