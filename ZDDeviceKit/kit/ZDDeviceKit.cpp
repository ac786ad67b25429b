/*
 * Public face of the device kit: one process-wide instance, created on first use under a lock and
 * deleted by a Qt post routine when the application object goes. Every device call is passed to a
 * private object, which keeps the device registry and the connections, and that object's signals
 * are relayed one-to-one as this object's own. Calls that arrive once the private object is gone
 * return a fixed fallback instead. The firmware-package checks and the library version need no
 * private object and go straight to their helpers.
 */
#include "ZDDeviceKit.h"

#include "ZDUpgrade/ZDFirmwarePackageStore.h"
#include "portlib/ZDDataStreamLibrary.h"
#include "kit/ZDDeviceKitPrivate.h"

#include <QCoreApplication>

#include <atomic>
#include <mutex>

using namespace zdkit;

namespace {
// Stored with release after construction, read with acquire: a reader that sees the pointer
// sees the finished object.
std::atomic<ZDDeviceKit *> g_self{nullptr};
// Serialises creation in Instance with deletion in destroyKit.
std::mutex g_createLock;

void destroyKit()
{
    std::lock_guard<std::mutex> lock(g_createLock);
    // The pointer is cleared before the delete, so an Instance call that takes the lock afterwards
    // builds a new kit rather than returning the old one.
    delete g_self.exchange(nullptr, std::memory_order_acq_rel);
}
}

ZDDeviceKit *ZDDeviceKit::Instance()
{
    // Fast path without the lock once the kit exists.
    if (ZDDeviceKit *kit = g_self.load(std::memory_order_acquire))
        return kit;
    std::lock_guard<std::mutex> lock(g_createLock);
    // Relaxed is enough here because the lock orders this load after any store made under it, so a
    // caller that lost the creation race sees the first kit and does not build a second.
    ZDDeviceKit *kit = g_self.load(std::memory_order_relaxed);
    if (!kit) {
        kit = new ZDDeviceKit;
        g_self.store(kit, std::memory_order_release);
        // Gone with the application object, while Qt is still there to stop its threads.
        qAddPostRoutine(destroyKit);
    }
    return kit;
}

// Each private signal is connected to the same-named signal of this object, so receivers connect
// here and never see the private object.
ZDDeviceKit::ZDDeviceKit(QObject *parent) : QObject(parent), priv(new ZDDeviceKitPrivate(this))
{
    connect(priv, &ZDDeviceKitPrivate::serialPortDeviceEnumEnd, this, &ZDDeviceKit::serialPortDeviceEnumEnd);
    connect(priv, &ZDDeviceKitPrivate::deviceUpdated, this, &ZDDeviceKit::deviceUpdated);
    connect(priv, &ZDDeviceKitPrivate::deviceOffLine, this, &ZDDeviceKit::deviceOffLine);
    connect(priv, &ZDDeviceKitPrivate::deviceConnectChanged, this, &ZDDeviceKit::deviceConnectChanged);
    connect(priv, &ZDDeviceKitPrivate::deviceNetworkChanged, this, &ZDDeviceKit::deviceNetworkChanged);
    connect(priv, &ZDDeviceKitPrivate::deviceAliasChanged, this, &ZDDeviceKit::deviceAliasChanged);
    connect(priv, &ZDDeviceKitPrivate::deviceNetworkGroup, this, &ZDDeviceKit::deviceNetworkGroup);
    connect(priv, &ZDDeviceKitPrivate::messageReceived, this, &ZDDeviceKit::messageReceived);
    connect(priv, &ZDDeviceKitPrivate::barcodeReceived, this, &ZDDeviceKit::barcodeReceived);
    connect(priv, &ZDDeviceKitPrivate::logDataReceived, this, &ZDDeviceKit::logDataReceived);
    connect(priv, &ZDDeviceKitPrivate::logDisconnect, this, &ZDDeviceKit::logDisconnect);
}

