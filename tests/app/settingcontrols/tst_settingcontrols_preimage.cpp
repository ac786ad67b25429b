// The image pre-processing catalogue and chain values: the definition a device states, the value
// grammar, the readable text, and the bounds that keep a device's numbers from sizing lists.
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "settingcontrols/preimage/PreImageMethodTable.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

#include <limits>

namespace {

// Returns the translated text for a key, so the expected strings hold in whatever language
// initTestCase loads.
QString name(const char *key)
{
    return translateKey(QString::fromLatin1(key));
}

// A chain of `steps` steps of method 2 at level 5.
QString chainOf(int steps)
{
    // For example, chainOf(2) is "0ZI2ZS2ZF5AC2ZF5AC": ZI 0, ZS 2, then each step as method 2
    // before ZF, level 5, and method 2's code AC.
    QString value = QStringLiteral("0ZI%1ZS").arg(steps);
    for (int i = 0; i < steps; ++i)
        value += QStringLiteral("2ZF5AC");
    return value;
}

// Each field is its text followed by a two-letter key: ZI 0-1; ZS 1-4, giving four slots; ZF the
// methods 2, 4 and 10; then level lists under the method codes: AC (method 2) 3|5|7|9, AE (method
// 4) 0, which means none, and AK (method 10) 3-9.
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
    void levelLists_data();
    void levelLists();
    void methodIds_data();
    void methodIds();
    void worstDefinitions_data();
    void worstDefinitions();
    void metaTypes();
};

void TestSettingControlsPreImage::initTestCase()
{
    widgettest::initEnvironment();
    ZDI18nUtil::instance()->load(QStringLiteral("en"));
    // Makes sure name() returns translated text and not the key itself, so the comparisons below
    // check real names.
    QVERIFY(name("ID_PRE_PRO_GAUSSBLUR") != QLatin1String("ID_PRE_PRO_GAUSSBLUR"));
}

// Four slots; method 2 with the levels 3, 5, 7, 9, method 4 without levels, method 10 with 3 to 9.
void TestSettingControlsPreImage::definition()
{
    PreImageMethodTable table;
    table.load(kDefinition);
    QVERIFY(table.isLoaded());
    QCOMPARE(table.slotCount(), 4);
    // The ZI bounds come from the "0-1ZI" field.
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
    // A second load is ignored: the counts are still those of kDefinition, not those of the new
    // definition.
    table.load(QStringLiteral("1-9ZS5ZF"));
    QCOMPARE(table.slotCount(), 4);
    QCOMPARE(table.methods().size(), 3);
}

