#pragma once
// What the scanner view needs of the scanner editor above it: the command model of the open
// barcode editing frame (the field dialog reads the device's IMGCIQ letters from it). Filled by
// installScannerEditor(); unset, there is no open frame. GUI thread.

#include <QPointer>

#include <functional>

class ZDDeviceCommand;

using EditFrameCommandSource = std::function<QPointer<ZDDeviceCommand>()>;
void setEditFrameCommandSource(EditFrameCommandSource source);
// The command model of the open editing frame's live connection, or null.
QPointer<ZDDeviceCommand> editFrameCommand();
