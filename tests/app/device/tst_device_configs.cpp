// The device description tables: each loader against small files written here, the model and
// picture queries as tables, and init over the shipped data set and over a broken copy of it.

#include "DeepXml.h"
#include "base/ZDConfig.h"
#include "controls/ZDPropertyReader.h"
#include "device/ZDDeviceConfigs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Exercises the device description tables in ZDDeviceConfigs. Each loader reads a small XML file
// that writeFile puts in a temporary folder; writeFile creates missing parent folders and reports
// success only when every byte was written. Most tests start from fresh(), and cleanup() runs
// after every test to reset the program folder and release the singleton, so no table or path
// carries over into the next test. programFolderWith points ZDConfig at a named subfolder and
// returns the barcode setting folder beneath it, where the tests place pictures, pages and tables.
// The init tests use the models folder shipped beside the test binary, or a copy of it made by
// copyTree with one file spoiled.
bool writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

// Copies a folder tree; false at the first file that could not be copied.
bool copyTree(const QString &from, const QString &to)
{
    QDir src(from);
    // The destination is created before the loop, so a source folder with no entries still yields
    // an empty copy and true.
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo &fi : src.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        // Subfolders recurse into the same routine. QFile::copy does not overwrite, so a target
        // file that already exists also ends the copy with false.
        if (fi.isDir() ? !copyTree(fi.filePath(), target) : !QFile::copy(fi.filePath(), target))
            return false;
    }
    return true;
}

// Shared device list. Filter="1" switches the model filter on. HandScan appears twice, so only the
// later category's device should remain. B mixes the ZDS- and ZDS_ prefixes, holds an empty id and
// a device with a lang attribute (both expected to be left out of the table), and gives X7-2A the
// cmpkey list used by the compatibility rows.
const QByteArray kModels = R"(<Devices Type="0" Filter="1">
  <Category id="HandScan">
    <Device id="ZDS-Q1" icon="old.png"/>
  </Category>
  <Category id="B">
    <Device id="ZDS-X7-2A" icon="x7.png" cmpkey="ZDS-X5-1|X6"/>
    <Device id="ZDS_M3" icon="m3.png"/>
    <Device id="" icon="none.png"/>
    <Device id="ZDS-L9" icon="l9.png" lang="xx"/>
  </Category>
  <Category id="HandScan">
    <Device id="ZDS-H1" icon="h1.png" hide="1" xml="h1.xml"/>
  </Category>
</Devices>)";

} // namespace

// QtTest runs each private slot as a test, in declaration order, and calls cleanup after each one.
// A slot ending in _data supplies the rows for the slot of the same name.
class TestDeviceConfigs : public QObject
{
    Q_OBJECT

private:
    // One temporary folder serves the whole run. Tests reuse file names such as devices.xml in it,
    // so each writeFile replaces the previous test's content.
    QTemporaryDir m_dir;
    // Releasing before asking again means tables loaded by an earlier test cannot satisfy this
    // test's checks.
    ZDDeviceConfigs *fresh()
    {
        ZDDeviceConfigs::releaseInstance();
        return ZDDeviceConfigs::instance();
    }
    // Only the program folder is redirected. The returned path is where the configs are expected
    // to look for barcode settings, so tests use it both to place files and to predict the paths
    // the lookups return.
    QString programFolderWith(const QString &name)
    {
        const QString folder = m_dir.filePath(name);
        ZDConfig::instance()->setProgramFolderForTest(folder);
        return folder + QStringLiteral("/models/barcodesetting");
    }

private slots:
    // Runs after every test. The empty folder undoes any programFolderWith redirect, and the
    // release drops whatever the test loaded, including an instance built by initInstance.
    void cleanup()
    {
        ZDConfig::instance()->setProgramFolderForTest(QString());
        ZDDeviceConfigs::releaseInstance();
    }

