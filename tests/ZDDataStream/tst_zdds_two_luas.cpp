// Lua 5.1 (linked here, as the device kit links it) and the port library's Lua 5.4 (in a module
// loaded at run time) in one process: each state sees its own version.
#include <QCoreApplication>
#include <QtTest/QTest>

#include <dlfcn.h>
#include <lua.hpp>

namespace {

QByteArray version51()
{
    lua_State *L = luaL_newstate();
    luaL_openlibs(L);
    QByteArray version;
    if (luaL_dostring(L, "return _VERSION") == 0)
        version = lua_tostring(L, -1);
    lua_close(L);
    return version;
}

} // namespace

class TestZddsTwoLuas : public QObject
{
    Q_OBJECT
private slots:
    void eachStateSeesItsOwnVersion();
};

void TestZddsTwoLuas::eachStateSeesItsOwnVersion()
{
    QCOMPARE(version51(), QByteArray("Lua 5.1"));
    const QByteArray module = QCoreApplication::applicationDirPath().toUtf8() + "/zdds_checkmodule.so";
    void *handle = dlopen(module.constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());
    using CheckFn = int (*)(const char *, uint32_t, const uint8_t *, size_t);
    auto check = reinterpret_cast<CheckFn>(dlsym(handle, "zdds_test_check_block"));
    QVERIFY(check);
    const uint8_t block[] = {7};
    QCOMPARE(check("function FirmwareValidation(t, d, n) "
                   "return (_VERSION == 'Lua 5.4' and math.type(t) == 'integer' and n == 1) and 1 or 0 end",
                   2, block, 1),
             1);
    QCOMPARE(check("function FirmwareValidation() return _VERSION == 'Lua 5.1' and 1 or 0 end", 2, block, 1), 0);
    QCOMPARE(version51(), QByteArray("Lua 5.1"));
    dlclose(handle);
}

QTEST_GUILESS_MAIN(TestZddsTwoLuas)
#include "tst_zdds_two_luas.moc"
