// Push latency benchmark (loopback only; run it through scripts/netns-run.sh like every benchmark).
//
// A writer thread plays the device: it accepts one TCP connection and writes RUNDAT push frames,
// each carrying the steady-clock time taken just before its write. The same frames are read
//   1. by the kit: a network device connected through ZDDeviceKit, the time taken when
//      messageReceived arrives in the receiving (kit's) thread;
//   2. by a plain blocking socket reader in a thread of its own that cuts the same frames.
// Both use one steady clock; the figures are p50/p99 latency and their ratio.

#include "ZDDeviceKit.h"
#include "kit/ZDDeviceKitPrivate.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace zdkit;

namespace {

// Number of push frames the writer sends per run; throughKit stops its event loop once it holds
// this many latency samples.
constexpr int kFrames = 2000;
// Pause in microseconds after each frame, so 2000 frames take at least 3 s to write.
constexpr int kSpacingUs = 1500;

qint64 nowNs()
{
    // The writer and both readers stamp with this steady clock in one process, so differences
    // taken across threads are meaningful.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// 02 08 length "#RUNDAT" <20-digit time> ';' 03
std::string pushFrame(qint64 stampNs)
{
    // 20 digits plus the terminating NUL that snprintf writes.
    char digits[21];
    // Zero-padded to a fixed 20 characters so stampOf can read the stamp at a fixed offset.
    std::snprintf(digits, sizeof digits, "%020lld", static_cast<long long>(stampNs));
    const std::string payload = std::string("#RUNDAT") + digits + ";\x03";
    std::string frame("\x02\x08", 2);
    // The payload is 7 + 20 + 2 = 29 bytes, so a whole frame is 2 + 4 + 29 = 35 bytes.
    const uint32_t length = uint32_t(payload.size());
    // The length goes out little-endian: 29 becomes the bytes 1D 00 00 00.
    for (int i = 0; i < 4; ++i)
        frame += char((length >> (8 * i)) & 0xFF);
    return frame + payload;
}

qint64 stampOf(const char *frame, size_t size)
{
    // header 6, "#RUNDAT" 7, then 20 digits
    if (size < 33)
        return -1;
    // Offset 13 is the 6 header bytes plus "#RUNDAT"; std::stoll accepts the leading zeros.
    return std::stoll(std::string(frame + 13, 20));
}

// Plays the device: listens on loopback, accepts one client, writes kFrames pushes.
class PushWriter
{
public:
    PushWriter()
    {
        // The listener is set up in the constructor, so port() is valid as soon as the object
        // exists.
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The port is left at zero, so bind lets the kernel pick a free one, which getsockname
        // then reads back into m_port.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
        ::listen(m_listen, 1);
        socklen_t len = sizeof addr;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        // Started last, after m_port is set; the thread blocks in accept until a reader connects.
        m_thread = std::thread([this] { run(); });
    }
    ~PushWriter()
    {
        // Blocks until run has written every frame, or hit a failed send, and closed the client.
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }
    bool done() const { return m_done.load(); }

private:
    void run()
    {
        // Only one client is accepted per writer, so each measurement builds its own PushWriter.
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0) {
            // Also set on failure, so the kit's watchdog can still end its loop.
            m_done = true;
            return;
        }
        // Disables Nagle coalescing, so each 35-byte frame leaves at once instead of waiting
        // behind the previous one.
        int one = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let the reader settle
        for (int i = 0; i < kFrames; ++i) {
            // The stamp is taken immediately before send, so the latency includes the write call
            // itself.
            const std::string frame = pushFrame(nowNs());
            // A short or failed send ends the stream early; MSG_NOSIGNAL keeps a closed peer from
            // raising SIGPIPE.
            if (::send(client, frame.data(), frame.size(), MSG_NOSIGNAL) != ssize_t(frame.size()))
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(kSpacingUs));
        }
        // m_done turns true only 200 ms after the last frame, so the kit's 100 ms watchdog does
        // not stop its loop while trailing frames are still being delivered.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ::close(client);
        m_done = true;
    }

