// The FTP server's upload rate against Debian's pyftpdlib in the same run: 200 files of 5 MiB
// from 8 parallel curl clients, 25 files each over one control connection, median of 3 runs,
// every stored file checked whole. Our server runs in this program's event loop with the real
// file index and space check. Prints plain MiB/s of both and their ratio (goal at least 0.5),
// our PROT P rate against our plain rate (goal at least 0.2), the lateness of a 10 ms timer
// during our plain runs (max, p99), the time per index insert, and our plain rate with the
// index insert left out, to show what the index costs.
// Start it inside the wrapper: scripts/netns-run.sh build/bin/bench_ftp

#include "TestSupport.h"
#include "base/SqliteDbManager.h"
#include "base/ZDConfig.h"
#include "tools/ftp/FtpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kClients = 8;
constexpr int kFilesPerClient = 25;
constexpr int kFileBytes = 5 * 1024 * 1024;
constexpr int kRuns = 3;
const char *kUser = "bench";
const char *kPassword = "bench-pw";

struct Source
{
    QString path;
    QByteArray sha;
};

QByteArray fileSha(const QString &path)
{
    QFile f(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!f.open(QIODevice::ReadOnly) || !hash.addData(&f))
        return QByteArray();
    return hash.result();
}

std::vector<Source> makeSources(const QString &folder)
{
    std::vector<Source> sources;
    QByteArray bytes(kFileBytes, Qt::Uninitialized);
    quint32 x = 12345;
    for (int i = 0; i < kClients * kFilesPerClient; ++i) {
        for (int j = 0; j < bytes.size(); j += 4) {
            x = x * 1664525u + 1013904223u;
            memcpy(bytes.data() + j, &x, 4);
        }
        const QString path = QStringLiteral("%1/f%2.bin").arg(folder).arg(i, 3, 10, QLatin1Char('0'));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.close();
        sources.push_back({path, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256)});
    }
    return sources;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// One run: all clients at once; seconds, or -1 when a client failed.
double uploadAll(const std::vector<Source> &sources, quint16 port, bool tls)
{
    std::vector<std::unique_ptr<QProcess>> clients;
    QElapsedTimer timer;
    timer.start();
    for (int c = 0; c < kClients; ++c) {
        QStringList names;
        for (int i = 0; i < kFilesPerClient; ++i)
            names << sources.at(size_t(c * kFilesPerClient + i)).path;
        QStringList args{"-sS", "--max-time", "600", "-u", QStringLiteral("%1:%2").arg(kUser, kPassword), "-T",
                         QLatin1Char('{') + names.join(QLatin1Char(',')) + QLatin1Char('}'),
                         QStringLiteral("ftp://127.0.0.1:%1/").arg(port)};
        if (tls)
            args << "--ssl-reqd" << "-k";
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QStringLiteral("curl"), args);
        clients.push_back(std::move(p));
    }
    // A real event loop: the server in this process is served without pause while we wait.
    const auto allDone = [&]() {
        return std::all_of(clients.begin(), clients.end(),
                           [](const std::unique_ptr<QProcess> &p) { return p->state() == QProcess::NotRunning; });
    };
    QEventLoop loop;
    QTimer::singleShot(900000, &loop, &QEventLoop::quit);
    for (auto &p : clients)
        QObject::connect(p.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop, [&]() {
            if (allDone())
                loop.quit();
        });
    if (!allDone())
        loop.exec();
    bool ok = allDone();
    const double seconds = timer.nsecsElapsed() / 1e9;
    for (auto &p : clients)
        ok = ok && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0;
    return ok ? seconds : -1;
}

// Every source must be in folder whole, under a name ending in its own name.
bool allWhole(const std::vector<Source> &sources, const QString &folder)
{
    const QStringList stored = QDir(folder).entryList(QDir::Files);
    for (const Source &source : sources) {
        const QString name = QFileInfo(source.path).fileName();
        const auto found = std::find_if(stored.begin(), stored.end(), [&](const QString &s) { return s.endsWith(name); });
        if (found == stored.end() || fileSha(folder + QLatin1Char('/') + *found) != source.sha) {
            std::fprintf(stderr, "missing or damaged: %s\n", qPrintable(name));
            return false;
        }
    }
    return true;
}

