#pragma once
// Tells the program when a USB device or a HID interface arrives or goes away, so that screens
// can refresh their device lists. signal_DeviceArrival reports every change at once;
// signal_DeviceChange only while enabled: disabled, the manager remembers that something
// changed and reports one summary change when it is enabled again.

#include <QHash>
#include <QObject>
#include <QString>

class UdevMonitor;
struct UdevEvent;

class USBDeviceManager : public QObject
{
    Q_OBJECT
public:
    static constexpr int kChangeDelayMs = 2000;

    // Created on first use, in the GUI thread; released at program exit.
    static USBDeviceManager *instance();
    static void releaseInstance();

    // Starts watching the kernel's device events (USB devices and hidraw nodes). The window id
    // is taken for the caller's sake; events do not go through a window here.
    void registerNotifications(quintptr windowId = 0);
    void unregisterNotifications();

    void setEnabled(bool enabled);
    bool isEnabled() const { return m_enabled; }

    // The monitor whose events the manager reads (tests inject events through it).
    UdevMonitor *monitor() const { return m_monitor; }

signals:
    void signal_DeviceChange(bool bAdd, bool bRemove, QString strPath, int nDelayTime);
    void signal_DeviceArrival(bool bAdd, bool bRemove, QString strUsbPath);

private:
    USBDeviceManager();
    ~USBDeviceManager() override;
    void onDeviceEvent(const UdevEvent &event);
    // Paths of the devices present at the start, so that their removal reports them too.
    void rememberPresentDevices();
    // The device's path at arrival, remembered so that its removal, when sysfs is gone
    // already, reports the same text.
    QString pathFor(const UdevEvent &event, bool arrival);

    UdevMonitor *m_monitor = nullptr;
    bool m_enabled = true;
    bool m_changePending = false;
    QHash<QString, QString> m_knownPaths; // kernel path -> device interface path
};
