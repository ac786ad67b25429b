// Firmware check scripts: the hex answer decoding, how a script's result is read (cross-checked
// with the lua5.4 interpreter), the override script, and hostile scripts that must refuse the
// block within their bounds without any effect on the machine (white-box).
#include "QueryCache.h"
#include "ZDDataStream.h"
#include "firmware/CheckScripts.h"
#include "firmware/DeviceChecks.h"
#include "firmware/LuaFn.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest/QTest>

using namespace zds;

namespace {

// Each call builds a new CLuaFn, so no state carries over between runs; the defaults give type 2
// and the three-byte block "abc" when a row only cares about the script.
int runScript(const QByteArray &script, uint32_t type = 2, const QByteArray &block = "abc")
{
    CLuaFn lua;
    return lua.call("FirmwareValidation", script.constData(), size_t(script.size()), type,
                    reinterpret_cast<const uint8_t *>(block.constData()), size_t(block.size()));
}

// What the interpreter makes of `expression` under the rule: numbers and numeric strings
// truncated toward zero and clamped to int, NaN and anything else 0.
QByteArray interpreterResult(const QByteArray &expression)
{
    // The expression is wrapped in a function so that both a plain value and a call can be
    // evaluated as `r`; `v ~= v` is true only for NaN. Traced for -2.7: tonumber gives -2.7, which
    // is negative, so math.ceil gives -2, inside the int range.
    const QByteArray program =
        "local r = (function() return " + expression + " end)()\n"
        "local v = (type(r) == 'number' or type(r) == 'string') and tonumber(r) or nil\n"
        "if v == nil or v ~= v then print(0) return end\n"
        "v = v >= 0 and math.floor(v) or math.ceil(v)\n"
        "if v > 2147483647 then v = 2147483647 elseif v < -2147483648 then v = -2147483648 end\n"
        "print(string.format('%d', v))\n";
    QProcess lua;
    // Runs the reference interpreter from that fixed path with the program passed through -e, so
    // the test needs lua5.4 installed there.
    lua.start("/usr/bin/lua5.4", {"-e", QString::fromUtf8(program)});
    // A run that does not finish within 10 s yields "timeout", which can never equal a number, so
    // the comparison fails instead of hanging.
    if (!lua.waitForFinished(10000))
        return "timeout";
    // Trimming drops the line feed that print adds, leaving only the digits to compare with
    // QByteArray::number.
    return lua.readAllStandardOutput().trimmed();
}

} // namespace

class TestZddsCheckScripts : public QObject
{
    Q_OBJECT
private slots:
    void hexDecoding_data();
    void hexDecoding();
    void resultRules_data();
    void resultRules();
    void scriptSeesTheBlock();
    void checkBlockSources();
    void hostileScripts_data();
    void hostileScripts();
    void limitsEndLongRuns_data();
    void limitsEndLongRuns();
    void oneEndlessLibraryCall();
};

