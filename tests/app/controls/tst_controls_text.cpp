// The text syntaxes of property descriptions (option lists, limits, triggers), the range set
// that answers membership without expanding, the trigger evaluation, and the record operations:
// lookups, merge, remove and display texts.

#include "controls/ZDPropertyInfo.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QtTest>

namespace {

// Keys of each ZDFeatureInfo in the list, in order.
QStringList keysOf(const QVariantList &list)
{
    QStringList keys;
    for (const QVariant &v : list)
        keys << v.value<ZDFeatureInfo>().key;
    return keys;
}

QStringList shownOf(const QVariantList &list)
{
    QStringList shown;
    for (const QVariant &v : list)
        shown << v.value<ZDFeatureInfo>().value.toString();
    return shown;
}

// Writes each pair as first,second through QVariant::toString, so the range 1-5 reads "1,5" and
// untrimmed bounds keep their blanks.
QStringList pairTexts(const ZDLimitPairs &pairs)
{
    QStringList texts;
    for (const auto &p : pairs)
        texts << p.first.toString() + QLatin1Char(',') + p.second.toString();
    return texts;
}

// Returns a heap item with the given id, a ComboBox unless a type is given; the tests hand it to a
// group built by newPage.
_tagZDPropertyItem *newItem(const QString &id, const QString &type = QStringLiteral("ComboBox"))
{
    auto *item = new _tagZDPropertyItem;
    item->id = id;
    item->controlType = type;
    return item;
}

// Builds a page with its groups in the order given, each filled with ComboBox items by id;
// newPage("P1", {{"G1", {"a", "b"}}}) gives one group G1 holding items a and b.
_tagZDPropertyPage *newPage(const QString &id, const QList<QPair<QString, QStringList>> &groups)
{
    auto *page = new _tagZDPropertyPage;
    page->id = id;
    for (const auto &g : groups) {
        auto *group = new _tagZDPropertyGroup;
        group->id = g.first;
        for (const QString &itemId : g.second)
            group->items.append(newItem(itemId));
        page->groups.append(group);
    }
    return page;
}

} // namespace

class TestControlsText : public QObject
{
    Q_OBJECT
private slots:
    void featureList_data();
    void featureList();
    void limit_data();
    void limit();
    void limitKeys_data();
    void limitKeys();
    void triggerLinks();
    void evaluation_data();
    void evaluation();
    void rangeSet_data();
    void rangeSet();
    void wideRanges();
    void displayText_data();
    void displayText();
    void lookups();
    void mergePages();
    void removeItems();
};

void TestControlsText::featureList_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("shown");
    // Entries are trimmed around the colon, 2-4 expands to 2, 3 and 4 each shown as itself, and a
    // bare x is both key and text.
    QTest::newRow("all forms") << "0:Off| 1 : On |2-4|x" << QStringList{"0", "1", "2", "3", "4", "x"}
                               << QStringList{"Off", "On", "2", "3", "4", "x"};
    QTest::newRow("empty") << "" << QStringList() << QStringList();
    QTest::newRow("empty parts skipped") << "||a||" << QStringList{"a"} << QStringList{"a"};
    // A reversed range gives nothing; in -2-1 the first dash is a sign; an unreadable bound reads
    // as 0; only the first colon splits; and #IDS_ text is kept as written, untranslated.
    QTest::newRow("reversed range") << "5-3" << QStringList() << QStringList();
    QTest::newRow("negative left") << "-2-1" << QStringList{"-2", "-1", "0", "1"}
                                   << QStringList{"-2", "-1", "0", "1"};
    QTest::newRow("unreadable bound is 0") << "abc-2" << QStringList{"0", "1", "2"}
                                           << QStringList{"0", "1", "2"};
    QTest::newRow("first colon splits") << "a:b:c" << QStringList{"a"} << QStringList{"b:c"};
    QTest::newRow("IDS text kept") << "1:#IDS_On" << QStringList{"1"} << QStringList{"#IDS_On"};
}

void TestControlsText::featureList()
{
    QFETCH(QString, text);
    // The name lookup must give the same id as the template, so ZDFeatureInfo is registered under
    // that name.
    QCOMPARE(QMetaType::type("ZDFeatureInfo"), qMetaTypeId<ZDFeatureInfo>());
    QVariantList list;
    const bool ok = parseFeatureList(text, list);
    // Starting from an empty list, the result is true exactly when entries were added.
    QCOMPARE(ok, !list.isEmpty());
    QTEST(keysOf(list), "keys");
    QTEST(shownOf(list), "shown");
    // the list is not cleared: an empty text still gives true on a filled list
    QVariantList filled{QVariant::fromValue(ZDFeatureInfo{QString(), "k", "v"})};
    // So the result tells whether the list ends non-empty, not what this call added.
    QVERIFY(parseFeatureList(text, filled));
    QCOMPARE(filled.first().value<ZDFeatureInfo>().key, QStringLiteral("k"));
}

