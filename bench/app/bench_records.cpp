// Reading stored records, against the simulated scanner on loopback, in a real main window,
// median of 3: 100 000 records of about 40 bytes pushed by the device in 4 KiB brand-header
// frames after its WLSSBT reply, from the reply until the last record is in the page's view and
// in the output file (the quiet period that ends the read is not counted), against a bare path:
// the same frames cut with the same splitter and appended with QPlainTextEdit::appendPlainText
// and QFile::write. Also the same frames handed to the page's slot directly (its own share), the
// GUI thread's longest stall (a 10 ms timer) and records per second.
// The device sends its output as fast as the link takes it (BENCH_RECORDS_GAP=<ms> sends one
// 4 KiB piece every <ms> instead); if frames are lost below the page, the run stops and says how
// many bytes the kit delivered and how many frames the connection object handed out.
// Run inside the test network:
//   scripts/netns-run.sh build/bin/bench_records

#include "BenchTiming.h"
#include "ScannerTestEnv.h"
#include "TestSupport.h"

#include "scanner/BCodeEditFrame.h"
#include "tools/sync/SyncRecords.h"
#include "tools/sync/ZDSyncDlg.h"
#include "tools/sync/ZDSyncWidget.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <vector>

using benchtiming::Clock;
using benchtiming::median;
using benchtiming::msSince;

namespace {

constexpr int kRecords = 100000;
constexpr int kFrameBytes = 4096;
constexpr int kRuns = 3;
constexpr int kGapMs = -1;

QList<QByteArray> makeRecords()
{
    QList<QByteArray> out;
    out.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i)
        out << "2024/01/02,13:30:05,CODE-" + QByteArray::number(i).rightJustified(10, '0') + "-ABCDE";
    return out;
}

// The longest gap between ticks of a 10 ms timer, less the 10 ms.
struct StallProbe
{
    QTimer timer;
    Clock::time_point last = Clock::now();
    double worst = 0;
    StallProbe()
    {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            worst = std::max(worst, msSince(last) - 10);
            last = Clock::now();
        });
        timer.start(10);
    }
};

