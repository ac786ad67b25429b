#pragma once
// The simulated device as a plain TCP byte source on loopback, for throughput runs: every
// accepted connection gets `total` bytes of SimPtyDevice's pattern as fast as it takes them,
// then stays open, idle, until the host closes it. Each connection has a thread of its own;
// sentChecksum() folds what went out (checksum = checksum * 31 + byte) once a stream ended.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zdsim {

class SimTcpStreamer
{
public:
    explicit SimTcpStreamer(int64_t total);
    ~SimTcpStreamer();
    SimTcpStreamer(const SimTcpStreamer &) = delete;
    SimTcpStreamer &operator=(const SimTcpStreamer &) = delete;

    bool start();
    uint16_t port() const { return m_port; }
    // The checksum of the last stream that went out whole (0 before).
    uint64_t sentChecksum() const { return m_checksum; }

private:
    void acceptLoop();
    void serve(int fd);

    const int64_t m_total;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_port = 0;
    std::atomic<bool> m_quit{false};
    std::atomic<uint64_t> m_checksum{0};
    std::thread m_acceptor;
    std::mutex m_lock;
    std::vector<std::thread> m_streams;   // guarded by m_lock
};

} // namespace zdsim
