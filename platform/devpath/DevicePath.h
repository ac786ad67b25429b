#pragma once
// Device interface paths in the form the device kit parses for vendor, product and interface:
//   USB device     \\?\usb#vid_VVVV&pid_PPPP#<instance>#{a5dcbf10-6530-11d2-901f-00c04fb951ed}
//   HID interface  \\?\hid#vid_VVVV&pid_PPPP[&mi_II]#<instance>#{4d1e55b2-f16f-11cf-88cb-001111000030}
//   bulk interface \\?\usb#vid_VVVV&pid_PPPP[&mi_II]#<instance>#{92d262ba-9d9b-4722-b62b-31e87f107733}
// all in lower case, built from the sysfs attributes of the device. The sysfs root is
// $ZD_SYSFS_ROOT (default /sys), read at every use so tests can point it at a fixture tree.

#include <QString>

namespace devpath {

enum class InterfaceKind { UsbDevice, Hid, Bulk };

inline constexpr char kUsbDeviceClassId[] = "{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
inline constexpr char kHidClassId[] = "{4d1e55b2-f16f-11cf-88cb-001111000030}";
inline constexpr char kBulkClassId[] = "{92d262ba-9d9b-4722-b62b-31e87f107733}";

// $ZD_SYSFS_ROOT, or "/sys" when it is unset or empty; without a trailing slash.
QString sysfsRoot();

// A kernel path ("/sys/devices/…", as udev reports it) moved under sysfsRoot(). Paths already
// below the root, or not below "/sys", come back unchanged.
QString toSysfsPath(const QString &kernelPath);

// The path of a device or of one of its interfaces. `usbDeviceDir` is the sysfs folder of the
// USB device (the one holding idVendor, such as .../usb1/1-1.2); `interfaceNumber` is the
// bInterfaceNumber of the interface, ignored for InterfaceKind::UsbDevice. Empty when the
// folder has no readable idVendor and idProduct.
QString buildDevicePath(InterfaceKind kind, const QString &usbDeviceDir, int interfaceNumber = -1);

// The path for any sysfs folder at or below a USB device: the device folder itself gives the
// USB device path, an interface folder ("1-1.2:1.0") gives the bulk interface path, and a
// hidraw node (.../hidraw/hidrawN, or /sys/class/hidraw/hidrawN) gives the HID interface path.
// Empty when no USB device lies above it.
QString devicePathForSysfs(const QString &sysfsPath);

// The instance part: the serial number in lower case with every character outside
// [0-9a-z._-] replaced by '_', cut to 64 characters; the port name when the serial is empty.
QString instanceName(const QString &serial, const QString &portName);

} // namespace devpath
