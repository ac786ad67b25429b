// The tool kit of a resource package and the vision kit's parameter descriptions, through the
// real kit library, over the fixture package (tests/app/vision/fixtures/package, its vxkit data
// written by make_package.py): parameter maps, the descriptions built from them (with the
// kit's caps), the toolkit's settings and groups, tool pages completed from the kit, common
// pages and their layout, and names from the package that would lead elsewhere.

#include "DeepXml.h"
#include "base/ZDConfig.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDPropertyInfo.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionTools.h"
#include "vision/ZDVxKitUtils.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Exercises ZDVxKitUtils and ZDVisionTools against the fixture package and checks the parameter
// lists, property descriptions, tool groups, pages and layouts they build. initTestCase loads
// config, device configs and English translations, then creates one shared tool kit that most
// slots reach through m_tools. Slots that need an altered package copy the fixture into a
// QTemporaryDir with copyTree, edit the copy and build their own ZDVisionTools on it. The describe
// helpers flatten maps, lists and group trees into strings so each check is one QCOMPARE. The
// language setting is global, so otherLanguage restores English before asserting anything, and
// later slots still read English names.
const QString kFixture = QStringLiteral(VISION_FIXTURES "/package");

// Joins "key=value" pairs with commas in QMap order, which is sorted by key, so expected strings
// list keys alphabetically: {type:int, id:minArea} gives "id=minArea,type=int". An empty map gives
// an empty string.
QString describeMap(const QMap<QString, QString> &map)
{
    QStringList parts;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        parts << it.key() + QLatin1Char('=') + it.value();
    return parts.join(QLatin1Char(','));
}

// Space-joins the "id" of each map in list order. A map without "id" adds an empty token, and an
// empty list gives an empty string, which is what failed lookups are compared against.
QString describeList(const VxKitParamList &list)
{
    QStringList out;
    for (const auto &m : list)
        out << m.value(QStringLiteral("id"));
    return out.join(QLatin1Char(' '));
}

// "group(item item …)" per group of the first page.
QString describeGroups(const _tagZDPropertyPage *page)
{
    QStringList out;
    for (const _tagZDPropertyGroup *g : page->groups) {
        QStringList items;
        for (const _tagZDPropertyItem *i : g->items)
            items << i->id;
        // A group without items still shows as "id()", as the "own()" group of vxColon does.
        out << g->id + QLatin1Char('(') + items.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QLatin1Char(' '));
}

// Copies regular files only, recreating each file's directory with mkpath. The target is `to` plus
// the file's path after the `from` prefix, so "<from>/vxkit/en/x.json" lands at
// "<to>/vxkit/en/x.json". Empty directories are not recreated.
bool copyTree(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).path());
        // QFile::copy does not overwrite, so any file already present at the target makes the
        // whole copy report failure.
        if (!QFile::copy(file, target))
            return false;
    }
    return true;
}

void setLanguage(const QString &language)
{
    // The value goes under the "default" group. otherLanguage shows the kit reads it at call time,
    // not only at init.
    ZDSettings::instance()->setValue(QStringLiteral("language"), language, QStringLiteral("default"));
}

} // namespace

// Slots run in declaration order, and m_tools keeps the state that initTestCase set up for all of
// them.
class TestVisionTools : public QObject
{
    Q_OBJECT
    ZDVisionTools *m_tools = nullptr;
    // Owns the shared tool kit; m_tools is only a non-owning alias to the same object, set once in
    // initTestCase.
    std::unique_ptr<ZDVisionTools> m_owner;

private slots:
    void initTestCase();
    void functionParams_data();
    void functionParams();
    void capsOfTheKit();
    void otherLanguage();
    void kitDescriptions();
    void controlTypes_data();
    void controlTypes();
    void toolkitAndGroups();
    void toolPagesFromTheKit();
    void commonPagesMerged();
    void toolValues();
    void layout();
    void namesThatLeadElsewhere_data();
    void namesThatLeadElsewhere();
    void filesFoundWithoutCase();
    void resourceGoneLeavesPagesRaw();
    void deepPackageFilesRefused_data();
    void deepPackageFilesRefused();
};

// Config must be initialised before device configs are created, and translations must be loaded
// before any page with "#IDS_" names is translated. The final compare confirms that init resolved
// the toolkit directory inside the fixture.
void TestVisionTools::initTestCase()
{
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    setLanguage(QStringLiteral("en"));
    // A null resource and a null parent: this tool kit has no device behind it.
    m_owner = std::make_unique<ZDVisionTools>(QPointer<ZDDeviceResource>(), nullptr);
    m_tools = m_owner.get();
    m_tools->init(kFixture);
    QCOMPARE(m_tools->toolkitDir(), kFixture + QStringLiteral("/toolkit"));
}

