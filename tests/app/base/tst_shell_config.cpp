/*
 * Checks how ZDConfig builds the program's paths: picking a data root from candidate folders,
 * turning device and model ids into single folder names, deriving settings, log, device, model,
 * image and dump paths under the root, falling back to the copy of a model beside the binary, and
 * reading or writing the image save folder in the settings file. Every test shares the one
 * ZDConfig instance set up in initTestCase() from the ZD_DATA_PATH environment variable.
 * emptyRootGivesNoPaths() clears the root and puts it back before it ends, so tests that run after
 * it still see the original root.
 */
#include "base/IniFile.h"
#include "base/ZDConfig.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestShellConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void chooseDataRoot_data();
    void chooseDataRoot();
    void initUsesEnvironmentRoot();
    void safeFolderName_data();
    void safeFolderName();
    void deviceDataPathStaysInsideRoot();
    void modelPathSkipsEmptyDataFolder();
    void imagePath_data();
    void imagePath();
    void imageSavePathUsesAndWritesSetting();
    void crashDumpName();
    void emptyRootGivesNoPaths();

private:
    // Holds the candidate folders for chooseDataRoot and the custom image folder; it is removed
    // when the test object goes.
    QTemporaryDir m_tmp;
    // The data root chosen by init(); every derived path is checked against it.
    QString m_root;
};

void TestShellConfig::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    ZDConfig::instance()->init();
    m_root = ZDConfig::instance()->dataRoot();
}

void TestShellConfig::chooseDataRoot_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("expected");

    const QString base = m_tmp.path();
    // A plain file here makes any folder path beneath it impossible to create.
    QFile blocker(base + "/plainfile");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // The app name is appended unless the last folder already equals it in any letter case. An
    // empty or uncreatable candidate is skipped, a trailing slash is dropped, and an empty result
    // means no candidate worked.
    QTest::newRow("first candidate gets app folder") << QStringList{base + "/a", base + "/b"} << base + "/a/Tool";
    QTest::newRow("already named after app, other case") << QStringList{base + "/x/TOOL"} << base + "/x/TOOL";
    QTest::newRow("uncreatable falls through") << QStringList{base + "/plainfile/sub", base + "/c"} << base + "/c/Tool";
    QTest::newRow("empty candidate skipped") << QStringList{QString(), base + "/d/"} << base + "/d/Tool";
    QTest::newRow("nothing usable") << QStringList{QString(), base + "/plainfile/x"} << QString();
}

void TestShellConfig::chooseDataRoot()
{
    QFETCH(QStringList, candidates);
    QFETCH(QString, expected);
    const QString root = ZDConfig::chooseDataRoot(candidates, QStringLiteral("Tool"));
    QCOMPARE(root, expected);
    if (!expected.isEmpty())
        QVERIFY(QFileInfo(root).isDir());
}

void TestShellConfig::initUsesEnvironmentRoot()
{
    // cleanPath removes any trailing slash so the joined path compares exactly.
    const QString env = QDir::cleanPath(qEnvironmentVariable("ZD_DATA_PATH"));
    QVERIFY2(!env.isEmpty(), "run through scripts/test-env.sh");
    QCOMPARE(m_root, env + "/" + QCoreApplication::applicationName());
    QCOMPARE(ZDConfig::instance()->settingsFilePath(), m_root + "/software.ini");
    QCOMPARE(ZDConfig::instance()->aliasFilePath(), m_root + "/alias.ini");
    QCOMPARE(ZDConfig::instance()->dataPath(), m_root);
    QCOMPARE(ZDConfig::instance()->dataPath("log/sub"), m_root + "/log/sub");
    // Asking for a subfolder also creates it.
    QVERIFY(QFileInfo(m_root + "/log/sub").isDir());
    QCOMPARE(ZDConfig::instance()->resourcesPath(), QCoreApplication::applicationDirPath() + "/models/resources");
}

void TestShellConfig::safeFolderName_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("expected");
    // Colons, both slashes and control characters, including 0x7f, each become '_'. ".", ".." and
    // the empty id give no name, while "../../etc" becomes the single harmless name ".._.._etc".
    // Non-ASCII letters are kept.
    QTest::newRow("colon") << "SN123:USB1" << "SN123_USB1";
    QTest::newRow("slashes") << "a/b\\c" << "a_b_c";
    QTest::newRow("parent escape") << "../../etc" << ".._.._etc";
    QTest::newRow("control chars") << QString("a\nb\tc") + QChar(0x7f) << "a_b_c_";
    QTest::newRow("dot") << "." << QString();
    QTest::newRow("dotdot") << ".." << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("unicode kept") << QString::fromUtf8("相机:1") << QString::fromUtf8("相机_1");
}

void TestShellConfig::safeFolderName()
{
    QFETCH(QString, id);
    QFETCH(QString, expected);
    QCOMPARE(ZDConfig::safeFolderName(id), expected);
}

