// The parameter value tree: XML and JSON forms (checked against Python's own readers), the
// reader edge cases, lookup and store rules, and the conversions from and into descriptions.

#include "DeepXml.h"
#include "TestSupport.h"
#include "controls/ZDParamTree.h"

#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

ZDParamValue param(const QVariant &value, const QString &type = QString(), const QString &flags = QString())
{
    return ZDParamValue{value, type, flags, false};
}

// page|group|id|type|flags|value lines of a tree, in the writers' order.
QStringList listing(const ZDParamTree &tree)
{
    // Flattens a tree into one line per entry: page, then group, then id, in the containers' own
    // order. For a repeated id within a group, the occurrence inserted last comes first.
    QStringList lines;
    for (auto page = tree.cbegin(); page != tree.cend(); ++page)
        for (auto group = page->cbegin(); group != page->cend(); ++group)
            for (auto p = group->cbegin(); p != group->cend(); ++p)
                lines << QStringList{page.key(), group.key(), p.key(), p->type, p->flags, p->value.toString()}.join('|');
    return lines;
}

// A listing as the text forms give it back: the default type names left out.
QStringList withDefaultTypesLeftOut(QStringList lines)
{
    // Field 3 is the type. A value holding '|' splits into extra fields, but join restores it, so
    // only the type changes.
    for (QString &line : lines) {
        QStringList f = line.split('|');
        if (isDefaultParamType(f[3]))
            f[3].clear();
        line = f.join('|');
    }
    return lines;
}

// The same listing as Python's xml.etree and json read our texts.
QStringList pythonListing(const QString &text, bool json)
{
    // Reads UTF-8 from stdin, and argv[1] chooses json or xml. In xml mode the asserts also check
    // that there is no XML declaration, that the root is a bare Property, and that Page and Group
    // carry only Id. A missing Type, Flags or text becomes empty, matching the listing's empty
    // fields.
    static const char *script = R"(
import sys, json, xml.etree.ElementTree as ET
data = sys.stdin.buffer.read().decode('utf-8')
out = []
if sys.argv[1] == 'json':
    for page, groups in json.loads(data).items():
        for group, params in groups.items():
            for p in params:
                out.append('|'.join([page, group, p['Id'], p.get('Type', ''), p.get('Flags', ''), p['Param']]))
else:
    assert not data.startswith('<?xml')
    root = ET.fromstring(data)
    assert root.tag == 'Property' and not root.attrib
    for page in root:
        assert page.tag == 'Page' and set(page.attrib) == {'Id'}
        for group in page:
            assert group.tag == 'Group' and set(group.attrib) == {'Id'}
            for p in group:
                assert p.tag == 'Param'
                out.append('|'.join([page.get('Id'), group.get('Id'), p.get('Id'), p.get('Type', ''),
                                     p.get('Flags', ''), p.text or '']))
sys.stdout.buffer.write('\n'.join(out).encode('utf-8'))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script),
                                                      json ? QStringLiteral("json") : QStringLiteral("xml")});
    // Each failure comes back as a one-line list holding the reason or Python's stderr (a failed
    // assert exits non-zero), so the QCOMPARE that follows fails and prints it.
    if (!python.waitForStarted(zdtest::kHangBoundMs))
        return {QStringLiteral("python did not start")};
    python.write(text.toUtf8());
    python.closeWriteChannel();
    if (!python.waitForFinished(zdtest::kHangBoundMs) || python.exitCode() != 0)
        return {QString::fromUtf8(python.readAllStandardError())};
    const QString out = QString::fromUtf8(python.readAllStandardOutput());
    // Splitting an empty string would give one empty line, so no output maps to an empty list.
    return out.isEmpty() ? QStringList() : out.split('\n');
}

