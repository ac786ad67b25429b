/*
 * Keeps one ZDDeviceLogConnect per device id in a map and forwards the kit's log data and
 * disconnect signals to them by id. The single instance is made on first use and connects to the
 * kit's signals in its constructor, so routing starts once any caller has asked for it.
 * updateDevice adds or refreshes entries and clear deletes them all. connectDevice and
 * disconnectDevice set each object's connected field from the kit's result.
 */
#include "tools/devicelog/ZDDeviceLogConnectManager.h"

#include "tools/devicelog/ZDDeviceLogConnect.h"

#include "ZDDeviceKit.h"

#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {
QMutex g_logManagerMutex;
std::atomic<ZDDeviceLogConnectManager *> g_logManager{nullptr};
} // namespace

ZDDeviceLogConnectManager *ZDDeviceLogConnectManager::instance()
{
    // Double-checked: the atomic load skips the mutex once the manager exists, and the second load
    // under the mutex keeps two threads from both creating it.
    ZDDeviceLogConnectManager *manager = g_logManager.load();
    if (manager)
        return manager;
    QMutexLocker lock(&g_logManagerMutex);
    manager = g_logManager.load();
    if (!manager) {
        // Made without a parent and never deleted here, so the pointer instance returns stays
        // valid.
        manager = new ZDDeviceLogConnectManager();
        g_logManager.store(manager);
    }
    return manager;
}

ZDDeviceLogConnectManager::ZDDeviceLogConnectManager()
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    connect(kit, &ZDDeviceKit::logDataReceived, this, &ZDDeviceLogConnectManager::onLogDataReceived);
    connect(kit, &ZDDeviceKit::logDisconnect, this, &ZDDeviceLogConnectManager::onLogDisconnect);
}

bool ZDDeviceLogConnectManager::updateDevice(const QString &id, const QMap<QString, QString> &info)
{
    // An existing object is kept and only its info replaced, so a dialog holding its pointer keeps
    // working. An unknown id gets a new parentless object, which the map owns.
    if (ZDDeviceLogConnect *connection = m_connections.value(id))
        connection->setDeviceInfo(info);
    else
        m_connections.insert(id, new ZDDeviceLogConnect(id, info));
    return true;
}

void ZDDeviceLogConnectManager::clear()
{
    // Every pointer handed out by connection() is dangling after this, so no dialog may still hold
    // one.
    qDeleteAll(m_connections);
    m_connections.clear();
}

bool ZDDeviceLogConnectManager::connectDevice(const QString &id)
{
    ZDDeviceLogConnect *connection = m_connections.value(id);
    if (!connection)
        return false;
    const bool ok = ZDDeviceKit::Instance()->connectToDevice(id, ConnectType_Network, true, DevicePort_Log);
    // connected changes only on success; a failed connect leaves the earlier value.
    if (ok)
        connection->connected = true;
    return ok;
}

bool ZDDeviceLogConnectManager::disconnectDevice(const QString &id)
{
    ZDDeviceLogConnect *connection = m_connections.value(id);
    if (!connection)
        return false;
    const bool ok = ZDDeviceKit::Instance()->disconnectFromDeviceEx(id, DevicePort_Log);
    if (ok)
        connection->connected = false;
    return ok;
}

bool ZDDeviceLogConnectManager::isConnected(const QString &id) const
{
    const ZDDeviceLogConnect *connection = m_connections.value(id);
    return connection && connection->connected;
}

QMap<QString, QString> ZDDeviceLogConnectManager::deviceInfo(const QString &id) const
{
    const ZDDeviceLogConnect *connection = m_connections.value(id);
    return connection ? connection->deviceInfo : QMap<QString, QString>();
}

ZDDeviceLogConnect *ZDDeviceLogConnectManager::connection(const QString &id) const
{
    return m_connections.value(id);
}

QStringList ZDDeviceLogConnectManager::deviceIds() const
{
    return m_connections.keys();
}

int ZDDeviceLogConnectManager::sendCommand(const QString &id, const QByteArray &frame, QByteArray &reply)
{
    // An unknown id returns -3 without any send to the device.
    if (!m_connections.contains(id))
        return -3;
    return ZDDeviceKit::Instance()->sendBinaryMessage(id, frame, reply, 60000, DevicePort_Log);
}

void ZDDeviceLogConnectManager::onLogDataReceived(const QString &id, const QByteArray &data)
{
    ZDDeviceLogConnect *connection = m_connections.value(id);
    if (!connection)
        return;
    // Mode 0 writes the data to files and mode 1 re-emits it for a live view; any other mode,
    // including the initial -1, drops it.
    if (connection->mode == ZDDeviceLogConnect::Mode_File)
        connection->logDataReceivedSlot(data);
    else if (connection->mode == ZDDeviceLogConnect::Mode_Signal)
        emit connection->logDataReceived(data);
}

void ZDDeviceLogConnectManager::onLogDisconnect(const QString &id)
{
    // Disconnects for ids not in the map are dropped, as unknown ids' data is above.
    if (ZDDeviceLogConnect *connection = m_connections.value(id))
        emit connection->logDisconnect();
}
