// The vision result marks against bare Qt doing the same work in the same run (median of 5
// rounds each, the two alternating; offscreen):
//   ZDVisionResultParser + VisionMarkKit::setResults  vs  QJsonDocument::fromJson of the same text
//   + one paint of the kit into a 2592 x 1944 ARGB       and the same primitives drawn straight
//   image, for results of 10, 100 and 1 000 elements     with QPainter in the same pens and fonts
//   (circles, lines, 20-point polygons, texts)           (goal: within 2x at 1 000 elements)
// Prints microseconds per element. Debug trace lines are filtered out in both. The machine may be
// shared: run it several times.

#include "visionview/VisionMarkKit.h"

#include <QApplication>
#include <QImage>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

const int kRounds = 5;
const QSize kImageSize(2592, 1944);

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

QByteArray pointsJson(const QVector<QPointF> &points)
{
    QByteArray json = "[";
    for (int i = 0; i < points.size(); ++i)
        json += (i ? "," : "") + QByteArray("[") + QByteArray::number(points[i].x()) + "," + QByteArray::number(points[i].y()) + "]";
    return json + "]";
}

// n elements spread over the image, a quarter of each kind, in one position.
QByteArray resultJson(int n)
{
    QByteArray elements;
    for (int i = 0; i < n; ++i) {
        const double x = 40 + (i * 97) % 2400, y = 40 + (i * 61) % 1800;
        QByteArray e;
        switch (i % 4) {
        case 0:
            e = "{\"type\":\"circle\",\"id\":\"C" + QByteArray::number(i) + "\",\"points\":" + pointsJson({{x, y}})
                + ",\"radius\":30}";
            break;
        case 1:
            e = "{\"type\":\"line\",\"id\":\"L" + QByteArray::number(i) + "\",\"points\":"
                + pointsJson({{x, y}, {x + 120, y + 40}}) + "}";
            break;
        case 2: {
            QVector<QPointF> polygon;
            for (int k = 0; k < 20; ++k)
                polygon << QPointF(x + 50 * std::cos(k * 0.314159), y + 50 * std::sin(k * 0.314159));
            e = "{\"type\":\"polygon\",\"id\":\"P" + QByteArray::number(i) + "\",\"points\":" + pointsJson(polygon) + "}";
            break;
        }
        default:
            e = "{\"type\":\"text\",\"id\":\"text " + QByteArray::number(i) + "\",\"points\":" + pointsJson({{x, y}}) + "}";
            break;
        }
        elements += (i ? "," : "") + e;
    }
    return "{\"position\":[{\"elements\":[" + elements + "]}]}";
}

// The bare loop: read the same JSON with Qt, draw the same shapes with the marks' pen and font.
void bareDraw(const QByteArray &json, QImage &image)
{
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    QPainter painter(&image);
    QPen pen(QColor(Qt::yellow));
    pen.setWidth(2);
    QFont font = painter.font();
    font.setPixelSize(36);
    for (const QJsonValue &position : root.value("position").toArray()) {
        for (const QJsonValue &value : position.toObject().value("elements").toArray()) {
            const QJsonObject e = value.toObject();
            QVector<QPointF> points;
            for (const QJsonValue &p : e.value("points").toArray())
                points << QPointF(p.toArray().at(0).toDouble(), p.toArray().at(1).toDouble());
            const QString type = e.value("type").toString();
            const QString id = e.value("id").toString();
            painter.save();
            painter.setPen(pen);
            painter.setFont(font);
            if (type == QLatin1String("circle")) {
                const double r = e.value("radius").toDouble();
                const QPointF c = points.first();
                painter.drawEllipse(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
                painter.drawLine(QLine(int(c.x()) - 4, int(c.y()), int(c.x()) + 4, int(c.y())));
                painter.drawLine(QLine(int(c.x()), int(c.y()) - 4, int(c.x()), int(c.y()) + 4));
            } else if (type == QLatin1String("line")) {
                painter.drawLine(QLineF(points.at(0), points.at(1)));
            } else if (type == QLatin1String("polygon")) {
                painter.drawPolygon(QPolygonF(points), Qt::OddEvenFill);
            }
            painter.drawText(points.first(), id);
            painter.restore();
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    std::printf("vision result marks: parse + marks + one paint into %dx%d ARGB, median of %d\n", kImageSize.width(),
                kImageSize.height(), kRounds);
    bool met = true;
    for (int n : {10, 100, 1000}) {
        const QByteArray json = resultJson(n);
        QImage image(kImageSize, QImage::Format_ARGB32);
        std::vector<double> ours, bare;
        for (int round = 0; round < kRounds; ++round) {
            image.fill(Qt::transparent);
            ours.push_back(benchMs([&] {
                VisionResultMap results;
                ZDVisionResultParser(json, &results);
                VisionMarkKit kit(nullptr);
                kit.setResults(QRectF(QPointF(0, 0), kImageSize), results);
                QPainter painter(&image);
                kit.paint(&painter);
            }));
            image.fill(Qt::transparent);
            bare.push_back(benchMs([&] { bareDraw(json, image); }));
        }
        const double o = benchMedian(ours), b = benchMedian(bare);
        const double ratio = b > 0 ? o / b : 0;
        std::printf("%5d elements: ours %8.1f us/element   bare Qt %8.1f us/element   ratio %5.2f\n", n,
                    1000 * o / n, 1000 * b / n, ratio);
        if (n == 1000) {
            met = ratio <= 2.0;
            std::printf("goal at 1 000 elements: ratio <= 2.0: %s\n", met ? "met" : "MISSED");
        }
    }
    return 0;
}
