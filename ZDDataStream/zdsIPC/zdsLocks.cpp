// Mutex, MyMutex, ScopeLock, zdMTCMutex, LThread and zdsElapse.
#include "IpcInternal.h"

#include "ModuleSettings.h"
#include "ZDDataStream.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <system_error>
#include <mutex>
#include <thread>

namespace zds {

class RecursiveLock : public RefCounted
{
public:
    // Recursive, so the owning thread may lock again and must unlock as many times as it locked.
    std::recursive_mutex mutex;
};

} // namespace zds

using namespace zds;

// ---- Mutex and MyMutex: one implementation. The spin count has no meaning for a futex lock.

#define ZDS_RECURSIVE_LOCK_CLASS(Class)                                                            \
    class Class::Impl : public RecursiveLock {};                                                   \
    Class::Class(unsigned) : d(new Impl) {}                                                        \
    Class::~Class() { releaseImpl(d); }                                                            \
    Class::Class(const Class &other) : d(other.d) { d->ref(); }                                    \
    Class &Class::operator=(const Class &other)                                                    \
    {                                                                                              \
        shareImpl(d, other.d);                                                                     \
        return *this;                                                                              \
    }                                                                                              \
    bool Class::valid() const { return d != nullptr; }                                             \
    void Class::lock() { d->mutex.lock(); }                                                        \
    void Class::unlock() { d->mutex.unlock(); }                                                    \
    bool Class::try_lock() { return d->mutex.try_lock(); }

// Copies share one mutex through shareImpl, so locking a copy blocks the original. The unsigned
// constructor argument is ignored.
ZDS_RECURSIVE_LOCK_CLASS(Mutex)
ZDS_RECURSIVE_LOCK_CLASS(MyMutex)

template class ScopeLock<MyMutex>;

// ---- zdMTCMutex

class zdMTCMutex::Impl : public RefCounted
{
public:
    std::recursive_timed_mutex mutex;
};

zdMTCMutex::zdMTCMutex() : d(new Impl) {}
zdMTCMutex::~zdMTCMutex() { releaseImpl(d); }
zdMTCMutex::zdMTCMutex(const zdMTCMutex &other) : d(other.d) { d->ref(); }
zdMTCMutex &zdMTCMutex::operator=(const zdMTCMutex &other)
{
    shareImpl(d, other.d);
    return *this;
}

bool zdMTCMutex::Lock()
{
    // A negative infiniteWait() waits without limit and returns true. Otherwise false means the
    // lock was not obtained within that many milliseconds, and UnLock must not be called.
    const int wait = infiniteWait();
    if (wait < 0) {
        d->mutex.lock();
        return true;
    }
    return d->mutex.try_lock_for(std::chrono::milliseconds(wait));
}

void zdMTCMutex::UnLock() { d->mutex.unlock(); }

// ---- LThread

class LThread::Impl : public RefCounted
{
public:
    // The thread's lambda also holds the Run through a shared_ptr, so the thread can report
    // completion after every LThread copy is gone.
    struct Run
    {
        std::mutex lock;
        std::condition_variable done;
        bool finished = false;
    };
    std::thread thread;
    std::shared_ptr<Run> run;
    std::mutex lock;    // guards thread and run
};

LThread::LThread() : d(new Impl) {}

LThread::~LThread()
{
    // Only the last copy detaches and deletes; the Run stays alive through the thread's own
    // reference.
    if (d->unref()) {
        // A thread nobody waited for runs on by itself.
        if (d->thread.joinable())
            d->thread.detach();
        delete d;
    }
    d = nullptr;
}

LThread::LThread(const LThread &other) : d(other.d) { d->ref(); }
LThread &LThread::operator=(const LThread &other)
{
    if (d == other.d)
        return *this;
    other.d->ref();
    if (d->unref()) {
        if (d->thread.joinable())
            d->thread.detach();
        delete d;
    }
    d = other.d;
    return *this;
}

bool LThread::start(void (*function)(void *), void *argument)
{
    std::lock_guard<std::mutex> guard(d->lock);
    // A handle starts only while no thread is joinable, so a second start before wait returns
    // false. A failed thread creation also returns false and leaves run unchanged.
    if (!function || d->thread.joinable())
        return false;
    auto run = std::make_shared<Impl::Run>();
    try {
        d->thread = std::thread([run, function, argument] {
            function(argument);
            std::lock_guard<std::mutex> runGuard(run->lock);
            run->finished = true;
            run->done.notify_all();
        });
    } catch (const std::system_error &) {
        return false;
    }
    d->run = run;
    return true;
}

bool LThread::can_wait() const
{
    std::lock_guard<std::mutex> guard(d->lock);
    return d->thread.joinable();
}

void LThread::wait()
{
    std::lock_guard<std::mutex> guard(d->lock);
    // d->lock is held for the whole wait, so start and can_wait on any copy block until it ends.
    // When a finite infiniteWait() limit expires, the thread is detached instead of joined; either
    // way the handle can be started again.
    if (!d->thread.joinable())
        return;
    ZDS_LOG(6, "%s(%d)-%s WaitForSingleObject Begin", __FILE_NAME__, __LINE__, "LThread::wait");
    const int limit = infiniteWait();
    bool finished = true;
    {
        std::unique_lock<std::mutex> runLock(d->run->lock);
        if (limit < 0)
            d->run->done.wait(runLock, [this] { return d->run->finished; });
        else
            finished = d->run->done.wait_for(runLock, std::chrono::milliseconds(limit),
                                             [this] { return d->run->finished; });
    }
    ZDS_LOG(6, "%s(%d)-%s WaitForSingleObject End", __FILE_NAME__, __LINE__, "LThread::wait");
    if (finished)
        d->thread.join();
    else
        d->thread.detach();
    d->run.reset();
}

// ---- zdsElapse

class zdsElapse::Impl : public RefCounted
{
public:
    std::string name;
    std::chrono::steady_clock::time_point created;
    std::chrono::steady_clock::time_point last;
};

namespace {
int millisecondsSince(std::chrono::steady_clock::time_point from)
{
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - from).count());
}
} // namespace

zdsElapse::zdsElapse(const char *name) : d(new Impl)
{
    // A null name is stored as an empty string.
    d->name = name ? name : "";
    d->created = d->last = std::chrono::steady_clock::now();
}

zdsElapse::~zdsElapse()
{
    // Logs the total time since construction, not since the last Start, and only when the last
    // copy goes away.
    if (d->unref()) {
        ZDS_LOG(1, "%s execution time : %d ms", d->name.c_str(), millisecondsSince(d->created));
        delete d;
    }
    d = nullptr;
}

zdsElapse::zdsElapse(const zdsElapse &other) : d(other.d) { d->ref(); }
zdsElapse &zdsElapse::operator=(const zdsElapse &other)
{
    shareImpl(d, other.d);
    return *this;
}

void zdsElapse::Start() { d->last = std::chrono::steady_clock::now(); }

// Measures from the last Start or GetElapse and restarts the lap, so successive calls give
// consecutive intervals; PrintElapse restarts it too.
int zdsElapse::GetElapse()
{
    const auto now = std::chrono::steady_clock::now();
    const int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now - d->last).count());
    d->last = now;
    return ms;
}

void zdsElapse::PrintElapse(const char *text)
{
    ZDS_LOG(1, "%s execution time : %d ms", text ? text : "", GetElapse());
}
