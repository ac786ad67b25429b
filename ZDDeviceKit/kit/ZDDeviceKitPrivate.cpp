/*
 * Keeps the registry of scanned serial and network devices and the live connections to them, with
 * one list for command connections and one for log connections, all guarded by m_lock. A connect
 * call copies the device's setting under the lock, builds and opens a ZDDeviceConnector without
 * the lock, and hands it to registerConnection. registerConnection wraps it in a shared
 * ZDConnectionTasks, replaces any earlier connection of that id and wires the connector's signals
 * to this object's. Later calls find the connection by id, take a shared pointer to it under the
 * lock and run the operation after releasing the lock, so a concurrent disconnect cannot free it
 * mid-call. Removal and teardown shut connections down outside the lock.
 */
#include "ZDDeviceKitPrivate.h"
#include "ZDKitLogging.h"
#include "ZDDeviceInfoKeys.h"

#include "ZDUpgrade/ZDFirmwareFileText.h"
#include "ZDUpgrade/ZDFirmwarePackageStore.h"
#include "connection/ZDDeviceConnector.h"
#include "connection/ZDNetworkAdaptor.h"
#include "connection/ZDNetworkWorker.h"
#include "discovery/ZDBroadcastCommands.h"
#include "discovery/ZDBroadcastDeviceEnum.h"
#include "kit/ZDConnectionTasks.h"
#include "portlib/ZDComDevicePaths.h"
#include "portlib/ZDQueryDeviceInfo.h"
#include "portlib/ZDSerialPortAdaptor.h"
#include "portlib/ZDSerialPortDeviceEnum.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QThread>

#include <algorithm>
#include <vector>

namespace zdkit {

namespace {
// Open mode used for every port-record open below, both from the scan's list and from an
// enumeration key.
constexpr int kUsbOpenMode = 3;
// Capacity of the record buffer given to the USB enumeration; the count it returns is clamped to
// this.
constexpr int kMaxUsbRecords = 256;

// Callers treat 0 as no usable port: "70000" and "abc" both give 0, so no connect is attempted.
quint16 portNumber(const QString &text)
{
    return text.toUShort(); // 0 when empty or not a 16-bit decimal number
}
}

ZDDeviceKitPrivate::ZDDeviceKitPrivate(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("ZDDeviceKitPrivate"));
    // Registered by name so these types can be carried by queued signal connections and QVariant.
    qRegisterMetaType<DSDeviceSetting>("DSDeviceSetting");
    qRegisterMetaType<DSDeviceSettingMap>("DSDeviceSettingMap");
    qRegisterMetaType<DSDeviceHandle>("DSDeviceHandle");
    qRegisterMetaType<DSDeviceHandleList>("DSDeviceHandleList");
    qRegisterMetaType<DSEnumDeviceSetting *>("DSEnumDeviceSetting*");
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
}

ZDDeviceKitPrivate::~ZDDeviceKitPrivate()
{
    // The serial enumeration thread is stopped and waited for first, so it is no longer running
    // while the device maps are deleted below.
    if (m_serialEnum && m_serialEnum->isRunning()) {
        m_serialEnum->stop();
        m_serialEnum->wait();
    }
    // Every connection is closed and its thread waited for before the kit goes.
    std::vector<Connection> connections;
    {
        // Connections are collected under the lock and shut down after it is released, because
        // shutdown waits for each connector thread and other callers would otherwise block on
        // m_lock the whole time.
        std::lock_guard<std::mutex> lock(m_lock);
        for (const DSDeviceHandleList *list : {&m_cmdHandles, &m_logHandles})
            for (const DSDeviceHandle &handle : *list)
                connections.push_back(handle.tasks);
        m_cmdHandles.clear();
        m_logHandles.clear();
        // The maps hold their settings as raw pointers, so the settings are deleted before the
        // maps are cleared.
        qDeleteAll(m_serialDevices);
        qDeleteAll(m_networkDevices);
        m_serialDevices.clear();
        m_networkDevices.clear();
    }
    // The copied shared pointers keep each tasks object alive through its shutdown, although the
    // lists are already empty.
    for (const Connection &connection : connections)
        if (connection)
            connection->shutdown();
}

