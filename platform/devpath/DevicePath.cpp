/*
 * Each function converts its QString arguments with toStdString, calls the core function of the
 * same name, and converts the result back with fromStdString, so all behaviour lives in the core.
 */
#include "DevicePath.h"

#include "DevicePathCore.h"

// The Qt face of the plain C++ core, which the port library shares: one implementation.
namespace devpath {
namespace {

std::string local(const QString &text) { return text.toStdString(); }
QString qt(const std::string &text) { return QString::fromStdString(text); }

core::Kind coreKind(InterfaceKind kind)
{
    // Hid and Bulk map to their core kinds; every other value, UsbDevice included, maps to
    // core::Kind::UsbDevice.
    return kind == InterfaceKind::Hid ? core::Kind::Hid : kind == InterfaceKind::Bulk ? core::Kind::Bulk
                                                                                       : core::Kind::UsbDevice;
}

} // namespace

QString sysfsRoot() { return qt(core::sysfsRoot()); }

QString toSysfsPath(const QString &kernelPath) { return qt(core::toSysfsPath(local(kernelPath))); }

QString instanceName(const QString &serial, const QString &portName)
{
    return qt(core::instanceName(local(serial), local(portName)));
}

QString buildDevicePath(InterfaceKind kind, const QString &usbDeviceDir, int interfaceNumber)
{
    return qt(core::buildDevicePath(coreKind(kind), local(usbDeviceDir), interfaceNumber));
}

QString devicePathForSysfs(const QString &sysfsPath) { return qt(core::devicePathForSysfs(local(sysfsPath))); }

} // namespace devpath
