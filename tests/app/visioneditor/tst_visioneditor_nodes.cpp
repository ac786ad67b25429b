// The workflow node list with its tool, condition, branch and loop rows and the add-tool, branch
// and loop dialogs, against the toolkit of a logged-in simulated camera opened in the vision
// edit frame: the written "Nodes" document and reading it back, the containers' JSON, the tree
// (numbering, removal, moves, operation masks, collapsing), where new rows go (rows always in
// the tree's depth-first order), fresh uuids for a toolkit uuid used twice, input and region
// options, the tool row's indicators and the dialogs.

#include "NodeTestEnv.h"
#include "WidgetTestEnv.h"

#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDPropertyText.h"
#include "device/ZDDeviceResource.h"
#include "visioneditor/Install.h"
#include "visioneditor/nodes/AddWFNodeDlg.h"
#include "visioneditor/nodes/WFNodeBranch.h"
#include "visioneditor/nodes/WFNodeCondition.h"
#include "visioneditor/nodes/WFNodeLoop.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/NavButton.h"
#include "widgets/StateSlider.h"
#include "widgets/ToastLabel.h"

#include <QButtonGroup>
#include <QLabel>
#include <QSpinBox>
#include <QToolButton>
#include <QtTest>

using namespace nodetest;

// Exercises the node list and its dialogs through Qt Test slots that share one editor session.
// initTestCase loads English strings, installs the vision editor, opens solution VNODES1 over an
// overlay main window and checks for three tool groups; cleanupTestCase undoes this in reverse
// order. Every slot depends on that session for toolkit defaults, translated texts and the device
// resource. Most tree slots rebuild the same thirteen-node workflow with Nested::build and check
// rows through shape and rowsFollowTree. The local helpers turn nodes, XML and feature lists into
// plain strings so that each expectation is a single QCOMPARE, and the metatype declarations let
// CompareOp and LogicOp lists serve as data columns.
Q_DECLARE_METATYPE(CompareOp)
Q_DECLARE_METATYPE(LogicOp)

namespace {

// Builds the record that stopAt hands to toXml: the node's tool fields are copied into the
// ZDToolNode part, then its current properties are added on top.
ZDNodeData nodeData(const WFNode *n)
{
    ZDNodeData d;
    // Assigning through the base reference fills only the inherited tool fields, which is why the
    // properties need a separate step on the next line.
    static_cast<ZDToolNode &>(d) = n->toolNode();
    d.properties = n->properties();
    return d;
}

// Gives a node's properties in the text form paramsToXml writes. roundTrip compares these strings
// node by node, and nodeElement parses one with canonicalText.
QString propertyXml(const WFNode *n)
{
    QString xml;
    paramsToXml(n->properties(), xml);
    return xml;
}

// Element names, attributes sorted, then children: a form that does not depend on the order in
// which QDom writes attributes.
QString canonical(const QDomElement &e)
{
    QStringList attrs;
    const QDomNamedNodeMap map = e.attributes();
    // Each attribute becomes name=value, such as Index=1, and sorting these strings fixes an order
    // that no longer depends on how the writer arranged them.
    for (int i = 0; i < map.count(); ++i)
        attrs << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
    attrs.sort();
    // An element without attributes still gets empty brackets, which is how nodeElement's expected
    // Property[] is produced.
    QString out = e.tagName() + QLatin1Char('[') + attrs.join(QLatin1Char(',')) + QLatin1Char(']');
    QStringList kids;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        kids << canonical(c);
    // Text is added only on leaf elements. On an element with children, QDomElement::text() would
    // join the text of every descendant and repeat it.
    if (kids.isEmpty() && !e.text().isEmpty())
        out += QLatin1Char('"') + e.text() + QLatin1Char('"');
    // Children keep their document order inside parentheses, separated by spaces, for example
    // Node[...](Property[]).
    return kids.isEmpty() ? out : out + QLatin1Char('(') + kids.join(QLatin1Char(' ')) + QLatin1Char(')');
}

QString canonicalText(const QString &xml)
{
    QDomDocument doc;
    // If the input does not parse, the result is the fixed text <bad> rather than an error.
    return doc.setContent(xml) ? canonical(doc.documentElement()) : QStringLiteral("<bad>");
}

// The "Index" values and uuids of every element in document order.
void walk(const QDomElement &e, QStringList &indexes, QStringList &uuids)
{
    // Visits children in pre-order, so both lists follow document order. The element passed in is
    // never examined itself, so the master root adds nothing.
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        if (c.hasAttribute(QStringLiteral("Index")))
            indexes << c.attribute(QStringLiteral("Index"));
        // Only elements that carry a Method attribute contribute a uuid. A Nodes element holding
        // just a Uuid, like the loop body in roundTrip's stored example, adds nothing.
        if (c.hasAttribute(QStringLiteral("Method")))
            uuids << c.attribute(QStringLiteral("Uuid"));
        walk(c, indexes, uuids);
    }
}

// Flattens feature infos into name|key|value entries joined by semicolons, for example
// int|<uuid>#count|Blob 3.Count. An empty name leaves a leading bar, as in |VX_INPUT_IMAGE|Camera
// image.
QString featureText(const QVariantList &list)
{
    QStringList out;
    for (const QVariant &v : list) {
        const ZDFeatureInfo f = v.value<ZDFeatureInfo>();
        out << f.name + QLatin1Char('|') + f.key + QLatin1Char('|') + f.value.toString();
    }
    return out.join(QLatin1Char(';'));
}

// Produces a toolkit record with its own display name. Clearing the uuid makes addNode generate an
// eight-character one. The default displayNo of -1 lets the list number the row, which is why
// numbering expects 1, 2, 3.
ZDToolNode named(const QString &method, const QString &name, int displayNo = -1)
{
    ZDToolNode t = toolOf(method);
    t.displayName = name;
    t.displayNo = displayNo;
    t.uuid.clear();
    return t;
}

// Every branch row uses method vxBranchNode, with its kind (IF, ELSE IF or ELSE) as display name
// and number 0, so shape shows it as, for example, 2:IF 0.
ZDToolNode branchRecord(const QString &kind)
{
    ZDToolNode t;
    t.method = QStringLiteral("vxBranchNode");
    t.displayName = kind;
    t.displayNo = 0;
    return t;
}

// Every compare built here tests int u#count > the fixed value 3. Only id and name vary, and the
// JSON expectations below depend on that.
CompareOp compare(const QString &id, const QString &name)
{
    return CompareOp{id, name, QStringLiteral("int"), QStringLiteral("u#count"), QStringLiteral(">"),
                     QStringLiteral("FIXED"), QStringLiteral("3")};
}

// Reads the conditions parameter from group vxKitInputs on page ID_Page_Setting as Type:value, for
// example JSON:{}. An empty result means findProperty found no such parameter.
QString conditionsOf(const WFNode *n)
{
    ZDParamValue v;
    return n->findProperty(QStringLiteral("conditions"), v, QStringLiteral("vxKitInputs"),
                           QStringLiteral("ID_Page_Setting"))
               ? v.type + QLatin1Char(':') + v.value.toString()
               : QString();
}

// The nested workflow: camera, benchmark, blob, a loop whose body holds a condition with IF
// (two tools), ELSE IF and ELSE, then a top-level condition with one IF holding a tool.
struct Nested
{
    // Handles to the rows in the order build adds them, which is also their row and document
    // order. stopAt and placement look the rows up under these same names.
    WFNode *camera, *bench, *blob, *loop, *inner, *ifBranch, *t1, *t2, *elseIf, *elseBranch, *outer, *outerIf, *t3;

    void build(WFNodeListWidget &list)
    {
        // Camera and benchmark come from the toolkit unchanged. They are the two rows
        // clearKeepsFixedRows keeps, and they show no number in shape.
        camera = list.addNode(toolOf(QStringLiteral("vxCamera")), QString(), true);
        bench = list.addNode(toolOf(QStringLiteral("vxBenchMarkMap")), QString(), true);
        // Named tools and containers are numbered in the order they are added: roundTrip expects
        // Blob 3, Loop 4, Cond 5, Blob 6, Once 7, Cond 8 and Blob 9, while branches stay at 0.
        blob = list.addNode(named(QStringLiteral("vxBlob"), QStringLiteral("Blob")), QString(), true);
        loop = list.addNode(named(QStringLiteral("vxLoopNode"), QStringLiteral("Loop")), QString(), true);
        inner = list.addNode(named(QStringLiteral("vxConditionNode"), QStringLiteral("Cond")), loop->uuid(), true);
        ifBranch = list.addNode(branchRecord(QStringLiteral("IF")), inner->uuid(), true);
        t1 = list.addNode(named(QStringLiteral("vxBlob"), QStringLiteral("Blob")), ifBranch->uuid(), true);
        t2 = list.addNode(named(QStringLiteral("vxOnce"), QStringLiteral("Once")), ifBranch->uuid(), true);
        // With the IF current, the ELSE IF and ELSE added next line up after it. This gives IF,
        // ELSE IF, ELSE in both the tree and the rows, as roundTrip's shape shows.
        list.setCurrentItem(ifBranch->item());
        elseIf = list.addNode(branchRecord(QStringLiteral("ELSE IF")), inner->uuid(), true);
        elseBranch = list.addNode(branchRecord(QStringLiteral("ELSE")), inner->uuid(), true);
        // With the loop current, a top-level node goes after the loop's whole block, so outer
        // follows elseBranch. This is placement's first case.
        list.setCurrentItem(loop->item());
        outer = list.addNode(named(QStringLiteral("vxConditionNode"), QStringLiteral("Cond")), QString(), true);
        outerIf = list.addNode(branchRecord(QStringLiteral("IF")), outer->uuid(), true);
        t3 = list.addNode(named(QStringLiteral("vxBlob"), QStringLiteral("Blob")), outerIf->uuid(), true);

        // This cast, and the branch and loop casts below, depend on addNode creating a
        // WFNodeCondition, WFNodeBranch or WFNodeLoop for these methods.
        auto *c = static_cast<WFNodeCondition *>(inner);
        // The set has one compare, cmpA0001 named A, and one OR logic, lgcB0001 named B, that
        // depends on it. roundTrip checks that the logic's dep_ids survive a reload.
        c->setConditionSet(ConditionSet{c->uuid(), {compare(QStringLiteral("cmpA0001"), QStringLiteral("A"))},
                                        {LogicOp{QStringLiteral("lgcB0001"), QStringLiteral("B"), QStringLiteral("OR"),
                                                 {QStringLiteral("cmpA0001")}}}});
        // A branch refers to an operation by the condition's uuid, a hash and the operation id,
        // for example <inner uuid>#cmpA0001.
        static_cast<WFNodeBranch *>(ifBranch)->setCondition({c->uuid() + QStringLiteral("#cmpA0001"), QStringLiteral("A")});
        static_cast<WFNodeBranch *>(elseIf)->setCondition({c->uuid() + QStringLiteral("#lgcB0001"), QStringLiteral("B")});
        // The loop setting is counter 12, timer 30, ending on compare A. roundTrip reads the
        // counter 12 back after reloading.
        static_cast<WFNodeLoop *>(loop)->setLoopSetting({12, 30, c->uuid() + QStringLiteral("#cmpA0001")});
        // Setting minArea to 42 on t1 changes its property text, so roundTrip's per-node property
        // comparison also covers a value that differs from the toolkit's.
        ZDPropertyValue values = t1->properties();
        setParam(values, QStringLiteral("minArea"), ZDParamValue{QStringLiteral("42"), QString(), QString()},
                 QStringLiteral("vxKitInputs"), QStringLiteral("ID_Page_Setting"));
        t1->setProperties(values);
    }
};

} // namespace

