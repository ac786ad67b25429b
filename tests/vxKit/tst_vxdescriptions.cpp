// Function descriptions (function_params.json), property descriptions (vxParams_description.json)
// and the global output configuration, through the library as built.

#include "VxKitInternal.h"
#include "VxKitTestKit.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>

using namespace vxtest;

namespace {

// Converts a text the library wrote into a QString for comparison. It reads the bytes as UTF-8,
// which the Chinese display name expected in functionEntry needs.
QString text(const char *buffer) { return QString::fromUtf8(buffer); }

// Everything one getPellarinInfo call leaves behind: its return code, the record table it wrote
// into, and what it printed on standard output and standard error.
struct SetRun
{
    int result = 99;
    // The table sits behind a pointer, so returning a SetRun, or reassigning one as
    // missingEntryAndFiles does, moves the pointer and not the table.
    std::unique_ptr<PropertyTable> table = std::make_unique<PropertyTable>();
    QString out;
    QString err;
    // Has no bounds check on the test side. The tests read one slot past the expected count, for
    // example run[ids.size()], to confirm the library stopped writing there.
    const PropertyDescInfo &operator[](int i) const { return table->records[size_t(i)]; }
};

} // namespace

// Exercises the library's three exported readers (function entries, property sets and the output
// configuration) and two internal helpers. It uses the toolkit fixtures or small JSON files
// written into one temporary folder.
class TestVxDescriptions : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the written files f1.json, f2.json and so on. It never resets, so names stay
    // distinct across every test function sharing m_dir.
    int m_files = 0;

    // Also used for names that are never created, such as absent.json, to exercise missing files.
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // A new file in the test folder holding the given bytes.
    QString file(const QByteArray &bytes)
    {
        // Pre-increment, so the first file is f1.json.
        const QString p = path(QStringLiteral("f%1.json").arg(++m_files));
        writeFile(p, bytes);
        return p;
    }

    // Runs vxGetPellarinInfoNloh on a description whose set "vxSet" lies at case → grp → vxSet.
    SetRun runSet(const QByteArray &setNode, const QByteArray &idMap = "\"vxSet\"")
    {
        // The set node is spliced in as raw JSON text and placed three levels down. setFailures
        // shows the same key at the second or fourth level is reported not found.
        const QString desc = file("{\"case\": {\"grp\": {\"vxSet\": " + setNode + "}}}");
        // idMap is also spliced raw, so setFailures can pass a non-text value such as 7 or the
        // text NULL.
        const QString params = file("{\"vxParams\": {\"condition_dep_type\": \"\", \"id_map\": " + idMap + "}}");
        return runExport(desc, params, "vxParams");
    }

    SetRun runExport(const QString &desc, const QString &params, const char *id)
    {
        SetRun run;
        // Created before the call so anything printed during it is recorded; out() and err() are
        // read right after.
        CapturedOutput captured;
        // Description path first, then the params file, then the entry id. Count and records are
        // the output arguments, with records written from index 0 upward.
        run.result = Library::instance().getPellarinInfo(desc.toUtf8().constData(), params.toUtf8().constData(), id,
                                                         &run.table->count, run.table->records.data());
        run.out = captured.out();
        run.err = captured.err();
        return run;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // dlerror supplies the dynamic loader's message if the library failed to load.
        QVERIFY2(Library::instance().loaded(), dlerror());
    }

    // ---- function_params.json ---------------------------------------------------------------

    void functionEntry_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("inputs");  // "type/id/name/type_enum/is_complex" per slot
        QTest::addColumn<QStringList>("outputs"); // "type/id/name"
        QTest::addColumn<QString>("dependency");
        const QStringList thresholdInputs = {"vxImage/img/Image/1/false", "int/vxKitROI/Region number/3/false",
                                             "vxThresholdParams/vxThresholdParams/阈值参数/4/true"};
        const QStringList thresholdOutputs = {"vxImage/out/Output", "char*/vxKitROI/Region out"};
        // Each input is compared as its five fields joined by '/', and each output as three. For
        // example, the third input must read vxThresholdParams/vxThresholdParams/阈值参数/4/true.
        QTest::newRow("plain") << "vxThreshold" << thresholdInputs << thresholdOutputs << "vxThresholdDep";
        // Looking up vxThresholdJson yields the vxThreshold entry, so a trailing Json is dropped
        // before lookup. onlyTheSuffix and the "only Json" failure cover the case where nothing
        // else is left.
        QTest::newRow("Json suffix") << "vxThresholdJson" << thresholdInputs << thresholdOutputs << "vxThresholdDep";
        // An entry with neither parameter list still succeeds, with both counts zero.
        QTest::newRow("no parameter lists") << "vxBare" << QStringList() << QStringList() << "vxBareDep";
    }
    void functionEntry()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, inputs);
        QFETCH(QStringList, outputs);
        QFETCH(QString, dependency);
        // The checks below rely on FunctionInfo pre-filling its text slots with kUntouched, so any
        // slot the library skips reads back as kUntouched.
        FunctionInfo f;
        const int result = Library::instance().getFunctionParamsInfos(
            fixture("toolkit/function_params.json").toUtf8().constData(), name.toUtf8().constData(), &f.info);
        QCOMPARE(result, 0);
        QCOMPARE(text(f.info.condition_dep_type), dependency);
        QCOMPARE(f.info.inputCount, inputs.size());
        QCOMPARE(f.info.outputCount, outputs.size());
        for (int i = 0; i < inputs.size(); ++i)
            QCOMPARE(QStringList({f.input(i, 0), f.input(i, 1), f.input(i, 2), f.input(i, 3), f.input(i, 4)}).join('/'),
                     inputs[i]);
        for (int i = 0; i < outputs.size(); ++i) {
            QCOMPARE(QStringList({f.output(i, 0), f.output(i, 1), f.output(i, 2)}).join('/'), outputs[i]);
            // The fourth output field is never written, since outputs carry only type, id and
            // name.
            QCOMPARE(f.output(i, 3), QString(kUntouched));
        }
        // The slot just past the last input stays untouched, so the library writes exactly
        // inputCount input slots.
        QCOMPARE(f.input(inputs.size(), 0), QString(kUntouched));
        // data_type is only filled for condition entries and is left alone for ordinary functions.
        QCOMPARE(text(f.info.data_type), QString(kUntouched));
    }

    // Condition and loop entries carry no parameter lists. Each fills its own set of texts and
    // leaves the other kind's fields untouched: the condition entry does not write counter_type,
    // and the loop entry does not write data_type.
    void controlFlowEntries()
    {
        const QByteArray fp = fixture("toolkit/function_params.json").toUtf8();
        FunctionInfo c;
        QCOMPARE(Library::instance().getFunctionParamsInfos(fp.constData(), "vxConditionNodeJson", &c.info), 0);
        QCOMPARE(c.info.inputCount, 0);
        QCOMPARE(c.info.outputCount, 0);
        QCOMPARE(QStringList({text(c.info.condition_dep_type), text(c.info.data_type), text(c.info.type_int),
                              text(c.info.type_float), text(c.info.type_char_star), text(c.info.left_dep_type),
                              text(c.info.right_dep_type), text(c.info.logic_type), text(c.info.logic_op)}),
                 QStringList({"vxConditionDep", "vxDataType", "int", "float", "char*", "vxLeftDep", "vxRightDep",
                              "vxLogicType", "vxLogicOp"}));
        QCOMPARE(text(c.info.counter_type), QString(kUntouched));
        QCOMPARE(c.input(0, 0), QString(kUntouched));

        FunctionInfo l;
        QCOMPARE(Library::instance().getFunctionParamsInfos(fp.constData(), "vxLoopNode", &l.info), 0);
        QCOMPARE(QStringList({text(l.info.condition_dep_type), text(l.info.counter_type), text(l.info.timer_type),
                              text(l.info.condition_type)}),
                 QStringList({"vxLoopDep", "vxCounter", "vxTimer", "vxLoopCondition"}));
        QCOMPARE(text(l.info.data_type), QString(kUntouched));
        QCOMPARE(l.info.inputCount, 0);
    }

    // "Json" alone names the member with the empty name.
    void onlyTheSuffix()
    {
        // A file whose only member has the empty string as its key.
        const QString p = file("{\"\": {\"condition_dep_type\": \"unnamed\"}}");
        FunctionInfo f;
        QCOMPARE(Library::instance().getFunctionParamsInfos(p.toUtf8().constData(), "Json", &f.info), 0);
        QCOMPARE(text(f.info.condition_dep_type), QString("unnamed"));
        QCOMPARE(f.info.inputCount, 0);
    }

    // Every -1 leaves the record as the caller prepared it, with one line on standard error.
    void functionEntryFailures_data()
    {
        // An empty content means no file is written and the absent.json path is passed instead.
        QTest::addColumn<QByteArray>("content"); // empty: no file
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        QTest::newRow("no file") << QByteArray() << "vxA" << "Error opening file";
        QTest::newRow("absent") << QByteArray("{\"vxA\": {\"condition_dep_type\": \"d\"}}") << "vxB"
                                << "Function not found in JSON";
        // Only members of a top-level object are searched. An array at the top is reported as not
        // found rather than malformed.
        QTest::newRow("top level array") << QByteArray("[{\"vxA\": {}}]") << "vxA" << "Function not found in JSON";
        QTest::newRow("only Json") << QByteArray("{\"vxA\": {\"condition_dep_type\": \"d\"}}") << "Json"
                                   << "Function not found in JSON";
        QTest::newRow("not JSON") << QByteArray("{\"vxA\": ") << "vxA" << "Error reading";
        // Field types are checked. An id given as a number makes the entry malformed, and the
        // message names the entry.
        QTest::newRow("numeric id") << QByteArray(
            "{\"vxA\": {\"condition_dep_type\": \"d\", \"input_params\": [{\"type\": \"int\", \"id\": 3}]}}")
                                    << "vxA" << "Function entry malformed in JSON: vxA";
        QTest::newRow("input_params object") << QByteArray(
            "{\"vxA\": {\"condition_dep_type\": \"d\", \"input_params\": {}}}") << "vxA" << "malformed";
        // The first input is valid and only the output lacks fields, yet the record still stays
        // untouched. Nothing is written before the whole entry has been checked.
        QTest::newRow("late bad output") << QByteArray(
            "{\"vxA\": {\"condition_dep_type\": \"d\", \"input_params\": [{\"type\": \"int\", \"id\": \"i\", "
            "\"name\": \"n\", \"type_enum\": \"1\", \"is_complex\": \"false\"}], \"output_params\": [{\"type\": "
            "\"int\", \"id\": \"o\"}]}}") << "vxA" << "malformed";
        // An entry named vxConditionNode must carry all nine condition texts; missing only
        // logic_op is enough to reject it.
        QTest::newRow("condition lacks logic_op") << QByteArray(
            "{\"vxConditionNode\": {\"condition_dep_type\": \"d\", \"data_type\": \"a\", \"type_int\": \"a\", "
            "\"type_float\": \"a\", \"type_char_star\": \"a\", \"left_dep_type\": \"a\", \"right_dep_type\": "
            "\"a\", \"logic_type\": \"a\"}}") << "vxConditionNode" << "malformed";
        QTest::newRow("dependency not a text") << QByteArray("{\"vxA\": {\"condition_dep_type\": true}}") << "vxA"
                                               << "malformed";
        QTest::newRow("entry not an object") << QByteArray("{\"vxA\": 5}") << "vxA" << "malformed";
    }
    void functionEntryFailures()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, name);
        QFETCH(QString, message);
        const QString p = content.isEmpty() ? path("absent.json") : file(content);
        FunctionInfo f;
        CapturedOutput captured;
        const int result = Library::instance().getFunctionParamsInfos(p.toUtf8().constData(),
                                                                      name.toUtf8().constData(), &f.info);
        const QString err = captured.err();
        QCOMPARE(result, -1);
        // On every -1 the caller's record is exactly as prepared.
        QVERIFY(f.untouched());
        // Exactly one line on standard error, and nothing on standard output, per failure.
        QCOMPARE(err.count('\n'), 1);
        QVERIFY2(err.contains(message), qPrintable(err));
        QCOMPARE(captured.out(), QString());
    }

    // Each null pointer argument is refused with -1, and neither the function record nor the
    // property table is written.
    void nullArguments()
    {
        const QByteArray fp = fixture("toolkit/function_params.json").toUtf8();
        const QByteArray desc = fixture("toolkit/vxParams_description.json").toUtf8();
        Library &lib = Library::instance();
        FunctionInfo f;
        QCOMPARE(lib.getFunctionParamsInfos(nullptr, "vxThreshold", &f.info), -1);
        QCOMPARE(lib.getFunctionParamsInfos(fp.constData(), nullptr, &f.info), -1);
        QCOMPARE(lib.getFunctionParamsInfos(fp.constData(), "vxThreshold", nullptr), -1);
        QVERIFY(f.untouched());
        PropertyTable t;
        // getPellarinInfo takes the description first and the function params second, unlike the
        // order of the fixtures read above.
        QCOMPARE(lib.getPellarinInfo(nullptr, fp.constData(), "vxThresholdParams", &t.count, t.records.data()), -1);
        QCOMPARE(lib.getPellarinInfo(desc.constData(), nullptr, "vxThresholdParams", &t.count, t.records.data()), -1);
        QCOMPARE(lib.getPellarinInfo(desc.constData(), fp.constData(), nullptr, &t.count, t.records.data()), -1);
        QCOMPARE(lib.getPellarinInfo(desc.constData(), fp.constData(), "vxThresholdParams", nullptr, t.records.data()), -1);
        QCOMPARE(lib.getPellarinInfo(desc.constData(), fp.constData(), "vxThresholdParams", &t.count, nullptr), -1);
        QVERIFY(t.untouched());
        // Only return codes are checked for getGlobalConfigs here, so a zeroed record is enough.
        GlobalConfigInfo g {};
        QCOMPARE(lib.getGlobalConfigs(nullptr, &g), -1);
        QCOMPARE(lib.getGlobalConfigs(desc.constData(), nullptr), -1);
    }

    // ---- vxParams_description.json ----------------------------------------------------------

    void singleParameter()
    {
        const SetRun run = runExport(fixture("toolkit/vxParams_description.json"),
                                     fixture("toolkit/function_params.json"), "vxThresholdParams");
        QCOMPARE(run.result, 0);
        QCOMPARE(run.table->count, 1);
        const PropertyDescInfo &r = run[0];
        // Finished ids carry "%" and their record index, so int-thr at index 0 becomes int-thr%0.
        // Tips read "id|text" using the bare id, giving int-thr|Gray level.
        QCOMPARE(QStringList({text(r.id), text(r.type), text(r.father), text(r.dispName), text(r.ctrlType),
                              text(r.moType), text(r.min), text(r.max), text(r.step), text(r.limit),
                              text(r.condition), text(r.defaultVal), text(r.pair), text(r.usrData), text(r.tips)}),
                 QStringList({"int-thr%0", "int", "", "Threshold", "", "", "0", "255", "", "", "", "128", "", "",
                              "int-thr|Gray level"}));
        QCOMPARE(r.level, 1);
        QCOMPARE(r.visible, 0);
        // One record exported, so slot 1 stays untouched.
        QCOMPARE(text(run[1].id), QString(kUntouched));
    }

    void groupsAndConditions()
    {
        const SetRun run = runExport(fixture("toolkit/vxParams_description.json"),
                                     fixture("toolkit/function_params.json"), "vxModeParams");
        QCOMPARE(run.result, 0);
        QCOMPARE(run.table->count, 3);
        // Indices follow output order: int-mode%0, int-x%1, int-y%2.
        QCOMPARE(QStringList({text(run[0].id), text(run[1].id), text(run[2].id)}),
                 QStringList({"int-mode%0", "int-x%1", "int-y%2"}));
        // int-x sits inside group grpA, so its father is grpA and its level is one deeper than top
        // level.
        QCOMPARE(text(run[1].father), QString("grpA"));
        QCOMPARE(run[1].level, 2);
        // The group's condition comes first, then the record's own, joined by ':'. Every id inside
        // is rewritten to its %-suffixed form: int-mode=2 and int-y!=0 become
        // int-mode%0=2:int-y%2!=0.
        QCOMPARE(text(run[1].condition), QString("int-mode%0=2:int-y%2!=0"));
        QCOMPARE(text(run[0].ctrlType), QString("combo"));
        QCOMPARE(run[2].visible, 1);
        // A top-level record has an empty father.
        QCOMPARE(text(run[2].father), QString());
    }

    // On -2 the completed records go out unfinished and the rejected one as far as it was filled.
    void rejectedSetKeepsCompletedRecords()
    {
        const SetRun run = runSet(J("{'int-mode': 'StTy=int#Defa=0',"
            " 'grpA': {'description': 'StTy=group#Cond=int-mode=2', 'int-x': 'StTy=int#Cond=int-y!=0'},"
            " 'int-y': 'StTy=int#Pair=int-y|int-z', 'int-z': 'StTy=int#Pair=int-y|int-z',"
            " 'int-bad': 'StTy=int#DiNa=Bad#Defa='}"));
        // Records 0 to 3 were completed and counted; record 4, int-bad, was rejected while being
        // filled. The finishing steps never ran, so ids lack the % suffix, int-y and int-z are not
        // merged, conditions keep bare ids and tips stay empty.
        QCOMPARE(run.result, -2);
        QCOMPARE(run.table->count, 4);
        QCOMPARE(QStringList({text(run[0].id), text(run[1].id), text(run[2].id), text(run[3].id), text(run[4].id)}),
                 QStringList({"int-mode", "int-x", "int-y", "int-z", "int-bad"}));
        QCOMPARE(text(run[1].condition), QString("int-mode=2:int-y!=0"));
        QCOMPARE(text(run[1].tips), QString());
        // The rejected record holds what was parsed before its empty Defa= stopped it: id and
        // display name, with defaultVal empty.
        QCOMPARE(text(run[4].dispName), QString("Bad"));
        QCOMPARE(text(run[4].defaultVal), QString());
        QCOMPARE(text(run[5].id), QString(kUntouched));
        QCOMPARE(run.err, QString("vec_each_ele_str.size():1\n"));
    }

    void setCases_data()
    {
        QTest::addColumn<QByteArray>("set");
        QTest::addColumn<int>("result");
        // A count of -1 means the expected count equals the number of listed ids.
        QTest::addColumn<int>("count"); // -1: every id listed
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("other"); // field=value checks on record 0
        QTest::addColumn<QString>("err");
        // Two records naming each other in Pair fold into one record named int-min-max, with
        // defaults joined by '|' as 1|9. The following record then moves to index 1.
        QTest::newRow("pair merged") << (J("{'int-min': 'StTy=int#Pair=int-min|int-max#Defa=1',"
            " 'int-max': 'StTy=int#Pair=int-min|int-max#Defa=9', 'int-n': 'StTy=int#Cond=int-min=3'}"))
                                     << 0 << -1 << QStringList({"int-min-max%0", "int-n%1"})
                                     << QStringList({"defaultVal=1|9", "pair=int-min|int-max", "tips=int-min-max|"})
                                     << QString();
        // The set lists int-max first, but the merged default is still 1|9, so it follows the Pair
        // text and not file order.
        QTest::newRow("pair named from B") << (J("{'int-max': 'StTy=int#Pair=int-min|int-max#Defa=9',"
            " 'int-min': 'StTy=int#Pair=int-min|int-max#Defa=1'}"))
                                           << 0 << -1 << QStringList({"int-min-max%0"})
                                           << QStringList({"defaultVal=1|9"}) << QString();
        // An empty Tips value prints the same one-line message as an empty Defa value, yet here
        // the set is accepted. Tips become "int-a|".
        QTest::newRow("empty Tips") << (J("{'int-a': 'StTy=int#Tips='}")) << 0 << -1 << QStringList({"int-a%0"})
                                    << QStringList({"tips=int-a|"}) << "vec_each_ele_str.size():1\n";
        // A condition naming an id that is not in the set comes out as an empty condition.
        QTest::newRow("unmatched condition") << (J("{'int-a': 'StTy=int#Cond=int-none=1'}")) << 0 << -1
                                             << QStringList({"int-a%0"}) << QStringList({"condition="}) << QString();
        // For struct- and enum- ids the record type is the middle part, for example vxRect, while
        // the id is kept whole.
        QTest::newRow("id types") << (J("{'struct-vxRect-roi': 'StTy=struct',"
            " 'enum-vxMode-mode': 'StTy=enum', 'char*-path': 'StTy=text'}"))
                                  << 0 << -1 << QStringList({"struct-vxRect-roi%0", "enum-vxMode-mode%1", "char*-path%2"})
                                  << QStringList({"type=vxRect"}) << QString();
        // A group object whose description has no StTy is skipped together with all its members,
        // so only int-b is exported.
        QTest::newRow("object without StTy") << (J("{'o': {'description': 'DiNa=x', 'int-a': 'StTy=int'},"
            " 'int-b': 'StTy=int'}")) << 0 << -1 << QStringList({"int-b%0"}) << QStringList() << QString();
        // An empty description still makes the object a group (int-a gets father e and level 2).
        // Members inside an array element are exported, and a member holding a number, such as
        // int-c, is passed over without error.
        QTest::newRow("empty description object and array") << (J("{'e': {'description': '',"
            " 'int-a': 'StTy=int'}, 'arr': [{'int-b': 'StTy=int'}], 'int-c': 5}"))
                                                             << 0 << -1 << QStringList({"int-a%0", "int-b%1"})
                                                             << QStringList({"father=e", "level=2"}) << QString();
        // An object whose description gives StTy=struct is one parameter. Its inner members are
        // not exported, and its type comes from the id.
        QTest::newRow("object parameter") << (J("{'struct-vxPoint-p': {'description': 'StTy=struct#DiNa=P',"
            " 'int-ignored': 'StTy=int'}}")) << 0 << -1 << QStringList({"struct-vxPoint-p%0"})
                                          << QStringList({"dispName=P", "type=vxPoint"}) << QString();
        // A set holding only its own description exports nothing and still returns 0.
        QTest::newRow("empty set") << (J("{'description': 'StTy=set'}")) << 0 << -1 << QStringList()
                                   << QStringList() << QString();
        // Rejected with count 0; the record being filled already holds its id, int-a.
        QTest::newRow("Defa=") << (J("{'int-a': 'StTy=int#Defa='}")) << -2 << 0 << QStringList({"int-a"})
                               << QStringList() << "vec_each_ele_str.size():1\n";
        QTest::newRow("unknown key") << (J("{'int-a': 'StTy=int#Foo=1'}")) << -2 << 0 << QStringList({"int-a"})
                                     << QStringList() << "key_str:Foo  no match!\n";
        // Malformed description texts: each is rejected, never a crash.
        QTest::newRow("description not a text") << (J("{'g': {'description': 5}}")) << -2 << 0
                                                << QStringList() << QStringList() << "not a text";
        QTest::newRow("description missing") << (J("{'g': {'int-a': 'StTy=int'}}")) << -2 << 0
                                             << QStringList() << QStringList() << "missing";
        QTest::newRow("Visi not decimal") << (J("{'int-a': 'StTy=int#Visi=abc'}")) << -2 << 0
                                          << QStringList({"int-a"}) << QStringList() << "Visi";
        // Visi must be decimal and fit 32 bits; the eleven-digit value does not.
        QTest::newRow("Visi beyond 32 bits") << (J("{'int-a': 'StTy=int#Visi=99999999999'}")) << -2 << 0
                                             << QStringList({"int-a"}) << QStringList() << "Visi";
        QTest::newRow("StTy without =") << (J("{'o': {'description': 'StTy'}}")) << -2 << 0 << QStringList()
                                        << QStringList() << "StTy";
        // Empty parts, whether from ## or from a trailing #, are rejected with a part count of 0.
        QTest::newRow("empty part") << (J("{'int-a': 'StTy=int##DiNa=x'}")) << -2 << 0 << QStringList({"int-a"})
                                    << QStringList() << "vec_each_ele_str.size():0\n";
        QTest::newRow("text ends in #") << (J("{'int-a': 'StTy=int#'}")) << -2 << 0 << QStringList({"int-a"})
                                        << QStringList() << "vec_each_ele_str.size():0\n";
        QTest::newRow("Fath_cond without conditions") << (J("{'g': {'description':"
            " 'StTy=group#Cond=a=b=c', 'int-a': 'StTy=int'}}")) << -2 << 0 << QStringList({"int-a"})
                                                      << QStringList() << "Fath_cond";
        QTest::newRow("empty Id") << (J("{'': 'StTy=int'}")) << -2 << 0 << QStringList({""}) << QStringList()
                                  << "vec_each_ele_str.size():1\n";
        // Both records are completed (count 2) before the pair step rejects the partner id b,
        // which lacks '-'. Pairs are resolved after every record is filled.
        QTest::newRow("pair partner without -") << (J("{'int-a': 'StTy=int#Pair=int-a|b',"
            " 'b': 'StTy=int#Pair=int-a|b'}")) << -2 << 2 << QStringList({"int-a", "b"}) << QStringList() << "Pair";
        // Likewise the record is completed (count 1) before a condition with no '=' is rejected
        // during rewriting.
        QTest::newRow("condition without =") << (J("{'int-a': 'StTy=int#Cond=int-b'}")) << -2 << 1
                                             << QStringList({"int-a"}) << QStringList() << "condition without";
    }
    void setCases()
    {
        QFETCH(QByteArray, set);
        QFETCH(int, result);
        QFETCH(int, count);
        QFETCH(QStringList, ids);
        QFETCH(QStringList, other);
        QFETCH(QString, err);
        const SetRun run = runSet(set);
        QCOMPARE(run.result, result);
        // On -2 a record rejected while it was filled follows the completed ones.
        QCOMPARE(run.table->count, count < 0 ? ids.size() : count);
        QStringList got;
        for (int i = 0; i < ids.size(); ++i)
            got << text(run[i].id);
        QCOMPARE(got, ids);
        // The slot after the last expected id stays untouched, whether the run succeeded or
        // stopped with -2.
        QCOMPARE(text(run[ids.size()].id), QString(kUntouched));
        for (const QString &check : other) {
            const QString field = check.section('=', 0, 0);
            const QString want = check.section('=', 1);
            // Every check is made on record 0. A field name not matched by the chain below, such
            // as level, compares r.level.
            const PropertyDescInfo &r = run[0];
            const QString have = field == "defaultVal" ? text(r.defaultVal) : field == "pair" ? text(r.pair)
                : field == "tips" ? text(r.tips) : field == "condition" ? text(r.condition)
                : field == "type" ? text(r.type) : field == "father" ? text(r.father)
                : field == "dispName" ? text(r.dispName) : QString::number(r.level);
            QCOMPARE(field + "=" + have, field + "=" + want);
        }
        // An expected text ending in a newline must match standard error exactly. An empty one
        // means nothing was printed. Anything else must occur within exactly one printed line.
        if (err.endsWith('\n'))
            QCOMPARE(run.err, err);
        else if (err.isEmpty())
            QCOMPARE(run.err, QString());
        else
            QVERIFY2(run.err.contains(err) && run.err.count('\n') == 1, qPrintable(run.err));
    }

    // -1 and -3 leave the count and the table as they were.
    void setFailures_data()
    {
        QTest::addColumn<QByteArray>("desc"); // empty: the fixture toolkit
        QTest::addColumn<QByteArray>("idMap");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // The text NULL as id_map gives -3 and prints nothing.
        QTest::newRow("NULL id_map") << QByteArray() << QByteArray("\"NULL\"") << -3 << QString() << QString();
        // A missing key is reported on standard output, not standard error.
        QTest::newRow("key not found") << QByteArray() << QByteArray("\"vxNowhere\"") << -1
                                       << "Key 'vxNowhere' not found\n" << QString();
        QTest::newRow("key at the second level") << (J("{'a': {'vxSet': {'int-a': 'StTy=int'}}}"))
                                                 << QByteArray("\"vxSet\"") << -1 << "Key 'vxSet' not found\n" << QString();
        QTest::newRow("key at the fourth level") << (J("{'a': {'b': {'c': {'vxSet': {}}}}}"))
                                                 << QByteArray("\"vxSet\"") << -1 << "Key 'vxSet' not found\n" << QString();
        // Although findKeyPath walks into arrays (see keyPathSearch), the export does not accept a
        // set whose path passes through one.
        QTest::newRow("key below an array") << (J("{'a': [{'vxSet': {'int-a': 'StTy=int'}}]}"))
                                            << QByteArray("\"vxSet\"") << -1 << "Key 'vxSet' not found\n" << QString();
        // An id_map that is not text makes the vxParams entry malformed, reported on standard
        // error.
        QTest::newRow("id_map not a text") << QByteArray() << QByteArray("7") << -1 << QString()
                                           << "Function entry malformed in JSON: vxParams\n";
        // Unparsable descriptions print two lines on standard output. Only the first has a fixed
        // text, checked below.
        QTest::newRow("description not JSON") << QByteArray("{\"a\": [1, 2") << QByteArray("\"vxSet\"") << -1
                                              << "11111111111\n" << QString();
        // Three hundred nested empty arrays are balanced JSON, but they are refused the same way
        // as unparsable text.
        QTest::newRow("description nested too deep")
            << QByteArray(300, '[') + QByteArray(300, ']') << QByteArray("\"vxSet\"") << -1 << "11111111111\n"
            << QString();
    }
    void setFailures()
    {
        QFETCH(QByteArray, desc);
        QFETCH(QByteArray, idMap);
        QFETCH(int, result);
        QFETCH(QString, out);
        QFETCH(QString, err);
        const QString descPath = desc.isEmpty() ? fixture("toolkit/vxParams_description.json") : file(desc);
        const QString params = file("{\"vxParams\": {\"condition_dep_type\": \"\", \"id_map\": " + idMap + "}}");
        const SetRun run = runExport(descPath, params, "vxParams");
        QCOMPARE(run.result, result);
        // After -1 or -3 both the count and the records are as prepared.
        QVERIFY(run.table->untouched());
        // For parse failures the second line varies, so only the first line and the line count are
        // fixed.
        if (out == "11111111111\n")
            QVERIFY2(run.out.startsWith(out) && run.out.count('\n') == 2, qPrintable(run.out));
        else
            QCOMPARE(run.out, out);
        QCOMPARE(run.err, err);
    }

    void missingEntryAndFiles()
    {
        const QString fp = fixture("toolkit/function_params.json");
        const QString desc = fixture("toolkit/vxParams_description.json");
        // An unknown entry id prints "not found" on standard error. The key search still runs with
        // an empty key, printing Key '' not found on standard output, before -1 is returned.
        SetRun run = runExport(desc, fp, "vxAbsent");
        QCOMPARE(run.result, -1);
        QCOMPARE(run.err, QString("Function not found in JSON\n"));
        QCOMPARE(run.out, QString("Key '' not found\n"));
        QVERIFY(run.table->untouched());
        run = runExport(desc, path("absent.json"), "vxThresholdParams");
        QCOMPARE(run.result, -1);
        QCOMPARE(run.err, QString("Error opening file\n"));
        // A missing description file takes the parse-failure path: the same first line on standard
        // output.
        run = runExport(path("absent.json"), fp, "vxThresholdParams");
        QCOMPARE(run.result, -1);
        QVERIFY(run.out.startsWith("11111111111\n"));
        QVERIFY(run.table->untouched());
    }

    // Files from a device are untrusted: a huge one is refused unread, a FIFO does not block.
    void unreadableFiles()
    {
        const QString huge = path("huge.json");
        QFile f(huge);
        // resize extends the file to 65 MiB, just over the 64 MiB limit the message states,
        // without writing its content.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(65LL * 1024 * 1024));
        f.close();
        TextBuffers buffers;
        // Fields are pre-filled with 7, 9 and three kUntouched buffers, so a refused call can be
        // seen to leave them alone.
        GlobalConfigInfo g {7, buffers.add(), 9, buffers.add(), buffers.add()};
        {
            CapturedOutput captured;
            QCOMPARE(Library::instance().getGlobalConfigs(huge.toUtf8().constData(), &g), -1);
            QCOMPARE(captured.out(), "11111111111\n" + huge + " is larger than 64 MiB\n");
        }
        const QString fifo = path("fifo.json");
        // A FIFO with no writer would block a plain POSIX open for reading. The call returning -1
        // shows the library does not wait on it.
        QCOMPARE(mkfifo(fifo.toUtf8().constData(), 0600), 0);
        FunctionInfo info;
        CapturedOutput captured;
        QCOMPARE(Library::instance().getFunctionParamsInfos(fifo.toUtf8().constData(), "vxA", &info.info), -1);
        QCOMPARE(captured.err(), QString("Error opening file\n"));
        QVERIFY(info.untouched());
    }

    void keyPathSearch()
    {
        // The top level has a k of its own, yet the result runs through c.
        const vxkit::Json doc = vxkit::Json::parse(J("{'a': {'b': 1}, 'c': [{'x': 1}, {'k': {'k': 2}}], 'k': 3}"));
        std::vector<std::string> path;
        QVERIFY(vxkit::findKeyPath(doc, "k", path));
        // The search reaches the k inside c's second element before the top-level one, writes
        // array steps as [index], and stops at the outer of the two nested k members.
        QCOMPARE(path, (std::vector<std::string>{"c", "[1]", "k"}));
        path.clear();
        QVERIFY(!vxkit::findKeyPath(doc, "zz", path));
        // A failed search returns false and leaves the path empty.
        QVERIFY(path.empty());
    }

    void entryTexts()
    {
        const vxkit::Json set = vxkit::Json::parse(J("{'description': 'x', 'int-a': 'StTy=int',"
            " 'g': {'description': 'StTy=group#Cond=int-a=1', 'h': {'description': 'StTy=group#Cond=int-a!=2',"
            " 'int-b': 'StTy=int#DiNa=B'}}}"));
        std::vector<std::string> entries;
        // The set's own description member is skipped. Each parameter becomes one text: its
        // description, the given father prefix extended by each enclosing group name, the group
        // conditions joined by ':' with their Cond= kept, and the depth. For int-b under g and h
        // that gives r,c,s,g,h and level 3.
        QCOMPARE(vxkit::collectDescriptionEntries("r,c,s", "", set, entries, 0), 0);
        QCOMPARE(entries, (std::vector<std::string>{
            "Id=int-a #StTy=int #Fath=r,c,s #Fath_cond= #Leve=1",
            "Id=int-b #StTy=int#DiNa=B #Fath=r,c,s,g,h #Fath_cond=Cond=int-a=1:Cond=int-a!=2 #Leve=3"}));
    }

    // ---- global output configuration -------------------------------------------------------

    void globalConfig_data()
    {
        // Enable, format, strategy, image, ng enable, ng text and timeout, in that order, matching
        // names below.
        QTest::addColumn<QStringList>("values"); // enable, format, strategy, image, ng enable, ng text, timeout
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("enable");
        QTest::addColumn<int>("strategy");
        QTest::addColumn<QString>("ngresult");
        // Strategy NG maps to 1, and the three ng values are packed into one text as name:value;
        // pairs in a fixed order.
        QTest::newRow("example") << QStringList({"1", "bmp", "NG", "img0", "1", "FAIL", "3000"}) << 0 << 1 << 1
                                 << "ngresult_enable:1;ngresult_text:FAIL;run_timeout:3000;";
        // " -2x" parses as -2, so leading blanks and trailing text are tolerated. Lower-case all
        // maps to 9 while ALL maps to 2, so case decides the strategy.
        QTest::newRow("lower-case all") << QStringList({" -2x", "png", "all", "img1", "0", "", "5"}) << 0 << -2
                                        << 9 << "ngresult_enable:0;ngresult_text:;run_timeout:5;";
        // Empty ng values are still packed, leaving empty fields after each colon.
        QTest::newRow("ALL") << QStringList({"0", "jpg", "ALL", "i", "", "", ""}) << 0 << 0 << 2
                             << "ngresult_enable:;ngresult_text:;run_timeout:;";
        // An enable that is not a number fails the whole call with -1.
        QTest::newRow("enable not a number") << QStringList({"on", "bmp", "OK", "i", "", "", ""}) << -1 << 0 << 0
                                             << QString();
    }
    void globalConfig()
    {
        QFETCH(QStringList, values);
        QFETCH(int, result);
        QFETCH(int, enable);
        QFETCH(int, strategy);
        QFETCH(QString, ngresult);
        const char *names[] = {"image_saveenable", "image_saveformat", "image_savestrategy", "output_image",
                               "ngresult_enable", "ngresult_text", "run_timeout"};
        vxkit::Json block = vxkit::Json::object();
        for (int i = 0; i < 7; ++i)
            block[names[i]] = values[i].toStdString();
        const QString p = file(QByteArray::fromStdString(vxkit::Json({{"OutputConfig", block}}).dump()));
        TextBuffers buffers;
        GlobalConfigInfo g {7, buffers.add(), 9, buffers.add(), buffers.add()};
        CapturedOutput captured;
        QCOMPARE(Library::instance().getGlobalConfigs(p.toUtf8().constData(), &g), result);
        // On failure there is one line on standard error, and the prepared enable and ngresult are
        // unchanged.
        if (result != 0) {
            QCOMPARE(captured.err().count('\n'), 1);
            QCOMPARE(g.image_saveenable, 7);
            QCOMPARE(text(g.ngresult), QString(kUntouched));
            return;
        }
        QCOMPARE(g.image_saveenable, enable);
        QCOMPARE(g.image_savestrategy, strategy);
        QCOMPARE(text(g.image_saveformat), values[1]);
        QCOMPARE(text(g.output_image), values[3]);
        QCOMPARE(text(g.ngresult), ngresult);
    }

    void globalConfigFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not JSON") << QByteArray("{\"OutputConfig\": ");
        QTest::newRow("no block") << QByteArray("{\"other\": {}}");
        QTest::newRow("member missing") << QByteArray(
            J("{'OutputConfig': {'output_image': 'a', 'image_saveformat': 'b', 'image_saveenable': '1',"
            " 'image_savestrategy': 'OK', 'ngresult_enable': '1', 'ngresult_text': 'x'}}"));
        // image_saveenable given as a JSON number instead of text is rejected.
        QTest::newRow("member a number") << QByteArray(
            J("{'OutputConfig': {'output_image': 'a', 'image_saveformat': 'b', 'image_saveenable': 1,"
            " 'image_savestrategy': 'OK', 'ngresult_enable': '1', 'ngresult_text': 'x', 'run_timeout': '1'}}"));
    }
    void globalConfigFailures()
    {
        QFETCH(QByteArray, content);
        TextBuffers buffers;
        GlobalConfigInfo g {7, buffers.add(), 9, buffers.add(), buffers.add()};
        CapturedOutput captured;
        QCOMPARE(Library::instance().getGlobalConfigs(file(content).toUtf8().constData(), &g), -1);
        captured.stop();
        QCOMPARE(g.image_saveenable, 7);
        QCOMPARE(g.image_savestrategy, 9);
        // Every prepared buffer still holds kUntouched.
        for (const auto &b : buffers.storage)
            QCOMPARE(QString(b.data()), QString(kUntouched));
    }
};

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestVxDescriptions)
#include "tst_vxdescriptions.moc"
