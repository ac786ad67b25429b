// The shared tables of opened devices on POSIX shared memory. Each object holds the specified
// bytes at its start and, behind them, one owner entry per slot.
#include "ShareMemoryTables.h"

#include "IpcInternal.h"
#include "ModuleSettings.h"
#include "ZDDataStream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace zds;

namespace {

// Slot count of both tables. Slot i means the same position in the data area and in the owner
// array behind it.
constexpr int kSlots = 64;
constexpr size_t kPathUnits = 260;                  // 259 characters and the terminator
// 64 slots of 260 char16_t units at 2 bytes each make 64 × 260 × 2 = 33280 bytes. The assertion
// pins the layouts that every process mapping the same object depends on.
constexpr size_t kListBytes = kSlots * kPathUnits * 2;
constexpr size_t kCmdBytes = kSlots * sizeof(strucTaluvoCmd);
static_assert(kListBytes == 33280 && kCmdBytes == 0x90000, "table sizes");

// One entry per slot, kept after the data bytes. pid 0 marks a slot without an owner, which is
// what a zero-filled object holds. (pid, start, handle) together identify the enterer, so a reused
// pid with another start time counts as a different owner.
struct Owner
{
    int32_t pid;
    int32_t unused;
    uint64_t start;
    uint64_t handle;
};
// 4 + 4 + 8 + 8 = 24 bytes with no padding, so the owner array has the same offsets in every
// process.
static_assert(sizeof(Owner) == 24, "owner entry");

// This process's view of one shared object: its name, the size of its data area (the owners come
// after it), its in-process lock, and the mapping cached across operations.
struct Table
{
    const char16_t *name;
    size_t dataBytes;
    std::recursive_mutex lock;      // the in-process lock, taken before "_Lock"
    // The mapping of the object last met, kept between operations (under lock): mapping and
    // unmapping for every operation costs more than the operation itself. It is replaced when
    // the name leads to another object (one that was removed and made again).
    uint8_t *mapped = nullptr;
    size_t mappedBytes = 0;
    dev_t mappedDevice = 0;
    ino_t mappedInode = 0;
    int depth = 0;                  // nested operations of this thread, which use the mapping
};

// Function-local statics give one instance per process, built on first use.
Table &listTable()
{
    static Table table{u"Local\\ShareMemory", kListBytes, {}};
    return table;
}

Table &cmdTable()
{
    static Table table{u"Local\\ShareMemoryCmd", kCmdBytes, {}};
    return table;
}

// The cross-process lock "_Lock" of this process, kept for its lifetime.
SharedMemory &crossProcessLock()
{
    // It is never deleted, so it stays usable for the whole life of the process, static
    // destruction included.
    static SharedMemory *memory = new SharedMemory;
    return *memory;
}

// This process's start time, read again in a forked child (whose pid differs).
uint64_t ownStart()
{
    // The start time is cached per pid. When two threads race on first use, both store the same
    // value, so the duplicate store does no harm.
    static std::atomic<int64_t> cachedPid{-1};
    static std::atomic<uint64_t> cachedStart{0};
    const int pid = int(getpid());
    if (cachedPid.load() != pid) {
        cachedStart = Tables::processStartTime(pid);
        cachedPid = pid;
    }
    return cachedStart.load();
}

// A null handle gives the process-wide owner that the table objects use. A real handle gives the
// per-handle owner that registerPath enters.
Owner ownerOf(const void *handle)
{
    return Owner{int32_t(getpid()), 0, ownStart(), uint64_t(reinterpret_cast<uintptr_t>(handle))};
}

// The unused field takes no part in the comparison.
bool sameOwner(const Owner &a, const Owner &b)
{
    return a.pid == b.pid && a.start == b.start && a.handle == b.handle;
}

// A dead pid reads a start of 0, which never equals a stored start because processStartTime turns
// a real 0 into 1. A reused pid reads a different start time.
bool ownerRuns(const Owner &owner)
{
    if (owner.pid == 0)
        return true;    // entered without an owner: kept
    return Tables::processStartTime(owner.pid) == owner.start;
}

// One operation's access: in-process lock, "_Lock", the mapping; released in reverse order.
class Access
{
public:
    // The in-process mutex is taken in the initialiser, before the cross-process lock. Each early
    // return leaves m_base null, so ok() is false, and the destructor still releases whatever was
    // taken.
    Access(Table &table, bool create) : m_table(table), m_guard(table.lock)
    {
        if (!crossProcessLock().Lock(0xFFFFFFFFul)) {
            ZDS_LOG(2, "%s %s", "_Lock", "error");
            return;
        }
        m_locked = true;
        const std::string name = posixObjectName(table.name);
        const size_t total = table.dataBytes + kSlots * sizeof(Owner);
        // The object is opened first without O_CREAT. Only when it is missing and create is set is
        // it made with O_EXCL. ftruncate zero-fills it, so every slot starts empty and every owner
        // starts at pid 0.
        int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0 && errno == ENOENT && create) {
            fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (fd < 0 || ftruncate(fd, off_t(total)) != 0) {
                ZDS_LOG_ERR(2, "Create");
                if (fd >= 0)
                    ::close(fd);
                return;
            }
            m_created = true;
        }
        if (fd < 0) {
            ZDS_LOG_ERR(2, "Open");
            return;
        }
        struct stat st{};
        // An object shorter than the data plus the owners is refused, so no slot access can run
        // past the end of the mapping.
        if (fstat(fd, &st) != 0 || size_t(st.st_size) < total) {
            ZDS_LOG_ERR(2, "MapAt");
            ::close(fd);
            return;
        }
        // Same device, inode and size mean the cached mapping still shows this object. The fd is
        // no longer needed, and depth counts this extra user.
        if (table.mapped && table.mappedDevice == st.st_dev && table.mappedInode == st.st_ino
            && table.mappedBytes == total) {
            ::close(fd);
            m_base = table.mapped;
            ++table.depth;
            return;
        }
        // The mapping outlives the close of its fd.
        void *p = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (p == MAP_FAILED) {
            ZDS_LOG_ERR(2, "MapAt");
            return;
        }
        m_base = static_cast<uint8_t *>(p);
        m_total = total;
        // While an outer operation of this thread still uses the old mapping (depth > 0), the new
        // mapping stays private and the destructor unmaps it. For example, with depth 1 a nested
        // Access maps anew and unmaps at its end, and the outer one keeps the cache.
        if (table.depth == 0) {
            // Nobody uses the old mapping: this one is kept instead.
            if (table.mapped)
                munmap(table.mapped, table.mappedBytes);
            table.mapped = m_base;
            table.mappedBytes = total;
            table.mappedDevice = st.st_dev;
            table.mappedInode = st.st_ino;
            // m_total 0 marks the table's cached mapping. The destructor releases it only by
            // lowering depth, never by unmapping.
            m_total = 0;
            ++table.depth;
        }
    }