// Qt Test runs the private slots in declaration order, with initTestCase first and cleanupTestCase
// last. Each _data slot supplies the rows for the slot of the same name.
class TstVisionEditorNodes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void nodeElement();
    void roundTrip();
    void stopAt_data();
    void stopAt();
    void badDocuments_data();
    void badDocuments();

    void conditionJson_data();
    void conditionJson();
    void conditionJsonRead_data();
    void conditionJsonRead();
    void branchJson_data();
    void branchJson();
    void loopJson_data();
    void loopJson();
    void containersStoreTheirJson();

    void numbering();
    void removeLoop();
    void clearKeepsFixedRows();
    void moveContainerBlock();
    void moveRefused();
    void operationMasks();
    void collapseAndExpand();

    void placement_data();
    void placement();
    void toolkitUuidUsedTwice();

    void inputOptions();
    void regionOptions();
    void indicators_data();
    void indicators();
    void rowPieces();

    void addToolDialog();
    void addToolDialogDeadResource();
    void branchDialog();
    void loopDialog();

private:
    // The window stands in as ::mainFrame for the whole run. It is deleted in cleanupTestCase only
    // after the editor has been closed.
    OverlayWindow *m_main = nullptr;
    // The editor session on solution VNODES1. Its frame supplies the image view that regionOptions
    // stores regions in.
    OpenEditor m_editor;
};

void TstVisionEditorNodes::initTestCase()
{
    devtest::initDeviceModelTest();
    widgettest::initEnvironment();
    // Strings and the language setting are forced to English because expectations compare
    // translated texts, such as Not configured and the add dialog's prompts.
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    ZDSettings::instance()->setValue(QStringLiteral("language"), QStringLiteral("en"), QStringLiteral("default"));
    installVisionEditor();
    // ::mainFrame is set before the editor opens and is cleared again in cleanupTestCase before
    // the window is deleted.
    m_main = new OverlayWindow;
    m_main->resize(1400, 800);
    ::mainFrame = m_main;
    QVERIFY(m_editor.open(QStringLiteral("VNODES1")));
    QVERIFY(SolutionEditFrame::instance());
    QVERIFY(openEditorToolkit());
    // The three tool groups match the three group buttons that addToolDialog expects to find.
    QCOMPARE(openEditorToolkit()->toolGroups().size(), 3);
}

void TstVisionEditorNodes::cleanupTestCase()
{
    // The editor is closed first, then the global pointer is cleared, then the window is freed:
    // the reverse of the set-up order.
    m_editor.close();
    ::mainFrame = nullptr;
    delete m_main;
}

// ---- Node element and document

void TstVisionEditorNodes::nodeElement()
{
    WFNodeListWidget list;
    ZDToolNode plain;
    plain.method = QStringLiteral("vxNoSuchTool");
    plain.displayName = QStringLiteral("Plain");
    plain.displayNo = 5; // kept through addNode; written back below with -1
    WFNode *n = list.addNode(plain, QString(), true);
    // A record without a uuid gets an eight-character one, and that uuid is also used as the
    // widget's objectName.
    QCOMPARE(n->uuid().size(), 8);
    QCOMPARE(n->objectName(), n->uuid());
    // An unknown method gets no toolkit defaults, which is why its element below writes an empty
    // Property[].
    QVERIFY(n->properties().isEmpty()); // the toolkit has no such tool
    QDomDocument doc;
    int index = 0;
    bool stopped = true;
    ZDToolNode bare = plain;
    bare.displayNo = -1;
    bare.uuid = n->uuid();
    // The record is put back with displayNo -1, so the written element has no DisplayNo attribute,
    // as the expected canonical text shows.
    n->setToolNode(bare);
    // stopped starts as true to show that toXml clears it when no stop point is given. index is a
    // running counter that this single node advances to 1.
    const QDomElement e = n->toXml(doc, index, ZDNodeData(), stopped);
    QVERIFY(!stopped);
    QCOMPARE(index, 1);
    QCOMPARE(canonical(e),
             QStringLiteral("Node[DisplayName=Plain,Index=1,Method=vxNoSuchTool,Uuid=%1](Property[])").arg(n->uuid()));

    // Toolkit defaults and the function's lists arrive through the open solution editor.
    WFNode *blob = list.addNode(toolOf(QStringLiteral("vxBlob")), QString(), true);
    // These counts are what the toolkit gives vxBlob through the open solution editor. A bare list
    // without that session would not have them.
    QCOMPARE(blob->outputs().size(), 5);
    QCOMPARE(blob->inputs().size(), 2);
    ZDParamValue v;
    QVERIFY(blob->findProperty(QStringLiteral("minArea"), v));
    QCOMPARE(blob->displayText(true), QStringLiteral("Blob 1")); // the first row gave its number back
    // Its element carries the values exactly as their "Property" text form has them.
    const QDomElement blobElement = blob->toXml(doc, index, ZDNodeData(), stopped);
    QCOMPARE(canonical(blobElement.firstChildElement(QStringLiteral("Property"))), canonicalText(propertyXml(blob)));
    // A non-empty Property shows that the toolkit defaults were written, unlike the empty
    // Property[] of the unknown tool.
    QVERIFY(blobElement.firstChildElement(QStringLiteral("Property")).hasChildNodes());
    // The camera's display text carries no number, even when asked to show one.
    QCOMPARE(list.addNode(toolOf(QStringLiteral("vxCamera")), QString(), true)->displayText(true),
             QStringLiteral("Camera"));
}

