#pragma once
// The simulated firmware loader behind a serial port: a SimFirmwareLoader served on a
// pseudo-terminal master, its slave linked as COM<n> in a COM folder, so a download over the
// port library meets the same loader as one over TCP. Served in a thread of its own; the
// loader's configuration and observation calls are safe from the test's thread. When the loader
// reboots, the port goes away (link and pseudo-terminal) and comes back under the same name (or
// the one given with setComeBackAs).
//
// The line rate the device runs at is the slave's, read from the master (TCGETS2). Paced, the
// device takes in and sends out bytes no faster than that rate allows (10 bits a byte), as a
// real serial line would; every byte is counted at the rate it crossed, paced or not.

#include "SimFirmwareLoader.h"

#include <QString>

#include <QElapsedTimer>
#include <atomic>
#include <deque>
#include <mutex>

class QSocketNotifier;
class QThread;
class QTimer;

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

    // After a reboot the device comes back as COM<n> (its old link stays gone).
    void setComeBackAs(int comNumber);
    // Both directions run no faster than the slave's rate.
    void setPaced(bool paced);
    // The slave's output rate as the master sees it; 0 when no pty exists.
    quint32 lineRate() const;
    // The time the bytes of both directions took on the wire, each at the rate it crossed, in
    // seconds; and the bytes themselves. Cleared by clearWire.
    double wireSeconds() const;
    qint64 wireBytes() const;
    void clearWire();

private:
    struct Pending {
        qint64 dueNs;
        QByteArray bytes;
        bool toDevice;
    };
    bool openPty();          // a new master and slave, linked as COM<n>
    void serve();            // loader thread: read the master
    void closePty();         // loader thread: the port goes away with its link
    void writeMaster(const QByteArray &bytes);
    // Loader thread: counts the bytes on the wire and, paced, holds them until they have crossed.
    void cross(const QByteArray &bytes, bool toDevice);
    void deliverDue();

    const QString m_comFolder;
    int m_comNumber;                       // under m_lock once started
    QThread *m_thread = nullptr;
    SimFirmwareLoader *m_loader = nullptr;
    QSocketNotifier *m_notifier = nullptr; // loader thread
    QTimer *m_pacer = nullptr;             // loader thread
    std::atomic<int> m_master{-1};         // also read by lineRate from any thread
    int m_slaveHold = -1;                  // keeps the slave open, so the master never reads EIO

    mutable std::mutex m_lock;             // guards what follows
    int m_comeBackAs = 0;
    bool m_paced = false;
    double m_wireSeconds = 0;
    qint64 m_wireBytes = 0;
    // loader thread only
    QElapsedTimer m_clock;
    qint64 m_inFreeNs = 0, m_outFreeNs = 0;
    std::deque<Pending> m_pending;
};

} // namespace zdsim
