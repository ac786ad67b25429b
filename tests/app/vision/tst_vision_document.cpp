// The solution document: its frame as another XML reader sees it, the workflow and node readers
// over small fixture documents (compared as parsed structures, never as text) and the nesting
// bound that keeps a hostile document from recursing without end.

#include "DeepXml.h"
#include "Oracle.h"

#include "base/JsonHelpers.h"
#include "vision/ZDSolutionDocument.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Reads a fixture from the solutions folder under VISION_FIXTURES as UTF-8. It returns an empty
// string when the file cannot be opened, which is why nodeLists first checks that the text is not
// empty.
QString fixture(const QString &name)
{
    QFile f(QStringLiteral(VISION_FIXTURES "/solutions/") + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Walks the three levels of the parameter tree in iteration order and writes each value as
// "p.g.v=value", joined by commas. For example, the camera node in kNestedWithParams gives
// "p.g.exp=100".
QString describeParams(const ZDParamTree &tree)
{
    QStringList parts;
    for (auto p = tree.cbegin(); p != tree.cend(); ++p)
        for (auto g = p->cbegin(); g != p->cend(); ++g)
            for (auto v = g->cbegin(); v != g->cend(); ++v)
                parts << QStringLiteral("%1.%2.%3=%4").arg(p.key(), g.key(), v.key(), v->value.toString());
    return parts.join(QLatin1Char(','));
}

QString describeNode(const ZDNodeData &n)
{
    // The three-argument arg fills %1 to %3, and each later arg fills the lowest remaining marker.
    // The camera node therefore reads "vxCamera/cam/Camera/1/0//-1{…}": displayNo 1, index 0, an
    // empty type and maxCount -1.
    return QStringLiteral("%1/%2/%3/%4/%5/%6/%7{%8}")
        .arg(n.method, n.uuid, n.displayName)
        .arg(n.displayNo)
        .arg(n.index)
        .arg(n.type)
        .arg(n.maxCount)
        .arg(describeParams(n.properties));
}

// One line per entry: uuid<parent [branch node] then its Node children by index.
QString describe(const QVector<WorkflowNodeEntry> &entries)
{
    QStringList lines;
    for (const WorkflowNodeEntry &e : entries) {
        // Each line starts with the entry's own uuid and then its parent, as in "yes<cond".
        QString line = e.uuid + QLatin1Char('<') + e.parentUuid;
        // The branch node is printed only when its method or uuid is set. An entry whose node is
        // empty, such as "no<cond" in the parameters case, shows no brackets.
        if (!e.node.method.isEmpty() || !e.node.uuid.isEmpty())
            line += QStringLiteral(" [") + describeNode(e.node) + QLatin1Char(']');
        // The Node children are printed in the map's iteration order as " index:node". A later
        // node with the same index replaces the earlier one, so only one of them appears.
        for (auto it = e.nodes.cbegin(); it != e.nodes.cend(); ++it)
            line += QStringLiteral(" %1:").arg(it.key()) + describeNode(it.value());
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// Nodes/Node/Nodes/… nested `levels` elements deep, every Node with its four attributes.
QString chain(int levels)
{
    // The opening tags grow at the end and the closing tags are prepended, so the closes come out
    // in reverse and the elements nest. For example, chain(3) gives <Nodes n0><Node u1><Nodes
    // n2></Nodes></Node></Nodes>, with three elements at even/odd alternation.
    QString open;
    QString close;
    for (int i = 0; i < levels; ++i) {
        if (i % 2 == 0) {
            open += QStringLiteral("<Nodes Uuid=\"n%1\">").arg(i);
            close.prepend(QStringLiteral("</Nodes>"));
        } else {
            open += QStringLiteral("<Node Uuid=\"u%1\" Method=\"m\" DisplayName=\"d\" Index=\"0\">").arg(i);
            close.prepend(QStringLiteral("</Node>"));
        }
    }
    return open + close;
}

// The document as Python's ElementTree reads it: {tag, attrib, children}.
QJsonObject readWithPython(const QString &xml)
{
    // The script reads the raw bytes from stdin, parses them with ElementTree and prints tag,
    // attributes and children recursively as JSON. Text content is not carried, so only structure
    // and attributes are compared.
    static const char *script = R"PY(
import json, sys, xml.etree.ElementTree as ET
def walk(e):
    return {"tag": e.tag, "attrib": e.attrib, "children": [walk(c) for c in e]}
print(json.dumps(walk(ET.fromstring(sys.stdin.buffer.read()))))
)PY";
    // Runs python3 with a 30-second bound and logs stderr when it exits non-zero. If the output is
    // not JSON, the result is an empty object, so the following QCOMPARE fails instead of the test
    // crashing.
    const oracle::Result r = oracle::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script)},
                                         xml.toUtf8(), 30000);
    if (r.exitCode != 0)
        qWarning() << r.err;
    return QJsonDocument::fromJson(r.out).object();
}