void TstVisionEditorNodes::roundTrip()
{
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    // rowsFollowTree checks that the list rows follow the tree's depth-first order. Each shape
    // entry reads depth:text.
    QVERIFY(rowsFollowTree(list));
    QCOMPARE(shape(list), QStringLiteral("0:Camera 0:Benchmark 0:Blob 3 0:Loop 4 1:Cond 5 2:IF 0 3:Blob 6 3:Once 7 "
                                         "2:ELSE IF 0 2:ELSE 0 0:Cond 8 1:IF 0 2:Blob 9"));
    QString xml;
    // An empty ZDNodeData means there is no stop point, so every node is written. stopAt covers
    // the case with a stop point.
    QVERIFY(list.toXml(xml, ZDNodeData()));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    QCOMPARE(doc.documentElement().tagName(), QStringLiteral("Nodes"));
    QCOMPARE(doc.documentElement().attribute(QStringLiteral("Uuid")), QStringLiteral("master"));
    QStringList indexes, uuids;
    walk(doc.documentElement(), indexes, uuids);
    QStringList expected;
    // Index runs from 1 to 13 across all nodes in document order, branches and nested tools
    // included, so numbering is global rather than per body.
    for (int i = 1; i <= 13; ++i)
        expected << QString::number(i);
    QCOMPARE(indexes, expected);
    // The loop body's "Nodes" has the loop's uuid and no Index.
    const QDomElement loopElement = doc.documentElement().childNodes().at(3).toElement();
    QCOMPARE(loopElement.attribute(QStringLiteral("Uuid")), w.loop->uuid());
    const QDomElement body = loopElement.firstChildElement(QStringLiteral("Nodes"));
    QCOMPARE(body.attribute(QStringLiteral("Uuid")), w.loop->uuid());
    QVERIFY(!body.hasAttribute(QStringLiteral("Index")));

    // Collapse something first: the reloaded list shows every container expanded.
    w.loop->setExpanded(false);
    WFNodeListWidget again;
    // An empty list rebuilds the whole tree from the document, containers included.
    QVERIFY(again.loadNodes(xml));
    QCOMPARE(shape(again), shape(list));
    QVERIFY(rowsFollowTree(again));
    const QList<WFNode *> a = list.allNodes();
    const QList<WFNode *> b = again.allNodes();
    QCOMPARE(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i) {
        QCOMPARE(b.at(i)->uuid(), a.at(i)->uuid());
        QCOMPARE(b.at(i)->toolNode().method, a.at(i)->toolNode().method);
        QCOMPARE(b.at(i)->toolNode().displayNo, a.at(i)->toolNode().displayNo);
        QCOMPARE(propertyXml(b.at(i)), propertyXml(a.at(i)));
        QCOMPARE(b.at(i)->parentNode() ? b.at(i)->parentNode()->uuid() : QString(),
                 a.at(i)->parentNode() ? a.at(i)->parentNode()->uuid() : QString());
        QVERIFY(b.at(i)->isExpanded());
        QVERIFY(!b.at(i)->item()->isHidden());
    }
    auto *loop = static_cast<WFNodeLoop *>(again.findNode(w.loop->uuid()));
    // Container settings come back from their stored JSON: the loop's counter, the condition set's
    // owner and logic dependencies, and a branch's condition name.
    QCOMPARE(loop->loopSetting().counter, 12);
    auto *inner = static_cast<WFNodeCondition *>(again.findNode(w.inner->uuid()));
    QCOMPARE(inner->conditionSet().ownerUuid, w.inner->uuid());
    QCOMPARE(inner->conditionSet().logics.value(0).dep_ids, QStringList{QStringLiteral("cmpA0001")});
    QCOMPARE(static_cast<WFNodeBranch *>(again.findNode(w.elseIf->uuid()))->condition().name, QStringLiteral("B"));
    // After a load, the last row is the current one.
    QCOMPARE(again.currentNode(), again.allNodes().last());
    QString xml2;
    QVERIFY(again.toXml(xml2, ZDNodeData()));
    // Writing the reloaded list again gives the same document up to attribute order, which
    // canonicalText ignores.
    QCOMPARE(canonicalText(xml2), canonicalText(xml));

    // Loading into a list that shows rows: new top-level nodes go last, and a body naming a
    // node already shown lands in that node's block, after its last descendant.
    const QString more = QStringLiteral(
        "<Nodes Uuid=\"master\"><Node Index=\"1\" Method=\"vxLoopNode\" DisplayName=\"Loop\" DisplayNo=\"20\" "
        "Uuid=\"loop0020\"><Property/><Nodes Uuid=\"%1\"><Node Index=\"2\" Method=\"vxBlob\" DisplayName=\"Blob\" "
        "DisplayNo=\"21\" Uuid=\"blob0021\"><Property/></Node></Nodes></Node></Nodes>")
                             .arg(w.loop->uuid());
    // The body's Uuid names w.loop, which is already shown, so Blob 21 joins that loop's block.
    // The new top-level Loop 20 goes after everything else.
    QVERIFY(again.loadNodes(more));
    QVERIFY(rowsFollowTree(again));
    // Blob 21 appears at depth 1 directly after ELSE at depth 2 and before the top-level Cond.
    QCOMPARE(shape(again), QStringLiteral("0:Camera 0:Benchmark 0:Blob 3 0:Loop 4 1:Cond 5 2:IF 0 3:Blob 6 3:Once 7 "
                                          "2:ELSE IF 0 2:ELSE 0 1:Blob 21 0:Cond 8 1:IF 0 2:Blob 9 0:Loop 20"));
    QCOMPARE(again.findNode(QStringLiteral("blob0021"))->parentNode(), again.findNode(w.loop->uuid()));
}

void TstVisionEditorNodes::stopAt_data()
{
    QTest::addColumn<QString>("stop");
    QTest::addColumn<QStringList>("written");
    // The names are in build order. mid(0, n) keeps the first n names, so a stop at t2 (position
    // 7) writes everything through t2.
    const QStringList all{"camera", "bench", "blob", "loop", "inner", "ifBranch", "t1", "t2", "elseIf", "elseBranch",
                          "outer", "outerIf", "t3"};
    // Stopping at a tool writes every node up to and including it in document order, with its
    // ancestors, and nothing after it.
    QTest::newRow("tool in a body") << "t2" << QStringList(all.mid(0, 8));
    QTest::newRow("first node of a branch body") << "t1" << QStringList(all.mid(0, 7));
    QTest::newRow("top-level tool") << "blob" << QStringList(all.mid(0, 3));
    // Stopping at a container writes the whole document, the same as having no stop point.
    QTest::newRow("the condition itself") << "inner" << all;
    QTest::newRow("the loop itself") << "loop" << all;
    // An empty name leaves stopAt as a default ZDNodeData, meaning no stop point.
    QTest::newRow("empty") << "" << all;
}

void TstVisionEditorNodes::stopAt()
{
    QFETCH(QString, stop);
    QFETCH(QStringList, written);
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    const QMap<QString, WFNode *> byName{{"camera", w.camera}, {"bench", w.bench}, {"blob", w.blob}, {"loop", w.loop},
                                         {"inner", w.inner}, {"ifBranch", w.ifBranch}, {"t1", w.t1}, {"t2", w.t2},
                                         {"elseIf", w.elseIf}, {"elseBranch", w.elseBranch}, {"outer", w.outer},
                                         {"outerIf", w.outerIf}, {"t3", w.t3}};
    ZDNodeData stopAt;
    if (!stop.isEmpty()) {
        // The stop record holds the node's own tool fields but only one parameter, unsaved=7 in
        // group G on page P, so the XML shows whether the stopping node took stopAt's values.
        stopAt = nodeData(byName.value(stop));
        stopAt.properties.clear();
        setParam(stopAt.properties, QStringLiteral("unsaved"), ZDParamValue{QStringLiteral("7"), QString(), QString()},
                 QStringLiteral("G"), QStringLiteral("P"));
    }
    QString xml;
    QVERIFY(list.toXml(xml, stopAt));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    QStringList indexes, uuids;
    walk(doc.documentElement(), indexes, uuids);
    QStringList expected;
    for (const QString &name : written)
        expected << byName.value(name)->uuid();
    // walk returns only the uuids of elements that have a Method attribute, in document order, so
    // this compares exactly which nodes were written.
    QCOMPARE(uuids, expected);
    // A stopping tool writes the unsaved values; containers never take stopAt's.
    const bool tool = !stop.isEmpty() && byName.value(stop)->nodeKind() == 0;
    QCOMPARE(xml.contains(QStringLiteral("unsaved")), tool);
}

void TstVisionEditorNodes::badDocuments_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("rows");
    // A template for a complete node whose Index, DisplayNo and uuid suffix all take the same
    // number. For example, arg(2) gives Uuid u2.
    const QString node = QStringLiteral("<Node Index=\"%1\" Method=\"vxBlob\" DisplayName=\"B\" DisplayNo=\"%1\" Uuid=\"u%1\">"
                                        "<Property/></Node>");
    // A document that does not parse, or whose root is not Nodes, is refused and leaves the list
    // without rows.
    QTest::newRow("does not parse") << "<Nodes Uuid=\"master\"><Node" << false << "";
    QTest::newRow("another root") << "<Workflow Uuid=\"master\"/>" << false << "";
    // A node without Property, or without Index, is skipped while the document is still accepted.
    // In both cases only the complete node u2 becomes a row.
    QTest::newRow("node without Property")
        << "<Nodes Uuid=\"master\"><Node Index=\"1\" Method=\"vxBlob\" DisplayName=\"B\" Uuid=\"u1\"/>" + node.arg(2)
               + "</Nodes>"
        << true << "0:B 2";
    QTest::newRow("node without Index")
        << "<Nodes Uuid=\"master\"><Node Method=\"vxBlob\" DisplayName=\"B\" Uuid=\"u1\"><Property/></Node>" + node.arg(2)
               + "</Nodes>"
        << true << "0:B 2";
    QTest::newRow("one node") << "<Nodes Uuid=\"master\">" + node.arg(1) + "</Nodes>" << true << "0:B 1";
    // An empty root is a valid empty workflow and is loaded successfully.
    QTest::newRow("empty root") << "<Nodes Uuid=\"master\"/>" << true << "";
    // Refused before a tree is built: the DOM would take a stack frame per level.
    QTest::newRow("nested a million deep")
        << "<Nodes Uuid=\"master\">" + QString("<a>").repeated(1000000) + QString("</a>").repeated(1000000) + "</Nodes>"
        << false << "";
}

void TstVisionEditorNodes::badDocuments()
{
    QFETCH(QString, xml);
    QFETCH(bool, ok);
    QFETCH(QString, rows);
    WFNodeListWidget list;
    // Both the return value and the rows are checked, so a refused document must also leave
    // nothing behind.
    QCOMPARE(list.loadNodes(xml), ok);
    QCOMPARE(shape(list), rows);

    // A loop body whose loop is missing from the document is left out.
    WFNodeListWidget orphan;
    QVERIFY(orphan.loadNodes(QStringLiteral(
        "<Nodes Uuid=\"master\"><Node Index=\"1\" Method=\"vxBlob\" DisplayName=\"B\" DisplayNo=\"1\" Uuid=\"u1\">"
        "<Property/><Nodes Uuid=\"gone\"><Node Index=\"2\" Method=\"vxBlob\" DisplayName=\"C\" DisplayNo=\"2\" "
        "Uuid=\"u2\"><Property/></Node></Nodes></Node></Nodes>")));
    // Only the top-level B remains. The body naming uuid gone, and its node C, add no row.
    QCOMPARE(shape(orphan), QStringLiteral("0:B 1"));
}

// ---- JSON

