// The grading value codec and the OCR description readers without widgets. Python builds the
// device texts and reads back what the program wrote.
#include "GradingOcrFixtures.h"

#include "settingcontrols/grading/GradingValue.h"
#include "settingcontrols/ocr/OCRServiceInfo.h"

#include <QtTest>

#include <cJSON.h>

using gradingtest::decoded;
using gradingtest::ocrFixture;
using gradingtest::runFixtures;

namespace {

// Turns JSON bytes into the upper-case hex text the grading codec reads and writes. For example,
// "{}" becomes "7B7D". The parse rows feed this straight to parseGradingValue.
QString hexOf(const QByteArray &json)
{
    return QString::fromLatin1(json.toHex().toUpper());
}

} // namespace

// The grading slots drive the free functions parseGradingValue, composeGradingText,
// composeGradingValue and isSameGradingValue. The ocr and sop slots drive OCRServiceInfo and
// OCRTypeConfig on texts built by the Python fixtures.
class TestSettingControlsValueCodecs : public QObject
{
    Q_OBJECT
private slots:
    void gradingParse_data();
    void gradingParse();
    void gradingCompose_data();
    void gradingCompose();
    void gradingRoundTrip_data();
    void gradingRoundTrip();
    void gradingSame_data();
    void gradingSame();
    void ocrTypes();
    void ocrTypeEdges();
    void ocrValueTexts();
    void sopDatabase();
};

void TestSettingControlsValueCodecs::gradingParse_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("values"); // id=text, in id order

    // Ids join the path of member names with "_", so G→S→b becomes "G_S_b". The map orders that
    // before "G_a" because 'S' sorts before 'a'.
    QTest::newRow("nested fraction") << hexOf(R"({"G":{"a":1,"S":{"b":2.5}}})") << true
                                     << QStringList{"G_S_b=2.5", "G_a=1"};
    // Group-level numbers are cut toward zero, not rounded or floored: 2.5 gives "2" and -2.5
    // gives "-2", not "-3".
    QTest::newRow("group number is cut") << hexOf(R"({"G":{"x":2.5,"y":-2.5}})") << true
                                         << QStringList{"G_x=2", "G_y=-2"};
    // A third-level number always carries a decimal, so 2 reads as "2.0". A non-ASCII string keeps
    // its text.
    QTest::newRow("nested integer has a decimal") << hexOf(R"({"G":{"S":{"x":2,"t":"é"}}})") << true
                                                  << QStringList{"G_S_t=é", "G_S_x=2.0"};
    QTest::newRow("lower-case hex") << hexOf(R"({"G":{"a":7}})").toLower() << true << QStringList{"G_a=7"};
    // Spaces between the hex pairs are passed over, so this spaced text decodes to the same object
    // as {"G":{"a":1}}.
    QTest::newRow("other characters skipped") << QStringLiteral("7B 22 47 22 3A 7B 22 61 22 3A 31 7D 7D") << true
                                              << QStringList{"G_a=1"};
    // Only numbers and strings at the second and third levels become values. The array, boolean,
    // null and fourth-level object all drop out. The fraction 1.75 is shown with one decimal as
    // "1.8".
    QTest::newRow("arrays, booleans, deeper objects") << hexOf(R"({"G":{"a":[1],"b":true,"S":{"T":{"x":1},"n":null,"y":1.75}}})")
                                                      << true << QStringList{"G_S_y=1.8"};
    // An empty object is a success with no values, and the "stale" entry is still gone, so parsing
    // replaces the map rather than adding to it.
    QTest::newRow("empty object") << hexOf("{}") << true << QStringList{};
    // Every failing row also expects no values, so a failed parse leaves the map empty rather than
    // keeping "stale".
    QTest::newRow("empty text") << QString() << false << QStringList{};
    QTest::newRow("not JSON") << hexOf("{\"G\":") << false << QStringList{};
    QTest::newRow("not an object") << hexOf("[1,2]") << false << QStringList{};
    QTest::newRow("not hex at all") << QStringLiteral("zz") << false << QStringList{};
}

