// The image pre-processing catalogue and chain values: the definition a device states, the value
// grammar, the readable text, and the bounds that keep a device's numbers from sizing lists.
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "settingcontrols/preimage/PreImageMethodTable.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

QString name(const char *key)
{
    return translateKey(QString::fromLatin1(key));
}

// A chain of `steps` steps of method 2 at level 5.
QString chainOf(int steps)
{
    QString value = QStringLiteral("0ZI%1ZS").arg(steps);
    for (int i = 0; i < steps; ++i)
        value += QStringLiteral("2ZF5AC");
    return value;
}

const QString kDefinition = QStringLiteral("0-1ZI1-4ZS2|4|10ZF3|5|7|9AC0AE3-9AK");

} // namespace

class TestSettingControlsPreImage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void definition();
    void loadsOnce();
    void slotCount_data();
    void slotCount();
    void methodCodes();
    void parse_data();
    void parse();
    void describe_data();
    void describe();
    void levelNames();
    void largeIdsStayBounded();
    void metaTypes();
};

void TestSettingControlsPreImage::initTestCase()
{
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    QVERIFY(name("ID_PRE_PRO_GAUSSBLUR") != QLatin1String("ID_PRE_PRO_GAUSSBLUR"));
}

// Four slots; method 2 with the levels 3, 5, 7, 9, method 4 without levels, method 10 with 3 to 9.
void TestSettingControlsPreImage::definition()
{
    PreImageMethodTable table;
    table.load(kDefinition);
    QVERIFY(table.isLoaded());
    QCOMPARE(table.slotCount(), 4);
    QCOMPARE(table.ziMinimum(), 0);
    QCOMPARE(table.ziMaximum(), 1);
    QCOMPARE(table.methods().size(), 3);
    const STRU_PREIMAGE_METHOD *m2 = table.methods().at(0);
    QCOMPARE(m2->id, 2);
    QCOMPARE(m2->name, name("ID_PRE_PRO_GAUSSBLUR"));
    QCOMPARE(m2->levelText, QStringLiteral("3|5|7|9"));
    QCOMPARE(m2->minLevel, 3);
    QCOMPARE(m2->maxLevel, 9);
    const STRU_PREIMAGE_METHOD *m4 = table.methods().at(1);
    QCOMPARE(m4->id, 4);
    QVERIFY(m4->levelText.isEmpty());
    QCOMPARE(m4->minLevel, 0);
    QCOMPARE(m4->maxLevel, 0);
    const STRU_PREIMAGE_METHOD *m10 = table.methods().at(2);
    QCOMPARE(m10->id, 10);
    QCOMPARE(m10->levelText, QStringLiteral("3-9"));
    QCOMPARE(m10->minLevel, 3);
    QCOMPARE(m10->maxLevel, 9);
    // The value of the editor's example reads back through the table.
    QCOMPARE(table.describeValue(QStringLiteral("0ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA")),
             name("ID_PRE_PRO_GAUSSBLUR") + QLatin1Char('(') + name("ID_IMAGE_MIDDLE") + QStringLiteral("),")
                 + name("ID_PRE_PRO_CONTRASTSTRETCH"));
}

void TestSettingControlsPreImage::loadsOnce()
{
    PreImageMethodTable table;
    table.load(kDefinition);
    table.load(QStringLiteral("1-9ZS5ZF"));
    QCOMPARE(table.slotCount(), 4);
    QCOMPARE(table.methods().size(), 3);
}

// ZS maximum − minimum + 1, computed without overflow and bounded to 0 … 100.
void TestSettingControlsPreImage::slotCount_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<int>("count");
    QTest::newRow("no ZS: one") << "2ZF" << 1;
    QTest::newRow("single number: one") << "3ZS2ZF" << 1;
    QTest::newRow("1-4") << "1-4ZS2ZF" << 4;
    QTest::newRow("1-100") << "1-100ZS2ZF" << 100;
    QTest::newRow("1-2147483647: bounded") << "1-2147483647ZS2ZF" << 100;
    QTest::newRow("0-2147483647: no overflow") << "0-2147483647ZS2ZF" << 100;
    QTest::newRow("reversed: none") << "5-1ZS2ZF" << 0;
}

void TestSettingControlsPreImage::slotCount()
{
    QFETCH(QString, definition);
    QFETCH(int, count);
    PreImageMethodTable table;
    table.load(definition);
    QCOMPARE(table.slotCount(), count);
}

void TestSettingControlsPreImage::methodCodes()
{
    QCOMPARE(preImageMethodCode(0), QStringLiteral("AA"));
    QCOMPARE(preImageMethodCode(2), QStringLiteral("AC"));
    QCOMPARE(preImageMethodCode(13), QStringLiteral("AN"));
    QCOMPARE(preImageMethodCode(26), QStringLiteral("BA"));
    QCOMPARE(preImageMethodCode(675), QStringLiteral("ZZ"));
}

