/*
 * Turns kernel device events into the program's USB change signals. The monitor passes each event
 * to onDeviceEvent, which keeps only add and remove events of USB devices and hidraw nodes. It
 * resolves each one to a device path through pathFor, emits signal_DeviceArrival at once, and
 * emits signal_DeviceChange only while enabled. m_knownPaths maps kernel paths to device paths; it
 * is filled at start by rememberPresentDevices and at each arrival, so a removal can be reported
 * even after its sysfs folder is gone.
 */
#include "shell/USBDeviceManager.h"

#include "DevicePath.h"
#include "UdevMonitor.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

namespace {
USBDeviceManager *g_instance = nullptr;
} // namespace

USBDeviceManager *USBDeviceManager::instance()
{
    if (!g_instance)
        g_instance = new USBDeviceManager;
    return g_instance;
}

void USBDeviceManager::releaseInstance()
{
    // Deleting null does nothing, so releasing twice is harmless, and the next instance() call
    // builds a fresh manager.
    delete g_instance;
    g_instance = nullptr;
}

USBDeviceManager::USBDeviceManager()
    : m_monitor(new UdevMonitor(this))
{
    connect(m_monitor, &UdevMonitor::deviceEvent, this, &USBDeviceManager::onDeviceEvent);
}

USBDeviceManager::~USBDeviceManager()
{
    m_enabled = false;
    unregisterNotifications();
}

// Any running monitor is stopped first, and present devices are recorded before the monitor
// starts. A device plugged in earlier thus has a remembered path when it is removed.
void USBDeviceManager::registerNotifications(quintptr windowId)
{
    Q_UNUSED(windowId)
    unregisterNotifications();
    rememberPresentDevices();
    m_monitor->start({{QStringLiteral("usb"), QStringLiteral("usb_device")}, {QStringLiteral("hidraw"), QString()}});
}

void USBDeviceManager::rememberPresentDevices()
{
    // The canonical path resolves links, so the prefix checks below compare like with like. When
    // the root cannot be resolved, nothing is remembered.
    const QString root = QFileInfo(devpath::sysfsRoot()).canonicalFilePath();
    if (root.isEmpty())
        return;
    // The kernel names devices by their folder below /sys/devices; the lists link there.
    const QList<QPair<QString, QString>> lists = {{QStringLiteral("/bus/usb/devices"), QStringLiteral("idVendor")},
                                                  {QStringLiteral("/class/hidraw"), QString()}};
    for (const auto &list : lists) {
        const QDir dir(root + list.first);
        for (const QFileInfo &entry : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
            const QString folder = entry.canonicalFilePath();
            // Skips list entries whose link resolves to a place outside the sysfs root.
            if (folder.isEmpty() || !folder.startsWith(root + QLatin1Char('/')))
                continue;
            // In the USB list, only folders that hold an idVendor file count.
            if (!list.second.isEmpty() && !QFileInfo::exists(folder + QLatin1Char('/') + list.second))
                continue; // an interface, not a device
            const QString path = devpath::devicePathForSysfs(folder);
            if (!path.isEmpty())
                m_knownPaths.insert(QStringLiteral("/sys") + folder.mid(root.size()), path);
        }
    }
}

void USBDeviceManager::unregisterNotifications()
{
    m_monitor->stop();
}

void USBDeviceManager::setEnabled(bool enabled)
{
    // However many events arrived while disabled, re-enabling emits exactly one change: add true,
    // remove false, an empty path and the usual delay.
    m_enabled = enabled;
    if (m_enabled && m_changePending) {
        m_changePending = false;
        emit signal_DeviceChange(true, false, QString(), kChangeDelayMs);
    }
}

QString USBDeviceManager::pathFor(const UdevEvent &event, bool arrival)
{
    // On arrival the path is resolved while sysfs still exists and is remembered for the later
    // removal.
    if (arrival) {
        const QString path = devpath::devicePathForSysfs(devpath::toSysfsPath(event.syspath));
        if (!path.isEmpty())
            m_knownPaths.insert(event.syspath, path);
        return path;
    }
    // take() drops the entry, so the map does not grow as devices come and go.
    const QString known = m_knownPaths.take(event.syspath);
    if (!known.isEmpty())
        return known;
    // Present before we started: its folder may still be readable during the removal.
    return devpath::devicePathForSysfs(devpath::toSysfsPath(event.syspath));
}

void USBDeviceManager::onDeviceEvent(const UdevEvent &event)
{
    const bool watched = (event.subsystem == QLatin1String("usb") && event.devtype == QLatin1String("usb_device"))
                         || event.subsystem == QLatin1String("hidraw");
    const bool arrival = event.action == QLatin1String("add");
    const bool removal = event.action == QLatin1String("remove");
    if (!watched || (!arrival && !removal))
        return;
    // The path is lower-cased first, so "HID" or "USB" in any case passes; a path containing
    // neither word is dropped.
    const QString path = pathFor(event, arrival).toLower();
    if (path.isEmpty() || (!path.contains(QLatin1String("hid")) && !path.contains(QLatin1String("usb"))))
        return;

    // Set before the emits and cleared only when the change goes out now. While disabled, the flag
    // survives until setEnabled(true) reports it.
    m_changePending = true;
    emit signal_DeviceArrival(arrival, removal, path);
    if (m_enabled) {
        m_changePending = false;
        emit signal_DeviceChange(arrival, removal, path, kChangeDelayMs);
    }
}
