#pragma once
// Registers the vision editing frame with panel 1 (devicelist/DeviceListHooks.h). Called at the
// program's start; GUI thread.

void installVisionEditor();
