/*
 * Keeps one process-wide UsbWatchSwitch in a function-local static, which setUpgradeUsbWatch
 * replaces and upgradeUsbWatch returns.
 */
#include "tools/firmware/FirmwareHooks.h"

namespace {
UsbWatchSwitch &usbWatchSlot()
{
    static UsbWatchSwitch watch;
    return watch;
}
} // namespace

void setUpgradeUsbWatch(const UsbWatchSwitch &watch)
{
    usbWatchSlot() = watch;
}

const UsbWatchSwitch &upgradeUsbWatch()
{
    return usbWatchSlot();
}
