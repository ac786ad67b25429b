/*
 * Tests ZDSettings in two ways: a separate probe program started as a child process, and direct
 * calls in this process. The child runs get their own data folders, XDG folders, config.ini and
 * locale, and check which language the first and second start choose. The in-process slots share
 * the singleton and its software.ini, so values written by one slot carry into later ones. They
 * cover local settings published as qApp properties, the mapping of coded values to integers, FTP
 * defaults, setValue side effects, language switching, failed writes under a file size limit, the
 * registry, Qt translators, and deeply nested XML. The slots that change the language set it back
 * to "en" at the end.
 */
#include "DeepXml.h"
#include "FileSizeLimit.h"
#include "KitProbe.h"
#include "TestSupport.h"
#include "base/IniFile.h"
#include "base/ZDConfig.h"
#include "base/ZDSettings.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

class TestShellSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startTwiceKeepsLanguage_data();
    void startTwiceKeepsLanguage();
    void localSettingsPublishedWithDefaults();
    void localSettingInt_data();
    void localSettingInt();
    void ftpDefaultsFillOnlyEmptyValues();
    void setValueSideEffects();
    void setLanguageIsCaseExactForQtFiles();
    void writeFailuresTold();
    void translatorFilesLoad_data();
    void translatorFilesLoad();
    void registryRoundTrip();
    void languageChangeEventIgnored();
    void deepFilesRefused();

private:
    // The file ZDSettings writes. The ini helpers read and write it directly, bypassing the
    // singleton.
    QString ini() const { return ZDSettings::instance()->settingsFilePath(); }
};

// ZDConfig is set up before ZDSettings; the tests keep that order.
void TestShellSettings::initTestCase()
{
    ZDConfig::instance()->init();
    ZDSettings::instance()->init();
}

void TestShellSettings::startTwiceKeepsLanguage_data()
{
    QTest::addColumn<QString>("registryLanguage");
    QTest::addColumn<QString>("locale");
    // An empty registryLanguage means no registry.ini is written.
    QTest::addColumn<QByteArray>("configIni"); // beside the program; empty: none
    QTest::addColumn<bool>("iniAsFolder");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("text");
    const QString zh = QString::fromUtf8("简体中文");
    // A registry value wins over both config.ini and a Chinese locale.
    QTest::newRow("registry en") << "en" << "zh_CN.UTF-8" << QByteArray("[default]\nlanguage=zh_cn\n") << false << "en" << "English";
    QTest::newRow("registry zh_cn") << "zh_cn" << "C.UTF-8" << QByteArray() << false << "zh_cn" << zh;
    // Without a registry value, config.ini beside the program decides, even under a Chinese
    // locale.
    QTest::newRow("installer config.ini") << QString() << "zh_CN.UTF-8" << QByteArray("[default]\nlanguage=en\n") << false << "en" << "English";
    // A config.ini with no language still yields "en" under a Chinese locale.
    QTest::newRow("config.ini without language") << QString() << "zh_CN.UTF-8" << QByteArray("[other]\nx=1\n") << false << "en" << "English";
    // With neither file present, a zh_CN locale chooses zh_cn and any other locale chooses en.
    QTest::newRow("chinese system") << QString() << "zh_CN.UTF-8" << QByteArray() << false << "zh_cn" << zh;
    QTest::newRow("other system") << QString() << "C.UTF-8" << QByteArray() << false << "en" << "English";
    QTest::newRow("software.ini is a folder") << "en" << "C.UTF-8" << QByteArray() << true << "en" << "English";
}

