#pragma once
// What the firmware dialogs need of the program's shell: the USB device watcher, which the batch
// upgrade switches off while it exists (its rows must not be refreshed away by devices that
// re-enumerate during their upgrade). The shell fills it at the start (shell/Install.cpp).
// Unfilled (a test set-up), the dialog leaves the watcher alone. GUI thread.

#include <functional>

struct UsbWatchSwitch
{
    std::function<bool()> isEnabled;
    std::function<void(bool)> setEnabled;
};

void setUpgradeUsbWatch(const UsbWatchSwitch &watch);
const UsbWatchSwitch &upgradeUsbWatch();