void TstVisionEditorNodes::conditionJson_data()
{
    QTest::addColumn<QList<CompareOp>>("compares");
    QTest::addColumn<QList<LogicOp>>("logics");
    QTest::addColumn<QString>("json");
    // When both compares and logics are empty, the writer gives {} rather than empty arrays.
    QTest::newRow("both empty") << QList<CompareOp>() << QList<LogicOp>() << "{}";
    // Keys inside each object are written in alphabetical order, and the expected strings depend
    // on that.
    QTest::newRow("compares only")
        << QList<CompareOp>{compare("c1", "A"), CompareOp{"c2", "B", "char*", "u#label", "==", "DEPENDENCY", "v#label"}}
        << QList<LogicOp>()
        << R"({"conditions":[{"id":"c1","left_dep_value":"u#count","name":"A","op":">","right_dep_type":"FIXED",)"
           R"("right_dep_value":"3","type":"int"},{"id":"c2","left_dep_value":"u#label","name":"B","op":"==",)"
           R"("right_dep_type":"DEPENDENCY","right_dep_value":"v#label","type":"char*"}]})";
    // dep_ids is written as one string joined with |, so a, "", b becomes a||b and a lone empty id
    // becomes an empty string. conditionJson expects both to split back into the same lists.
    QTest::newRow("logics with empty ids")
        << QList<CompareOp>{compare("c1", "A")}
        << QList<LogicOp>{LogicOp{"l1", "L", "AND", {"a", "", "b"}}, LogicOp{"l2", "M", "OR", {""}}}
        << R"({"conditions":[{"id":"c1","left_dep_value":"u#count","name":"A","op":">","right_dep_type":"FIXED",)"
           R"("right_dep_value":"3","type":"int"}],"logics":[{"dep_ids":"a||b","id":"l1","name":"L","op":"AND"},)"
           R"({"dep_ids":"","id":"l2","name":"M","op":"OR"}]})";
}

void TstVisionEditorNodes::conditionJson()
{
    QFETCH(QList<CompareOp>, compares);
    QFETCH(QList<LogicOp>, logics);
    QFETCH(QString, json);
    QCOMPARE(WFNodeCondition::toConditionJson(compares, logics), json);
    // c starts with an old entry and l starts empty. Reading replaces both lists, so writing them
    // again must reproduce json exactly.
    QList<CompareOp> c{compare("old", "old")};
    QList<LogicOp> l;
    QVERIFY(WFNodeCondition::fromConditionJson(json, c, l));
    QCOMPARE(WFNodeCondition::toConditionJson(c, l), json);
    // The text alone cannot tell an empty dep_ids list from one holding a single empty id, since
    // both write "", so the lists are compared directly.
    QCOMPARE(l.size(), logics.size());
    for (int i = 0; i < l.size(); ++i)
        QCOMPARE(l.at(i).dep_ids, logics.at(i).dep_ids);
}

void TstVisionEditorNodes::conditionJsonRead_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("compares");
    QTest::addColumn<int>("logics");
    // A conditions value that is not an array reads as no compares, yet the logics are still
    // taken, so the read succeeds with 0 and 1.
    QTest::newRow("conditions a string") << R"({"conditions":"x","logics":[{"id":"l"}]})" << true << 0 << 1;
    // Each element that is not an object still gives a compare (three here), and conditionJsonRead
    // checks that the first one has an empty id.
    QTest::newRow("elements not objects") << R"({"conditions":[1,"a",null]})" << true << 3 << 0;
    // Text that is not a JSON object makes the read fail and leaves both lists with their single
    // keep entry.
    QTest::newRow("json array") << R"([{"id":"c"}])" << false << 1 << 1;
    QTest::newRow("not json") << "conditions" << false << 1 << 1;
    QTest::newRow("empty text") << "" << false << 1 << 1;
}

void TstVisionEditorNodes::conditionJsonRead()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, compares);
    QFETCH(int, logics);
    QList<CompareOp> c{compare("keep", "K")};
    QList<LogicOp> l{LogicOp{"keep", "K", "OR", {"keep"}}};
    QCOMPARE(WFNodeCondition::fromConditionJson(text, c, l), ok);
    QCOMPARE(c.size(), compares);
    QCOMPARE(l.size(), logics);
    // On failure the old contents must survive. On success the lists are replaced rather than
    // appended to, so the first compare is a fresh one with an empty id.
    if (!ok)
        QCOMPARE(c.first().id, QStringLiteral("keep"));
    else if (compares > 0)
        QVERIFY(c.first().id.isEmpty());
}

void TstVisionEditorNodes::branchJson_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("json");
    // An ELSE branch has an empty id and name and writes {}. An IF branch writes its operation
    // under the conditions key.
    QTest::newRow("else") << "" << "" << "{}";
    QTest::newRow("if") << "U#cmp1" << "A" << R"({"conditions":{"id":"U#cmp1","name":"A"}})";
}

void TstVisionEditorNodes::branchJson()
{
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, json);
    QCOMPARE(WFNodeBranch::toBranchJson({id, name}), json);
    BranchCondition back{QStringLiteral("old"), QStringLiteral("old")};
    QVERIFY(WFNodeBranch::fromBranchJson(json, back));
    QCOMPARE(back.id, id.isEmpty() ? QStringLiteral("old") : id); // "{}" leaves the condition as it was
    BranchCondition kept{QStringLiteral("k"), QStringLiteral("k")};
    // A JSON array is refused and leaves kept unchanged.
    QVERIFY(!WFNodeBranch::fromBranchJson(QStringLiteral("[1]"), kept));
    // A conditions value that is not an object is still accepted, and it clears the condition to
    // an empty id.
    QVERIFY(WFNodeBranch::fromBranchJson(QStringLiteral(R"({"conditions":[1]})"), kept));
    QVERIFY(kept.id.isEmpty());
}

void TstVisionEditorNodes::loopJson_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("timer");
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("shownCounter");
    QTest::addColumn<int>("shownTimer");
    // Stored values are read as they are. The edit dialog then shows counter 1000 and timer 0,
    // because its boxes clamp 5000 and -3.
    QTest::newRow("stored 5000 and -3") << R"({"conditions":{"condition":"NULL","counter":5000,"timer":-3}})" << true
                                        << 5000 << -3 << "NULL" << 1000 << 0;
    // Values that are not whole numbers, and a condition that is not a string, read as 0, 0 and
    // empty.
    QTest::newRow("not whole numbers") << R"({"conditions":{"condition":7,"counter":2.5,"timer":"9"}})" << true << 0
                                       << 0 << "" << 0 << 0;
    // 1e30 does not fit an int counter and reads as 0. The timer of 3600 is within the box and is
    // shown unchanged.
    QTest::newRow("huge") << R"({"conditions":{"counter":1e30,"timer":3600}})" << true << 0 << 3600 << "" << 0 << 3600;
    // A missing conditions key still succeeds and leaves the starting setting 1, 2, c untouched.
    QTest::newRow("conditions missing") << R"({"other":1})" << true << 1 << 2 << "c" << 1 << 2;
    // A top-level JSON string is refused, again leaving 1, 2, c.
    QTest::newRow("not an object") << R"("text")" << false << 1 << 2 << "c" << 1 << 2;
}

void TstVisionEditorNodes::loopJson()
{
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, counter);
    QFETCH(int, timer);
    QFETCH(QString, condition);
    QFETCH(int, shownCounter);
    QFETCH(int, shownTimer);
    // The starting values 1, 2, c make it visible which inputs leave the setting untouched.
    LoopSetting s{1, 2, QStringLiteral("c")};
    QCOMPARE(WFNodeLoop::fromLoopJson(text, s), ok);
    QCOMPARE(s.counter, counter);
    QCOMPARE(s.timer, timer);
    QCOMPARE(s.condition, condition);

    // Through the editor: the boxes clamp, closing stores what they show.
    WFNodeListWidget list;
    auto *loop = static_cast<WFNodeLoop *>(list.addNode(named(QStringLiteral("vxLoopNode"), "Loop"), QString(), true));
    loop->setLoopSetting(s);
    QList<ConditionSet> candidates;
    LoopSetting current;
    // loopData supplies the candidate condition sets and the current setting that the dialog is
    // filled from.
    loop->loopData(candidates, current);
    auto *dlg = new LoopEditDlg;
    dlg->setData(candidates, current);
    QCOMPARE(dlg->counterBox()->value(), shownCounter);
    QCOMPARE(dlg->timerBox()->value(), shownTimer);
    LoopSetting out;
    // result can be read without running exec, and it gives what the boxes show.
    QVERIFY(dlg->result(out));
    delete dlg;
    loop->setLoopSetting(out);
    // This lone loop offers no condition candidates, so the stored condition is NULL for every
    // row, and counter and timer are the clamped values that were shown.
    QCOMPARE(WFNodeLoop::toLoopJson(loop->loopSetting()),
             QStringLiteral(R"({"conditions":{"condition":"NULL","counter":%1,"timer":%2}})").arg(shownCounter).arg(shownTimer));
}

