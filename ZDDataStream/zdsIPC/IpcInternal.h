#pragma once
// Internals shared by the exported synchronisation classes: shared ownership of the private
// objects, the POSIX names of named objects, and the cross-process lock behind
// SharedMemory::Lock. Any thread.

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <string>

namespace zds {

// Base of every private object: copies of an exported class share one object, the last owner
// deletes it.
class RefCounted
{
public:
    virtual ~RefCounted() = default;
    void ref() { m_refs.fetch_add(1, std::memory_order_relaxed); }
    // True when this was the last reference (the caller deletes the object).
    bool unref() { return m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1; }

private:
    std::atomic<int> m_refs{1};
};

template <class T>
void shareImpl(T *&target, T *source)
{
    if (target == source)
        return;
    source->ref();
    if (target->unref())
        delete target;
    target = source;
}

template <class T>
void releaseImpl(T *&impl)
{
    if (impl && impl->unref())
        delete impl;
    impl = nullptr;
}

// "Local\ShareMemory" -> "/Local_ShareMemory.<uid>"; UTF-16 to UTF-8, '\' and '/' become '_'.
std::string posixObjectName(const std::u16string &name);
std::string utf8(const std::u16string &text);
// Appends one code point as UTF-8 (invalid ones as U+FFFD).
void appendUtf8(std::string &out, uint32_t codePoint);

// Absolute CLOCK_MONOTONIC deadline `ms` from now.
struct timespec monotonicDeadline(long long ms);

// A robust, process-shared, re-entrant mutex in a POSIX shared-memory object of its own. The
// creator makes the object with O_CREAT|O_EXCL, initialises the mutex and then sets a ready
// word; an opener waits at most 1000 ms for that word.
class NamedLock
{
public:
    explicit NamedLock(const std::string &posixName);
    ~NamedLock();
    bool valid() const { return m_shared != nullptr; }
    // ms < 0: without limit. True when owned, also after a dead owner (made consistent).
    bool lock(long long ms);
    void unlock();

private:
    struct Shared;
    Shared *m_shared = nullptr;
};

// How many threads wait in an Event or GlobalEvent (its handle, operator void *), for white-box
// tests that must know a wait has begun; -1 for a null handle.
int eventWaiterCount(void *handle);

// The mutex attribute every process-shared robust mutex of the library uses.
void initRobustSharedMutex(pthread_mutex_t *mutex, bool recursive);
// pthread_mutex_clocklock with EOWNERDEAD made consistent; ms < 0 waits without limit.
bool lockRobust(pthread_mutex_t *mutex, long long ms);

} // namespace zds
