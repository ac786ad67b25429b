// The device log dialogs against bare baselines, in the same run, median of 3 each:
// (1) three simulated devices with 64 MiB stored logs: the download dialog from Start until its
//     last batch end, against the kit's logQuery for the same devices on three plain threads
//     writing the pieces to files from the kit's signal; goal: within 1.3 times.
// (2) 50 000 log frames streamed as fast as the log port writes, until the last row is in the live
//     view, against the same pieces cut by the same reader and appended to a bare
//     QStandardItemModel in a QTableView (no row sizing, no scrolling, no log lines); goal: at
//     least a quarter of the baseline's frames per second.
// Both print the GUI's longest stall (the lateness of a 10 ms timer). Debug output is off in both
// sides (the live view writes two debug lines per frame).
// Run inside the wrapper, offscreen:
//   scripts/netns-run.sh build/bin/bench_devicelog [live]

#include "BenchTiming.h"
#include "LoopbackInfo.h"
#include "SimLogPort.h"

#include "tools/devicelog/DeviceLogFrame.h"
#include "tools/devicelog/ZDDeviceLogConnect.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"
#include "tools/devicelog/ZDDeviceLogDisplayDlg.h"
#include "tools/devicelog/ZDDeviceLogUpdateDlg.h"

#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"
#include "base/ZDSettings.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace benchtiming;

namespace {

constexpr int kDevices = 3;
constexpr int kStoredBytes = 64 * 1024 * 1024;
constexpr int kFrames = 50000;
constexpr int kRuns = 3;

class PortThread
{
public:
    PortThread() : port(new zdsim::SimLogPort)
    {
        port->moveToThread(&thread);
        thread.start();
    }
    ~PortThread()
    {
        QMetaObject::invokeMethod(port, [this] { delete port; }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    bool listen()
    {
        bool ok = false;
        QMetaObject::invokeMethod(port, [&] { ok = port->listen(); }, Qt::BlockingQueuedConnection);
        return ok;
    }
    QThread thread;
    zdsim::SimLogPort *port;
};

bool registerInKit(const QString &id, const ZDDeviceInfoMap &info)
{
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    return priv && QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection,
                                             Q_ARG(QString, id), Q_ARG(ZDDeviceInfoMap, info));
}

// The longest lateness of a 10 ms timer while it runs.
struct StallProbe
{
    StallProbe()
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const double late = msSince(last) - 10.0;
            worst = std::max(worst, late);
            last = Clock::now();
        });
        last = Clock::now();
        timer.start();
    }
    QTimer timer;
    Clock::time_point last;
    double worst = 0;
};

QByteArray storedLog(int seed)
{
    QByteArray b(kStoredBytes, Qt::Uninitialized);
    for (int i = 0; i < b.size(); ++i)
        b[i] = char('a' + (i + seed) % 26);
    return b;
}

qint64 folderBytes(const QString &path)
{
    qint64 total = 0;
    for (const QFileInfo &f : QDir(path).entryInfoList(QDir::Files))
        total += f.size();
    return total;
}

// (1) the dialog
double dialogDownload(const QString &folder, double &stall)
{
    ZDSettings::instance()->setValue(QStringLiteral("dir"), folder, QStringLiteral("logUpdate"));
    auto *dialog = new ZDDeviceLogUpdateDlg(nullptr);
    dialog->allDevicesItem()->setCheckState(Qt::Checked);
    StallProbe probe;
    const auto start = Clock::now();
    dialog->beginButton()->click();
    const bool done = waitSleeping([&] { return !dialog->isRunning(); }, 600000, 2);
    const double ms = msSince(start);
    stall = probe.worst;
    delete dialog;
    if (!done || folderBytes(folder) != qint64(kDevices) * kStoredBytes)
        std::fprintf(stderr, "dialog: download incomplete (%lld bytes)\n", folderBytes(folder));
    return ms;
}

