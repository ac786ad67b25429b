/*
 * Serves a SimFirmwareLoader over a UNIX socket at the node path, with all socket work done in the
 * loader's thread through QSocketNotifiers owned there. listen binds the node and watches it,
 * accept swaps in each new host connection, and takeMessages unwraps HID reports or bulk stream
 * bytes and feeds them to the loader, whose output signal comes back through sendBytes. On the
 * loader's reboot signal closeAll removes everything, and a timer binds the node again after the
 * down time, resets the loader and runs onBack. m_lock guards only what the test's thread reads or
 * sets: the callbacks, the listener copy and the accept count.
 */
#include "SimLoaderUsb.h"

#include "SimUsbDevice.h"

#include <QFile>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zdsim {
namespace {

// kMaxInputData is kReportSize less the report ID and length bytes that each input report carries
// in front of its data.
constexpr int kReportSize = 64;
constexpr int kMaxInputData = 62;

qint64 nowNs()
{
    // Steady clock in nanoseconds, the clock the header's firstByteNs, lastConnectNs and backNs
    // are read against.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

SimLoaderUsb::SimLoaderUsb(const QString &nodePath, Side side)
    : m_nodePath(nodePath), m_side(side), m_thread(new QThread), m_loader(new SimFirmwareLoader)
{
}

SimLoaderUsb::~SimLoaderUsb()
{
    // closeAll is handed to stopLoaderThread because the notifiers and descriptors belong to the
    // loader thread; the node file is then removed once more from this thread.
    stopLoaderThread(m_thread, m_loader, [this] { closeAll(); });
    QFile::remove(m_nodePath);
}

void SimLoaderUsb::setOnBack(const std::function<void()> &onBack)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_onBack = onBack;
}

void SimLoaderUsb::setOnFirstByte(const std::function<void()> &onFirstByte)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_onFirstByte = onFirstByte;
}

int SimLoaderUsb::hostOpens() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A connect returns once the connection waits on the listener: it shows there until taken,
    // and taking it counts it under this lock. A host opens again only after the device took
    // its last connection (the download talks over it), so at most one waits.
    int waiting = 0;
    if (m_listenShared >= 0) {
        struct pollfd pending = {m_listenShared, POLLIN, 0};
        // A zero timeout only peeks: the connection stays queued for accept, which is what makes
        // it count here as waiting.
        waiting = ::poll(&pending, 1, 0) > 0 && (pending.revents & POLLIN) ? 1 : 0;
    }
    return m_accepted + waiting;
}

void SimLoaderUsb::clearTimes()
{
    // Each time is an atomic of its own, so no lock is taken; putting firstByteNs back to 0 also
    // lets the next first byte run the callback again.
    m_firstByteNs = 0;
    m_lastConnectNs = 0;
    m_backNs = 0;
}

bool SimLoaderUsb::listen()
{
    // SEQPACKET keeps each HID report a message of its own, while bulk data is a plain stream;
    // non-blocking so accept in the notifier never waits.
    m_listen = listenOnNode(m_nodePath, (m_side == Hid ? SOCK_SEQPACKET : SOCK_STREAM) | SOCK_NONBLOCK);
    if (m_listen < 0)
        return false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Published under the lock so hostOpens polls only a listener that is still open.
        m_listenShared = m_listen;
    }
    m_listenNotifier = new QSocketNotifier(m_listen, QSocketNotifier::Read);
    // The notifier is created in the loader thread and its slot runs there, with m_loader as the
    // context object.
    QObject::connect(m_listenNotifier, &QSocketNotifier::activated, m_loader, [this] { accept(); });
    return true;
}

void SimLoaderUsb::closeAll()
{
    // Notifiers go first so none watches a descriptor after it is closed; m_listenShared is
    // cleared before the close for the same reason on the test's side.
    delete m_clientNotifier;
    delete m_listenNotifier;
    m_clientNotifier = m_listenNotifier = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_listenShared = -1;
    }
    for (int *fd : {&m_client, &m_listen}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    QFile::remove(m_nodePath);
}

void SimLoaderUsb::accept()
{
    int incoming;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Taking the connection and counting it under the same lock as hostOpens's poll means a
        // connection is counted either as waiting or as accepted, never both or neither; EAGAIN
        // just returns.
        incoming = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (incoming < 0)
            return;
        ++m_accepted;
    }
    // A new host connection is a new open of the interface: the one before is gone.
    delete m_clientNotifier;
    if (m_client >= 0)
        ::close(m_client);
    m_client = incoming;
    m_lastConnectNs = nowNs();
    m_clientNotifier = new QSocketNotifier(m_client, QSocketNotifier::Read);
    QObject::connect(m_clientNotifier, &QSocketNotifier::activated, m_loader, [this] { takeMessages(); });
}

