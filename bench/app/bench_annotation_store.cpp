// The region store and the OCR sample reader against bare Qt doing the same file and JSON work
// in the same run (median of 5 rounds each, the two alternating):
//   saveFile of one image with 1 000 mixed regions      vs  QJsonDocument::toJson of the same
//                                                           document and a QFile write (goal 3x)
//   loadAll of 2 000 graphics files of 10 regions each   vs  QFile reads and QJsonDocument parses
//   (parsed on parallelThreadCount threads)                 of the same files on as many threads
//                                                           (goal 3x; one thread for comparison)
//   OCRPicDataItemsManager::parseJson of 200 samples of  vs  QJsonDocument parse of the same
//   1280 x 1024 with two Base64 planes each                 document and QByteArray::fromBase64
//                                                           of every plane, the planes kept
//                                                           (goal 1.5x)
// Prints the usable processors, the thread counts and the peak RSS. The machine may be shared: run
// it several times. An argument "save", "load" or "parse" runs that part alone (for a profiler).

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ROIRegions.h"
#include "BenchThreads.h"
#include "base/ParallelEach.h"
#include "base/UsableCores.h"
#include "training/project/OCRPicData.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kStoreRounds = 5;

double storeBenchMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double storeBenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void storeBenchReport(const char *what, double ours, double bare, double goal)
{
    const double ratio = bare > 0 ? ours / bare : 0;
    std::printf("%-44s ours %9.2f ms   bare Qt %9.2f ms   ratio %5.2f   (goal <= %.1f: %s)\n", what, ours, bare,
                ratio, goal, ratio <= goal ? "met" : "MISSED");
}

// Runs both `rounds` times, alternating which goes first; `before`, when given, runs untimed
// ahead of each timed run (it drops what the last run kept).
void alternate(std::vector<double> &ours, std::vector<double> &bare, const std::function<void()> &a,
               const std::function<void()> &b, const std::function<void()> &before = {})
{
    auto timed = [&before](const std::function<void()> &work) {
        if (before)
            before();
        return storeBenchMs(work);
    };
    for (int round = 0; round < kStoreRounds; ++round) {
        if (round % 2) {
            bare.push_back(timed(b));
            ours.push_back(timed(a));
        } else {
            ours.push_back(timed(a));
            bare.push_back(timed(b));
        }
    }
}

// Region i of a mixed set: the nine shapes in turn.
ZDGraphicsROIBase *mixedRegion(int i)
{
    static const int codes[] = {ROIShapeRect, ROIShapeCircle, ROIShapeRing, ROIShapePolygon, ROIShapeLine,
                                ROIShapeLines, ROIShapePLine, ROIShapePoint, ROIShapeArc};
    const int code = codes[i % 9];
    const double x = 50 + (i % 40) * 90, y = 50 + (i / 40 % 30) * 90;
    QString text;
    switch (code) {
    case ROIShapeRect: text = QStringLiteral("%1,%2|%3,%4|%5").arg(x).arg(y).arg(x + 60).arg(y + 40).arg(i % 360); break;
    case ROIShapeCircle: text = QStringLiteral("%1,%2|30").arg(x).arg(y); break;
    case ROIShapeRing: text = QStringLiteral("%1,%2|40|20|0|0").arg(x).arg(y); break;
    case ROIShapePolygon: text = QStringLiteral("%1,%2|%3,%2|%3,%4|%1,%4").arg(x).arg(y).arg(x + 50).arg(y + 30); break;
    case ROIShapeLine: text = QStringLiteral("%1,%2|%3,%4|12").arg(x).arg(y).arg(x + 70).arg(y + 20); break;
    case ROIShapeLines:
        text = QStringLiteral("2|%1,%2|%3,%2|25|%1,%4|%3,%4|25").arg(x).arg(y).arg(x + 60).arg(y + 50);
        break;
    case ROIShapePLine:
        text = QStringLiteral("%1,%2|%3,%2|25|%1,%4|%3,%4|25").arg(x).arg(y).arg(x + 50).arg(y + 40);
        break;
    case ROIShapePoint: text = QStringLiteral("%1,%2").arg(x).arg(y); break;
    default: text = QStringLiteral("%1,%2|40|10|0|0").arg(x).arg(y); break;
    }
    ZDGraphicsROIBase *region = createROIRegion(code);
    region->fromText(nullptr, text);
    region->setRoiText(QStringLiteral("label %1").arg(i % 13));
    return region;
}

