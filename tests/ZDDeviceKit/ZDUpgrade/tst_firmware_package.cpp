// Firmware packages: the restricted Lua check (codes cross-checked with the lua5.1 interpreter),
// extraction into the private store, installs over the simulated loader, malicious packages.

#include "tst_firmware_fixtures.h"

#include "LoaderPrompt.h"
#include "SimFirmwareLoader.h"
#include "TestSupport.h"
#include "ZDUpgrade/ZDFirmwarePackageStore.h"
#include "ZDUpgrade/lua/LuaFn.h"
#include "connection/ZDNetworkAdaptor.h"
#include "firmware/ZDFirmwareImage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <thread>

using namespace zdkit;

using namespace fwfix;

namespace {

using Entries = QList<QPair<QString, QByteArray>>;

// Returns 0 whatever it is given, which is the code for a package that fits. Most packages below
// use it so that only the part under test can fail.
const QByteArray kPassScript = "function CheckUpGrade(qrysys, basqsy, ifpchk, cfg) return 0 end\n";
// 615 is the refusal code the config-driven scripts return.
const QByteArray kConfig = "{\"model\":\"X1\",\"code\":615}";

// What the stock interpreter makes of CheckUpGrade: its number truncated, or 608 when the result
// is not a number, 606/607 as the wrapper reports load and run errors.
int oracle(const QString &script, const QList<QByteArray> &args)
{
    QProcess lua;
    // lua5.1 takes the script's own arguments after the script name; run a small driver file.
    QTemporaryDir dir;
    // The driver loads the script with loadfile and runs its chunk under pcall, so errors raised
    // after CheckUpGrade is defined do not count. It then calls CheckUpGrade with up to four
    // arguments and prints the result with %.17g so that no digits are lost before truncation.
    const QString driver = dir.filePath(QStringLiteral("driver.lua"));
    writeFile(driver,
              "local f, e = loadfile(arg[1]) if not f then io.write('606') return end\n"
              "pcall(f)\n"
              "if type(CheckUpGrade) ~= 'function' then io.write('606') return end\n"
              "local ok, r = pcall(CheckUpGrade, arg[2], arg[3], arg[4], arg[5])\n"
              "if not ok then io.write('607') elseif tonumber(r) == nil then io.write('608')\n"
              "else io.write(string.format('%.17g', tonumber(r))) end\n");
    QStringList driverArgs = {driver, script};
    for (const QByteArray &a : args)
        driverArgs << QString::fromUtf8(a);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Scripts find the cjson module through this variable, both with package.loadlib and by
    // setting package.cpath.
    env.insert(QStringLiteral("ZD_LUA_CPATH"), CLuaFn::modulePath());
    lua.setProcessEnvironment(env);
    lua.start(QStringLiteral("lua5.1"), driverArgs);
    // After 20 s the oracle returns -1.
    if (!lua.waitForFinished(20000))
        return -1;
    const double value = lua.readAllStandardOutput().toDouble();
    // std::trunc rounds toward zero, so -2.7 becomes -2, matching the library's handling of
    // fractions.
    return int(std::trunc(value));
}

int runScript(const QString &path, const QList<QByteArray> &args)
{
    CLuaFn lua;
    // QList::value returns an empty QByteArray past the end, so an empty args list passes four
    // empty strings.
    return lua.call(path, "CheckUpGrade", args.value(0), args.value(1), args.value(2), args.value(3));
}

// Pairs a simulated firmware loader with a network transport. up() starts the simulator and
// connects the transport to the simulator's local port.
struct LoaderRig {
    zdsim::SimFirmwareLoaderServer device;
    ZDNetworkAdaptor transport;
    bool up()
    {
        return device.start() && transport.connectToHost(QStringLiteral("127.0.0.1"), device.port(), false);
    }
};

} // namespace

class tst_FirmwarePackage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void scriptCodesMatchInterpreter_data();
    void scriptCodesMatchInterpreter();
    void scriptRestrictions_data();
    void scriptRestrictions();
    void runawayScriptsAreStopped_data();
    void runawayScriptsAreStopped();
    void extraction_data();
    void extraction();
    void secondExtractionReplacesFirst();
    void checkUsesPackageConfig();
    void precheck_data();
    void precheck();
    void installOverLoader_data();
    void installOverLoader();
    void concurrentInstallsOfOnePackage();
    void anotherPackageDuringAnInstall();
    void packageFileInfo();