// (1) the baseline: the kit's logQuery on three plain threads, pieces appended to files on the
// GUI thread from the kit's signal.
double threadDownload(const QStringList &ids, const QString &folder, double &stall)
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QMap<QString, std::shared_ptr<QFile>> files;
    for (const QString &id : ids) {
        auto f = std::make_shared<QFile>(QDir(folder).filePath(id + QStringLiteral(".log")));
        f->open(QIODevice::WriteOnly);
        files.insert(id, f);
    }
    const QMetaObject::Connection c = QObject::connect(kit, &ZDDeviceKit::logDataReceived, [&](const QString &id, const QByteArray &data) {
        if (auto f = files.value(id))
            f->write(data);
    });
    StallProbe probe;
    std::atomic<int> finished{0};
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    for (const QString &id : ids)
        workers.emplace_back([kit, id, &finished] {
            if (kit->connectToDevice(id, ConnectType_Network, true, DevicePort_Log)) {
                if (!kit->logQuery(id))
                    std::fprintf(stderr, "threads: %s query failed\n", qPrintable(id));
                kit->disconnectFromDeviceEx(id, DevicePort_Log);
            }
            ++finished;
        });
    qint64 total = 0;
    waitSleeping([&] {
        total = 0;
        for (const auto &f : qAsConst(files))
            total = total + f->size();
        return finished.load() == int(ids.size()) && total >= qint64(ids.size()) * kStoredBytes;
    }, 600000, 2);
    const double ms = msSince(start);
    stall = probe.worst;
    for (std::thread &t : workers)
        t.join();
    QObject::disconnect(c);
    return ms;
}

// (2) the live view
double liveView(PortThread &log, const QString &id, const QList<QByteArray> &pieces, double &stall)
{
    ZDDeviceLogConnectManager::instance()->connectDevice(id);
    auto *view = new ZDDeviceLogDisplayDlg(id, nullptr);
    view->show();
    waitFor([&] { return view->isStreaming(); }, 10000);
    StallProbe probe;
    const auto start = Clock::now();
    for (const QByteArray &p : pieces)
        log.port->queueStream(p);
    const bool done = waitSleeping([&] {
        return !view->logRecords().isEmpty() && view->logRecords().last().data == QStringLiteral("line %1").arg(kFrames - 1);
    }, 600000, 2);
    const double ms = msSince(start);
    stall = probe.worst;
    if (!done)
        std::fprintf(stderr, "view: %d of %d frames\n", int(view->logRecords().size()), kFrames);
    view->stopLog();
    delete view;
    // The view sends its switch-off after the current event: let it go now, or it would reach
    // the device in the middle of the baseline's stream and end it.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    ZDDeviceLogConnectManager::instance()->disconnectDevice(id);
    return ms;
}

