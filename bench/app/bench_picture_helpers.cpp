// The scanner view's picture helpers on 1280 × 800 frames, each against a baseline measured in
// the same run (median of 5):
//  1. i420ToBmp of an NV12 frame against an integer BT.601 conversion into a QImage (RGB888)
//     encoded as BMP the same way; rgbToI420 and rgbToGray8 against OpenCV's cvtColor; and the
//     frames per second each allows against the 50 ms minimum polling interval (20 per second).
//  2. BarcodeInfoParser::parse of a type-5 payload with 64 codes plus paintOverlays into a
//     1280 × 800 QImage, against painting the same polygons and field texts with QPainter alone.
// Each measurement is preceded by one untimed run. Prints ratios; it asserts nothing.

#include "device/ZDDeviceConfigs.h"
#include "scannerview/BarcodeInfo.h"
#include "scannerview/ImageHelpers.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kW = 1280;
constexpr int kH = 800;

// Median of 5 timed runs, each the mean of `reps` repetitions (short work is repeated so that
// one run is long enough to measure on a busy machine).
double medianMs(const std::function<void()> &work, int reps = 1)
{
    // One untimed run first: the first image write loads Qt's image plugins.
    work();
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        for (int r = 0; r < reps; ++r)
            work();
        runs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / reps);
    }
    std::sort(runs.begin(), runs.end());
    return runs[2];
}

void report(const char *what, double ours, double base, const char *baseName)
{
    std::printf("%-34s %8.2f ms  %-28s %8.2f ms  ratio %.2f  (%.0f frames/s; polling allows 20)\n", what, ours,
                baseName, base, ours / base, 1000.0 / ours);
}

// The baseline of 1: integer BT.601 (full range) into RGB888, encoded as BMP.
QByteArray integerNv12ToBmp(const QByteArray &nv12)
{
    QImage image(kW, kH, QImage::Format_RGB888);
    const auto *y = reinterpret_cast<const uchar *>(nv12.constData());
    const uchar *uv = y + kW * kH;
    for (int i = 0; i < kH; ++i) {
        uchar *out = image.scanLine(i);
        const uchar *c = uv + (i / 2) * kW;
        for (int j = 0; j < kW; ++j) {
            const int yy = (y[i * kW + j] - 16) * 298;
            const int u = c[j & ~1] - 128;
            const int v = c[(j & ~1) + 1] - 128;
            out[3 * j] = uchar(qBound(0, (yy + 409 * v + 128) >> 8, 255));
            out[3 * j + 1] = uchar(qBound(0, (yy - 100 * u - 208 * v + 128) >> 8, 255));
            out[3 * j + 2] = uchar(qBound(0, (yy + 516 * u + 128) >> 8, 255));
        }
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return bmp;
}

QByteArray corners(int x, int y)
{
    return QStringLiteral("%1W%2H|%3W%2H|%1W%4H|%3W%4H").arg(x).arg(y).arg(x + 120).arg(y + 60).toLatin1();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    app.setProperty("penWidthRate", 1.0);
    app.setProperty("penHeighRate", 1.0);
    ZDDeviceConfigs::initInstance();
    QRandomGenerator rng(1280);

    QByteArray nv12(kW * kH * 3 / 2, Qt::Uninitialized);
    for (char &c : nv12)
        c = char(16 + rng.bounded(220));
    QByteArray bmp;
    const double base = medianMs([&] { bmp = integerNv12ToBmp(nv12); });
    const double ours = medianMs([&] { i420ToBmp(nv12, kW, kH * 3 / 2, &bmp); });
    report("i420ToBmp", ours, base, "integer BT.601 + BMP");
    std::vector<uchar> rgb(size_t(kW) * kH * 3);
    const double convert = medianMs([&] {
        yuv420spToRgb(kW, kH, reinterpret_cast<const uchar *>(nv12.constData()), rgb.data(), false, true, false, true);
    });
    std::printf("  of which yuv420spToRgb alone: %.2f ms\n", convert);

    QByteArray bgr(kW * kH * 3, Qt::Uninitialized);
    for (char &c : bgr)
        c = char(rng.bounded(256));
    std::vector<uchar> y(kW * kH), u(kW * kH / 4), v(kW * kH / 4);
    const double i420 = medianMs(
        [&] { rgbToI420(kW, kH, reinterpret_cast<const uchar *>(bgr.constData()), y.data(), u.data(), v.data(), 1); });
    cv::Mat bgrMat(kH, kW, CV_8UC3, bgr.data());
    cv::Mat out;
    const double cvI420 = medianMs([&] { cv::cvtColor(bgrMat, out, cv::COLOR_BGR2YUV_I420); }, 10);
    const double cvYcc = medianMs([&] { cv::cvtColor(bgrMat, out, cv::COLOR_BGR2YCrCb); }, 10);
    report("rgbToI420", i420, cvI420, "cv BGR2YUV_I420");
    report("rgbToI420", i420, cvYcc, "cv BGR2YCrCb");
    const double grey = medianMs([&] { rgbToGray8(bgr, kW, kH, 24); }, 10);
    const double cvGrey = medianMs([&] { cv::cvtColor(bgrMat, out, cv::COLOR_BGR2GRAY); }, 10);
    report("rgbToGray8", grey, cvGrey, "cv BGR2GRAY");

    // 2. 64 codes of type 5, all fields drawn (the rule of 20 hides the lines; select one so
    // its lines show, and paint the polygons of all).
    QByteArray message = "IMGTGT5T#64N";
    for (int i = 0; i < 64; ++i)
        message += "12C34X56D78A90Q1500M3S120P1L4D4F5256414E45G" + corners(20 + (i % 8) * 155, 20 + (i / 8) * 98);
    QImage canvas(kW, kH, QImage::Format_RGB32);
    QFont font;
    font.setPixelSize(kH / 35);
    const double parsePaint = medianMs([&] {
        BarcodeInfoParser parser;
        parser.parse(message);
        parser.selectAt(QPointF(80, 50));
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(QPen(Qt::green, kW / 180));
        parser.paintOverlays(&painter);
    }, 20);
    const double painterOnly = medianMs([&] {
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(QPen(Qt::green, kW / 180));
        const int h = painter.fontMetrics().height();
        for (int i = 0; i < 64; ++i) {
            const int x = 20 + (i % 8) * 155, y0 = 20 + (i / 8) * 98;
            const QPoint quad[4] = {{x, y0}, {x + 120, y0}, {x + 120, y0 + 60}, {x, y0 + 60}};
            painter.drawPolygon(quad, 4, Qt::OddEvenFill);
        }
        // The selected code's nine lines.
        const char *labels[] = {"Type", "PPM", "Time", "Contrast", "Signal", "Definition", "Defaced", "Quality", "Code"};
        for (int k = 0; k < 9; ++k) {
            painter.setPen(QPen(Qt::red, kW / 180));
            painter.drawText(QPoint(20, 80 + h * (k + 1)), QStringLiteral("%1 : ").arg(QLatin1String(labels[k])));
            painter.setPen(QPen(Qt::blue, kW / 180));
            painter.drawText(QPoint(90, 80 + h * (k + 1)), QStringLiteral("value"));
        }
    }, 20);
    report("parse + paintOverlays (64 codes)", parsePaint, painterOnly, "QPainter alone");
    return 0;
}
