// Linked into the device model's tests: before main, the hooks of the floors the device model
// sits between are filled as at the program's start (the panel's extend rules; the vision
// stand-ins' objects and tool kit).
#include "device/Install.h"
#include "vision/Install.h"

namespace {
const bool installed = (installDevice(), installVision(), true);
} // namespace
