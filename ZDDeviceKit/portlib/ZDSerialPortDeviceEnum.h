#pragma once
// The serial and USB enumeration thread: one run lists the port library's USB devices and COM
// ports, identifies each on a temporary connection and hands the collection over with
// deviceEnumEnd (also when it is empty, as it is while the port library is absent).

#include "kit/ZDDeviceRecords.h"

#include <QMap>
#include <QThread>

#include <atomic>
#include <mutex>

namespace zdkit {

class ZDSerialPortDeviceEnum : public QThread
{
    Q_OBJECT
public:
    explicit ZDSerialPortDeviceEnum(QObject *parent = nullptr);
    // Stops a running pass and waits for it.
    ~ZDSerialPortDeviceEnum() override;

    // Starts a run unless one is under way. The stop flag is cleared here rather than when the
    // run begins, so that a stop between this call and the run's first step still ends the run.
    void start(QThread::Priority priority = QThread::InheritPriority);
    void stop() { m_stop.store(true); }
    // The receiver of deviceEnumEnd takes the map with this: true when it is the latest result and
    // nobody took it yet. A result superseded by a newer pass is freed by the thread instead, so a
    // result whose delivery never happens (the receiver went first) is not lost either.
    bool claim(DSEnumDeviceSetting *pDeviceSetting);
    void setDelayEnumTime(int ms) { m_delayEnumTime.store(ms); }
    int delayEnumTime() const { return m_delayEnumTime.load(); }

signals:
    // The receiver owns the map and its settings.
    void deviceEnumEnd(DSEnumDeviceSetting *pDeviceSetting);

protected:
    void run() override;

private:
    void usbPass(DSEnumDeviceSetting &found);
    void comPass(DSEnumDeviceSetting &found);
    bool identifyCom(const strucSerialSetting &settings, DSEnumDeviceSetting &found);

    std::atomic<bool> m_stop{false};
    // Held by run(); taken once the thread has ended, so that everything a pass did is ordered
    // before the object goes (QThread::wait's own ordering is invisible to the thread checker).
    std::mutex m_runLock;
    std::atomic<int> m_delayEnumTime{0};
    QMap<QString, QString> m_comDevicePaths; // enumeration thread only
    std::atomic<DSEnumDeviceSetting *> m_unclaimed{nullptr};
};

} // namespace zdkit
