// A simulated device in a process of its own, for benchmarks that must not share their CPU
// account with the device. Listens on 127.0.0.1, prints its port on stdout, runs until stdin closes.
// "--settings N" replaces its settings table by N generated settings (codes "Aaa000" onwards, the
// first one IMGGWH so image sizes can be read). "--camera" makes it a vision camera: a small
// resource package, an account, and one empty model group "g1" ("bench") for uploads.

#include "SimulatedDevice.h"
#include "ZDZip.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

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
    if (!device.listen(0))
        return 1;
    std::printf("%u\n", unsigned(device.port()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char c;
        if (::read(STDIN_FILENO, &c, 1) <= 0)
            app.quit();
    });
    return app.exec();
}
