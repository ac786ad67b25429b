/*
 * Turns the sysfs view of USB interfaces and the COM folder into port records and COM numbers. The
 * listing builds a device path for each bulk or hidraw interface through devpath::core,
 * lower-cases it and parses the vid, pid and optional mi ids after the class prefix. It then
 * reports the path under the first filter row whose kind, ids and interface agree, skipping paths
 * the opened-device list already holds. The COM lookups re-add missing default links and re-read
 * the COM folder on each call. comNumberOfPath alone may poll every 50 ms while the USB device is
 * present and its tty has not appeared; nothing is kept between calls.
 */
#include "UsbEnum.h"

#include "ComFolder.h"
#include "ComPorts.h"
#include "DevicePathCore.h"
#include "IpcInternal.h"
#include "ModuleSettings.h"
#include "ZDDSProductIds.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <thread>
#include <unistd.h>

namespace zds {
namespace {

// enumUsbDevices skips longer paths instead of cutting them, and writeRecord relies on this bound
// because it copies without its own length check.
constexpr size_t kMaxPath = 253;        // units before the terminator in a record
// The bound is tested on the lower-cased path together with the prefix, so a short path is dropped
// without a log line.
constexpr size_t kMinListedPath = 64;   // shorter paths are no device interface paths

// Within a filter the rows are tried in order and the first match wins, so a narrower row must
// come before a broader one with the same ids. Each kind is a bit position in a filter's kindMask,
// so it must stay below 32 to be admitted.
const strucUsbIdRow kMakerRows[] = {
    {ZDDS_MAKER_VID, 0x00FF, 0x01, DataPipe, 0, 0, 0, 0},
    {ZDDS_MAKER_VID, 0x00FF, 0x02, 6, 0, 0, 0, 0},
    {ZDDS_MAKER_VID, 0x00FF, 0x03, 5, 0, 0, 0, 0},
    {ZDDS_MAKER_VID, 0x00FF, 0x06, 7, 0, 0, 0, 0},
    {ZDDS_MAKER_VID, 0x00FF, 0x10, HidPos, 0, 0, 0, 0},
    {ZDDS_MAKER_VID, 0x00FF, 0x22, HidPosMi, 0, 0, 0x01, 1},
};

// Widens each byte to one UTF-16 unit without decoding, so the result is exact only for ASCII
// text.
std::u16string u16(const std::string &text) { return std::u16string(text.begin(), text.end()); }

// Any unit outside ASCII becomes '?', so the result is meant for comparing ASCII paths only.
std::string ascii(const std::u16string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Returns 0 to 15 for a hex digit of either case and -1 for anything else; hexAt treats -1 as a
// failed match.
int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// n hexadecimal digits at text; the terminator stops the scan, so no read passes it.
bool hexAt(const char16_t *text, int n, int *value)
{
    // Example: "00ff" with n 4 accumulates 0, 0, 15, 255. *value is written only on success, so
    // callers keep their defaults when a digit is bad.
    int v = 0;
    for (int i = 0; i < n; ++i) {
        const int d = hexDigit(text[i]);
        if (d < 0)
            return false;
        v = v * 16 + d;
    }
    *value = v;
    return true;
}

// The comparison is exact, so case matters. At text's terminator no prefix byte can match, so the
// scan stops there and never reads past a short text.
bool startsWith(const char16_t *text, const char *prefix)
{
    for (size_t i = 0; prefix[i]; ++i)
        if (text[i] != char16_t(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Only ASCII A to Z are folded; every other unit passes unchanged.
char16_t foldCase(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; }

// Case-insensitive prefix test; an empty prefix matches any text.
bool startsWithNoCase(const std::u16string &text, const std::u16string &prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (foldCase(text[i]) != foldCase(prefix[i]))
            return false;
    return true;
}

// F_OK tests existence only. It is used to tell interface directories, which have
// bInterfaceNumber, from device directories.
bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// The vendor must match exactly, the row's kind bit must be set in kindMask, and the row's
// interface flag must agree with whether the path carried an mi_ part; a flagged row must also
// have the same number. The product ID is masked first and compared as a range when productIdUpper
// exceeds productId, otherwise as a single value. Example: a maker row with mask 0x00FF and
// product 0x10 matches pid 0x1A10, because 0x1A10 & 0xFF is 0x10.
bool rowMatches(const strucUsbIdRow &row, unsigned kindMask, int vid, int pid, int interfaceNumber, bool hasInterface)
{
    if (row.vendorId != vid || row.portKind >= 32 || !(kindMask & (1u << row.portKind)))
        return false;
    if ((row.interfaceFlag == 1) != hasInterface)
        return false;
    if (row.interfaceFlag == 1 && row.interfaceNumber != interfaceNumber)
        return false;
    const unsigned w = unsigned(pid) & row.productMask;
    return row.productIdUpper > row.productId ? (w >= row.productId && w <= row.productIdUpper) : w == row.productId;
}

// Pairs a lower-case path prefix with the port kinds allowed for that class, and chooses which
// source classPaths walks: bulk interfaces or hidraw nodes.
struct InterfaceClass
{
    const char *prefix;
    unsigned mask;
    bool bulk;
};

// The paths of the present interfaces of one class, in a stable order.
std::vector<std::string> classPaths(bool bulk)
{
    using namespace devpath::core;
    const std::string sysfs = sysfsRoot();
    std::vector<std::string> paths;
    // Bulk candidates are only interface directories, those with bInterfaceNumber, that
    // isBulkInterface accepts. Entries whose device path cannot be built are dropped, and the
    // order is the order directoryEntries gives.
    if (bulk) {
        for (const std::string &name : devpath::core::directoryEntries(sysfs + "/bus/usb/devices")) {
            const std::string dir = sysfs + "/bus/usb/devices/" + name;
            if (!fileExists(dir + "/bInterfaceNumber") || !isBulkInterface(dir))
                continue;
            const std::string path = devicePathForSysfs(dir);
            if (!path.empty())
                paths.push_back(path);
        }
    } else {
        // Every hidraw node is taken here; the kind is filtered later through the class mask and
        // the filter rows.
        for (const std::string &name : devpath::core::directoryEntries(sysfs + "/class/hidraw")) {
            const std::string path = devicePathForSysfs(sysfs + "/class/hidraw/" + name);
            if (!path.empty())
                paths.push_back(path);
        }
    }
    return paths;
}

// The memset zero-fills the whole record, so the copied path ends up terminated and every other
// field is 0. The caller must keep the path within kMaxPath units.
void writeRecord(strucPortInfo &record, uint8_t kind, const std::u16string &path)
{
    std::memset(&record, 0, sizeof record);
    record.portKind = kind;
    std::memcpy(record.path, path.data(), path.size() * sizeof(char16_t));
}

// The USB device path of the device a tty belongs to, or empty.
std::string usbDevicePathOfTty(const std::string &tty)
{
    // The interface number that usbDeviceOfTty reports is not used; the result names the whole USB
    // device, not the tty's interface.
    std::string dir;
    int interfaceNumber = -1;
    if (!devpath::core::usbDeviceOfTty(tty, &dir, &interfaceNumber))
        return std::string();
    return devpath::core::buildDevicePath(devpath::core::Kind::UsbDevice, dir);
}

// Looks only at device directories, those without bInterfaceNumber, and compares their built path
// exactly. The result tells comNumberOfPath whether waiting for a tty can still succeed.
bool usbDevicePresent(const std::string &lowerPath)
{
    const std::string sysfs = devpath::core::sysfsRoot();
    for (const std::string &name : devpath::core::directoryEntries(sysfs + "/bus/usb/devices")) {
        const std::string dir = sysfs + "/bus/usb/devices/" + name;
        if (!fileExists(dir + "/bInterfaceNumber") && devpath::core::devicePathForSysfs(dir) == lowerPath)
            return true;
    }
    return false;
}

// Returns the first entry with that number, or null. The pointer points into ports and is valid
// only while that vector lives.
const zdcom::ComPortEntry *findPort(const std::vector<zdcom::ComPortEntry> &ports, unsigned number)
{
    for (const zdcom::ComPortEntry &port : ports)
        if (port.number == number)
            return &port;
    return nullptr;
}

} // namespace

// The string is taken by value and folded in place, so every path is compared in one case.
std::u16string lowerAscii(std::u16string text)
{
    for (char16_t &c : text)
        c = foldCase(c);
    return text;
}

// The table is static and constant; only the row count is reported through count.
const strucUsbIdRow *makerTable(unsigned *count)
{
    *count = unsigned(sizeof kMakerRows / sizeof kMakerRows[0]);
    return kMakerRows;
}

// Each step stops at the first mismatch or at the terminator, so text is never read past its end.
// Example: "vid_1234&pid_5678&mi_01#x" gives vid 0x1234, pid 0x5678 and interface 1;
// "vid_1234&pid_5678#x" gives interface 0 with hasInterface false. On failure the outputs are left
// untouched.
bool parseUsbIds(const char16_t *text, int *vid, int *pid, int *interfaceNumber, bool *hasInterface)
{
    int v = 0, p = 0, i = 0;
    bool has = false;
    if (!text || !startsWith(text, "vid_") || !hexAt(text + 4, 4, &v) || text[8] != u'&'
        || !startsWith(text + 9, "pid_") || !hexAt(text + 13, 4, &p))
        return false;
    // A '&' that is not followed by mi_ and two hex digits is still passed over. rest then points
    // at the unit after the '&', which must itself be '#' or '&'.
    const char16_t *rest = text + 17;
    if (*rest == u'&') {
        ++rest;
        if (startsWith(rest, "mi_") && hexAt(rest + 3, 2, &i)) {
            has = true;
            rest += 5;
        }
    }
    if (*rest != u'#' && *rest != u'&')
        return false;
    *vid = v;
    *pid = p;
    *interfaceNumber = has ? i : 0;
    *hasInterface = has;
    return true;
}

int enumUsbDevices(strucPortInfo *out, unsigned max, const std::vector<UsbIdFilter> &filters)
{
    // Bulk interfaces are walked before hidraw ones, so when max is reached it is the hidraw paths
    // that are left out. 0x42 admits kinds 1 and 6, and 0x3C admits kinds 2 to 5; each filter's
    // own mask is intersected with these.
    static const InterfaceClass classes[] = {{"\\\\?\\usb#", 0x42, true}, {"\\\\?\\hid#", 0x3C, false}};
    if (!out || max == 0)
        return 0;
    // The opened-device list is consulted through cmpShareMemory only after a row has matched, so
    // a path it holds is never written to out.
    CShareMemoryCtrl tracking(true);
    unsigned count = 0;
    for (const InterfaceClass &cls : classes) {
        if (count >= max)
            break;
        for (const std::string &found : classPaths(cls.bulk)) {
            const std::u16string path = u16(found);
            const std::u16string lower = lowerAscii(path);
            if (path.size() > kMaxPath) {
                // Cut, it would name another device: never reported.
                ZDS_LOG(2, "%s %s", "path too long, skipped:", found.c_str());
                continue;
            }
            const std::u16string prefix = u16(cls.prefix);
            // The prefix is compared exactly against the lower-cased path, so every cls.prefix
            // must stay in lower case.
            if (lower.size() < kMinListedPath || lower.compare(0, prefix.size(), prefix) != 0)
                continue;
            ZDS_LOG(5, "Find=%s", found.c_str());
            int vid = 0, pid = 0, interfaceNumber = 0;
            bool hasInterface = false;
            // Parsing runs on the lower-cased copy, so the case of the original path does not
            // matter here; the record still stores the original path.
            if (!parseUsbIds(lower.c_str() + prefix.size(), &vid, &pid, &interfaceNumber, &hasInterface)) {
                ZDS_LOG(5, "get_info fail.");
                continue;
            }
            // Filters are tried in order, and the break after a write stops later filters from
            // reporting the same path again. A tracked path is skipped for this filter only, but
            // it is checked again for each later filter that matches.
            for (const UsbIdFilter &filter : filters) {
                const unsigned kindMask = cls.mask & filter.kindMask;
                if (!filter.rows || filter.count == 0 || kindMask == 0)
                    continue;
                const strucUsbIdRow *row = nullptr;
                for (unsigned r = 0; r < filter.count && !row; ++r)
                    if (rowMatches(filter.rows[r], kindMask, vid, pid, interfaceNumber, hasInterface))
                        row = &filter.rows[r];
                if (!row)
                    continue;
                if (tracking.cmpShareMemory(path.c_str())) {
                    ZDS_LOG(5, "cmpShareMemory find repeat.");
                    continue;
                }
                writeRecord(out[count], row->portKind, path);
                ++count;
                break;
            }
            // This break ends the current class; the check at the top of the class loop then ends
            // the whole walk.
            if (count >= max)
                break;
        }
    }
    return int(count);
}

bool matchPathPattern(const std::u16string &path, const std::u16string &pattern)
{
    if (startsWithNoCase(path, pattern))
        return true;
    const size_t n = pattern.size();
    // The second try is made only for patterns of 8 to 255 units whose last eight units begin with
    // "PID_1". The unit at n - 3 is the second digit of the product ID, which is swapped between 3
    // and A. Example: a pattern ending "PID_13C0" also accepts a path that begins with the same
    // text ending "PID_1AC0".
    if (n < 8 || n > 255 || !startsWithNoCase(pattern.substr(n - 8), u"PID_1"))
        return false;
    std::u16string altered = pattern;
    char16_t &c = altered[n - 3];
    if (c == u'3')
        c = u'A';
    else if (c == u'A' || c == u'a')
        c = u'3';
    else
        return false;
    return startsWithNoCase(path, altered);
}

unsigned comNumberOfPath(const std::u16string &path, const std::u16string *pattern, int ttyWaitMs)
{
    const std::u16string lower = lowerAscii(path);
    char makerPrefix[32];
    // The hex digits are lower case, which matches the lower-cased path that it is compared with
    // exactly.
    std::snprintf(makerPrefix, sizeof makerPrefix, "\\\\?\\usb#vid_%04x&pid_", unsigned(ZDDS_MAKER_VID) & 0xFFFFu);
    const std::u16string maker = u16(makerPrefix);
    const bool onVirtualBus = startsWithNoCase(lower, u"\\\\?\\ZDS_VBUS#Zds_vcom#");
    // Requires the two units after the first two product digits to be "06", meaning a product ID
    // ending in 06. This test is made only when no pattern is given; with a pattern, only the
    // virtual-bus test or the pattern can admit the path.
    const bool makerCdc = !pattern && lower.size() >= maker.size() + 4 && lower.compare(0, maker.size(), maker) == 0
                          && lower[maker.size() + 2] == u'0' && lower[maker.size() + 3] == u'6';
    if (!onVirtualBus && !makerCdc && !(pattern && matchPathPattern(path, *pattern)))
        return 0;
    unsigned number = 0;
    if (onVirtualBus) {
        // No maker's virtual COM bus exists here; its ports never arrive.
    } else if (startsWithNoCase(lower, u"\\\\?\\com#")) {
        // Digits are read while the value stays at most 65535. The number is accepted only if at
        // least one digit was read, the digits end the path or meet '#', and the COM folder lists
        // that number. Example: "\\?\com#7" gives 7, while "\\?\com#70000" stops at 70000 and is
        // rejected.
        unsigned long n = 0;
        size_t i = 8;
        for (; i < lower.size() && lower[i] >= u'0' && lower[i] <= u'9' && n <= 65535; ++i)
            n = n * 10 + (lower[i] - u'0');
        if (i > 8 && n <= 65535 && (i == lower.size() || lower[i] == u'#')
            && findPort(zdcom::listComPorts(zdcom::comFolder()), unsigned(n)))
            number = unsigned(n);
    } else {
        // Each tty is compared, as ASCII, both with its COM port interface path and with its USB
        // device path. The loop stops on a match, at the deadline, or when the device is gone; a
        // ttyWaitMs of 0 or less gives exactly one pass.
        const std::string wanted = ascii(lower);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ttyWaitMs);
        for (;;) {
            // The links are re-added on every pass, so a tty that appears during the wait can gain
            // its link before the folder is read again.
            zdcom::addMissingDefaultLinks();
            for (const zdcom::ComPortEntry &port : zdcom::listComPorts(zdcom::comFolder())) {
                if (port.ttyName.empty())
                    continue;
                if (devpath::core::comPortPathForTty(port.ttyName) == wanted
                    || usbDevicePathOfTty(port.ttyName) == wanted) {
                    number = port.number;
                    break;
                }
            }
            if (number || std::chrono::steady_clock::now() >= deadline || !usbDevicePresent(wanted))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ZDS_LOG(4, "%s=%i", "port", int(number));
    return number;
}

bool getPortInfoFromReg(strucPortInfo *out, int comNumber, char *onVirtualBus)
{
    // Both outputs are cleared before any check, so a failure leaves a zeroed record; onVirtualBus
    // stays 0 on every path through this function.
    if (out)
        std::memset(out, 0, sizeof *out);
    if (onVirtualBus)
        *onVirtualBus = 0;
    if (!out || comNumber <= 0 || comNumber > 65535)
        return false;
    zdcom::addMissingDefaultLinks();
    const std::vector<zdcom::ComPortEntry> ports = zdcom::listComPorts(zdcom::comFolder());
    const zdcom::ComPortEntry *port = findPort(ports, unsigned(comNumber));
    if (!port)
        return false;
    std::string dir, ids, instance, id;
    int interfaceNumber = -1;
    // Falls back to the COM form whenever either lookup fails, so a USB tty whose ids cannot be
    // read is still reported.
    if (devpath::core::usbDeviceOfTty(port->ttyName, &dir, &interfaceNumber)
        && devpath::core::deviceIds(dir, interfaceNumber, &ids, &instance))
        id = "usb\\" + ids + "\\" + instance;
    else
        id = "com\\" + std::to_string(comNumber);
    // With the four-unit "\\?\" prefix, an id of at most 249 units keeps the path within kMaxPath:
    // 249 + 4 = 253.
    if (id.size() > 249) {
        ZDS_LOG(2, "%s %s", "get_port_info_from_reg", "instance id too long");
        return false;
    }
    writeRecord(*out, Com, u16("\\\\?\\" + id));
    return true;
}

bool usbserPath(int comNumber, std::u16string *path)
{
    if (comNumber <= 0 || comNumber > 65535)
        return false;
    zdcom::addMissingDefaultLinks();
    const std::vector<zdcom::ComPortEntry> ports = zdcom::listComPorts(zdcom::comFolder());
    const zdcom::ComPortEntry *port = findPort(ports, unsigned(comNumber));
    // Only entries typed PortTypeUsbCdc qualify. The whole-device path must then be non-empty and
    // at most 261 units long.
    if (!port || port->type != zdcom::PortTypeUsbCdc)
        return false;
    const std::string usb = usbDevicePathOfTty(port->ttyName);
    if (usb.empty() || usb.size() > 261)
        return false;
    *path = u16(usb);
    return true;
}

} // namespace zds
