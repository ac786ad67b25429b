// The training project's image list at 10 000 records, against bare Qt doing the same work in
// the same run (median of 5 rounds each, the two alternating):
//   load + save of "imagelist"     vs  QJsonDocument parse and indented write of the same file
//                                      (goal: within 2x)
//   select-all as the image tree   vs  a QHash<QString,int> marking the same records
//   does it (select per path,          (goal: within 10x)
//   syncSelectionFlags, isSelected
//   per path)
// Prints the core count and the peak RSS. The machine may be shared: run it several times and
// give the range.

#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kRecords = 10000;
const int kRounds = 5;

// Times one call of work in milliseconds on the steady clock.
double trainingBenchMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes a copy and sorts it; with kRounds = 5 it returns index 2.
double trainingBenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString benchImagePath(int i)
{
    // For i = 1234 this gives "/data/images/folder02/img_01234.png"; 500 images per folder makes
    // 20 folders.
    return QStringLiteral("/data/images/folder%1/img_%2.png").arg(i / 500, 2, 10, QLatin1Char('0')).arg(i, 5, 10, QLatin1Char('0'));
}

void report(const char *what, double ours, double bare, double goal)
{
    // A bare time of 0 gives a ratio of 0, which is reported as met.
    const double ratio = bare > 0 ? ours / bare : 0;
    std::printf("%-28s ours %8.2f ms   bare Qt %8.2f ms   ratio %5.2f   (goal <= %.0f: %s)\n", what, ours, bare, ratio,
                goal, ratio <= goal ? "met" : "MISSED");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Debug and info output is switched off so that logging does not count toward either timing.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;

    TrainingContext *context = TrainingContext::instance();
    context->setLocation(dir.path());
    context->setProjectName(QStringLiteral("bench"));
    context->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    QDir().mkpath(context->projectFolder());
    // projectFolder() is joined to "imagelist" without adding a separator.
    const QString listPath = context->projectFolder() + QStringLiteral("imagelist");

    QStringList paths;
    QJsonArray fixture;
    for (int i = 0; i < kRecords; ++i) {
        TrainingImageRecord record;
        record.imageFilePathName = benchImagePath(i);
        // section(0, -2) drops the last segment, giving "/data/images/folder02" for the example
        // above.
        record.imageFilePath = record.imageFilePathName.section(QLatin1Char('/'), 0, -2);
        record.imageFileName = record.imageFilePathName.section(QLatin1Char('/'), -1);
        // Every third record (i % 3 == 0) has no label; the others cycle through 17 labels.
        record.imageLabel = i % 3 ? QStringLiteral("label%1").arg(i % 17) : QString();
        // Odd records are marked and checked, even ones are neither.
        record.bIsMarked = i % 2;
        record.bIsChecked = record.bIsMarked;
        fixture.append(TrainingImageList::recordToJson(record));
        paths.append(record.imageFilePathName);
    }
    const QByteArray fixtureText = QJsonDocument(fixture).toJson(QJsonDocument::Indented);
    // Returns false when the file cannot be opened or is written short.
    auto writeFixture = [&] {
        QFile file(listPath);
        return file.open(QIODevice::WriteOnly) && file.write(fixtureText) == fixtureText.size();
    };
    if (!writeFixture())
        return 1;

    TrainingImageList *list = TrainingImageList::instance();
    std::vector<double> ours, bare;
    const QString barePath = dir.filePath(QStringLiteral("bare-imagelist"));
    for (int round = 0; round < kRounds; ++round) {
        auto runOurs = [&] {
            // Clearing before the timing starts makes load() begin from an empty list in every
            // round.
            list->clear();
            ours.push_back(trainingBenchMs([&] {
                list->load();
                list->save();
            }));
        };
        auto runBare = [&] {
            bare.push_back(trainingBenchMs([&] {
                QFile in(listPath);
                in.open(QIODevice::ReadOnly | QIODevice::Text);
                const QJsonDocument document = QJsonDocument::fromJson(in.readAll());
                // Bare Qt writes to its own file, so listPath is left for the list's own load.
                QFile out(barePath);
                out.open(QIODevice::WriteOnly | QIODevice::Text);
                out.write(document.toJson(QJsonDocument::Indented));
            }));
        };
        // The order alternates by round, so a change of load on the machine affects both sides
        // alike.
        if (round % 2) {
            runBare();
            runOurs();
        } else {
            runOurs();
            runBare();
        }
    }
    // Checks the count left by the last load before any ratio is reported.
    if (list->size() != kRecords) {
        std::fprintf(stderr, "loaded %d records, expected %d\n", list->size(), kRecords);
        return 1;
    }
    std::printf("cores %d, %d records, median of %d rounds\n", QThread::idealThreadCount(), kRecords, kRounds);
    report("imagelist load + save", trainingBenchMedian(ours), trainingBenchMedian(bare), 2);

    // The path-to-index hash is built once, outside every timing.
    QHash<QString, int> index;
    for (int i = 0; i < kRecords; ++i)
        index.insert(paths.at(i), i);
    std::vector<char> marks(size_t(kRecords), 0);
    ours.clear();
    bare.clear();
    int oursSelected = 0, bareSelected = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto runOurs = [&] {
            // The previous round's selection is cleared outside the timing.
            list->clearSelection();
            ours.push_back(trainingBenchMs([&] {
                for (const QString &path : qAsConst(paths))
                    list->select(path);
                // The flags are synced once, after every path is selected and before any
                // isSelected query.
                list->syncSelectionFlags();
                oursSelected = 0;
                for (const QString &path : qAsConst(paths))
                    oursSelected += list->isSelected(path) ? 1 : 0;
            }));
        };
        auto runBare = [&] {
            std::fill(marks.begin(), marks.end(), 0);
            bare.push_back(trainingBenchMs([&] {
                for (const QString &path : qAsConst(paths))
                    marks[size_t(index.value(path))] = 1;
                bareSelected = 0;
                for (const QString &path : qAsConst(paths))
                    bareSelected += marks[size_t(index.value(path))];
            }));
        };
        if (round % 2) {
            runBare();
            runOurs();
        } else {
            runOurs();
            runBare();
        }
    }
    // Both sides must have counted every record as selected, or the timings are not reported.
    if (oursSelected != kRecords || bareSelected != kRecords) {
        std::fprintf(stderr, "selected %d / %d of %d\n", oursSelected, bareSelected, kRecords);
        return 1;
    }
    report("select all 10 000", trainingBenchMedian(ours), trainingBenchMedian(bare), 10);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // getrusage reports ru_maxrss in KiB on Linux.
    std::printf("peak RSS %ld KiB\n", usage.ru_maxrss);
    return 0;
}
