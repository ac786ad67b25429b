/*
 * Checks translation lookups through the ZDI18nUtil singleton, using the general English texts and
 * device texts written to a temporary folder. initTestCase loads both, and the slots run in
 * declaration order on that shared state: loadDeviceTexts replaces the device texts and reloads
 * the first set at its end. languageFileRules reads files of its own directly.
 */
#include "DeepXml.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Makes parent folders first; a failed QVERIFY returns from this helper only.
void writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

class TestShellI18n : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void translate_data();
    void translate();
    void deviceTextWinsOnlyForTranslateText();
    void translateKeyFallsBackToLowerCase();
    void loadDeviceTexts();
    void languageFileRules();

private:
    QTemporaryDir m_tmp;
};

void TestShellI18n::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    ZDConfig::instance()->init();
    QVERIFY(ZDI18nUtil::instance()->load("en"));
    // Entries cover value:text options split by |, a colon inside a text, parts without colons, an
    // empty text, an id the general texts also hold, a lower-case id and an empty id.
    writeFile(m_tmp.path() + "/dev/i18n/en.xml",
              "<language><group>"
              "<property id='IDS_Mode'>0:Off|1:On|2:Auto</property>"
              "<property id='IDS_Extra'>0:Off|1:On:Extra</property>"
              "<property id='IDS_Plain'>A|B</property>"
              "<property id='IDS_Empty'></property>"
              "<property id='IDS_OK'>Device OK</property>"
              "<property id='ids_devlower'>lower</property>"
              "<property id=''>skipped</property>"
              "</group></language>");
    QVERIFY(ZDI18nUtil::instance()->loadDeviceTexts("dev", m_tmp.path() + "/dev"));
}

// A leading # marks a key; a missing one comes back without # and unfound. With a value, the part
// whose text before its first colon matches is used; a miss gives key_value. Text without # counts
// as found, with _value appended.
void TestShellI18n::translate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("found");
    QTest::newRow("missing key") << "#IDS_Missing" << "" << "IDS_Missing" << false;
    QTest::newRow("option hit") << "#IDS_Mode" << "2" << "Auto" << true;
    QTest::newRow("option miss") << "#IDS_Mode" << "5" << "IDS_Mode_5" << false;
    QTest::newRow("colon in text") << "#IDS_Extra" << "1" << "On:Extra" << true;
    QTest::newRow("part without colon") << "#IDS_Plain" << "B" << "B" << true;
    QTest::newRow("no value, whole text") << "#IDS_Mode" << "" << "0:Off|1:On|2:Auto" << true;
    QTest::newRow("empty translation") << "#IDS_Empty" << "" << "" << true;
    QTest::newRow("plain text with value") << "Hello" << "3" << "Hello_3" << true;
    QTest::newRow("plain text") << "Hello" << "" << "Hello" << true;
    QTest::newRow("general map") << "#IDS_Cancel" << "" << "Cancel" << true;
    QTest::newRow("hash is case sensitive prefix") << "IDS_Mode" << "" << "IDS_Mode" << true;
}

void TestShellI18n::translate()
{
    QFETCH(QString, text);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QFETCH(bool, found);
    // hit starts opposite to the expectation, proving translateText wrote it.
    bool hit = !found;
    QCOMPARE(translateText(text, value, &hit), expected);
    QCOMPARE(hit, found);
    QCOMPARE(translateText(text, value), expected); // no out-parameter
}

// translateText prefers the device text for IDS_OK; translateKey gives the general one.
void TestShellI18n::deviceTextWinsOnlyForTranslateText()
{
    QCOMPARE(translateText("#IDS_OK"), QString("Device OK"));
    QCOMPARE(translateKey("IDS_OK"), QString("OK"));
}

// An unfound key is tried in lower case, reaching ids_devlower; with no match the lower-cased key
// comes back.
void TestShellI18n::translateKeyFallsBackToLowerCase()
{
    QCOMPARE(translateKey("IDS_DEVLOWER"), QString("lower"));
    QCOMPARE(translateKey("IDS_New"), QString("ids_new"));
}

void TestShellI18n::loadDeviceTexts()
{
    ZDI18nUtil *util = ZDI18nUtil::instance();
    const QString dir = m_tmp.path();

    QVERIFY(!util->loadDeviceTexts("x", dir + "/absent"));
    QVERIFY(QDir().mkpath(dir + "/notexts"));
    // A folder without texts loads but drops the earlier device texts, so #IDS_Mode is no longer
    // found.
    QVERIFY(util->loadDeviceTexts("x", dir + "/notexts")); // a device without texts
    QCOMPARE(translateText("#IDS_Mode"), QString("IDS_Mode"));

    writeFile(dir + "/broken/i18n/en.xml", "<language><property id='a'>x</prop");
    QVERIFY(!util->loadDeviceTexts("x", dir + "/broken"));

    QDir().mkpath(dir + "/unreadable/i18n/en.xml"); // a folder in place of the file
    QVERIFY(!util->loadDeviceTexts("x", dir + "/unreadable"));

    QVERIFY(util->loadDeviceTexts("x", dir + "/dev"));
    QCOMPARE(translateText("#IDS_Mode", "1"), QString("On"));
}

// The root must be language in lower case, and a refused file leaves the map empty. Properties
// count at any depth, the last with an id wins, nested text joins, and properties without id are
// skipped.
void TestShellI18n::languageFileRules()
{
    TextMap map;
    writeFile(m_tmp.path() + "/capital.xml", "<Language><property id='a'>x</property></Language>");
    QVERIFY(!ZDI18nUtil::readLanguageFile(m_tmp.path() + "/capital.xml", map));
    QVERIFY(map.isEmpty());

    writeFile(m_tmp.path() + "/dup.xml",
              "<language><property id='a'>first</property><x><property id='a'>second <b>bold</b></property></x>"
              "<property>no id</property></language>");
    QVERIFY(ZDI18nUtil::readLanguageFile(m_tmp.path() + "/dup.xml", map));
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.value("a"), QString("second bold"));
    QVERIFY(!ZDI18nUtil::readLanguageFile(m_tmp.path() + "/none.xml", map));

    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000}) {
        writeFile(m_tmp.path() + "/deep.xml", deepxml::nested(levels, "<language><property id='b'>x</property>",
                                                              "</language>", "x"));
        QVERIFY(!ZDI18nUtil::readLanguageFile(m_tmp.path() + "/deep.xml", map));
        // Still only a: a refused file adds nothing, not even the b before the nesting.
        QCOMPARE(map.size(), 1);
    }
}

QTEST_GUILESS_MAIN(TestShellI18n)
#include "tst_shell_i18n.moc"
