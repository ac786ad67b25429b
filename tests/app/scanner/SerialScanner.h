#pragma once
// The simulated scanner behind a serial port, for the tests of what runs on a serial scanner.

#include "ScannerTestEnv.h"
#include "SimPtyDevice.h"
#include "SysfsFixture.h"

#include "base/ZDConfig.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace scannertest {

// The simulated scanner behind a serial port, connected by COM number. Its COM link leads through
// a USB device's tty (a sysfs tree and a device root of the test's own), so the port has a device
// path, and a removal notice for that path reaches the connection as it would from the system.
struct SerialScanner
{
    SysfsFixture sysfs;
    QTemporaryDir devRoot;
    QTemporaryDir ptyFolder;
    std::unique_ptr<zdsim::SimPtyDevice> pty;
    QString comLink;
    QString devicePath;
    QPointer<ZDDeviceConnector> connector;

    bool start(const QString &id, int com, const std::function<void(zdsim::SimDeviceModel &)> &prepare)
    {
        if (!sysfs.isValid() || !devRoot.isValid() || !ptyFolder.isValid())
            return failed("temporary folders");
        qputenv("ZD_SYSFS_ROOT", QFile::encodeName(sysfs.root()));
        qputenv("ZD_DEV_ROOT", QFile::encodeName(devRoot.path()));
        const QString usb = sysfs.addUsbDevice(QStringLiteral("1-4"),
                                               {{QStringLiteral("idVendor"), QStringLiteral("ffff")},
                                                {QStringLiteral("idProduct"), QStringLiteral("0032")},
                                                {QStringLiteral("serial"), QStringLiteral("SN-Q1")},
                                                {QStringLiteral("bNumInterfaces"), QStringLiteral(" 1")},
                                                {QStringLiteral("bDeviceClass"), QStringLiteral("00")}},
                                               1);
        sysfs.addUsbTty(usb, 0, QStringLiteral("ttyACM0"), QStringLiteral("cdc_acm"));
        pty = std::make_unique<zdsim::SimPtyDevice>(ptyFolder.path(), 1);
        if (!pty->start())
            return failed("pseudo-terminal");
        pty->setLine(115200, false);
        const QString folder = ZDConfig::instance()->barcodeSettingPath();
        bool loaded = false;
        pty->changeModel([&](zdsim::SimDeviceModel &m) {
            loaded = m.loadTable(folder + QStringLiteral("/offline/ZDS-H100.xml"), folder + QStringLiteral("/offLineCfg.xml"));
            if (prepare)
                prepare(m);
        });
        const QString tty = QDir(devRoot.path()).filePath(QStringLiteral("ttyACM0"));
        comLink = QDir(QString::fromLocal8Bit(qgetenv("ZD_COM_DIR"))).filePath(QStringLiteral("COM%1").arg(com));
        QFile::remove(comLink);
        if (!loaded || !QFile::link(pty->slavePath(), tty) || !QFile::link(tty, comLink))
            return failed("the serial device's table or links");
        // The path the system's notices give this USB device (the first COM port of a device gets it).
        devicePath = QStringLiteral("\\\\?\\usb#vid_ffff&pid_0032#sn-q1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
        auto c = std::make_unique<ZDDeviceConnector>();
        c->setDeviceInfo(id, {{QStringLiteral("Device Type"), QStringLiteral("SerialPort Device")},
                              {QStringLiteral("COM"), QString::number(com)}});
        if (!c->connectSerial(ushort(com), 115200, 8, 0, 0))
            return failed("connectSerial");
        if (!QTest::qWaitFor([&] { return c->isConnected(); }, 5000))
            return failed("no connection");
        if (c->login(QStringLiteral("u"), QStringLiteral("p"), false) != 0)
            return failed("login");
        connector = c.release();
        ZDLoginedDevicesManage::instance()->addDevice(id, connector);
        return true;
    }

    static bool failed(const char *what)
    {
        qWarning() << "the serial scanner did not start:" << what;
        return false;
    }

    ~SerialScanner()
    {
        if (pty)
            pty->stop();
        if (!comLink.isEmpty())
            QFile::remove(comLink);
        qunsetenv("ZD_SYSFS_ROOT");
        qunsetenv("ZD_DEV_ROOT");
    }
};

} // namespace scannertest