// ---------------------------------------------------------------------------------------------
// Connection lists

ZDDeviceKitPrivate::Connection ZDDeviceKitPrivate::findConnection(const QString &id, EDevicePortType portType)
{
    // Only the first handle with this id counts: if it has no connector or is already shut down,
    // the result is empty even when a later handle matches.
    std::lock_guard<std::mutex> lock(m_lock);
    for (const DSDeviceHandle &handle : handles(portType)) {
        if (handle.id == id)
            return handle.connector && handle.tasks && !handle.tasks->isShutdown() ? handle.tasks : Connection();
    }
    return Connection();
}

bool ZDDeviceKitPrivate::addDeviceHandle(const DSDeviceHandle &handle, EDevicePortType portType)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only an identical handle (same id, kind and connector) is refused; any other handle with
        // this id replaces the newest existing one.
        for (const DSDeviceHandle &existing : handles(portType))
            if (existing.id == handle.id && existing.kind == handle.kind && existing.connector == handle.connector)
                return false;
    }
    // A previous connection of the device on this port is released without a signal.
    removeDeviceHandle(handle.id, portType);

    // Each lambda below captures its own copy of the id, so the emitted id does not depend on the
    // handle outliving this call.
    const QString id = handle.id;
    ZDDeviceConnector *connector = handle.connector;
    if (portType == DevicePort_Log) {
        // These two callbacks are invoked by the tasks object directly, not through an event loop,
        // so the signals come from whichever thread makes the callback.
        handle.tasks->onLogData = [this, id](const QByteArray &data) { emit logDataReceived(id, data); };
        handle.tasks->onLogDisconnect = [this, id] { emit logDisconnect(id); };
        // What the connection's own loop reads besides a reply (a send on the log connection
        // while the device streams) is log data too: queued here in the order it was read.
        connect(connector, &ZDDeviceConnector::logDataReceived, this,
                [this, id](const QByteArray &data) { emit logDataReceived(id, data); });
    } else {
        // The connector emits in its own thread; delivery is queued into this object's thread.
        connect(connector, &ZDDeviceConnector::messageReceived, this,
                [this, id](const QByteArray &data) { emit messageReceived(id, data); });
        connect(connector, &ZDDeviceConnector::barcodeReceived, this,
                [this, id](const QByteArray &data) { emit barcodeReceived(id, data); });
    }
    // The handle is appended only after its signals are wired, so any connection found by a lookup
    // already has them connected.
    std::lock_guard<std::mutex> lock(m_lock);
    handles(portType).append(handle);
    return true;
}

bool ZDDeviceKitPrivate::removeDeviceHandle(const QString &id, EDevicePortType portType)
{
    Connection removed;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        DSDeviceHandleList &list = handles(portType);
        int at = -1;
        // Searched from the end, so the newest entry with this id is the one removed; only one
        // entry goes per call.
        for (int i = list.size() - 1; i >= 0; --i) {
            if (list.at(i).id == id) {
                at = i;
                break;
            }
        }
        if (at < 0)
            return false;
        removed = list.at(at).tasks;
        list.remove(at);
    }
    // Closed here, not through the creating thread's event loop, which may never run. The
    // connector itself goes with the last user of the connection.
    if (removed)
        removed->shutdown();
    // True whenever an entry was removed, even one that held no tasks object.
    return true;
}

void ZDDeviceKitPrivate::wireConnectionState(const DSDeviceHandle &handle)
{
    const QString id = handle.id;
    // A weak pointer, so the queued connections below do not keep the tasks object alive after it
    // is removed.
    const std::weak_ptr<ZDConnectionTasks> weak = handle.tasks;
    auto report = [this, id, weak](bool connected) {
        const Connection connection = weak.lock();
        // A replaced or removed connection reports nothing more.
        if (connection && !connection->isShutdown())
            emit deviceConnectChanged(id, connected);
    };
    IDataStreamReadWrite *transport = handle.connector->transport();
    // The TCP transport relays its worker's link changes through its own thread's event loop;
    // listen to the worker itself so that no event loop of the connecting thread is needed.
    if (auto *network = qobject_cast<ZDNetworkAdaptor *>(transport))
        connect(network->worker(), &ZDNetworkWorker::connectChanged, this, report, Qt::QueuedConnection);
    else if (transport)
        connect(transport, &IDataStreamReadWrite::connectChanged, this, report, Qt::QueuedConnection);
    // The current state is reported at once, without waiting for the first queued change.
    emit deviceConnectChanged(id, transport && transport->is_open());
}

