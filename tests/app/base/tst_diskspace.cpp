// Disk-space housekeeping: pruning by age and count, the space guard with a simulated volume,
// the containment check of deletions and the monitor thread's stop.

#include "TestSupport.h"
#include "base/DiskHousekeeper.h"
#include "base/DiskSpaceMonitorThread.h"
#include "base/SqliteDbManager.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stores the value as the application property "localSetting_<item>", the form in which these
// tests hand the image settings over.
void setLocal(const char *item, const QVariant &value)
{
    QCoreApplication::instance()->setProperty(QByteArray("localSetting_") + item, value);
}

// Creates or truncates the file to one byte; true only if that byte was written.
bool touch(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

int filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files).size();
}

// Times go into the index to the second in this form, so minute steps between files keep their
// order.
QString timeText(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyyMMddhhmmss"));
}

} // namespace

class TestDiskSpace : public QObject
{
    Q_OBJECT

private:
    // Made in init and deleted in cleanup, so every case gets empty images and ftp folders and a
    // database of its own.
    QTemporaryDir *m_dir = nullptr;
    QString m_images;
    QString m_ftp;
    // The program-wide index: init opens it inside the temporary folder, cleanup releases it.
    SqliteDbManager *m_index = nullptr;

    // Files <folder>/<prefix><i>, listed in the index i minutes after the given time.
    void addFiles(bool ftp, const QString &folder, int n, const QDateTime &start, const QString &prefix = QStringLiteral("f"))
    {
        // Worked example: n = 3 from time T lists f0 at T, f1 at T+1 min and f2 at T+2 min, so f0
        // is always the oldest.
        for (int i = 0; i < n; ++i) {
            const QString path = folder + QLatin1Char('/') + prefix + QString::number(i);
            QVERIFY(touch(path));
            const QString time = timeText(start.addSecs(60 * i));
            QVERIFY(ftp ? m_index->insertFtpFile(path, time) : m_index->insertImageFile(path, time));
        }
    }

private slots:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        // The data root comes from the environment the test script sets; without it the case stops
        // here.
        const QString root = qEnvironmentVariable("ZD_DATA_PATH");
        QVERIFY2(!root.isEmpty(), "run through scripts/test-env.sh");
        ZDConfig::instance()->setDataRootForTest(root);
    }

    void init()
    {
        m_dir = new QTemporaryDir;
        m_images = m_dir->filePath(QStringLiteral("images"));
        m_ftp = m_dir->filePath(QStringLiteral("ftp"));
        QVERIFY(QDir().mkpath(m_images) && QDir().mkpath(m_ftp));
        m_index = SqliteDbManager::instance();
        QVERIFY(m_index->openIn(m_dir->filePath(QStringLiteral("database"))));
        // Baseline for each case: remove strategy 2 for images and ftp, which the "neither" row of
        // imageStrategies shows prunes nothing. Cases override only what they test.
        setLocal("imagePath", m_images);
        ZDSettings::instance()->setValue(QStringLiteral("dir"), m_ftp, QStringLiteral("ftp"));
        setLocal("imageRemoveStrategy", 2);
        ZDSettings::instance()->setValue(QStringLiteral("ftpRemoveStrategy"), 2, QStringLiteral("ftp"));
        setLocal("miniFreeReservedSpace", 1); // 2 GiB
        setLocal("imageStrategy", 1);
    }

    void cleanup()
    {
        SqliteDbManager::release();
        // Removing ftpSaveDate lets the next ftpAgeLimit row see it absent unless that row sets
        // it.
        ZDSettings::instance()->remove(QStringLiteral("ftp"), QStringLiteral("ftpSaveDate"));
        delete m_dir;
    }

    void ftpAgeLimit_data()
    {
        QTest::addColumn<QVariant>("choice");
        QTest::addColumn<int>("left"); // of files aged 2, 5, 60 and 100 days
        // Worked example for files aged 2, 5, 60 and 100 days: a 90-day limit removes only the
        // 100-day file (3 left), a 3-day limit keeps only the 2-day one (1), a 1-day limit removes
        // all (0) and -1 keeps all 4.
        QTest::newRow("absent means 90 days") << QVariant() << 3;
        QTest::newRow("choice 1 is 3 days") << QVariant(1) << 1;
        QTest::newRow("choice 8 is 3 days") << QVariant(8) << 1;
        QTest::newRow("choice 0 is 1 day") << QVariant(0) << 0;
        QTest::newRow("negative does nothing") << QVariant(-1) << 4;
    }
    void ftpAgeLimit()
    {
        QFETCH(QVariant, choice);
        QFETCH(int, left);
        if (choice.isValid())
            ZDSettings::instance()->setValue(QStringLiteral("ftpSaveDate"), choice, QStringLiteral("ftp"));
        const QDateTime now = QDateTime::currentDateTime();
        for (int days : {2, 5, 60, 100})
            addFiles(true, m_ftp, 1, now.addDays(-days), QStringLiteral("d%1_").arg(days));
        // Strategy 0 switches ftp pruning to age for this run, replacing the baseline 2 set in
        // init.
        ZDSettings::instance()->setValue(QStringLiteral("ftpRemoveStrategy"), 0, QStringLiteral("ftp"));
        DiskHousekeeper(m_index).runCycle();
        QCOMPARE(filesIn(m_ftp), left);
    }

    void imageStrategies_data()
    {
        QTest::addColumn<int>("strategy");
        QTest::addColumn<int>("maxCount");
        QTest::addColumn<int>("left"); // of 5 images aged 20 to 16 days
        // Worked example for five images aged 20 down to 16 days: a 3-day age limit removes all
        // five, a count of 3 removes the two oldest, a count of 0 and strategy 2 both keep all
        // five.
        QTest::newRow("by age, 3 days") << 0 << 0 << 0;
        QTest::newRow("by count, 3") << 1 << 3 << 3;
        QTest::newRow("by count, 0 keeps all") << 1 << 0 << 5;
        QTest::newRow("neither") << 2 << 3 << 5;
    }
    void imageStrategies()
    {
        QFETCH(int, strategy);
        QFETCH(int, maxCount);
        QFETCH(int, left);
        addFiles(false, m_images, 5, QDateTime::currentDateTime().addDays(-20));
        setLocal("imageRemoveStrategy", strategy);
        setLocal("imageSaveDate", 1); // 3 days
        setLocal("imageSaveMaxCount", maxCount);
        DiskHousekeeper(m_index).runCycle();
        QCOMPARE(filesIn(m_images), left);
        // Pruning by count removes the oldest first: f0 is 20 days old, f4 the newest.
        if (strategy == 1 && left == 3)
            QVERIFY(!QFile::exists(m_images + QStringLiteral("/f0")) && QFile::exists(m_images + QStringLiteral("/f4")));
    }

    // Only regular files inside the folder (or below it) go, however the listed path is written.
    void deleteOnlyInsideFolder()
    {
        // images2 starts with the images folder's name, and "link" inside the images folder leads
        // to "outside"; both must be refused.
        const QString sibling = m_dir->filePath(QStringLiteral("images2"));
        const QString outside = m_dir->filePath(QStringLiteral("outside"));
        QVERIFY(QDir().mkpath(sibling) && QDir().mkpath(outside) && QDir().mkpath(m_images + QStringLiteral("/sub")));
        QVERIFY(QFile::link(outside, m_images + QStringLiteral("/link")));
        const QStringList victims{sibling + QStringLiteral("/a"), outside + QStringLiteral("/b"),
                                  m_images + QStringLiteral("/sub/c"), m_images + QStringLiteral("/d")};
        for (const QString &p : victims)
            QVERIFY(touch(p));
        const QStringList listed{
            sibling + QStringLiteral("/a"),                          // shares the folder's name as a prefix
            m_images + QStringLiteral("/link/b"),                    // through a link out of the folder
            m_images + QStringLiteral("/../outside/b"),              // through ".."
            m_images.toUpper() + QStringLiteral("/d"),               // another letter case
            m_images + QStringLiteral("/sub"),                       // a folder
            m_images + QStringLiteral("/missing"),
            QString(),
            m_images + QStringLiteral("/sub/c"),                     // below the folder: goes
            m_images + QStringLiteral("/./d"),                       // goes
        };
        // Only sub/c and ./d are deleted, giving 2; every other entry is skipped without counting.
        QCOMPARE(DiskHousekeeper::deleteListedFiles(m_images, listed), 2);
        QVERIFY(QFile::exists(victims[0]) && QFile::exists(victims[1]));
        QVERIFY(!QFile::exists(victims[2]) && !QFile::exists(victims[3]));
        // When the folder itself does not exist, nothing is deleted, not even an existing listed
        // file.
        QCOMPARE(DiskHousekeeper::deleteListedFiles(m_dir->filePath(QStringLiteral("gone")), {victims[0]}), 0);
        QVERIFY(QFile::exists(victims[0]));
    }

    void spaceGuard_data()
    {
        QTest::addColumn<bool>("sameVolume");
        QTest::addColumn<int>("strategy");
        QTest::addColumn<double>("freeGiB");   // at the start; negative: unknown volume
        QTest::addColumn<double>("gibPerFile"); // regained by each deleted file
        QTest::addColumn<bool>("ftpExists");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("imagesLeft");   // of 10
        QTest::addColumn<int>("ftpLeft");      // of 10
        // Reserve 2 GiB: one volume cleans while at most 3 GiB is free, separate ones below 3 GiB.
        QTest::newRow("same volume at the limit cleans") << true << 1 << 3.0 << 1.0 << true << 0 << 9 << 9;
        QTest::newRow("separate volumes at the limit keep") << false << 1 << 3.0 << 1.0 << true << 0 << 10 << 10;
        QTest::newRow("separate volumes below the limit clean") << false << 1 << 2.5 << 1.0 << true << 0 << 9 << 9;
        // Worked example: from 0.5 GiB, each round removes one image and one ftp file, regaining 2
        // GiB. 2.5 is still at most 3, so a second round reaches 4.5, leaving 8 of each. With no
        // ftp folder only images regain space (1.5, 2.5, 3.5), leaving 7.
        QTest::newRow("below 1 GiB still cleans") << true << 1 << 0.5 << 1.0 << true << 0 << 8 << 8;
        QTest::newRow("plenty of room") << true << 1 << 50.0 << 1.0 << true << 0 << 10 << 10;
        QTest::newRow("unknown volume does nothing") << true << 1 << -1.0 << 1.0 << true << 0 << 10 << 10;
        QTest::newRow("strategy 0 reports short, deletes nothing") << true << 0 << 0.5 << 1.0 << true << 1 << 10 << 10;
        // With nothing regained the index is emptied of every file, and the result 1 still reports
        // the shortage.
        QTest::newRow("index runs empty, still short") << true << 1 << 0.5 << 0.0 << true << 1 << 0 << 0;
        QTest::newRow("missing ftp folder") << true << 1 << 0.5 << 1.0 << false << 0 << 7 << 0;
        QTest::newRow("missing ftp folder, no gain") << true << 1 << 0.5 << 0.0 << false << 1 << 0 << 0;
    }
    void spaceGuard()
    {
        QFETCH(bool, sameVolume);
        QFETCH(int, strategy);
        QFETCH(double, freeGiB);
        QFETCH(double, gibPerFile);
        QFETCH(bool, ftpExists);
        QFETCH(int, result);
        QFETCH(int, imagesLeft);
        QFETCH(int, ftpLeft);
        const QDateTime start = QDateTime::currentDateTime().addDays(-1);
        addFiles(false, m_images, 10, start);
        addFiles(true, m_ftp, 10, start);
        if (!ftpExists)
            QVERIFY(QDir(m_ftp).removeRecursively());
        setLocal("imageStrategy", strategy);

        // A simulated disk: every file deleted from a volume's folders frees gibPerFile there.
        const QString images = m_images, ftp = m_ftp;
        // On one volume both folders share /volA; otherwise only paths under the images folder are
        // there and the ftp folder is on /volB.
        auto onImageVolume = [=](const QString &path) { return sameVolume || path.startsWith(images); };
        DiskHousekeeper::VolumeProbe probe;
        probe.volumeRoot = [=](const QString &path) {
            // A path that doesn't exist has no volume, given as an empty root.
            if (!QFileInfo::exists(path))
                return QString();
            return onImageVolume(path) ? QStringLiteral("/volA") : QStringLiteral("/volB");
        };
        int rounds = 0;
        probe.freeBytes = [=, &rounds](const QString &path) -> qint64 {
            // A cap on calls so a guard that never stops cannot hang the run; the ample value ends
            // the loop and the rounds check below then fails.
            if (++rounds > 1000)
                return 1000 * DiskHousekeeper::kGiB; // never spin in a failing test
            // A negative start stands for an unknown volume, reported as -1 bytes.
            if (freeGiB < 0 || !QFileInfo::exists(path))
                return -1;
            // Free space is the start plus gibPerFile for each file missing from the ten in every
            // folder on this path's volume; a removed ftp folder adds nothing.
            int deleted = 0;
            if (onImageVolume(path))
                deleted += 10 - filesIn(images);
            if (sameVolume || !onImageVolume(path))
                deleted += QFileInfo::exists(ftp) ? 10 - filesIn(ftp) : 0;
            return qint64((freeGiB + gibPerFile * deleted) * DiskHousekeeper::kGiB);
        };
        DiskHousekeeper housekeeper(m_index, probe);
        QCOMPARE(housekeeper.ensureFreeSpace(m_images, m_ftp), result);
        QVERIFY(rounds < 100);
        QCOMPARE(filesIn(m_images), imagesLeft);
        if (ftpExists)
            QCOMPARE(filesIn(m_ftp), ftpLeft);
    }

    // The guard checks for a stop before every round; a round it started finishes its files.
    void spaceGuardStopsBetweenRounds()
    {
        addFiles(false, m_images, 10, QDateTime::currentDateTime().addDays(-1));
        DiskHousekeeper::VolumeProbe probe;
        probe.volumeRoot = [](const QString &) { return QStringLiteral("/vol"); };
        probe.freeBytes = [](const QString &) { return qint64(0); };
        int asked = 0;
        // The callback answers true only on its first two calls. With free space stuck at zero,
        // two rounds run and each removes one image (10 to 8); then the stop ends the guard, which
        // reports 1, still short.
        DiskHousekeeper housekeeper(m_index, probe, [&asked] { return ++asked <= 2; });
        QCOMPARE(housekeeper.ensureFreeSpace(m_images, m_ftp), 1);
        QCOMPARE(filesIn(m_images), 8);
    }

    void housekeepingDirKind()
    {
        DiskHousekeeper housekeeper(m_index);
        // 1 marks the images folder, 2 the ftp folder and 0 any other; the trailing "/./" still
        // matches. When the ftp dir names the images folder the answer stays 1, and with the ftp
        // dir cleared the images folder gives 0.
        QCOMPARE(housekeeper.housekeepingDirKind(m_images + QStringLiteral("/./")), 1);
        QCOMPARE(housekeeper.housekeepingDirKind(m_ftp), 2);
        QCOMPARE(housekeeper.housekeepingDirKind(m_dir->path()), 0);
        ZDSettings::instance()->setValue(QStringLiteral("dir"), m_images, QStringLiteral("ftp"));
        QCOMPARE(housekeeper.housekeepingDirKind(m_images), 1);
        ZDSettings::instance()->setValue(QStringLiteral("dir"), QString(), QStringLiteral("ftp"));
        QCOMPARE(housekeeper.housekeepingDirKind(m_images), 0);
    }

    void availableSpaceOfRealVolume()
    {
        QVERIFY(availableVolumeBytes(m_images) > 0);
        // availableDiskBytes is the volume's available bytes in whole GiB; a missing folder gives
        // -1 bytes and an empty path 0.
        QCOMPARE(availableDiskBytes(m_images), availableVolumeBytes(m_images) / DiskHousekeeper::kGiB);
        QCOMPARE(availableVolumeBytes(m_dir->filePath(QStringLiteral("no/such/folder"))), qint64(-1));
        QCOMPARE(availableDiskBytes(QString()), qint64(0));
        DiskHousekeeper housekeeper(m_index);
        // Both folders sit in one temporary folder and so on one volume; an empty path matches
        // none.
        QVERIFY(housekeeper.isSameVolume(m_images, m_ftp));
        QVERIFY(!housekeeper.isSameVolume(m_images, QString()));
    }

    // A short disk with nothing to delete: the property turns true, and a stop ends the thread
    // (that it cuts a pause short is the next case's, whose pause no load outlasts).
    void monitorThreadPublishesAndStops()
    {
        // The index is released first. It is open again once the thread exists, and deleting the
        // thread closes it, as the end of this case checks.
        SqliteDbManager::release();
        DiskHousekeeper::VolumeProbe probe;
        probe.volumeRoot = [](const QString &) { return QStringLiteral("/vol"); };
        probe.freeBytes = [](const QString &) { return qint64(0); };
        auto *thread = new DiskSpaceMonitorThread;
        QCOMPARE(QCoreApplication::instance()->property(DiskSpaceMonitorThread::kNoSpaceProperty), QVariant(false));
        QVERIFY(SqliteDbManager::instance()->isOpen());
        thread->setVolumeProbe(probe);
        thread->start();
        // Zero free bytes and an empty index mean the cycle can regain nothing, so it publishes
        // true.
        QTRY_COMPARE_WITH_TIMEOUT(QCoreApplication::instance()->property(DiskSpaceMonitorThread::kNoSpaceProperty), QVariant(true), 10000);
        QVERIFY(thread->isRunning());
        thread->stop();
        QVERIFY(thread->wait(zdtest::kHangBoundMs));
        delete thread;
        // The destructor released the index.
        QVERIFY(!SqliteDbManager::instance()->isOpen());
    }

    void monitorThreadStopsDuringLongPause()
    {
        SqliteDbManager::release();
        DiskHousekeeper::VolumeProbe probe;
        probe.volumeRoot = [](const QString &) { return QStringLiteral("/vol"); };
        probe.freeBytes = [](const QString &) { return 100 * DiskHousekeeper::kGiB; };
        // Preset to true so that the change to false proves the first cycle has finished.
        QCoreApplication::instance()->setProperty(DiskSpaceMonitorThread::kNoSpaceProperty, true);
        DiskSpaceMonitorThread thread;
        thread.setVolumeProbe(probe);
        thread.start();
        // The first cycle's result, published just before the 60 s pause.
        QTRY_COMPARE_WITH_TIMEOUT(QCoreApplication::instance()->property(DiskSpaceMonitorThread::kNoSpaceProperty),
                                  QVariant(false), 30000);
        thread.stop();
        // Half the pause: however loaded the machine, only the stop can have ended it by then.
        QVERIFY(thread.wait(zdtest::kHangBoundMs));
    }
};

QTEST_GUILESS_MAIN(TestDiskSpace)
#include "tst_diskspace.moc"
