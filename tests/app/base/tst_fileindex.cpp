// The image and FTP file index, checked against the sqlite3 command-line tool.

#include "TestSupport.h"
#include "base/SqliteDbManager.h"
#include "base/ZDConfig.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

const QString kImage = QString::fromLatin1(SqliteDbManager::kImageTable);

// Runs SQL through the sqlite3 tool on the index file; returns its output lines.
QStringList sqlite(const QString &dbPath, const QString &sql)
{
    // Runs the sqlite3 tool in batch mode and feeds it the SQL on stdin. A tool that does not
    // start or does not finish yields a marker line instead of failing the test. Anything the tool
    // writes to stderr is logged, and the test goes on to its own comparison.
    QProcess tool;
    tool.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), dbPath});
    if (!tool.waitForStarted(zdtest::kHangBoundMs))
        return {QStringLiteral("<sqlite3 did not start>")};
    tool.write(sql.toUtf8());
    // Closing stdin is what tells sqlite3 the script is over; without it the tool waits for more
    // input and the finish wait runs into the hang bound.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(zdtest::kHangBoundMs))
        return {QStringLiteral("<sqlite3 timed out>")};
    const QString err = QString::fromUtf8(tool.readAllStandardError()).trimmed();
    if (!err.isEmpty())
        qWarning() << "sqlite3:" << err;
    // SkipEmptyParts drops the empty piece after the final newline, so a query with no rows gives
    // an empty list.
    return QString::fromUtf8(tool.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

int count(const QString &dbPath, const QString &where = QString())
{
    const QStringList out = sqlite(dbPath, QStringLiteral("SELECT COUNT(*) FROM ImageFilesTable %1;").arg(where));
    // Returns -1 only when the tool printed nothing. A marker line from sqlite() does not parse as
    // a number, so toInt turns it into 0. `where` is pasted after the table name as it stands, for
    // example "WHERE imageName='/img/bad.png'".
    return out.isEmpty() ? -1 : out.first().toInt();
}

QString timeText(const QDateTime &t)
{
    // Uses the same 14-digit form as the createDateTime column; for example, noon on 2024-01-01
    // becomes "20240101120000". The value is in whatever zone the given QDateTime carries.
    return t.toString(QStringLiteral("yyyyMMddhhmmss"));
}

// n rows "/img/f<i>.png" whose times grow with i, inserted in random order.
QString fixtureSql(int n)
{
    // The recursive CTE counts x from 1 to n, and row x gets base + x*60 seconds formatted in UTC,
    // so f1 is oldest and each later file is one minute newer. ORDER BY random() makes insertion
    // order differ from age, so the code under test must sort by time. QString::arg fills only %1;
    // the strftime directives are letters and pass through untouched.
    return QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<%1) "
        "INSERT INTO ImageFilesTable SELECT '/img/f'||x||'.png', "
        "strftime('%Y%m%d%H%M%S', 1700000000 + x*60, 'unixepoch') FROM c ORDER BY random();").arg(n);
}

} // namespace

class TestFileIndex : public QObject
{
    Q_OBJECT

private:
    // Created fresh in init() and deleted in cleanup(), so each test starts with an empty index
    // file in its own folder.
    QTemporaryDir *m_dir = nullptr;
    // Points at the singleton, which this class does not own; release() in cleanup() tears it
    // down.
    SqliteDbManager *m_index = nullptr;
    // Path of the index file actually opened, used to inspect it with the sqlite3 tool.
    QString m_db;

private slots:
    void initTestCase()
    {
        // Each insert logs three debug lines.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    }

    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        m_index = SqliteDbManager::instance();
        // openIn() takes a folder, not a file, and the file name inside it is read back through
        // filePath() rather than built here.
        QVERIFY(m_index->openIn(m_dir->filePath(QStringLiteral("database"))));
        m_db = m_index->filePath();
    }

    void cleanup()
    {
        // Releasing first closes the database before the temporary folder holding its file is
        // removed.
        SqliteDbManager::release();
        delete m_dir;
        m_dir = nullptr;
    }