    // Releases in reverse order: the mapping first, then the cross-process lock, then m_guard as
    // the members are destroyed.
    ~Access()
    {
        if (m_base && m_total)
            munmap(m_base, m_total);     // a mapping of its own
        else if (m_base)
            --m_table.depth;
        if (m_locked)
            crossProcessLock().Unlock();
    }

    bool ok() const { return m_base != nullptr; }
    bool created() const { return m_created; }
    // Slot i's owner lies at dataBytes + 24 × i. Slot i's path lies at byte 520 × i, and slot i's
    // record at i × sizeof(strucTaluvoCmd).
    Owner &owner(int slot) { return reinterpret_cast<Owner *>(m_base + m_table.dataBytes)[slot]; }
    char16_t *path(int slot) { return reinterpret_cast<char16_t *>(m_base) + slot * kPathUnits; }
    strucTaluvoCmd &record(int slot) { return reinterpret_cast<strucTaluvoCmd *>(m_base)[slot]; }

    // List slots of dead owners are emptied; record slots of dead owners are closed.
    void reclaim()
    {
        // Only two tables exist, so their addresses tell them apart.
        const bool isList = &m_table == &listTable();
        for (int i = 0; i < kSlots; ++i) {
            Owner &o = owner(i);
            // Entries with pid 0 never expire, and entries of live owners stay.
            if (o.pid == 0 || ownerRuns(o))
                continue;
            if (isList)
                std::memset(path(i), 0, kPathUnits * 2);
            else if (record(i).mask)
                record(i).closed = 1;
            // Clearing the owner stops the slot from being reclaimed again.
            o = Owner{};
        }
    }

private:
    Table &m_table;
    std::lock_guard<std::recursive_mutex> m_guard;
    bool m_locked = false;
    bool m_created = false;
    uint8_t *m_base = nullptr;
    size_t m_total = 0;
};

