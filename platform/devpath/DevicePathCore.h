#pragma once
// The plain C++ core of the synthetic device paths (see DevicePath.h for their form), shared by
// the Qt functions there and by the port library, which has no Qt. Also resolves a device path
// back to the device node that serves it. Sysfs is read under $ZD_SYSFS_ROOT (default /sys) and
// nodes are named under $ZD_DEV_ROOT (default /dev), both read at every use. Any thread.

#include <string>

namespace devpath {
namespace core {

enum class Kind { UsbDevice, Hid, Bulk };

std::string sysfsRoot();
std::string devRoot();
std::string toSysfsPath(const std::string &kernelPath);

// UTF-8 in and out; the same rules as devpath::instanceName.
std::string instanceName(const std::string &serial, const std::string &portName);
std::string buildDevicePath(Kind kind, const std::string &usbDeviceDir, int interfaceNumber = -1);
std::string devicePathForSysfs(const std::string &sysfsPath);

// The node behind a device path, compared without regard to case: for a HID path the hidraw
// node (<dev root>/hidrawN) whose interface gives that path; for a bulk or USB device path the
// USB device node (<dev root>/bus/usb/BBB/DDD). Empty when no present device matches.
std::string nodeForDevicePath(const std::string &devicePath);

} // namespace core
} // namespace devpath
