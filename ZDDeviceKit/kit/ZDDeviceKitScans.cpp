// ZDDeviceKitPrivate: scans, the registries they fill, adding a device by address and the
// broadcast device commands. Everything here runs in the kit's thread.

#include "ZDDeviceKitPrivate.h"
#include "ZDKitLogging.h"
#include "ZDDeviceInfoKeys.h"

#include "connection/ZDDeviceConnector.h"
#include "discovery/ZDBroadcastCommands.h"
#include "discovery/ZDBroadcastDeviceEnum.h"
#include "portlib/ZDQueryDeviceInfo.h"
#include "portlib/ZDSerialPortDeviceEnum.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QThread>

#include <memory>

namespace zdkit {

namespace {
// addDevice polls every 20 ms for at most 2000 ms (about 100 polls) for the new transport to open,
// blocking the kit thread the whole time.
constexpr int kAddDeviceOpenWaitMs = 2000;
constexpr int kAddDevicePollMs = 20;
}

// Rebuilds the network registry before a scan. When the broadcast flag is set, it keeps only
// devices that have an open command connection of kind 2 (the kit's own TCP transport). Otherwise
// it drops every network device. It then re-announces the kept ones. The signals go out after the
// lock is released, so a slot that calls back into the kit does not try to take m_lock a second
// time.
void ZDDeviceKitPrivate::keepConnectedNetworkDevices(EScanType type)
{
    QList<QPair<QString, ZDDeviceInfoMap>> announced;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        QMap<QString, DSDeviceSetting *> keep;
        if (type & ScanType_Broadcast) {
            for (const DSDeviceHandle &handle : qAsConst(m_cmdHandles)) {
                // Only command handles count; a device with just a log connection is dropped.
                // take() moves the pointer out of the registry so the qDeleteAll below does not
                // free a kept setting.
                if (handle.kind == 2 && m_networkDevices.contains(handle.id))
                    keep.insert(handle.id, m_networkDevices.take(handle.id));
            }
        }
        // Frees only the settings left behind, which are those not taken into keep.
        qDeleteAll(m_networkDevices);
        m_networkDevices = keep;
        for (auto it = keep.cbegin(); it != keep.cend(); ++it)
            announced.append({it.key(), it.value()->info});
    }
    for (const auto &device : qAsConst(announced))
        emit deviceUpdated(device.first, device.second);
}

// The enumerator is created once and parented to this, so the QPointer clears if it is destroyed.
// The running check means a call during a pass does not start a second one.
void ZDDeviceKitPrivate::startSerialPortDeviceEnum()
{
    if (!m_serialEnum) {
        m_serialEnum = new ZDSerialPortDeviceEnum(this);
        connect(m_serialEnum, &ZDSerialPortDeviceEnum::deviceEnumEnd, this, &ZDDeviceKitPrivate::onSerialPortDeviceEnumEnd);
    }
    if (!m_serialEnum->isRunning())
        m_serialEnum->start(QThread::InheritPriority);
}

// The registry is pruned and the serial enumeration started for every scan type. The broadcast
// enumerator is made lazily on the first broadcast scan, gets the stored alive time, and has its
// signals forwarded straight to this object's same-named signals or slot.
bool ZDDeviceKitPrivate::startDeviceScan(EScanType type, int periodMs)
{
    keepConnectedNetworkDevices(type);
    startSerialPortDeviceEnum();
    if (!(type & ScanType_Broadcast))
        return true;
    if (!m_broadcastEnum) {
        m_broadcastEnum = new ZDBroadcastDeviceEnum(this);
        connect(m_broadcastEnum, &ZDBroadcastDeviceEnum::deviceUpdated, this, &ZDDeviceKitPrivate::OnBroadcastDeviceUpdated);
        connect(m_broadcastEnum, &ZDBroadcastDeviceEnum::deviceOffLine, this, &ZDDeviceKitPrivate::deviceOffLine);
        connect(m_broadcastEnum, &ZDBroadcastDeviceEnum::deviceNetworkChanged, this,
                &ZDDeviceKitPrivate::deviceNetworkChanged);
        connect(m_broadcastEnum, &ZDBroadcastDeviceEnum::deviceAliasChanged, this, &ZDDeviceKitPrivate::deviceAliasChanged);
        connect(m_broadcastEnum, &ZDBroadcastDeviceEnum::deviceNetworkGroup, this, &ZDDeviceKitPrivate::deviceNetworkGroup);
        m_broadcastEnum->setAliveTime(m_aliveTime);
    }
    return m_broadcastEnum->startScan(periodMs);
}

// Never creates the broadcast enumerator, so a refresh before any broadcast scan touches only the
// registry and the serial enumeration; always reports true.
bool ZDDeviceKitPrivate::refreshDeviceScan(EScanType type)
{
    keepConnectedNetworkDevices(type);
    startSerialPortDeviceEnum();
    if (m_broadcastEnum)
        m_broadcastEnum->refresh();
    return true;
}

