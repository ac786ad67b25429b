// The exported synchronisation classes, within one process and across processes (fork).
#include "IpcInternal.h"
#include "ModuleSettings.h"
#include "ZDDataStream.h"
#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <sys/mman.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// A child process that runs `body` and exits with its result; the pipe tells the parent when
// the child reached its point of interest.
struct Child
{
    // Stays -1 when a pipe could not be made, since run then returns a default Child without
    // forking.
    pid_t pid = -1;
    int ready = -1;     // parent reads one byte here
    int release = -1;   // parent closes this to let the child go on

    // Uses two pipes. "up" carries the child's ready byte to the parent, and "down" lets the
    // parent release the child. Each side closes the ends it does not use. This matters because
    // the child's read on down[0] sees end-of-file only once every write end is closed, leaving
    // just the parent's copy, which finish closes.
    template <class F>
    static Child run(F body)
    {
        int up[2], down[2];
        if (pipe(up) != 0 || pipe(down) != 0)
            return Child{};
        Child child;
        child.pid = fork();
        if (child.pid == 0) {
            ::close(up[0]);
            ::close(down[1]);
            // The child's code gets the write end of "up" and the read end of "down", matching
            // signalReady and waitRelease.
            const int code = body(up[1], down[0]);
            // _exit ends the child without running atexit handlers or static destructors, so the
            // forked copy never goes back into the test framework's code.
            _exit(code);
        }
        ::close(up[1]);
        ::close(down[0]);
        child.ready = up[0];
        child.release = down[1];
        return child;
    }

    // Returns false rather than hanging if the child exits without signalling, because its exit
    // closes up[1] and read then returns 0.
    bool waitReady()
    {
        char c;
        return ::read(ready, &c, 1) == 1;
    }

    // Closing release wakes a child blocked in waitRelease, and only then is it reaped. The result
    // is the exit code, or the negated signal number, so a SIGKILL gives -9.
    int finish()
    {
        if (release >= 0)
            ::close(release);
        release = -1;
        int status = 0;
        waitpid(pid, &status, 0);
        ::close(ready);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

    // SIGKILL stops the child before any unlock it would do, leaving whatever it holds owned by a
    // dead process.
    void killHard()
    {
        ::kill(pid, SIGKILL);
        finish();
    }
};

// The negation discards a result the declaration may mark as must-use.
void signalReady(int fd)
{
    (void)!::write(fd, "r", 1);
}

// Returns on a byte or on end-of-file, so the parent closing its end is enough to release.
void waitRelease(int fd)
{
    char c;
    (void)!::read(fd, &c, 1);
}

// A process that takes "_Lock", reports ready and holds it until released.
Child lockHolder(bool unlockAtEnd)
{
    return Child::run([unlockAtEnd](int ready, int release) {
        SharedMemory memory;
        if (memory.Lock(0) != 1)
            return 1;
        signalReady(ready);
        waitRelease(release);
        // With false, the child exits still holding the lock.
        if (unlockAtEnd)
            memory.Unlock();
        return 0;
    });
}

// The pid and rand() make the name differ between concurrently running test processes and between
// rounds of one test. Each char is widened to one char16_t, which holds for these ASCII stems.
std::u16string uniqueName(const char *stem)
{
    const std::string text = std::string(stem) + std::to_string(getpid()) + "_" + std::to_string(rand());
    return std::u16string(text.begin(), text.end());
}

} // namespace

class TestZddsIpc : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void objectNames();
    void sharedMemoryAcrossProcesses();
    void sharedMemoryMapsAtOffsets();
    void lockHeldByAnotherProcess();
    void lockOfDeadOwnerIsTaken();
    void lockCreatedByTwoProcessesAtOnce();
    void lockIsReentrant();
    void eventManualAndAuto();
    void eventPulseDoesNotLatch();
    void namedEventAcrossProcesses();
    void globalEventWaitEndsWhenSet();
    void mutexesAreReentrantAndShared();
    void threadWait();
    void elapse();

private:
    QTemporaryDir m_dir;
};

void TestZddsIpc::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Points settings and the log at the temporary folder, so the test reads no settings file and
    // writes no log outside it.
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    // Seeds rand per process so uniqueName gives different names in parallel runs.
    srand(unsigned(getpid()));
}

void TestZddsIpc::objectNames()
{
    const std::string uid = std::to_string(getuid());
    // The mapping turns backslash and slash into underscores, adds a leading slash, and appends a
    // dot and the uid, so each user gets their own object.
    QCOMPARE(zds::posixObjectName(u"Local\\ShareMemory"), "/Local_ShareMemory." + uid);
    QCOMPARE(zds::posixObjectName(u"_Lock"), "/_Lock." + uid);
    QCOMPARE(zds::posixObjectName(u"a/b"), "/a_b." + uid);
}

