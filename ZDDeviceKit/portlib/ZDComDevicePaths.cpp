#include "ZDComDevicePaths.h"

#include "ComPorts.h"
#include "DevicePath.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <map>

namespace zdkit {

namespace {
struct ComBehindUsb
{
    QString usbDeviceDir;  // canonical sysfs folder of the USB device
    QString ttySysfs;      // the tty's own sysfs folder
};

// The USB device behind the tty of one COM link; empty when it is not a USB tty.
ComBehindUsb usbBehind(const QString &linkPath)
{
    const QString target = QFileInfo(linkPath).symLinkTarget();
    if (target.isEmpty())
        return {};
    const QString ttyName = QFileInfo(target).fileName();
    const QString ttySysfs = QFileInfo(devpath::sysfsRoot() + QStringLiteral("/class/tty/") + ttyName).canonicalFilePath();
    if (ttyName.isEmpty() || ttySysfs.isEmpty())
        return {};
    const QString root = QFileInfo(devpath::sysfsRoot()).canonicalFilePath();
    QDir dir(ttySysfs);
    for (int depth = 0; depth < 16 && dir.absolutePath().startsWith(root + QLatin1Char('/')); ++depth) {
        if (QFileInfo::exists(dir.filePath(QStringLiteral("idVendor"))))
            return {dir.absolutePath(), ttySysfs};
        if (!dir.cdUp())
            break;
    }
    return {};
}
} // namespace

QMap<QString, QString> zdComDevicePaths()
{
    // COM links in COM number order.
    std::map<uint, QString> links;
    const QDir folder(QString::fromStdString(zdcom::comFolder()));
    const QStringList names = folder.entryList({QStringLiteral("COM*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const uint number = name.mid(3).toUInt(&ok);
        if (ok && number > 0)
            links.emplace(number, folder.filePath(name));
    }

    QMap<QString, QString> paths;
    QSet<QString> devicesGiven;
    for (const auto &link : links) {
        const ComBehindUsb usb = usbBehind(link.second);
        if (usb.usbDeviceDir.isEmpty())
            continue;
        QString path;
        if (!devicesGiven.contains(usb.usbDeviceDir)) {
            path = devpath::buildDevicePath(devpath::InterfaceKind::UsbDevice, usb.usbDeviceDir);
            devicesGiven.insert(usb.usbDeviceDir);
        } else {
            // The interface path of the tty, under the COM port interface class.
            path = devpath::devicePathForSysfs(usb.ttySysfs);
            const int classAt = path.lastIndexOf(QLatin1Char('#'));
            path = classAt < 0 ? QString() : path.left(classAt + 1) + QLatin1String(kComPortClassId);
        }
        if (!path.isEmpty())
            paths.insert(QString::number(link.first), path);
    }
    return paths;
}

} // namespace zdkit
