// Settings file and log file of the port library (white-box: the library's objects are linked
// in and its folder is set to a temporary one).
#include "ModuleSettings.h"
#include "QueryCache.h"
#include "Version.h"
#include "ZDDataStream.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <unistd.h>

// Each slot starts from init() with no settings file, no log file, and both log levels at 0.
class TestZddsSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void filesBesideTheLibrary();
    void parse_data();
    void parse();
    void defaultsWithoutFile();
    void valuesReadAtEachUse();
    void infiniteReadAtLoadOnly();
    void levels_data();
    void levels();
    void linePrefix();
    void linesCutAndWide();
    void errorLines();
    void versionPacking();
    void queryCacheScripts();

private:
    // Replaces the whole settings file in the temporary module folder.
    void writeIni(const QByteArray &text);
    // Returns the whole log file, or an empty array when no log has been written.
    QByteArray logText() const;
    QTemporaryDir m_dir;
};

void TestZddsSettings::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // With the module folder set here, settingsPath() and logPath() both resolve inside the
    // temporary folder.
    zds::setModuleFolderForTest(m_dir.path().toStdString());
}

void TestZddsSettings::init()
{
    // Removing both files and zeroing both levels before every slot keeps one slot's settings or
    // log lines from reaching the next.
    QFile::remove(QDir(m_dir.path()).filePath("ZDDataStream.ini"));
    QFile::remove(QDir(m_dir.path()).filePath("ZDDataStream.log"));
    ZDSetLogLevel(0);
    ZDSetLogFileLevel(0);
}

void TestZddsSettings::writeIni(const QByteArray &text)
{
    QFile file(QDir(m_dir.path()).filePath("ZDDataStream.ini"));
    // A QVERIFY failure here returns from this helper only. The slot goes on, but the failure is
    // recorded.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The QFile destructor closes and flushes the file, so the next readSetting sees the new text.
    file.write(text);
}

QByteArray TestZddsSettings::logText() const
{
    QFile file(QDir(m_dir.path()).filePath("ZDDataStream.log"));
    // A missing log gives an empty array, so every contains() check on it fails or holds as if
    // nothing were logged.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestZddsSettings::filesBesideTheLibrary()
{
    QCOMPARE(QString::fromStdString(zds::settingsPath()), QDir(m_dir.path()).filePath("ZDDataStream.ini"));
    QCOMPARE(QString::fromStdString(zds::logPath()), QDir(m_dir.path()).filePath("ZDDataStream.log"));
}

void TestZddsSettings::parse_data()
{
    // The rows fix these rules. Section and key compare without case, and CRLF and spaces around
    // '=' are accepted. A value's leading digits count, with an optional sign. Values saturate at
    // 2147483647, and the first occurrence wins. A line starting with ';' is a comment. A key
    // without '=', a key in another section, or one after an unclosed section is not found.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("found");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << QByteArray("[main]\nUseCommEvent=1\n") << true << 1;
    QTest::newRow("case of section and key") << QByteArray("[MAIN]\r\nusecommevent = 7\r\n") << true << 7;
    QTest::newRow("negative") << QByteArray("[main]\nUseCommEvent=-1") << true << -1;
    QTest::newRow("plus sign") << QByteArray("[main]\nUseCommEvent=+12") << true << 12;
    QTest::newRow("leading digits") << QByteArray("[main]\nUseCommEvent=12abc") << true << 12;
    QTest::newRow("no digits") << QByteArray("[main]\nUseCommEvent=abc") << true << 0;
    QTest::newRow("empty value") << QByteArray("[main]\nUseCommEvent=") << true << 0;
    QTest::newRow("saturates") << QByteArray("[main]\nUseCommEvent=99999999999999") << true << 2147483647;
    QTest::newRow("other section") << QByteArray("[other]\nUseCommEvent=1\n[main]\nX=2") << false << 0;
    QTest::newRow("first value wins") << QByteArray("[main]\nUseCommEvent=3\nUseCommEvent=4") << true << 3;
    QTest::newRow("comment") << QByteArray("[main]\n;UseCommEvent=3\n") << false << 0;
    QTest::newRow("no equals sign") << QByteArray("[main]\nUseCommEvent\n") << false << 0;
    QTest::newRow("unterminated section") << QByteArray("[main\nUseCommEvent=5") << false << 0;
}

void TestZddsSettings::parse()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, found);
    QFETCH(int, value);
    // -99 is only a sentinel: the value is compared only when the key is found.
    int parsed = -99;
    QCOMPARE(zds::parseSetting(text.toStdString(), "UseCommEvent", &parsed), found);
    if (found)
        QCOMPARE(parsed, value);
}

