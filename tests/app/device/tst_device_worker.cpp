// The command worker against the simulated scanner on loopback: the task queue's uniqueness rule,
// jobs that neither block queueing nor each other, a task whose middle frame is refused, the order
// of result processors and the history entries of acknowledged sends, statistics spacing and the
// reset/query replacement, image requests and a reply that does not split, runThreadStep from a
// running job, and the worker stopped with a job running and more queued: each reports once.

#include "DeviceTestFixture.h"
#include "SimFrames.h"

#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceCommandThread.h"
#include "device/ZDDeviceConfigs.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <atomic>

using devtest::SimScanner;

namespace {

QStringList g_calls; // GUI thread only

int recordFirst(bool ok, const QByteArray &, QPointer<QObject>, const QVariant &)
{
    g_calls << QStringLiteral("first:%1").arg(ok);
    return 1;
}

int recordSecond(bool ok, const QByteArray &, QPointer<QObject>, const QVariant &)
{
    g_calls << QStringLiteral("second:%1").arg(ok);
    return 1;
}

// Holds the worker in a job until released (at most the hang bound).
struct BlockingJob
{
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};     // the job itself, on the worker
    std::atomic<bool> finished{false};

    // Queues the job and waits until the worker runs it: true once the worker is held.
    bool holdWorker(ZDDeviceCommand *model)
    {
        model->addTask(
            [this](ZDDeviceCommandPtr) {
                started.store(true);
                QElapsedTimer t;
                t.start();
                // Released by the test; the bound only frees a worker a failed test left held.
                while (!release.load() && t.elapsed() < zdtest::kHangBoundMs)
                    QThread::msleep(2);
                ended.store(true);
                return QMap<QString, QByteArray>();
            },
            [this](ZDDeviceCommandPtr, QMap<QString, QByteArray>) { finished.store(true); });
        return QTest::qWaitFor([this] { return started.load(); }, 20000);
    }
};

struct LoggedIn : devtest::LoggedInScanner
{
    bool start(const QString &id)
    {
        return LoggedInScanner::start(id, {"TSTAAA", "TSTBBB", "TSTCCC", "DBGCNT", "DBGCNC"});
    }
};

} // namespace

class TestDeviceWorker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init() { g_calls.clear(); }
    void uniqueTasksAndJobsDoNotBlockQueueing();
    void refusedFrameStopsTaskAndReportsInOrder();
    void statisticsSpacing();
    void statisticsRequestsReplaceEachOther_data();
    void statisticsRequestsReplaceEachOther();
    void imageRequestConditions();
    void imageReplyThatDoesNotSplit();
    void runThreadStepFromJob();
    void stoppedWorkerReportsEveryJobOnce();
    void historyRules();
    void settleWaitsBehindQueuedTasks();
};

void TestDeviceWorker::initTestCase()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDDeviceKit::Instance());
}

void TestDeviceWorker::uniqueTasksAndJobsDoNotBlockQueueing()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK1")));
    BlockingJob block;
    QVERIFY(block.holdWorker(d.model));

    // A job queued while another runs returns at once and runs after it.
    std::atomic<bool> secondRan{false};
    d.model->addTask([&](ZDDeviceCommandPtr) { secondRan.store(true); return QMap<QString, QByteArray>(); },
                     [](ZDDeviceCommandPtr, QMap<QString, QByteArray>) {});
    QVERIFY(!block.ended.load()); // returned while the worker is still held

    const _struResultUserDatas none;
    d.model->queueCmdText(QStringLiteral("#TSTAAA"), "1", none, QLatin1Char('@'), 0, true);
    d.model->queueCmdText(QStringLiteral("TSTAAA"), "2", none, QLatin1Char('#'), 0, true); // dropped
    d.model->queueCmdText(QStringLiteral("TSTBBB"), "1", none, QLatin1Char('#'), 0, false);
    d.model->queueCmdText(QStringLiteral("TSTBBB"), "1", none, QLatin1Char('#'), 0, false);
    d.model->queueCmdText(QString(), QByteArray(), none, QLatin1Char('#'), 0, false); // nothing
    QCOMPARE(d.model->workerThread()->queuedTasks(), 3);
    QVERIFY(!secondRan.load());

    block.release.store(true);
    QTRY_VERIFY(block.finished.load());
    QTRY_COMPARE(d.payloads(), (QList<QByteArray>{"#TSTAAA1", "#TSTBBB1", "#TSTBBB1"}));
    QVERIFY(secondRan.load());
}

