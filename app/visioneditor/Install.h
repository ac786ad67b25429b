#pragma once
// Registers the vision editing frame with panel 1 (devicelist/DeviceListHooks.h) and the result
// display settings with the vision view (visionview/VisionViewHooks.h). Called at the
// program's start; GUI thread.

void installVisionEditor();