void TstVisionEditorNodes::containersStoreTheirJson()
{
    WFNodeListWidget list;
    WFNode *cond = list.addNode(named(QStringLiteral("vxConditionNode"), "Cond"), QString(), true);
    WFNode *loop = list.addNode(named(QStringLiteral("vxLoopNode"), "Loop"), QString(), true);
    WFNode *ifb = list.addNode(branchRecord("IF"), cond->uuid(), true);
    WFNode *elseb = list.addNode(branchRecord("ELSE"), cond->uuid(), true);
    static_cast<WFNodeBranch *>(ifb)->setCondition({QStringLiteral("U#c"), QStringLiteral("A")});
    list.addNode(named(QStringLiteral("vxBlob"), "Blob"), elseb->uuid(), true);
    QString xml;
    // Each container's conditions parameter is read from the node after this toXml call.
    QVERIFY(list.toXml(xml, ZDNodeData()));
    // An empty condition set gives {}. The untouched loop writes an empty condition with zero
    // counter and timer, and the ELSE branch gives {}.
    QCOMPARE(conditionsOf(cond), QStringLiteral("JSON:{}"));
    QCOMPARE(conditionsOf(loop), QStringLiteral(R"(JSON:{"conditions":{"condition":"","counter":0,"timer":0}})"));
    QCOMPARE(conditionsOf(ifb), QStringLiteral(R"(JSON:{"conditions":{"id":"U#c","name":"A"}})"));
    QCOMPARE(conditionsOf(elseb), QStringLiteral("JSON:{}"));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    // The document's first child is cond, because it was added first at the top level.
    const QDomElement c = doc.documentElement().firstChildElement();
    // Its Property, then both branches (the empty IF still has its Property), each a "Nodes"
    // element carrying the Node attributes; the loop without a body has no "Nodes" child.
    QStringList kids;
    for (QDomElement k = c.firstChildElement(); !k.isNull(); k = k.nextSiblingElement())
        kids << k.tagName() + QLatin1Char(':') + k.attribute(QStringLiteral("DisplayName"));
    QCOMPARE(kids, (QStringList{"Property:", "Nodes:IF", "Nodes:ELSE"}));
    // The branch's Nodes element carries DisplayNo 0, which comes from branchRecord.
    QCOMPARE(c.firstChildElement(QStringLiteral("Nodes")).attribute(QStringLiteral("DisplayNo")), QStringLiteral("0"));
    // The element after cond is the loop, which has no body.
    QVERIFY(c.nextSiblingElement().firstChildElement(QStringLiteral("Nodes")).isNull());

    // A value of another Type is ignored; a stored string that is no JSON object keeps the set.
    auto *cn = static_cast<WFNodeCondition *>(cond);
    cn->setConditionSet({cn->uuid(), {compare("c1", "A")}, {}});
    ZDPropertyValue values;
    setParam(values, QStringLiteral("conditions"), ZDParamValue{QStringLiteral("{}"), QStringLiteral("string"), QString()},
             QStringLiteral("vxKitInputs"), QStringLiteral("ID_Page_Setting"));
    cn->setProperties(values);
    // Type string is not JSON, so the single compare set above stays in place.
    QCOMPARE(cn->conditionSet().compares.size(), 1);
    setParam(values, QStringLiteral("conditions"), ZDParamValue{QStringLiteral("[]"), QStringLiteral("JSON"), QString()},
             QStringLiteral("vxKitInputs"), QStringLiteral("ID_Page_Setting"));
    cn->setProperties(values);
    QCOMPARE(cn->conditionSet().compares.size(), 1);
    QCOMPARE(cn->conditionSet().ownerUuid, cn->uuid());
}

// ---- Tree

void TstVisionEditorNodes::numbering()
{
    WFNodeListWidget list;
    // Counts listChanged: three adds, one removal and one more add give five. The refused add at
    // the end adds nothing.
    QSignalSpy changed(&list, &WFNodeListWidget::listChanged);
    WFNode *a = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), QString(), true);
    WFNode *b = list.addNode(named(QStringLiteral("vxOnce"), "Once"), QString(), true);
    WFNode *c = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), QString(), true);
    QCOMPARE(a->toolNode().displayNo, 1);
    QCOMPARE(b->toolNode().displayNo, 2);
    QCOMPARE(c->toolNode().displayNo, 3);
    // removeNode returns the uuids it removed, which for a plain tool is only its own.
    QCOMPARE(list.removeNode(b), QStringList{b->uuid()});
    // The freed number 2 is reused instead of taking 4.
    QCOMPARE(list.addNode(named(QStringLiteral("vxBlob"), "Blob"), QString(), true)->toolNode().displayNo, 2);
    QCOMPARE(changed.count(), 5);
    // methodCounts counts the remaining rows by method: three Blobs, and no Once after its
    // removal.
    QCOMPARE(list.methodCounts(), (QMap<QString, int>{{"vxBlob", 3}}));
    QCOMPARE(list.nodesByMethod(QStringLiteral("vxBlob")).size(), 3);
    // An unknown parent uuid makes addNode return null without emitting anything.
    QVERIFY(!list.addNode(named(QStringLiteral("vxBlob"), "Blob"), QStringLiteral("nosuchid"), true));
    QCOMPARE(changed.count(), 5);
}

void TstVisionEditorNodes::removeLoop()
{
    WFNodeListWidget list;
    WFNode *loop = list.addNode(named(QStringLiteral("vxLoopNode"), "Loop"), QString(), true);
    WFNode *x = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), loop->uuid(), true);
    WFNode *y = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), loop->uuid(), true);
    WFNode *after = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), QString(), true);
    QCOMPARE(list.allNodes(), (QList<WFNode *>{loop, x, y, after}));
    QSignalSpy removed(&list, &WFNodeListWidget::remove);
    // Removal goes through the children from the last one first and finishes with the container
    // itself: y, x, loop.
    const QStringList ids{y->uuid(), x->uuid(), loop->uuid()};
    QCOMPARE(list.removeNode(loop), ids);
    // One remove signal is emitted per node, in the same order, and the third one names the loop.
    QCOMPARE(removed.count(), 3);
    QCOMPARE(removed.at(2).at(0).toString(), ids.at(2));
    QCOMPARE(list.allNodes(), QList<WFNode *>{after});
    QVERIFY(!list.findNode(ids.at(0)));
    // A null node removes nothing and returns an empty list.
    QVERIFY(list.removeNode(nullptr).isEmpty());
}

void TstVisionEditorNodes::clearKeepsFixedRows()
{
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    QSignalSpy removed(&list, &WFNodeListWidget::remove);
    QSignalSpy changed(&list, &WFNodeListWidget::listChanged);
    // Everything except the camera and benchmark rows goes, with one listChanged signal and no
    // per-node remove signals.
    list.clearNodes();
    QCOMPARE(shape(list), QStringLiteral("0:Camera 0:Benchmark"));
    QCOMPARE(removed.count(), 0);
    QCOMPARE(changed.count(), 1);
    QVERIFY(!list.findNode(w.t1->uuid()));
    // The emptied list takes the same workflow again after its fixed rows.
    WFNode *n = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), QString(), true);
    // rowOf 2 puts the new Blob directly after the two fixed rows.
    QCOMPARE(list.rowOf(n), 2);
}

void TstVisionEditorNodes::moveContainerBlock()
{
    WFNodeListWidget list;
    WFNode *first = list.addNode(named(QStringLiteral("vxLoopNode"), "Loop"), QString(), true);
    WFNode *inner = list.addNode(named(QStringLiteral("vxConditionNode"), "Cond"), first->uuid(), true);
    WFNode *branch = list.addNode(branchRecord("IF"), inner->uuid(), true);
    WFNode *tool = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), branch->uuid(), true);
    // With no current row, second goes after first's whole block at the top level.
    list.setCurrentItem(nullptr);
    WFNode *second = list.addNode(named(QStringLiteral("vxLoopNode"), "Loop"), QString(), false);
    WFNode *body = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), second->uuid(), false);
    list.setCurrentItem(branch->item());
    // first is collapsed so that its descendants are hidden rows while it moves.
    first->setExpanded(false);
    // Moving a container moves its whole block: first swaps with second and carries inner, branch
    // and tool along.
    QVERIFY(list.moveNode(first, WFNodeOpMoveDown));
    QCOMPARE(list.allNodes(), (QList<WFNode *>{second, body, first, inner, branch, tool}));
    QVERIFY(rowsFollowTree(list));
    // The current node is still branch after the move.
    QCOMPARE(list.currentNode(), branch);
    QVERIFY(inner->item()->isHidden()); // hidden rows stay hidden
    // Moving first back up restores the original order of both blocks.
    QVERIFY(list.moveNode(first, WFNodeOpMoveUp));
    QCOMPARE(list.allNodes(), (QList<WFNode *>{first, inner, branch, tool, second, body}));
    // The widgets survived their moves: none was handed to a deferred delete.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Row 3 holds the very same tool widget after the posted deferred deletes have been processed.
    QCOMPARE(qobject_cast<WFNode *>(list.itemWidget(list.item(3))), tool);
}

void TstVisionEditorNodes::moveRefused()
{
    WFNodeListWidget list;
    WFNode *loop = list.addNode(named(QStringLiteral("vxLoopNode"), "Loop"), QString(), true);
    WFNode *a = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), loop->uuid(), true);
    WFNode *b = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), loop->uuid(), true);
    // Inside the loop, the first child cannot move up and the last child cannot move down.
    QVERIFY(!list.moveNode(a, WFNodeOpMoveUp));
    QVERIFY(!list.moveNode(b, WFNodeOpMoveDown));
    // WFNodeOpDelete is not a move, so moveNode refuses it. A null node is refused as well.
    QVERIFY(!list.moveNode(a, WFNodeOpDelete));
    QVERIFY(!list.moveNode(nullptr, WFNodeOpMoveUp));
    QVERIFY(list.moveNode(b, WFNodeOpMoveUp));
    // Moving b up swaps it with a in the loop's children and in the rows alike.
    QCOMPARE(loop->children(), (QList<WFNode *>{b, a}));
    QCOMPARE(list.allNodes(), (QList<WFNode *>{loop, b, a}));
}

void TstVisionEditorNodes::operationMasks()
{
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    WFNode *single = list.addNode(named(QStringLiteral("vxBlob"), "Blob"), w.elseIf->uuid(), true);
    // Read from these cases: bit 4 is missing where a row cannot move up and bit 8 where it cannot
    // move down, bit 2 appears only on tool rows, and only the fixed rows have no bit 1.
    QCOMPARE(w.camera->operations(), 0);
    QCOMPARE(w.bench->operations(), 0);
    QCOMPARE(w.blob->operations(), 1 | 2 | 8);      // under the benchmark node: no move up
    QCOMPARE(w.loop->operations(), 1 | 4 | 8);
    QCOMPARE(w.outer->operations(), 1 | 4);         // last top-level node
    QCOMPARE(w.t1->operations(), 1 | 2 | 8);        // first child
    QCOMPARE(w.t2->operations(), 1 | 2 | 4);        // last child
    QCOMPARE(single->operations(), 1 | 2);          // single child
    // An only child, and each branch, gets neither move bit.
    QCOMPARE(w.inner->operations(), 1);             // only child of the loop
    QCOMPARE(w.ifBranch->operations(), 1);
    QCOMPARE(w.elseIf->operations(), 1);
    WFNodeListWidget other;
    // A WFNodeNormal created directly on another list has no row there.
    auto *loose = new WFNodeNormal(&other);
    QCOMPARE(loose->operations(), 2 | 1); // no row: the base rule gives nothing
    delete loose;
    // The tool row shows its delete button only when it may be deleted.
    QVERIFY(!static_cast<WFNodeNormal *>(w.camera)->deleteButton()->isVisibleTo(w.camera));
    QVERIFY(static_cast<WFNodeNormal *>(w.blob)->deleteButton()->isVisibleTo(w.blob));
}

