#pragma once
// Simulated network devices for the firmware dialogs: each a firmware loader on a loopback
// address of its own (127.0.0.x), entered into the kit's registry as a discovery reply would,
// and the firmware files they are sent.

#include "LoopbackInfo.h"
#include "SimFirmwareLoader.h"
#include "tst_firmware_fixtures.h"

#include "ZDDeviceKit.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QtTest>

#include <memory>

namespace fwtest {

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

} // namespace fwtest