// inputs and outputs are the space-joined ids that describeList produces. A row whose name ends in
// "Json" must give the same lists as vxBlob, and the three false rows expect no inputs at all.
void TestVisionTools::functionParams_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<QString>("outputs");
    QTest::newRow("simple and complex") << "vxBlob" << true << "minArea vxBlobShape vxBlobColor" << "count";
    QTest::newRow("name ending Json") << "vxBlobJson" << true << "minArea vxBlobShape vxBlobColor" << "count";
    QTest::newRow("types, region skipped") << "vxTypes" << true << "img bench outSel tmpl other" << "";
    QTest::newRow("outputs only") << "vxOutputsOnly" << false << "" << "";
    QTest::newRow("nothing") << "vxNothing" << false << "" << "";
    QTest::newRow("unknown") << "vxNoSuchFunction" << false << "" << "";
}

void TestVisionTools::functionParams()
{
    QFETCH(QString, function);
    QFETCH(bool, ok);
    QFETCH(QString, inputs);
    QFETCH(QString, outputs);
    VxKitParamList in;
    VxKitParamList out;
    // Capacity 50, with "label" passed where the other calls pass an empty string. The result must
    // match the row's ok flag.
    QCOMPARE(ZDVxKitUtils::getVxKitFunctionParams(kFixture, function, QStringLiteral("label"), in, out, 50), ok);
    QCOMPARE(describeList(in), inputs);
    // A function with outputs but no inputs gives no lists at all through the tool kit.
    const auto pair = m_tools->nodeFunctionParams(function, QString());
    QCOMPARE(describeList(pair.first), inputs);
    // A failing row expects no outputs here even when the direct call above filled `out`.
    QCOMPARE(describeList(pair.second), ok ? outputs : QString());
    if (function == QLatin1String("vxBlob"))
        QCOMPARE(describeMap(in.at(0)), QStringLiteral("id=minArea,is_complex=false,name=Min area,type=int,type_enum=1"));

    // Condition and loop nodes have no inputs: their own maps stand in.
    VxKitParamList cond;
    VxKitParamList none;
    QVERIFY(ZDVxKitUtils::getVxKitFunctionParams(kFixture, QStringLiteral("vxConditionNode"), QString(), cond, none, 50));
    QCOMPARE(cond.size(), 1);
    // Keys are compared exactly as written, "logic_op!" included.
    QCOMPARE(describeMap(cond.at(0)), QStringLiteral("data_type=vxDataType,left_dep_type=L,logic_op!=and,logic_type=vxLogic,"
                                                     "right_dep_type=R,type_char_star=char*,type_float=float,type_int=int"));
    VxKitParamList loop;
    QVERIFY(ZDVxKitUtils::getVxKitFunctionParams(kFixture, QStringLiteral("vxLoopNode"), QString(), loop, none, 50));
    // value(0) rather than at(0): an empty list gives an empty map and a failed compare, not an
    // out-of-range assertion.
    QCOMPARE(describeMap(loop.value(0)), QStringLiteral("condition_type=vxLoopCond,counter_type=vxCounter,timer_type=vxTimer"));
    // The same `none` list is reused for both nodes and must stay empty after each call.
    QVERIFY(none.isEmpty());
}

