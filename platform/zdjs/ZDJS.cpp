// One fresh Duktape heap per check, so a failed compile never leaves state behind. Compiling is
// protected (duk_pcompile_lstring), and the heap's allocator counts what it hands out: past the
// cap an allocation fails, the compile reports an error and the program is refused. Nothing
// here reaches Duktape's fatal handler on a bad program; should it be reached all the same
// (an internal fault), the process aborts instead of running on in an unknown state.
#include "ZDJS.h"

#include <duktape.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Generous for a program of a few megabytes; a scanner's script is far smaller.
constexpr std::size_t kHeapCap = std::size_t(256) << 20;

std::size_t g_heapCap = kHeapCap;

struct HeapBudget
{
    std::size_t used = 0;
    std::size_t cap = g_heapCap;
};

// Every block carries its size in front, so realloc and free can keep the count.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::size_t) ? alignof(std::max_align_t)
                                                                                   : sizeof(std::size_t);

void *capAlloc(void *udata, duk_size_t size)
{
    auto *budget = static_cast<HeapBudget *>(udata);
    if (size == 0)
        return nullptr;
    if (size > budget->cap - budget->used)
        return nullptr;
    auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
    if (!block)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return block + kHeader;
}

void capFree(void *udata, void *ptr)
{
    if (!ptr)
        return;
    auto *budget = static_cast<HeapBudget *>(udata);
    unsigned char *block = static_cast<unsigned char *>(ptr) - kHeader;
    std::size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    budget->used -= size;
    std::free(block);
}

void *capRealloc(void *udata, void *ptr, duk_size_t size)
{
    auto *budget = static_cast<HeapBudget *>(udata);
    if (!ptr)
        return capAlloc(udata, size);
    if (size == 0) {
        capFree(udata, ptr);
        return nullptr;
    }
    unsigned char *block = static_cast<unsigned char *>(ptr) - kHeader;
    std::size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    if (size > old && size - old > budget->cap - budget->used)
        return nullptr; // the old block stays valid, as realloc promises
    auto *grown = static_cast<unsigned char *>(std::realloc(block, size + kHeader));
    if (!grown)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->used = budget->used - old + size;
    return grown + kHeader;
}

[[noreturn]] void fatalHandler(void *, const char *)
{
    std::abort();
}

std::vector<std::string> &registeredNames()
{
    static std::vector<std::string> names;
    return names;
}

} // namespace

extern "C" int Zd_JSOK(const char *text, int length)
{
    if (length < 0 || (!text && length > 0))
        return 0;
    HeapBudget budget;
    duk_context *ctx = duk_create_heap(capAlloc, capRealloc, capFree, &budget, fatalHandler);
    if (!ctx)
        return 0;
    const char *source = text ? text : "";
    const duk_int_t rc = duk_pcompile_lstring(ctx, 0, source, static_cast<duk_size_t>(length));
    duk_destroy_heap(ctx);
    return rc == 0 ? 1 : 0;
}

extern "C" void Zd_JSRegistrationFunction(const char *name)
{
    if (name)
        registeredNames().emplace_back(name);
}

extern "C" void Zd_JSUnRegistrationAll(void)
{
    registeredNames().clear();
}

extern "C" int Zd_JSRegisteredCount(void)
{
    return static_cast<int>(registeredNames().size());
}

extern "C" void Zd_JSSetHeapCap(unsigned long bytes)
{
    g_heapCap = bytes == 0 ? kHeapCap : static_cast<std::size_t>(bytes);
}
