// The command console under a steady stream of pushed data, against the simulated scanner on
// loopback, median of 5 runs: 1 000 pushed lines a second for 10 s into a device-mode console
// whose connection carries "Device Type" (so every push is shown raw), against a bare
// LazyPlainTextEdit fed the same bytes from the same connection. Printed: the GUI thread's CPU
// time of each side and their ratio, and the resident memory each run added.
// Run inside the wrapper, offscreen (--seconds N shortens each run):
//   scripts/netns-run.sh scripts/test-env.sh build/bin/bench_console

#include "DeviceTestFixture.h"
#include "SendCmdDlg.h"
#include "TestSupport.h"
#include "base/ByteTextFormat.h"
#include "widgets/LazyPlainTextEdit.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRuns = 5;
constexpr int kLinesPerTick = 10;   // every 10 ms: 1 000 lines a second
constexpr int kTickMs = 10;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

double residentKiB()
{
    long pages = 0, resident = 0;
    if (FILE *f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024.0);
}

struct RunResult
{
    double cpuMs = 0;
    double growthKiB = 0;
    int received = 0;
};

// Pushes `seconds` of lines while `sink` takes what the connection hands on.
RunResult pushRun(zdsim::SimulatedDevice *device, ZDDeviceConnector *connection, int seconds,
                  const std::function<void(const QByteArray &)> &sink)
{
    RunResult result;
    const QMetaObject::Connection wire = QObject::connect(connection, &ZDDeviceConnector::barcodeReceived,
                                                          [&](const QByteArray &data) {
                                                              ++result.received;
                                                              sink(data);
                                                          });
    int line = 0;
    QTimer ticker;
    ticker.setInterval(kTickMs);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        QByteArray burst;
        for (int i = 0; i < kLinesPerTick; ++i)
            burst += "CODE128:" + QByteArray::number(line++).rightJustified(8, '0') + "\r\n";
        device->pushRaw(burst);
    });
    const double memoryBefore = residentKiB();
    const double cpuBefore = threadCpuMs();
    ticker.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    ticker.stop();
    // What is still on its way belongs to this run.
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    result.cpuMs = threadCpuMs() - cpuBefore;
    result.growthKiB = residentKiB() - memoryBefore;
    QObject::disconnect(wire);
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString why;
    if (!zdtest::insideTestNetwork(&why)) {
        std::fprintf(stderr, "run inside scripts/netns-run.sh: %s\n", qPrintable(why));
        return 2;
    }
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
    initWidgetResources();
    int seconds = 10;
    const int at = app.arguments().indexOf(QStringLiteral("--seconds"));
    if (at > 0 && at + 1 < app.arguments().size())
        seconds = std::max(1, app.arguments().at(at + 1).toInt());

    devtest::SimScanner scanner;
    if (!scanner.start(QStringLiteral("BENCH0001"))) {
        std::fprintf(stderr, "the simulated scanner did not start\n");
        return 1;
    }
    ZDDeviceConnector connection;
    ZDDeviceInfoMap info = scanner.info;
    info.insert(QStringLiteral("Device Type"), QStringLiteral("COM"));
    connection.setDeviceInfo(scanner.id, info);
    if (!connection.connectDevice(false) || !connection.deviceCommand()->start(false, true)) {
        std::fprintf(stderr, "no connection to the simulated scanner\n");
        return 1;
    }

    std::vector<double> consoleCpu, bareCpu, consoleGrowth, bareGrowth;
    int consoleLines = 0, bareLines = 0;
    for (int run = 0; run < kRuns; ++run) {
        {
            auto *console = new SendCmdDlg(QPointer<ZDDeviceConnector>(&connection));
            console->show();
            // The console is connected to the connection itself; the sink only counts.
            const RunResult r = pushRun(scanner.device(), &connection, seconds, [](const QByteArray &) {});
            consoleCpu.push_back(r.cpuMs);
            consoleGrowth.push_back(r.growthKiB);
            consoleLines = r.received;
            console->close();
            QCoreApplication::processEvents();
        }
        {
            LazyPlainTextEdit bare;
            bare.show();
            const RunResult r = pushRun(scanner.device(), &connection, seconds, [&](const QByteArray &data) {
                bare.appendLine(decodeDeviceBytes(data, false), -1);
            });
            bareCpu.push_back(r.cpuMs);
            bareGrowth.push_back(r.growthKiB);
            bareLines = r.received;
        }
    }
    connection.disconnectDeviceEx();

    const double c = median(consoleCpu), b = median(bareCpu);
    std::printf("pushed %d lines/s for %d s, median of %d runs (pushes delivered per run: console %d, bare %d)\n",
                kLinesPerTick * 1000 / kTickMs, seconds, kRuns, consoleLines, bareLines);
    std::printf("GUI thread CPU: console %.0f ms, bare LazyPlainTextEdit %.0f ms, ratio %.2f\n", c, b, b > 0 ? c / b : 0.0);
    std::printf("resident memory added per run: console %.0f KiB, bare %.0f KiB\n", median(consoleGrowth),
                median(bareGrowth));
    return 0;
}
