// The processors a process may use, under a `taskset` pinning and without one, against what
// coreutils' nproc (which reads the same affinity mask) says in the same pinning; and the
// threads the parallel file parser starts there. The pinned runs are child processes of this
// program ("--probe"), started through taskset.

#include "TestSupport.h"
#include "base/ParallelEach.h"
#include "base/UsableCores.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <sched.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// In a child: the usable count, then the threads running while the parser works on many slow
// items (counted in /proc/self/task once all of them have started).
int probe()
{
    std::vector<int> items(400);
    const std::thread::id caller = std::this_thread::get_id();
    int running = 0;
    bool counted = false;
    parallelEach(
        items,
        [&](int &) {
            // The calling thread starts its own share only after starting the others.
            if (std::this_thread::get_id() == caller && !counted) {
                running = int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
                counted = true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        },
        1);
    std::printf("%d %d\n", usableCoreCount(), running);
    return 0;
}

// The processors this test may run on, in order.
QList<int> allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    QList<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus << cpu;
    }
    return cpus;
}

QByteArray run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(zdtest::kHangBoundMs) || process.exitCode() != 0)
        return QByteArray("failed: ") + process.readAllStandardError();
    return process.readAllStandardOutput().trimmed();
}

} // namespace

class TestUsableCores : public QObject
{
    Q_OBJECT
private slots:
    void matchesNproc_data()
    {
        QTest::addColumn<int>("pinned"); // processors to pin to; 0: no pinning
        QTest::newRow("one processor") << 1;
        QTest::newRow("two processors") << 2;
        QTest::newRow("not pinned") << 0;
    }
    void matchesNproc()
    {
        QFETCH(int, pinned);
        const QList<int> allowed = allowedProcessors();
        QVERIFY(!allowed.isEmpty());
        QStringList prefix;
        if (pinned > 0) {
            QStringList list;
            for (int cpu : allowed.mid(0, pinned))
                list << QString::number(cpu);
            prefix = QStringList{QStringLiteral("-c"), list.join(QLatin1Char(','))};
        }
        auto pinnedRun = [&prefix](const QString &program, const QStringList &arguments) {
            return prefix.isEmpty() ? run(program, arguments) : run(QStringLiteral("taskset"), prefix + QStringList{program} + arguments);
        };
        const QByteArray nproc = pinnedRun(QStringLiteral("nproc"), {});
        const QList<QByteArray> figures = pinnedRun(QCoreApplication::applicationFilePath(), {QStringLiteral("--probe")}).split(' ');
        QCOMPARE(figures.size(), 2);
        const int expected = nproc.toInt();
        QVERIFY2(expected >= 1, nproc.constData());
        if (pinned > 0)
            QCOMPARE(expected, qMin(pinned, allowed.size()));
        QCOMPARE(figures.at(0).toInt(), expected);
        // One thread per processor, eight at most, whatever QThread::idealThreadCount says.
        QCOMPARE(figures.at(1).toInt(), qMin(expected, 8));
    }
};

int main(int argc, char **argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0)
        return probe();
    QCoreApplication app(argc, argv);
    TestUsableCores test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_usable_cores.moc"