private:
    // Each call writes to a new name inside m_dir, so rows never reuse a script file.
    QString writeScript(const QByteArray &source);
    // Removes any earlier file of that name before writing the zip. It returns an empty string if
    // writeZip fails.
    QString makePackage(const QString &name, const Entries &entries);
    QTemporaryDir m_dir;
    // Shared by writeScript and extraction for unique file names.
    int m_counter = 0;
};

void tst_FirmwarePackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The cjson rows and the config-driven scripts need this module path to exist.
    QVERIFY2(QFileInfo::exists(CLuaFn::modulePath()), "lua-cjson is not installed");
}

QString tst_FirmwarePackage::writeScript(const QByteArray &source)
{
    const QString path = m_dir.filePath(QStringLiteral("script%1.lua").arg(++m_counter));
    writeFile(path, source);
    return path;
}

QString tst_FirmwarePackage::makePackage(const QString &name, const Entries &entries)
{
    const QString path = m_dir.filePath(name);
    QFile::remove(path);
    return writeZip(path, entries) ? path : QString();
}

void tst_FirmwarePackage::scriptCodesMatchInterpreter_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("code");
    QTest::newRow("fits") << kPassScript << 0;
    QTest::newRow("refuses with its code") << QByteArray("function CheckUpGrade() return 612 end") << 612;
    QTest::newRow("returns nothing") << QByteArray("function CheckUpGrade() end") << 608;
    // Lua's tonumber accepts surrounding spaces, so ' 7 ' gives 7.
    QTest::newRow("returns a numeric text") << QByteArray("function CheckUpGrade() return ' 7 ' end") << 7;
    QTest::newRow("returns a fraction") << QByteArray("function CheckUpGrade() return -2.7 end") << -2;
    QTest::newRow("returns a word") << QByteArray("function CheckUpGrade() return 'no' end") << 608;
    QTest::newRow("raises") << QByteArray("function CheckUpGrade() error('bad device') end") << 607;
    QTest::newRow("syntax error") << QByteArray("function CheckUpGrade( return 0 end") << 606;
    QTest::newRow("no CheckUpGrade") << QByteArray("function Other() return 0 end") << 606;
    // The chunk error comes after the function is defined and is ignored, so the result is still
    // 3.
    QTest::newRow("chunk error ignored") << QByteArray("function CheckUpGrade() return 3 end\nerror('late')") << 3;
    // Worked example: with "Firmware Version:1.2.3" the first capture is "1", and tonumber("1") >=
    // 1, so the result is 0.
    QTest::newRow("version compare with string functions")
        << QByteArray("function CheckUpGrade(q) local v = string.match(q, 'Version:(%d+)%.(%d+)') "
                      "if tonumber(v) >= 1 then return 0 end return 620 end")
        << 0;
    QTest::newRow("cjson through require")
        << QByteArray("local cjson = require('cjson')\n"
                      "function CheckUpGrade(q, b, i, cfg) local t = cjson.decode(cfg) return t.code end")
        << 615;
    QTest::newRow("cjson.safe through require")
        << QByteArray("local cjson = require('cjson.safe')\n"
                      "function CheckUpGrade(q, b, i, cfg) local t = cjson.decode('{bad') if t == nil then return 9 end return 0 end")
        << 9;
    // cjson encodes {a = 1} as {"a":1}, which is 7 characters long.
    QTest::newRow("cjson through package.loadlib of ZD_LUA_CPATH")
        << QByteArray("local cjson = package.loadlib(os.getenv('ZD_LUA_CPATH'), 'luaopen_cjson')()\n"
                      "function CheckUpGrade(q, b, i, cfg) return #cjson.encode({a = 1}) end")
        << 7;
    // Setting package.cpath to exactly ZD_LUA_CPATH is allowed. The result is 615 + 1 = 616.
    QTest::newRow("cjson through package.cpath = ZD_LUA_CPATH")
        << QByteArray("package.cpath = os.getenv('ZD_LUA_CPATH')\nlocal cjson = require('cjson')\n"
                      "function CheckUpGrade(q, b, i, cfg) return cjson.decode(cfg).code + 1 end")
        << 616;
    // Source text through loadstring runs. The bytecode rows in scriptRestrictions show where the
    // limit lies.
    QTest::newRow("loadstring of source text")
        << QByteArray("function CheckUpGrade() return loadstring('return 40 + 2')() end") << 42;
}

