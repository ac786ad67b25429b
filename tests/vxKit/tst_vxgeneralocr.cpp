// The readers and node writers behind vxOldOCrConfigToNewOneCombine, through vxKitObjects: the
// AIBD locate file, the general OCR configuration (application target, date and MRD sections),
// and the numbering of the typed parameters that the nodes share.

#include "OcrSolutionXml.h"
#include "VxKitTestKit.h"

#include <QtTest>

#include <thread>

using namespace vxtest;
using vxkit::Json;

Q_DECLARE_METATYPE(vxkit::Json)

namespace {

// A path whose folder does not exist: readers given it print the open error, and what they return
// is used as the defaults.
const char *const kMissing = "/nonexistent-folder/missing.json";
// Member names inside struct-vxOCRParserConfig for the date and MRD sections; the delimiter struct
// sits inside the date section.
const char *const kDate = "struct-vxDateParserConfig-data_parser";
const char *const kMrd = "struct-vxMRDParserConfig-mrd_parser";
const char *const kDelimiters = "struct-vxDateInputDelimiterTypes-input_delimiter_types";

// Test JSON is written with single quotes; J turns it into text that Json::parse accepts.
Json parse(const char *json) { return Json::parse(J(json).toStdString()); }

// The reader falls back to its defaults for the missing path, so this returns the default value of
// one member of the parser configuration.
Json defaultsOf(const char *member)
{
    // Keeps the open error printed for kMissing out of the test log while it is in scope.
    CapturedOutput quiet;
    return vxkit::readGeneralOcrConfig(kMissing)["vxGeneralOCRParser"]["struct-vxOCRParserConfig"][member];
}

// The Id and text of every Param under `parent`, in document order, and the attributes in order.
struct ParamRow
{
    // The Id attribute, such as "int-apptarget%5": parameter name, then '%' and its number.
    QString id;
    QString text;
    // Attribute names in document order, so tests can tell "Id" alone from "Flags" before "Id".
    QStringList attributes;
};

// Walks only the Param children of `parent`, so other elements in a Group never become rows.
QVector<ParamRow> params(const tinyxml2::XMLElement *parent)
{
    QVector<ParamRow> rows;
    for (const tinyxml2::XMLElement *p = parent->FirstChildElement("Param"); p; p = p->NextSiblingElement("Param")) {
        // GetText gives null for a Param without text; it becomes "" so empty values compare equal
        // to an empty QString.
        ParamRow row {p->Attribute("Id"), QString::fromUtf8(p->GetText() ? p->GetText() : ""), {}};
        for (const tinyxml2::XMLAttribute *a = p->FirstAttribute(); a; a = a->Next())
            row.attributes << a->Name();
        rows << row;
    }
    return rows;
}

// Searches the Groups of the first Page under the node's Property and returns null when no Group
// has the given Id.
const tinyxml2::XMLElement *groupOf(const tinyxml2::XMLElement *node, const char *id)
{
    const tinyxml2::XMLElement *g = node->FirstChildElement("Property")->FirstChildElement("Page")->FirstChildElement("Group");
    // A Group without an Id gives an empty QByteArray and so never matches a non-empty id.
    while (g && QByteArray(g->Attribute("Id")) != id)
        g = g->NextSiblingElement("Group");
    return g;
}

// The parser group's rows for a general OCR configuration, numbered from `counter`.
QVector<ParamRow> parserRows(const Json &ocrConfig, int &counter)
{
    tinyxml2::XMLDocument xml;
    // Wraps the parser configuration in the case/vxGeneralOCRParser/struct-vxOCRParserConfig path
    // that the node builder reads.
    Json caseDocument = {{"case", {{"vxGeneralOCRParser", {{"struct-vxOCRParserConfig", ocrConfig}}}}}};
    // `counter` is advanced by the builder: numbering starts it at 5 and gets 77 back. "3" becomes
    // the node's Index.
    const tinyxml2::XMLElement *node = vxkit::buildGeneralOcrNode(xml, caseDocument, "3", counter);
    // Empty when the builder returns no node, so callers see a size of 0 rather than a null Group.
    return node ? params(groupOf(node, "vxOCRParser")) : QVector<ParamRow>();
}

// Texts of rows first to first+count-1; `rows` must hold at least that many entries.
QStringList texts(const QVector<ParamRow> &rows, int first, int count)
{
    QStringList out;
    for (int i = first; i < first + count; ++i)
        out << rows[i].text;
    return out;
}

// A parser configuration with apptarget 1 and the default MRD and date sections, on which both app
// readers then apply `appConfig`. The defaults must be in place first, because the readers change
// members of sections that already exist.
Json configWith(const Json &appConfig)
{
    Json ocr = Json::object();
    ocr["int-apptarget"] = 1;
    ocr[kMrd] = defaultsOf(kMrd);
    ocr[kDate] = defaultsOf(kDate);
    vxkit::readMrdAppConfig(ocr, appConfig);
    vxkit::readDateAppConfig(ocr, appConfig);
    return ocr;
}

} // namespace

