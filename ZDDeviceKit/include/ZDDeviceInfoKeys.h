#pragma once
// The keys of the device information map (ZDDeviceInfoMap) that the kit fills and the program
// reads. The texts are fixed: devices report them, and stored device lists use them.
// Constants only; usable from any thread.

#include <QLatin1String>

namespace ZDDeviceInfoKey {

// The length from the literal's type, so every compiler can take it as a constant.
template <int N> constexpr QLatin1String key(const char (&text)[N])
{
    return QLatin1String(text, N - 1);
}

constexpr QLatin1String SerialNumber = key("Serial Number");
constexpr QLatin1String IpAddress = key("Ip Address");
constexpr QLatin1String TcpPortNumber = key("Tcp Port Number");
constexpr QLatin1String MacAddress = key("MAC Address");
constexpr QLatin1String LogPort = key("Log Port");
constexpr QLatin1String Dll = key("DLL"); // which transport reaches the device
constexpr QLatin1String ProductName = key("Product Name");
constexpr QLatin1String DeviceType = key("Device Type");
constexpr QLatin1String FirmwareVersion = key("Firmware Version");
constexpr QLatin1String GunProductName = key("Gun Product Name");
constexpr QLatin1String GunSerialNumber = key("Gun Serial Number");
constexpr QLatin1String BaseSom = key("Base Som");

} // namespace ZDDeviceInfoKey
