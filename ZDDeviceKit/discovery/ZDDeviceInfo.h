#pragma once
// The device information map that the kit hands to the program for every device, and the
// helpers that build it from a device's own reports.

#include "ZDDeviceKitTypes.h"

#include <QMap>
#include <QString>

namespace zdkit {

namespace ZDDeviceInfo {

// The kit's id of a device: serial number plus ":USB<n>" (a new n every call) for a USB device,
// serial number plus ":COM<port>" for a serial device, else the MAC address, or the serial
// number when the MAC address is empty.
QString makeDeviceId(const ZDDeviceInfoMap &info);

// A cordless base station reports its own values under "Base " keys: copy them onto the plain
// keys. Every plain key of the table exists afterwards, empty when the base did not send it.
void copyBaseInfo(ZDDeviceInfoMap &info);

// After the id was taken from the base's values: with "Base Som" = "1" record the handheld as
// the sub-device "<id>_<Gun Serial Number>"; else, when a handheld is named, its identity
// replaces the plain keys.
void copyGunInfo(const QString &deviceId, ZDDeviceInfoMap &info);

} // namespace ZDDeviceInfo

} // namespace zdkit