void TestVisionTools::capsOfTheKit()
{
    // Beyond every cap, whatever capacity is named: 50 inputs, 50 outputs, 300 records,
    // 255 bytes per text. Clean under ASan.
    for (unsigned capacity : {1u, 50u, 500u}) {
        VxKitParamList in;
        VxKitParamList out;
        QVERIFY(ZDVxKitUtils::getVxKitFunctionParams(kFixture, QStringLiteral("vxOverCap"), QString(), in, out, capacity));
        QCOMPARE(in.size(), 50);
        QCOMPARE(out.size(), 50);
        // The name is measured in UTF-8 bytes, so the 255 cap is a byte limit, not a character
        // limit.
        QCOMPARE(in.at(0).value(QStringLiteral("name")).toUtf8().size(), 255);
        std::unique_ptr<_tagZDPropertyInfo> info(
            ZDVxKitUtils::getVxKitPropertyInfo(kFixture, QStringLiteral("vxOverCap"), QString(), capacity));
        QVERIFY(info);
        const _tagZDPropertyPage *page = info->pages.at(0);
        QCOMPARE(page->groups.size(), 1); // the complex input was the 51st
        // Each of the 50 simple inputs becomes one item of the single inputs group.
        QCOMPARE(page->groups.at(0)->items.size(), 50);
    }
    // A set of 301 entries: 300 items.
    QTemporaryDir dir;
    QVERIFY(copyTree(kFixture + QStringLiteral("/vxkit"), dir.path() + QStringLiteral("/vxkit")));
    // The copy is edited, not the fixture, so other slots still see the original package.
    QFile params(dir.path() + QStringLiteral("/vxkit/en/function_params.json"));
    QVERIFY(params.open(QIODevice::ReadWrite));
    QByteArray json = params.readAll();
    // Inserts a vxHugeOnly entry, whose only input is the complex parameter vxHuge, just before
    // vxNothing. This works only if the file holds the exact text `"vxNothing": {`; otherwise
    // nothing is replaced and the lookup below fails.
    json.replace("\"vxNothing\": {", "\"vxHugeOnly\": {\"condition_dep_type\": \"\", \"id_map\": \"NULL\", \"input_params\": "
                                     "[{\"type\": \"p\", \"id\": \"vxHuge\", \"name\": \"H\", \"type_enum\": \"1\", "
                                     "\"is_complex\": \"true\"}]},\n \"vxNothing\": {");
    // Truncating first makes the edited text replace the old content instead of being appended
    // after it.
    params.resize(0);
    params.write(json);
    params.close();
    std::unique_ptr<_tagZDPropertyInfo> huge(
        ZDVxKitUtils::getVxKitPropertyInfo(dir.path(), QStringLiteral("vxHugeOnly"), QString(), 300));
    QVERIFY(huge);
    QCOMPARE(huge->pages.at(0)->groups.at(0)->items.size(), 300);
    // Three hundred items is above the 50 that still expand, so this group starts collapsed, as
    // the vx51 group in kitDescriptions does.
    QVERIFY(!huge->pages.at(0)->groups.at(0)->expand);
    // Tooltips are held to the same 255-byte bound as names.
    QVERIFY(huge->pages.at(0)->groups.at(0)->items.at(0)->toolTip.toUtf8().size() <= 255);
}

void TestVisionTools::otherLanguage()
{
    setLanguage(QStringLiteral("zh_cn"));
    VxKitParamList in;
    VxKitParamList out;
    const bool ok = ZDVxKitUtils::getVxKitFunctionParams(kFixture, QStringLiteral("vxBlob"), QString(), in, out, 50);
    // The language is restored before any assertion, so a failure here cannot leave later slots
    // reading Chinese names.
    setLanguage(QStringLiteral("en"));
    QVERIFY(ok);
    QCOMPARE(in.at(0).value(QStringLiteral("name")), QStringLiteral("最小面积"));
    QString params;
    QString description;
    // Called after the restore, so both paths must point into the "en" directory of vxkit.
    QVERIFY(ZDVxKitUtils::paramFilePaths(kFixture, QString(), params, description));
    QCOMPARE(params, kFixture + QStringLiteral("/vxkit/en/function_params.json"));
    QCOMPARE(description, kFixture + QStringLiteral("/vxkit/en/vxParams_description.json"));
}

