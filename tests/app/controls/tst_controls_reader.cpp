// The property description reader against small fixture files: one that uses every element and
// attribute of the vocabulary, compared field by field, and the edge cases of the reader.

#include "DeepXml.h"
#include "TestControls.h"
#include "controls/ZDPropertyReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Pastes the CONTROLS_FIXTURES macro into QStringLiteral, so it must expand to a string literal;
// fixture("full.xml") gives that folder followed by "/full.xml".
QString fixture(const QString &name)
{
    return QStringLiteral(CONTROLS_FIXTURES "/") + name;
}

// Flattens a variant list of ZDFeatureInfo entries into key:value pairs joined by '|', the same
// shape as the option syntax, so a whole parsed child list compares as one string; a variant that
// holds no list gives an empty string.
QString optionText(const QVariant &list)
{
    QStringList parts;
    for (const QVariant &v : list.toList()) {
        const ZDFeatureInfo info = v.value<ZDFeatureInfo>();
        parts << info.key + QLatin1Char(':') + info.value.toString();
    }
    return parts.join(QLatin1Char('|'));
}

// Each group becomes any(...) or all(...) by matchAll, each link link=values/op, and groups are
// joined by ';'; a non-matchAll group with links M (values 1|2, op 0) and T (values 0, op 1)
// becomes any(M=1|2/0,T=0/1).
QString linkText(const _tagZDTriggerInfo &triggers)
{
    QStringList groups;
    for (const _tagZDTriggerGroup &g : triggers.groups) {
        QStringList links;
        for (const _tagZDTriggerLink &l : g.links)
            links << QStringLiteral("%1=%2/%3").arg(l.link, l.values).arg(l.op);
        groups << QString(g.matchAll ? "all(" : "any(") + links.join(',') + ')';
    }
    return groups.join(';');
}

} // namespace

class TestControlsReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { controlstest::registerStandInControls(); }
    void everyElement();
    void edgeCases();
    void pageFilter_data();
    void pageFilter();
    void noPagesElement();
    void nestedPages();
    void unloadable_data();
    void unloadable();
    void pagesOneByOne();

private:
    // Holds the deep files written by unloadable_data; it lives as long as the test object, so
    // they still exist when unloadable reads them, and it removes them when destroyed.
    QTemporaryDir m_dir;
};