void TestZddsSettings::defaultsWithoutFile()
{
    // init() removed the settings file, so each readSetting returns the default it was given.
    QCOMPARE(zds::readSetting("UseCommEvent", 0), 0);
    QCOMPARE(zds::readSetting("WaitResetRepeat", 7), 7);
    QCOMPARE(zds::readSetting("SerialReponseTime", 2000), 2000);
}

void TestZddsSettings::valuesReadAtEachUse()
{
    // readSetting rereads the file on every call. It gives 3, then 12 from "12abc", then the
    // default 7 once the key is gone.
    writeIni("[main]\nWaitResetRepeat=3\n");
    QCOMPARE(zds::readSetting("WaitResetRepeat", 7), 3);
    writeIni("[main]\nWaitResetRepeat=12abc\n");
    QCOMPARE(zds::readSetting("WaitResetRepeat", 7), 12);
    writeIni("[main]\n");
    QCOMPARE(zds::readSetting("WaitResetRepeat", 7), 7);
}

void TestZddsSettings::infiniteReadAtLoadOnly()
{
    writeIni("[main]\nInfinite=-1\n");
    // Calling setModuleFolderForTest again is the reload that reads Infinite. Between reloads the
    // earlier value stays, whatever the file now says.
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    QCOMPARE(zds::infiniteWait(), -1);
    writeIni("[main]\nInfinite=2500\n");
    QCOMPARE(zds::infiniteWait(), -1);      // only a (re)load reads it
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    QCOMPARE(zds::infiniteWait(), 2500);
    writeIni("[main]\n");
    zds::setModuleFolderForTest(m_dir.path().toStdString());
    // After a reload with no Infinite key, the value is -1 again.
    QCOMPARE(zds::infiniteWait(), -1);
}

void TestZddsSettings::levels_data()
{
    QTest::addColumn<int>("logLevel");
    QTest::addColumn<int>("fileLevel");
    QTest::addColumn<int>("expectedLog");
    QTest::addColumn<int>("expectedFile");
    // Levels outside 0 to 6 are refused, so 7 and -1 leave the 0 set by init(). The file level is
    // capped at the log level: asking for 2 and 6 gives 2 and 2.
    QTest::newRow("both 6") << 6 << 6 << 6 << 6;
    QTest::newRow("file above log level") << 2 << 6 << 2 << 2;
    QTest::newRow("7 refused") << 7 << 7 << 0 << 0;
    QTest::newRow("-1 refused") << -1 << -1 << 0 << 0;
    QTest::newRow("file below") << 5 << 3 << 5 << 3;
}

void TestZddsSettings::levels()
{
    QFETCH(int, logLevel);
    QFETCH(int, fileLevel);
    QFETCH(int, expectedLog);
    QFETCH(int, expectedFile);
    ZDSetLogLevel(logLevel);
    ZDSetLogFileLevel(fileLevel);
    QCOMPARE(zds::logLevel(), expectedLog);
    QCOMPARE(zds::fileLevel(), expectedFile);

    // A line reaches the file only at or under both thresholds.
    for (int level = 1; level <= 6; ++level)
        logout_line(level, "x.cpp", level, "level %d", level);
    const QByteArray log = logText();
    for (int level = 1; level <= 6; ++level)
        QCOMPARE(log.contains(QByteArray("level ") + QByteArray::number(level) + "\r\n"), level <= expectedFile);

    // Raising the log level later does not raise the file level.
    ZDSetLogLevel(6);
    QCOMPARE(zds::fileLevel(), expectedFile);
}

void TestZddsSettings::linePrefix()
{
    ZDSetLogLevel(6);
    ZDSetLogFileLevel(6);
    // Both bounds are widened by 1 ms because the stamp in the log has millisecond resolution.
    const QDateTime before = QDateTime::currentDateTime().addMSecs(-1);
    logout_line(2, "x", 12, "hello %s", "world");
    const QDateTime after = QDateTime::currentDateTime().addMSecs(1);
    const QByteArray log = logText();
    // The expected prefix is file(line), then " : [", then date, time with milliseconds, and
    // thread id in at least four upper-case hex digits, then "] - " and the message. The ^ and $
    // anchors also show the log holds this single line.
    const QRegularExpression pattern(QStringLiteral(
        "^x\\(12\\) : \\[(\\d{4})-(\\d\\d)-(\\d\\d) (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3}) ([0-9A-F]{4,})\\] - hello world\\r\\n$"));
    const auto match = pattern.match(QString::fromUtf8(log));
    QVERIFY2(match.hasMatch(), log.constData());
    const QDateTime stamp(QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt()),
                          QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(),
                                match.captured(7).toInt()));
    QVERIFY(stamp >= before && stamp <= after);
    // The id must be that of the thread calling logout_line, here the test's own thread.
    QCOMPARE(match.captured(8).toUInt(nullptr, 16), unsigned(gettid()));
}

