#pragma once
// Runs a SimulatedDevice in a thread of its own, so a client that blocks the test's thread
// (a synchronous send with its own wait) can still talk to it.

#include "SimulatedDevice.h"

#include <QThread>

namespace zdsim {

// Gives the calling thread the highest processor priority the process may grant (nice -20;
// the test wrapper runs as root; elsewhere nothing changes). A device answers on a processor of
// its own, within the windows its protocol gives (70 to 500 ms in the image-decode exchange); a
// simulated one shares the test machine's, and on a loaded machine it would miss them where a
// device never does. Called in a simulated device's own thread.
void takeDevicePriority();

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
