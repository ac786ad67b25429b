// Starts the real Morvane executable offscreen on an empty data root, ends it with a signal,
// and checks its log, the files it created, its exit code and that it left no crash report.
#include "TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTcpServer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

class TstProgramStart : public QObject
{
    Q_OBJECT
private slots:
    void startAndSignal_data();
    void startAndSignal();

private:
    static QString readLog(const QString &dataRoot);
};

QString TstProgramStart::readLog(const QString &dataRoot)
{
    QString text;
    QDirIterator it(dataRoot + QStringLiteral("/log"), {QStringLiteral("*.log")}, QDir::Files);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

void TstProgramStart::startAndSignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGINT") << int(SIGINT);
}

void TstProgramStart::startAndSignal()
{
    ZD_REQUIRE_TEST_NETWORK(); // the program's device list broadcasts its searches
    QFETCH(int, signalNumber);
    QTemporaryDir base;
    QVERIFY(base.isValid());
    const QString dataRoot = base.filePath(QStringLiteral("Morvane"));
    const QString ftpFolder = base.filePath(QStringLiteral("ftp"));
    QVERIFY(QDir().mkpath(dataRoot));
    // The FTP folder is set, so that nothing is created beside the program, and an unprivileged
    // free port below the kernel's ephemeral range (from 32768), so that no other test's
    // connection is handed it between the two starts; the process id spreads parallel runs apart.
    quint16 ftpPort = 0;
    for (int i = 0; i < 2000 && ftpPort == 0; ++i) {
        const quint16 candidate = quint16(30000 + (QCoreApplication::applicationPid() + i * 7) % 2700);
        QTcpServer probe;
        if (probe.listen(QHostAddress::AnyIPv4, candidate))
            ftpPort = candidate;
    }
    QVERIFY(ftpPort != 0);
    QFile ini(dataRoot + QStringLiteral("/software.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write(QStringLiteral("[ftp]\ndir=%1\nport=%2\n").arg(ftpFolder).arg(ftpPort).toUtf8());
    ini.close();

    for (int start = 1; start <= 2; ++start) {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZD_DATA_PATH"), base.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(MORVANE_PROGRAM), QStringList());
        QVERIFY(program.waitForStarted(zdtest::kHangBoundMs));

        const QString started = QStringLiteral("Morvane started");
        QTRY_VERIFY_WITH_TIMEOUT(readLog(dataRoot).count(started) == start, 30000);
        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(zdtest::kHangBoundMs));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }

    const QString log = readLog(dataRoot);
    // Start-up and shutdown in their order, twice.
    const QStringList order = {
        "Main thread ID [Thread]:", QStringLiteral("FtpServer: listening on port %1").arg(ftpPort), "Morvane started",
        QStringLiteral("Exit signal %1 received").arg(signalNumber), "Morvane event loop ended with 0",
        "MainFrame::~MainFrame()...", "Morvane shut down"};
    int from = 0;
    for (int start = 1; start <= 2; ++start) {
        for (const QString &line : order) {
            const int at = log.indexOf(line, from);
            QVERIFY2(at >= 0, qPrintable(QStringLiteral("start %1: \"%2\" missing in order:\n%3").arg(start).arg(line, log)));
            from = at;
        }
    }
    QVERIFY2(!log.contains(QLatin1String("[Error]")) && !log.contains(QLatin1String("[Fatal]")), qPrintable(log));

    // What the program created in its data root.
    QVERIFY(QFileInfo(dataRoot + QStringLiteral("/software.ini")).size() > 40);
    QVERIFY(QFileInfo::exists(dataRoot + QStringLiteral("/database/imageFileList.db")));
    QVERIFY(QFileInfo(ftpFolder).isDir());
    // The server's TLS identity, made at the first start; the settings keep the FTP password.
    QCOMPARE(QFileInfo(dataRoot + QStringLiteral("/ftps/server.key")).permissions() & 0x0077, QFile::Permissions());
    QVERIFY(QFileInfo::exists(dataRoot + QStringLiteral("/ftps/server.crt")));
    QCOMPARE(QFileInfo(dataRoot + QStringLiteral("/software.ini")).permissions() & 0x0077, QFile::Permissions());
    QSettings settings(dataRoot + QStringLiteral("/software.ini"), QSettings::IniFormat);
    QVERIFY(!settings.value(QStringLiteral("default/language")).toString().isEmpty());
    QCOMPARE(settings.value(QStringLiteral("ftp/dir")).toString(), ftpFolder);
    QVERIFY(QDir(dataRoot + QStringLiteral("/dump")).entryList(QDir::Files).isEmpty());
}

QTEST_GUILESS_MAIN(TstProgramStart)
#include "tst_program_start.moc"
