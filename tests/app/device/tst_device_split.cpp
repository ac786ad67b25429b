// The command value splitter, the range helpers and the image extension record reader.

#include "device/ImageExtRecord.h"
#include "device/ZDSplit.h"

#include <QtTest>

#include <memory>

using KeyValues = QMap<QString, QString>;
// Registers the map type so it can be a column of the data-driven rows.
Q_DECLARE_METATYPE(KeyValues)

class TestDeviceSplit : public QObject
{
    Q_OBJECT
private slots:
    void split_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("hexMode");
        QTest::addColumn<KeyValues>("values");
        // The characters before a run of letters are that key's value: "0T0R1F" reads as 0 for T,
        // 0 for R and 1 for F.
        QTest::newRow("three keys") << "0T0R1F" << 0 << KeyValues{{"T", "0"}, {"R", "0"}, {"F", "1"}};
        // With hexMode 1, A to F count as value characters, so only X is a key.
        QTest::newRow("hex digits stay in values") << "1AF2X" << 1 << KeyValues{{"X", "1AF2"}};
        QTest::newRow("empty value first") << "X10Y" << 0 << KeyValues{{"X", ""}, {"Y", "10"}};
        // A value with no key after it is dropped.
        QTest::newRow("trailing value lost") << "10X5" << 0 << KeyValues{{"X", "10"}};
        QTest::newRow("multi-letter key") << "5AB" << 0 << KeyValues{{"AB", "5"}};
        // A repeated key keeps its last value; x and X are separate keys.
        QTest::newRow("later key wins, case kept") << "1x2X3x" << 0 << KeyValues{{"x", "3"}, {"X", "2"}};
        // Digits, '-', '|', '_', ':', '.' and space all join the value.
        QTest::newRow("other characters are values") << "0-4294967295|7_a:b.c W" << 0
                                                     << KeyValues{{"a", "0-4294967295|7_"}, {"b", ":"}, {"c", "."}, {"W", " "}};
        QTest::newRow("empty") << "" << 0 << KeyValues{};
    }
    void split()
    {
        QFETCH(QString, text);
        QFETCH(int, hexMode);
        QFETCH(KeyValues, values);
        QCOMPARE(ZDSplit(text, hexMode).values, values);
    }

    void typedAccessors()
    {
        // Split in hex mode: X holds 1A, Y 12, Z 3-9 and W 1-3|5.
        const ZDSplit hex(QStringLiteral("1AX12Y3-9Z1-3|5W"), 1);
        int out = -5;
        // A value that is not a decimal number fails and sets out to 0; a missing key fails and
        // leaves out untouched.
        QVERIFY(!hex.intValue(QStringLiteral("X"), out));
        QCOMPARE(out, 0);
        out = -5;
        QVERIFY(!hex.intValue(QStringLiteral("none"), out));
        QCOMPARE(out, -5);
        QVERIFY(hex.intValue(QStringLiteral("Y"), out));
        QCOMPARE(out, 12);
        int min = 0;
        int max = 0;
        QVERIFY(hex.range(QStringLiteral("Z"), min, max));
        QCOMPARE(min, 3);
        QCOMPARE(max, 9);
        QStringList list{QStringLiteral("stale")};
        // The list is replaced, not appended to: stale goes, and 1-3 expands to 1, 2 and 3 before
        // 5.
        QVERIFY(hex.rangeValues(QStringLiteral("W"), list));
        QCOMPARE(list, (QStringList{"1", "2", "3", "5"}));
        // A missing key fails and empties the list.
        QVERIFY(!hex.rangeValues(QStringLiteral("none"), list));
        QVERIFY(list.isEmpty());
        // An expansion past the codec's limit is refused, never attempted.
        QVERIFY(!parseRangeValues(QStringLiteral("0-4294967295"), list));
        QVERIFY(!parseRangeValues(QString(), list));
        // Text after '_' is not part of the values: 4_0:Off gives just 4.
        QVERIFY(parseRangeValues(QStringLiteral("4_0:Off"), list));
        QCOMPARE(list, QStringList{"4"});
        // The same lists as bounds, without expanding them.
        QList<QPair<qint64, qint64>> bounds{{7, 7}};
        // A reversed pair such as 9-4 is skipped inside a list, but alone it yields no bounds and
        // fails. A failing call, such as the one on 0-4294967295, leaves bounds empty.
        QVERIFY(parseRangeBounds(QStringLiteral("1-3|9-4|5_0:Off"), bounds));
        QCOMPARE(bounds, (QList<QPair<qint64, qint64>>{{1, 3}, {5, 5}}));
        QVERIFY(!parseRangeBounds(QStringLiteral("0-4294967295"), bounds));
        QVERIFY(bounds.isEmpty());
        QVERIFY(!parseRangeBounds(QStringLiteral("9-4"), bounds));
        // Nothing before '_' means no bounds, and the call fails.
        QVERIFY(!parseRangeBounds(QStringLiteral("_0:Off"), bounds));
        // Handed over one by one: the same bounds; false where the list fails or gives none.
        QList<QPair<qint64, qint64>> handed;
        const auto take = [&handed](qint64 low, qint64 high) { handed.append({low, high}); };
        QVERIFY(forEachRangeBound(QStringLiteral("1-3|9-4|5_0:Off"), take));
        QCOMPARE(handed, (QList<QPair<qint64, qint64>>{{1, 3}, {5, 5}}));
        // An empty list is refused here too.
        for (const char *refused : {"0-4294967295", "9-4", "_0:Off", ""})
            QVERIFY2(!forEachRangeBound(QString::fromLatin1(refused), take), refused);
    }

    void parseRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::newRow("single") << "7" << true << 7 << 7;
        QTest::newRow("pair") << "2-30" << true << 2 << 30;
        // Even on failure min and max are written: "3-" sets 3 and 0, and the empty text sets both
        // to 0 over the -1 they held.
        QTest::newRow("open end") << "3-" << false << 3 << 0;
        // With more than two parts, the first and last give min and max.
        QTest::newRow("three parts") << "1-2-3" << true << 1 << 3;
        QTest::newRow("empty") << "" << false << 0 << 0;
    }
    void parseRange()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(int, min);
        QFETCH(int, max);
        int gotMin = -1;
        int gotMax = -1;
        QCOMPARE(::parseRange(text, gotMin, gotMax), ok);
        QCOMPARE(gotMin, min);
        QCOMPARE(gotMax, max);
    }

    void withinRanges_data()
    {
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("ranges");
        QTest::addColumn<bool>("within");
        QTest::newRow("inside") << "5X" << "1-9X" << true;
        // Every key in the values needs a range: Y has none, so the check fails.
        QTest::newRow("key without range") << "5X2Y" << "1-9X" << false;
        // Both ends of a range count as inside it.
        QTest::newRow("edges") << "1X9Y" << "1-9X9Y" << true;
        QTest::newRow("above") << "10X" << "1-9X" << false;
        // An empty value counts as outside.
        QTest::newRow("empty value") << "X" << "1-9X" << false;
        // No values at all pass.
        QTest::newRow("no values") << "" << "1-9X" << true;
    }
    void withinRanges()
    {
        QFETCH(QString, values);
        QFETCH(QString, ranges);
        QFETCH(bool, within);
        QCOMPARE(ZDSplit(values).isWithinRanges(ranges), within);
    }

    void imageExtRecords_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("lastText"); // text of the last record read whole
        // Four W/H pairs end every record; the last pair gives w4 = 7 and h4 = 8.
        const QByteArray pairs = "1W2H,3W4H,5W6H,7W8H";
        // Version 3 adds P, L, the text and G after M and S; version 4 starts with a count N;
        // version 5 adds C, X, D, A and Q in front of each record.
        const QByteArray v3 = "10M20S1P4Labcd" "G" + pairs;
        const QByteArray v5 = "1C2X3D4A5Q" + v3;
        QTest::newRow("v2") << 2 << QByteArray("10M20S" + pairs) << 1 << "";
        QTest::newRow("v3") << 3 << v3 << 1 << "abcd";
        QTest::newRow("v4 two records") << 4 << QByteArray("2N" + v3 + "11M21S1P2LxyG" + pairs) << 2 << "xy";
        QTest::newRow("v5") << 5 << QByteArray("1N" + v5) << 1 << "abcd";
        QTest::newRow("count 0") << 4 << QByteArray("0N" + v3) << 0 << "";
        // The count is capped, and the reader stops when the text runs out, so 99N with one record
        // gives 1.
        QTest::newRow("count above 64, text ends") << 4 << QByteArray("99N" + v3) << 1 << "abcd";
        QTest::newRow("missing count letter") << 4 << v3 << 0 << "";
        // A record missing a letter is not counted; the records before it are.
        QTest::newRow("missing letter in second") << 4 << QByteArray("2N" + v3 + "11M21S1P2LxyG1W2H") << 1 << "abcd";
        // A number of 12 characters is refused; one of 11, leading zeros included, is read.
        QTest::newRow("number of 12 characters") << 2 << QByteArray("000000000010M20S" + pairs) << 0 << "";
        QTest::newRow("number of 11 characters") << 2 << QByteArray("00000000010M20S" + pairs) << 1 << "";
        // The text read is L rounded down to an even count, and G must follow it. With 4L, "abcde"
        // leaves e where G belongs; 5L reads four characters too, so only "abcd" followed by G is
        // accepted.
        QTest::newRow("text longer than L") << 3 << QByteArray("10M20S1P4LabcdeG" + pairs) << 0 << "";
        QTest::newRow("odd L allows L - 1") << 3 << QByteArray("10M20S1P5LabcdeG" + pairs) << 0 << "";
        QTest::newRow("odd L, text of L - 1") << 3 << QByteArray("10M20S1P5LabcdG" + pairs) << 1 << "abcd";
        // A negative L reads no text.
        QTest::newRow("negative L") << 3 << QByteArray("10M20S1P-4LG" + pairs) << 1 << "";
        QTest::newRow("empty text") << 4 << QByteArray() << 0 << "";
    }
    void imageExtRecords()
    {
        QFETCH(int, version);
        QFETCH(QByteArray, text);
        QFETCH(int, count);
        QFETCH(QString, lastText);
        auto set = std::make_unique<ImageExtRecordSet>();
        // Exactly the text's bytes, no terminator, so a read past its end shows under ASan.
        std::unique_ptr<char[]> exact(new char[size_t(text.size()) + 1]);
        memcpy(exact.get(), text.constData(), size_t(text.size()));
        parseImageExtRecords(version, exact.get(), text.size(), set.get());
        QCOMPARE(set->count, count);
        if (count > 0) {
            // The last record read whole is the one checked.
            const ImageExtRecord &last = set->records[count - 1];
            QCOMPARE(last.text, lastText);
            QCOMPARE(last.w4, 7);
            QCOMPARE(last.h4, 8);
        }
    }

    void imageExtFields()
    {
        auto set = std::make_unique<ImageExtRecordSet>();
        set->records[0].c = 99; // not carried by version 3: kept
        // Signs are accepted, so -10M gives -10 and +20S gives 20; 6L gives halfLength 3.
        parseImageExtRecords(3, "-10M+20S7P6LabcdefG1W2H,3W4H,5W6H,7W8H", set.get());
        // r refers to records[0], so after the version 5 parse below it shows the new values.
        const ImageExtRecord &r = set->records[0];
        QCOMPARE(set->count, 1);
        QCOMPARE(r.c, 99);
        QCOMPARE(r.m, -10);
        QCOMPARE(r.s, 20);
        QCOMPARE(r.p, 7);
        QCOMPARE(r.halfLength, 3);
        QCOMPARE(r.text, QStringLiteral("abcdef"));
        QCOMPARE((QList<int>{r.w1, r.h1, r.w2, r.h2, r.w3, r.h3}), (QList<int>{1, 2, 3, 4, 5, 6}));
        parseImageExtRecords(5, "1N1C2X3D4A5Q0M0S0P0LG0W0H,0W0H,0W0H,0W0H", set.get());
        QCOMPARE((QList<int>{r.c, r.x, r.d, r.a, r.q}), (QList<int>{1, 2, 3, 4, 5}));
        // 64 records, then a 65th the count cannot reach.
        QByteArray many = "65N";
        for (int i = 0; i < 65; ++i)
            many += QByteArray::number(i) + "M0S0P0LG0W0H,0W0H,0W0H,7W8H";
        // The 65th record is past the cap of 64 and is not stored; the 64th has M = 63.
        parseImageExtRecords(4, many.constData(), set.get());
        QCOMPARE(set->count, 64);
        QCOMPARE(set->records[63].m, 63);
        // A null text resets the count to 0.
        parseImageExtRecords(4, nullptr, set.get());
        QCOMPARE(set->count, 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceSplit)
#include "tst_device_split.moc"
