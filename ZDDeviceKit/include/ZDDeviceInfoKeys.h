#pragma once
// The keys of the device information map (ZDDeviceInfoMap) that the kit fills and the program
// reads. The texts are fixed: devices report them, and stored device lists use them.
// Constants only; usable from any thread.

#include <QLatin1String>

namespace ZDDeviceInfoKey {

constexpr QLatin1String SerialNumber("Serial Number");
constexpr QLatin1String IpAddress("Ip Address");
constexpr QLatin1String TcpPortNumber("Tcp Port Number");
constexpr QLatin1String MacAddress("MAC Address");
constexpr QLatin1String LogPort("Log Port");
constexpr QLatin1String Dll("DLL"); // which transport reaches the device
constexpr QLatin1String ProductName("Product Name");
constexpr QLatin1String DeviceType("Device Type");
constexpr QLatin1String FirmwareVersion("Firmware Version");
constexpr QLatin1String GunProductName("Gun Product Name");
constexpr QLatin1String GunSerialNumber("Gun Serial Number");
constexpr QLatin1String BaseSom("Base Som");

} // namespace ZDDeviceInfoKey
