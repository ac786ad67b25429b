// SharedMemory and the cross-process lock behind it.
#include "IpcInternal.h"

#include "ModuleSettings.h"
#include "ZDDataStream.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace zds {

// Values above U+10FFFF and lone surrogate values are first replaced by U+FFFD, then written in
// one to four bytes. Example: U+00E9 is below 0x800, so it becomes 0xC0|(0xE9>>6) = 0xC3 followed
// by 0x80|(0xE9&0x3F) = 0xA9.
void appendUtf8(std::string &out, uint32_t c)
{
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// A high surrogate followed by a low one is joined into one code point. An unpaired surrogate goes
// to appendUtf8 on its own and comes out as U+FFFD.
std::string utf8(const std::u16string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Example: 0xD83D then 0xDE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            // Skips the low surrogate that was just consumed.
            ++i;
        }
        appendUtf8(out, c);
    }
    return out;
}

// The result has only its leading slash, because separators in the name become underscores. It
// ends in the real user id, so users sharing a name get distinct objects. Example: u"a/b" for uid
// 1000 gives "/a_b.1000".
std::string posixObjectName(const std::u16string &name)
{
    std::string text = utf8(name);
    for (char &c : text)
        if (c == '\\' || c == '/')
            c = '_';
    return "/" + text + "." + std::to_string(unsigned(getuid()));
}

// Adds ms to the monotonic clock and carries whole seconds out of the nanoseconds. Example:
// tv_nsec 900000000 plus 1500 ms gives ns = 1400000000, tv_sec += 1 + 1, tv_nsec = 400000000.
struct timespec monotonicDeadline(long long ms)
{
    struct timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long ns = now.tv_nsec + (ms % 1000) * 1000000LL;
    now.tv_sec += time_t(ms / 1000 + ns / 1000000000LL);
    now.tv_nsec = long(ns % 1000000000LL);
    return now;
}

// Process-shared so it works inside a mapping used by several processes. Robust so a waiter is
// told when the owner died instead of blocking for ever. Recursive lets the owning thread lock it
// again.
void initRobustSharedMutex(pthread_mutex_t *mutex, bool recursive)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    if (recursive)
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

// A negative ms waits without limit and 0 tries once; a positive ms waits until a deadline built
// like monotonicDeadline's. A busy try is reported as ETIMEDOUT, so both bounded paths fail the
// same way. True means the caller now holds the mutex.
bool lockRobust(pthread_mutex_t *mutex, long long ms)
{
    int rc;
    if (ms < 0) {
        rc = pthread_mutex_lock(mutex);
    } else if (ms == 0) {
        rc = pthread_mutex_trylock(mutex);
        if (rc == EBUSY)
            rc = ETIMEDOUT;
    } else {
        // A robust mutex offers only a wall-clock deadline; a clock step shortens or lengthens
        // this one wait, which stays bounded.
        struct timespec deadline{};
        clock_gettime(CLOCK_REALTIME, &deadline);
        const long long ns = deadline.tv_nsec + (ms % 1000) * 1000000LL;
        deadline.tv_sec += time_t(ms / 1000 + ns / 1000000000LL);
        deadline.tv_nsec = long(ns % 1000000000LL);
        rc = pthread_mutex_timedlock(mutex, &deadline);
    }
    // With EOWNERDEAD the caller already holds the mutex. Marking it consistent keeps it usable,
    // since unlocking it unmarked would leave it unrecoverable for every process.
    if (rc == EOWNERDEAD) {
        // The last owner died holding it: what it guarded is taken over as it stands.
        pthread_mutex_consistent(mutex);
        return true;
    }
    return rc == 0;
}

// ready lets an opener tell an initialised object from the zero-filled one that shm_open and
// ftruncate leave behind.
struct NamedLock::Shared
{
    std::atomic<uint32_t> ready;
    pthread_mutex_t mutex;
};

namespace {
constexpr uint32_t kReadyWord = 0x5A4C4B31; // "ZLK1"
}

