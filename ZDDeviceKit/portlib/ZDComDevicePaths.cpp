#include "ZDComDevicePaths.h"

#include "ComFolder.h"
#include "ComPorts.h"
#include "DevicePathCore.h"

#include <set>

namespace zdkit {

QMap<QString, QString> zdComDevicePaths()
{
    // The ports the port library lists (present ttys only), in COM number order.
    QMap<QString, QString> paths;
    std::set<std::string> devicesGiven;
    for (const zdcom::ComPortEntry &port : zdcom::listComPorts(zdcom::comFolder())) {
        std::string usbDevice;
        int interfaceNumber = -1;
        if (!devpath::core::usbDeviceOfTty(port.ttyName, &usbDevice, &interfaceNumber))
            continue;
        // The first port of a device gets the device's path, every further one the path of
        // its own COM port interface, so that one device path names one port at most.
        const std::string path = devicesGiven.insert(usbDevice).second
                                     ? devpath::core::buildDevicePath(devpath::core::Kind::UsbDevice, usbDevice)
                                     : devpath::core::comPortPathForTty(port.ttyName);
        if (!path.empty())
            paths.insert(QString::number(port.number), QString::fromStdString(path));
    }
    return paths;
}

} // namespace zdkit