// Covers empty page and group ids (which sort first), a page inserted before a smaller one, and a
// repeated id with two types. It also has characters XML must escape, non-ASCII text, edge spaces
// and an empty value, with default and non-default types mixed.
ZDParamTree sampleTree()
{
    ZDParamTree tree;
    tree["P2"]["G"].insert("x", param(QStringLiteral("1")));
    tree["P1"]["G2"].insert("dup", param(QStringLiteral("first"), "JSON"));
    tree["P1"]["G2"].insert("dup", param(QStringLiteral("second <&>\"'"), "int", "Unstore"));
    tree["P1"]["G1"].insert("a", param(QStringLiteral("ü 中"), "string"));
    tree["P1"]["G1"].insert("b", param(QStringLiteral(" spaced "), "range_int"));
    tree[""][""].insert("e", param(QStringLiteral(""), "double"));
    return tree;
}

_tagZDPropertyItem *addItem(_tagZDPropertyGroup *group, const QString &id, const QVariant &value,
                            const QString &triggers = QString())
{
    // Each item made here is a LineEdit returning int, and only id "u" is marked Unstore. The
    // trigger text is split on ';', and the group is added only when parseTriggerLinks returns
    // true.
    auto *item = new _tagZDPropertyItem;
    item->id = id;
    item->controlType = "LineEdit";
    item->returnType = "int";
    item->flags = id == "u" ? "Unstore" : "";
    item->value = value;
    _tagZDTriggerGroup g;
    if (parseTriggerLinks(triggers, g.links, ";"))
        item->triggers.addGroup(g);
    group->items.append(item);
    return item;
}

} // namespace

// QtTest runs each private slot as a test; a slot ending in _data fills the rows for the slot of
// the same name without it.
class TestControlsParams : public QObject
{
    Q_OBJECT
private slots:
    void xmlForm();
    void jsonForm();
    void emptyForms();
    void writerRules();
    void xmlReader_data();
    void xmlReader();
    void jsonReader();
    void findParam_data();
    void findParam();
    void setParam();
    void fromAndIntoDescription();
};

void TestControlsParams::xmlForm()
{
    const ZDParamTree tree = sampleTree();
    QString xml;
    QVERIFY(paramsToXml(tree, xml));
    // One space of indent per level. The page and group with empty Id sort before P1 and P2, so
    // they are written first.
    QVERIFY(xml.startsWith("<Property>\n <Page Id=\"\">\n  <Group Id=\"\">\n"));
    // default type names are left out and read back empty; others are kept
    QStringList expected = withDefaultTypesLeftOut(listing(tree));
    QCOMPARE(pythonListing(xml, false), expected);
    const QString last = QStringLiteral("P1|G2|dup||Unstore|second <&>\"'");
    QVERIFY(expected.contains(last)); // the occurrence inserted last is written first
    // The two "dup" lines are adjacent, newest first, because listing walks the same order the
    // writer does.
    QCOMPARE(expected.indexOf(last) + 1, expected.indexOf("P1|G2|dup|JSON||first"));

    ZDParamTree back;
    QVERIFY(paramsFromXml(xml, back));
    // the same entries; the two occurrences of "dup" come back in reverse
    QStringList backLines = listing(back);
    QCOMPARE(backLines.size(), expected.size());
    backLines.sort();
    expected.sort();
    QCOMPARE(backLines, expected);
    QCOMPARE(back["P1"]["G2"].count("dup"), 2);
}