void TestVisionTools::kitDescriptions()
{
    std::unique_ptr<_tagZDPropertyInfo> blob(ZDVxKitUtils::getVxKitPropertyInfo(kFixture, QStringLiteral("vxBlob"), QString(), 300));
    QVERIFY(blob);
    QCOMPARE(blob->method, QStringLiteral("vxBlob"));
    QCOMPARE(blob->pages.size(), 1);
    const _tagZDPropertyPage *page = blob->pages.at(0);
    QCOMPARE(page->id, QStringLiteral("vxBlob"));
    // Simple inputs go into the vxKitInputs group, and each complex input becomes its own group
    // named by its id. Items inside complex groups carry ids of the form "type-name%position".
    QCOMPARE(describeGroups(page),
             QStringLiteral("vxKitInputs(minArea) vxBlobShape(int-w%0 float-r%1) vxBlobColor(char*-path%0)"));
    const _tagZDPropertyGroup *inputs = page->groups.at(0);
    QCOMPARE(inputs->displayName, QStringLiteral("Basic settings"));
    QVERIFY(inputs->expand && inputs->expandSet);
    const _tagZDPropertyItem *minArea = inputs->items.at(0);
    QCOMPARE(minArea->controlType, QStringLiteral("VxKitInputEdit"));
    QCOMPARE(minArea->returnType, QStringLiteral("int"));
    QCOMPARE(minArea->displayName, QStringLiteral("Min area"));
    // The attribute keeps only type, type_enum and is_complex; id and name are left out.
    QCOMPARE(minArea->attribute(QStringLiteral("vxKitInputs")).toMap(),
             QVariantMap({{"type", "int"}, {"type_enum", "1"}, {"is_complex", "false"}}));

    const _tagZDPropertyGroup *shape = page->groups.at(1);
    QCOMPARE(shape->displayName, QStringLiteral("Shape"));
    QVERIFY(shape->expand && shape->expandSet);
    const _tagZDPropertyItem *width = shape->items.at(0);
    QCOMPARE(width->controlType, QStringLiteral("SpinBox"));
    QCOMPARE(width->defaultValue.toString(), QStringLiteral("5"));
    QCOMPARE(width->value.toString(), QStringLiteral("5"));
    QCOMPARE(width->attribute(QStringLiteral("Minimum")).toString(), QStringLiteral("1"));
    QCOMPARE(width->attribute(QStringLiteral("Maximum")).toString(), QStringLiteral("10"));
    QCOMPARE(width->attribute(QStringLiteral("Step")).toString(), QStringLiteral("1"));
    QCOMPARE(width->attribute(QStringLiteral("moType")).toString(), QStringLiteral("m1"));
    // No Limit attribute on width, while path has one, so the attribute appears only when the
    // description gives a value.
    QVERIFY(!width->attributes.contains(QStringLiteral("Limit")));
    QVERIFY(width->toolTip.endsWith(QStringLiteral("w tip")));
    QVERIFY(width->visible);
    QCOMPARE(width->showLevel, 1);
    const _tagZDPropertyItem *path = page->groups.at(2)->items.at(0);
    QCOMPARE(path->controlType, QStringLiteral("TextEdit"));
    QCOMPARE(path->attribute(QStringLiteral("Layout")).toString(), QStringLiteral("VLayout"));
    QCOMPARE(path->attribute(QStringLiteral("Limit")).toString(), QStringLiteral("0-9"));
    // The option list uses the "value:label|value:label" form.
    QCOMPARE(path->stringList, QStringLiteral("0:A|1:B"));
    QVERIFY(!path->visible);
    QCOMPARE(path->showLevel, 2);

    // Only complex parameters: no inputs group; 50 entries expand, 51 do not; an unknown control
    // type drops only its own item; a set that fails or is empty makes no group.
    std::unique_ptr<_tagZDPropertyInfo> complex(
        ZDVxKitUtils::getVxKitPropertyInfo(kFixture, QStringLiteral("vxComplexOnly"), QString(), 300));
    QVERIFY(complex);
    const _tagZDPropertyPage *cp = complex->pages.at(0);
    QStringList ids;
    for (const _tagZDPropertyGroup *g : cp->groups)
        ids << QStringLiteral("%1:%2:%3").arg(g->id).arg(g->items.size()).arg(int(g->expand));
    QCOMPARE(ids, (QStringList{"vx50:50:1", "vx51:51:0", "vxUnknownCt:2:1", "vxCond:3:1"}));
    // The surviving ids keep their original positions, %0 and %2, so dropping an item leaves a gap
    // in the numbering instead of renumbering.
    QCOMPARE(cp->groups.at(2)->items.at(0)->id, QStringLiteral("int-a%0"));
    QCOMPARE(cp->groups.at(2)->items.at(1)->id, QStringLiteral("int-c%2"));
    QCOMPARE(cp->groups.at(2)->items.at(1)->controlType, QStringLiteral("ComboBox"));
    QCOMPARE(cp->groups.at(2)->items.at(1)->stringList, QStringLiteral("0:X|1:Y"));
    // Two conditions joined by ':' make one group of two links, both of which must hold.
    const _tagZDPropertyItem *c = cp->groups.at(3)->items.at(2);
    QCOMPARE(c->triggers.groups.size(), 1);
    const _tagZDTriggerGroup &trigger = c->triggers.groups.at(0);
    QVERIFY(trigger.matchAll);
    QCOMPARE(trigger.links.size(), 2);
    QCOMPARE(trigger.links.at(0).link, QStringLiteral("int-a%0"));
    QCOMPARE(trigger.links.at(0).values, QStringLiteral("1"));
    QCOMPARE(trigger.links.at(0).op, 0);
    QCOMPARE(trigger.links.at(1).link, QStringLiteral("int-b%1"));
    QCOMPARE(trigger.links.at(1).op, 1);
    // triggerLinks lists the linked item ids in the order their conditions appear.
    QCOMPARE(c->triggerLinks(), (QStringList{"int-a%0", "int-b%1"}));

    // Only simple inputs: only the inputs group. Condition maps make no item: no description.
    std::unique_ptr<_tagZDPropertyInfo> simple(
        ZDVxKitUtils::getVxKitPropertyInfo(kFixture, QStringLiteral("vxSimpleOnly"), QString(), 300));
    QVERIFY(simple);
    QCOMPARE(describeGroups(simple->pages.at(0)), QStringLiteral("vxKitInputs(a b)"));
    QVERIFY(!ZDVxKitUtils::getVxKitPropertyInfo(kFixture, QStringLiteral("vxConditionNode"), QString(), 300));
    QVERIFY(!ZDVxKitUtils::getVxKitPropertyInfo(kFixture, QStringLiteral("vxOutputsOnly"), QString(), 300));
    // A package path that does not exist gives a null description rather than an empty one.
    QVERIFY(!ZDVxKitUtils::getVxKitPropertyInfo(QStringLiteral("/nonexistent"), QStringLiteral("vxBlob"), QString(), 300));
}

