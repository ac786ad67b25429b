// The simulated training service in a process of its own, so that a benchmark's memory and CPU
// figures hold the client alone. Listens on 127.0.0.1, prints its port on stdout, runs until
// stdin closes. Usage: bench_simtraining_server STORAGE_DIR [DOWNLOAD_BYTES]
// (the result download is a generated body of DOWNLOAD_BYTES, produced as it is sent).

#include "SimTrainingService.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() < 2) {
        std::fprintf(stderr, "usage: bench_simtraining_server STORAGE_DIR [DOWNLOAD_BYTES]\n");
        return 2;
    }
    simtraining::Service service(app.arguments().at(1));
    if (app.arguments().size() > 2)
        service.setDownloadSize(app.arguments().at(2).toLongLong());
    service.setStatusScript({QStringLiteral("TRAIN TASK FINISH")});
    if (!service.start())
        return 1;
    std::printf("%u\n", unsigned(service.port()));
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            app.quit();
    });
    return app.exec();
}