// The expected description of nested.xml read with parameters. It is shared by the round trip in
// frameReadByAnotherReader and by the first nodeLists row.
const QString kNestedWithParams = QStringLiteral(
    "master< 0:vxCamera/cam/Camera/1/0//-1{p.g.exp=100} 1:vxConditionNode/cond/If/-1/1/flow/-1{p.g.logic=and}"
    " 2:vxBlob/blob/Blob/-1/2//-1{p.g.min=5}\n"
    "yes<cond [vxBranchNode/yes/Yes/2/0//-1{b.g.v=1}] 0:vxLoopNode/loop/Loop/-1/0//-1{}\n"
    "body<loop 0:vxAIBD/code/Code/-1/0//-1{}\n"
    "no<cond");

} // namespace

class TestVisionDocument : public QObject
{
    Q_OBJECT
private slots:
    void solutionValidity_data();
    void solutionValidity();
    void frameReadByAnotherReader();
    void makeKeepsTheElementsUuid();
    void makeRefuses();
    void workflowAttributes_data();
    void workflowAttributes();
    void workflowList();
    void nodeLists_data();
    void nodeLists();
    void childElementOnlyDirect();
    void deepDocumentsRefused_data();
    void deepDocumentsRefused();
    void hugeDepthsRefused_data();
    void hugeDepthsRefused();
    void jsonMembers_data();
    void jsonMembers();
    void jsonStringOfOddDoubles();
};

// Only the exact root name "Solution" with ZDVision exactly "1.0" is valid. "1", "1.1", a missing
// attribute, a plural root and a lower-case root are all refused.
void TestVisionDocument::solutionValidity_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("valid");
    QTest::newRow("empty solution") << "<Solution ZDVision=\"1.0\"/>" << true;
    QTest::newRow("no version") << "<Solution/>" << false;
    QTest::newRow("other version") << "<Solution ZDVision=\"1.1\"/>" << false;
    QTest::newRow("version 1") << "<Solution ZDVision=\"1\"/>" << false;
    QTest::newRow("other root") << "<Solutions ZDVision=\"1.0\"/>" << false;
    QTest::newRow("case") << "<solution ZDVision=\"1.0\"/>" << false;
}

void TestVisionDocument::solutionValidity()
{
    QFETCH(QString, xml);
    QDomDocument doc;
    // The text must parse here, so that a false result comes from the validity check and not from
    // the parser.
    QVERIFY(doc.setContent(xml));
    QFETCH(bool, valid);
    QCOMPARE(ZDSolution_IsValid(doc), valid);
}

