#pragma once
// Hands the command console the single-device firmware upgrade dialog
// (devicelist/DeviceListHooks.h). Called at the program's start; GUI thread.

void installFirmware();