void TestControlsReader::everyElement()
{
    // loadPropertyInfo hands back an owned pointer, null on failure as unloadable shows; the
    // unique_ptr frees the tree even when a failing QCOMPARE returns early.
    std::unique_ptr<_tagZDPropertyInfo> info(loadPropertyInfo(fixture("full.xml")));
    QVERIFY(info);
    QCOMPARE(info->method, QStringLiteral("Camera"));
    QCOMPARE(info->buttons, (QStringList{"Apply", "Close"}));
    QCOMPARE(info->pages.size(), 1);

    const _tagZDPropertyPage *page = info->pages[0];
    QCOMPARE(page->id, QStringLiteral("P1"));
    QCOMPARE(page->displayName, QStringLiteral("#IDS_Page"));
    QCOMPARE(page->styleSheet, QStringLiteral("QWidget{}"));
    QCOMPARE(page->userData, QStringLiteral("pu"));
    QCOMPARE(page->attributes, (ZDValueMap{{"MaxWidth", "600"}}));
    QCOMPARE(page->groups.size(), 1);

    const _tagZDPropertyGroup *group = page->groups[0];
    QCOMPARE(group->id, QStringLiteral("G1"));
    QCOMPARE(group->displayName, QStringLiteral("Group one"));
    QCOMPARE(group->visible, false);
    QCOMPARE(group->showLevel, 3);
    QCOMPARE(group->expand, true);
    // expandSet marks that Expand was written in the file; edgeCases shows an unwritten Expand
    // reading as true with expandSet false.
    QCOMPARE(group->expandSet, true);
    QCOMPARE(group->layout, QStringLiteral("FLayout"));
    QCOMPARE(group->styleSheet, QStringLiteral("gs"));
    QCOMPARE(group->userData, QStringLiteral("gu"));
    QCOMPARE(group->subPropertyWidget, true);
    QCOMPARE(group->attributes, (ZDValueMap{{"Extra", "e"}}));
    QCOMPARE(group->children, (ZDValueMap{{"Note", "second note"}}));
    // attribute first (one group), then each Trigger element as a group of its own
    QCOMPARE(linkText(group->triggers), QStringLiteral("any(M=1|2/0,T=0/1);any(K=5/2);any(L=a|b/0)"));
    // Link Ids are listed in the order of the groups above: the attribute's M and T, then K and L
    // from the Trigger elements.
    QCOMPARE(group->triggerLinks(), (QStringList{"M", "T", "K", "L"}));
    QCOMPARE(group->items.size(), 2);

    const _tagZDPropertyItem *item = group->items[0];
    QCOMPARE(item->id, QStringLiteral("I1"));
    QCOMPARE(item->displayName, QStringLiteral("Item one"));
    QCOMPARE(item->controlType, QStringLiteral("ComboBox"));
    QCOMPARE(item->returnType, QStringLiteral("JSON"));
    QCOMPARE(item->stringList, QStringLiteral("0:Off|1:On"));
    QCOMPARE(item->stringListHide, QStringLiteral("2-3"));
    QCOMPARE(item->limit, QStringLiteral("0-1"));
    QCOMPARE(item->defaultValue, QVariant(QStringLiteral("1")));
    QCOMPARE(item->value, QVariant(QStringLiteral("1")));
    QCOMPARE(item->flags, QStringLiteral("Unstore"));
    QCOMPARE(item->toolTip, QStringLiteral("tip"));
    QCOMPARE(item->userData, QStringLiteral("iu"));
    QCOMPARE(item->visible, false);
    QCOMPARE(item->showLevel, 2);
    QCOMPARE(item->reboot, 1);
    // Reboot stays in the attribute map as text while also feeding the reboot field as 1, so one
    // attribute can appear in both places.
    QCOMPARE(item->attributes, (ZDValueMap{{"MinWidth", "80"}, {"Reboot", "1"}}));
    // The second group's Id and values keep their blanks as written, whereas parseTriggerLinks
    // trims the attribute form.
    QCOMPARE(linkText(item->triggers), QStringLiteral("any(M=1/0);any( N = 1 /0)"));
    QCOMPARE(item->children.size(), 3);
    // "#IDS_Off" is translated; without a language file the key loses its '#'
    QCOMPARE(optionText(item->children.value("StringList")), QStringLiteral("0:IDS_Off|1:On"));
    QCOMPARE(optionText(item->children.value("Options")), QStringLiteral("a:A|b:B"));
    QCOMPARE(item->children.value("Help"), QVariant(QStringLiteral("plain text")));

    const _tagZDPropertyItem *spin = group->items[1];
    QCOMPARE(spin->returnType, QStringLiteral("int"));
    QCOMPARE(spin->showLevel, 1);
    QVERIFY(spin->visible);
    // A missing Default gives an invalid QVariant, not an empty string.
    QVERIFY(!spin->defaultValue.isValid());
}

void TestControlsReader::edgeCases()
{
    std::unique_ptr<_tagZDPropertyInfo> info(loadPropertyInfo(fixture("edges.xml")));
    QVERIFY(info);
    QVERIFY(info->buttons.isEmpty()); // an empty Buttons element is no list
    const _tagZDPropertyGroup *group = info->pages[0]->groups[0];
    QCOMPARE(group->items.size(), 2);
    QCOMPARE(group->items[0]->id, QStringLiteral("first"));
    QCOMPARE(group->items[1]->id, QStringLiteral("last"));
    QCOMPARE(group->items[0]->returnType, QStringLiteral("int"));
    QCOMPARE(group->items[1]->returnType, QString());
    QCOMPARE(group->showLevel, 0);
    QCOMPARE(group->items[1]->showLevel, 0);
    QCOMPARE(group->expand, false);
    // An explicit false Expand still sets expandSet; the next group has none, so it keeps the
    // default true without expandSet.
    QCOMPARE(group->expandSet, true);
    const _tagZDPropertyGroup *plain = info->pages[0]->groups[1];
    QCOMPARE(plain->expand, true);
    QCOMPARE(plain->expandSet, false);
    // a Trigger without Link: an empty Id that no value map holds
    QCOMPARE(linkText(group->triggers), QStringLiteral("any(=1/0)"));
    // The empty Id is absent from {x:1}, and an any group whose links are all absent fails, so the
    // group is hidden; with an empty map the evaluation holds instead.
    QVERIFY(!group->isVisible({{"x", 1}}));
    QVERIFY(group->isVisible({}));
}