void TestVisionDocument::frameReadByAnotherReader()
{
    QDomDocument empty;
    ZDSolution_MakeEmpty(empty);
    QVERIFY(ZDSolution_IsValid(empty));
    // The indented text must begin with the UTF-8 XML declaration before Python reads it.
    const QString emptyText = empty.toString(1);
    QVERIFY(emptyText.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")));
    QCOMPARE(readWithPython(emptyText),
             QJsonObject({{"tag", "Solution"}, {"attrib", QJsonObject{{"ZDVision", "1.0"}}}, {"children", QJsonArray()}}));

    WorkflowInfo wf;
    wf.uuid = QStringLiteral("wf1");
    wf.xml = fixture(QStringLiteral("nested.xml"));
    // The non-ASCII letter and the '<' check that Make escapes attribute text. The Python reader
    // must give back exactly the same string.
    wf.displayName = QStringLiteral("Prüfung <1>");
    wf.triggerId = QStringLiteral("9");
    // False is expected to appear as the attribute "0" in the workflow element.
    wf.needFullResult = false;
    QString text;
    QVERIFY(ZDSolution_Make(wf, text));
    const QJsonObject root = readWithPython(text);
    QCOMPARE(root.value("tag").toString(), QStringLiteral("Solution"));
    QCOMPARE(root.value("attrib").toObject(), QJsonObject({{"ZDVision", "1.0"}}));
    const QJsonArray workflows = root.value("children").toArray();
    QCOMPARE(workflows.size(), 1);
    QCOMPARE(workflows.at(0).toObject().value("tag").toString(), QStringLiteral("Workflows"));
    // The Workflows element's first child is the workflow element whose attributes are compared.
    const QJsonObject workflow = workflows.at(0).toObject().value("children").toArray().at(0).toObject();
    QCOMPARE(workflow.value("attrib").toObject(),
             QJsonObject({{"Uuid", "wf1"}, {"DisplayName", "Prüfung <1>"}, {"TriggerId", "9"}, {"NeedFullResult", "0"}}));
    // The workflow's children come along whole: its node tree still reads the same.
    QVector<WorkflowInfo> read;
    QDomDocument doc;
    QVERIFY(doc.setContent(text));
    // The Workflows element is read back into records. Its node tree must then describe exactly
    // like nested.xml read directly, which shows that the children were copied whole.
    QVERIFY(ZDWorkflows_FromElement(doc.documentElement().firstChildElement(), read));
    QCOMPARE(read.size(), 1);
    QVector<WorkflowNodeEntry> entries;
    QVERIFY(ZDWorkflow_GetNodes(read.at(0).xml, entries, true));
    QCOMPARE(describe(entries), kNestedWithParams);
}

void TestVisionDocument::makeKeepsTheElementsUuid()
{
    WorkflowInfo wf;
    wf.uuid = QStringLiteral("record-uuid");
    // The record's uuid differs from the element's. Make keeps the element's own Uuid and its
    // unknown Extra attribute, but it writes NeedFullResult from the record. The record's default
    // value turns the element's "0" into "1".
    wf.xml = QStringLiteral("<Workflow Uuid=\"element-uuid\" Extra=\"x\" NeedFullResult=\"0\"><Nodes Uuid=\"master\"/></Workflow>");
    QString text;
    QVERIFY(ZDSolution_Make(wf, text));
    QDomDocument doc;
    QVERIFY(doc.setContent(text));
    const QDomElement element = doc.documentElement().firstChildElement(QStringLiteral("Workflows")).firstChildElement();
    QCOMPARE(element.attribute(QStringLiteral("Uuid")), QStringLiteral("element-uuid"));
    QCOMPARE(element.attribute(QStringLiteral("Extra")), QStringLiteral("x"));
    QCOMPARE(element.attribute(QStringLiteral("NeedFullResult")), QStringLiteral("1"));
    QCOMPARE(element.firstChildElement().attribute(QStringLiteral("Uuid")), QStringLiteral("master"));
}

void TestVisionDocument::makeRefuses()
{
    // The output is preset so the test can show that every refused Make leaves it unchanged.
    QString text = QStringLiteral("untouched");
    WorkflowInfo wf;
    wf.xml = QStringLiteral("<Workflow Uuid=\"a\"/>");
    QVERIFY(!ZDSolution_Make(wf, text)); // no uuid
    wf.uuid = QStringLiteral("a");
    wf.xml.clear();
    QVERIFY(!ZDSolution_Make(wf, text)); // no xml
    wf.xml = QStringLiteral("<Workflow Uuid=");
    QVERIFY(!ZDSolution_Make(wf, text)); // does not parse
    QCOMPARE(text, QStringLiteral("untouched"));
}

void TestVisionDocument::workflowAttributes_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("presetUuid");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("uuid");
    QTest::addColumn<bool>("needFullResult");
    // The columns are xml, the uuid preset in the record, the expected result, the uuid after
    // reading, and needFullResult after reading.
    QTest::newRow("all") << "<Workflow Uuid=\"u\" DisplayName=\"D\" TriggerId=\"T\" NeedFullResult=\"1\"/>" << ""
                         << true << "u" << true;
    QTest::newRow("no uuid, names present") << "<Workflow DisplayName=\"D\" TriggerId=\"T\"/>" << "" << false << ""
                                            << true;
    // A missing Uuid attribute keeps the record's preset uuid. The read succeeds only when a uuid
    // is left over, as the row before it with an empty preset shows.
    QTest::newRow("no uuid, record has one") << "<Workflow DisplayName=\"D\"/>" << "kept" << true << "kept" << true;
    // An empty Uuid attribute overwrites the preset with an empty uuid, and the read then fails.
    QTest::newRow("empty uuid empties the record") << "<Workflow Uuid=\"\"/>" << "kept" << false << "" << true;
    // Only the text "1" reads as true. "true" and "0" both give false.
    QTest::newRow("true is not 1") << "<Workflow Uuid=\"u\" NeedFullResult=\"true\"/>" << "" << true << "u" << false;
    QTest::newRow("0") << "<Workflow Uuid=\"u\" NeedFullResult=\"0\"/>" << "" << true << "u" << false;
    // Without the attribute, needFullResult keeps the record's default of true. The failing rows
    // also leave it true.
    QTest::newRow("missing stays true") << "<Workflow Uuid=\"u\"/>" << "" << true << "u" << true;
    QTest::newRow("other element") << "<Workflows Uuid=\"u\"/>" << "" << false << "" << true;
    QTest::newRow("not XML") << "<Workflow Uuid=\"u\"" << "" << false << "" << true;
}

