/*
 * Tests the shared ZDSaveLog message handler by sending lines through qDebug, qInfo, qWarning or
 * save() and reading the resulting .log files back. The checks cover file names, the line format,
 * rotation by size and by row count, the level mask, context lines, removal of aged files, the
 * stderr fallback, re-entry, concurrent writers and the loopback TCP mirror in ZDSendLog. The
 * logger is a singleton, so anything one slot sets carries into later slots; init() resets the
 * limits and points the logger at a new folder before every slot. The helpers capture fd 2, wait
 * for the clock to reach the next second (rotated names are stamped to the second), and list or
 * read files.
 */
#include "TestSupport.h"
#include "base/ZDConfig.h"
#include "base/ZDSaveLog.h"
#include "base/ZDSendLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Sends everything written to fd 2 into a file while it lives.
class StderrCapture
{
public:
    // Flushes the stdio buffer first so earlier output reaches the real stderr. It then keeps a
    // duplicate of fd 2, and truncates the target file so each capture starts empty. After dup2
    // the file's own descriptor is closed, because fd 2 now holds it.
    explicit StderrCapture(const QString &path) : m_path(path)
    {
        fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Restoring in the destructor brings stderr back even when a failed QVERIFY returns from the
    // test early.
    ~StderrCapture() { restore(); }
    // Restores first so that buffered bytes are flushed into the file and nothing more lands
    // there. Only then is the whole file read. After this call the capture is over, and a second
    // call just reads the file again.
    QByteArray text()
    {
        restore();
        QFile file(m_path);
        file.open(QIODevice::ReadOnly);
        return file.readAll();
    }

private:
    // m_saved of -1 marks the capture as already undone, so calling this from both text() and the
    // destructor is harmless.
    void restore()
    {
        if (m_saved < 0)
            return;
        fflush(stderr);
        dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    // -1 while nothing is captured.
    int m_saved = -1;
};

// Polls every 20 ms until the epoch second changes. Without this wait, a rotation in the same
// second as the previous file would reuse its name.
void waitForNextSecond()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == now)
        QThread::msleep(20);
}

// Only regular files matching *.log, sorted by name; subfolders are not listed.
QStringList logFiles(const QString &dir)
{
    return QDir(dir).entryList({"*.log"}, QDir::Files, QDir::Name);
}

// A file that cannot be opened yields an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// Anchored to a whole line: a bracketed timestamp to the second, one of the four level tags as
// written, then the message in capture 2.
const QRegularExpression kLine("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] \\[(Debug|Infox|Warnx|Error)\\] (.*)$");

} // namespace

class TestShellLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void startupFirstLineCreatesStampedFile();
    void sizeRotation();
    void rowRotation();
    void dailyFileAndNegativeSizeIgnored();
    void levelMaskAndContext();
    void oldFilesCleanedBySetPath();
    void unopenableFileReportedOnceAndRetried();
    void emptyPathWritesToStderrOnly();
    void reentryDoesNotDeadlock();
    void threadsNeverInterleave();
    void mirrorSendsToNewestLoopbackClient();

private:
    // Every case gets a subfolder here, so file counts only see that case's files.
    QTemporaryDir m_tmp;
    QString m_dir;
    // Pre-incremented in init(), so the first folder is case1.
    int m_case = 0;
};

// The configuration is set up once; the first test relies on its dataRoot().
void TestShellLog::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    ZDConfig::instance()->init();
}

// Every test gets a fresh folder and the start-up configuration.
void TestShellLog::init()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    log->setToNet(false);
    log->setUseContext(false);
    log->setMsgType(ZDSaveLog::AllTypes);
    log->setMaxRow(0);
    // 5120 is in units of 1024 bytes, as sizeRotation shows with setMaxSize(1).
    log->setMaxSize(5120);
    // A folder that did not exist before, so earlier slots leave no files in it.
    m_dir = m_tmp.path() + QStringLiteral("/case%1").arg(++m_case);
    QVERIFY(QDir().mkpath(m_dir));
    // setPath comes last, after the limits for this case are in place.
    log->setPath(m_dir);
}

