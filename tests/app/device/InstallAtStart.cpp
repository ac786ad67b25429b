// Linked into the device model's tests: before main, the hooks of the floors the device model
// sits between are filled as at the program's start (the panel's extend rules; the vision
// stand-ins' objects and tool kit, the setting controls' data-format reader).
#include "device/Install.h"
#include "settingcontrols/Install.h"
#include "vision/Install.h"

namespace {
const bool installed = (installDevice(), installVision(), installSettingControls(), true);
} // namespace