void TestShellSettings::startTwiceKeepsLanguage()
{
    QFETCH(QString, registryLanguage);
    QFETCH(QString, locale);
    QFETCH(QByteArray, configIni);
    QFETCH(bool, iniAsFolder);
    QFETCH(QString, expected);
    QFETCH(QString, text);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A copy of the probe in a folder of its own, so config.ini can sit beside it.
    const QString program = dir.path() + "/bin/shell_start_probe";
    QVERIFY(QDir().mkpath(dir.path() + "/bin"));
    QVERIFY(QFile::copy(START_PROBE, program));
    if (!configIni.isEmpty()) {
        QFile config(dir.path() + "/bin/config.ini");
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(configIni);
    }
    // The data, config and share folders all point into the temporary folder. LC_ALL is removed
    // and LANGUAGE emptied so that LANG alone sets the locale.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZD_DATA_PATH", dir.path() + "/data");
    env.insert("XDG_CONFIG_HOME", dir.path() + "/config");
    env.insert("XDG_DATA_HOME", dir.path() + "/share");
    env.remove("LC_ALL");
    env.insert("LANG", locale);
    env.insert("LANGUAGE", QString());
    if (!registryLanguage.isEmpty()) {
        QDir().mkpath(dir.path() + "/config/Morvane");
        writeIniValue(dir.path() + "/config/Morvane/registry.ini", "language", registryLanguage);
    }
    if (iniAsFolder)
        QVERIFY(QDir().mkpath(dir.path() + "/data/shell_start_probe/software.ini"));

    // Runs the probe to completion and returns its trimmed stdout, or "timeout" if it hangs.
    auto start = [&]() {
        QProcess probe;
        probe.setProcessEnvironment(env);
        probe.start(program, QStringList());
        if (!probe.waitForFinished(zdtest::kHangBoundMs))
            return QString("timeout");
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
    };
    // After the first start, the probe reports ini=1 and the language read back from software.ini.
    const QString second = QStringLiteral("language=%1 loaded=1 ini=1 text=%2").arg(expected, text);
    if (iniAsFolder) {
        // A folder named software.ini counts as missing, so the registry chooses; nothing can be
        // stored there, so reading the language back gives the default.
        QCOMPARE(start(), QStringLiteral("language=zh_cn loaded=1 ini=0 text=%1").arg(text));
        return;
    }
    // The first start finds no software.ini (ini=0) and chooses by registry, config.ini or locale.
    QCOMPARE(start(), QStringLiteral("language=%1 loaded=1 ini=0 text=%2").arg(expected, text));
    if (!registryLanguage.isEmpty()) // the registry is read only at a first start
        writeIniValue(dir.path() + "/config/Morvane/registry.ini", "language", "xx");
    QCOMPARE(start(), second);
}

void TestShellSettings::localSettingsPublishedWithDefaults()
{
    ZDSettings *settings = ZDSettings::instance();
    const QStringList items = {"cmdInputType", "imagePath", "imageQuality", "imageStrategy",
                               "imageRemoveStrategy", "imageSaveDate", "imageSaveMaxCount",
                               "miniFreeReservedSpace", "deviceAliveTimes", "netDevFreshTimes",
                               "HighDpiScalingEnable"};
    for (const QString &item : items) {
        // Each item is published as the qApp property "localSetting_<item>" and equals the value
        // in the [default] group of software.ini.
        QVERIFY2(qApp->property(("localSetting_" + item).toUtf8()).isValid(), qPrintable(item));
        QCOMPARE(readIniValue(ini(), item, "default").toString(), settings->localSetting(item));
    }
    QCOMPARE(settings->localSetting("miniFreeReservedSpace"), QString("1"));
    // The stored "1" maps to 2 through localSettingInt; see the table in localSettingInt_data.
    QCOMPARE(settings->localSettingInt("miniFreeReservedSpace"), 2);
    QCOMPARE(settings->localSetting("imageStrategy"), QString("0"));
    QCOMPARE(settings->localSetting("imagePath"), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));

    // A stored value wins over the default at the next load.
    writeIniValue(ini(), "imageQuality", "4", "default");
    // An empty stored value falls back to the default, 10000.
    writeIniValue(ini(), "imageSaveMaxCount", QString(), "default");
    settings->loadLocalSettings();
    QCOMPARE(settings->localSetting("imageQuality"), QString("4"));
    QCOMPARE(settings->localSetting("imageSaveMaxCount"), QString("10000"));
}

void TestShellSettings::localSettingInt_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("expected");
    // Coded values map to other numbers: "0" becomes 233, "3" becomes 10, and values outside the
    // table such as "7" or "-1" become 1.
    QTest::newRow("space 0 is 233") << "miniFreeReservedSpace" << "0" << 233;
    QTest::newRow("space 3") << "miniFreeReservedSpace" << "3" << 10;
    QTest::newRow("space 7") << "miniFreeReservedSpace" << "7" << 1;
    QTest::newRow("space -1") << "miniFreeReservedSpace" << "-1" << 1;
    // For imageSaveDate, "7" becomes 90, while an unknown "9" becomes 3.
    QTest::newRow("days 0") << "imageSaveDate" << "0" << 1;
    QTest::newRow("days 1") << "imageSaveDate" << "1" << 3;
    QTest::newRow("days 7") << "imageSaveDate" << "7" << 90;
    QTest::newRow("days 9") << "imageSaveDate" << "9" << 3;
    QTest::newRow("plain item") << "imageSaveMaxCount" << "250" << 250;
}

