#pragma once
// Identifies a device over an open connection: asks for its system text, its base station's
// information, its network values and its vision and RFID support, and fills the device
// information map. Shared by the serial/USB enumeration and by adding a device by address.

#include "ZDDeviceKitTypes.h"

#include <QPointer>

namespace zdkit {

class ZDDeviceConnector;

// True when the device identified itself (a system text, or base information).
bool ZDQueryDeviceInfo(QPointer<ZDDeviceConnector> connector, ZDDeviceInfoMap *info);

} // namespace zdkit