void SimLoaderUsb::takeMessages()
{
    char message[4096];
    // A HID message is one report; a bulk read takes what the stream holds.
    const size_t want = m_side == Hid ? 1 + kReportSize + 16 : sizeof message;
    for (;;) {
        const ssize_t n = ::recv(m_client, message, want, 0);
        // Zero or a hard error means the host closed; EAGAIN ends the loop once the socket is
        // drained.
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
        qint64 expected = 0;
        if (m_side == Bulk) {
            // Only the first byte since clearTimes swaps 0 for the time, so the callback runs once
            // per clear.
            if (m_firstByteNs.compare_exchange_strong(expected, nowNs()))
                firstByte();
            m_loader->feed(QByteArray(message, int(n)));
            // feed can emit reboot at once, and its closeAll closes m_client, which must not be
            // read again.
            if (m_client < 0)
                return;
            continue;
        }
        // A message with kind byte 2 is answered with the two bytes 2, 0 and never fed to the
        // loader.
        if (message[0] == 2) {
            const char accepted[2] = {2, 0};
            (void)!::send(m_client, accepted, sizeof accepted, MSG_NOSIGNAL);
            continue;
        }
        // An output report: ID 4, length 1..56, data.
        if (n != 1 + kReportSize || message[1] != 4 || quint8(message[2]) == 0 || quint8(message[2]) > 56)
            continue;
        if (m_firstByteNs.compare_exchange_strong(expected, nowNs()))
            firstByte();
        // Example: report bytes 4, 5 and five data bytes feed exactly those five bytes, starting
        // at offset 3.
        m_loader->feed(QByteArray(message + 3, quint8(message[2])));
        if (m_client < 0)
            return;   // the loader rebooted while it took the bytes
    }
}

void SimLoaderUsb::firstByte()
{
    std::function<void()> onFirstByte;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Copied under the lock and run outside it, so the callback may call setOnFirstByte or
        // hostOpens without deadlocking on m_lock.
        onFirstByte = m_onFirstByte;
    }
    if (onFirstByte)
        onFirstByte();
}

void SimLoaderUsb::sendBytes(const QByteArray &bytes)
{
    if (m_side == Bulk) {
        // The loader's answers are a few bytes; a full socket buffer is waited out briefly.
        for (qsizetype done = 0; m_client >= 0 && done < bytes.size();) {
            const ssize_t n = ::send(m_client, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n > 0) {
                done += n;
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                struct pollfd out = {m_client, POLLOUT, 0};
                // One second without room ends the send, and the rest of the answer is dropped.
                if (::poll(&out, 1, 1000) <= 0)
                    break;
            } else {
                break;
            }
        }
        return;
    }
    // Example: 130 bytes go out as three 65-byte input reports carrying 62, 62 and 6 data bytes;
    // the unused tail stays zero.
    for (int at = 0; m_client >= 0 && at < bytes.size(); at += kMaxInputData) {
        const QByteArray part = bytes.mid(at, kMaxInputData);
        QByteArray message(1 + kReportSize, '\0');
        // Kind byte 1, then report ID 2 and the data length.
        message[0] = 1;
        message[1] = 2;
        message[2] = char(part.size());
        message.replace(3, part.size(), part);
        message.resize(1 + kReportSize);
        (void)!::send(m_client, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    }
}

bool SimLoaderUsb::start()
{
    bool ok = false;
    // listen, the signal connections and the first reset run in startLoaderThread's setup, which
    // listen requires to be the loader thread; ok carries the listen result back.
    startLoaderThread(m_thread, m_loader, [this, &ok] {
        ok = listen();
        QObject::connect(m_loader, &SimFirmwareLoader::output, m_loader,
                         [this](const QByteArray &bytes) { sendBytes(bytes); });
        QObject::connect(m_loader, &SimFirmwareLoader::reboot, m_loader, [this] {
            // The node disappears at once and reappears only after rebootDownMs.
            closeAll();
            QTimer::singleShot(m_loader->rebootDownMs(), m_loader, [this] {
                // If the node cannot be bound again, the device stays gone: no reset, no backNs
                // and no onBack.
                if (!listen())
                    return;
                if (m_loader->rebootsIntoLoader())
                    m_loader->resetIntoLoader();
                else
                    m_loader->reset();
                // Set before onBack runs, so anything the callback triggers happens after backNs.
                m_backNs = nowNs();
                std::function<void()> onBack;
                {
                    std::lock_guard<std::mutex> guard(m_lock);
                    onBack = m_onBack;
                }
                if (onBack)
                    onBack();
            });
        });
        m_loader->reset();
    });
    return ok;
}

} // namespace zdsim