void TestDeviceWorker::refusedFrameStopsTaskAndReportsInOrder()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK2")));
    d.scanner.device()->setNakCodes({QStringLiteral("TSTBBB")});
    CmdTask task;
    task.cmdText = QStringLiteral("TSTAAA");
    task.addPacket(QLatin1Char('#'), QStringLiteral("TSTAAA"), "5");
    task.addPacket(QLatin1Char('#'), QStringLiteral("TSTBBB"), "5");
    task.addPacket(QLatin1Char('#'), QStringLiteral("TSTCCC"), "5");
    QCOMPARE(task.packets.first(), QByteArray("\x7E\x01" "0000#TSTAAA5;\x03", 16));
    ChangedCmdInfo change;
    change.cmd = QStringLiteral("TSTAAA");
    change.value = QByteArray("5");
    task.userDatas.append(nullptr, recordFirst, QVariant::fromValue(change), true);
    task.userDatas.append(nullptr, recordSecond, QVariant(), false);
    QSignalSpy history(d.model.data(), &ZDDeviceCommand::signal_ChangedCmdsHistoryChange);
    QVERIFY(d.model->workerThread()->addTask(task, true));

    QTRY_COMPARE(g_calls.size(), 4);
    // Processors run last first: once for the acknowledged frame, once for the refused one.
    QCOMPARE(g_calls, (QStringList{"second:1", "first:1", "second:0", "first:0"}));
    QCOMPARE(d.payloads(), (QList<QByteArray>{"#TSTAAA5", "#TSTBBB5"}));
    // The acknowledged send recorded its change in the history.
    QCOMPARE(d.model->changedCmds().size(), 1);
    QCOMPARE(d.model->changedCmds().first().cmd, QStringLiteral("TSTAAA"));
    QTRY_VERIFY(!history.isEmpty());
    QCOMPARE(history.last().at(0).toBool(), true);
}

void TestDeviceWorker::statisticsSpacing()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK3")));
    QSignalSpy stats(d.model.data(), &ZDDeviceCommand::signal_ResultGetStatistics);
    d.model->requestStatistics(false);
    QTRY_COMPARE(stats.size(), 1);
    d.model->requestStatistics(false);
    QTRY_COMPARE(stats.size(), 2);
    const auto frames = d.scanner.device()->receivedFrames();
    QCOMPARE(frames.size(), 2);
    QCOMPARE(frames.at(0).payload, QByteArray("@DBGCNT"));
    QVERIFY2(frames.at(1).receivedMs - frames.at(0).receivedMs >= 490,
             qPrintable(QString::number(frames.at(1).receivedMs - frames.at(0).receivedMs)));
}

void TestDeviceWorker::statisticsRequestsReplaceEachOther_data()
{
    QTest::addColumn<bool>("first");
    QTest::addColumn<bool>("second");
    QTest::addColumn<QByteArray>("sent");
    QTest::newRow("query after reset") << true << false << QByteArray("@DBGCNT");
    QTest::newRow("reset after query") << false << true << QByteArray("@DBGCNC");
}

void TestDeviceWorker::statisticsRequestsReplaceEachOther()
{
    QFETCH(bool, first);
    QFETCH(bool, second);
    QFETCH(QByteArray, sent);
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK4")));
    BlockingJob block;
    QVERIFY(block.holdWorker(d.model));
    d.model->requestStatistics(first);
    d.model->requestStatistics(second);
    block.release.store(true);
    QTRY_VERIFY(!d.payloads().isEmpty());
    // The worker serves a waiting request before it takes the next job: the replaced one would
    // be ahead of the marker.
    QVERIFY(devtest::exchangeMarker(d.model));
    QCOMPARE(devtest::beforeMarker(d.payloads()), QList<QByteArray>{sent});
}