ZDDeviceKit::~ZDDeviceKit()
{
    // Deleted here, while this object is still whole, rather than left to the QObject base's
    // cleanup of children; its destructor stops the scan thread and shuts every connection down.
    delete priv.data();
}

// Calls made while the kit is being destroyed find no private object and do nothing.
#define ZD_FORWARD(fallback, call) \
    do { \
        if (!priv) \
            return fallback; \
        return priv->call; \
    } while (false)

bool ZDDeviceKit::startDeviceScan(EScanType type, int periodMs) { ZD_FORWARD(false, startDeviceScan(type, periodMs)); }
bool ZDDeviceKit::refreshDeviceScan(EScanType type) { ZD_FORWARD(false, refreshDeviceScan(type)); }
bool ZDDeviceKit::stopDeviceScan(EScanType type) { ZD_FORWARD(false, stopDeviceScan(type)); }
// For void methods the fallback is left empty, giving a bare return; returning the private call's
// void result is also legal C++.
void ZDDeviceKit::setRefreshTime(int seconds) { ZD_FORWARD(, setRefreshTime(seconds)); }
void ZDDeviceKit::setCheckDeviceAliveTime(int seconds) { ZD_FORWARD(, setCheckDeviceAliveTime(seconds)); }
void ZDDeviceKit::setDelayEnumTime(int ms) { ZD_FORWARD(, setDelayEnumTime(ms)); }
void ZDDeviceKit::pauseBroadcastDeviceEnum(bool pause) { ZD_FORWARD(, pauseBroadcastDeviceEnum(pause)); }
void ZDDeviceKit::pauseBroadcastDeviceCheckOffLine(bool pause) { ZD_FORWARD(, pauseBroadcastDeviceCheckOffLine(pause)); }
int ZDDeviceKit::addDevice(const QString &ip, const QString &port) { ZD_FORWARD(-1, addDevice(ip, port)); }
int ZDDeviceKit::blinkNotify(const ZDDeviceInfoMap &info) { ZD_FORWARD(SendResult_NoConnection, blinkNotify(info)); }
int ZDDeviceKit::changeDeviceAlias(const ZDDeviceInfoMap &info) { ZD_FORWARD(SendResult_NoConnection, changeDeviceAlias(info)); }
int ZDDeviceKit::changeDeviceNetwork(const ZDDeviceInfoMap &info) { ZD_FORWARD(SendResult_NoConnection, changeDeviceNetwork(info)); }
int ZDDeviceKit::setDeviceNetworkGroup(QString payload) { ZD_FORWARD(SendResult_NoConnection, setDeviceNetworkGroup(payload)); }

bool ZDDeviceKit::connectToDevice(const QString &id, EConnectType type, bool isReconnectEnable, EDevicePortType portType)
{
    ZD_FORWARD(false, connectToDevice(id, type, isReconnectEnable, portType));
}

bool ZDDeviceKit::connectToDevice(const QString &id, ushort comNumber, uint baudRate, uchar dataBits, uchar stopBits,
                                  uchar parity)
{
    ZD_FORWARD(false, connectToDevice(id, comNumber, baudRate, dataBits, stopBits, parity));
}

bool ZDDeviceKit::connectToDevice_Cmd(const QString &id, const QString &portKey) { ZD_FORWARD(false, connectToDevice_Cmd(id, portKey)); }
bool ZDDeviceKit::connectToOffLineDevice(const QString &id, const QString &deviceName, const QString &configFile)
{
    ZD_FORWARD(false, connectToOffLineDevice(id, deviceName, configFile));
}
// 0 keys when there is no private object, and keys is then left as the caller passed it.
int ZDDeviceKit::enumDevicesUsbAndNet(QList<QString> &keys) { ZD_FORWARD(0, enumDevicesUsbAndNet(keys)); }
bool ZDDeviceKit::disconnectFromDevice(const QString &id, EDevicePortType portType) { ZD_FORWARD(false, disconnectFromDevice(id, portType)); }
bool ZDDeviceKit::disconnectFromDeviceEx(const QString &id, EDevicePortType portType) { ZD_FORWARD(false, disconnectFromDeviceEx(id, portType)); }
bool ZDDeviceKit::isConnected(const QString &id) { ZD_FORWARD(false, isConnected(id)); }
bool ZDDeviceKit::isConnected(const QString &id, EDevicePortType portType) { ZD_FORWARD(false, isConnected(id, portType)); }
bool ZDDeviceKit::isDeviceRemove(const QString &id) { ZD_FORWARD(false, isDeviceRemove(id)); }
void ZDDeviceKit::dbtDeviceArrival(bool arrived, bool removed, const QString &devicePath) { ZD_FORWARD(, dbtDeviceArrival(arrived, removed, devicePath)); }

