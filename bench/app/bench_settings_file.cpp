// Settings files against their raw work, on a generated table of 2 000 commands of a simulated
// device in its own process (bench_simdevice_server, BUFQRY absent: 512-byte frames):
// (1) importSettings of files changing 100 and 1 000 commands against the frames each import
//     sends, sent one after another through ZDDeviceKit::sendBinaryMessage;
// (3) exportSettings of the 2 000 commands against writing the same lines with QXmlStreamWriter.
// Median of 5 runs each. Loopback only; run through scripts/netns-run.sh.

#include "BenchTiming.h"

#include "base/ZDConfig.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"

#include "ZDDeviceKit.h"

#include <QApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <cstdio>

namespace {
using namespace benchtiming;

// The table size is passed to the server as its --settings argument.
constexpr int kTable = 2000;

// This opens the document and the Morvane root element with its DeviceType attribute. The root is
// left open and is closed by the caller's writeEndDocument.
void startSettingsXml(QXmlStreamWriter &xml)
{
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Morvane"));
    xml.writeAttribute(QStringLiteral("DeviceType"), QStringLiteral("UNKNOW"));
}

// A file that sets the first `count` generated commands to value(i).
QString writeImportFile(const QString &path, int count, int shift)
{
    // Command i gets the value (i%7 + shift) % 256; for example, i = 10 with shift 1 gives 4.
    // Shifts 1 and 2 give a different value for every i, because i%7+2 is at most 8.
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&file);
    startSettingsXml(xml);
    for (int i = 1; i <= count; ++i) {
        xml.writeEmptyElement(QStringLiteral("Command"));
        xml.writeAttribute(QStringLiteral("CommandName"), generatedCode(i));
        xml.writeAttribute(QStringLiteral("Value"), QString::number((i % 7 + shift) % 256));
    }
    xml.writeEndDocument();
    return path;
}

struct ImportRun
{
    int frames = 0;
    double importMs = 0, rawMs = 0;
};

ImportRun measureImport(const QString &id, ZDDeviceCommand *model, const QTemporaryDir &dir, int count)
{
    ImportRun run;
    // Two files with other values, taken in turn, so that every import changes every command.
    const QString a = writeImportFile(dir.filePath(QStringLiteral("a%1.xml").arg(count)), count, 1);
    const QString b = writeImportFile(dir.filePath(QStringLiteral("b%1.xml").arg(count)), count, 2);
    // The change list copies file a's values (shift 1). The frames built from it are counted and
    // then replayed on the raw side.
    QVector<ChangedCmdInfo> changes;
    for (int i = 1; i <= count; ++i)
        changes.append({generatedCode(i), QString(), QVariant(QString::number((i % 7 + 1) % 256)), QVariant(), 0});
    QList<QByteArray> frames;
    QMap<QString, QVariant> moved;
    model->buildCmdPackets(changes, false, frames, moved);
    run.frames = frames.size();

    std::vector<double> imports, raws;
    // `turn` picks the file: even turns import a and odd turns import b. After the warm-up, the
    // first counted import is b, so every import differs from the state left before it.
    int turn = 0;
    auto timeImport = [&] {
        QStringList failed;
        const auto start = Clock::now();
        // A failure is reported but its time is still recorded.
        if (!model->importSettings(turn++ % 2 ? b : a, failed))
            std::fprintf(stderr, "importSettings failed (%d refused)\n", int(failed.size()));
        imports.push_back(msSince(start));
    };
    auto timeRaw = [&] {
        const auto start = Clock::now();
        for (const QByteArray &frame : frames) {
            QByteArray reply;
            // Frames go out one at a time, each waiting for its reply with a 60-second limit. The
            // replies are discarded.
            ZDDeviceKit::Instance()->sendBinaryMessage(id, frame, reply, 60000);
        }
        raws.push_back(msSince(start));
    };
    timeImport(); // warm-up, not counted
    timeRaw();
    imports.clear();
    raws.clear();
    for (int round = 0; round < 5; ++round) {
        // On odd rounds the raw side runs first, so neither side always follows the other.
        if (round % 2) {
            timeRaw();
            timeImport();
        } else {
            timeImport();
            timeRaw();
        }
    }
    run.importMs = median(imports);
    run.rawMs = median(raws);
    return run;
}

