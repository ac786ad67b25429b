// The vision edit frame's result pushes, figures as ratios against a baseline measured in the same
// run (median of 5):
//   (1) GUI-thread time per RUNDAT push (from the connection's push to the return of the frame's
//       handling; result tab and image saving on) for 0.3, 1.3 and 5 MP pictures as BMP and JPEG,
//       against the bare work asked for on the same bytes: two QImage::fromData and one smooth
//       scale to 200 x 200;
//   (2) the image saver's throughput against sequential QFile writes of the same pictures in one
//       thread;
//   (3) resident memory after N1 and N2 pushes of 1.3 MP (growth between the two), and the longest
//       event-loop stall (a 1 ms timer) during a 20 push/s burst.
// The simulated camera runs in a process of its own (bench_simdevice_server) on loopback, so the
// memory figures and the GUI thread's time hold only the program's side; the socket pushes are
// the camera's frames, sent on the camera's own timer.
// Run inside scripts/netns-run.sh with a private data root:
//   scripts/netns-run.sh scripts/test-env.sh build/bin/bench_vision_pushes [N1 N2]   (default 1000 10000)

#include "BenchCamera.h"
#include "BenchTiming.h"
#include "SimFrames.h"
#include "base/NamedFieldBlock.h"
#include "base/ZDConfig.h"
#include "device/Install.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"
#include "vision/Install.h"
#include "visioneditor/Install.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/view/DeviceImageSaver.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

using namespace benchtiming;

namespace {

QByteArray picture(QSize size, const char *format)
{
    QImage image(size, QImage::Format_RGB888);
    image.fill(QColor(150, 150, 150));
    QPainter p(&image);
    for (int i = 0; i < 20; ++i)
        p.fillRect(QRect(i * size.width() / 20, (i * 37) % size.height(), size.width() / 30, size.height() / 5),
                   QColor(20 * (i % 10), 80, 200 - 8 * i));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 90);
    return out;
}

QByteArray pushFrame(const QByteArray &image, bool save)
{
    QByteArray block;
    appendNamedField(block, QStringLiteral("JsonResult"), R"({"Barcode":"LOT-1000","Result":"OK"})");
    appendNamedField(block, QStringLiteral("OutputImg"), image);
    appendNamedField(block, QStringLiteral("imgType"), "1");
    appendNamedField(block, QStringLiteral("OutputPos"), R"({"position":[]})");
    appendNamedField(block, QStringLiteral("OutputSettings"),
                     save ? R"({"ImgSave":"1","ImgType":"BMP"})" : R"({"ImgSave":"0"})");
    return zdsim::SimFrames::lengthFrame(8, "#RUNDAT" + block + char(0x06));
}

