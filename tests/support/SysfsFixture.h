#pragma once
// Small sysfs trees for tests of code that reads USB devices from sysfs: a USB device folder
// with its attributes, its interface folders (class, endpoints), hidraw nodes and ttys below an
// interface, platform UARTs, and the class/hidraw and class/tty links. Point ZD_SYSFS_ROOT at
// root() to use it.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class SysfsFixture
{
public:
    SysfsFixture()
    {
        QDir(root()).mkpath(QStringLiteral("class/hidraw"));
        QDir(root()).mkpath(QStringLiteral("class/tty"));
    }

    QString root() const { return m_dir.path(); }
    bool isValid() const { return m_dir.isValid(); }

    // A USB device at devices/pci0000:00/usb1/<port> with the given attribute files (for
    // example idVendor "0483", serial "...", bNumInterfaces " 2", bDeviceClass "00") and one
    // interface folder "<port>:1.<n>" per interface. Returns the device folder.
    QString addUsbDevice(const QString &port, const QMap<QString, QString> &attributes, int interfaces)
    {
        const QString dir = root() + QStringLiteral("/devices/pci0000:00/usb1/") + port;
        QDir().mkpath(dir);
        for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
            writeFile(dir + QLatin1Char('/') + it.key(), it.value() + QLatin1Char('\n'));
        for (int i = 0; i < interfaces; ++i) {
            const QString interfaceDir = interfaceFolder(dir, i);
            QDir().mkpath(interfaceDir);
            writeFile(interfaceDir + QStringLiteral("/bInterfaceNumber"), QStringLiteral("%1\n").arg(i, 2, 10, QLatin1Char('0')));
        }
        // As in sysfs, bus/usb/devices lists devices and interfaces by name.
        QDir().mkpath(root() + QStringLiteral("/bus/usb/devices"));
        QFile::link(dir, root() + QStringLiteral("/bus/usb/devices/") + port);
        for (int i = 0; i < interfaces; ++i)
            QFile::link(interfaceFolder(dir, i), root() + QStringLiteral("/bus/usb/devices/") + QDir(interfaceFolder(dir, i)).dirName());
        return dir;
    }

    static QString interfaceFolder(const QString &deviceDir, int interfaceNumber)
    {
        return QStringLiteral("%1/%2:1.%3").arg(deviceDir, QDir(deviceDir).dirName()).arg(interfaceNumber);
    }

    // A hidraw node below one interface of a device, linked from class/hidraw. Returns the
    // node's folder below the interface.
    QString addHidraw(const QString &deviceDir, int interfaceNumber, const QString &name)
    {
        const QString node = interfaceFolder(deviceDir, interfaceNumber) + QStringLiteral("/0003:0483:5740.0001/hidraw/") + name;
        QDir().mkpath(node);
        QFile::link(node, root() + QStringLiteral("/class/hidraw/") + name);
        return node;
    }

    // Interface n's class (hexadecimal, as "ff") and, with bulk, a bulk IN and a bulk OUT
    // endpoint (ep_81, ep_02).
    static void setInterface(const QString &deviceDir, int interfaceNumber, const QString &interfaceClass, bool bulk)
    {
        const QString dir = interfaceFolder(deviceDir, interfaceNumber);
        writeFile(dir + QStringLiteral("/bInterfaceClass"), interfaceClass + QLatin1Char('\n'));
        if (!bulk)
            return;
        for (const auto &ep : {qMakePair(QStringLiteral("ep_81"), QStringLiteral("in")),
                               qMakePair(QStringLiteral("ep_02"), QStringLiteral("out"))}) {
            QDir().mkpath(dir + QLatin1Char('/') + ep.first);
            writeFile(dir + QLatin1Char('/') + ep.first + QStringLiteral("/bmAttributes"), QStringLiteral("02\n"));
            writeFile(dir + QLatin1Char('/') + ep.first + QStringLiteral("/direction"), ep.second + QLatin1Char('\n'));
        }
    }

    // A tty below one interface of a USB device (as cdc_acm and USB serial drivers make them),
    // linked from class/tty, its interface bound to `driver`. Returns the tty's folder.
    QString addUsbTty(const QString &deviceDir, int interfaceNumber, const QString &name, const QString &driver)
    {
        const QString interfaceDir = interfaceFolder(deviceDir, interfaceNumber);
        return addTty(interfaceDir, name, driver);
    }

    // A platform UART ttyS<k> with its sysfs "type" (0: no UART behind it).
    QString addPlatformTty(const QString &name, int uartType)
    {
        const QString port = root() + QStringLiteral("/devices/platform/serial8250");
        const QString dir = addTty(port, name, QStringLiteral("serial8250"));
        writeFile(dir + QStringLiteral("/type"), QStringLiteral("%1\n").arg(uartType));
        return dir;
    }

    static void writeFile(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

private:
    QString addTty(const QString &parentDir, const QString &name, const QString &driver)
    {
        const QString dir = parentDir + QStringLiteral("/tty/") + name;
        QDir().mkpath(dir);
        QFile::link(parentDir, dir + QStringLiteral("/device"));
        const QString driverDir = root() + QStringLiteral("/bus/drivers/") + driver;
        QDir().mkpath(driverDir);
        QFile::remove(parentDir + QStringLiteral("/driver"));
        QFile::link(driverDir, parentDir + QStringLiteral("/driver"));
        QFile::link(dir, root() + QStringLiteral("/class/tty/") + name);
        return dir;
    }

    QTemporaryDir m_dir;
};
