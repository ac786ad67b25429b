// The resource task thread on its own: order, worker reuse within the idle time and a new run
// after it, destruction with pending (each reports once, queued, then goes), running and idle
// work, a receiver of taskAdded that adds a task, and the hand-over race around the idle end
// (also run under MORVANE_SANITIZE=thread).

#include "TestSupport.h"
#include "vision/ResTaskThread.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// What the tasks of one test record: runs and deletions in order, the worker threads seen.
struct Journal
{
    std::mutex lock;
    QStringList events;
    QList<Qt::HANDLE> threads;
    std::atomic<int> runs{0};
    std::atomic<int> deleted{0};
    QList<Qt::HANDLE> dropThreads; // where each drop was reported

    void add(const QString &event)
    {
        std::lock_guard<std::mutex> l(lock);
        events << event;
    }
    QStringList all()
    {
        std::lock_guard<std::mutex> l(lock);
        return events;
    }
};

// Work that lasts until the thread's destruction asks it to end.
constexpr int kUntilInterrupted = -1;

// An idle time (and a bound on work) far beyond the hang bound: whatever the load, an end within
// the hang bound was woken or asked, never waited out.
constexpr int kFarBeyondHangMs = 3 * zdtest::kHangBoundMs;

class JournalTask : public ResTaskBase
{
public:
    JournalTask(std::shared_ptr<Journal> journal, const QString &name, int workMs = 0)
        : ResTaskBase(QPointer<ZDVisionResource>(), name), m_journal(std::move(journal)), m_workMs(workMs)
    {
    }
    ~JournalTask() override
    {
        m_journal->add(QStringLiteral("del ") + id());
        ++m_journal->deleted;
    }
    bool run() override
    {
        m_journal->add(QStringLiteral("run ") + id());
        {
            std::lock_guard<std::mutex> l(m_journal->lock);
            m_journal->threads << QThread::currentThreadId();
        }
        if (m_workMs > 0)
            QThread::msleep(m_workMs);
        if (m_workMs == kUntilInterrupted) {
            // Bounded, should the destruction never ask.
            const QDeadlineTimer bound(kFarBeyondHangMs);
            while (!QThread::currentThread()->isInterruptionRequested() && !bound.hasExpired())
                QThread::msleep(1);
            if (QThread::currentThread()->isInterruptionRequested())
                m_journal->add(QStringLiteral("interrupted ") + id());
        }
        ++m_journal->runs;
        return true;
    }
    void reportDropped() override
    {
        m_journal->add(QStringLiteral("drop ") + id());
        std::lock_guard<std::mutex> l(m_journal->lock);
        m_journal->dropThreads << QThread::currentThreadId();
    }

private:
    std::shared_ptr<Journal> m_journal;
    int m_workMs;
};

} // namespace

class TestResTaskThread : public QObject
{
    Q_OBJECT
private slots:
    void runsInOrder();
    void idleTime();
    void destroyedWithWork();
    void nullTask();
    void receiverAddsTask();
    void handOverStress();
    void idleDestructionIsQuick();
    void taskIds();
};

void TestResTaskThread::runsInOrder()
{
    auto journal = std::make_shared<Journal>();
    ResTaskThread thread(nullptr, 50);
    thread.addTask(new JournalTask(journal, QStringLiteral("a"), 30));
    thread.addTask(new JournalTask(journal, QStringLiteral("b")));
    QTRY_COMPARE(journal->deleted.load(), 2);
    // The second starts only after the first was deleted.
    QCOMPARE(journal->all(), (QStringList{"run a", "del a", "run b", "del b"}));
}

void TestResTaskThread::idleTime()
{
    auto journal = std::make_shared<Journal>();
    {
        // Within the idle time (far longer than the test): the same run takes the next task.
        ResTaskThread thread(nullptr, kFarBeyondHangMs);
        std::atomic<int> runs{0};
        connect(&thread, &QThread::started, &thread, [&runs] { ++runs; }, Qt::DirectConnection);
        thread.addTask(new JournalTask(journal, QStringLiteral("a")));
        QTRY_COMPARE(journal->deleted.load(), 1);
        thread.addTask(new JournalTask(journal, QStringLiteral("b")));
        QTRY_COMPARE(journal->deleted.load(), 2);
        QCOMPARE(runs.load(), 1);
    }
    // After the idle time the run has ended: the next task starts a new one.
    ResTaskThread thread(nullptr, 20);
    std::atomic<int> runs{0};
    connect(&thread, &QThread::started, &thread, [&runs] { ++runs; }, Qt::DirectConnection);
    thread.addTask(new JournalTask(journal, QStringLiteral("c")));
    QTRY_VERIFY_WITH_TIMEOUT(journal->deleted.load() == 3 && thread.isFinished(), zdtest::kHangBoundMs);
    thread.addTask(new JournalTask(journal, QStringLiteral("d")));
    QTRY_VERIFY_WITH_TIMEOUT(journal->deleted.load() == 4 && thread.isFinished(), zdtest::kHangBoundMs);
    QCOMPARE(runs.load(), 2);
    QCOMPARE(journal->runs.load(), 4);
}

