// The batch firmware upgrade against plain threads: 16 simulated network devices on loopback
// addresses of their own, a 1 MiB .bin each ("DLL" 4). (1) the batch dialog from its Upgrade
// button until the last signal_UpgradeEnd, devices announced and ticked beforehand; (2) the same
// 16 downloads through the kit's connectToDevice and updateFirmwareFile from 16 plain threads.
// Median of 3 runs each, alternating. Also printed: the lateness of a 10 ms GUI timer during the
// batch runs (max, p99) and the time one poll of the 16 tasks takes (median, max).
// Run inside the wrapper, offscreen; for two cores prefix taskset -c 0,1:
//   scripts/netns-run.sh scripts/test-env.sh build/bin/bench_batch_upgrade

#include "BenchTiming.h"
#include "SimFirmwareLoader.h"
#include "tst_firmware_fixtures.h"

#include "tools/firmware/BatchFirmwareUpgradeWidget.h"
#include "tools/firmware/DeviceUpgradeList.h"

#include "ZDDeviceKit.h"

#include <QApplication>
#include <QHostAddress>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace benchtiming;

namespace {

constexpr int kDevices = 16;
constexpr int kRuns = 3;

struct BenchDevice
{
    std::unique_ptr<zdsim::SimFirmwareLoaderServer> server;
    QString id;
    ZDDeviceInfoMap info;
};

bool registerBenchDevice(const QString &id, const ZDDeviceInfoMap &info)
{
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    return priv && QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection,
                                             Q_ARG(QString, id), Q_ARG(ZDDeviceInfoMap, info));
}

// What the simulated loader saw of a failed download, to tell a device fault from a kit fault.
void printLoaderRecord(const BenchDevice &d)
{
    std::fprintf(stderr, "  %s loader events: %s\n  %s loader violations: %s\n", qPrintable(d.id),
                 qPrintable(d.server->loader().events().join(QLatin1String(" | "))), qPrintable(d.id),
                 qPrintable(d.server->loader().violations().join(QLatin1String(" | "))));
}