void TestDeviceWorker::imageRequestConditions()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK5")));
    ZDDeviceCommandThread *worker = d.model->workerThread();
    BlockingJob block;
    QVERIFY(block.holdWorker(d.model));
    ImageSettings s;
    s.triggerSupported = false;
    worker->setImageParams(s);
    worker->setPolling(true);
    worker->setImageRequest(true, false);
    QVERIFY(!worker->triggerRequested()); // no trigger support
    s.triggerSupported = true;
    worker->setImageParams(s);
    worker->setPolling(false);
    worker->setImageRequest(true, false);
    QVERIFY(!worker->triggerRequested()); // polling off
    worker->setPolling(true);
    worker->setImageRequest(true, false);
    QVERIFY(worker->triggerRequested());
    worker->setPolling(false);
    block.release.store(true);
    QTRY_VERIFY(!worker->triggerRequested()); // served
    QVERIFY(d.payloads().first().startsWith("@IMGTGT"));
}

void TestDeviceWorker::imageReplyThatDoesNotSplit()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK6")));
    const QByteArray frame = d.model->workerThread()->imageRequests().get;
    const QByteArray payload = frame.mid(6, frame.size() - 8);
    QVERIFY(payload.startsWith("@IMGGET"));
    d.scanner.device()->setCannedReply(payload, zdsim::SimFrames::reply7E01(payload.mid(1) + "12W\x06"));
    QSignalSpy images(d.model.data(), &ZDDeviceCommand::signal_ImageData);
    QVERIFY(!d.model->grabImage(false, false, false));
    QTRY_COMPARE(images.size(), 1);
    QCOMPARE(images.at(0).at(0).toBool(), false);
    QVERIFY(images.at(0).at(1).toByteArray().isEmpty());
    QVERIFY(images.at(0).at(2).toByteArray().isEmpty());
}

void TestDeviceWorker::runThreadStepFromJob()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK7")));
    std::atomic<bool> queued{false};
    std::atomic<int> steps{0};
    QPointer<ZDDeviceCommand> model = d.model;
    model->addTask(
        [&](ZDDeviceCommandPtr m) {
            QElapsedTimer wait;
            wait.start();
            while (!queued.load() && wait.elapsed() < 5000)
                QThread::msleep(2);
            QElapsedTimer image;
            if (m && m->runThreadStep(&image))
                steps.fetch_add(1);
            if (m && !m->runThreadStep(&image))
                steps.fetch_add(10); // nothing left
            return QMap<QString, QByteArray>();
        },
        [](ZDDeviceCommandPtr, QMap<QString, QByteArray>) {});
    model->queueCmdText(QStringLiteral("TSTCCC"), "3", {}, QLatin1Char('#'), 0, false);
    queued.store(true);
    QTRY_COMPARE(steps.load(), 11);
    QCOMPARE(d.payloads(), QList<QByteArray>{"#TSTCCC3"});
}

