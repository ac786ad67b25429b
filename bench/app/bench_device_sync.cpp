// The command model's full settings synchronisation (syncSettings(true)) against its raw exchanges:
// the same request frames sent one after another through ZDDeviceKit::sendBinaryMessage to the
// same simulated device, the three list replies parsed with ZDDataStreamParser. Tables of 200 and
// 2000 commands, 10 SyncCmds, 5 SyncExtendData and 3 ResizeCmds ids; the device runs in a process
// of its own (bench_simdevice_server). Also a bare-socket round trip. Median of 5 runs each.
// Loopback only; run through scripts/netns-run.sh.

#include "base/ZDConfig.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"

#include "BenchTiming.h"
#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using namespace benchtiming;

// Result of one table size: the number of request frames in one synchronisation, and the median
// times of the model's sync and of the raw replay. All stay zero if the device server does not
// start.
struct Run
{
    int exchanges = 0;
    double syncMs = 0, rawMs = 0;
};

// Starts a device server with the given table size, then registers and connects it. It builds the
// frame list of one synchronisation and times the model's sync and the raw replay in alternation.
Run measure(int settings)
{
    Run run;
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_simdevice_server"),
                 {QStringLiteral("--settings"), QString::number(settings)});
    if (!server.waitForStarted(5000) || !server.waitForReadyRead(5000))
        return run;
    // The server's first output line is taken as its TCP port; a line that does not parse gives
    // port 0.
    const quint16 port = quint16(server.readLine().trimmed().toUInt());

    // 10 SyncCmds, 5 SyncExtendData and 3 ResizeCmds ids among the generated codes.
    ZDDeviceConfigs *configs = ZDDeviceConfigs::instance();
    // The config lists belong to a singleton and measure runs once per table size, so they are
    // emptied first; otherwise the second run would hold each id twice.
    configs->syncCmds.clear();
    configs->syncExtendData.clear();
    configs->resizeCmds.clear();
    configs->syncCmds << QStringLiteral("IMGGWH^");
    for (int i = 1; i < 10; ++i)
        configs->syncCmds << generatedCode(i) + QLatin1Char('^');
    for (int i = 10; i < 15; ++i)
        configs->syncExtendData << generatedCode(i) + QLatin1Char('*');
    for (int i = 15; i < 18; ++i)
        configs->resizeCmds << generatedCode(i) + QLatin1Char('*');

    // The id differs per size (BENCH200, BENCH2000), so the second run gets its own kit entry
    // instead of reusing the first device's.
    const QString id = QStringLiteral("BENCH%1").arg(settings);
    ZDDeviceInfoMap info{{QStringLiteral("Ip Address"), QStringLiteral("127.0.0.1")},
                         {QStringLiteral("Serial Number"), id},
                         {QStringLiteral("Tcp Port Number"), QString::number(port)}};
    // Calls the kit's private broadcast handler directly and at once, so the kit knows the device
    // with this address and port without any scan.
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection, Q_ARG(QString, id),
                              Q_ARG(ZDDeviceInfoMap, info));
    {
        // Scoped so the connector and its model are gone before the server is told to stop.
        ZDDeviceConnector connector;
        connector.setDeviceInfo(id, info);
        connector.connectDevice(false);
        waitFor([&] { return connector.isConnected(); }, 5000);
        QPointer<ZDDeviceCommand> model = connector.deviceCommand();

        // The request frames of one synchronisation, in its order.
        QList<QByteArray> frames;
        // One frame per request text; the list below follows the model's request order, so the
        // replay sends what the sync sends.
        auto add = [&frames](const QString &text) { frames << ZDMakeDataStreamCmd(text.toUtf8(), Protocol_7E01); };
        for (const char *t : {"@^", "@&", "@*", "@DFMQFA", "@IMGFMT"})
            add(QLatin1String(t));
        for (const QString &x : configs->syncCmds)
            add(QLatin1Char('@') + x);
        ZDDataStreamMaker lengths(Protocol_7E01);
        for (const QString &x : configs->getLenCmds())
            lengths.addCmd(x, QByteArray());
        // All length queries go into this one frame, however many ids getLenCmds returns. Counted:
        // 5 + 10 + 1 + 2 + 5 + 1 + 3 gives 27 frames for both table sizes.
        frames << lengths.toByteArray(false);
        for (const char *t : {"@DFMQCU", "@IMGFMT"})
            add(QLatin1String(t));
        for (const QString &x : configs->syncExtendData)
            add(QLatin1Char('@') + x);
        add(QStringLiteral("@ATLSLP*"));
        for (const QString &x : configs->resizeCmds)
            add(QLatin1Char('@') + x);
        run.exchanges = frames.size();

        std::vector<double> sync, raw;
        auto timeSync = [&] {
            const auto start = Clock::now();
            if (!model->syncSettings(true))
                std::fprintf(stderr, "syncSettings failed\n");
            sync.push_back(msSince(start));
        };
        auto timeRaw = [&] {
            const auto start = Clock::now();
            for (int i = 0; i < frames.size(); ++i) {
                QByteArray reply;
                ZDDeviceKit::Instance()->sendBinaryMessage(id, frames.at(i), reply, 60000);
                // Only the first three requests, "@^", "@&" and "@*", have their replies parsed,
                // so the raw path carries that parsing cost too.
                if (i < 3)
                    ZDDataStreamParser(reply, DataType_Reply).getTagList();
            }
            raw.push_back(msSince(start));
        };
        timeSync(); // warm-up of both paths, not counted
        timeRaw();
        sync.clear();
        raw.clear();
        // Alternating which goes first, so neither profits from the other's warm caches.
        for (int round = 0; round < 5; ++round) {
            // Odd rounds start with the raw replay, so three of the five rounds start with sync
            // and two with raw. Each vector ends with five samples, and the median is the third of
            // them sorted.
            if (round % 2) {
                timeRaw();
                timeSync();
            } else {
                timeSync();
                timeRaw();
            }
        }
        run.syncMs = median(sync);
        run.rawMs = median(raw);
        connector.disconnectDeviceEx();
    }
    server.closeWriteChannel();
    server.waitForFinished(5000);
    return run;
}

