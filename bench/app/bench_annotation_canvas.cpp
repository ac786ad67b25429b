// The annotation canvas with 1 000 labelled rectangles on a 4000 x 3000 image in a 1600 x 1000
// view, against bare Qt doing the same work in the same run (median of 5 rounds each, the two
// alternating; offscreen):
//   full-frame paint: the view's viewport rendered   vs  a bare QPainter drawing the scaled pixmap
//   into a QImage                                        and the same 1 000 paths with labels into
//                                                        an image of the same size (goal 1.5x)
//   hover handling per event (item and kit: the      vs  1 000 QPainterPath::contains calls
//   colour under the pointer and every hit test,         (goal 2x)
//   without the paint)
//   recordState (an edit's undo state), below the    vs  cloning the same 1 000 regions with
//   cap and at the cap of 51 states                      their copy constructors (goal 2x)
// Then the peak RSS after 60 edits of that image (51 states). Prints the core count. The machine
// may be shared: run it several times.

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ROIRegions.h"
#include "annotation/ZDGraphicsImageItem.h"
#include "annotation/ZDGraphicsROIKit.h"
#include "annotation/ZDGraphicsROIRect.h"
#include "annotation/ZDImageViewWidget.h"
#include "training/project/TrainingContext.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kRegions = 1000;
const int kRounds = 5;
const QSize kImageSize(4000, 3000);
const QSize kViewSize(1600, 1000);

double canvasBenchMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double canvasBenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void canvasBenchReport(const char *what, double ours, double bare, double goal, const char *unit = "ms")
{
    const double ratio = bare > 0 ? ours / bare : 0;
    std::printf("%-40s ours %10.4f %s   bare Qt %10.4f %s   ratio %5.2f   (goal <= %.1f: %s)\n", what, ours, unit,
                bare, unit, ratio, goal, ratio <= goal ? "met" : "MISSED");
    std::fflush(stdout);
}

QImage canvasImage()
{
    QImage image(kImageSize, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = qRgb(x & 0xff, y & 0xff, (x ^ y) & 0xff);
    }
    return image;
}