// Only the process whose O_EXCL create succeeds initialises the mutex. Every other process opens
// the existing object and waits up to one second for its size and ready word. On any failure
// m_shared is not set.
NamedLock::NamedLock(const std::string &posixName)
{
    const size_t size = sizeof(Shared);
    int fd = shm_open(posixName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        if (ftruncate(fd, off_t(size)) == 0) {
            void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                auto *shared = static_cast<Shared *>(p);
                initRobustSharedMutex(&shared->mutex, true);
                // The release store orders the mutex initialisation before the ready word, pairing
                // with the openers' acquire loads.
                shared->ready.store(kReadyWord, std::memory_order_release);
                m_shared = shared;
            }
        }
        ::close(fd);
        return;
    }
    // Only an existing name leads on to opening; any other create error gives up.
    if (errno != EEXIST)
        return;
    fd = shm_open(posixName.c_str(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The creator may still be between creating and initialising the object.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
    for (;;) {
        struct stat st{};
        // The object's size is 0 until the creator's ftruncate, and touching a mapping past the
        // object's end faults, so the size is awaited first.
        if (fstat(fd, &st) == 0 && size_t(st.st_size) >= size) {
            void *p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED) {
                auto *shared = static_cast<Shared *>(p);
                while (shared->ready.load(std::memory_order_acquire) != kReadyWord
                       && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                // If the ready word never appeared before the deadline, the mapping is released
                // and the lock stays unusable.
                if (shared->ready.load(std::memory_order_acquire) == kReadyWord)
                    m_shared = shared;
                else
                    munmap(p, size);
            }
            // One mapping attempt ends the loop, whether or not it succeeded.
            break;
        }
        if (std::chrono::steady_clock::now() >= until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
}

// Only unmaps; the shared object is neither unlocked nor unlinked here.
NamedLock::~NamedLock()
{
    if (m_shared)
        munmap(m_shared, sizeof(Shared));
}

bool NamedLock::lock(long long ms)
{
    // False without a mapped object; otherwise lockRobust's meaning of ms applies.
    return m_shared && lockRobust(&m_shared->mutex, ms);
}

void NamedLock::unlock()
{
    if (m_shared)
        pthread_mutex_unlock(&m_shared->mutex);
}

} // namespace zds

using namespace zds;

class SharedMemory::Impl
{
public:
    int fd = -1;
    void *view = nullptr;       // what mmap returned (page aligned)
    size_t viewLength = 0;
    size_t viewOffset = 0;      // of the asked offset inside the view
    std::u16string name;        // empty unless set: the lock is then "_Lock"
    bool readOnly = false;
    // Set by Create or from the object's stat by Open; Close resets it to 0.
    unsigned long size = 0;
    // Made by the first successful Lock, kept across Close and deleted only by the destructor.
    NamedLock *lock = nullptr;
};

SharedMemory::SharedMemory() : d(new Impl) {}
SharedMemory::SharedMemory(int) : d(new Impl) {}

SharedMemory::~SharedMemory()
{
    Close();
    delete d->lock;
    delete d;
}

// Returns 1 on success, 0 on failure. A zero size fails before Close, so an open object stays
// open. An empty name gives an anonymous memfd, reachable by others only through its handle. A
// named object must not exist yet.
int SharedMemory::Create(const std::u16string &name, unsigned long size)
{
    if (size == 0)
        return 0;
    Close();
    int fd;
    if (name.empty())
        fd = memfd_create("zdds-shared", MFD_CLOEXEC);
    else
        fd = shm_open(posixObjectName(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;   // also when a mapping of that name exists
    // If a named object was just created and cannot be sized, it is unlinked again so a later
    // Create of that name can succeed.
    if (ftruncate(fd, off_t(size)) != 0) {
        ::close(fd);
        if (!name.empty())
            shm_unlink(posixObjectName(name).c_str());
        return 0;
    }
    d->fd = fd;
    d->size = size;
    d->readOnly = false;
    return 1;
}

int SharedMemory::Open(const std::u16string &name, int readOnly)
{
    if (name.empty())
        return 0;
    Close();
    // Opens only an existing object. readOnly also makes later mappings read-only.
    const int fd = shm_open(posixObjectName(name).c_str(), (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    struct stat st{};
    // The fstat result is not checked; st starts zeroed, so a failing fstat leaves the size at 0.
    fstat(fd, &st);
    d->fd = fd;
    d->size = (unsigned long)st.st_size;
    d->readOnly = readOnly != 0;
    return 1;
}

// mmap needs a page-aligned offset, so the view starts at the page holding offset and is
// lengthened by the difference. Example: page 4096, offset 5000, size 100 give base 4096, length
// 1004 and viewOffset 904. GetMemory then points at byte 5000 of the object.
int SharedMemory::MapAt(unsigned long offset, unsigned long size)
{
    if (d->fd < 0 || size == 0)
        return 0;
    // The previous view is dropped even when the new mapping then fails.
    Unmap();
    const long page = sysconf(_SC_PAGESIZE);
    const unsigned long base = offset - offset % (unsigned long)page;
    const size_t length = size + (offset - base);
    void *p = mmap(nullptr, length, d->readOnly ? PROT_READ : PROT_READ | PROT_WRITE, MAP_SHARED, d->fd, off_t(base));
    if (p == MAP_FAILED)
        return 0;
    d->view = p;
    d->viewLength = length;
    d->viewOffset = offset - base;
    return 1;
}

void *SharedMemory::GetMemory() const
{
    return d->view ? static_cast<char *>(d->view) + d->viewOffset : nullptr;
}

int SharedMemory::GetHandle() const { return d->fd; }

void SharedMemory::Unmap()
{
    if (d->view)
        munmap(d->view, d->viewLength);
    d->view = nullptr;
    d->viewLength = 0;
    d->viewOffset = 0;
}

void SharedMemory::Close()
{
    // The view is unmapped before the descriptor is closed; fd -1 marks the object closed.
    Unmap();
    if (d->fd >= 0)
        ::close(d->fd);
    d->fd = -1;
    d->size = 0;
}

// The NamedLock is named after name plus "_Lock". If it cannot be made, the call logs and returns
// 0, and the next call tries again.
int SharedMemory::Lock(unsigned long ms)
{
    if (!d->lock) {
        auto *lock = new NamedLock(posixObjectName(d->name + u"_Lock"));
        if (!lock->valid()) {
            delete lock;
            ZDS_LOG(2, "%s %s", "SharedMemory::Lock", "error");
            return 0;
        }
        d->lock = lock;
    }
    // ULONG_MAX and 0xFFFFFFFF both select infiniteWait(). Any other value is a count of
    // milliseconds, so 0 tries once.
    long long wait = ms == ULONG_MAX || ms == 0xFFFFFFFFul ? infiniteWait() : (long long)ms;
    return d->lock->lock(wait) ? 1 : 0;
}

// Does nothing before a first successful Lock.
void SharedMemory::Unlock()
{
    if (d->lock)
        d->lock->unlock();
}
