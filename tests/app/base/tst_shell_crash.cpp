#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The processes the crash handler started that this test is now the parent of, ended ones not
// yet reaped included: the test is the probe's subreaper, so what the probe started and left
// behind becomes its child when the probe ends. The handler's are the reporter or, had its program
// failed to run, a copy of the probe; a sanitizer's helper programs are not counted.
QList<qint64> startedByHandler()
{
    QList<qint64> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!isPid || !stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces, so read after the last ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        // The name is cut to 15 characters.
        const QByteArray name = text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1);
        const bool handlers = QByteArray("ZDMorvaneCrashReporter").startsWith(name)
                              || QByteArray("shell_crash_probe").startsWith(name);
        if (handlers && fields.size() > 1 && fields.at(1).toLongLong() == qint64(getpid()))
            children << pid;
    }
    return children;
}

} // namespace

// Each case runs a copy of the crash probe in its own folder, so a stand-in crash reporter can
// sit beside it without touching the build folder.
class TestShellCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fatalSignalWritesReport_data();
    void fatalSignalWritesReport();
};

void TestShellCrash::initTestCase()
{
    QCOMPARE(prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0), 0);
}

void TestShellCrash::fatalSignalWritesReport_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withReporter");
    QTest::newRow("segv, reporter present") << "segv" << SIGSEGV << "SIGSEGV" << true;
    QTest::newRow("abort, no reporter") << "abort" << SIGABRT << "SIGABRT" << false;
    QTest::newRow("fpe") << "fpe" << SIGFPE << "SIGFPE" << false;
    QTest::newRow("bus") << "bus" << SIGBUS << "SIGBUS" << false;
    QTest::newRow("ill") << "ill" << SIGILL << "SIGILL" << false;
}

void TestShellCrash::fatalSignalWritesReport()
{
    QFETCH(QString, kind);
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(bool, withReporter);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString bin = dir.path() + "/bin";
    QVERIFY(QDir().mkpath(bin));
    QVERIFY(QFile::copy(CRASH_PROBE, bin + "/shell_crash_probe"));
    QFile::setPermissions(bin + "/shell_crash_probe", QFile::permissions(CRASH_PROBE));
    const QString reporterOut = dir.path() + "/reporter.out";
    if (withReporter) {
        QFile script(bin + "/ZDMorvaneCrashReporter");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho \"$1 $2\" > \"$REPORTER_OUT.tmp\" && mv \"$REPORTER_OUT.tmp\" \"$REPORTER_OUT\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZD_DATA_PATH", dir.path() + "/data");
    env.insert("REPORTER_OUT", reporterOut);
    probe.setProcessEnvironment(env);
    probe.start(bin + "/shell_crash_probe", {kind});
    QVERIFY(probe.waitForFinished(zdtest::kHangBoundMs));

    // The process still ends by the signal itself.
    QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
    QCOMPARE(probe.exitCode(), signal);

    const QString root = dir.path() + "/data/shell_crash_probe";
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    const auto match = QRegularExpression("crash dump:(\\S+)\\n").match(err);
    QVERIFY2(match.hasMatch(), qPrintable(err));
    const QString path = match.captured(1);
    QVERIFY(QRegularExpression("^" + QRegularExpression::escape(root)
                               + "/dump/crash_\\d{8}_\\d\\d\\.\\d\\d\\.\\d\\d_v2\\.03\\.005\\.2\\.dmp$")
                .match(path).hasMatch());

    QFile report(path);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(report.readAll());
    QVERIFY2(text.contains(QStringLiteral("signal: %1 (%2)").arg(signal).arg(name)), qPrintable(text));
    QVERIFY(text.contains("version: v2.03.005.2"));
    const QString trace = text.section("backtrace:\n", 1);
    QVERIFY2(trace.contains("shell_crash_probe"), qPrintable(text));

    // The reporter runs as a process of its own, started once; without one the handler starts
    // nothing (a process it had started would be this test's child now, running or ended).
    const QList<qint64> started = startedByHandler();
    QCOMPARE(started.size(), withReporter ? 1 : 0);
    if (withReporter) {
        QCOMPARE(::waitpid(pid_t(started.first()), nullptr, 0), pid_t(started.first()));
        QFile out(reporterOut);
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(out.readAll()).trimmed(), path + " en");
    }
}

QTEST_GUILESS_MAIN(TestShellCrash)
#include "tst_shell_crash.moc"