// One operation's frame: the table's mapping under both locks, after the slots of owners that
// no longer run were released; 0 when the table cannot be used.
template <class Op>
int onTable(Table &table, bool create, Op op)
{
    // A just-created object is all zero, so there is nothing to reclaim and reclaim is skipped.
    Access access(table, create);
    if (!access.ok())
        return 0;
    if (!access.created())
        access.reclaim();
    return op(access);
}

// Counts units up to the first zero, stopping at limit. A full 260-unit slot with no terminator
// gives 260.
size_t length16(const char16_t *text, size_t limit)
{
    size_t n = 0;
    while (n < limit && text[n])
        ++n;
    return n;
}

bool equalPath(const char16_t *slot, const char16_t *path)
{
    // A path that fills all 260 units has no terminator and never matches. Otherwise equal lengths
    // and equal units make a match.
    const size_t n = length16(path, kPathUnits);
    return n < kPathUnits && length16(slot, kPathUnits) == n && std::memcmp(slot, path, n * 2) == 0;
}

std::string text8(const char16_t *text, size_t limit)
{
    return utf8(std::u16string(text, length16(text, limit)));
}

// Bit 0x1 compares path, 0x2 name, 0x4 serial (content up to its first zero, at most 128 bytes)
// and 0x8 both ids. Any other bit is false.
bool fieldsEqual(const strucTaluvoCmd &a, const strucTaluvoCmd &b, uint32_t bit)
{
    switch (bit) {
    case 0x1: return zddsPackedText(a.path, sizeof a.path) == zddsPackedText(b.path, sizeof b.path);
    case 0x2: return zddsPackedText(a.name, sizeof a.name) == zddsPackedText(b.name, sizeof b.name);
    case 0x4: return strnlen(a.serial, 128) == strnlen(b.serial, 128)
                     && std::memcmp(a.serial, b.serial, strnlen(a.serial, 128)) == 0;
    case 0x8: return a.id0 == b.id0 && a.id1 == b.id1;
    default: return false;
    }
}

void logRecordWritten(const strucTaluvoCmd &record)
{
    ZDS_LOG(5, "path=%s name=%s sn=%.128s", utf8(zddsPackedText(record.path, sizeof record.path)).c_str(),
            utf8(zddsPackedText(record.name, sizeof record.name)).c_str(), record.serial);
}

} // namespace

// ---- CShareMemoryCmd

class CShareMemoryCmd::Impl
{
public:
    // The slot chosen by getShareMemoryCmd, readBuffer and writeBuffer; -1 when none.
    int chosenSlot(Access &access, strucTaluvoCmd *key, CShareMemoryCmd *self)
    {
        // Takes the first open slot whose mask holds every bit of the key's mask and whose shared
        // fields all match. For example, a key with mask 0x1 matches a slot with mask 0x5 when the
        // paths are equal, but a slot with mask 0x4 is skipped.
        for (int i = 0; i < kSlots; ++i) {
            strucTaluvoCmd &slot = access.record(i);
            if (slot.mask && !slot.closed && (slot.mask & key->mask) == key->mask && self->matchDevice(key, &slot))
                return i;
        }
        return -1;
    }
    Owner writer{};     // the owner entered with writes (the process, or a handle's registration)
};