    void schemaHasTablesAndPathIndexes()
    {
        // Drops the instance that init() opened, so the next instance() call starts unopened on
        // another folder.
        SqliteDbManager::release();
        // An index file made before the path indexes existed gets them on open.
        const QString folder = m_dir->filePath(QStringLiteral("old"));
        QVERIFY(QDir().mkpath(folder));
        const QString oldDb = folder + QStringLiteral("/imageFileList.db");
        // Builds a file with only the image table and one row, with no FTP table and no indexes.
        sqlite(oldDb, QStringLiteral(
            "CREATE TABLE ImageFilesTable (imageName TEXT NOT NULL,createDateTime TEXT NOT NULL);"
            "INSERT INTO ImageFilesTable VALUES ('/a.png','20200101000000');"));
        // Points the data root at the temporary folder, so the later open() without a folder lands
        // there too.
        ZDConfig::instance()->setDataRootForTest(m_dir->path());
        // Opening a folder that already holds the file must add the FTP table and both path
        // indexes while keeping the existing row, which the row count of 1 then confirms.
        QVERIFY(SqliteDbManager::instance()->openIn(folder));

        // .schema prints the stored CREATE statements, so the checks below match the exact DDL
        // text the manager issued.
        const QString schema = sqlite(oldDb, QStringLiteral(".schema")).join(QLatin1Char('\n'));
        QVERIFY2(schema.contains(QLatin1String("CREATE TABLE FtpFilesTable (imageName TEXT NOT NULL,createDateTime TEXT NOT NULL)")), qPrintable(schema));
        QVERIFY(schema.contains(QLatin1String("CREATE INDEX idx_ImageFilesTable_imageName ON ImageFilesTable(imageName)")));
        QVERIFY(schema.contains(QLatin1String("CREATE INDEX idx_FtpFilesTable_imageName ON FtpFilesTable(imageName)")));
        QCOMPARE(count(oldDb), 1);
        // The delete by path uses the index.
        const QString plan = sqlite(oldDb, QStringLiteral("EXPLAIN QUERY PLAN DELETE FROM ImageFilesTable WHERE imageName = 'x';")).join(' ');
        QVERIFY2(plan.contains(QLatin1String("idx_ImageFilesTable_imageName")), qPrintable(plan));

        // The program's own place: <data root>/database/imageFileList.db.
        SqliteDbManager::release();
        // open() without a folder resolves to the data root set above plus "/database".
        QVERIFY(SqliteDbManager::instance()->open());
        QCOMPARE(SqliteDbManager::instance()->filePath(), m_dir->path() + QStringLiteral("/database/imageFileList.db"));
        QVERIFY(SqliteDbManager::instance()->vacuum());
    }

    void insertAndRejectEmpty()
    {
        QVERIFY(m_index->insertImageFile(QStringLiteral("/img/a b'c.png"), QStringLiteral("20240101120000")));
        QVERIFY(m_index->insertFtpFile(QStringLiteral("/ftp/x.bin"), QStringLiteral("20240101120001")));
        // An empty time, an empty name and an unknown table are each refused, and none of them
        // writes a row, as the single-row result below shows.
        QVERIFY(!m_index->insertImageFile(QStringLiteral("/img/b.png"), QString()));
        QVERIFY(!m_index->insertImageFile(QString(), QStringLiteral("20240101120000")));
        QVERIFY(!m_index->insertFile(QStringLiteral("NoSuchTable"), QStringLiteral("/a"), QStringLiteral("20240101120000")));
        QCOMPARE(sqlite(m_db, QStringLiteral("SELECT imageName, createDateTime FROM ImageFilesTable;")),
                 QStringList{QStringLiteral("/img/a b'c.png|20240101120000")});
        QCOMPARE(sqlite(m_db, QStringLiteral("SELECT imageName FROM FtpFilesTable;")), QStringList{QStringLiteral("/ftp/x.bin")});
    }

