// A model upload as the model manager makes it (the file read whole, an AddResTask on the
// camera's resource task thread, "AMOLOD" in a named-field block) against the same AMOLOD frame
// sent raw with ZDDeviceKit::sendBinaryMessage to the same camera, 1, 4 and 8 MiB, median of 3
// each, in the same run. The camera is bench_simdevice_server --camera in a process of its own;
// both sides pay the kit's paced 7E07 writes. Also: peak RSS growth of the task path against the
// file size, the GUI thread's timer lateness (p99) during an upload, and the time to delete a
// connection object while an upload is being written. Loopback only; run through
// scripts/netns-run.sh.

#include "base/NamedFieldBlock.h"
#include "device/Install.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ImportResDlg.h"
#include "vision/Install.h"
#include "vision/ZDVisionResource.h"

#include "BenchCamera.h"
#include "BenchTiming.h"
#include "ZDDataStreamCodec.h"
#include "ZDDeviceKit.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <vector>

namespace {
using namespace benchtiming;

// kB of a /proc/self/status line.
long statusKb(const char *key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// Resets the peak RSS to the current RSS.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct Camera
{
    benchcamera::CameraProcess server;
    QString id;
    std::unique_ptr<ZDDeviceConnector> connector; // declared after the server: deleted before it ends

    bool start(const QString &deviceId)
    {
        if (!server.start({}))
            return false;
        id = deviceId;
        connector.reset(benchcamera::loginCamera(server.port(), id));
        return connector && connector->visionResource();
    }
};

QByteArray amolodFrame(const QByteArray &data)
{
    const QByteArray json = QJsonDocument(QJsonObject{{"TopLevelNodes-UUID", "g1"},
                                                      {"SecondLevelNodes-Name", "raw_V1"},
                                                      {"SecondLevelNodes-UUID", ""},
                                                      {"Path", ""},
                                                      {"Operator", "det"}})
                                .toJson(QJsonDocument::Compact);
    QByteArray block;
    appendNamedField(block, QStringLiteral("ModelJsonInfo"), json);
    appendNamedField(block, QStringLiteral("data"), data);
    return ZDMakeDataStreamCmd(QByteArray("AMOLOD") + block, Protocol_7E07, true);
}

// One upload through the task thread, the file read whole as the manager reads it; its time.
double taskUpload(Camera &cam, const QString &file, bool *ok, std::vector<double> *lateness = nullptr)
{
    const auto start = Clock::now();
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    auto *task = new AddResTask(cam.connector->visionResource(), QStringLiteral("det"), QStringLiteral("g1"),
                                QStringLiteral("task_V1"), QString(), QString(), f.readAll());
    f.close();
    // Waits in an event loop like the manager's GUI thread does (no polling that would take a
    // core from the transfer's threads).
    QEventLoop loop;
    QObject::connect(task, &AddResTask::onResult, &loop, [&](bool success, QString, VisionResInfo) {
        *ok = success;
        loop.quit();
    });
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    QTimer tick;
    auto last = Clock::now();
    if (lateness) {
        tick.setInterval(10);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            lateness->push_back(msSince(last) - 10.0);
            last = Clock::now();
        });
        tick.start();
    }
    cam.connector->visionResource()->addTask(task);
    loop.exec();
    return msSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    isolateEnvironment(home.path());
    QApplication app(argc, argv);
    quietLogging();
    initDeviceModel();
    installDevice();
    installVision();

    Camera cam;
    if (!cam.start(QStringLiteral("BENCHCAM1"))) {
        std::fprintf(stderr, "the camera did not log in\n");
        return 1;
    }
    std::printf("vision upload (AMOLOD, paced 10 KiB / 25 ms), median of 3\n");
    std::printf("%8s %12s %12s %7s %14s %10s\n", "MiB", "task ms", "raw ms", "ratio", "peak RSS +MiB", "limit MiB");
    for (int mib : {1, 4, 8}) {
        QByteArray data(mib * 1024 * 1024, '\0');
        for (int i = 0; i < data.size(); i += 4096)
            data[i] = char(i >> 12);
        const QString file = home.filePath(QStringLiteral("model-%1.zip").arg(mib));
        {
            QFile out(file);
            out.open(QIODevice::WriteOnly);
            out.write(data);
        }
        std::vector<double> task, raw;
        double peakMiB = 0;
        bool allOk = true;
        auto timeTask = [&] {
            data = QByteArray(); // only the file on disk, as in the manager
            resetPeak();
            const long before = statusKb("VmRSS:");
            bool ok = false;
            task.push_back(taskUpload(cam, file, &ok));
            allOk = allOk && ok;
            peakMiB = std::max(peakMiB, double(statusKb("VmHWM:") - before) / 1024.0);
        };
        auto timeRaw = [&] {
            QFile in(file);
            in.open(QIODevice::ReadOnly);
            const QByteArray frame = amolodFrame(in.readAll());
            const auto start = Clock::now();
            QByteArray reply;
            const int code = ZDDeviceKit::Instance()->sendBinaryMessage(cam.id, frame, reply, 300000);
            raw.push_back(msSince(start));
            allOk = allOk && code == 0;
        };
        alternate(timeTask, timeRaw, 3);
        const double t = median(task), r = median(raw);
        std::printf("%8d %12.0f %12.0f %7.3f %14.1f %10d%s\n", mib, t, r, r > 0 ? t / r : 0.0, peakMiB, 3 * mib + 20,
                    allOk ? "" : "  (a transfer failed)");
    }

    // The GUI thread during a 4 MiB upload: a 10 ms timer's lateness.
    std::vector<double> lateness;
    bool ok = false;
    taskUpload(cam, home.filePath(QStringLiteral("model-4.zip")), &ok, &lateness);
    std::printf("GUI timer lateness during a 4 MiB upload: p50 %.1f ms, p99 %.1f ms (%zu ticks)%s\n",
                percentile(lateness, 0.5), percentile(lateness, 0.99), lateness.size(), ok ? "" : " (failed)");

    // Deleting the connection object 500 ms into an 8 MiB upload (no registry teardown).
    {
        QFile f(home.filePath(QStringLiteral("model-8.zip")));
        f.open(QIODevice::ReadOnly);
        auto *task = new AddResTask(cam.connector->visionResource(), QStringLiteral("det"), QStringLiteral("g1"),
                                    QStringLiteral("cut_V1"), QString(), QString(), f.readAll());
        bool result = true;
        QObject::connect(task, &AddResTask::onResult, qApp, [&](bool success, QString, VisionResInfo) { result = success; });
        cam.connector->visionResource()->addTask(task);
        waitFor([] { return false; }, 500);
        const auto start = Clock::now();
        cam.connector.reset();
        const double ms = msSince(start);
        waitFor([] { return false; }, 100);
        std::printf("connection deleted during an 8 MiB upload: %.0f ms (the upload reported %s)\n", ms,
                    result ? "success" : "failure");
    }
    return 0;
}
