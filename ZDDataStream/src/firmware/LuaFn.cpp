/*
 * Holds one restricted Lua state for the object's whole life and runs check scripts against a data
 * block through it. The constructor installs a counting allocator, opens the permitted libraries
 * inside a protected call and sets a count hook. call then resets the instruction count, the
 * deadline and the memory budget for this run. It runs the script chunk and calls the named global
 * inside a second protected call, whose inputs and result travel through a plain frame. Globals a
 * script defines stay in the state for later calls, since only the stack is cleared between them.
 */
#include "LuaFn.h"

#include "ZDDataStream.h"

#include <lua.hpp>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zds {
namespace {

// This is both the hook interval and the step added to the instruction count, so the limits are
// checked only once every 1000 VM instructions.
constexpr int kHookEvery = 1000;


// load(chunk [, chunkname [, mode [, env]]]) with the mode forced to text. The original load is
// the closure's upvalue.
int textOnlyLoad(lua_State *L)
{
    // The original load sees (chunk, chunkname or nil, "t", env), so any mode the script passes
    // third is replaced: load(s, "n", "b") still refuses a binary chunk.
    const int given = lua_gettop(L);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushvalue(L, 1);
    if (given >= 2)
        lua_pushvalue(L, 2);
    else
        lua_pushnil(L);
    lua_pushliteral(L, "t");
    int args = 3;
    // env is forwarded only when it was given, because Lua's load treats an explicit nil env
    // differently from an absent one.
    if (given >= 4) {
        lua_pushvalue(L, 4);
        args = 4;
    }
    lua_call(L, args, LUA_MULTRET);
    // Everything the call left above the caller's own arguments is the result list, such as the
    // chunk function, or nil plus a message.
    return lua_gettop(L) - given;
}

void openLibrary(lua_State *L, const char *name, lua_CFunction open)
{
    // With glb set, luaL_requiref also stores the module as a global; the copy it leaves on the
    // stack is dropped.
    luaL_requiref(L, name, open, 1);
    lua_pop(L, 1);
}

// The script's result as an int (see CLuaFn::call).
int resultOf(lua_State *L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TNUMBER && type != LUA_TSTRING)
        return 0;
    int isNumber = 0;
    // Integers are clamped directly: 2^40 gives INT_MAX.
    if (lua_isinteger(L, index)) {
        const lua_Integer value = lua_tointegerx(L, index, &isNumber);
        return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : int(value);
    }
    // Floats and strings go through number conversion: "3.9" gives 3, "-2.5" gives -2 and "abc"
    // fails the conversion and gives 0. Infinities clamp to the int limits.
    const lua_Number value = lua_tonumberx(L, index, &isNumber);
    if (!isNumber || std::isnan(value))
        return 0;
    const double truncated = std::trunc(double(value));
    return truncated < double(INT_MIN) ? INT_MIN : truncated > double(INT_MAX) ? INT_MAX : int(truncated);
}

const char *errorText(lua_State *L)
{
    // Only a string is shown: converting another value could allocate outside a protected call.
    return lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "(error object is not a string)";
}

// What the protected part of a call needs and gives back; plain data only, since a Lua error
// leaves through longjmp.
struct CallFrame {
    const char *functionName;
    uint32_t type;
    const uint8_t *data;
    size_t size;
    // This is set only once the global proves to be a function, so call can tell a missing
    // function from one that failed.
    bool found;
    int result;
};

// Runs as a protected call: every step that may raise an error (a metamethod on _G, memory for
// the block's string, the function itself) is inside it.
int protectedCall(lua_State *L)
{
    auto *frame = static_cast<CallFrame *>(lua_touserdata(L, 1));
    // A missing global, or one that is not a function, returns normally with found still false.
    if (lua_getglobal(L, frame->functionName) != LUA_TFUNCTION)
        return 0;
    frame->found = true;
    lua_pushinteger(L, lua_Integer(frame->type));
    // A null block becomes an empty string, while the third argument is still the size as given.
    lua_pushlstring(L, frame->data ? reinterpret_cast<const char *>(frame->data) : "", frame->data ? frame->size : 0);
    lua_pushinteger(L, lua_Integer(frame->size));
    lua_call(L, 3, 1);
    frame->result = resultOf(L, -1);
    return 0;
}

} // namespace

CLuaFn::CLuaFn(bool quiet) : m_quiet(quiet)
{
    // The budget must be set before lua_newstate, which already allocates through allocate.
    m_memoryAllowed = m_memoryLimit;
    m_state = lua_newstate(&CLuaFn::allocate, this);
    if (!m_state)
        return;
    openRestrictedLibraries();
    // openRestrictedLibraries closes and clears the state when it fails.
    if (!m_state)
        return;
    lua_sethook(m_state, &CLuaFn::countHook, LUA_MASKCOUNT, kHookEvery);
}

