// The live image view against bare displays of the same pictures, in one run against one
// simulated scanner on loopback (run through scripts/netns-run.sh; offscreen):
// (1) appendImage of a 1280 x 800 raw frame, grey and NV12, each with a 20-record extension of
//     detail level 5 (conversion, scene, marks, wall entry and its thumbnail, painted), against
//     QPixmap::loadFromData of the BMP the conversion gives, QGraphicsPixmapItem::setPixmap in a
//     shown QGraphicsView and a smooth 200 x 200 thumbnail, painted alike; median of 5 rounds of
//     20 pictures. Goal: grey within 1.5 times. The grey frame is also measured without the
//     marks' text (every text field switched off, the outlines still drawn), without the wall,
//     without both, shown at its actual size instead of scaled to fit the view, and at its actual
//     size without text and wall (what the bare display does), to show what each costs; for NV12 the share of i420ToBmp is printed. An argument ("grey",
//     "grey-notext", "grey-nowall", "grey-neither", "grey-1to1", "grey-bare1to1", "NV12") measures that variant
//     alone (for profiling it).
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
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

    // The variants: the whole view, and the grey one without the marks' text, without the
    // wall, without both, and shown at its actual size (the tool bar's "showfit" checked: the
    // picture drawn one to one, not scaled smoothly to fit the view, as the bare display is).
    struct Variant
    {
        const char *name;
        bool nv12;
        bool text;
        bool wall;
        bool actualSize;
    };
    const Variant variants[] = {{"grey", false, true, true, false},
                                {"grey-notext", false, false, true, false},
                                {"grey-nowall", false, true, false, false},
                                {"grey-neither", false, false, false, false},
                                {"grey-1to1", false, true, true, true},
                                {"grey-bare1to1", false, false, false, true},
                                {"NV12", true, true, true, false}};
    const QByteArray only = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    std::vector<int> chosen;
    for (int v = 0; v < int(sizeof variants / sizeof variants[0]); ++v)
        if (only.isEmpty() || only == variants[v].name)
            chosen.push_back(v);
    if (chosen.empty()) {
        std::fprintf(stderr, "unknown variant %s\n", only.constData());
        return 2;
    }

    // One simulated scanner per frame format; one view per variant, those without text made
    // with every text field switched off (the mark kit reads the setting when it is made).
    std::unique_ptr<devtest::LoggedInScanner> scanners[2];
    for (int f = 0; f < 2; ++f) {
        scanners[f] = std::make_unique<devtest::LoggedInScanner>();
        const QByteArray size = f == 0 ? QByteArray("1280W800H") : QByteArray("1280W1200H");
        const QByteArray format = f == 0 ? QByteArray("0") : QByteArray("YUV420");
        if (!scanners[f]->start(QStringLiteral("BENCHLIVE%1").arg(f), {}, [&](devtest::SimScanner &s) {
                s.set(QStringLiteral("IMGGWH"), size, size, size);
                s.set(QStringLiteral("IMGFMT"), format, format, format);
            })) {
            std::fprintf(stderr, "the simulated scanner did not start\n");
            return 1;
        }
    }
    std::vector<std::unique_ptr<BCodeImageView>> views(chosen.size());
    for (const bool text : {true, false}) {
        ZDSettings::instance()->setValue(QStringLiteral("nodraw"),
                                         text ? QString() : QStringLiteral("T,P,M,C,X,D,A,Q,G"),
                                         QStringLiteral("MARKKIT"));
        for (size_t i = 0; i < chosen.size(); ++i) {
            const Variant &variant = variants[chosen[i]];
            if (variant.text != text)
                continue;
            views[i] = std::make_unique<BCodeImageView>();
            views[i]->resize(1200, 800);
            views[i]->setupView(variant.wall, true);
            views[i]->setDevice(scanners[variant.nv12 ? 1 : 0]->connector.get());
            views[i]->show();
            // One picture first: the first one is fitted whatever the zoom.
            views[i]->appendImage(variant.nv12 ? nv12 : grey, ext);
            if (variant.actualSize)
                views[i]->privatePart()->toolButton(QStringLiteral("showfit"))->click();
        }
    }
    ZDSettings::instance()->setValue(QStringLiteral("nodraw"), QString(), QStringLiteral("MARKKIT"));
    QCoreApplication::processEvents();

    std::vector<std::vector<double>> viewMs(chosen.size());
    std::vector<double> bareGreyMs, bareNv12Ms;
    const bool anyGrey = std::any_of(chosen.begin(), chosen.end(), [&](int v) { return !variants[v].nv12; });
    const bool anyNv12 = std::any_of(chosen.begin(), chosen.end(), [&](int v) { return variants[v].nv12; });
    for (int r = 0; r < Rounds; ++r) {
        // The bare displays before the views in even rounds, after them in odd ones, and the
        // views in a turning order.
        const auto bareRound = [&] {
            if (anyGrey)
                bareGreyMs.push_back(perPicture([&] { bare(greyAsBmp); }));
            if (anyNv12)
                bareNv12Ms.push_back(perPicture([&] { bare(nv12AsBmp); }));
        };
        if (r % 2 == 0)
            bareRound();
        for (size_t k = 0; k < chosen.size(); ++k) {
            const size_t i = (k + size_t(r)) % chosen.size();
            const QByteArray &frame = variants[chosen[i]].nv12 ? nv12 : grey;
            BCodeImageView *view = views[i].get();
            viewMs[i].push_back(perPicture([&] { view->appendImage(frame, ext); }));
        }
        if (r % 2 == 1)
            bareRound();
    }
    double i420Ms = 0;
    if (anyNv12) {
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
    const double bareGrey = median(bareGreyMs), bareNv12 = median(bareNv12Ms);
    if (anyGrey)
        std::printf("bare display of the grey picture: %.2f ms\n", bareGrey);
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Variant &variant = variants[chosen[i]];
        const double ms = median(viewMs[i]);
        if (!variant.nv12) {
            std::printf("appendImage %-13s 1280x800, 20 records: %.2f ms, ratio %.2f%s\n", variant.name, ms,
                        ms / bareGrey, i == 0 ? " (goal <= 1.5)" : "");
        } else {
            std::printf("appendImage NV12 1280x800, 20 records: %.2f ms, bare display %.2f ms, ratio %.2f; i420ToBmp "
                        "%.2f ms (%.0f%% of appendImage)\n",
                        ms, bareNv12, ms / bareNv12, i420Ms, 100.0 * i420Ms / ms);
        }
    }
    views.clear();
    scanners[0].reset();
    scanners[1].reset();
    if (!only.isEmpty())
        return 0;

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
