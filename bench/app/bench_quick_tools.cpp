// The quick settings page's read tests, against the simulated scanner on loopback, in a real main
// window, medians of 5, each printed against a baseline measured in the same run:
// (1) trigger test cycles (the device answers SCNITG at once and pushes one end report per
//     trigger), against a bare loop on a worker thread that sends "@SCNITG1" with sendCmd and
//     waits for the pushed frame on ZDDeviceConnector::barcodeReceived;
// (2) a library test with "autoTrigger" against a silent device for 10 s: the process's CPU time
//     (getrusage), against the same page idle for 10 s;
// (3) a device test while the device pushes 2 000 reports a second for 5 s: drops and the GUI
//     thread's longest stall, against the same pushes to the idle page's result stream.
// Run inside the test network:
//   scripts/netns-run.sh build/bin/bench_quick_tools [runs] [trigger|cpu|stream]

#include "BenchScanner.h"
#include "BenchTiming.h"
#include "DeviceTestFixture.h"
#include "MainTestEnv.h"

#include "base/ZDSettings.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDLoginedDevicesManage.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/QuickSettingsWidget.h"
#include "shell/MainFrame.h"

#include "ZDDataStreamCodec.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using benchtiming::median;
using zdsim::SimScriptedAnswer;

namespace {

// Times the quick settings page's read tests against hand-made baselines. The optional second
// argument picks a single part, and each part prints medians over the runs. The trigger part
// compares whole test cycles driven by the page with a worker thread that sends the trigger
// command and waits for the pushed frame. The CPU part compares process CPU over 10 s with a
// library test running against the idle page, and also reports it without the simulated device's
// threads, read from /proc. The stream part counts reports reaching the running device test
// against the same push reaching the idle connector. Between measurements the page is cut off from
// the connector and reconnected, and each started test is toggled off and waited out with
// waitIdle.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// User plus system CPU of the whole process, simulated device threads included, in seconds. 2 s
// 500 000 µs of user time and 1 s of system time give 3.5.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Builds a frame from the six header bytes, two big-endian type bytes, four big-endian payload
// length bytes, then the payload; a 36-byte payload yields length bytes 00 00 00 24.
QByteArray framed(quint16 type, const QByteArray &payload)
{
    QByteArray frame("QOMRAX");
    frame.append(char(type >> 8)).append(char(type & 0xFF));
    const quint32 n = quint32(payload.size());
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return frame + payload;
}

// Type 0xFF01 frames carry JSON. With end set, only the endFlag report the trigger script pushes;
// otherwise a result report with one list entry, which the stream part pushes.
QByteArray report(bool end)
{
    return framed(0xFF01, end ? QByteArray(R"({"CodeQualitySt":{},"endFlag":true})")
                              : QByteArray(R"({"CodeQualitySt":{},"result":true,"list":[{"len":1,"c_q":90,"d_t":5,"code":"41"}]})"));
}

// A stop request sets the idle flag at once; the test's completion enables the tools again.
bool waitIdle(QuickSettingsWidget *page, int ms)
{
    // Waiting on the flag alone would return before the test's completion re-enables the library
    // config widget.
    return benchtiming::waitFor(
        [page] { return page->toolFlags()->testIdle.load() && page->form()->widgetConfigLib->isEnabled(); }, ms);
}

// CPU seconds of the simulated device's threads (they run in this process, but their work is the
// device's, not the program's).
double simulatorSeconds()
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Each thread of this process has a directory under /proc/self/task named by its thread id.
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        // Threads are picked by the name prefix in their comm file; unreadable files and other
        // threads are skipped.
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("SimulatedDevice"))
            continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name in stat sits in parentheses and may hold spaces, so splitting starts two
        // characters after the last ')', at the state field (the 3rd). Index 11 is then the 14th
        // field.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12) // utime and stime are the 14th and 15th fields
            total += double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
    }
    return total;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchtiming::isolateEnvironment(home.path());
    QApplication app(argc, argv);
    // A missing count gives 5, and atoi's 0 for 0 or text is raised to 1.
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    // An optional second argument runs one part alone: "trigger", "cpu" or "stream".
    const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    // With no part named every part runs; a name matching none of the three runs none.
    auto runPart = [&only](const char *name) { return only.isEmpty() || only == QLatin1String(name); };
    if (!benchscanner::initEditorProgram(home.path(), [](const QString &from, const QString &to) {
            return benchscanner::copyTree(from, to);
        }))
        return 1;
    MainFrame frame;
    frame.resize(1600, 1000);
    frame.show();

    devtest::SimScanner scanner;
    if (!scanner.start(QStringLiteral("TOOLSBENCH")))
        return std::fprintf(stderr, "the simulated scanner did not start\n"), 1;
    for (const char *code : {"SCNITG", "TESSRN", "TESLIB"})
        scanner.set(QString::fromLatin1(code), "0");
    std::unique_ptr<ZDDeviceConnector> c = scanner.connect();
    // login reports success as 0; any other value ends the benchmark.
    if (!c || c->login(QStringLiteral("u"), QStringLiteral("p"), false) != 0)
        return std::fprintf(stderr, "the simulated scanner did not log in\n"), 1;
    QPointer<ZDDeviceConnector> connector = c.release();
    ZDLoginedDevicesManage::instance()->addDevice(scanner.id, connector);
    frame.showPanel(DeviceEditPanel, scanner.id, 1);
    auto *page = BCodeEditFrame::instance()
        ? qobject_cast<QuickSettingsWidget *>(BCodeEditFrame::instance()->quickPage())
        : nullptr;
    QPointer<ZDDeviceCommand> model = connector->deviceCommand();
    // Exits unless the editor page, its test pane and the connector's command model all exist.
    if (!page || !page->testOutput() || !model)
        return std::fprintf(stderr, "the quick settings page has no test pane\n"), 1;
    zdsim::SimulatedDevice *device = scanner.device();
    ZDSettings *settings = ZDSettings::instance();
    std::printf("quick settings page read tests, %d runs\n", runs);

    // (1) trigger cycles
    if (runPart("trigger")) {
        // The SCNITG script answers "1000" for any parameter, and only parameter "1" also pushes
        // the end report.
        device->setCodeScript(QStringLiteral("SCNITG"), [](const QByteArray &p) {
            SimScriptedAnswer a;
            a.value = "1000";
            if (p == "1")
                a.pushes << qMakePair(0, report(true));
            return a;
        });
        const int cycles = 100;
        // Set to the same 100 cycles the bare loop runs, and both totals are divided by it.
        settings->setValue(QStringLiteral("NumberOfTimes"), cycles, QStringLiteral("TestTrigger"));
        std::vector<double> pageMs, bareMs;
        for (int run = 0; run < runs; ++run) {
            auto start = std::chrono::steady_clock::now();
            // One toggle starts the whole trigger test, and the clock runs until waitIdle sees it
            // idle, for up to 120 s.
            page->toggleTriggerTest();
            if (!waitIdle(page, 120000))
                return std::fprintf(stderr, "the trigger test did not end\n"), 1;
            // Per-cycle time: a 3 000 ms test of 100 cycles records 30 ms.
            pageMs.push_back(benchtiming::msSince(start) / cycles);

            std::atomic<int> seen{0};
            // The page is cut off from the connector, so only the counting hook sees the pushed
            // frames during the bare loop.
            QObject::disconnect(connector, &ZDDeviceConnector::barcodeReceived, page, nullptr);
            const QMetaObject::Connection hook =
                QObject::connect(connector, &ZDDeviceConnector::barcodeReceived, [&seen](QByteArray) { ++seen; });
            std::atomic<bool> done{false};
            start = std::chrono::steady_clock::now();
            std::thread bare([&] {
                for (int i = 0; i < cycles; ++i) {
                    // The snapshot lets the wait below end on the next counted frame.
                    const int before = seen.load();
                    QByteArray value;
                    int error = 0;
                    model->sendCmd(Protocol_7E01, QStringLiteral("@SCNITG"), value, "1", &error, 60000);
                    const qint64 deadline = nowNs() + 5000000000LL;
                    // Polls every 200 µs until a new frame is counted or 5 s pass, so a lost frame
                    // costs 5 s instead of stalling the run.
                    while (seen.load() == before && nowNs() < deadline)
                        QThread::usleep(200);
                }
                done = true;
            });
            // The GUI thread keeps handling events in 1 ms slices until the worker sets done, and
            // only then joins it.
            while (!done)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            bare.join();
            bareMs.push_back(benchtiming::msSince(start) / cycles);
            QObject::disconnect(hook);
            // The page's slot is reconnected so the next run's page-driven test receives frames
            // again.
            QObject::connect(connector, &ZDDeviceConnector::barcodeReceived, page, &QuickSettingsWidget::OnBarcodeReceived);
        }
        benchscanner::printRatio("trigger test cycle (ms)", pageMs, bareMs, "within the bare cycle + 20 ms");
    }

    // (2) CPU of a library test against a silent device
    if (runPart("cpu")) {
        // Both scripts return a default answer, the silent device the library test runs against.
        device->setCodeScript(QStringLiteral("TESLIB"), [](const QByteArray &) { return SimScriptedAnswer(); });
        device->setCodeScript(QStringLiteral("TESSEN"), [](const QByteArray &) { return SimScriptedAnswer(); });
        // These settings in the "test" group set up the library test: config index 255, a time
        // offset of 3000 and automatic triggering.
        settings->setValue(QStringLiteral("configLibIndex"), 255, QStringLiteral("test"));
        settings->setValue(QStringLiteral("timeOffset"), 3000, QStringLiteral("test"));
        settings->setValue(QStringLiteral("autoTrigger"), 1, QStringLiteral("test"));
        std::vector<double> testCpu, idleCpu, testOwn, idleOwn;
        const int seconds = 10;
        for (int run = 0; run < runs; ++run) {
            double before = cpuSeconds();
            double device = simulatorSeconds();
            // With a predicate that is never true the wait lasts the full 10 s. Each run measures
            // the idle window first.
            benchtiming::waitSleeping([] { return false; }, seconds * 1000, 5);
            // Percent of one core: 0.15 CPU seconds over 10 s gives 1.5.
            idleCpu.push_back((cpuSeconds() - before) * 100.0 / seconds);
            // The own share subtracts the simulated threads' CPU over the same window, on the same
            // percent scale.
            idleOwn.push_back(idleCpu.back() - (simulatorSeconds() - device) * 100.0 / seconds);
            // This toggle starts the library test; the one after the window stops it, and waitIdle
            // allows it 20 s to finish.
            page->toggleTest();
            before = cpuSeconds();
            device = simulatorSeconds();
            benchtiming::waitSleeping([] { return false; }, seconds * 1000, 5);
            testCpu.push_back((cpuSeconds() - before) * 100.0 / seconds);
            testOwn.push_back(testCpu.back() - (simulatorSeconds() - device) * 100.0 / seconds);
            page->toggleTest();
            if (!waitIdle(page, 20000))
                return std::fprintf(stderr, "the library test did not stop\n"), 1;
        }
        std::printf("library test, silent device: CPU %.2f %% of a core vs idle page %.2f %%   goal: under 2 %% more\n",
                    median(testCpu), median(idleCpu));
        std::printf("  without the simulated device's threads: %.2f %% vs %.2f %%\n", median(testOwn), median(idleOwn));
    }

    // (3) a device test under 2 000 reports a second
    if (runPart("stream")) {
        // TESSRN and TESSEN get silent answers, while TESQST answers "1".
        device->setCodeScript(QStringLiteral("TESSRN"), [](const QByteArray &) { return SimScriptedAnswer(); });
        device->setCodeScript(QStringLiteral("TESSEN"), [](const QByteArray &) { return SimScriptedAnswer(); });
        device->setCodeScript(QStringLiteral("TESQST"), [](const QByteArray &) {
            SimScriptedAnswer a;
            a.value = "1";
            return a;
        });
        const int rate = 2000;
        const int pushSeconds = 5;
        std::vector<double> drops, stall, bDrops, bStall;
        for (int run = 0; run < runs; ++run) {
            // Each run measures the device test first and then the idle page as the baseline, with
            // the same push.
            for (bool testing : {true, false}) {
                int got = 0;
                // The test case counts the page's test-result signal; the baseline counts raw
                // frames from the connector.
                QMetaObject::Connection count = testing
                    ? QObject::connect(page, &QuickSettingsWidget::OnSignalTestBarcodeReceived, [&got] { ++got; })
                    : QObject::connect(connector, &ZDDeviceConnector::barcodeReceived, [&got] { ++got; });
                if (testing)
                    page->toggleTestEx();
                // A wait that never ends early gives the started test 300 ms before the pushes
                // begin.
                benchtiming::waitFor([] { return false; }, 300);
                double longest = 0;
                qint64 last = nowNs();
                QTimer tick;
                // Keeps the longest gap between 1 ms ticks in ms, the period itself included.
                QObject::connect(&tick, &QTimer::timeout, [&] {
                    const qint64 now = nowNs();
                    longest = std::max(longest, double(now - last) / 1e6);
                    last = now;
                });
                tick.start(1);
                std::atomic<int> sent{0};
                std::thread pusher([&] {
                    const qint64 start = nowNs();
                    const int total = rate * pushSeconds;
                    // Every push repeats the same result report, built once.
                    const QByteArray one = report(false);
                    while (sent < total) {
                        // Frames due by now at 2 000/s: after 2.5 ms, 5 are due. Each 1 ms tick
                        // sends the shortfall in one pushRaw.
                        const qint64 due = (nowNs() - start) * rate / 1000000000LL;
                        QByteArray burst;
                        while (sent < total && sent < due) {
                            burst += one;
                            ++sent;
                        }
                        if (!burst.isEmpty())
                            device->pushRaw(burst);
                        QThread::usleep(1000);
                    }
                });
                // The GUI thread handles events while the pusher runs and leaves the loop once all
                // 10 000 frames are queued.
                while (sent < rate * pushSeconds)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                pusher.join();
                // Counts get up to 2 s more to catch up; whatever gap is left is reported as
                // drops.
                benchtiming::waitFor([&] { return got >= sent; }, 2000);
                tick.stop();
                QObject::disconnect(count);
                if (testing) {
                    drops.push_back(sent - got);
                    stall.push_back(longest);
                    // Only the test case is toggled off, and the run waits until the page is idle
                    // before the next one.
                    page->toggleTestEx();
                    if (!waitIdle(page, 20000))
                        return std::fprintf(stderr, "the device test did not stop\n"), 1;
                } else {
                    bDrops.push_back(sent - got);
                    bStall.push_back(longest);
                }
            }
        }
        std::printf("device test at %d/s: drops %.0f vs %.0f   longest stall %.1f ms vs %.1f ms   goal: no drop\n", rate,
                    median(drops), median(bDrops), median(stall), median(bStall));
    }
    frame.showPanel(MainPanel);
    ZDLoginedDevicesManage::instance()->disconnectAllDevices();
    return 0;
}
