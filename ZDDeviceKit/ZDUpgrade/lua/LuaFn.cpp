/*
 * Builds and drives a restricted Lua 5.1 state. The constructor resolves the module path, creates
 * the state with a counting allocator, stores the path in the registry, replaces the loaders and
 * the package and os tables with the C functions above, and installs a count hook. Those functions
 * read the path back through statePath, so package.cpath, os.getenv and every module load answer
 * from that one stored value. jsonOpener keeps one process-wide library handle behind a mutex.
 * call() resets the counters, loads a source-only script, runs it, then calls one global and maps
 * its result to an int or a Code.
 */
#include "LuaFn.h"
#include "ZDKitLogging.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <mutex>
#include <QTime>

#include <lua.hpp>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace zdkit {

namespace {

// restrictedGetenv answers only this variable name; every other name reads as nil.
const char kModuleVariable[] = "ZD_LUA_CPATH";
const char kDefaultModule[] = "/usr/lib/x86_64-linux-gnu/lua/5.1/cjson.so";
// Registry field holding the table that require answers from: the open libraries, _G and modules
// loaded so far.
const char kLoadedKey[] = "zd.loaded";
// Registry field holding the module path string that the constructor stores before any library is
// opened.
const char kModulePathKey[] = "zd.modulepath";
// The hook runs once per 1000 VM instructions, so the limit is checked in steps of 1000. A limit
// of 2500 stops the script at the third hook, when the count reaches 3000.
constexpr int kHookEvery = 1000;

// These guard modulePath's one-time export of the default; the flag is set only after the default
// was actually exported.
std::mutex g_environmentLock;
bool g_environmentSet = false;

// The module path this state answers with, kept in its registry.
QByteArray statePath(lua_State *L)
{
    // The string is copied into a QByteArray before the pop, because the pointer belongs to a Lua
    // string that lives on the stack.
    lua_getfield(L, LUA_REGISTRYINDEX, kModulePathKey);
    size_t n = 0;
    const char *p = lua_tolstring(L, -1, &n);
    QByteArray path(p, int(n));
    lua_pop(L, 1);
    return path;
}

// The luaopen function of the JSON module, loaded once per process from the module path only.
lua_CFunction jsonOpener(const QByteArray &path, const char *symbol, QByteArray &why)
{
    // One handle for the whole process, shared by every state; the mutex serialises the check and
    // the open across threads.
    static std::mutex lock;
    static void *handle = nullptr;
    static QByteArray handlePath;
    std::lock_guard<std::mutex> locker(lock);
    // Opens on first use, or when this state's path differs from the last path opened; a failed
    // open leaves the previous handle and path as they were.
    if (!handle || handlePath != path) {
        // The module takes the Lua functions from the process: make sure they are those of 5.1.
        dlopen("liblua5.1.so.0", RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);
        // RTLD_NOW resolves all symbols here, so a missing Lua symbol fails the open rather than
        // the first call; RTLD_LOCAL keeps the module's symbols out of the global namespace.
        void *opened = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!opened) {
            why = dlerror();
            return nullptr;
        }
        handle = opened;
        handlePath = path;
    }
    // The symbol is looked up in the stored handle; when it is missing, why names the symbol and
    // the path, and null is returned.
    auto fn = reinterpret_cast<lua_CFunction>(dlsym(handle, symbol));
    if (!fn)
        why = QByteArray("no ") + symbol + " in " + path;
    return fn;
}

// Only the two JSON module names map to an opener; any other name gives null, which callers report
// as not found.
const char *openerSymbol(const char *module)
{
    if (std::strcmp(module, "cjson") == 0)
        return "luaopen_cjson";
    if (std::strcmp(module, "cjson.safe") == 0)
        return "luaopen_cjson_safe";
    return nullptr;
}

// A chunk counts as precompiled when its first byte is the first byte of LUA_SIGNATURE; an empty
// text does not.
bool isPrecompiled(const char *text, size_t size)
{
    return size > 0 && text[0] == LUA_SIGNATURE[0];
}