void TestVisionTools::controlTypes_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("typeEnum");
    QTest::addColumn<QString>("control");
    // VX_IMAGE_INFO still gets VxKitInputEdit even with the template enum, so the type is checked
    // before the enum. An unknown enum such as "7" also falls back to VxKitInputEdit.
    QTest::newRow("image first") << "VX_IMAGE_INFO" << "vxKitTmpl" << "VxKitInputEdit";
    QTest::newRow("benchmark") << "vxBenchMarkRslts" << "vxKitOutPut" << "VxKitBenchMarkToggle";
    QTest::newRow("output") << "int" << "vxKitOutPut" << "VxKitCheckBox";
    QTest::newRow("template") << "char*" << "vxKitTmpl" << "VxKitTmpl";
    QTest::newRow("other") << "float" << "7" << "VxKitInputEdit";
}

void TestVisionTools::controlTypes()
{
    QFETCH(QString, type);
    QFETCH(QString, typeEnum);
    QFETCH(QString, control);
    // Both the direct function and parsePropertyItem must choose the same control for each row.
    QCOMPARE(ZDVxKitUtils::inputControlTypeOf(type, typeEnum), control);
    std::unique_ptr<_tagZDPropertyItem> item(ZDVxKitUtils::parsePropertyItem(
        {{"type", type}, {"type_enum", typeEnum}, {"id", "i"}, {"name", "n"}, {"is_complex", "false"}}));
    QVERIFY(item);
    QCOMPARE(item->controlType, control);
    // Only VxKitCheckBox items get a default value, "0"; every other control starts with an empty
    // default.
    QCOMPARE(item->defaultValue.toString(), control == QLatin1String("VxKitCheckBox") ? QStringLiteral("0") : QString());
    // A complex parameter makes no single item, and a map without an "id" is refused as well.
    QVERIFY(!ZDVxKitUtils::parsePropertyItem({{"type", type}, {"id", "i"}, {"name", "n"}, {"is_complex", "true"}}));
    QVERIFY(!ZDVxKitUtils::parsePropertyItem({{"type", type}, {"name", "n"}}));

    QCOMPARE(ZDVxKitUtils::controlTypeOf(QStringLiteral("vxPoint2i")), QStringLiteral("Point"));
    QCOMPARE(ZDVxKitUtils::controlTypeOf(QStringLiteral("vxSendTC")), QStringLiteral("VxKitSendTC"));
    // An unknown name yields an empty string.
    QCOMPARE(ZDVxKitUtils::controlTypeOf(QStringLiteral("vxspinbox")), QString());
}

