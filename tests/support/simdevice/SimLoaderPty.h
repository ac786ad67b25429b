#pragma once
// The simulated firmware loader behind a serial port: a SimFirmwareLoader served on a
// pseudo-terminal master, its slave linked as COM<n> in a COM folder, so a download over the
// port library meets the same loader as one over TCP. Served in a thread of its own; the
// loader's configuration and observation calls are safe from the test's thread. When the loader
// reboots, the port goes away (link and pseudo-terminal) and comes back under the same name.

#include "SimFirmwareLoader.h"

#include <QString>

class QSocketNotifier;
class QThread;

namespace zdsim {

class SimLoaderPty
{
public:
    SimLoaderPty(const QString &comFolder, int comNumber);
    ~SimLoaderPty();
    SimLoaderPty(const SimLoaderPty &) = delete;
    SimLoaderPty &operator=(const SimLoaderPty &) = delete;

    bool start();
    SimFirmwareLoader &loader() { return *m_loader; }
    QString linkPath() const;

private:
    bool openPty();          // a new master and slave, linked as COM<n>
    void serve();            // loader thread: read the master
    void closePty();         // loader thread: the port goes away with its link

    const QString m_comFolder;
    const int m_comNumber;
    QThread *m_thread = nullptr;
    SimFirmwareLoader *m_loader = nullptr;
    QSocketNotifier *m_notifier = nullptr; // loader thread
    int m_master = -1;
    int m_slaveHold = -1;                  // keeps the slave open, so the master never reads EIO
};

} // namespace zdsim
