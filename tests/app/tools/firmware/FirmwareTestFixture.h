#pragma once
// What the firmware dialog tests share: their start, simulated network devices (each a firmware
// loader on a loopback address of its own, 127.0.0.x, entered into the kit's registry as a
// discovery reply would), serial and USB loaders that the kit's own scan finds, and the firmware
// files they are sent.

#include "LoopbackInfo.h"
#include "SimFirmwareLoader.h"
#include "SimLoaderPty.h"
#include "SimLoaderUsb.h"
#include "SysfsFixture.h"
#include "TestSupport.h"
#include "WidgetTestEnv.h"
#include "ZDDSProductIds.h"
#include "tst_firmware_fixtures.h"

#include "ZDDeviceKit.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceConfigs.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QtTest>

#include <memory>
#include <vector>

namespace fwtest {

// The variable through which the kit's network downloads take their waits for the loader's
// answers (2 and 3 s of their own) from the environment.
inline const char *const kAnswerWaitVariable = "ZD_LOADER_ANSWER_WAIT_MS";

// The widget environment, English texts, the device tables and the kit; false when the tables
// or the kit did not come up.
inline bool initFirmwareTests()
{
    // A simulated loader answers at once: only a wait of the hang bound keeps a loaded machine,
    // which runs neither side for seconds, from passing for a loader that did not answer.
    qputenv(kAnswerWaitVariable, QByteArray::number(zdtest::kHangBoundMs));
    widgettest::initEnvironment();
    ZDSettings::instance()->init();
    ZDSettings::instance()->setLanguage(QStringLiteral("en"));
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    return ZDDeviceConfigs::initInstance() && ZDDeviceKit::Instance();
}

// The loader link's own answer waits while it lives, for a device whose silence is the case
// under test: the lengthened wait would only make the test slow.
struct OwnAnswerWaits : zdtest::ScopedEnvironment
{
    OwnAnswerWaits() : ScopedEnvironment(kAnswerWaitVariable, QByteArray()) {}
};

// The product the test firmware is built for; a device with another name is unsuitable.
inline const QString kProduct = QStringLiteral("SimScanner X1");

inline bool registerInKit(const QString &id, const ZDDeviceInfoMap &info)
{
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    return priv && QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection,
                                             Q_ARG(QString, id), Q_ARG(ZDDeviceInfoMap, info));
}

// sha256 of what a device took, block after block.
inline QByteArray receivedHash(zdsim::SimFirmwareLoader &loader)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const auto &block : loader.blocks())
        hash.addData(block.data);
    return hash.result().toHex();
}

struct NetDevice
{
    std::unique_ptr<zdsim::SimFirmwareLoaderServer> server;
    QString id;
    ZDDeviceInfoMap info;

    // `host` 2..254 picks 127.0.0.host; `listening` false gives an address and port where
    // nothing answers (a device refusing the connection).
    bool start(const QString &deviceId, int host, const QString &product = kProduct, const QString &serial = {},
               bool listening = true)
    {
        id = deviceId;
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(host));
        if (listening) {
            server = std::make_unique<zdsim::SimFirmwareLoaderServer>();
            server->setDll(4);
            if (!server->start(address))
                return false;
            info = server->deviceInfo();
        } else {
            QTcpServer probe;
            if (!probe.listen(address, 0))
                return false;
            info = zdtest::loopbackInfo(probe.serverPort(), -1, deviceId);
            info.insert(QStringLiteral("Ip Address"), address.toString());
            probe.close();
        }
        info.insert(QStringLiteral("Serial Number"), serial.isEmpty() ? deviceId : serial);
        info.insert(QStringLiteral("Product Name"), product);
        info.insert(QStringLiteral("PRNQRY"), product);
        info.insert(QStringLiteral("Firmware Version"), QStringLiteral("V1.0"));
        return registerInKit(id, info);
    }

    zdsim::SimFirmwareLoader &loader() { return server->loader(); }

    QByteArray receivedHash() { return fwtest::receivedHash(loader()); }
};

inline QByteArray hashOf(const QList<QByteArray> &parts)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QByteArray &part : parts)
        hash.addData(part);
    return hash.result().toHex();
}

// A .bin for kProduct with a boot and a kernel block; `parts` receives the blocks' bytes.
inline bool writeBin(const QString &path, QList<QByteArray> *parts = nullptr, int kernelSize = 60000,
                     const QByteArray &product = kProduct.toLatin1())
{
    fwfix::BinFile bin;
    bin.productInfo = product;
    bin.entries = {{"boot", fwfix::randomBytes(20000, 41)}, {"kern", fwfix::randomBytes(kernelSize, 42)}};
    if (parts)
        *parts = {bin.entries[0].data, bin.entries[1].data};
    return fwfix::writeFile(path, bin.build());
}

// An .ifp package around a .bin for kProduct whose check script accepts a device that reports the
// simulated scanner (or, with `accepts` false, refuses every device with 5); `parts` receives the
// firmware's blocks. The device must answer "IFPCHK" for the kit to take the package.
inline bool writeIfp(const QString &path, bool accepts, QList<QByteArray> *parts)
{
    const QByteArray script = "function CheckUpGrade(qrysys, basqsy, ifpchk, cfg)\n"
                              "  if " + QByteArray(accepts ? "true" : "false")
                              + " and string.find(qrysys, 'SimScanner', 1, true) then return 0 end\n"
                                "  return 5\n"
                                "end\n";
    const QString binPath = path + QStringLiteral("-inner.bin");
    if (!writeBin(binPath, parts))
        return false;
    QFile inner(binPath);
    if (!inner.open(QIODevice::ReadOnly))
        return false;
    return fwfix::writeZip(path, {{"upgrade.lua", script}, {"cfg.json", "{\"v\":1}"}, {"firmware.bin", inner.readAll()}});
}