ROIGraphicsMap mixedState(int count, int seed)
{
    ROIGraphicsMap state;
    QList<ZDGraphicsROIBase *> &regions = state[QStringLiteral("ROI")][QStringLiteral("OBJECT_DETECTION")];
    for (int i = 0; i < count; ++i)
        regions.append(mixedRegion(seed + i));
    return state;
}

QString addImage(const QString &path)
{
    TrainingImageRecord record;
    record.imageFilePathName = path;
    record.imageFileName = path.section(QLatin1Char('/'), -1);
    record.imageFilePath = path.section(QLatin1Char('/'), 0, -2);
    TrainingImageList::instance()->addImage(record);
    return TrainingImageList::instance()->uuidOf(path);
}

QByteArray samplesDocument(int count, int width, int height)
{
    QByteArray plane(width * height, Qt::Uninitialized);
    for (int i = 0; i < plane.size(); ++i)
        plane[i] = char((i * 7 + i / width) % 251);
    const QString data = QString::fromLatin1(plane.toBase64());
    QByteArray bin = plane;
    std::reverse(bin.begin(), bin.end());
    const QString binData = QString::fromLatin1(bin.toBase64());
    QJsonArray samples;
    for (int i = 0; i < count; ++i) {
        const QJsonArray shape{QJsonArray{10, 10}, QJsonArray{200, 10}, QJsonArray{200, 60}, QJsonArray{10, 60}};
        samples.append(QJsonObject{{"image_width", width}, {"image_height", height}, {"image_channels", 1},
                                   {"image_data", data}, {"image_bin_data", binData},
                                   {"shapes", QJsonArray{QJsonObject{{"points", shape}, {"shape_type", "polygon"},
                                                                     {"label", "AB12"}}}}});
    }
    return QJsonDocument(QJsonArray{QJsonObject{{"unprocessed", samples}}}).toJson(QJsonDocument::Indented);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    TrainingContext *context = TrainingContext::instance();
    context->setLocation(dir.path());
    context->setProjectName(QStringLiteral("bench"));
    context->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    const QString task = context->taskDirectory();
    ROIGraphicsStore *store = ROIGraphicsStore::instance();
    const QString only = app.arguments().value(1);
    auto runs = [&only](const char *part) { return only.isEmpty() || only == QLatin1String(part); };
    std::printf("usable processors %d (QThread::idealThreadCount %d), median of %d rounds\n", usableCoreCount(),
                QThread::idealThreadCount(), kStoreRounds);

    // saveFile of one image with 1 000 regions.
    if (runs("save")) {
        const QString name = dir.path() + QStringLiteral("/images/big.png");
        const QString uuid = addImage(name);
        ROIGraphicsMap state = mixedState(1000, 0);
        store->setHistory(name, 0, {state});
        const QJsonDocument document(ROIGraphicsStore::graphicsDocument(name, state));
        deleteROIGraphicsMap(state);
        const QString barePath = dir.path() + QStringLiteral("/bare-save.json");
        std::vector<double> ours, bare;
        alternate(
            ours, bare, [&] { store->saveFile(name); },
            [&] {
                QFile::remove(barePath);
                QFile file(barePath);
                if (file.open(QIODevice::WriteOnly | QIODevice::Text))
                    file.write(document.toJson(QJsonDocument::Indented));
            });
        if (QFileInfo(task + uuid).size() != QFileInfo(barePath).size())
            std::printf("saved files differ in size\n");
        storeBenchReport("saveFile, 1 000 mixed regions", storeBenchMedian(ours), storeBenchMedian(bare), 3);
        store->removeImage(name);
    }

    // loadAll of 2 000 files of 10 regions each.
    if (runs("load")) {
        for (int i = 0; i < 2000; ++i) {
            const QString name = dir.path() + QStringLiteral("/images/%1.png").arg(i);
            addImage(name);
            ROIGraphicsMap state = mixedState(10, i);
            store->setHistory(name, 0, {state});
            deleteROIGraphicsMap(state);
        }
        store->saveFile(QString());
        store->clear();
        // The store parses its files on parallelThreadCount threads: the bare side reads and
        // parses the same files on as many, and once more on one thread for comparison.
        const int threads = int(parallelThreadCount(2000));
        std::vector<double> ours, bare, bareOne;
        std::atomic<int> bareObjects{0};
        int loadedCount = 0;
        auto bareLoad = [&](int bareThreads) {
            bareObjects = 0;
            const QStringList files = QDir(task).entryList(QDir::Files, QDir::Unsorted);
            benchthreads::bareParallel(files.size(), bareThreads, [&](int i) {
                QFile f(task + files.at(i));
                if (f.open(QIODevice::ReadOnly | QIODevice::Text) && QJsonDocument::fromJson(f.readAll()).isObject())
                    ++bareObjects;
            });
        };
        alternate(
            ours, bare,
            [&] {
                store->loadAll();
                loadedCount = store->names().size();
            },
            [&] { bareLoad(threads); },
            // A project opens into an empty store (closing the last one cleared it).
            [&] { store->clear(); });
        for (int round = 0; round < kStoreRounds; ++round)
            bareOne.push_back(storeBenchMs([&] { bareLoad(1); }));
        if (loadedCount != 2000 || bareObjects != 2000)
            std::printf("loaded %d images, bare %d documents\n", loadedCount, bareObjects.load());
        std::printf("loadAll threads: ours %d, bare %d (usable processors %d, QThread::idealThreadCount %d)\n", threads,
                    threads, usableCoreCount(), QThread::idealThreadCount());
        storeBenchReport("loadAll, 2 000 files of 10 regions", storeBenchMedian(ours), storeBenchMedian(bare), 3);
        std::printf("  bare Qt on one thread %.2f ms (ours against it: %.2f)\n", storeBenchMedian(bareOne),
                    storeBenchMedian(ours) / storeBenchMedian(bareOne));
        store->clear();
    }

    // parseJson of 200 samples of 1280 x 1024.
    if (runs("parse")) {
        const QByteArray document = samplesDocument(200, 1280, 1024);
        std::printf("samples document: %.1f MiB\n", document.size() / 1048576.0);
        OCRPicDataItemsManager *samples = OCRPicDataItemsManager::instance();
        std::vector<double> ours, bare;
        qint64 bareBytes = 0;
        // The bare side keeps the decoded planes as the samples do: dropping each at once would
        // let the allocator hand the same warm pages out again and leave out the cost of holding
        // them. What the last run kept, on either side, is dropped before the timing.
        std::vector<QByteArray> kept;
        int ourCount = 0;
        alternate(
            ours, bare,
            [&] {
                samples->parseJson(document);
                ourCount = samples->samples().size();
            },
            [&] {
                bareBytes = 0;
                const QJsonDocument parsed = QJsonDocument::fromJson(document);
                const QJsonArray groups = parsed.array();
                for (const QJsonValue &group : groups) {
                    const QJsonArray items = group.toObject().value(QStringLiteral("unprocessed")).toArray();
                    for (const QJsonValue &item : items) {
                        const QJsonObject o = item.toObject();
                        kept.push_back(QByteArray::fromBase64(o.value(QStringLiteral("image_data")).toString().toLatin1()));
                        kept.push_back(QByteArray::fromBase64(o.value(QStringLiteral("image_bin_data")).toString().toLatin1()));
                        bareBytes += kept[kept.size() - 2].size() + kept.back().size();
                    }
                }
            },
            [&] {
                samples->parseJson("[]");
                kept.clear();
            });
        if (ourCount != 200 || bareBytes != 200LL * 2 * 1280 * 1024)
            std::printf("parsed %d samples, bare %lld bytes\n", ourCount, bareBytes);
        storeBenchReport("parseJson, 200 samples of 1280 x 1024", storeBenchMedian(ours), storeBenchMedian(bare), 1.5);
        samples->parseJson("[]");
        kept.clear();
    }

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %ld KiB\n", usage.ru_maxrss);
    return 0;
}