// The worker is stopped while a job waits for a late reply, with a job and a task queued behind
// it; more work is queued once it is gone. The running job reports its own result, everything else
// once as a failure, and all of it after the calls that queued it returned.
void TestDeviceWorker::stoppedWorkerReportsEveryJobOnce()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK5")));
    d.scanner.device()->setCodeScript(QStringLiteral("TSTAAA"), [](const QByteArray &) {
        zdsim::SimScriptedAnswer late;
        late.delayMs = 1500;
        return late;
    });
    QList<QPair<QString, QMap<QString, QByteArray>>> reports; // GUI thread only
    auto report = [&reports](const char *name) {
        return [&reports, name](ZDDeviceCommandPtr, QMap<QString, QByteArray> result) {
            reports << qMakePair(QString::fromLatin1(name), result);
        };
    };
    std::atomic<bool> runningStarted{false};
    std::atomic<bool> queuedRan{false};
    d.model->addTask(
        [&](ZDDeviceCommandPtr c) {
            runningStarted.store(true);
            QByteArray reply;
            const bool ack = c && c->sendCmd(Protocol_7E01, QStringLiteral("@TSTAAA"), reply, "1", nullptr, 10000)
                                      == DataResult_ACK;
            return QMap<QString, QByteArray>{{QStringLiteral("result"), ack ? "1" : "0"}};
        },
        report("running"));
    QTRY_VERIFY(runningStarted.load());
    d.model->addTask([&](ZDDeviceCommandPtr) { queuedRan.store(true); return QMap<QString, QByteArray>(); },
                     report("queued"));
    d.model->queueCmdTextWithCallback(QStringLiteral("TSTBBB"), "1", QLatin1Char('#'), 0, recordFirst, nullptr,
                                      QVariant(), false);

    d.model->stopThread();
    QVERIFY(!d.model->workerThread());
    QVERIFY(reports.isEmpty() || reports.first().first == QLatin1String("running"));
    const int reportsBefore = reports.size();
    const QStringList callsBefore = g_calls;
    d.model->addTask([](ZDDeviceCommandPtr) { return QMap<QString, QByteArray>(); }, report("after"));
    d.model->queueCmdTextWithCallback(QStringLiteral("TSTCCC"), "1", QLatin1Char('#'), 0, recordSecond, nullptr,
                                      QVariant(), false);
    // Nothing is reported inside the call that queued it.
    QCOMPARE(reports.size(), reportsBefore);
    QCOMPARE(g_calls, callsBefore);

    // Everything the stopped worker and the calls above posted is delivered before this marker.
    bool marker = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&marker] { marker = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(marker);
    QCOMPARE(reports.size(), 3);
    QCOMPARE(reports.at(0).first, QStringLiteral("running"));
    QCOMPARE(reports.at(0).second.value(QStringLiteral("result")), QByteArray("1"));
    QCOMPARE(reports.at(1), qMakePair(QStringLiteral("queued"), QMap<QString, QByteArray>()));
    QCOMPARE(reports.at(2), qMakePair(QStringLiteral("after"), QMap<QString, QByteArray>()));
    QCOMPARE(g_calls, (QStringList{"first:0", "second:0"}));
    QVERIFY(!queuedRan.load());
    QCOMPARE(d.payloads(), QList<QByteArray>{"@TSTAAA1"});
}

void TestDeviceWorker::historyRules()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK8")));
    QSignalSpy history(d.model.data(), &ZDDeviceCommand::signal_ChangedCmdsHistoryChange);
    ChangedCmdInfo a{QStringLiteral("TSTAAA"), QString(), QByteArray("9"), QVariant(), 0};
    d.model->addChangedCmd(a);
    a.value = 7; // a number compares as its decimal text; the entry is replaced
    d.model->addChangedCmd(a);
    QCOMPARE(d.model->changedCmds().size(), 1);
    QCOMPARE(d.model->changedCmds().first().value.toInt(), 7);
    a.value = QStringLiteral("0"); // the device's value: no entry
    d.model->addChangedCmd(a);
    QVERIFY(d.model->changedCmds().isEmpty());
    QCOMPARE(history.last().at(0).toBool(), false);
    d.model->addChangedCmd({QStringLiteral("MPCADD"), QString(), QByteArray("x"), QVariant(), 0});
    QVERIFY(d.model->changedCmds().isEmpty()); // no modified library
    const int before = history.size();
    d.model->removeChangedCmd(QStringLiteral("NONE00"));
    QCOMPARE(history.size(), before);
    d.model->clearChangedCmds();
    QCOMPARE(history.size(), before + 1);
}

// The worker takes a job and a task in turn: a settle queued while writes wait as tasks returns
// only once every one of them has been answered, so none is counted too early.
void TestDeviceWorker::settleWaitsBehindQueuedTasks()
{
    LoggedIn d;
    QVERIFY(d.start(QStringLiteral("WRK9")));
    BlockingJob block;
    QVERIFY(block.holdWorker(d.model));
    QList<QByteArray> expected;
    for (int i = 0; i < 12; ++i) {
        d.model->queueCmdText(QStringLiteral("TSTAAA"), QByteArray::number(i), {}, QLatin1Char('#'), 0, false);
        expected << "#TSTAAA" + QByteArray::number(i);
    }
    // The worker goes on once the settle has queued its first marker and waits.
    QTimer::singleShot(0, [&block] { block.release.store(true); });
    QVERIFY(devtest::settleDevice(d.model));
    const QByteArray marker = '#' + devtest::markerCode().toLatin1();
    QCOMPARE(d.payloads(), expected + QList<QByteArray>({marker, marker}));
}

QTEST_MAIN(TestDeviceWorker)
#include "tst_device_worker.moc"
