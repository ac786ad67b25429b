/*
 * Serves the simulated loader as a HID-like interface over a sequenced-packet Unix socket at a
 * node path. Each accepted connection stands for one open of the interface and replaces the one
 * before it. Output reports with ID 4 carry 1 to 56 bytes, which are fed to the loader. Loader
 * output goes back as input reports of at most 62 bytes. A reboot closes the node, and after the
 * loader's down time it listens again and resets the loader into its loader or its application.
 */
#include "SimLoaderHid.h"

#include "SimUsbDevice.h"

#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace zdsim {
namespace {

// A report is 64 bytes. Each socket message carries one type byte in front of it.
constexpr int kReportSize = 64;
// 62 is the 64-byte report minus its report ID and length byte.
constexpr int kMaxInputData = 62;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SimLoaderHid::SimLoaderHid(const QString &nodePath)
    : m_nodePath(nodePath), m_thread(new QThread), m_loader(new SimFirmwareLoader)
{
}

SimLoaderHid::~SimLoaderHid()
{
    stopLoaderThread(m_thread, m_loader, [this] { closeAll(); });
    QFile::remove(m_nodePath);
}

// Locked because the reboot timer reads the callback in the loader's thread.
void SimLoaderHid::setOnBack(const std::function<void()> &onBack)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_onBack = onBack;
}

void SimLoaderHid::clearTimes()
{
    m_firstByteNs = 0;
    m_lastConnectNs = 0;
}

bool SimLoaderHid::listen()
{
    // Called only in the loader's thread, at start and after a reboot, so the notifier belongs to
    // that thread's event loop.
    m_listen = listenOnNode(m_nodePath, SOCK_SEQPACKET | SOCK_NONBLOCK);
    if (m_listen < 0)
        return false;
    m_listenNotifier = new QSocketNotifier(m_listen, QSocketNotifier::Read);
    QObject::connect(m_listenNotifier, &QSocketNotifier::activated, m_loader, [this] { accept(); });
    return true;
}

void SimLoaderHid::closeAll()
{
    delete m_clientNotifier;
    delete m_listenNotifier;
    m_clientNotifier = m_listenNotifier = nullptr;
    for (int *fd : {&m_client, &m_listen}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    QFile::remove(m_nodePath);
}

void SimLoaderHid::accept()
{
    // A failed accept, for example after a spurious wake, leaves the current client in place.
    const int incoming = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (incoming < 0)
        return;
    // A new host connection is a new open of the interface: the one before is gone.
    delete m_clientNotifier;
    if (m_client >= 0)
        ::close(m_client);
    m_client = incoming;
    m_lastConnectNs = nowNs();
    m_clientNotifier = new QSocketNotifier(m_client, QSocketNotifier::Read);
    QObject::connect(m_clientNotifier, &QSocketNotifier::activated, m_loader, [this] { takeMessages(); });
}

void SimLoaderHid::takeMessages()
{
    // The buffer is larger than a valid message. An oversized packet then arrives with a wrong
    // size and is skipped, not cut down to look valid.
    char message[1 + kReportSize + 16];
    for (;;) {
        const ssize_t n = ::recv(m_client, message, sizeof message, 0);
        // EAGAIN ends the draining of this wake. A zero read or any other error means the
        // connection is gone.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            // The host closed the interface.
            delete m_clientNotifier;
            m_clientNotifier = nullptr;
            ::close(m_client);
            m_client = -1;
            return;
        }
        if (n < 0)
            return;
        // A message whose first byte is 2 is answered with the bytes 2, 0 and is never fed to the
        // loader.
        if (message[0] == 2) {
            const char accepted[2] = {2, 0};
            (void)!::send(m_client, accepted, sizeof accepted, MSG_NOSIGNAL);
            continue;
        }
        // An output report: ID 4, length 1..56, data.
        if (n != 1 + kReportSize || message[1] != 4 || quint8(message[2]) == 0 || quint8(message[2]) > 56)
            continue;
        // The time is set only when it is still zero, so it holds the first data byte since
        // clearTimes.
        qint64 expected = 0;
        m_firstByteNs.compare_exchange_strong(expected, nowNs());
        m_loader->feed(QByteArray(message + 3, quint8(message[2])));
        // Feeding can emit reboot, whose handler runs at once in this thread and closes the
        // client, so the loop must not touch the old descriptor again.
        if (m_client < 0)
            return;   // the loader rebooted while it took the bytes
    }
}

void SimLoaderHid::sendBytes(const QByteArray &bytes)
{
    // The bytes are split into 62-byte pieces: for example, 130 bytes go out as messages carrying
    // 62, 62 and 6 bytes. Sending stops if the client disappears.
    for (int at = 0; m_client >= 0 && at < bytes.size(); at += kMaxInputData) {
        const QByteArray part = bytes.mid(at, kMaxInputData);
        QByteArray message(1 + kReportSize, '\0');
        message[0] = 1;
        message[1] = 2;
        message[2] = char(part.size());
        message.replace(3, part.size(), part);
        message.resize(1 + kReportSize);
        (void)!::send(m_client, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    }
}

bool SimLoaderHid::start()
{
    bool ok = false;
    // The setup runs in the loader's thread. Capturing `ok` by reference is valid because
    // startLoaderThread returns only after the setup has run.
    startLoaderThread(m_thread, m_loader, [this, &ok] {
        ok = listen();
        QObject::connect(m_loader, &SimFirmwareLoader::output, m_loader,
                         [this](const QByteArray &bytes) { sendBytes(bytes); });
        // On a reboot, everything is closed, and after the down time the node listens again. The
        // loader restarts where rebootsIntoLoader says, and then onBack runs. onBack is copied
        // under the lock and called outside it.
        QObject::connect(m_loader, &SimFirmwareLoader::reboot, m_loader, [this] {
            closeAll();
            QTimer::singleShot(m_loader->rebootDownMs(), m_loader, [this] {
                // If listening fails again, the device simply stays gone.
                if (!listen())
                    return;
                if (m_loader->rebootsIntoLoader())
                    m_loader->resetIntoLoader();
                else
                    m_loader->reset();
                std::function<void()> onBack;
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    onBack = m_onBack;
                }
                if (onBack)
                    onBack();
            });
        });
        // The first connection begins with the application running.
        m_loader->reset();
    });
    return ok;
}

} // namespace zdsim