int ZDDeviceKit::sendBinaryMessage(const QString &id, const QByteArray &frame, QByteArray &reply, int timeoutMs,
                                   EDevicePortType portType)
{
    // The same code the private object returns when it finds no live connection, so a caller sees
    // one result for both cases.
    ZD_FORWARD(SendResult_NoConnection, sendBinaryMessage(id, frame, reply, timeoutMs, portType));
}
int ZDDeviceKit::setTimeOut_7E01(const QString &id, int ms) { ZD_FORWARD(-1, setTimeOut_7E01(id, ms)); }
bool ZDDeviceKit::sendProgress(const QString &id, qint64 &written, qint64 &total, EDevicePortType portType)
{
    ZD_FORWARD(false, sendProgress(id, written, total, portType));
}
void ZDDeviceKit::startKeepAlive(const QString &id, int ms) { ZD_FORWARD(, startKeepAlive(id, ms)); }
void ZDDeviceKit::stopKeepAlive(const QString &id) { ZD_FORWARD(, stopKeepAlive(id)); }
bool ZDDeviceKit::logQuery(const QString &id) { ZD_FORWARD(false, logQuery(id)); }
void ZDDeviceKit::logRecv(const QString &id) { ZD_FORWARD(, logRecv(id)); }
void ZDDeviceKit::stopLogRecv(const QString &id) { ZD_FORWARD(, stopLogRecv(id)); }
// The query-failed code, as the private object gives with no connection, never a passing code.
int ZDDeviceKit::checkUpdateFirmwareInfo(const QString &id, const QString &file) { ZD_FORWARD(FirmwareCode_QueryFailed, checkUpdateFirmwareInfo(id, file)); }
bool ZDDeviceKit::updateFirmwareFile(const QString &id, const QString &file, int variant, uint *error)
{
    ZD_FORWARD(false, updateFirmwareFile(id, file, variant, error));
}
bool ZDDeviceKit::getUpdateFirmwareState(const QString &id, int &block, int &blockType, int &step, int &progress)
{
    ZD_FORWARD(false, getUpdateFirmwareState(id, block, blockType, step, progress));
}
bool ZDDeviceKit::getPakInfo(const QString &file, QString &product, QString &hardware, QString &version, uint *error)
{
    ZD_FORWARD(false, getPakInfo(file, product, hardware, version, error));
}
bool ZDDeviceKit::getPakInfo(const QString &file, QString &text) { ZD_FORWARD(false, getPakInfo(file, text)); }
bool ZDDeviceKit::decodeImage(QString &id, QByteArray image, int width, int height, QByteArray &result, int *count)
{
    ZD_FORWARD(false, decodeImage(id, image, width, height, result, count));
}

// These last three calls bypass the private object, so they answer even while the kit is being
// destroyed.
bool ZDDeviceKit::isIfp(const QString &file)
{
    return ZDFirmwarePackageStore::isIfp(file);
}

bool ZDDeviceKit::extractIfpFile(const QString &file)
{
    return ZDFirmwarePackageStore::instance().extract(file);
}

uint ZDDeviceKit::getDataStreamVersion() const
{
    return ZDDataStreamLibrary::version();
}
