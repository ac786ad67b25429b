// A simulated device in a process of its own, for benchmarks that must not share their CPU
// account with the device. Listens on 127.0.0.1, prints its port on stdout, runs until stdin closes.
// "--settings N" replaces its settings table by N generated settings (codes "Aaa000" onwards, the
// first one IMGGWH so image sizes can be read). "--camera" makes it a vision camera: a small
// resource package, an account, and one empty model group "g1" ("bench") for uploads.
// "--templates N" adds template group "tg1" with N templates (each with a 64 x 48 BMP thumbnail)
// and an empty "tg2"; "--slow CODE MS" answers CODE only MS ms after it came; "--report CODE"
// prints a line "CODE" on stdout for every CODE frame received.
// "--models DIR" loads the settings table of the barcode models in DIR (ZDS-H100); "--package DIR"
// makes every file under DIR the camera's resource package; "--login-reply JSON" is the camera's
// answer to a login; "--solution ID NAME FILE" its current solution, FILE's bytes the document.
// Commands on stdin: "push N" and N bytes after the line feed, sent to every connection as they
// stand; "repeat COUNT MS" sends the last pushed bytes COUNT times more, one every MS ms (the
// device's own timer, so the pushing costs the benchmark nothing).

#include "SimulatedDevice.h"
#include "ZDZip.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {
// A 24-bit BMP of w x h pixels in one colour.
QByteArray plainBmp(int w, int h, quint8 shade)
{
    const int row = (w * 3 + 3) & ~3;
    const quint32 size = 54 + quint32(row * h);
    QByteArray bmp(int(size), '\0');
    auto put = [&](int at, quint32 v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            bmp[at + i] = char((v >> (8 * i)) & 0xff);
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put(2, size, 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, quint32(w), 4);
    put(22, quint32(h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x)
            bmp[54 + y * row + x] = char(shade + x % 3 * 40);
    return bmp;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zdsim::SimulatedDevice device;
    const int at = app.arguments().indexOf(QStringLiteral("--settings"));
    if (at > 0 && at + 1 < app.arguments().size()) {
        const int count = app.arguments().at(at + 1).toInt();
        device.changeModel([count](zdsim::SimDeviceModel &m) {
            m.settings.clear();
            m.settings.insert(QStringLiteral("IMGGWH"), {"640W480H", "640W480H", "1-640W1-480H"});
            for (int i = 1; i < count; ++i) {
                const QString code = QStringLiteral("A%1%2%3")
                                         .arg(QChar('a' + i / 1000 % 26))
                                         .arg(QChar('a' + i / 100 % 10))
                                         .arg(i % 100, 3, 10, QLatin1Char('0'));
                m.settings.insert(code.toUpper(), {QByteArray::number(i % 7), "0", "0-255"});
            }
        });
    }
    if (app.arguments().contains(QStringLiteral("--camera"))) {
        QByteArray package;
        ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")}},
                                package);
        device.changeModel([&](zdsim::SimDeviceModel &m) {
            m.identity.vision = true;
            m.answersResource = true;
            m.resourcePackage = package;
            zdsim::SimResGroup group;
            group.uuid = QStringLiteral("g1");
            group.name = QStringLiteral("bench");
            m.visionCamera.models = {group};
        });
    }
    const QStringList args = app.arguments();
    const int templatesAt = args.indexOf(QStringLiteral("--templates"));
    if (templatesAt > 0 && templatesAt + 1 < args.size()) {
        const int count = args.at(templatesAt + 1).toInt();
        device.changeModel([count](zdsim::SimDeviceModel &m) {
            zdsim::SimResGroup full{QStringLiteral("tg1"), QStringLiteral("bench templates"), {}};
            for (int i = 0; i < count; ++i) {
                zdsim::SimResEntry e;
                e.uuid = QStringLiteral("tpl%1").arg(i);
                e.name = QStringLiteral("template %1").arg(i);
                e.path = QStringLiteral("/data/templates/") + e.uuid;
                e.bytes = plainBmp(640, 480, quint8(i));
                e.thumbnail = plainBmp(64, 48, quint8(i));
                full.entries << e;
            }
            m.visionCamera.templates = {full, zdsim::SimResGroup{QStringLiteral("tg2"), QStringLiteral("empty"), {}}};
        });
    }
    const int slowAt = args.indexOf(QStringLiteral("--slow"));
    if (slowAt > 0 && slowAt + 2 < args.size()) {
        const QString code = args.at(slowAt + 1);
        const int ms = args.at(slowAt + 2).toInt();
        device.changeModel([&](zdsim::SimDeviceModel &m) { m.slowCodes.insert(code, ms); });
    }
    const int reportAt = args.indexOf(QStringLiteral("--report"));
    if (reportAt > 0 && reportAt + 1 < args.size()) {
        const QByteArray code = args.at(reportAt + 1).toLatin1();
        QObject::connect(&device, &zdsim::SimulatedDevice::frameReceived, &app, [code](int, const QByteArray &payload) {
            if (payload.mid(1, 6) == code) {
                std::printf("%s\n", code.constData());
                std::fflush(stdout);
            }
        });
    }
    auto valueAfter = [&args](const char *option, int offset = 1) {
        const int i = args.indexOf(QLatin1String(option));
        return i > 0 && i + offset < args.size() ? args.at(i + offset) : QString();
    };
    const QString models = valueAfter("--models");
    if (!models.isEmpty()
        && !device.loadTable(models + QStringLiteral("/offline/ZDS-H100.xml"), models + QStringLiteral("/offLineCfg.xml"))) {
        std::fprintf(stderr, "bench_simdevice_server: no settings table under %s\n", qPrintable(models));
        return 1;
    }
    const QString packageDir = valueAfter("--package");
    if (!packageDir.isEmpty()) {
        QByteArray package;
        if (!zdsim::packageFromFolder(packageDir, package)) {
            std::fprintf(stderr, "bench_simdevice_server: no package under %s\n", qPrintable(packageDir));
            return 1;
        }
        device.changeModel([&package](zdsim::SimDeviceModel &m) { m.resourcePackage = package; });
    }
    const QString loginReply = valueAfter("--login-reply");
    if (!loginReply.isEmpty())
        device.changeModel([&loginReply](zdsim::SimDeviceModel &m) { m.account.loginReply = loginReply.toUtf8(); });
    if (!valueAfter("--solution", 3).isEmpty()) {
        QFile document(valueAfter("--solution", 3));
        if (!document.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "bench_simdevice_server: cannot read %s\n", qPrintable(document.fileName()));
            return 1;
        }
        zdsim::SimSolution solution;
        solution.solId = valueAfter("--solution", 1);
        solution.solName = valueAfter("--solution", 2);
        solution.data = document.readAll();
        device.changeModel([&solution](zdsim::SimDeviceModel &m) {
            m.visionCamera.solutions << solution;
            m.visionCamera.currentId = solution.solId;
        });
    }
    if (!device.listen(0))
        return 1;
    std::printf("%u\n", unsigned(device.port()));
    std::fflush(stdout);

    // The commands on stdin; the end of stdin ends the device.
    QByteArray pending;
    QByteArray lastPush;
    int repeatsLeft = 0;
    QTimer repeater;
    QObject::connect(&repeater, &QTimer::timeout, &app, [&] {
        if (repeatsLeft-- > 0)
            device.pushRaw(lastPush);
        if (repeatsLeft <= 0)
            repeater.stop();
    });
    auto runCommands = [&] {
        for (;;) {
            const int end = pending.indexOf('\n');
            if (end < 0)
                return;
            const QList<QByteArray> words = pending.left(end).trimmed().split(' ');
            if (words.value(0) == "push") {
                const int size = words.value(1).toInt();
                if (pending.size() < end + 1 + size)
                    return; // the bytes are still coming
                lastPush = pending.mid(end + 1, size);
                pending.remove(0, end + 1 + size);
                device.pushRaw(lastPush);
                continue;
            }
            if (words.value(0) == "repeat") {
                repeatsLeft = words.value(1).toInt();
                repeater.start(std::max(1, words.value(2).toInt()));
            } else {
                std::fprintf(stderr, "bench_simdevice_server: unknown command %s\n", pending.left(end).constData());
            }
            pending.remove(0, end + 1);
        }
    };
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, int(n));
        runCommands();
    });
    return app.exec();
}
