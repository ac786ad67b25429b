// Log throughput: lines per second through qDebug into the log file, against the same
// pre-formatted lines written with fwrite + fflush per line to one FILE*, with 1 and 8 threads,
// median of 5 runs each, all in this run. The 8-thread log run is then checked: every line
// present exactly once, none interleaved, across all rotated files.
//
// Usage: bench_log [lines per run, default 200000]

#include "base/ZDSaveLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each thread count is measured this many times for both the log and the plain file, and median()
// takes the middle value.
constexpr int kRuns = 5;

// The thread and line numbers make every line unique, and checkLines depends on that to find
// duplicates and gaps. The text around them must stay exactly as checkLines' pattern spells it.
QByteArray messageText(int thread, int line)
{
    return QByteArray("BenchLog::run... thread ") + QByteArray::number(thread) + " line "
           + QByteArray::number(line) + " value=0x1f2e3d4c state=connected port=COM3";
}

// Runs body(thread, firstLine, count) on `threads` threads and returns the elapsed seconds.
double runThreads(int threads, int lines, const std::function<void(int, int)> &body)
{
    std::vector<QThread *> workers;
    // The remainder is dropped. For example, 1001 lines on 8 threads gives 125 per thread, so only
    // 1000 are written. The rates and the check therefore count perThread * threads, not `lines`.
    const int perThread = lines / threads;
    QElapsedTimer timer;
    // The clock starts before the threads are created, so creating, starting and joining them is
    // part of the measured time.
    timer.start();
    for (int t = 0; t < threads; ++t) {
        // Each body receives the thread index and the per-thread count. Capturing `body` by
        // reference holds up because every thread is waited for before this function returns.
        workers.push_back(QThread::create([t, perThread, &body] { body(t, perThread); }));
        workers.back()->start();
    }
    for (QThread *worker : workers) {
        // Deleting a QThread that is still running aborts the program, so each thread is waited
        // for before it is deleted.
        worker->wait();
        delete worker;
    }
    return timer.nsecsElapsed() / 1e9;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    // The sort is done on the caller's copy. With five values this returns index 2, the true
    // middle; with an even count it returns the upper of the two middle values.
    return values[values.size() / 2];
}

double logRate(int threads, int lines, const QString &folder)
{
    QDir().mkpath(folder);
    // A new folder for each run keeps the runs' files apart, so the last 8-thread folder holds
    // only that run's lines for checkLines.
    ZDSaveLog::instance()->setPath(folder);
    const double seconds = runThreads(threads, lines, [](int t, int count) {
        for (int i = 0; i < count; ++i)
            qDebug("%s", messageText(t, i).constData());
    });
    // This is called after the clock has stopped, so its cost is not part of the rate.
    ZDSaveLog::instance()->clear();
    return (lines / threads) * threads / seconds;
}

double plainRate(int threads, int lines, const QString &path)
{
    // Append mode in binary, so nothing is translated. If the file cannot be opened, the rate is
    // reported as 0.
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "ab");
    if (!file)
        return 0;
    // The same lines as the log writes, formatted before the clock starts.
    const int perThread = lines / threads;
    std::vector<std::vector<QByteArray>> prepared(threads);
    for (int t = 0; t < threads; ++t) {
        prepared[t].reserve(perThread);
        for (int i = 0; i < perThread; ++i)
            prepared[t].push_back("[2026-01-01 12:00:00] [Debug] " + messageText(t, i) + '\n');
    }
    const double seconds = runThreads(threads, lines, [&](int t, int count) {
        for (int i = 0; i < count; ++i) {
            const QByteArray &line = prepared[t][i];
            std::fwrite(line.constData(), 1, size_t(line.size()), file);
            // Flushing after every line hands each line to the operating system one at a time. All
            // threads share this one FILE*.
            std::fflush(file);
        }
    });
    std::fclose(file);
    return perThread * threads / seconds;
}

// Every line well-formed and present once, whatever file it landed in.
bool checkLines(const QString &folder, int threads, int lines, QString *problem)
{
    // The anchored pattern rejects any line that holds fragments of two messages. Group 1 captures
    // the thread and group 2 the line.
    static const QRegularExpression shape(
        "^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\[Debug\\] BenchLog::run\\.\\.\\. thread (\\d+) line (\\d+) "
        "value=0x1f2e3d4c state=connected port=COM3$");
    QSet<qint64> seen;
    // Only files matching *.log in this folder are read, in whatever order entryList gives.
    const QStringList files = QDir(folder).entryList({"*.log"}, QDir::Files);
    for (const QString &name : files) {
        QFile file(folder + "/" + name);
        // This failure returns without setting `problem`.
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QList<QByteArray> all = file.readAll().split('\n');
        for (const QByteArray &line : all) {
            if (line.isEmpty())
                continue;
            const auto match = shape.match(QString::fromUtf8(line));
            if (!match.hasMatch()) {
                *problem = QStringLiteral("malformed line in %1: %2").arg(name, QString::fromUtf8(line.left(200)));
                return false;
            }
            const qint64 key = match.captured(1).toLongLong() * 100000000 + match.captured(2).toLongLong();
            if (seen.contains(key)) {
                *problem = QStringLiteral("duplicate line: %1").arg(QString::fromUtf8(line));
                return false;
            }
            seen.insert(key);
        }
    }
    const int expected = (lines / threads) * threads;
    if (seen.size() != expected) {
        *problem = QStringLiteral("%1 lines found, %2 written").arg(seen.size()).arg(expected);
        return false;
    }
    *problem = QStringLiteral("%1 lines in %2 files").arg(seen.size()).arg(files.size());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The minimum is 1000 lines. A non-numeric argument makes atoi return 0, which is raised to
    // 1000.
    const int lines = argc > 1 ? std::max(1000, atoi(argv[1])) : 200000;
    QTemporaryDir tmp;
    if (!tmp.isValid())
        return 1;

    ZDSaveLog *log = ZDSaveLog::instance();
    log->setName("bench");
    // The name and start apply once, to every run; logRate only changes the folder.
    log->start(); // start-up configuration: size rotation at 5120 KB

    bool ok = true;
    // The counter runs across both thread counts, so no run folder is reused, and plain.txt,
    // opened for appending, starts empty each time.
    int runId = 0;
    std::printf("log throughput, %d lines per run, median of %d runs\n", lines, kRuns);
    for (const int threads : {1, 8}) {
        std::vector<double> logRates, plainRates;
        QString lastLogFolder;
        for (int run = 0; run < kRuns; ++run) {
            const QString folder = tmp.path() + QStringLiteral("/run%1").arg(++runId);
            // Only the last run's folder is kept, and only the 8-thread one is checked.
            lastLogFolder = folder + "/log";
            logRates.push_back(logRate(threads, lines, lastLogFolder));
            plainRates.push_back(plainRate(threads, lines, folder + "/plain.txt"));
        }
        const double logMedian = median(logRates);
        const double plainMedian = median(plainRates);
        std::printf("%d thread(s): qDebug to log %.0f lines/s, fwrite+fflush %.0f lines/s, ratio %.2f (goal >= 0.50)\n",
                    threads, logMedian, plainMedian, logMedian / plainMedian);
        if (threads == 8) {
            QString problem;
            const bool linesOk = checkLines(lastLogFolder, threads, lines, &problem);
            std::printf("8-thread log check: %s (%s)\n", linesOk ? "ok" : "FAILED", qPrintable(problem));
            ok = ok && linesOk;
        }
        std::fflush(stdout);
    }
    log->stop();
    // The exit code is 1 only when the 8-thread check failed.
    return ok ? 0 : 1;
}