void TestControlsText::limit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("values");
    // Ranges stand before the first '_' and values after it: 0-100_0:Auto gives the range 0..100
    // and the values (0, Auto) and (255, Off), while an integer range after '_' expands to pairs
    // of equal ends.
    QTest::newRow("ranges only") << "1-5|9" << true << QStringList{"1,5", "9,9"} << QStringList();
    QTest::newRow("text values") << "0-100_0:Auto|255:Off" << true << QStringList{"0,100"}
                                 << QStringList{"0,Auto", "255,Off"};
    QTest::newRow("integer values") << "0-10_20-22" << true << QStringList{"0,10"}
                                    << QStringList{"20,20", "21,21", "22,22"};
    // Values end at the next '_', so A_B keeps only A.
    QTest::newRow("values cut at _") << "0-100_0:A_B" << true << QStringList{"0,100"} << QStringList{"0,A"};
    // After a colon entry the bare 7 stays as (7, 7) and x is dropped; with no colon entry, x
    // stays as (x, x) and the three-part 3-4-5 is dropped.
    QTest::newRow("digits entry with colon mode") << "_1:a|7|x|" << true << QStringList()
                                                  << QStringList{"1,a", "7,7"};
    QTest::newRow("plain value entry") << "_x|3-4-5" << true << QStringList() << QStringList{"x,x"};
    QTest::newRow("decimal range parses") << "0.5-2.5" << true << QStringList{"0.5,2.5"} << QStringList();
    // A range of three parts is ignored and, with nothing else read, the result is false, as for
    // empty text; bounds are not trimmed.
    QTest::newRow("three parts ignored") << "1-2-3" << false << QStringList() << QStringList();
    QTest::newRow("empty") << "" << false << QStringList() << QStringList();
    QTest::newRow("untrimmed bounds") << " 1 - 2 " << true << QStringList{" 1 , 2 "} << QStringList();
}

void TestControlsText::limit()
{
    QFETCH(QString, text);
    ZDLimitPairs ranges;
    ZDLimitPairs values;
    QTEST(parseLimit(text, ranges, values), "ok");
    QTEST(pairTexts(ranges), "ranges");
    QTEST(pairTexts(values), "values");
}

void TestControlsText::limitKeys_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("keys");
    // Only ranges expand to keys; decimal or negative bounds fail, and a reversed range or values
    // alone succeed with no keys.
    QTest::newRow("ranges and single") << "1-5|9" << true << QStringList{"1", "2", "3", "4", "5", "9"};
    QTest::newRow("values ignored") << "2-3_0:Auto" << true << QStringList{"2", "3"};
    QTest::newRow("decimal bounds") << "0.5-2.5" << false << QStringList();
    QTest::newRow("negative unwritable") << "-1" << false << QStringList();
    QTest::newRow("reversed") << "5-3" << true << QStringList();
    QTest::newRow("values only") << "_1:a" << true << QStringList();
    // The cap counts keys over all ranges together: 70001 keys fail, two ranges of 40001 fail
    // together, and 1-65536 gives exactly 65536, which passes; the top of the unsigned 64-bit
    // range still reads.
    QTest::newRow("over the cap") << "0-70000" << false << QStringList();
    QTest::newRow("cap in total") << "0-40000|0-40000" << false << QStringList();
    QTest::newRow("exactly the cap") << "1-65536" << true << QStringList();
    QTest::newRow("top of the range") << "18446744073709551614-18446744073709551615" << true
                                      << QStringList{"18446744073709551614", "18446744073709551615"};
}

void TestControlsText::limitKeys()
{
    QFETCH(QString, limit);
    QFETCH(QStringList, keys);
    QFETCH(bool, ok);
    // The list starts non-empty to show that keys are appended and that a failure adds nothing.
    QStringList out{"before"};
    QCOMPARE(::limitKeys(limit, out), ok);
    // The 65536 keys of this row are not spelled out in the data, so they are checked by count,
    // one more for "before", and by the last key.
    if (QByteArray(QTest::currentDataTag()) == "exactly the cap") {
        QCOMPARE(out.size(), 65537);
        QCOMPARE(out.last(), QStringLiteral("65536"));
        return;
    }
    QCOMPARE(out, QStringList{"before"} + keys);
}

