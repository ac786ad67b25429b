// An augmentation run through the data augmentation dialog (offscreen) against the same
// imageAugFromFoder call made directly in the same run: 10 generated 1280 x 960 JPEGs with a
// LabelMe file of 5 rectangles each, detection mode, every kind on with 5 copies per image.
// Median of 5 runs each, taken alternately (the machine is shared). Goal: the dialog within 1.1
// times the direct call; it adds only taking the run's values and the 10 ms polling.

#include "training/ImageVaryCall.h"
#include "training/ZDDataAugmentationDlg.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "base/ZDConfig.h"

#include "ImageVary.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
// Each generated image also becomes one checked, marked record in the training image list.
constexpr int kImages = 10;
constexpr int kRuns = 5;

// Elapsed milliseconds as a double, measured on the steady clock.
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes a copy and sorts it; with kRuns = 5 it returns index 2.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Writes one JPEG and a LabelMe-style JSON of the same stem, then returns the JPEG's path.
QString writeImage(const QString &folder, int index)
{
    QImage picture(1280, 960, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y) {
        // Writing whole QRgb values per scan line is valid because Format_RGB32 stores one 32-bit
        // value per pixel.
        auto *line = reinterpret_cast<QRgb *>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = qRgb((x * 7 + index * 13) % 256, (y * 5 + x) % 256, (x ^ y) % 256);
    }
    const QString path = QStringLiteral("%1/img%2.jpg").arg(folder).arg(index);
    picture.save(path, "JPEG", 90);
    QJsonArray shapes;
    for (int i = 0; i < 5; ++i) {
        // Boxes are 120 x 100 and step 150 right and 90 down: from (200,200)-(320,300) to
        // (800,560)-(920,660), all inside 1280 x 960.
        const int x = 200 + i * 150, y = 200 + i * 90;
        shapes.append(QJsonObject{{"label", "box"},
                                  {"points", QJsonArray{QJsonArray{x, y}, QJsonArray{x + 120, y + 100}}},
                                  {"group_id", QJsonValue()},
                                  {"shape_type", "rectangle"},
                                  {"flags", QJsonObject()}});
    }
    QFile json(QStringLiteral("%1/img%2.json").arg(folder).arg(index));
    json.open(QIODevice::WriteOnly);
    json.write(QJsonDocument(QJsonObject{{"version", "5.2.1"}, {"flags", QJsonObject()}, {"shapes", shapes},
                                         {"imagePath", QStringLiteral("img%1.jpg").arg(index)},
                                         {"imageData", QJsonValue()}, {"imageWidth", 1280}, {"imageHeight", 960}})
                   .toJson());
    return path;
}

// Removes the per-kind output folders so each run writes into empty folders; root must end with
// '/', which it does from main.
void clearResults(const QString &root)
{
    for (const char *kind : {"translation", "rotate", "perspective", "brightness", "contrast", "noise"})
        QDir(root + QLatin1String(kind)).removeRecursively();
}
} // namespace

