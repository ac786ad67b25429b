// vxNewOcrConfigToOldOneCombine through the library as built: workflow and parameter documents
// to the service-unit configuration, the dependency list and the application configuration
// updates. Python rebuilds the expected document from the documented tables.

#include "Oracle.h"
#include "VxKitInternal.h"
#include "VxKitTestKit.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vxtest;
using vxkit::Json;

namespace {

// A parameter document with a general OCR configuration and the AIBD detection switches.
QByteArray parameters(const char *detection1D = "0", const char *detection2D = "1")
{
    // The two detection values are spliced into the text as raw JSON, so a caller can pass an
    // integer, a float such as 1.0, a quoted string or a number too large for 32 bits. The barcode
    // rows rely on this; the defaults give DETECTION_1D_OPT 0 and DETECTION_2D_OPT 1.
    return J("{'case': {'vxGeneralOCRAppConfig': {'struct-vxOCRParserConfig': {'enum-vxOCRAppTarget-apptarget': 2}},"
             " 'vxAIBDLocate': {'vxAIBD@u1': {'struct-vxAIBDLocateConfig-config': {'int-DETECTION_1D_OPT': ")
        + detection1D + J(", 'int-DETECTION_2D_OPT': ") + detection2D + "}}}}}";
}

// A workflow document whose one workflow holds nodes of the given function names.
QByteArray workflow(const QStringList &functions)
{
    // Each name becomes a node with an empty inputs array. Names go in unescaped, so they must not
    // contain a quote or backslash.
    QByteArray nodes;
    // Only the first node has no leading comma. For example, {"vxCamera", "vxAIBD"} yields two
    // nodes joined by ", ", and an empty list yields "nodes": [].
    for (const QString &f : functions)
        nodes += QByteArray(nodes.isEmpty() ? "" : ", ") + "{\"function_name\": \"" + f.toUtf8() + "\", \"inputs\": []}";
    return "{\"workflows\": [{\"nodes\": [" + nodes + "]}]}";
}

// Holds everything one conversion produced: the return code, both output buffers read up to their
// first NUL, and whatever the library printed during the call.
struct Call
{
    int result = 99;
    QByteArray document;
    QByteArray dependencies;
    QString out;
    QString err;
};

} // namespace