    void deleteOldestTenth_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("removed");
        // The expected removals follow max(1, rows/10) with integer division for any non-empty
        // table: 1 gives 1, 19 gives 1, 25 gives 2 and 1000 gives 100; an empty table gives 0.
        QTest::newRow("empty") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("nineteen") << 19 << 1;
        QTest::newRow("twenty-five") << 25 << 2;
        QTest::newRow("thousand") << 1000 << 100;
    }
    void deleteOldestTenth()
    {
        QFETCH(int, rows);
        QFETCH(int, removed);
        if (rows)
            sqlite(m_db, fixtureSql(rows));
        // The returned names are oldest first, so despite the random insertion order they must be
        // f1 up to f<removed>.
        const QStringList names = m_index->deleteOldestImageFiles();
        QStringList expected;
        for (int i = 1; i <= removed; ++i)
            expected << QStringLiteral("/img/f%1.png").arg(i);
        QCOMPARE(names, expected);
        QCOMPARE(count(m_db), rows - removed);
    }

    void keepNewest_data()
    {
        // With 21 rows and 15 to keep, six rows sort oldest: the undated row, whose '0000' sorts
        // before every date, and f1 to f5. Only f1 to f5 are removed, which leaves 16 rows. A
        // maxCount of 0 removes all 20 dated rows and leaves just the undated one.
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<int>("left");
        QTest::newRow("zero removes all valid rows") << 0 << 1;
        QTest::newRow("above count keeps all") << 30 << 21;
        QTest::newRow("at count keeps all") << 21 << 21;
        // The undated row takes one of the six selected places and stays.
        QTest::newRow("keeps the newest") << 15 << 16;
    }
    void keepNewest()
    {
        QFETCH(int, maxCount);
        QFETCH(int, left);
        // Twenty dated rows plus the undated row below make 21, which is why the keep-all rows
        // expect 21.
        sqlite(m_db, fixtureSql(20));
        // Sorts first, but its time text is no date: never selected.
        sqlite(m_db, QStringLiteral("INSERT INTO ImageFilesTable VALUES ('/img/bad.png','0000');"));
        const QStringList names = m_index->keepNewestImageFiles(maxCount);
        QVERIFY(!names.contains(QLatin1String("/img/bad.png")));
        QCOMPARE(count(m_db), left);
        QCOMPARE(count(m_db, QStringLiteral("WHERE imageName='/img/bad.png'")), 1);
        // When anything is removed, the oldest dated file, f1, comes first in the result.
        if (left < 21)
            QCOMPARE(names.first(), QStringLiteral("/img/f1.png"));
    }

    void deleteExpired()
    {
        const QDateTime now = QDateTime::currentDateTime();
        // dup.png has one row ten days old and one an hour ahead; old.png is ten days old and
        // new.png an hour ahead. The bad row has month 13, and the short row has only 10 digits.
        // All times are local time from currentDateTime().
        sqlite(m_db, QStringLiteral(
            "INSERT INTO ImageFilesTable VALUES ('/img/dup.png','%1'),('/img/dup.png','%2'),"
            "('/img/old.png','%1'),('/img/new.png','%2'),('/img/bad.png','20231345000000'),"
            "('/img/short.png','2023010100');")
                   .arg(timeText(now.addDays(-10)), timeText(now.addSecs(3600))));
        // A negative number of days deletes nothing.
        QVERIFY(m_index->deleteExpiredImageFiles(-1).isEmpty());
        QCOMPARE(count(m_db), 6);

        // Five days catches only the two ten-day-old rows; they are compared as a set because
        // their order is not fixed.
        const QStringList names = m_index->deleteExpiredImageFiles(5);
        QCOMPARE(QSet<QString>(names.begin(), names.end()),
                 (QSet<QString>{QStringLiteral("/img/dup.png"), QStringLiteral("/img/old.png")}));
        // The delete by path takes the new row of the same path too; bad times stay.
        QCOMPARE(sqlite(m_db, QStringLiteral("SELECT imageName FROM ImageFilesTable ORDER BY imageName;")),
                 (QStringList{QStringLiteral("/img/bad.png"), QStringLiteral("/img/new.png"), QStringLiteral("/img/short.png")}));

        // Zero days: everything before the current second.
        sqlite(m_db, QStringLiteral("INSERT INTO ImageFilesTable VALUES ('/img/sec.png','%1');").arg(timeText(now.addSecs(-2))));
        // sec.png, two seconds old, is the only row before the current second; the future row and
        // the two malformed ones stay.
        QCOMPARE(m_index->deleteExpiredImageFiles(0), QStringList{QStringLiteral("/img/sec.png")});
    }

    void failedDeleteReturnsNothing()
    {
        sqlite(m_db, fixtureSql(30));
        // A transaction already open on this thread's connection makes BEGIN fail.
        QSqlDatabase db = QSqlDatabase::database(SqliteDbManager::threadConnectionName(), false);
        QVERIFY(db.isOpen());
        QSqlQuery begin(db);
        // SQLite does not nest BEGIN, so the manager's own transaction fails to start; it must
        // return nothing, and after the rollback all 30 rows are still there.
        QVERIFY(begin.exec(QStringLiteral("BEGIN")));
        QVERIFY(m_index->deleteOldestImageFiles().isEmpty());
        // Ends the outer transaction so the connection is usable for the next half of the test.
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("ROLLBACK")));
        QCOMPARE(count(m_db), 30);

        // A DELETE that fails half-way rolls back every row.
        sqlite(m_db, QStringLiteral("CREATE TRIGGER keep BEFORE DELETE ON ImageFilesTable "
                                    "WHEN OLD.imageName='/img/f2.png' BEGIN SELECT RAISE(ABORT,'kept'); END;"));
        // Keeping 20 of 30 would remove f1 to f10, which includes the protected f2. The trigger
        // aborts that delete, so the result is empty and the count stays at 30 even though f1
        // comes before f2.
        QVERIFY(m_index->keepNewestImageFiles(20).isEmpty());
        QCOMPARE(count(m_db), 30);
    }

    // Each operation refuses a table that is not there with its own message and touches nothing.
    void missingTableNamedInOwnMessage_data()
    {
        // The operation numbers select the cases in the switch below; each message names the table
        // in brackets, and the surrounding double quotes are part of the text to match.
        QTest::addColumn<int>("operation");
        QTest::addColumn<QString>("message");
        QTest::newRow("insert") << 0 << QStringLiteral("\"表[NoSuchTable]不存在，无法插入数据\"");
        QTest::newRow("expired") << 1 << QStringLiteral("\"表[NoSuchTable]不存在，无法删除过期记录\"");
        QTest::newRow("oldest") << 2 << QStringLiteral("\"表[NoSuchTable]不存在，无法执行删除最老5%记录操作\"");
        QTest::newRow("keep newest") << 3 << QStringLiteral("\"表[NoSuchTable]不存在，无法执行保留最新记录操作\"");
    }

    void missingTableNamedInOwnMessage()
    {
        QFETCH(int, operation);
        QFETCH(QString, message);
        sqlite(m_db, fixtureSql(30));
        const QString table = QStringLiteral("NoSuchTable");
        // ignoreMessage() fails the test if this exact critical message never arrives, and keeps
        // it out of the test log.
        QTest::ignoreMessage(QtCriticalMsg, qPrintable(message));
        switch (operation) {
        case 0: QVERIFY(!m_index->insertFile(table, QStringLiteral("/a"), QStringLiteral("20240101120000"))); break;
        case 1: QVERIFY(m_index->deleteExpiredFiles(table, 0).isEmpty()); break;
        case 2: QVERIFY(m_index->deleteOldestFiles(table).isEmpty()); break;
        case 3: QVERIFY(m_index->keepNewestFiles(table, 0).isEmpty()); break;
        }
        // The real image table still holds all 30 rows, so a refused operation fell through to no
        // other table.
        QCOMPARE(count(m_db), 30);
    }

    void notOpenDoesNothing()
    {
        // After release(), instance() hands back a manager that has opened nothing.
        SqliteDbManager::release();
        SqliteDbManager *index = SqliteDbManager::instance();
        QVERIFY(!index->isOpen());
        // Each operation on an unopened manager returns false or an empty list instead of touching
        // any file.
        QVERIFY(!index->insertImageFile(QStringLiteral("/a.png"), QStringLiteral("20240101000000")));
        QVERIFY(index->deleteExpiredImageFiles(1).isEmpty());
        QVERIFY(index->deleteOldestFtpFiles().isEmpty());
        QVERIFY(index->keepNewestImageFiles(0).isEmpty());
        QVERIFY(!index->vacuum());
        // A folder that cannot be made leaves it unopened.
        QFile blocker(m_dir->filePath(QStringLiteral("file")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        QVERIFY(!index->openIn(blocker.fileName() + QStringLiteral("/database")));
        QVERIFY(!index->isOpen());
    }

    // Every thread uses a connection of its own, which goes when the thread ends.
    void threadsUseOwnConnections()
    {
        // Four threads each insert 50 image rows and, at i = 0 and i = 25, two FTP rows, for eight
        // FTP rows in total.
        const int threads = 4, perThread = 50; // each insert is a commit: keep it short
        QList<QThread *> workers;
        // Atomic because every worker thread increments it; the workers capture it by reference,
        // so it must outlive them, which the waits below ensure.
        QAtomicInt failures;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([t, &failures] {
                SqliteDbManager *index = SqliteDbManager::instance();
                for (int i = 0; i < perThread; ++i) {
                    if (!index->insertImageFile(QStringLiteral("/img/t%1_%2.png").arg(t).arg(i), QStringLiteral("20240101000000")))
                        failures.ref();
                    if (i % 25 == 0 && !index->insertFtpFile(QStringLiteral("/ftp/%1").arg(i), QStringLiteral("20240101000000")))
                        failures.ref();
                }
                // Checked inside the worker: the connection name returned on this thread must
                // already be registered, meaning each thread opened its own connection.
                if (!QSqlDatabase::contains(SqliteDbManager::threadConnectionName()))
                    failures.ref();
            });
        }
        for (QThread *w : workers)
            w->start();
        // Meanwhile the GUI thread deletes.
        for (int i = 0; i < 20; ++i)
            m_index->keepNewestImageFiles(100);
        for (QThread *w : workers) {
            // A bounded wait turns a deadlock into a test failure instead of a hang.
            QVERIFY(w->wait(zdtest::kHangBoundMs));
            delete w;
        }
        QCOMPARE(failures.loadRelaxed(), 0);
        // Once the workers have ended, the only connection left should be this thread's; QTRY
        // retries because a thread's cleanup can finish after wait() returns.
        QCOMPARE(sqlite(m_db, QStringLiteral("SELECT COUNT(*) FROM FtpFilesTable;")), QStringList{QString::number(threads * 2)});
        // A finished thread drops its connection on its way out.
        QTRY_COMPARE(QSqlDatabase::connectionNames(), QStringList{SqliteDbManager::threadConnectionName()});
    }

    void largeFixture()
    {
        sqlite(m_db, fixtureSql(100000));
        QCOMPARE(count(m_db), 100000);
        // Keeping 50000 of 100000 removes exactly f1 to f50000, oldest first.
        const QStringList kept = m_index->keepNewestImageFiles(50000);
        QCOMPARE(kept.size(), 50000);
        QCOMPARE(kept.first(), QStringLiteral("/img/f1.png"));
        QCOMPARE(kept.last(), QStringLiteral("/img/f50000.png"));
        QCOMPARE(count(m_db), 50000);
        // The cut-off is f50000's time, formatted in UTC as strftime 'unixepoch' does, so every
        // remaining row, starting at f50001, is strictly newer.
        QCOMPARE(sqlite(m_db, QStringLiteral("SELECT MIN(createDateTime) > '%1' FROM ImageFilesTable;")
                                  .arg(QDateTime::fromSecsSinceEpoch(1700000000 + 50000 * 60, Qt::UTC)
                                           .toString(QStringLiteral("yyyyMMddhhmmss")))),
                 QStringList{QStringLiteral("1")});
        // A tenth of the 50000 rows left is 5000.
        QCOMPARE(m_index->deleteOldestImageFiles().size(), 5000);
        QCOMPARE(count(m_db), 45000);
    }
};

QTEST_GUILESS_MAIN(TestFileIndex)
#include "tst_fileindex.moc"
