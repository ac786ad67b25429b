#include "visioneditor/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/view/VisionSettings.h"
#include "visionview/VisionViewHooks.h"

void installVisionEditor()
{
    registerEditFrame(EditFrameKind::Vision,
                      editFrameEntryOf<VisionEditFrame>("VisionEditFrame", QStringLiteral("VisionEdit")));
    setVisionResultSettings(VisionSettings::instance());
}