void TestControlsParams::jsonForm()
{
    ZDParamTree tree = sampleTree();
    // The JSON writer treats neither a number nor a bool as text, and a page with no written entry
    // is dropped entirely.
    tree["P3"]["G"].insert("n", param(5));     // not text: left out, and so is P3
    tree["P2"]["G"].insert("b", param(true));  // left out, x stays
    QString text;
    QVERIFY(paramsToJsonText(tree, text));
    // Compact output: the only space allowed is inside the " spaced " value.
    QVERIFY(!text.contains(' ') || text.contains("\" spaced \""));
    QVERIFY(!text.contains('\n'));
    QVERIFY(!text.contains("P3"));
    // Compared with a fresh sample tree, which proves the two non-text entries added above were
    // dropped.
    const QStringList expected = withDefaultTypesLeftOut(listing(sampleTree()));
    QCOMPARE(pythonListing(text, true), expected);

    ZDParamTree back;
    QVERIFY(paramsFromJson(QJsonDocument::fromJson(text.toUtf8()).object(), back));
    QCOMPARE(back["P1"]["G2"].count("dup"), 2);
    QCOMPARE(back["P1"]["G1"].value("b").type, QStringLiteral("range_int"));
    // "string" is a default type, so it is not written and reads back empty, while "range_int"
    // survives.
    QCOMPARE(back["P1"]["G1"].value("a").type, QString());
    QCOMPARE(back["P1"]["G2"].values("dup").size(), 2);
}

void TestControlsParams::emptyForms()
{
    // Starting from "old" shows that the writers replace the output rather than append to it.
    QString xml = "old";
    QVERIFY(paramsToXml({}, xml));
    QCOMPARE(xml, QStringLiteral("<Property/>\n"));
    QString json = "old";
    QVERIFY(paramsToJsonText({}, json));
    QCOMPARE(json, QStringLiteral("{}"));
    ZDParamTree emptyGroups;
    // A group with no entries and a page with no groups produce nothing, so the result equals that
    // of an empty tree.
    emptyGroups["P"]["G"];
    emptyGroups["Q"];
    QVERIFY(paramsToXml(emptyGroups, xml));
    QCOMPARE(xml, QStringLiteral("<Property/>\n"));
}

void TestControlsParams::writerRules()
{
    ZDParamTree tree;
    // In XML an int is written as its text, and a QPoint or an invalid value as an empty element.
    // The JSON side keeps only j, the one text value.
    tree["P"]["G"].insert("i", param(5, "int"));
    tree["P"]["G"].insert("v", param(QVariant(QPoint(1, 2))));
    tree["P"]["G"].insert("w", param(QVariant()));
    tree["P"]["G"].insert("j", param(QStringLiteral("{}"), "JSON"));
    QString xml;
    paramsToXml(tree, xml);
    QVERIFY2(xml.contains("<Param Id=\"i\">5</Param>"), qPrintable(xml));
    QVERIFY2(xml.contains("<Param Id=\"v\"></Param>"), qPrintable(xml)); // cannot become text
    QVERIFY2(xml.contains("<Param Id=\"w\"></Param>"), qPrintable(xml));
    QVERIFY2(xml.contains("Type=\"JSON\""), qPrintable(xml));
    QJsonObject json;
    paramsToJson(tree, json);
    const QJsonArray params = json["P"].toObject()["G"].toArray();
    QCOMPARE(params.size(), 1);
    QCOMPARE(params[0].toObject()["Type"].toString(), QStringLiteral("JSON"));
    // the output object keeps its other keys; a written page replaces its key
    QJsonObject target{{"keep", 1}, {"P", 2}};
    paramsToJson(tree, target);
    QCOMPARE(target["keep"].toInt(), 1);
    QVERIFY(target["P"].isObject());
}