// The stream switch, framed as the live view frames it.
QByteArray logSwitch(bool on)
{
    ZDDataStreamMaker maker(Protocol_7E01);
    maker.addCmd(QStringLiteral("LOGACT"), on ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    return maker.toByteArray(false);
}

// (2) the baseline: the kit's receive on a plain thread, the same reader, a bare model and table.
double bareView(PortThread &log, const QString &id, const QList<QByteArray> &pieces, double &stall)
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    const bool linked = kit->connectToDevice(id, ConnectType_Network, true, DevicePort_Log);
    QByteArray reply;
    const int sent = kit->sendBinaryMessage(id, logSwitch(true), reply, 5000, DevicePort_Log);
    if (!linked || sent != 0)
        std::fprintf(stderr, "bare: log link %d, switch-on result %d\n", int(linked), sent);
    QStandardItemModel model(0, 3);
    QTableView table;
    table.setModel(&model);
    table.show();
    DeviceLogFrame reader;
    int rows = 0;
    const QMetaObject::Connection c = QObject::connect(kit, &ZDDeviceKit::logDataReceived, [&](const QString &from, const QByteArray &data) {
        if (from != id)
            return;
        for (const QByteArray &payload : reader.feed(data)) {
            const QString text = QString::fromUtf8(payload);
            model.appendRow({new QStandardItem(QStringLiteral("t")), new QStandardItem(QStringLiteral("2")), new QStandardItem(text)});
            if (model.rowCount() > 1000)
                model.removeRow(0);
            ++rows;
        }
    });
    std::thread receiver([kit, id] { kit->logRecv(id); });
    StallProbe probe;
    const auto start = Clock::now();
    for (const QByteArray &p : pieces)
        log.port->queueStream(p);
    // Bounded like the view's wait, and said when it ends short.
    if (!waitSleeping([&] { return rows >= kFrames; }, 120000, 2))
        std::fprintf(stderr, "bare: %d of %d frames\n", rows, kFrames);
    const double ms = msSince(start);
    stall = probe.worst;
    kit->stopLogRecv(id);
    receiver.join();
    kit->sendBinaryMessage(id, logSwitch(false), reply, 5000, DevicePort_Log);
    kit->disconnectFromDeviceEx(id, DevicePort_Log);
    QObject::disconnect(c);
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // Each figure is printed as soon as it is measured, also into a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    ZDConfig::instance()->setDataRootForTest(QString::fromLocal8Bit(qgetenv("ZD_DATA_PATH")));
    initWidgetResources();
    ZDSettings::instance()->init();
    ZDDeviceConfigs::initInstance();
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");

    // "live" as the argument measures only the live stream.
    const bool liveOnly = argc > 1 && QByteArray(argv[1]) == "live";
    if (!liveOnly) {
        // (1) downloads
        std::vector<std::unique_ptr<PortThread>> ports;
        QStringList ids;
        for (int i = 0; i < kDevices; ++i) {
            ports.push_back(std::make_unique<PortThread>());
            if (!ports.back()->listen())
                return 1;
            ports.back()->port->setStoredLog(storedLog(i), 0);
            const QString id = QStringLiteral("bench%1").arg(i);
            ZDDeviceInfoMap info = zdtest::loopbackInfo(1, ports.back()->port->port(), id);
            info.insert(QStringLiteral("Product Name"), QStringLiteral("ZDS-H100"));
            registerInKit(id, info);
            ZDDeviceLogConnectManager::instance()->updateDevice(id, info);
            ids << id;
        }
        std::vector<double> dialogMs, threadMs;
        double dialogStall = 0, threadStall = 0;
        for (int run = 0; run < kRuns; ++run) {
            QTemporaryDir a, b;
            double s = 0;
            dialogMs.push_back(dialogDownload(a.path(), s));
            dialogStall = std::max(dialogStall, s);
            threadMs.push_back(threadDownload(ids, b.path(), s));
            threadStall = std::max(threadStall, s);
        }
        const double d = median(dialogMs), t = median(threadMs);
        std::printf("download 3 x 64 MiB: dialog %.0f ms, plain threads %.0f ms, ratio %.2f (goal <= 1.30); "
                    "longest GUI stall: dialog %.0f ms, threads %.0f ms\n", d, t, d / t, dialogStall, threadStall);
    }

    // (2) the live stream
    PortThread log;
    if (!log.listen())
        return 1;
    log.port->setStreamGap(0);
    const QString id = QStringLiteral("benchlive");
    ZDDeviceInfoMap info = zdtest::loopbackInfo(1, log.port->port(), id);
    registerInKit(id, info);
    ZDDeviceLogConnectManager::instance()->updateDevice(id, info);
    QList<QByteArray> pieces;
    QByteArray chunk;
    for (int i = 0; i < kFrames; ++i) {
        chunk += zdsim::SimLogPort::logFrame("Log Lvl=" + QByteArray::number(i % 8) + ";Log Data=line " + QByteArray::number(i) + "\n;");
        if (chunk.size() >= 4096) {
            pieces << chunk;
            chunk.clear();
        }
    }
    if (!chunk.isEmpty())
        pieces << chunk;
    std::vector<double> viewMs, bareMs;
    double viewStall = 0, bareStall = 0;
    for (int run = 0; run < kRuns; ++run) {
        double s = 0;
        viewMs.push_back(liveView(log, id, pieces, s));
        viewStall = std::max(viewStall, s);
        bareMs.push_back(bareView(log, id, pieces, s));
        bareStall = std::max(bareStall, s);
    }
    const double vf = kFrames / (median(viewMs) / 1000.0), bf = kFrames / (median(bareMs) / 1000.0);
    std::printf("live 50 000 frames: view %.0f frames/s, bare table %.0f frames/s, ratio %.2f (goal >= 0.25); "
                "longest GUI stall: view %.0f ms, bare %.0f ms\n", vf, bf, vf / bf, viewStall, bareStall);
    return 0;
}
