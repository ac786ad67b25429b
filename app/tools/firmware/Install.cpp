/*
 * Registers a runner that shows the single-device upgrade dialog modally, as a local object with
 * no parent, so it is destroyed when exec returns.
 */
#include "tools/firmware/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "tools/firmware/FirmwareUpgradeWidget.h"

namespace {

void runFirmwareUpgradeDialog(QPointer<ZDDeviceConnector> connection, bool connected)
{
    FirmwareUpgradeWidget dialog(std::move(connection), connected, nullptr);
    dialog.exec();
}

} // namespace

void installFirmware()
{
    setFirmwareDialogRunner(&runFirmwareUpgradeDialog);
}