void TestControlsText::triggerLinks()
{
    QVector<_tagZDTriggerLink> links;
    // Parts are trimmed, != gives op 1 and = op 0, c without an operator and =4 without a name are
    // dropped, and empty parts are skipped.
    QVERIFY(parseTriggerLinks(" a != 1 ;b=2|3;c;=4;;", links, ";"));
    QCOMPARE(links.size(), 2);
    QCOMPARE(links[0].link, QStringLiteral("a"));
    QCOMPARE(links[0].values, QStringLiteral("1"));
    QCOMPARE(links[0].op, 1);
    QCOMPARE(links[1].link, QStringLiteral("b"));
    QCOMPARE(links[1].values, QStringLiteral("2|3"));
    QCOMPARE(links[1].op, 0);
    QVector<_tagZDTriggerLink> none;
    QVERIFY(!parseTriggerLinks("c;=4", none, ";"));
    QVERIFY(parseTriggerLinks("", links, ";")); // not cleared
}

void TestControlsText::evaluation_data()
{
    QTest::addColumn<bool>("matchAll");
    QTest::addColumn<QString>("conditions"); // link=values/op, comma-separated
    QTest::addColumn<QVariantMap>("values");
    QTest::addColumn<bool>("result");
    const QVariantMap other{{"zz", "1"}};
    // An empty map makes an any group hold, but a map holding none of its links makes it fail,
    // while an all group then holds.
    QTest::newRow("any: empty map") << false << "a=1/0" << QVariantMap() << true;
    QTest::newRow("any: links absent") << false << "a=1/0" << other << false;
    QTest::newRow("all: links absent") << true << "a=1/0" << other << true;
    // Op 0 holds when the value is in the '|' list and op 1 when it is not; values compare as
    // text, so the integer 2 matches "2".
    QTest::newRow("any: one holds") << false << "a=1|2/0,b=9/0" << QVariantMap{{"a", 2}, {"b", 0}} << true;
    QTest::newRow("any: not in list") << false << "a=1/1" << QVariantMap{{"a", "3"}} << true;
    // Op 2 on a present link ends an any group as false even when another link holds, and fails an
    // all group too; on an absent link it is skipped; an unknown op counts for nothing.
    QTest::newRow("any: op 2 ends false") << false << "a=1/2,b=1/0" << QVariantMap{{"a", 1}, {"b", 1}} << false;
    QTest::newRow("any: op 2 absent skipped") << false << "x=1/2,b=1/0" << QVariantMap{{"b", 1}} << true;
    QTest::newRow("any: other op skipped") << false << "a=1/7" << QVariantMap{{"a", 1}} << false;
    QTest::newRow("all: every one holds") << true << "a=1/0,b=2/1" << QVariantMap{{"a", 1}, {"b", 3}} << true;
    QTest::newRow("all: one fails") << true << "a=1/0,b=2/1" << QVariantMap{{"a", 1}, {"b", 2}} << false;
    QTest::newRow("all: op 2") << true << "a=1/2" << QVariantMap{{"a", 1}} << false;
    // An empty values text matches the empty string; matching is case-sensitive.
    QTest::newRow("empty values list holds empty text") << false << "a=/0" << QVariantMap{{"a", ""}} << true;
    QTest::newRow("case-sensitive") << false << "a=On/0" << QVariantMap{{"a", "on"}} << false;
}

void TestControlsText::evaluation()
{
    QFETCH(bool, matchAll);
    QFETCH(QString, conditions);
    QFETCH(QVariantMap, values);
    _tagZDTriggerGroup group;
    group.matchAll = matchAll;
    for (const QString &c : conditions.split(',')) {
        const QString left = c.section('/', 0, 0);
        // Splits each condition at '/' and the left part at its first '='; a=1|2/0 becomes link a,
        // values 1|2, op 0.
        group.links.append({left.section('=', 0, 0), left.section('=', 1), c.section('/', 1).toInt()});
    }
    _tagZDTriggerInfo info;
    info.addGroup(group);
    info.addGroup(group); // the same Ids again: named once
    QCOMPARE(info.linkNames.size(), group.links.size());
    QTEST(info.evaluate(values), "result");

    _tagZDPropertyItem item;
    item.triggers = info;
    // An item's visibility follows its trigger evaluation while visible is true; visible false
    // hides it whatever the triggers say.
    QTEST(item.isVisible(values), "result");
    item.visible = false;
    QVERIFY(!item.isVisible(values));
}

