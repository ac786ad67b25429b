// Linked into the device model's tests: before main, the hooks the device model declares for
// the floors above are filled as at the program's start (the vision stand-ins' objects and tool
// kit, the setting controls' data-format reader).
#include "settingcontrols/Install.h"
#include "vision/Install.h"

namespace {
const bool installed = (installVision(), installSettingControls(), true);
} // namespace