void TestResTaskThread::destroyedWithWork()
{
    auto journal = std::make_shared<Journal>();
    // The destruction must not wait the idle time out.
    auto *thread = new ResTaskThread(nullptr, kFarBeyondHangMs);
    thread->addTask(new JournalTask(journal, QStringLiteral("running"), kUntilInterrupted));
    QTRY_VERIFY(journal->all().contains(QStringLiteral("run running")));
    for (const char *name : {"p1", "p2", "p3"})
        thread->addTask(new JournalTask(journal, QString::fromLatin1(name)));
    QElapsedTimer clock;
    clock.start();
    delete thread;
    QVERIFY2(clock.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(clock.elapsed())));
    // The running task was asked to end and waited for; the pending ones report from the event
    // loop, never from inside the destruction (a receiver may open a box), each once, in order,
    // then go.
    QCOMPARE(journal->runs.load(), 1);
    const QStringList ran{"run running", "interrupted running", "del running"};
    QCOMPARE(journal->all(), ran);
    QTRY_COMPARE(journal->deleted.load(), 4);
    QCOMPARE(journal->all(), ran + QStringList({"drop p1", "del p1", "drop p2", "del p2", "drop p3", "del p3"}));
    const Qt::HANDLE here = QThread::currentThreadId();
    QCOMPARE(journal->dropThreads, (QList<Qt::HANDLE>{here, here, here}));
}

void TestResTaskThread::nullTask()
{
    ResTaskThread thread(nullptr, 50);
    thread.addTask(nullptr);
    QVERIFY(!thread.isRunning());
    QVERIFY(!thread.isFinished());
}

void TestResTaskThread::receiverAddsTask()
{
    auto journal = std::make_shared<Journal>();
    ResTaskThread thread(nullptr, 50);
    auto *first = new JournalTask(journal, QStringLiteral("first"));
    QStringList announced;
    connect(first, &ResTaskBase::taskAdded, first, [&](const QString &id) {
        announced << id;
        thread.addTask(new JournalTask(journal, QStringLiteral("second")));
    }, Qt::DirectConnection);
    thread.addTask(first);
    QTRY_COMPARE(journal->deleted.load(), 2);
    QCOMPARE(announced, QStringList{"first"});
    QCOMPARE(journal->all(), (QStringList{"run first", "del first", "run second", "del second"}));
}

void TestResTaskThread::handOverStress()
{
    auto journal = std::make_shared<Journal>();
    ResTaskThread thread(nullptr, 2);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 1000; ++i) {
        thread.addTask(new JournalTask(journal, QString::number(i)));
        // Around the idle end: sometimes right away, sometimes just as the worker gives up.
        if (i % 3 == 1)
            QThread::usleep(1500 + (i % 7) * 150);
        else if (i % 3 == 2)
            QThread::usleep(2500);
    }
    QTRY_COMPARE_WITH_TIMEOUT(journal->runs.load(), 1000, zdtest::kHangBoundMs);
    QCOMPARE(journal->deleted.load(), 1000);
    const QStringList events = journal->all();
    QStringList runs;
    for (const QString &e : events)
        if (e.startsWith(QLatin1String("run ")))
            runs << e.mid(4);
    for (int i = 0; i < runs.size(); ++i)
        QCOMPARE(runs.at(i), QString::number(i));
}

void TestResTaskThread::idleDestructionIsQuick()
{
    auto journal = std::make_shared<Journal>();
    // An idle worker is woken, not waited out.
    auto *thread = new ResTaskThread(nullptr, kFarBeyondHangMs);
    thread->addTask(new JournalTask(journal, QStringLiteral("a")));
    QTRY_COMPARE(journal->deleted.load(), 1);
    QVERIFY(thread->isRunning()); // idle, waiting for work
    QElapsedTimer clock;
    clock.start();
    delete thread;
    QVERIFY2(clock.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(clock.elapsed())));
}

void TestResTaskThread::taskIds()
{
    auto journal = std::make_shared<Journal>();
    // Without an id a task takes the milliseconds since the epoch at its construction: read
    // between the clock before and after it. Two made within one millisecond share it (kept as
    // designed): whenever the clock did not move over both constructions they must be equal.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    JournalTask a(journal, QString());
    const qint64 between = QDateTime::currentMSecsSinceEpoch();
    JournalTask b(journal, QString());
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    bool numeric = false;
    const qint64 idA = a.id().toLongLong(&numeric);
    QVERIFY2(numeric && QString::number(idA) == a.id(), qPrintable(a.id()));
    const qint64 idB = b.id().toLongLong(&numeric);
    QVERIFY2(numeric && QString::number(idB) == b.id(), qPrintable(b.id()));
    QVERIFY(before <= idA && idA <= between);
    QVERIFY(between <= idB && idB <= after);
    if (before == after)
        QCOMPARE(b.id(), a.id());
    JournalTask named(journal, QStringLiteral("given"));
    QCOMPARE(named.id(), QStringLiteral("given"));
}

QTEST_MAIN(TestResTaskThread)
#include "tst_vision_taskthread.moc"
