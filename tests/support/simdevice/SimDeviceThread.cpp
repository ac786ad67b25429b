/*
 * Owns a SimulatedDevice that lives in a QThread of its own: start runs the thread, then has the
 * device raise its thread's priority, listen and record its port inside that thread while the
 * caller waits; stop closes the device there and ends the thread; the destructor stops it before
 * deleting the device.
 */
#include "SimDeviceThread.h"

#include <sys/resource.h>
#include <unistd.h>

namespace zdsim {

// A failed setpriority, for example without the right to raise priority, is ignored and the thread
// keeps its priority.
void takeDevicePriority()
{
    // On Linux a thread id names that thread alone.
    (void)::setpriority(PRIO_PROCESS, id_t(::gettid()), -20);
}

SimDeviceThread::SimDeviceThread()
    : m_device(new SimulatedDevice)
{
    m_thread.setObjectName(QStringLiteral("SimulatedDevice"));
    m_device->moveToThread(&m_thread);
    QObject::connect(&m_thread, &QThread::finished, m_device, [this] { m_device->close(); });
}

SimDeviceThread::~SimDeviceThread()
{
    stop();
    delete m_device;
}

bool SimDeviceThread::start(quint16 port)
{
    m_thread.start();
    bool listening = false;
    // BlockingQueuedConnection runs the lambda in the device's thread and holds the caller until
    // it returns, which is why `listening` can be captured by reference and read right after.
    QMetaObject::invokeMethod(
        m_device,
        [&] {
            takeDevicePriority();
            listening = m_device->listen(port);
            m_port = m_device->port();
        },
        Qt::BlockingQueuedConnection);
    return listening;
}

void SimDeviceThread::stop()
{
    if (!m_thread.isRunning())
        return;
    QMetaObject::invokeMethod(m_device, [this] { m_device->close(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    // Waits at most 10 s for the thread's event loop to end; the destructor deletes the device
    // right after stop returns.
    m_thread.wait(10000);
}

} // namespace zdsim
