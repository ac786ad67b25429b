// The scanner editor's quick settings page, against the simulated scanner on loopback, in a real
// main window, medians of 5, each printed against a baseline measured in the same run:
// (1) the device pushes decode frames at 500, 2 000 and 5 000 a second for 5 s to the open page:
//     drops, latency p50 and p99 from the device's send to the result pane's appendData, and the
//     GUI thread's longest stall seen by a 1 ms timer; against the same pushes delivered to a
//     bare slot on ZDDeviceConnector::barcodeReceived that appends to a QList.
// (2) Paint of a 600 x 300 time chart with 10^3, 10^5 and 10^6 points, against drawing the same
//     column-thinned line with QPainter::drawLines from a prepared array.
// Run inside the test network:
//   scripts/netns-run.sh build/bin/bench_quick_page [runs] [charts]   ("charts": part 2 only)

#include "BenchScanner.h"
#include "BenchTiming.h"
#include "DeviceTestFixture.h"
#include "MainTestEnv.h"

#include "device/ZDLoginedDevicesManage.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/QuickSettingsWidget.h"
#include "scanner/grading/ZDLineSeriesWidget.h"
#include "scannerview/ResultOutputNetWidget.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <vector>

using benchtiming::median;
using benchtiming::percentile;

namespace {

// Measures the quick settings page against bare baselines in two parts and prints medians side by
// side. In the stream part a Pusher thread paces stamped frames into the simulated device,
// runStream keeps the GUI event loop turning while a 1 ms timer records the longest gap, and a
// hook lambda turns each received frame's stamp into a latency. In each run the page is measured
// first, then cut off from the connector for the bare receiver, then reconnected. In the chart
// part, paintChart times ZDTimeLineSeries::render and paintBare times QPainter::drawLines over a
// line array rebuilt from the chart's own geometry and points. nowNs reads the steady clock, so
// stamps compare only within this process.
qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Builds a frame from the six header bytes, the type as two big-endian bytes, the payload length
// as four big-endian bytes, then the payload; for a 44-byte payload of type 0x1021 the header ends
// 10 21 00 00 00 2C.
QByteArray framed(quint16 type, const QByteArray &payload)
{
    QByteArray frame("QOMRAX");
    frame.append(char(type >> 8)).append(char(type & 0xFF));
    const quint32 n = quint32(payload.size());
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return frame + payload;
}

// One result whose data is the send time in ns.
QByteArray stampedFrame(qint64 ns)
{
    // The stamp sits right after "Data=" as "T<digits>", which stampOf finds by searching for
    // "=T".
    const QByteArray data = "T" + QByteArray::number(ns);
    const QByteArray body = "Symbology=QR Code;Barcode Data=" + data + ';';
    // The record is two type bytes, a zero byte and the body length as two big-endian bytes before
    // the body; a 60-byte body gives 00 3C.
    const QByteArray record = QByteArray("\x10\x21", 2) + '\0' + char(body.size() >> 8) + char(body.size() & 0xFF) + body;
    // A fixed total-length and total-data prefix comes before the single record, all inside a
    // 0x1021 frame.
    return framed(0x1021, "Total Barcode Length=1;Total Barcode Data=x;" + record);
}

// Returns the digits after the first "=T" as a number: for "Data=T1234;" the scan starts at the 1
// and stops at ';', giving 1234. Without "=T" it returns -1, and with no digits toLongLong gives
// 0, so callers keep only values above zero.
qint64 stampOf(const QByteArray &bytes)
{
    const int at = bytes.indexOf("=T");
    if (at < 0)
        return -1;
    int end = at + 2;
    while (end < bytes.size() && bytes.at(end) >= '0' && bytes.at(end) <= '9')
        ++end;
    return bytes.mid(at + 2, end - at - 2).toLongLong();
}

// Pushes `rate` frames a second for `seconds` from a thread of its own (1 ms ticks).
class Pusher : public QThread
{
public:
    Pusher(zdsim::SimulatedDevice *device, int rate, int seconds)
        : m_device(device), m_rate(rate), m_seconds(seconds)
    {
    }
    // Written by the pushing thread and read by runStream once the thread has finished, as the
    // total the run expects.
    std::atomic<int> sent{0};

protected:
    void run() override
    {
        const qint64 start = nowNs();
        const qint64 total = qint64(m_rate) * m_seconds;
        while (sent < total) {
            // Frames owed by now are elapsed ns times the rate over 10^9. At 2 000/s, 3 are due
            // after 1.5 ms. A late tick catches up with a larger burst.
            const qint64 due = (nowNs() - start) * m_rate / 1000000000LL;
            QByteArray burst;
            while (sent < total && sent < due) {
                // Each frame is stamped as it is built, so its latency starts before pushRaw.
                burst += stampedFrame(nowNs());
                ++sent;
            }
            if (!burst.isEmpty())
                m_device->pushRaw(burst);
            // The 1 ms sleep sets the tick, so bursts grow with the rate, to about 5 frames a tick
            // at 5 000/s.
            QThread::usleep(1000);
        }
    }

private:
    zdsim::SimulatedDevice *m_device;
    int m_rate;
    int m_seconds;
};

// Outcome of one runStream: frames sent but never recorded, latency percentiles in ms, and the
// longest gap between timer ticks in ms.
struct StreamResult
{
    int drops = 0;
    double p50 = 0;
    double p99 = 0;
    double stall = 0;
};

// One run: the frames of `rate` for `seconds`; `hook` connects the receiver, which records the
// latency of each frame it sees.
StreamResult runStream(zdsim::SimulatedDevice *device, int rate, int seconds,
                       const std::function<QMetaObject::Connection(std::vector<double> *)> &hook)
{
    // Reserved for every expected frame, so appends up to that count do not reallocate during the
    // run.
    std::vector<double> latencies;
    latencies.reserve(size_t(rate) * seconds);
    // The hook gets a pointer to this local vector; its connection is cut before returning, so
    // later frames cannot write to it.
    const QMetaObject::Connection c = hook(&latencies);
    double stall = 0;
    qint64 last = nowNs();
    QTimer tick;
    // Keeps the longest time between timeouts; the value includes the 1 ms period itself, so a 40
    // ms stall shows as about 40.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = nowNs();
        stall = std::max(stall, double(now - last) / 1e6);
        last = now;
    });
    tick.start(1);
    Pusher pusher(device, rate, seconds);
    pusher.start();
    // The GUI thread handles events in slices of up to 5 ms, so timer ticks and other queued work
    // run while the pusher sends.
    while (!pusher.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const int total = pusher.sent;
    // Frames still in flight get up to 2 s to arrive after the last push. Whatever is still
    // missing counts as dropped.
    benchtiming::waitFor([&] { return int(latencies.size()) >= total; }, 2000);
    tick.stop();
    QObject::disconnect(c);
    StreamResult r;
    // Drops include frames whose stamp did not parse, since those never reach the vector.
    r.drops = total - int(latencies.size());
    // With no latencies the percentiles stay 0 instead of being taken over an empty vector.
    if (!latencies.empty()) {
        r.p50 = percentile(latencies, 0.5);
        r.p99 = percentile(latencies, 0.99);
    }
    r.stall = stall;
    return r;
}

