#pragma once
// Runs a function of a firmware package's check script in a restricted Lua 5.1 state.
//
// Package scripts come with files from outside, so the state offers only the base functions
// (without dofile, loadfile and loading of precompiled chunks), string, table, math and the
// JSON module named by ZD_LUA_CPATH; os has getenv alone, io does not exist. The run is bounded
// by an instruction count, a memory budget and, since library functions and the collector do
// work that no instruction counts, a time limit checked by the same hook.

#include "ZDDeviceKitTypes.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

struct lua_State;
struct lua_Debug;

namespace zdkit {

class CLuaFn
{
public:
    // Results of call() besides the script's own number.
    enum Code {
        NoState = FirmwareCode_ScriptNoState,
        LoadFailed = FirmwareCode_ScriptNotLoaded,
        ScriptError = FirmwareCode_ScriptError,
        NotANumber = FirmwareCode_ScriptNotANumber,
    };

    CLuaFn();
    virtual ~CLuaFn();
    CLuaFn(const CLuaFn &) = delete;
    CLuaFn &operator=(const CLuaFn &) = delete;

    // Loads and runs the script, then calls its global `functionName` with four string
    // arguments; the number it returns (truncated toward zero) or one of the codes above.
    int call(const QString &scriptPath, const char *functionName, const QByteArray &a1, const QByteArray &a2,
             const QByteArray &a3, const QByteArray &a4);

    // The JSON module scripts may load: ZD_LUA_CPATH, set to the Debian lua-cjson module when
    // it was not set.
    static QString modulePath();

    // Limits of one state; tests lower them.
    static constexpr quint64 kDefaultInstructionLimit = 200000000;
    static constexpr size_t kDefaultMemoryLimit = 64u * 1024 * 1024;
    static constexpr qint64 kDefaultTimeLimitMs = 10000;
    void setInstructionLimit(quint64 count) { m_instructionLimit = count; }
    void setMemoryLimit(size_t bytes) { m_memoryLimit = bytes; }
    void setTimeLimit(qint64 ms) { m_timeLimitMs = ms; }

private:
    static void *allocate(void *ud, void *ptr, size_t osize, size_t nsize);
    static void countHook(lua_State *L, lua_Debug *ar);
    void openRestrictedLibraries();

    lua_State *m_state = nullptr;
    quint64 m_instructionLimit = kDefaultInstructionLimit;
    quint64 m_instructions = 0;
    qint64 m_timeLimitMs = kDefaultTimeLimitMs;
    QElapsedTimer m_clock;
    size_t m_memoryLimit = kDefaultMemoryLimit;
    size_t m_memoryUsed = 0;
};

} // namespace zdkit
