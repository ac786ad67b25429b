// The address-in-use check: which texts reach the ping program and in what form, the exact
// argument list and environment (a recording script first on PATH), the bound on the wait, and
// the real program against loopback and a silent test host.

#include "SystemPing.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

int g_warnings = 0;
QtMessageHandler g_previous = nullptr;

void countWarnings(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg)
        ++g_warnings;
    g_previous(type, context, message);
}

// Child processes of this test that still exist (zombies included).
int childProcessCount()
{
    int count = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        // "pid (comm) state ppid ...": the name may hold spaces, so read after the last ')'.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toLongLong() == qint64(getpid()))
            ++count;
    }
    return count;
}

} // namespace

class TestPing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void canonicalAddress_data();
    void canonicalAddress();
    void argumentsAndEnvironment();
    void refusedTextsStartNothing();
    void missingProgramAnswersNo();
    void hangingProgramIsKilledWithinBound();
    void realPingLoopback();
    void realPingSilentHost();

private:
    // Puts a fake `ping` with the given body first (and alone) on PATH.
    void installFakePing(const QByteArray &body);

    QTemporaryDir m_dir;
    QByteArray m_path;
    QString m_record;
};

void TestPing::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_path = qgetenv("PATH");
    m_record = m_dir.filePath(QStringLiteral("record.txt"));
    g_previous = qInstallMessageHandler(countWarnings);
}

void TestPing::init()
{
    g_warnings = 0;
    QFile::remove(m_record);
}

void TestPing::cleanup()
{
    qputenv("PATH", m_path);
}

void TestPing::installFakePing(const QByteArray &body)
{
    const QString bin = m_dir.filePath(QStringLiteral("bin"));
    QDir().mkpath(bin);
    QFile script(bin + QStringLiteral("/ping"));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    script.write("#!/bin/sh\n" + body);
    script.close();
    script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("PATH", bin.toLocal8Bit());
    qputenv("ZD_PING_RECORD", m_record.toLocal8Bit());
}

void TestPing::canonicalAddress_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "198.51.100.7" << "198.51.100.7";
    QTest::newRow("leading zeros are decimal") << "010.0.0.001" << "10.0.0.1";
    QTest::newRow("bounds") << "0.0.0.0" << "0.0.0.0";
    QTest::newRow("255") << "255.255.255.255" << "255.255.255.255";
    QTest::newRow("three parts") << "1.2.3" << "";
    QTest::newRow("five parts") << "1.2.3.4.5" << "";
    QTest::newRow("octet above 255") << "256.0.0.1" << "";
    QTest::newRow("four digits") << "0001.2.3.4" << "";
    QTest::newRow("trailing command") << "1.2.3.4;x" << "";
    QTest::newRow("option") << "-c1" << "";
    QTest::newRow("space") << "1.2.3.4 " << "";
    QTest::newRow("empty octet") << "1..3.4" << "";
    QTest::newRow("hex") << "0x7f.0.0.1" << "";
    QTest::newRow("other digits") << QString::fromUtf8("\xd9\xa1.2.3.4") << ""; // Arabic-Indic one
    QTest::newRow("empty") << "" << "";
}

void TestPing::canonicalAddress()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(zdping::canonicalIpv4(text), expected);
}

void TestPing::argumentsAndEnvironment()
{
    installFakePing("printf '%s\\n' \"$@\" > \"$ZD_PING_RECORD\"\n"
                    "echo \"LC_ALL=$LC_ALL\" >> \"$ZD_PING_RECORD\"\n"
                    "echo '64 bytes from 198.51.100.2: icmp_seq=1 ttl=64 time=0.05 ms'\n");
    const zdping::PingReply reply = zdping::pingAddress(QStringLiteral("198.051.100.002"), 2000);
    QVERIFY(reply.replied);
    QVERIFY(reply.output.contains(QLatin1String("icmp_seq=1")));
    QFile record(m_record);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(record.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({"-n", "-c", "1", "-W", "1", "198.51.100.2", "LC_ALL=C"}));

    // Output without a reply line, on stderr too: not in use.
    installFakePing("echo 'ping: sendmsg: Network is unreachable' >&2\nexit 2\n");
    const zdping::PingReply silent = zdping::pingAddress(QStringLiteral("198.51.100.77"), 2000);
    QVERIFY(!silent.replied);
    QVERIFY(silent.output.contains(QLatin1String("unreachable")));
    QCOMPARE(g_warnings, 0);
}

void TestPing::refusedTextsStartNothing()
{
    installFakePing("touch \"$ZD_PING_RECORD\"\necho ttl\n");
    for (const char *text : {"1.2.3", "1.2.3.4.5", "256.0.0.1", "1.2.3.4;x", "-c1", "localhost"}) {
        g_warnings = 0;
        const zdping::PingReply reply = zdping::pingAddress(QLatin1String(text), 2000);
        QVERIFY2(!reply.replied, text);
        QVERIFY2(reply.output.isEmpty(), text);
        QCOMPARE(g_warnings, 1);
        QVERIFY2(!QFile::exists(m_record), text);
    }
}

void TestPing::missingProgramAnswersNo()
{
    qputenv("PATH", "");
    const zdping::PingReply reply = zdping::pingAddress(QStringLiteral("127.0.0.1"), 200);
    QVERIFY(!reply.replied);
    QCOMPARE(g_warnings, 1);
}

void TestPing::hangingProgramIsKilledWithinBound()
{
    // The fake is alone on PATH: the sleep is named by its path.
    const QString sleep = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    QVERIFY(!sleep.isEmpty());
    installFakePing("echo ttl-soon\nexec " + QFile::encodeName(sleep) + " 120\n");
    QElapsedTimer clock;
    clock.start();
    // Long enough for the script to print under load; the two minutes' sleep (twice the hang
    // bound) must still be cut short: the bound is only reached when the kill is not made. The
    // process wait's ppoll counts none of the time the machine holds the program back (a stop
    // restarts it with the time that was left), so the wait is kept short to stay well within
    // the bound even when the program runs only a twentieth of the time.
    const zdping::PingReply reply = zdping::pingAddress(QStringLiteral("127.0.0.1"), 1000);
    QVERIFY2(clock.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(clock.elapsed())));
    // What it printed before the kill still counts.
    QVERIFY(reply.replied);
    QCOMPARE(childProcessCount(), 0);
}

void TestPing::realPingLoopback()
{
    if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
        QFAIL("no ping program (scripts/install-deps.sh installs iputils-ping)");
    // A replying ping ends at once; the wait only has to cover starting the program under load.
    const zdping::PingReply reply = zdping::pingAddress(QStringLiteral("127.0.0.1"), 5000);
    QVERIFY2(reply.replied, qPrintable(reply.output));
    QCOMPARE(childProcessCount(), 0);
}

void TestPing::realPingSilentHost()
{
    ZD_REQUIRE_TEST_NETWORK();
    if (QStandardPaths::findExecutable(QStringLiteral("ping")).isEmpty())
        QFAIL("no ping program (scripts/install-deps.sh installs iputils-ping)");
    // The real program, cut at the dialog's 200 ms: not in use, and reaped. That the bound is kept
    // shows hangingProgramIsKilledWithinBound; the real program's own end after its one-second
    // wait is too close to tell apart on a loaded machine.
    const zdping::PingReply reply = zdping::pingAddress(QStringLiteral("198.51.100.77"), 200);
    QVERIFY(!reply.replied);
    QCOMPARE(childProcessCount(), 0);
}

QTEST_GUILESS_MAIN(TestPing)
#include "tst_ping.moc"