CShareMemoryCmd::CShareMemoryCmd() : d(new Impl)
{
    // Writes made through this object are owned by the process, not by a handle.
    d->writer = ownerOf(nullptr);
    // The temporary Access creates the object if it is missing, then drops both locks at once.
    Access access(cmdTable(), true);    // the table exists from the first object on
}

CShareMemoryCmd::~CShareMemoryCmd() { delete d; }

// One equal shared field is enough. For example, key mask 0x3 and slot mask 0x6 compare only the
// names (0x2). With no common bit the result is 0.
int CShareMemoryCmd::findDevice(strucTaluvoCmd *key, strucTaluvoCmd *slot)
{
    if (!key || !slot)
        return 0;
    // Taking the lock orders this with the process's table operations. Being recursive, it can
    // also be taken from inside onTable.
    std::lock_guard<std::recursive_mutex> guard(cmdTable().lock);
    const uint32_t both = key->mask & slot->mask;
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u})
        if ((both & bit) && fieldsEqual(*key, *slot, bit))
            return 1;
    return 0;
}

// Every shared field must be equal. With no common bit the result is 1.
int CShareMemoryCmd::matchDevice(strucTaluvoCmd *key, strucTaluvoCmd *slot)
{
    if (!key || !slot)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(cmdTable().lock);
    const uint32_t both = key->mask & slot->mask;
    for (uint32_t bit : {0x1u, 0x2u, 0x4u, 0x8u})
        if ((both & bit) && !fieldsEqual(*key, *slot, bit))
            return 0;
    return 1;
}

// Copies each field whose bit is set in from, whole arrays included, and merges from's bits into
// to's mask. The result is 1 only if a known field was copied: mask 0x10 alone merges the bit and
// returns 0.
int CShareMemoryCmd::updateDevice(strucTaluvoCmd *from, strucTaluvoCmd *to)
{
    if (!from || !to)
        return 0;
    std::lock_guard<std::recursive_mutex> guard(cmdTable().lock);
    int copied = 0;
    if (from->mask & 0x1) {
        std::memcpy(to->path, from->path, sizeof to->path);
        ++copied;
    }
    if (from->mask & 0x2) {
        std::memcpy(to->name, from->name, sizeof to->name);
        ++copied;
    }
    if (from->mask & 0x4) {
        std::memcpy(to->serial, from->serial, sizeof to->serial);
        ++copied;
    }
    if (from->mask & 0x8) {
        to->id0 = from->id0;
        to->id1 = from->id1;
        ++copied;
    }
    to->mask |= from->mask;
    return copied ? 1 : 0;
}

namespace {

// writeShareMemoryCmd with the owner to enter.
int writeRecord(CShareMemoryCmd &cmd, strucTaluvoCmd *record, const Owner &writer)
{
    // First, a closed slot sharing a field is reopened and merged into, so a device closed earlier
    // gets its slot back. Otherwise the whole record goes into the first slot with mask 0. The
    // result is 0 when no slot qualifies.
    return onTable(cmdTable(), true, [&](Access &access) {
        for (int i = 0; i < kSlots; ++i) {
            strucTaluvoCmd &slot = access.record(i);
            if (slot.mask && slot.closed && cmd.findDevice(record, &slot)) {
                cmd.updateDevice(record, &slot);
                slot.closed = 0;
                // The writer takes over ownership of the reopened slot.
                access.owner(i) = writer;
                return 1;
            }
        }
        for (int i = 0; i < kSlots; ++i) {
            if (access.record(i).mask == 0) {
                // The whole record is copied, its buffers included.
                access.record(i) = *record;
                access.record(i).closed = 0;
                access.owner(i) = writer;
                logRecordWritten(*record);
                return 1;
            }
        }
        return 0;
    });
}

} // namespace