void tst_FirmwarePackage::scriptCodesMatchInterpreter()
{
    QFETCH(QByteArray, script);
    QFETCH(int, code);
    // The arguments are qrysys, basqsy (empty), ifpchk and cfg, in CheckUpGrade's order. The
    // library and the lua5.1 interpreter must return the same code for each row.
    const QList<QByteArray> args = {"Firmware Version:1.2.3", "", "IFP", kConfig};
    const QString path = writeScript(script);
    QCOMPARE(runScript(path, args), code);
    QCOMPARE(oracle(path, args), code);
}

void tst_FirmwarePackage::scriptRestrictions_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("code");

    // Each would succeed (0) with the full standard libraries.
    QTest::newRow("os.execute") << QByteArray("function CheckUpGrade() os.execute('touch MARKER') return 0 end") << 607;
    // The chunk's os.execute call fails, but chunk errors are ignored, so the function still
    // answers 5.
    QTest::newRow("os.execute in the chunk")
        << QByteArray("function CheckUpGrade() return 5 end\nos.execute('touch MARKER')") << 5;
    QTest::newRow("io.open") << QByteArray("function CheckUpGrade() io.open('MARKER', 'w') return 0 end") << 607;
    QTest::newRow("dofile") << QByteArray("function CheckUpGrade() dofile('/dev/null') return 0 end") << 607;
    QTest::newRow("loadfile") << QByteArray("function CheckUpGrade() loadfile('/dev/null') return 0 end") << 607;
    QTest::newRow("require os") << QByteArray("function CheckUpGrade() require('os') return 0 end") << 607;
    QTest::newRow("require io") << QByteArray("function CheckUpGrade() require('io') return 0 end") << 607;
    QTest::newRow("debug library") << QByteArray("function CheckUpGrade() debug.getinfo(1) return 0 end") << 607;
    // loadstring returns nil for a string.dump result, so the script reaches 11. The next row
    // checks the same thing through load with a reader function (12).
    QTest::newRow("bytecode through loadstring")
        << QByteArray("function CheckUpGrade() local f = loadstring(string.dump(function() return 0 end)) "
                      "if f == nil then return 11 end return 0 end")
        << 11;
    QTest::newRow("bytecode through load")
        << QByteArray("function CheckUpGrade() local s = string.dump(function() return 0 end) local done = false "
                      "local f = load(function() if done then return nil end done = true return s end) "
                      "if f == nil then return 12 end return 0 end")
        << 12;
    // package.loadlib returns nil for a library other than the cjson module, and for a symbol
    // other than luaopen_cjson in that module (14).
    QTest::newRow("loadlib of another library")
        << QByteArray("function CheckUpGrade() local f = package.loadlib('/lib/x86_64-linux-gnu/libc.so.6', 'system') "
                      "if f == nil then return 13 end return 0 end")
        << 13;
    QTest::newRow("loadlib of another symbol")
        << QByteArray("function CheckUpGrade() local f = package.loadlib(os.getenv('ZD_LUA_CPATH'), 'strbuf_init') "
                      "if f == nil then return 14 end return 0 end")
        << 14;
    // Pointing package.cpath anywhere else raises an error, so the result is 607.
    QTest::newRow("package.cpath elsewhere")
        << QByteArray("function CheckUpGrade() package.cpath = '/tmp/?.so' return 0 end") << 607;
    // os.getenv returns nil for HOME, while ZD_LUA_CPATH stays readable.
    QTest::newRow("other environment variables")
        << QByteArray("function CheckUpGrade() if os.getenv('HOME') == nil then return 15 end return 0 end") << 15;
}