void TestZddsIpc::sharedMemoryAcrossProcesses()
{
    const std::u16string name = uniqueName("zdsTestShm");
    SharedMemory first;
    // A size of 0 is refused. Create succeeds only for a new object with a non-zero size, as the
    // child's Create of the existing name shows.
    QCOMPARE(first.Create(name, 0), 0);
    QCOMPARE(first.Create(name, 4096), 1);
    QCOMPARE(first.MapAt(0, 4096), 1);
    std::strcpy(static_cast<char *>(first.GetMemory()), "from the parent");

    // Another process: Create of the same name gives 0, Open gives 1 and sees the bytes.
    Child child = Child::run([&](int, int) {
        SharedMemory other;
        if (other.Create(name, 4096) != 0)
            return 1;
        if (other.Open(name, 0) != 1 || other.MapAt(0, 4096) != 1)
            return 2;
        if (std::strcmp(static_cast<char *>(other.GetMemory()), "from the parent") != 0)
            return 3;
        std::strcpy(static_cast<char *>(other.GetMemory()), "from the child");
        return 0;
    });
    // finish waits for the child to exit, so its write is complete before the parent reads the
    // shared bytes.
    QCOMPARE(child.finish(), 0);
    QCOMPARE(QByteArray(static_cast<char *>(first.GetMemory())), QByteArray("from the child"));

    SharedMemory missing;
    // Open of a name that does not exist fails, and MapAt and GetMemory then report nothing
    // mapped.
    QCOMPARE(missing.Open(uniqueName("zdsTestMissing"), 1), 0);
    QCOMPARE(missing.MapAt(0, 16), 0);
    QVERIFY(!missing.GetMemory());
    // Removes the named object so it does not outlive the test.
    shm_unlink(zds::posixObjectName(name).c_str());
}

void TestZddsIpc::sharedMemoryMapsAtOffsets()
{
    SharedMemory memory;
    QCOMPARE(memory.Create(std::u16string(), 3 * 4096), 1);
    QCOMPARE(memory.MapAt(0, 3 * 4096), 1);
    static_cast<char *>(memory.GetMemory())[5000] = 'x';
    // Offset 5000 is not a page multiple, yet GetMemory points exactly at byte 5000 of the object,
    // so index 0 sees the 'x' written through the first mapping.
    QCOMPARE(memory.MapAt(5000, 10), 1);    // not page aligned
    QCOMPARE(static_cast<char *>(memory.GetMemory())[0], 'x');
    // Close drops both the mapping and the handle.
    memory.Close();
    QVERIFY(!memory.GetMemory());
    QCOMPARE(memory.GetHandle(), -1);
}

void TestZddsIpc::lockHeldByAnotherProcess()
{
    Child holder = lockHolder(true);
    QVERIFY(holder.waitReady());
    SharedMemory memory;
    QElapsedTimer timer;
    timer.start();
    // Lock(0) fails at once. Lock(100) fails only after waiting about 100 ms, and the 90 ms floor
    // allows for timer granularity.
    QCOMPARE(memory.Lock(0), 0);
    QCOMPARE(memory.Lock(100), 0);
    QVERIFY(timer.elapsed() >= 90);
    // finish releases the holder, which unlocks before it exits.
    QCOMPARE(holder.finish(), 0);
    QCOMPARE(memory.Lock(0), 1);
    memory.Unlock();
}

void TestZddsIpc::lockOfDeadOwnerIsTaken()
{
    Child holder = lockHolder(false);
    QVERIFY(holder.waitReady());
    SharedMemory memory;
    QCOMPARE(memory.Lock(0), 0);
    holder.killHard();
    // The killed holder never unlocked. Lock must still succeed, and the hang bound keeps a
    // failure from blocking the run.
    QCOMPARE(memory.Lock(zdtest::kHangBoundMs), 1);   // abandoned: made consistent and owned
    memory.Unlock();
    QCOMPARE(memory.Lock(0), 1);        // and usable as before
    memory.Unlock();
}

