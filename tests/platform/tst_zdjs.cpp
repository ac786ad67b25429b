// The JavaScript syntax check: its answers against `node --check` over one corpus (ES5.1
// programs, syntax errors, unterminated strings and comments, a 1 MB program), with the
// entries where the two are expected to differ named; declared names change no answer; an
// endless loop is only compiled; deep nesting and memory exhaustion are refused without a crash.
#include "Oracle.h"

#include "ZDJS.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// About 1 MB of declarations over 150 names, or (`distinct`) each with a name of its own.
QByteArray bigProgram(bool withError, bool distinct = false)
{
    QByteArray out;
    for (int i = 0; out.size() < (1 << 20); ++i)
        out += "var v" + QByteArray::number(distinct ? i : i % 150) + " = { a: " + QByteArray::number(i)
               + ", b: 'text' };\n";
    if (withError)
        out += "var = ;\n";
    return out;
}

int check(const QByteArray &program)
{
    return Zd_JSOK(program.constData(), program.size());
}

} // namespace

class TestZdJs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void corpus_data();
    void corpus();
    void namesChangeNoAnswer_data() { corpus_data(); }
    void namesChangeNoAnswer();
    void endlessLoopOnlyCompiled();
    void deepNestingRefused();
    void memoryCap();
    void badArguments();

private:
    QTemporaryDir m_dir;
    bool m_node = false;
};

void TestZdJs::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_node = oracle::run(QStringLiteral("node"), {QStringLiteral("--version")}).exitCode == 0;
}

void TestZdJs::corpus_data()
{
    QTest::addColumn<QByteArray>("program");
    // Where node (ES2023, a file checked as a CommonJS module) and an ES5.1 compiler differ.
    QTest::addColumn<bool>("differs");
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("var") << QByteArray("var a = 1;") << false;
    QTest::newRow("function") << QByteArray("function f(x) {\n  return x * 2;\n}\nf(3);\n") << false;
    QTest::newRow("object and array") << QByteArray("var o = {a: 1, 'b': [1, 2, 3], c: {d: null}};") << false;
    QTest::newRow("endless loop") << QByteArray("while(true){}") << false;
    QTest::newRow("for, continue, break") << QByteArray("for (var i = 0; i < 3; i++) { if (i) continue; else break; }") << false;
    QTest::newRow("regular expression") << QByteArray("var r = /a+b/g; r.test('aab');") << false;
    QTest::newRow("try catch finally") << QByteArray("try { x(); } catch (e) { y(e); } finally { z(); }") << false;
    QTest::newRow("getter") << QByteArray("var o = { get x() { return 1; } };") << false;
    QTest::newRow("non-BMP in a string") << QByteArray("var s = 'é \xF0\x9F\x98\x80';") << false;
    QTest::newRow("device call") << QByteArray("function onDecode(d) { send(d); return d; }") << false;
    QTest::newRow("1 MB") << bigProgram(false) << false;
    QTest::newRow("missing name") << QByteArray("var = 1;") << false;
    QTest::newRow("open parameter list") << QByteArray("function (") << false;
    QTest::newRow("open condition") << QByteArray("if (a {") << false;
    QTest::newRow("dangling operator") << QByteArray("a +;") << false;
    QTest::newRow("lone brace") << QByteArray("}") << false;
    QTest::newRow("unterminated string") << QByteArray("var s = 'abc;") << false;
    QTest::newRow("unterminated comment") << QByteArray("var a; /* abc") << false;
    QTest::newRow("unterminated regular expression") << QByteArray("var r = /abc") << false;
    QTest::newRow("1 MB with an error at the end") << bigProgram(true) << false;
    QTest::newRow("let") << QByteArray("let a = 1;") << true;
    QTest::newRow("arrow function") << QByteArray("var f = (x) => x * 2;") << true;
    QTest::newRow("class") << QByteArray("class A { m() {} }") << true;
    QTest::newRow("template literal") << QByteArray("var t = `a${1}`;") << true;
    QTest::newRow("top-level return") << QByteArray("return 1;") << true;
    // Duktape keeps a bounded number of constants per function ("const limit"): 25 000 distinct
    // names are past it.
    QTest::newRow("1 MB, distinct names") << bigProgram(false, true) << true;
}

