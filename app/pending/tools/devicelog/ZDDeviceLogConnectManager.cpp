/*
 * Tracks which device ids have an open log-port connection, in a function-local singleton.
 * Repeated connects are skipped, and only ids it connected itself are disconnected.
 */
#include "tools/devicelog/ZDDeviceLogConnectManager.h"

#include "ZDDeviceKit.h"

#include <QDebug>

ZDDeviceLogConnectManager *ZDDeviceLogConnectManager::instance()
{
    static ZDDeviceLogConnectManager manager;
    return &manager;
}

bool ZDDeviceLogConnectManager::connectDevice(const QString &id)
{
    // An empty id is refused without calling the kit.
    if (id.isEmpty())
        return false;
    // An id already connected answers true without connecting again.
    if (m_connected.contains(id))
        return true;
    const bool ok = ZDDeviceKit::Instance()->connectToDevice(id, ConnectType_Network, false, DevicePort_Log);
    qDebug() << "ZDDeviceLogConnectManager::connectDevice..." << id << ok;
    // Only successful connects are recorded, so a failed id can be retried.
    if (ok)
        m_connected.insert(id);
    return ok;
}

bool ZDDeviceLogConnectManager::disconnectDevice(const QString &id)
{
    // Unknown ids answer false; the id leaves the set before the kit call, so it is forgotten even
    // if the disconnect fails.
    if (!m_connected.remove(id))
        return false;
    qDebug() << "ZDDeviceLogConnectManager::disconnectDevice..." << id;
    return ZDDeviceKit::Instance()->disconnectFromDeviceEx(id, DevicePort_Log);
}
