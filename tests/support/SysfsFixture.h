#pragma once
// Small sysfs trees for tests of code that reads USB devices from sysfs: a USB device folder
// with its attributes, its interface folders, hidraw nodes below an interface, and the
// /sys/class/hidraw links. Point ZD_SYSFS_ROOT at root() to use it.

#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class SysfsFixture
{
public:
    SysfsFixture() { QDir(root()).mkpath(QStringLiteral("class/hidraw")); }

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

    static void writeFile(const QString &path, const QString &text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }

private:
    QTemporaryDir m_dir;
};