void TestControlsParams::xmlReader_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("ok");
    // Every row reads into the same two-page tree, so a false result must leave A and B as they
    // were.
    QTest::addColumn<QStringList>("lines"); // after reading into a tree holding pages A and B
    const QStringList ab{"A|g|a|||1", "B|g|b|||2"};
    QTest::newRow("lower-case root") << "<property><Page Id=\"B\"/></property>" << false << ab;
    QTest::newRow("syntax error") << "<Property><Page>" << false << ab;
    QTest::newRow("empty text") << "" << false << ab;
    // Reading a page replaces the stored page of that Id wholesale, so B loses group g and gets h.
    QTest::newRow("B replaced, A kept")
        << "<Property><Page Id=\"B\"><Group Id=\"h\"><Param Id=\"c\" Flags=\"F\">3</Param></Group></Page></Property>"
        << true << QStringList{"A|g|a|||1", "B|h|c||F|3"};
    // Params with an empty or missing Id are skipped. The group and page then hold nothing and are
    // not stored, so B keeps its old contents.
    QTest::newRow("empty Id skipped, empty group and page not stored")
        << "<Property><Page Id=\"B\"><Group><Param Id=\"\">x</Param><Param>y</Param></Group></Page></Property>"
        << true << ab;
    // A page without Id is stored under the empty key and listed first. A Param's text includes
    // that of nested elements, with leading spaces kept.
    QTest::newRow("page without Id")
        << "<Property><Page><Group><Param Id=\"z\">  t <b>u</b></Param></Group></Page></Property>" << true
        << QStringList{"||z|||  t u", "A|g|a|||1", "B|g|b|||2"};
    // The later group with Id g replaces the earlier one; the unknown element and the comment are
    // passed over.
    QTest::newRow("second group of an Id wins")
        << "<Property><Page Id=\"C\"><Group Id=\"g\"><Param Id=\"p\">1</Param></Group>"
           "<Group Id=\"g\"><Param Id=\"q\">2</Param></Group><Other/></Page><!-- c --></Property>"
        << true << QStringList{"A|g|a|||1", "B|g|b|||2", "C|g|q|||2"};
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000})
        QTest::addRow("%d levels", levels)
            << QString::fromLatin1(deepxml::nested(levels, "<Property><Page Id=\"B\"><Group Id=\"h\">",
                                                   "</Group></Page></Property>", "Param"))
            << false << ab;
}

void TestControlsParams::xmlReader()
{
    QFETCH(QString, xml);
    ZDParamTree tree;
    tree["A"]["g"].insert("a", param(QStringLiteral("1")));
    tree["B"]["g"].insert("b", param(QStringLiteral("2")));
    QTEST(paramsFromXml(xml, tree), "ok");
    QTEST(listing(tree), "lines");
}

void TestControlsParams::jsonReader()
{
    // A Param that is missing, numeric, bool or null is kept, with missing and null giving invalid
    // values. Entries with a non-string or missing Id are skipped, as are non-objects, an empty
    // group array, a group that is not an array, and a page that is not an object.
    const QByteArray text = R"({"A":{"g":[{"Id":"p","Param":"1"},{"Id":"q"},{"Id":5,"Param":"x"},{"Param":"y"},
        7,{"Id":"n","Param":2.5,"Type":"JSON","Flags":"Unstore"},{"Id":"b","Param":true},{"Id":"z","Param":null}],
        "h":[],"k":"notarray"},"B":[1],"C":{"g":[{"Id":"c","Param":"3"}]}})";
    ZDParamTree tree;
    tree["C"]["old"].insert("o", param(QStringLiteral("0")));
    QVERIFY(paramsFromJson(QJsonDocument::fromJson(text).object(), tree));
    // B's value is an array, so B is not stored.
    QCOMPARE(tree.keys(), (QStringList{"A", "C"}));
    QCOMPARE(tree["A"].keys(), QStringList{"g"});
    const ZDParamMap &g = tree["A"]["g"];
    // Keys come back sorted rather than in array order. "h" is empty and "k" is not an array, so g
    // is A's only group.
    QCOMPARE(g.keys(), (QStringList{"b", "n", "p", "q", "z"}));
    QVERIFY(!g.value("q").value.isValid());
    QCOMPARE(g.value("n").value, QVariant(2.5));
    QCOMPARE(g.value("n").type, QStringLiteral("JSON"));
    QCOMPARE(g.value("n").flags, QStringLiteral("Unstore"));
    QCOMPARE(g.value("b").value, QVariant(true));
    QVERIFY(!g.value("z").value.isValid());
    // Reading page C replaces it wholesale, so group "old" is gone.
    QCOMPARE(tree["C"].keys(), QStringList{"g"}); // page C replaced
}