bool ZDDeviceKitPrivate::registerConnection(DSDeviceHandle handle, ZDDeviceConnector *connector,
                                            EDevicePortType portType)
{
    // The handle is taken by value, so the caller's copy is left without connector or tasks.
    handle.connector = connector;
    handle.tasks = std::make_shared<ZDConnectionTasks>(connector);
    // On refusal, the new tasks object is released along with this function's last shared pointer
    // to it.
    if (!addDeviceHandle(handle, portType))
        return false;
    // Log connections report no link state; disconnectFromDevice likewise signals only for other
    // ports.
    if (portType != DevicePort_Log)
        wireConnectionState(handle);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Connecting

bool ZDDeviceKitPrivate::connectToDevice(const QString &id, EConnectType type, bool isReconnectEnable,
                                         EDevicePortType portType)
{
    const bool logPort = portType == DevicePort_Log;
    DSDeviceSetting setting;
    bool fromNetwork = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        const DSDeviceSetting *found = nullptr;
        // Scanned and manual connects look in the serial map first, then in the network map; a
        // network connect looks only in the network map; any other type finds nothing and fails.
        if (type == ConnectType_Scanned || type == ConnectType_Manual) {
            found = m_serialDevices.value(id, nullptr);
            if (!found) {
                found = m_networkDevices.value(id, nullptr);
                fromNetwork = found != nullptr;
            }
        } else if (type == ConnectType_Network) {
            found = m_networkDevices.value(id, nullptr);
            fromNetwork = found != nullptr;
        }
        if (!found)
            return false;
        // The setting is copied so that the open below runs without the lock and is unaffected if
        // the registry entry is deleted meanwhile.
        setting = *found;
    }

    // A manually added network device opens through the port library's TCP client; its port
    // record is kept in the registry only once an open with it succeeded.
    bool newPortRecord = false;
    // Happens only on the first manual command connect to a network device; once a record is
    // stored for it (below), later connects take the port-record branch directly.
    if (type == ConnectType_Manual && fromNetwork && !setting.portInfo && !logPort) {
        auto record = std::make_unique<strucPortInfo>();
        const QString address = setting.info.value(ZDDeviceInfoKey::IpAddress);
        if (!ZDPortRecords::makeTcpClientRecord(address, portNumber(setting.info.value(ZDDeviceInfoKey::TcpPortNumber)),
                                                *record)) {
            qCDebug(lcKit) << "***DataStream*** connectToDevice: address does not fit a port record" << address.size();
            return false;
        }
        setting.portInfo = std::move(record);
        newPortRecord = true;
    }

    DSDeviceHandle handle;
    handle.id = id;
    handle.info = setting.info;
    handle.devicePath = setting.devicePath;
    auto *connector = new ZDDeviceConnector;
    // The log is read by logQuery/logRecv alone: the loop must not take any of it, from its start.
    if (logPort)
        connector->holdIdleReads(true);
    bool ok = false;
    // A log connection always goes to the device's log port over the kit's own TCP transport.
    if (setting.portInfo && !logPort) {
        handle.kind = 1;
        ok = connector->openDevice(setting.portInfo.get(), kUsbOpenMode, nullptr);
    } else if (setting.serialSetting && !logPort) {
        handle.kind = 1;
        ok = connector->openDevice(setting.serialSetting.get(), nullptr);
    } else {
        const QString address = setting.info.value(ZDDeviceInfoKey::IpAddress);
        const QString tcpPort = setting.info.value(ZDDeviceInfoKey::TcpPortNumber);
        const QString logPortText = setting.info.value(ZDDeviceInfoKey::LogPort);
        if (!address.isEmpty()) {
            // A network connect needs a TCP port entry even for a log connection, and it uses the
            // entry's own value with no default: an empty LogPort gives port 0 and no attempt.
            if (type == ConnectType_Network) {
                if (!tcpPort.isEmpty()) {
                    handle.kind = 2;
                    if (logPort)
                        connector->setLogPort();
                    const quint16 port = portNumber(logPort ? logPortText : tcpPort);
                    ok = port != 0 && connector->connectToDevice(address, port, isReconnectEnable);
                }
            } else {
                // Other types fall back to the default command or log port when the entry is
                // empty; the kind is set only after a successful connect.
                quint16 port;
                if (logPort) {
                    connector->setLogPort();
                    port = logPortText.isEmpty() ? kDefaultLogPort : portNumber(logPortText);
                } else {
                    port = tcpPort.isEmpty() ? kDefaultCommandPort : portNumber(tcpPort);
                }
                ok = port != 0 && connector->connectToDevice(address, port, isReconnectEnable);
                if (ok)
                    handle.kind = 2;
            }
            // The frame size is 1024 times the Dll entry: "4" gives 4096, and a missing or
            // non-numeric entry gives 0. It is set only on the TCP path with an address.
            connector->setFrameSize(1024 * setting.info.value(ZDDeviceInfoKey::Dll).toInt());
        }
    }
    qCDebug(lcKit) << "***DataStream*** ZDDeviceKitPrivate::connectToDevice" << id << type << portType << ok;
    if (!ok) {
        // An empty address or an unsupported type also ends here with ok false, and the
        // unregistered connector is deleted.
        delete connector;
        return false;
    }
    if (newPortRecord) {
        // The record is stored only if the device is still in the registry and has not gained a
        // record from another connect meanwhile; the registry keeps its own copy.
        std::lock_guard<std::mutex> lock(m_lock);
        if (DSDeviceSetting *entry = m_networkDevices.value(id, nullptr))
            if (!entry->portInfo)
                entry->portInfo.reset(new strucPortInfo(*setting.portInfo));
    }
    return registerConnection(handle, connector, portType);
}