void TestSettingControlsPreImage::parse_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("levels");
    QTest::newRow("chain") << "7ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA" << true << 7 << QStringList{"2", "4", "0", "0"}
                           << QStringList{"5", "0", "0", "0"};
    QTest::newRow("code letters ignored") << "0ZI1ZS2ZF5ZZ" << true << 0 << QStringList{"2"} << QStringList{"5"};
    QTest::newRow("short level kept whole") << "0ZI1ZS3ZF5" << true << 0 << QStringList{"3"} << QStringList{"5"};
    QTest::newRow("no steps") << "x1ZI2ZS" << true << 0 << QStringList{} << QStringList{};
    QTest::newRow("no ZI") << "4ZS2ZF5AC" << false << -1 << QStringList{} << QStringList{};
    QTest::newRow("ZI without ZS") << "3ZI2ZF5AC" << false << 3 << QStringList{} << QStringList{};
    QTest::newRow("ZS before ZI") << "4ZS3ZI2ZF5AC" << false << 0 << QStringList{} << QStringList{};
}

void TestSettingControlsPreImage::parse()
{
    QFETCH(QString, value);
    QFETCH(bool, ok);
    QFETCH(int, number);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, levels);
    int n = -1;
    QStringList gotIds, gotLevels;
    QCOMPARE(parsePreImageValue(value, n, gotIds, gotLevels), ok);
    QCOMPARE(n, number);
    QCOMPARE(gotIds, ids);
    QCOMPARE(gotLevels, levels);
}

void TestSettingControlsPreImage::describe_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    const QString original = name("ID_PRE_PRO_ORIIMG");
    QTest::newRow("none first, then padding") << "0ZI2ZS1ZF0AB0ZF0AA" << original;
    QTest::newRow("padding only") << "0ZI2ZS0ZF0AA0ZF0AA" << original;
    QTest::newRow("a later 1 ends the walk") << "0ZI3ZS2ZF0AC1ZF0AB4ZF0AE" << name("ID_PRE_PRO_GAUSSBLUR");
    QTest::newRow("level without words") << "0ZI1ZS10ZF4AK" << name("ID_PRE_PRO_MIDBLUR") + QStringLiteral("(4)");
    QTest::newRow("no ZI: itself") << "2ZF5AC" << "2ZF5AC";
    QTest::newRow("no ZS: itself") << "0ZI2ZF5AC" << "0ZI2ZF5AC";
    QTest::newRow("the library's plain value: itself") << "1" << "1";
    QTest::newRow("101 steps: itself") << chainOf(101) << chainOf(101);
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred << name("ID_PRE_PRO_GAUSSBLUR") + QLatin1Char('(') + name("ID_IMAGE_MIDDLE") + QLatin1Char(')');
    QTest::newRow("100 steps: described") << chainOf(100) << hundred.join(QLatin1Char(','));
    QTest::newRow("method 20") << "0ZI1ZS20ZF0AU" << name("ID_IPPSET13") + QStringLiteral("20");
}

void TestSettingControlsPreImage::describe()
{
    QFETCH(QString, value);
    QFETCH(QString, text);
    PreImageMethodTable table;
    table.load(kDefinition);
    QCOMPARE(table.describeValue(value), text);
}

void TestSettingControlsPreImage::levelNames()
{
    PreImageMethodTable table;
    table.load(kDefinition);
    QCOMPARE(table.levelName(3), name("ID_IMAGE_LOW"));
    QCOMPARE(table.levelName(4), QStringLiteral("4"));
    QCOMPARE(table.levelName(9), name("ID_IMAGE_HIGHEST1"));
    QCOMPARE(table.levelName(12), QStringLiteral("12"));
    QCOMPARE(table.levelName(-1), QStringLiteral("-1"));
}

// Method ids from a device grow the names list only as far as a code can name (id 675); a
// larger id is named without growing it, in a value as in a definition.
void TestSettingControlsPreImage::largeIdsStayBounded()
{
    PreImageMethodTable table;
    table.load(QStringLiteral("1-2ZS2|2147483647ZF"));
    QCOMPARE(table.methods().size(), 2);
    QCOMPARE(table.methods().at(1)->name, name("ID_IPPSET13") + QStringLiteral("2147483647"));
    QCOMPARE(table.methodNames().size(), 17);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(table.describeValue(QStringLiteral("0ZI1ZS2147483647ZF0AA")),
             name("ID_IPPSET13") + QStringLiteral("2147483647"));
    QVERIFY(table.methodNames().size() <= 676);
    QCOMPARE(table.describeValue(QStringLiteral("0ZI1ZS20ZF0AU")), name("ID_IPPSET13") + QStringLiteral("20"));
    QCOMPARE(table.methodNames().size(), 21);
    QCOMPARE(table.describeValue(QStringLiteral("0ZI1ZS675ZF0ZZ")), name("ID_IPPSET13") + QStringLiteral("675"));
    QCOMPARE(table.methodNames().size(), 676);
    QVERIFY(table.describeValue(QStringLiteral("0ZI1ZS-3ZF0AA")).isEmpty());
    QVERIFY(timer.elapsed() < 2000);
}

void TestSettingControlsPreImage::metaTypes()
{
    QCOMPARE(QMetaType::typeName(preImageMethodMetaType()), "STRU_PREIMAGE_METHOD*");
    QCOMPARE(QMetaType::typeName(preMethodDataMetaType()), "STRU_PRE_METHOD_DATA");
    PreImageMethodTable table;
    table.load(kDefinition);
    const QVariant step = QVariant::fromValue(STRU_PRE_METHOD_DATA{5, table.methods().first()});
    QCOMPARE(step.value<STRU_PRE_METHOD_DATA>().method->id, 2);
    QCOMPARE(step.value<STRU_PRE_METHOD_DATA>().level, 5);
}

QTEST_MAIN(TestSettingControlsPreImage)
#include "tst_settingcontrols_preimage.moc"