    void devicesCategoriesAndFilters()
    {
        ZDDeviceConfigs *c = fresh();
        const QString file = m_dir.filePath(QStringLiteral("devices.xml"));
        QVERIFY(writeFile(file, kModels));
        QVERIFY(c->loadDevices(file));
        QCOMPARE(c->modelFilter, true);
        // A repeated category replaces the earlier one; keys lose "ZDS-" and "ZDS_".
        QCOMPARE(c->categories.value(QStringLiteral("HandScan")).keys(), QStringList{QStringLiteral("H1")});
        QCOMPARE(c->categories.value(QStringLiteral("B")).keys(), (QStringList{QStringLiteral("M3"), QStringLiteral("X7-2A")}));
        // operator[] would insert empty entries for a missing key; the key checks just above show
        // that both keys exist.
        const DeviceModelInfo h1 = c->categories[QStringLiteral("HandScan")][QStringLiteral("H1")];
        QVERIFY(h1.hide);
        // H1's element has no set attribute, yet the loader is expected to fill in SETUPE.
        QCOMPARE(h1.set, QStringLiteral("SETUPE"));
        // The xml attribute holds only a file name. It should resolve under the offline subfolder
        // of the barcode setting folder of whatever program folder is current.
        QVERIFY(h1.xml.endsWith(QStringLiteral("/models/barcodesetting/offline/h1.xml")));

        // Filter="1": only listed models (hidden ones too), with or without their prefix.
        QVERIFY(c->isDeviceAllowed(QStringLiteral("zds-x7-2a"), QString()));
        // H1 is hidden but still allowed. The lower-case check above shows that case does not
        // matter either.
        QVERIFY(c->isDeviceAllowed(QStringLiteral("H1"), QStringLiteral("0")));
        // L9 carried a lang attribute and never entered the table, so the filter rejects it.
        QVERIFY(!c->isDeviceAllowed(QStringLiteral("L9"), QString()));
        // Filter="0" with Type="2": only vision devices, whatever their model.
        QVERIFY(writeFile(file, R"(<Devices Type="2" Filter="0"/>)"));
        // Loading again into the same instance must replace the earlier Type and Filter settings.
        QVERIFY(c->loadDevices(file));
        QVERIFY(c->isDeviceAllowed(QStringLiteral("anything"), QStringLiteral("1")));
        QVERIFY(!c->isDeviceAllowed(QStringLiteral("X7-2A"), QStringLiteral("0")));
        // A missing file makes loading fail. This check comes last, so no later step depends on
        // what the instance then holds.
        QVERIFY(!c->loadDevices(m_dir.filePath(QStringLiteral("missing.xml"))));
    }

