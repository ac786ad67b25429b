#pragma once
// Which USB device stands behind each COM port: COM number (decimal text) to the device path
// the program's USB notification reports for it, so an arrival report finds the connection of
// a device on a virtual COM port. One USB device path goes to one COM port at most: when a
// device has several COM ports, the first in COM order gets the device's path and every other
// one the path of its own COM port interface.
//
// Threads: any; it reads the COM folder and sysfs at every call.

#include <QMap>
#include <QString>

namespace zdkit {

QMap<QString, QString> zdComDevicePaths();

} // namespace zdkit
