#pragma once
// The plain C++ core of the synthetic device paths (see DevicePath.h for their form), shared by
// the Qt functions there and by the port library, which has no Qt. Also resolves a device path
// back to the device node that serves it. Sysfs is read under $ZD_SYSFS_ROOT (default /sys) and
// nodes are named under $ZD_DEV_ROOT (default /dev), both read at every use. Any thread.

#include <string>
#include <vector>

namespace devpath {
namespace core {

enum class Kind { UsbDevice, Hid, Bulk, ComPort };

// The class part of each kind's path; ComPort is the COM port interface of a USB device's tty.
inline constexpr char kComPortClassId[] = "{86e0d1e0-8089-11d0-9ce4-08003e301f73}";

std::string sysfsRoot();
// The names in a folder, sorted, without "." entries; empty when it cannot be read.
std::vector<std::string> directoryEntries(const std::string &dir);
std::string devRoot();
std::string toSysfsPath(const std::string &kernelPath);

// UTF-8 in and out; the same rules as devpath::instanceName.
std::string instanceName(const std::string &serial, const std::string &portName);
std::string buildDevicePath(Kind kind, const std::string &usbDeviceDir, int interfaceNumber = -1);
std::string devicePathForSysfs(const std::string &sysfsPath);

// True for an interface folder of class 0xff with a bulk IN and a bulk OUT endpoint (ep_XX
// folders with bmAttributes 02 and direction "in"/"out"), the only interfaces listed as bulk.
bool isBulkInterface(const std::string &interfaceDir);

// A tty (its name under class/tty, such as "ttyACM0") that belongs to a USB device: that
// device's folder and the interface number of the tty. False for any other tty.
bool usbDeviceOfTty(const std::string &ttyName, std::string *usbDeviceDir, int *interfaceNumber);
// The COM port interface path of a USB device's tty, or empty.
std::string comPortPathForTty(const std::string &ttyName);
// The driver bound to the tty's device ("cdc_acm", "ftdi_sio", "serial8250", ...), or empty.
std::string ttyDriver(const std::string &ttyName);
// The vendor, product and interface part of a path ("vid_vvvv&pid_pppp[&mi_ii]") and its
// instance, as buildDevicePath writes them for that device and interface. False without ids.
bool deviceIds(const std::string &usbDeviceDir, int interfaceNumber, std::string *ids, std::string *instance);

// The node behind a device path, compared without regard to case: for a HID path the hidraw
// node (<dev root>/hidrawN) whose interface gives that path; for a bulk or USB device path the
// USB device node (<dev root>/bus/usb/BBB/DDD); for a COM port interface path the tty node
// (<dev root>/ttyACMn). Empty when no present device matches.
std::string nodeForDevicePath(const std::string &devicePath);

} // namespace core
} // namespace devpath