void TestVisionDocument::workflowAttributes()
{
    QFETCH(QString, xml);
    QFETCH(bool, ok);
    QFETCH(QString, presetUuid);
    QFETCH(QString, uuid);
    QFETCH(bool, needFullResult);
    WorkflowInfo wf;
    wf.uuid = presetUuid;
    QCOMPARE(ZDWorkflow_FromXml(xml, wf), ok);
    QCOMPARE(wf.uuid, uuid);
    QCOMPARE(wf.needFullResult, needFullResult);
    // On success the record keeps the element text exactly as given. On failure its xml stays
    // empty.
    QCOMPARE(wf.xml, ok ? xml : QString());
    if (ok && xml.contains(QLatin1String("DisplayName")))
        QCOMPARE(wf.displayName, QStringLiteral("D"));
}

void TestVisionDocument::workflowList()
{
    // The list starts with one default record. ZDWorkflows_FromXml appends to it, so indexes 1 and
    // 2 hold the two records read from the fixture.
    QVector<WorkflowInfo> list(1); // appended to
    QVERIFY(ZDWorkflows_FromXml(fixture(QStringLiteral("workflows.xml")), list));
    QCOMPARE(list.size(), 3);
    QCOMPARE(list.at(1).uuid, QStringLiteral("w1"));
    QCOMPARE(list.at(1).triggerId, QStringLiteral("7"));
    QVERIFY(list.at(1).needFullResult);
    QCOMPARE(list.at(2).uuid, QStringLiteral("w3"));
    QVERIFY(!list.at(2).needFullResult);
    // Each record's xml is its own element, readable alone.
    WorkflowInfo again;
    // A record's xml, read on its own by the single-workflow reader, still gives its display name.
    QVERIFY(ZDWorkflow_FromXml(list.at(1).xml, again));
    QCOMPARE(again.displayName, QStringLiteral("One"));

    // A root that is not Workflows, or text that does not parse, is refused, and the list keeps
    // its three records.
    QVERIFY(!ZDWorkflows_FromXml(QStringLiteral("<Workflow Uuid=\"x\"/>"), list));
    QVERIFY(!ZDWorkflows_FromXml(QStringLiteral("<Workflows>"), list));
    QCOMPARE(list.size(), 3);
    // An empty Workflows element succeeds but appends nothing.
    QVERIFY(ZDWorkflows_FromXml(QStringLiteral("<Workflows/>"), list));
    QCOMPARE(list.size(), 3);
}