void TestControlsParams::findParam_data()
{
    QTest::addColumn<QString>("groupId");
    QTest::addColumn<QString>("pageId");
    QTest::addColumn<QString>("found"); // value, or empty for not found
    // With no page and no group, pages are searched in key order: A lacks "p", and in B the
    // smaller group g1 comes first.
    QTest::newRow("any page, any group") << "" << "" << "B1";
    // Within C, g2 sorts before g3, so C2 is found rather than C3.
    QTest::newRow("page given") << "" << "C" << "C2";
    QTest::newRow("page and group") << "g2" << "B" << "B2";
    QTest::newRow("group missing in page") << "g3" << "B" << "";
    QTest::newRow("group in any page") << "g3" << "" << "C3";
    QTest::newRow("page missing") << "" << "Z" << "";
}

void TestControlsParams::findParam()
{
    ZDParamTree tree;
    tree["C"]["g3"].insert("p", param(QStringLiteral("C3")));
    tree["C"]["g2"].insert("p", param(QStringLiteral("C2")));
    tree["B"]["g2"].insert("p", param(QStringLiteral("B2")));
    tree["B"]["g1"].insert("p", param(QStringLiteral("B0")));
    tree["B"]["g1"].insert("p", param(QStringLiteral("B1"))); // inserted last: the one found
    tree["A"]["g1"].insert("other", param(QStringLiteral("A")));
    QFETCH(QString, groupId);
    QFETCH(QString, pageId);
    QFETCH(QString, found);
    // Seeded so that a failed lookup can be seen to leave out unchanged.
    ZDParamValue out{QStringLiteral("untouched"), "", "", false};
    QCOMPARE(::findParam(tree, "p", out, groupId, pageId), !found.isEmpty());
    QCOMPARE(out.value.toString(), found.isEmpty() ? QStringLiteral("untouched") : found);
}

void TestControlsParams::setParam()
{
    ZDParamTree tree;
    // With only a group or only a page, an empty tree offers nothing to complete from, so the call
    // fails and stores nothing.
    QVERIFY(!::setParam(tree, "p", param(1), "g", ""));
    QVERIFY(!::setParam(tree, "p", param(1), "", "P"));
    QVERIFY(tree.isEmpty());
    QVERIFY(::setParam(tree, "p", param(1), "g", "P"));
    QVERIFY(::setParam(tree, "p", param(2), "h", "P")); // P now holds p in g and h
    QVERIFY(::setParam(tree, "p", param(3), "g", "Q"));

    // completion: page given -> its greatest group; group given -> first page with it there;
    // none -> the smallest page
    QVERIFY(::setParam(tree, "p", param(4), "", "P"));
    QCOMPARE(tree["P"]["h"].value("p").value, QVariant(4));
    QCOMPARE(tree["P"]["h"].count("p"), 1);
    // With only g given, P is passed over although it holds g, and Q's g takes the value; P's g
    // keeps 1.
    QVERIFY(::setParam(tree, "p", param(5), "g", ""));
    QCOMPARE(tree["Q"]["g"].value("p").value, QVariant(5)); // P has h recorded, Q has g
    QCOMPARE(tree["P"]["g"].value("p").value, QVariant(1));
    // Nothing given picks page P and its group h. The final false adds an occurrence instead of
    // replacing, so h holds two, and findParam returns the newer one, 6.
    QVERIFY(::setParam(tree, "p", param(6), "", "", false));
    QCOMPARE(tree["P"]["h"].count("p"), 2);
    ZDParamValue out;
    QVERIFY(::findParam(tree, "p", out, "h", "P"));
    QCOMPARE(out.value, QVariant(6));
}

