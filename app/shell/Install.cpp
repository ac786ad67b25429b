#include "shell/Install.h"

#include "device/Install.h"
#include "devicelist/Install.h"
#include "scanner/Install.h"
#include "settingcontrols/Install.h"
#include "tools/devicelog/Install.h"
#include "ui/Install.h"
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
    installUi();
    installVisionEditor();
    installScannerEditor();
}
