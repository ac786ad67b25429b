// TCP client throughput and idle cost of the port library, as ratios against a bare blocking
// socket measured in the same run. Usage: bench_zdds_tcp [MiB]
//
// Throughput: the simulated device streams its pattern over loopback into a TcpClient port read
// with zdds_read_ex into 1 MiB, and into a bare socket read in 1 KiB (the port's receive size)
// and in 64 KiB. A run counts only when every byte arrived in order and both checksums agree.
// Idle: the discovery module registered with period 0 plus 10 idle TcpClient ports, 10 s.
#include "PortLibraryFixture.h"
#include "SimPatternChecker.h"
#include "SimTcpStreamer.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cstdio>
#include <memory>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

using zdsim::SimTcpStreamer;
using zdtest::PortLibrary;

namespace {

// Every byte in order, and the checksum the device computed of what it sent.
bool counts(const zdsim::PatternChecker &checker, int64_t total, const SimTcpStreamer &device)
{
    return checker.offset == total && checker.inOrder && checker.checksum == device.sentChecksum();
}

double cpuSeconds()
{
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

strucPortInfo tcpRecord(uint16_t port)
{
    strucPortInfo record{};
    zddsSetPackedText(record.path, sizeof record.path, u"127.0.0.1");
    record.portKind = TcpClient;
    record.tcpPort = port;
    return record;
}

// MiB/s, or -1 when the run does not count.
double libraryRun(int64_t total)
{
    PortLibrary &lib = PortLibrary::instance();
    SimTcpStreamer device(total);
    if (!device.start())
        return -1;
    DataStream *handle = lib.zdds_create();
    const strucPortInfo record = tcpRecord(device.port());
    int err = 0;
    std::vector<char> buffer(1 << 20);
    zdsim::PatternChecker checker;
    QElapsedTimer timer;
    timer.start();
    if (!lib.zdds_open_usb(handle, &record, 0, &err)) {
        std::printf("open failed: %d\n", err);
        lib.zdds_destory(handle);
        return -1;
    }
    while (checker.offset < total && timer.elapsed() < 600000) {
        const int n = lib.zdds_read_ex(handle, buffer.data(), int(buffer.size()), 1000, -2, &err);
        if (n == 0 && !lib.zdds_is_open(handle))
            break;
        checker.take(reinterpret_cast<uint8_t *>(buffer.data()), size_t(n));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    lib.zdds_destory(handle);
    std::printf("  port library: %lld bytes, in order %s, checksum %s\n", (long long)checker.offset,
                checker.inOrder ? "yes" : "NO", checker.checksum == device.sentChecksum() ? "equal" : "DIFFERS");
    return counts(checker, total, device) ? total / 1048576.0 / seconds : -1;
}

// A bare blocking socket reading in `chunk`-byte recv calls.
double bareRun(int64_t total, size_t chunk)
{
    SimTcpStreamer device(total);
    if (!device.start())
        return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(device.port());
    const timeval limit{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::vector<uint8_t> buffer(chunk);
    zdsim::PatternChecker checker;
    QElapsedTimer timer;
    timer.start();
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    while (checker.offset < total) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        checker.take(buffer.data(), size_t(n));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    ::close(fd);
    return counts(checker, total, device) ? total / 1048576.0 / seconds : -1;
}

// The discovery module (period 0: it sends nothing unasked) and 10 idle TcpClient ports.
double idleCpuPercent(bool withDiscovery)
{
    PortLibrary &lib = PortLibrary::instance();
    using Register = int (*)(void *, int);
    using Unregister = void (*)();
    using List = void *(*)();
    const auto registerNotify = reinterpret_cast<Register>(lib.symbol("zdds_RegisterUPnPNotify"));
    const auto unregisterNotify = reinterpret_cast<Unregister>(lib.symbol("zdds_UnRegisterUPnPNotify"));
    const auto deviceList = reinterpret_cast<List>(lib.symbol("zdds_GetDeviceNetLst"));
    if (withDiscovery && registerNotify && deviceList && registerNotify(deviceList(), 0) != 1)
        std::printf("  idle: the discovery module did not register\n");
    SimTcpStreamer device(0);
    device.start();
    std::vector<DataStream *> handles;
    for (int i = 0; i < 10; ++i) {
        DataStream *handle = lib.zdds_create();
        const strucPortInfo record = tcpRecord(device.port());
        int err = 0;
        if (!lib.zdds_open_usb(handle, &record, 0, &err))
            std::printf("  idle: port %d did not open (%d)\n", i, err);
        handles.push_back(handle);
    }
    ::sleep(1);     // settle: connections accepted, readers waiting
    const double before = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    ::sleep(10);
    const double used = cpuSeconds() - before;
    const double wall = timer.nsecsElapsed() / 1e9;
    for (DataStream *handle : handles)
        lib.zdds_destory(handle);
    if (withDiscovery && unregisterNotify)
        unregisterNotify();
    return 100.0 * used / wall;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PortLibrary &lib = PortLibrary::instance();
    if (!lib.isLoaded()) {
        std::printf("port library not loaded: %s\n", qPrintable(lib.error()));
        return 1;
    }
    const int64_t total = int64_t(argc > 1 ? std::atoi(argv[1]) : 256) << 20;
    std::printf("TcpClient read, %lld MiB from the simulated device over loopback\n", (long long)(total >> 20));
    const double bare = bareRun(total, 1024);
    const double bareWide = bareRun(total, 65536);
    const double library = libraryRun(total);
    if (bare <= 0 || bareWide <= 0 || library <= 0) {
        std::printf("  run does not count: a side lost, reordered or missed bytes\n");
        return 1;
    }
    std::printf("  bare socket, 1 KiB reads (baseline): %.1f MiB/s\n", bare);
    std::printf("  bare socket, 64 KiB reads:           %.1f MiB/s = %.2f x baseline\n", bareWide, bareWide / bare);
    std::printf("  zdds_read_ex into 1 MiB:             %.1f MiB/s = %.2f x baseline (goal >= 0.50)\n", library,
                library / bare);

    // The discovery module binds on the test network's adapters only: inside it, or not at all.
    QString why;
    const bool inside = zdtest::insideTestNetwork(&why);
    if (inside)
        qputenv("ZD_NET_ADAPTERS", "zdt0");
    else
        std::printf("Idle: discovery module left out (not inside the test network: %s)\n", qPrintable(why));
    const double idle = idleCpuPercent(inside);
    std::printf("Idle CPU over 10 s of %s10 idle TcpClient ports: %.3f %% of one core (goal < 1 %%)\n",
                inside ? "the discovery module (period 0) and " : "", idle);
    return 0;
}
