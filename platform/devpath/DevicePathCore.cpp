/*
 * Builds synthetic device paths for USB devices, their HID and bulk interfaces and their ttys from
 * sysfs attributes, and finds the device node behind such a path. Building starts at a sysfs
 * folder and walks up to its USB device (locateUsbDevice), reads vendor, product, serial and class
 * attributes (deviceIds), then joins them with a kind prefix and class id (buildDevicePath).
 * nodeForDevicePath works the other way: it enumerates hidraw, tty or USB device folders, rebuilds
 * each one's path and compares it with the one wanted. Both roots are read from the environment on
 * every call, so another tree can replace /sys and /dev at run time.
 */
#include "DevicePathCore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <vector>

namespace devpath {
namespace core {
namespace {

// Strips leading and trailing ASCII whitespace; empty or all-whitespace text gives an empty
// string, and " 0c45\n" gives "0c45".
std::string trimmed(std::string text)
{
    const char *space = " \t\r\n\v\f";
    const size_t first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(space);
    return text.substr(first, last - first + 1);
}

std::string readAttribute(const std::string &dir, const char *name)
{
    // The "e" mode flag opens with close-on-exec; a missing or unreadable attribute gives an empty
    // string, which the number parsers below reject.
    FILE *file = std::fopen((dir + '/' + name).c_str(), "re");
    if (!file)
        return std::string();
    // Attributes are one short line; a bound keeps a strange file from being read whole.
    char buffer[4096];
    // Only the first 4096 bytes are read; a longer file is cut there before trimming.
    const size_t n = std::fread(buffer, 1, sizeof buffer, file);
    std::fclose(file);
    return trimmed(std::string(buffer, n));
}

// Accepts only text that strtoul consumes to its end, so "12" gives 12 and "12x" fails. A leading
// sign is refused because strtoul would turn "-1" into a huge value. value is written even when
// the result is false.
bool parseNumber(const std::string &text, int base, unsigned long &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    value = std::strtoul(text.c_str(), &end, base);
    return end && *end == '\0' && text[0] != '-' && text[0] != '+';
}

// A four-digit lower-case hexadecimal id, or empty when the text is no hexadecimal number.
std::string hexId(const std::string &text)
{
    unsigned long value = 0;
    // Values above 0xFFFF are refused so the id is always four digits: "46d" parses to 0x46d and
    // prints as "046d".
    if (!parseNumber(text, 16, value) || value > 0xFFFF)
        return std::string();
    char out[8];
    std::snprintf(out, sizeof out, "%04lx", value);
    return out;
}

bool isComposite(const std::string &usbDeviceDir)
{
    unsigned long interfaces = 0, deviceClass = 0;
    // A device with zero or one interface, or an unreadable count, is never composite.
    if (!parseNumber(readAttribute(usbDeviceDir, "bNumInterfaces"), 10, interfaces) || interfaces <= 1)
        return false;
    // Class 0x02 (communications) and 0xFF (vendor) devices with several interfaces are one
    // function; only class 0x00 (per interface) and 0xEF (miscellaneous) are composite.
    return parseNumber(readAttribute(usbDeviceDir, "bDeviceClass"), 16, deviceClass)
           && (deviceClass == 0x00 || deviceClass == 0xEF);
}

bool exists(const std::string &path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

// realpath resolves symlinks and "..", so class entries lead into the device tree; a path that
// does not exist gives an empty string.
std::string canonical(const std::string &path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/a/b" gives "/a"; "/a" and text without a slash both give "/", so repeated calls end at the
// root.
std::string parentOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string lower(std::string text)
{
    for (char &c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}


// An unset or empty variable takes the fallback. Trailing slashes are dropped but a lone "/"
// stays, so "/tmp/sys//" gives "/tmp/sys".
std::string envRoot(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    std::string root = value && *value ? value : fallback;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

} // namespace

std::string sysfsRoot() { return envRoot("ZD_SYSFS_ROOT", "/sys"); }

std::vector<std::string> directoryEntries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (const dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.emplace_back(e->d_name);
        closedir(d);
    }
    // Sorting keeps enumeration order stable, so the first match in nodeForDevicePath does not
    // depend on readdir order. The '.' test also skips any hidden name.
    std::sort(names.begin(), names.end());
    return names;
}
std::string devRoot() { return envRoot("ZD_DEV_ROOT", "/dev"); }

// Moves a kernel path under /sys to the configured root: with root "/tmp/s", "/sys/bus/usb"
// becomes "/tmp/s/bus/usb", because substr(4) keeps the slash. A path already under the root, any
// path when the root is /sys, and any path outside /sys come back unchanged.
std::string toSysfsPath(const std::string &kernelPath)
{
    const std::string root = sysfsRoot();
    if (root == "/sys" || kernelPath.compare(0, root.size() + 1, root + '/') == 0)
        return kernelPath;
    if (kernelPath.compare(0, 5, "/sys/") == 0)
        return root + kernelPath.substr(4);
    return kernelPath;
}

// ASCII letters are lower-cased; digits, '.', '_' and '-' are kept; every other ASCII byte becomes
// '_'. Each non-ASCII character becomes one '_', or two for a 4-byte sequence. The output stops at
// 64 units. For example "AB:1" gives "ab_1", and an empty serial returns portName unchanged.
std::string instanceName(const std::string &serial, const std::string &portName)
{
    if (serial.empty())
        return portName;
    // Counted in UTF-16 units, as the kit counts them: a character beyond the BMP is two.
    std::string name;
    size_t units = 0;
    for (size_t i = 0; i < serial.size() && units < 64;) {
        const unsigned char c = static_cast<unsigned char>(serial[i]);
        if (c < 0x80) {
            const char l = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
            const bool allowed = (l >= '0' && l <= '9') || (l >= 'a' && l <= 'z') || l == '.' || l == '_' || l == '-';
            name += allowed ? l : '_';
            ++units;
            ++i;
            continue;
        }
        // The sequence length comes from the lead byte alone; a stray continuation byte counts as
        // a one-unit character, and a truncated sequence at the end moves i past size, which ends
        // the loop.
        const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        name += '_';
        ++units;
        // The second '_' is dropped when only one unit is left, so the count never passes 64.
        if (len == 4 && units < 64) {
            name += '_';
            ++units;
        }
        i += len;
    }
    return name;
}

// idVendor "46d" and idProduct "c52b" on interface 2 of a composite device give
// "vid_046d&pid_c52b&mi_02". Without a serial, the instance is the device folder's own name.
bool deviceIds(const std::string &usbDeviceDir, int interfaceNumber, std::string *ids, std::string *instance)
{
    const std::string vid = hexId(readAttribute(usbDeviceDir, "idVendor"));
    const std::string pid = hexId(readAttribute(usbDeviceDir, "idProduct"));
    if (vid.empty() || pid.empty())
        return false;
    *instance = lower(instanceName(readAttribute(usbDeviceDir, "serial"), baseName(usbDeviceDir)));
    *ids = "vid_" + vid + "&pid_" + pid;
    // A negative interface number, or a device that is not composite, leaves out the "&mi_" part.
    if (interfaceNumber >= 0 && isComposite(usbDeviceDir)) {
        char mi[16];
        // The mask keeps the number to two hex digits.
        std::snprintf(mi, sizeof mi, "&mi_%02x", unsigned(interfaceNumber) & 0xFFu);
        *ids += mi;
    }
    return true;
}

std::string buildDevicePath(Kind kind, const std::string &usbDeviceDir, int interfaceNumber)
{
    std::string ids, instance;
    // A UsbDevice path never has an interface part, so -1 is passed whatever the caller gave.
    if (!deviceIds(usbDeviceDir, kind == Kind::UsbDevice ? -1 : interfaceNumber, &ids, &instance))
        return std::string();
    const char *prefix = kind == Kind::Hid ? "hid" : "usb";
    const char *classId = kind == Kind::UsbDevice ? "{a5dcbf10-6530-11d2-901f-00c04fb951ed}"
                          : kind == Kind::Hid     ? "{4d1e55b2-f16f-11cf-88cb-001111000030}"
                          : kind == Kind::Bulk    ? "{92d262ba-9d9b-4722-b62b-31e87f107733}"
                                                  : kComPortClassId;
    return lower(std::string("\\\\?\\") + prefix + '#' + ids + '#' + instance + '#' + classId);
}

namespace {

// Walks up from a sysfs folder to the USB device above it, noting the interface on the way.
bool locateUsbDevice(const std::string &sysfsPath, std::string *deviceDir, int *interfaceNumber, bool *belowInterface)
{
    // Both paths are canonicalized, so a symlinked entry such as class/hidraw/hidraw0 resolves
    // into the device tree and the prefix test against the root holds.
    const std::string root = canonical(sysfsRoot());
    std::string dir = canonical(sysfsPath);
    *interfaceNumber = -1;
    *belowInterface = false;
    if (root.empty() || dir.empty())
        return false;
    // The walk stops after 64 levels, on leaving the root, or on reaching the root itself; each of
    // these gives false.
    for (int depth = 0; depth < 64 && dir.compare(0, root.size(), root) == 0 && dir.size() > root.size(); ++depth) {
        // The first folder that has both attributes counts as the device.
        if (exists(dir + "/idVendor") && exists(dir + "/bNumInterfaces")) {
            *deviceDir = dir;
            return true;
        }
        // Only the interface nearest the starting folder is recorded. Its number is read as hex,
        // so "0a" gives 10; an unreadable number leaves -1 but still marks the path as below an
        // interface.
        if (!*belowInterface && exists(dir + "/bInterfaceNumber")) {
            unsigned long number = 0;
            *interfaceNumber = parseNumber(readAttribute(dir, "bInterfaceNumber"), 16, number) ? int(number) : -1;
            *belowInterface = true;
        }
        dir = parentOf(dir);
    }
    return false;
}

} // namespace

std::string devicePathForSysfs(const std::string &sysfsPath)
{
    // The name test uses the path as given, before any resolving.
    const bool isHidraw = baseName(sysfsPath).compare(0, 6, "hidraw") == 0;
    std::string device;
    int interfaceNumber = -1;
    bool belowInterface = false;
    if (!locateUsbDevice(sysfsPath, &device, &interfaceNumber, &belowInterface))
        return std::string();
    // A folder that is the USB device itself, and is not hidraw, gets the device path; a hidraw
    // folder gets a HID path and any other folder below an interface gets a bulk path.
    if (!belowInterface && !isHidraw)
        return buildDevicePath(Kind::UsbDevice, device);
    return buildDevicePath(isHidraw ? Kind::Hid : Kind::Bulk, device, interfaceNumber);
}

bool isBulkInterface(const std::string &interfaceDir)
{
    unsigned long value = 0;
    if (!parseNumber(readAttribute(interfaceDir, "bInterfaceClass"), 16, value) || value != 0xFF)
        return false;
    bool in = false, out = false;
    for (const std::string &name : directoryEntries(interfaceDir)) {
        if (name.compare(0, 3, "ep_") != 0)
            continue;
        const std::string ep = interfaceDir + '/' + name;
        // The low two bits of bmAttributes are the USB transfer type, and 2 is bulk; other
        // endpoints are skipped.
        if (!parseNumber(readAttribute(ep, "bmAttributes"), 16, value) || (value & 0x3) != 0x2)
            continue;
        const std::string direction = readAttribute(ep, "direction");
        in = in || direction == "in";
        out = out || direction == "out";
    }
    // One bulk endpoint in each direction is needed; the order of the ep_ folders does not matter.
    return in && out;
}

bool usbDeviceOfTty(const std::string &ttyName, std::string *usbDeviceDir, int *interfaceNumber)
{
    // Names with a slash or a leading dot are refused, so the lookup stays inside class/tty.
    if (ttyName.empty() || ttyName.find('/') != std::string::npos || ttyName[0] == '.')
        return false;
    bool belowInterface = false;
    // A tty whose walk reaches a USB device without passing an interface is refused as well.
    return locateUsbDevice(sysfsRoot() + "/class/tty/" + ttyName, usbDeviceDir, interfaceNumber, &belowInterface)
           && belowInterface;
}

std::string comPortPathForTty(const std::string &ttyName)
{
    std::string device;
    int interfaceNumber = -1;
    if (!usbDeviceOfTty(ttyName, &device, &interfaceNumber))
        return std::string();
    return buildDevicePath(Kind::ComPort, device, interfaceNumber);
}

std::string ttyDriver(const std::string &ttyName)
{
    if (ttyName.empty() || ttyName.find('/') != std::string::npos || ttyName[0] == '.')
        return std::string();
    // Follows the device/driver link and takes its last part; when the link is absent, canonical
    // gives an empty string and so does baseName.
    return baseName(canonical(sysfsRoot() + "/class/tty/" + ttyName + "/device/driver"));
}

// The form of the path chooses what is enumerated: the "hid#" prefix means hidraw entries, the COM
// port class id suffix means ttys, and anything else means bus/usb/devices. Each candidate's path
// is rebuilt and compared with the lowered input, and the first match in sorted order wins.
std::string nodeForDevicePath(const std::string &devicePath)
{
    const std::string wanted = lower(devicePath);
    const std::string sysfs = sysfsRoot();
    if (wanted.compare(0, 8, "\\\\?\\hid#") == 0) {
        for (const std::string &name : directoryEntries(sysfs + "/class/hidraw"))
            if (devicePathForSysfs(sysfs + "/class/hidraw/" + name) == wanted)
                return devRoot() + '/' + name;
        return std::string();
    }
    // 38 is the length of kComPortClassId: 36 characters inside the braces and two braces.
    if (wanted.size() > 38 && wanted.compare(wanted.size() - 38, 38, kComPortClassId) == 0) {
        for (const std::string &name : directoryEntries(sysfs + "/class/tty"))
            if (comPortPathForTty(name) == wanted)
                return devRoot() + '/' + name;
        return std::string();
    }
    for (const std::string &name : directoryEntries(sysfs + "/bus/usb/devices")) {
        const std::string dir = sysfs + "/bus/usb/devices/" + name;
        if (devicePathForSysfs(dir) != wanted)
            continue;
        // An interface's node is its device's.
        const std::string device = exists(dir + "/busnum") ? dir : canonical(dir + "/..");
        unsigned long bus = 0, number = 0;
        if (!parseNumber(readAttribute(device, "busnum"), 10, bus) || !parseNumber(readAttribute(device, "devnum"), 10, number))
            return std::string();
        char node[32];
        // Bus 1, device 5 gives "/bus/usb/001/005".
        std::snprintf(node, sizeof node, "/bus/usb/%03lu/%03lu", bus, number);
        return devRoot() + node;
    }
    return std::string();
}

} // namespace core
} // namespace devpath
