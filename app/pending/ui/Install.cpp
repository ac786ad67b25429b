/*
 * Registers with the device list a runner that opens the firmware upgrade dialog modally, without
 * parent, for one connection.
 */
#include "ui/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "ui/FirmwareUpgradeWidget.h"

namespace {

void runFirmwareDialog(QPointer<ZDDeviceConnector> connection, bool connected)
{
    FirmwareUpgradeWidget dialog(std::move(connection), connected, nullptr);
    dialog.exec();
}

} // namespace

void installUi()
{
    setFirmwareDialogRunner(&runFirmwareDialog);
}