int CShareMemoryCmd::writeShareMemoryCmd(strucTaluvoCmd *record)
{
    return record ? writeRecord(*this, record, d->writer) : 0;
}

int CShareMemoryCmd::appendShareMemoryCmd(strucTaluvoCmd *record)
{
    if (!record)
        return 0;
    // Merges into the first open record that shares a field with record. On a just-created table
    // it writes record into slot 0 and returns 0.
    return onTable(cmdTable(), true, [&](Access &access) {
        if (access.created()) {
            access.record(0) = *record;
            access.owner(0) = d->writer;
            logRecordWritten(*record);
            return 0;
        }
        for (int i = 0; i < kSlots; ++i) {
            strucTaluvoCmd &slot = access.record(i);
            if (slot.mask && !slot.closed && findDevice(record, &slot)) {
                updateDevice(record, &slot);
                return 1;
            }
        }
        return 0;
    });
}

int CShareMemoryCmd::deleteShareMemoryCmd(strucTaluvoCmd *record)
{
    if (!record)
        return 0;
    // create is false, so a missing table gives 0. The first used slot sharing a field is closed,
    // whatever its owner and whether it was open or closed.
    return onTable(cmdTable(), false, [&](Access &access) {
        for (int i = 0; i < kSlots; ++i) {
            strucTaluvoCmd &slot = access.record(i);
            if (slot.mask && findDevice(record, &slot)) {
                slot.closed = 1;
                access.owner(i) = Owner{};
                return 1;
            }
        }
        return 0;
    });
}

int CShareMemoryCmd::findShareMemoryCmd(strucTaluvoCmd *record)
{
    if (!record)
        return 0;
    // Gives 1 when any used slot, open or closed, shares a field. On a just-created table it
    // enters record into slot 0 and returns 0.
    return onTable(cmdTable(), true, [&](Access &access) {
        if (access.created()) {
            access.record(0) = *record;
            access.owner(0) = d->writer;
            ZDS_LOG(5, "Write ShareMemory=%s", utf8(zddsPackedText(record->name, sizeof record->name)).c_str());
            return 0;
        }
        for (int i = 0; i < kSlots; ++i)
            if (access.record(i).mask && findDevice(record, &access.record(i)))
                return 1;
        return 0;
    });
}

int CShareMemoryCmd::getShareMemoryCmd(strucTaluvoCmd *record)
{
    if (!record)
        return 0;
    // The whole chosen record is copied back, replacing the key in record.
    return onTable(cmdTable(), false, [&](Access &access) {
        const int i = d->chosenSlot(access, record, this);
        if (i < 0)
            return 0;
        *record = access.record(i);
        return 1;
    });
}

int CShareMemoryCmd::readBuffer(strucTaluvoCmd *record, int which)
{
    if (!record)
        return 0;
    // A nonzero which selects buffer1 and length1; zero selects buffer0 and length0. The whole
    // array is copied, whatever the length says.
    return onTable(cmdTable(), false, [&](Access &access) {
        const int i = d->chosenSlot(access, record, this);
        if (i < 0)
            return 0;
        const strucTaluvoCmd &slot = access.record(i);
        if (which) {
            record->length1 = slot.length1;
            std::memcpy(record->buffer1, slot.buffer1, sizeof slot.buffer1);
        } else {
            record->length0 = slot.length0;
            std::memcpy(record->buffer0, slot.buffer0, sizeof slot.buffer0);
        }
        return 1;
    });
}