void TestVisionDocument::nodeLists_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("viaWorkflow");
    QTest::addColumn<bool>("withParams");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");

    // The rows are file, whether to read through the Workflow element, whether to read parameters,
    // the expected result and the expected description.
    QTest::newRow("nested, parameters") << "nested.xml" << true << true << true << kNestedWithParams;
    // Without parameters a branch keeps its identity, as its Node children do.
    QTest::newRow("nested, no parameters")
        << "nested.xml" << true << false << true
        << "master< 0:vxCamera/cam/Camera/1/0//-1{} 1:vxConditionNode/cond/If/-1/1/flow/-1{} 2:vxBlob/blob/Blob/-1/2//-1{}\n"
           "yes<cond [vxBranchNode/yes/Yes/2/0//-1{}] 0:vxLoopNode/loop/Loop/-1/0//-1{}\n"
           "body<loop 0:vxAIBD/code/Code/-1/0//-1{}\n"
           "no<cond [vxBranchNode/no/No/-1/1//-1{}]";
    // Unparsable index reads 0; the later of two index-2 nodes wins; a node short of an attribute,
    // without Property, or not named Node is not recorded.
    const QString edges = QStringLiteral("m<ctx 0:vxA/a/A/-1/0//-1{} 2:vxC/c/C/7/2/t/-1{}");
    // Read directly with "ctx" as the parent, so the top Nodes entry shows "m<ctx". Both rows
    // share one expectation because the recorded nodes here carry no parameters.
    QTest::newRow("edges, parameters") << "node_edges.xml" << false << true << true << edges;
    QTest::newRow("edges, no parameters") << "node_edges.xml" << false << false << true << edges;
    // A nested Nodes element without a uuid fails the whole read. The empty description shows that
    // nothing was left in the entries.
    QTest::newRow("nested Nodes without uuid") << "nested_without_uuid.xml" << false << true << false << "";
}

void TestVisionDocument::nodeLists()
{
    QFETCH(bool, withParams);
    QFETCH(bool, ok);
    QFETCH(QString, file);
    QFETCH(bool, viaWorkflow);
    QFETCH(QString, expected);
    const QString xml = fixture(file);
    QVERIFY(!xml.isEmpty());
    QVector<WorkflowNodeEntry> entries;
    // Through the workflow, no parent context is passed. The direct readers take "ctx" as the
    // parent of the top Nodes element.
    if (viaWorkflow) {
        QCOMPARE(ZDWorkflow_GetNodes(xml, entries, withParams), ok);
    } else {
        QCOMPARE(ZDNodes_FromXml(xml, entries, QStringLiteral("ctx"), withParams), ok);
        QDomDocument doc;
        QVERIFY(doc.setContent(xml));
        QVector<WorkflowNodeEntry> fromElement;
        // The text reader and the element reader must agree on the result and on every entry, with
        // or without parameters.
        QCOMPARE(ZDNodes_FromElement(doc.documentElement(), fromElement, QStringLiteral("ctx"), withParams), ok);
        QCOMPARE(describe(fromElement), describe(entries));
    }
    QCOMPARE(describe(entries), expected);
}

void TestVisionDocument::childElementOnlyDirect()
{
    // The output starts as "prefix". Both failures leave it unchanged: a Nodes element inside A is
    // not a direct child, and an empty Workflow has none.
    QString out = QStringLiteral("prefix");
    QVERIFY(!ZDXml_GetChildElement(QStringLiteral("<Workflow><A><Nodes Uuid=\"x\"/></A></Workflow>"),
                                   QStringLiteral("Nodes"), out));
    QVERIFY(!ZDXml_GetChildElement(QStringLiteral("<Workflow/>"), QStringLiteral("Nodes"), out));
    QCOMPARE(out, QStringLiteral("prefix"));
    // With two direct matches, the first is taken and its text is appended after "prefix". It is
    // not a replacement, as the startsWith check shows.
    QVERIFY(ZDXml_GetChildElement(QStringLiteral("<W><Nodes Uuid=\"1\"/><Nodes Uuid=\"2\"/></W>"),
                                  QStringLiteral("Nodes"), out));
    QVERIFY(out.startsWith(QStringLiteral("prefix")));
    QDomDocument doc;
    // mid(6) skips the six characters of "prefix" so the appended element parses alone and shows
    // Uuid "1".
    QVERIFY(doc.setContent(out.mid(6)));
    QCOMPARE(doc.documentElement().attribute(QStringLiteral("Uuid")), QStringLiteral("1"));
}

