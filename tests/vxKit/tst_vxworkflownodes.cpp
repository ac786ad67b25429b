// The workflow document of vxParamFromPellarin2AlgNloh node by node: loops and conditions with
// their branch bodies, tool inputs (sources, regions, command texts) and the output configuration.

#include "SolutionTestKit.h"

using namespace vxtest;
using vxkit::Json;

namespace {

// The node list without the tools' inputs and outputs, loop bodies included.
Json withoutIo(Json nodes)
{
    // Non-arrays, such as the null "nodes" of an empty loop body, come back as they are; the list
    // is taken by value, so the converted document stays unchanged.
    if (!nodes.is_array())
        return nodes;
    for (Json &node : nodes) {
        node.erase("inputs");
        node.erase("outputs");
        // Without contains(), operator[] would add "loop_nodes":{"nodes":null} to every node and
        // break each expectation.
        if (node.contains("loop_nodes"))
            node["loop_nodes"]["nodes"] = withoutIo(node["loop_nodes"]["nodes"]);
    }
    return nodes;
}

// The settings become the single Param text under Property/Page/Group, and children such as a loop
// body's Nodes follow the Property inside the Node.
QByteArray settingsNode(const char *method, const char *uuid, const QByteArray &settings, const QByteArray &children = {})
{
    return QByteArray("<Node Method=\"") + method + "\" Uuid=\"" + uuid + "\"><Property><Page><Group><Param>" + settings
        + "</Param></Group></Page></Property>" + children + "</Node>";
}

// kind goes into DisplayName and follows into the settings' "conditions.id" text unescaped; only
// the foreign-Method row changes method.
QByteArray branch(const char *kind, const QByteArray &follows, const QByteArray &body, const char *method = "vxBranchNode")
{
    return QByteArray("<Nodes Method=\"") + method + "\" DisplayName=\"" + kind
        + "\"><Property><Page><Group><Param>{\"conditions\": {\"id\": \"" + follows
        + "\"}}</Param></Group></Page></Property>" + body + "</Nodes>";
}

// A vxBlob tool node built by tool(), with optional parameter groups.
QByteArray blob(const char *uuid, const QByteArray &groups = {}) { return tool("vxBlob", uuid, groups); }

// The common members of a node as the expectations below write them.
QByteArray head(const char *uuid, const char *function, const char *depType = "NULL", const char *depValue = "")
{
    return QByteArray("'uuid':'") + uuid + "','function_name':'" + function + "','condition_dep_type':'" + depType
        + "','condition_dep_value':'" + depValue + "'";
}

// L1 joins three ids and L2 one; c1 compares with a FIXED 5 and c2 with another node's output,
// c2's left side "u1" has no '#', and c3 is named in L1 but never defined.
const QByteArray kComparisons = "{\"logics\": [{\"op\": \"AND\", \"dep_ids\": \"c1|c2|c3\", \"id\": \"L1\"},"
                                " {\"id\": \"L2\", \"op\": \"OR\", \"dep_ids\": \"c1\"}],"
                                " \"conditions\": [{\"right_dep_value\": 5, \"op\": \"GT\", \"right_dep_type\": \"FIXED\","
                                " \"type\": \"int\", \"left_dep_value\": \"u1#n\", \"id\": \"c1\"},"
                                " {\"id\": \"c2\", \"type\": \"int\", \"left_dep_value\": \"u1\", \"op\": \"EQ\","
                                " \"right_dep_type\": \"DEPENDENCY\", \"right_dep_value\": \"u2#m\"}]}";

} // namespace