double bareRoundTrip()
{
    QProcess server;
    // Started without --settings, so the server runs with its own default table; only the socket
    // round trip matters here.
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_simdevice_server"), QStringList());
    if (!server.waitForStarted(5000) || !server.waitForReadyRead(5000))
        return 0;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(server.readLine().trimmed().toUInt()));
    std::vector<double> samples;
    if (socket.waitForConnected(2000)) {
        const QByteArray frame = ZDMakeDataStreamCmd("@SCNMOD*", Protocol_7E01);
        for (int i = 0; i < 200; ++i) {
            const auto start = Clock::now();
            socket.write(frame);
            QByteArray buffer;
            // Reads until the reply's ";\x03" ending is in the buffer, or until a 2 s wait brings
            // no data. A lost reply therefore still adds a sample of about 2 s.
            while (!buffer.contains(";\x03") && socket.waitForReadyRead(2000))
                buffer += socket.readAll();
            samples.push_back(msSince(start));
        }
    }
    server.closeWriteChannel();
    server.waitForFinished(5000);
    return median(samples);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    isolateEnvironment(home.path());
    QApplication app(argc, argv);
    quietLogging();
    // Registers the info map under the type name that the Q_ARG calls in measure use.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();

    std::printf("bare socket round trip: %.3f ms (median of 200)\n", bareRoundTrip());
    for (int settings : {200, 2000}) {
        const Run r = measure(settings);
        // A server that failed to start leaves rawMs at zero, and the ratio is then printed as
        // 0.00 instead of dividing by zero.
        std::printf("%4d commands: %d exchanges; syncSettings(true) %.2f ms, raw exchanges %.2f ms, "
                    "ratio %.2f (goal <= 1.30)\n",
                    settings, r.exchanges, r.syncMs, r.rawMs, r.rawMs > 0 ? r.syncMs / r.rawMs : 0.0);
    }
    return 0;
}