// 1 000 rectangles of 60 x 40 on a grid over the image, each labelled.
QList<ZDGraphicsROIBase *> makeRegions()
{
    QList<ZDGraphicsROIBase *> regions;
    for (int i = 0; i < kRegions; ++i) {
        const double x = 20 + (i % 40) * 98.0;
        const double y = 20 + (i / 40) * 118.0;
        auto *rect = new ZDGraphicsROIRect;
        rect->setFromPoints(QPolygonF({QPointF(x, y), QPointF(x + 60, y), QPointF(x + 60, y + 40), QPointF(x, y + 40)}));
        rect->setRoiText(QStringLiteral("label %1").arg(i % 20));
        regions << rect;
    }
    return regions;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    std::printf("cores %d, median of %d rounds\n", QThread::idealThreadCount(), kRounds);
    const QString node = QStringLiteral("OBJECT_DETECTION");
    TrainingContext::instance()->setTrainType(node);

    ROIGraphicsMap state;
    state["ROI"][node] = makeRegions();
    ROIGraphicsStore::instance()->setHistory(QStringLiteral("image"), 0, {state});

    QWidget window;
    window.resize(kViewSize);
    auto *canvas = new ZDImageViewWidget(&window);
    canvas->setGeometry(QRect(QPoint(0, 0), kViewSize));
    window.show();
    QCoreApplication::processEvents();
    canvas->setTaskType(node);
    canvas->setFileName(QStringLiteral("image"));
    canvas->loadROIs();
    const QImage image = canvasImage();
    canvas->setImage(image);
    canvas->setROIParams(QVariantMap{{"changedId", "vxROI"}, {"roiType", "ROI"}, {"roiShape", "polygon"}});
    ZDGraphicsImageItem *item = canvas->imageItem();
    ZDGraphicsROIKit *kit = item->roiKit();
    if (kit->roiCount() != kRegions) {
        std::printf("set-up failed: %d regions\n", kit->roiCount());
        return 1;
    }
    QCoreApplication::processEvents();

    // Full-frame paint.
    {
        QWidget *viewport = canvas->imageView()->viewport();
        const QPixmap pixmap = QPixmap::fromImage(image);
        const QList<ZDGraphicsROIBase *> regions = kit->currentList();
        std::vector<QPainterPath> paths;
        std::vector<QString> labels;
        for (ZDGraphicsROIBase *r : regions) {
            QPainterPath path;
            path.addRect(static_cast<ZDGraphicsROIRect *>(r)->rectItem());
            paths.push_back(path);
            labels.push_back(r->roiText());
        }
        const QPen pen = regions.first()->borderPen();
        const QBrush brush = regions.first()->brush();
        std::vector<double> ours, bare;
        for (int round = 0; round < kRounds; ++round) {
            QImage target(viewport->size(), QImage::Format_ARGB32_Premultiplied);
            ours.push_back(canvasBenchMs([&] { viewport->render(&target); }));
            QImage plain(viewport->size(), QImage::Format_ARGB32_Premultiplied);
            bare.push_back(canvasBenchMs([&] {
                QPainter painter(&plain);
                painter.fillRect(plain.rect(), Qt::black);
                painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                       QPainter::SmoothPixmapTransform);
                painter.translate(viewport->width() / 2.0, viewport->height() / 2.0);
                painter.translate(item->pos());
                painter.scale(item->scaleValue(), item->scaleValue());
                painter.drawPixmap(0, 0, pixmap);
                for (size_t i = 0; i < paths.size(); ++i) {
                    painter.setPen(pen);
                    painter.setBrush(Qt::NoBrush);
                    painter.drawPath(paths[i]);
                    painter.fillPath(paths[i], brush);
                    painter.drawText(paths[i].boundingRect().topLeft() - QPointF(0, 4), labels[i]);
                }
            }));
        }
        canvasBenchReport("full-frame paint", canvasBenchMedian(ours), canvasBenchMedian(bare), 1.5);
    }

    // Hover handling per event: a point in no region, so every region is tested.
    {
        QGraphicsScene *scene = item->scene();
        const QPointF nowhere(3990, 2990);
        std::vector<QPainterPath> paths;
        for (ZDGraphicsROIBase *r : kit->currentList()) {
            QPainterPath path;
            path.addRect(static_cast<ZDGraphicsROIRect *>(r)->rectItem());
            paths.push_back(path);
        }
        const int events = 200;
        std::vector<double> ours, bare;
        int hits = 0;
        for (int round = 0; round < kRounds; ++round) {
            ours.push_back(canvasBenchMs([&] {
                for (int e = 0; e < events; ++e) {
                    QGraphicsSceneHoverEvent hover(QEvent::GraphicsSceneHoverMove);
                    hover.setPos(nowhere);
                    hover.setScenePos(item->mapToScene(nowhere));
                    scene->sendEvent(item, &hover);
                }
            }) / events);
            bare.push_back(canvasBenchMs([&] {
                for (int e = 0; e < events; ++e)
                    for (const QPainterPath &path : paths)
                        hits += path.contains(nowhere) ? 1 : 0;
            }) / events);
            QCoreApplication::processEvents(); // the repaints the hovers asked for, untimed
        }
        canvasBenchReport("hover per event", canvasBenchMedian(ours) * 1000, canvasBenchMedian(bare) * 1000, 2, "us");
        if (hits)
            std::printf("(unexpected hits %d)\n", hits);
    }

    // recordState, through an edit that records a state and changes nothing else (removing an
    // id no region has).
    {
        std::vector<double> below, atCap, bare, bareWithDrop;
        for (int round = 0; round < kRounds; ++round) {
            canvas->loadROIs(); // one state again (and new regions shown)
            const QList<ZDGraphicsROIBase *> regions = kit->currentList();
            below.push_back(canvasBenchMs([&] { kit->removeROI(QStringLiteral("nosuch")); }));
            while (kit->historySize() < 51)
                kit->removeROI(QStringLiteral("nosuch"));
            atCap.push_back(canvasBenchMs([&] { kit->removeROI(QStringLiteral("nosuch")); }));
            QList<ZDGraphicsROIBase *> clones;
            clones.reserve(regions.size());
            bare.push_back(canvasBenchMs([&] {
                for (ZDGraphicsROIBase *r : regions)
                    clones << cloneROIRegion(*r);
            }));
            // At the cap the oldest state goes: the bare equivalent also deletes a state's regions.
            const double drop = canvasBenchMs([&] { qDeleteAll(clones); });
            bareWithDrop.push_back(bare.back() + drop);
        }
        canvasBenchReport("recordState below the cap", canvasBenchMedian(below), canvasBenchMedian(bare), 2);
        canvasBenchReport("recordState at the cap (drops the oldest)", canvasBenchMedian(atCap),
                          canvasBenchMedian(bare), 2);
        canvasBenchReport("  the same / cloning and deleting a state", canvasBenchMedian(atCap),
                          canvasBenchMedian(bareWithDrop), 2);
    }

    // Peak RSS after 60 edits of the image.
    canvas->loadROIs();
    for (int i = 0; i < 60; ++i)
        kit->removeROI(QStringLiteral("nosuch"));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("history %d states after 60 edits; peak RSS %ld KiB\n", kit->historySize(), usage.ru_maxrss);
    deleteROIGraphicsMap(state);
    return 0;
}