// ZS maximum − minimum + 1, computed without overflow and bounded to 0 … 100.
void TestSettingControlsPreImage::slotCount_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<int>("count");
    // Without a ZS field there is one slot, the same as for a single number.
    QTest::newRow("no ZS: one") << "2ZF" << 1;
    QTest::newRow("single number: one") << "3ZS2ZF" << 1;
    QTest::newRow("1-4") << "1-4ZS2ZF" << 4;
    QTest::newRow("1-100") << "1-100ZS2ZF" << 100;
    // 2147483647 − 1 + 1 is clamped to 100; with 0 as the minimum the count would be 2147483648,
    // which does not fit in an int, yet it still gives 100.
    QTest::newRow("1-2147483647: bounded") << "1-2147483647ZS2ZF" << 100;
    QTest::newRow("0-2147483647: no overflow") << "0-2147483647ZS2ZF" << 100;
    // A maximum below the minimum gives 0 slots.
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
    // Codes are two letters counting in base 26 from AA: 2 gives AC, 26 gives BA, and 675 = 25·26
    // + 25 gives ZZ, the last id a code can name.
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
    // ZI holds the number 7 and ZS the step count 4; each step then gives an id before ZF and a
    // level before a two-letter code.
    QTest::newRow("chain") << "7ZI4ZS2ZF5AC4ZF0AE0ZF0AA0ZF0AA" << true << 7 << QStringList{"2", "4", "0", "0"}
                           << QStringList{"5", "0", "0", "0"};
    // The code after a level is not checked against the id, so ZZ after method 2 is accepted.
    QTest::newRow("code letters ignored") << "0ZI1ZS2ZF5ZZ" << true << 0 << QStringList{"2"} << QStringList{"5"};
    // A level at the very end, with no code after it, is still taken.
    QTest::newRow("short level kept whole") << "0ZI1ZS3ZF5" << true << 0 << QStringList{"3"} << QStringList{"5"};
    // "x1" reads as the number 0, and a ZS of 2 with no step text still parses, giving empty
    // lists.
    QTest::newRow("no steps") << "x1ZI2ZS" << true << 0 << QStringList{} << QStringList{};
    // Without ZI the parse fails and leaves n as the caller set it, here -1.
    QTest::newRow("no ZI") << "4ZS2ZF5AC" << false << -1 << QStringList{} << QStringList{};
    // ZI alone sets n to 3 before the parse fails.
    QTest::newRow("ZI without ZS") << "3ZI2ZF5AC" << false << 3 << QStringList{} << QStringList{};
    // A ZS before the ZI fails with n set to 0.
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
    // Method 1 as the first step describes the whole chain as the original image; method 0 steps
    // are padding and add nothing.
    QTest::newRow("none first, then padding") << "0ZI2ZS1ZF0AB0ZF0AA" << original;
    QTest::newRow("padding only") << "0ZI2ZS0ZF0AA0ZF0AA" << original;
    // A method 1 after another step ends the description there, so the method 4 after it is left
    // out.
    QTest::newRow("a later 1 ends the walk") << "0ZI3ZS2ZF0AC1ZF0AB4ZF0AE" << name("ID_PRE_PRO_GAUSSBLUR");
    // levelName(4) has no words, so method 10's level appears in brackets as the bare number.
    QTest::newRow("level without words") << "0ZI1ZS10ZF4AK" << name("ID_PRE_PRO_MIDBLUR") + QStringLiteral("(4)");
    // A value that does not parse as a chain is returned unchanged.
    QTest::newRow("no ZI: itself") << "2ZF5AC" << "2ZF5AC";
    QTest::newRow("no ZS: itself") << "0ZI2ZF5AC" << "0ZI2ZF5AC";
    QTest::newRow("the library's plain value: itself") << "1" << "1";
    // 101 steps exceed the 100-slot bound and come back unchanged, while exactly 100 steps are
    // described in full.
    QTest::newRow("101 steps: itself") << chainOf(101) << chainOf(101);
    QStringList hundred;
    for (int i = 0; i < 100; ++i)
        hundred << name("ID_PRE_PRO_GAUSSBLUR") + QLatin1Char('(') + name("ID_IMAGE_MIDDLE") + QLatin1Char(')');
    QTest::newRow("100 steps: described") << chainOf(100) << hundred.join(QLatin1Char(','));
    // Method 20 has no name of its own, so it is named by the ID_IPPSET13 text followed by its id.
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
    // Levels 3 and 9 have words, as 5 does in describe; 4, 12 and -1 are shown as their numbers.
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
    // The second id is INT_MAX, far beyond the 675 that a code can name.
    table.load(QStringLiteral("1-2ZS2|2147483647ZF"));
    QCOMPARE(table.methods().size(), 2);
    QCOMPARE(table.methods().at(1)->name, name("ID_IPPSET13") + QStringLiteral("2147483647"));
    // Naming INT_MAX does not grow the names list to the id's size.
    QCOMPARE(table.methodNames().size(), 17);

    QElapsedTimer timer;
    timer.start();
    // The timer bounds this whole sequence by the hang limit, which growing the list to INT_MAX
    // entries would exceed.
    QCOMPARE(table.describeValue(QStringLiteral("0ZI1ZS2147483647ZF0AA")),
             name("ID_IPPSET13") + QStringLiteral("2147483647"));
    QVERIFY(table.methodNames().size() <= 676);
    QCOMPARE(table.describeValue(QStringLiteral("0ZI1ZS20ZF0AU")), name("ID_IPPSET13") + QStringLiteral("20"));
    // Naming id 20 grows the list to 21 entries, ids 0 to 20, and naming id 675 grows it to 676,
    // its largest size.
    QCOMPARE(table.methodNames().size(), 21);
    QCOMPARE(table.describeValue(QStringLiteral("0ZI1ZS675ZF0ZZ")), name("ID_IPPSET13") + QStringLiteral("675"));
    QCOMPARE(table.methodNames().size(), 676);
    // A negative id gives an empty description.
    QVERIFY(table.describeValue(QStringLiteral("0ZI1ZS-3ZF0AA")).isEmpty());
    QVERIFY(timer.elapsed() < zdtest::kHangBoundMs);
}

