#pragma once
// Fills the hook the setting controls answer: the "ZDVIBRAT" control of the control framework
// (controls/ZDControlHooks.h). Called at the program's start, before the control framework
// registers its controls; GUI thread.

void installSettingControls();
