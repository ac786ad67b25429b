// Event and GlobalEvent: one implementation on a mutex, a condition variable and a flag, kept in
// process memory for an unnamed event and in a POSIX shared-memory object for a named one.
#include "IpcInternal.h"

#include "ModuleSettings.h"
#include "ZDDataStream.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace zds {
namespace {

constexpr uint32_t kReadyWord = 0x5A45564E; // "ZEVN"

// Every field except ready is read and written only under mutex. initState stores ready last with
// release order, so an opener that reads it with acquire sees the mutex and condition already
// initialised.
struct EventState
{
    std::atomic<uint32_t> ready;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    int32_t signaled;
    int32_t manualReset;
    uint32_t generation;    // advanced by a pulse of a manual-reset event
    // The number of threads inside wait. pulse uses it to bound tokens, and wait clamps tokens to
    // it on exit.
    int32_t waiters;
    int32_t tokens;         // pulses of an auto-reset event not yet taken by a waiter
};

// A named event gets a process-shared robust mutex and a process-shared condition. The condition
// waits on CLOCK_MONOTONIC in both cases, so deadlines from monotonicDeadline apply to it.
void initState(EventState *state, bool shared, bool initial, bool manual)
{
    pthread_mutexattr_t mattr;
    pthread_mutexattr_init(&mattr);
    if (shared) {
        pthread_mutexattr_setpshared(&mattr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&mattr, PTHREAD_MUTEX_ROBUST);
    }
    pthread_mutex_init(&state->mutex, &mattr);
    pthread_mutexattr_destroy(&mattr);
    pthread_condattr_t cattr;
    pthread_condattr_init(&cattr);
    pthread_condattr_setclock(&cattr, CLOCK_MONOTONIC);
    if (shared)
        pthread_condattr_setpshared(&cattr, PTHREAD_PROCESS_SHARED);
    pthread_cond_init(&state->cond, &cattr);
    pthread_condattr_destroy(&cattr);
    state->signaled = initial ? 1 : 0;
    state->manualReset = manual ? 1 : 0;
    state->generation = 0;
    state->waiters = 0;
    state->tokens = 0;
    state->ready.store(kReadyWord, std::memory_order_release);
}

} // namespace