// A method's level list as the definition gives it: its first and last level, read from its
// ranges (ranges that hold no level left out), and nothing where the list cannot be read.
void TestSettingControlsPreImage::levelLists_data()
{
    QTest::addColumn<QString>("levels");
    QTest::addColumn<QString>("levelText");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::newRow("list") << "3|5|7|9" << "3|5|7|9" << 3 << 9;
    QTest::newRow("range") << "3-9" << "3-9" << 3 << 9;
    // minLevel and maxLevel are the first and last levels by position, here 7 and 1.
    QTest::newRow("by position, not by value") << "7|2-4|1" << "7|2-4|1" << 7 << 1;
    QTest::newRow("one level") << "4" << "4" << 4 << 4;
    QTest::newRow("the widest list") << "0-65535" << "0-65535" << 0 << 65535;
    // The reversed range 9-3 holds no level and is left out, leaving 5 as both bounds.
    QTest::newRow("reversed range left out") << "9-3|5" << "9-3|5" << 5 << 5;
    QTest::newRow("empty pieces skipped") << "|3||6|" << "|3||6|" << 3 << 6;
    // The text after "_" holds value texts, which do not count as levels.
    QTest::newRow("value texts ignored") << "2-4_2:1|4:3" << "2-4_2:1|4:3" << 2 << 4;
    QTest::newRow("no level: none") << "" << "" << 0 << 0;
    // A lone 0 is cleared to no list, as with method 4 in kDefinition.
    QTest::newRow("0: none") << "0" << "" << 0 << 0;
    QTest::newRow("only reversed: none") << "9-3" << "9-3" << 0 << 0;
    QTest::newRow("only value texts: none") << "_0:1" << "_0:1" << 0 << 0;
    QTest::newRow("three bounds: none") << "3-5-7" << "3-5-7" << 0 << 0;
    QTest::newRow("signed: none") << "-3|4" << "-3|4" << 0 << 0;
    QTest::newRow("no number: none") << "3|.|5" << "3|.|5" << 0 << 0;
    // "0-65535" alone is the widest list, at 65 536 levels; one more level makes the whole list
    // unreadable.
    QTest::newRow("past the codec's limit: none") << "0-65535|7" << "0-65535|7" << 0 << 0;
    // A number past the int range reads as 0, so the last level here is 0.
    QTest::newRow("beyond int reads 0") << "1|4294967296" << "1|4294967296" << 1 << 0;
}

void TestSettingControlsPreImage::levelLists()
{
    QFETCH(QString, levels);
    QFETCH(QString, levelText);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    PreImageMethodTable table;
    // The code first, so that an empty list does not join the letters before it.
    table.load(levels + QStringLiteral("AC1-4ZS2ZF"));
    QCOMPARE(table.methods().size(), 1);
    QCOMPARE(table.methods().first()->levelText, levelText);
    QCOMPARE(table.methods().first()->minLevel, minimum);
    QCOMPARE(table.methods().first()->maxLevel, maximum);
}

// The method ids in definition order; an id listed again is the same method and is kept once,
// where it first appears.
void TestSettingControlsPreImage::methodIds_data()
{
    QTest::addColumn<QString>("ids");
    QTest::addColumn<QList<int>>("methods");
    // A range expands to its ids in order, followed by the listed id.
    QTest::newRow("list and range") << "2-5|8" << QList<int>{2, 3, 4, 5, 8};
    QTest::newRow("repeats kept once") << "2|4|2|4|4|9" << QList<int>{2, 4, 9};
    // A range that covers an id listed earlier skips it, so 4 keeps its first place.
    QTest::newRow("a range over listed ids") << "4|0-5" << QList<int>{4, 0, 1, 2, 3, 5};
    QTest::newRow("reversed range left out") << "7-5|6" << QList<int>{6};
    // 4294967296 reads as 0, as it does in levelLists.
    QTest::newRow("beyond int reads 0") << "4294967296|3" << QList<int>{0, 3};
    QTest::newRow("none") << "" << QList<int>{};
    // One signed number, or a list past the codec's limit, gives no methods at all.
    QTest::newRow("signed: none") << "2|-3" << QList<int>{};
    QTest::newRow("past the codec's limit: none") << "0-65535|3" << QList<int>{};
}

void TestSettingControlsPreImage::methodIds()
{
    QFETCH(QString, ids);
    QFETCH(QList<int>, methods);
    PreImageMethodTable table;
    // Only method 2's code AC has a level list here (3-9), so its maxLevel is 9 and every other
    // method's is 0.
    table.load(ids + QStringLiteral("ZF3-9AC1-4ZS"));
    QList<int> got;
    for (const STRU_PREIMAGE_METHOD *method : table.methods())
        got << method->id;
    QCOMPARE(got, methods);
    // A repeated id's one record has its code's levels.
    for (const STRU_PREIMAGE_METHOD *method : table.methods())
        QCOMPARE(method->maxLevel, method->id == 2 ? 9 : 0);
}