bool allReceived(std::vector<BenchDevice> &devices, qint64 size)
{
    for (BenchDevice &d : devices) {
        qint64 got = 0;
        for (const auto &block : d.server->loader().blocks())
            got += block.data.size();
        if (got != size)
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quietLogging();
    initDeviceModel();
    ZDDeviceKit *kit = ZDDeviceKit::Instance();

    QTemporaryDir dir;
    fwfix::BinFile bin;
    bin.entries = {{"boot", fwfix::randomBytes(64 * 1024, 1)}, {"kern", fwfix::randomBytes(1024 * 1024 - 64 * 1024, 2)}};
    const qint64 payload = 1024 * 1024;
    const QString path = dir.filePath(QStringLiteral("bench.bin"));
    if (!dir.isValid() || !fwfix::writeFile(path, bin.build())) {
        std::fprintf(stderr, "cannot write the firmware file\n");
        return 1;
    }

    std::vector<BenchDevice> devices(kDevices);
    for (int i = 0; i < kDevices; ++i) {
        BenchDevice &d = devices[size_t(i)];
        d.server = std::make_unique<zdsim::SimFirmwareLoaderServer>();
        d.server->setDll(4);
        if (!d.server->start(QHostAddress(QStringLiteral("127.0.0.%1").arg(100 + i)))) {
            std::fprintf(stderr, "device %d does not listen\n", i);
            return 1;
        }
        d.id = QStringLiteral("BENCH%1").arg(i, 2, 10, QLatin1Char('0'));
        d.info = d.server->deviceInfo();
        d.info.insert(QStringLiteral("Serial Number"), d.id);
        d.info.insert(QStringLiteral("Product Name"), QString::fromLatin1(bin.productInfo));
        if (!registerBenchDevice(d.id, d.info))
            return 1;
    }
    const auto clearAll = [&] {
        for (BenchDevice &d : devices)
            d.server->loader().clear();
    };

    std::vector<double> batchMs, threadMs, lateness, pollMs;
    bool failed = false;
    const auto runBatch = [&] {
        clearAll();
        BatchFirmwareUpgradeWidget dialog;
        for (BenchDevice &d : devices)
            emit kit->deviceUpdated(d.id, d.info);
        dialog.findChild<QLineEdit *>(QStringLiteral("edit_path"))->setText(path);
        dialog.deviceList()->setAllChecked(true);
        int ended = 0;
        QObject::connect(&dialog, &BatchFirmwareUpgradeWidget::signal_UpgradeEnd, &dialog,
                         [&](QString id, bool ok, int code) {
                             ++ended;
                             if (!ok) {
                                 failed = true;
                                 std::fprintf(stderr, "batch: %s failed with %d\n", qPrintable(id), code);
                                 for (const BenchDevice &d : devices)
                                     if (d.id == id)
                                         printLoaderRecord(d);
                             }
                         });
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(10);
        auto last = Clock::now();
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            lateness.push_back(std::max(0.0, std::chrono::duration<double, std::milli>(now - last).count() - 10));
            last = now;
        });
        QTimer pollProbe;   // one extra poll of all tasks every 250 ms, timed
        pollProbe.setInterval(250);
        QObject::connect(&pollProbe, &QTimer::timeout, [&] {
            if (!dialog.isBusy())
                return;
            const auto start = Clock::now();
            QMetaObject::invokeMethod(&dialog, "onUpgradeTimer");
            pollMs.push_back(msSince(start));
        });
        const auto start = Clock::now();
        last = start;
        tick.start();
        pollProbe.start();
        dialog.findChild<QPushButton *>(QStringLiteral("btn_upgrade"))->click();
        // A refused start (a toast, e.g. the port library missing for getPakInfo) leaves the
        // dialog idle: end the wait then instead of running out its bound.
        if (!dialog.isBusy() && ended == 0) {
            std::fprintf(stderr, "batch: the dialog did not start (is libZDDataStream.so built?)\n");
            failed = true;
        } else if (!waitSleeping([&] { return ended == kDevices; }, 300000)) {
            std::fprintf(stderr, "batch: %d of %d ended in time\n", ended, kDevices);
            failed = true;
        }
        batchMs.push_back(msSince(start));
        tick.stop();
        pollProbe.stop();
        failed = failed || !allReceived(devices, payload);
    };
    const auto runThreads = [&] {
        clearAll();
        std::atomic<int> good{0};
        const auto start = Clock::now();
        std::vector<std::thread> threads;
        for (BenchDevice &d : devices) {
            threads.emplace_back([&, id = d.id] {
                if (kit->connectToDevice(id, ConnectType_Scanned, false, DevicePort_Command)) {
                    uint error = 0;
                    if (kit->updateFirmwareFile(id, path, 0, &error))
                        ++good;
                    else {
                        std::fprintf(stderr, "threads: %s failed with %u\n", qPrintable(id), error);
                        for (const BenchDevice &d : devices)
                            if (d.id == id)
                                printLoaderRecord(d);
                    }
                    kit->disconnectFromDeviceEx(id, DevicePort_Command);
                } else {
                    std::fprintf(stderr, "threads: %s did not connect\n", qPrintable(id));
                }
            });
        }
        // The kit's signals are delivered in this thread: keep its loop turning meanwhile.
        std::atomic<bool> joined{false};
        std::thread joiner([&] {
            for (std::thread &t : threads)
                t.join();
            joined = true;
        });
        waitSleeping([&] { return joined.load(); }, 300000);
        joiner.join();
        threadMs.push_back(msSince(start));
        failed = failed || good != kDevices || !allReceived(devices, payload);
    };
    alternate(runBatch, runThreads, kRuns);
    if (failed) {
        std::fprintf(stderr, "a download failed\n");
        return 1;
    }
    const double batch = median(batchMs), threads = median(threadMs);
    // The processors this process may run on (taskset narrows them), not the machine's count.
    cpu_set_t affinity;
    CPU_ZERO(&affinity);
    const int usable = sched_getaffinity(0, sizeof affinity, &affinity) == 0 ? CPU_COUNT(&affinity) : -1;
    std::printf("cpus available: %d of %u (QThread::idealThreadCount %d)\n", usable,
                std::thread::hardware_concurrency(), QThread::idealThreadCount());
    std::printf("batch dialog, 16 x 1 MiB: median %.0f ms (runs:", batch);
    for (double v : batchMs)
        std::printf(" %.0f", v);
    std::printf(")\nplain threads, 16 x 1 MiB: median %.0f ms (runs:", threads);
    for (double v : threadMs)
        std::printf(" %.0f", v);
    std::printf(")\nratio batch / threads: %.2f\n", batch / threads);
    std::printf("10 ms GUI timer lateness during the batch: max %.1f ms, p99 %.1f ms\n",
                percentile(lateness, 1.0), percentile(lateness, 0.99));
    std::printf("one poll of 16 tasks: median %.3f ms, max %.3f ms (%zu samples)\n", median(pollMs),
                percentile(pollMs, 1.0), pollMs.size());
    return 0;
}
