/*
 * Serves the simulated USB device on a UNIX socket at the node path. start() binds the listener,
 * opens a wake pipe and runs run() on a thread of its own. That thread polls the pipe, the
 * listener and the single client, and hands each readable message to takeInput(). takeInput()
 * files what arrived under m_lock: bulk bytes, HID features (with their answer) and output
 * reports. With answerFrames set, it also cuts report data into command frames and answers or
 * holds the replies. Every accessor and wait takes the same lock and waits on m_changed, which
 * each state change notifies.
 */
#include "SimUsbDevice.h"
#include "SimFrames.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace zdsim {

SimUsbDevice::SimUsbDevice(Side side, const QString &nodePath) : m_side(side), m_nodePath(nodePath) {}

SimUsbDevice::~SimUsbDevice()
{
    // The byte on the wake pipe ends run()'s poll at once instead of after its 1000 ms timeout.
    // The join must come before the close, since run() still polls these descriptors until it
    // returns.
    m_quit = true;
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "q", 1);
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_listen, m_wake[0], m_wake[1], m_client})
        if (fd >= 0)
            ::close(fd);
    QFile::remove(m_nodePath);
}

// The zero-initialised address supplies the path's terminating zero, which is why a path that
// fills sun_path completely is refused with -1.
int listenOnNode(const QString &nodePath, int type)
{
    const QByteArray path = QFile::encodeName(nodePath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // bind fails on a path that already exists, so whatever sits at the node is removed first; the
    // backlog of 4 only queues hosts until run() accepts them.
    QFile::remove(nodePath);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SimUsbDevice::start()
{
    // SOCK_SEQPACKET keeps message boundaries, so each HID recv is exactly one type-byte message;
    // bulk needs none and takes a byte stream.
    m_listen = listenOnNode(m_nodePath, m_side == Hid ? SOCK_SEQPACKET : SOCK_STREAM);
    // The pipe is non-blocking so the destructor's single write never waits. On failure the
    // descriptors already opened stay in their members and the destructor closes them.
    if (m_listen < 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_thread = std::thread([this] { run(); });
    return true;
}

void SimUsbDevice::setRefuseFeature(bool refuse) { m_refuseFeature = refuse; }
void SimUsbDevice::setSilentFeature(bool silent) { m_silentFeature = silent; }

void SimUsbDevice::answerFrames(const SimDeviceModel &model)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_model = model;
    m_answerFrames = true;
}

// Held messages go out in order while the lock is held, so none can interleave with a reply
// takeInput() sends. With no client they are dropped along with the list.
void SimUsbDevice::holdReplies(bool hold)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_holdReplies = hold;
    if (hold)
        return;
    for (const QByteArray &message : qAsConst(m_heldReplies))
        if (m_client >= 0)
            (void)!::send(m_client, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
    m_heldReplies.clear();
}

void SimUsbDevice::changeModel(const std::function<void(SimDeviceModel &)> &change)
{
    std::lock_guard<std::mutex> guard(m_lock);
    change(m_model);
}

QByteArray SimUsbDevice::inputReport(const QByteArray &data)
{
    // Example: 5 bytes of data give {2, 5, d0..d4} followed by 57 zeros. replace() grows the array
    // past 64 when data exceeds 62 bytes, and resize() cuts it back, so only the first 62 data
    // bytes survive.
    QByteArray report(64, '\0');
    report[0] = 2;
    report[1] = char(data.size());
    report.replace(2, data.size(), data);
    report.resize(64);
    return report;
}

void SimUsbDevice::sendReport(const QByteArray &report) { sendRaw(QByteArray(1, '\x01') + report); }

void SimUsbDevice::sendRaw(const QByteArray &message)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_client >= 0)
        (void)!::send(m_client, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
}

// A stream send may write only part of the buffer, so this loops until all is out. It stops early
// on an error or a closed peer; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
void SimUsbDevice::send(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    for (qsizetype done = 0; m_client >= 0 && done < bytes.size();) {
        const ssize_t n = ::send(m_client, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        done += n;
    }
}

// shutdown() rather than close() keeps the descriptor valid for run(). run() then sees end of
// stream, and takeInput() closes the socket, resets m_client and wakes waitHostGone().
void SimUsbDevice::disconnectHost()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_client >= 0)
        ::shutdown(m_client, SHUT_RDWR);
}