// Only the broadcast scan is stopped; a serial pass in progress is left to finish.
bool ZDDeviceKitPrivate::stopDeviceScan(EScanType type)
{
    if ((type & ScanType_Broadcast) && m_broadcastEnum)
        m_broadcastEnum->stopScan();
    return true;
}

// The value is stored so the aliveTime/refreshTime/paused properties report it even before an
// enumerator exists, then forwarded to the enumerator if there is one.
void ZDDeviceKitPrivate::setRefreshTime(int seconds)
{
    m_refreshTime = seconds;
    if (m_broadcastEnum)
        m_broadcastEnum->setRefreshTime(seconds);
}

void ZDDeviceKitPrivate::setCheckDeviceAliveTime(int seconds)
{
    m_aliveTime = seconds;
    if (m_broadcastEnum)
        m_broadcastEnum->setAliveTime(seconds);
}

// Not stored, unlike the other settings: before the serial enumerator exists, the value goes
// nowhere.
void ZDDeviceKitPrivate::setDelayEnumTime(int ms)
{
    if (m_serialEnum)
        m_serialEnum->setDelayEnumTime(ms);
}

void ZDDeviceKitPrivate::pauseBroadcastDeviceEnum(bool pause)
{
    m_enumPaused = pause;
    if (m_broadcastEnum)
        m_broadcastEnum->pauseEnum(pause);
}

void ZDDeviceKitPrivate::pauseBroadcastDeviceCheckOffLine(bool pause)
{
    m_offlineCheckPaused = pause;
    if (m_broadcastEnum)
        m_broadcastEnum->pauseOfflineCheck(pause);
}

void ZDDeviceKitPrivate::onSerialPortDeviceEnumEnd(DSEnumDeviceSetting *pDeviceSetting)
{
    // Only the latest pass's result is taken; an older one has been freed by the thread.
    if (!pDeviceSetting || !m_serialEnum || !m_serialEnum->claim(pDeviceSetting))
        return;
    QList<QPair<QString, ZDDeviceInfoMap>> announced;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The old settings are freed and the map of pointers is copied. The registry now owns the
        // settings that the pass allocated.
        qDeleteAll(m_serialDevices);
        m_serialDevices = *pDeviceSetting;
        for (auto it = m_serialDevices.cbegin(); it != m_serialDevices.cend(); ++it)
            announced.append({it.key(), it.value()->info});
    }
    // Deletes only the map container, not the settings it pointed to, which m_serialDevices now
    // owns.
    delete pDeviceSetting;
    for (const auto &device : qAsConst(announced))
        emit deviceUpdated(device.first, device.second);
    emit serialPortDeviceEnumEnd();
}

void ZDDeviceKitPrivate::OnBroadcastDeviceUpdated(const QString &device_id, const ZDDeviceInfoMap &devInfos)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // take() yields nullptr for an unknown id, so deleting it is harmless. Any earlier setting
        // for the id is replaced wholesale.
        delete m_networkDevices.take(device_id);
        auto *setting = new DSDeviceSetting;
        setting->info = devInfos;
        m_networkDevices.insert(device_id, setting);
        // The gun's entry is added or updated under the same lock, but only the base device's
        // update is emitted.
        addCordlessGunDevice(device_id, devInfos);
    }
    emit deviceUpdated(device_id, devInfos);
}

// Applies only when the base reports BaseSom "1" and a non-empty gun product name. The gun's
// record is built from the base's fields: for example, the base's "Gun Bt Version" becomes the
// gun's "Bluetooth Module Firmware Version", and the base's own MAC is stored as "Base MAC
// Address". A source key that is missing yields an empty value.
void ZDDeviceKitPrivate::addCordlessGunDevice(const QString &id, const ZDDeviceInfoMap &info)
{
    Q_UNUSED(id);
    if (info.value(ZDDeviceInfoKey::BaseSom) != QLatin1String("1")
        || info.value(ZDDeviceInfoKey::GunProductName).isEmpty())
        return;
    const QString gunId = info.value(QStringLiteral("sub_DEVICEID"));
    static const QList<QPair<QString, QString>> keys = {
        {ZDDeviceInfoKey::ProductName, ZDDeviceInfoKey::GunProductName},
        {ZDDeviceInfoKey::SerialNumber, ZDDeviceInfoKey::GunSerialNumber},
        {QStringLiteral("Bluetooth Module Firmware Version"), QStringLiteral("Gun Bt Version")},
        {ZDDeviceInfoKey::FirmwareVersion, QStringLiteral("Gun Firmware Version")},
        {QStringLiteral("Hardware Version"), QStringLiteral("Gun Hardware Version")},
        {QStringLiteral("Decoder Version"), QStringLiteral("Gun Decoder Version")},
        {QStringLiteral("OEM Serial Number"), QStringLiteral("Gun OEM Serial Number")},
        {QStringLiteral("Kernel Version"), QStringLiteral("Gun kernel Version")},
        {QStringLiteral("Use DHCP"), QStringLiteral("Base Use DHCP")},
        {ZDDeviceInfoKey::MacAddress, QStringLiteral("Base MAC Address")},
        {ZDDeviceInfoKey::IpAddress, QStringLiteral("Base Ip Address")},
        {QStringLiteral("SubNetmask"), QStringLiteral("Base SubNetmask")},
        {QStringLiteral("Gateway Address"), QStringLiteral("Base Gateway Address")},
        {ZDDeviceInfoKey::TcpPortNumber, QStringLiteral("Gun Tcp Port Number")},
        {ZDDeviceInfoKey::LogPort, QStringLiteral("Gun Log Port")},
    };
    ZDDeviceInfoMap gun;
    for (const auto &key : keys)
        gun.insert(key.first, info.value(key.second));
    gun.insert(QStringLiteral("sub_DEVICEID"), gunId);
    // An existing gun entry is overwritten in place; otherwise a new setting is allocated and
    // owned by the registry.
    if (DSDeviceSetting *existing = m_networkDevices.value(gunId, nullptr)) {
        existing->info = gun;
    } else {
        auto *setting = new DSDeviceSetting;
        setting->info = gun;
        m_networkDevices.insert(gunId, setting);
    }
}

