// The live image view against bare displays of the same pictures, in one run against one
// simulated scanner on loopback (run through scripts/netns-run.sh; offscreen):
// (1) appendImage of a 1280 x 800 raw frame, grey and NV12, each with a 20-record extension of
//     detail level 5 (conversion, scene, marks, wall entry and its thumbnail, painted), against
//     QPixmap::loadFromData of the BMP the conversion gives, QGraphicsPixmapItem::setPixmap in a
//     shown QGraphicsView and a smooth 200 x 200 thumbnail, painted alike; median of 5 rounds of
//     20 pictures. Goal: grey within 1.5 times. For NV12 the share of i420ToBmp is printed.
//     Arguments: "grey" (grey only), "grey-notext" (grey only, the marks without their text).
// (2) pictures a second with Play at a 50 ms polling interval against a plain loop of getImage
//     on the same connection (on the command thread), 3 s each.

#include "BenchTiming.h"
#include "DeviceTestFixture.h"

#include "base/ZDSettings.h"
#include "scannerview/BCodeImageView.h"
#include "scannerview/BCodeImageWidget.h"
#include "scannerview/BCodeMarkKit.h"
#include "scannerview/ImageHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QTemporaryDir>

#include <atomic>
#include <cstdio>
#include <vector>

namespace {
using benchtiming::Clock;
using benchtiming::median;
using benchtiming::msSince;
using benchtiming::waitFor;

constexpr int Rounds = 5;
constexpr int Pictures = 20;
constexpr int Width = 1280;
constexpr int Height = 800;

QByteArray extension20()
{
    // A triggered picture: its decode records are drawn as marks.
    QByteArray ext = "IMGTGT5T0R0F#20N";
    for (int i = 0; i < 20; ++i) {
        const int x = 40 + (i % 5) * 240, y = 40 + (i / 5) * 180;
        const QByteArray text = QByteArray("CODE-").append(QByteArray::number(i)).toHex();
        ext += "1C0X0D0A3Q" + QByteArray::number(i) + "M3S0P" + QByteArray::number(text.size()) + "L" + text + "G"
               + QByteArray::number(x) + "W" + QByteArray::number(y) + "H|" + QByteArray::number(x + 120) + "W"
               + QByteArray::number(y) + "H|" + QByteArray::number(x) + "W" + QByteArray::number(y + 120) + "H|"
               + QByteArray::number(x + 120) + "W" + QByteArray::number(y + 120) + "H";
    }
    return ext;
}

QByteArray greyFrame()
{
    QByteArray raw(Width * Height, '\0');
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            raw[y * Width + x] = char(((x / 16 + y / 16) % 2) ? 230 : 20);
    return raw;
}

QByteArray nv12Frame()
{
    QByteArray frame = greyFrame();
    frame.append(QByteArray(Width * Height / 2, '\x80'));
    return frame;
}

QByteArray greyBmp(const QByteArray &raw)
{
    QByteArray bmp;
    QByteArray rows = raw;
    appendGray8BmpHeader(Width, Height, raw.size(), &bmp, 8);
    flipImageRows(&rows, Width, Height, rows.size(), 8);
    return bmp + rows;
}

// Milliseconds per picture of `pictures` calls of `one`, each followed by painting.
double perPicture(const std::function<void()> &one)
{
    const auto start = Clock::now();
    for (int i = 0; i < Pictures; ++i) {
        one();
        QCoreApplication::processEvents();
    }
    return msSince(start) / Pictures;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("ZD_DATA_PATH", home.path().toUtf8() + "/data");
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8() + "/config");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchtiming::quietLogging();
    devtest::initDeviceModelTest();
    ZDMarksMnt::instance()->registerBuiltinMarks();

    const QByteArray ext = extension20();
    const QByteArray grey = greyFrame();
    const QByteArray nv12 = nv12Frame();
    const QByteArray greyAsBmp = greyBmp(grey);
    QByteArray nv12AsBmp;
    i420ToBmp(nv12, Width, Height * 3 / 2, &nv12AsBmp);

