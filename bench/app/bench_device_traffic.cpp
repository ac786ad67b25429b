// The command model's traffic against raw round trips to the same simulated scanner (in its own
// thread of this process, so its log of frames and body sizes can be read), median of 5 runs:
//  (1) saveChangedCmds of 10, 100 and 1000 changes at BUFQRY 128, 512 and 4096 on a table of 2000
//      commands: frames sent against ceil(body bytes / BUFQRY), and the time against (frames + the
//      re-synchronisation's exchanges, both counted in the device's log) x one raw round trip of
//      a frame of the save's size through ZDDeviceKit::sendBinaryMessage; also the save less
//      the time its changes take to pack into frames (buildCmdPackets alone);
//  (2) one setCmdValue on an idle worker until cmdValueChanged, p50 and p99, against one raw
//      round trip of the same frame;
//  (3) a 256 KiB script at BUFQRY 4096 (64 chunks and the read-back: 65 frames) set with
//      setCmdValue until its read-back reports, against the same 65 frames sent raw (each run
//      the mean of three settings each way).
// Loopback only; run through scripts/netns-run.sh.

#include "base/ZDConfig.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"

#include "BenchTiming.h"
#include "SimDeviceThread.h"

#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QTemporaryDir>

#include <cmath>
#include <cstdio>
#include <memory>

namespace {
using namespace benchtiming;
constexpr int kTableSize = 2000;

// A scanner with a generated table, logged in at one buffer size.
struct Bench
{
    zdsim::SimDeviceThread sim;
    std::unique_ptr<ZDDeviceConnector> connector;
    QPointer<ZDDeviceCommand> model;
    QString id;

    bool start(int bufqry)
    {
        if (!sim.start())
            return false;
        sim.device()->changeModel([&](zdsim::SimDeviceModel &m) {
            m.settings.clear();
            m.settings.insert(QStringLiteral("IMGGWH"), {"640W480H", "640W480H", "640W480H"});
            m.settings.insert(QStringLiteral("BUFQRY"), {"", "", QByteArray::number(bufqry)});
            m.settings.insert(QStringLiteral("LUAQRY"), {""});
            for (int i = 1; i < kTableSize; ++i)
                m.settings.insert(generatedCode(i), {QByteArray::number(i % 7), "0", "0-255"});
        });
        id = QStringLiteral("TRAFFIC%1").arg(bufqry);
        ZDDeviceInfoMap info{{QStringLiteral("Ip Address"), QStringLiteral("127.0.0.1")},
                             {QStringLiteral("Serial Number"), id},
                             {QStringLiteral("Tcp Port Number"), QString::number(sim.port())}};
        QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
        QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection, Q_ARG(QString, id),
                                  Q_ARG(ZDDeviceInfoMap, info));
        connector = std::make_unique<ZDDeviceConnector>();
        connector->setDeviceInfo(id, info);
        connector->connectDevice(false);
        if (!waitFor([&] { return connector->isConnected(); }, 5000))
            return false;
        if (connector->login(QStringLiteral("u"), QStringLiteral("p"), false) != 0)
            return false;
        model = connector->deviceCommand();
        return model && model->workerThread() && model->maxScriptChunk() == bufqry;
    }
    // Counts the model's cmdValueChanged reports into `count`.
    void countReports(int &count)
    {
        QObject::connect(model.data(), &ZDDeviceCommand::cmdValueChanged, [&count] { ++count; });
    }
    ~Bench()
    {
        if (connector)
            connector->disconnectDeviceEx();
        connector.reset();
        sim.stop();
    }

    // Median round trip of one frame sent raw; with parse, its reply is read as a tag list (as
    // any use of a list reply must).
    double rawRoundTrip(const QByteArray &frame, int samples, std::vector<double> *all = nullptr, bool parse = false)
    {
        std::vector<double> t;
        for (int i = 0; i < samples; ++i) {
            QByteArray reply;
            const auto start = Clock::now();
            ZDDeviceKit::Instance()->sendBinaryMessage(id, frame, reply, 60000);
            if (parse)
                ZDDataStreamParser(reply, DataType_Reply).getTagList();
            t.push_back(msSince(start));
        }
        if (all)
            *all = t;
        return median(t);
    }
};

bool isSaveFrame(const QByteArray &payload)
{
    return payload.startsWith("@A") && !payload.endsWith('*') && !payload.endsWith('^') && !payload.endsWith('&');
}

