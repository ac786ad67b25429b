#pragma once
// Fills every hook a lower floor declares for a higher one (controls/ZDControlHooks.h,
// device/DeviceHooks.h, devicelist/DeviceListHooks.h, tools/firmware/FirmwareHooks.h,
// base/QuitQuestions.h), each through the install call of the
// subsystem that answers it. The main window calls it first, before the control framework
// registers its controls; calling it again changes nothing. GUI thread.

void installSubsystems();