    int m_listen = -1;
    quint16 m_port = 0;
    // Atomic because run writes it in the writer thread while the watchdog reads it in the main
    // thread.
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

struct Percentiles
{
    // Both in microseconds.
    double p50 = 0, p99 = 0;
    size_t count = 0;
};

// Taken by value, so sorting does not disturb the caller's vector.
Percentiles percentiles(std::vector<double> v)
{
    Percentiles p;
    p.count = v.size();
    if (v.empty())
        return p;
    std::sort(v.begin(), v.end());
    // Upper median: 2000 samples give index 1000.
    p.p50 = v[v.size() / 2];
    // 2000 samples give index 1980; the min keeps a single sample at index 0.
    p.p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    return p;
}

Percentiles throughKit()
{
    PushWriter writer;
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    // The private object is found as a child of the kit instance.
    auto *priv = kit->findChild<ZDDeviceKitPrivate *>();
    ZDDeviceInfoMap info;
    info.insert(QStringLiteral("Ip Address"), QStringLiteral("127.0.0.1"));
    info.insert(QStringLiteral("Tcp Port Number"), QString::number(writer.port()));
    // Gives the kit the loopback address and the writer's port under the name BENCH, the name
    // connectToDevice uses below.
    priv->OnBroadcastDeviceUpdated(QStringLiteral("BENCH"), info);

    std::vector<double> latencies;
    latencies.reserve(kFrames);
    QEventLoop loop;
    QObject::connect(kit, &ZDDeviceKit::messageReceived, &loop, [&](const QString &, const QByteArray &frame) {
        // The arrival stamp is the first thing the slot does, before any parsing.
        const qint64 arrived = nowNs();
        const qint64 stamp = stampOf(frame.constData(), size_t(frame.size()));
        // stampOf returns -1 for messages shorter than 33 bytes, and those are not counted.
        if (stamp > 0)
            latencies.push_back((arrived - stamp) / 1000.0);
        // Normal end: every frame has been measured.
        if (int(latencies.size()) >= kFrames)
            loop.quit();
    });
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        // Fallback end for when frames were lost or rejected and kFrames is never reached.
        if (writer.done())
            loop.quit();
    });
    watchdog.start(100);
    // On failure the empty result has count 0, which main prints as it is.
    if (!kit->connectToDevice(QStringLiteral("BENCH"), ConnectType_Network, false))
        return {};
    loop.exec();
    // The kit is a shared instance, so BENCH is disconnected before the next run connects again.
    kit->disconnectFromDeviceEx(QStringLiteral("BENCH"));
    return percentiles(latencies);
}

Percentiles plainSocket()
{
    PushWriter writer;
    std::vector<double> latencies;
    latencies.reserve(kFrames);
    // Only the reader touches latencies until the join below, so no lock is needed.
    std::thread reader([&] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(writer.port());
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return;
        }
        std::string pending;
        char buffer[65536];
        for (;;) {
            // One recv may hold several frames or part of one; pending keeps the remainder between
            // calls.
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            // Ends when the writer closes (0) or on error.
            if (n <= 0)
                break;
            // One arrival time per recv, shared by every frame cut from that chunk.
            const qint64 arrived = nowNs();
            pending.append(buffer, size_t(n));
            while (pending.size() >= 6) {
                // Reads the same little-endian length the writer built; for a RUNDAT frame it is
                // 29, so a frame is complete once 35 bytes are pending.
                uint32_t length = 0;
                for (int i = 0; i < 4; ++i)
                    length |= uint32_t(uint8_t(pending[size_t(2 + i)])) << (8 * i);
                if (pending.size() < 6 + length)
                    break;
                const qint64 stamp = stampOf(pending.data(), 6 + length);
                if (stamp > 0)
                    latencies.push_back((arrived - stamp) / 1000.0);
                // Drops exactly one frame and leaves any following bytes for the next pass.
                pending.erase(0, 6 + length);
            }
        }
        ::close(fd);
    });
    // Returns after the writer closes; the writer's destructor then joins its thread.
    reader.join();
    return percentiles(latencies);
}

} // namespace

int main(int argc, char **argv)
{
    // Needed for the QEventLoop, the QTimer and the kit's signals in throughKit.
    QCoreApplication app(argc, argv);
    // Alternate the two readers and keep the better of two runs each.
    Percentiles kitBest, bareBest;
    for (int run = 0; run < 2; ++run) {
        const Percentiles k = throughKit();
        const Percentiles b = plainSocket();
        // The better run is chosen by p50; its p99 and count come from that same run.
        if (run == 0 || k.p50 < kitBest.p50)
            kitBest = k;
        if (run == 0 || b.p50 < bareBest.p50)
            bareBest = b;
    }
    // Ratios are kit over plain socket, printed as 0 when the plain side has no samples.
    std::printf("push latency over %d RUNDAT frames (us): kit messageReceived p50 %.1f p99 %.1f (%zu frames); "
                "plain socket read p50 %.1f p99 %.1f (%zu frames); ratio p50 %.2f, p99 %.2f\n",
                kFrames, kitBest.p50, kitBest.p99, kitBest.count, bareBest.p50, bareBest.p99, bareBest.count,
                bareBest.p50 > 0 ? kitBest.p50 / bareBest.p50 : 0.0, bareBest.p99 > 0 ? kitBest.p99 / bareBest.p99 : 0.0);
    return 0;
}
