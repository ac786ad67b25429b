#pragma once
// Stand-in for the device edit panel's question "which device is being edited?" until the edit
// frames exist: it answers the connection object that setCurrentEditDevice named (tests do), and
// null otherwise. GUI thread only.

#include "device/ZDDeviceConnector.h"

#include <QPointer>
#include <QString>

// The connection object of the open edit frame, null when none is open or its connection is
// gone. While one is open, *kind (when given) receives "BCodeEdit" or "VisionEdit"; otherwise
// it is left as it was.
QPointer<ZDDeviceConnector> currentEditDevice(QString *kind = nullptr);

// Names the device of the "open edit frame" and the frame's kind; null closes it.
void setCurrentEditDevice(ZDDeviceConnector *connector, const QString &kind = QStringLiteral("BCodeEdit"));