void TestZddsIpc::lockCreatedByTwoProcessesAtOnce()
{
    // Twenty rounds raise the chance that both processes create the same lock object at the same
    // instant.
    for (int round = 0; round < 20; ++round) {
        const std::string name = zds::posixObjectName(uniqueName("zdsRace"));
        // Both processes wait on a shared start flag, then create the lock object together.
        auto *go = static_cast<std::atomic<int> *>(
            mmap(nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
        // The flag lives in a shared anonymous mapping made before fork, so the parent's store is
        // seen by the child.
        go->store(0);
        Child other = Child::run([&](int ready, int) {
            signalReady(ready);
            // A busy loop instead of a blocking call, so the child starts creating as soon as the
            // flag changes.
            while (go->load() == 0) {
            }
            zds::NamedLock lock(name);
            if (!lock.valid() || !lock.lock(zdtest::kHangBoundMs))
                return 1;
            lock.unlock();
            return 0;
        });
        QVERIFY(other.waitReady());
        go->store(1);
        zds::NamedLock lock(name);
        QVERIFY(lock.valid());
        QVERIFY(lock.lock(zdtest::kHangBoundMs));
        lock.unlock();
        QCOMPARE(other.finish(), 0);
        munmap(go, sizeof(std::atomic<int>));
        // Removes this round's object, so the next round starts without one.
        shm_unlink(name.c_str());
    }
}

void TestZddsIpc::lockIsReentrant()
{
    zds::NamedLock lock(zds::posixObjectName(uniqueName("zdsReentrant")));
    QVERIFY(lock.lock(0));
    QVERIFY(lock.lock(0));
    // Two locks and one unlock leave one hold by this thread.
    lock.unlock();
    // Still held by this thread: another thread cannot take it.
    bool other = true;
    std::thread([&] { other = lock.lock(50); }).join();
    QVERIFY(!other);
    lock.unlock();
    // After the second unlock no hold remains, so another thread gets it within 50 ms.
    std::thread([&] {
        other = lock.lock(50);
        if (other)
            lock.unlock();
    }).join();
    QVERIFY(other);
}

void TestZddsIpc::eventManualAndAuto()
{
    Event manual;
    QVERIFY(!manual.is_set());
    QVERIFY(manual.set());
    QVERIFY(manual.is_set());
    QVERIFY(manual.is_set());           // stays set until reset
    QVERIFY(manual.reset());
    QVERIFY(!manual.wait(20));          // no other thread holds it: only the wait's own 20 ms ends it

    // Constructed so that exactly one wait(0) succeeds: the first wait takes the set state and the
    // second finds it unset.
    Event automatic(true, false);
    QVERIFY(automatic.wait(0));
    QVERIFY(!automatic.wait(0));        // taken by the first wait

    Event later;
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        later.set();
    });
    // A wait of twice the bound checked: only the set ends it that early.
    QElapsedTimer timer;
    timer.start();
    QVERIFY(later.wait(2 * zdtest::kHangBoundMs));
    // Ending well under the bound shows the set woke the wait, not its own timeout.
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    setter.join();
    // The event converts to a non-null handle pointer, the same form eventWaiterCount takes below.
    QVERIFY(static_cast<void *>(later) != nullptr);
}

void TestZddsIpc::eventPulseDoesNotLatch()
{
    Event event;
    // A pulse with no waiters still reports success but leaves nothing set.
    QVERIFY(event.pulse());
    QVERIFY(!event.is_set());           // nobody waited: nothing latched

    std::atomic<int> woken{0};
    std::thread a([&] { woken += event.wait(2 * zdtest::kHangBoundMs) ? 1 : 0; });
    std::thread b([&] { woken += event.wait(2 * zdtest::kHangBoundMs) ? 1 : 0; });
    // A pulse wakes only those already waiting: both are, once counted as waiters.
    const bool bothWaiting = QTest::qWaitFor([&] { return zds::eventWaiterCount(static_cast<void *>(event)) == 2; },
                                             zdtest::kHangBoundMs);
    event.pulse();
    a.join();
    b.join();
    // Checked after the joins, because a failing QVERIFY returns early and destroying a joinable
    // std::thread terminates the process.
    QVERIFY(bothWaiting);
    QCOMPARE(woken.load(), 2);          // a manual-reset pulse wakes every waiter
    QVERIFY(!event.is_set());
}

void TestZddsIpc::namedEventAcrossProcesses()
{
    const std::u16string name = uniqueName("zdsEvent");
    // Both processes open the event by the same name and get one shared object.
    Event event(false, true, name.c_str());
    Child waiter = Child::run([&](int ready, int) {
        Event same(false, true, name.c_str());
        signalReady(ready);
        return same.wait(zdtest::kHangBoundMs) ? 0 : 1;
    });
    QVERIFY(waiter.waitReady());
    // Set once the other process waits, so that the set wakes it across the processes.
    QTRY_COMPARE_WITH_TIMEOUT(zds::eventWaiterCount(static_cast<void *>(event)), 1, zdtest::kHangBoundMs);
    QVERIFY(event.set());
    QCOMPARE(waiter.finish(), 0);
    shm_unlink(zds::posixObjectName(name).c_str());
}