void TestVisionTools::toolkitAndGroups()
{
    // The compare uses QMap equality, so the order of the brace list does not matter.
    QCOMPARE(m_tools->toolkitSettings(),
             (QMap<QString, QString>{{"max_tools", "16"}, {"max_solutions", "4"}, {"max_workflows", "3"}}));
    const QVector<VisionToolGroup> groups = m_tools->toolGroups();
    QCOMPARE(groups.size(), 3);
    QCOMPARE(groups.at(0).id, QStringLiteral("capture"));
    QCOMPARE(groups.at(2).id, QStringLiteral("empty"));
    QVERIFY(groups.at(2).tools.isEmpty());
    const VisionToolInfo cam = groups.at(0).tools.at(0);
    QCOMPARE(cam.method, QStringLiteral("vxCamera"));
    QCOMPARE(cam.uuid, QStringLiteral("u-cam"));
    QCOMPARE(cam.type, QStringLiteral("capture"));
    QCOMPARE(cam.displayNo, 1);
    QCOMPARE(cam.maxCount, 1);
    // index stays -1 for a tool that has not been placed.
    QCOMPARE(cam.index, -1);
    const VisionToolInfo blob = groups.at(0).tools.at(1);
    QCOMPARE(blob.displayNo, -1);
    QCOMPARE(blob.maxCount, -1);
    QCOMPARE(groups.at(1).tools.at(0).maxCount, 0); // "x"

    QCOMPARE(m_tools->toolHelpTips(QStringLiteral("vxBlob")), QStringLiteral("Finds blobs.")); // after an empty one
    QCOMPARE(m_tools->toolHelpTips(QStringLiteral("vxFunc")), QString());
    QCOMPARE(m_tools->toolHelpTips(QStringLiteral("vxMissing")), QString());
    QCOMPARE(m_tools->toolSamplePath(QStringLiteral("vxBlob")), kFixture + QStringLiteral("/toolkit/vxBlob/sample.png"));
    // Sample paths are built inside the tool's own toolkit folder, even for vxFunc, which has no
    // help tip.
    QCOMPARE(m_tools->toolSamplePath(QStringLiteral("vxFunc")), kFixture + QStringLiteral("/toolkit/vxFunc/sample.png"));

    // Never initialised: with no package directory it has no settings or groups, and no common XML
    // loads.
    ZDVisionTools empty(QPointer<ZDDeviceResource>(), nullptr);
    QVERIFY(empty.toolkitSettings().isEmpty());
    QVERIFY(empty.toolGroups().isEmpty());
    QVERIFY(!empty.loadCommonXml(QStringLiteral("UILayout")));
}

void TestVisionTools::toolPagesFromTheKit()
{
    // Kit groups go before the first "Fixed" group in reverse order; the one with the group's Id
    // gives it its items.
    std::unique_ptr<_tagZDPropertyInfo> blob(m_tools->toolProperty(QStringLiteral("vxBlob")));
    QVERIFY(blob);
    // vxKitInputs keeps its own item own2 ahead of the kit's minArea. Shape and color come out in
    // the reverse of their kit order, between G1 and G3.
    QCOMPARE(describeGroups(blob->pages.at(0)),
             QStringLiteral("G1(own1) vxKitInputs(own2 minArea) vxBlobColor(char*-path%0) vxBlobShape(int-w%0 float-r%1) G3(own3)"));
    // "func" and "a:b:c" name the same function; without a "Fixed" group kit groups go last; a
    // group whose function has no description keeps its own items.
    for (const QString &tool : {QStringLiteral("vxFunc"), QStringLiteral("vxColon")}) {
        std::unique_ptr<_tagZDPropertyInfo> info(m_tools->toolProperty(tool));
        QVERIFY(info);
        const QString groups = describeGroups(info->pages.at(0));
        // QVERIFY2 prints the actual groups when either condition fails.
        QVERIFY2(groups.startsWith(QStringLiteral("own(")) && groups.contains(QStringLiteral("vxKitInputs(a b)")),
                 qPrintable(groups));
    }
    std::unique_ptr<_tagZDPropertyInfo> colon(m_tools->toolProperty(QStringLiteral("vxColon")));
    // "broken" is the group whose function has no description, so it keeps its own item y.
    QCOMPARE(describeGroups(colon->pages.at(0)), QStringLiteral("own() broken(y) vxKitInputs(a b)"));
    // An unknown tool gives no description.
    QVERIFY(!m_tools->toolProperty(QStringLiteral("vxMissing")));
}

void TestVisionTools::commonPagesMerged()
{
    std::unique_ptr<_tagZDPropertyInfo> cam(m_tools->toolProperty(QStringLiteral("vxCamera")));
    QVERIFY(cam);
    QCOMPARE(cam->pages.size(), 2);
    // The tool's own page is extended with a common group, and the common page arrives as a second
    // page.
    QCOMPARE(describeGroups(cam->pages.at(0)), QStringLiteral("own(trigger) exposure(EXPTIM)"));
    QCOMPARE(cam->pages.at(1)->id, QStringLiteral("Light"));
    std::unique_ptr<_tagZDPropertyInfo> codes(m_tools->toolProperty(QStringLiteral("vxAIBD")));
    QVERIFY(codes);
    QCOMPARE(codes->pages.size(), 2);
    QCOMPARE(describeGroups(codes->pages.at(0)), QStringLiteral("own(timeout) symbols(QRCENA)"));
    QCOMPARE(codes->pages.at(1)->id, QStringLiteral("Output"));
}