bool ZDDeviceKitPrivate::connectToDevice(const QString &id, ushort comNumber, uint baudRate, uchar dataBits,
                                         uchar stopBits, uchar parity)
{
    // Flow control is always off for this direct serial connect.
    strucSerialSetting settings{};
    settings.comNumber = comNumber;
    settings.baudRate = baudRate;
    settings.dataBits = dataBits;
    settings.stopBits = stopBits;
    settings.parity = parity;
    settings.flowControl = 0;
    DSDeviceHandle handle;
    handle.id = id;
    handle.kind = 1;
    // The USB device behind the port, if any: its removal notice must find this connection, as
    // it finds one opened from the scan's list.
    handle.devicePath = zdComDevicePaths().value(QString::number(comNumber));
    auto *connector = new ZDDeviceConnector;
    if (!connector->openDevice(&settings, nullptr)) {
        delete connector;
        return false;
    }
    return registerConnection(handle, connector, DevicePort_Command);
}

bool ZDDeviceKitPrivate::connectToDevice_Cmd(const QString &id, const QString &portKey)
{
    DSDeviceHandle handle;
    handle.id = id;
    std::unique_ptr<strucPortInfo> usbPort;
    QPair<QString, int> netPort;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Keys come from the last enumDevicesUsbAndNet; a key from an earlier call, or one never
        // returned, is found in neither map.
        if (m_usbPortKeys.contains(portKey)) {
            usbPort = std::make_unique<strucPortInfo>(m_usbPortKeys.value(portKey));
            handle.kind = 1;
        } else if (m_netPortKeys.contains(portKey)) {
            netPort = m_netPortKeys.value(portKey);
            handle.kind = 2;
        }
    }
    // The kind is left untouched when the key is in neither map, and this check relies on the
    // handle's default being negative.
    if (handle.kind < 0) {
        qCDebug(lcKit) << "***DataStream*** connectToDevice_Cmd: unknown port key" << portKey;
        return false;
    }
    auto *connector = new ZDDeviceConnector;
    // The port must fit 1 to 65535 before the cast: a stored "70000" or a missing entry (0) fails
    // without a connect. Network keys never reconnect.
    const bool ok = usbPort ? connector->openDevice(usbPort.get(), kUsbOpenMode, nullptr)
                            : netPort.second > 0 && netPort.second <= 0xFFFF
                                  && connector->connectToDevice(netPort.first, quint16(netPort.second), false);
    qCDebug(lcKit) << "***DataStream*** connectToDevice_Cmd" << id << portKey << ok;
    if (!ok) {
        delete connector;
        return false;
    }
    return registerConnection(handle, connector, DevicePort_Command);
}