void TestControlsParams::fromAndIntoDescription()
{
    _tagZDPropertyInfo info;
    // Two pages with the same Id, to show how a repeated page is stored.
    for (const QString &pageId : {QStringLiteral("P"), QStringLiteral("P")}) {
        auto *page = new _tagZDPropertyPage;
        page->id = pageId;
        info.pages.append(page);
    }
    auto *shown = new _tagZDPropertyGroup;
    shown->id = "G";
    auto *hidden = new _tagZDPropertyGroup;
    hidden->id = "H";
    hidden->visible = false;
    auto *empty = new _tagZDPropertyGroup;
    empty->id = "E";
    info.pages[0]->groups << shown << hidden;
    info.pages[1]->groups << empty;
    // mode has no stored value, only a default. dep shows when mode is 2 and u when mode is 1,
    // while h sits in the hidden group.
    addItem(shown, "mode", QVariant());
    shown->items[0]->defaultValue = "1";
    addItem(shown, "dep", "x", "mode=2");
    addItem(shown, "u", 7, "mode=1");
    addItem(hidden, "h", "y");

    // No visibility filtering here. The later page P, holding only the empty group E, replaces the
    // first, and E is kept although it has no items.
    ZDParamTree all = paramsFromPropertyInfo(&info, false);
    // page P is stored twice: the second (only group E, no items) replaces the first
    QCOMPARE(all.keys(), QStringList{"P"});
    QCOMPARE(all["P"].keys(), QStringList{"E"});
    QVERIFY(all["P"]["E"].isEmpty());
    QVERIFY(paramsFromPropertyInfo(nullptr, false).isEmpty());

    info.pages[1]->id = "Q";
    all = paramsFromPropertyInfo(&info, false);
    QCOMPARE(all["P"].keys(), (QStringList{"G", "H"}));
    // Flags and type are taken from the item's flags and returnType.
    QCOMPARE(all["P"]["G"].value("u").flags, QStringLiteral("Unstore"));
    QCOMPARE(all["P"]["G"].value("u").type, QStringLiteral("int"));
    QVERIFY(!all["P"]["G"].value("mode").value.isValid()); // stored value as it is
    QVERIFY(all["P"]["G"].contains("mode"));

    // visibility judged on the description's values ("mode" falls back to its default "1")
    const ZDParamTree visible = paramsFromPropertyInfo(&info, true);
    QCOMPARE(visible["P"].keys(), QStringList{"G"});
    QCOMPARE(visible["P"]["G"].keys(), (QStringList{"mode", "u"}));
    QCOMPARE(visible["Q"].keys(), QStringList{"E"});

    ZDParamTree values;
    // Of the two occurrences of dep, the one inserted last ("new") is applied.
    values["P"]["G"].insert("dep", param(QStringLiteral("old")));
    values["P"]["G"].insert("dep", param(QStringLiteral("new")));
    // The hidden group still receives its value, and the entry's type JSON leaves the item's
    // returnType as it was.
    values["P"]["H"].insert("h", param(QStringLiteral("z"), "JSON"));
    // The description has no group G in page Q, so this entry matches nothing, and mode keeps its
    // invalid value and its default.
    values["Q"]["G"].insert("mode", param(QStringLiteral("never")));
    QVERIFY(!applyParamsToPropertyInfo(nullptr, values));
    QVERIFY(applyParamsToPropertyInfo(&info, values));
    QCOMPARE(shown->items[1]->value, QVariant(QStringLiteral("new")));
    QCOMPARE(hidden->items[0]->value, QVariant(QStringLiteral("z")));
    QCOMPARE(hidden->items[0]->returnType, QStringLiteral("int"));
    QVERIFY(!shown->items[0]->value.isValid());
    QCOMPARE(shown->items[0]->defaultValue, QVariant(QStringLiteral("1")));
    // An empty tree still succeeds, whereas a null description fails.
    QVERIFY(applyParamsToPropertyInfo(&info, {}));
}

// Runs the slots without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestControlsParams)
#include "tst_controls_params.moc"