void TestControlsText::rangeSet_data()
{
    QTest::addColumn<bool>("fromLimit");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("member");
    QTest::addColumn<bool>("empty");
    // Membership compares the key as canonical decimal text: 05, a leading blank, +5 and -0 are
    // not members unless listed as literal keys.
    QTest::newRow("list range") << false << "2-4" << "3" << true << false;
    QTest::newRow("leading zero") << false << "2-9" << "05" << false << false;
    QTest::newRow("blank") << false << "2-9" << " 5" << false << false;
    QTest::newRow("plus") << false << "2-9" << "+5" << false << false;
    QTest::newRow("minus zero") << false << "-3-3" << "-0" << false << false;
    QTest::newRow("negative left") << false << "-3-3" << "-2" << true << false;
    QTest::newRow("literal key") << false << "05:x|2-9" << "05" << true << false;
    // In option lists an unreadable bound reads as 0 and a reversed range leaves the set empty; -1
    // up to the unsigned maximum reaches the top.
    QTest::newRow("unreadable is 0") << false << "abc-def" << "0" << true << false;
    QTest::newRow("reversed") << false << "5-3" << "4" << false << true;
    QTest::newRow("huge right") << false << "-1-18446744073709551615" << "18446744073709551615" << true << false;
    // From a limit, one unreadable entry empties the whole set, values after '_' are ignored, and
    // negatives are never members.
    QTest::newRow("limit range") << true << "1-5|9" << "9" << true << false;
    QTest::newRow("limit unreadable") << true << "1-5|x" << "2" << false << true;
    QTest::newRow("limit reversed") << true << "5-3|9-8" << "4" << false << true;
    QTest::newRow("limit values ignored") << true << "1-2_0:Auto" << "0" << false << false;
    QTest::newRow("limit top") << true << "0-18446744073709551615" << "18446744073709551615" << true << false;
    QTest::newRow("limit no negatives") << true << "0-18446744073709551615" << "-1" << false << false;
}

void TestControlsText::rangeSet()
{
    QFETCH(bool, fromLimit);
    QFETCH(QString, text);
    QFETCH(QString, key);
    const ZDRangeSet set = fromLimit ? ZDRangeSet::fromLimit(text) : ZDRangeSet::fromFeatureList(text);
    QTEST(set.contains(key), "member");
    QTEST(set.isEmpty(), "empty");
}

void TestControlsText::wideRanges()
{
    // each must answer at once: nothing may expand a device's full-width range
    QElapsedTimer timer;
    timer.start();

    QVariantList list;
    // A range wider than the cap is refused rather than expanded, leaving the list untouched,
    // while -5-3 expands to nine keys.
    QVERIFY(!parseFeatureList("0-4294967295", list));
    QVERIFY(list.isEmpty());
    QVERIFY(parseFeatureList("-5-3", list));
    QCOMPARE(keysOf(list), (QStringList{"-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3"}));
    list.clear();
    QVERIFY(parseFeatureList("1:a|0-65534|7-8", list)); // 1 + 65535 fits, the next range does not
    // The overflowing range is skipped while the earlier entries stay, and the call still
    // succeeds.
    QCOMPARE(list.size(), 65536);
    QCOMPARE(list.last().value<ZDFeatureInfo>().key, QStringLiteral("65534"));
    list.clear();
    // the left bound does not read as signed (0): 0 up to the top of the unsigned range
    QVERIFY(!parseFeatureList("18446744073709551615-18446744073709551615", list));

    QStringList keys{"x"};
    // Refused expansions leave the key list as it was.
    QVERIFY(!::limitKeys("0-70000", keys));
    QVERIFY(!::limitKeys("0-40000|0-40000", keys));
    QCOMPARE(keys, QStringList{"x"});

    ZDLimitPairs pairs;
    // parseLimitValues refuses a range too wide to expand and leaves pairs empty.
    QVERIFY(!parseLimitValues("0-2147483647", pairs));
    QVERIFY(pairs.isEmpty());
    // 2147483600 to 2147483647 is 48 values, and the last pair reaches the largest int without
    // overflow.
    QVERIFY(parseLimitValues("2147483600-2147483647", pairs));
    QCOMPARE(pairs.size(), 48);
    QCOMPARE(pairs.last().first.toInt(), 2147483647);

    _tagZDPropertyItem item;
    item.limit = "0-18446744073709551615";
    item.stringList = "0:Off|1-4294967295";
    // 0 takes its option text; 4294967295 lies in the range entry and 4294967296 beyond it, and
    // both show as themselves without either range being expanded.
    QCOMPARE(item.displayText("0"), QStringLiteral("Off"));
    QCOMPARE(item.displayText("4294967295"), QStringLiteral("4294967295"));
    QCOMPARE(item.displayText("4294967296"), QStringLiteral("4294967296"));
    // The time check comes after every call, so any one expansion fails it.
    QVERIFY2(timer.elapsed() < zdtest::kHangBoundMs, "wide ranges were expanded");
}