void TstVisionEditorNodes::collapseAndExpand()
{
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    w.loop->setExpanded(false);
    // Collapsing the loop hides every descendant row. Nested containers that have children report
    // themselves collapsed as well.
    for (WFNode *n : {w.inner, w.ifBranch, w.t1, w.t2, w.elseIf, w.elseBranch}) {
        QVERIFY(n->item()->isHidden());
        QVERIFY(!n->isExpanded() || n->children().isEmpty());
    }
    // The expand button's checked state follows setExpanded.
    QVERIFY(!w.loop->expandButton()->isChecked());
    // Rows outside the loop, such as outerIf, stay visible.
    QVERIFY(!w.outerIf->item()->isHidden());
    // Clicking the button expands the loop again and shows its whole block, nested rows included.
    w.loop->expandButton()->click();
    QVERIFY(w.loop->isExpanded());
    for (WFNode *n : {w.inner, w.ifBranch, w.t1, w.t2, w.elseIf, w.elseBranch})
        QVERIFY(!n->item()->isHidden());
    // A new node under a collapsed container opens it.
    w.outer->setExpanded(false);
    QVERIFY(w.t3->item()->isHidden());
    // With no current row, the ELSE goes last under outer. Adding it expands outer, so t3 becomes
    // visible again.
    list.setCurrentItem(nullptr);
    list.addNode(branchRecord("ELSE"), w.outer->uuid(), true);
    QVERIFY(w.outer->isExpanded());
    QVERIFY(!w.t3->item()->isHidden());
}

// ---- Placement

void TstVisionEditorNodes::placement_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("rowAfter");  // the row the new one follows
    QTest::addColumn<QString>("treeAfter"); // its previous sibling in the tree, "" when first
    // The placement rules, one case each.
    QTest::newRow("top level, container with a body current") << "loop" << "" << "vxBlob" << "elseBranch" << "";
    // With outerIf current, a new branch of outer goes after outerIf's body, so its row follows
    // t3.
    QTest::newRow("branch while a branch with a body is current, last") << "outerIf" << "outer" << "vxBranchNode"
                                                                         << "t3" << "outerIf";
    // A tool added to the current tool's parent goes directly after that tool in both rows and
    // tree.
    QTest::newRow("tool into a branch beside its current tool") << "t1" << "ifBranch" << "vxBlob" << "t1" << "t1";
    // With no current row, a child goes last under its parent, here after t2 in the IF.
    QTest::newRow("no current row under a parent") << "" << "ifBranch" << "vxBlob" << "t2" << "t2";
    QTest::newRow("no current row at top level") << "" << "" << "vxBlob" << "t3" << "";
    // The mended ones.
    QTest::newRow("tool under a loop while its nested condition is current") << "inner" << "loop" << "vxBlob"
                                                                            << "elseBranch" << "inner";
    QTest::newRow("branch while a middle branch with a body is current") << "ifBranch" << "inner" << "vxBranchNode"
                                                                          << "elseBranch" << "elseBranch";
    // A top-level add while a nested row is current goes after the block of that row's top-level
    // ancestor, the loop.
    QTest::newRow("top level while a nested node is current") << "t1" << "" << "vxBlob" << "elseBranch" << "";
    // A condition added beside the current condition follows its entire block, exactly as a tool
    // would.
    QTest::newRow("condition under a loop beside the current condition") << "inner" << "loop" << "vxConditionNode"
                                                                          << "elseBranch" << "inner";
}

void TstVisionEditorNodes::placement()
{
    QFETCH(QString, current);
    QFETCH(QString, parent);
    QFETCH(QString, method);
    QFETCH(QString, rowAfter);
    QFETCH(QString, treeAfter);
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    // A small top-level tail after the loop so that "after the loop's block" differs from the end.
    const QMap<QString, WFNode *> byName{{"loop", w.loop}, {"inner", w.inner}, {"ifBranch", w.ifBranch}, {"t1", w.t1},
                                         {"t2", w.t2}, {"elseIf", w.elseIf}, {"elseBranch", w.elseBranch},
                                         {"outer", w.outer}, {"outerIf", w.outerIf}, {"t3", w.t3}};
    // A null current item stands for no current row.
    list.setCurrentItem(current.isEmpty() ? nullptr : byName.value(current)->item());
    // Branches are added as ELSE records, and any other method under the display name New.
    const ZDToolNode tool = method == QLatin1String("vxBranchNode") ? branchRecord("ELSE") : named(method, "New");
    WFNode *added = list.addNode(tool, parent.isEmpty() ? QString() : byName.value(parent)->uuid(), false);
    QVERIFY(added);
    QVERIFY(rowsFollowTree(list));
    // The new row must directly follow rowAfter.
    QCOMPARE(list.rowOf(added), list.rowOf(byName.value(rowAfter)) + 1);
    if (!parent.isEmpty()) {
        const QList<WFNode *> &siblings = byName.value(parent)->children();
        const int at = siblings.indexOf(added);
        // byName.value of an empty name is nullptr, which matches a new node that became the first
        // child.
        QCOMPARE(at > 0 ? siblings.at(at - 1) : nullptr, byName.value(treeAfter));
    }
    // depthOf is 0 at the top level and otherwise one more than the parent's depth.
    QCOMPARE(depthOf(added), parent.isEmpty() ? 0 : depthOf(byName.value(parent)) + 1);
    // What the rows offer as inputs runs before the node.
    const QList<WFNode *> preds = list.predecessors(added->uuid());
    QList<WFNode *> before = list.allNodes().mid(0, list.rowOf(added));
    // Each predecessor must sit in a row above the new node.
    for (WFNode *p : preds)
        QVERIFY(before.contains(p));
}

void TstVisionEditorNodes::toolkitUuidUsedTwice()
{
    WFNodeListWidget list;
    const ZDToolNode fixed = toolOf(QStringLiteral("vxFixed"));
    // vxFixed is the toolkit tool that carries its own uuid, FixedU01, and display number 7.
    QCOMPARE(fixed.uuid, QStringLiteral("FixedU01"));
    WFNode *a = list.addNode(fixed, QString(), true);
    WFNode *b = list.addNode(fixed, QString(), true);
    QCOMPARE(a->uuid(), QStringLiteral("FixedU01"));
    // The second copy cannot share the uuid, so it gets a fresh eight-character one, and findNode
    // still finds each copy.
    QVERIFY(b->uuid() != a->uuid());
    QCOMPARE(b->uuid().size(), 8);
    QCOMPARE(list.findNode(b->uuid()), b);
    QCOMPARE(list.findNode(a->uuid()), a);
    // The toolkit's display number is kept for both.
    QCOMPARE(a->toolNode().displayNo, 7);
    QCOMPARE(b->toolNode().displayNo, 7);
    // The first char* output option has a different key on each copy, keys being formed from the
    // node uuid in the way the uuid#count inputs show.
    QVERIFY(a->outputOptions("char*").value(0).value<ZDFeatureInfo>().key
            != b->outputOptions("char*").value(0).value<ZDFeatureInfo>().key);
    // Read back from a stored document holding the same uuid twice: two nodes, two uuids.
    const QString node = QStringLiteral(
        "<Node Index=\"%1\" Method=\"vxFixed\" DisplayName=\"F\" DisplayNo=\"%1\" Uuid=\"same\"><Property/></Node>");
    WFNodeListWidget loaded;
    // Both stored nodes use Uuid same. Loading keeps both and gives them different uuids.
    QVERIFY(loaded.loadNodes("<Nodes Uuid=\"master\">" + node.arg(1) + node.arg(2) + "</Nodes>"));
    QCOMPARE(loaded.count(), 2);
    QVERIFY(loaded.nodeAt(0)->uuid() != loaded.nodeAt(1)->uuid());
}

// ---- Options

void TstVisionEditorNodes::inputOptions()
{
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    const QString cam = w.camera->uuid();
    const QString blob = w.blob->uuid();
    // For VX_IMAGE_INFO the blob is offered the fixed camera-image entry, with key VX_INPUT_IMAGE
    // and no name, followed by the camera's image output as uuid#image.
    QCOMPARE(featureText(list.inputOptions(w.blob->uuid(), QStringLiteral("VX_IMAGE_INFO"))),
             QStringLiteral("|VX_INPUT_IMAGE|Camera image;VX_IMAGE_INFO|%1#image|Camera.Image").arg(cam));
    // Only rows above; conditions and loops offer nothing, branches and nested tools count.
    QCOMPARE(featureText(list.inputOptions(w.t2->uuid(), QStringLiteral("int|float|char*"))),
             QStringLiteral("int|%1#width|Camera.Width;int|%2#count|Blob 3.Count;float|%2#area|Blob 3.Area;"
                            "char*|%2#label|Blob 3.Label;int|%3#count|Blob 6.Count;float|%3#area|Blob 6.Area;"
                            "char*|%3#label|Blob 6.Label")
                 .arg(cam, blob, w.t1->uuid()));
    // Nothing above the benchmark is a float output, and the empty parts of float|| match nothing.
    QCOMPARE(featureText(list.inputOptions(w.bench->uuid(), QStringLiteral("float||"))), QString());
    QVERIFY(list.inputOptions(QStringLiteral("nosuch"), QStringLiteral("int")).isEmpty());
    // A type list made only of | gives no options.
    QVERIFY(list.inputOptions(w.t2->uuid(), QStringLiteral("|")).isEmpty());
    QVERIFY(list.predecessors(QStringLiteral("nosuch")).isEmpty());
    // predecessors leaves out the loop and the condition inner, although both are above t2, but
    // includes ifBranch and t1.
    QCOMPARE(list.predecessors(w.t2->uuid()),
             (QList<WFNode *>{w.camera, w.bench, w.blob, w.ifBranch, w.t1}));
}