int ZDDeviceKitPrivate::enumDevicesUsbAndNet(QList<QString> &keys)
{
    keys.clear();
    std::vector<strucPortInfo> records(kMaxUsbRecords);
    // A negative count from the library becomes 0 and a larger one becomes 256, so the loop never
    // reads past the buffer.
    const int count = qBound(0, ZDSerialPortAdaptor::enumUsbDevices(records.data(), kMaxUsbRecords, 14, 14, 14,
                                                                    nullptr, 0, 14),
                             kMaxUsbRecords);
    QMap<QString, strucPortInfo> usbKeys;
    for (int i = 0; i < count; ++i) {
        const strucPortInfo &record = records[size_t(i)];
        QString key;
        switch (record.portKind) {
        // The suffix is the record's index in the buffer, so the numbers skip records of other
        // kinds, which get no key.
        case DataPipe: key = QStringLiteral("DataPipe %1").arg(i); break;
        case HidPos: key = QStringLiteral("HidPos %1").arg(i); break;
        case HidPosMi: key = QStringLiteral("HidPosMi %1").arg(i); break;
        default: continue;
        }
        usbKeys.insert(key, record);
        keys.append(key);
    }

    QMap<QString, QPair<QString, int>> netKeys;
    QMultiMap<quint32, QString> byAddress; // ascending IPv4 value; equal values keep registry order
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (auto it = m_networkDevices.cbegin(); it != m_networkDevices.cend(); ++it) {
            const ZDDeviceInfoMap &info = it.value()->info;
            const QString address = info.value(ZDDeviceInfoKey::IpAddress);
            // Network keys read address_product(serial); two devices with the same key share one
            // map entry, and the later one in registry order wins.
            const QString key = address + QLatin1Char('_') + info.value(ZDDeviceInfoKey::ProductName) + QLatin1Char('(')
                                + info.value(ZDDeviceInfoKey::SerialNumber) + QLatin1Char(')');
            netKeys.insert(key, qMakePair(address, info.value(ZDDeviceInfoKey::TcpPortNumber).toInt()));
            QHostAddress parsed;
            // Only addresses that parse as IPv4 are returned in keys; the others can still be
            // connected by key but are not listed.
            if (parsed.setAddress(address) && parsed.protocol() == QAbstractSocket::IPv4Protocol)
                byAddress.insert(parsed.toIPv4Address(), key);
        }
        // Both maps are replaced whole, so keys from an earlier enumeration stop working after
        // this call.
        m_usbPortKeys = usbKeys;
        m_netPortKeys = netKeys;
    }
    // QMultiMap hands equal keys newest first; keep the registry's id order among them.
    for (const quint32 value : byAddress.uniqueKeys()) {
        QStringList same = byAddress.values(value);
        std::reverse(same.begin(), same.end());
        keys.append(same);
    }
    return keys.size();
}

bool ZDDeviceKitPrivate::connectToOffLineDevice(const QString &id, const QString &deviceName, const QString &configFile)
{
    DSDeviceHandle handle;
    handle.id = id;
    // An offline connection has no device path and no kind set here, and it is registered as a
    // command connection.
    auto *connector = new ZDDeviceConnector;
    if (!connector->openOffLineDevice(deviceName, configFile)) {
        delete connector;
        return false;
    }
    return registerConnection(handle, connector, DevicePort_Command);
}

