// The vision image overlay. (1) One overlay render (image, regions and result marks into the back
// buffer, then the front buffer drawn to a target of the image's size) at 1.3, 5 and 20 MP with
// 0, 50 and 500 regions and as many marks, against a bare drawPixmap of the same image plus the
// same primitives drawn straight with QPainter (rectangles with labels, circles with crosses),
// median of 5 in the same run; the buffers' memory. (2) The hover read-out at the image's edge
// and inside, µs per call, beside the old way of reading a pixel (a 1 x 1 pixmap copy, which at
// the edge copies the whole image). (3) Renders per hover event while a polygon is drawn.
// Usage: bench_vision_overlay [overlay|readout|polygon] (offscreen); a part's name runs that part
// alone (for a profiler).

#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionMarkKit.h"
#include "visionview/VisionROIKit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <QLinearGradient>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <vector>

namespace {

// Sorts a copy and returns the element at size / 2, the third of 5 values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Fills the whole frame with a diagonal gradient from dark to light grey. p.end() finishes
// painting before the image is converted to a pixmap.
QPixmap testImage(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(40, 40, 40));
    g.setColorAt(1, QColor(200, 200, 200));
    p.fillRect(image.rect(), g);
    p.end();
    return QPixmap::fromImage(image);
}

// Spreads 100 x 70 rectangles deterministically over the image. Reducing modulo w - 120 keeps x +
// 5 + 100 inside the width, and std::max(1, ...) avoids a zero modulus on tiny images. Example: i
// = 3, w = 1280 gives x = 291 % 1160 = 291, so the rectangle starts at 296.
QRectF regionRect(int i, int w, int h)
{
    const double x = (i * 97) % std::max(1, w - 120);
    const double y = (i * 61) % std::max(1, h - 90);
    return QRectF(x + 5, y + 5, 100, 70);
}

// Keeps each centre at least 60 px from the left and top, so a radius-30 circle stays inside.
// Example: i = 10, w = 1280 gives 60 + 1310 % 1160 = 210.
QPointF markCentre(int i, int w, int h)
{
    return QPointF(60 + (i * 131) % std::max(1, w - 120), 60 + (i * 89) % std::max(1, h - 120));
}

// Produces the ROIs text for node n1: items joined by ';', each
// "name#rect#left,top|right,bottom|0", with names zero-padded to five digits (r00007). The
// coordinates come from regionRect, so the baseline draws the same rectangles.
QString regionDocument(int n, int w, int h)
{
    QStringList items;
    for (int i = 0; i < n; ++i) {
        const QRectF r = regionRect(i, w, h);
        items << QStringLiteral("r%1#rect#%2,%3|%4,%5|0")
                     .arg(i, 5, 10, QLatin1Char('0'))
                     .arg(r.left())
                     .arg(r.top())
                     .arg(r.right())
                     .arg(r.bottom());
    }
    // With n = 0 the Node element has empty text.
    return QStringLiteral("<ROIs><ROI><Node Uuid=\"n1\">%1</Node></ROI></ROIs>").arg(items.join(';'));
}

// One radius-30 circle element per index, centred by markCentre so the baseline draws in the same
// places, all under key "0". For n = 0 the map stays empty instead of holding an empty list.
VisionResultMap markResults(int n, int w, int h)
{
    VisionResultMap map;
    QVector<VisionResultElement> list;
    for (int i = 0; i < n; ++i) {
        const QPointF c = markCentre(i, w, h);
        const QByteArray json = QStringLiteral(R"({"type":"circle","id":"c%1","points":[[%2,%3]],"radius":30})")
                                    .arg(i)
                                    .arg(c.x())
                                    .arg(c.y())
                                    .toUtf8();
        list.append(VisionResultElement{QStringLiteral("c%1").arg(i), QStringLiteral("circle"), json, true});
    }
    if (n > 0)
        map.insert(QStringLiteral("0"), list);
    return map;
}