void TestControlsText::displayText_data()
{
    QTest::addColumn<QString>("stringList");
    QTest::addColumn<QString>("children"); // key:shown of a StringList child, '|'-separated
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    // An option text is shown only when the limit allows the value; otherwise, or without a
    // matching option, the value itself is shown.
    QTest::newRow("option not allowed") << "1:One|3:Three" << "" << "1-2" << "3" << "3";
    QTest::newRow("option allowed") << "1:One|3:Three" << "" << "1-2" << "1" << "One";
    QTest::newRow("no option") << "1:One" << "" << "" << "7" << "7";
    // A StringList child is consulted before the stringList text.
    QTest::newRow("children first") << "1:List" << "1:Child" << "" << "1" << "Child";
    // An unreadable or reversed limit allows every value, a range entry shows the number itself,
    // and the first of two matching options wins.
    QTest::newRow("unreadable limit allows all") << "3:Three" << "" << "x-2" << "3" << "Three";
    QTest::newRow("reversed limit allows all") << "3:Three" << "" << "5-4" << "3" << "Three";
    QTest::newRow("range entry") << "0:Off|1-9" << "" << "" << "5" << "5";
    QTest::newRow("first match wins") << "1:A|1:B" << "" << "" << "1" << "A";
    // The limit also applies to children: 1 lies outside the limit 2, so it stays 1.
    QTest::newRow("limit on children") << "" << "1:One|2:Two" << "2" << "1" << "1";
}

void TestControlsText::displayText()
{
    QFETCH(QString, children);
    _tagZDPropertyItem item;
    QFETCH(QString, stringList);
    QFETCH(QString, limit);
    item.stringList = stringList;
    item.limit = limit;
    if (!children.isEmpty()) {
        QVariantList options;
        parseFeatureList(children, options);
        item.children.insert("stringlist", options); // the name is matched without case
    }
    QFETCH(QString, value);
    QTEST(item.displayText(value), "shown");
}