int CShareMemoryCmd::writeBuffer(strucTaluvoCmd *record, int which)
{
    if (!record)
        return 0;
    // Mirrors readBuffer, in the other direction.
    return onTable(cmdTable(), false, [&](Access &access) {
        const int i = d->chosenSlot(access, record, this);
        if (i < 0)
            return 0;
        strucTaluvoCmd &slot = access.record(i);
        if (which) {
            slot.length1 = record->length1;
            std::memcpy(slot.buffer1, record->buffer1, sizeof slot.buffer1);
        } else {
            slot.length0 = record->length0;
            std::memcpy(slot.buffer0, record->buffer0, sizeof slot.buffer0);
        }
        return 1;
    });
}

// The index is checked before the table is touched. The slot is copied whether used or not, so
// mask 0 shows an empty slot.
int CShareMemoryCmd::showShareMemoryCmd(int index, strucTaluvoCmd *out)
{
    if (!out || index < 0 || index >= kSlots)
        return 0;
    return onTable(cmdTable(), false, [&](Access &access) {
        *out = access.record(index);
        return 1;
    });
}

int CShareMemoryCmd::cleanShareMemoryCmdAll()
{
    return onTable(cmdTable(), true, [&](Access &access) {
        // The owners start right at kCmdBytes, so one memset clears the records and the owner
        // array together. The object itself stays.
        std::memset(&access.record(0), 0, kCmdBytes + kSlots * sizeof(Owner));
        ZDS_LOG(5, "%s %s %s", "CShareMemoryCmd::Impl::cleanShareMemoryCmdAll", text8(cmdTable().name, 64).c_str(),
                "Clean");
        return 1;
    });
}

// ---- CShareMemoryCtrl

class CShareMemoryCtrl::Impl
{
public:
    // When set, the destructor removes the USB paths that this object did not meet.
    bool track = false;
    // Slots matched by this object's cmpShareMemory. The flags belong to this object only and are
    // not shared.
    bool seen[kSlots] = {};

    // Clears the occupied slots this object did not meet; `usbOnly` keeps every path that is not
    // a USB device path.
    int update(int &count, int keep, bool usbOnly)
    {
        // count is the number of occupied slots, counted before any clearing, so it includes the
        // cleared ones. A nonzero keep clears nothing. A missing list gives 0 with count 0.
        count = 0;
        return onTable(listTable(), false, [&](Access &access) {
            for (int i = 0; i < kSlots; ++i) {
                char16_t *slot = access.path(i);
                if (!slot[0])
                    continue;
                ZDS_LOG(5, "%s Find ShareMemory[%i]=%s", "CShareMemoryCtrl::Impl::updateShareMemory", i,
                        text8(slot, kPathUnits).c_str());
                ++count;
                if (keep || seen[i])
                    continue;
                if (usbOnly && std::char_traits<char16_t>::compare(slot, u"\\\\?\\", 4) != 0)
                    continue;
                ZDS_LOG(5, "%s NotExist ShareMemory%i=%s", "CShareMemoryCtrl::Impl::updateShareMemory", i,
                        text8(slot, kPathUnits).c_str());
                std::memset(slot, 0, kPathUnits * 2);
                access.owner(i) = Owner{};
            }
            return 1;
        });
    }
};

