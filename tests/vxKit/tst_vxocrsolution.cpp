// vxOldOCrConfigToNewOneCombine through the library as built: service-unit texts and parameter
// files to the OCR solution XML, its console lines, malformed input and failed saves, and the
// round trip through the other two conversions. Python's ElementTree rebuilds the expected element
// tree from the documented node tables.

#include "Oracle.h"
#include "SolutionTestKit.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using namespace vxtest;

namespace {

// Stands in for any parameter file that cannot be opened. fixturePath maps an empty fixture name
// to it, and the missingApp console lines quote it word for word.
const char *const kMissing = "/nonexistent-folder/missing.json";

// Holds one library call: its return code and the standard output and standard error captured
// while it ran, each split into non-empty lines.
struct Call
{
    // Starts at 99 so that a call which never stores its result cannot match the 0 or 1 the tests
    // compare against.
    int result = 99;
    QStringList out;
    QStringList err;
};

// SkipEmptyParts drops the empty piece after a trailing newline, so "a\nb\n" gives two lines.
// Blank lines in the middle of the output also disappear.
QStringList lines(const QString &text) { return text.split('\n', Qt::SkipEmptyParts); }

// The oracle's expectation: camera values, AIBD members (or none), general OCR values (or none),
// the Digimarc node and the output values.
QByteArray expectation(const QJsonValue &aibd, const QJsonValue &ocr, bool digimarc, const QByteArray &ngText = "NG",
                       const QJsonArray &camera = {-5, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
{
    // The camera default matches what baseArgs writes: -5 for the first field, then 1 to 13. The
    // output triple is ORTSET 300, NGRENA 1 and the NG text read as UTF-8.
    QJsonObject spec {{"camera", camera}, {"aibd", aibd}, {"ocr", ocr}, {"digimarc", digimarc},
                      {"output", QJsonArray {300, 1, QString::fromUtf8(ngText)}}};
    // Compact JSON is what checkAgainstPython hands to the Python script as its spec.
    return QJsonDocument(spec).toJson(QJsonDocument::Compact);
}

} // namespace

class TestVxOcrSolution : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_calls = 0;
    QString m_xml;

    // Builds zero-initialised arguments with known camera values, so the XML and the dependency
    // string of the round trip can be checked against fixed numbers.
    OldOcrConfigArgs baseArgs(const QByteArray &ngText = "NG")
    {
        OldOcrConfigArgs args {};
        // The pointer order fixes which value lands in which field. It is the order the
        // dependencies string lists them at the end, EXPEEN first, GRLENA last.
        int *camera[] = {&args.EXPEEN, &args.EXPEMN, &args.EXPEMX, &args.EXPGEN, &args.EXPGMN,
                         &args.EXPGMX, &args.ILLPST, &args.ILLSCN, &args.EXPLEN, &args.EXPLUM,
                         &args.MIRROR, &args.AMLENA, &args.GRLDUR, &args.GRLENA};
        // Gives index 0 the value -5 and every other index its own number. A negative value thus
        // gets through the path as well.
        for (int i = 0; i < 14; ++i)
            *camera[i] = i == 0 ? -5 : i;
        args.ORTSET = 300;
        args.NGRENA = 1;
        // Copies the text together with the terminating zero that QByteArray keeps after its data,
        // capped at 64 bytes. "NG" copies 3 bytes. A 64-byte text copies no terminator.
        std::memcpy(args.NGRSET, ngText.constData(), size_t(qMin(ngText.size() + 1, 64)));
        return args;
    }

    // Converts `units` with the two parameter files into a new XML path.
    Call convert(const QByteArray &units, const QString &aibd, const QString &app, OldOcrConfigArgs args,
                 const QString &xmlPath = QString())
    {
        // Without an explicit path each call gets a fresh solutionN.xml, so rows do not overwrite
        // each other. m_xml keeps the path for the success line and the Python check.
        m_xml = xmlPath.isEmpty() ? m_dir.filePath(QStringLiteral("solution%1.xml").arg(++m_calls)) : xmlPath;
        // args holds only raw pointers into these byte arrays. They must stay alive until the
        // library call below returns, which they do as locals of this function.
        const QByteArray a = aibd.toUtf8(), o = app.toUtf8(), x = m_xml.toUtf8();
        args.aibdConfigPath = a.constData();
        args.ocrAppConfigPath = o.constData();
        args.serviceUnitJson = units.constData();
        args.solutionXmlPath = x.constData();
        Call call;
        // Created before the call so that everything the library prints during it is collected.
        // The output is read back after the call.
        CapturedOutput captured;
        call.result = Library::instance().oldOcrConfigToNew(&args);
        call.out = lines(captured.out());
        call.err = lines(captured.err());
        return call;
    }

    // An empty name in a data row means the parameter file is absent, so kMissing is passed
    // instead of a fixture.
    QString fixturePath(const QString &name) { return name.isEmpty() ? QString(kMissing) : fixture("ocr/" + name); }

    // Runs ocr_solution.py on the written XML with the expected spec. A nonzero exit fails the
    // test and shows the script's output as the message.
    void checkAgainstPython(const QByteArray &spec)
    {
        const oracle::Result r =
            oracle::run(oracle::python(), {QStringLiteral(VXKIT_TEST_DIR "/ocr_solution.py"), m_xml}, spec);
        QVERIFY2(r.exitCode == 0, r.out.constData());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The library is loaded dynamically, so dlerror() explains a failed load.
        QVERIFY2(Library::instance().loaded(), dlerror());
    }

    // The documented edge cases: nodes written, console lines in order, result 0.
    void conversion_data()
    {
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("aibd");
        QTest::addColumn<QString>("app");
        QTest::addColumn<QByteArray>("spec");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<QStringList>("err");
        // The console lines the conversion prints when the general OCR configuration or the
        // Digimarc node is empty.
        const QString ocrEmpty = "ocr_config.empty()", digimarcEmpty = "Digimarc.empty()";
        const QJsonValue none = QJsonValue::Null;
        // The two lines printed when a parameter file cannot be opened: an error naming the path,
        // then "!readJsonFromFile".
        const QStringList missingApp = {"错误：无法打开文件 '" + QString(kMissing) + "' 进行读取", "!readJsonFromFile"};

        // Only the app file is given. Its MRD values appear under general OCR, and the AIBD
        // section is absent.
        QTest::newRow("general OCR only")
            << "units_general_ocr.json" << "" << "app_mrd.json"
            << expectation(none,
                           QJsonObject {{"apptarget", 0},
                                        {"mrd", QJsonObject {{"passport", QJsonObject {{"used", 1},
                                                                                      {"checks", QJsonArray {2, 2, 2, 3, 2, 2, 1, 2, 2, 2}}}},
                                                             {"visa-b", QJsonObject {{"used", 0},
                                                                                    {"checks", QJsonArray {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}}},
                                                             {"td1", QJsonObject {{"used", 1}}}}}},
                           false)
            << QStringList {ocrEmpty, digimarcEmpty} << QStringList {};
        // With the app file missing, general OCR keeps only apptarget 0. The two missing-file
        // lines come before the usual ones.
        QTest::newRow("general OCR, file missing: defaults")
            << "units_general_ocr.json" << "" << ""
            << expectation(none, QJsonObject {{"apptarget", 0}}, false)
            << missingApp + QStringList {ocrEmpty, digimarcEmpty} << QStringList {};
        // The file is read, but the plain decoder's defaults replace its values.
        QTest::newRow("AI detection and UIMG")
            << "units_ai_uimg.json" << "aibd_on.json" << ""
            << expectation(QJsonObject {}, none, false) << QStringList {ocrEmpty, digimarcEmpty} << QStringList {};
        // The AIBD members named here come from the file and must appear with exactly these types
        // and values.
        QTest::newRow("AI detection, file values")
            << "units_ai.json" << "aibd_on.json" << ""
            << expectation(QJsonObject {{"DETECTION_QUICKLY_OPT", "ON"}, {"DETECTION_2D_OPT", "ON"},
                                        {"CLASSIFY_2D_OPT", true}, {"DETECTION_1D_INPUT_SIZE_ID", 3},
                                        {"DETECTION_2D_INPUT_SIZE_ID", 1}, {"AIBD_LOG_LVL", -2}, {"NMS_THRESH", 0.25}},
                           none, false)
            << QStringList {ocrEmpty, digimarcEmpty} << QStringList {};
        // A missing AIBD file still yields an AIBD node, an empty one, after the missing-file
        // lines.
        QTest::newRow("AI detection, file missing")
            << "units_ai.json" << "" << "" << expectation(QJsonObject {}, none, false)
            << missingApp + QStringList {ocrEmpty, digimarcEmpty} << QStringList {};
        // Two Digimarc units give one Digimarc node. The digimarcEmpty line is not printed, and
        // ocrEmpty is printed twice.
        QTest::newRow("Digimarc twice") << "units_digimarc.json" << "" << "" << expectation(none, none, true)
                                        << QStringList {ocrEmpty, ocrEmpty} << QStringList {};
        // Without service units only the camera and output values are written, and all three
        // empty-section lines appear.
        QTest::newRow("no units: camera and output")
            << "units_empty.json" << "" << "" << expectation(none, none, false)
            << QStringList {ocrEmpty, ocrEmpty, digimarcEmpty} << QStringList {};
        // A top-level object is reported on standard error. The result is still 0, and the XML
        // holds the camera and output values.
        QTest::newRow("top-level object")
            << "units_top_object.json" << "" << "" << expectation(none, none, false)
            << QStringList {ocrEmpty, ocrEmpty, digimarcEmpty}
            << QStringList {"Error parsing JSON: [json.exception.type_error.304] cannot use at() with object"};
        QTest::newRow("sopGroup object")
            << "units_sopgroup_object.json" << "" << "" << expectation(none, none, false)
            << QStringList {ocrEmpty, ocrEmpty, digimarcEmpty} << QStringList {"sopGroup is not an array"};
        // A unit whose name is a number still counts toward the Digimarc node.
        QTest::newRow("name that is a number") << "units_name_number.json" << "" << "" << expectation(none, none, true)
                                               << QStringList {ocrEmpty, ocrEmpty} << QStringList {};
    }

    void conversion()
    {
        QFETCH(QString, units);
        QFETCH(QString, aibd);
        QFETCH(QString, app);
        QFETCH(QByteArray, spec);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        // The units text is passed as bytes, while both parameter files go by path through
        // fixturePath.
        const Call call = convert(readFile(fixture("ocr/" + units)), fixturePath(aibd), fixturePath(app), baseArgs());
        QCOMPARE(call.result, 0);
        // The success line naming the written XML always comes last, after the row's own lines.
        QCOMPARE(call.out, out + QStringList {"成功转换配置文件: " + m_xml});
        QCOMPARE(call.err, err);
        checkAgainstPython(spec);
    }

    // The NG text as a JSON string literal; the caller's array need not hold a zero.
    void ngText_data()
    {
        QTest::addColumn<QByteArray>("ngText");
        QTest::newRow("NG") << QByteArray("NG");
        // An empty array: after the memset in ngText the NG text is all zero bytes.
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("quote, backslash, non-ASCII") << QByteArray("a\"b\\c 未读 \t");
        // Fills the whole buffer with no terminator, so the conversion must stop at 64 bytes by
        // itself and write 64 x characters.
        QTest::newRow("64 bytes without a zero") << QByteArray(64, 'x');
    }

    void ngText()
    {
        QFETCH(QByteArray, ngText);
        OldOcrConfigArgs args = baseArgs();
        // Zeroing first means any text shorter than 64 bytes ends in a zero without copying one.
        std::memset(args.NGRSET, 0, sizeof args.NGRSET);
        std::memcpy(args.NGRSET, ngText.constData(), size_t(qMin(ngText.size(), 64)));
        // units_empty.json has no units that read the parameter files, so both can be missing.
        const Call call = convert(readFile(fixture("ocr/units_empty.json")), kMissing, kMissing, args);
        QCOMPARE(call.result, 0);
        checkAgainstPython(expectation(QJsonValue::Null, QJsonValue::Null, false, ngText));
    }

    void missingFolder()
    {
        // The parent folders do not exist, so saving fails.
        const Call call = convert(readFile(fixture("ocr/units_empty.json")), kMissing, kMissing, baseArgs(),
                                  m_dir.filePath("no/such/folder/solution.xml"));
        QCOMPARE(call.result, 1);
        QCOMPARE(call.err, QStringList {"错误：保存XML文件失败"});
        // A failed save must not leave even an empty file at the target path.
        QVERIFY(!QFile::exists(m_xml));
    }

    void writeFailureKeepsOldFile()
    {
        const QString path = m_dir.filePath("kept.xml");
        const QByteArray old = "<old/>";
        QVERIFY(writeFile(path, old));
        Call call;
        {
            // The limit applies only inside this block, so the checks below read and list files
            // without it.
            WriteLimit limit(100);
            QVERIFY(limit.active());
            call = convert(readFile(fixture("ocr/units_general_ocr.json")), kMissing, kMissing, baseArgs(), path);
        }
        QCOMPARE(call.result, 1);
        QCOMPARE(call.err, QStringList {"错误：保存XML文件失败"});
        // The earlier contents survive the failed write unchanged.
        QCOMPARE(readFile(path), old);
        // No temporary or partial file named after the target is left in the folder.
        QCOMPARE(QDir(m_dir.path()).entryList({"kept.xml*"}), QStringList {"kept.xml"});
    }

    // Input the conversion cannot use: result 1, one line on standard error, the old file kept.
    void malformed_data()
    {
        QTest::addColumn<QByteArray>("units");
        QTest::addColumn<QByteArray>("aibdFile");
        QTest::addColumn<QByteArray>("appFile");
        QTest::addColumn<QByteArray>("ngText");
        const QByteArray ai = readFile(fixture("ocr/units_ai.json"));
        const QByteArray ocr = readFile(fixture("ocr/units_general_ocr.json"));
        const QByteArray empty = readFile(fixture("ocr/units_empty.json"));
        const QByteArray okApp = J("{'apps': []}");
        const auto app = [&](const char *json) { return J(json); };
        QTest::newRow("text not JSON") << QByteArray("[{") << QByteArray() << okApp << QByteArray("NG");
        QTest::newRow("text after the value") << empty + " []" << QByteArray() << okApp << QByteArray("NG");
        // 300 nested arrays, a depth the parser must reject.
        QTest::newRow("nested too deep") << QByteArray(300, '[') + QByteArray(300, ']') << QByteArray() << okApp
                                         << QByteArray("NG");
        QTest::newRow("empty top level") << QByteArray("[]") << QByteArray() << okApp << QByteArray("NG");
        QTest::newRow("no sopGroup") << J("[{'trigTag': 1}]") << QByteArray() << okApp << QByteArray("NG");
        QTest::newRow("no ServiceUnits") << J("[{'sopGroup': [{'sopID': 0}]}]") << QByteArray() << okApp
                                         << QByteArray("NG");
        QTest::newRow("AIBD float a string") << ai << J("{'CONF_THRESH': 'high'}") << okApp << QByteArray("NG");
        // 3e9 lies outside the int range.
        QTest::newRow("AIBD int out of range") << ai << J("{'AIBD_LOG_LVL': 3e9}") << okApp << QByteArray("NG");
        QTest::newRow("AIBD int null") << ai << J("{'DETECTION_1D_INPUT_SIZE_ID': null}") << okApp
                                       << QByteArray("NG");
        // 1e300 lies outside the float range.
        QTest::newRow("AIBD float out of range") << ai << J("{'NMS_THRESH': 1e300}") << okApp << QByteArray("NG");
        QTest::newRow("app without apps") << ocr << QByteArray() << app("{'apptarget': 'date'}") << QByteArray("NG");
        QTest::newRow("app top level array") << ocr << QByteArray() << app("[]") << QByteArray("NG");
        QTest::newRow("entry without type_name") << ocr << QByteArray() << app("{'apps': [{'user_config': {}}]}")
                                                 << QByteArray("NG");
        QTest::newRow("date year_bits a number")
            << ocr << QByteArray() << app("{'apps': [{'type_name': 'date', 'user_config': {'year_bits': 4}}]}")
            << QByteArray("NG");
        QTest::newRow("date order element a number")
            << ocr << QByteArray() << app("{'apps': [{'type_name': 'date', 'user_config': {'order_type': [1]}}]}")
            << QByteArray("NG");
        QTest::newRow("date interval without end")
            << ocr << QByteArray()
            << app("{'apps': [{'type_name': 'date', 'user_config': {'date_interval': {'start': '2020'}}}]}")
            << QByteArray("NG");
        QTest::newRow("MRD used a number")
            << ocr << QByteArray()
            << app("{'apps': [{'type_name': 'machine_readable_document', 'user_config': {'vertify_config': "
                   "[{'document_name': 'td1', 'used': 1}]}}]}")
            << QByteArray("NG");
        QTest::newRow("MRD unknown document without used")
            << ocr << QByteArray()
            << app("{'apps': [{'type_name': 'machine_readable_document', 'user_config': {'vertify_config': "
                   "[{'document_name': 'swiss-driver-id'}]}}]}")
            << QByteArray("NG");
        QTest::newRow("MRD zone without level")
            << ocr << QByteArray()
            << app("{'apps': [{'type_name': 'machine_readable_document', 'user_config': {'vertify_config': "
                   "[{'document_name': 'td1', 'used': true, 'zone': [{'name': 'sex'}]}]}}]}")
            << QByteArray("NG");
        // The byte 0xff makes the NG text invalid UTF-8, although the units themselves are fine.
        QTest::newRow("NG text not UTF-8") << empty << QByteArray() << okApp << QByteArray("N\xff");
    }

    void malformed()
    {
        QFETCH(QByteArray, units);
        QFETCH(QByteArray, aibdFile);
        QFETCH(QByteArray, appFile);
        QFETCH(QByteArray, ngText);
        // Every row rewrites the same two files. An empty byte array writes an empty AIBD file,
        // which the rows using it never need.
        const QString aibd = m_dir.filePath("malformed_aibd.json"), app = m_dir.filePath("malformed_app.json");
        QVERIFY(writeFile(aibd, aibdFile) && writeFile(app, appFile));
        const QString path = m_dir.filePath("malformed.xml");
        const QByteArray old = "<old/>";
        QVERIFY(writeFile(path, old));
        // baseArgs(ngText) copies the row's NG text, so only the last row differs here.
        const Call call = convert(units, aibd, app, baseArgs(ngText), path);
        QCOMPARE(call.result, 1);
        QCOMPARE(call.err.size(), 1);
        // The one error line names the conversion function as its prefix; the message shows the
        // actual line on failure.
        QVERIFY2(call.err.first().startsWith("vxOldOCrConfigToNewOneCombine: "), qPrintable(call.err.first()));
        // Malformed input must leave the existing XML untouched.
        QCOMPARE(readFile(path), old);
    }

    void nullArguments()
    {
        CapturedOutput captured;
        // A null argument block is rejected with result 1.
        QCOMPARE(Library::instance().oldOcrConfigToNew(nullptr), 1);
        OldOcrConfigArgs args = baseArgs();
        const char *path = "/tmp/unused";
        // The three paths are set so that only serviceUnitJson is missing in the next call.
        args.aibdConfigPath = args.ocrAppConfigPath = args.solutionXmlPath = path;
        QCOMPARE(Library::instance().oldOcrConfigToNew(&args), 1); // serviceUnitJson null
        // Now the units are present and only the XML path is null.
        args.serviceUnitJson = "[]";
        args.solutionXmlPath = nullptr;
        QCOMPARE(Library::instance().oldOcrConfigToNew(&args), 1);
        // Each rejected call printed exactly one line on standard error, three in all.
        QCOMPARE(lines(captured.err()).size(), 3);
    }

    // The full circle: the service units of an AI barcode workflow become a solution XML, that XML
    // the parameter and workflow documents, and those service units again. The AIBD file's 2D
    // detection switch ("ON" with case) decides whether the AI procedure comes back.
    void roundTripFromServiceUnits_data()
    {
        QTest::addColumn<QString>("detection2d");
        QTest::addColumn<QString>("unit");     // the detector the circle ends with
        QTest::addColumn<int>("unitCount");
        QTest::addColumn<QStringList>("globalConfig"); // its keys in order
        // "ON" in exactly that case brings the AI procedure back with three units. Lowercase "on"
        // gives the plain decoder and two units.
        QTest::newRow("ON: AI procedure again") << "ON" << "NAME_SERVICE_UNIT_AI_DETECT_BARCODE" << 3
                                                << QStringList {"needFullResult", "configAIDecode", "configCodeDetect"};
        QTest::newRow("on: plain decoder") << "on" << "NAME_SERVICE_UNIT_UIMG_DEC" << 2
                                           << QStringList {"needFullResult", "configUimgDec"};
    }

    void roundTripFromServiceUnits()
    {
        QFETCH(QString, detection2d);
        QFETCH(QString, unit);
        QFETCH(int, unitCount);
        QFETCH(QStringList, globalConfig);
        const QString workflow = m_dir.filePath("rt_workflow.json"), params = m_dir.filePath("rt_params.json");
        // A workflow with a camera node and an AIBD node, whose parameters set the 1D switch to 0
        // and the 2D switch to 1.
        QVERIFY(writeFile(workflow, J("{'workflows': [{'nodes': [{'function_name': 'vxCamera', 'inputs': []},"
                                      " {'function_name': 'vxAIBD', 'inputs': []}]}]}")));
        QVERIFY(writeFile(params, J("{'case': {'vxAIBDLocate': {'vxAIBD@u1': {'struct-vxAIBDLocateConfig-config':"
                                    " {'int-DETECTION_1D_OPT': 0, 'int-DETECTION_2D_OPT': 1}}}}}")));
        const QByteArray app = m_dir.filePath("rt_app.json").toUtf8();
        const auto toServiceUnits = [&](const QString &paramsPath, const QString &workflowPath,
                                        QByteArray *dependencies) {
            const QByteArray p = paramsPath.toUtf8(), w = workflowPath.toUtf8();
            const NewOcrConfigArgs args {p.constData(), w.constData(), app.constData()};
            // Output buffers of 64 KiB for the units and 4 KiB for the dependencies, which the
            // library fills as zero-terminated text.
            std::vector<char> units(1 << 16), deps(1 << 12);
            CapturedOutput quiet;
            const int result = Library::instance().newOcrConfigToOld(&args, units.data(), deps.data());
            *dependencies = deps.data();
            // On failure the returned text reads "result N", so the QVERIFY2 below shows the code
            // instead of empty units.
            return result == 0 ? QByteArray(units.data()) : QByteArray("result ") + QByteArray::number(result);
        };
        QByteArray dependencies;
        const QByteArray units = toServiceUnits(params, workflow, &dependencies);
        // The first pass must produce the AI barcode detector, or the circle tests nothing.
        QVERIFY2(units.contains("NAME_SERVICE_UNIT_AI_DETECT_BARCODE"), units.constData());

        // Service units and the AIBD file to the solution XML.
        const QString aibd = m_dir.filePath("rt_aibd.json");
        // The AIBD file holds only the 2D detection switch as a string, in this row's case.
        QVERIFY(writeFile(aibd, J(("{'DETECTION_2D_OPT': '" + detection2d.toUtf8() + "'}").constData())));
        const Call call = convert(units, aibd, kMissing, baseArgs());
        QCOMPARE(call.result, 0);
        // The expected AIBD node therefore holds just that one member, with the string as given.
        checkAgainstPython(expectation(QJsonObject {{"DETECTION_2D_OPT", detection2d}}, QJsonValue::Null, false));

        // The XML to the documents, against the fixture toolkit.
        const Conversion solution = convertSolution(m_dir, readFile(m_xml));
        QCOMPARE(solution.result, 0);
        // Points at the int 2D switch of the AIBD node that the solution conversion writes under
        // uuid_AIBD.
        const vxkit::Json::json_pointer switch2d(
            "/case/vxAIBDLocate/vxAIBD@uuid_AIBD/struct-vxAIBDLocateConfig-config/int-DETECTION_2D_OPT");
        const vxkit::Json doc = solution.paramsJson();
        QVERIFY2(doc.contains(switch2d), solution.params.constData());
        // Only exact "ON" becomes 1. "on" becomes 0, which is why the two rows diverge.
        QCOMPARE(doc.at(switch2d).get<int>(), detection2d == "ON" ? 1 : 0);

        // The documents to service units again: image, detector, decoder; the camera values kept.
        const QByteArray again = toServiceUnits(solution.paramsPath, solution.workflowPath, &dependencies);
        // Parsing without a callback and without exceptions returns a discarded value on bad text
        // instead of throwing.
        const vxkit::Json circle = vxkit::Json::parse(again.toStdString(), nullptr, false);
        QVERIFY2(!circle.is_discarded(), again.constData());
        // The circle must end with a single procedure.
        const vxkit::Json &procedure = circle.at(0).at("sopGroup");
        QCOMPARE(procedure.size(), size_t(1));
        const vxkit::Json &serviceUnits = procedure.at(0).at("ServiceUnits");
        QCOMPARE(int(serviceUnits.size()), unitCount);
        // Index 1 is the detector, between the image unit and the decoder.
        QCOMPARE(QString::fromStdString(serviceUnits.at(1).at("name").get<std::string>()), unit);
        QStringList globalKeys;
        // items() keeps the order the keys have in the document, which the expected list spells
        // out.
        for (const auto &item : circle.at(0).at("globalConfig").items())
            globalKeys << QString::fromStdString(item.key());
        QCOMPARE(globalKeys, globalConfig);
        // Only the ON path must reproduce the first pass byte for byte. The "on" path differs in
        // its detector.
        if (detection2d == "ON")
            QCOMPARE(again, units);
        // The camera values survive the whole circle: each name is followed by its baseArgs value,
        // EXPEEN -5 through GRLENA 13.
        QCOMPARE(dependencies, QByteArray("EXPEEN-5;EXPEMN1;EXPEMX2;EXPGEN3;EXPGMN4;EXPGMX5;ILLPST6;ILLSCN7;EXPLEN8;"
                                          "EXPLUM9;MIRROR10;AMLENA11;GRLDUR12;GRLENA13;"));
    }
};

// Builds main with a console application, since the test needs no GUI.
QTEST_GUILESS_MAIN(TestVxOcrSolution)
#include "tst_vxocrsolution.moc"