void overlay()
{
    std::printf("overlay (median of 5, ms): size, shapes+marks, render+blit, render alone, baseline, ratios to the baseline, buffers MB\n");
    const QSize sizes[] = {{1280, 1024}, {2592, 1944}, {5472, 3648}};
    for (const QSize &size : sizes) {
        const int w = size.width();
        const int h = size.height();
        const QPixmap image = testImage(w, h);
        for (int n : {0, 50, 500}) {
            // A fresh item for every size and count, so no buffer or cache carries over from the
            // previous case.
            VisionGraphicsItem item;
            item.setImage(image);
            item.roiKit()->setNodeROIs(QStringLiteral("wf"), regionDocument(n, w, h));
            item.roiKit()->setNode(QStringLiteral("n1"));
            item.roiKit()->editROI(QVariantMap{{"roiType", "ROI"}, {"roiShape", "rect"}, {"roiText", "#Index#"}});
            // Called after setImage, so boundingRect is taken with the image already set.
            item.markKit()->setResults(item.boundingRect(), markResults(n, w, h));
            QImage target(w, h, QImage::Format_ARGB32_Premultiplied);
            std::vector<double> mine, renderOnly, base;
            // The three measurements alternate within each run, so drift on a shared machine hits
            // all three alike.
            for (int run = 0; run < 5; ++run) {
                {
                    // The render alone: what a change costs before the usual repaint's blit.
                    QPainter p(&target);
                    // The first paint and refresh are untimed. The timed paint goes into a 1 x 1
                    // image with an empty clip rectangle, so drawing touches no pixels and the
                    // figure is dominated by the item's own rendering.
                    item.paint(&p, nullptr, nullptr);
                    item.refresh();
                    p.end();
                    QElapsedTimer t;
                    t.start();
                    QImage none(1, 1, QImage::Format_ARGB32_Premultiplied);
                    QPainter q(&none);
                    q.setClipRect(QRect(0, 0, 0, 0));
                    item.paint(&q, nullptr, nullptr);
                    q.end();
                    renderOnly.push_back(t.nsecsElapsed() / 1e6);
                }
                {
                    QPainter p(&target);
                    QElapsedTimer t;
                    t.start();
                    // Refresh and then paint into the full-size target: rendering plus drawing the
                    // result, the cost of one change in a usual repaint.
                    item.refresh();
                    item.paint(&p, nullptr, nullptr);
                    p.end();
                    mine.push_back(t.nsecsElapsed() / 1e6);
                }
                {
                    QPainter p(&target);
                    QElapsedTimer t;
                    t.start();
                    // The baseline's timer includes setting the same render hints and drawing the
                    // whole pixmap before the primitives.
                    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
                    p.drawPixmap(0, 0, image);
                    p.setPen(QPen(Qt::red, 2));
                    for (int i = 0; i < n; ++i) {
                        const QRectF r = regionRect(i, w, h);
                        p.drawRect(r);
                        p.drawText(r.topLeft(), QString::number(i + 1));
                    }
                    p.setPen(QPen(Qt::green, 2));
                    for (int i = 0; i < n; ++i) {
                        const QPointF c = markCentre(i, w, h);
                        p.drawEllipse(c, 30, 30);
                        p.drawLine(c - QPointF(4, 0), c + QPointF(4, 0));
                        p.drawLine(c - QPointF(0, 4), c + QPointF(0, 4));
                        p.drawText(c, QStringLiteral("c%1").arg(i));
                    }
                    p.end();
                    base.push_back(t.nsecsElapsed() / 1e6);
                }
            }
            const double m = median(mine);
            const double r = median(renderOnly);
            const double b = median(base);
            // An arithmetic estimate of three w x h buffers at 4 bytes a pixel, not a measurement.
            // For example, 2592 x 1944 gives 3 x 20,155,392 bytes, about 57.7 MB.
            const double buffers = 3.0 * w * h * 4 / (1024.0 * 1024.0);
            std::printf("%5.1f MP %4d  %8.2f  %8.2f  %8.2f  %5.2f  %5.2f  %6.1f\n", w * double(h) / 1e6, n, m, r, b, m / b,
                        r / b, buffers);
            // Flushed per row, so each row shows as soon as it finishes, even when stdout is
            // piped.
            std::fflush(stdout);
        }
    }
}