void SimUsbDevice::run()
{
    while (!m_quit) {
        int client;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            // The client is read under the lock once per turn. Only the local copy is polled, so a
            // client that takeInput() closed is not polled again.
            client = m_client;
        }
        struct pollfd fds[3] = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}, {client, POLLIN, 0}};
        // A timeout or a poll error just goes round again, re-checking m_quit; the third entry is
        // left out when no host is connected.
        if (::poll(fds, client >= 0 ? 3 : 2, 1000) <= 0)
            continue;
        if (fds[0].revents)
            break;
        if (fds[1].revents) {
            const int accepted = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            std::lock_guard<std::mutex> guard(m_lock);
            // A second host is accepted and closed at once, so it sees a disconnect instead of
            // waiting unanswered in the backlog.
            if (accepted >= 0 && m_client >= 0) {
                ::close(accepted);      // one host at a time
            } else if (accepted >= 0) {
                m_client = accepted;
                m_everConnected = true;
                m_changed.notify_all();
            }
        }
        if (client >= 0 && fds[2].revents)
            takeInput();
    }
}

void SimUsbDevice::takeInput()
{
    char buffer[70000];
    std::unique_lock<std::mutex> lock(m_lock);
    // MSG_DONTWAIT keeps a wake without data from blocking this thread while it holds m_lock;
    // EAGAIN and EINTR just wait for the next poll.
    const ssize_t n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return;
    // A result of 0 (the host closed) or any other error ends the connection.
    if (n <= 0) {
        ::close(m_client);
        m_client = -1;
        m_changed.notify_all();
        return;
    }
    if (m_side == Bulk) {
        m_received.append(buffer, int(n));
    } else if (buffer[0] == 2) {
        m_features.append(QByteArray(buffer + 1, int(n - 1)));
        m_changed.notify_all();
        const char answer[2] = {2, char(m_refuseFeature ? 1 : 0)};
        if (!m_silentFeature)
            (void)!::send(m_client, answer, sizeof answer, MSG_NOSIGNAL);
    } else {
        const QByteArray report(buffer + 1, int(n - 1));
        m_reports.append(report);
        // report[1] is the data length and must fit what arrived. For a 64-byte report with length
        // 10, bytes 2 to 11 are appended.
        if (m_answerFrames && report.size() >= 2 && quint8(report[1]) <= report.size() - 2) {
            m_frameBuffer.append(report.mid(2, quint8(report[1])));
            CommandFrame frame;
            // m_frameBuffer persists across reports, so a command frame split over several reports
            // is answered once its last part arrives.
            while (SimFrames::takeCommandFrame(m_frameBuffer, frame)) {
                const QByteArray reply = m_model.answer(frame.kind, frame.payload);
                // The reply is cut into pieces of at most 62 bytes: 130 bytes go out as 62, 62 and
                // 6 in three messages.
                for (int at = 0; at < reply.size(); at += 62) {
                    const QByteArray message = QByteArray(1, '\x01') + inputReport(reply.mid(at, 62));
                    if (m_holdReplies)
                        m_heldReplies.append(message);
                    else
                        (void)!::send(m_client, message.constData(), size_t(message.size()), MSG_NOSIGNAL);
                }
            }
        }
    }
    m_changed.notify_all();
}

bool SimUsbDevice::waitConnected(int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // wait_for with a predicate returns the predicate's value at the deadline, so false means the
    // time ran out.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_client >= 0; });
}

bool SimUsbDevice::waitHostGone(int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // m_everConnected keeps this from returning true before any host has connected at all.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_everConnected && m_client < 0; });
}

QList<QByteArray> SimUsbDevice::features() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_features;
}

QList<QByteArray> SimUsbDevice::reports() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_reports;
}

bool SimUsbDevice::waitReports(int count, int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_reports.size() >= count; });
}

bool SimUsbDevice::waitFeatures(int count, int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_features.size() >= count; });
}

QByteArray SimUsbDevice::received() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

bool SimUsbDevice::waitReceived(int bytes, int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_received.size() >= bytes; });
}

} // namespace zdsim