void TstVisionEditorNodes::regionOptions()
{
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    // Regions live in the frame's image view, which setNodeROIs fills from XML keyed by node uuid
    // under the workflow name wf.
    VisionImageWidget *view = m_editor.frame->imageWidget();
    QVERIFY(view);
    // Two rect regions named b and a are given to the blob, with b first.
    const QString roi = QStringLiteral("<ROIs><ROI><Node Uuid=\"%1\">b#rect#10,10|60,60|0;a#rect#100,100|160,160|0</Node>"
                                       "</ROI></ROIs>")
                            .arg(w.blob->uuid());
    QVERIFY(view->setNodeROIs(QStringLiteral("wf"), roi));
    const QString blob = w.blob->uuid();
    // The blob's own options list a before b, each keyed uuid#name and shown as Blob 3#name.
    QCOMPARE(featureText(w.blob->roiOptions()),
             QStringLiteral("|%1#a|Blob 3#a;|%1#b|Blob 3#b").arg(blob));
    // A later node is offered the blob's regions. With true it is also offered the blob's vxKitROI
    // output region.
    QCOMPARE(featureText(list.roiOptions(w.t1->uuid(), false)), featureText(w.blob->roiOptions()));
    QCOMPARE(featureText(list.roiOptions(w.t1->uuid(), true)),
             featureText(w.blob->roiOptions()) + QStringLiteral(";vxKitROI|%1#region|Blob 3.Region").arg(blob));
    // Nodes without stored regions, here a container and t1, offer none.
    QVERIFY(w.loop->roiOptions().isEmpty());
    QVERIFY(w.t1->roiOptions().isEmpty());
    // An empty QVariant clears the regions again for the slots that run later.
    view->setNodeROIs(QStringLiteral("wf"), QVariant());
}

void TstVisionEditorNodes::indicators_data()
{
    QTest::addColumn<QString>("source");      // "-": no image-source parameter
    QTest::addColumn<QString>("correction");  // "-": none
    QTest::addColumn<int>("sourceState");     // -1 hidden
    QTest::addColumn<QString>("sourceText");
    QTest::addColumn<int>("posState");        // -1 hidden
    // A source value of type:text with both parts gives state 1 and shows the text after the
    // colon. pos_correct 1 gives state 1.
    QTest::newRow("two parts, corrected") << "VX_INPUT_IMAGE:Camera image" << "1" << 1 << "Camera image" << 1;
    // Without a colon the source gives state 2 and the translated Not configured. A correction of
    // 0 gives state 0.
    QTest::newRow("no colon, not corrected") << "VX_INPUT_IMAGE" << "0" << 2 << "Not configured" << 0;
    // Only non-empty parts count, so :x: has a single part and counts as not configured. A
    // correction of yes gives 0, just like 0.
    QTest::newRow("empty parts dropped") << ":x:" << "yes" << 2 << "Not configured" << 0;
    // Without either parameter, both indicators and their container stay hidden.
    QTest::newRow("none") << "-" << "-" << -1 << "" << -1;
}

void TstVisionEditorNodes::indicators()
{
    QFETCH(QString, source);
    QFETCH(QString, correction);
    QFETCH(int, sourceState);
    QFETCH(QString, sourceText);
    QFETCH(int, posState);
    WFNodeListWidget list;
    auto *n = static_cast<WFNodeNormal *>(list.addNode(named(QStringLiteral("vxBlob"), "Blob"), QString(), true));
    ZDPropertyValue values;
    const QString page = QStringLiteral("ID_Page_Setting");
    const QString group = QStringLiteral("vxKitInputs");
    // An unrelated parameter is always present, so the row has properties even in the none case.
    setParam(values, QStringLiteral("other"), ZDParamValue{QStringLiteral("1"), QString(), QString()}, group, page);
    if (source != QLatin1String("-"))
        setParam(values, QStringLiteral("src"), ZDParamValue{source, QStringLiteral("VX_IMAGE_INFO"), QString()}, group, page);
    if (correction != QLatin1String("-"))
        setParam(values, QStringLiteral("pos_correct"), ZDParamValue{correction, QStringLiteral("vxBenchMarkRslts"), QString()},
                 group, page);
    n->setProperties(values);
    QCOMPARE(n->imageSourceIndicator()->isVisibleTo(n), sourceState != -1);
    QCOMPARE(n->posCorrectIndicator()->isVisibleTo(n), posState != -1);
    // The indicator container is visible whenever at least one indicator is.
    QCOMPARE(n->indicatorWidget()->isVisibleTo(n), sourceState != -1 || posState != -1);
    if (sourceState != -1) {
        // The state is read from the nodeState dynamic property.
        QCOMPARE(n->imageSourceIndicator()->property("nodeState").toInt(), sourceState);
        QCOMPARE(n->imageSourceIndicator()->text(), sourceText);
    }
    if (posState != -1)
        QCOMPARE(n->posCorrectIndicator()->property("nodeState").toInt(), posState);
}

void TstVisionEditorNodes::rowPieces()
{
    WFNodeListWidget list;
    Nested w;
    w.build(list);
    QSignalSpy moves(&list, &WFNodeListWidget::move);
    QSignalSpy adds(&list, &WFNodeListWidget::add);
    QSignalSpy edits(&list, &WFNodeListWidget::editNode);
    QSignalSpy removes(&list, &WFNodeListWidget::remove);
    // For blob, loop and inner both move buttons are hidden, yet clicking the down button still
    // emits move with the node's uuid.
    for (WFNode *n : {static_cast<WFNode *>(w.blob), w.loop, w.inner}) {
        QVERIFY(n->moveUpButton() && !n->moveUpButton()->isVisibleTo(n));
        QVERIFY(!n->moveDownButton()->isVisibleTo(n));
        n->moveDownButton()->click();
        n->findChild<QToolButton *>(QStringLiteral("btnEdit"))->click();
    }
    QCOMPARE(moves.count(), 3);
    QCOMPARE(moves.at(0).at(0).toString(), w.blob->uuid());
    QCOMPARE(edits.count(), 3);
    // editNode carries the node's ZDToolNode, so its uuid identifies the row.
    QCOMPARE(edits.at(0).at(0).value<ZDToolNode>().uuid, w.blob->uuid());
    // The add buttons on a branch and on a loop emit add with the container's uuid.
    w.ifBranch->findChild<QToolButton *>(QStringLiteral("btnAdd"))->click();
    w.loop->findChild<QToolButton *>(QStringLiteral("btnAdd"))->click();
    QCOMPARE(adds.count(), 2);
    QCOMPARE(adds.at(0).at(0).toString(), w.ifBranch->uuid());
    // Branch rows have no edit button.
    QVERIFY(!w.ifBranch->findChild<QToolButton *>(QStringLiteral("btnEdit")));
    w.elseBranch->findChild<QToolButton *>(QStringLiteral("btnDelete"))->click();
    QCOMPARE(removes.count(), 1); // the page decides; the row only asks
    // The ELSE IF row shows its condition name B. The condition row's title joins display name and
    // number.
    QCOMPARE(static_cast<WFNodeBranch *>(w.elseIf)->conditionLabel()->text(), QStringLiteral("B"));
    QCOMPARE(static_cast<WFNodeCondition *>(w.inner)->titleLabel()->text(), QStringLiteral("Cond 5"));
    // Branch rows have no expand button, while the loop has one.
    QVERIFY(!w.ifBranch->expandButton());
    QVERIFY(w.loop->expandButton());

    // The badge: only its painting exists; resetting refreshes once.
    w.blob->setResultState(1);
    w.blob->resize(600, 80);
    const QImage ok = w.blob->grab().toImage();
    // The badge pixel 122 px from the right edge at y 30 is green for result 1 and red for result
    // 0.
    QCOMPARE(QColor(ok.pixel(600 - 125 + 3, 30)), QColor(30, 200, 40));
    w.blob->setResultState(0);
    QCOMPARE(QColor(w.blob->grab().toImage().pixel(600 - 125 + 3, 30)), QColor(234, 0, 0));
    w.blob->resetResult();
    // resetResult sets the result back to -1.
    QCOMPARE(w.blob->result(), -1);
}

// ---- Dialogs