// Writes below the data root's log folder rather than m_dir. With a non-zero size limit the file
// name carries a date and time stamp.
void TestShellLog::startupFirstLineCreatesStampedFile()
{
    const QString root = ZDConfig::instance()->dataRoot();
    ZDSaveLog *log = ZDSaveLog::instance();
    log->setPath(root + "/log");
    // qDebug joins its arguments with a space, so the message reads "MainFrame::showPanel... 1".
    qDebug() << "MainFrame::showPanel..." << 1;
    // Non-ASCII text must pass through the handler unchanged as UTF-8.
    qInfo("%s", QString::fromUtf8("中文 text").toUtf8().constData());

    const QString file = log->currentFileName();
    QVERIFY(QRegularExpression("/log/tst_shell_log_\\d{8}_\\d\\d\\.\\d\\d\\.\\d\\d\\.log$").match(file).hasMatch());
    const QList<QByteArray> lines = readAll(file).split('\n');
    // Two lines plus the empty piece after the final newline give three parts.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.last().isEmpty()); // every line ends with "\n", no CR
    const auto first = kLine.match(QString::fromUtf8(lines.at(0)));
    QVERIFY(first.hasMatch());
    QCOMPARE(first.captured(2), QString("MainFrame::showPanel... 1"));
    QCOMPARE(kLine.match(QString::fromUtf8(lines.at(1))).captured(2), QString::fromUtf8("中文 text"));
    QVERIFY(lines.at(1).contains("] [Infox] "));
}

void TestShellLog::sizeRotation()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    log->setMaxSize(1); // 1024 bytes
    // The wait keeps this file's name apart from any file written earlier in the same second.
    waitForNextSecond();
    for (int i = 0; i < 4; ++i)
        log->save(QString(255, QLatin1Char('a' + i))); // 4 x 256 bytes: exactly 1024
    const QString first = log->currentFileName();
    QCOMPARE(QFileInfo(first).size(), qint64(1024));
    waitForNextSecond();
    // The limit is checked before writing: 1024 is not above 1024, so "fifth" is appended and the
    // file grows to 1030 bytes.
    log->save("fifth"); // a file of exactly the limit still receives the line
    QCOMPARE(log->currentFileName(), first);
    waitForNextSecond();
    // At 1030 bytes the file is over the limit. The earlier wait gives the new file a different
    // name.
    log->save("sixth"); // now it exceeds the limit
    QVERIFY(log->currentFileName() != first);
    QCOMPARE(logFiles(m_dir).size(), 2);
    QCOMPARE(readAll(log->currentFileName()), QByteArray("sixth\n"));

    // Rotations within one second share the name: the lines go on in the same file.
    const QString second = log->currentFileName();
    // 2001 bytes is over the limit, so the next save rotates. If the clock has not moved on, the
    // new name equals the old one; the if skips the check when a second has passed.
    log->save(QString(2000, 'x'));
    log->save("same second?");
    if (QFileInfo(log->currentFileName()).fileName() == QFileInfo(second).fileName())
        QVERIFY(readAll(second).endsWith("same second?\n"));
}

void TestShellLog::rowRotation()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    // Each of the first three lines is over 600 bytes, yet all three stay in one file, so the size
    // limit is not used while maxRow is set.
    log->setMaxSize(1); // ignored while rows count
    log->setMaxRow(3);
    waitForNextSecond();
    for (int i = 1; i <= 3; ++i)
        log->save(QStringLiteral("line %1 ").arg(i) + QString(600, 'r'));
    const QString first = log->currentFileName();
    waitForNextSecond();
    for (int i = 4; i <= 6; ++i)
        log->save(QStringLiteral("line %1").arg(i));
    const QString second = log->currentFileName();
    QVERIFY(first != second);
    waitForNextSecond();
    log->save("line 7");
    QCOMPARE(logFiles(m_dir).size(), 3);
    QCOMPARE(readAll(first).count('\n'), 3);
    QVERIFY(readAll(first).startsWith("line 1 "));
    QCOMPARE(readAll(second), QByteArray("line 4\nline 5\nline 6\n"));
    QCOMPARE(readAll(log->currentFileName()), QByteArray("line 7\n"));
}

// With both limits at 0 the file is daily: named with yyyy-MM-dd and no time.
void TestShellLog::dailyFileAndNegativeSizeIgnored()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    log->setMaxRow(0);
    log->setMaxSize(0);
    log->save("daily");
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    QCOMPARE(log->currentFileName(), m_dir + "/tst_shell_log_" + today + ".log");
    // Negative limits behave like 0: the daily name stays, and "again" is appended to the same
    // file.
    log->setMaxSize(-1);
    log->setMaxRow(-1);
    QCOMPARE(log->currentFileName(), m_dir + "/tst_shell_log_" + today + ".log");
    log->save("again");
    QCOMPARE(readAll(log->currentFileName()), QByteArray("daily\nagain\n"));
}

