// The image tree with 10 000 images in 10 folders (offscreen, median of 5), each measure against
// a baseline of bare Qt in the same run: adding the folders against listing them with QDir into a
// QStandardItemModel; select all and remove against clearing that model; one search keystroke
// against a QSortFilterProxyModel with a fixed-string filter. Also printed: adding the folders
// with a LabelMe file beside each image, and adding the 1 000th region label with a 100-label
// vocabulary (every row is rebuilt).
// Usage: bench_training_tree [--quick]   (--quick: only the measures with a goal, for profiling)

#include "training/ImageOperWidget.h"
#include "training/ImageTreeWidget.h"
#include "training/project/ROILabelStore.h"
#include "training/project/TrainingContext.h"
#include "training/project/TrainingImageList.h"
#include "annotation/ROIGraphicsStore.h"
#include "widgets/GuiHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
// Takes the vector by value so sorting leaves the caller's samples untouched; with the five
// samples used here it returns index 2, the third smallest, and for an even count the upper of the
// two middle values. An empty vector must not be passed.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
// Reads the Linux process status file; a line such as "VmHWM:   123456 kB" becomes "123456 kB"
// after the prefix is cut and trimmed, and its first word gives 123456. Returns -1 when the file
// cannot be opened or has no such line.
long peakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// 10 folders of 1 000 give the 10 000 images the printed header reports.
const int Folders = 10;
const int PerFolder = 1000;

// Encodes one 32 x 24 grey PNG in memory and writes the same bytes to every image,
// root/f0/img0.png up to root/f9/img999.png. With LabelMe files, each image gets a JSON beside it
// naming that image and holding one rectangle labelled "a". Returns the folder paths in creation
// order.
QStringList makeFolders(const QString &root, bool withLabelMe)
{
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
    }
    QStringList folders;
    for (int f = 0; f < Folders; ++f) {
        const QString folder = root + QStringLiteral("/f%1").arg(f);
        // mkpath also creates the root on the first folder.
        QDir().mkpath(folder);
        for (int i = 0; i < PerFolder; ++i) {
            QFile file(folder + QStringLiteral("/img%1.png").arg(i));
            file.open(QIODevice::WriteOnly);
            file.write(png);
            if (withLabelMe) {
                QFile json(folder + QStringLiteral("/img%1.json").arg(i));
                json.open(QIODevice::WriteOnly);
                json.write(QStringLiteral("{\"imagePath\": \"img%1.png\", \"shapes\": [{\"label\": \"a\", "
                                          "\"shape_type\": \"rectangle\", \"points\": [[1, 1], [9, 9]]}]}")
                               .arg(i)
                               .toUtf8());
            }
        }
        folders << folder;
    }
    return folders;
}

// Empties the three stores and recreates the task directory empty, so each timed add starts from
// an empty project instead of adding to the previous run's images.
void resetProject()
{
    ROIGraphicsStore::instance()->clear();
    ROILabelStore::instance()->clear();
    TrainingImageList::instance()->clear();
    QDir(TrainingContext::instance()->taskDirectory()).removeRecursively();
    QDir().mkpath(TrainingContext::instance()->taskDirectory());
}

// Only the button click is timed; building the tree is not. When keep is given the caller owns the
// tree and must delete it.
double treeAdd(const QStringList &folders, ImageTreeWidget **keep = nullptr)
{
    resetProject();
    auto *tree = new ImageTreeWidget(0);
    // The picker hook is replaced so the add button receives these folders without showing a
    // dialog; the list is captured by copy because the hook stays installed after this returns.
    fileDialogCalls().existingDirectories = [folders](QWidget *, const QString &, const QString &) { return folders; };
    const auto start = Clock::now();
    tree->findChild<QPushButton *>(QStringLiteral("addDirBtn"))->click();
    const double ms = msSince(start);
    if (keep)
        *keep = tree;
    else
        delete tree;
    return ms;
}