namespace {

// The path must be non-null, non-empty and terminated within 260 units, which allows at most 259
// characters.
bool usablePath(const char16_t *path)
{
    return path && path[0] && length16(path, kPathUnits) < kPathUnits;
}

// Entries are not compared, so a path already present is entered again into the first empty slot.
int writeListEntry(const char16_t *path, const Owner &writer)
{
    if (!usablePath(path))
        return 0;
    return onTable(listTable(), true, [&](Access &access) {
        if (access.created()) {
            // A just-created object is all zero, so copying the units without the terminator still
            // leaves the entry terminated.
            std::memcpy(access.path(0), path, length16(path, kPathUnits) * 2);
            access.owner(0) = writer;
            ZDS_LOG(5, "Write ShareMemory=%s", text8(path, kPathUnits).c_str());
            return 1;
        }
        for (int i = 0; i < kSlots; ++i) {
            if (access.path(i)[0]) {
                ZDS_LOG(5, "%s Find ShareMemory[%i]=%s", "CShareMemoryCtrl::Impl::writeShareMemory", i,
                        text8(path, kPathUnits).c_str());
                continue;
            }
            // Every emptied slot was cleared whole, so the unit after the copied ones is already
            // zero.
            std::memcpy(access.path(i), path, length16(path, kPathUnits) * 2);
            access.owner(i) = writer;
            ZDS_LOG(5, "%s[%i]=%s", "CShareMemoryCtrl::Impl::writeShareMemory", i, text8(path, kPathUnits).c_str());
            return 1;
        }
        return 1;   // a full list is not reported
    });
}

// Deletes the first entry equal to `path`, or with `owner` only that owner's entry.
int deleteListEntry(const char16_t *path, const Owner *owner)
{
    if (!usablePath(path))
        return 0;
    return onTable(listTable(), false, [&](Access &access) {
        for (int i = 0; i < kSlots; ++i) {
            if (!access.path(i)[0])
                continue;
            ZDS_LOG(5, "%s Find ShareMemory[%i]=%s", "CShareMemoryCtrl::Impl::deleteShareMemory", i,
                    text8(path, kPathUnits).c_str());
            // The path must be equal, and when owner is given the owner must be equal too.
            if (!equalPath(access.path(i), path) || (owner && !sameOwner(access.owner(i), *owner)))
                continue;
            ZDS_LOG(5, "%s[%i]=%s", "CShareMemoryCtrl::Impl::deleteShareMemory", i, text8(path, kPathUnits).c_str());
            std::memset(access.path(i), 0, kPathUnits * 2);
            access.owner(i) = Owner{};
            return 1;
        }
        return 0;
    });
}

} // namespace

CShareMemoryCtrl::CShareMemoryCtrl() : CShareMemoryCtrl(false) {}

CShareMemoryCtrl::CShareMemoryCtrl(bool track) : d(new Impl)
{
    d->track = track;
    // The temporary Access creates the list if it is missing.
    Access access(listTable(), true);   // the list exists from the first object on
}

CShareMemoryCtrl::~CShareMemoryCtrl()
{
    // A listing's object removes only the USB paths it did not meet: COM paths and network keys
    // stay until their owners close them (or die).
    if (d->track) {
        int count = 0;
        // The count is not used here.
        d->update(count, 0, true);
    }
    delete d;
}

int CShareMemoryCtrl::writeShareMemory(const char16_t *path)
{
    return writeListEntry(path, ownerOf(nullptr));
}

// Marks the first equal entry as seen, so this object's update spares it.
int CShareMemoryCtrl::cmpShareMemory(const char16_t *path)
{
    if (!usablePath(path))
        return 0;
    return onTable(listTable(), false, [&](Access &access) {
        for (int i = 0; i < kSlots; ++i) {
            if (!access.path(i)[0])
                continue;
            ZDS_LOG(5, "%s Find ShareMemory[%i]=%s", "CShareMemoryCtrl::Impl::cmpShareMemory", i,
                    text8(path, kPathUnits).c_str());
            if (equalPath(access.path(i), path)) {
                ZDS_LOG(5, "%s[%i]=%s", "CShareMemoryCtrl::Impl::cmpShareMemory", i, text8(path, kPathUnits).c_str());
                d->seen[i] = true;
                return 1;
            }
        }
        return 0;
    });
}

int CShareMemoryCtrl::deleteShareMemory(const char16_t *path)
{
    return deleteListEntry(path, nullptr);
}

int CShareMemoryCtrl::showShareMemory(int index, std::u16string &out)
{
    // out is cleared first, so every failure or skipped slot leaves it empty.
    out.clear();
    if (index < 0 || index >= kSlots)
        return 0;
    return onTable(listTable(), false, [&](Access &access) {
        const char16_t *slot = access.path(index);
        if (std::char_traits<char16_t>::compare(slot, u"\\\\.\\", 4) == 0)
            out.assign(slot, length16(slot, kPathUnits));
        return 1;
    });
}