void benchSave()
{
    std::printf("(1) saveChangedCmds on %d commands, median of 5\n", kTableSize);
    for (int bufqry : {128, 512, 4096}) {
        Bench b;
        if (!b.start(bufqry)) {
            std::printf("  BUFQRY %d: the scanner did not start\n", bufqry);
            continue;
        }
        for (int changes : {10, 100, 1000}) {
            std::vector<double> saveMs, rawMs, uniformMs, packMs;
            int frames = 0, bodyBytes = 0, resync = 0;
            for (int run = 0; run < 6; ++run) {
                QVector<ChangedCmdInfo> cmds;
                for (int i = 1; i <= changes; ++i)
                    cmds.append({generatedCode(i), QString(), QByteArray::number(10 + (i + run) % 200), QVariant(), 0});
                QStringList failed;
                b.model->applyCmds(cmds, failed);
                b.sim.device()->clearReceivedFrames();
                QString message;
                const auto start = Clock::now();
                const bool ok = b.model->saveChangedCmds(message, true);
                const double elapsed = msSince(start);
                frames = bodyBytes = resync = 0;
                QList<QByteArray> saveFrames, resyncFrames;
                for (const zdsim::CommandFrame &f : b.sim.device()->receivedFrames()) {
                    const QByteArray frame = ZDMakeDataStreamCmd(f.payload, Protocol_7E01, true);
                    if (isSaveFrame(f.payload)) {
                        bodyBytes += f.bodySize;
                        saveFrames << frame;
                    } else {
                        resyncFrames << frame;
                    }
                }
                frames = saveFrames.size();
                resync = resyncFrames.size();
                if (!ok)
                    std::fprintf(stderr, "save failed: %s\n", qPrintable(message));
                if (run == 0 || saveFrames.isEmpty())
                    continue; // warm-up
                // The raw figure: one round trip of a save frame per save frame, and every
                // re-synchronisation exchange with its own request, its reply parsed.
                const double rtt = b.rawRoundTrip(saveFrames.first(), 20);
                double resyncRaw = 0;
                for (const QByteArray &f : resyncFrames)
                    resyncRaw += b.rawRoundTrip(f, 1, nullptr, true);
                // Packing the changes into frames, the model's own work before any send.
                QList<QByteArray> packets;
                QMap<QString, QVariant> moved;
                const auto packStart = Clock::now();
                b.model->buildCmdPackets(cmds, true, packets, moved);
                packMs.push_back(elapsed - msSince(packStart));
                saveMs.push_back(elapsed);
                rawMs.push_back(frames * rtt + resyncRaw);
                uniformMs.push_back((frames + resync) * rtt);
            }
            const int ideal = int(std::ceil(double(bodyBytes) / bufqry));
            std::printf("  BUFQRY %4d, %4d changes: %3d frames (ceil(%5d body bytes / BUFQRY) = %3d), %d re-sync "
                        "exchanges; save %6.2f ms vs raw %6.2f ms, ratio %.2f (goal <= 1.30); against (frames + "
                        "exchanges) x one save frame's %6.2f ms: %.2f\n",
                        bufqry, changes, frames, bodyBytes, ideal, resync, median(saveMs), median(rawMs),
                        median(saveMs) / std::max(1e-9, median(rawMs)), median(uniformMs),
                        median(saveMs) / std::max(1e-9, median(uniformMs)));
            std::printf("      less the packing of the changes: save %6.2f ms vs raw %6.2f ms, ratio %.2f\n", median(packMs),
                        median(rawMs), median(packMs) / std::max(1e-9, median(rawMs)));
        }
    }
}

// The re-synchronisation alone against its exchanges replayed raw (a breakdown of figure 1).
void benchResync()
{
    Bench b;
    if (!b.start(512))
        return;
    std::vector<double> syncMs, rawMs, saveMs;
    for (int run = 0; run < 6; ++run) {
        b.sim.device()->clearReceivedFrames();
        auto start = Clock::now();
        b.model->syncSettingsEx(true, true);
        const double s = msSince(start);
        double raw = 0;
        for (const zdsim::CommandFrame &f : b.sim.device()->receivedFrames())
            raw += b.rawRoundTrip(ZDMakeDataStreamCmd(f.payload, Protocol_7E01, true), 1, nullptr, true);
        QVector<ChangedCmdInfo> cmds;
        for (int i = 1; i <= 1000; ++i)
            cmds.append({generatedCode(i), QString(), QByteArray::number(10 + (i + run) % 200), QVariant(), 0});
        QList<QByteArray> packets;
        QMap<QString, QVariant> moved;
        start = Clock::now();
        b.model->buildCmdPackets(cmds, true, packets, moved);
        const double pack = msSince(start);
        if (run > 0) {
            syncMs.push_back(s);
            rawMs.push_back(raw);
            saveMs.push_back(pack);
        }
    }
    std::printf("    re-sync %.2f ms vs its exchanges raw %.2f ms; packing 1000 changes %.2f ms\n", median(syncMs),
                median(rawMs), median(saveMs));
}

