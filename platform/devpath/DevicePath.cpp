#include "DevicePath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace devpath {
namespace {

QString readAttribute(const QString &dir, const char *name)
{
    QFile file(dir + QLatin1Char('/') + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Attributes are one short line; a bound keeps a strange file from being read whole.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// A four-digit lower-case hexadecimal id, or empty when the text is no hexadecimal number.
QString hexId(const QString &text)
{
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    if (!ok || value > 0xFFFF)
        return QString();
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

bool isComposite(const QString &usbDeviceDir)
{
    bool ok = false;
    const int interfaces = readAttribute(usbDeviceDir, "bNumInterfaces").toInt(&ok);
    if (!ok || interfaces <= 1)
        return false;
    // Class 0x02 (communications) and 0xFF (vendor) devices with several interfaces are one
    // function; only class 0x00 (per interface) and 0xEF (miscellaneous) are composite.
    const uint deviceClass = readAttribute(usbDeviceDir, "bDeviceClass").toUInt(&ok, 16);
    return ok && (deviceClass == 0x00 || deviceClass == 0xEF);
}

bool hasAttribute(const QString &dir, const char *name)
{
    return QFileInfo::exists(dir + QLatin1Char('/') + QLatin1String(name));
}

} // namespace

QString sysfsRoot()
{
    QString root = qEnvironmentVariable("ZD_SYSFS_ROOT");
    if (root.isEmpty())
        root = QStringLiteral("/sys");
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root;
}

QString toSysfsPath(const QString &kernelPath)
{
    const QString root = sysfsRoot();
    if (root == QLatin1String("/sys") || kernelPath.startsWith(root + QLatin1Char('/')))
        return kernelPath;
    if (kernelPath.startsWith(QLatin1String("/sys/")))
        return root + kernelPath.mid(4);
    return kernelPath;
}

QString instanceName(const QString &serial, const QString &portName)
{
    if (serial.isEmpty())
        return portName;
    QString name = serial.toLower();
    for (QChar &c : name) {
        const ushort u = c.unicode();
        const bool allowed = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || u == '.' || u == '_' || u == '-';
        if (!allowed)
            c = QLatin1Char('_');
    }
    return name.left(64);
}

QString buildDevicePath(InterfaceKind kind, const QString &usbDeviceDir, int interfaceNumber)
{
    const QString vid = hexId(readAttribute(usbDeviceDir, "idVendor"));
    const QString pid = hexId(readAttribute(usbDeviceDir, "idProduct"));
    if (vid.isEmpty() || pid.isEmpty())
        return QString();
    const QString instance = instanceName(readAttribute(usbDeviceDir, "serial"), QFileInfo(usbDeviceDir).fileName());

    QString ids = QStringLiteral("vid_%1&pid_%2").arg(vid, pid);
    if (kind != InterfaceKind::UsbDevice && interfaceNumber >= 0 && isComposite(usbDeviceDir))
        ids += QStringLiteral("&mi_%1").arg(interfaceNumber, 2, 16, QLatin1Char('0'));

    const char *prefix = kind == InterfaceKind::Hid ? "hid" : "usb";
    const char *classId = kind == InterfaceKind::UsbDevice ? kUsbDeviceClassId
                          : kind == InterfaceKind::Hid     ? kHidClassId
                                                           : kBulkClassId;
    return QStringLiteral("\\\\?\\%1#%2#%3#%4").arg(QLatin1String(prefix), ids, instance, QLatin1String(classId)).toLower();
}

QString devicePathForSysfs(const QString &sysfsPath)
{
    QString root = QFileInfo(sysfsRoot()).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    QString dir = QFileInfo(sysfsPath).canonicalFilePath();
    if (dir.isEmpty())
        return QString();
    const bool isHidraw = QFileInfo(dir).fileName().startsWith(QLatin1String("hidraw"));
    int interfaceNumber = -1;
    bool belowInterface = false;
    // Walk up to the USB device, noting the interface on the way.
    for (int depth = 0; depth < 64 && dir.startsWith(root) && dir.size() > root.size(); ++depth) {
        if (hasAttribute(dir, "idVendor") && hasAttribute(dir, "bNumInterfaces")) {
            if (!belowInterface && !isHidraw)
                return buildDevicePath(InterfaceKind::UsbDevice, dir);
            return buildDevicePath(isHidraw ? InterfaceKind::Hid : InterfaceKind::Bulk, dir, interfaceNumber);
        }
        if (!belowInterface && hasAttribute(dir, "bInterfaceNumber")) {
            bool ok = false;
            interfaceNumber = readAttribute(dir, "bInterfaceNumber").toInt(&ok, 16);
            if (!ok)
                interfaceNumber = -1;
            belowInterface = true;
        }
        dir = QFileInfo(dir).path();
    }
    return QString();
}

} // namespace devpath
