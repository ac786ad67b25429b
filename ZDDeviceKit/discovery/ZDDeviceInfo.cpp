/*
 * Builds the kit's device ids and copies a station's prefixed values onto the plain keys of the
 * device information map. Fixed tables pair each source key with the plain key that receives its
 * value, and copyKey writes both keys, so a source key that was absent exists, empty, afterwards.
 * makeDeviceId draws on a process-wide counter for USB devices, so repeated calls for one USB
 * device give different ids. copyGunInfo either records a sub-device id or lays the handheld's
 * identity over the plain keys, depending on "Base Som".
 */
#include "discovery/ZDDeviceInfo.h"
#include "ZDDeviceInfoKeys.h"

#include <atomic>

namespace zdkit {

namespace ZDDeviceInfo {

namespace {

// A source key and the plain key that receives its value.
struct KeyCopy
{
    const char *from;
    const char *to;
};

// Sets `to` from `from`; both keys exist afterwards.
void copyKey(ZDDeviceInfoMap &info, const char *from, const char *to)
{
    // info.value gives an empty string for an absent key; for example, without "Base Log Port"
    // both "Base Log Port" and "Log Port" end up mapped to "".
    const QString source = QString::fromLatin1(from);
    const QString value = info.value(source);
    info.insert(source, value);
    info.insert(QString::fromLatin1(to), value);
}

const KeyCopy kBaseCopies[] = {
    {"Base Product Name", "Product Name"},
    {"Base Serial Number", "Serial Number"},
    {"Base Bt Version", "Bluetooth Module Firmware Version"},
    {"Base Firmware Version", "Firmware Version"},
    {"Base Hardware Version", "Hardware Version"},
    {"Base Decoder Version", "Decoder Version"},
    {"Base OEM Serial Number", "OEM Serial Number"},
    {"Base kernel Version", "Kernel Version"},
    {"Base Use DHCP", "Use DHCP"},
    {"Base MAC Address", "MAC Address"},
    {"Base Ip Address", "Ip Address"},
    {"Base SubNetmask", "SubNetmask"},
    {"Base Gateway Address", "Gateway Address"},
    {"Base Tcp Port Number", "Tcp Port Number"},
    {"Base Log Port", "Log Port"},
    {"Base Is Connected To Configtool", "Is Connected To Configtool"},
};

// A handheld addressed as the device itself: its identity, and the base's network values.
const KeyCopy kGunCopies[] = {
    {"Gun Product Name", "Product Name"},
    {"Gun Serial Number", "Serial Number"},
    {"Gun Bt Version", "Bluetooth Module Firmware Version"},
    {"Gun Firmware Version", "Firmware Version"},
    {"Gun Hardware Version", "Hardware Version"},
    {"Gun Decoder Version", "Decoder Version"},
    {"Gun OEM Serial Number", "OEM Serial Number"},
    {"Gun kernel Version", "Kernel Version"},
    {"Base Use DHCP", "Use DHCP"},
    {"Base MAC Address", "MAC Address"},
    {"Base Ip Address", "Ip Address"},
    {"Base SubNetmask", "SubNetmask"},
    {"Base Gateway Address", "Gateway Address"},
};

// Copied only when the handheld sent them.
const KeyCopy kGunOptionalCopies[] = {
    {"Gun AIBD Version", "AIBD Version"},
    {"Gun AIBD Model Version", "AIBD Model Version"},
    {"Gun Manufacturing Date", "Manufacturing Date"},
    {"Gun LightBoard Version", "LightBoard Version"},
};

// Shared by every call and thread; the atomic increment keeps numbers distinct under concurrent
// calls, and the first USB id ends in ":USB1".
std::atomic<int> usbIdCounter{0};

} // namespace

QString makeDeviceId(const ZDDeviceInfoMap &info)
{
    const QString serial = info.value(ZDDeviceInfoKey::SerialNumber);
    const QString type = info.value(ZDDeviceInfoKey::DeviceType);
    // Example: serial "A1" gives "A1:USB1" on one call and "A1:USB2" on the next.
    if (type == QLatin1String("USB Device"))
        return serial + QStringLiteral(":USB%1").arg(++usbIdCounter);
    // An absent "COM" value gives "A1:COM" for serial "A1".
    if (type == QLatin1String("SerialPort Device"))
        return serial + QStringLiteral(":COM%1").arg(info.value(QStringLiteral("COM")));
    const QString mac = info.value(ZDDeviceInfoKey::MacAddress);
    return mac.isEmpty() ? serial : mac;
}

void copyBaseInfo(ZDDeviceInfoMap &info)
{
    for (const KeyCopy &c : kBaseCopies)
        copyKey(info, c.from, c.to);
}

void copyGunInfo(const QString &deviceId, ZDDeviceInfoMap &info)
{
    const QString gunSerialKey = ZDDeviceInfoKey::GunSerialNumber;
    // Both the contains test and the value test must pass; an absent key or any text other than
    // "1" goes on to the handheld branch.
    if (info.contains(ZDDeviceInfoKey::BaseSom) && info.value(ZDDeviceInfoKey::BaseSom) == QLatin1String("1")) {
        const QString gunSerial = info.value(gunSerialKey);
        info.insert(gunSerialKey, gunSerial);
        // Example: device id "X" and handheld serial "G7" give "X_G7"; the plain keys stay as the
        // base left them.
        info.insert(QStringLiteral("sub_DEVICEID"), deviceId + QLatin1Char('_') + gunSerial);
        return;
    }
    // An absent or empty handheld product name means no handheld; the map is left unchanged.
    if (info.value(ZDDeviceInfoKey::GunProductName).isEmpty())
        return;
    for (const KeyCopy &c : kGunCopies)
        copyKey(info, c.from, c.to);
    for (const KeyCopy &c : kGunOptionalCopies) {
        // The contains test keeps an absent optional key from being created empty, which
        // kGunCopies would do.
        if (info.contains(QString::fromLatin1(c.from)))
            copyKey(info, c.from, c.to);
    }
}

} // namespace ZDDeviceInfo

} // namespace zdkit