void TestZddsIpc::globalEventWaitEndsWhenSet()
{
    const std::u16string name = uniqueName("zdsGlobal");
    GlobalEvent event(name.c_str());
    // The copy waits on the same named event that the other process sets.
    GlobalEvent copy = event;
    Child setter = Child::run([&](int, int) {
        GlobalEvent same(name.c_str());
        // The delay lets the parent be inside wait before the set.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        same.set();
        return 0;
    });
    QVERIFY(copy.wait());
    QCOMPARE(setter.finish(), 0);
    // Leaves the event unset before its name is removed.
    event.reset();
    shm_unlink(zds::posixObjectName(name).c_str());
}

void TestZddsIpc::mutexesAreReentrantAndShared()
{
    MyMutex mutex;
    QVERIFY(mutex.valid());
    {
        ScopeLock<MyMutex> outer(mutex);
        ScopeLock<MyMutex> inner(mutex);
        bool taken = true;
        // Another thread's try_lock fails while this thread holds the mutex twice.
        std::thread([&] { taken = mutex.try_lock(); }).join();
        QVERIFY(!taken);
    }
    // Both ScopeLocks have been destroyed, so the mutex is free again.
    QVERIFY(mutex.try_lock());
    mutex.unlock();

    // Copies share one lock; the last copy releases it.
    zdMTCMutex *first = new zdMTCMutex;
    zdMTCMutex second(*first);
    QVERIFY(first->Lock());
    QVERIFY(second.Lock());             // re-entrant for this thread
    second.UnLock();
    // Held by this thread: another thread's Lock gives up after the "Infinite" setting.
    {
        QFile ini(QDir(m_dir.path()).filePath("ZDDataStream.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[main]\nInfinite=50\n");
    }
    // Called again so the settings file just written is read.
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    bool taken = true;
    std::thread([&] {
        zdMTCMutex third;
        // Assignment makes third share second's lock, so this thread contends with the main
        // thread's hold.
        third = second;
        taken = third.Lock();
    }).join();
    QVERIFY(!taken);
    QFile::remove(QDir(m_dir.path()).filePath("ZDDataStream.ini"));
    // Removes the file and reloads, so later code sees the default setting again.
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    first->UnLock();
    // Deleting first leaves second's share of the lock alive and usable.
    delete first;
    QVERIFY(second.Lock());
    second.UnLock();

    Mutex a;
    // The copy shares a's lock, so the same thread may take it through b.
    Mutex b = a;
    a.lock();
    QVERIFY(b.try_lock());              // same lock, same thread
    b.unlock();
    a.unlock();
}

void TestZddsIpc::threadWait()
{
    LThread none;
    QVERIFY(!none.can_wait());
    QElapsedTimer timer;
    timer.start();
    // wait on a thread that was never started returns at once.
    none.wait();
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);

    LThread thread;
    // static lets the lambda use it without a capture, so the lambda stays convertible to a plain
    // function pointer.
    static std::atomic<int> ran{0};
    QVERIFY(thread.start([](void *) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ran = 1;
    }, nullptr));
    QVERIFY(thread.can_wait());
    // A second start while the first thread runs is refused.
    QVERIFY(!thread.start([](void *) {}, nullptr));
    thread.wait();
    QCOMPARE(ran.load(), 1);
    // After wait, the thread can no longer be waited on.
    QVERIFY(!thread.can_wait());
}

void TestZddsIpc::elapse()
{
    // Level 1 makes PrintElapse and the end of the watch's block write lines to the log file
    // checked below.
    ZDSetLogLevel(1);
    ZDSetLogFileLevel(1);
    {
        // Each reading lies between the sleep and a clock started as its interval began: the first
        // counts from Start (not from the construction 30 ms before), the second from the first.
        zdsElapse watch("watch");
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        QElapsedTimer sinceStart;
        sinceStart.start();
        watch.Start();
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        QElapsedTimer sinceFirst;
        sinceFirst.start();
        const int first = watch.GetElapse();
        const qint64 outerFirst = sinceStart.elapsed();
        QVERIFY2(first >= 30 && first <= outerFirst, qPrintable(QStringLiteral("%1 of %2").arg(first).arg(outerFirst)));
        const int second = watch.GetElapse();
        const qint64 outerSecond = sinceFirst.elapsed();
        QVERIFY2(second >= 0 && second <= outerSecond, qPrintable(QStringLiteral("%1 of %2").arg(second).arg(outerSecond)));
        // Writes the "step" line. The "watch" line checked below comes when the block ends and
        // watch is destroyed.
        watch.PrintElapse("step");
    }
    QFile log(QString::fromStdString(zds::logPath()));
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    QVERIFY(text.contains("] - step execution time : "));
    QVERIFY(text.contains("] - watch execution time : "));
    // Restores logging off for later tests.
    ZDSetLogLevel(0);
    ZDSetLogFileLevel(0);
}

QTEST_GUILESS_MAIN(TestZddsIpc)
#include "tst_zdds_ipc.moc"
