// Round trips through the connector thread against a plain ping-pong: a bare QTcpSocket in one
// thread that writes the same request bytes to the same simulated device and waits for the reply.
// Also: a 1 MiB 7E07 upload, and the CPU time of a process holding 10 idle connections to a
// simulated device in another process. Run only through scripts/netns-run.sh (loopback only).

#include "SimDeviceThread.h"
#include "ZDDataStreamCodec.h"
#include "connection/ZDDeviceConnector.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>
#include <sys/resource.h>

using namespace zdkit;

namespace {
using Clock = std::chrono::steady_clock;

// Converts a steady-clock interval to fractional milliseconds.
double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Figures
{
    // Milliseconds.
    double p50 = 0, p99 = 0;
};

Figures percentiles(std::vector<double> samples)
{
    // Sorts a copy; empty input gives 0 for both figures.
    std::sort(samples.begin(), samples.end());
    Figures f;
    if (samples.empty())
        return f;
    // Upper median, and p99 at index size*0.99 capped at the last element: 100 samples give
    // indices 50 and 99, and 3 samples give 1 and 2.
    f.p50 = samples[samples.size() / 2];
    f.p99 = samples[std::min(samples.size() - 1, size_t(samples.size() * 0.99))];
    return f;
}

// Reads until the reply's end: ';' 0x03 for 7E01, the length for 7E07.
bool awaitReply(QTcpSocket &socket, bool lengthFramed)
{
    QByteArray buffer;
    for (;;) {
        // Each wait allows 5 s, and a silent device makes the whole exchange fail.
        if (!socket.waitForReadyRead(5000))
            return false;
        // The buffer builds up across reads because a reply can arrive in several pieces.
        buffer += socket.readAll();
        if (!lengthFramed) {
            // A 7E01 reply is complete once the terminator bytes appear anywhere in what has
            // arrived.
            if (buffer.contains(";\x03"))
                return true;
        } else if (buffer.size() >= 6) {
            // A 7E07 frame carries a little-endian length in bytes 2 to 5 that leaves out the
            // 6-byte header, so a length of 10 is complete at 16 bytes. The top byte is widened to
            // quint32 before its 24-bit shift so it cannot land in an int's sign bit.
            const quint32 length = quint8(buffer[2]) | quint8(buffer[3]) << 8 | quint8(buffer[4]) << 16
                                 | quint32(quint8(buffer[5])) << 24;
            if (quint32(buffer.size()) >= length + 6)
                return true;
        }
    }
}

std::vector<double> plainPingPong(quint16 port, const QByteArray &frame, bool lengthFramed, int rounds)
{
    // A fresh socket per call, driven only by its blocking wait functions, so no event loop runs
    // here.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Both helpers return an empty vector on any failure, which report prints as FAILED.
    if (!socket.waitForConnected(2000))
        return {};
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        // Each sample covers the write, the flush and the whole reply.
        const auto start = Clock::now();
        socket.write(frame);
        socket.flush();
        // One failed reply throws away every sample already taken.
        if (!awaitReply(socket, lengthFramed))
            return {};
        samples.push_back(ms(Clock::now() - start));
    }
    return samples;
}

std::vector<double> connectorRounds(quint16 port, const QByteArray &frame, int rounds)
{
    // A new connector per call, so each measurement starts with its own connection.
    ZDDeviceConnector connector;
    if (!connector.connectToDevice(QStringLiteral("127.0.0.1"), port, false))
        return {};
    std::vector<double> samples;
    QByteArray reply;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        // Only a return of 0 counts as a reply, and each round may wait up to 60 s.
        if (connector.sendBinaryMessage(frame, reply, 60000) != 0)
            return {};
        samples.push_back(ms(Clock::now() - start));
        // With BENCH_DUMP set, rounds slower than 30 ms are listed as they happen.
        if (qEnvironmentVariableIsSet("BENCH_DUMP") && samples.back() > 30)
            std::printf("  slow round %d: %.3f ms\n", i, samples.back());
    }
    return samples;
}

void report(const char *what, const std::vector<double> &plain, const std::vector<double> &kit)
{
    if (plain.empty() || kit.empty()) {
        std::printf("%s: FAILED (no samples)\n", what);
        return;
    }
    // Ratios are connector over plain, so 2.00x means the connector took twice as long.
    const Figures p = percentiles(plain), k = percentiles(kit);
    std::printf("%-6s plain ping-pong p50 %.3f ms  p99 %.3f ms | connector p50 %.3f ms  p99 %.3f ms | "
                "ratio p50 %.2fx  p99 %.2fx\n",
                what, p.p50, p.p99, k.p50, k.p99, k.p50 / p.p50, k.p99 / p.p99);
}