// loadstring(s [, chunkname]) for source text only.
int textLoadString(lua_State *L)
{
    size_t size = 0;
    const char *text = luaL_checklstring(L, 1, &size);
    const char *name = luaL_optstring(L, 2, text);
    // Refused before parsing, with the same nil-plus-message pair that a parse failure gives.
    if (isPrecompiled(text, size)) {
        lua_pushnil(L);
        lua_pushliteral(L, "precompiled chunks are not accepted");
        return 2;
    }
    if (luaL_loadbuffer(L, text, size, name) == 0)
        return 1;
    // The error message is already on the stack, so nil is slid beneath it to return nil, message.
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// load(func [, chunkname]) for source text only: the pieces are gathered, then checked.
int textLoad(lua_State *L)
{
    // The reader is called until it returns nil or an empty string. The pieces are joined and
    // handed to textLoadString as one text, so the precompiled check sees the first byte of the
    // whole chunk even when it came in a piece of its own.
    luaL_checktype(L, 1, LUA_TFUNCTION);
    const char *name = luaL_optstring(L, 2, "=(load)");
    luaL_Buffer buffer;
    luaL_buffinit(L, &buffer);
    for (;;) {
        lua_pushvalue(L, 1);
        // Called unprotected, so an error inside the reader propagates to the script that called
        // load.
        lua_call(L, 0, 1);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        if (!lua_isstring(L, -1))
            return luaL_error(L, "reader function must return a string");
        if (lua_objlen(L, -1) == 0) {
            lua_pop(L, 1);
            break;
        }
        luaL_addvalue(&buffer);
    }
    // Two results are asked for: a successful load gives the function plus a padded nil, a failure
    // gives nil and the message.
    luaL_pushresult(&buffer);
    lua_pushcfunction(L, textLoadString);
    lua_insert(L, -2);
    lua_pushstring(L, name);
    lua_call(L, 2, 2);
    return 2;
}

// require(name): the libraries already open, and the JSON module from the module path.
int restrictedRequire(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    // A name already in the loaded table is returned as is: string, table, math, _G, or a JSON
    // module loaded earlier.
    lua_getfield(L, LUA_REGISTRYINDEX, kLoadedKey);
    lua_getfield(L, -1, name);
    if (!lua_isnil(L, -1))
        return 1;
    // Only the nil is popped; the loaded table stays on the stack and sits at -3 once the result
    // and its copy are pushed.
    lua_pop(L, 1);
    const char *symbol = openerSymbol(name);
    if (!symbol)
        return luaL_error(L, "module '%s' not found", name);
    // The reason is copied into a C buffer inside the block, so the QByteArray is destroyed before
    // luaL_error can leave by longjmp; qstrncpy keeps at most 255 characters.
    char why[256] = {};
    lua_CFunction open = nullptr;
    {  // no C++ object may outlive this block: luaL_error leaves with longjmp
        QByteArray reason;
        open = jsonOpener(statePath(L), symbol, reason);
        qstrncpy(why, reason.constData(), sizeof why);
    }
    if (!open)
        return luaL_error(L, "module '%s' not found: %s", name, why);
    // The opener gets the module name as its only argument; a nil result is stored as true, so the
    // entry is non-nil and the next require returns it.
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 1);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    // The copy goes into the loaded table and the original is returned.
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, name);
    return 1;
}

// package.loadlib(path, funcname): only the JSON module's opener from the module path.
int restrictedLoadLib(lua_State *L)
{
    size_t n = 0;
    const char *path = luaL_checklstring(L, 1, &n);
    const char *function = luaL_checkstring(L, 2);
    // The function name alone picks the module; only the two known opener names get one.
    const char *module = std::strcmp(function, "luaopen_cjson") == 0        ? "cjson"
                         : std::strcmp(function, "luaopen_cjson_safe") == 0 ? "cjson.safe"
                                                                             : nullptr;
    // The path is compared at its full length, so a path with an embedded zero never matches. A
    // refusal returns nil, a message and "open".
    if (QByteArray(path, int(n)) != statePath(L) || !module) {
        lua_pushnil(L);
        lua_pushliteral(L, "only the JSON module may be loaded");
        lua_pushliteral(L, "open");
        return 3;
    }
    QByteArray why;
    // module is one of the two known names here, so openerSymbol never returns null.
    lua_CFunction open = jsonOpener(statePath(L), openerSymbol(module), why);
    if (!open) {
        lua_pushnil(L);
        lua_pushstring(L, why.constData());
        lua_pushliteral(L, "init");
        return 3;
    }
    lua_pushcfunction(L, open);
    return 1;
}

// package.cpath reads as the module path; it may be set only to that path (alone or repeated).
int packageIndex(lua_State *L)
{
    // __index runs only for keys missing from the table; cpath is never stored there, so reads of
    // it always land here, and other missing keys return nothing, which reads as nil.
    if (std::strcmp(luaL_checkstring(L, 2), "cpath") == 0) {
        const QByteArray path = statePath(L);
        lua_pushlstring(L, path.constData(), size_t(path.size()));
        return 1;
    }
    return 0;
}