void TestShellSettings::localSettingInt()
{
    QFETCH(QString, item);
    QFETCH(QString, stored);
    QFETCH(int, expected);
    const QByteArray property = ("localSetting_" + item).toUtf8();
    const QVariant old = qApp->property(property);
    // Sets the published property directly, bypassing the file, then puts the old value back for
    // later slots.
    qApp->setProperty(property, stored);
    QCOMPARE(ZDSettings::instance()->localSettingInt(item), expected);
    qApp->setProperty(property, old);
}

void TestShellSettings::ftpDefaultsFillOnlyEmptyValues()
{
    // An empty port is filled with 21, but a stored "0" is kept because it is not empty. The
    // removed user key is filled in again.
    writeIniValue(ini(), "port", QString(), "ftp");
    writeIniValue(ini(), "ftpSaveDate", "0", "ftp");
    removeIniValue(ini(), "ftp", "user");
    ZDSettings::instance()->initFtpDefaults();
    QCOMPARE(readIniValue(ini(), "port", "ftp").toString(), QString("21"));
    QCOMPARE(readIniValue(ini(), "ftpSaveDate", "ftp").toString(), QString("0"));
    QCOMPARE(readIniValue(ini(), "user", "ftp").toString(), QString("qelto"));
    // Received files are data: below the data root, not beside the program.
    QCOMPARE(readIniValue(ini(), "dir", "ftp").toString(), ZDConfig::instance()->dataRoot() + "/ftp");
    QCOMPARE(readIniValue(ini(), "ftpSaveMaxCount", "ftp").toString(), QString("50000"));
    // The file keeps the FTP password: its owner's only.
    QCOMPARE(QFileInfo(ini()).permissions() & QFile::Permissions(0x0077), QFile::Permissions());
}

void TestShellSettings::setValueSideEffects()
{
    ZDSettings *settings = ZDSettings::instance();
    QSignalSpy spy(settings, &ZDSettings::updateCmdInputType);

    // Only a change in the "default" group emits updateCmdInputType.
    settings->setValue("cmdInputType", "1", "other");
    QCOMPARE(spy.count(), 0);
    settings->setValue("cmdInputType", "1", "default");
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toString(), QString("1"));

    // Values in "default" are passed on to the kit's refresh and alive times. The same key in
    // "ftp" is only stored; a string and an int are both accepted.
    settings->setValue("netDevFreshTimes", "12", "default");
    settings->setValue("deviceAliveTimes", 45, "default");
    QCOMPARE(zdtest::kitRefreshTime(), 12);
    QCOMPARE(zdtest::kitAliveTime(), 45);
    settings->setValue("netDevFreshTimes", "99", "ftp");
    QCOMPARE(zdtest::kitRefreshTime(), 12);
    QCOMPARE(settings->value("netDevFreshTimes", "ftp").toString(), QString("99"));

    // remove() takes the group first, while setValue() takes it last.
    settings->remove("ftp", "netDevFreshTimes");
    QCOMPARE(settings->value("netDevFreshTimes", "ftp", "none").toString(), QString("none"));
}

void TestShellSettings::setLanguageIsCaseExactForQtFiles()
{
    ZDSettings *settings = ZDSettings::instance();
    QVERIFY(settings->setLanguage(QStringLiteral("zh_cn")));
    // After switching to zh_cn, Qt's own texts are translated as well.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes") != QLatin1String("&Yes"), true);
    QVERIFY(settings->setLanguage(QVariant(QStringLiteral("EN"))));
    QCOMPARE(settings->language(), QString("EN"));
    // "EN" is not "en": the Qt translators were asked for *_en.qm, which does not exist.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("&Yes"));
    QCOMPARE(QCoreApplication::translate("ZDSettings", "Language"), QString("English"));

    // An unknown language is refused, and the current language stays.
    QVERIFY(!settings->setLanguage(QStringLiteral("xx")));
    QCOMPARE(settings->language(), QString("EN"));
    // Puts "en" back for later slots.
    QVERIFY(settings->setLanguage(QStringLiteral("en")));
}