void TestZdJs::corpus()
{
    QFETCH(QByteArray, program);
    QFETCH(bool, differs);
    if (!m_node)
        QFAIL("node is not installed (scripts/install-deps.sh installs nodejs)");
    const QString path = m_dir.filePath(QStringLiteral("%1.js").arg(QTest::currentDataTag()).replace(' ', '_'));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(program);
    file.close();
    const oracle::Result node = oracle::run(QStringLiteral("node"), {QStringLiteral("--check"), path});
    QVERIFY2(node.exitCode == 0 || node.exitCode == 1, node.err.constData());
    const bool nodeAccepts = node.exitCode == 0;
    const bool ours = check(program) == 1;
    if (differs) {
        QVERIFY2(nodeAccepts, "node refuses an entry listed as a difference");
        QVERIFY(!ours);
    } else {
        QCOMPARE(ours, nodeAccepts);
    }
}

void TestZdJs::namesChangeNoAnswer()
{
    QFETCH(QByteArray, program);
    const int before = check(program);
    Zd_JSUnRegistrationAll();
    for (const char *name : {"send", "beep", "", "x"})
        Zd_JSRegistrationFunction(name);
    Zd_JSRegistrationFunction(nullptr);
    QCOMPARE(Zd_JSRegisteredCount(), 4);
    QCOMPARE(check(program), before);
    Zd_JSUnRegistrationAll();
    QCOMPARE(Zd_JSRegisteredCount(), 0);
    QCOMPARE(check(program), before);
}

void TestZdJs::endlessLoopOnlyCompiled()
{
    // Run, either would never return: the check only compiles.
    QCOMPARE(check("while(true){}"), 1);
    QCOMPARE(check("for(;;){} var a = 1;"), 1);
}

void TestZdJs::deepNestingRefused()
{
    const int depth = 20000;
    const QByteArray program = QByteArray(depth, '(') + '1' + QByteArray(depth, ')');
    QCOMPARE(check(program), 0);
    const QByteArray blocks = QByteArray(depth, '{') + QByteArray(depth, '}');
    QCOMPARE(check(blocks), 0);
    // A moderate depth still compiles.
    QCOMPARE(check(QByteArray(50, '(') + '1' + QByteArray(50, ')')), 1);
}

void TestZdJs::memoryCap()
{
    const QByteArray big = bigProgram(false);
    Zd_JSSetHeapCap(1 << 20);
    const int underCap = check(big);
    const int small = check("var a = 1;");
    // Too little for the heap itself: the check cannot start and refuses.
    Zd_JSSetHeapCap(1024);
    const int noHeap = check("var a = 1;");
    Zd_JSSetHeapCap(0);
    QCOMPARE(underCap, 0);
    QCOMPARE(small, 1);
    QCOMPARE(noHeap, 0);
    QCOMPARE(check(big), 1);
}

void TestZdJs::badArguments()
{
    QCOMPARE(Zd_JSOK(nullptr, 0), 1);
    QCOMPARE(Zd_JSOK(nullptr, 5), 0);
    QCOMPARE(Zd_JSOK("var a;", -1), 0);
    // Only the given count is read: the bytes after it are not part of the program.
    QCOMPARE(Zd_JSOK("var a; }}}", 6), 1);
    // Bytes that are not UTF-8 in a string literal: answered either way, never a crash.
    const int answer = Zd_JSOK("var s = '\xff\xfe';", 12);
    QVERIFY(answer == 0 || answer == 1);
}

QTEST_GUILESS_MAIN(TestZdJs)
#include "tst_zdjs.moc"