// Shared by Event and GlobalEvent.
class EventCore : public RefCounted
{
public:
    EventCore(bool initial, bool manual, const char16_t *name)
    {
        // A null or empty name gives a private event in heap memory that only copies of this
        // handle share.
        if (!name || !*name) {
            m_state = new EventState;
            initState(m_state, false, initial, manual);
            return;
        }
        const std::string posix = posixObjectName(name);
        // O_EXCL picks a single creator: only the process whose create succeeds sizes and
        // initialises the object, while one that finds it already existing opens it instead.
        int fd = shm_open(posix.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool created = fd >= 0;
        if (!created && errno == EEXIST)
            fd = shm_open(posix.c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        // On any failure the constructor returns without a state, so valid() reports false and
        // every operation fails.
        if (created && ftruncate(fd, sizeof(EventState)) != 0) {
            ::close(fd);
            return;
        }
        // An opener may see the object before the creator has sized or initialised it. It waits
        // for the size and then for the ready word, both under this one 1000 ms deadline.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        struct stat st{};
        while (!created && (fstat(fd, &st) != 0 || size_t(st.st_size) < sizeof(EventState))
               && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        void *p = mmap(nullptr, sizeof(EventState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED)
            return;
        auto *state = static_cast<EventState *>(p);
        if (created) {
            initState(state, true, initial, manual);
        } else {
            while (state->ready.load(std::memory_order_acquire) != kReadyWord
                   && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (state->ready.load(std::memory_order_acquire) != kReadyWord) {
                munmap(p, sizeof(EventState));
                return;
            }
        }
        m_state = state;
        m_mapped = true;
    }

    ~EventCore() override
    {
        if (!m_state)
            return;
        // A shared state is only unmapped; its mutex and condition are left in place for other
        // mappings. A private state is destroyed together with them.
        if (m_mapped) {
            munmap(m_state, sizeof(EventState));
        } else {
            pthread_cond_destroy(&m_state->cond);
            pthread_mutex_destroy(&m_state->mutex);
            delete m_state;
        }
    }

    bool valid() const { return m_state != nullptr; }
    void *handle() const { return m_state; }

    bool set()
    {
        // The event stays set until reset, or, for an auto-reset event, until one waiter takes it.
        // The broadcast wakes every waiter so that each one checks the state again.
        if (!enter())
            return false;
        m_state->signaled = 1;
        pthread_cond_broadcast(&m_state->cond);
        leave();
        return true;
    }

    bool reset()
    {
        if (!enter())
            return false;
        m_state->signaled = 0;
        leave();
        return true;
    }

    bool pulse()
    {
        // Does not touch signaled. A manual-reset pulse advances generation, which releases every
        // thread already waiting. An auto-reset pulse adds a token only while waiters outnumber
        // tokens, so with no waiter it has no effect. Example: with two waiters and no tokens, one
        // pulse makes one token; the broadcast wakes both, but only one takes it.
        if (!enter())
            return false;
        if (m_state->manualReset)
            ++m_state->generation;
        else if (m_state->waiters > m_state->tokens)
            ++m_state->tokens;
        pthread_cond_broadcast(&m_state->cond);
        leave();
        return true;
    }

    // ms < 0: without limit.
    bool wait(long long ms)
    {
        if (!enter())
            return false;
        // generation is read on entry, so only pulses after this point release a manual-reset
        // waiter. With ms < 0 the deadline is computed but not used.
        const struct timespec deadline = monotonicDeadline(ms < 0 ? 0 : ms);
        const uint32_t generation = m_state->generation;
        bool woken = false;
        ++m_state->waiters;
        for (;;) {
            // The order of checks sets precedence: signaled is tested first, so a set event does
            // not use up a token. An auto-reset waiter clears signaled, letting only one thread
            // through per set.
            if (m_state->signaled) {
                if (!m_state->manualReset)
                    m_state->signaled = 0;
                woken = true;
                break;
            }
            if (m_state->manualReset && m_state->generation != generation) {
                woken = true;
                break;
            }
            if (!m_state->manualReset && m_state->tokens > 0) {
                --m_state->tokens;
                woken = true;
                break;
            }
            // ms == 0 only tests the state, and is_set passes 0; for an auto-reset event a
            // successful test also takes the signal.
            if (ms == 0)
                break;
            const int rc = ms < 0 ? pthread_cond_wait(&m_state->cond, &m_state->mutex)
                                  : pthread_cond_clockwait(&m_state->cond, &m_state->mutex, CLOCK_MONOTONIC, &deadline);
            // A shared mutex whose owner died comes back held with EOWNERDEAD; it is made
            // consistent and the loop checks the state again.
            if (rc == EOWNERDEAD)
                pthread_mutex_consistent(&m_state->mutex);
            else if (rc == ETIMEDOUT)
                ms = 0;     // one more look at the state, then give up
            else if (rc != 0)
                break;
        }
        --m_state->waiters;
        // Clamps tokens so that pulses left over after their waiters gave up cannot release a
        // later waiter.
        if (m_state->tokens > m_state->waiters)
            m_state->tokens = m_state->waiters;
        leave();
        return woken;
    }

private:
    bool enter() { return m_state && lockRobust(&m_state->mutex, -1); }
    void leave() { pthread_mutex_unlock(&m_state->mutex); }

    EventState *m_state = nullptr;
    bool m_mapped = false;
};

int eventWaiterCount(void *handle)
{
    // The handle is the EventState pointer that operator void * returns.
    auto *state = static_cast<EventState *>(handle);
    if (!state || !lockRobust(&state->mutex, -1))
        return -1;
    // Counted under the mutex, which a waiter holds from its count until its wait releases it.
    const int waiters = state->waiters;
    pthread_mutex_unlock(&state->mutex);
    return waiters;
}

} // namespace zds

using namespace zds;

// ---- Event

class Event::Impl : public EventCore
{
public:
    using EventCore::EventCore;
};

Event::Event(bool initialState, bool manualReset, const char16_t *name)
    : d(new Impl(initialState, manualReset, name))
{
}
Event::~Event() { releaseImpl(d); }
Event::Event(const Event &other) : d(other.d) { d->ref(); }
Event &Event::operator=(const Event &other)
{
    shareImpl(d, other.d);
    return *this;
}
bool Event::set() { return d->set(); }
bool Event::reset() { return d->reset(); }
bool Event::pulse() { return d->pulse(); }
bool Event::is_set() { return d->wait(0); }
Event::operator void *() { return d->handle(); }

bool Event::wait(unsigned ms)
{
    if (ms != 0xFFFFFFFFu)
        return d->wait(ms);
    ZDS_LOG(6, "%s(%d)-%s WaitForSingleObject Begin", __FILE_NAME__, __LINE__, "Event::Impl::wait");
    const bool woken = d->wait(infiniteWait());
    ZDS_LOG(6, "%s(%d)-%s WaitForSingleObject End", __FILE_NAME__, __LINE__, "Event::Impl::wait");
    return woken;
}

// ---- GlobalEvent

class GlobalEvent::Impl : public EventCore
{
public:
    using EventCore::EventCore;
};

GlobalEvent::GlobalEvent(const char16_t *name) : d(new Impl(false, true, name)) {}
GlobalEvent::~GlobalEvent() { releaseImpl(d); }
GlobalEvent::GlobalEvent(const GlobalEvent &other) : d(other.d) { d->ref(); }
GlobalEvent &GlobalEvent::operator=(const GlobalEvent &other)
{
    shareImpl(d, other.d);
    return *this;
}
void GlobalEvent::set() { d->set(); }
void GlobalEvent::reset() { d->reset(); }

bool GlobalEvent::wait()
{
    // A failed wait is the caller's to handle; the host program goes on.
    if (!d->valid() || !d->wait(-1)) {
        ZDS_LOG(2, "WaitForSingleObject failed: %s", d->valid() ? "wait failed" : "no event");
        return false;
    }
    return true;
}
