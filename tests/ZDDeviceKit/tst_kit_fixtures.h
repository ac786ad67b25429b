#pragma once
// Small fixtures shared by the kit tests: registry entries for simulated devices and the log
// port in a thread of its own.

#include "LoopbackInfo.h"
#include "SimLogPort.h"
#include "ZDDeviceKitTypes.h"

#include <QThread>

#include <memory>

namespace kittest {

using zdtest::loopbackInfo;

// A SimLogPort served by its own thread, so a caller blocked in a log read is still answered.
class LogPortThread
{
public:
    LogPortThread() : m_port(new zdsim::SimLogPort)
    {
        m_port->moveToThread(&m_thread);
        m_thread.start();
    }
    ~LogPortThread()
    {
        QMetaObject::invokeMethod(m_port, [this] { delete m_port; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait(10000);
    }
    bool listen(quint16 port = 0)
    {
        bool ok = false;
        QMetaObject::invokeMethod(m_port, [&] { ok = m_port->listen(port); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    zdsim::SimLogPort *port() const { return m_port; }
    quint16 portNumber() const { return m_port->port(); }

private:
    QThread m_thread;
    zdsim::SimLogPort *m_port;
};

} // namespace kittest
