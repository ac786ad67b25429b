// The OCR application configuration file: default document, updates in place, the section
// mapping tables, malformed input and failed writes; and read_ocr_confg_from_json through the
// library as built. Python's json module rebuilds the documents we write.

#include "Oracle.h"
#include "VxKitInternal.h"
#include "VxKitTestKit.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace vxtest;
using vxkit::Json;

namespace {

// A configuration document holding the given parser as the OCR parser configuration.
Json configWith(const QByteArray &parser)
{
    // operator[] creates the missing objects on the way down the path.
    Json config = Json::object();
    config["case"]["vxGeneralOCRAppConfig"]["struct-vxOCRParserConfig"] = Json::parse(parser.toStdString());
    return config;
}

// Throws when the file does not hold valid JSON.
Json parseFile(const QString &path) { return Json::parse(readFile(path).toStdString()); }

QString dumped(const Json &j) { return QString::fromStdString(j.dump()); }

} // namespace

class TestVxOcrAppConfig : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Incremented before use, so names start at app1.json; updateInPlace rebuilds the last path
    // from it.
    int m_files = 0;

    QString newPath() { return m_dir.filePath(QStringLiteral("app%1.json").arg(++m_files)); }

    // Python's json.dumps(indent=4, ensure_ascii=False) of the given document, member order kept.
    QByteArray pythonDump(const QByteArray &json)
    {
        // object_pairs_hook=dict keeps member order, and ensure_ascii=False leaves Chinese text
        // unescaped.
        const oracle::Result r = oracle::run(
            oracle::python(),
            {"-c", "import json, sys\n"
                   "doc = json.loads(sys.stdin.buffer.read().decode('utf-8'), object_pairs_hook=dict)\n"
                   "sys.stdout.buffer.write(json.dumps(doc, indent=4, ensure_ascii=False).encode('utf-8'))\n"},
            json);
        // On failure, text that cannot equal any file, so the comparison fails and shows Python's
        // error.
        return r.exitCode == 0 ? r.out : "python failed: " + r.err;
    }

    // Updates a file (created from the given content unless empty) and returns what it holds afterwards.
    Json update(const QByteArray &parser, const QByteArray &content = QByteArray(), int *result = nullptr)
    {
        const QString p = newPath();
        // With empty content no file exists and the update starts from the default document.
        if (!content.isEmpty())
            writeFile(p, content);
        CapturedOutput captured;
        // The same path is read and written, so the file is updated in place.
        const int r = vxkit::updateOcrAppConfig(configWith(parser), p.toStdString(), p.toStdString());
        // Stops capturing before parseFile, whose output is not part of the check.
        captured.stop();
        if (result)
            *result = r;
        return parseFile(p);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY2(Library::instance().loaded(), dlerror());
    }

    void defaultDocument()
    {
        const QString p = newPath();
        CapturedOutput captured;
        // An empty configuration still writes the defaults when no file exists.
        QCOMPARE(vxkit::updateOcrAppConfig(Json::object(), p.toStdString(), p.toStdString()), 0);
        // Three lines: the open error, the note that the output file does not exist, and the
        // success line with the path.
        QCOMPARE(captured.out(), "错误：无法打开文件 '" + p + "' 进行读取\n输出文件不存在\n成功更新配置文件: " + p + "\n");
        QCOMPARE(captured.err(), QString());
        // Rebuilt from the documented defaults by Python, byte for byte.
        const oracle::Result r = oracle::run(
            oracle::python(),
            {"-c", "import json, sys\n"
                   "doc = {'version': '1.0.0', 'name': 'application', 'apptarget': 'date',\n"
                   " 'frame': {'frame_type': 'full_image', 'roi': {'left': 0, 'right': 1279, 'top': 0, 'bottom': 799},\n"
                   "  'aiming_mode': 'none', 'aiming_point': {'x': -1, 'y': -1},\n"
                   "  'aiming_block': {'top': 30, 'bottom': 30, 'left': 50, 'right': 50}, 'pickup_number': 1},\n"
                   " 'apps': []}\n"
                   "sys.stdout.write(json.dumps(doc, indent=4, ensure_ascii=False))\n"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(readFile(p), r.out);
    }

    void unparsableFileIsReplaced()
    {
        const QString p = newPath();
        writeFile(p, "{\"version\": ");
        CapturedOutput captured;
        QCOMPARE(vxkit::updateOcrAppConfig(Json::object(), p.toStdString(), p.toStdString()), 0);
        QVERIFY(captured.out().startsWith("错误：解析JSON文件失败 - [json.exception.parse_error"));
        // A file that does not parse is replaced by the default document.
        QCOMPARE(parseFile(p), vxkit::defaultOcrAppConfig());
    }

    // Unknown members keep their places; entries are found, not duplicated; Chinese text stays UTF-8.
    void updateInPlace()
    {
        // Unknown members, a non-object app, an app with a numeric type_name and extra user_config
        // members must all survive.
        const QByteArray before = J("{'zeta': 1, 'version': '2.0', 'apptarget': 'date', 'notes': '中文说明',"
                                    " 'apps': [7, {'type_name': 3}, {'type_name': 'date', 'keep': true,"
                                    " 'user_config': {'mine': 1, 'year_bits': 'x'}}], 'tail': null}");
        int result = -1;
        // apptarget 7 is written as "general" and year_bits 4 as "4-bits".
        const Json after = update(J("{'enum-vxOCRAppTarget-apptarget': 7,"
                                    " 'struct-vxDateParserConfig-data_parser': {'enum-vxDateYearBits-year_bits': 4}}"),
                                  before, &result);
        QCOMPARE(result, 0);
        // The existing date entry is updated, not duplicated: "mine" and "keep" stay, and the date
        // members the section leaves out are filled with their defaults.
        const Json want = Json::parse(J("{'zeta': 1, 'version': '2.0', 'apptarget': 'general', 'notes': '中文说明',"
            " 'apps': [7, {'type_name': 3}, {'type_name': 'date', 'keep': true, 'user_config': {'mine': 1,"
            " 'year_bits': '4-bits', 'order_type': ['yymmdd', 'ddmmyy', 'mmddyy'], 'month_bits': 'both',"
            " 'day_bits': ['any'], 'input_delimiter': ['all'], 'output_delimiter': 'slash', 'pad_day': 'end-of-month',"
            " 'date_interval': {'start': '20200101', 'end': '20301231'}, 'year_prefix': '20'}}], 'tail': null}")
                                          .toStdString());
        QCOMPARE(dumped(after), dumped(want));
        // m_files has not changed since update(), so this rebuilds the path it used.
        const QString p = m_dir.filePath(QStringLiteral("app%1.json").arg(m_files));
        // The file matches Python's indent-4 dump byte for byte, with the Chinese notes kept as
        // UTF-8.
        QCOMPARE(readFile(p), pythonDump(readFile(p)));
    }

    void dateTable_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("userConfig"); // members expected, compared one by one
        // The reverse of the readers' tables: 7 gives "all", month 1 gives "1-bits", day 0 gives
        // "none".
        QTest::newRow("order 7, month 1, day 0") << J("{'enum-vxDateOrderTypes-ymd_order_type': 7,"
            " 'enum-vxDateMonthBits-month_bits': 1, 'enum-vxDateDayBits-day_bits': 0}")
            << J("{'order_type': ['all'], 'month_bits': '1-bits', 'day_bits': ['none']}");
        // 3 = 1|2 gives yymmdd and mmddyy; day 5 gives the 1-bits and 2-bits pair.
        QTest::newRow("order 3, 5, day 3, 5") << J("{'enum-vxDateOrderTypes-ymd_order_type': 3,"
            " 'enum-vxDateDayBits-day_bits': 5}") << J("{'order_type': ['yymmdd', 'mmddyy'], 'day_bits': ['1-bits', '2-bits']}");
        // Order 0 is treated as if absent and lists all three orders.
        QTest::newRow("order 0 as absent, year 2") << J("{'enum-vxDateOrderTypes-ymd_order_type': 0,"
            " 'enum-vxDateYearBits-year_bits': 2}") << J("{'order_type': ['yymmdd', 'ddmmyy', 'mmddyy'], 'year_bits': '2-bits'}");
        // 6.9 becomes 6 = 2|4, listed as mmddyy then ddmmyy; true counts as 1 for the month.
        QTest::newRow("float truncated, bool as int") << J("{'enum-vxDateOrderTypes-ymd_order_type': 6.9,"
            " 'enum-vxDateMonthBits-month_bits': true}") << J("{'order_type': ['mmddyy', 'ddmmyy'], 'month_bits': '1-bits'}");
        // Only slash, dot and eng are listed, given 1 and 1.0; space given 2 and minus given true
        // are not.
        QTest::newRow("delimiters") << J("{'struct-vxDateInputDelimiterTypes-input_delimiter_types': {"
            "'int-input_deilimeter_slash': 1, 'int-input_delimeter_space': 2, 'int-input_delimeter_dot': 1.0,"
            " 'int-input_delimeter_minus': true, 'int-input_delimeter_colon': 0, 'int-input_delimeter_chi': 0,"
            " 'int-input_delimeter_eng': 1}}") << J("{'input_delimiter': ['slash', 'dot', 'eng']}");
        // With no flag set, the list is ["all"].
        QTest::newRow("no delimiter set") << J("{'struct-vxDateInputDelimiterTypes-input_delimiter_types': {"
            "'int-input_deilimeter_slash': 0, 'int-input_delimeter_space': 0, 'int-input_delimeter_dot': 0,"
            " 'int-input_delimeter_minus': 0, 'int-input_delimeter_colon': 0, 'int-input_delimeter_chi': 0,"
            " 'int-input_delimeter_eng': 0}}") << J("{'input_delimiter': ['all']}");
        QTest::newRow("output 3, pad 1") << J("{'enum-vxDateDelimiterTypes-output_delimiter_type': 3,"
            " 'enum-vxDatePadDayType-pad_day_type': 1}") << J("{'output_delimiter': 'slash', 'pad_day': 'begin-of-month'}");
        QTest::newRow("output 9, pad 0") << J("{'enum-vxDateDelimiterTypes-output_delimiter_type': 9,"
            " 'enum-vxDatePadDayType-pad_day_type': 0}") << J("{'output_delimiter': 'colon', 'pad_day': 'none'}");
        // Date texts go into date_interval and year_prefix unchanged.
        QTest::newRow("texts") << J("{'char*-date_start': '19990101', 'char*-date_end': '20991231', 'char*-year_prefix': '19'}")
            << J("{'date_interval': {'start': '19990101', 'end': '20991231'}, 'year_prefix': '19'}");
    }
    void dateTable()
    {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, userConfig);
        int result = -1;
        // With no file, the date entry is appended as apps[0] with the default dev_config_path
        // checked below.
        const Json after = update("{\"enum-vxOCRAppTarget-apptarget\": 1, \"struct-vxDateParserConfig-data_parser\": "
                                  + section + "}", QByteArray(), &result);
        QCOMPARE(result, 0);
        QCOMPARE(after["apptarget"].get<std::string>(), std::string("date"));
        const Json &entry = after["apps"][0];
        QCOMPARE(entry["type_name"].get<std::string>(), std::string("date"));
        QCOMPARE(entry["dev_config_path"].get<std::string>(), std::string("./date_dev_config/gocr_date_dev_config.json"));
        const Json want = Json::parse(userConfig.toStdString());
        // Only the members listed for the row are compared; the others may hold anything.
        for (auto it = want.begin(); it != want.end(); ++it)
            QCOMPARE(dumped(entry["user_config"][it.key()]), dumped(it.value()));
    }

    void machineReadableDocuments()
    {
        // The first entry has no document_name, and td1 has a zone without a name.
        const QByteArray before = J("{'apps': [{'type_name': 'machine_readable_document', 'user_config': {"
                                    "'vertify_config': [{'used': true}, {'document_name': 'td1', 'used': true,"
                                    " 'zone': [{'level': 'low'}, {'name': 'sex', 'level': 'high'}]}]}}]}");
        int result = -1;
        const Json after = update(J("{'enum-vxOCRAppTarget-apptarget': 0, 'struct-vxMRDParserConfig-mrd_parser': {"
                                    "'int-passport_visa_used': 0, 'int-chntravelpmt_used': 1, 'int-chnidcard_used': 2,"
                                    " 'int-nationalidcard_used': 0}}"),
                                  before, &result);
        QCOMPARE(result, 0);
        QCOMPARE(after["apptarget"].get<std::string>(), std::string("machine_readable_document"));
        // vertify_config after the update; the nameless entry stays first.
        const Json &v = after["apps"][0]["user_config"]["vertify_config"];
        // The element without a name gains it as null and never matches.
        QCOMPARE(dumped(v[0]), QString(J("{'used':true,'document_name':null}")));
        QStringList names;
        // td1 keeps its place, and the other twelve documents are appended after it in a fixed
        // order.
        for (size_t i = 1; i < v.size(); ++i)
            names << QString::fromStdString(v[i]["document_name"].get<std::string>());
        QCOMPARE(names, QStringList({"td1", "passport", "visa-a", "visa-b", "td2", "swiss-driver-id", "hk-macao-pass",
                                     "tw-pass", "hk-macao-mtp", "tw-mtp", "china-id", "fpr-id", "national-id"}));
        const Json &td1 = v[1];
        QCOMPARE(td1["used"].get<bool>(), false);
        // 10 zones: the nameless one, sex reset from high to medium, and the eight other checks
        // appended at medium.
        QCOMPARE(td1["zone"].size(), size_t(10));
        QCOMPARE(dumped(td1["zone"][0]), QString(J("{'level':'low','name':null}")));
        QCOMPARE(dumped(td1["zone"][1]), QString(J("{'name':'sex','level':'medium'}")));
        QCOMPARE(dumped(td1["zone"][2]), QString(J("{'name':'identifier','level':'medium'}")));
        const Json &passport = v[2];
        // Appended documents get their members in the order document_name, used, zone.
        QVERIFY(dumped(passport).startsWith(J("{'document_name':'passport','used':false,'zone':[{'name'")));
        // A new passport entry gets nine zones, all medium.
        QCOMPARE(passport["zone"].size(), size_t(9));
        for (const Json &check : passport["zone"])
            QCOMPARE(check["level"].get<std::string>(), std::string("medium"));
        // china-id gets no zone member and is marked used.
        QCOMPARE(dumped(v[11]), QString(J("{'document_name':'china-id','used':true}")));
        QCOMPARE(v[13]["used"].get<bool>(), false);
    }

    void generalAndSingence()
    {
        int result = -1;
        // apptarget 3 becomes "singence"; the NG and NS sections each produce an apps entry,
        // general first.
        const Json after = update(J("{'enum-vxOCRAppTarget-apptarget': 3, 'struct-vxNGConfig-NG_parser': {"
            "'char*-dev_config_path': './g.json', 'enum-vxOCRRegexType-regex_type': 1, 'int-used_regex': 0,"
            " 'char*-regex_str': '[0-9]+'}, 'struct-vxNSConfig-NS_parser': {'char*-dev_config_path': './s.json',"
            " 'enum-vxOCRRegexType-regex_type': 5, 'int-used_regex': 1, 'char*-regex_str': '',"
            " 'char*-user_templates': './t'}}"), QByteArray(), &result);
        QCOMPARE(result, 0);
        QCOMPARE(after["apptarget"].get<std::string>(), std::string("singence"));
        // regex_type 1 gives "partial" and 5 gives "exact", used_regex becomes a boolean,
        // dev_config_preloaded false is added, and only singence gets user_templates_path.
        QCOMPARE(dumped(after["apps"]),
                 QString(J("[{'type_name':'general','dev_config_path':'./g.json','dev_config_preloaded':false,"
                         "'user_config':{'regex_config':{'used':false,'match_type':'partial','regex_string':'[0-9]+'}}},"
                         "{'type_name':'singence','dev_config_path':'./s.json','dev_config_preloaded':false,"
                         "'user_config':{'regex_config':{'used':true,'match_type':'exact','regex_string':''},"
                         "'user_templates_path':'./t'}}]")));
    }

    void findKeyWithPrefix()
    {
        // Json keeps insertion order, and the first key starting with the prefix wins even when an
        // exact match comes later.
        const Json value = Json::parse(J("{'struct-vxOCRParserConfigExtra': 1, 'struct-vxOCRParserConfig': 2}").toStdString());
        QCOMPARE(vxkit::findKeyWithPrefix(value, "struct-vxOCRParserConfig"), std::string("struct-vxOCRParserConfigExtra"));
        // An empty prefix matches the first key.
        QCOMPARE(vxkit::findKeyWithPrefix(value, ""), std::string("struct-vxOCRParserConfigExtra"));
        QCOMPARE(vxkit::findKeyWithPrefix(value, "none"), std::string());
        // A value that is not an object gives "".
        QCOMPARE(vxkit::findKeyWithPrefix(Json::array({1}), "x"), std::string());
    }

    // Malformed input writes nothing and says it was the input: 1 here, -1 from the export.
    void rejectedInput_data()
    {
        QTest::addColumn<QByteArray>("parser"); // the value under "struct-vxOCRParserConfig"
        QTest::addColumn<QByteArray>("file");
        // A valid file, so every rejection in these rows comes from the parser section.
        const QByteArray file = J("{'version': '1.0.0', 'apps': []}");
        QTest::newRow("apptarget missing") << J("{}") << file;
        QTest::newRow("apptarget a text") << J("{'enum-vxOCRAppTarget-apptarget': '1'}") << file;
        // 3e10 does not fit 32 bits.
        QTest::newRow("apptarget beyond 32 bits") << J("{'enum-vxOCRAppTarget-apptarget': 3e10}") << file;
        // The fourth flag, int-nationalidcard_used, is absent.
        QTest::newRow("MRD flag missing") << J("{'enum-vxOCRAppTarget-apptarget': 0, 'struct-vxMRDParserConfig-mrd_parser':"
            " {'int-passport_visa_used': 1, 'int-chntravelpmt_used': 1, 'int-chnidcard_used': 1}}") << file;
        QTest::newRow("date member a text") << J("{'enum-vxOCRAppTarget-apptarget': 1, 'struct-vxDateParserConfig-data_parser':"
            " {'enum-vxDateYearBits-year_bits': 'four'}}") << file;
        QTest::newRow("date text a number") << J("{'enum-vxOCRAppTarget-apptarget': 1, 'struct-vxDateParserConfig-data_parser':"
            " {'char*-year_prefix': 20}}") << file;
        // The other six delimiter flags are missing.
        QTest::newRow("delimiter flag missing") << J("{'enum-vxOCRAppTarget-apptarget': 1, 'struct-vxDateParserConfig-data_parser':"
            " {'struct-vxDateInputDelimiterTypes-input_delimiter_types': {'int-input_deilimeter_slash': 1}}}") << file;
        // char*-regex_str is missing.
        QTest::newRow("general lacks regex") << J("{'enum-vxOCRAppTarget-apptarget': 2, 'struct-vxNGConfig-NG_parser':"
            " {'char*-dev_config_path': 'p', 'enum-vxOCRRegexType-regex_type': 0, 'int-used_regex': 1}}") << file;
        QTest::newRow("section not an object") << J("{'enum-vxOCRAppTarget-apptarget': 2, 'struct-vxNGConfig-NG_parser': []}")
                                               << file;
        // Here the file is at fault: its apps is an object.
        QTest::newRow("apps not an array") << J("{'enum-vxOCRAppTarget-apptarget': 1, 'struct-vxDateParserConfig-data_parser': {}}")
                                           << J("{'apps': {}}");
        // A file holding an array is rejected as input too.
        QTest::newRow("file holds an array") << J("{'enum-vxOCRAppTarget-apptarget': 1}") << QByteArray("[1, 2]");
    }
    void rejectedInput()
    {
        QFETCH(QByteArray, parser);
        QFETCH(QByteArray, file);
        const QString p = newPath();
        writeFile(p, file);
        // Starts false so the check below proves the update set it.
        bool rejected = false;
        {
            CapturedOutput captured;
            QCOMPARE(vxkit::updateOcrAppConfig(configWith(parser), p.toStdString(), p.toStdString(), &rejected), 1);
            // One line on stderr and none on stdout.
            QCOMPARE(captured.err().count('\n'), 1);
            QCOMPARE(captured.out(), QString());
        }
        QVERIFY(rejected);
        // Byte for byte as written, so nothing was rewritten.
        QCOMPARE(readFile(p), file);
        const std::string text = configWith(parser).dump();
        CapturedOutput captured;
        // The key list leads to the same section under "case" that configWith built.
        QCOMPARE(Library::instance().readOcrConfigFromJson(text.c_str(), "vxGeneralOCRAppConfig,struct-vxOCRParserConfig",
                                                           p.toUtf8().constData()), -1);
        captured.stop();
        QCOMPARE(readFile(p), file);
        // No file matching *.new-* is left in the folder.
        QVERIFY(QDir(m_dir.path()).entryList({"*.new-*"}, QDir::Files).isEmpty());
    }

    void noGeneralOcrUnderCase()
    {
        const QString p = newPath();
        writeFile(p, "{}");
        CapturedOutput captured;
        // A "case" without vxGeneralOCRAppConfig gives 1, and the file stays "{}".
        QCOMPARE(vxkit::updateOcrAppConfig(Json::parse(J("{'case': {'other': {}}}").toStdString()), p.toStdString(), p.toStdString()), 1);
        captured.stop();
        QCOMPARE(readFile(p), QByteArray("{}"));
    }

    // A failed write keeps the old file: the update gives 1, the export still 0.
    void failedWrite()
    {
        const QString p = newPath();
        // Defaults dumped with indent 4, the form the update writes.
        const QByteArray old = vxkit::defaultOcrAppConfig().dump(4).c_str();
        writeFile(p, old);
        // The long dev_config_path makes the updated document larger than the old one.
        const Json config = configWith(J("{'enum-vxOCRAppTarget-apptarget': 2, 'struct-vxNGConfig-NG_parser': {"
            "'char*-dev_config_path': './a-long-path-that-makes-the-file-grow.json', 'enum-vxOCRRegexType-regex_type': 0,"
            " 'int-used_regex': 1, 'char*-regex_str': 'x'}}"));
        {
            // While the limit is active, writing the grown document fails.
            WriteLimit limit(old.size() + 16);
            QVERIFY(limit.active());
            // Starts true so the check proves a failed write is not reported as rejected input.
            bool rejected = true;
            CapturedOutput captured;
            QCOMPARE(vxkit::updateOcrAppConfig(config, p.toStdString(), p.toStdString(), &rejected), 1);
            QVERIFY(!rejected);
            const QString err = captured.err();
            // Exactly one line, naming the path.
            QVERIFY2(err.startsWith("错误：写入文件 '" + p + "' 失败：") && err.count('\n') == 1, qPrintable(err));
            const std::string text = config.dump();
            CapturedOutput captured2;
            QCOMPARE(Library::instance().readOcrConfigFromJson(text.c_str(), "vxGeneralOCRAppConfig,struct-vxOCRParserConfig",
                                                               p.toUtf8().constData()), 0);
        }
        // The old content is still there after both failed writes, and no *.new-* file is left.
        QCOMPARE(readFile(p), old);
        QVERIFY(QDir(m_dir.path()).entryList({"*.new-*"}, QDir::Files).isEmpty());

        // A folder at the path cannot be replaced by a file.
        const QString folder = m_dir.filePath("folder.json");
        QVERIFY(QDir().mkdir(folder));
        CapturedOutput captured;
        // Writing over a folder fails with the write error.
        QVERIFY(!vxkit::writeJsonToFile(Json::object(), folder.toStdString()));
        QVERIFY(captured.err().startsWith("错误：写入文件 '" + folder + "' 失败："));
        CapturedOutput captured2;
        // A missing parent folder fails earlier, at open, with a different message.
        QVERIFY(!vxkit::writeJsonToFile(Json::object(), m_dir.filePath("no/such/folder.json").toStdString()));
        QCOMPARE(captured2.err(), "错误：无法打开文件 '" + m_dir.filePath("no/such/folder.json") + "' 进行写入\n");
    }

    void exportKeyList_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("keys");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("apptarget"); // after the call; empty: file untouched
        // "other" lies inside vxGeneralOCRAppConfig with the value 1; apptarget 0 becomes
        // machine_readable_document.
        const QByteArray text = J("{'case': {'vxGeneralOCRAppConfig': {'struct-vxOCRParserConfig': {"
                                  "'enum-vxOCRAppTarget-apptarget': 0}, 'other': 1}}}");
        QTest::newRow("two keys") << text << QByteArray("vxGeneralOCRAppConfig,struct-vxOCRParserConfig") << 0
                                  << "machine_readable_document";
        // A space after the comma is accepted.
        QTest::newRow("space after the comma") << text << QByteArray("vxGeneralOCRAppConfig, struct-vxOCRParserConfig")
                                               << 0 << "machine_readable_document";
        // Accepted and reported as a success, yet apptarget stays "date", as in the default file.
        QTest::newRow("second key without prefix") << text << QByteArray("vxGeneralOCRAppConfig,other") << 0 << "date";
        // Exactly two non-empty keys are required; one key, three keys or an empty first key each
        // give -1.
        QTest::newRow("one key and a comma") << text << QByteArray("vxGeneralOCRAppConfig,") << -1 << QString();
        QTest::newRow("three keys") << text << QByteArray("a,b,c") << -1 << QString();
        QTest::newRow("leading comma") << text << QByteArray(",struct-vxOCRParserConfig") << -1 << QString();
        // The first key must be vxGeneralOCRAppConfig.
        QTest::newRow("other first key") << text << QByteArray("other,struct-vxOCRParserConfig") << -1 << QString();
        // No member of vxGeneralOCRAppConfig starts with this text.
        QTest::newRow("second key names no object") << text << QByteArray("vxGeneralOCRAppConfig,struct-vxOCRParserConfigX")
                                                    << -1 << QString();
        QTest::newRow("does not parse") << QByteArray("{\"case\": ") << QByteArray("vxGeneralOCRAppConfig,x") << -1 << QString();
        // Trailing text after the JSON value is refused.
        QTest::newRow("text after the value") << text + " x" << QByteArray("vxGeneralOCRAppConfig,struct-vxOCRParserConfig")
                                              << -1 << QString();
        QTest::newRow("top level array") << QByteArray("[]") << QByteArray("vxGeneralOCRAppConfig,x") << -1 << QString();
        QTest::newRow("case not an object") << QByteArray("{\"case\": 1}") << QByteArray("vxGeneralOCRAppConfig,x") << -1
                                            << QString();
        // 300 nested arrays exceed the depth the parser accepts.
        QTest::newRow("too deep") << "{\"case\": " + QByteArray(300, '[') + QByteArray(300, ']') + "}"
                                  << QByteArray("vxGeneralOCRAppConfig,x") << -1 << QString();
    }
    void exportKeyList()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, keys);
        QFETCH(int, result);
        QFETCH(QString, apptarget);
        const QString p = newPath();
        // A default file is written first, so an untouched file can be compared byte for byte.
        const QByteArray old = QByteArray::fromStdString(vxkit::defaultOcrAppConfig().dump(4));
        writeFile(p, old);
        CapturedOutput captured;
        QCOMPARE(Library::instance().readOcrConfigFromJson(text.constData(), keys.constData(), p.toUtf8().constData()),
                 result);
        captured.stop();
        // An empty apptarget means the call must leave the file exactly as it was.
        if (apptarget.isEmpty()) {
            QCOMPARE(readFile(p), old);
            return;
        }
        // Success prints only this line.
        QCOMPARE(captured.out(), "成功更新配置文件: " + p + "\n");
        QCOMPARE(QString::fromStdString(parseFile(p)["apptarget"].get<std::string>()), apptarget);
    }

    void exportNullArguments()
    {
        Library &lib = Library::instance();
        const QByteArray p = newPath().toUtf8();
        // Each null argument gives -1.
        QCOMPARE(lib.readOcrConfigFromJson(nullptr, "a,b", p.constData()), -1);
        QCOMPARE(lib.readOcrConfigFromJson("{}", nullptr, p.constData()), -1);
        QCOMPARE(lib.readOcrConfigFromJson("{}", "a,b", nullptr), -1);
        // None of the three calls created the file.
        QVERIFY(!QFile::exists(QString::fromUtf8(p)));
    }
};

QTEST_GUILESS_MAIN(TestVxOcrAppConfig)
#include "tst_vxocrappconfig.moc"