void TestSettingControlsValueCodecs::gradingParse()
{
    QFETCH(QString, hex);
    QFETCH(bool, ok);
    QFETCH(QStringList, values);
    GradingValueTree tree;
    // This entry is one the parse must remove; it shows whether old values survive a parse.
    tree.values.insert(QStringLiteral("stale"), QStringLiteral("1"));
    QCOMPARE(parseGradingValue(hex, tree), ok);
    QStringList got;
    // QMap iterates in key order, which is why each row lists its values sorted by id.
    for (auto it = tree.values.cbegin(); it != tree.values.cend(); ++it)
        got << it.key() + QLatin1Char('=') + it.value();
    QCOMPARE(got, values);
}

// A third-level number read as "2.0" and written back under each type; the "int" row reads the
// text as a number, so the device's 2 is not sent as 0.
void TestSettingControlsValueCodecs::gradingCompose_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("json");

    // Under "float" the text "2.0" goes out as the number 2. The group-level "n", read from 5.9 as
    // "5", goes out as 5 under "int". The string keeps its escaped quote.
    QTest::newRow("float") << "float" << QByteArray(R"({"G":{"n":5,"S":{"x":2,"f":37.5,"s":"a\"b"}}})");
    QTest::newRow("int (2.0 stays 2)") << "int" << QByteArray(R"({"G":{"n":5,"S":{"x":2,"f":37.5,"s":"a\"b"}}})");
    // With no type for "x", its text is written as the JSON string "2.0" instead of a number.
    QTest::newRow("no type") << "" << QByteArray(R"({"G":{"n":5,"S":{"x":"2.0","f":37.5,"s":"a\"b"}}})");
    // A "string" type on a node that was a number in the schema still writes a number, so only a
    // missing type yields a string here.
    QTest::newRow("other type on a number node") << "string" << QByteArray(R"({"G":{"n":5,"S":{"x":2,"f":37.5,"s":"a\"b"}}})");
}

void TestSettingControlsValueCodecs::gradingCompose()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, json);
    GradingValueTree tree;
    // The top-level "top":3 is not an object, so it is left out of the schema and of every
    // composed row below.
    QVERIFY(parseGradingValue(hexOf(R"({"G":{"n":5.9,"S":{"x":2,"f":37.5,"s":"a\"b"}},"top":3})"), tree));
    QCOMPARE(tree.values.value("G_S_x"), QStringLiteral("2.0"));
    QMap<QString, QString> types{{"G_S_f", "float"}, {"G_n", "int"}};
    if (!type.isEmpty())
        types.insert(QStringLiteral("G_S_x"), type);
    // Members come out in the order of the source text (n, S, then x, f, s), not in the map's
    // sorted order.
    QCOMPARE(composeGradingText(tree.schema, tree.values, types), json);
    // The device form: the same bytes in upper-case hex.
    QCOMPARE(composeGradingValue(tree.schema, tree.values, types), hexOf(json));

    // Members without a value are left out; the objects stay.
    QMap<QString, QString> some = tree.values;
    some.remove(QStringLiteral("G_S_x"));
    some.remove(QStringLiteral("G_S_f"));
    some.remove(QStringLiteral("G_S_s"));
    // With its three leaves removed, "S" is still written, as an empty object, because the schema
    // keeps it.
    QCOMPARE(composeGradingText(tree.schema, some, types), QByteArray(R"({"G":{"n":5,"S":{}}})"));
}

void TestSettingControlsValueCodecs::gradingRoundTrip_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("lower");
    // Twelve generated trees; the odd seeds also test lower-case hex input.
    for (int seed = 1; seed <= 12; ++seed)
        QTest::addRow("seed %d%s", seed, seed % 2 ? " lower-case" : "") << seed << bool(seed % 2);
}