void TestControlsReader::pageFilter_data()
{
    QTest::addColumn<QStringList>("filter");
    QTest::addColumn<QStringList>("pages");
    // An empty filter keeps every page; ids match with case, so "b" selects nothing; and the
    // result follows document order, so {C, A} gives A then C.
    QTest::newRow("all") << QStringList() << QStringList{"A", "B", "C"};
    QTest::newRow("B") << QStringList{"B"} << QStringList{"B"};
    QTest::newRow("b") << QStringList{"b"} << QStringList();
    QTest::newRow("C and A") << QStringList{"C", "A"} << QStringList{"A", "C"};
}

void TestControlsReader::pageFilter()
{
    QFETCH(QStringList, filter);
    std::unique_ptr<_tagZDPropertyInfo> info(loadPropertyInfo(fixture("edges.xml"), filter));
    QVERIFY(info);
    QStringList ids;
    for (const _tagZDPropertyPage *page : info->pages)
        ids << page->id;
    QTEST(ids, "pages");
}

void TestControlsReader::noPagesElement()
{
    std::unique_ptr<_tagZDPropertyInfo> info(loadPropertyInfo(fixture("nopages.xml")));
    QVERIFY(info);
    // A file without a Pages element still loads, with no pages but with its method and buttons.
    QVERIFY(info->pages.isEmpty());
    QCOMPARE(info->method, QStringLiteral("M"));
    // An empty middle entry survives as an empty string, whereas an entirely empty Buttons element
    // gives no list at all.
    QCOMPARE(info->buttons, (QStringList{"OK", "", "Cancel"}));
}

void TestControlsReader::nestedPages()
{
    // a Page below two Pages elements is read once for each
    std::unique_ptr<_tagZDPropertyInfo> info(loadPropertyInfo(fixture("nested.xml")));
    QVERIFY(info);
    QStringList ids;
    for (const _tagZDPropertyPage *page : info->pages)
        ids << page->id;
    QCOMPARE(ids, (QStringList{"N", "N", "M"}));
}

void TestControlsReader::unloadable_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("missing") << fixture("missing.xml");
    QTest::newRow("malformed") << fixture("broken.xml");
    QTest::newRow("folder") << QStringLiteral(CONTROLS_FIXTURES);
    QTest::newRow("empty name") << QString();
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000}) {
        const QString path = m_dir.filePath(QStringLiteral("deep%1.xml").arg(levels));
        QFile file(path);
        // A file that cannot be created fails the data setup; the QFile closes when it leaves
        // scope each turn, so the content is on disk before unloadable opens it.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(deepxml::nested(levels, "<Root><Pages><Page Id=\"P\"><Group Id=\"G\">", "</Group></Page></Pages></Root>",
                                   "Item"));
        QTest::addRow("%d levels", levels) << path;
    }
}

void TestControlsReader::unloadable()
{
    QFETCH(QString, file);
    // Both entry points must refuse the same inputs: the single load gives null and the
    // page-by-page load an empty list.
    QVERIFY(!loadPropertyInfo(file));
    QVERIFY(loadPropertyPages(file).isEmpty());
}

void TestControlsReader::pagesOneByOne()
{
    // loadPropertyPages gives one pair per page: its id and a separate info holding only that
    // page, with method and buttons left empty.
    auto pages = loadPropertyPages(fixture("nopages.xml"));
    QVERIFY(pages.isEmpty());
    pages = loadPropertyPages(fixture("edges.xml"));
    QCOMPARE(pages.size(), 3);
    for (const auto &p : pages) {
        QCOMPARE(p.second->pages.size(), 1);
        QCOMPARE(p.second->pages[0]->id, p.first);
        QVERIFY(p.second->method.isEmpty());
        QVERIFY(p.second->buttons.isEmpty());
    }
    // The pairs keep document order, so index 1 is page B, whose first group is GC.
    QCOMPARE(pages[1].first, QStringLiteral("B"));
    QCOMPARE(pages[1].second->pages[0]->groups[0]->id, QStringLiteral("GC"));
    // The caller owns each info in the pairs and must delete it.
    for (const auto &p : pages)
        delete p.second;
}

QTEST_MAIN(TestControlsReader)
#include "tst_controls_reader.moc"