void TestShellLog::levelMaskAndContext()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    // With mask 30 the test expects debug lines to be dropped and warnings kept.
    log->setMsgType(30);
    qDebug("dropped");
    qWarning("kept");
    log->setMsgType(ZDSaveLog::AllTypes);
    // An empty message still yields a line, ending in "] [Debug] ".
    qDebug("%s", "");
    log->setUseContext(true);
    // QMessageLogger supplies file, line and function. With context on, a "[Filex]
    // function(file:line)" line without a timestamp is expected before the message line.
    QMessageLogger("src/a.cpp", 42, "void f()").critical("with context");

    const QList<QByteArray> lines = readAll(log->currentFileName()).split('\n');
    // Four lines plus the empty piece after the last newline.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(0).endsWith("] [Warnx] kept"));
    QVERIFY(lines.at(1).endsWith("] [Debug] "));
    QCOMPARE(lines.at(2), QByteArray("[Filex] void f()(src/a.cpp:42)"));
    QVERIFY(lines.at(3).endsWith("] [Error] with context"));
}

void TestShellLog::oldFilesCleanedBySetPath()
{
    const QString dir = m_dir + "/aged";
    QVERIFY(QDir().mkpath(dir + "/sub"));
    // Modification times of 8, 30 and 6 days ago, one of them in a subfolder.
    for (const auto &[name, days] : {std::pair<QString, int>{"/old.log", 8}, {"/sub/older.log", 30}, {"/new.log", 6}}) {
        QFile file(dir + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-days), QFileDevice::FileModificationTime));
    }
    // setPath is expected to delete the 8- and 30-day-old files, including the one in the
    // subfolder, keep the 6-day-old one, and leave the subfolder itself in place.
    ZDSaveLog::instance()->setPath(dir);
    QVERIFY(!QFile::exists(dir + "/old.log"));
    QVERIFY(!QFile::exists(dir + "/sub/older.log"));
    QVERIFY(QFile::exists(dir + "/new.log"));
    QVERIFY(QFileInfo(dir + "/sub").isDir());
}

void TestShellLog::unopenableFileReportedOnceAndRetried()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    // A daily name can be predicted, so a folder can be created under it to make opening fail.
    log->setMaxSize(0); // daily file: a name we can block with a folder
    const QString name = m_dir + "/tst_shell_log_" + QDate::currentDate().toString("yyyy-MM-dd") + ".log";
    QVERIFY(QDir().mkpath(name));
    QByteArray err;
    {
        // Scoped, so stderr is restored before the assertions print anything.
        StderrCapture capture(m_tmp.path() + "/stderr1");
        // Lines that cannot go to the file go to stderr instead, and the open error is reported
        // only once for both.
        log->save("one");
        log->save("two");
        // Removing the blocking folder lets the next save open the file, so opening is retried on
        // each save.
        QVERIFY(QDir().rmdir(name));
        log->save("three");
        err = capture.text();
    }
    QCOMPARE(err.count("cannot open log file"), 1);
    QVERIFY(err.contains("one\n"));
    QVERIFY(err.contains("two\n"));
    // Once the file opens, the line goes to the file only, not to stderr.
    QVERIFY(!err.contains("three"));
    QCOMPARE(readAll(name), QByteArray("three\n"));
}

void TestShellLog::emptyPathWritesToStderrOnly()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    // An empty path means no file at all: lines go to stderr in the same format, and
    // currentFileName() stays empty.
    log->setPath(QString());
    QByteArray err;
    {
        StderrCapture capture(m_tmp.path() + "/stderr2");
        qDebug("nowhere but stderr");
        err = capture.text();
    }
    QVERIFY(err.contains("] [Debug] nowhere but stderr\n"));
    QCOMPARE(log->currentFileName(), QString());
    QVERIFY(logFiles(m_dir).isEmpty());
}

void TestShellLog::reentryDoesNotDeadlock()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    // With the mirror on, each line emits send(). The direct-connected lambda then logs again from
    // inside the handler; the test finishing with "from inside" on stderr shows the nested call
    // did not block.
    log->setToNet(true);
    // A direct receiver of the mirror signal that logs itself runs inside the handler.
    const auto connection = connect(log, &ZDSaveLog::send, this, [] { qWarning("from inside"); }, Qt::DirectConnection);
    QByteArray err;
    {
        StderrCapture capture(m_tmp.path() + "/stderr3");
        qDebug("outer");
        err = capture.text();
    }
    // Disconnected before the mirror is turned off, so later slots are not affected.
    disconnect(connection);
    log->setToNet(false);
    QVERIFY(err.contains("from inside"));
}