    void modelQueries_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("picture"); // relative to devices/, empty: none
        QTest::addColumn<QString>("found");   // id found by findDeviceModel, empty: none
        // Each row is traced through three lookups over kModels: devicePictureOf, devicePicture
        // with an empty alternative, and findDeviceModel.
        QTest::newRow("exact key") << "X7-2A" << "B/x7.png" << "ZDS-X7-2A";
        QTest::newRow("prefixed id") << "ZDS-X7-2A" << "B/x7.png" << "ZDS-X7-2A";
        // Right-hand cut for the picture; the one cut at the first '-' misses, the prefix walk finds it.
        QTest::newRow("suffixed") << "X7-2A-EU" << "B/x7.png" << "ZDS-X7-2A";
        // "m3plus" has no dash to cut, so only a case-insensitive prefix match against the key M3
        // can find it.
        QTest::newRow("prefix ignoring case") << "m3plus" << "B/m3.png" << "ZDS_M3";
        // "M3-B-C" cut at its first dash leaves M3, which is a key, so the one cut is enough here.
        QTest::newRow("cut once at first dash") << "M3-B-C" << "B/m3.png" << "ZDS_M3";
        // Z9 matches nothing: no picture, the unknown-device fallback, and no id.
        QTest::newRow("unknown") << "Z9" << "" << "";
    }
    void modelQueries()
    {
        QFETCH(QString, model);
        QFETCH(QString, picture);
        QFETCH(QString, found);
        // Every row writes into the same pictures folder. writeFile overwrites, so repeating the
        // setup per row does no harm.
        const QString barcode = programFolderWith(QStringLiteral("pictures"));
        // Only these two icons exist on disk. Their content is irrelevant; pictureFileMustExist
        // shows that the lookups only require the file to be present.
        for (const char *icon : {"B/x7.png", "B/m3.png"})
            QVERIFY(writeFile(barcode + QStringLiteral("/devices/") + QLatin1String(icon), "png"));
        ZDDeviceConfigs *c = fresh();
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("devices.xml")), kModels));
        QVERIFY(c->loadDevices(m_dir.filePath(QStringLiteral("devices.xml"))));

        // An empty picture column means devicePictureOf must return an empty string, not a path.
        const QString expected = picture.isEmpty() ? QString() : barcode + QStringLiteral("/devices/") + picture;
        QCOMPARE(c->devicePictureOf(model), expected);
        // Worked example: for Z9 no picture exists, so devicePicture returns
        // <barcode>/devices/ZDS_UnknowDevice.png.
        QCOMPARE(c->devicePicture(model, QString()),
                 picture.isEmpty() ? barcode + QStringLiteral("/devices/ZDS_UnknowDevice.png") : expected);
        // A default info has an empty id, which is what the unknown row expects to read back after
        // a failed lookup.
        DeviceModelInfo info;
        QCOMPARE(c->findDeviceModel(model, info), !found.isEmpty());
        QCOMPARE(info.id, found);
    }

    void pictureFileMustExist()
    {
        // The nopictures folder is never created, so no icon file exists under it.
        programFolderWith(QStringLiteral("nopictures"));
        ZDDeviceConfigs *c = fresh();
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("devices.xml")), kModels));
        QVERIFY(c->loadDevices(m_dir.filePath(QStringLiteral("devices.xml"))));
        // X7-2A has an icon entry in the table, but with no file on disk the lookup returns empty.
        QVERIFY(c->devicePictureOf(QStringLiteral("X7-2A")).isEmpty());
        // The alternative wins when it has a picture; otherwise the model's, then the unknown one.
        QVERIFY(c->devicePicture(QStringLiteral("X7-2A"), QStringLiteral("M3")).endsWith(QStringLiteral("ZDS_UnknowDevice.png")));
    }

    void compatibility_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("queried");
        QTest::addColumn<bool>("compatible");
        QTest::newRow("empty firmware") << "" << "" << "" << false;
        QTest::newRow("equal") << "ZDS-K1-2" << "ZDS-K1-2" << "" << true;
        // Both sides normalise to K1: ZDS-K1-A loses its prefix and suffix, and K1-B loses its
        // suffix.
        QTest::newRow("same normalised") << "ZDS-K1-A" << "K1-B" << "" << true;
        // The suffixed queried model leads to the X7-2A entry, whose cmpkey lists ZDS-X5-1 and X6;
        // firmware X5 is expected to count as listed.
        QTest::newRow("key of queried model") << "X5" << "other" << "ZDS-X7-2A-EU" << true;
        QTest::newRow("key of device model") << "X6" << "X7-2A" << "" << true;
        // The key from the row above, written in lower case, no longer matches.
        QTest::newRow("keys are compared unchanged") << "x6" << "X7-2A" << "" << false;
        // Q9 has no entry in kModels, so there are no keys to consult.
        QTest::newRow("no entry") << "X6" << "Q9" << "" << false;
    }
    void compatibility()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, device);
        QFETCH(QString, queried);
        QFETCH(bool, compatible);
        ZDDeviceConfigs *c = fresh();
        QVERIFY(writeFile(m_dir.filePath(QStringLiteral("devices.xml")), kModels));
        QVERIFY(c->loadDevices(m_dir.filePath(QStringLiteral("devices.xml"))));
        QCOMPARE(c->isCompatibleModel(firmware, device, queried), compatible);
    }

    void normalizeModel_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("normalised");
        // Worked example: ZDS-X7-2A loses "ZDS-", and X7-2A then loses its dash part, giving X7.
        QTest::newRow("id") << "ZDS-X7-2A" << "X7";
        // Both the "ZDS_" prefix and the bare "ZDS" that follows it are removed, leaving K1.
        QTest::newRow("underscore and bare") << "ZDS_ZDSK1" << "K1";
        QTest::newRow("no dash") << "K1" << "K1";
        // The lower-case "zds-" is not removed as a prefix, yet the trailing "-2" still goes,
        // giving zds-k1.
        QTest::newRow("lower case stays") << "zds-k1-2" << "zds-k1";
    }
    void normalizeModel()
    {
        QFETCH(QString, model);
        QFETCH(QString, normalised);
        QCOMPARE(ZDDeviceConfigs::normalizeModel(model), normalised);
    }

    void eventsRefsSymbologies()
    {
        ZDDeviceConfigs *c = fresh();
        const QString events = m_dir.filePath(QStringLiteral("events.xml"));
        // The shared Command registers under both AAA and BBB. BBB's own Command adds a second
        // trigger group. CCC's empty Triggers is expected to leave no entry at all.
        QVERIFY(writeFile(events, R"(<Event>
          <Command Id="AAA,BBB"><Triggers><Trigger Link="X">1</Trigger></Triggers><Other/></Command>
          <Command Id="BBB"><Triggers Flag="1"><Trigger Link="Y" Flag="1">2</Trigger><Trigger Link="X">3</Trigger></Triggers></Command>
          <Command Id="CCC"><Triggers/></Command>
        </Event>)"));
        QVERIFY(c->loadEvents(events));
        QCOMPARE(c->events.keys(), (QStringList{QStringLiteral("AAA"), QStringLiteral("BBB")}));
        // AAA gets only the group from the shared Command; the later Command for BBB does not
        // reach it.
        QCOMPARE(c->events[QStringLiteral("AAA")].groups.size(), 1);
        const _tagZDTriggerInfo &bbb = c->events[QStringLiteral("BBB")];
        QCOMPARE(bbb.groups.size(), 2);
        // The shared Command's Triggers has no Flag, so its group does not require all links.
        // Flag="1" on the second group sets matchAll.
        QVERIFY(!bbb.groups[0].matchAll);
        QVERIFY(bbb.groups[1].matchAll);
        // A Trigger's Flag becomes its link op.
        QCOMPARE(bbb.groups[1].links[0].op, 1);
        // linkNames holds each link once across all groups: X appears in both groups but is listed
        // once, followed by Y.
        QCOMPARE(bbb.linkNames, (QStringList{QStringLiteral("X"), QStringLiteral("Y")}));

        const QString refs = m_dir.filePath(QStringLiteral("refs.xml"));
        QVERIFY(writeFile(refs, R"(<Command>
          <Refs><Ref id="R1">A|1</Ref><Ref id="R2"></Ref><Ref id="R1">B|2|Unequal</Ref></Refs>
          <EndCmds><Cmd id="E1"/><Cmd id=""/><Cmd id="E1"/></EndCmds>
          <SyncCmds><Cmd id="S1^"/></SyncCmds><SyncExtendData><Cmd id="S2^"/></SyncExtendData>
          <GetLenCmds><Cmd id="LEN2">ITEM2,ITEM3</Cmd><Cmd id="LEN1">ITEM1,,ITEM2</Cmd><Cmd id="LEN3"/></GetLenCmds>
          <RestrictExportCmds><Cmd id="X1"/></RestrictExportCmds><ResizeCmds><Cmd id="Z1*"/></ResizeCmds>
          <Script><Cmd id="Lua"> a, b ,,c</Cmd><Cmd id="JavaScript">   </Cmd></Script>
        </Command>)"));
        QVERIFY(c->loadRefs(refs));
        QString text = QStringLiteral("untouched");
        // An empty Ref counts as absent, and the out parameter keeps its old value.
        QVERIFY(!c->refText(QStringLiteral("R2"), text));
        QCOMPARE(text, QStringLiteral("untouched"));
        QVERIFY(c->refText(QStringLiteral("R1"), text));
        // R1 appears twice in the file, and the later text wins.
        QCOMPARE(text, QStringLiteral("B|2|Unequal"));
        // Duplicate ids are kept; only the empty id is dropped.
        QCOMPARE(c->endCmds, (QStringList{QStringLiteral("E1"), QStringLiteral("E1")}));
        QCOMPARE(c->syncCmds, QStringList{QStringLiteral("S1^")});
        QCOMPARE(c->syncExtendData, QStringList{QStringLiteral("S2^")});
        QCOMPARE(c->resizeCmds, QStringList{QStringLiteral("Z1*")});
        QVERIFY(c->isRestrictExportCmd(QStringLiteral("X1")));
        // Items are trimmed but empty ones stay: " a, b ,,c" gives a, b, an empty item and c.
        QCOMPARE(c->scriptCmds(QStringLiteral("Lua")), (QStringList{"a", "b", "", "c"}));
        // A whitespace-only list gives no items at all, not one empty item.
        QVERIFY(c->scriptCmds(QStringLiteral("JavaScript")).isEmpty());
        QCOMPARE(c->lenCmds.value(QStringLiteral("LEN1")).itemIds, (QStringList{"ITEM1", "", "ITEM2"}));
        // LEN1 lists items, so storing a length succeeds. LEN3 lists none and is refused.
        QVERIFY(c->setGetLenValue(QStringLiteral("LEN1"), QStringLiteral("8")));
        QVERIFY(!c->setGetLenValue(QStringLiteral("LEN3"), QStringLiteral("8")));
        // Ids come back in key order; LEN3, which has no items, is not among them.
        QCOMPARE(c->getLenCmds(), (QStringList{"LEN1", "LEN2"}));
        // The 8 stored just before is gone: getLenCmds clears the lengths set earlier.
        QVERIFY(c->lenCmds.value(QStringLiteral("LEN1")).length.isEmpty());

        const QString sym = m_dir.filePath(QStringLiteral("sym.xml"));
        // "x" is not a number, and the lookup treats the non-number "abc" the same way, so "abc"
        // finds Zero. The node with an empty name leaves value 3 unnamed.
        QVERIFY(writeFile(sym, R"(<setting><Symbologies>
          <node name="One" value="1"/><node name="QR" value="21" type="2"/><node name="" value="3"/>
          <node name="Zero" value="x"/></Symbologies></setting>)"));
        QVERIFY(c->loadSymbologies(sym));
        QCOMPARE(c->symbologyName(QStringLiteral("1")), QStringLiteral("One"));
        QCOMPARE(c->symbologyName(QStringLiteral("abc")), QStringLiteral("Zero"));
        QCOMPARE(c->symbologyName(QStringLiteral("3")), QStringLiteral("Unknown"));
        // type="2" marks QR as two-dimensional. A plain node and an unknown value are not.
        QVERIFY(c->is2DSymbology(QStringLiteral("21")));
        QVERIFY(!c->is2DSymbology(QStringLiteral("1")));
        QVERIFY(!c->is2DSymbology(QStringLiteral("99")));

        // An unclosed tag makes the symbology loader fail.
        QVERIFY(writeFile(sym, "<setting><broken"));
        QVERIFY(!c->loadSymbologies(sym));
        QVERIFY(!c->loadRefs(events)); // another root
    }

    // The shipped data set loads, and a page of it takes triggers, "Ref" and "MaxLength".
    void initOverDataSet()
    {
        // initInstance builds the singleton and loads the shipped data set in one call.
        QVERIFY(ZDDeviceConfigs::initInstance());
        ZDDeviceConfigs *c = ZDDeviceConfigs::instance();
        QVERIFY(c->initialised);
        // Calling init again on the already initialised instance also succeeds.
        QVERIFY(c->init());
        for (const char *category : {"HandScan", "FixedScan", "OEMScan"})
            QVERIFY(!c->categories.value(QLatin1String(category)).isEmpty());
        QVERIFY(!c->events.isEmpty());
        QVERIFY(!c->syncCmds.isEmpty());
        QCOMPARE(c->symbologyName(QStringLiteral("21")), QStringLiteral("QR Code"));
        // A reference text in another form makes the save drop its command while counting it as
        // sent: each names an attribute and a source command, and optionally "Unequal".
        for (auto it = c->refs.cbegin(); it != c->refs.cend(); ++it) {
            // Each ref must split into two fields, or into three when the third is "Unequal" in
            // any case. The message names the offending key and text.
            const QStringList parts = it.value().split(QLatin1Char(':'));
            QVERIFY2(parts.size() == 2 || (parts.size() == 3 && parts.at(2).compare(QLatin1String("Unequal"), Qt::CaseInsensitive) == 0),
                     qPrintable(it.key() + QLatin1Char(' ') + it.value()));
            // The source command field must be exactly six characters long.
            QVERIFY2(parts.at(1).size() == 6, qPrintable(it.key() + QLatin1Char(' ') + it.value()));
        }
        // A known model must resolve to a picture that exists. An unknown one falls back to the
        // unknown-device picture, so the data set must ship that file too.
        QVERIFY(QFile::exists(c->devicePicture(QStringLiteral("ZDS-H100-SR"), QString())));
        QVERIFY(QFile::exists(c->devicePicture(QStringLiteral("nothing"), QString())));

        QVector<QMap<QString, QString>> tools;
        // With the flag true, the first tool's text must not still start with '#', and only some
        // tools carry a property key.
        QVERIFY(c->loadUILayout(QStringLiteral("AdvancedSettings"), tools, true));
        QCOMPARE(tools.first().value(QStringLiteral("id")), QStringLiteral("DataFormat"));
        QVERIFY(!tools.first().value(QStringLiteral("text")).startsWith(QLatin1Char('#')));
        QVERIFY(tools.first().contains(QStringLiteral("property")));
        QVERIFY(!tools.last().contains(QStringLiteral("property")));
        // tools still holds the earlier result here; only success is checked.
        QVERIFY(c->loadUILayout(QStringLiteral("AdvancedSettings"), tools, false));
        tools.clear();
        // The list is cleared first, so the failing call starts from empty; a section the layout
        // lacks makes it fail.
        QVERIFY(!c->loadUILayout(QStringLiteral("NoSuchSection"), tools, true));
    }

    void applyToPropertyInfo()
    {
        const QString barcode = programFolderWith(QStringLiteral("apply"));
        // Empty roots for the devices and symbology files let init pass those steps with nothing
        // loaded.
        QVERIFY(writeFile(barcode + QStringLiteral("/devices/Devices.xml"), "<Devices/>"));
        QVERIFY(writeFile(barcode + QStringLiteral("/Events.xml"),
                          R"(<Event><Command Id="G1,ITEMAA"><Triggers><Trigger Link="SW">1</Trigger></Triggers></Command></Event>)"));
        QVERIFY(writeFile(barcode + QStringLiteral("/Refs.xml"), R"(<Command><Refs><Ref id="ITEMAA">SW|1|Unequal</Ref></Refs>
            <GetLenCmds><Cmd id="LENAA">ITEMAA</Cmd><Cmd id="LENBB">ITEMBB,ITEMAA</Cmd></GetLenCmds></Command>)"));
        QVERIFY(writeFile(barcode + QStringLiteral("/Symbologies.xml"), "<setting/>"));
        // init is expected to read Events and Refs from rfidsetting beside the barcode folder as
        // well, so minimal files are placed there.
        const QString rfid = barcode + QStringLiteral("/../rfidsetting");
        QVERIFY(writeFile(rfid + QStringLiteral("/Events.xml"), "<Event/>"));
        QVERIFY(writeFile(rfid + QStringLiteral("/Refs.xml"), "<Command/>"));
        // G1 and ITEMAA both appear in the Events command, and ITEMAA has a Ref. The ids of ITEMAA
        // and ITEMBB have six letters, while ITEMB and ITEMBBB have five and seven, to test
        // loadPageCmds' length rule.
        QVERIFY(writeFile(barcode + QStringLiteral("/pages/P.xml"), R"(<Root><Pages><Page Id="PG">
            <Group Id="G1"><Triggers><Trigger Link="OLD">1</Trigger></Triggers>
              <Item Id="ITEMAA" ControlType="LineEdit" Reboot="2" StringList="0:a"/>
              <Item Id="ITEMBB" ControlType="LineEdit" Exportable="0"/>
              <Item Id="ITEMB" ControlType="LineEdit"/><Item Id="ITEMBBB" ControlType="LineEdit"/>
            </Group></Page></Pages></Root>)"));

        ZDDeviceConfigs *c = fresh();
        std::unique_ptr<_tagZDPropertyInfo> info(loadPropertyInfo(barcode + QStringLiteral("/pages/P.xml")));
        QVERIFY(info);
        QVERIFY(!c->applyToPropertyInfo(info.get())); // before init
        QVERIFY(c->init());
        QVERIFY(!c->applyToPropertyInfo(nullptr));
        // Clears any stored lengths, so the first apply below sees none.
        c->getLenCmds();
        QVERIFY(c->applyToPropertyInfo(info.get()));
        _tagZDPropertyGroup *group = info->pages[0]->groups[0];
        // The Events triggers replace the page's own OLD link, for the group and for its item
        // alike.
        QCOMPARE(group->triggers.linkNames, QStringList{QStringLiteral("SW")});
        _tagZDPropertyItem *item = group->items[0];
        QCOMPARE(item->triggers.linkNames, QStringList{QStringLiteral("SW")});
        QCOMPARE(item->attribute(QStringLiteral("Ref")).toString(), QStringLiteral("SW|1|Unequal"));
        QVERIFY(!item->attributes.contains(QStringLiteral("MaxLength"))); // no length stored yet
        // The first entry in key order that lists the item decides, even without a length.
        QVERIFY(c->setGetLenValue(QStringLiteral("LENBB"), QStringLiteral("16")));
        QVERIFY(c->applyToPropertyInfo(info.get()));
        QVERIFY(!item->attributes.contains(QStringLiteral("MaxLength")));
        QVERIFY(c->setGetLenValue(QStringLiteral("LENAA"), QStringLiteral("32")));
        QVERIFY(c->applyToPropertyInfo(info.get()));
        // Once LENAA has a length, ITEMAA takes 32, while ITEMBB, listed only by LENBB, takes 16.
        QCOMPARE(item->attribute(QStringLiteral("MaxLength")).toString(), QStringLiteral("32"));
        QCOMPARE(group->items[1]->attribute(QStringLiteral("MaxLength")).toString(), QStringLiteral("16"));

        // Six-letter ids only; "Exportable" whatever its value.
        QMap<QString, ZDPageItem> cmds, exportable;
        QVERIFY(c->loadPageCmds(QStringLiteral("P"), cmds, exportable));
        // ITEMB and ITEMBBB fail the six-letter rule. ITEMBB has Exportable="0", so it goes to
        // exportable instead of cmds.
        QCOMPARE(cmds.keys(), QStringList{QStringLiteral("ITEMAA")});
        QCOMPARE(exportable.keys(), QStringList{QStringLiteral("ITEMBB")});
        const ZDPageItem rec = cmds.value(QStringLiteral("ITEMAA"));
        QCOMPARE(rec.reboot, 2);
        QCOMPARE(rec.pageId, QStringLiteral("PG"));
        QCOMPARE(rec.page, QStringLiteral("P"));
        QCOMPARE(rec.stringList, QStringLiteral("0:a"));
        // A missing page fails and leaves the maps as they were.
        QVERIFY(!c->loadPageCmds(QStringLiteral("missing"), cmds, exportable));
        QCOMPARE(cmds.size(), 1);
    }

    // init stops at the first file that fails; the description tables keep what was read.
    void initStopsAtFirstFailure_data()
    {
        QTest::addColumn<QString>("spoil"); // relative to models/
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("symbologiesRead");
        // The devices file is read before the symbologies, so spoiling it leaves the QR name
        // unread. The RFID files are read after the symbologies.
        QTest::newRow("Devices root named Device") << "barcodesetting/devices/Devices.xml" << QByteArray("<Device/>") << false;
        // Empty text means the file is only removed, not rewritten.
        QTest::newRow("RFID Events missing") << "rfidsetting/Events.xml" << QByteArray() << true;
        QTest::newRow("RFID Refs broken") << "rfidsetting/Refs.xml" << QByteArray("<Command>") << true;
        // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
        for (const int levels : {100000, 1000000})
            QTest::addRow("Devices %d levels", levels) << "barcodesetting/devices/Devices.xml"
                                                       << deepxml::nested(levels, "<Devices>", "</Devices>", "Device")
                                                       << false;
    }
    void initStopsAtFirstFailure()
    {
        QFETCH(QString, spoil);
        QFETCH(QByteArray, text);
        QFETCH(bool, symbologiesRead);
        // The folder name comes from the hash of the data tag, so each row spoils its own copy
        // inside the shared temporary folder.
        const QString folder = m_dir.filePath(QStringLiteral("copy_") + QString::number(qHash(QLatin1String(QTest::currentDataTag()))));
        QVERIFY(copyTree(QCoreApplication::applicationDirPath() + QStringLiteral("/models"), folder + QStringLiteral("/models")));
        const QString target = folder + QStringLiteral("/models/") + spoil;
        // Removing first also proves the file exists in the shipped set; with empty text it then
        // stays missing.
        QVERIFY(QFile::remove(target));
        if (!text.isEmpty())
            QVERIFY(writeFile(target, text));
        ZDConfig::instance()->setProgramFolderForTest(folder);

        // The failure is reported, but an instance is still left behind for inspection.
        QVERIFY(!ZDDeviceConfigs::initInstance());
        ZDDeviceConfigs *c = ZDDeviceConfigs::instance();
        QVERIFY(!c->initialised);
        // QR resolves to its name only when the symbology file was read before init stopped.
        QCOMPARE(c->symbologyName(QStringLiteral("21")) == QLatin1String("QR Code"), symbologiesRead);
        _tagZDPropertyInfo info;
        // An uninitialised instance refuses to apply, even to an empty info.
        QVERIFY(!c->applyToPropertyInfo(&info));
    }
};

QTEST_MAIN(TestDeviceConfigs)
#include "tst_device_configs.moc"