CLuaFn::~CLuaFn()
{
    if (m_state)
        lua_close(m_state);
}

void *CLuaFn::allocate(void *ud, void *ptr, size_t osize, size_t nsize)
{
    auto *self = static_cast<CLuaFn *>(ud);
    // When ptr is null, Lua passes a type code in osize, so only a real block's old size counts.
    const size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        self->m_memoryUsed -= old;
        std::free(ptr);
        return nullptr;
    }
    // Shrinks and frees always pass; a growth is refused when the new total would exceed the
    // allowance. For example, with 90 used and 100 allowed, growing a 10-byte block to 30 gives
    // 110 and returns null.
    if (nsize > old && self->m_memoryUsed - old + nsize > self->m_memoryAllowed)
        return nullptr;   // Lua raises "not enough memory"
    void *grown = std::realloc(ptr, nsize);
    // A failed realloc leaves the old block and the count unchanged.
    if (grown)
        self->m_memoryUsed = self->m_memoryUsed - old + nsize;
    return grown;
}

void CLuaFn::countHook(lua_State *L, lua_Debug *)
{
    void *ud = nullptr;
    // The allocator's userdata is the object given to lua_newstate, so the hook reaches its limits
    // through it.
    lua_getallocf(L, &ud);
    auto *self = static_cast<CLuaFn *>(ud);
    self->m_instructions += kHookEvery;
    // luaL_error unwinds from the hook to the enclosing lua_pcall, so a limit surfaces as that
    // call's error.
    if (self->m_instructions > self->m_instructionLimit)
        luaL_error(L, "script ran too long (instruction limit)");
    if (std::chrono::steady_clock::now() > self->m_deadline)
        luaL_error(L, "script ran too long (time limit)");
}

// Opens the libraries a script may use; runs as a protected call.
static int openRestricted(lua_State *L)
{
    openLibrary(L, LUA_GNAME, luaopen_base);
    openLibrary(L, LUA_STRLIBNAME, luaopen_string);
    openLibrary(L, LUA_TABLIBNAME, luaopen_table);
    openLibrary(L, LUA_MATHLIBNAME, luaopen_math);
    openLibrary(L, LUA_UTF8LIBNAME, luaopen_utf8);
    // dofile and loadfile read files, so they are removed.
    for (const char *name : {"dofile", "loadfile"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    // The original load survives only as the closure's upvalue, out of the scripts' reach by name.
    lua_getglobal(L, "load");
    lua_pushcclosure(L, textOnlyLoad, 1);
    lua_setglobal(L, "load");
    return 0;
}

void CLuaFn::fail(const char *format, const char *text)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The message is cut to fit the 256-byte buffer.
    std::snprintf(m_lastError, sizeof m_lastError, format, text);
#pragma GCC diagnostic pop
    if (!m_quiet)
        ::logout_line(2, "LuaFn", __LINE__, "%s", m_lastError);
}

void CLuaFn::openRestrictedLibraries()
{
    lua_pushcfunction(m_state, openRestricted);
    if (lua_pcall(m_state, 0, 0, 0) != LUA_OK) {
        fail("Cannot run Lua code : %s", errorText(m_state));
        lua_close(m_state);
        m_state = nullptr;
    }
}

int CLuaFn::call(const char *functionName, const char *script, size_t scriptSize, uint32_t type,
                 const uint8_t *data, size_t size)
{
    // Nothing runs here, and lastError keeps the previous message.
    if (!m_state || !functionName || !script)
        return 0;
    lua_State *L = m_state;
    m_lastError[0] = 0;
    m_instructions = 0;
    m_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeLimitMs);
    // The budget grows by the block size because protectedCall copies the block into a Lua string.
    m_memoryAllowed = m_memoryLimit + size;
    lua_settop(L, 0);

    // The chunk is text only and is run so that its globals get defined; the "=" prefix makes Lua
    // use the rest of the name verbatim in messages.
    if (luaL_loadbufferx(L, script, scriptSize, "=FirmwareValidation", "t") != LUA_OK
        || lua_pcall(L, 0, 0, 0) != LUA_OK) {
        fail("Cannot run Lua code : %s", errorText(L));
        lua_settop(L, 0);
        return 0;
    }
    CallFrame frame{functionName, type, data, size, false, 0};
    lua_pushcfunction(L, protectedCall);
    lua_pushlightuserdata(L, &frame);
    const int status = lua_pcall(L, 1, 0, 0);
    if (status == LUA_OK && !frame.found) {
        fail("Lua function %s not found", functionName);
        lua_settop(L, 0);
        return 0;
    }
    if (status != LUA_OK) {
        fail("Error calling Lua function: %s", errorText(L));
        lua_settop(L, 0);
        return 0;
    }
    // The stack is emptied on every path, so each call starts from an empty stack.
    lua_settop(L, 0);
    return frame.result;
}

} // namespace zds