void TestVisionDocument::deepDocumentsRefused_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("ok");
    // The bound lies between 100 element levels, which are accepted, and 101, which are refused.
    QTest::newRow("100 levels") << 100 << true;
    QTest::newRow("101 levels") << 101 << false;
    QTest::newRow("150 levels") << 150 << false;
}

void TestVisionDocument::deepDocumentsRefused()
{
    QFETCH(int, levels);
    QFETCH(bool, ok);
    const QString nodes = chain(levels);
    // The vector starts with one entry. Success must append more, while a refused read must leave
    // the single entry as it was.
    QVector<WorkflowNodeEntry> entries(1);
    QCOMPARE(ZDNodes_FromXml(nodes, entries, QString(), true), ok);
    QCOMPARE(entries.size() > 1, ok);
    QDomDocument doc;
    QVERIFY(doc.setContent(nodes));
    QVector<WorkflowNodeEntry> fromElement;
    QCOMPARE(ZDNodes_FromElement(doc.documentElement(), fromElement, QString(), false), ok);

    // Inside a workflow and a list the same nodes sit two and three levels deeper.
    const QString workflow = QStringLiteral("<Workflow Uuid=\"w\">") + chain(levels - 1) + QStringLiteral("</Workflow>");
    QVector<WorkflowNodeEntry> viaWorkflow;
    // Workflow wraps chain(levels - 1), and Workflows plus Workflow wrap chain(levels - 2). The
    // whole document is therefore again `levels` elements deep: for 101, chain(100) plus the
    // Workflow element makes 101. The same bound applies to each reader.
    QCOMPARE(ZDWorkflow_GetNodes(workflow, viaWorkflow, false), ok);
    QVector<WorkflowInfo> list;
    QCOMPARE(ZDWorkflows_FromXml(QStringLiteral("<Workflows>") + QStringLiteral("<Workflow Uuid=\"w\">")
                                     + chain(levels - 2) + QStringLiteral("</Workflow></Workflows>"),
                                 list),
             ok);
    // The list gains its one record only when the read succeeds.
    QCOMPARE(list.size(), ok ? 1 : 0);
}

// 10^5 and 10^6 levels (a few MB from a camera or a file) are refused by every reader before a
// document is built: Qt's DOM builds and frees its tree recursively, so these overflowed the
// stack while being refused. What a refused read fills stays as it was.
void TestVisionDocument::hugeDepthsRefused_data()
{
    // The rows come from deepxml::levelRows, and each gives the `levels` column fetched below.
    deepxml::levelRows();
}

void TestVisionDocument::hugeDepthsRefused()
{
    QFETCH(int, levels);
    const QString nodes = QString::fromLatin1(deepxml::nested(levels, {}, {}, "Nodes"));
    const QString workflow = QString::fromLatin1(deepxml::nested(levels, "<Workflow Uuid=\"w\">", "</Workflow>", "Nodes"));
    // One entry is prefilled. Both refused readers must leave exactly that one.
    QVector<WorkflowNodeEntry> entries(1);
    QVERIFY(!ZDNodes_FromXml(nodes, entries, QString(), true));
    QVERIFY(!ZDWorkflow_GetNodes(workflow, entries, true));
    QCOMPARE(entries.size(), 1);
    WorkflowInfo info;
    QVERIFY(!ZDWorkflow_FromXml(workflow, info));
    // The refused read writes no uuid into the record.
    QVERIFY(info.uuid.isEmpty());
    QVector<WorkflowInfo> list(1);
    QVERIFY(!ZDWorkflows_FromXml(QStringLiteral("<Workflows>") + workflow + QStringLiteral("</Workflows>"), list));
    QCOMPARE(list.size(), 1);
    QString text = QStringLiteral("untouched");
    QVERIFY(!ZDXml_GetChildElement(workflow, QStringLiteral("Nodes"), text));
    // With a uuid and an xml set, Make passes its checks for missing fields, so its refusal comes
    // from the depth. The text must stay unchanged after both this call and GetChildElement.
    info.uuid = QStringLiteral("w");
    info.xml = workflow;
    QVERIFY(!ZDSolution_Make(info, text));
    QCOMPARE(text, QStringLiteral("untouched"));
}