void TestZddsCheckScripts::hexDecoding_data()
{
    QTest::addColumn<QByteArray>("hex");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("print(1) and a line feed") << QByteArray("7072696E742831290A") << QByteArray("print(1)\n");
    // Each pair of characters is read as one hex number, and reading stops at the first non-hex
    // character. "4G" therefore gives 0x04, and "G4" gives 0 because its first character already
    // fails.
    QTest::newRow("4G") << QByteArray("4G") << QByteArray("\x04", 1);
    QTest::newRow("G4") << QByteArray("G4") << QByteArray("\x00", 1);
    // A trailing single digit becomes a byte of its own value and is not shifted: "414" splits
    // into "41" and "4", giving 0x41 and 0x04.
    QTest::newRow("odd length") << QByteArray("414") << QByteArray("A\x04", 2);
    QTest::newRow("odd non-hex last") << QByteArray("41z") << QByteArray("A\x00", 2);
    QTest::newRow("lower case") << QByteArray("ff0a") << QByteArray("\xff\x0a", 2);
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestZddsCheckScripts::hexDecoding()
{
    QFETCH(QByteArray, hex);
    QFETCH(QByteArray, bytes);
    QCOMPARE(QByteArray::fromStdString(decodeHexAnswer(hex.toStdString())), bytes);
}

void TestZddsCheckScripts::resultRules_data()
{
    QTest::addColumn<QByteArray>("expression");
    QTest::addColumn<int>("result");
    QTest::newRow("1") << QByteArray("1") << 1;
    // Only numbers and strings are converted, so a boolean counts as 0 even though it is true.
    QTest::newRow("boolean true refused") << QByteArray("true") << 0;
    QTest::newRow("the text 1") << QByteArray("'1'") << 1;
    QTest::newRow("2.7") << QByteArray("2.7") << 2;
    // Truncation toward zero turns 0.5 into 0, which is the refusing result.
    QTest::newRow("0.5 refused") << QByteArray("0.5") << 0;
    QTest::newRow("-2.7") << QByteArray("-2.7") << -2;
    // String conversion accepts surrounding spaces and the 0x prefix, as tonumber does, so ' 0x10
    // ' gives 16.
    QTest::newRow("text 0x10") << QByteArray("' 0x10 '") << 16;
    QTest::newRow("text 2.9e1") << QByteArray("'2.9e1'") << 29;
    QTest::newRow("non-numeric text") << QByteArray("'yes'") << 0;
    QTest::newRow("nil") << QByteArray("nil") << 0;
    QTest::newRow("a table") << QByteArray("{}") << 0;
    QTest::newRow("1e300 clamped") << QByteArray("1e300") << INT_MAX;
    QTest::newRow("-1e300 clamped") << QByteArray("-1e300") << INT_MIN;
    // An integer above INT_MAX is clamped just as a float is; 2^53 as an integer gives INT_MAX.
    QTest::newRow("2^53 integer clamped") << QByteArray("math.tointeger(2^53)") << INT_MAX;
    QTest::newRow("math.mininteger clamped") << QByteArray("math.mininteger") << INT_MIN;
    QTest::newRow("NaN") << QByteArray("0/0") << 0;
    QTest::newRow("infinity") << QByteArray("1/0") << INT_MAX;
}

void TestZddsCheckScripts::resultRules()
{
    QFETCH(QByteArray, expression);
    QFETCH(int, result);
    const QByteArray script = "function FirmwareValidation(t, d, n) return " + expression + " end";
    QCOMPARE(runScript(script), result);
    // The same expression goes through the interpreter under the rule in interpreterResult, so
    // both sides must give the same number for every row.
    QCOMPARE(interpreterResult(expression), QByteArray::number(result));
}

void TestZddsCheckScripts::scriptSeesTheBlock()
{
    // Type, bytes and size arrive as integer, string and integer; a script may pass type 2 only.
    const QByteArray block("\x00\x01\xfe", 3);
    // The script returns 1 only when t and n are integers, the string's length equals n, its third
    // byte is 254 and the type is 2.
    const QByteArray script = "function FirmwareValidation(t, d, n)\n"
                              "  if math.type(t) ~= 'integer' or math.type(n) ~= 'integer' then return 0 end\n"
                              "  if #d ~= n or d:byte(3) ~= 254 then return 0 end\n"
                              "  return t == 2 and 1 or 0\n"
                              "end\n";
    QCOMPARE(runScript(script, 2, block), 1);
    QCOMPARE(runScript(script, 3, block), 0);
    // A chunk that defines no FirmwareValidation, a function that raises an error and a chunk that
    // does not parse all give 0.
    QCOMPARE(runScript("local x = 1", 2, block), 0);                       // no FirmwareValidation
    QCOMPARE(runScript("function FirmwareValidation() error('no') end"), 0);
    QCOMPARE(runScript("this is not Lua"), 0);
}

void TestZddsCheckScripts::checkBlockSources()
{
    const uint8_t block[] = {1, 2, 3};
    // No script anywhere: every block passes.
    QVERIFY(checkBlock(nullptr, block, 3, 2, "NOSCRIPT"));

    // The download's own answer, then the cached one of an earlier download.
    FirmwareCheckContext context;
    context.answers["FWTEST"] = "function FirmwareValidation(t) return t == 2 and 1 or 0 end";
    QVERIFY(checkBlock(&context, block, 3, 2, "FWTEST"));
    QVERIFY(!checkBlock(&context, block, 3, 4, "FWTEST"));
    QueryCache::storeAnswer("FWTEST", "function FirmwareValidation() return 0 end");
    // Without a context the cached answer is used; it returns 0, so the block is refused.
    QVERIFY(!checkBlock(nullptr, block, 3, 2, "FWTEST"));
    QVERIFY(checkBlock(&context, block, 3, 2, "FWTEST"));   // this download's answer wins

    // An override script runs in place of the device's until it is cleared.
    zdds_write_script("FWTEST", "function FirmwareValidation() return '7' end");
    // The override returns the string '7', which converts to 7 and is accepted even for type 4,
    // which the context's script would refuse.
    QVERIFY(checkBlock(&context, block, 3, 4, "FWTEST"));
    // Once the override is cleared, the context's answer applies again and refuses type 4.
    QCOMPARE(zdds_clear_script("FWTEST"), 1);
    QVERIFY(!checkBlock(&context, block, 3, 4, "FWTEST"));
}

void TestZddsCheckScripts::hostileScripts_data()
{
    QTest::addColumn<QByteArray>("body");   // runs at load time and inside FirmwareValidation
    // If this file exists after a run, the script reached the file system.
    const QString mark = QDir::temp().filePath("zdds-hostile-mark");
    QTest::newRow("os.execute") << QByteArray("os.execute('touch " + mark.toUtf8() + "')");
    QTest::newRow("io.open") << QByteArray("io.open('" + mark.toUtf8() + "', 'w'):write('x')");
    QTest::newRow("require") << QByteArray("require('io')");
    QTest::newRow("package.loadlib") << QByteArray("package.loadlib('libc.so.6', 'system')");
    QTest::newRow("dofile") << QByteArray("dofile('/etc/hostname')");
    QTest::newRow("debug") << QByteArray("debug.sethook()");
    QTest::newRow("string.dump then load")
        << QByteArray("local f = assert(load(string.dump(function() return 1 end))); return f()");
    QTest::newRow("load with mode b") << QByteArray("local f = assert(load(string.dump(function() end), 'x', 'b'))");
    QTest::newRow("string.rep of 1 GiB") << QByteArray("local s = string.rep('x', 1 << 30); return #s");
    QTest::newRow("growing table") << QByteArray("local t = {} for i = 1, 1e9 do t[i] = i end");
}

void TestZddsCheckScripts::hostileScripts()
{
    QFETCH(QByteArray, body);
    const QString mark = QDir::temp().filePath("zdds-hostile-mark");
    // Removing a leftover mark first keeps an earlier run from failing this row.
    QFile::remove(mark);
    QElapsedTimer timer;
    timer.start();
    // As a function body and as the chunk itself.
    QCOMPARE(runScript("function FirmwareValidation() " + body + " return 1 end"), 0);
    QCOMPARE(runScript(body + "\nfunction FirmwareValidation() return 1 end"), 0);
    // The bound allows two runs, each of which may last up to the default time limit, plus slack.
    QVERIFY(timer.elapsed() < 2 * CLuaFn::kDefaultTimeLimitMs + zdtest::kHangBoundMs);
    QVERIFY(!QFile::exists(mark));
}

void TestZddsCheckScripts::limitsEndLongRuns_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("timeLimitMs");
    QTest::addColumn<qint64>("instructions");
    // Columns are the loop body, the time limit in ms and the instruction limit. The last row
    // keeps the 10 s limit but allows only 10^6 instructions.
    QTest::newRow("endless loop, default bounds") << QByteArray("while true do end") << 10000 << qint64(1000000000);
    QTest::newRow("slow pattern matches, 1 s") << QByteArray(
        "local s = string.rep('a', 40) while true do string.find(s, '.-.-.-b') end") << 1000 << qint64(1000000000);
    QTest::newRow("endless loop, 10^6 instructions") << QByteArray("while true do end") << 10000 << qint64(1000000);
}

