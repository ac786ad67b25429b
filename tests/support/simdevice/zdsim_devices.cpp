// zdsim_devices: answers device discovery as COUNT simulated network devices, in a process of
// its own, until its standard input closes. Used to look at the program with many devices and
// by the device list benchmark. It sends only to whoever searched (inside the test namespace).
//
// Usage: zdsim_devices COUNT [--kinds plain,base,member,ungrouped,camera] [--spread MS] [--port PORT]
//                      [--serve N] [--models DIR] [--libraries N] [--package DIR]
// Devices take the kinds in turn; members form groups of five ("Line<k>", its first member the
// master, listing the others). With --serve, the first N plain devices are scanners that can be
// opened: each answers commands on a loopback TCP port with the settings table of the barcode
// models in DIR (default: "models/barcodesetting" beside the program) and serves a log port,
// both reported in its discovery reply; with --libraries, each holds N configuration libraries
// (two to an image group, up to 64); each keeps twenty stored scan records. Every "camera" device
// (up to four) is a smart vision camera that can be opened: it accepts the default account, sends
// a resource package (every file under DIR of --package; by default the workflow editor tests'
// package with its toolkit, or only a language file when that is not there), holds one current solution ("Inspection"), answers RUNQTR with a
// picture and pushes a RUNDAT result every second while it runs. Prints "ready COUNT" once it
// listens.

#include "LibraryRecord.h"
#include "SimDiscoveryResponder.h"
#include "SimLogPort.h"
#include "SimulatedDevice.h"

#include "ZDZip.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <vector>
#include <unistd.h>

using zdsim::SimDiscoveryResponder;

namespace {

SimDiscoveryResponder::Device makeDevice(int n, const QString &kind, int memberIndex)
{
    SimDiscoveryResponder::Device d;
    d.mac = SimDiscoveryResponder::macFor(n);
    d.serial = QStringLiteral("SN%1").arg(n, 6, 10, QLatin1Char('0'));
    d.ip = QStringLiteral("198.18.%1.%2").arg((n >> 8) & 0xff).arg(n & 0xff);
    d.alias = QStringLiteral("Device %1").arg(n);
    if (kind == QLatin1String("base")) {
        d.kind = SimDiscoveryResponder::Kind::CordlessBase;
        d.gunSerial = QStringLiteral("GUN%1").arg(n, 6, 10, QLatin1Char('0'));
        d.extra.insert(QStringLiteral("sub_DEVICEID"), QStringLiteral("GUN-") + d.mac);
    } else if (kind == QLatin1String("ungrouped")) {
        d.kind = SimDiscoveryResponder::Kind::GroupMember;
        d.extra.insert(QStringLiteral("Gr En"), QStringLiteral("0"));
    } else if (kind == QLatin1String("member")) {
        d.kind = SimDiscoveryResponder::Kind::GroupMember;
        const int group = memberIndex / 5;
        const bool master = memberIndex % 5 == 0;
        d.extra.insert(QStringLiteral("Gr En"), QStringLiteral("1"));
        d.extra.insert(QStringLiteral("Gr Name"), QStringLiteral("Line%1").arg(group));
        d.extra.insert(QStringLiteral("Gr Mst SN"), QStringLiteral("M%1").arg(group));
        d.extra.insert(QStringLiteral("Gr Role"), master ? QStringLiteral("1") : QStringLiteral("2"));
        d.extra.insert(QStringLiteral("Gr ID"), QString::number(master ? 0 : 8 - memberIndex % 5));
        d.extra.insert(QStringLiteral("Gr Max"), QStringLiteral("8"));
    }
    return d;
}

// The served scanners' configuration libraries: a few named ones, then numbered ones, two to an
// image group, each switching Code 128 on and every other one QR Code too.
QByteArray libraryRecords(int count)
{
    static const QByteArray names[] = {"Daylight", "Night", "Metal parts", "Labels"};
    QList<QByteArray> records;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = i < 4 ? names[i] : "Library " + QByteArray::number(i + 1);
        const QByteArray params = "EXPFET" + QByteArray::number(300 + 100 * (i % 3))
                                  + ";IPPGAM2;ILLPOS3;IPPPRE0ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA;C128EN1;"
                                  + (i % 2 ? "QRCENA1;" : "");
        records << devtest::libraryRecord(i, 3, i == 1 ? '0' : '1', name, i / 2 + 1, i % 2 + 1, params);
    }
    return records.join('|');
}

// One named-field record (1-byte name length, name, 4-byte little-endian value length, value).
void appendField(QByteArray &block, const QByteArray &name, const QByteArray &value)
{
    block.append(char(name.size()));
    block.append(name);
    const quint32 n = quint32(value.size());
    for (int i = 0; i < 4; ++i)
        block.append(char((n >> (8 * i)) & 0xff));
    block.append(value);
}

