/*
 * Checks the small utility functions: angle normalizing, IPv4 ordering, free-number search, random
 * names and UUIDs, time strings, XML fragments, an event-processing wait, age-based file deletion
 * and folder creation. Angle and IPv4 checks are data driven; the rest call each function
 * directly. Timed checks are bounded by zdtest::kHangBoundMs, so a wait that does not end shows as
 * a failure.
 */
#include "DeepXml.h"
#include "base/FileHelpers.h"
#include "base/ValueHelpers.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <thread>

#include <cmath>
#include <limits>

class TestShellHelpers : public QObject
{
    Q_OBJECT

private slots:
    void normalizeAngle_data();
    void normalizeAngle();
    void compareIpv4_data();
    void compareIpv4();
    void numbersAndNames();
    void currentTimeString();
    void xmlHelpers();
    void waitWithEvents();
    void deleteFilesByAge();
    void makeDirPath();
};

// Results run from 0 to 360 inclusive: positive multiples of 360 give 0 but negative ones 360, and
// -370.5 gives fmod -10.5 plus 360, that is 349.5. Huge values expect the fmod result, so the call
// must finish without stepping by 360; infinities and NaN give 0.
void TestShellHelpers::normalizeAngle_data()
{
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("370") << 370.0 << 10.0;
    QTest::newRow("720") << 720.0 << 0.0;
    QTest::newRow("360") << 360.0 << 0.0;
    QTest::newRow("-10") << -10.0 << 350.0;
    QTest::newRow("-360") << -360.0 << 360.0;
    QTest::newRow("-720") << -720.0 << 360.0;
    QTest::newRow("0") << 0.0 << 0.0;
    QTest::newRow("359.5") << 359.5 << 359.5;
    QTest::newRow("-370.5") << -370.5 << 349.5;
    QTest::newRow("1e300 ends") << 1e300 << std::fmod(1e300, 360.0);
    QTest::newRow("-1e300 ends") << -1e300 << std::fmod(-1e300, 360.0) + 360.0;
    QTest::newRow("+inf") << std::numeric_limits<double>::infinity() << 0.0;
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 0.0;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0.0;
}

void TestShellHelpers::normalizeAngle()
{
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(::normalizeAngle(in), out);
}

// True only when a is the greater address. An unreadable a, such as one with octet 256, gives true
// whatever b is; an unreadable b against a readable a gives false. Addresses compare as whole
// numbers, so 114 in the third octet beats 255 in the fourth.
void TestShellHelpers::compareIpv4_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("expected");
    QTest::newRow("greater") << "203.0.113.2" << "203.0.113.1" << true;
    QTest::newRow("smaller") << "203.0.113.1" << "203.0.113.2" << false;
    QTest::newRow("equal") << "203.0.113.1" << "203.0.113.1" << false;
    QTest::newRow("invalid a") << "x" << "203.0.113.1" << true;
    QTest::newRow("both invalid") << "x" << "y" << true;
    QTest::newRow("invalid b") << "203.0.113.1" << "y" << false;
    QTest::newRow("octet > 255") << "203.0.113.256" << "203.0.113.1" << true;
    QTest::newRow("numeric not octet order") << "203.0.114.0" << "203.0.113.255" << true;
}

void TestShellHelpers::compareIpv4()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, expected);
    QCOMPARE(::compareIpv4(a, b), expected);
}

// nextFreeNumber returns the smallest number from start up not in the list: 1 with {1, 2, 4} gives
// 3, 5 with {1, 5, 5, 6} gives 7.
void TestShellHelpers::numbersAndNames()
{
    QCOMPARE(nextFreeNumber(1, {1, 2, 4}), 3);
    QCOMPARE(nextFreeNumber(1, {}), 1);
    QCOMPARE(nextFreeNumber(5, {1, 5, 5, 6}), 7);

    // ignoreMessage also fails the test if getRandString does not log its result this way.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^getRandString ret= \"[a-zA-Z0-9]{8}\"$"));
    const QString name = getRandString(8);
    QVERIFY(QRegularExpression("^[a-zA-Z0-9]{8}$").match(name).hasMatch());
    // Every character of the alphabet is drawn (missing one in 6 200 draws: below 10^-40), with
    // the debug messages filtered out as logging rules may set them.
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QSet<QChar> drawn;
    for (int i = 0; i < 100; ++i) {
        for (const QChar c : getRandString(62))
            drawn.insert(c);
    }
    // Empty rules drop the filter set above so it does not outlast the loop.
    QLoggingCategory::setFilterRules(QString());
    QCOMPARE(drawn.size(), 62);
    QCOMPARE(getRandString(0), QString());
    QCOMPARE(getRandString(-3), QString());

    // 32 lower-case hex digits with no braces or dashes, and two calls differ.
    const QString uuid = newUuidString();
    QVERIFY(QRegularExpression("^[0-9a-f]{32}$").match(uuid).hasMatch());
    QVERIFY(uuid != newUuidString());
}