// Each test converts a whole solution and checks part of the workflow document; all conversions
// write into m_dir.
class TestVxWorkflowNodes : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // dlerror() gives the loader's reason when the library did not load.
        QVERIFY2(Library::instance().loaded(), dlerror());
    }

    // Rows give one workflow's XML nodes, the expected node list and a text standard error must
    // contain, empty for none.
    void flowNodes_data()
    {
        QTest::addColumn<QByteArray>("nodes");
        QTest::addColumn<QByteArray>("expected"); // the node list without inputs and outputs
        QTest::addColumn<QString>("message");     // on standard error
        const QByteArray b0 = blob("b0");
        const QByteArray b0Out = "{" + head("b0", "vxBlob") + "}";
        // The loop tail when no settings could be read: counter and timer 'null', condition
        // 'NULL', no body; it also closes the node and the list.
        const QByteArray nullLoop = "'loop_method':{'counter_type':'FIXED','counter_value':'null','timer_type':'FIXED',"
                                    "'timer_value':'null','condition_type':'DEPENDENCY','condition_value':'NULL'},"
                                    "'loop_nodes':{'nodes':null}}]";
        // Numbers become their texts: counter 10 gives '10' and timer 0 gives '0'; the condition
        // "NULL" passes through.
        QTest::newRow("loop counter and timer")
            << settingsNode("vxLoopNode", "l", "{\"conditions\": {\"counter\": 10, \"timer\": 0, \"condition\": \"NULL\"}}")
            << "[{" + head("l", "vxLoopNode") + ",'loop_method':{'counter_type':'FIXED','counter_value':'10','timer_type':"
                   "'FIXED','timer_value':'0','condition_type':'DEPENDENCY','condition_value':'NULL'},'loop_nodes':{'nodes':null}}]"
            << "";
        // "u1#out" becomes 'u1@out'; a timer given as JSON text keeps its quotes ('\'5\''), a
        // missing counter gives 'null', and the child Nodes become the loop body.
        QTest::newRow("loop condition, texts, body")
            << settingsNode("vxLoopNode", "l", "{\"conditions\": {\"condition\": \"u1#out\", \"timer\": \"5\"}}",
                            "<Nodes>" + blob("b1") + "</Nodes>")
            << "[{" + head("l", "vxLoopNode") + ",'loop_method':{'counter_type':'FIXED','counter_value':'null','timer_type':"
                   "'FIXED','timer_value':'\\'5\\'','condition_type':'DEPENDENCY','condition_value':'u1@out'},"
                   "'loop_nodes':{'nodes':[{" + head("b1", "vxBlob") + "}]}}]"
            << "";
        // A Page with no Param and settings that end early give the same null tail; only the
        // second prints a parsing error.
        QTest::newRow("loop without settings") << QByteArray("<Node Method=\"vxLoopNode\" Uuid=\"l\"><Property><Page/></Property></Node>")
                                               << "[{" + head("l", "vxLoopNode") + "," + nullLoop << "";
        QTest::newRow("loop settings not JSON") << settingsNode("vxLoopNode", "l", "{\"conditions\": ")
                                                << "[{" + head("l", "vxLoopNode") + "," + nullLoop << "JSON parsing error: ";
        // A logic with n ids becomes n-1 steps named id_1, id_2, each taking the previous step as
        // left side: c1|c2|c3 gives L1_1 = c1 AND c2, then L1_2 = L1_1 AND c3. L2, with one id,
        // keeps only its output name. "u1" becomes 'u1@'.
        QTest::newRow("comparisons and logic chain")
            << settingsNode("vxConditionNode", "c", kComparisons)
            << "[{" + head("c", "vxConditionNode")
                   + ",'conditions':[{'name':'c1','type':'int','left_dep_type':'DEPENDENCY','left_dep_value':'u1@n','op':'GT',"
                     "'right_dep_type':'FIXED','right_dep_value':5},{'name':'c2','type':'int','left_dep_type':'DEPENDENCY',"
                     "'left_dep_value':'u1@','op':'EQ','right_dep_type':'DEPENDENCY','right_dep_value':'u2@m'}],"
                     "'logics':[{'branch':[{'name':'L1_1','left':'c1','op':'AND','right':'c2'},{'name':'L1_2','left':"
                     "'L1_1','op':'AND','right':'c3'}],'output_name':'L1'},{'output_name':'L2'}]}]"
            << "";
        // Branch kinds go into logic_branch with the space replaced ("ELSE IF" to 'ELSE_IF') and
        // the part after '#' as dep_value, ELSE taking 'ELSE'. Bodies follow the condition node in
        // the flat list, each depending on 'c@' plus that value; b0 stays last.
        QTest::newRow("IF, ELSE IF and ELSE bodies")
            << settingsNode("vxConditionNode", "c", "{}",
                            branch("IF", "u9#L1", blob("b1")) + branch("ELSE IF", "u9#L2", blob("b2"))
                                + branch("ELSE", "", blob("b3")))
                   + b0
            << "[{" + head("c", "vxConditionNode") + ",'logics':[],'logic_branch':[{'logic_type':'IF','dep_value':'L1'},"
                   "{'logic_type':'ELSE_IF','dep_value':'L2'},{'logic_type':'ELSE','dep_value':'ELSE'}]},{"
                   + head("b1", "vxBlob", "DEPENDENCY", "c@L1") + "},{" + head("b2", "vxBlob", "DEPENDENCY", "c@L2")
                   + "},{" + head("b3", "vxBlob", "DEPENDENCY", "c@ELSE") + "}," + b0Out + "]"
            << "";
        // A branch without DisplayName, or with an unknown kind, gives a null entry, and its body
        // depends on 'c@' with nothing after the '@'.
        QTest::newRow("null branches")
            << settingsNode("vxConditionNode", "c", "{}",
                            "<Nodes Method=\"vxBranchNode\">" + blob("b1") + "</Nodes>" + branch("OTHER", "u#L", blob("b2")))
            << "[{" + head("c", "vxConditionNode") + ",'logics':[],'logic_branch':[null,null]},{"
                   + head("b1", "vxBlob", "DEPENDENCY", "c@") + "},{" + head("b2", "vxBlob", "DEPENDENCY", "c@") + "}]"
            << "";
        // With no branch children the node gets no logic_branch member.
        QTest::newRow("logics without branches keep no logic_branch")
            << settingsNode("vxConditionNode", "c", "{\"logics\": [{\"id\": \"L\", \"op\": \"OR\", \"dep_ids\": \"a|b\"}]}")
            << "[{" + head("c", "vxConditionNode") + ",'logics':[{'branch':[{'name':'L_1','left':'a','op':'OR','right':'b'}],"
                   "'output_name':'L'}]}]"
            << "";
        // A branch with another Method ends the list: the condition node, its body and the later
        // b9 are dropped, and standard error stays empty.
        QTest::newRow("foreign Method under a condition")
            << b0 + settingsNode("vxConditionNode", "c", "{}", branch("IF", "u#L", blob("b1"), "vxOther")) + blob("b9")
            << "[" + b0Out + "]" << "";
        // A comparison without "op", and below a logic entry that is not an object, also end the
        // list after b0, with the message the column gives.
        QTest::newRow("comparison without op")
            << b0 + settingsNode("vxConditionNode", "c", "{\"conditions\": [{\"id\": \"c1\", \"type\": \"int\", "
                                                     "\"left_dep_value\": \"a#b\", \"right_dep_type\": \"FIXED\", "
                                                     "\"right_dep_value\": 1}]}") + blob("b9")
            << "[" + b0Out + "]" << "lacks a member";
        QTest::newRow("logic entry not an object") << b0 + settingsNode("vxConditionNode", "c", "{\"logics\": [3]}")
                                                   << "[" + b0Out + "]" << "not an object";
    }
    void flowNodes()
    {
        QFETCH(QByteArray, nodes);
        QFETCH(QByteArray, expected);
        QFETCH(QString, message);
        // The result stays 0 even where the node list was cut short.
        const Conversion c = convertSolution(m_dir, solution(nodes));
        QCOMPARE(c.result, 0);
        const Json got = withoutIo(c.workflowJson()["workflows"][0]["nodes"]);
        QCOMPARE(QByteArray::fromStdString(got.dump()), J(expected));
        if (message.isEmpty())
            QCOMPARE(c.err, QString());
        else
            QVERIFY2(c.err.contains(message), qPrintable(c.err));
    }

    void toolInputs_data()
    {
        QTest::addColumn<QByteArray>("node");
        QTest::addColumn<QByteArray>("inputs"); // compact JSON of the first node's inputs
        const QByteArray inputs = "vxKitInputs";
        // A vxBlob tool's first input names the tool, its FIXED value giving two names and the
        // node uuid after '@'.
        const QByteArray self = "{'name':'vxBlob','type':'vxBlobParams','dep_type':'FIXED','dep_value':'vxBlobTool,vxBlobSet@b1'},";
        // Entries when the solution gives no region; the vxAIBD row gets only the ROI one.
        const QByteArray noRoi = "{'name':'vxKitROI','type':'char*','dep_type':'NULL','dep_value':''}";
        const QByteArray noToi = ",{'name':'vxKitTOI','type':'char*','dep_type':'NULL','dep_value':''}";
        // A VX_INPUT_IMAGE source becomes a vxImage DEPENDENCY on 'SRC'; the order is the tool
        // entry, the inputs, then ROI and TOI.
        QTest::newRow("M, img, ROI, TOI") << blob("b1", group(inputs, param("img", "VX_INPUT_IMAGE")))
                                          << "[" + self + "{'name':'img','type':'vxImage','dep_type':'DEPENDENCY','dep_value':"
                                                 "'SRC'}," + noRoi + noToi + "]";
        // "uuid_A#out1:Image" keeps what lies between '#' and ':', giving 'uuid_A@out1'; ":x",
        // "NULL", "" and "NULL:y" all give NULL with an empty value. Repeated names yield one
        // entry each, and the entries do not follow the XML order.
        QTest::newRow("source forms")
            << blob("b1", group(inputs, param("count", "uuid_A#out1:Image") + param("img", ":x") + param("img", "NULL")
                                          + param("vxThresholdParams", "") + param("vxThresholdParams", "NULL:y")))
            << "[" + self + "{'name':'img','type':'vxImage','dep_type':'NULL','dep_value':''},{'name':'vxThresholdParams',"
                   "'type':'vxThresholdParams','dep_type':'NULL','dep_value':''},{'name':'count','type':'int','dep_type':"
                   "'DEPENDENCY','dep_value':'uuid_A@out1'}," + noRoi + noToi + "]";
        // The decoder joins with ';' each Id with its Param from the 1D JSON, then the Other
        // group's names and values: "X1","1" give X11, the nested "Z","9" give Z9, "Y2","0" give
        // Y20, T 200 gives T200. "u#x:y" keeps 'u#x' without turning '#' into '@'.
        QTest::newRow("result output and decoder")
            << tool("vxAIBD", "a", group(inputs, param("vxKitOutPutRlst", "5") + param("vxKitOutPutImage", "u#x:y"))
                                       + group("1D", param("c", "{\"a\": {\"Id\": \"X1\", \"Param\": \"1\", \"in\": {\"Id\": "
                                                                "\"Z\", \"Param\": \"9\"}}, \"b\": [{\"Id\": \"Y2\", "
                                                                "\"Param\": \"0\"}]}"))
                                       + group("Other", param("T", "200")))
            << "[{'name':'vxAIBD','type':'vxAIBDParams','dep_type':'FIXED','dep_value':'vxAIBDLocate,vxAIBD@a'},"
               "{'name':'vxAIBDDecoder','type':'char*','dep_type':'FIXED','dep_value':'Z9;X11;Y20;T200'},"
               "{'name':'vxKitOutPutImage','type':'int','dep_type':'FIXED','dep_value':'u#x'},"
               "{'name':'vxKitOutPutRlst','type':'int','dep_type':'FIXED','dep_value':'5'}," + noRoi + "]";
        // A camera's single input joins every name and value of its groups with ';'; an empty
        // group adds nothing, and no groups give an empty text.
        QTest::newRow("camera") << tool("vxCamera", "k", group("A", param("EXPEEN", "1") + param("EXPEMN", "100")) + group("B", ""))
                                << J("[{'name':'vxCamera','type':'char*','dep_type':'FIXED','dep_value':'EXPEEN1;EXPEMN100'}]");
        QTest::newRow("empty camera") << tool("vxCamera", "k", "")
                                      << J("[{'name':'vxCamera','type':'char*','dep_type':'FIXED','dep_value':''}]");
        // Region references without '#' are FIXED with an empty value.
        QTest::newRow("region reference without #")
            << blob("b1", group("ID_Group_Area", param("vxKitROI", "nohash") + param("vxKitTOI", "also")))
            << "[" + self + "{'dep_type':'FIXED','dep_value':'','name':'vxKitROI','type':'char*'},"
                   "{'name':'vxKitTOI','type':'char*','dep_type':'FIXED','dep_value':''}]";
    }
    void toolInputs()
    {
        QFETCH(QByteArray, node);
        QFETCH(QByteArray, inputs);
        const Conversion c = convertSolution(m_dir, solution(node));
        QCOMPARE(c.result, 0);
        QCOMPARE(QByteArray::fromStdString(c.workflowJson()["workflows"][0]["nodes"][0]["inputs"].dump()), J(inputs));
    }

    // A failing tool ends its node list; the nodes before it stay.
    void toolFailures_data()
    {
        QTest::addColumn<QByteArray>("node");
        QTest::addColumn<QString>("message"); // on either stream
        // Message lines are checked one by one on both streams, so the unknown-function row needs
        // both of its lines.
        QTest::newRow("source without #") << blob("b1", group("vxKitInputs", param("img", "uuid_A"))) << "dep_value_vec.size()!= 2;";
        QTest::newRow("source with two #") << blob("b1", group("vxKitInputs", param("img", "a#b#c"))) << "dep_value_vec.size()!= 2;";
        QTest::newRow("unknown function") << tool("vxUnknown", "x", "") << "Function not found in JSON\nKey '' not found\n";
        QTest::newRow("id_map not described") << tool("vxThreshold", "x", "") << "Key 'NULL' not found";
        QTest::newRow("1D not JSON") << tool("vxAIBD", "a", group("1D", param("c", "{oops"))) << "JSON parsing error";
        QTest::newRow("Param not a text") << tool("vxAIBD", "a", group("2D", param("c", "{\"Id\": \"Q\", \"Param\": 1}")))
                                          << "must be texts";
    }
    void toolFailures()
    {
        QFETCH(QByteArray, node);
        QFETCH(QString, message);
        // The b0 before and b9 after show that a failing tool drops itself and every later node
        // while the result stays 0.
        const Conversion c = convertSolution(m_dir, solution(blob("b0") + node + blob("b9")));
        QVERIFY(c.result == 0);
        const Json nodes = c.workflowJson()["workflows"][0]["nodes"];
        QCOMPARE(nodes.size(), size_t(1));
        QCOMPARE(nodes[0]["uuid"].get<std::string>(), std::string("b0"));
        for (const QString &line : message.split('\n', Qt::SkipEmptyParts))
            QVERIFY2((c.out + c.err).contains(line), qPrintable(c.out + c.err));
    }

    void outputImage_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("value");
        // Empty, "NULL", a text without '#' or without '.' all give 'NULL'; "wf#node7.result"
        // keeps the part after '#' and turns '.' into '@'.
        QTest::newRow("empty") << QByteArray() << "NULL";
        QTest::newRow("NULL") << QByteArray("NULL") << "NULL";
        QTest::newRow("input image") << QByteArray("a#b.VX_INPUT_IMAGE") << "SRC";
        QTest::newRow("node output") << QByteArray("wf#node7.result") << "node7@result";
        QTest::newRow("no #") << QByteArray("node7.result") << "NULL";
        QTest::newRow("no .") << QByteArray("wf#node7") << "NULL";
    }
    void outputImage()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, value);
        // The bare <Param Id="x"/> repeats Id x with no text; the expected "x":"" shows the later
        // Param replaces the "1".
        const Conversion c = convertSolution(m_dir, solution({}, param("x", "1") + param("output_image", text) + "<Param Id=\"x\"/>"));
        QCOMPARE(c.result, 0);
        // Dumping a built object gives the expectation the same text form as the converted one.
        const Json expected = Json::object({{"x", ""}, {"output_image", value.toStdString()}});
        QCOMPARE(QByteArray::fromStdString(c.workflowJson()["OutputConfig"].dump()), QByteArray::fromStdString(expected.dump()));
    }

    void documentShapes_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("document"); // compact JSON
        const QByteArray output = "<OutputConfig><Config><Property><Page><Group><Param Id=\"a\">1</Param></Group></Page>"
                                  "</Property></Config></OutputConfig>";
        // Without a Workflow element there is no "workflows" member; each OutputConfig Param
        // becomes a text member under its Id.
        QTest::newRow("no Workflow") << "<S><WorkflowSetting/>" + output + "</S>" << J("{'OutputConfig':{'a':'1'}}");
        QTest::newRow("OutputConfig without Config") << QByteArray("<S><OutputConfig/><WorkflowSetting/></S>")
                                                     << QByteArray("{\"OutputConfig\":null}");
        // Missing Workflow attributes become empty texts, TriggerId stays text, and both a
        // Workflow without Nodes and one whose Node lacks a Uuid give "nodes":null.
        QTest::newRow("nodes null, attributes missing")
            << "<S><WorkflowSetting><Workflow TriggerId=\"2\"/><Workflow><Nodes><Node Method=\"vxBlob\"/></Nodes></Workflow>"
               "</WorkflowSetting>" + output + "</S>"
            << J("{'workflows':[{'DisplayName':'','Uuid':'','TriggerId':'2','NeedFullResult':'','nodes':null},"
                 "{'DisplayName':'','Uuid':'','TriggerId':'','NeedFullResult':'','nodes':null}],'OutputConfig':{'a':'1'}}");
    }
    void documentShapes()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, document);
        const Conversion c = convertSolution(m_dir, xml);
        QCOMPARE(c.result, 0);
        QCOMPARE(QByteArray::fromStdString(c.workflowJson().dump()), document);
    }

    void regionMessages()
    {
        // A ROIs block goes before the first <Nodes>: one ROI Node has no Uuid, the TOI Node has
        // no text, and b1's ROI text holds two entries.
        const QByteArray xml = solution(blob("b1")).replace(
            "<Nodes>", "<ROIs><ROI><Node>1#rect#1</Node><Node Uuid=\"b1\">1#rect#0,0,1,1;2#circle</Node></ROI>"
                       "<TOI><Node Uuid=\"t\"/></TOI></ROIs><Nodes>");
        const Conversion c = convertSolution(m_dir, xml);
        QCOMPARE(c.result, 0);
        QVERIFY(c.out.contains("Skipping an empty ROI Node.\nSkipping an empty TOI Node.\n"));
        // inputs[1] is b1's ROI entry, after the tool entry. Each ';' entry loses its leading
        // number: "1#rect#0,0,1,1" gives "rect#0,0,1,1", and "2#circle", with no data, gives
        // "circle#".
        QCOMPARE(QByteArray::fromStdString(c.workflowJson()["workflows"][0]["nodes"][0]["inputs"][1]["dep_value"].dump()),
                 QByteArray("\"rect#0,0,1,1;circle#\""));
    }
};

QTEST_GUILESS_MAIN(TestVxWorkflowNodes)
#include "tst_vxworkflownodes.moc"