int packageNewIndex(lua_State *L)
{
    const char *key = luaL_checkstring(L, 2);
    // Keys other than cpath are stored raw, so later reads find them directly without __index.
    if (std::strcmp(key, "cpath") != 0) {
        lua_rawset(L, 1);
        return 0;
    }
    const char *text = luaL_checkstring(L, 3);
    bool allowed = true;
    {  // Lua raises errors with longjmp: no C++ object may be alive when luaL_error runs
        const QByteArray path = statePath(L);
        // Every ';'-separated entry must be empty or equal to the path P: "P;;P" passes,
        // "P;/tmp/x.so" fails. The value is never stored, so reads still give P.
        for (const QByteArray &entry : QByteArray(text).split(';'))
            allowed = allowed && (entry.isEmpty() || entry == path);
    }
    if (!allowed)
        return luaL_error(L, "package.cpath may only name the JSON module");
    return 0;
}

int restrictedGetenv(lua_State *L)
{
    // The answer is the path stored in the state, not the live environment.
    if (std::strcmp(luaL_checkstring(L, 1), kModuleVariable) != 0) {
        lua_pushnil(L);
        return 1;
    }
    const QByteArray path = statePath(L);
    lua_pushlstring(L, path.constData(), size_t(path.size()));
    return 1;
}

// The opener is called through Lua with the library name as its argument.
void openLibrary(lua_State *L, lua_CFunction open, const char *name)
{
    lua_pushcfunction(L, open);
    lua_pushstring(L, name);
    lua_call(L, 1, 0);
}

} // namespace

// When the variable is unset and the default file exists, the default is exported once. When the
// file is missing, a warning is logged and the flag stays false, so every later call checks again;
// the result is then empty.
QString CLuaFn::modulePath()
{
    std::lock_guard<std::mutex> locker(g_environmentLock);
    if (!g_environmentSet && qEnvironmentVariableIsEmpty(kModuleVariable)) {
        const QString candidate = QString::fromLatin1(kDefaultModule);
        if (QFileInfo::exists(candidate)) {
            qputenv(kModuleVariable, candidate.toUtf8());
            g_environmentSet = true;
        } else {
            qCWarning(lcFirmware).noquote() << QStringLiteral("%1(%2):%3(%4)[WARN ]")
                                            .arg(QStringLiteral("LuaFn"))
                                            .arg(42)
                                            .arg(QStringLiteral("CLuaFn::CLuaFn"),
                                                 QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")))
                                     + QStringLiteral("File does not exist:")
                                 << candidate;
        }
    }
    return qEnvironmentVariable(kModuleVariable);
}

CLuaFn::CLuaFn()
{
    // The path is read once, before the state exists; helpers read the registry copy, so later
    // environment changes do not affect this state.
    const QByteArray path = modulePath().toUtf8();
    // this becomes the allocator userdata, from which allocate and countHook recover the object. A
    // null state, e.g. from a memory limit too small for a fresh state, makes call() return
    // NoState.
    m_state = lua_newstate(&CLuaFn::allocate, this);
    if (!m_state)
        return;
    lua_pushlstring(m_state, path.constData(), size_t(path.size()));
    lua_setfield(m_state, LUA_REGISTRYINDEX, kModulePathKey);
    openRestrictedLibraries();
    // The hook is installed after setup, so library setup is never counted against the script.
    lua_sethook(m_state, &CLuaFn::countHook, LUA_MASKCOUNT, kHookEvery);
}

CLuaFn::~CLuaFn()
{
    // lua_close frees through allocate, which updates this object's counters; the body runs before
    // any member is destroyed.
    if (m_state)
        lua_close(m_state);
}

// Frees when nsize is 0; refuses only growth whose new total would pass the limit. With a 64 MiB
// limit and 63.9 MiB used, growing 1 KiB to 200 KiB is refused, while shrinking always succeeds.
// The counter changes only when realloc succeeds.
void *CLuaFn::allocate(void *ud, void *ptr, size_t osize, size_t nsize)
{
    auto *self = static_cast<CLuaFn *>(ud);
    if (nsize == 0) {
        self->m_memoryUsed -= osize;
        std::free(ptr);
        return nullptr;
    }
    if (nsize > osize && self->m_memoryUsed - osize + nsize > self->m_memoryLimit)
        return nullptr;  // Lua raises "not enough memory"
    void *grown = std::realloc(ptr, nsize);
    if (grown)
        self->m_memoryUsed = self->m_memoryUsed - osize + nsize;
    return grown;
}

void CLuaFn::countHook(lua_State *L, lua_Debug *)
{
    // The allocator userdata is the CLuaFn that the constructor passed to lua_newstate.
    void *ud = nullptr;
    lua_getallocf(L, &ud);
    auto *self = static_cast<CLuaFn *>(ud);
    self->m_instructions += kHookEvery;
    // luaL_error raised here unwinds to the pcall in call(), which reports ScriptError.
    if (self->m_instructions > self->m_instructionLimit || self->m_clock.hasExpired(self->m_timeLimitMs))
        luaL_error(L, "script ran too long");
}

void CLuaFn::openRestrictedLibraries()
{
    lua_State *L = m_state;
    // An empty name puts the base functions straight into the globals.
    openLibrary(L, luaopen_base, "");
    openLibrary(L, luaopen_string, LUA_STRLIBNAME);
    openLibrary(L, luaopen_table, LUA_TABLIBNAME);
    openLibrary(L, luaopen_math, LUA_MATHLIBNAME);

    // Removed after luaopen_base, which is what defines them.
    for (const char *name : {"dofile", "loadfile", "coroutine"}) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_register(L, "loadstring", textLoadString);
    lua_register(L, "load", textLoad);
    lua_register(L, "require", restrictedRequire);

    // What require returns for the libraries that are already open.
    lua_newtable(L);
    for (const char *name : {LUA_STRLIBNAME, LUA_TABLIBNAME, LUA_MATHLIBNAME}) {
        lua_getglobal(L, name);
        lua_setfield(L, -2, name);
    }
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    lua_setfield(L, -2, "_G");
    lua_setfield(L, LUA_REGISTRYINDEX, kLoadedKey);

    // __metatable set to false makes getmetatable return false and makes setmetatable raise an
    // error on package.
    lua_newtable(L);  // package: cpath and loadlib only
    lua_pushcfunction(L, restrictedLoadLib);
    lua_setfield(L, -2, "loadlib");
    lua_newtable(L);
    lua_pushcfunction(L, packageIndex);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, packageNewIndex);
    lua_setfield(L, -2, "__newindex");
    lua_pushboolean(L, 0);
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "package");

    // os holds getenv alone; io is never opened.
    lua_newtable(L);  // os
    lua_pushcfunction(L, restrictedGetenv);
    lua_setfield(L, -2, "getenv");
    lua_setglobal(L, "os");
}

