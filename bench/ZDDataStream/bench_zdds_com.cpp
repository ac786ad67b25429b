// COM port throughput and idle cost of the port library, as ratios against a bare pty reader
// measured in the same run. Usage: bench_zdds_com [MiB]
#include "PortLibraryFixture.h"
#include "SimPatternChecker.h"
#include "SimPtyDevice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using zdsim::SimPtyDevice;
using zdtest::PortLibrary;

namespace {

using Checker = zdsim::PatternChecker;

// Replays the simulated device's pattern and folds each byte as sum * 31 + byte, wrapping in 64
// bits, to give the value each run's checker.checksum is compared with; main computes it before
// any timing.
uint64_t expectedChecksum(int64_t total)
{
    uint64_t sum = 0;
    SimPtyDevice::PatternCursor cursor;
    for (int64_t i = 0; i < total; ++i)
        sum = sum * 31 + cursor.next();
    return sum;
}

// User plus system CPU of the whole process, from getrusage. For example, 1 s 200000 µs user plus
// 0 s 300000 µs system gives 1.5 s.
double cpuSeconds()
{
    struct rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// MiB/s of the library, or -1 when the run does not count.
double libraryRun(int64_t total, uint64_t expected)
{
    PortLibrary &lib = PortLibrary::instance();
    // COM 1 here, 2 for the bare loop and 20..29 for the idle test, so no two simulated ports
    // share a number.
    SimPtyDevice device(lib.comFolder(), 1);
    device.setAnswering(false);
    if (!device.start())
        return -1;
    DataStream *handle = lib.zdds_create();
    const strucSerialSetting setting = zdtest::serialSetting(1, 115200);
    int err = 0;
    if (!lib.zdds_open_com(handle, &setting, &err)) {
        std::printf("open failed: %d\n", err);
        lib.zdds_destory(handle);
        return -1;
    }
    std::vector<char> buffer(1 << 20);
    Checker checker;
    QElapsedTimer timer;
    timer.start();
    // Streaming starts after the timer, so the figure includes delivery from the first byte.
    device.stream(total);
    // Stops at all bytes or at 600000 ms (10 minutes); a stalled run ends short and then fails the
    // `counts` test.
    while (checker.offset < total && timer.elapsed() < 600000) {
        const int n = lib.zdds_read_ex(handle, buffer.data(), int(buffer.size()), 1000, -2, &err);
        // A zero-byte read while the handle stays open just waits again; only a closed handle ends
        // the loop early.
        if (n == 0 && !lib.zdds_is_open(handle))
            break;
        checker.take(reinterpret_cast<uint8_t *>(buffer.data()), size_t(n));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    lib.zdds_destory(handle);
    // A run counts only with every byte received, in order, and a matching checksum; otherwise the
    // caller gets -1.
    const bool counts = checker.offset == total && checker.inOrder && checker.checksum == expected;
    std::printf("  port library: %lld bytes, in order %s, checksum %s\n", (long long)checker.offset,
                checker.inOrder ? "yes" : "NO", checker.checksum == expected ? "equal" : "DIFFERS");
    // Bytes to MiB per second: 256 MiB in 2 s gives 128.
    return counts ? total / 1048576.0 / seconds : -1;
}

// A bare loop reading the pty slave into 1 MiB with read().
double bareRun(int64_t total, uint64_t expected)
{
    SimPtyDevice device(PortLibrary::instance().comFolder(), 2);
    device.setAnswering(false);
    if (!device.start())
        return -1;
    // O_NONBLOCK keeps read from blocking after poll; O_NOCTTY keeps the pty from becoming the
    // controlling terminal.
    const int fd = ::open(QFile::encodeName(device.slavePath()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return -1;
    struct termios t{};
    tcgetattr(fd, &t);
    // Raw mode turns off echo, line editing and newline translation; without it, bytes would be
    // altered and the checksum would differ.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    std::vector<uint8_t> buffer(1 << 20);
    Checker checker;
    QElapsedTimer timer;
    timer.start();
    device.stream(total);
    while (checker.offset < total && timer.elapsed() < 600000) {
        struct pollfd p = {fd, POLLIN, 0};
        // A 1 s poll timeout returns to the loop test, so the time cap is still checked while
        // nothing arrives.
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0)
            checker.take(buffer.data(), size_t(n));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    ::close(fd);
    const bool counts = checker.offset == total && checker.inOrder && checker.checksum == expected;
    return counts ? total / 1048576.0 / seconds : -1;
}

double idleCpuPercent()
{
    PortLibrary &lib = PortLibrary::instance();
    // The devices stay alive until the function returns, so all ten ports remain open while CPU is
    // measured.
    std::vector<std::unique_ptr<SimPtyDevice>> devices;
    std::vector<DataStream *> handles;
    for (int i = 0; i < 10; ++i) {
        devices.emplace_back(new SimPtyDevice(lib.comFolder(), 20 + i));
        devices.back()->start();
        DataStream *handle = lib.zdds_create();
        const strucSerialSetting setting = zdtest::serialSetting(20 + i, 9600);
        int err = 0;
        if (!lib.zdds_open_com(handle, &setting, &err))
            std::printf("  idle: COM%d did not open (%d)\n", 20 + i, err);
        handles.push_back(handle);
    }
    const double before = cpuSeconds();
    QElapsedTimer timer;
    timer.start();
    ::sleep(10);
    // getrusage covers the whole process, so this counts every thread in it, not only the
    // library's. For example, 0.05 s over 10.0 s gives 0.5 %.
    const double used = cpuSeconds() - before;
    const double wall = timer.nsecsElapsed() / 1e9;
    for (DataStream *handle : handles)
        lib.zdds_destory(handle);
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
    // The MiB argument is shifted by 20; the default of 256 gives 268435456 bytes.
    const int64_t total = int64_t(argc > 1 ? std::atoi(argv[1]) : 256) << 20;
    const uint64_t expected = expectedChecksum(total);
    std::printf("COM port read, %lld MiB unpaced through a pty, 1 MiB reads\n", (long long)(total >> 20));
    // The bare loop runs first, then the library, each with its own fresh simulated device.
    const double bare = bareRun(total, expected);
    const double library = libraryRun(total, expected);
    // A result that is zero or below (-1 when a run does not count) fails the whole benchmark
    // before any ratio is printed.
    if (bare <= 0 || library <= 0) {
        std::printf("  run does not count: a side lost, reordered or missed bytes\n");
        return 1;
    }
    std::printf("  bare read loop (baseline): %.1f MiB/s\n", bare);
    // A ratio of 0.50 means the library delivers half the bare loop's rate.
    std::printf("  zdds_read_ex:              %.1f MiB/s = %.2f x baseline (goal >= 0.50)\n", library, library / bare);
    const double idle = idleCpuPercent();
    std::printf("Idle CPU of 10 open COM handles over 10 s: %.3f %% of one core (goal < 1 %%)\n", idle);
    return 0;
}