void benchSingleChange()
{
    Bench b;
    if (!b.start(512)) {
        std::printf("(2) the scanner did not start\n");
        return;
    }
    int changed = 0;
    b.countReports(changed);
    std::vector<double> change;
    const QString code = generatedCode(1);
    for (int i = 0; i < 220; ++i) {
        const int before = changed;
        _struResultUserDatas ud;
        const auto start = Clock::now();
        b.model->setCmdValue({code, QString(), QByteArray::number(20 + i % 2), QVariant(), 0}, ud, nullptr);
        waitFor([&] { return changed > before; }, 5000);
        if (i >= 20)
            change.push_back(msSince(start));
    }
    std::vector<double> raw;
    b.rawRoundTrip(ZDMakeDataStreamCmd("#" + code.toLatin1() + "21", Protocol_7E01, true), 200, &raw);
    std::printf("(2) one setCmdValue until cmdValueChanged: p50 %.3f ms, p99 %.3f ms; raw round trip p50 %.3f ms, "
                "p99 %.3f ms; p50 ratio %.2f (goal <= 2.00)\n",
                percentile(change, 0.5), percentile(change, 0.99), percentile(raw, 0.5), percentile(raw, 0.99),
                percentile(change, 0.5) / std::max(1e-9, percentile(raw, 0.5)));
}

void benchScript()
{
    Bench b;
    if (!b.start(4096)) {
        std::printf("(3) the scanner did not start\n");
        return;
    }
    int changed = 0;
    b.countReports(changed);
    QByteArray script;
    script.reserve(256 * 1024);
    for (int i = 0; script.size() < 256 * 1024; ++i)
        script += "print('line " + QByteArray::number(i) + "')\n";
    script.truncate(256 * 1024);
    const ChangedCmdInfo info{QStringLiteral("LUAQRY"), QString(), script, QVariant(), 0};
    QList<QPair<QString, QByteArray>> pairs;
    b.model->buildLuaCmds(info, pairs, true);
    QList<QByteArray> frames;
    for (const auto &p : pairs)
        frames << ZDMakeDataStreamCmd("#" + p.first.toLatin1() + p.second, Protocol_7E01, true);

    // Each run sets the script three times each way: one setting is 65 round trips whose thread
    // wake-ups scatter by half from one to the next on this kind of machine.
    constexpr int kRepeats = 3;
    std::vector<double> modelMs, rawMs;
    for (int run = 0; run < 6; ++run) {
        double m = 0, r = 0;
        for (int k = 0; k < kRepeats; ++k) {
            const int before = changed;
            _struResultUserDatas ud;
            auto start = Clock::now();
            b.model->setCmdValue(info, ud, nullptr); // the script's chunks, then its read-back
            waitFor([&] { return changed > before; }, 30000);
            m += msSince(start);
            start = Clock::now();
            for (const QByteArray &f : frames) {
                QByteArray reply;
                ZDDeviceKit::Instance()->sendBinaryMessage(b.id, f, reply, 60000);
            }
            r += msSince(start);
        }
        if (run > 0) {
            modelMs.push_back(m / kRepeats);
            rawMs.push_back(r / kRepeats);
        }
    }
    std::printf("(3) 256 KiB script at BUFQRY 4096, %d frames: setCmdValue until its read-back %.2f ms, raw "
                "%.2f ms, ratio %.2f (goal <= 1.50)\n",
                int(frames.size()), median(modelMs), median(rawMs), median(modelMs) / std::max(1e-9, median(rawMs)));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    isolateEnvironment(home.path());
    QApplication app(argc, argv);
    quietLogging();
    initDeviceModel();
    const QStringList args = app.arguments();
    const bool all = args.size() < 2;
    if (all || args.contains(QStringLiteral("save")))
        benchSave();
    if (all || args.contains(QStringLiteral("save")))
        benchResync();
    if (all || args.contains(QStringLiteral("change")))
        benchSingleChange();
    if (all || args.contains(QStringLiteral("script")))
        benchScript();
    return 0;
}