    // The bare display: one shown graphics view, one pixmap item, one thumbnail.
    QGraphicsScene bareScene;
    QGraphicsPixmapItem *bareItem = bareScene.addPixmap(QPixmap());
    QGraphicsView bareView(&bareScene);
    bareView.resize(1000, 800); // the live view's scene beside its wall
    bareView.show();
    QPixmap thumbnail;
    const auto bare = [&](const QByteArray &bmp) {
        QPixmap pixmap;
        pixmap.loadFromData(bmp, "BMP");
        bareItem->setPixmap(pixmap);
        thumbnail = QPixmap::fromImage(pixmap.toImage().scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    };

    const char *formats[2] = {"0", "YUV420"};
    std::vector<double> viewMs[2], bareMs[2];
    double i420Ms = 0;
    // "grey" as the argument measures the grey picture alone (for profiling it); "grey-notext"
    // the same with every text field of the marks switched off (their outlines still drawn), to
    // show what the marks' text costs.
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    const int kinds = mode.startsWith("grey") ? 1 : 2;
    if (mode == "grey-notext")
        ZDSettings::instance()->setValue(QStringLiteral("nodraw"), QStringLiteral("T,P,M,C,X,D,A,Q,G"),
                                         QStringLiteral("MARKKIT"));
    for (int f = 0; f < kinds; ++f) {
        devtest::LoggedInScanner scanner;
        const QByteArray size = f == 0 ? QByteArray("1280W800H") : QByteArray("1280W1200H");
        if (!scanner.start(QStringLiteral("BENCHLIVE%1").arg(f), {}, [&](devtest::SimScanner &s) {
                s.set(QStringLiteral("IMGGWH"), size, size, size);
                s.set(QStringLiteral("IMGFMT"), formats[f], formats[f], formats[f]);
            })) {
            std::fprintf(stderr, "the simulated scanner did not start\n");
            return 1;
        }
        BCodeImageView view;
        view.resize(1200, 800);
        view.setupView(true, true);
        view.setDevice(scanner.connector.get());
        view.show();
        QCoreApplication::processEvents();
        const QByteArray &frame = f == 0 ? grey : nv12;
        const QByteArray &bmp = f == 0 ? greyAsBmp : nv12AsBmp;
        for (int r = 0; r < Rounds; ++r) {
            // Alternate which runs first.
            if (r % 2 == 0) {
                viewMs[f].push_back(perPicture([&] { view.appendImage(frame, ext); }));
                bareMs[f].push_back(perPicture([&] { bare(bmp); }));
            } else {
                bareMs[f].push_back(perPicture([&] { bare(bmp); }));
                viewMs[f].push_back(perPicture([&] { view.appendImage(frame, ext); }));
            }
        }
        if (f == 1) {
            std::vector<double> conversion;
            for (int r = 0; r < Rounds; ++r) {
                const auto start = Clock::now();
                for (int i = 0; i < Pictures; ++i) {
                    QByteArray out;
                    i420ToBmp(nv12, Width, Height * 3 / 2, &out);
                }
                conversion.push_back(msSince(start) / Pictures);
            }
            i420Ms = median(conversion);
        }
    }
    const double g = median(viewMs[0]), gb = median(bareMs[0]);
    std::printf("appendImage grey 1280x800, 20 records: %.2f ms, bare display %.2f ms, ratio %.2f (goal <= 1.5)\n", g, gb,
                g / gb);
    if (kinds == 1)
        return 0;
    const double n = median(viewMs[1]), nb = median(bareMs[1]);
    std::printf("appendImage NV12 1280x800, 20 records: %.2f ms, bare display %.2f ms, ratio %.2f; i420ToBmp %.2f ms "
                "(%.0f%% of appendImage)\n",
                n, nb, n / nb, i420Ms, 100.0 * i420Ms / n);

    // (2) Play at a 50 ms interval against a plain getImage loop.
    devtest::LoggedInScanner scanner;
    if (!scanner.start(QStringLiteral("BENCHPLAY"), {}, [&](devtest::SimScanner &s) {
            s.set(QStringLiteral("IMGGWH"), "1280W800H", "1280W800H", "1280W800H");
            s.set(QStringLiteral("IMGFMT"), "0", "0", "0");
            s.set(QStringLiteral("SCNMTR"), "0", "0-1", "0");
            s.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.image.bytes = grey; });
        })) {
        std::fprintf(stderr, "the simulated scanner did not start\n");
        return 1;
    }
    ZDSettings::instance()->setValue(QStringLiteral("interval"), QStringLiteral("50"), QStringLiteral("IMGGET"));
    scanner.model->loadImageSettings();
    const int seconds = 3;
    double playFps = 0;
    {
        BCodeImageView view;
        view.resize(1200, 800);
        view.setupView(true, true);
        view.setDevice(scanner.connector.get());
        view.show();
        int shown = 0;
        QObject::connect(scanner.model.data(), &ZDDeviceCommand::signal_ImageData, &view,
                         [&](bool ok, QByteArray, QByteArray) { shown += ok; });
        view.privatePart()->toolButton(QStringLiteral("play"))->click();
        waitFor([] { return false; }, 500);
        const int before = shown;
        const auto start = Clock::now();
        waitFor([] { return false; }, seconds * 1000);
        playFps = (shown - before) / (msSince(start) / 1000.0);
        view.privatePart()->toolButton(QStringLiteral("stop"))->click();
        waitFor([] { return false; }, 300);
    }
    std::atomic<int> fetched{0};
    bool done = false;
    double loopMs = 0;
    scanner.model->addTask(
        [&](QPointer<ZDDeviceCommand> command) {
            const auto start = Clock::now();
            while (command && msSince(start) < seconds * 1000) {
                QByteArray image, extension;
                if (command->getImage(image, extension, false) && !image.isEmpty())
                    ++fetched;
            }
            loopMs = msSince(start);
            return QMap<QString, QByteArray>();
        },
        [&](QPointer<ZDDeviceCommand>, QMap<QString, QByteArray>) { done = true; });
    waitFor([&] { return done; }, (seconds + 10) * 1000);
    const double loopFps = loopMs > 0 ? fetched / (loopMs / 1000.0) : 0;
    std::printf("Play at 50 ms: %.1f pictures/s; plain getImage loop: %.1f pictures/s; ratio %.2f\n", playFps, loopFps,
                loopFps > 0 ? playFps / loopFps : 0.0);
    return 0;
}