void TestControlsText::lookups()
{
    _tagZDPropertyInfo info;
    // P1 holds G1 (a, b) and G2 (c), P2 holds G1 (b, d); d becomes a SpinBox, P2's G1 gets a
    // trigger on c, and item c of P1 one on a.
    info.appendPages({newPage("P1", {{"G1", {"a", "b"}}, {"G2", {"c"}}}), newPage("P2", {{"G1", {"b", "d"}}})});
    info.pages[1]->groups[0]->items[1]->controlType = "SpinBox";
    info.pages[1]->groups[0]->triggers.addGroup({false, {{"c", "1", 0}}});
    info.pages[0]->groups[1]->items[0]->triggers.addGroup({false, {{"a", "1", 0}}});

    QCOMPARE(info.findPage("P2"), info.pages[1]);
    // Page ids match with case, and an empty id finds nothing.
    QVERIFY(!info.findPage("p2"));
    QVERIFY(!info.findPage(""));
    // Without a page, the first group in document order answers; a page id narrows the search.
    QCOMPARE(info.findGroup("G1"), info.pages[0]->groups[0]);
    QCOMPARE(info.findGroup("G1", "P2"), info.pages[1]->groups[0]);
    QVERIFY(!info.findGroup(""));
    QCOMPARE(info.findGroupInPage("P2", "G1"), info.pages[1]->groups[0]);
    QVERIFY(!info.findGroupInPage("", "G1"));
    QVERIFY(!info.findGroupInPage("P1", ""));
    QCOMPARE(info.findItem("b"), info.pages[0]->groups[0]->items[1]);
    // b is found first in P1 unless a page is given; G2 holds no b, so the group filter gives
    // null.
    QCOMPARE(info.findItem("b", "", "P2"), info.pages[1]->groups[0]->items[0]);
    QVERIFY(!info.findItem("b", "G2"));
    QVERIFY(!info.findItem(""));
    // a, b and c in P1 and b in P2 are ComboBoxes; d is the one SpinBox, found through a group id
    // that both pages use.
    QCOMPARE(info.findItemsByControlType("ComboBox").size(), 4);
    QCOMPARE(info.findItemsByControlType("SpinBox", "G1").size(), 1);
    QVERIFY(info.findItemsByControlType("").isEmpty());
    QCOMPARE(info.findPageOfItem("d"), info.pages[1]);
    QVERIFY(!info.findPageOfItem("zz"));
    // allItemsIn holds only when every item id is listed; an empty list fails for a filled info
    // but holds for one with no pages.
    QVERIFY(info.allItemsIn({"a", "b", "c", "d"}));
    QVERIFY(!info.allItemsIn({"a", "b", "c"}));
    QVERIFY(!info.allItemsIn({}));
    QVERIFY(_tagZDPropertyInfo().allItemsIn({}));
    // Trigger links count both on groups and on items: P1's a sits on an item, P2's c on a group.
    QVERIFY(info.pages[0]->hasTriggerLink("a"));
    QVERIFY(info.pages[1]->hasTriggerLink("c"));
    QVERIFY(!info.pages[0]->hasTriggerLink("c"));
    QVERIFY(!info.pages[0]->hasTriggerLink(""));

    _tagZDPropertyItem &item = *info.pages[0]->groups[0]->items[0];
    // An empty name is refused; attribute names match with case, unlike the children names
    // displayText looks up.
    QVERIFY(!item.setAttribute("", "x"));
    QVERIFY(item.setAttribute("MinWidth", "10"));
    QCOMPARE(item.attribute("MinWidth"), QVariant(QStringLiteral("10")));
    QVERIFY(!item.attribute("minwidth").isValid());
    QVERIFY(!item.setChildValue("", {}));
    QVERIFY(item.setChildValue("StringList", {1}));
    QCOMPARE(item.children.value("StringList").toList().size(), 1);
}

void TestControlsText::mergePages()
{
    _tagZDPropertyInfo info;
    info.appendPages({newPage("A", {{"G1", {"a"}}})});
    QVector<_tagZDPropertyPage *> incoming{newPage("A", {{"G2", {"b"}}, {"G3", {}}}), newPage("B", {{"G4", {"c"}}}),
                                           newPage("C", {})};
    _tagZDPropertyPage *known = incoming[0];
    // Groups of a page already known move into it after its own, leaving the incoming page empty;
    // new pages move across in order, C although it has no groups; only the known page stays in
    // incoming, and the caller still owns it.
    QVERIFY(info.mergePages(incoming));
    QCOMPARE(incoming.size(), 1);
    QCOMPARE(incoming[0], known);
    QVERIFY(known->groups.isEmpty());
    QCOMPARE(info.pages.size(), 3);
    QCOMPARE(info.pages[1]->id, QStringLiteral("B"));
    QCOMPARE(info.pages[2]->id, QStringLiteral("C"));
    QCOMPARE(info.pages[0]->groups.size(), 3);
    QCOMPARE(info.pages[0]->groups[1]->id, QStringLiteral("G2"));
    QCOMPARE(info.pages[0]->groups[2]->id, QStringLiteral("G3"));
    deletePages(incoming);
}

void TestControlsText::removeItems()
{
    _tagZDPropertyInfo info;
    info.appendPages({newPage("A", {{"G1", {"a", "b"}}, {"G2", {"c"}}}), newPage("B", {{"G3", {"d"}}})});
    info.pages[0]->groups[0]->items[0]->controlType = "SpinBox";
    // The first call removes b alone; with an empty id list every ComboBox goes, so c and d are
    // removed while the SpinBox a stays, and G2 is kept though emptied.
    QCOMPARE(info.removeItems({"b"}, {"ComboBox"}), QStringList{"b"});
    QCOMPARE(info.removeItems({}, {"ComboBox"}), (QStringList{"c", "d"}));
    QCOMPARE(info.pages[0]->groups[0]->items.size(), 1);
    QCOMPARE(info.pages[0]->groups[0]->items[0]->id, QStringLiteral("a"));
    QVERIFY(info.pages[0]->groups[1]->items.isEmpty());
}

QTEST_GUILESS_MAIN(TestControlsText)
#include "tst_controls_text.moc"