// A picture of the camera's view: a grey field with a dark label, as BMP.
QByteArray cameraPicture(int frame)
{
    const int w = 320, h = 240;
    QByteArray bmp;
    const int row = w * 3;
    const quint32 size = 54 + quint32(row * h);
    auto put = [&](quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp.append(char((v >> (8 * i)) & 0xff));
    };
    bmp.append("BM");
    put(size, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(w, 4);
    put(h, 4);
    put(1, 2);
    put(24, 2);
    put(0, 4);
    put(quint32(row * h), 4);
    put(2835, 4);
    put(2835, 4);
    put(0, 4);
    put(0, 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool label = x > 80 + (frame % 5) * 8 && x < 240 && y > 90 && y < 150;
            const char v = label ? char(40) : char(150 + (x + y) % 40);
            bmp.append(v).append(v).append(v);
        }
    return bmp;
}

QByteArray cameraResult(int n)
{
    QByteArray out;
    const QByteArray json = R"({"Barcode":"LOT-)" + QByteArray::number(1000 + n) + R"(","Result":"OK"})";
    appendField(out, "JsonResult", json);
    appendField(out, "OutputImg", cameraPicture(n));
    appendField(out, "imgType", "1");
    appendField(out, "OutputPos", R"({"Results":[]})");
    appendField(out, "OutputSettings", R"({"ImgSave":"0","ImgType":"BMP"})");
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    bool ok = false;
    const int count = args.value(0).toInt(&ok);
    if (!ok || count < 1 || count > 65000) {
        std::fprintf(stderr, "usage: zdsim_devices COUNT [--kinds plain,base,member,ungrouped,camera] [--spread MS] [--port PORT]"
                             " [--serve N] [--models DIR] [--libraries N] [--package DIR]\n");
        return 2;
    }
    QStringList kinds{QStringLiteral("plain")};
    int spread = 5;
    int port = 36510;
    int serve = 0;
    int libraries = 0;
    QString models = QCoreApplication::applicationDirPath() + QStringLiteral("/models/barcodesetting");
    QString packageDir = QStringLiteral(ZDSIM_VISION_PACKAGE);
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--kinds"))
            kinds = args.at(i + 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
        else if (args.at(i) == QLatin1String("--spread"))
            spread = qBound(0, args.at(i + 1).toInt(), 10000);
        else if (args.at(i) == QLatin1String("--port"))
            port = qBound(1, args.at(i + 1).toInt(), 65535);
        else if (args.at(i) == QLatin1String("--serve"))
            serve = qBound(0, args.at(i + 1).toInt(), 64);
        else if (args.at(i) == QLatin1String("--models"))
            models = args.at(i + 1);
        else if (args.at(i) == QLatin1String("--libraries"))
            libraries = qBound(0, args.at(i + 1).toInt(), 64);
        else if (args.at(i) == QLatin1String("--package"))
            packageDir = args.at(i + 1);
    }
    static const QStringList known{"plain", "base", "member", "ungrouped", "camera"};
    for (const QString &kind : kinds) {
        if (!known.contains(kind)) {
            std::fprintf(stderr, "zdsim_devices: unknown kind %s\n", qPrintable(kind));
            return 2;
        }
    }
    if (kinds.isEmpty())
        kinds.append(QStringLiteral("plain"));

    SimDiscoveryResponder responder;
    responder.setReplySpreadMs(spread);
    int members = 0;
    QList<SimDiscoveryResponder::Device> devices;
    for (int n = 0; n < count; ++n) {
        const QString kind = kinds.at(n % kinds.size());
        devices.append(makeDevice(n, kind, kind == QLatin1String("member") ? members++ : 0));
    }
    // A master lists the other members of its group as its slaves.
    for (SimDiscoveryResponder::Device &master : devices) {
        if (master.extra.value(QStringLiteral("Gr Role")) != QLatin1String("1"))
            continue;
        QStringList slaves;
        for (const SimDiscoveryResponder::Device &d : devices) {
            if (&d != &master && d.extra.value(QStringLiteral("Gr Mst SN")) == master.extra.value(QStringLiteral("Gr Mst SN")))
                slaves.append(QStringLiteral("<%1,%2,%3>").arg(d.ip, d.mac, d.serial));
        }
        master.extra.insert(QStringLiteral("Gr slave"), slaves.join(QLatin1Char(',')));
    }
    // The scanners that can be opened, on loopback only.
    std::vector<std::unique_ptr<zdsim::SimulatedDevice>> scanners;
    std::vector<std::unique_ptr<zdsim::SimLogPort>> logPorts;
    for (int n = 0; n < devices.size() && int(scanners.size()) < serve; ++n) {
        if (kinds.at(n % kinds.size()) != QLatin1String("plain"))
            continue;
        auto scanner = std::make_unique<zdsim::SimulatedDevice>();
        auto log = std::make_unique<zdsim::SimLogPort>();
        if (!scanner->listen() || !log->listen()
            || !scanner->loadTable(models + QStringLiteral("/offline/ZDS-H100.xml"), models + QStringLiteral("/offLineCfg.xml"))) {
            std::fprintf(stderr, "zdsim_devices: cannot serve a scanner (models in %s)\n", qPrintable(models));
            return 1;
        }
        log->setStoredLog("[sim] started\r\n");
        log->setAutoStream(500); // a live log line every half second while switched on
        if (libraries > 0)
            scanner->changeModel([libraries](zdsim::SimDeviceModel &m) {
                zdsim::SimSetting &records = m.settings[QStringLiteral("MPCADD")];
                records.current = libraryRecords(libraries);
                records.queryOnly = records.notSupported = false;
                zdsim::SimSetting &current = m.settings[QStringLiteral("MPCQL0")];
                current.current.clear();
                current.allowed = "0";
                current.queryOnly = current.notSupported = false;
            });
        // Twenty stored scan records for the clock and record dialog, one minute apart.
        scanner->changeModel([](zdsim::SimDeviceModel &m) {
            for (int i = 0; i < 20; ++i)
                m.storedRecords.records << QStringLiteral("2024/01/02,13:%1:05,CODE128-%2")
                                        .arg(i, 2, 10, QLatin1Char('0'))
                                        .arg(1000 + i)
                                        .toLatin1();
        });
        SimDiscoveryResponder::Device &d = devices[n];
        d.ip = QStringLiteral("127.0.0.1");
        d.extra.insert(QStringLiteral("Tcp Port Number"), QString::number(scanner->port()));
        d.extra.insert(QStringLiteral("Log Port"), QString::number(log->port()));
        // The model whose settings table it serves, so the program's own data (device picture,
        // training entry) knows it.
        d.extra.insert(QStringLiteral("Product Name"), QStringLiteral("ZDS-H100"));
        scanners.push_back(std::move(scanner));
        logPorts.push_back(std::move(log));
    }
    // The vision cameras that can be opened, on loopback only.
    std::vector<std::unique_ptr<zdsim::SimulatedDevice>> cameras;
    QByteArray package;
    if (!zdsim::packageFromFolder(packageDir, package))
        ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")}}, package);
    for (int n = 0; n < devices.size() && cameras.size() < 4; ++n) {
        if (kinds.at(n % kinds.size()) != QLatin1String("camera"))
            continue;
        auto camera = std::make_unique<zdsim::SimulatedDevice>();
        if (!camera->listen()
            || !camera->loadTable(models + QStringLiteral("/offline/ZDS-H100.xml"), models + QStringLiteral("/offLineCfg.xml"))) {
            std::fprintf(stderr, "zdsim_devices: cannot serve a camera (models in %s)\n", qPrintable(models));
            return 1;
        }
        camera->changeModel([&package](zdsim::SimDeviceModel &m) {
            m.identity.vision = true;
            m.answersResource = true;
            m.resourcePackage = package;
            // The program's built-in account, so a double-click opens the camera at once.
            m.account.user = QStringLiteral("qelto");
            m.account.password = QStringLiteral("804791");
            m.account.loginReply = R"({"resId":"VISRES01","level":1})";
            zdsim::SimSolution s;
            s.solId = QStringLiteral("S1");
            s.solName = QStringLiteral("Inspection");
            // One workflow: its trigger id is what the run controls run.
            s.data = R"(<Solution ZDVision="1.0"><Workflows>)"
                     R"(<Workflow Uuid="wf000001" DisplayName="Read lot code" TriggerId="1"/>)"
                     R"(</Workflows></Solution>)";
            m.visionCamera.solutions << s;
            m.visionCamera.currentId = s.solId;
            QByteArray qtr;
            appendField(qtr, "imgData", cameraPicture(0));
            appendField(qtr, "imgType", "1");
            m.visionCamera.runQtrReply = qtr;
        });
        // While running (after RUNSTX, until RUNSTP) one result a second.
        auto *pusher = new QTimer(&app);
        zdsim::SimulatedDevice *device = camera.get();
        QObject::connect(pusher, &QTimer::timeout, &app, [device] {
            static int pushed = 0;
            QString last;
            device->changeModel([&last](zdsim::SimDeviceModel &m) {
                for (const auto &r : m.visionCamera.recorded)
                    if (r.first == QLatin1String("RUNSTX") || r.first == QLatin1String("RUNSTP"))
                        last = r.first;
            });
            if (last == QLatin1String("RUNSTX"))
                device->pushRunData(cameraResult(pushed++) + char(0x06));
        });
        pusher->start(1000);
        SimDiscoveryResponder::Device &d = devices[n];
        d.ip = QStringLiteral("127.0.0.1");
        d.alias = QStringLiteral("Camera %1").arg(n);
        d.extra.insert(QStringLiteral("VXI SUPPORT"), QStringLiteral("1"));
        d.extra.insert(QStringLiteral("Tcp Port Number"), QString::number(camera->port()));
        cameras.push_back(std::move(camera));
    }
    for (const SimDiscoveryResponder::Device &d : devices)
        responder.addDevice(d);
    if (!responder.start(quint16(port))) {
        std::fprintf(stderr, "zdsim_devices: cannot listen on UDP port %d\n", port);
        return 1;
    }

    // The caller ends us by closing our standard input.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&input, &app] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
        }
    });
    std::printf("ready %d\n", count);
    std::fflush(stdout);
    return app.exec();
}
