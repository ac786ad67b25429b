#pragma once
// Which device is being edited: the connection object of the open scanner editing frame, else of
// the open vision frame. Setting controls and tools anywhere reach the edited device through it.
// GUI thread only.

#include "device/ZDDeviceConnector.h"

#include <QPointer>
#include <QString>

// Null when no frame is open or its connection is gone. When a frame is found, *editorKind (when
// given) receives "BCodeEdit" or "VisionEdit"; otherwise it is left as it was.
QPointer<ZDDeviceConnector> currentEditDevice(QString *editorKind = nullptr);