void TstVisionEditorNodes::addToolDialog()
{
    QPointer<ZDDeviceResource> resource = SolutionEditFrame::instance()->deviceResource();
    QVERIFY(resource);
    auto *dlg = new AddWFNodeDlg;
    // The map gives how many of each method the workflow already holds: one Once, three conditions
    // and one camera.
    QVERIFY(dlg->init(resource, {{"vxOnce", 1}, {"vxConditionNode", 3}, {"vxCamera", 1}}, QString()));
    QCOMPARE(dlg->groupColumn()->buttonGroup()->buttons().size(), 3);
    auto *first = qobject_cast<NavButton *>(dlg->groupColumn()->buttonGroup()->button(0));
    // The first group button, named basic, starts out checked.
    QVERIFY(first && first->isChecked());
    QCOMPARE(first->objectName(), QStringLiteral("basic"));
    // tiles lists the methods of the current group's tiles in row order.
    auto tiles = [&] {
        QStringList out;
        for (int i = 0; i < dlg->toolList()->count(); ++i)
            out << static_cast<AddNodeItem *>(dlg->toolList()->itemWidget(dlg->toolList()->item(i)))->tool().method;
        return out;
    };
    // The camera has its one node; MaxCount 0 and -1 are no limit; benchmark not counted yet.
    QCOMPARE(tiles(), (QStringList{"vxBenchMarkMap", "vxConditionNode", "vxLoopNode"}));
    // The second group holds only vxBlob and the third only vxFixed.
    dlg->groupColumn()->buttonGroup()->button(1)->click();
    QCOMPARE(tiles(), QStringList{"vxBlob"});
    dlg->groupColumn()->buttonGroup()->button(2)->click();
    QCOMPARE(tiles(), QStringList{"vxFixed"});
    QVERIFY(dlg->tipsPanel()->isHidden());

    dlg->groupColumn()->buttonGroup()->button(1)->click();
    auto *tile = static_cast<AddNodeItem *>(dlg->toolList()->itemWidget(dlg->toolList()->item(0)));
    QEvent enter(QEvent::HoverEnter);
    // Hovering fills the name, tip and help image from the tool. Leaving restores the default
    // prompt and clears the name.
    QCoreApplication::sendEvent(tile, &enter);
    QCOMPARE(dlg->nodeNameLabel()->text(), QStringLiteral("Blob"));
    QCOMPARE(dlg->nodeTipLabel()->text(), QStringLiteral("Finds blobs."));
    QVERIFY(!dlg->nodeHelpLabel()->pixmap(Qt::ReturnByValue).isNull());
    QEvent leave(QEvent::HoverLeave);
    QCoreApplication::sendEvent(tile, &leave);
    QCOMPARE(dlg->nodeTipLabel()->text(), QStringLiteral("Point at a tool to see what it does."));
    QVERIFY(dlg->nodeNameLabel()->text().isEmpty());

    dlg->groupColumn()->buttonGroup()->button(2)->click();
    tile = static_cast<AddNodeItem *>(dlg->toolList()->itemWidget(dlg->toolList()->item(0)));
    // The double click is queued so that it runs inside exec's event loop, where it accepts the
    // dialog.
    QTimer::singleShot(0, tile, [tile] { QTest::mouseDClick(tile, Qt::LeftButton); });
    QCOMPARE(dlg->exec(), int(QDialog::Accepted));
    // The chosen record keeps the toolkit's uuid, display number 7 and type code, and has index
    // -1.
    const ZDToolNode chosen = dlg->selectedTool();
    const ZDToolNode kit = toolOf(QStringLiteral("vxFixed"));
    QCOMPARE(chosen.method, kit.method);
    QCOMPARE(chosen.type, QStringLiteral("code"));
    QCOMPARE(chosen.uuid, QStringLiteral("FixedU01"));
    QCOMPARE(chosen.displayName, kit.displayName);
    QCOMPARE(chosen.displayNo, 7);
    QCOMPARE(chosen.maxCount, kit.maxCount);
    QCOMPARE(chosen.index, -1);
    delete dlg;

    // Without a double click nothing is chosen.
    auto *closed = new AddWFNodeDlg;
    QVERIFY(closed->init(resource, {}, QString()));
    // Rejecting without a double click leaves selectedTool as a default record, with an empty
    // method and displayNo -1.
    QTimer::singleShot(0, closed, [closed] { closed->reject(); });
    QCOMPARE(closed->exec(), int(QDialog::Rejected));
    QVERIFY(closed->selectedTool().method.isEmpty());
    QCOMPARE(closed->selectedTool().displayNo, -1);
    delete closed;
}

void TstVisionEditorNodes::addToolDialogDeadResource()
{
    auto *dlg = new AddWFNodeDlg;
    // A null resource pointer makes init fail and leaves no group buttons or tiles.
    QVERIFY(!dlg->init(QPointer<ZDDeviceResource>(), {}, QString()));
    QVERIFY(dlg->groupColumn()->buttonGroup()->buttons().isEmpty());
    QCOMPARE(dlg->toolList()->count(), 0);
    delete dlg;
}

void TstVisionEditorNodes::branchDialog()
{
    ConditionSet set{QStringLiteral("U"), {compare("c1", "A")}, {LogicOp{"l1", "L", "OR", {"c1"}}}};
    auto *first = new AddBranchNodeDlg;
    // With true, IF is the only kind offered. The operation list shows the set's one compare and
    // one logic.
    first->setData(set, true);
    QCOMPARE(first->kindBox()->count(), 1);
    QCOMPARE(first->kindBox()->currentText(), QStringLiteral("IF"));
    QCOMPARE(first->operationList()->count(), 2);
    // IF without a selection: a toast, no result.
    QVERIFY(!first->onConfirm());
    QCOMPARE(first->findChildren<ToastLabel *>().size(), 1);
    ZDToolNode tool;
    BranchCondition cond;
    QVERIFY(!first->result(tool, cond));
    // Selecting row 1, the logic l1, gives condition U#l1 named L, joining the owner uuid and the
    // id with #.
    first->operationList()->item(1)->setSelected(true);
    QVERIFY(first->onConfirm());
    QVERIFY(first->result(tool, cond));
    QCOMPARE(cond.id, QStringLiteral("U#l1"));
    QCOMPARE(cond.name, QStringLiteral("L"));
    QCOMPARE(tool.method, QStringLiteral("vxBranchNode"));
    QCOMPARE(tool.displayName, QStringLiteral("IF"));
    QCOMPARE(tool.displayNo, 0);
    // The branch record has no uuid yet, so addNode generates one.
    QVERIFY(tool.uuid.isEmpty());
    delete first;

    auto *later = new AddBranchNodeDlg;
    // With false, all three kinds are offered. An empty set gives no operations.
    later->setData(ConditionSet{QStringLiteral("U"), {}, {}}, false);
    QCOMPARE(later->kindBox()->count(), 3);
    QCOMPARE(later->operationList()->count(), 0);
    later->kindBox()->setCurrentText(QStringLiteral("ELSE"));
    QVERIFY(later->onConfirm());
    ZDToolNode elseTool;
    BranchCondition elseCond{QStringLiteral("x"), QStringLiteral("x")};
    // ELSE needs no selection, and its result clears the condition that was passed in.
    QVERIFY(later->result(elseTool, elseCond));
    QVERIFY(elseCond.id.isEmpty() && elseCond.name.isEmpty());
    QCOMPARE(elseTool.displayName, QStringLiteral("ELSE"));
    delete later;
}

void TstVisionEditorNodes::loopDialog()
{
    WFNodeListWidget list;
    auto *loop = static_cast<WFNodeLoop *>(list.addNode(named(QStringLiteral("vxLoopNode"), "Loop"), QString(), true));
    auto *c1 = static_cast<WFNodeCondition *>(list.addNode(named(QStringLiteral("vxConditionNode"), "Cond"), loop->uuid(), true));
    auto *empty = static_cast<WFNodeCondition *>(list.addNode(named(QStringLiteral("vxConditionNode"), "Cond"), loop->uuid(), true));
    auto *c2 = static_cast<WFNodeCondition *>(list.addNode(named(QStringLiteral("vxConditionNode"), "Cond"), loop->uuid(), true));
    WFNode *branch = list.addNode(branchRecord("IF"), c2->uuid(), true);
    auto *deep = static_cast<WFNodeCondition *>(list.addNode(named(QStringLiteral("vxConditionNode"), "Cond"), branch->uuid(), true));
    c1->setConditionSet({c1->uuid(), {compare("a1", "A1"), compare("a2", "A2")}, {LogicOp{"al", "AL", "AND", {"a1"}}}});
    c2->setConditionSet({c2->uuid(), {}, {LogicOp{"bl", "BL", "OR", {"x"}}}});
    deep->setConditionSet({deep->uuid(), {compare("d1", "D1")}, {}});
    Q_UNUSED(empty);
    QList<ConditionSet> candidates;
    LoopSetting setting;
    loop->setLoopSetting({3, 4, c1->uuid() + QStringLiteral("#a2")});
    loop->loopData(candidates, setting);
    // Of the four conditions under the loop, two become candidates. The items below show they are
    // c1 and c2, so neither the empty set nor deep, nested under a branch, is offered.
    QCOMPARE(candidates.size(), 2);
    auto *dlg = new LoopEditDlg;
    dlg->setData(candidates, setting);
    QStringList items;
    for (int i = 0; i < dlg->conditionBox()->count(); ++i)
        items << dlg->conditionBox()->itemText(i) + QLatin1Char('=') + dlg->conditionBox()->itemData(i).toString();
    // Item zero has empty text and data NULL. Then come each candidate's compares followed by its
    // logics, each with the name as text and uuid#id as data.
    QCOMPARE(items, (QStringList{"=NULL", "A1=" + c1->uuid() + "#a1", "A2=" + c1->uuid() + "#a2", "AL=" + c1->uuid() + "#al",
                                 "BL=" + c2->uuid() + "#bl"}));
    // The stored condition c1#a2 selects item 2.
    QCOMPARE(dlg->conditionBox()->currentIndex(), 2);
    QCOMPARE(dlg->counterBox()->value(), 3);
    // Closing stores what it shows: no OK is needed.
    dlg->counterBox()->setValue(9);
    // close is queued into exec's loop, and result afterwards reads what the boxes show.
    QTimer::singleShot(0, dlg, [dlg] { dlg->close(); });
    dlg->exec();
    LoopSetting out;
    QVERIFY(dlg->result(out));
    delete dlg;
    loop->setLoopSetting(out);
    QCOMPARE(loop->loopSetting().counter, 9);
    QCOMPARE(loop->loopSetting().condition, c1->uuid() + QStringLiteral("#a2"));

    // A condition that is not offered (the case differs) leaves the empty item: closing stores "NULL".
    LoopSetting other{0, 0, c1->uuid() + QStringLiteral("#A2")};
    auto *again = new LoopEditDlg;
    again->setData(candidates, other);
    // No item matches the differently cased id, so index 0, the empty item, stays selected.
    QCOMPARE(again->conditionBox()->currentIndex(), 0);
    LoopSetting stored;
    QVERIFY(again->result(stored));
    delete again;
    QCOMPARE(stored.condition, QStringLiteral("NULL"));
}

QTEST_MAIN(TstVisionEditorNodes)
#include "tst_visioneditor_nodes.moc"
