#pragma once
// The simulated firmware loader behind a USB interface: a SimFirmwareLoader served on a UNIX
// socket bound at the device node's path (under a fixture ZD_DEV_ROOT), which the port library's
// HID and bulk layers accept in place of a hidraw or usbfs node.
// HID (SOCK_SEQPACKET): the host's output reports (ID 4: length byte, data) feed the loader; its
// bytes go back in input reports (ID 2) of at most 62 data bytes; a feature report is accepted.
// Bulk (SOCK_STREAM): the stream is the data, both ways.
// When the loader reboots, the node goes away and comes back after the loader's down time, and
// `onBack` runs (a test injects the arrival there: no udev event reaches the test's namespace).
//
// Served in a thread of its own; the loader's configuration and observation calls and the calls
// below are safe from the test's thread.

#include "SimFirmwareLoader.h"

#include <QString>

#include <atomic>
#include <functional>
#include <mutex>

class QSocketNotifier;
class QThread;

namespace zdsim {

class SimLoaderUsb
{
public:
    enum Side { Hid, Bulk };
    explicit SimLoaderUsb(const QString &nodePath, Side side = Hid);
    ~SimLoaderUsb();
    SimLoaderUsb(const SimLoaderUsb &) = delete;
    SimLoaderUsb &operator=(const SimLoaderUsb &) = delete;

    bool start();
    SimFirmwareLoader &loader() { return *m_loader; }
    // Runs in the loader's thread once the node is back after a reboot.
    void setOnBack(const std::function<void()> &onBack);
    // Runs in the loader's thread when the first byte a host sent arrives (see firstByteNs).
    void setOnFirstByte(const std::function<void()> &onFirstByte);

    // How often a host opened the node: connections taken, plus one a host has made and this
    // device's thread has not taken yet. Read from another thread (a second device's callback),
    // it counts every open a host finished before, however late this device's thread runs.
    int hostOpens() const;

    // Steady-clock times (ns) of the first byte a host sent, of the latest host connection taken
    // and of the latest return from a reboot (node bound again, return announced); 0 when none.
    // Cleared by clearTimes. A connection is taken when this device's thread gets to it, which on
    // a loaded machine can be well after the host's open returned: order host actions against
    // backNs, not lastConnectNs.
    qint64 firstByteNs() const { return m_firstByteNs.load(); }
    qint64 lastConnectNs() const { return m_lastConnectNs.load(); }
    qint64 backNs() const { return m_backNs.load(); }
    void clearTimes();

private:
    bool listen();           // loader thread: bind the node
    void closeAll();         // loader thread: host connection, listener and node go
    void accept();
    void takeMessages();
    void firstByte();   // loader thread: runs the first-byte callback
    void sendBytes(const QByteArray &bytes);

    const QString m_nodePath;
    const Side m_side;
    QThread *m_thread = nullptr;
    SimFirmwareLoader *m_loader = nullptr;
    // loader thread only
    int m_listen = -1;
    int m_client = -1;
    QSocketNotifier *m_listenNotifier = nullptr;
    QSocketNotifier *m_clientNotifier = nullptr;

    mutable std::mutex m_lock;
    std::function<void()> m_onBack;        // guarded by m_lock
    std::function<void()> m_onFirstByte;   // guarded by m_lock
    int m_listenShared = -1;               // guarded by m_lock: m_listen while it is open
    int m_accepted = 0;                    // guarded by m_lock
    std::atomic<qint64> m_firstByteNs{0};
    std::atomic<qint64> m_lastConnectNs{0};
    std::atomic<qint64> m_backNs{0};
};

} // namespace zdsim
