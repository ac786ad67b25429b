#include "shell/Install.h"

#include "base/QuitQuestions.h"
#include "base/UsbNoticeRelay.h"
#include "device/Install.h"
#include "devicelist/Install.h"
#include "scanner/Install.h"
#include "settingcontrols/Install.h"
#include "tools/devicelog/Install.h"
#include "tools/firmware/FirmwareHooks.h"
#include "tools/firmware/Install.h"
#include "training/Install.h"
#include "shell/MainFrame.h"
#include "shell/USBDeviceManager.h"
#include "vision/Install.h"
#include "visioneditor/Install.h"

void installSubsystems()
{
    // Lowest floor first: what a higher floor installs never depends on a later call.
    installDevice();
    installDeviceList();
    installVision();
    installSettingControls();
    installDeviceLog();
    installFirmware();
    // The batch upgrade switches the USB watcher off while it runs.
    setUpgradeUsbWatch({[] { return USBDeviceManager::instance()->isEnabled(); },
                        [](bool enabled) { USBDeviceManager::instance()->setEnabled(enabled); }});
    installVisionEditor();
    installScannerEditor();
    installTraining();
    // The updater below the shell ends the program too: it asks what the main window's close asks.
    setQuitQuestions(&MainFrame::quitQuestions);
    // The scanner pages below the shell follow a device's removal through the relay.
    QObject::connect(USBDeviceManager::instance(), &USBDeviceManager::signal_DeviceArrival, UsbNoticeRelay::instance(),
                     &UsbNoticeRelay::deviceArrival, Qt::UniqueConnection);
}
