#pragma once
// Runs a SimulatedDevice in a thread of its own, so a client that blocks the test's thread
// (a synchronous send with its own wait) can still talk to it.

#include "SimulatedDevice.h"

#include <QThread>

namespace zdsim {

class SimDeviceThread
{
public:
    SimDeviceThread();
    ~SimDeviceThread();
    SimDeviceThread(const SimDeviceThread &) = delete;
    SimDeviceThread &operator=(const SimDeviceThread &) = delete;

    // Starts the thread and listens on 127.0.0.1 (`port` 0: a free one); false when listening fails.
    bool start(quint16 port = 0);
    void stop();

    quint16 port() const { return m_port; }
    // Configuration and observation calls of the device are safe from the test's thread.
    SimulatedDevice *device() const { return m_device; }

private:
    QThread m_thread;
    SimulatedDevice *m_device = nullptr;
    quint16 m_port = 0;
};

} // namespace zdsim