void TestShellLog::threadsNeverInterleave()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    // A limit of 8 KB against roughly 4800 lines forces many rotations.
    log->setMaxSize(8); // several rotations
    constexpr int kThreads = 6;
    constexpr int kLines = 800;
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads << QThread::create([t] {
            for (int i = 0; i < kLines; ++i) {
                // Halfway through, thread 0 waits for the next second, so at least one rotation
                // gets a new file name and two files exist at the end.
                if (t == 0 && i == kLines / 2)
                    waitForNextSecond(); // so the rotation gets a new file name
                qDebug("T%d L%d %s", t, i, "payload-payload-payload-payload-payload");
            }
        });
        threads.last()->start();
    }
    for (QThread *thread : threads) {
        QVERIFY(thread->wait(60000));
        delete thread;
    }
    log->clear();

    QSet<QString> seen;
    for (const QString &file : logFiles(m_dir)) {
        for (const QByteArray &line : readAll(m_dir + "/" + file).split('\n')) {
            if (line.isEmpty())
                continue;
            const auto match = kLine.match(QString::fromUtf8(line));
            // Every line must match the whole pattern; two writes mixed into one line would not.
            QVERIFY2(match.hasMatch(), line.constData());
            QVERIFY2(match.captured(2).endsWith(" payload-payload-payload-payload-payload"), line.constData());
            // "T3 L17" and the like is unique per line, so 4800 distinct keys show that no line
            // was lost or merged.
            seen.insert(match.captured(2).section(' ', 0, 1));
        }
    }
    QCOMPARE(seen.size(), kThreads * kLines);
    QVERIFY(logFiles(m_dir).size() >= 2);
}

void TestShellLog::mirrorSendsToNewestLoopbackClient()
{
    ZDSaveLog *log = ZDSaveLog::instance();
    ZDSendLog *mirror = ZDSendLog::instance();
    // Port 0 lets the system choose a port; serverPort() gives the one actually bound.
    log->setListenPort(0); // any free port
    log->setToNet(true);
    QVERIFY(mirror->isListening());
    const quint16 port = mirror->serverPort();

    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(first.waitForConnected(zdtest::kHangBoundMs));
    // Waiting until the server holds a socket for the first client makes sure the second client
    // arrives strictly later.
    QTRY_VERIFY_WITH_TIMEOUT(mirror->findChildren<QTcpSocket *>().size() >= 1, zdtest::kHangBoundMs);
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(second.waitForConnected(zdtest::kHangBoundMs));
    // The earlier client is closed when the newer one arrives.
    QTRY_VERIFY_WITH_TIMEOUT(first.state() == QAbstractSocket::UnconnectedState, zdtest::kHangBoundMs);

    qDebug("first line");
    // A line logged from another thread must reach the client too.
    QThread *worker = QThread::create([] { qDebug("from a worker"); });
    worker->start();
    QVERIFY(worker->wait(zdtest::kHangBoundMs));
    delete worker;

    QByteArray received;
    // Reads are accumulated until two full lines have arrived; QTRY runs the event loop between
    // tries.
    QTRY_VERIFY_WITH_TIMEOUT((received += second.readAll()).count('\n') >= 2, zdtest::kHangBoundMs);
    const QList<QByteArray> lines = received.split('\n');
    QVERIFY(lines.at(0).endsWith("] [Debug] first line"));
    QVERIFY(lines.at(1).endsWith("] [Debug] from a worker"));
    QVERIFY(first.readAll().isEmpty());
    // While mirroring, no log file is created in this case's folder.
    QVERIFY(logFiles(m_dir).isEmpty()); // nothing went to a file meanwhile

    // Loopback only: the test hosts of the namespace cannot reach the mirror.
    QString why;
    if (zdtest::insideTestNetwork(&why)) {
        // The host is this machine's own: nothing listening there refuses the connection at once.
        QTcpSocket outside;
        outside.connectToHost(QHostAddress(zdtest::testHostA()), port);
        QVERIFY(!outside.waitForConnected(zdtest::kHangBoundMs));
        QCOMPARE(outside.error(), QAbstractSocket::ConnectionRefusedError);
    }
    // Turning the mirror off also stops the server from listening.
    log->setToNet(false);
    QVERIFY(!mirror->isListening());
}

// Runs the tests with a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestShellLog)
#include "tst_shell_log.moc"