// Python's tree through our parse and compose, read back by Python: the same values in the same
// member order, whatever the case of the hex digits.
void TestSettingControlsValueCodecs::gradingRoundTrip()
{
    QFETCH(int, seed);
    QFETCH(bool, lower);
    bool ok = false;
    // The "gen" fixture prints a hex grading value for the seed; ok reports whether the script
    // ran.
    QString hex = runFixtures({QStringLiteral("gen"), QString::number(seed)}, &ok);
    QVERIFY(ok && !hex.isEmpty());
    if (lower)
        hex = hex.toLower();
    GradingValueTree tree;
    QVERIFY(parseGradingValue(hex, tree));
    QMap<QString, QString> types;
    // Second-level numbers get "int" and third-level ones "float". This matches how parse shows
    // them, cut at group level and with a decimal deeper down, so composing gives numbers back.
    for (const GradingNode &group : tree.schema)
        for (const GradingNode &m : group.children) {
            if (m.type == GradingNumber)
                types.insert(m.id, QStringLiteral("int"));
            for (const GradingNode &leaf : m.children)
                if (leaf.type == GradingNumber)
                    types.insert(leaf.id, QStringLiteral("float"));
        }
    const QString ours = composeGradingValue(tree.schema, tree.values, types);
    // Composed hex is always upper case, whatever case the input had.
    QCOMPARE(ours, ours.toUpper());
    QString error;
    // Python's "check" compares our text with the tree it generated for the same seed and puts any
    // mismatch in error.
    runFixtures({QStringLiteral("check"), QString::number(seed), ours}, &ok, &error);
    QVERIFY2(ok, qPrintable(error));
    // The odd seeds compare upper-case output with lower-case input, so the comparison also
    // ignores letter case.
    QVERIFY(isSameGradingValue(ours, hex));
}

void TestSettingControlsValueCodecs::gradingSame_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    const QString value = hexOf(R"({"G":{"a":1,"b":"x"}})");
    QTest::newRow("identical") << value << value << true;
    QTest::newRow("hex letter case") << value << value.toLower() << true;
    QTest::newRow("member order") << value << hexOf(R"({"G":{"b":"x","a":1}})") << true;
    // 1.9 and 1 match because group-level numbers are cut to 1 before comparing.
    QTest::newRow("integer part only at group level") << value << hexOf(R"({"G":{"a":1.9,"b":"x"}})") << true;
    QTest::newRow("a value differs") << value << hexOf(R"({"G":{"a":2,"b":"x"}})") << false;
    QTest::newRow("a member more") << value << hexOf(R"({"G":{"a":1,"b":"x","c":0}})") << false;
    // Two texts that both fail to parse count as the same, since each gives no values.
    QTest::newRow("both fail") << QStringLiteral("zz") << hexOf("{") << true;
    QTest::newRow("one fails") << value << QStringLiteral("zz") << false;
    // A failed parse and an empty object both give no values, so they compare equal.
    QTest::newRow("failure and empty object") << QStringLiteral("zz") << hexOf("{}") << true;
}

void TestSettingControlsValueCodecs::gradingSame()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(isSameGradingValue(a, b), same);
    // Both orders are checked, so the comparison must not depend on which side is given first.
    QCOMPARE(isSameGradingValue(b, a), same);
}

void TestSettingControlsValueCodecs::ocrTypes()
{
    OCRServiceInfo info;
    QVERIFY(info.parseOcrTypes(ocrFixture("types")));
    QCOMPARE(info.types.size(), 2);
    // "ocrtype" lists the numbers of the parsed types, joined with "|".
    QCOMPARE(info.paramValues.value("ocrtype"), QStringLiteral("1|2"));
    QVERIFY(info.paramValues.contains("date_min_date"));
    // A parameter with no value still gets an entry holding empty text, which is why contains() is
    // checked above.
    QCOMPARE(info.paramValues.value("date_min_date"), QString());
    QCOMPARE(info.paramValues.value("date_region_y"), QStringLiteral("0-100"));
    QCOMPARE(info.paramValues.value("general_max_len"), QStringLiteral("1-64_x"));
    // Each parameter id maps to a number text from its type: general_max_len to "2" and
    // date_region_x to "1".
    QCOMPARE(info.paramTypeNumbers.value("general_max_len"), QStringLiteral("2"));
    QCOMPARE(info.paramTypeNumbers.value("date_region_x"), QStringLiteral("1"));
    const OCRTypeConfig *general = info.findOcrType(QStringLiteral("general"));
    QVERIFY(general);
    QCOMPARE(general->tree.size(), 3);
    QCOMPARE(general->tree.at(2).type, int(OCRObject));
    QCOMPARE(general->tree.at(2).children.size(), 2);
    // checkMICR has a number in the fixed table, yet the lookup finds only types present in the
    // parsed description.
    QVERIFY(!info.findOcrType(QStringLiteral("checkMICR")));

    // Member names in another letter case are found.
    OCRServiceInfo other;
    QVERIFY(other.parseOcrTypes(ocrFixture("types_case")));
    QCOMPARE(other.paramValues.value("general_language"), QStringLiteral("fr"));
}