long rssKb(const QString &process = QStringLiteral("self"))
{
    QFile f(QStringLiteral("/proc/%1/status").arg(process));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const long n1 = argc > 2 ? QByteArray(argv[1]).toLong() : 1000;
    const long n2 = argc > 2 ? QByteArray(argv[2]).toLong() : 10000;
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();
    initWidgetResources();
    installDevice();
    installVision();
    installVisionEditor();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));

    // The camera: the barcode models' settings table, a resource package of one language file,
    // one current solution "S1" without a document.
    QTemporaryDir cameraFiles;
    benchcamera::CameraProcess camera;
    if (!camera.startWithSolution(cameraFiles.path(), QStringLiteral(R"({"resId":"BENCH01","level":1})"), QByteArray()))
        return 1;
    const QString id = QStringLiteral("BENCHCAM");
    ZDDeviceConnector *connector = benchcamera::loginCamera(camera.port(), id);
    if (!connector)
        return 1;

    auto *frame = new VisionEditFrame;
    frame->resize(1400, 860);
    frame->show();
    frame->setParam(id, QVariant());
    waitFor([] { return false; }, 200);

    // The camera's pushes reach the frame through the connection's signal; each one is timed from
    // the signal to the return of the frame's handling.
    auto pushAndTime = [&](const QByteArray &frameBytes, int count) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i) {
            const int before = frame->resultCount();
            const auto start = Clock::now();
            emit connector->messageReceived(frameBytes);
            times.push_back(msSince(start));
            if (frame->resultCount() != before + 1)
                std::fprintf(stderr, "push not taken\n");
            QCoreApplication::processEvents();
        }
        return median(times);
    };
    // One real push over the socket first, so the whole road is known to work.
    camera.push(pushFrame(picture(QSize(64, 48), "BMP"), false));
    waitFor([&] { return frame->resultCount() == 1; }, 3000);
    std::printf("socket push reached the frame: %s\n", frame->resultCount() == 1 ? "yes" : "NO");

    std::printf("(1) GUI time per push, median of 5 runs of 4 pushes (saving on), against two fromData + one scale\n");
    const struct { const char *name; QSize size; } sizes[] = {
        {"0.3 MP", QSize(640, 480)}, {"1.3 MP", QSize(1280, 1024)}, {"5 MP", QSize(2592, 1944)}};
    for (const auto &sz : sizes) {
        for (const char *format : {"BMP", "JPEG"}) {
            const QByteArray image = picture(sz.size, format);
            const QByteArray bytes = pushFrame(image, true);
            std::vector<double> push, bare;
            for (int run = 0; run < 5; ++run) {
                push.push_back(pushAndTime(bytes, 4));
                std::vector<double> b;
                for (int i = 0; i < 4; ++i) {
                    const auto start = Clock::now();
                    QImage a = QImage::fromData(image);
                    QImage c = QImage::fromData(image);
                    QImage t = c.scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                    Q_UNUSED(a)
                    Q_UNUSED(t)
                    b.push_back(msSince(start));
                }
                bare.push_back(median(b));
            }
            const double p = median(push), q = median(bare);
            std::printf("  %-6s %-4s  push %7.2f ms  bare %7.2f ms  ratio %.2f\n", sz.name, format, p, q, p / q);
            // Let the saver drain before the next size, and free the disk.
            waitSleeping([&] { return !frame->imageSaver() || frame->imageSaver()->queuedCount() == 0; }, 60000);
            waitFor([] { return false; }, 300);
            if (frame->imageSaver())
                for (const QFileInfo &f : QDir(frame->imageSaver()->saveDir()).entryInfoList(QDir::Files))
                    QFile::remove(f.absoluteFilePath());
        }
    }

    std::printf("(2) saver throughput against sequential writes (1.3 MP BMP, 40 pictures, median of 5)\n");
    {
        const QByteArray image = picture(QSize(1280, 1024), "BMP");
        std::vector<double> saver, plain;
        for (int run = 0; run < 5; ++run) {
            QTemporaryDir a, b;
            auto start = Clock::now();
            {
                DeviceImageSaver s;
                s.setSaveDir(a.path());
                for (int i = 0; i < 40; ++i)
                    s.saveImage(image, QStringLiteral("bmp"));
            }
            saver.push_back(msSince(start));
            start = Clock::now();
            for (int i = 0; i < 40; ++i) {
                QFile f(b.filePath(QStringLiteral("p%1.bmp").arg(i)));
                f.open(QIODevice::WriteOnly);
                f.write(image);
            }
            plain.push_back(msSince(start));
        }
        const double s = median(saver), p = median(plain);
        std::printf("  saver %.1f ms  sequential %.1f ms  ratio %.2f\n", s, p, s / p);
    }

    std::printf("(3) memory and stalls (1.3 MP JPEG, result tab on, saving off)\n");
    {
        const QByteArray bytes = pushFrame(picture(QSize(1280, 1024), "JPEG"), false);
        long done = 0;
        auto pushMany = [&](long until) {
            for (; done < until; ++done) {
                emit connector->messageReceived(bytes);
                if (done % 20 == 0)
                    QCoreApplication::processEvents();
            }
        };
        pushMany(n1);
        const long rss1 = rssKb();
        pushMany(n2);
        const long rss2 = rssKb();
        std::printf("  RSS after %ld pushes %ld KiB, after %ld pushes %ld KiB, growth %.1f %%\n", n1, rss1, n2, rss2,
                    100.0 * double(rss2 - rss1) / double(rss1));
        std::printf("  (the camera's own process, not counted above: %ld KiB)\n", rssKb(QString::number(camera.pid())));

        double longest = 0;
        auto last = Clock::now();
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, msSince(last));
            last = Clock::now();
        });
        const int before = frame->resultCount();
        // One push now, 99 more on the camera's timer: 20 a second.
        tick.start(1);
        last = Clock::now();
        camera.push(bytes);
        camera.repeat(99, 50);
        waitSleeping([&] { return frame->resultCount() >= before + 100; }, 20000, 1);
        std::printf("  20 push/s burst over the socket: %d pushes taken, longest stall of a 1 ms timer %.1f ms\n",
                    frame->resultCount() - before, longest);
    }
    delete frame;
    ZDLoginedDevicesManage::instance()->disconnectAllDevicesEx();
    return 0;
}
