#pragma once
// USB devices of the maker for the port library's listing, for tests and benchmarks of scans: a
// fixture sysfs tree and dev root (set in ZD_SYSFS_ROOT and ZD_DEV_ROOT for the fixture's life),
// simulated HID scanners and a bulk device on socket nodes, a cdc_acm port in front of a pty.
// Needs zdsimdevice and the port library's generated ZDDSProductIds.h. One thread only.

#include "SimPtyDevice.h"
#include "SimUsbDevice.h"
#include "SysfsFixture.h"
#include "ZDDSProductIds.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace zdtest {

using zdsim::SimPtyDevice;
using zdsim::SimUsbDevice;

class UsbFixture
{
public:
    UsbFixture()
    {
        qputenv("ZD_SYSFS_ROOT", QFile::encodeName(m_sysfs.root()));
        qputenv("ZD_DEV_ROOT", QFile::encodeName(m_dev.path()));
        QDir().mkpath(m_dev.filePath(QStringLiteral("bus/usb/001")));
    }
    ~UsbFixture()
    {
        m_devices.clear();
        qunsetenv("ZD_SYSFS_ROOT");
        qunsetenv("ZD_DEV_ROOT");
    }
    bool isValid() const { return m_sysfs.isValid() && m_dev.isValid(); }
    QString devRoot() const { return m_dev.path(); }

    // A HidPos scanner (one interface), or with `composite` a HidPosMi one on interface 01 of a
    // two-interface device. Returns the simulated scanner; `sysfsNode` gets its hidraw folder.
    SimUsbDevice *addHidScanner(const QString &port, const QByteArray &serial, bool composite, QString *sysfsNode)
    {
        const QString dir = m_sysfs.addUsbDevice(port, usbAttributes(composite ? 0x22 : 0x10, serial, composite ? 2 : 1), composite ? 2 : 1);
        const QString name = QStringLiteral("hidraw%1").arg(m_hidraws++);
        const QString node = m_sysfs.addHidraw(dir, composite ? 1 : 0, name);
        if (sysfsNode)
            *sysfsNode = node;
        auto device = std::make_unique<SimUsbDevice>(SimUsbDevice::Hid, m_dev.filePath(name));
        zdsim::SimDeviceModel model;
        model.identity.serialNumber = serial;
        device->answerFrames(model);
        if (!device->start())
            return nullptr;
        m_devices.push_back(std::move(device));
        return m_devices.back().get();
    }
    // A DataPipe device: one vendor-class interface with bulk endpoints, its node a socket.
    SimUsbDevice *addBulkDevice(const QString &port, int deviceNumber)
    {
        auto attributes = usbAttributes(0x01, "PIPE1", 1);
        attributes.insert(QStringLiteral("busnum"), QStringLiteral("1"));
        attributes.insert(QStringLiteral("devnum"), QString::number(deviceNumber));
        const QString dir = m_sysfs.addUsbDevice(port, attributes, 1);
        SysfsFixture::setInterface(dir, 0, QStringLiteral("ff"), true);
        auto device = std::make_unique<SimUsbDevice>(
            SimUsbDevice::Bulk, m_dev.filePath(QStringLiteral("bus/usb/001/%1").arg(deviceNumber, 3, 10, QLatin1Char('0'))));
        if (!device->start())
            return nullptr;
        m_devices.push_back(std::move(device));
        return m_devices.back().get();
    }
    // The virtual COM port of a USB device of another maker: COM<n> -> <dev root>/ttyACMk -> the
    // pty of `device`. `usbDeviceDir` gets the USB device's sysfs folder.
    bool addAcmPort(const QString &port, const QString &comFolder, int comNumber, const SimPtyDevice &device,
                    QString *usbDeviceDir = nullptr)
    {
        auto attributes = usbAttributes(0, "ACM1", 1);
        attributes.insert(QStringLiteral("idVendor"), QStringLiteral("1234"));
        const QString dir = m_sysfs.addUsbDevice(port, attributes, 1);
        if (usbDeviceDir)
            *usbDeviceDir = dir;
        const QString name = QStringLiteral("ttyACM%1").arg(m_acms++);
        m_sysfs.addUsbTty(dir, 0, name, QStringLiteral("cdc_acm"));
        return QFile::link(device.slavePath(), m_dev.filePath(name))
               && QFile::link(m_dev.filePath(name), QDir(comFolder).filePath(QStringLiteral("COM%1").arg(comNumber)));
    }

private:
    static QMap<QString, QString> usbAttributes(int productLow, const QByteArray &serial, int interfaces)
    {
        return {{QStringLiteral("idVendor"), QStringLiteral("%1").arg(ZDDS_MAKER_VID, 4, 16, QLatin1Char('0'))},
                {QStringLiteral("idProduct"), QStringLiteral("%1").arg(0x0100 | productLow, 4, 16, QLatin1Char('0'))},
                {QStringLiteral("serial"), QString::fromLatin1(serial)},
                {QStringLiteral("bNumInterfaces"), QStringLiteral(" %1").arg(interfaces)},
                {QStringLiteral("bDeviceClass"), QStringLiteral("00")}};
    }

    SysfsFixture m_sysfs;
    QTemporaryDir m_dev;
    std::vector<std::unique_ptr<SimUsbDevice>> m_devices;
    int m_hidraws = 0;
    int m_acms = 0;
};

} // namespace zdtest