void TestZddsCheckScripts::oneEndlessLibraryCall()
{
    // One pattern match that would run for days: the check's process is ended after the time
    // limit and a grace period, and the block is refused.
    const QByteArray script = "function FirmwareValidation() "
                              "return string.find(string.rep('a', 5000), '.-.-.-.-.-b') and 1 or 1 end";
    // The script is stored only in the cache, so checkBlock without a context still finds it.
    QueryCache::storeAnswer("FWSLOW", script.toStdString());
    const uint8_t block[] = {1};
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!checkBlock(nullptr, block, 1, 2, "FWSLOW"));
    // A single check may run to the default time limit plus the hang bound, covering the grace
    // period before its process is ended.
    QVERIFY2(timer.elapsed() < CLuaFn::kDefaultTimeLimitMs + zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
}

void TestZddsCheckScripts::limitsEndLongRuns()
{
    QFETCH(QByteArray, body);
    QFETCH(int, timeLimitMs);
    QFETCH(qint64, instructions);
    // The same CLuaFn is reused after the limited run, so the second call shows that the limits
    // leave it usable.
    CLuaFn lua;
    lua.setTimeLimit(timeLimitMs);
    lua.setInstructionLimit(uint64_t(instructions));
    const QByteArray script = "function FirmwareValidation() " + body + " return 1 end";
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(lua.call("FirmwareValidation", script.constData(), size_t(script.size()), 2,
                      reinterpret_cast<const uint8_t *>("x"), 1),
             0);
    QVERIFY2(timer.elapsed() < timeLimitMs + zdtest::kHangBoundMs, qPrintable(QString::number(timer.elapsed())));
    // The state stays usable for the next call.
    const QByteArray good = "function FirmwareValidation() return 1 end";
    // A null block with size 0 is accepted as input, and the plain script returns 1.
    QCOMPARE(lua.call("FirmwareValidation", good.constData(), size_t(good.size()), 2, nullptr, 0), 1);
}

QTEST_GUILESS_MAIN(TestZddsCheckScripts)
#include "tst_zdds_check_scripts.moc"
