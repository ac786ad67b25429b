// vxParamFromPellarin2AlgNloh through the library as built: the parameter document, the results
// and files of every failure, safe replacement of both documents, the byte-for-byte comparison
// with Python's rebuild of two fixture solutions, and the chain on to the service-unit document.

#include "DeepXml.h"
#include "Oracle.h"
#include "SolutionTestKit.h"

using namespace vxtest;
using vxkit::Json;

namespace {

// DETECTION_2D_OPT is set twice, 1 then 3, so the "later Param wins" row expects 3. The parameter
// named float-CONF_THRESH% is expected under float-CONF_THRESH.
const QByteArray kAibd = tool("vxAIBD", "uuid_AIBD",
                              group("vxAIBD", param("float-CONF_THRESH%", "0.5", "struct-vxAIBDLocateConfig-config")
                                                  + param("int-DETECTION_2D_OPT", "1", "struct-vxAIBDLocateConfig-config")
                                                  + param("int-DETECTION_2D_OPT", "3", "struct-vxAIBDLocateConfig-config")));

// A vxBlob tool with one group of parameters. The group id defaults to vxBlob; other ids such as
// vxKitInputs are used to test groups that are left out.
QByteArray blob(const char *uuid, const QByteArray &params, const char *groupId = "vxBlob")
{
    return tool("vxBlob", uuid, group(groupId, params));
}

// Wraps a body in a loop node with an empty JSON parameter, to show that tools nested in loops are
// still collected.
QByteArray loop(const QByteArray &body)
{
    return "<Node Method=\"vxLoopNode\" Uuid=\"l1\"><Property><Page><Group><Param>{}</Param></Group></Page></Property>"
           "<Nodes>" + body + "</Nodes></Node>";
}

// Wraps a body in a condition node with a single IF branch whose condition is given as JSON.
QByteArray ifBranch(const QByteArray &body)
{
    return "<Node Method=\"vxConditionNode\" Uuid=\"c\"><Property><Page/></Property>"
           "<Nodes Method=\"vxBranchNode\" DisplayName=\"IF\"><Property><Page><Group><Param>"
           "{\"conditions\": {\"id\": \"c#L1\"}}</Param></Group></Page></Property>" + body + "</Nodes></Node>";
}

// Where the parameters of a vxBlob tool with uuid b1 land in the parameter document.
const char *const kBlobSet = "/case/vxBlobTool/vxBlobSet@b1";

} // namespace

