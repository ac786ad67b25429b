// A simulated device in a process of its own, for benchmarks that must not share their CPU
// account with the device. Listens on 127.0.0.1, prints its port on stdout, runs until stdin closes.

#include "SimulatedDevice.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    zdsim::SimulatedDevice device;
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