class TestVxGeneralOcr : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the file, whether it is read at all, the lines expected on stdout and the
    // members that differ from the defaults.
    void aibdReader_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("readFile");
        QTest::addColumn<QStringList>("out");
        QTest::addColumn<Json>("changes");
        // With readFile false the existing file is ignored: defaults come back and nothing is
        // printed.
        QTest::newRow("switch off") << fixture("ocr/aibd_on.json") << false << QStringList() << Json::object();
        // A missing file prints the open error and then "!readJsonFromFile", and the defaults are
        // kept.
        QTest::newRow("missing file")
            << QString(kMissing) << true
            << QStringList {"错误：无法打开文件 '" + QString(kMissing) + "' 进行读取", "!readJsonFromFile"}
            << Json::object();
        // Only CONF_THRESH changes; the extra member in the file must not show up in the result.
        QTest::newRow("CONF_THRESH and an extra member")
            << fixture("ocr/aibd_conf_extra.json") << true << QStringList() << parse("{'CONF_THRESH': 0.5}");
        QTest::newRow("array top level") << fixture("ocr/aibd_array.json") << true << QStringList() << Json::object();
        // Values are kept as the text given, so "on" is not made "ON" and "On" stays as written.
        QTest::newRow("lower-case on kept as text")
            << fixture("ocr/aibd_lower_on.json") << true << QStringList()
            << parse("{'DETECTION_1D_OPT': 'on', 'DETECTION_2D_OPT': 'On'}");
    }

    void aibdReader()
    {
        QFETCH(QString, file);
        QFETCH(bool, readFile);
        QFETCH(QStringList, out);
        QFETCH(Json, changes);
        // The default AIBD section; each row's changes are laid over it.
        Json expected = parse("{'DETECTION_QUICKLY_OPT': 'OFF', 'DETECTION_1D_OPT': 'OFF', 'DETECTION_2D_OPT': 'OFF',"
                              " 'CLASSIFY_2D_OPT': 'OFF', 'ROI_ENHANCE_OPT': 'OFF', 'DETECTION_QUICKLY_INPUT_SIZE_ID': 2,"
                              " 'DETECTION_1D_INPUT_SIZE_ID': 0, 'DETECTION_2D_INPUT_SIZE_ID': 0, 'AIBD_LOG_LVL': 1,"
                              " 'CONF_THRESH': 0.6, 'NMS_THRESH': 0.1}");
        for (const auto &c : changes.items())
            expected[c.key()] = c.value();
        CapturedOutput captured;
        const Json config = vxkit::readAibdLocateConfig(file.toStdString(), readFile);
        // SkipEmptyParts drops the empty piece after the final newline, so a silent reader
        // compares equal to an empty list.
        QCOMPARE(captured.out().split('\n', Qt::SkipEmptyParts), out);
        // Comparing the dumped text checks members, values and member order at once, so an extra
        // member also fails.
        QCOMPARE(QString::fromStdString(config.dump()), QString::fromStdString(Json {{"vxAIBDLocate", expected}}.dump()));
    }

    // The AIBD texts, "on" in lower case and a size id of 3; the general OCR node numbers on.
    void sharedCounter()
    {
        CapturedOutput quiet;
        Json caseDocument = {{"case", Json::object()}};
        caseDocument["case"]["vxAIBDLocate"] = vxkit::readAibdLocateConfig(fixture("ocr/aibd_lower_on.json").toStdString(), true)["vxAIBDLocate"];
        // Overrides one size id so its "3" can be found among the node texts: it is the sixth AIBD
        // row.
        caseDocument["case"]["vxAIBDLocate"]["DETECTION_1D_INPUT_SIZE_ID"] = 3;
        caseDocument["case"]["vxGeneralOCRParser"] = vxkit::readGeneralOcrConfig(kMissing)["vxGeneralOCRParser"];
        // No camera section is given, so the AIBD node is the first Node and the general OCR node
        // follows it.
        const auto xml = vxkit::buildOcrSolutionXml(caseDocument);
        const tinyxml2::XMLElement *nodes =
            xml->FirstChildElement("Solution")->FirstChildElement("WorkflowSetting")->FirstChildElement("Workflow")->FirstChildElement("Nodes");
        const tinyxml2::XMLElement *aibd = nodes->FirstChildElement("Node"); // no camera in this case document
        const QVector<ParamRow> aibdRows = params(groupOf(aibd, "vxAIBD"));
        // Twelve AIBD parameters, numbered %0 to %11 as the checks on rows 0 and 11 show.
        QCOMPARE(texts(aibdRows, 0, 12),
                 QStringList({"-", "0.600000", "0.100000", "1", "0", "3", "0", "0", "0", "2", "0", "0"}));
        QCOMPARE(aibdRows[0].id, QString("char*-dbnn%0"));
        // CONF_THRESH carries Flags after Id.
        QCOMPARE(aibdRows[1].attributes, QStringList({"Id", "Flags"}));
        QCOMPARE(aibdRows[11].id, QString("int-memory%11"));
        const tinyxml2::XMLElement *ocr = aibd->NextSiblingElement("Node");
        QCOMPARE(QByteArray(ocr->Attribute("Index")), QByteArray("3"));
        QCOMPARE(QByteArray(ocr->Attribute("DisplayNo")), QByteArray("3"));
        const QVector<ParamRow> ocrRows = params(groupOf(ocr, "vxOCRParser"));
        // The OCR parser rows go on from 12, where the AIBD node stopped: %12 to %83.
        QCOMPARE(ocrRows.size(), 72);
        for (int i = 0; i < 72; ++i)
            QVERIFY2(ocrRows[i].id.endsWith("%" + QString::number(12 + i)), qPrintable(ocrRows[i].id));
    }

    // Numbers c to c+71 from any start: the MRD block at c+1, c+12 and c+55, the date block after it.
    void numbering()
    {
        // Any start value works; 5 shows that the numbers are offset from it and not from 0.
        int counter = 5;
        const QVector<ParamRow> rows = parserRows(configWith(parse("{'apps': []}")), counter);
        // One general OCR node uses exactly 72 numbers.
        QCOMPARE(counter, 5 + 72);
        QCOMPARE(rows[0].id, QString("int-apptarget%5"));
        // apptarget has no Flags attribute; the rows below carry Flags before Id.
        QCOMPARE(rows[0].attributes, QStringList({"Id"}));
        QCOMPARE(rows[1].id, QString("int-passport_used%6"));
        QCOMPARE(rows[1].attributes, QStringList({"Flags", "Id"}));
        // Each MRD document takes 11 rows (used, then ten checks); passport fills rows 1 to 11, so
        // visa-a begins at row 12 with number 5+12=17.
        QCOMPARE(rows[12].id, QString("int-visaA_used%17"));
        // Row 55 is the last check of the fifth document (1 + 5*11 - 1), ending the MRD block.
        QCOMPARE(rows[55].id, QString("enum-vxMRDCheckLevel-com_chk%60"));
        // The date block is rows 56 to 71; row 66 is its eleventh entry, the eng delimiter.
        QCOMPARE(rows[66].id, QString("int-input_delimeter_eng%71"));
        QCOMPARE(rows[66].attributes, QStringList({"Flags", "Id"}));
        // Last row: 5+71=76, and the counter ends at 77.
        QCOMPARE(rows[71].id, QString("char*-date_end%76"));
    }

    void appTarget_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("target");
        // machine_readable_document gives 0 and general gives 1. A file that parses but has no
        // string apptarget gives 1, while a file that does not parse at all falls back to the
        // defaults, whose target is 0.
        QTest::newRow("machine_readable_document") << J("{'apptarget': 'machine_readable_document', 'apps': []}") << "0";
        QTest::newRow("general") << J("{'apptarget': 'general', 'apps': []}") << "1";
        QTest::newRow("absent") << J("{'apps': []}") << "1";
        QTest::newRow("not a string") << J("{'apptarget': 0, 'apps': []}") << "1";
        // Not passed through J, so the text stays invalid JSON.
        QTest::newRow("unparsable: defaults") << QByteArray("{'apps'") << "0";
    }

    void appTarget()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, target);
        // Each row writes its own file into a fresh temporary folder that is removed afterwards.
        QTemporaryDir dir;
        const QString path = dir.filePath("app.json");
        QVERIFY(writeFile(path, file));
        CapturedOutput quiet;
        int counter = 0;
        const Json config = vxkit::readGeneralOcrConfig(path.toStdString());
        const QVector<ParamRow> rows = parserRows(config["vxGeneralOCRParser"]["struct-vxOCRParserConfig"], counter);
        // The target never changes the row count; row 0 is apptarget.
        QCOMPARE(rows.size(), 72);
        QCOMPARE(rows[0].text, target);
    }

    // The 16 date parameters for one "user_config" (the defaults apply before it).
    void dateSection_data()
    {
        QTest::addColumn<QByteArray>("userConfig");
        QTest::addColumn<QStringList>("values");
        // Defaults in row order: order, year, month, day, the seven input delimiters (indices 4 to
        // 10: slash, space, dot, minus, colon, chi, eng), output delimiter, pad, year prefix,
        // interval start and end.
        const QStringList d = {"0", "0", "0", "6", "0", "0", "0", "0", "0", "0", "0", "0", "0", "20", "20200101", "20301231"};
        // Copies the defaults and replaces the given indices.
        const auto with = [&](std::initializer_list<std::pair<int, const char *>> changes) {
            QStringList v = d;
            for (const auto &c : changes)
                v[c.first] = c.second;
            return v;
        };
        QTest::newRow("defaults") << J("{}") << d;
        // Orders combine as bits: yymmdd 1, mmddyy 2, ddmmyy 4. For example ddmmyy and yymmdd give
        // 4|1 = 5.
        QTest::newRow("order two") << J("{'order_type': ['ddmmyy', 'yymmdd']}") << with({{0, "5"}});
        // "all" gives 7, and the 5 after it is not read.
        QTest::newRow("order stops at all") << J("{'order_type': ['mmddyy', 'all', 5]}") << with({{0, "7"}});
        // A string instead of a list leaves the default.
        QTest::newRow("order a string") << J("{'order_type': 'yymmdd'}") << d;
        // Unknown texts, such as "three", leave the year default.
        QTest::newRow("year both") << J("{'year_bits': 'both'}") << with({{1, "6"}});
        QTest::newRow("year other") << J("{'year_bits': 'three'}") << d;
        QTest::newRow("month 1") << J("{'month_bits': '1-bits'}") << with({{2, "1"}});
        QTest::newRow("month both") << J("{'month_bits': 'both'}") << with({{2, "3"}});
        // Day values come from the set of names: none 0, 1-bits 1, 2-bits 2, pairs 3 to 5, "any"
        // alone 6, all three 7. "any" next to one other name yields that name's value. An empty
        // list or a plain string gives 7.
        QTest::newRow("day none") << J("{'day_bits': ['none']}") << with({{3, "0"}});
        QTest::newRow("day none any") << J("{'day_bits': ['none', 'any']}") << with({{3, "0"}});
        QTest::newRow("day 1") << J("{'day_bits': ['1-bits']}") << with({{3, "1"}});
        QTest::newRow("day 2") << J("{'day_bits': ['2-bits', 'any']}") << with({{3, "2"}});
        QTest::newRow("day none 1") << J("{'day_bits': ['1-bits', 'none']}") << with({{3, "3"}});
        QTest::newRow("day none 2") << J("{'day_bits': ['none', '2-bits']}") << with({{3, "4"}});
        QTest::newRow("day 1 2") << J("{'day_bits': ['1-bits', '2-bits']}") << with({{3, "5"}});
        QTest::newRow("day any") << J("{'day_bits': ['any']}") << with({{3, "6"}});
        QTest::newRow("day all three any") << J("{'day_bits': ['none', '1-bits', '2-bits', 'any']}") << with({{3, "6"}});
        QTest::newRow("day all three") << J("{'day_bits': ['none', '1-bits', '2-bits']}") << with({{3, "7"}});
        QTest::newRow("day empty") << J("{'day_bits': []}") << with({{3, "7"}});
        QTest::newRow("day a string") << J("{'day_bits': '2-bits'}") << with({{3, "7"}});
        // Known names set their slot to 1; "x" is ignored.
        QTest::newRow("delimiters") << J("{'input_delimiter': ['slash', 'colon', 'eng', 'x']}")
                                    << with({{4, "1"}, {8, "1"}, {10, "1"}});
        // "all" sets all seven slots, and "bogus" changes nothing.
        QTest::newRow("delimiters all") << J("{'input_delimiter': ['all', 'bogus']}")
                                        << with({{4, "1"}, {5, "1"}, {6, "1"}, {7, "1"}, {8, "1"}, {9, "1"}, {10, "1"}});
        QTest::newRow("delimiters empty") << J("{'input_delimiter': []}") << d;
        // colon gives 9. "none" leaves the default 0.
        QTest::newRow("output colon") << J("{'output_delimiter': 'colon'}") << with({{11, "9"}});
        QTest::newRow("output none") << J("{'output_delimiter': 'none'}") << d;
        QTest::newRow("pad end") << J("{'pad_day': 'end-of-month'}") << with({{12, "2"}});
        // Texts are copied as given, an empty end included.
        QTest::newRow("interval, prefix") << J("{'date_interval': {'start': 'x', 'end': ''}, 'year_prefix': '19'}")
                                          << with({{13, "19"}, {14, "x"}, {15, ""}});
        // A user_config that is not an object leaves all defaults.
        QTest::newRow("not an object") << J("[1]") << d;
    }

    void dateSection()
    {
        QFETCH(QByteArray, userConfig);
        QFETCH(QStringList, values);
        Json ocr = configWith(parse("{'apps': []}"));
        // One date entry; the reader runs a second time over a configuration that already holds
        // defaults.
        Json app = Json::object({{"apps", Json::array({Json::object({{"type_name", "date"},
                                                                    {"user_config", Json::parse(userConfig.toStdString())}})})}});
        vxkit::readDateAppConfig(ocr, app);
        int counter = 0;
        // Rows 56 to 71 are the date block.
        QCOMPARE(texts(parserRows(ocr, counter), 56, 16), values);
    }

    // Sections apply in order, member by member; an entry without "user_config" is skipped.
    void dateSectionsOverride()
    {
        // A fixture with several date sections; the values expected below are what remains after
        // all of them have applied in order.
        QFile file(fixture("ocr/app_dates.json"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        Json ocr = configWith(Json::parse(file.readAll().toStdString()));
        int counter = 0;
        QCOMPARE(texts(parserRows(ocr, counter), 56, 16),
                 QStringList({"5", "6", "2", "5", "1", "1", "1", "1", "1", "1", "1", "9", "2", "19", "20240101", "20241231"}));
        // An entry without "user_config" leaves the date section equal to the defaults.
        QCOMPARE(QString::fromStdString(configWith(parse("{'apps': [{'type_name': 'date'}]}"))[kDate].dump()),
                 QString::fromStdString(defaultsOf(kDate).dump()));
        QCOMPARE(defaultsOf(kDate)[kDelimiters].size(), size_t(7));
    }

    void mrdSections_data()
    {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<int>("document"); // 0 passport … 4 TD2
        QTest::addColumn<QStringList>("values"); // used, then the ten checks
        // All MRD values default to 0: unused, every check 0.
        const QStringList zero = QString("0 0 0 0 0 0 0 0 0 0 0").split(' ');
        QTest::newRow("no section") << J("[]") << 4 << zero;
        // td1 is document 3; with no zone its checks stay 0 while used becomes 1.
        QTest::newRow("td1 without zone") << J("[{'document_name': 'td1', 'used': true}]") << 3
                                          << QString("1 0 0 0 0 0 0 0 0 0 0").split(' ');
        // Once a zone list is given, every check becomes 2 and the named zones then take their own
        // levels: identifier high gives 3, sex low gives 1.
        QTest::newRow("passport high and low")
            << J("[{'document_name': 'passport', 'used': true, 'zone': [{'name': 'identifier', 'level': 'high'},"
                 " {'name': 'sex', 'level': 'low'}]}]")
            << 0 << QString("1 2 2 2 3 2 2 1 2 2 2").split(' ');
        // Unknown level texts such as "strict" give 2, an unknown zone name is skipped, and
        // date_of_birth "none" gives 0.
        QTest::newRow("strict and an unknown zone")
            << J("[{'document_name': 'visa-a', 'used': false, 'zone': [{'name': 'nationality', 'level': 'strict'},"
                 " {'name': 'unknown', 'level': 'none'}, {'name': 'date_of_birth', 'level': 'none'}]}]")
            << 1 << QString("0 2 2 2 2 2 0 2 2 2 2").split(' ');
        // The second td2 entry sets used back to 0, but its empty zone list keeps the first
        // entry's levels, so sex stays 3.
        QTest::newRow("zone [] keeps levels")
            << J("[{'document_name': 'td2', 'used': true, 'zone': [{'name': 'sex', 'level': 'high'}]},"
                 " {'document_name': 'td2', 'used': false, 'zone': []}]")
            << 4 << QString("0 2 2 2 2 2 2 3 2 2 2").split(' ');
        // An entry naming an unknown document changes nothing, so passport stays all zeros.
        QTest::newRow("unknown document skipped")
            << J("[{'document_name': 'swiss-driver-id', 'used': true, 'zone': [{'name': 'sex', 'level': 'high'}]}]")
            << 0 << zero;
    }

    void mrdSections()
    {
        QFETCH(QByteArray, entries);
        QFETCH(int, document);
        QFETCH(QStringList, values);
        Json app = parse("{'apps': [{'type_name': 'machine_readable_document', 'user_config': {}}]}");
        app["apps"][0]["user_config"]["vertify_config"] = Json::parse(entries.toStdString());
        Json ocr = configWith(app);
        int counter = 0;
        const QVector<ParamRow> rows = parserRows(ocr, counter);
        // Document d's block starts at row 1 + 11*d; for example TD2 (4) starts at 45.
        QCOMPARE(texts(rows, 1 + 11 * document, 11), values);
    }

    void mrdTypeErrors()
    {
        Json ocr = configWith(parse("{'apps': []}"));
        // "used" must be a boolean; the number 1 throws.
        const Json used = parse("{'apps': [{'type_name': 'machine_readable_document', 'user_config': {'vertify_config':"
                                " [{'document_name': 'td1', 'used': 1}]}}]}");
        QVERIFY_EXCEPTION_THROWN(vxkit::readMrdAppConfig(ocr, used), std::invalid_argument);
        // A zone level that is a number and not a text throws too.
        const Json level = parse("{'apps': [{'type_name': 'machine_readable_document', 'user_config': {'vertify_config':"
                                 " [{'document_name': 'td1', 'used': true, 'zone': [{'name': 'sex', 'level': 3}]}]}}]}");
        QVERIFY_EXCEPTION_THROWN(vxkit::readMrdAppConfig(ocr, level), std::invalid_argument);
        const Json noEntry = parse("{'apps': [{'type_name': 'machine_readable_document'}, {'type_name': 'date'}]}");
        // Entries of other types and entries without "user_config" are passed over without an
        // exception.
        vxkit::readMrdAppConfig(ocr, noEntry); // no "user_config": skipped
    }

    // The table is built once; two threads making the first call together get the same answers.
    void checkLevels()
    {
        // One row of results per thread, so the threads never write the same memory.
        int results[2][5] = {};
        auto look = [](int *out) {
            // Matching is case-sensitive: "High" is unknown and gets 2, the value used for unknown
            // texts.
            const char *texts[] = {"none", "low", "medium", "high", "High"};
            for (int i = 0; i < 5; ++i)
                out[i] = vxkit::checkLevelFromText(texts[i]);
        };
        // Both threads are started at once so that their first calls may overlap.
        std::thread a(look, results[0]), b(look, results[1]);
        a.join();
        b.join();
        for (const auto &r : results)
            QCOMPARE(QVector<int>(r, r + 5), QVector<int>({0, 1, 2, 3, 2}));
    }

    void valueTexts_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("asInt");
        QTest::addColumn<QString>("asFloat");
        // Integer text truncates toward zero (0.6 gives 0, -2.9 gives -2); float text has six
        // decimals.
        QTest::newRow("0.6") << Json(0.6) << "0" << "0.600000";
        QTest::newRow("-2.9") << Json(-2.9) << "-2" << "-2.900000";
        QTest::newRow("true") << Json(true) << "1" << "1.000000";
        // The lowest 32-bit int still converts.
        QTest::newRow("int min") << Json(-2147483648LL) << "-2147483648" << "-2147483648.000000";
        // 2^31 is past the int range, so intText throws and the row expects "".
        QTest::newRow("int max + 1") << Json(2147483648LL) << "" << "2147483648.000000";
        // 2^64-1 rounds to 2^64 in single precision, hence the ...616.
        QTest::newRow("huge unsigned") << Json(18446744073709551615ULL) << "" << "18446744073709551616.000000";
        // Strings and null throw in both conversions.
        QTest::newRow("string") << Json("1") << "" << "";
        QTest::newRow("null") << Json() << "" << "";
    }

    // Integers within the 32-bit range, floats as single precision, whatever the locale says.
    void valueTexts()
    {
        QFETCH(Json, value);
        QFETCH(QString, asInt);
        QFETCH(QString, asFloat);
        const char *saved = std::setlocale(LC_NUMERIC, nullptr);
        // The pointer from setlocale may be overwritten by the next call, so the name is copied
        // first.
        const std::string previous = saved ? saved : "C";
        // When the locale is not installed, setlocale fails and the C locale stays; the test then
        // checks only the plain case.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8"); // a decimal comma, where installed
        // An std::invalid_argument becomes an empty QString, which the data rows use to mean
        // "throws".
        const auto text = [](auto convert) {
            try {
                return QString::fromStdString(convert());
            } catch (const std::invalid_argument &) {
                return QString();
            }
        };
        const QString i = text([&] { return vxkit::intText(value, "v"); });
        const QString f = text([&] { return vxkit::floatText(value, "v"); });
        // Restored before the comparisons, because a failing QCOMPARE returns at once and would
        // leave the locale changed for later tests.
        std::setlocale(LC_NUMERIC, previous.c_str());
        QCOMPARE(i, asInt);
        QCOMPARE(f, asFloat);
    }
};

// A main that runs every slot without creating a GUI application.
QTEST_GUILESS_MAIN(TestVxGeneralOcr)
#include "tst_vxgeneralocr.moc"