void TestVisionTools::toolValues()
{
    QString method;
    ZDParamTree params;
    // Fills both the method name and the value tree from the tool's description.
    QVERIFY(m_tools->loadToolProperty(QStringLiteral("vxBlob"), method, params));
    QCOMPARE(method, QStringLiteral("vxBlob"));
    ZDParamValue width;
    // Looked up with both group and page given. The value is the description's default of 5.
    QVERIFY(findParam(params, QStringLiteral("int-w%0"), width, QStringLiteral("vxBlobShape"), QStringLiteral("P")));
    QCOMPARE(width.value.toString(), QStringLiteral("5"));
    ZDParamValue hidden;
    // Values of hidden items are loaded too; path is the item with visible false in
    // kitDescriptions.
    QVERIFY(findParam(params, QStringLiteral("char*-path%0"), hidden)); // hidden items too
    QVERIFY(findParam(params, QStringLiteral("own1"), hidden, QStringLiteral("G1")));
    // Reuses the filled method and params, so the call must report failure for an unknown tool
    // whatever it is given.
    QVERIFY(!m_tools->loadToolProperty(QStringLiteral("vxMissing"), method, params));

    const auto lists = m_tools->toolFunctionParams({QStringLiteral("vxBlob"), QStringLiteral("blob")});
    // Gives the same lists as the direct kit call for vxBlob in functionParams.
    QCOMPARE(describeList(lists.first), QStringLiteral("minArea vxBlobShape vxBlobColor"));
    QCOMPARE(describeList(lists.second), QStringLiteral("count"));
}

void TestVisionTools::layout()
{
    QVector<QMap<QString, QString>> list;
    // An unknown layout adds nothing and returns false while the list is still empty.
    QVERIFY(!m_tools->uiLayout(QStringLiteral("Nothing"), list));
    QVERIFY(m_tools->uiLayout(QStringLiteral("DeviceSettings"), list));
    QCOMPARE(list.size(), 3);
    QCOMPARE(describeMap(list.at(0)),
             QStringLiteral("icon=camera.png,id=camera,property=Camera Settings.xml,text=") + translateText(QStringLiteral("#IDS_VisionCameraPage")));
    // Attributes absent from an entry are left out of the map, not stored as empty strings.
    QCOMPARE(describeMap(list.at(1)), QStringLiteral("id=barcode,property=Barcode Settings.xml"));
    // Earlier entries count.
    QVERIFY(m_tools->uiLayout(QStringLiteral("Nothing"), list));
    // The list is neither cleared nor extended by the second call.
    QCOMPARE(list.size(), 3);

    // A layout's page that names a place outside the package is missing.
    ZDParamTree values;
    // The property value is a file name that contains a space, taken straight from the layout
    // entry.
    std::unique_ptr<_tagZDPropertyInfo> page(m_tools->loadCommonPage(list.at(1).value(QStringLiteral("property")), values));
    QVERIFY(page);
    QVERIFY(!m_tools->loadCommonPage(list.at(2).value(QStringLiteral("property")), values));
}

// Each row is a name that is empty, climbs to a parent, holds a path separator or holds a control
// character.
void TestVisionTools::namesThatLeadElsewhere_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("empty") << "";
    QTest::newRow("parent") << "..";
    QTest::newRow("up into the toolkit") << "../toolkit";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("control") << "vx\nBlob";
}

// Every entry point that takes a name must refuse these, whether the name is used as a tool or as
// a common file.
void TestVisionTools::namesThatLeadElsewhere()
{
    QFETCH(QString, name);
    QVERIFY(!m_tools->toolProperty(name));
    QCOMPARE(m_tools->toolHelpTips(name), QString());
    QCOMPARE(m_tools->toolSamplePath(name), QString());
    QString method;
    ZDParamTree params;
    QVERIFY(!m_tools->loadToolProperty(name, method, params));
    QVERIFY(!m_tools->loadCommonXml(name));
    QVERIFY(!m_tools->loadCommonPage(name, params));
    // Refused even though common/UILayout.xml exists in the package, so a relative path is never
    // followed.
    QVERIFY(!m_tools->loadCommonXml(QStringLiteral("../common/UILayout")));
}

