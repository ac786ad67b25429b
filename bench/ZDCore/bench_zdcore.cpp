// ZDCore figures, each a ratio against a baseline measured in the same run:
//  - exportExcel of 120001 rows x 5 text cells against writing the same cells as CSV with QFile;
//  - compressToMemory of one 50 MiB entry of pseudo-random printable text against zlib's
//    compress2 at the default level on the same bytes.

#include "ZDXls.h"
#include "ZDZip.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <zlib.h>

#include <cstdio>
#include <vector>

namespace {

// Installed as the message handler in main, so Qt debug and warning output is discarded and only
// the printed figures appear.
void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

// The machine is shared: each figure is the best of a few runs, taken alternately.
constexpr int kRuns = 3;

template<typename Work>
double bestMs(double best, Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    const double ms = timer.nsecsElapsed() / 1e6;
    return best < 0 ? ms : qMin(best, ms);
}

// `cells` is row-major and flat: each group of headers.size() cells is written as one line. The
// error is checked after close, because buffered writes can fail only when they are flushed.
bool writeCsv(const QString &path, const QStringList &headers, const QStringList &cells)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(headers.join(',').toUtf8() + '\n');
    const int columns = headers.size();
    for (int i = 0; i < cells.size(); i += columns)
        file.write(cells.mid(i, columns).join(',').toUtf8() + '\n');
    file.close();
    return file.error() == QFileDevice::NoError;
}

// Sums the regular files directly in `dir`, not in subfolders, so every workbook file counted by
// the printout adds to the size, not only results.xls.
qint64 sizeOfFiles(const QString &dir)
{
    qint64 total = 0;
    for (const QFileInfo &info : QDir(dir).entryInfoList(QDir::Files))
        total += info.size();
    return total;
}

void benchExcel()
{
    const QStringList headers{"Index", "Code", "Type", "Time", "Device"};
    QStringList cells;
    // 120001 rows of 5 cells give 600005 cells, reserved at once.
    const int rows = 120001;
    cells.reserve(rows * headers.size());
    for (int r = 0; r < rows; ++r) {
        // For r = 2 the code is 15838 padded to "0000015838"; for r = 125 the time ends
        // "20:02:05"; the last address octet stays within 1..250.
        cells << QString::number(r) << QStringLiteral("ZD%1").arg(r * 7919 % 1000003, 10, 10, QLatin1Char('0'))
              << QStringLiteral("QR Code") << QStringLiteral("2026-12-13 20:%1:%2").arg(r / 60 % 60, 2, 10, QLatin1Char('0')).arg(r % 60, 2, 10, QLatin1Char('0'))
              << QStringLiteral("192.168.1.%1").arg(r % 250 + 1);
    }
    // Separate folders let the workbook count and each size cover one writer's output only; each
    // run overwrites the same file name.
    QTemporaryDir xlsDir, csvDir;
    double csvMs = -1, xlsMs = -1;
    bool ok = true;
    // CSV and Excel alternate within each run, so both see a similar load on the shared machine.
    for (int run = 0; run < kRuns; ++run) {
        // The call comes before `&& ok`, so it still runs after an earlier failure, and one failed
        // run marks the figure FAILED.
        csvMs = bestMs(csvMs, [&] { ok = writeCsv(csvDir.filePath("results.csv"), headers, cells) && ok; });
        xlsMs = bestMs(xlsMs, [&] { ok = ZDXls::exportExcel(xlsDir.filePath("results.xls"), headers, cells) && ok; });
    }
    std::printf("exportExcel 120001x5 cells: %s, %d workbooks, %.1f ms, %.1f MB\n", ok ? "ok" : "FAILED",
                int(QDir(xlsDir.path()).entryList(QDir::Files).size()) , xlsMs, sizeOfFiles(xlsDir.path()) / 1e6);
    std::printf("CSV with QFile (baseline):   %.1f ms, %.1f MB\n", csvMs, sizeOfFiles(csvDir.path()) / 1e6);
    std::printf("ratio time exportExcel / CSV: %.2f\n\n", xlsMs / csvMs);
}

void benchZip()
{
    // 50 * 1024 * 1024 gives 52428800 bytes.
    QByteArray text(50 * 1024 * 1024, '\0');
    // A fixed seed gives the same text on every run, so sizes compare across runs.
    QRandomGenerator rng(20261213);
    for (char &c : text)
        c = char(' ' + rng.bounded(95)); // printable ASCII

    // compressBound is the largest size compress2 can produce, so one buffer allocated outside the
    // timed work always fits.
    std::vector<Bytef> out(compressBound(uLong(text.size())));
    uLongf outSize = 0;
    int rc = Z_OK;
    QByteArray zip;
    bool ok = true;
    double zlibMs = -1, zipMs = -1;
    for (int run = 0; run < kRuns; ++run) {
        zlibMs = bestMs(zlibMs, [&] {
            // Reset each run, because compress2 uses outSize as the buffer's capacity on entry and
            // overwrites it with the compressed length.
            outSize = uLongf(out.size());
            rc = compress2(out.data(), &outSize, reinterpret_cast<const Bytef *>(text.constData()), uLong(text.size()),
                           Z_DEFAULT_COMPRESSION);
        });
        zipMs = bestMs(zipMs, [&] {
            // Cleared so that each run starts from an empty archive and the size printed is that
            // of one run.
            zip.clear();
            ok = ZDZip::compressToMemory({{QStringLiteral("text.txt"), text}}, zip) && ok;
        });
    }

    std::printf("compressToMemory 50 MiB: %s, %.1f ms, %lld bytes\n", ok ? "ok" : "FAILED", zipMs, qlonglong(zip.size()));
    std::printf("zlib compress2 (baseline): %s, %.1f ms, %lu bytes\n", rc == Z_OK ? "ok" : "FAILED", zlibMs, outSize);
    std::printf("ratio time compressToMemory / compress2: %.2f\n", zipMs / zlibMs);
    std::printf("ratio size compressToMemory / compress2: %.4f\n", double(zip.size()) / double(outSize));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(dropMessages);
    // An argument "excel" or "zip" runs that figure alone (for profiling).
    const QStringList args = app.arguments().mid(1);
    // Without arguments both figures run; extra arguments that are neither word run nothing.
    if (args.isEmpty() || args.contains(QStringLiteral("excel")))
        benchExcel();
    if (args.isEmpty() || args.contains(QStringLiteral("zip")))
        benchZip();
    return 0;
}