// The export's lines written plainly: the same commands and values, no checks, no save file.
void writePlain(const QString &path, ZDDeviceCommand *model, const QStringList &cmds)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    QXmlStreamWriter xml(&file);
    startSettingsXml(xml);
    // Two-space indents and newlines are written as character data, giving one command per line.
    xml.writeCharacters(QStringLiteral("\n"));
    for (const QString &cmd : cmds) {
        xml.writeCharacters(QStringLiteral("  "));
        xml.writeEmptyElement(QStringLiteral("Command"));
        xml.writeAttribute(QStringLiteral("CommandName"), cmd);
        // The value is the model's current one, read as UTF-8.
        xml.writeAttribute(QStringLiteral("Value"), QString::fromUtf8(model->cmdValue(cmd)));
        xml.writeCharacters(QStringLiteral("\n"));
    }
    xml.writeEndDocument();
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    // The environment is isolated before QApplication exists.
    isolateEnvironment(home.path());
    QApplication app(argc, argv);
    quietLogging();
    // The type is registered because ZDDeviceInfoMap is passed through Q_ARG below.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();

    QProcess server;
    // The server is started with the table size. The first line it prints is its port.
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_simdevice_server"),
                 {QStringLiteral("--settings"), QString::number(kTable)});
    // The code waits for both the start and that first output; otherwise readLine would have
    // nothing to read.
    if (!server.waitForStarted(5000) || !server.waitForReadyRead(5000)) {
        std::fprintf(stderr, "no simulated device\n");
        return 1;
    }
    const quint16 port = quint16(server.readLine().trimmed().toUInt());
    const QString id = QStringLiteral("BENCHFILE");
    ZDDeviceInfoMap info{{QStringLiteral("Ip Address"), QStringLiteral("127.0.0.1")},
                         {QStringLiteral("Serial Number"), id},
                         {QStringLiteral("Tcp Port Number"), QString::number(port)}};
    // The kit's private child gets OnBroadcastDeviceUpdated synchronously, with the same info map
    // the connector is given next.
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection, Q_ARG(QString, id),
                              Q_ARG(ZDDeviceInfoMap, info));
    QTemporaryDir dir;
    {
        ZDDeviceConnector connector;
        connector.setDeviceInfo(id, info);
        connector.connectDevice(false);
        // The wait's result is not checked; a missing model or a failed sync is caught just below.
        waitFor([&] { return connector.isConnected(); }, 5000);
        // A QPointer reads as null if the model object is destroyed.
        QPointer<ZDDeviceCommand> model = connector.deviceCommand();
        if (!model || !model->syncSettings(true)) {
            std::fprintf(stderr, "no settings from the simulated device\n");
            return 1;
        }

        // Slot 0 holds the 100-command median and slot 1 the 1 000-command one. That is ten times
        // the commands against a goal of at most 15 times the time.
        double importTime[2] = {0, 0};
        int slot = 0;
        for (int count : {100, 1000}) {
            const ImportRun r = measureImport(id, model, dir, count);
            importTime[slot++] = r.importMs;
            std::printf("(1) import of %4d changed commands: %d frames; importSettings %.2f ms, raw frames %.2f ms, "
                        "ratio %.2f\n",
                        count, r.frames, r.importMs, r.rawMs, r.rawMs > 0 ? r.importMs / r.rawMs : 0.0);
        }
        std::printf("(1) import time 1000 / 100 commands: %.2f (goal <= 15)\n",
                    importTime[0] > 0 ? importTime[1] / importTime[0] : 0.0);

        // (3) The first export builds the command list once; it is not counted.
        model->clearChangedCmds();
        const QString exported = dir.filePath(QStringLiteral("export.xml"));
        const QString plain = dir.filePath(QStringLiteral("plain.xml"));
        model->exportSettings(exported);
        // The list is read after the first export, so the plain writer uses exactly the exported
        // commands.
        const QStringList cmds = model->exportCmdList();
        std::vector<double> exports, plains;
        for (int round = 0; round < 5; ++round) {
            auto start = Clock::now();
            if (!model->exportSettings(exported))
                std::fprintf(stderr, "exportSettings failed\n");
            exports.push_back(msSince(start));
            start = Clock::now();
            writePlain(plain, model, cmds);
            plains.push_back(msSince(start));
        }
        std::printf("(3) export of %d commands: exportSettings %.2f ms, plain QXmlStreamWriter %.2f ms, "
                    "ratio %.2f\n",
                    int(cmds.size()), median(exports), median(plains),
                    median(plains) > 0 ? median(exports) / median(plains) : 0.0);
        // The device is disconnected while the connector still exists, before its scope ends.
        connector.disconnectDeviceEx();
    }
    // The server's stdin is closed, then the code waits up to 5 seconds for the process to end.
    server.closeWriteChannel();
    server.waitForFinished(5000);
    return 0;
}
