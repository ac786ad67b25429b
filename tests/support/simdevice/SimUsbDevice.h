#pragma once
// The simulated device's USB sides: a HID point-of-sale interface or a bulk interface served on
// a UNIX socket bound at the device node's path (under a fixture ZD_DEV_ROOT), which the port
// library's HID and bulk layers accept in place of a hidraw or usbfs node.
//
// HID (SOCK_SEQPACKET): every message is a type byte (1 report, 2 feature) and one report with
// its ID in byte 0; a feature is answered {2, 0} (accepted) or {2, 1} (refused, switchable), or
// not at all (silent, switchable).
// With a model set (answerFrames), the HID side is a scanner: the data of its output reports are
// cut into command frames, and each reply goes back in input reports of 62 bytes at most.
// Bulk (SOCK_STREAM): the stream is the data. One host connection at a time; a thread of its own
// serves it. Every call is safe from any thread.

#include "SimDeviceModel.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace zdsim {

// A UNIX socket of `type` (SOCK_SEQPACKET for HID, SOCK_STREAM for bulk) listening at a device
// node's path, which it replaces; -1 when it cannot. The caller closes it.
int listenOnNode(const QString &nodePath, int type);

class SimUsbDevice
{
public:
    enum Side { Hid, Bulk };
    SimUsbDevice(Side side, const QString &nodePath);
    ~SimUsbDevice();
    SimUsbDevice(const SimUsbDevice &) = delete;
    SimUsbDevice &operator=(const SimUsbDevice &) = delete;

    bool start();
    void setRefuseFeature(bool refuse);
    // While silent, features are taken and never answered.
    void setSilentFeature(bool silent);
    // HID: answer command frames from `model` (a copy; later changes through changeModel).
    void answerFrames(const SimDeviceModel &model);
    void changeModel(const std::function<void(SimDeviceModel &)> &change);
    // HID scanner: while held, replies wait; releasing sends what waited, in order.
    void holdReplies(bool hold);

    // HID: one report message (type 1 before `report`); raw: a whole message as it stands.
    void sendReport(const QByteArray &report);
    void sendRaw(const QByteArray &message);
    // An input report of ID 2 carrying data (at most 62 bytes), padded to 64.
    static QByteArray inputReport(const QByteArray &data);
    // Bulk: bytes on the stream.
    void send(const QByteArray &bytes);
    // Ends the host's connection, as a device that goes away.
    void disconnectHost();

    bool waitConnected(int ms) const;
    bool waitHostGone(int ms) const;
    // Features the host sent, and output reports (HID) in arrival order.
    QList<QByteArray> features() const;
    QList<QByteArray> reports() const;
    bool waitReports(int count, int ms) const;
    bool waitFeatures(int count, int ms) const;
    // Bulk: everything received so far.
    QByteArray received() const;
    bool waitReceived(int bytes, int ms) const;

private:
    void run();
    void takeInput();

    const Side m_side;
    const QString m_nodePath;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<bool> m_quit{false};
    std::atomic<bool> m_refuseFeature{false};
    std::atomic<bool> m_silentFeature{false};

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_client = -1;              // guarded by m_lock
    bool m_everConnected = false;   // guarded by m_lock
    QList<QByteArray> m_features;   // guarded by m_lock
    QList<QByteArray> m_reports;    // guarded by m_lock
    QByteArray m_received;          // guarded by m_lock
    bool m_answerFrames = false;    // guarded by m_lock
    SimDeviceModel m_model;         // guarded by m_lock
    QByteArray m_frameBuffer;       // guarded by m_lock
    bool m_holdReplies = false;     // guarded by m_lock
    QList<QByteArray> m_heldReplies; // guarded by m_lock
};

} // namespace zdsim