// A device whose IP already appears in the registry returns SendResult_AlreadyKnown without
// connecting. Otherwise the kit opens a temporary connection, queries the device's info, and
// registers it as if a broadcast had announced it. It returns 0 on success and -1 on any failure.
int ZDDeviceKitPrivate::addDevice(const QString &ip, const QString &port)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (const DSDeviceSetting *setting : qAsConst(m_networkDevices))
            if (setting->info.value(ZDDeviceInfoKey::IpAddress) == ip)
                return SendResult_AlreadyKnown;
    }
    std::unique_ptr<ZDDeviceConnector> connector(new ZDDeviceConnector);
    // toUShort gives 0 for a port string that is not a valid number.
    if (!connector->connectToDevice(ip, port.toUShort(), true))
        return -1;
    QElapsedTimer waited;
    waited.start();
    while (!(connector->transport() && connector->transport()->is_open()) && waited.elapsed() < kAddDeviceOpenWaitMs)
        QThread::msleep(kAddDevicePollMs);

    int result = -1;
    ZDDeviceInfoMap info;
    if (!(connector->transport() && connector->transport()->is_open())) {
        qCDebug(lcKit) << "ZDDeviceKitPrivate::addDevice...Device is Unconnected!!!";
    } else if (!ZDQueryDeviceInfo(connector.get(), &info)) {
        qCDebug(lcKit) << "ZDDeviceKitPrivate::addDevice...ZDQueryDeviceInfo fail!!!";
    } else {
        // Marks the entry as added by address. The given ip and port fill in only what the device
        // did not report itself.
        info.insert(QStringLiteral("ManuallyAddIPDevice"), QStringLiteral("1"));
        if (!info.contains(ZDDeviceInfoKey::IpAddress))
            info.insert(ZDDeviceInfoKey::IpAddress, ip);
        if (!info.contains(ZDDeviceInfoKey::TcpPortNumber))
            info.insert(ZDDeviceInfoKey::TcpPortNumber, port);
        // The serial number is preferred as the registry key; a device without one is keyed by the
        // address it was reached at.
        const QString id = info.contains(ZDDeviceInfoKey::SerialNumber) ? info.value(ZDDeviceInfoKey::SerialNumber) : ip;
        OnBroadcastDeviceUpdated(id, info);
        result = 0;
    }
    // The temporary connection is closed on every path once opened; the unique_ptr then deletes
    // the connector.
    connector->closeDevice();
    return result;
}

// The broadcast commands hand the current broadcast enumerator to ZDBroadcastCommands and return
// its result. The enumerator is null until a broadcast scan has created one.
int ZDDeviceKitPrivate::blinkNotify(const ZDDeviceInfoMap &info)
{
    return ZDBroadcastCommands::blinkNotify(m_broadcastEnum, info);
}

int ZDDeviceKitPrivate::changeDeviceAlias(const ZDDeviceInfoMap &info)
{
    return ZDBroadcastCommands::changeDeviceAlias(m_broadcastEnum, info);
}

int ZDDeviceKitPrivate::changeDeviceNetwork(const ZDDeviceInfoMap &info)
{
    return ZDBroadcastCommands::changeDeviceNetwork(m_broadcastEnum, info);
}

int ZDDeviceKitPrivate::setDeviceNetworkGroup(QString payload)
{
    return ZDBroadcastCommands::setDeviceNetworkGroup(m_broadcastEnum, payload);
}

} // namespace zdkit