// Makes the loader's application ask for a package ("IFPCHK" answered) or not.
inline void askForPackage(zdsim::SimFirmwareLoader &loader, bool ask)
{
    loader.changeModel([ask](zdsim::SimDeviceModel &model) {
        if (ask)
            model.settings.insert(QStringLiteral("IFPCHK"), {"1", "", ""});
        else
            model.settings.remove(QStringLiteral("IFPCHK"));
    });
}

// Serial and USB loaders for the kit's scan: loaders on ptys linked as COM<n> in the test's COM
// folder, and loaders behind a HID or a bulk interface of a fixture USB tree (ZD_SYSFS_ROOT and
// ZD_DEV_ROOT point at it while the object lives). Each answers the identification queries with
// its own serial number, so the scan's ids ("<serial>:COM<n>", "<serial>:USB<n>") tell them apart.
class PortDevices
{
public:
    PortDevices()
    {
        qputenv("ZD_SYSFS_ROOT", QFile::encodeName(m_sysfs.root()));
        qputenv("ZD_DEV_ROOT", QFile::encodeName(m_dev.path()));
    }
    ~PortDevices()
    {
        m_serial.clear();
        m_usb.clear();
        qunsetenv("ZD_SYSFS_ROOT");
        qunsetenv("ZD_DEV_ROOT");
    }
    PortDevices(const PortDevices &) = delete;
    PortDevices &operator=(const PortDevices &) = delete;

    bool isValid() const { return m_sysfs.isValid() && m_dev.isValid(); }

    zdsim::SimLoaderPty *addSerial(int comNumber, const QByteArray &serial)
    {
        auto device = std::make_unique<zdsim::SimLoaderPty>(QString::fromLocal8Bit(qgetenv("ZD_COM_DIR")), comNumber);
        if (!device->start())
            return nullptr;
        identify(device->loader(), serial);
        m_serial.push_back(std::move(device));
        return m_serial.back().get();
    }

    // A scanner of the maker on USB port `port` (such as "1-4") with one HID (HidPos) or one
    // vendor-class bulk (DataPipe) interface, its loader on the interface's node.
    zdsim::SimLoaderUsb *addUsb(zdsim::SimLoaderUsb::Side side, const QString &port, const QByteArray &serial)
    {
        const int number = int(m_usb.size()) + 1;
        const bool hid = side == zdsim::SimLoaderUsb::Hid;
        const QString dir = m_sysfs.addUsbDevice(
            port, {{QStringLiteral("idVendor"), QStringLiteral("%1").arg(ZDDS_MAKER_VID, 4, 16, QLatin1Char('0'))},
                   {QStringLiteral("idProduct"), hid ? QStringLiteral("0110") : QStringLiteral("0101")},
                   {QStringLiteral("serial"), QString::fromLatin1(serial)},
                   {QStringLiteral("bNumInterfaces"), QStringLiteral(" 1")},
                   {QStringLiteral("bDeviceClass"), QStringLiteral("00")},
                   {QStringLiteral("busnum"), QStringLiteral("1")},
                   {QStringLiteral("devnum"), QString::number(number)}},
            1);
        QString node;
        if (hid) {
            const QString name = QStringLiteral("hidraw%1").arg(number);
            m_sysfs.addHidraw(dir, 0, name);
            node = m_dev.filePath(name);
        } else {
            SysfsFixture::setInterface(dir, 0, QStringLiteral("ff"), true);
            node = m_dev.filePath(QStringLiteral("bus/usb/001/%1").arg(number, 3, 10, QLatin1Char('0')));
            QDir().mkpath(QFileInfo(node).path());
        }
        auto device = std::make_unique<zdsim::SimLoaderUsb>(node, side);
        if (!device->start())
            return nullptr;
        identify(device->loader(), serial);
        m_usb.push_back(std::move(device));
        return m_usb.back().get();
    }

    // Runs the kit's scan of serial and USB devices as the device list starts it; the devices it
    // announced with a "Device Type", by id.
    static QMap<QString, ZDDeviceInfoMap> scan()
    {
        ZDDeviceKit *kit = ZDDeviceKit::Instance();
        QSignalSpy updated(kit, &ZDDeviceKit::deviceUpdated);
        QSignalSpy ended(kit, &ZDDeviceKit::serialPortDeviceEnumEnd);
        QMap<QString, ZDDeviceInfoMap> found;
        if (!kit->startDeviceScan(ScanType_SerialUsb, 0) || !ended.wait(120000))
            return found;
        for (const QList<QVariant> &args : qAsConst(updated)) {
            const ZDDeviceInfoMap info = args.at(1).value<ZDDeviceInfoMap>();
            if (info.contains(QStringLiteral("Device Type")))
                found.insert(args.at(0).toString(), info);
        }
        return found;
    }

    // The id among `found` of the device with this serial number; empty when none.
    static QString idOf(const QMap<QString, ZDDeviceInfoMap> &found, const QByteArray &serial)
    {
        for (auto it = found.cbegin(); it != found.cend(); ++it)
            if (it.key().startsWith(QString::fromLatin1(serial) + QLatin1Char(':')))
                return it.key();
        return QString();
    }

private:
    static void identify(zdsim::SimFirmwareLoader &loader, const QByteArray &serial)
    {
        loader.changeModel([serial](zdsim::SimDeviceModel &model) { model.identity.serialNumber = serial; });
    }

    SysfsFixture m_sysfs;
    QTemporaryDir m_dev;
    std::vector<std::unique_ptr<zdsim::SimLoaderPty>> m_serial;
    std::vector<std::unique_ptr<zdsim::SimLoaderUsb>> m_usb;
};

} // namespace fwtest