void emptyFolder(const QString &folder)
{
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double mibPerSecond(double seconds)
{
    return seconds > 0 ? double(kClients) * kFilesPerClient * kFileBytes / (1024.0 * 1024.0) / seconds : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QString why;
    if (!zdtest::insideTestNetwork(&why)) {
        std::fprintf(stderr, "bench_ftp: run it inside scripts/netns-run.sh (%s)\n", qPrintable(why));
        return 2;
    }
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    QTemporaryDir work;
    const QString sourceFolder = work.filePath(QStringLiteral("src"));
    const QString ours = work.filePath(QStringLiteral("ours"));
    const QString theirs = work.filePath(QStringLiteral("pyftpdlib"));
    QDir().mkpath(sourceFolder);
    std::printf("generating %d files of %d MiB...\n", kClients * kFilesPerClient, kFileBytes >> 20);
    std::fflush(stdout);
    const std::vector<Source> sources = makeSources(sourceFolder);

    // Our server, with the real index and space check (2 GiB reserve, uploads refused when short).
    app.setProperty("localSetting_miniFreeReservedSpace", 1);
    app.setProperty("localSetting_imageStrategy", 0);
    SqliteDbManager::instance()->openIn(work.filePath(QStringLiteral("db")));
    ZDConfig::instance()->setDataRootForTest(work.filePath(QStringLiteral("data")));
    QDir().mkpath(ours);
    FtpServer server(nullptr, ours, 0, kUser, kPassword, false, false);
    qint64 insertNs = 0;
    int inserts = 0;
    bool indexing = true;
    server.setUploadIndex([&](const QString &path, const QString &time) {
        if (!indexing)
            return;
        QElapsedTimer t;
        t.start();
        SqliteDbManager::instance()->insertFtpFile(path, time);
        insertNs += t.nsecsElapsed();
        ++inserts;
    });

    // The lateness of a 10 ms timer while our plain runs go on.
    std::vector<double> lateness;
    QElapsedTimer tick;
    bool measuring = false;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&]() {
        if (measuring && tick.isValid())
            lateness.push_back(tick.nsecsElapsed() / 1e6 - 10.0);
        tick.start();
    });
    timer.start();

    // One run against our server into `times`; false when a client failed or a file is damaged.
    const auto runOurs = [&](bool tlsOn, bool withIndex, bool timed, std::vector<double> &times) {
        emptyFolder(ours);
        tick.invalidate();
        indexing = withIndex;
        measuring = timed;
        const double seconds = uploadAll(sources, server.serverPort(), tlsOn);
        measuring = false;
        indexing = true;
        if (seconds < 0 || !allWhole(sources, ours))
            return false;
        times.push_back(seconds);
        return true;
    };

    std::vector<double> plain, tls, baseline, unindexed;
    for (int run = 0; run < kRuns; ++run) {
        if (!runOurs(false, true, true, plain) || !runOurs(true, true, false, tls)
            || !runOurs(false, false, false, unindexed))
            return 1;
        const double s = plain.back(), t = tls.back(), u = unindexed.back();

        emptyFolder(theirs);
        const quint16 port = freePort();
        QProcess py;
        py.setStandardOutputFile(QProcess::nullDevice());
        py.setStandardErrorFile(QProcess::nullDevice());
        py.start(QStringLiteral("/usr/bin/python3"), {"-m", "pyftpdlib", "-i", "127.0.0.1", "-w", "-u", kUser, "-P",
                                                      kPassword, "-p", QString::number(port), "-d", theirs});
        const bool listening = QTest::qWaitFor([&]() {
            QTcpSocket probe;
            probe.connectToHost(QStringLiteral("127.0.0.1"), port);
            return probe.waitForConnected(200);
        }, 15000);
        const double b = listening ? uploadAll(sources, port, false) : -1;
        py.terminate();
        if (!py.waitForFinished(5000))
            py.kill();
        if (b < 0 || !allWhole(sources, theirs))
            return 1;
        baseline.push_back(b);
        std::printf("run %d: ours plain %.2f s, ours PROT P %.2f s, ours plain without index %.2f s, pyftpdlib %.2f s\n",
                    run + 1, s, t, u, b);
        std::fflush(stdout);
    }

    std::sort(lateness.begin(), lateness.end());
    const double p99 = lateness.empty() ? 0 : lateness.at(size_t(lateness.size() * 0.99));
    const double worst = lateness.empty() ? 0 : lateness.back();
    const double oursRate = mibPerSecond(median(plain));
    const double tlsRate = mibPerSecond(median(tls));
    const double baseRate = mibPerSecond(median(baseline));
    std::printf("plain upload: ours %.1f MiB/s, pyftpdlib %.1f MiB/s, ratio %.2f (goal >= 0.5)\n", oursRate, baseRate,
                oursRate / baseRate);
    std::printf("PROT P upload: ours %.1f MiB/s, ratio to our plain %.2f (goal >= 0.2)\n", tlsRate, tlsRate / oursRate);
    std::printf("10 ms timer during plain uploads: lateness max %.1f ms, p99 %.1f ms (%zu ticks)\n", worst, p99,
                lateness.size());
    std::printf("index insert: %.3f ms each (%d inserts)\n", inserts ? insertNs / 1e6 / inserts : 0.0, inserts);
    const double unindexedRate = mibPerSecond(median(unindexed));
    std::printf("plain upload without the index insert: ours %.1f MiB/s, ratio to pyftpdlib %.2f\n", unindexedRate,
                unindexedRate / baseRate);
    return 0;
}
