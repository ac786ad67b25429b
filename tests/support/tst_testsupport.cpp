#include "TestSupport.h"

#include <QtTest>

#include <atomic>
#include <thread>

// The wrapper's promises that every other test relies on.
class TestSupportTest : public QObject
{
    Q_OBJECT
private slots:
    void wrapperProvidesTestNetwork()
    {
        if (qEnvironmentVariableIsEmpty("MORVANE_TEST_NETNS"))
            QSKIP("not started through scripts/netns-run.sh");
        QString why;
        QVERIFY2(zdtest::insideTestNetwork(&why), qPrintable(why));
    }
    void wrapperProvidesPrivateFolders()
    {
        QString why;
        QVERIFY2(zdtest::comDirIsTemporary(&why), qPrintable(why));
        QVERIFY(QDir(qEnvironmentVariable("ZD_DATA_PATH")).exists());
        // Everything private lives under one temporary root, never in the real home.
        const QString root = QFileInfo(qEnvironmentVariable("ZD_DATA_PATH")).absolutePath();
        QVERIFY(QDir::homePath().startsWith(root + QLatin1Char('/')));
        QVERIFY(qEnvironmentVariable("XDG_CONFIG_HOME").startsWith(root + QLatin1Char('/')));
    }

    // A worker thread that logs while the main thread moves from row to row must not bring the
    // program down (Qt Test's own handler read the freed name of the row just left).
    void workerLogsAcrossRows_data()
    {
        QTest::addColumn<int>("row");
        for (int i = 0; i < 1500; ++i)
            QTest::newRow(qPrintable(QStringLiteral("row %1").arg(i))) << i;
    }
    void workerLogsAcrossRows()
    {
        QFETCH(int, row);
        if (row == 0) {
            QTest::qWait(1); // the test log's guard goes in on the first pass of the event loop
            QVERIFY(zdtest::guardTestLog());
            m_worker = std::thread([this] {
                int seen = 0;
                while (!m_stop) {
                    const int wanted = m_lastRow.load();
                    if (wanted == seen) {
                        std::this_thread::yield();
                        continue;
                    }
                    seen = wanted;
                    qDebug("worker line");
                    qDebug("worker line");
                }
            });
        }
        m_lastRow = row + 1; // the worker logs just as this row ends
    }
    void cleanupTestCase()
    {
        m_stop = true;
        if (m_worker.joinable())
            m_worker.join();
    }

private:
    std::thread m_worker;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_lastRow{0};
};

QTEST_GUILESS_MAIN(TestSupportTest)
#include "tst_testsupport.moc"