class TestVxServiceUnits : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the files of each conversion so that every call in the shared temporary folder gets
    // fresh names. An application configuration left by an earlier test then cannot satisfy a
    // later existence check.
    int m_calls = 0;
    // Path of the application configuration handed to the latest conversion. Tests check that it
    // appears only when OCR nodes are present.
    QString m_appConfig;

    // Writes the two documents (an empty one stays absent) and converts them.
    Call convert(const QByteArray &workflowDocument, const QByteArray &parameterDocument, bool nullArgument = false)
    {
        ++m_calls;
        const QString w = m_dir.filePath(QStringLiteral("workflow%1.json").arg(m_calls));
        const QString p = m_dir.filePath(QStringLiteral("params%1.json").arg(m_calls));
        m_appConfig = m_dir.filePath(QStringLiteral("app%1.json").arg(m_calls));
        // An empty document is left unwritten so that the library receives a path to a missing
        // file; the failure rows use this to trigger "cannot open".
        if (!workflowDocument.isEmpty())
            writeFile(w, workflowDocument);
        if (!parameterDocument.isEmpty())
            writeFile(p, parameterDocument);
        // The UTF-8 arrays must outlive the call, because the argument struct holds only their
        // constData pointers.
        const QByteArray wPath = w.toUtf8(), pPath = p.toUtf8(), aPath = m_appConfig.toUtf8();
        // The order is parameter path, workflow path, application configuration path.
        NewOcrConfigArgs args {pPath.constData(), wPath.constData(), aPath.constData()};
        // The document buffer is 64 KiB and the dependency buffer 4 KiB, large enough for every
        // document these tests produce.
        std::vector<char> document(1 << 16), dependencies(1 << 12);
        // Both buffers are prefilled with kUntouched, so a test can tell whether the library wrote
        // to them; every failure must leave this text in place.
        std::strcpy(document.data(), kUntouched);
        std::strcpy(dependencies.data(), kUntouched);
        Call call;
        CapturedOutput captured;
        // When nullArgument is set, the argument pointer itself is null, so the buffers get no
        // path information at all.
        call.result = Library::instance().newOcrConfigToOld(nullArgument ? nullptr : &args, document.data(),
                                                            dependencies.data());
        call.out = captured.out();
        call.err = captured.err();
        call.document = document.data();
        call.dependencies = dependencies.data();
        return call;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The library is loaded at run time, so on failure the loader's own error text is shown.
        QVERIFY2(Library::instance().loaded(), dlerror());
    }

    void noWorkflows()
    {
        // "{}" has no workflows key. The conversion still succeeds, with an empty sopGroup, no
        // dependencies, no application configuration and no console output.
        const Call call = convert("{}", parameters());
        QCOMPARE(call.result, 0);
        QCOMPARE(call.document, QByteArray(J("[{'globalConfig':{'needFullResult':true},'sopGroup':[],'trigTag':1}]")));
        QCOMPARE(call.dependencies, QByteArray());
        QVERIFY(!QFile::exists(m_appConfig));
        QCOMPARE(call.out + call.err, QString());
    }

    // Every procedure kind, against the document Python builds from the layout tables.
    void documentAgainstPython()
    {
        // Six nodes that cover every procedure kind, including two OCR nodes; the script builds
        // its expected document for the same six.
        const Call call = convert(workflow({"vxCamera", "vxOCRParser", "vxAIBD", "vxDigimarc", "vxOCRParser",
                                            "vxThreshold"}),
                                  parameters());
        QCOMPARE(call.result, 0);
        // The script's standard output must match the library's document byte for byte, so member
        // order and spacing both count.
        const oracle::Result r = oracle::run(oracle::python(), {QStringLiteral(VXKIT_TEST_DIR "/service_units.py")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(call.document, r.out);
        // Two OCR nodes, two updates of the application configuration.
        QCOMPARE(call.out.count("成功更新配置文件: " + m_appConfig), 2);
        // The enum-vxOCRAppTarget-apptarget value 2 from parameters() appears in the written
        // application configuration as "general".
        QCOMPARE(QString::fromStdString(Json::parse(readFile(m_appConfig).toStdString())["apptarget"].get<std::string>()),
                 QString("general"));
    }

    void barcodeDetection_data()
    {
        QTest::addColumn<QByteArray>("parameterDocument");
        QTest::addColumn<QString>("firstUnit");
        QTest::addColumn<QStringList>("globalMembers");
        const QStringList ai = {"needFullResult", "configAIDecode", "configCodeDetect"};
        const QStringList plain = {"needFullResult", "configUimgDec"};
        // AI detection is chosen when either option holds a nonzero number; otherwise the plain
        // decoder is used. The rows probe what counts as a number: 1.0 does, the string "1" does
        // not, and 4294967297 does not.
        QTest::newRow("2D on") << parameters("0", "1") << "NAME_SERVICE_UNIT_AI_DETECT_BARCODE" << ai;
        QTest::newRow("1D on as a float") << parameters("1.0", "7") << "NAME_SERVICE_UNIT_AI_DETECT_BARCODE" << ai;
        QTest::newRow("both off") << parameters("0", "0") << "NAME_SERVICE_UNIT_UIMG_DEC" << plain;
        QTest::newRow("1D not a number") << parameters("\"1\"", "1") << "NAME_SERVICE_UNIT_UIMG_DEC" << plain;
        QTest::newRow("beyond 32 bits") << parameters("4294967297", "0") << "NAME_SERVICE_UNIT_UIMG_DEC" << plain;
        QTest::newRow("no vxAIBDLocate") << J("{'case': {}}") << "NAME_SERVICE_UNIT_UIMG_DEC" << plain;
        // An array under vxAIBDLocate is still searched, and its element's 1D option turns AI
        // detection on.
        QTest::newRow("locate as an array") << J("{'case': {'vxAIBDLocate': [{'struct-vxAIBDLocateConfig-config':"
                                                 " {'int-DETECTION_1D_OPT': 1}}]}}")
                                            << "NAME_SERVICE_UNIT_AI_DETECT_BARCODE" << ai;
    }
    void barcodeDetection()
    {
        QFETCH(QByteArray, parameterDocument);
        QFETCH(QString, firstUnit);
        QFETCH(QStringList, globalMembers);
        // Two vxAIBD nodes give two procedure entries; the second carries sopID 1.
        const Call call = convert(workflow({"vxAIBD", "vxAIBD"}), parameterDocument);
        QCOMPARE(call.result, 0);
        const Json doc = Json::parse(call.document.toStdString());
        QStringList members;
        // QStringList comparison is order-sensitive, so the globalConfig members must come out in
        // exactly the listed order.
        for (auto it = doc[0]["globalConfig"].begin(); it != doc[0]["globalConfig"].end(); ++it)
            members << QString::fromStdString(it.key());
        QCOMPARE(members, globalMembers);
        const Json &group = doc[0]["sopGroup"];
        QCOMPARE(group.size(), size_t(2));
        QCOMPARE(group[1]["sopID"].get<int>(), 1);
        QCOMPARE(QString::fromStdString(group[0]["ServiceUnits"][1]["name"].get<std::string>()), firstUnit);
        // The AI barcode procedure has three service units and the plain decoder two; the name at
        // index 1 tells which one was built.
        QCOMPARE(group[0]["ServiceUnits"].size(), size_t(firstUnit.contains("AI") ? 3 : 2));
        // Neither node is an OCR node, so no application configuration may be written.
        QVERIFY(!QFile::exists(m_appConfig));
    }

    void namesDifferingInCaseAreIgnored()
    {
        // Function names are matched with case taken into account, and vxAIBDLocate is not a
        // procedure kind, so all four nodes are skipped.
        const Call call = convert(workflow({"vxaibd", "VXOCRPARSER", "vxAIBDLocate", "vxDigiMarc"}), parameters());
        QCOMPARE(call.result, 0);
        QCOMPARE(call.document, QByteArray(J("[{'globalConfig':{'needFullResult':true},'sopGroup':[],'trigTag':1}]")));
    }

    void dependenciesAndEmptyWorkflows()
    {
        // A workflow whose nodes are null is accepted. An input without dep_value, or one whose
        // name is not a dependency source, adds nothing.
        const QByteArray doc = J("{'workflows': [{'nodes': null}, {'nodes': [{'function_name': 'vxCamera', 'inputs': ["
                                 "{'name': 'vxCamera', 'dep_value': 'cam@1'}, {'name': 'other'},"
                                 " {'name': 'vxCamera', 'dep_value': 'cam@2'}]}]}, {'nodes': [{'function_name': 'vxAIBD',"
                                 " 'inputs': [{'name': 'vxAIBDDecoder', 'dep_value': '解码@3'}]}]}]}");
        // With both detection options off, the vxAIBD node becomes the traditional decoder, which
        // is why "传统解码" must appear.
        const Call call = convert(doc, parameters("0", "0"));
        QCOMPARE(call.result, 0);
        // Dependency values are joined with ";" in document order, with no trailing separator.
        QCOMPARE(QString::fromUtf8(call.dependencies), QString("cam@1;cam@2;解码@3"));
        QVERIFY(call.document.contains("传统解码"));
    }

    // Every -1 leaves both buffers untouched, with a line on the console.
    void failures_data()
    {
        QTest::addColumn<QByteArray>("workflowDocument"); // empty: no file
        QTest::addColumn<QByteArray>("parameterDocument");
        QTest::addColumn<QString>("message");
        const QByteArray params = parameters();
        QTest::newRow("no workflow file") << QByteArray() << params << "错误：无法打开文件";
        QTest::newRow("no parameter file") << workflow({"vxAIBD"}) << QByteArray() << "错误：无法打开文件";
        QTest::newRow("workflow not JSON") << QByteArray("{\"workflows\": [") << params << "错误：解析JSON文件失败";
        // Each row breaks one structural rule of the workflow document, from the top level down to
        // a single input, and names the word the console message must contain.
        QTest::newRow("top level an array") << QByteArray("[]") << params << "not an object";
        QTest::newRow("workflows an object") << QByteArray("{\"workflows\": {}}") << params << "not an array";
        QTest::newRow("workflow without nodes") << QByteArray("{\"workflows\": [{}]}") << params << "\"nodes\"";
        QTest::newRow("function_name a number") << J("{'workflows': [{'nodes': [{'function_name': 1}]}]}") << params
                                                << "function_name";
        QTest::newRow("camera without inputs") << J("{'workflows': [{'nodes': [{'function_name': 'vxCamera'}]}]}")
                                               << params << "\"inputs\"";
        QTest::newRow("input without name") << J("{'workflows': [{'nodes': [{'function_name': 'vxAIBD', 'inputs':"
                                                 " [{'dep_value': 'x'}]}]}]}") << params << "\"name\"";
        QTest::newRow("dep_value a number") << J("{'workflows': [{'nodes': [{'function_name': 'vxCamera', 'inputs':"
                                                 " [{'name': 'vxCamera', 'dep_value': 5}]}]}]}") << params << "dep_value";
        // An empty vxAIBDLocate object is an error rather than a fallback to the plain decoder.
        QTest::newRow("empty vxAIBDLocate") << workflow({"vxAIBD"}) << J("{'case': {'vxAIBDLocate': {}}}") << "empty";
        QTest::newRow("case not an object for OCR") << workflow({"vxOCRParser"}) << J("{'case': 3}") << "case";
        QTest::newRow("OCR configuration rejected") << workflow({"vxOCRParser"})
            << J("{'case': {'vxGeneralOCRAppConfig': {'struct-vxOCRParserConfig': {}}}}") << "rejected";
        // The \xff byte is not valid UTF-8, so the JSON reader rejects the whole file as a parse
        // failure.
        QTest::newRow("text not UTF-8") << QByteArray("{\"workflows\": [{\"nodes\": [{\"function_name\": \"vxCamera\", "
                                                      "\"inputs\": [{\"name\": \"vxCamera\", \"dep_value\": \"\xff\"}]}]}]}")
                                        << params << "错误：解析JSON文件失败";
    }
    void failures()
    {
        QFETCH(QByteArray, workflowDocument);
        QFETCH(QByteArray, parameterDocument);
        QFETCH(QString, message);
        const Call call = convert(workflowDocument, parameterDocument);
        // Every row must fail with -1, leave both sentinels intact and write no application
        // configuration.
        QCOMPARE(call.result, -1);
        QCOMPARE(call.document, QByteArray(kUntouched));
        QCOMPARE(call.dependencies, QByteArray(kUntouched));
        QVERIFY2((call.out + call.err).contains(message), qPrintable(call.out + call.err));
        QVERIFY(!QFile::exists(m_appConfig));
    }

    void nullArguments()
    {
        // A null argument struct fails on its own.
        QCOMPARE(convert("{}", parameters(), true).result, -1);
        Library &lib = Library::instance();
        char buffer[256] = "x";
        // A null parameter path, or either null output buffer, fails without writing to the buffer
        // that was given.
        const NewOcrConfigArgs noPath {nullptr, "w", "a"};
        QCOMPARE(lib.newOcrConfigToOld(&noPath, buffer, buffer), -1);
        const NewOcrConfigArgs args {"p", "w", "a"};
        QCOMPARE(lib.newOcrConfigToOld(&args, nullptr, buffer), -1);
        QCOMPARE(lib.newOcrConfigToOld(&args, buffer, nullptr), -1);
        // The shared buffer still holds "x", so none of the three rejected calls wrote into it.
        QCOMPARE(QByteArray(buffer), QByteArray("x"));
    }
};

// Builds a main function with a non-GUI application object that runs every private slot in order.
QTEST_GUILESS_MAIN(TestVxServiceUnits)
#include "tst_vxserviceunits.moc"