// The costliest definitions a device can state (up to about 130 KB): the ranges are read, never
// expanded, each code's level list is read once, and the table offers at most kMaxMethods
// methods. Each loaded for minutes before.
void TestSettingControlsPreImage::worstDefinitions_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("lastId");
    QTest::addColumn<int>("maximum"); // of the first method

    QString ones;
    for (int i = 0; i < 65000; ++i)
        ones += QStringLiteral("1|");
    // Id 1, listed 65 001 times, yields one method; its code AB names a range of 65 536 levels, so
    // the maximum is 65535.
    QTest::newRow("one id 65 000 times, 65 536 levels") << ones + QStringLiteral("1ZF0-65535AB") << 1 << 1 << 65535;

    // Ids that wrap around to the letters AB, all naming one level list of 65 000 entries.
    QString wrapped = QStringLiteral("1");
    // Starts at 1 and adds 1703936 each time while the id stays within INT_MAX, giving 1260
    // further ids and 1 261 in all.
    for (qint64 id = 1 + 1703936; id <= std::numeric_limits<int>::max(); id += 1703936)
        wrapped += QLatin1Char('|') + QString::number(id);
    // 32 000 single-digit levels, the first 0 and the last 31999 % 10 = 9, so the first method's
    // bounds by position are 0 and 9.
    QString longLevels = QStringLiteral("0");
    for (int i = 1; i < 32000; ++i)
        longLevels += QStringLiteral("|") + QString::number(i % 10);
    // Only kMaxMethods of the 1 261 ids are kept, in order; the last one kept is 1 + 675 ×
    // 1703936, the 676th id listed.
    QTest::newRow("1 261 ids of one code, one long level list")
        << wrapped + QStringLiteral("ZF") + longLevels + QStringLiteral("AB") << int(PreImageMethodTable::kMaxMethods)
        << 1 + 675 * 1703936 << 9;

    // The codes ZF, ZI and ZS are the definition's own keys and name no level list.
    QString everyCode = QStringLiteral("0-65535ZF");
    // Gives every code an id can name, except ZF, ZI and ZS, the same level list, whose first
    // level is 0 and whose last is 9.
    for (int id = 0; id <= PreImageMethodTable::kMaxNamedMethodId; ++id) {
        const QString code = preImageMethodCode(id);
        if (code != QLatin1String("ZF") && code != QLatin1String("ZI") && code != QLatin1String("ZS"))
            everyCode += QStringLiteral("0|1|2|3|4|5|6|7|8|9|0-65000|9") + code;
    }
    // The ZF range 0-65535 names 65 536 ids; the table keeps the first kMaxMethods of them, the
    // last being kMaxNamedMethodId.
    QTest::newRow("65 536 ids, every code with levels")
        << everyCode << int(PreImageMethodTable::kMaxMethods) << PreImageMethodTable::kMaxNamedMethodId << 9;
}

void TestSettingControlsPreImage::worstDefinitions()
{
    QFETCH(QString, definition);
    QFETCH(int, count);
    QFETCH(int, lastId);
    QFETCH(int, maximum);
    // Keeps each definition within the size stated above.
    QVERIFY(definition.size() < 140 * 1024);
    PreImageMethodTable table;
    table.load(definition);
    QCOMPARE(table.methods().size(), count);
    QCOMPARE(table.methods().last()->id, lastId);
    QCOMPARE(table.methods().first()->minLevel, 0);
    QCOMPARE(table.methods().first()->maxLevel, maximum);
    // The names list never exceeds one entry per id a code can name.
    QVERIFY(table.methodNames().size() <= PreImageMethodTable::kMaxNamedMethodId + 1);
}

void TestSettingControlsPreImage::metaTypes()
{
    // Both types are registered under these names, so they can travel in a QVariant.
    QCOMPARE(QMetaType::typeName(preImageMethodMetaType()), "STRU_PREIMAGE_METHOD*");
    QCOMPARE(QMetaType::typeName(preMethodDataMetaType()), "STRU_PRE_METHOD_DATA");
    PreImageMethodTable table;
    table.load(kDefinition);
    // A step pairs a level with a pointer into the table's methods; the QVariant round trip keeps
    // both.
    const QVariant step = QVariant::fromValue(STRU_PRE_METHOD_DATA{5, table.methods().first()});
    QCOMPARE(step.value<STRU_PRE_METHOD_DATA>().method->id, 2);
    QCOMPARE(step.value<STRU_PRE_METHOD_DATA>().level, 5);
}

QTEST_MAIN(TestSettingControlsPreImage)
#include "tst_settingcontrols_preimage.moc"
