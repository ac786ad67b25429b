// The training wizard and the OCR annotation dialog at scale, each against bare Qt doing the same
// work in the same run (median of 5 rounds each, the two alternating):
//   opening a project of 10 000 images       vs  reading and parsing the same files with QFile
//   (loadProject on its worker, polled as        and QJsonDocument, the per-image files on as many
//   the entry dialog polls it): "imagelist",     threads as the open uses (goal: within 2x; one
//   10 000 graphics files of 10 regions,         thread for comparison)
//   10 000 label files, "labelColorList";
//   into empty stores, as after a close
//   closing the wizard (onClose: its          vs  a QJsonDocument write of the same list
//   "imagelist" save, the stores emptied),        (goal: within 2x)
//   and the "imagelist" save alone
//   building ZDOCRAnnotationDlg with 200      vs  decoding the same planes and scaling 200
//   samples of 1280 x 1024                        pixmaps (goal: within 1.5x)
// Prints the usable processors, the thread counts and the peak RSS. Offscreen. The machine may be shared: run it several
// times and give the range.

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ROIRegions.h"
#include "annotation/ROIShapeCodes.h"
#include "annotation/ZDGraphicsROIBase.h"
#include "BenchThreads.h"
#include "base/ParallelEach.h"
#include "base/UsableCores.h"
#include "base/ZDConfig.h"
#include "training/ZDOCRAnnotationDlg.h"
#include "training/ZDTrainingIndexDlg.h"
#include "training/ZDTrainingMainDlg.h"
#include "training/project/LabelColors.h"
#include "training/project/OCRPicData.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPixmap>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

const int kImages = 10000;
const int kRegions = 10;
const int kSamples = 200;
const int kRounds = 5;

double benchMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double benchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void report(const char *what, double ours, double bare, double goal)
{
    const double ratio = bare > 0 ? ours / bare : 0;
    std::printf("%-34s ours %9.2f ms   bare Qt %9.2f ms   ratio %5.2f   (goal <= %.1f: %s)\n", what, ours, bare, ratio,
                goal, ratio <= goal ? "met" : "MISSED");
}

void alternate(int round, const std::function<void()> &ours, const std::function<void()> &bare)
{
    if (round % 2) {
        bare();
        ours();
    } else {
        ours();
        bare();
    }
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly | QIODevice::Text) ? file.readAll() : QByteArray();
}

// What closing the wizard leaves (its saveAndRelease): empty stores. The program offers the
// entry dialog only while no wizard is open, so a project always opens into them.
void releaseProject()
{
    ROIGraphicsStore::instance()->clear();
    ROILabelStore::instance()->clear();
    TrainingImageList::instance()->clear();
    LabelColorList::instance()->clear();
}

// The project as the entry dialog opens it: the readers on a worker, the GUI thread polling.
int openProject(const QString &folder)
{
    std::atomic<int> loaded{ZDTrainingIndexDlg::kLoadPending};
    std::thread(&ZDTrainingIndexDlg::loadProject, folder, &loaded).detach();
    int result = ZDTrainingIndexDlg::kLoadPending;
    while ((result = loaded.load(std::memory_order_acquire)) == ZDTrainingIndexDlg::kLoadPending) {
        QCoreApplication::processEvents();
        QThread::msleep(10);
    }
    return result;
}

// "imagelist", 10 000 graphics files of 10 rectangles, 10 000 label files, "labelColorList".
bool writeProject(const QString &parent)
{
    TrainingContext *context = TrainingContext::instance();
    context->setLocation(parent);
    context->setProjectName(QStringLiteral("bench"));
    context->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    QDir().mkpath(context->projectFolder());
    context->writeProjectFile();
    TrainingImageList *list = TrainingImageList::instance();
    ROIGraphicsStore *store = ROIGraphicsStore::instance();
    ROILabelStore *labels = ROILabelStore::instance();
    for (int i = 0; i < kImages; ++i) {
        TrainingImageRecord record;
        record.imageFilePath = QStringLiteral("/data/images/folder%1").arg(i / 500, 2, 10, QLatin1Char('0'));
        record.imageFileName = QStringLiteral("img_%1.png").arg(i, 5, 10, QLatin1Char('0'));
        record.imageFilePathName = record.imageFilePath + QLatin1Char('/') + record.imageFileName;
        record.bIsMarked = record.bIsChecked = true;
        list->addImage(record);
        ROIGraphicsMap state;
        ROILabelList entries;
        for (int r = 0; r < kRegions; ++r) {
            ZDGraphicsROIBase *region = createROIRegion(ROIShapeRect);
            region->fromText(nullptr, QStringLiteral("%1,%2|%3,%4|0").arg(r * 10).arg(r * 5).arg(r * 10 + 40).arg(r * 5 + 30));
            region->setRoiText(QStringLiteral("label%1").arg(r % 4));
            state[QStringLiteral("ROI")][QStringLiteral("OBJECT_DETECTION")] << region;
            entries << ROILabelEntry{r + 1, region->roiUUID(), region->roiText()};
        }
        store->setHistory(record.imageFilePathName, 0, {state});
        deleteROIGraphicsMap(state);
        store->saveFile(record.imageFilePathName);
        if (i % 1000 == 999)
            store->clear(); // memory only: the files stay
        labels->setHistory(record.imageFilePathName, {entries}, 0);
    }
    labels->save();
    list->save();
    for (int c = 0; c < 4; ++c)
        LabelColorList::instance()->append(LabelColor{QStringLiteral("label%1").arg(c), QStringLiteral("#%1").arg(c * 1111, 6, 10, QLatin1Char('0'))});
    LabelColorList::instance()->save();
    list->clear();
    labels->clear();
    store->clear();
    LabelColorList::instance()->clear();
    return QFileInfo::exists(context->projectFolder() + QStringLiteral("imagelist"));
}