void tst_FirmwarePackage::scriptRestrictions()
{
    QFETCH(QByteArray, script);
    QFETCH(int, code);
    const QString cwd = QDir::currentPath();
    // The working directory is switched so that a relative "MARKER" would be created in m_dir. It
    // is restored before the comparison, because a failing QCOMPARE returns at once and would
    // otherwise leave the directory changed.
    QDir::setCurrent(m_dir.path());
    const int result = runScript(writeScript(script), {});
    QDir::setCurrent(cwd);
    QCOMPARE(result, code);
    // No row may create the marker file, whatever code it returns.
    QVERIFY2(!QFileInfo::exists(m_dir.filePath(QStringLiteral("MARKER"))), "the script reached the system");
}

void tst_FirmwarePackage::runawayScriptsAreStopped_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<int>("code");
    // A loop inside CheckUpGrade is stopped as a run error (607). A loop in the chunk is stopped
    // while loading (606).
    QTest::newRow("endless loop") << QByteArray("function CheckUpGrade() while true do end end") << 607;
    QTest::newRow("endless loop in the chunk") << QByteArray("while true do end\nfunction CheckUpGrade() return 0 end")
                                               << 606;
    // Asking for a 2^30-byte string, or growing a table 4 KiB at a time, must hit a memory bound
    // and end as 607.
    QTest::newRow("memory") << QByteArray("function CheckUpGrade() local s = string.rep('x', 2^30) return #s end") << 607;
    QTest::newRow("memory, piece by piece")
        << QByteArray("function CheckUpGrade() local t = {} for i = 1, 1e9 do t[i] = string.rep('y', 4096) .. i end end")
        << 607;
    QTest::newRow("precompiled script") << QByteArray("\x1bLua\x51") << 606;
}

void tst_FirmwarePackage::runawayScriptsAreStopped()
{
    QFETCH(QByteArray, script);
    QFETCH(int, code);
    QString path = writeScript(script);
    // For this row luac5.1 compiles kPassScript into the row's file. The oracle confirms that the
    // stock interpreter answers 0 to it, while the library must refuse it with 606.
    if (script.startsWith('\x1b')) {  // a real compiled chunk, which the stock interpreter would run
        QProcess luac;
        luac.start(QStringLiteral("luac5.1"), {QStringLiteral("-o"), path, writeScript(kPassScript)});
        QVERIFY(luac.waitForFinished(zdtest::kHangBoundMs) && luac.exitCode() == 0);
        QCOMPARE(oracle(path, {}), 0);
    }
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(runScript(path, {}), code);
    // Every row must finish within kHangBoundMs, so the limits act as bounds and not only as
    // result codes.
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, "the script was not bounded");
}

