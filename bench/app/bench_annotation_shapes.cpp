// The annotation regions against bare Qt doing the same work in the same run (median of 5
// rounds each, the two alternating; offscreen):
//   painting 1 000 rotated rectangles and 1 000 arcs   vs  a bare QPainter loop drawing the same
//   with labels and handles into a 4000 x 3000 image       paths with the same pens, brushes and
//                                                          label texts (goal: within 1.5x)
//   cloning 1 000 regions with the copy constructors   vs  copying 1 000 plain structs of the same
//   (the cost of one undo state)                           paths, pens and brushes, each held by
//                                                          pointer as the undo states hold regions
//                                                          (goal: within 3x)
// Prints the core count and the peak RSS. The machine may be shared: run it several times.

#include "annotation/ZDGraphicsROIArc.h"
#include "annotation/ZDGraphicsROIRect.h"
#include "training/project/TrainingContext.h"
#include "visionview/VisionROIBase.h"

#include <QApplication>
#include <QGraphicsRectItem>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Regions per shape. Rectangles and arcs are pushed in pairs, so `regions` ends with 2 000 entries
// alternating rectangle, arc.
const int kRegionsPerShape = 1000;
// An odd count gives the median a true middle value: with 5 rounds, the sorted index 2.
const int kShapeRounds = 5;

