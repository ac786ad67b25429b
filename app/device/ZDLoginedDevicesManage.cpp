/*
 * Keeps the logged-in devices as a map from device id to a guarded pointer to their connection, so
 * an entry whose connection was deleted elsewhere reads as null and is dropped before the next
 * registration or reload. Registering hooks the connection's link and login signals to relays that
 * add the id, and emits the current state at once. Tear-down copies the map, then logs out,
 * disconnects, unhooks and deletes each live connection, later or at once. The singleton is made
 * lazily, and its destructor runs the immediate tear-down.
 */
#include "device/ZDLoginedDevicesManage.h"

#include "device/ZDDeviceCommand.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <atomic>

namespace {
// Read without the mutex on the fast path of instance(). It is written only under g_instanceMutex
// or by the destructor's compare-exchange.
std::atomic<ZDLoginedDevicesManage *> g_instance{nullptr};
QMutex g_instanceMutex;
} // namespace

// Double-checked creation: parent takes effect only on the call that creates the registry. Later
// calls return the existing registry whatever they pass.
ZDLoginedDevicesManage *ZDLoginedDevicesManage::instance(QObject *parent)
{
    if (ZDLoginedDevicesManage *p = g_instance.load())
        return p;
    QMutexLocker lock(&g_instanceMutex);
    if (!g_instance.load())
        g_instance.store(new ZDLoginedDevicesManage(parent));
    return g_instance.load();
}

void ZDLoginedDevicesManage::releaseInstance()
{
    QMutexLocker lock(&g_instanceMutex);
    // exchange clears the global before the delete, so the destructor's compare-exchange finds
    // nothing left to clear.
    delete g_instance.exchange(nullptr);
}

ZDLoginedDevicesManage::ZDLoginedDevicesManage(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<DeviceState>("DeviceState");
}

ZDLoginedDevicesManage::~ZDLoginedDevicesManage()
{
    qDebug() << "ZDLoginedDevicesManage::~ZDLoginedDevicesManage...";
    disconnectAllDevicesEx();
    // A parent deleting the registry leaves no dangling singleton pointer.
    ZDLoginedDevicesManage *self = this;
    // Clears the global only while it still holds this object, so a pointer to any other instance
    // is left as it is.
    g_instance.compare_exchange_strong(self, nullptr);
}

void ZDLoginedDevicesManage::dropDeadEntries()
{
    for (auto it = m_devices.begin(); it != m_devices.end();) {
        if (it.value().isNull()) {
            qWarning() << "ZDLoginedDevicesManage: connection deleted elsewhere, entry dropped:" << it.key();
            it = m_devices.erase(it);
        } else {
            ++it;
        }
    }
}

bool ZDLoginedDevicesManage::addDevice(const QString &id, QPointer<ZDDeviceConnector> connector)
{
    dropDeadEntries();
    if (connector.isNull())
        return true; // nothing to register
    const auto found = m_devices.constFind(id);
    if (found != m_devices.constEnd()) {
        // When the same connection is registered again under the same id, nothing changes and no
        // second set of relays is hooked.
        if (found.value() == connector)
            return true;
        // dropDeadEntries has just run, so the old entry is live here. It is unhooked first so
        // that nothing it emits while being deleted is relayed under this id.
        QPointer<ZDDeviceConnector> old = found.value();
        m_devices.remove(id);
        old->disconnect(this);
        old->deleteLater();
    }
    m_devices.insert(id, connector);

    connect(connector.data(), &ZDDeviceConnector::deviceConnectChanged, this,
            [this, id](bool connected) { emit deviceConnectChanged(id, connected); });
    // The current link and login state go out at once, so a listener need not wait for the next
    // change. A connection registered under two ids is relayed under both.
    emit deviceConnectChanged(id, connector->isConnected());
    connect(connector.data(), &ZDDeviceConnector::deviceStateChanged, this,
            [this, id](DeviceState state) { emit deviceStateChanged(id, state); });
    emit deviceStateChanged(id, connector->state());
    return true;
}

bool ZDLoginedDevicesManage::contains(QPointer<ZDDeviceConnector> connector) const
{
    if (connector.isNull())
        return false;
    for (const auto &c : m_devices)
        if (c == connector)
            return true;
    return false;
}

QPointer<ZDDeviceConnector> ZDLoginedDevicesManage::connector(const QString &id) const
{
    return m_devices.value(id);
}

QList<QPointer<ZDDeviceConnector>> ZDLoginedDevicesManage::logoutAndUnhookAll(bool finalDisconnect)
{
    QList<QPointer<ZDDeviceConnector>> kept;
    // Iterates a copy, so changes to m_devices while a logout waits cannot disturb the loop.
    const auto devices = m_devices; // in id order
    for (const auto &c : devices) {
        // A connection may go while its logout waits for the device: check before each step.
        if (c.isNull())
            continue;
        c->logout();
        if (c.isNull())
            continue;
        if (finalDisconnect)
            c->disconnectDeviceEx();
        else
            c->disconnectDevice();
        if (c.isNull())
            continue;
        // Unhooked before it is handed back, so the signals it emits during deletion reach no
        // relay.
        c->disconnect(this);
        if (!kept.contains(c)) // one connection may stand under two ids
            kept << c;
    }
    m_devices.clear();
    return kept;
}

bool ZDLoginedDevicesManage::disconnectAllDevices()
{
    qDebug() << "ZDLoginedDevicesManage::disconnectAllDevices()...1...";
    for (const auto &c : logoutAndUnhookAll(false))
        if (!c.isNull())
            c->deleteLater();
    qDebug() << "ZDLoginedDevicesManage::disconnectAllDevices()...2...";
    return true;
}

bool ZDLoginedDevicesManage::disconnectAllDevicesEx()
{
    qDebug() << "ZDLoginedDevicesManage::disconnectAllDevicesEx()...1...";
    for (const auto &c : logoutAndUnhookAll(true))
        delete c.data(); // null for a connection deleted meanwhile
    qDebug() << "ZDLoginedDevicesManage::disconnectAllDevicesEx()...2...";
    return true;
}

bool ZDLoginedDevicesManage::reloadImageSettings()
{
    dropDeadEntries();
    for (const auto &c : m_devices) {
        if (c.isNull())
            continue;
        // A connection without a command model is skipped.
        if (QPointer<ZDDeviceCommand> cmd = c->deviceCommand())
            cmd->loadImageSettings();
    }
    return true;
}