int main(int argc, char **argv)
{
    // Offscreen only when the caller has not chosen a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    ZDConfig::instance()->setDataRootForTest(dir.filePath(QStringLiteral("data")));
    ZDConfig::instance()->setProgramFolderForTest(QStringLiteral(MORVANE_SOURCE_DATA));
    TrainingContext *context = TrainingContext::instance();
    context->setLocation(dir.path());
    context->setProjectName(QStringLiteral("bench"));
    context->setTrainType(QStringLiteral("OBJECT_DETECTION"));

    const QString images = dir.filePath(QStringLiteral("images"));
    QDir().mkpath(images);
    QStringList files;
    for (int i = 0; i < kImages; ++i) {
        files << writeImage(images, i);
        TrainingImageRecord record;
        record.imageFileName = QFileInfo(files.last()).fileName();
        record.imageFilePath = images;
        record.imageFilePathName = files.last();
        record.bIsChecked = record.bIsMarked = true;
        TrainingImageList::instance()->addImage(record);
    }
    // The trailing '/' is required by clearResults, which appends folder names directly.
    const QString root = dir.filePath(QStringLiteral("results")) + QLatin1Char('/');
    // The same object is written to the settings file and given to fillImageAugParams, so the
    // dialog and the direct call run with the same values.
    const QJsonObject params{{"trainTypeChecked", true},  {"trainType", "-20,20,5,5"},
                             {"rotationChecked", true},   {"rotation", "-10,10,5,5"},
                             {"affineChecked", true},     {"affine", "5,30,5,5"},
                             {"brightnessChecked", true}, {"brightness", "-40,40,10,5"},
                             {"contrastChecked", true},   {"contrast", "0.6,1.4,0.2,5"},
                             {"noiseChecked", true},      {"noise", "0,20,5,5"},
                             {"path", root}};
    // The file is written before the dialog is constructed.
    QFile stored(context->augmentationSettingsPath());
    stored.open(QIODevice::WriteOnly);
    stored.write(QJsonDocument(params).toJson());
    stored.close();

    QLibrary library(imageVaryLibraryPath());
    using AugmentFunction = int (*)(char **, int, ImageAugParams *, int *);
    // A null result, from a library or symbol that cannot be loaded, ends the program with 1.
    auto augment = reinterpret_cast<AugmentFunction>(library.resolve("imageAugFromFoder"));
    if (!augment) {
        std::fprintf(stderr, "cannot load %s: %s\n", qPrintable(library.fileName()), qPrintable(library.errorString()));
        return 1;
    }

    // The library writes below an existing root only.
    QDir().mkpath(root);
    // One dialog serves every run, and its images are loaded once, outside the timings.
    ZDDataAugmentationDlg dialog;
    dialog.loadImages();
    std::vector<double> direct, throughDialog;
    // Timed from just before the click until click() returns.
    auto runDialog = [&]() {
        clearResults(root);
        const auto start = Clock::now();
        dialog.augmentButton()->click();
        throughDialog.push_back(msSince(start));
    };
    for (int run = 0; run < kRuns; ++run) {
        // Which goes first alternates, so a change of load on the machine hits both alike.
        if (run % 2)
            runDialog();
        // The direct run gets empty output folders too, so both runs start alike.
        clearResults(root);
        QByteArray rootBytes;
        ImageAugParams record;
        fillImageAugParams(params, root, Detection, &rootBytes, &record);
        // names points into the buffers of the QByteArrays in copies; those buffers stay put when
        // the QList grows, and copies lives until the augment call has returned.
        QList<QByteArray> copies;
        std::vector<char *> names;
        for (const QString &file : files) {
            copies.append(file.toUtf8());
            names.push_back(copies.last().data());
        }
        // counter is an out-parameter for the call; neither it nor the return value is read.
        int counter = 0;
        const auto start = Clock::now();
        // Only the library call is timed; building the parameters and names happens before start.
        augment(names.data(), int(names.size()), &record, &counter);
        direct.push_back(msSince(start));
        if (run % 2 == 0)
            runDialog();
    }
    const double d = median(direct);
    const double g = median(throughDialog);
    std::printf("cores: %d\n", QThread::idealThreadCount());
    std::printf("augmentation of %d images 1280 x 960, 6 kinds x 5 copies, median of %d:\n", kImages, kRuns);
    std::printf("  direct imageAugFromFoder: %.0f ms\n", d);
    // Ratio of the medians; 1.1 means the dialog took 10% longer than the direct call.
    std::printf("  through the dialog:       %.0f ms  (%.3fx the direct call; goal <= 1.1x)\n", g, g / d);
    std::printf("  single runs (direct / dialog):");
    for (int run = 0; run < kRuns; ++run)
        std::printf(" %.0f/%.0f", direct[size_t(run)], throughDialog[size_t(run)]);
    std::printf(" ms\n");
    return 0;
}