// A write of software.ini that fails (here: a file size limit) is told to the caller; a language
// that could not be stored leaves this run in the language it showed, Qt's own texts included.
void TestShellSettings::writeFailuresTold()
{
    ZDSettings *settings = ZDSettings::instance();
    QVERIFY(settings->setLanguage(QStringLiteral("en")));
    QVERIFY(settings->setValue(QStringLiteral("kept"), QStringLiteral("1"), QStringLiteral("tests")));
    // Starts as true, so the later QVERIFY(!notStored) shows that a successful call sets it to
    // false.
    bool notStored = true;
    {
        // While this object is in scope, writes to software.ini fail.
        FileSizeLimit full(16);
        QVERIFY(full.active());
        QVERIFY(!settings->setValue(QStringLiteral("lost"), QStringLiteral("1"), QStringLiteral("tests")));
        QVERIFY(!settings->remove(QStringLiteral("tests"), QStringLiteral("kept")));
        QVERIFY(!settings->setLanguage(QStringLiteral("zh_cn"), &notStored));
    }
    QVERIFY(notStored);
    // The failed set leaves no value, and the failed remove leaves "kept" in place.
    QCOMPARE(settings->value(QStringLiteral("lost"), QStringLiteral("tests")), QVariant());
    QCOMPARE(settings->value(QStringLiteral("kept"), QStringLiteral("tests")).toString(), QStringLiteral("1"));
    QCOMPARE(settings->language(), QStringLiteral("en"));
    QCOMPARE(QCoreApplication::translate("ZDSettings", "Language"), QString("English"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString("&Yes"));

    // Stored: told so.
    QVERIFY(settings->setLanguage(QStringLiteral("zh_cn"), &notStored));
    QVERIFY(!notStored);
    QVERIFY(settings->setLanguage(QStringLiteral("en")));
    // Removes the key this slot added.
    QVERIFY(settings->remove(QStringLiteral("tests"), QStringLiteral("kept")));
}

void TestShellSettings::translatorFilesLoad_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("program en") << ":/res/translations/language_en.qm";
    QTest::newRow("program zh_cn") << ":/res/translations/language_zh_cn.qm";
    QTest::newRow("qt zh_cn") << ":/res/qm/qt_zh_cn.qm";
    // This file holds no messages, but it must still load.
    QTest::newRow("widgets zh_cn, no messages") << ":/res/qm/widgets_zh_cn.qm";
}

void TestShellSettings::translatorFilesLoad()
{
    QFETCH(QString, path);
    QTranslator translator;
    QVERIFY(translator.load(path));
}

void TestShellSettings::registryRoundTrip()
{
    // Reads "0" only while the fresh XDG_CONFIG_HOME has no stored value.
    QCOMPARE(ZDSettings::registryValue("HighDpiScalingEnable", "0").toString(), QString("0"));
    ZDSettings::setRegistryValue("HighDpiScalingEnable", "1");
    QCOMPARE(ZDSettings::registryValue("HighDpiScalingEnable", "0").toInt(), 1);
    // The value is written to registry.ini under XDG_CONFIG_HOME.
    const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + "/Morvane/registry.ini";
    QCOMPARE(readIniValue(file, "HighDpiScalingEnable").toString(), QString("1"));
}

void TestShellSettings::languageChangeEventIgnored()
{
    QEvent change(QEvent::LanguageChange);
    // sendEvent returns the receiver's event() result, which is expected to be true for this
    // LanguageChange.
    QVERIFY(QCoreApplication::sendEvent(ZDSettings::instance(), &change));
}

// The program's own setting files, nested 10^5 and 10^6 levels deep, are refused before a document
// is built (Qt's DOM builds and frees its tree recursively): the earlier values stay.
void TestShellSettings::deepFilesRefused()
{
    ZDSettings *settings = ZDSettings::instance();
    // A marker value that a parsed devices file would replace.
    qApp->setProperty("Training_DevPNameList", QStringList{"kept"});
    const QString image = settings->localSetting("imageQuality");
    for (const int levels : {100000, 1000000}) {
        QTemporaryDir program;
        for (const char *file : {"/models/localsetting/localsetting.xml", "/models/trainingsetting/devices.xml"}) {
            const QString path = program.path() + QLatin1String(file);
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(deepxml::nested(levels, "<Devices><Device>a</Device>", "</Devices>", "Device"));
        }
        // The loads read from the temporary program folder. The folder is reset right after, so
        // later slots use the real one.
        ZDConfig::instance()->setProgramFolderForTest(program.path());
        settings->loadTrainingDevices();
        settings->loadLocalSettings();
        ZDConfig::instance()->setProgramFolderForTest(QString());
        QCOMPARE(qApp->property("Training_DevPNameList").toStringList(), QStringList{"kept"});
        QCOMPARE(settings->localSetting("imageQuality"), image);
    }
}

QTEST_MAIN(TestShellSettings)
#include "tst_shell_settings.moc"