// Times one call of `work` on the monotonic clock and returns the wall time in milliseconds.
double shapeBenchMs(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Takes the samples by value so sorting leaves the caller's vector untouched. It expects a
// non-empty vector. For an even count it returns the upper middle value.
double shapeBenchMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A zero bare time gives a ratio of 0, which always reports "met". For example, ours 30 ms against
// bare 20 ms gives 1.50, which meets a goal of 1.5.
void shapeBenchReport(const char *what, double ours, double bare, double goal)
{
    const double ratio = bare > 0 ? ours / bare : 0;
    std::printf("%-34s ours %8.2f ms   bare Qt %8.2f ms   ratio %5.2f   (goal <= %.1f: %s)\n", what, ours, bare, ratio,
                goal, ratio <= goal ? "met" : "MISSED");
}

// What the bare loop draws for one region, prepared outside the timing.
struct PlainRegion
{
    // Rotation about the rectangle's centre. Arcs leave it as the identity.
    QTransform transform;
    QPainterPath outline;
    QPen borderPen;
    QPen textPen;
    QPen markPen;
    QBrush brush;
    QVector<QPointF> handles;
    QVector<QColor> handleColours;
    QString label;
    QPoint labelAt;
    bool rotateHandle = false; // the rectangle's rotation handle: a line and a circle
    QLineF rotateLine;
    QRectF rotateCircle;
};

// Draws in two steps: first the outline, fill, rotation handle and handle squares under the
// region's transform, then the label at 24 points in the painter's own coordinates, so the label
// is not rotated with the shape.
void paintPlain(QPainter &painter, const PlainRegion &r, double handleSize, double tolerance)
{
    painter.save();
    // The second argument combines the transform with the painter's current one instead of
    // replacing it.
    painter.setTransform(r.transform, true);
    painter.setPen(r.borderPen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(r.outline);
    // The border is stroked with no brush and the fill is done separately with `r.brush`, so the
    // painter's brush setting does not affect the fill.
    painter.fillPath(r.outline, r.brush);
    if (r.rotateHandle) {
        painter.drawLine(r.rotateLine);
        painter.drawEllipse(r.rotateCircle);
    }
    // Each square starts at the handle point minus `tolerance`, with side `handleSize`.
    // `handleColours` must be at least as long as `handles`.
    for (int i = 0; i < r.handles.size(); ++i)
        painter.fillRect(QRectF(r.handles[i].x() - tolerance, r.handles[i].y() - tolerance, handleSize, handleSize),
                         r.handleColours[i]);
    // Restoring here drops the transform before the label is drawn.
    painter.restore();
    painter.save();
    QFont font = painter.font();
    font.setPointSize(24);
    painter.setFont(font);
    painter.setPen(r.textPen);
    painter.drawText(r.labelAt, r.label);
    painter.restore();
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built so the offscreen platform is chosen and no display is
    // needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Mutes debug and info logging so log output does not fall inside the timings.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    // Set before any region is built.
    TrainingContext::instance()->setTrainType(QStringLiteral("OBJECT_DETECTION"));

    // Serves as the parent item for the regions' `fromText` and mouse calls and matches the image
    // size.
    QGraphicsRectItem item(0, 0, 4000, 3000);
    std::vector<std::unique_ptr<ZDGraphicsROIBase>> regions;
    std::vector<PlainRegion> plain;
    QStringList labels;
    // The bare loop uses the same handle size and tolerance as the regions, so both sides draw
    // identical handles.
    const double size = ZDGraphicsROIBase::handleSize(), tolerance = ZDGraphicsROIBase::handleTolerance();
    for (int i = 0; i < kRegionsPerShape; ++i) {
        // The grid has 40 columns 95 apart and rows 110 apart. For i = 999: column 39 and row 24
        // give (3805, 2740), so a 60 x 40 rectangle still fits in the 4000 x 3000 image.
        const double x = 100 + (i % 40) * 95, y = 100 + (i / 40) * 110;
        // Labels cycle through 17 texts.
        const QString label = QStringLiteral("label %1").arg(i % 17);
        auto rect = std::make_unique<ZDGraphicsROIRect>();
        // The text is "x1,y1|x2,y2|angle". For i = 41 it is "195,210|255,250|41".
        rect->fromText(&item, QStringLiteral("%1,%2|%3,%4|%5").arg(x).arg(y).arg(x + 60).arg(y + 40).arg(i % 360));
        rect->setRoiText(label);
        const QRectF r = rect->rectItem();
        PlainRegion p;
        p.transform = VisionROIBase::rotationTransform(r.center(), rect->angle());
        p.outline.addRect(r);
        p.borderPen = rect->borderPen();
        p.textPen = rect->textPen();
        p.markPen = rect->markPen();
        p.brush = rect->brush();
        // Eight handles: the four corners and the four edge midpoints, all blue.
        p.handles = {r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), QPointF(r.left(), r.center().y()),
                     QPointF(r.center().x(), r.top()), QPointF(r.right(), r.center().y()), QPointF(r.center().x(), r.bottom())};
        p.handleColours = QVector<QColor>(p.handles.size(), QColor(Qt::blue));
        const QPointF anchor = rect->rotateAnchor();
        p.rotateHandle = true;
        // The line runs from the top-edge midpoint to a point `tolerance` below the rotation
        // anchor.
        p.rotateLine = QLineF(QPointF(r.center().x(), r.top()), QPointF(anchor.x(), anchor.y() + tolerance));
        p.rotateCircle = QRectF(anchor.x() - tolerance, anchor.y() - tolerance, size, size);
        p.label = label;
        p.labelAt = QPoint(int(r.center().x() + 15), int(r.center().y() + 5));
        plain.push_back(p);
        regions.push_back(std::move(rect));

        // The arc is built through mouse gestures: a create press and a release 40 apart, then a
        // drag of the W1 handle. The `i % 7` offset gives seven different arc shapes.
        auto arc = std::make_unique<ZDGraphicsROIArc>();
        arc->mousePress(&item, QPointF(x + 30, y + 60), ROIHitCreate);
        arc->mouseRelease(&item, QPointF(x + 70, y + 60));
        // The hit code of W1 is passed to the press so the following move drags that handle.
        const int hit = arc->hitTest(arc->pointW1());
        arc->mousePress(&item, arc->pointW1(), hit);
        arc->mouseMove(&item, QPointF(x + 30, y + 20 + i % 7));
        arc->mouseRelease(&item, QPointF(x + 30, y + 20 + i % 7));
        arc->setRoiText(label);
        PlainRegion a;
        const QPointF c = arc->center();
        const double radius = arc->radius(), inner = arc->radius() - arc->width();
        a.outline = QPainterPath(c);
        // A pie from the centre, closed and then cut by the inner circle, leaves the band between
        // `inner` and `radius`.
        a.outline.arcTo(QRectF(c.x() - radius, c.y() - radius, 2 * radius, 2 * radius), arc->startAngle(), arc->angleLength());
        a.outline.closeSubpath();
        QPainterPath hole;
        hole.addEllipse(c, inner, inner);
        a.outline -= hole;
        a.borderPen = arc->borderPen();
        a.textPen = arc->textPen();
        a.markPen = arc->markPen();
        a.brush = arc->brush();
        a.handles = {arc->pointA1(), arc->pointA2(), arc->pointR1(), arc->pointR2(), arc->pointW1(), arc->pointW2()};
        // A handles are blue, R handles red and W handles yellow.
        a.handleColours = {Qt::blue, Qt::blue, Qt::red, Qt::red, Qt::yellow, Qt::yellow};
        a.label = label;
        a.labelAt = QPoint(int(c.x() + radius + 15), int(c.y() + 5));
        plain.push_back(a);
        regions.push_back(std::move(arc));
    }

    // 4000 x 3000 pixels at 4 bytes each is about 48 MB.
    QImage image(4000, 3000, QImage::Format_ARGB32);
    std::vector<double> ours, bare;
    for (int round = 0; round < kShapeRounds; ++round) {
        auto runOurs = [&] {
            // The fill happens outside `shapeBenchMs`, so clearing the last round's drawing is not
            // timed.
            image.fill(Qt::white);
            ours.push_back(shapeBenchMs([&] {
                // The painter is created and destroyed inside the timing, so its setup and final
                // flush count on both sides.
                QPainter painter(&image);
                for (const auto &region : regions) {
                    region->paint(&painter, true);
                    region->paintText(&painter, region->roiText());
                }
            }));
        };
        auto runBare = [&] {
            image.fill(Qt::white);
            bare.push_back(shapeBenchMs([&] {
                QPainter painter(&image);
                for (const PlainRegion &p : plain)
                    paintPlain(painter, p, size, tolerance);
            }));
        };
        // The order alternates so neither side always runs on a warm cache. Over 5 rounds, ours
        // goes first three times.
        if (round % 2) {
            runBare();
            runOurs();
        } else {
            runOurs();
            runBare();
        }
    }
    std::printf("cores %d, %d rotated rectangles and %d arcs, median of %d rounds\n", QThread::idealThreadCount(),
                kRegionsPerShape, kRegionsPerShape, kShapeRounds);
    shapeBenchReport("paint with labels and handles", shapeBenchMedian(ours), shapeBenchMedian(bare), 1.5);

    // Cloning 1 000 regions (500 rectangles and 500 arcs) into 10 undo states per round, the
    // figure per state: a single state takes well under a millisecond, too short to time alone
    // on a shared machine.
    const int clones = 1000, states = 10;
    ours.clear();
    bare.clear();
    for (int round = 0; round < kShapeRounds; ++round) {
        // These vectors are declared per round, so the clones are freed at the end of each round,
        // outside the timings.
        std::vector<std::unique_ptr<ZDGraphicsROIBase>> copied;
        std::vector<std::unique_ptr<PlainRegion>> plainCopied;
        // Reserving all 10 000 slots keeps vector growth out of the timings.
        copied.reserve(size_t(clones * states));
        plainCopied.reserve(size_t(clones * states));
        auto runOurs = [&] {
            ours.push_back(shapeBenchMs([&] {
                for (int s = 0; s < states; ++s) {
                    for (int i = 0; i < clones; ++i) {
                        // Only the first 1 000 entries are copied. Because `regions` alternates
                        // rectangle and arc, that is 500 of each.
                        const ZDGraphicsROIBase *region = regions[size_t(i)].get();
                        // The type code picks the concrete copy constructor. The static_cast
                        // relies on the code matching the object's class.
                        if (region->roiType() == ROIShapeRect)
                            copied.push_back(std::make_unique<ZDGraphicsROIRect>(*static_cast<const ZDGraphicsROIRect *>(region)));
                        else
                            copied.push_back(std::make_unique<ZDGraphicsROIArc>(*static_cast<const ZDGraphicsROIArc *>(region)));
                    }
                }
            }) / states);
        };
        auto runBare = [&] {
            bare.push_back(shapeBenchMs([&] {
                for (int s = 0; s < states; ++s) {
                    for (int i = 0; i < clones; ++i)
                        plainCopied.push_back(std::make_unique<PlainRegion>(plain[size_t(i)]));
                }
            }) / states);
        };
        if (round % 2) {
            runBare();
            runOurs();
        } else {
            runOurs();
            runBare();
        }
        // Exits with status 1 if either side did not produce all 10 000 copies.
        if (copied.size() != size_t(clones * states) || plainCopied.size() != size_t(clones * states))
            return 1;
    }
    shapeBenchReport("clone 1 000 regions", shapeBenchMedian(ours), shapeBenchMedian(bare), 3);

    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // On Linux, `ru_maxrss` is reported in kilobytes.
    std::printf("peak RSS %ld KiB\n", usage.ru_maxrss);
    return 0;
}
