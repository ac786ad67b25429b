// Discovery benchmark, run only inside scripts/netns-run.sh.
//
// 1. Scan: time from starting a scan until the discovery engine has announced each of 200
//    simulated devices, against a bare QUdpSocket receiver that sends the same search from the
//    same two addresses and stops at 200 distinct replies. Median of several rounds each.
// 2. Idle: process CPU time over 10 s of a child process holding only an engine with a running
//    scan that no device answers, against a child process that only runs an event loop.
// 3. The same two through the kit facade: from ZDDeviceKit::startDeviceScan until deviceUpdated
//    has named each device at least once (against the same bare receiver), and a child process
//    holding only the kit with a running scan that no device answers.

#include "ZDDeviceKit.h"
#include "discovery/ZDBroadcastDeviceEnum.h"

#include "SimDiscoveryResponder.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkInterface>
#include <QProcess>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUdpSocket>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zdkit;

using zdsim::SimDiscoveryResponder;

namespace {

constexpr int kDevices = 200;
constexpr int kRounds = 7;
constexpr int kRoundLimitMs = 10000;
constexpr quint16 kBarePort = 36700;   // outside the engine's answer port range
constexpr int kIdleSeconds = 10;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Milliseconds until the engine has announced every device; negative when the limit passed.
double engineRound()
{
    ZDBroadcastDeviceEnum engine;
    QSet<QString> ids;
    QEventLoop loop;
    QObject::connect(&engine, &ZDBroadcastDeviceEnum::deviceUpdated, &loop, [&](const QString &id) {
        ids.insert(id);
        if (ids.size() >= kDevices)
            loop.quit();
    });
    QTimer::singleShot(kRoundLimitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!engine.startScan(60000))
        return -1;
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    engine.stopScan();
    return ids.size() >= kDevices ? ms : -1;
}

// Milliseconds from the kit's scan start until deviceUpdated has named every device.
double kitRound()
{
    ZDDeviceKit *kit = ZDDeviceKit::Instance();
    QSet<QString> ids;
    QEventLoop loop;
    const QMetaObject::Connection seen =
        QObject::connect(kit, &ZDDeviceKit::deviceUpdated, &loop, [&](const QString &id) {
            ids.insert(id);
            if (ids.size() >= kDevices)
                loop.quit();
        });
    QTimer::singleShot(kRoundLimitMs, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    if (!kit->startDeviceScan(ScanType_All, 60000))
        return -1;
    loop.exec();
    const double ms = clock.nsecsElapsed() / 1e6;
    kit->stopDeviceScan(ScanType_All);
    QObject::disconnect(seen);
    return ids.size() >= kDevices ? ms : -1;
}

// The same search, sent and read with nothing but sockets.
double bareRound()
{
    QUdpSocket receiver;
    if (!receiver.bind(QHostAddress::AnyIPv4, kBarePort, QUdpSocket::DontShareAddress))
        return -1;
    std::vector<std::unique_ptr<QUdpSocket>> senders;
    for (const char *host : {zdtest::testHostA(), zdtest::testHostB()}) {
        senders.push_back(std::make_unique<QUdpSocket>());
        if (!senders.back()->bind(QHostAddress(QString::fromLatin1(host)), 0))
            return -1;
    }
    const QByteArray search = SimDiscoveryResponder::frame(0x30, "Answer Port=" + QByteArray::number(kBarePort) + ';');
    QSet<QByteArray> macs;
    QByteArray buffer(4096, Qt::Uninitialized);
    QElapsedTimer clock;
    clock.start();
    for (auto &s : senders)
        s->writeDatagram(search, QHostAddress::Broadcast, 36510);
    while (macs.size() < kDevices && clock.elapsed() < kRoundLimitMs) {
        if (!receiver.hasPendingDatagrams() && !receiver.waitForReadyRead(100))
            continue;
        while (receiver.hasPendingDatagrams()) {
            const qint64 n = receiver.readDatagram(buffer.data(), buffer.size());
            if (n < 12)
                continue;
            const QByteArray payload = QByteArray::fromRawData(buffer.constData() + 12, int(n - 12));
            const int at = payload.indexOf("MAC Address=");
            if (at >= 0)
                macs.insert(payload.mid(at + 12, payload.indexOf(';', at) - at - 12));
        }
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    return macs.size() >= kDevices ? ms : -1;
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

long contextSwitches()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_nvcsw + u.ru_nivcsw;
}

// Child process: an idle engine, the kit, or nothing for kIdleSeconds; prints
// "<cpu seconds> <switches>".
int runIdle(bool withEngine, bool withKit = false)
{
    std::unique_ptr<ZDBroadcastDeviceEnum> engine;
    if (withKit && !ZDDeviceKit::Instance()->startDeviceScan(ScanType_All, 3000))
        return 1;
    if (withEngine) {
        engine = std::make_unique<ZDBroadcastDeviceEnum>();
        if (!engine->startScan(3000))
            return 1;
    }
    QEventLoop settle;   // let the start settle before measuring
    QTimer::singleShot(500, &settle, &QEventLoop::quit);
    settle.exec();
    const double cpu0 = cpuSeconds();
    const long cs0 = contextSwitches();
    QEventLoop loop;
    QTimer::singleShot(kIdleSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    std::printf("%.6f %ld\n", cpuSeconds() - cpu0, contextSwitches() - cs0);
    return 0;
}

bool runChild(QProcess &p, const QString &mode)
{
    p.start(QCoreApplication::applicationFilePath(), {mode});
    return p.waitForStarted(5000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString why;
    if (!zdtest::insideTestNetwork(&why)) {
        std::printf("bench_discovery: not inside the test network (%s); run it through scripts/netns-run.sh\n",
                    qPrintable(why));
        return 0;
    }
    // A kit scan also lists and probes COM ports and USB devices: only empty folders of our own
    // (benchmarks run outside the per-test environment script).
    if (!zdtest::usePrivatePortFolders()) {
        std::printf("bench_discovery: no private port folders\n");
        return 1;
    }
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--idle-engine")))
        return runIdle(true);
    if (args.contains(QStringLiteral("--idle-bare")))
        return runIdle(false);
    if (args.contains(QStringLiteral("--idle-kit")))
        return runIdle(false, true);

    // The devices answer from their own thread, as devices on a subnet do.
    QThread deviceThread;
    auto *responder = new SimDiscoveryResponder;
    responder->addPlainDevices(kDevices);
    responder->moveToThread(&deviceThread);
    QObject::connect(&deviceThread, &QThread::finished, responder, &QObject::deleteLater);
    deviceThread.start();
    bool started = false;
    QMetaObject::invokeMethod(responder, [&] { started = responder->start(); }, Qt::BlockingQueuedConnection);
    if (!started) {
        std::printf("bench_discovery: the simulated devices could not listen\n");
        return 1;
    }

    std::vector<double> engineMs, bareMs, kitMs, kitBareMs;
    for (int round = 0; round < kRounds; ++round) {
        const double k = kitRound();
        QThread::msleep(100);   // let the last replies of the kit's search drain
        const double kb = bareRound();
        if (k >= 0 && kb >= 0) {
            kitMs.push_back(k);
            kitBareMs.push_back(kb);
        } else {
            std::printf("round %d: incomplete (kit %.1f ms, bare %.1f ms)\n", round, k, kb);
        }
        QThread::msleep(100);
        const double e = engineRound();
        const double b = bareRound();
        if (e < 0 || b < 0) {
            std::printf("round %d: incomplete (engine %.1f ms, bare %.1f ms)\n", round, e, b);
            continue;
        }
        engineMs.push_back(e);
        bareMs.push_back(b);
        QThread::msleep(100);   // let the last replies of the round drain
    }
    deviceThread.quit();
    deviceThread.wait();

    const double e = median(engineMs), b = median(bareMs);
    std::printf("scan of %d devices, median of %zu rounds: engine %.2f ms, bare receiver %.2f ms, ratio %.2f (goal <= 5)\n",
                kDevices, engineMs.size(), e, b, b > 0 ? e / b : 0.0);

    const double k = median(kitMs), kb = median(kitBareMs);
    std::printf("scan of %d devices through the kit, median of %zu rounds: kit %.2f ms, bare receiver %.2f ms, "
                "ratio %.2f (goal <= 5)\n",
                kDevices, kitMs.size(), k, kb, kb > 0 ? k / kb : 0.0);

    QProcess idleEngine, idleBare, idleKit;
    if (!runChild(idleEngine, QStringLiteral("--idle-engine")) || !runChild(idleBare, QStringLiteral("--idle-bare"))
        || !runChild(idleKit, QStringLiteral("--idle-kit")))
        return 1;
    idleEngine.waitForFinished((kIdleSeconds + 10) * 1000);
    idleBare.waitForFinished((kIdleSeconds + 10) * 1000);
    idleKit.waitForFinished((kIdleSeconds + 10) * 1000);
    const QList<QByteArray> ev = idleEngine.readAllStandardOutput().trimmed().split(' ');
    const QList<QByteArray> bv = idleBare.readAllStandardOutput().trimmed().split(' ');
    if (ev.size() != 2 || bv.size() != 2) {
        std::printf("idle: a child failed\n");
        return 1;
    }
    const double engineCpu = ev[0].toDouble(), bareCpu = bv[0].toDouble();
    std::printf("idle over %d s: engine process %.4f s CPU (%.3f%% of one core, %lld context switches), "
                "bare event loop %.4f s CPU (%lld switches), ratio %.2f (goal < 1%% of one core)\n",
                kIdleSeconds, engineCpu, 100.0 * engineCpu / kIdleSeconds, ev[1].toLongLong(), bareCpu,
                bv[1].toLongLong(), bareCpu > 0 ? engineCpu / bareCpu : 0.0);
    const QList<QByteArray> kv = idleKit.readAllStandardOutput().trimmed().split(' ');
    if (kv.size() != 2) {
        std::printf("idle: the kit child failed\n");
        return 1;
    }
    const double kitCpu = kv[0].toDouble();
    std::printf("idle over %d s: kit process %.4f s CPU (%.3f%% of one core, %lld context switches), "
                "ratio to the bare event loop %.2f (goal < 1%% of one core)\n",
                kIdleSeconds, kitCpu, 100.0 * kitCpu / kIdleSeconds, kv[1].toLongLong(),
                bareCpu > 0 ? kitCpu / bareCpu : 0.0);
    return 0;
}