void TestZddsSettings::linesCutAndWide()
{
    ZDSetLogLevel(6);
    ZDSetLogFileLevel(6);
    // 20000 characters is far beyond the line buffer, so the line must be cut.
    const std::string longText(20000, 'a');
    logout_line(2, "x", 1, "%s", longText.c_str());
    logout_line_u(2, "w", 2, L"wide %ls %d", L"\u00e9\u4e2d", 5);
    const QList<QByteArray> lines = logText().split('\n');
    QVERIFY(lines.size() >= 3);
    // split('\n') leaves the '\r' in lines[0], and the + 1 counts the '\n' back. The cut line,
    // with its CRLF, is therefore 8191 bytes.
    QCOMPARE(lines[0].size() + 1, 8192 - 1);    // the line and "\r\n" fit the 8192-byte buffer
    // The cut drops text but keeps the CRLF, so the next line still starts on its own line.
    QVERIFY(lines[0].endsWith("a\r"));
    QVERIFY(lines[1].startsWith("w(2) : ["));
    // The wide variant formats %ls with é and 中 and writes them to the file as UTF-8.
    QVERIFY(lines[1].endsWith(QString::fromUtf8("wide \u00e9\u4e2d 5\r").toUtf8()));
}

void TestZddsSettings::errorLines()
{
    ZDSetLogLevel(2);
    ZDSetLogFileLevel(2);
    // errno is set before the call. It must still hold ENOENT afterwards, so logging does not
    // disturb the caller's error.
    errno = ENOENT;
    logout_line_err(2, "e", 3, "ReadFile");
    QCOMPARE(errno, ENOENT);
    errno = ECONNREFUSED;
    logout_line_socket_err(2, "s", 4, "connect");
    // This line is level 3, above both thresholds of 2, so it must not reach the file.
    logout_line_err(3, "e", 5, "above the level");
    const QByteArray log = logText();
    // The plain error line gives the number in decimal, followed by the system's text for it.
    QVERIFY(log.contains("] - ReadFile: ErrorNo=2 ErrorMsg=No such file or directory\r\n"));
    // The socket variant gives the error number in hexadecimal.
    QVERIFY(log.contains(QByteArray("] - connect: ErrorNo=") + QByteArray::number(ECONNREFUSED, 16)));
    QVERIFY(!log.contains("above the level"));
}

void TestZddsSettings::versionPacking()
{
    // For parts 1, 1, 11 and 7, the low half is 0x11B7. The high half is 0x10001 >> 12, which is
    // 0x10.
    const uint64_t packed = zds::packedLibVersion(zds::versionWord(1, 1, 11, 7));
    QCOMPARE(packed & 0xFFFFFFFFu, uint64_t(0x11B7));
    QCOMPARE(packed >> 32, uint64_t(((1u << 16) | 1u) >> 12));
    QCOMPARE(zdds_get_lib_version(), zds::packedLibVersion(zdds_get_version(nullptr)));
    // Registration returns the pointer it was given.
    QCOMPARE(zdds_RegisterUpdateFirmwareReboot(this), static_cast<void *>(this));
    zdds_UnRegisterUpdateFirmwareReboot();
}

void TestZddsSettings::queryCacheScripts()
{
    zds::QueryCache::Entry entry;
    // Clearing a script for a command with no cache entry returns 0 and does not create an entry.
    QCOMPARE(zdds_clear_script("QRYUNKNOWN"), 0);
    QVERIFY(!zds::QueryCache::find("QRYUNKNOWN", &entry));     // nothing created

    // The stored answer survives the script write. The entry is only marked overridden.
    zds::QueryCache::storeAnswer("QRYPSN", "SN1");
    zdds_write_script("QRYPSN", "return 1");
    QVERIFY(zds::QueryCache::find("QRYPSN", &entry));
    QVERIFY(entry.overridden);
    QCOMPARE(entry.answer, std::string("SN1"));
    zdds_write_script("QRYPSN", "return 2");                    // replaces and overrides again
    // Clearing returns 1 and removes the override, but keeps the entry.
    QCOMPARE(zdds_clear_script("QRYPSN"), 1);
    QVERIFY(zds::QueryCache::find("QRYPSN", &entry));
    QVERIFY(!entry.overridden);
    zdds_write_script("QRYPSN", "return 3");
    QVERIFY(zds::QueryCache::find("QRYPSN", &entry));
    QVERIFY(entry.overridden);
    QCOMPARE(entry.script, std::string("return 3"));
    zdds_write_script(nullptr, nullptr);                        // no crash: an empty command
}

QTEST_GUILESS_MAIN(TestZddsSettings)
#include "tst_zdds_settings.moc"
