#pragma once
// Device arrival and removal as the kernel reports them, read by the plain monitor UdevWatch on
// a thread of its own and delivered as the signal deviceEvent in the monitor object's thread.

#include <QMetaType>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVector>

#include "UdevWatch.h"

struct UdevEvent
{
    QString action;    // "add", "remove", "bind", "change", ...
    QString subsystem; // "usb", "hidraw", ...
    QString devtype;   // "usb_device", "usb_interface", or empty
    QString syspath;   // the kernel's path, "/sys/devices/..."
};
Q_DECLARE_METATYPE(UdevEvent)

class UdevMonitor : public QObject
{
    Q_OBJECT
public:
    // Subsystem and device type (empty: any type) the kernel should report.
    using Filter = QPair<QString, QString>;

    explicit UdevMonitor(QObject *parent = nullptr);
    ~UdevMonitor() override;

    // Opens the monitor and starts its thread. False when libudev cannot give one (no udev,
    // no netlink); the object then reports only injected events.
    bool start(const QVector<Filter> &filters);
    // Ends the thread and waits for it; the thread wakes at once, and at the latest after its
    // poll interval.
    void stop();
    bool isRunning() const { return m_watch.isRunning(); }

    // Delivers an event as if the kernel had reported it (queued, like a real one).
    void injectEvent(const UdevEvent &event);

signals:
    void deviceEvent(const UdevEvent &event);

private:
    void post(const UdevEvent &event);

    zdudev::UdevWatch m_watch;
};