void TestShellConfig::deviceDataPathStaysInsideRoot()
{
    ZDConfig *config = ZDConfig::instance();
    const QString path = config->deviceDataPath("SN123:USB1");
    QCOMPARE(path, m_root + "/devices/SN123_USB1");
    QVERIFY(QFileInfo(path).isDir());

    // Ids that sanitise to nothing give no path; the escaping id stays under devices/, and model
    // ids follow the same rule.
    QCOMPARE(config->deviceDataPath(".."), QString());
    QCOMPARE(config->deviceDataPath(QString()), QString());
    const QString escaped = config->deviceDataPath("../../x");
    QVERIFY(escaped.startsWith(m_root + "/devices/"));
    QCOMPARE(config->modelDataPath("../evil"), m_root + "/models/.._evil");
    QCOMPARE(config->modelDataPath(".."), QString());
}

void TestShellConfig::modelPathSkipsEmptyDataFolder()
{
    ZDConfig *config = ZDConfig::instance();
    // The program's own copy of "resources" sits beside the test binary.
    QVERIFY(QDir().mkpath(m_root + "/models/resources"));
    QCOMPARE(config->modelPath("resources"), QCoreApplication::applicationDirPath() + "/models/resources");

    // A folder holding only a hidden file still counts as empty, so the copy beside the binary is
    // used.
    QFile hidden(m_root + "/models/resources/.hidden");
    QVERIFY(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    QCOMPARE(config->modelPath("resources"), QCoreApplication::applicationDirPath() + "/models/resources");

    QFile visible(m_root + "/models/resources/a.xml");
    QVERIFY(visible.open(QIODevice::WriteOnly));
    visible.close();
    // One visible file makes the data-root copy win; an unknown model gives no path.
    QCOMPARE(config->modelPath("resources"), m_root + "/models/resources");
    QCOMPARE(config->modelPath("no-such-model"), QString());
}

void TestShellConfig::imagePath_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("expected");
    // A separator is added only when the folder does not already end in one, and a trailing
    // backslash is kept. With no folder, the images folder beside the binary is used.
    QTest::newRow("dir with slash") << "/img/" << "/img/a.png";
    QTest::newRow("dir without slash") << "/img" << "/img/a.png";
    QTest::newRow("dir with backslash") << "C:\\img\\" << "C:\\img\\a.png";
    QTest::newRow("no dir") << QString() << QCoreApplication::applicationDirPath() + "/images/a.png";
}

void TestShellConfig::imagePath()
{
    QFETCH(QString, dir);
    QFETCH(QString, expected);
    QCOMPARE(ZDConfig::instance()->imagePath("a.png", dir), expected);
}

void TestShellConfig::imageSavePathUsesAndWritesSetting()
{
    ZDConfig *config = ZDConfig::instance();
    const QString ini = config->settingsFilePath();
    // Removing the key first makes the next call fall back to the default and write it.
    removeIniValue(ini, "IMGSAVER", "savepath");

    // The device id is sanitised into a subfolder of the default images folder, and that default
    // is then stored in the settings file.
    QCOMPARE(config->imageSavePath("SN1:NET"), m_root + "/images/SN1_NET");
    QCOMPARE(readIniValue(ini, "savepath", "IMGSAVER").toString(), m_root + "/images");

    writeIniValue(ini, "savepath", m_tmp.path() + "/pics", "IMGSAVER");
    QCOMPARE(config->imageSavePath("dev"), m_tmp.path() + "/pics/dev");

    // An existing but empty setting means "no image folder" and stays as it is.
    writeIniValue(ini, "savepath", QString(), "IMGSAVER");
    QCOMPARE(config->imageSavePath("dev"), QString());
    QVERIFY(hasIniValue(ini, "savepath", "IMGSAVER"));
    QCOMPARE(readIniValue(ini, "savepath", "IMGSAVER").toString(), QString());
}

void TestShellConfig::crashDumpName()
{
    // The name format is crash_yyyyMMdd_hh.mm.ss_v<version>.dmp; for 2025-03-01 14:05:09 this
    // gives the date 20250301 and the time 14.05.09.
    const QDateTime t(QDate(2025, 3, 1), QTime(14, 5, 9));
    QCOMPARE(ZDConfig::crashDumpFileName(t), QString("crash_20250301_14.05.09_v2.03.005.2.dmp"));
    const QString path = ZDConfig::instance()->crashDumpPath();
    QVERIFY(path.startsWith(m_root + "/dump/crash_"));
    QVERIFY(QFileInfo(m_root + "/dump").isDir());
}

void TestShellConfig::emptyRootGivesNoPaths()
{
    ZDConfig *config = ZDConfig::instance();
    // With an empty root every path is empty, except that databasePath() still appends its own
    // folder name.
    config->setDataRootForTest(QString());
    QCOMPARE(config->dataPath(), QString());
    QCOMPARE(config->dataPath("log"), QString());
    QCOMPARE(config->settingsFilePath(), QString());
    QCOMPARE(config->aliasFilePath(), QString());
    QCOMPARE(config->databasePath(), QString("/database"));
    QCOMPARE(config->deviceDataPath("a"), QString());
    QCOMPARE(config->modelDataPath("a"), QString());
    QCOMPARE(config->crashDumpPath(), QString());
    // Nothing was created at the file-system root while the root was empty.
    QVERIFY(!QFileInfo::exists("/log"));
    // Restores the original root so the shared instance is left as the other tests expect.
    config->setDataRootForTest(m_root);
}

QTEST_GUILESS_MAIN(TestShellConfig)
#include "tst_shell_config.moc"
