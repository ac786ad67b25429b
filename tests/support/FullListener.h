#pragma once
// A loopback listener whose accept queue is full: the kernel drops every further SYN, so a
// connect to it stays under way until the connecting side gives up, or until the queue is freed
// and the connecting side's next SYN gets through. Test-thread use.

#include <QByteArray>
#include <QFile>
#include <QList>

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace zdtest {

class FullListener
{
public:
    FullListener()
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(m_listen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(m_listen, 0) != 0
            || getsockname(m_listen, reinterpret_cast<sockaddr *>(&a), &len) != 0)
            return;
        // One connection, never accepted, fills a queue of backlog 0.
        m_filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(m_filler, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0)
            m_port = ntohs(a.sin_port);
    }
    ~FullListener()
    {
        if (m_taken >= 0)
            ::close(m_taken);
        ::close(m_filler);
        ::close(m_listen);
    }
    FullListener(const FullListener &) = delete;
    FullListener &operator=(const FullListener &) = delete;

    uint16_t port() const { return m_port; }     // 0 when it could not be set up

    // Whether a connect to this listener is under way (a socket of this namespace in SYN_SENT).
    bool connectUnderWay() const
    {
        QFile table(QStringLiteral("/proc/self/net/tcp"));
        if (!table.open(QIODevice::ReadOnly))
            return false;
        const QByteArray peer =
            QByteArray("0100007F:") + QByteArray::number(m_port, 16).toUpper().rightJustified(4, '0');
        for (const QByteArray &line : table.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() > 3 && fields[2] == peer && fields[3] == "02")
                return true;
        }
        return false;
    }

    // Waits up to ms for a connect to come under way; true once one is.
    bool waitConnectUnderWay(int ms) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!connectUnderWay()) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Takes the filler's connection off the queue: the next SYN that comes is answered.
    bool freeQueue()
    {
        m_taken = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        return m_taken >= 0;
    }

    // Whether a connection waits in the queue now (once freed: one made after that).
    bool connectionWaiting() const
    {
        struct pollfd p = {m_listen, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }

private:
    int m_listen = -1;
    int m_filler = -1;
    int m_taken = -1;
    uint16_t m_port = 0;
};

} // namespace zdtest
