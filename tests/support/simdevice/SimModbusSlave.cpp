/*
 * Serves one Modbus TCP client at a time from a thread of its own, recording and answering
 * requests with function 66 addressed to its unit. start opens a listening socket with libmodbus
 * on a system-chosen loopback port plus a wake pipe, then launches run, which polls the pipe, the
 * listener and the client. serveOne frames whatever arrived and answers according to m_answer.
 * m_lock and m_changed share the client descriptor, the request list and the counters with the
 * test's thread, whose wait calls sleep on the condition.
 */
#include "SimModbusSlave.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zdsim {

SimModbusSlave::SimModbusSlave(uint8_t unitId) : m_unitId(unitId) {}

SimModbusSlave::~SimModbusSlave()
{
    // A byte on the pipe wakes run's poll and makes it return; the loop has no other exit, so
    // without it the join would never finish.
    if (m_wake[1] >= 0)
        (void)!::write(m_wake[1], "q", 1);
    if (m_thread.joinable())
        m_thread.join();
    for (int fd : {m_wake[0], m_wake[1], m_client, m_listen})
        if (fd >= 0)
            ::close(fd);
    if (m_context)
        modbus_free(m_context);
}

bool SimModbusSlave::start()
{
    // Port 0 lets the system pick a free port, read back with getsockname below.
    m_context = modbus_new_tcp("127.0.0.1", 0);
    // On a failed step the descriptors opened so far stay in members, and the destructor closes
    // them.
    if (!m_context || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_listen = modbus_tcp_listen(m_context, 4);
    if (m_listen < 0)
        return false;
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { run(); });
    return true;
}

void SimModbusSlave::setAnswer(Answer answer) { m_answer = answer; }

QList<QByteArray> SimModbusSlave::requests() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_requests;
}

int SimModbusSlave::rejected() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_rejected;
}

bool SimModbusSlave::waitRequests(int count, int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate is checked under the lock, so a notify between the check and the wait is not
    // missed.
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_requests.size() >= count; });
}

bool SimModbusSlave::waitConnected(int ms) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_client >= 0; });
}

void SimModbusSlave::sendRaw(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Under the lock, so these bytes never land in the middle of an answer serveOne is sending.
    if (m_client >= 0)
        (void)!::send(m_client, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
}

void SimModbusSlave::closeHost()
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_client >= 0)
        ::shutdown(m_client, SHUT_RDWR);
}

QByteArray SimModbusSlave::message(uint16_t transaction, uint8_t unit, uint8_t function, const QByteArray &data)
{
    // The length counts the unit and function bytes plus the data. Example: 3 data bytes give
    // length 5 and an 11-byte message; the protocol field is always 0.
    const int length = data.size() + 2;
    QByteArray m;
    m.append(char(transaction >> 8)).append(char(transaction & 0xFF));
    m.append('\0').append('\0');
    m.append(char(length >> 8)).append(char(length & 0xFF));
    m.append(char(unit)).append(char(function));
    m.append(data);
    return m;
}

void SimModbusSlave::run()
{
    for (;;) {
        int client;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            client = m_client;
        }
        struct pollfd fds[3] = {{m_wake[0], POLLIN, 0}, {m_listen, POLLIN, 0}, {client, POLLIN, 0}};
        // The client entry is left out of the poll while none is connected; the one-second timeout
        // keeps the loop turning.
        if (::poll(fds, client >= 0 ? 3 : 2, 1000) <= 0)
            continue;
        if (fds[0].revents)
            return;
        if (fds[1].revents) {
            int listening = m_listen;
            const int accepted = modbus_tcp_accept(m_context, &listening);
            std::lock_guard<std::mutex> guard(m_lock);
            // A second connection while one is open is closed at once.
            if (accepted >= 0 && m_client >= 0) {
                ::close(accepted);
            } else if (accepted >= 0) {
                m_client = accepted;
                // Leftover bytes of the previous client must not be framed together with the new
                // one's.
                m_pending.clear();
                m_changed.notify_all();
            }
        }
        // serveOne failing (closed, error or unframeable header) drops the client and wakes
        // threads waiting on m_changed.
        if (client >= 0 && fds[2].revents && !serveOne()) {
            std::lock_guard<std::mutex> guard(m_lock);
            ::close(m_client);
            m_client = -1;
            m_changed.notify_all();
        }
    }
}

// Takes what arrived and answers every whole request. False when the host went away or sent
// a header that cannot be framed.
bool SimModbusSlave::serveOne()
{
    char buffer[4096];
    // The lock is held through the receive and the answers, so sendRaw and closeHost never
    // interleave with a reply.
    std::lock_guard<std::mutex> guard(m_lock);
    const ssize_t n = ::recv(m_client, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return true;
    if (n <= 0)
        return false;
    m_pending.append(buffer, int(n));
    // Seven bytes: the six-byte header plus the unit byte.
    while (m_pending.size() >= 7) {
        const auto byte = [&](int i) { return unsigned(uint8_t(m_pending[i])); };
        const unsigned protocol = byte(2) << 8 | byte(3);
        const unsigned length = byte(4) << 8 | byte(5);
        // A nonzero protocol or an impossible length leaves no way to find the next frame, so the
        // client is dropped.
        if (protocol != 0 || length < 2 || length > 254)
            return false;
        // Example: length 5 needs 11 bytes in hand; fewer wait for the next read.
        if (m_pending.size() < int(6 + length))
            break;
        const QByteArray request = m_pending.left(int(6 + length));
        m_pending.remove(0, int(6 + length));
        const uint16_t transaction = uint16_t(byte(0) << 8 | byte(1));
        const uint8_t unit = uint8_t(request[6]);
        const uint8_t function = uint8_t(request[7]);
        const QByteArray data = request.mid(8);
        // Wrong unit, another function or more than 251 data bytes gets an exception with code 1
        // and is not recorded.
        if (unit != m_unitId || function != 66 || data.size() > 251) {
            ++m_rejected;
            const QByteArray answer = message(transaction, unit, uint8_t(function | 0x80), QByteArray(1, '\x01'));
            (void)!::send(m_client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
            continue;
        }
        m_requests.append(data);
        QByteArray answer;
        if (m_answer == Echo)
            answer = message(transaction, unit, 66, data);
        else if (m_answer == Exception)
            answer = message(transaction, unit, 0xC2, QByteArray(1, '\x04'));
        // An answer mode other than Echo and Exception leaves the request recorded but unanswered.
        if (!answer.isEmpty())
            (void)!::send(m_client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL);
    }
    // Notified even when no whole request arrived; waiters simply check their predicate again.
    m_changed.notify_all();
    return true;
}

} // namespace zdsim