void tst_FirmwarePackage::extraction_data()
{
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<bool>("ok");

    const QByteArray bin = sampleBin();
    // A package needs upgrade.lua, cfg.json and a firmware file, all three present.
    QTest::newRow("bin package") << Entries{{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", bin}}
                                 << true;
    // Folder prefixes and the case of upgrade.lua and cfg.json do not matter, nor does the case of
    // the firmware extension. The stem "firmware" must be lower-case, though, and the name must
    // have exactly two dot-separated parts.
    QTest::newRow("names in folders, any case")
        << Entries{{"pkg/UPGRADE.LUA", kPassScript}, {"pkg/Cfg.Json", kConfig}, {"pkg/firmware.NFP", sampleNfp()}} << true;
    QTest::newRow("Firmware.nfp lacks the lower-case word")
        << Entries{{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"Firmware.nfp", sampleNfp()}} << false;
    QTest::newRow("firmware.bin.bak has three parts")
        << Entries{{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin.bak", bin}} << false;
    QTest::newRow("no cfg.json") << Entries{{"upgrade.lua", kPassScript}, {"firmware.bin", bin}} << false;
    // cfg.json must parse as JSON, and an empty file is refused too.
    QTest::newRow("cfg.json not JSON")
        << Entries{{"upgrade.lua", kPassScript}, {"cfg.json", "{model:"}, {"firmware.bin", bin}} << false;
    QTest::newRow("empty cfg.json")
        << Entries{{"upgrade.lua", kPassScript}, {"cfg.json", ""}, {"firmware.bin", bin}} << false;
    QTest::newRow("no script") << Entries{{"cfg.json", kConfig}, {"firmware.bin", bin}} << false;
    // Entries written with the fixture's link: prefix are refused, both beside a valid firmware
    // file and in place of it.
    QTest::newRow("symbolic-link entry")
        << Entries{{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", bin}, {"link:evil", "/etc/passwd"}}
        << false;
    QTest::newRow("symbolic link as the firmware")
        << Entries{{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"link:firmware.bin", "/etc/passwd"}} << false;
    // An entry whose path climbs out of the extraction folder makes the whole package fail.
    QTest::newRow("entry leaving the folder")
        << Entries{{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", bin}, {"../../escaped.txt", "x"}}
        << false;
}

void tst_FirmwarePackage::extraction()
{
    QFETCH(Entries, entries);
    QFETCH(bool, ok);
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    // section('/', -1) drops the folders, so the package lies directly in m_dir. The counter and
    // the upper-case .IFP extension vary the name per row.
    const QString package = makePackage(QStringLiteral("sub/deeper/p%1.IFP").arg(++m_counter).section('/', -1), entries);
    QVERIFY(!package.isEmpty());

    QCOMPARE(store.extract(package), ok);
    // A package becomes current exactly when its extraction succeeded.
    QCOMPARE(store.isCurrent(package), ok);
    const QStringList folders = QDir(store.root()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    QCOMPARE(folders.size(), ok ? 1 : 0);  // a refused package leaves nothing behind
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("escaped.txt"))));
    // "../../" from the extraction folder inside the root reaches the root's parent, so that
    // folder is checked as well as m_dir.
    QVERIFY(!QFileInfo::exists(QFileInfo(store.root()).dir().filePath(QStringLiteral("escaped.txt"))));

    // The store's root is private to this user and lies under the temporary folder.
    QVERIFY(store.root().startsWith(QDir::tempPath()));
    // The mask must come out empty: no group read, no read or write for others.
    QCOMPARE(QFileInfo(store.root()).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
    // Discarding empties the root, so the next row's folder count starts at zero.
    store.discard(package);
}

void tst_FirmwarePackage::secondExtractionReplacesFirst()
{
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    const Entries entries = {{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", sampleBin()}};
    const QString first = makePackage(QStringLiteral("first.ifp"), entries);
    const QString second = makePackage(QStringLiteral("second.ifp"), entries);
    QVERIFY(store.extract(first));
    const QStringList before = QDir(store.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(before.size(), 1);
    // prepare extracts the new package and drops the earlier extraction, so one folder remains,
    // under a new name.
    QVERIFY(store.prepare(second));
    QVERIFY(!store.isCurrent(first));
    QVERIFY(store.isCurrent(second));
    const QStringList after = QDir(store.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(after.size(), 1);
    QVERIFY(after.first() != before.first());
    QVERIFY(store.prepare(second));  // already current: no new extraction
    QCOMPARE(QDir(store.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), after);
    store.discard(second);
    QVERIFY(!store.isCurrent(second));
    // Discarding the current package leaves no folder in the root.
    QVERIFY(QDir(store.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

void tst_FirmwarePackage::checkUsesPackageConfig()
{
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    const QByteArray script = "local cjson = require('cjson')\n"
                              "function CheckUpGrade(qrysys, basqsy, ifpchk, cfg)\n"
                              "  local t = cjson.decode(cfg)\n"
                              "  if string.find(qrysys, t.model, 1, true) and ifpchk == 'IFP' then return 0 end\n"
                              "  return t.code\n"
                              "end\n";
    const QString package = makePackage(QStringLiteral("check.ifp"),
                                        {{"upgrade.lua", script}, {"cfg.json", kConfig}, {"firmware.bin", sampleBin()}});
    QVERIFY(store.prepare(package));
    // configHex gives the hex of cfg.json's bytes as stored in the package.
    QCOMPARE(store.configHex(package), kConfig.toHex());

    // A copy outside the package lets the oracle run the same source.
    const QString scriptCopy = writeScript(script);
    struct Case { QByteArray qrysys, ifpchk; int code; };
    // The model must appear in qrysys and ifpchk must be "IFP". Changing either one (X2, or an
    // empty ifpchk) yields the config's code 615.
    for (const Case &c : {Case{"Product Name:X1", "IFP", 0}, Case{"Product Name:X2", "IFP", 615},
                          Case{"Product Name:X1", "", 615}}) {
        int code = -1;
        const bool fits = store.checkUpGrade(package, c.qrysys, "", c.ifpchk, code);
        QCOMPARE(fits, c.code == 0);
        // The output code is only compared for refusals.
        if (!fits)
            QCOMPARE(code, c.code);
        QCOMPARE(oracle(scriptCopy, {c.qrysys, "", c.ifpchk, kConfig}), c.code);
    }
    int code = 0;
    QVERIFY(!store.checkUpGrade(m_dir.filePath(QStringLiteral("other.ifp")), "", "", "", code));
    // Checking a package that is not current fails with 604 without running any script.
    QCOMPARE(code, 604);
    store.discard(package);
}

void tst_FirmwarePackage::precheck_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Entries>("entries");
    QTest::addColumn<QByteArray>("ifpchk");
    QTest::addColumn<int>("code");

    const Entries fits = {{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", sampleBin()}};
    // A plain firmware file gets 610 when the device asks for a package (ifpchk "1") and passes
    // with 0 when it does not.
    QTest::newRow("plain file, device asks for a package") << "plain.bin" << Entries() << QByteArray("1") << 610;
    QTest::newRow("plain file, no package asked") << "plain.bin" << Entries() << QByteArray() << 0;
    QTest::newRow("package that fits") << "fits.ifp" << fits << QByteArray("1") << 0;
    // Without cfg.json the package cannot be prepared, giving 604. A script's own refusal code is
    // returned as it stands (612).
    QTest::newRow("package that cannot be prepared")
        << "broken.ifp" << Entries{{"upgrade.lua", kPassScript}, {"firmware.bin", sampleBin()}} << QByteArray("1") << 604;
    QTest::newRow("package the script refuses")
        << "refused.ifp"
        << Entries{{"upgrade.lua", "function CheckUpGrade() return 612 end"}, {"cfg.json", kConfig}, {"firmware.bin", sampleBin()}}
        << QByteArray("1") << 612;
    // os.execute is unavailable, so the script raises and yields 607, and the marker checked in
    // precheck is never created.
    QTest::newRow("package whose script runs a program")
        << "execute.ifp"
        << Entries{{"upgrade.lua", "function CheckUpGrade() os.execute('touch \"' .. (os.getenv('TMPDIR') or '/tmp') .. "
                                   "'/ZD_EXECUTED\"') return 0 end"},
                   {"cfg.json", kConfig}, {"firmware.bin", sampleBin()}}
        << QByteArray("1") << 607;
}

void tst_FirmwarePackage::precheck()
{
    QFETCH(QString, name);
    QFETCH(Entries, entries);
    QFETCH(QByteArray, ifpchk);
    QFETCH(int, code);
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    // Rows without entries only form a path in m_dir; no file is written there.
    const QString file = entries.isEmpty() ? m_dir.filePath(name) : makePackage(name, entries);
    QCOMPARE(store.checkPackage(file, "Product Name:X1", "", ifpchk), code);
    // A package that passed stays prepared for the install; a refused one is gone.
    QCOMPARE(store.isCurrent(file), code == 0 && ZDFirmwarePackageStore::isIfp(file));
    if (code != 0)
        QVERIFY(QDir(store.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
    // No row may have run the program that creates ZD_EXECUTED.
    QVERIFY(!QFileInfo::exists(QDir::tempPath() + QStringLiteral("/ZD_EXECUTED")));
    store.discard(file);
}

void tst_FirmwarePackage::installOverLoader_data()
{
    QTest::addColumn<QString>("firmwareName");
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("entry");

    // The last column is the first event the loader must log: "~upGrade~" for a .bin image,
    // "~upDate~" for an .nfp image.
    QTest::newRow("bin") << "firmware.bin" << sampleBin() << true << "~upGrade~";
    QTest::newRow("NFP in capitals") << "firmware.NFP" << sampleNfp() << true << "~upDate~";
    BinFile bin;
    bin.entries = {{"kern", randomBytes(3000, 7)}};
    // 0x7FFFFF00 points far past the 3000-byte file. prepare still succeeds, but install must
    // refuse the image before the loader gets any data.
    bin.entries[0].offsetOverride = 0x7FFFFF00;
    QTest::newRow("block offset beyond the file") << "firmware.bin" << bin.build() << false << "";
}

void tst_FirmwarePackage::installOverLoader()
{
    QFETCH(QString, firmwareName);
    QFETCH(QByteArray, firmware);
    QFETCH(bool, ok);
    QFETCH(QString, entry);

    LoaderRig rig;
    QVERIFY(rig.up());
    // The first received block must report this 1024-byte frame size.
    rig.transport.frameSize = 1024;
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    const QString package = makePackage(QStringLiteral("install.ifp"),
                                        {{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {firmwareName, firmware}});
    zdfw::strucUpdateProgress progress{};

    // install only works on a prepared, current package, and a refused install sends nothing to
    // the device.
    QVERIFY(!store.install(package, &rig.transport, &progress));  // not prepared yet
    QCOMPARE(rig.device.loader().bytesReceived(), 0);

    QVERIFY(store.prepare(package));
    QCOMPARE(store.install(package, &rig.transport, &progress), ok);
    if (ok) {
        QCOMPARE(rig.device.loader().events().first(), entry);
        QCOMPARE(rig.device.loader().events().last(), QStringLiteral("@Exit"));
        QCOMPARE(rig.device.loader().violations(), QStringList());
        QCOMPARE(rig.device.loader().blocks().first().frameSize, 1024u);
    } else {
        QCOMPARE(fwtest::receivedBeforePrompt(rig.device.loader(), rig.transport), 0);
    }
    // An install, whether it succeeds or fails, leaves the package current for further devices.
    QVERIFY(store.isCurrent(package));  // stays for the next device
    store.discard(package);
}

void tst_FirmwarePackage::concurrentInstallsOfOnePackage()
{
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    BinFile bin;
    bin.entries = {{"boot", randomBytes(20000, 21)}, {"kern", randomBytes(30000, 22)}};
    const QString package = makePackage(QStringLiteral("shared.ifp"),
                                        {{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", bin.build()}});
    QVERIFY(store.prepare(package));

    LoaderRig a, b;
    QVERIFY(a.up());
    QVERIFY(b.up());
    a.device.loader().setProgramming(40, 10);
    b.device.loader().setProgramming(40, 10);
    zdfw::strucUpdateProgress pa{}, pb{};
    bool okA = false, okB = false;
    std::thread ta([&] { okA = store.install(package, &a.transport, &pa); });
    std::thread tb([&] { okB = store.install(package, &b.transport, &pb); });
    // Waits until both devices are receiving, so the discard below happens while both installs
    // run.
    QTRY_VERIFY_WITH_TIMEOUT(a.device.loader().bytesReceived() > 0 && b.device.loader().bytesReceived() > 0, zdtest::kHangBoundMs);
    // A third device refuses the package meanwhile: the running installs keep it.
    store.discard(package);
    // The running installs keep the extraction alive, so the package is still current after the
    // discard.
    QVERIFY(store.isCurrent(package));
    ta.join();
    tb.join();
    QVERIFY(okA);
    QVERIFY(okB);
    for (LoaderRig *rig : {&a, &b}) {
        const auto blocks = rig->device.loader().blocks();
        // Each device must get both blocks with exactly the builder's data.
        QCOMPARE(blocks.size(), 2);
        QCOMPARE(blocks[0].data, bin.entries[0].data);
        QCOMPARE(blocks[1].data, bin.entries[1].data);
        QCOMPARE(rig->device.loader().violations(), QStringList());
    }
    // With no install running, the second discard removes the package and its folder.
    store.discard(package);
    QVERIFY(!store.isCurrent(package));
    QVERIFY(QDir(store.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

void tst_FirmwarePackage::anotherPackageDuringAnInstall()
{
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    BinFile first, second;
    first.entries = {{"appl", randomBytes(40000, 31)}};
    second.entries = {{"appl", randomBytes(40000, 32)}};
    const QString packageA = makePackage(QStringLiteral("a.ifp"),
                                         {{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", first.build()}});
    const QString packageB = makePackage(QStringLiteral("b.ifp"),
                                         {{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", second.build()}});
    QVERIFY(store.prepare(packageA));

    LoaderRig running, late;
    QVERIFY(running.up());
    QVERIFY(late.up());
    running.device.loader().setProgramming(50, 10);
    zdfw::strucUpdateProgress progress{};
    bool ok = false;
    std::thread installing([&] { ok = store.install(packageA, &running.transport, &progress); });
    // Waits until the install of A is transferring before B replaces A as the current package.
    QTRY_VERIFY_WITH_TIMEOUT(running.device.loader().bytesReceived() > 0, zdtest::kHangBoundMs);

    QVERIFY(store.prepare(packageB));  // another device prepares another package
    zdfw::strucUpdateProgress lateProgress{};
    // Once B is prepared, A is no longer current, so a new install of A is refused, while the
    // running one carries on.
    QVERIFY(!store.install(packageA, &late.transport, &lateProgress));  // A is no longer prepared
    installing.join();
    QVERIFY(ok);  // the running install finished with A's own firmware
    QCOMPARE(running.device.loader().blocks().size(), 1);
    QCOMPARE(running.device.loader().blocks().first().data, first.entries[0].data);
    // The late device received nothing before the prompt. Its log is cleared so that B's install
    // below starts fresh.
    QCOMPARE(fwtest::receivedBeforePrompt(late.device.loader(), late.transport), 0);
    late.device.loader().clear();

    QVERIFY(store.install(packageB, &late.transport, &lateProgress));
    QCOMPARE(late.device.loader().blocks().first().data, second.entries[0].data);
    store.discard(packageB);
    QVERIFY(QDir(store.root()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

void tst_FirmwarePackage::packageFileInfo()
{
    ZDFirmwarePackageStore &store = ZDFirmwarePackageStore::instance();
    QString product = QStringLiteral("p"), hardware = QStringLiteral("h"), version = QStringLiteral("v");
    // Not the current package: true, outputs as they were.
    QVERIFY(zdFirmwareFileInfo(m_dir.filePath(QStringLiteral("elsewhere.IFP")), product, hardware, version, nullptr, {}));
    QCOMPARE(product + hardware + version, QStringLiteral("phv"));

    const QString package = makePackage(QStringLiteral("info.ifp"),
                                        {{"upgrade.lua", kPassScript}, {"cfg.json", kConfig}, {"firmware.bin", sampleBin()}});
    QVERIFY(store.prepare(package));
    QString askedFor;
    // A reader that records the file it is given and fills fixed values.
    const ZDFirmwarePackageStore::KernelTextReader reader =
        [&](const QString &file, QString &p, QString &h, QString &v, unsigned *) {
            askedFor = file;
            p = QStringLiteral("P");
            h = QStringLiteral("H");
            v = QStringLiteral("V");
            return true;
        };
    QVERIFY(zdFirmwareFileInfo(package, product, hardware, version, nullptr, reader));
    // The reader is given the extracted firmware.bin, not the package path.
    QVERIFY(askedFor.endsWith(QLatin1String("/firmware.bin")));
    QCOMPARE(product + hardware + version, QStringLiteral("PHV"));
    // Without the port library the current package and plain files fail cleanly.
    QVERIFY(!zdFirmwareFileInfo(package, product, hardware, version, nullptr, {}));
    QVERIFY(!zdFirmwareFileInfo(m_dir.filePath(QStringLiteral("plain.bin")), product, hardware, version, nullptr, {}));
    store.discard(package);
}

QTEST_GUILESS_MAIN(tst_FirmwarePackage)
#include "tst_firmware_package.moc"