// Builds what the tree shows with plain Qt: one row per folder and, under it, one two-column row
// per image whose tooltip is the full path. Unsorted listing keeps sorting cost out of the
// baseline. The caller owns the model.
QStandardItemModel *baselineModel(const QStringList &folders)
{
    auto *model = new QStandardItemModel();
    model->setColumnCount(2);
    for (const QString &folder : folders) {
        auto *row = new QStandardItem(folder);
        row->setToolTip(folder);
        const QStringList names = QDir(folder).entryList(
            {QStringLiteral("*.bmp"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.png")},
            QDir::Files, QDir::Unsorted);
        for (const QString &name : names) {
            auto *image = new QStandardItem(name);
            image->setToolTip(folder + QLatin1Char('/') + name);
            row->appendRow({image, new QStandardItem()});
        }
        model->appendRow(row);
    }
    return model;
}
} // namespace

int main(int argc, char **argv)
{
    // Must be set before QApplication is constructed, since that is when the platform plugin is
    // chosen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bool quick = app.arguments().contains(QStringLiteral("--quick"));
    QTemporaryDir dir;
    TrainingContext *context = TrainingContext::instance();
    context->setLocation(dir.path());
    context->setProjectName(QStringLiteral("bench"));
    context->setTrainType(QStringLiteral("OBJECT_DETECTION"));
    QDir().mkpath(dir.path() + QStringLiteral("/bench"));
    const QStringList plain = makeFolders(dir.path() + QStringLiteral("/plain"), false);
    // With --quick the labelled folders are never written and addLabelMe stays empty, which is why
    // its median is printed only without --quick.
    const QStringList labelled = quick ? QStringList() : makeFolders(dir.path() + QStringLiteral("/labelled"), true);
    std::printf("cores %d, %d images in %d folders, median of 5\n", QThread::idealThreadCount(), Folders * PerFolder,
                Folders);

    std::vector<double> add, addBase, addLabelMe, remove, removeBase, search, searchBase;
    for (int run = 0; run < 5; ++run) {
        auto start = Clock::now();
        QStandardItemModel *model = baselineModel(plain);
        addBase.push_back(msSince(start));
        start = Clock::now();
        model->clear();
        removeBase.push_back(msSince(start));
        delete model;

        ImageTreeWidget *tree = nullptr;
        // The tree is kept so the removal can be timed on the same widget that was just filled.
        add.push_back(treeAdd(plain, &tree));
        // Selecting happens before the timer starts, so only the remove button's work is measured.
        tree->treeView()->selectAll();
        start = Clock::now();
        tree->findChild<QPushButton *>(QStringLiteral("removeImageBtn"))->click();
        remove.push_back(msSince(start));
        delete tree;

        if (!quick)
            addLabelMe.push_back(treeAdd(labelled));

        ImageTreeWidget *searched = nullptr;
        // This add only prepares the tree for the search and its time is discarded.
        treeAdd(plain, &searched);
        start = Clock::now();
        // Emitting textEdited directly stands for the keystroke without editing the line edit's
        // text.
        emit searched->searchLineEdit()->textEdited(QStringLiteral("img99"));
        search.push_back(msSince(start));
        delete searched;

        QStandardItemModel *source = baselineModel(plain);
        QSortFilterProxyModel proxy;
        proxy.setRecursiveFilteringEnabled(true);
        proxy.setSourceModel(source);
        // The proxy drives a view so the filter change reaches a tree view, as it does in the
        // widget.
        QTreeView view;
        view.setModel(&proxy);
        start = Clock::now();
        proxy.setFilterFixedString(QStringLiteral("img99"));
        // rowCount makes the proxy answer for its top level after the filter change, keeping that
        // work inside the timed span.
        proxy.rowCount();
        searchBase.push_back(msSince(start));
        delete source;
    }
    // The ratio is ms divided by base, e.g. 30 ms against 10 ms gives 3.00; a non-positive base
    // prints 0. The goal is only printed, never checked.
    auto line = [](const char *what, double ms, double base, const char *goal) {
        std::printf("%-44s %9.1f ms  baseline %9.1f ms  ratio %6.2f  (goal %s)\n", what, ms, base,
                    base > 0 ? ms / base : 0.0, goal);
    };
    line("add folders, no LabelMe files", median(add), median(addBase), "within 3x");
    if (!quick)
        std::printf("%-44s %9.1f ms\n", "add folders, a LabelMe file per image", median(addLabelMe));
    line("select all, then remove", median(remove), median(removeBase), "within 5x");
    line("one search keystroke", median(search), median(searchBase), "within 2x");

    if (quick)
        return 0;
    // The 1 000th region label with a 100-label vocabulary.
    resetProject();
    QStringList vocabulary;
    for (int i = 0; i < 100; ++i)
        vocabulary << QStringLiteral("label%1").arg(i);
    // A vocabulary of 100 names, label0 to label99, is written before the page is built.
    ROILabelStore::instance()->writeVocabulary(vocabulary);
    ImageOperWidget page;
    page.show();
    std::vector<double> thousandth;
    for (int run = 0; run < 5; ++run) {
        QStringList texts, ids;
        // 999 empty texts with ids unique to the run, such as r2_0 to r2_998, so the timed call
        // adds the 1 000th label.
        for (int i = 0; i < 999; ++i) {
            texts << QString();
            ids << QStringLiteral("r%1_%2").arg(run).arg(i);
        }
        // Slots are called by name; a mismatched name or argument type makes invokeMethod return
        // false and nothing is measured.
        QMetaObject::invokeMethod(&page, "addImageROILabelsSlot", Q_ARG(QStringList, texts), Q_ARG(QStringList, ids));
        const auto start = Clock::now();
        QMetaObject::invokeMethod(&page, "addImageROILabelSlot", Q_ARG(QString, QStringLiteral("last%1").arg(run)));
        thousandth.push_back(msSince(start));
        // Clearing between runs lets every run start from zero labels.
        QMetaObject::invokeMethod(&page, "cleanAllROILabelSlot");
    }
    std::printf("%-44s %9.1f ms\n", "the 1 000th region label (100 labels)", median(thousandth));
    std::printf("peak RSS %ld kB\n", peakRssKb());
    return 0;
}
