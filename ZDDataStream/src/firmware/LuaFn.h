#pragma once
// Runs a firmware check script in a restricted Lua 5.4 state. The script comes from the device
// (or from zdds_write_script), so the state offers only the base functions (without dofile and
// loadfile; load takes source text only), string, table, math and utf8: no require, package,
// io, os, debug or coroutine, and never a C module. Every run is bounded by an instruction
// count, a time limit checked by the same count hook (work inside one library function is not
// seen until it returns) and a memory budget; any limit raises a Lua error, which the call
// reports as 0.
//
// Threads: one object per thread; nothing is shared between objects.

#include <chrono>
#include <cstddef>
#include <cstdint>

struct lua_State;
struct lua_Debug;

namespace zds {

class CLuaFn
{
public:
    static constexpr uint64_t kDefaultInstructionLimit = 1000000000ull;
    static constexpr size_t kDefaultMemoryLimit = 64u << 20;   // beyond the block's own bytes
    static constexpr int kDefaultTimeLimitMs = 10000;

    explicit CLuaFn(bool quiet = false);
    virtual ~CLuaFn();
    CLuaFn(const CLuaFn &) = delete;
    CLuaFn &operator=(const CLuaFn &) = delete;

    // Runs `script`, then calls its global `functionName` with (type, the block's bytes, size).
    // The result as an int: a number, or a string that reads as one, truncated toward zero and
    // clamped to the int range (NaN is 0); 0 for anything else and on any failure, logged.
    int call(const char *functionName, const char *script, size_t scriptSize, uint32_t type, const uint8_t *data,
             size_t size);

    // Quiet: failures are not logged, only kept for lastError() (a forked child must not take
    // the log's lock).
    void setQuiet(bool quiet) { m_quiet = quiet; }
    const char *lastError() const { return m_lastError; }
    int timeLimitMs() const { return m_timeLimitMs; }

    // Tests lower the limits.
    void setInstructionLimit(uint64_t count) { m_instructionLimit = count; }
    void setMemoryLimit(size_t bytes) { m_memoryLimit = bytes; }
    void setTimeLimit(int ms) { m_timeLimitMs = ms; }

private:
    static void *allocate(void *ud, void *ptr, size_t osize, size_t nsize);
    static void countHook(lua_State *L, lua_Debug *ar);
    void openRestrictedLibraries();
    void fail(const char *format, const char *text) __attribute__((format(printf, 2, 0)));

    lua_State *m_state = nullptr;
    uint64_t m_instructionLimit = kDefaultInstructionLimit;
    uint64_t m_instructions = 0;
    int m_timeLimitMs = kDefaultTimeLimitMs;
    std::chrono::steady_clock::time_point m_deadline;
    size_t m_memoryLimit = kDefaultMemoryLimit;
    size_t m_memoryAllowed = 0;   // m_memoryLimit plus the block of the current call
    size_t m_memoryUsed = 0;
    bool m_quiet = false;
    char m_lastError[256] = {};
};

} // namespace zds