class TestVxSolutionConvert : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(Library::instance().loaded(), dlerror());
    }

    // Where values land: defaults first, the solution's values over them, the later one winning.
    void parameterDocument_data()
    {
        QTest::addColumn<QByteArray>("nodes");
        QTest::addColumn<QString>("pointer");
        QTest::addColumn<QByteArray>("value"); // compact JSON; empty: absent
        const QString aibd = "/case/vxAIBDLocate/vxAIBD@uuid_AIBD/struct-vxAIBDLocateConfig-config/";
        // Default values from the description go in first, and the solution's values overwrite
        // them. Each row names a JSON pointer and the compact value expected there.
        QTest::newRow("Flags path") << kAibd << aibd + "float-CONF_THRESH" << QByteArray("0.5");
        // The solution never sets the 1D option, so the description's default of 1 stays.
        QTest::newRow("default kept") << kAibd << aibd + "int-DETECTION_1D_OPT" << QByteArray("1");
        QTest::newRow("later Param wins") << kAibd << aibd + "int-DETECTION_2D_OPT" << QByteArray("3");
        // A group with no Id is still read.
        QTest::newRow("group without Id") << tool("vxBlob", "b1", "<Group>" + param("int-minArea", "25") + "</Group>") << QString(kBlobSet) + "/int-minArea"
                                          << QByteArray("25");
        // A group whose id is not the tool's is skipped, so minArea keeps its default of 10
        // instead of 25.
        QTest::newRow("foreign group left out") << blob("b1", param("int-minArea", "25"), "vxKitInputs")
                                                << QString(kBlobSet) + "/int-minArea" << QByteArray("10");
        QTest::newRow("default in a group") << blob("b1", "") << QString(kBlobSet) + "/grpShape/struct-vxPoint-center"
                                            << QByteArray(J("{'float-x':1.0,'float-y':2.0}"));
        // The flags path "struct-o-o, ,struct-i-i" nests two structs; the blank segment adds no
        // level.
        QTest::newRow("nested Flags") << blob("b1", param("int-d", "7", "struct-o-o, ,struct-i-i"))
                                      << QString(kBlobSet) + "/struct-o-o/struct-i-i/int-d" << QByteArray("7");
        QTest::newRow("loop body") << loop(blob("b1", param("int-minArea", "11"))) << QString(kBlobSet) + "/int-minArea"
                                   << QByteArray("11");
        QTest::newRow("branch body") << ifBranch(blob("b1", param("int-minArea", "12")))
                                     << QString(kBlobSet) + "/int-minArea" << QByteArray("12");
        // vxDigimarc has no entry in the description, so nothing is written for it.
        QTest::newRow("tool without description") << tool("vxDigimarc", "d1", group("vxDigimarc", param("int-a", "1")))
                                                  << "/case/vxDigimarc" << QByteArray();
    }
    void parameterDocument()
    {
        QFETCH(QByteArray, nodes);
        QFETCH(QString, pointer);
        QFETCH(QByteArray, value);
        const Conversion c = convertSolution(m_dir, solution(nodes));
        QCOMPARE(c.result, 0);
        const Json doc = c.paramsJson();
        const Json::json_pointer at(pointer.toStdString());
        // An empty expected value means the pointer must be absent; the whole document may also be
        // null.
        if (value.isEmpty()) {
            QVERIFY2(doc.is_null() || !doc.contains(at), c.params.constData());
            return;
        }
        QVERIFY2(doc.contains(at), c.params.constData());
        // Values are compared as compact dump text, so 0.5, "0.5" and member order all matter.
        QCOMPARE(QByteArray::fromStdString(doc.at(at).dump()), value);
    }

    void noWorkflowSetting()
    {
        // A solution with no workflow setting succeeds but writes "null" parameters and no
        // workflow file, and prints only the line of hashes.
        const Conversion c = convertSolution(m_dir, "<Other><OutputConfig/></Other>");
        QCOMPARE(c.result, 0);
        QCOMPARE(c.params, QByteArray("null"));
        QCOMPARE(c.workflow, QByteArray("<missing>"));
        QCOMPARE(c.out, QString("########################\n"));
        QCOMPARE(c.err, QString());
    }

    // Every failure: the result, which documents exist, and the line that says why.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("paramsPath"); // relative to the test folder; empty: a fresh file
        QTest::addColumn<QString>("workflowPath");
        QTest::addColumn<bool>("workflowWritten");
        QTest::addColumn<bool>("paramsWritten");
        QTest::addColumn<QString>("message"); // on either stream; empty: standard error stays empty
        const QByteArray ok = solution(blob("b1", param("int-minArea", "5")));
        // Each row records which of the two documents got written before the failure, and the text
        // expected on either stream.
        QTest::newRow("abc for int-x") << solution(blob("b1", param("int-x", "abc", "grpShape"))) << "" << "" << true
                                       << false << "error:";
        // int-y is placed under int-minArea, which already holds a number, so the JSON library
        // raises a type_error.
        QTest::newRow("key holds a number") << solution(blob("b1", param("int-minArea", "5") + param("int-y", "1", "int-minArea")))
                                            << "" << "" << true << false << "type_error";
        QTest::newRow("name holds a struct") << solution(blob("b1", param("int-x", "5", "grpShape,int-x,deeper")))
                                             << "" << "" << true << false << "int-x";
        QTest::newRow("uuid not UTF-8") << solution(blob("b\xff", param("int-minArea", "5"))) << "" << "" << false << false
                                        << "Error writing file: ";
        // A display name that is not valid UTF-8 lets the parameter document be written but fails
        // the workflow document.
        QTest::newRow("display name not UTF-8") << solution(blob("b1", "")).replace("DisplayName=\"w\"", "DisplayName=\"\xc3\"")
                                                << "" << "" << false << true << "Error writing file: ";
        QTest::newRow("malformed XML") << QByteArray("<Solution><Workflow></Solution>") << "" << "" << false << false
                                       << "Failed to load XML file!";
        // 101 levels of nesting already make the XML load fail, and 100000 or 1000000 levels must
        // fail the same way rather than exhaust the stack.
        QTest::newRow("101 levels") << QByteArray("<a>").repeated(101) + QByteArray("</a>").repeated(101) << "" << ""
                                    << false << false << "Failed to load XML file!";
        for (const int levels : {100000, 1000000})
            QTest::addRow("%d levels", levels) << deepxml::nested(levels) << "" << "" << false << false
                                               << "Failed to load XML file!";
        // A missing parameter folder fails with nothing on standard error, while the workflow
        // document is still written.
        QTest::newRow("no parameter folder") << ok << "missing/params.json" << "" << true << false << "";
        QTest::newRow("no workflow folder") << ok << "" << "missing/workflow.json" << false << true
                                            << "Error opening file for writing: ";
        // The workflow path is the test folder itself, so opening succeeds for writing only up to
        // the write step.
        QTest::newRow("workflow path a folder") << ok << "" << "." << false << true << "Error writing file: ";
    }
    void failures()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, paramsPath);
        QFETCH(QString, workflowPath);
        QFETCH(bool, workflowWritten);
        QFETCH(bool, paramsWritten);
        QFETCH(QString, message);
        // An empty path stays empty so that convertSolution picks its own fresh file; any other
        // path is taken relative to the test folder.
        const auto in = [this](const QString &p) { return p.isEmpty() ? p : m_dir.filePath(p); };
        const Conversion c = convertSolution(m_dir, xml, in(paramsPath), in(workflowPath));
        QCOMPARE(c.result, -1);
        QCOMPARE(QFileInfo(c.workflowPath).isFile(), workflowWritten);
        QCOMPARE(QFileInfo(c.paramsPath).isFile(), paramsWritten);
        if (message.isEmpty())
            QCOMPARE(c.err, QString());
        else
            QVERIFY2((c.out + c.err).contains(message), qPrintable(c.out + c.err));
        // No "*.new-*" file may remain, so a replacement that failed must have removed its
        // temporary file.
        QCOMPARE(QDir(m_dir.path()).entryList({"*.new-*"}), QStringList());
    }

    void unreadableToolkit_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("missing") << m_dir.filePath("absent.json");
        // A file that is not JSON, here an XML solution, is treated as unreadable just like a
        // missing one.
        QTest::newRow("not JSON") << fixture("solutions/tools.xml");
    }
    void unreadableToolkit()
    {
        QFETCH(QString, description);
        const Conversion c = convertSolution(m_dir, solution(kAibd), {}, {}, description);
        QCOMPARE(c.result, -1);
        // The run ends by printing "param_description NULL", and neither document is created.
        QVERIFY(c.out.endsWith("param_description NULL\n"));
        QVERIFY(!QFile::exists(c.workflowPath) && !QFile::exists(c.paramsPath));
    }

    // A write that fails midway leaves the old document whole, and the export reports it.
    void writeFailureKeepsOldFiles()
    {
        const QByteArray xml = solution(kAibd + blob("b1", param("int-minArea", "5")));
        // A successful run first gives the sizes of both documents.
        const Conversion full = convertSolution(m_dir, xml);
        QCOMPARE(full.result, 0);
        // The parameter document is the smaller one, so a limit between the two sizes lets only
        // the parameter write succeed.
        QVERIFY(full.params.size() < full.workflow.size());
        const QString p = m_dir.filePath("old_params.json"), w = m_dir.filePath("old_workflow.json");
        // Both too large, then only the workflow document.
        for (const rlim_t limit : {rlim_t(16), rlim_t(full.params.size() + 8)}) {
            QVERIFY(writeFile(p, "old parameters") && writeFile(w, "old workflow"));
            const Conversion c = convertSolution(m_dir, xml, p, w, {}, limit);
            QCOMPARE(c.result, -1);
            QCOMPARE(c.workflow, QByteArray("old workflow"));
            // Under the larger limit the parameters are fully replaced while the workflow keeps
            // its old text, so each file is either entirely old or entirely new.
            QCOMPARE(c.params, limit == 16 ? QByteArray("old parameters") : full.params);
            QCOMPARE(QDir(m_dir.path()).entryList({"*.new-*"}), QStringList());
        }
    }

    void nullArguments()
    {
        Library &lib = Library::instance();
        const QByteArray s = fixture("solutions/tools.xml").toUtf8(), d = fixture("toolkit/vxParams_description.json").toUtf8(),
                         f = fixture("toolkit/function_params.json").toUtf8(), p = m_dir.filePath("np.json").toUtf8(),
                         w = m_dir.filePath("nw.json").toUtf8();
        QCOMPARE(lib.paramFromPellarin(nullptr), -1);
        // Each of the five paths is nulled in turn, and every one of these calls must fail without
        // creating either output file.
        for (int missing = 0; missing < 5; ++missing) {
            const char *paths[5] = {s.constData(), d.constData(), f.constData(), p.constData(), w.constData()};
            paths[missing] = nullptr;
            const SolutionConvertArgs args {paths[0], paths[1], paths[2], paths[3], paths[4]};
            QCOMPARE(lib.paramFromPellarin(&args), -1);
        }
        QVERIFY(!QFile::exists(QString::fromUtf8(p)) && !QFile::exists(QString::fromUtf8(w)));
    }

    // Python rebuilds both documents from the fixture and the documented rules.
    void againstPython_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("camera, barcode, regions, output") << "tools";
        QTest::newRow("nested loops and branches") << "flow";
    }
    void againstPython()
    {
        QFETCH(QString, name);
        const QString xmlPath = fixture("solutions/" + name + ".xml");
        const Conversion c = convertSolution(m_dir, readFile(xmlPath));
        QCOMPARE(c.result, 0);
        const oracle::Result r = oracle::run(oracle::python(),
                                             {QStringLiteral(VXKIT_TEST_DIR "/solution_oracle.py"), xmlPath,
                                              fixture("toolkit/vxParams_description.json"),
                                              fixture("toolkit/function_params.json")});
        QCOMPARE(r.exitCode, 0);
        // The script prints the workflow document, a NUL byte, then the parameter document.
        const int split = r.out.indexOf('\0');
        QVERIFY(split > 0);
        QCOMPARE(c.workflow, r.out.left(split));
        QCOMPARE(c.params, r.out.mid(split + 1));
        QVERIFY(c.out.contains("JSON data has been written to " + c.workflowPath + "\n"));
    }

    // The kit's own reader of the output configuration reads the written workflow document.
    void globalConfigsReadBack()
    {
        const Conversion c = convertSolution(m_dir, readFile(fixture("solutions/tools.xml")));
        QCOMPARE(c.result, 0);
        TextBuffers buffers;
        // The integer fields are prefilled with 7 and 9 so the asserts show that the reader really
        // set them to 0 and 1.
        GlobalConfigInfo g {7, buffers.add(), 9, buffers.add(), buffers.add()};
        QCOMPARE(Library::instance().getGlobalConfigs(c.workflowPath.toUtf8().constData(), &g), 0);
        QCOMPARE(g.image_saveenable, 0);
        QCOMPARE(QString(g.image_saveformat), QString("bmp"));
        QCOMPARE(g.image_savestrategy, 1);
        QCOMPARE(QString(g.output_image), QString("uuid_Blob@out"));
        // The NG result is read back as "key:value;" pairs, each one ending in a semicolon.
        QCOMPARE(QString::fromUtf8(g.ngresult), QString("ngresult_enable:1;ngresult_text:失败;run_timeout:3000;"));
    }

    // A barcode solution with 2D detection on becomes the AI barcode procedure.
    void chainToServiceUnits()
    {
        // The camera and decoder parameters are expected back as dependencies, each name followed
        // directly by its value.
        const QByteArray camera = tool("vxCamera", "cam", group("Camera", param("EXPEEN", "1") + param("EXPEMN", "100")));
        const QByteArray aibd = tool("vxAIBD", "u1",
                                     group("vxAIBD", param("int-DETECTION_2D_OPT", "1", "struct-vxAIBDLocateConfig-config"))
                                         + group("Decoder", param("TIMEOUT", "200")));
        const Conversion c = convertSolution(m_dir, solution(camera + aibd));
        QCOMPARE(c.result, 0);
        const QByteArray p = c.paramsPath.toUtf8(), w = c.workflowPath.toUtf8(),
                         a = m_dir.filePath("chain_app.json").toUtf8();
        const NewOcrConfigArgs args {p.constData(), w.constData(), a.constData()};
        std::vector<char> document(1 << 16), dependencies(1 << 12);
        CapturedOutput captured;
        // The two documents just written are fed straight into the service-unit conversion with an
        // application configuration path in the test folder.
        QCOMPARE(Library::instance().newOcrConfigToOld(&args, document.data(), dependencies.data()), 0);
        // Capture is stopped before the document is parsed.
        captured.stop();
        const Json units = Json::parse(document.data());
        const Json &procedure = units[0]["sopGroup"];
        QCOMPARE(procedure.size(), size_t(1));
        QCOMPARE(procedure[0]["ServiceUnits"][1]["name"].get<std::string>(), std::string("NAME_SERVICE_UNIT_AI_DETECT_BARCODE"));
        // Dependencies come out in node order, camera first, each as name plus value, joined by
        // ";".
        QCOMPARE(QByteArray(dependencies.data()), QByteArray("EXPEEN1;EXPEMN100;TIMEOUT200"));
    }
};

QTEST_GUILESS_MAIN(TestVxSolutionConvert)
#include "tst_vxsolutionconvert.moc"