int CLuaFn::call(const QString &scriptPath, const char *functionName, const QByteArray &a1, const QByteArray &a2,
                 const QByteArray &a3, const QByteArray &a4)
{
    if (!m_state)
        return NoState;
    lua_State *L = m_state;
    // The instruction count and the clock restart on every call, so the limits apply to each call
    // on its own; memory use carries over, because the state keeps its objects.
    m_instructions = 0;
    m_clock.start();

    QFile file(scriptPath);
    if (!file.open(QIODevice::ReadOnly))
        return LoadFailed;
    QByteArray source = file.readAll();
    // A first line starting with '#' is skipped as the interpreter does; the line count stays.
    if (source.startsWith('#')) {
        const int end = source.indexOf('\n');
        source = end < 0 ? QByteArray() : source.mid(end);
    }
    // Checked after stripping, so bytecode behind a '#' line is refused too.
    if (isPrecompiled(source.constData(), size_t(source.size()))) {
        qCDebug(lcFirmware) << "***DataStream*** CLuaFn: precompiled script refused" << scriptPath;
        return LoadFailed;
    }
    const QByteArray chunkName = "@" + QFileInfo(scriptPath).fileName().toUtf8();
    if (luaL_loadbuffer(L, source.constData(), size_t(source.size()), chunkName.constData()) != 0) {
        qCDebug(lcFirmware) << "***DataStream*** CLuaFn: load error" << lua_tostring(L, -1);
        lua_settop(L, 0);
        return LoadFailed;
    }
    // A failed run is logged and the stack cleared, but the lookup still goes on; a function
    // defined before the error can still be called, otherwise the result is LoadFailed.
    if (lua_pcall(L, 0, 0, 0) != 0) {
        qCDebug(lcFirmware) << "***DataStream*** CLuaFn: script error" << lua_tostring(L, -1);
        lua_settop(L, 0);
    }

    lua_getglobal(L, functionName);
    if (!lua_isfunction(L, -1)) {
        lua_settop(L, 0);
        return LoadFailed;
    }
    // Exactly four strings are always passed, with explicit lengths, so embedded zero bytes pass
    // through.
    for (const QByteArray *arg : {&a1, &a2, &a3, &a4})
        lua_pushlstring(L, arg->constData(), size_t(arg->size()));
    if (lua_pcall(L, 4, 1, 0) != 0) {
        qCDebug(lcFirmware) << "***DataStream*** CLuaFn:" << functionName << "raised" << lua_tostring(L, -1);
        lua_settop(L, 0);
        return ScriptError;
    }
    // Only results within int32 are kept: 3.9 gives 3, -2.7 gives -2, the string "12" gives 12,
    // while 3e9, nil or a table give NotANumber.
    int result = NotANumber;
    if (lua_isnumber(L, -1)) {
        const double value = std::trunc(lua_tonumber(L, -1));
        if (std::isfinite(value) && value >= double(INT32_MIN) && value <= double(INT32_MAX))
            result = int(value);
    }
    // The stack is emptied after every call, so each call starts at top 0.
    lua_settop(L, 0);
    return result;
}

} // namespace zdkit