double bare(const QList<QByteArray> &frames, const QString &path)
{
    QPlainTextEdit view;
    view.resize(520, 300);
    view.show();
    QFile::remove(path);
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Append);
    const auto start = Clock::now();
    syncrecords::Splitter splitter("\r\n");
    for (const QByteArray &frame : frames) {
        QStringList lines;
        QByteArray out;
        for (const QString &text : splitter.take(frame)) {
            const QString line = syncrecords::recordLine(syncrecords::cutRecord(text), QString(), false, false, ",");
            lines << line;
            out += (line + QStringLiteral("\r\n")).toUtf8();
        }
        view.appendPlainText(lines.join(QLatin1Char('\n')));
        file.write(out);
    }
    file.close();
    QCoreApplication::processEvents();
    return msSince(start);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    benchtiming::isolateEnvironment(home.path());
    QApplication app(argc, argv);
    QString why;
    if (!zdtest::insideTestNetwork(&why))
        return std::fprintf(stderr, "not inside the test network: %s\n", qPrintable(why)), 1;
    benchtiming::quietLogging();
    devtest::initDeviceModelTest();
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    MainFrame frame;
    frame.resize(1400, 900);
    frame.show();

    const QList<QByteArray> records = makeRecords();
    zdsim::SimStoredRecords shape;
    shape.records = records;
    shape.frameBytes = kFrameBytes;
    const QList<QByteArray> frames = shape.messages("\r\n");
    const QString outPath = home.filePath(QStringLiteral("records.txt"));
    qint64 totalBytes = 0;
    for (const QByteArray &f : frames)
        totalBytes += f.size();

    std::vector<double> page, plain, stalls, rates, slotOnly;
    for (int run = 0; run < kRuns; ++run) {
        scannertest::OpenScanner d;
        if (!d.start(QStringLiteral("BENCHREC%1").arg(run), {}, {}, {{"Product Name", "ZDS-H100"}}))
            return std::fprintf(stderr, "the simulated scanner did not log in\n"), 1;
        d.scanner.device()->changeModel([&](zdsim::SimDeviceModel &m) { m.storedRecords = shape; });
        // Paced only when asked (see the head).
        const int gap = qEnvironmentVariableIsSet("BENCH_RECORDS_GAP") ? qEnvironmentVariableIntValue("BENCH_RECORDS_GAP") : kGapMs;
        if (gap >= 0)
            d.scanner.device()->setChunking(kFrameBytes, kFrameBytes, gap);
        frame.showPanel(DeviceEditPanel, d.scanner.id, 1);
        ZDSettings::instance()->setValue(QStringLiteral("FilePath"), outPath, QStringLiteral("NSync"));
        ZDSettings::instance()->setValue(QStringLiteral("IsSaveToFile"), 1, QStringLiteral("NSync"));
        QFile::remove(outPath);
        ZDSyncWidget::setQuietPeriodMs(qEnvironmentVariableIntValue("BENCH_RECORDS_QUIET") > 0 ? qEnvironmentVariableIntValue("BENCH_RECORDS_QUIET") : 5000);
        auto *dlg = new ZDSyncDlg(nullptr);
        dlg->show();
        ZDSyncWidget *w = dlg->page();
        benchtiming::waitFor([&] { return !frame.waitingOverlay(); }, 10000);

        std::atomic<qint64> replyNs{0};
        QObject::connect(d.scanner.device(), &zdsim::SimulatedDevice::frameReceived, d.scanner.device(),
                         [&replyNs](int, const QByteArray &payload) {
                             if (payload == "@WLSSBT")
                                 replyNs.store(Clock::now().time_since_epoch().count());
                         }, Qt::DirectConnection);
        qint64 kitBytes = 0;
        int framesOut = 0;
        QObject::connect(ZDDeviceKit::Instance(), &ZDDeviceKit::barcodeReceived, &app,
                         [&](QString, QByteArray b) { kitBytes += b.size(); });
        QObject::connect(d.connector.data(), &ZDDeviceConnector::barcodeReceived, &app, [&](QByteArray) { ++framesOut; });
        StallProbe probe;
        w->findChild<QPushButton *>(QStringLiteral("pushButton_getData"))->click();
        Clock::time_point done{};
        benchtiming::waitFor([&] {
            if (done == Clock::time_point{} && w->dataList().size() >= kRecords)
                done = Clock::now();
            return !w->isReading();
        }, 120000);
        probe.timer.stop();
        if (w->dataList().size() != kRecords || replyNs.load() == 0 || done == Clock::time_point{})
            return std::fprintf(stderr, "the read took %d records of %d (kit bytes %lld of %lld, frames %d of %d)\n",
                                int(w->dataList().size()), kRecords, kitBytes, totalBytes, framesOut, int(frames.size())), 1;
        const double ms = std::chrono::duration<double, std::milli>(
                              done - Clock::time_point(Clock::duration(replyNs.load())))
                              .count();
        page.push_back(ms);
        rates.push_back(kRecords / (ms / 1000.0));
        stalls.push_back(probe.worst);
        if (QFile(outPath).size() != qint64(kRecords) * 23) // "CODE-<10 digits>-ABCDE" CR LF
            return std::fprintf(stderr, "the output file is short\n"), 1;
        // The page's own share: the same frames handed to its slot directly during a read.
        d.scanner.device()->changeModel([](zdsim::SimDeviceModel &m) { m.storedRecords.records.clear(); });
        QFile::remove(outPath);
        w->findChild<QPushButton *>(QStringLiteral("pushButton_getData"))->click();
        const auto slotStart = Clock::now();
        for (const QByteArray &f : frames)
            w->OnBarcodeReceived(f);
        QCoreApplication::processEvents();
        slotOnly.push_back(msSince(slotStart));
        benchtiming::waitFor([&] { return !w->isReading(); }, 60000);
        delete dlg;
        plain.push_back(bare(frames, outPath));
        frame.showPanel(MainPanel);
        scannertest::logoutAll();
    }
    const double mp = median(page), mb = median(plain);
    std::printf("%-58s %9.1f ms vs %9.1f ms  ratio %5.2f  (goal 2)\n",
                "100 000 records in 4 KiB frames, reply to last record", mp, mb, mb > 0 ? mp / mb : 0);
    const double ms = median(slotOnly);
    std::printf("%-58s %9.1f ms vs %9.1f ms  ratio %5.2f  (goal 2)\n",
                "the same frames handed to the page's slot directly", ms, mb, mb > 0 ? ms / mb : 0);
    std::printf("%-58s %9.0f records/s\n", "records per second (page, from the device)", median(rates));
    std::printf("%-58s %9.1f ms\n", "longest GUI stall during the read (10 ms timer)", median(stalls));
    return 0;
}