// The JSON accessors the camera commands read their replies with.
void TestVisionDocument::jsonMembers_data()
{
    // Each row checks the same member "k" in two ways: as text through jsonStringFromBytes, and as
    // a number through jsonDouble.
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isText");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::newRow("text") << QByteArray(R"({"k":"x"})") << true << "x" << false << 0.0;
    QTest::newRow("numeric text") << QByteArray(R"({"k":"12"})") << true << "12" << true << 12.0;
    // An integral value prints as "1700000000", without an exponent or a fraction, and reads as
    // the number 1.7e9.
    QTest::newRow("time as number") << QByteArray(R"({"k":1700000000})") << true << "1700000000" << true << 1.7e9;
    QTest::newRow("fraction") << QByteArray(R"({"k":1.5})") << true << "1.5" << true << 1.5;
    // Out of the integer range the value stays a double: converting first would be undefined.
    QTest::newRow("huge") << QByteArray(R"({"k":1e300})") << true << "1.0000000000000001e+300" << true << 1e300;
    QTest::newRow("huge negative") << QByteArray(R"({"k":-1e300})") << true << "-1.0000000000000001e+300" << true << -1e300;
    QTest::newRow("negative whole") << QByteArray(R"({"k":-42})") << true << "-42" << true << -42.0;
    // A boolean counts as text "true" and as the number 1.
    QTest::newRow("boolean") << QByteArray(R"({"k":true})") << true << "true" << true << 1.0;
    // For null and array, both calls return false. The text stays "kept", but jsonDouble still
    // writes 0.0. For a missing member or a document that does not parse, d keeps its -1.0.
    QTest::newRow("null") << QByteArray(R"({"k":null})") << false << "kept" << false << 0.0;
    QTest::newRow("array") << QByteArray(R"({"k":[1]})") << false << "kept" << false << 0.0;
    QTest::newRow("missing") << QByteArray(R"({"j":1})") << false << "kept" << false << -1.0;
    QTest::newRow("not an object") << QByteArray("[1,2]") << false << "kept" << false << -1.0;
    QTest::newRow("not JSON") << QByteArray("{") << false << "kept" << false << -1.0;
}

void TestVisionDocument::jsonMembers()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, isText);
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    QString out = QStringLiteral("kept");
    // jsonStringFromBytes parses the bytes itself and writes its output only when it returns true.
    QCOMPARE(jsonStringFromBytes(json, QStringLiteral("k"), &out), isText);
    QCOMPARE(out, text);
    double d = -1.0;
    QCOMPARE(jsonDouble(parseJsonObject(json), QStringLiteral("k"), &d), isNumber);
    QCOMPARE(d, number);
    // parseJsonObject is empty only for input that is not an object or does not parse. Here that
    // is "[1,2]" and "{"; every row starting with {" gives a member.
    QCOMPARE(parseJsonObject(json).isEmpty(), !json.startsWith("{\"") || json == "{");
    // QJsonObject keeps its keys sorted, so the compact bytes list "a" before "b" whatever the
    // order of construction.
    QCOMPARE(jsonToBytes(QJsonObject{{"b", 1}, {"a", "x"}}, QJsonDocument::Compact), QByteArray(R"({"a":"x","b":1})"));
    // jsonArray gives the array for an array member and an empty array for an object member.
    QCOMPARE(jsonArray(parseJsonObject(R"({"k":[1,2],"o":{}})"), QStringLiteral("k")).size(), 2);
    QVERIFY(jsonArray(parseJsonObject(R"({"k":[1,2],"o":{}})"), QStringLiteral("o")).isEmpty());
}

// A value built in the program rather than parsed can be NaN or infinite: it is still text, and
// no conversion to an integer is tried on it.
void TestVisionDocument::jsonStringOfOddDoubles()
{
    // NaN and both infinities must each come back as non-empty text with a true result. The exact
    // text is not checked.
    for (const double odd : {qQNaN(), qInf(), -qInf()}) {
        QString t;
        QVERIFY(jsonString(QJsonObject{{QStringLiteral("k"), odd}}, QStringLiteral("k"), &t));
        QVERIFY(!t.isEmpty());
    }
}

// No GUI is needed, but the Python oracle still runs as a separate process.
QTEST_GUILESS_MAIN(TestVisionDocument)
#include "tst_vision_document.moc"