// Directory and file names are changed only in letter case; every lookup below must still find
// them.
void TestVisionTools::filesFoundWithoutCase()
{
    QTemporaryDir dir;
    QVERIFY(copyTree(kFixture, dir.path()));
    QVERIFY(QDir(dir.path()).rename(QStringLiteral("toolkit"), QStringLiteral("Toolkit")));
    QVERIFY(QDir(dir.path()).rename(QStringLiteral("Toolkit/toolkit.xml"), QStringLiteral("Toolkit/TOOLKIT.xml")));
    QVERIFY(QDir(dir.path()).rename(QStringLiteral("vxkit"), QStringLiteral("VxKit")));
    QVERIFY(QDir(dir.path()).rename(QStringLiteral("common/UILayout.xml"), QStringLiteral("common/uilayout.xml")));
    ZDVisionTools tools(QPointer<ZDDeviceResource>(), nullptr);
    tools.init(dir.path());
    QCOMPARE(tools.toolGroups().size(), 3);
    QCOMPARE(tools.toolkitSettings().value(QStringLiteral("max_tools")), QStringLiteral("16"));
    QVector<QMap<QString, QString>> list;
    QVERIFY(tools.uiLayout(QStringLiteral("DeviceSettings"), list));
    std::unique_ptr<_tagZDPropertyInfo> blob(tools.toolProperty(QStringLiteral("vxBlob")));
    QVERIFY(blob);
    // Five groups, as vxBlob has in toolPagesFromTheKit, so the renamed VxKit directory is still
    // read for kit groups.
    QCOMPARE(blob->pages.at(0)->groups.size(), 5); // the kit's files found too
}

void TestVisionTools::resourceGoneLeavesPagesRaw()
{
    // Created with a null connector and owned here, so the test controls when it dies.
    auto *resource = new ZDDeviceResource(QPointer<ZDDeviceConnector>(), nullptr);
    ZDVisionTools tools{QPointer<ZDDeviceResource>(resource), nullptr};
    tools.init(kFixture);
    std::unique_ptr<_tagZDPropertyInfo> prepared(tools.cameraSettingsPage());
    QVERIFY(prepared);
    // With the resource alive, "#IDS_" names come back translated.
    QCOMPARE(prepared->pages.at(0)->displayName, QStringLiteral("Basic settings"));
    // QPointer clears itself when its QObject is destroyed, so the tool kit sees a null resource
    // from here on.
    delete resource;
    std::unique_ptr<_tagZDPropertyInfo> raw(tools.cameraSettingsPage());
    QVERIFY(raw);
    // Without the resource the page comes back with the untranslated key.
    QCOMPARE(raw->pages.at(0)->displayName, QStringLiteral("#IDS_BaseSettings"));
    std::unique_ptr<_tagZDPropertyInfo> barcode(tools.barcodeSettingsPage());
    QVERIFY(barcode);
    // The barcode page still loads both of its pages without a resource.
    QCOMPARE(barcode->pages.size(), 2);
}

// A camera's package files nested 10^5 and 10^6 levels deep are refused before a document is
// built (Qt's DOM builds and frees its tree recursively): the kit reads as if they were missing.
void TestVisionTools::deepPackageFilesRefused_data()
{
    // Supplies the int "levels" column that the test fetches.
    deepxml::levelRows();
}

void TestVisionTools::deepPackageFilesRefused()
{
    QFETCH(int, levels);
    QTemporaryDir dir;
    QVERIFY(copyTree(kFixture, dir.path()));
    // Overwrites the toolkit index, one tool's property file and the layout file with deeply
    // nested Group elements inside a Page.
    for (const char *file : {"/toolkit/toolkit.xml", "/toolkit/vxBlob/property.xml", "/common/UILayout.xml"}) {
        QFile f(dir.path() + QLatin1String(file));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(deepxml::nested(levels, "<Root><Pages><Page Id=\"P\">", "</Page></Pages></Root>", "Group"));
    }
    ZDVisionTools tools(QPointer<ZDDeviceResource>(), nullptr);
    tools.init(dir.path());
    // The toolkit index was refused, so there are no settings and no groups, just as if the file
    // were missing.
    QVERIFY(tools.toolkitSettings().isEmpty());
    QVERIFY(tools.toolGroups().isEmpty());
    QVector<QMap<QString, QString>> list;
    QVERIFY(!tools.uiLayout(QStringLiteral("DeviceSettings"), list));
    // No layout and no tool description can be built from the refused files.
    QVERIFY(!tools.toolProperty(QStringLiteral("vxBlob")));
}

// Creates the application object and runs every private slot in declaration order. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestVisionTools)
#include "tst_vision_tools.moc"
