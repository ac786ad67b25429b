/*
 * Registers VisionEditFrame as the device list's vision edit frame, using the entry built from
 * "VisionEditFrame" and "VisionEdit".
 */
#include "visioneditor/Install.h"

#include "devicelist/DeviceListHooks.h"
#include "visioneditor/VisionEditFrame.h"

void installVisionEditor()
{
    registerEditFrame(EditFrameKind::Vision,
                      editFrameEntryOf<VisionEditFrame>("VisionEditFrame", QStringLiteral("VisionEdit")));
}
