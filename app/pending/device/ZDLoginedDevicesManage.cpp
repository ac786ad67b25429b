/*
 * Keeps a map from device id to connector in a lazily created singleton. Entries are QPointers, so
 * a connector destroyed elsewhere reads as null rather than dangling. addDevice replaces a
 * different connector under a known id and hands the old one to deleteLater. Both teardown methods
 * log out and disconnect each live connector and cut its signal connections to the registry;
 * disconnectAllDevices then defers deletion, while disconnectAllDevicesEx deletes at once. The
 * destructor runs the immediate teardown and clears the singleton pointer.
 */
#include "device/ZDLoginedDevicesManage.h"

#include "device/ZDDeviceConnector.h"

#include <QDebug>

namespace {
ZDLoginedDevicesManage *s_instance = nullptr;
}

ZDLoginedDevicesManage *ZDLoginedDevicesManage::instance(QObject *parent)
{
    // The parent is used only on the first call; later calls return the existing object whatever
    // parent they pass.
    if (!s_instance)
        s_instance = new ZDLoginedDevicesManage(parent);
    return s_instance;
}

void ZDLoginedDevicesManage::releaseInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

ZDLoginedDevicesManage::ZDLoginedDevicesManage(QObject *parent)
    : QObject(parent)
{
}

ZDLoginedDevicesManage::~ZDLoginedDevicesManage()
{
    qDebug() << "ZDLoginedDevicesManage::~ZDLoginedDevicesManage...";
    disconnectAllDevicesEx();
    // Resets the static pointer when the object is deleted directly, so a later instance() builds
    // a new one instead of returning a dead one.
    if (s_instance == this)
        s_instance = nullptr;
}

bool ZDLoginedDevicesManage::addDevice(const QString &id, QPointer<ZDDeviceConnector> connector)
{
    const auto it = m_devices.find(id);
    if (it != m_devices.end()) {
        // Registering the same connector again under its id changes nothing.
        if (it.value() == connector)
            return true;
        // The old connector may already be destroyed, in which case its QPointer is null and there
        // is nothing to delete.
        if (it.value())
            it.value()->deleteLater();
        m_devices.erase(it);
    }
    m_devices.insert(id, connector);
    return true;
}

bool ZDLoginedDevicesManage::contains(QPointer<ZDDeviceConnector> connector) const
{
    if (!connector)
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

bool ZDLoginedDevicesManage::disconnectAllDevices()
{
    qDebug() << "ZDLoginedDevicesManage::disconnectAllDevices()...1...";
    QList<QPointer<ZDDeviceConnector>> kept;
    // A copy is walked, so the map can be cleared or changed during the connector calls without
    // invalidating the loop.
    const auto copy = m_devices;
    for (const auto &c : copy) {
        if (!c)
            continue;
        c->logout();
        c->disconnectDevice();
        // Drops every connection from this connector's signals to the registry before it is
        // released.
        c->disconnect(this);
        kept << c;
    }
    m_devices.clear();
    for (const auto &c : kept)
        if (c)
            c->deleteLater();
    qDebug() << "ZDLoginedDevicesManage::disconnectAllDevices()...2...";
    return true;
}

bool ZDLoginedDevicesManage::disconnectAllDevicesEx()
{
    qDebug() << "ZDLoginedDevicesManage::disconnectAllDevicesEx()...1...";
    const auto copy = m_devices;
    for (const auto &c : copy) {
        if (!c)
            continue;
        c->logout();
        c->disconnectDeviceEx();
        c->disconnect(this);
    }
    // Deletes through the copy; a connector already destroyed yields a null data(), and deleting
    // null does nothing.
    for (const auto &c : copy)
        delete c.data();
    m_devices.clear();
    qDebug() << "ZDLoginedDevicesManage::disconnectAllDevicesEx()...2...";
    return true;
}