int CShareMemoryCtrl::updateShareMemory(int &count, int keep)
{
    // With usbOnly false, every unseen entry is removed unless keep is nonzero.
    return d->update(count, keep, false);
}

int CShareMemoryCtrl::cleanShareMemoryAll()
{
    return onTable(listTable(), true, [&](Access &access) {
        // The owners follow right after kListBytes, so one memset from slot 0 clears the paths and
        // the owner array.
        std::memset(access.path(0), 0, kListBytes + kSlots * sizeof(Owner));
        ZDS_LOG(5, "%s %s %s", "CShareMemoryCtrl::Impl::cleanShareMemoryAll", text8(listTable().name, 64).c_str(), "Clean");
        return 1;
    });
}

// ---- the registration of opens and closes

namespace zds {
namespace Tables {

// Returns 0 when the stat file cannot be opened or parsed.
uint64_t processStartTime(int pid)
{
    char name[64];
    std::snprintf(name, sizeof name, "/proc/%d/stat", pid);
    FILE *file = std::fopen(name, "re");
    if (!file)
        return 0;
    char text[1024];
    // At most 1023 bytes are read, which leaves room for the terminator.
    const size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = '\0';
    // The command name may hold spaces and parentheses: fields count from the last ')'.
    const char *p = std::strrchr(text, ')');
    if (!p)
        return 0;
    unsigned long long start = 0;
    // Field 3 (state) follows; the start time is field 22.
    if (std::sscanf(p + 1, " %*c %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %*s %llu",
                    &start) != 1)
        return 0;
    // A start of 0 is returned as 1, so 0 only ever means the process was not found.
    return start ? start : 1;
}

bool registerPath(const std::u16string &path, const void *handle)
{
    // An entry holds at most 259 units plus its terminator.
    if (path.empty() || path.size() >= kPathUnits) {
        ZDS_LOG(2, "%s %s length=%u", "registerPath", "not registered", unsigned(path.size()));
        return false;
    }
    // The owner carries the handle, so unregisterPath with the same handle finds exactly these
    // entries.
    const Owner owner = ownerOf(handle);
    writeListEntry(path.c_str(), owner);
    // Constructing cmd makes sure the command table exists.
    CShareMemoryCmd cmd;
    strucTaluvoCmd record{};
    // Copies at most 255 units. For example, a 258-unit path keeps its first 255. The record is
    // zero-initialised, so unwritten units stay zero.
    std::memcpy(record.path, path.data(), std::min<size_t>(path.size(), 255) * 2);
    record.mask = 0x1;
    // This may reopen a closed record with the same path, which then belongs to this handle.
    writeRecord(cmd, &record, owner);
    return true;
}

void unregisterPath(const std::u16string &path, const void *handle)
{
    if (path.empty() || path.size() >= kPathUnits)
        return;
    const Owner owner = ownerOf(handle);
    // Removes only this handle's list entry for the path.
    deleteListEntry(path.c_str(), &owner);
    strucTaluvoCmd key{};
    std::memcpy(key.path, path.data(), std::min<size_t>(path.size(), 255) * 2);
    key.mask = 0x1;
    // Without create, a missing table means there is nothing to close. create is false, so the
    // object is never just created and reclaim always runs.
    Access access(cmdTable(), false);
    if (!access.ok())
        return;
    access.reclaim();
    for (int i = 0; i < kSlots; ++i) {
        strucTaluvoCmd &slot = access.record(i);
        // Closes the first open record whose path matches and whose owner is this handle, which is
        // the record registerPath entered or reopened.
        if (slot.mask && !slot.closed && (slot.mask & 0x1) && fieldsEqual(key, slot, 0x1)
            && sameOwner(access.owner(i), owner)) {
            slot.closed = 1;
            access.owner(i) = Owner{};
            return;
        }
    }
}

} // namespace Tables
} // namespace zds