void TestSettingControlsValueCodecs::ocrTypeEdges()
{
    OCRServiceInfo empty;
    QVERIFY(empty.parseOcrTypes(ocrFixture("types_empty")));
    QVERIFY(empty.types.isEmpty());
    // Even with no types, "ocrtype" is set, to empty text.
    QVERIFY(empty.paramValues.contains("ocrtype"));
    QCOMPARE(empty.paramValues.value("ocrtype"), QString());

    OCRServiceInfo unknown;
    QVERIFY(unknown.parseOcrTypes(ocrFixture("types_unknown")));
    QCOMPARE(unknown.types.size(), 2);
    // Two types are kept, but only one has a known number. The other is left out of "ocrtype", and
    // its parameters get no entry in paramTypeNumbers.
    QCOMPARE(unknown.paramValues.value("ocrtype"), QStringLiteral("1"));
    QCOMPARE(unknown.paramValues.value("handwriting_size"), QStringLiteral("3"));
    QVERIFY(!unknown.paramTypeNumbers.contains("handwriting_size"));

    OCRServiceInfo bad;
    QVERIFY(!bad.parseOcrTypes(ocrFixture("types_bad_second")));
    // Parsing stops with false at the broken second type, but the first type and its values stay
    // loaded.
    QCOMPARE(bad.types.size(), 1);
    QCOMPARE(bad.paramValues.value("general_n"), QStringLiteral("1"));

    OCRServiceInfo fraction;
    QVERIFY(fraction.parseOcrTypes(ocrFixture("types_fraction")));
    QCOMPARE(fraction.paramValues.value("general_max_len"), QStringLiteral("12"));
    // Deeper objects and other member kinds are not read.
    QCOMPARE(fraction.types.first()->values.size(), 1);

    OCRServiceInfo garbage;
    QVERIFY(!garbage.parseOcrTypes(QStringLiteral("!!!")));
    QVERIFY(!garbage.parseOcrTypes(QString()));
    // The input must be base64 of a JSON object. Non-base64 text, empty text and an encoded array
    // all fail.
    QVERIFY(!garbage.parseOcrTypes(QString::fromLatin1(QByteArray("[1,2]").toBase64())));

    // These lookups use a fixed table, not the parsed description, so they work on the instance
    // that parsed an empty list. "9" has no name.
    QCOMPARE(empty.ocrTypeNumber(QStringLiteral("checkMICR")), QStringLiteral("5"));
    QCOMPARE(empty.ocrTypeNumber(QStringLiteral("handwriting")), QStringLiteral("0"));
    QCOMPARE(empty.ocrTypeName(QStringLiteral("4")), QStringLiteral("hukou_registration"));
    QCOMPARE(empty.ocrTypeName(QStringLiteral("9")), QString());
}

void TestSettingControlsValueCodecs::ocrValueTexts()
{
    OCRTypeConfig value;
    QVERIFY(value.fromValueText(ocrFixture("value_general")));
    QCOMPARE(value.name, QStringLiteral("general"));
    QCOMPARE(value.values.value("general_filter_letters"), QStringLiteral("0"));

    // Written back from the page's texts: "ocrtype" first, numbers where the type says so.
    QMap<QString, QString> texts = value.values;
    // The page's text "40.0", under type "int", is written as the number 40.
    texts[QStringLiteral("general_max_len")] = QStringLiteral("40.0");
    const QMap<QString, QString> types{{"general_max_len", "int"}, {"general_filter_digits", "int"},
                                       {"general_filter_letters", "string"}, {"general_language", "string"}};
    const QString written = value.toValueText(texts, types, QStringLiteral("general"));
    // "ocrtype" comes first. The "general_" prefix is stripped inside user_config, and
    // "general_filter_digits" nests as filter.digits. The order follows the type's own values, not
    // the map's.
    QCOMPARE(QByteArray::fromBase64(written.toLatin1()),
             QByteArray(R"({"ocrtype":"general","user_config":{"language":"de","max_len":40,"filter":{"digits":1,"letters":0}}})"));
    // Python reads back the same members, in its own key order.
    QCOMPARE(decoded(written),
             QStringLiteral(R"({"ocrtype":"general","user_config":{"filter":{"digits":1,"letters":0},"language":"de","max_len":40}})"));

    // Without any of its values only the (empty) group objects are left.
    QCOMPARE(QByteArray::fromBase64(value.toValueText({}, types, QStringLiteral("general")).toLatin1()),
             QByteArray(R"({"ocrtype":"general","user_config":{"filter":{}}})"));

    // The comparison ignores member order, yet two different types do not match.
    QVERIFY(sameOcrValue(ocrFixture("value_general"), ocrFixture("value_general_reordered")));
    QVERIFY(!sameOcrValue(ocrFixture("value_general"), ocrFixture("value_date")));
    // Two texts that both fail to decode count as the same; a failed one never matches a valid
    // one.
    QVERIFY(sameOcrValue(QStringLiteral("@@"), QString::fromLatin1(QByteArray("{").toBase64())));
    QVERIFY(!sameOcrValue(QStringLiteral("@@"), ocrFixture("value_date")));

    OCRTypeConfig broken;
    // A user_config that is not an object makes the whole text fail.
    QVERIFY(!broken.fromValueText(QString::fromLatin1(QByteArray(R"({"ocrtype":"date","user_config":3})").toBase64())));
    QVERIFY(!broken.fromValueText(QStringLiteral("not base64 json")));
}

