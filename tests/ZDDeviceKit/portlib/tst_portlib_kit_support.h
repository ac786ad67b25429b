#pragma once
// Helpers of the kit tests over the real port library: frames and replies, the port library's
// shared registrations, bounded waits, a download polled meanwhile, one enumeration pass, and a
// fixture of USB devices (sysfs tree, dev root, simulated HID scanners and bulk device, a cdc_acm
// port in front of a pty). Test-thread use only, except where a comment says otherwise.

#include "PortLibraryFixture.h"
#include "SimPtyDevice.h"
#include "SimUsbDevice.h"
#include "SysfsFixture.h"
#include "ZDDSProductIds.h"

#include "ZDDataStreamCodec.h"
#include "kit/ZDDeviceKitPrivate.h"
#include "portlib/ZDDataStreamLibrary.h"
#include "portlib/ZDSerialPortAdaptor.h"
#include "portlib/ZDSerialPortDeviceEnum.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace portlibkit {

using namespace zdkit;
using zdsim::SimPtyDevice;
using zdsim::SimUsbDevice;
using zdtest::PortLibrary;

#if defined(__SANITIZE_THREAD__)
// The thread checker slows every step several times: tight wall-clock bounds are not checked.
constexpr bool kTightTiming = false;
#else
constexpr bool kTightTiming = true;
#endif


inline PortLibrary &lib() { return PortLibrary::instance(); }

// Points the kit at the library copy, which gets the tests' own settings (short waits); the
// error text when the copy could not be loaded, else empty. useNoLibraryCopy undoes it.
inline QString useLibraryCopy()
{
    if (!lib().isLoaded())
        return lib().error().isEmpty() ? QStringLiteral("the port library was not loaded") : lib().error();
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    lib().writeIni(QByteArray());
    ZDDataStreamLibrary::setFolderForTest(lib().folder());
    return QString();
}
inline void useNoLibraryCopy() { ZDDataStreamLibrary::setFolderForTest(QString()); }

inline QByteArray query(const char *command) { return ZDMakeDataStreamCmd(QByteArray(command), Protocol_7E01, true); }

// Reads through the adaptor until a 7E01 reply's end (";" 03) arrived or `ms` passed.
inline QByteArray readReply(ZDSerialPortAdaptor &adaptor, int ms)
{
    QByteArray reply;
    QElapsedTimer timer;
    timer.start();
    while (!reply.endsWith(";\x03") && timer.elapsed() < ms)
        adaptor.read_ex(reply, 50, uint(-2), nullptr);
    return reply;
}

// Opened-device registrations of this user, from the port library's shared list.
inline int registrations()
{
    const auto debug = reinterpret_cast<decltype(&::zdds_debug)>(lib().symbol("zdds_debug"));
    return debug ? debug(0, nullptr, nullptr) : -1;
}

inline bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Runs a download in a thread of its own, as the program does, and polls the progress meanwhile.
inline bool downloadWhilePolling(ZDDeviceKitPrivate &kit, const QString &id, const QString &path, int variant, uint *error,
                          bool *sawProgress)
{
    std::atomic<bool> done{false};
    bool ok = false;
    std::thread worker([&] {
        ok = kit.updateFirmwareFile(id, path, variant, error);
        done = true;
    });
    while (!done) {
        int block = 0, type = 0, step = 0, progress = 0;
        *sawProgress = kit.getUpdateFirmwareState(id, block, type, step, progress) || *sawProgress;
        QThread::msleep(1);
    }
    worker.join();
    return ok;
}

// Runs one enumeration pass (with `stopAtOnce`, stopped right after its start) and takes the
// result in this thread through a queued connection, as the kit does; null when none came
// within `ms` or it could not be claimed.
inline std::shared_ptr<DSEnumDeviceSetting> runScan(ZDSerialPortDeviceEnum &scan, bool stopAtOnce, int ms)
{
    DSEnumDeviceSetting *result = nullptr;
    QEventLoop ended;
    QObject::connect(&scan, &ZDSerialPortDeviceEnum::deviceEnumEnd, &ended, [&](DSEnumDeviceSetting *found) {
        result = found;
        ended.quit();
    }, Qt::QueuedConnection);
    QTimer::singleShot(ms, &ended, &QEventLoop::quit);
    scan.start();
    if (stopAtOnce)
        scan.stop();
    ended.exec();
    if (!result || !scan.claim(result))
        return nullptr;
    return std::shared_ptr<DSEnumDeviceSetting>(result, [](DSEnumDeviceSetting *map) {
        qDeleteAll(*map);
        delete map;
    });
}

inline strucPortInfo comRecord(int comNumber)
{
    strucPortInfo record{};
    const QString path = QStringLiteral("\\\\.\\COM%1").arg(comNumber);
    std::copy(path.utf16(), path.utf16() + path.size(), record.path);
    record.portKind = Com;
    return record;
}

// USB devices of the maker for the port library's listing: a fixture sysfs and dev root (set in
// the environment for the fixture's life), HID interfaces served by simulated scanners on socket
// nodes, a bulk interface, and a cdc_acm tty whose node stands for a pty.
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


} // namespace portlibkit
