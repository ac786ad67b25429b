#pragma once
// Fills the hooks the setting controls answer: the "ZDVIBRAT" control of the control framework
// (controls/ZDControlHooks.h) and the device model's data-format reader (device/DeviceHooks.h).
// Called at the program's start, before the control framework registers its controls; GUI thread.

void installSettingControls();