// Only render is timed; the image is allocated and cleared beforehand.
double paintChart(ZDTimeLineSeries &chart)
{
    QImage img(chart.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    const auto start = std::chrono::steady_clock::now();
    chart.render(&img);
    return benchtiming::msSince(start);
}

// Uses the chart's image format, size and pen, so the gap is the chart's own work. The painter's
// setup falls inside the timed span.
double paintBare(const QVector<QLine> &lines, QSize size)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    const auto start = std::chrono::steady_clock::now();
    QPainter p(&img);
    p.setPen(QPen(Qt::red, 2));
    p.drawLines(lines);
    p.end();
    return benchtiming::msSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchtiming::isolateEnvironment(home.path());
    QApplication app(argc, argv);
    // A missing count gives 5, and atoi's 0 for 0 or text is raised to 1.
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    // Exits with 1 when the editor program cannot be set up in the temporary home.
    if (!benchscanner::initEditorProgram(home.path(), [](const QString &from, const QString &to) {
            return benchscanner::copyTree(from, to);
        }))
        return 1;
    MainFrame frame;
    frame.resize(1600, 1000);
    frame.show();

    devtest::SimScanner scanner;
    if (!scanner.start(QStringLiteral("QUICKBENCH")))
        return std::fprintf(stderr, "the simulated scanner did not start\n"), 1;
    std::unique_ptr<ZDDeviceConnector> c = scanner.connect();
    // login reports success as 0; any other value ends the benchmark.
    if (!c || c->login(QStringLiteral("u"), QStringLiteral("p"), false) != 0)
        return std::fprintf(stderr, "the simulated scanner did not log in\n"), 1;
    // The connector leaves the unique_ptr here and is tracked through a QPointer once handed to
    // the device manager.
    QPointer<ZDDeviceConnector> connector = c.release();
    ZDLoginedDevicesManage::instance()->addDevice(scanner.id, connector);
    frame.showPanel(DeviceEditPanel, scanner.id, 1);
    // A missing editor frame, page or result pane all end the run with the same message.
    auto *page = BCodeEditFrame::instance()
        ? qobject_cast<QuickSettingsWidget *>(BCodeEditFrame::instance()->quickPage())
        : nullptr;
    auto *pane = page ? qobject_cast<ResultOutputNetWidget *>(page->resultOutput()) : nullptr;
    if (!pane)
        return std::fprintf(stderr, "the quick settings page has no result table\n"), 1;
    std::printf("quick settings page, result table pane of the scanner view (no stand-in), %d runs\n", runs);

    // With "charts" as the second argument the stream loop breaks at once and the goal line is
    // skipped.
    const bool chartsOnly = argc > 2 && QByteArray(argv[2]) == "charts";
    for (int rate : {500, 2000, 5000}) {
        if (chartsOnly)
            break;
        // Each vector gathers one value per run; the b-prefixed ones hold the bare receiver's
        // results.
        std::vector<double> drops, p50, p99, stall, bDrops, bP50, bP99, bStall;
        for (int run = 0; run < runs; ++run) {
            StreamResult onPage = runStream(scanner.device(), rate, 5, [pane](std::vector<double> *out) {
                // The page's latency is taken when the result pane's parser emits the decoded
                // result.
                return QObject::connect(&pane->parser(), &BarcodeParse::onSignalShowBarcodeInfo,
                                        [out](STRUCT_BARCODE_INFO &info) {
                                            // The data starts with the stamp's T, so "=" is
                                            // prepended to give stampOf its marker: "T1234"
                                            // becomes "=T1234".
                                            const qint64 sent = stampOf("=" + info.byteData);
                                            if (sent > 0)
                                                out->push_back(double(nowNs() - sent) / 1e6);
                                        });
            });
            // Clearing the pane between runs keeps the table from growing across runs.
            pane->clearResults();
            // The bare receiver: the page's stream is cut off while it runs.
            QObject::disconnect(connector, &ZDDeviceConnector::barcodeReceived, page, nullptr);
            QList<QByteArray> kept;
            StreamResult bare = runStream(scanner.device(), rate, 5, [&](std::vector<double> *out) {
                // The bare slot searches the received bytes for the stamp and keeps each one in a
                // QList.
                return QObject::connect(connector, &ZDDeviceConnector::barcodeReceived, [out, &kept](QByteArray data) {
                    kept.append(data);
                    const qint64 sent = stampOf(data);
                    if (sent > 0)
                        out->push_back(double(nowNs() - sent) / 1e6);
                });
            });
            // The next run's page measurement depends on the page receiving the connector's frames
            // again, so it must be reconnected here.
            QObject::connect(connector, &ZDDeviceConnector::barcodeReceived, page, &QuickSettingsWidget::OnBarcodeReceived);
            drops.push_back(onPage.drops);
            p50.push_back(onPage.p50);
            p99.push_back(onPage.p99);
            stall.push_back(onPage.stall);
            bDrops.push_back(bare.drops);
            bP50.push_back(bare.p50);
            bP99.push_back(bare.p99);
            bStall.push_back(bare.stall);
        }
        std::printf("%5d/s: drops %6.0f vs %4.0f   p50 %7.1f ms vs %6.1f ms   p99 %7.1f ms vs %6.1f ms"
                    "   longest stall %6.1f ms vs %5.1f ms\n",
                    rate, median(drops), median(bDrops), median(p50), median(bP50), median(p99), median(bP99),
                    median(stall), median(bStall));
    }
    if (!chartsOnly)
        std::printf("goal: no drop at 2000/s, p99 within the bare p99 + 15 ms\n");

    for (int points : {1000, 100000, 1000000}) {
        ZDTimeLineSeries chart;
        chart.setLinePen(QPen(Qt::red, 2));
        chart.resize(600, 300);
        // Values cycle through 97 steps from 10.0 to 58.0, so every point count spans the same
        // range.
        for (int i = 0; i < points; ++i)
            chart.addPoint(10.0 + (i % 97) * 0.5);
        // The baseline's prepared array: the same column-thinned points.
        QImage warm(chart.size(), QImage::Format_ARGB32_Premultiplied);
        // This untimed first render happens before gridRect, labelWidth, plotHeight and scaleTop
        // are read for the array below.
        chart.render(&warm);
        QRect r = chart.gridRect();
        // The plot area starts after the label column.
        r.setLeft(r.left() + chart.labelWidth());
        // The point count is rounded up to a multiple of 5, with a minimum of 5: 1 000 stays 1 000
        // and 3 becomes 5.
        const qint64 slotCount = ((qMax(points, 5) + 4) / 5) * 5;
        QVector<QLine> lines;
        int lastX = INT_MIN, lastY = 0;
        for (int k = 0; k < points; ++k) {
            // Point k lands at left + (k+1)·width/slotCount in 64-bit math. On a plot 500 wide,
            // 10^6 points put about 2 000 in each column.
            const int x = int(r.left() + ((k + 1) * qint64(r.width())) / slotCount);
            // Only the first point of each column is kept, which is the thinning.
            if (x == lastX)
                continue;
            // The value is scaled by plotHeight over scaleTop and measured up from the bottom
            // edge.
            const int y = int(r.bottom() - (qint64(chart.plotHeight()) * chart.points().at(k)) / chart.scaleTop());
            // INT_MIN marks that no point is kept yet, so the first kept point only starts the
            // polyline.
            if (lastX != INT_MIN)
                lines.append(QLine(lastX, lastY, x, y));
            lastX = x;
            lastY = y;
        }
        std::vector<double> chartMs, bareMs;
        for (int run = 0; run < runs; ++run) {
            chartMs.push_back(paintChart(chart));
            bareMs.push_back(paintBare(lines, chart.size()));
        }
        const QByteArray what = "time chart paint, " + QByteArray::number(points) + " points";
        // The goal label depends on the count: within 2x at 10^3, under 16 ms at 10^6, none at
        // 10^5.
        benchscanner::printRatio(what.constData(), chartMs, bareMs,
                                 points == 1000 ? "within 2x" : points == 1000000 ? "under 16 ms" : "-");
    }
    frame.showPanel(MainPanel);
    ZDLoginedDevicesManage::instance()->disconnectAllDevices();
    return 0;
}