void readOut()
{
    std::printf("hover read-out (us per call): size, inside, edge, edge/inside, old inside, old edge\n");
    for (const QSize &size : {QSize(2592, 1944), QSize(5472, 3648)}) {
        VisionGraphicsItem item;
        const QPixmap image = testImage(size.width(), size.height());
        item.setImage(image);
        // Calls f n times under one timer and returns microseconds per call (total ns / 1e3 / n).
        auto time = [](const std::function<void()> &f, int n) {
            QElapsedTimer t;
            t.start();
            for (int i = 0; i < n; ++i)
                f();
            return t.nsecsElapsed() / 1e3 / n;
        };
        // The volatile sink keeps each pixel read from being optimised away.
        volatile int sink = 0;
        const QPointF inside(size.width() / 2.0, size.height() / 2.0);
        // The edge point lies 10 px beyond the right and bottom edges. The old-way read subtracts
        // those 10 px, which puts its 1 x 1 rectangle at (w, h), one pixel past the last column
        // and row.
        const QPointF edge(size.width() + 10, size.height() + 10);
        // Alternating rounds, median of 5: the two figures are a few tens of nanoseconds apart.
        std::vector<double> ins, eds;
        for (int round = 0; round < 5; ++round) {
            // 100,000 calls per round because a single call takes only tens of nanoseconds.
            ins.push_back(time([&] { sink += item.pixelAt(inside).second.red(); }, 100000));
            eds.push_back(time([&] { sink += item.pixelAt(edge).second.red(); }, 100000));
        }
        const double in = median(ins);
        const double ed = median(eds);
        // The old way copies a pixmap on each call, so only 2,000 calls here and 20 at the edge,
        // each timed once rather than as a median.
        const double oldIn = time([&] { sink += image.copy(QRect(inside.toPoint(), QSize(1, 1))).toImage().pixel(0, 0); }, 2000);
        const double oldEd = time([&] { sink += image.copy(QRect(edge.toPoint() - QPoint(10, 10), QSize(1, 1))).toImage().pixel(0, 0); }, 20);
        std::printf("%5.1f MP  %7.3f  %7.3f  %5.2f  %8.3f  %10.1f\n", size.width() * double(size.height()) / 1e6, in, ed,
                    ed / in, oldIn, oldEd);
        std::fflush(stdout);
    }
}

// Starts a polygon edit with two points placed by press and release. It then times 200 hover
// events, each followed by one paint, and takes the item's refresh and render counters before and
// after, so setup work is not counted.
void polygonRepaints()
{
    VisionGraphicsItem item;
    item.setImage(testImage(2592, 1944));
    VisionROIKit *kit = item.roiKit();
    // An empty QVariant loads no existing regions for the workflow.
    kit->setNodeROIs(QStringLiteral("wf"), QVariant());
    kit->setNode(QStringLiteral("n1"));
    kit->editROI(QVariantMap{{"roiType", "ROI"}, {"roiShape", "polygon"}});
    for (const QPointF p : {QPointF(100, 100), QPointF(600, 120)}) {
        kit->pressAt(Qt::LeftButton, p);
        kit->releaseAt(Qt::LeftButton, p);
    }
    QImage target(2592, 1944, QImage::Format_ARGB32_Premultiplied);
    // One painter stays open for all events; the first paint, before the counters are read and the
    // timer starts, keeps the startup render out of the figures.
    QPainter p(&target);
    item.paint(&p, nullptr, nullptr);
    const int refreshes = item.refreshCount();
    const int renders = item.renderCount();
    const int events = 200;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < events; ++i) {
        // x moves one pixel per event and y cycles through seven values, so every hover lands on a
        // new point.
        kit->hoverAt(QPointF(300 + i, 500 + i % 7));
        item.paint(&p, nullptr, nullptr); // the view paints once per event
    }
    const double ms = t.nsecsElapsed() / 1e6;
    p.end();
    // The counters are deltas divided by the event count; for example, 200 renders over 200 events
    // prints 1.00.
    std::printf("polygon creation at 5 MP: %d hover events, %.2f refreshes and %.2f renders per event, %.2f ms per event\n",
                events, double(item.refreshCount() - refreshes) / events, double(item.renderCount() - renders) / events,
                ms / events);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // value(1) is an empty string when no argument is given, so all three parts run; a name that
    // matches none runs nothing.
    const QString only = app.arguments().value(1);
    if (only.isEmpty() || only == QLatin1String("overlay"))
        overlay();
    if (only.isEmpty() || only == QLatin1String("readout"))
        readOut();
    if (only.isEmpty() || only == QLatin1String("polygon"))
        polygonRepaints();
    return 0;
}