// The same files read and parsed: the per-image files on `threads` threads (the open parses them
// on as many), the others on this one.
int bareRead(const QString &folder, const QString &task, const QString &labelFolder, int threads)
{
    std::atomic<int> documents{0};
    auto parse = [&](const QString &path) {
        if (!QJsonDocument::fromJson(readAll(path)).isNull())
            ++documents;
    };
    auto parseAll = [&](const QString &dir) {
        QStringList paths;
        for (QDirIterator it(dir, QStringList{QStringLiteral("{*}")}, QDir::Files); it.hasNext();)
            paths << it.next();
        benchthreads::bareParallel(paths.size(), threads, [&](int i) { parse(paths.at(i)); });
    };
    parse(folder + QStringLiteral("/bench"));
    parse(folder + QStringLiteral("/imagelist"));
    parseAll(task);
    parseAll(labelFolder);
    parse(folder + QStringLiteral("/labelColorList"));
    return documents;
}

// 200 grayscale samples of 1280 x 1024 in one group, as "temp.json" carries them.
QByteArray samplesDocument()
{
    QByteArray plane(1280 * 1024, Qt::Uninitialized);
    for (int i = 0; i < plane.size(); ++i)
        plane[i] = char(i * 7 % 251);
    const QByteArray sample = "{\"image_width\":1280,\"image_height\":1024,\"image_channels\":1,\"image_data\":\""
        + plane.toBase64() + "\"}";
    QByteArray text = "[{\"unprocessed\":[";
    text.reserve(kSamples * (sample.size() + 1) + 32);
    for (int i = 0; i < kSamples; ++i) {
        if (i)
            text += ',';
        text += sample;
    }
    text += "]}]";
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    ZDConfig::instance()->setDataRootForTest(dir.filePath(QStringLiteral("data")));
#ifdef MORVANE_SOURCE_DATA
    ZDConfig::instance()->setProgramFolderForTest(QStringLiteral(MORVANE_SOURCE_DATA));
#endif
    std::printf("usable processors %d (QThread::idealThreadCount %d), median of %d rounds\n", usableCoreCount(),
                QThread::idealThreadCount(), kRounds);
    if (!writeProject(dir.path())) {
        std::fprintf(stderr, "cannot write the project\n");
        return 1;
    }
    TrainingContext *context = TrainingContext::instance();
    const QString folder = dir.path() + QStringLiteral("/bench");
    const QString task = context->taskDirectory();
    const QString labelFolder = context->labelDirectory();

    // Opening. The graphics and label files are parsed on parallelThreadCount threads: the bare
    // side reads them on as many, and once more on one thread for comparison. Each open starts
    // from empty stores, as in the program: the last round's project is dropped untimed (freeing
    // its 100 000 regions is the close's work, which the program does on the GUI thread a slice
    // at a time after the wizard has gone).
    const int threads = int(parallelThreadCount(kImages));
    std::vector<double> ours, bare, bareOne;
    int result = -9, documents = 0;
    for (int round = 0; round < kRounds; ++round)
        alternate(round,
                  [&] {
                      releaseProject();
                      ours.push_back(benchMs([&] { result = openProject(folder); }));
                  },
                  [&] { bare.push_back(benchMs([&] { documents = bareRead(folder, task, labelFolder, threads); })); });
    for (int round = 0; round < kRounds; ++round)
        bareOne.push_back(benchMs([&] { bareRead(folder, task, labelFolder, 1); }));
    if (result != 0 || TrainingImageList::instance()->size() != kImages || documents != 2 * kImages + 3) {
        std::fprintf(stderr, "open: result %d, %d images, %d documents (%d graphics files in %s, %d label files)\n", result,
                     TrainingImageList::instance()->size(), documents, int(QDir(task).entryList(QDir::Files).size()),
                     qPrintable(task), int(QDir(labelFolder).entryList(QDir::Files).size()));
        return 1;
    }
    std::printf("open threads for the per-image files: ours %d, bare %d (usable processors %d, "
                "QThread::idealThreadCount %d)\n",
                threads, threads, usableCoreCount(), QThread::idealThreadCount());
    report("open 10 000 images (loadProject)", benchMedian(ours), benchMedian(bare), 2);
    std::printf("  bare Qt on one thread %.2f ms (ours against it: %.2f)\n", benchMedian(bareOne),
                benchMedian(ours) / benchMedian(bareOne));
    {
        // Where the open goes: each reader once, on this thread, from empty stores.
        releaseProject();
        const double project = benchMs([&] { context->readProjectFile(folder); });
        const double images = benchMs([] { TrainingImageList::instance()->load(); });
        const double graphics = benchMs([] { ROIGraphicsStore::instance()->loadAll(); });
        const double labelFiles = benchMs([] { ROILabelStore::instance()->loadAll(); });
        const double colours = benchMs([] { LabelColorList::instance()->load(); });
        std::printf("  of it: project file %.2f, imagelist %.2f, graphics files %.2f, label files %.2f, colours %.2f ms\n",
                    project, images, graphics, labelFiles, colours);
    }

    // Closing: the wizard is built on the open project (not timed), then closed.
    ours.clear();
    bare.clear();
    const QString listPath = folder + QStringLiteral("/imagelist");
    const QString barePath = dir.filePath(QStringLiteral("bare-imagelist"));
    for (int round = 0; round < kRounds; ++round) {
        alternate(round,
                  [&] {
                      if (openProject(folder) != 0)
                          return;
                      auto *wizard = new ZDTrainingMainDlg(nullptr);
                      ours.push_back(benchMs([&] { wizard->onClose(); }));
                      delete wizard;
                  },
                  [&] {
                      const QJsonDocument document = QJsonDocument::fromJson(readAll(listPath));
                      bare.push_back(benchMs([&] {
                          QFile out(barePath);
                          out.open(QIODevice::WriteOnly | QIODevice::Text);
                          out.write(document.toJson(QJsonDocument::Indented));
                      }));
                  });
    }
    if (int(ours.size()) != kRounds || QJsonDocument::fromJson(readAll(listPath)).array().size() != kImages) {
        std::fprintf(stderr, "close: %zu rounds, list of %d\n", ours.size(), int(QJsonDocument::fromJson(readAll(listPath)).array().size()));
        return 1;
    }
    report("close the wizard (whole onClose)", benchMedian(ours), benchMedian(bare), 2);

    // The "imagelist" save of the close alone, on the open project.
    ours.clear();
    bare.clear();
    if (openProject(folder) != 0)
        return 1;
    for (int round = 0; round < kRounds; ++round)
        alternate(round, [&] { ours.push_back(benchMs([&] { TrainingImageList::instance()->save(); })); },
                  [&] {
                      const QJsonDocument document = QJsonDocument::fromJson(readAll(listPath));
                      bare.push_back(benchMs([&] {
                          QFile out(barePath);
                          out.open(QIODevice::WriteOnly | QIODevice::Text);
                          out.write(document.toJson(QJsonDocument::Indented));
                      }));
                  });
    report("  of it the imagelist save", benchMedian(ours), benchMedian(bare), 2);

    // The OCR dialog over 200 large samples.
    if (!OCRPicDataItemsManager::instance()->parseJson(samplesDocument())
        || OCRPicDataItemsManager::instance()->samples().size() != kSamples) {
        std::fprintf(stderr, "the samples were not read\n");
        return 1;
    }
    context->setTrainType(QStringLiteral("OCR_ANNOTATION"));
    ours.clear();
    bare.clear();
    int width = 0, items = 0;
    {
        ZDOCRAnnotationDlg probe;
        width = probe.leftColumn()->sizeHint().width();
    }
    qint64 pixels = 0;
    for (int round = 0; round < kRounds; ++round)
        alternate(round,
                  [&] {
                      ours.push_back(benchMs([&] {
                          ZDOCRAnnotationDlg dialog;
                          items = dialog.sampleTree()->topLevelItem(0)->childCount();
                      }));
                  },
                  [&] {
                      bare.push_back(benchMs([&] {
                          pixels = 0;
                          for (const OCRPicDataItem &sample : OCRPicDataItemsManager::instance()->samples()) {
                              const QImage image = sample.toImage();
                              const QPixmap thumb = QPixmap::fromImage(image).scaled(width, width * 1024 / 1280, Qt::KeepAspectRatio,
                                                                                     Qt::FastTransformation);
                              pixels += thumb.width();
                          }
                      }));
                  });
    if (items != kSamples || pixels == 0) {
        std::fprintf(stderr, "OCR dialog: %d items\n", items);
        return 1;
    }
    report("OCR dialog with 200 x 1280x1024", benchMedian(ours), benchMedian(bare), 1.5);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %ld KiB\n", usage.ru_maxrss);
    return 0;
}