// The flags pick date, time and milliseconds; date with milliseconds but no time joins them with a
// space, and all off give empty text.
void TestShellHelpers::currentTimeString()
{
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$").match(::currentTimeString(true, true, false)).hasMatch());
    QVERIFY(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$").match(::currentTimeString(false, true, true)).hasMatch());
    QVERIFY(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d{3}$").match(::currentTimeString(true, false, true)).hasMatch());
    QCOMPARE(::currentTimeString(false, false, false), QString());
}

// appendXmlText parses the text and appends it under node, returning false if it does not parse;
// the single child left at the end shows refused calls add nothing.
void TestShellHelpers::xmlHelpers()
{
    QDomDocument doc;
    QDomElement root = doc.createElement("root");
    doc.appendChild(root);
    QDomNode node = root;
    QVERIFY(appendXmlText(node, "<a><b>1</b></a>"));
    QVERIFY(!appendXmlText(node, "<broken>"));
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000})
        QVERIFY(!appendXmlText(node, QString::fromLatin1(deepxml::nested(levels))));
    QCOMPARE(root.childNodes().count(), 1);

    QString xml = "pre";
    // The string is appended to, not replaced, and a miss leaves it untouched.
    QVERIFY(!childElementXml(root, "b", xml)); // only direct children count
    QCOMPARE(xml, QString("pre"));
    QVERIFY(childElementXml(root, "a", xml));
    // QDomNode::save starts a node that is not a document one level deep.
    QCOMPARE(xml, QString("pre    <a>\n        <b>1</b>\n    </a>\n"));
}

void TestShellHelpers::waitWithEvents()
{
    // The waits that a stop must end are twice the bound checked, so only an ended wait is in
    // within it, however loaded the machine.
    const int longWait = 2 * zdtest::kHangBoundMs;
    QElapsedTimer timer;
    timer.start();
    ::waitWithEvents(150);
    QVERIFY(timer.elapsed() >= 150);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);

    // A stop flag already true ends the wait before any event runs, so the zero-delay timer never
    // fires.
    bool stop = true;
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    timer.restart();
    ::waitWithEvents(longWait, &stop, nullptr);
    QVERIFY(!ran); // returns before processing anything
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);

    stop = false;
    // A timer sets this flag, so the wait must process events to end.
    QTimer::singleShot(50, [&] { stop = true; });
    timer.restart();
    ::waitWithEvents(longWait, nullptr, &stop);
    QVERIFY(stop);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
    ::waitWithEvents(0);
    ::waitWithEvents(-5);

    // A flag set by another thread ends the predicate form.
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        QThread::msleep(50);
        flag = true;
    });
    timer.restart();
    ::waitWithEvents(longWait, [&] { return flag.load(); });
    setter.join();
    QVERIFY(flag);
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
}

void TestShellHelpers::deleteFilesByAge()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.path() + "/sub/empty"));
    // QVERIFY here returns from the lambda only; a failure is still recorded.
    auto make = [&](const QString &name, int daysOld) {
        QFile file(dir.path() + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-daysOld), QFileDevice::FileModificationTime));
    };
    make("sub/old.log", 8);
    make("sub/recent.log", 6);
    make("top-old.log", 30);
    make(".hidden-old", 30);
    // Files older than seven days go, in subfolders too: 8 and 30 days old removed, 6 kept. The
    // hidden file and the empty folder stay.
    deleteFiles(dir.path(), 7);
    QVERIFY(!QFile::exists(dir.path() + "/sub/old.log"));
    QVERIFY(!QFile::exists(dir.path() + "/top-old.log"));
    QVERIFY(QFile::exists(dir.path() + "/sub/recent.log"));
    QVERIFY(QFile::exists(dir.path() + "/.hidden-old"));
    QVERIFY(QFileInfo(dir.path() + "/sub/empty").isDir());
    deleteFiles(dir.path() + "/absent", 7); // nothing happens
    deleteFiles(QString(), 7);
}

void TestShellHelpers::makeDirPath()
{
    QTemporaryDir dir;
    QVERIFY(::makeDirPath(dir.path() + "/a/b/c"));
    QVERIFY(QFileInfo(dir.path() + "/a/b/c").isDir());
    QVERIFY(::makeDirPath(dir.path() + "/a/b/c"));
    // A relative path lands below the program folder.
    const QString relative = "mkdir-test-" + QString::number(QCoreApplication::applicationPid());
    QVERIFY(::makeDirPath(relative + "/today"));
    const QString created = QCoreApplication::applicationDirPath() + "/" + relative;
    QVERIFY(QFileInfo(created + "/today").isDir());
    QDir(created).removeRecursively();

    QFile file(dir.path() + "/plain");
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QVERIFY(!::makeDirPath(dir.path() + "/plain/sub"));
}

QTEST_GUILESS_MAIN(TestShellHelpers)
#include "tst_shell_helpers.moc"