void TestSettingControlsValueCodecs::sopDatabase()
{
    OCRServiceInfo info;
    QVERIFY(info.parseSopDatabase(ocrFixture("sopdb")));
    QCOMPARE(info.sopRowLimit, 2);
    QCOMPARE(info.sopGroups.size(), 2);
    QCOMPARE(info.sopGroups.at(1)->entries.size(), 3);
    const SOPEntry *date = info.sopGroups.at(1)->entries.at(0);
    QCOMPARE(date->name, QStringLiteral("sop_date"));
    // A unit key can span lines; this entry's key is "date" and "ocr" joined by a newline.
    QCOMPARE(date->unitKey, QStringLiteral("date\nocr"));
    QCOMPARE(date->maxRepeats, 1);
    QVERIFY(date->customAttrEditable);
    QVERIFY(date->globalData.contains("dateGlobal"));
    QVERIFY(!date->displayName.isEmpty());
    QCOMPARE(info.sopGroups.at(1)->entries.at(1)->maxRepeats, 0);
    // Fields missing from the fixture come out as empty text.
    QCOMPARE(info.sopGroups.at(1)->entries.at(2)->unitKey, QString());
    QCOMPARE(info.sopGroups.at(1)->entries.at(2)->globalData, QString());

    // findSopEntry searches every group and matches an entry's name or its whole unit key.
    QCOMPARE(info.findSopEntry(QStringLiteral("cfg_body")), info.sopGroups.at(0)->entries.first());
    QCOMPARE(info.findSopEntry(QStringLiteral("sop_text")), info.sopGroups.at(1)->entries.at(1));
    QCOMPARE(info.findSopEntry(QStringLiteral("ocr")), info.sopGroups.at(1)->entries.at(1));
    QCOMPARE(info.findSopEntry(QStringLiteral("date\nocr")), date);
    // "date" alone finds nothing, though it is the first line of the sop_date key: a key must
    // match in full.
    QVERIFY(!info.findSopEntry(QStringLiteral("date")));

    OCRServiceInfo limited;
    QVERIFY(limited.parseSopDatabase(ocrFixture("sopdb_limit3")));
    QCOMPARE(limited.sopRowLimit, 3);

    OCRServiceInfo cased;
    QVERIFY(cased.parseSopDatabase(ocrFixture("sopdb_case")));
    // Member names in another letter case are read, as in the types_case fixture.
    QCOMPARE(cased.sopGroups.at(1)->entries.first()->unitKey, QStringLiteral("ocr"));

    OCRServiceInfo partial;
    QVERIFY(!partial.parseSopDatabase(ocrFixture("sopdb_nogroup")));
    // A missing group fails the parse after the first group was loaded, and that group is kept.
    QCOMPARE(partial.sopGroups.size(), 1);
    QVERIFY(!partial.parseSopDatabase(QStringLiteral("%%%")));
}

// No widgets are built here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestSettingControlsValueCodecs)
#include "tst_settingcontrols_valuecodecs.moc"