// Runs the event loop for `seconds`, sleeping while nothing happens.
void idleFor(int seconds)
{
    // Unlike a sleep, this keeps dispatching the main thread's events for the whole measured
    // period.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
}

double cpuMs()
{
    // RUSAGE_SELF counts the user and system time of every thread in the process.
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    // Seconds and microseconds of both times are summed into milliseconds: 1 s plus 500000 us
    // gives 1500 ms.
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}
}

int main(int argc, char **argv)
{
    // Needed for the event loops, timers, QProcess and sockets used below.
    QCoreApplication app(argc, argv);
    // The connector's trace lines would go to the terminal; they are still formatted.
    if (!qEnvironmentVariableIsSet("BENCH_TRACE"))
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});

    // The simulated device in a thread serves every measurement up to device.stop().
    zdsim::SimDeviceThread device;
    if (!device.start())
        return 1;
    const quint16 port = device.port();

    // The same query in both protocols; the 7E07 form is length-framed, so the plain side reads it
    // by its length.
    const QByteArray query01 = ZDMakeDataStreamCmd("#232BAD*", Protocol_7E01, true);
    const QByteArray query07 = ZDMakeDataStreamCmd("#232BAD*", Protocol_7E07, true);

    // Warm both paths once, then measure them in turn.
    plainPingPong(port, query01, false, 50);
    // Warm-up results are thrown away.
    connectorRounds(port, query01, 50);
    // For each protocol the plain and connector runs go one after the other against the same
    // device port.
    report("7E01", plainPingPong(port, query01, false, 2000), connectorRounds(port, query01, 2000));
    report("7E07", plainPingPong(port, query07, true, 100), connectorRounds(port, query07, 100));

    // 1 MiB upload as one 7E07 frame.
    const QByteArray upload = ZDMakeDataStreamCmd("@FILDAT" + QByteArray(1024 * 1024, 'A'), Protocol_7E07, true);
    // Three rounds each, so the p50 printed below is the middle of three samples.
    const auto plainUpload = plainPingPong(port, upload, true, 3);
    const auto kitUpload = connectorRounds(port, upload, 3);
    if (!plainUpload.empty() && !kitUpload.empty())
        std::printf("1 MiB 7E07 upload: plain %.1f ms, connector %.1f ms (ratio %.1fx; 103 chunks x 25 ms pauses)\n",
                    percentiles(plainUpload).p50, percentiles(kitUpload).p50,
                    percentiles(kitUpload).p50 / percentiles(plainUpload).p50);
    // Stopped before the idle part, so only the device process serves those connections.
    device.stop();

    // Idle CPU: 10 connections to a device in another process, against 10 bare idle sockets.
    QProcess server;
    // The device process sits beside this program and prints its port as the first line of its
    // output.
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_simdevice_server"), QStringList());
    if (!server.waitForStarted(5000) || !server.waitForReadyRead(5000)) {
        std::printf("idle CPU: FAILED (no simulated device process)\n");
        return 1;
    }
    const quint16 serverPort = quint16(server.readLine().trimmed().toUInt());
    const int seconds = 10;
    {
        // These bare sockets are destroyed at the end of this block, before any connector opens,
        // so the two idle figures do not overlap.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < 10; ++i) {
            sockets.emplace_back(new QTcpSocket);
            sockets.back()->connectToHost(QStringLiteral("127.0.0.1"), serverPort);
            sockets.back()->waitForConnected(2000);
        }
        // CPU is sampled around the idle period only, so connection setup is left out.
        const double before = cpuMs();
        idleFor(seconds);
        std::printf("idle CPU, 10 bare sockets: %.1f ms over %d s\n", cpuMs() - before, seconds);
    }
    std::vector<std::unique_ptr<ZDDeviceConnector>> connectors;
    for (int i = 0; i < 10; ++i) {
        connectors.emplace_back(new ZDDeviceConnector);
        if (!connectors.back()->connectToDevice(QStringLiteral("127.0.0.1"), serverPort, false))
            std::printf("idle CPU: connection %d failed\n", i);
    }
    const double before = cpuMs();
    idleFor(seconds);
    const double used = cpuMs() - before;
    // Percent of one core is used ms / (seconds * 1000 ms) * 100, so 50 ms over 10 s prints 0.50%.
    std::printf("idle CPU, 10 connectors: %.1f ms over %d s (%.2f%% of one core; the idle probe runs once in that time)\n",
                used, seconds, used / (seconds * 10.0));
    // The connections are closed before the device process is told to finish.
    connectors.clear();
    // Closes the child's standard input, then waits up to 5 s for it to exit.
    server.closeWriteChannel();
    server.waitForFinished(5000);
    return 0;
}
