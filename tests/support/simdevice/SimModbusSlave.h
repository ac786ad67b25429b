#pragma once
// A Modbus TCP slave for the port library's Modbus master: listens on loopback with libmodbus
// (modbus_tcp_listen / modbus_tcp_accept), frames requests by their MBAP header itself, checks
// the unit id, function 66 and at most 251 data bytes, and answers each request with its data
// (function 66) or, switched, with an exception (0xC2). Raw bytes can be pushed for framing
// tests. One host at a time, served by a thread of its own; every call is safe from any thread.

#include <QByteArray>
#include <QList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

typedef struct _modbus modbus_t;

namespace zdsim {

class SimModbusSlave
{
public:
    explicit SimModbusSlave(uint8_t unitId);
    ~SimModbusSlave();
    SimModbusSlave(const SimModbusSlave &) = delete;
    SimModbusSlave &operator=(const SimModbusSlave &) = delete;

    bool start();
    uint16_t port() const { return m_port; }

    enum Answer { Echo, Exception, Silent };
    void setAnswer(Answer answer);

    // The data bytes of every accepted request, and how many requests failed the checks.
    QList<QByteArray> requests() const;
    int rejected() const;
    bool waitRequests(int count, int ms) const;
    bool waitConnected(int ms) const;

    void sendRaw(const QByteArray &bytes);
    void closeHost();

    // A whole message as the slave frames it: MBAP (transaction, protocol 0, length), unit id,
    // function, data.
    static QByteArray message(uint16_t transaction, uint8_t unit, uint8_t function, const QByteArray &data);

private:
    void run();
    bool serveOne();

    const uint8_t m_unitId;
    modbus_t *m_context = nullptr;
    int m_listen = -1;
    uint16_t m_port = 0;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::atomic<Answer> m_answer{Echo};

    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    int m_client = -1;              // guarded by m_lock
    QList<QByteArray> m_requests;   // guarded by m_lock
    int m_rejected = 0;             // guarded by m_lock
    QByteArray m_pending;           // guarded by m_lock: bytes of a request not yet whole
};

} // namespace zdsim
