#pragma once
// USB device listing over the sysfs walk, the product tables, and the lookups around USB and COM
// devices: the port record of a COM port, the USB path of a CDC port, the COM number behind a
// device path and the device-path pattern match. Nothing here keeps state; any thread. Sysfs,
// the dev root and the COM folder are read at every call.

#include "ZDDataStream.h"

#include <string>
#include <vector>

namespace zds {

struct UsbIdFilter
{
    const strucUsbIdRow *rows = nullptr;
    unsigned count = 0;
    unsigned kindMask = 0;      // bit k admits port kind k
};

// Table 1, the maker's products (vendor ZDDS_MAKER_VID, only the low product byte counts).
const strucUsbIdRow *makerTable(unsigned *count);

// The rule of zdds_get_info: "vid_" 4 hex "&pid_" 4 hex, optionally "&" ["mi_" 2 hex], then
// '#' or '&'. Prefixes are lower case and compared exactly.
bool parseUsbIds(const char16_t *text, int *vid, int *pid, int *interfaceNumber, bool *hasInterface);

// The listing: bulk interfaces, then hidraw interfaces; each reported under the first matching
// row of the filters, unless the opened-device list holds its path. At most max records.
int enumUsbDevices(strucPortInfo *out, unsigned max, const std::vector<UsbIdFilter> &filters);

// True when path begins with pattern (letters without regard to case), or with the pattern whose
// product ID 13xx is written 1Axx or the other way round.
bool matchPathPattern(const std::u16string &path, const std::u16string &pattern);

// A CDC tty follows its USB device within this time.
constexpr int kTtyWaitMs = 2000;

// The COM number of the serial port behind a USB device path, a COM port interface path or a
// "\\?\com#<n>" path; 0 when none. Without a pattern only the maker's xx06 products qualify.
// Adds the default folder's missing links first and waits up to `ttyWaitMs` (tests lengthen it)
// for the tty of a present USB device to appear; a device not present is not waited for.
unsigned comNumberOfPath(const std::u16string &path, const std::u16string *pattern, int ttyWaitMs = kTtyWaitMs);

// The record of COM port comNumber: "\\?\usb\vid_…&pid_…[&mi_ii]\<instance>" for a tty of a USB
// device, "\\?\com\<n>" for any other, kind Com. False when the port is not present.
bool getPortInfoFromReg(strucPortInfo *out, int comNumber, char *onVirtualBus);

// The USB device path of the CDC (cdc_acm) port comNumber.
bool usbserPath(int comNumber, std::u16string *path);

// ASCII lower case, as the listing compares paths.
std::u16string lowerAscii(std::u16string text);

} // namespace zds