bool ZDDeviceKitPrivate::disconnectFromDevice(const QString &id, EDevicePortType portType)
{
    const bool removed = removeDeviceHandle(id, portType);
    // A log connection's removal is not signalled, just as its connect state never was.
    if (removed && portType != DevicePort_Log)
        emit deviceConnectChanged(id, false);
    return removed;
}

bool ZDDeviceKitPrivate::disconnectFromDeviceEx(const QString &id, EDevicePortType portType)
{
    // The device is closed in this thread before removal; a connection that is already shut down
    // is not closed here, and only its entry is removed.
    if (const Connection connection = findConnection(id, portType))
        connection->connector()->closeDevice();
    return disconnectFromDevice(id, portType);
}

bool ZDDeviceKitPrivate::isConnected(const QString &id, EDevicePortType portType)
{
    const Connection connection = findConnection(id, portType);
    IDataStreamReadWrite *transport = connection ? connection->connector()->transport() : nullptr;
    // False for an unknown id, a shut-down connection, a connector with no transport, or a closed
    // transport.
    return transport && transport->is_open();
}

bool ZDDeviceKitPrivate::isDeviceRemove(const QString &id)
{
    const Connection connection = findConnection(id, DevicePort_Command);
    return connection && connection->connector()->isDeviceRemove();
}

void ZDDeviceKitPrivate::dbtDeviceArrival(bool arrived, bool removed, const QString &devicePath)
{
    Connection target;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Only command connections are matched, case-insensitively, and never on an empty path on
        // either side.
        for (const DSDeviceHandle &handle : qAsConst(m_cmdHandles)) {
            if (!handle.devicePath.isEmpty() && !devicePath.isEmpty()
                && handle.devicePath.compare(devicePath, Qt::CaseInsensitive) == 0) {
                if (handle.connector)
                    target = handle.tasks;
                break; // only the first match; a vanished connector is not looked past
            }
        }
    }
    // The call is made outside the lock, and not at all if the connection was shut down after it
    // was found.
    if (target && !target->isShutdown())
        target->connector()->dbtDeviceArrival(arrived, removed, devicePath);
}

// ---------------------------------------------------------------------------------------------
// Per-connection operations

int ZDDeviceKitPrivate::sendBinaryMessage(const QString &id, const QByteArray &frame, QByteArray &reply, int timeoutMs,
                                          EDevicePortType portType)
{
    // The local shared pointer keeps the connection alive for the whole send, even if another
    // thread disconnects it meanwhile.
    const Connection connection = findConnection(id, portType);
    if (!connection) {
        // The reply is cleared so the caller never reads stale bytes alongside the no-connection
        // code.
        reply.clear();
        return SendResult_NoConnection;
    }
    return connection->connector()->sendBinaryMessage(frame, reply, timeoutMs);
}

int ZDDeviceKitPrivate::setTimeOut_7E01(const QString &id, int ms)
{
    const Connection connection = findConnection(id, DevicePort_Command);
    return connection ? connection->connector()->setTimeOut_7E01(ms) : -1;
}

bool ZDDeviceKitPrivate::sendProgress(const QString &id, qint64 &written, qint64 &total, EDevicePortType portType)
{
    const Connection connection = findConnection(id, portType);
    return connection && connection->connector()->sendProgress(written, total);
}

void ZDDeviceKitPrivate::startKeepAlive(const QString &id, int ms)
{
    if (const Connection connection = findConnection(id, DevicePort_Command))
        connection->connector()->startKeepAlive(ms);
}

void ZDDeviceKitPrivate::stopKeepAlive(const QString &id)
{
    if (const Connection connection = findConnection(id, DevicePort_Command))
        connection->connector()->stopKeepAlive();
}

bool ZDDeviceKitPrivate::logQuery(const QString &id)
{
    // Log operations look only in the log list, so a command connection with the same id is never
    // used.
    const Connection connection = findConnection(id, DevicePort_Log);
    return connection && connection->logQuery();
}

void ZDDeviceKitPrivate::logRecv(const QString &id)
{
    if (const Connection connection = findConnection(id, DevicePort_Log))
        connection->logRecv();
}

void ZDDeviceKitPrivate::stopLogRecv(const QString &id)
{
    // This only clears the tasks object's receiving flag; nothing here waits for logRecv to end.
    if (const Connection connection = findConnection(id, DevicePort_Log))
        connection->stopLogRecv();
}

int ZDDeviceKitPrivate::checkUpdateFirmwareInfo(const QString &id, const QString &file)
{
    // Without a connection no query can be made: the code of a failed query, never "passed".
    const Connection connection = findConnection(id, DevicePort_Command);
    return connection ? connection->checkUpdateFirmwareInfo(file) : FirmwareCode_QueryFailed;
}

bool ZDDeviceKitPrivate::updateFirmwareFile(const QString &id, const QString &file, int variant, uint *error)
{
    const Connection connection = findConnection(id, DevicePort_Command);
    return connection && connection->updateFirmwareFile(file, variant, error);
}

bool ZDDeviceKitPrivate::getUpdateFirmwareState(const QString &id, int &block, int &blockType, int &step,
                                                int &progress)
{
    const Connection connection = findConnection(id, DevicePort_Command);
    // With no connection, the four outputs are left as the caller set them.
    return connection && connection->getUpdateFirmwareState(&block, &blockType, &step, &progress);
}

bool ZDDeviceKitPrivate::decodeImage(QString &id, QByteArray image, int width, int height, QByteArray &result,
                                     int *count)
{
    const Connection connection = findConnection(id, DevicePort_Command);
    return connection && connection->decodeImage(image, width, height, result, count);
}

bool ZDDeviceKitPrivate::getPakInfo(const QString &file, QString &product, QString &hardware, QString &version,
                                    uint *error)
{
    // The reader lambda adapts readKernelTexts to zdFirmwareFileInfo's callback, turning its int
    // code into the unsigned error and writing it only when a pointer was given.
    return zdFirmwareFileInfo(file, product, hardware, version, error,
                              [](const QString &f, QString &p, QString &h, QString &v, unsigned *e) {
                                  int code = 0;
                                  const bool ok = ZDSerialPortAdaptor::readKernelTexts(f, p, h, v, &code);
                                  if (e)
                                      *e = unsigned(code);
                                  return ok;
                              });
}

bool ZDDeviceKitPrivate::getPakInfo(const QString &file, QString &text)
{
    // IFP packages are refused here, and text is left unchanged.
    if (ZDFirmwarePackageStore::isIfp(file))
        return false;
    auto record = std::make_unique<zdfw::strucKernelInfo>();
    // The record starts all zero, so any field the reader leaves unset is described as 0.
    std::memset(record.get(), 0, sizeof(zdfw::strucKernelInfo));
    const bool ok = ZDSerialPortAdaptor::readKernelInfo(file, record.get());
    // The text is built even when the read fails; the return value is the read's result alone.
    zdDescribeFirmwareFile(file, *record, text);
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Registry views

bool ZDDeviceKitPrivate::hasNetworkDevice(const QString &id) const
{
    // Each view takes the lock and returns a copy, so the answer may be stale as soon as it
    // returns.
    std::lock_guard<std::mutex> lock(m_lock);
    return m_networkDevices.contains(id);
}

ZDDeviceInfoMap ZDDeviceKitPrivate::networkDeviceInfo(const QString &id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const DSDeviceSetting *setting = m_networkDevices.value(id, nullptr);
    // An unknown id gives an empty map.
    return setting ? setting->info : ZDDeviceInfoMap();
}

bool ZDDeviceKitPrivate::networkDeviceHasPortRecord(const QString &id) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    const DSDeviceSetting *setting = m_networkDevices.value(id, nullptr);
    return setting && setting->portInfo;
}

QStringList ZDDeviceKitPrivate::networkDeviceIds() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_networkDevices.keys();
}

} // namespace zdkit
