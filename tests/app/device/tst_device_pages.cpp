// Setting pages filled from the device: small pages filled against the simulated scanner's three
// lists (tool tips by control class, fixed groups, panels, bound labels and images, layout events,
// removal of what the device lacks, sub-pages that name themselves), and the page files read as a
// catalogue (supported commands, the command page map, display texts of changed commands).

#include "DeviceTestFixture.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "device/LayoutConditions.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceResource.h"
#include "TestSupport.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using devtest::LoggedInScanner;
using Info = std::unique_ptr<_tagZDPropertyInfo>;

namespace {

// Wraps the given group XML in a one-page document whose page Id and DisplayName are both "P",
// then parses it with an empty string list. It returns null when the text is not well-formed XML.
// Callers take ownership by wrapping the result in Info.
_tagZDPropertyInfo *parsePage(const QString &groupsXml)
{
    QDomDocument doc;
    const QString xml = QStringLiteral("<Root><Pages><Page Id=\"P\" DisplayName=\"P\">%1</Page></Pages></Root>")
                            .arg(groupsXml);
    if (!doc.setContent(xml))
        return nullptr;
    return parsePropertyInfo(doc, QStringList());
}

// DisplayName repeats the Id, and extra is spliced in raw after ControlType, so it must be
// complete attribute text. For example, item("A", "SpinBox", "Fixed=\"1\"") yields <Item Id="A"
// DisplayName="A" ControlType="SpinBox" Fixed="1" />.
QString item(const QString &id, const QString &type, const QString &extra = QString())
{
    return QStringLiteral("<Item Id=\"%1\" DisplayName=\"%1\" ControlType=\"%2\" %3/>").arg(id, type, extra);
}

// The argument order maps id to %1, attributes to %2 (on the Group tag) and items to %3 (inside
// the tag), which is why the call reads arg(id, attributes, items).
QString group(const QString &id, const QString &items, const QString &attributes = QString())
{
    return QStringLiteral("<Group Id=\"%1\" DisplayName=\"%1\" %2>%3</Group>").arg(id, attributes, items);
}

// Parent folders are made first so a page can be written into a fresh temporary tree. An empty
// text still counts as written, because write then returns 0 rather than -1.
bool writeFile(const QString &path, const QString &text)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text.toUtf8()) >= 0;
}

// Like parsePage's wrapper but with a chosen page Id. The text is written to disk for the model to
// load, not parsed here.
QString pageFile(const QString &pageId, const QString &groups)
{
    return QStringLiteral("<Root><Pages><Page Id=\"%1\" DisplayName=\"%1\">%2</Page></Pages></Root>").arg(pageId, groups);
}

// The program folder moved to a temporary one for the life of the object.
struct ProgramFolder
{
    // Constructed before the constructor body runs, so its path is ready to hand to the config.
    QTemporaryDir dir;
    ProgramFolder() { ZDConfig::instance()->setProgramFolderForTest(dir.path()); }
    // Passes an empty path back to the config in the destructor body, which runs before dir and
    // its files are deleted.
    ~ProgramFolder() { ZDConfig::instance()->setProgramFolderForTest(QString()); }
    // Writes name.xml under models/barcodesetting/pages. The model looks pages up by this file
    // name, not by the page Id inside: subPagesNamingThemselves loads "Top" although its page Id
    // is "T".
    bool page(const QString &name, const QString &xml)
    {
        return writeFile(dir.path() + QStringLiteral("/models/barcodesetting/pages/") + name + QStringLiteral(".xml"), xml);
    }
};

} // namespace

// QtTest runs initTestCase once, then each private slot in declaration order, then
// cleanupTestCase. Every test talks to the one simulated scanner held in m_s.
class TestDevicePages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void toolTipByControlClass_data();
    void toolTipByControlClass();
    void pendingValueShownStoredValueKept();
    void removalAndKeeping();
    void hugeDeviceRangeFillsAndShows();
    void subPagesNamingThemselves();
    void dataSetPagesFilled_data();
    void dataSetPagesFilled();
    void supportedCmds();
    void supportedCmdsFailsWithoutCatalogue();
    void cmdPageMapFilesPages();
    void fillCmdDisplayInfo();
    void isPageSupported();
    void withoutResource();

private:
    // Started once in initTestCase and shared by all tests, so a test that changes model state,
    // such as queued changed commands, must undo it before returning.
    LoggedInScanner m_s;
    // Raw pointer to the model owned by m_s; only meaningful after m_s.start has succeeded.
    ZDDeviceCommand *model() const { return m_s.model.data(); }
};

// Order matters: translations must be loaded before the tool-tip rows are built, and the core UI
// library must be up before ZDPropertyWidget is shown.
void TestDevicePages::initTestCase()
{
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    QVERIFY(ZDDeviceConfigs::initInstance());
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    initCoreUiLibrary();
    // Each set gives a code its current value, range and default. For example, CODENA has current
    // 0, range 0|1 and default 1, which is what the tool-tip and pending-value tests expect.
    QVERIFY(m_s.start(QStringLiteral("PAGES1"), {}, [](devtest::SimScanner &s) {
        s.set(QStringLiteral("CODENA"), "0", "0|1", "1");
        s.set(QStringLiteral("CUSTOM"), "1", "0-3_5", "2");
        // The range runs up to 4294967295, the case hugeDeviceRangeFillsAndShows times for a hang.
        s.set(QStringLiteral("BIGRNG"), "7", "0-4294967295", "0");
        s.set(QStringLiteral("LNKSRC"), "1", "0|1", "1");
        s.set(QStringLiteral("LNKEMP"), "1", "0|1", "");
        // An address with no range, later shown through an Ipv4 item in fillCmdDisplayInfo.
        s.set(QStringLiteral("IPADDR"), "10.0.0.1", "", "192.168.1.1");
        // Neither scan-timeout condition holds: the layout event EVT_ScanTimeout is off.
        s.remove(QStringLiteral("CSNMOD"));
        s.remove(QStringLiteral("CSNENA"));
    }));
    // Needs the range tags of the started scanner, so it must come after start.
    QVERIFY(LayoutConditions::instance()->load(model()->rangeTags()));
    // Several tests rely on this event being off: removalAndKeeping, dataSetPagesFilled and
    // cmdPageMapFilesPages.
    QVERIFY(!LayoutConditions::instance()->isEventEnabled(QStringLiteral("EVT_ScanTimeout")));
}

void TestDevicePages::cleanupTestCase()
{
    // The connection is dropped before the UI library is uninitialised.
    m_s.connector.reset();
    uninitCoreUiLibrary();
}

void TestDevicePages::toolTipByControlClass_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("limit");
    // Both labels are translated and prefixed by two spaces and suffixed by a colon. An expected
    // tip is therefore the id, then the optional range part, then the optional default part, e.g.
    // SpinBox gives "CODENA  <Range>:0|1  <Default>:1".
    const QString range = QStringLiteral("  %1:").arg(translateText(QStringLiteral("#IDS_Range")));
    const QString def = QStringLiteral("  %1:").arg(translateText(QStringLiteral("#IDS_DefaultValue")));
    // The default 1 is looked up in StringList "0:Off|1:On" and shown as "On", and the range part
    // is left out.
    QTest::newRow("ComboBox: default as its option text, no range") << "CODENA" << "ComboBox" << "CODENA" + def + "On" << "0|1";
    QTest::newRow("ToggleButton like ComboBox") << "CODENA" << "ToggleButton" << "CODENA" + def + "On" << "0|1";
    QTest::newRow("SpinBox: both") << "CODENA" << "SpinBox" << "CODENA" + range + "0|1" + def + "1" << "0|1";
    // The tip shows the range only up to the '_', so "0-3_5" becomes "0-3", while limit keeps the
    // full "0-3_5".
    QTest::newRow("COMBOBOXCUSTOM: range up to '_'") << "CUSTOM" << "COMBOBOXCUSTOM" << "CUSTOM" + range + "0-3" + def + "2"
                                                    << "0-3_5";
    QTest::newRow("Button: neither, limit still set") << "CODENA" << "Button" << "CODENA" << "0|1";
    QTest::newRow("AIOCR: neither") << "CODENA" << "AIOCR" << "CODENA" << "0|1";
    // A control type the code does not name gets both parts, the same as SpinBox.
    QTest::newRow("unnamed type: both") << "CODENA" << "NoSuchType" << "CODENA" + range + "0|1" + def + "1" << "0|1";
}

void TestDevicePages::toolTipByControlClass()
{
    QFETCH(QString, id);
    QFETCH(QString, type);
    QFETCH(QString, toolTip);
    QFETCH(QString, limit);
    // Every row gets the same option list, so the ComboBox-like rows have text to show for the
    // default.
    Info info(parsePage(group(QStringLiteral("G"), item(id, type, QStringLiteral("StringList=\"0:Off|1:On\"")))));
    QVERIFY(info);
    ZDParamTree tree;
    // One call fills both the parsed items and the tree; the last argument is left null here.
    QVERIFY(model()->fillPageValues(info.get(), &tree, nullptr));
    const _tagZDPropertyItem *it = info->findItem(id);
    QVERIFY(it);
    QCOMPARE(it->toolTip, toolTip);
    QCOMPARE(it->limit, limit);
    QCOMPARE(it->defaultValue.toString(), model()->rangeValueString(id)); // the "@&" default
    QCOMPARE(it->value.toString(), model()->currentValueString(id));
    ZDParamValue v;
    // The tree is keyed page, then group, then item, so this looks up P/G/<id>.
    QVERIFY(findParam(tree, id, v, QStringLiteral("G"), QStringLiteral("P")));
    QCOMPARE(v.value.toString(), model()->currentValueString(id));
}

void TestDevicePages::pendingValueShownStoredValueKept()
{
    // Queues a pending change of CODENA to 1 while the device still reports 0.
    ChangedCmdInfo change;
    change.cmd = QStringLiteral("CODENA");
    change.value = QStringLiteral("1");
    model()->addChangedCmd(change);
    Info info(parsePage(group(QStringLiteral("G"), item(QStringLiteral("CODENA"), QStringLiteral("ComboBox")))));
    ZDParamTree tree;
    QVERIFY(model()->fillPageValues(info.get(), &tree, nullptr));
    // Cleared right after filling so later tests on the shared model see no pending change. The
    // tree already holds what was shown.
    model()->clearChangedCmds();
    ZDParamValue v;
    QVERIFY(findParam(tree, QStringLiteral("CODENA"), v));
    QCOMPARE(v.value.toString(), QStringLiteral("1"));                          // shown: the pending value
    QCOMPARE(info->findItem(QStringLiteral("CODENA"))->value.toString(), QStringLiteral("0")); // stored: the device's
}

void TestDevicePages::removalAndKeeping()
{
    // UNKNWN is not on the scanner; its file default 3 is what the Fixed group must keep.
    const QString unknown = item(QStringLiteral("UNKNWN"), QStringLiteral("ComboBox"), QStringLiteral("Default=\"3\""));
    // Expected per group: Fixed keeps the unknown item. Plain drops UNKNWN but keeps UNKFIX
    // through the item's own Fixed attribute. Gone loses its only item and then itself. Panel is
    // kept. Bound drops LABEL2. Events drops CODENA, whose event is off, but keeps CUSTOM, whose
    // event is not defined.
    const QString xml =
        group(QStringLiteral("Fixed"), unknown, QStringLiteral("Fixed=\"0\""))
        + group(QStringLiteral("Plain"), unknown + item(QStringLiteral("CODENA"), QStringLiteral("SpinBox"))
                                             + item(QStringLiteral("UNKFIX"), QStringLiteral("SpinBox"), QStringLiteral("Fixed=\"1\"")))
        + group(QStringLiteral("Gone"), unknown)
        + group(QStringLiteral("Panel"), item(QStringLiteral("PANEL1"), QStringLiteral("Panel")))
        + group(QStringLiteral("Bound"),
                item(QStringLiteral("LABEL1"), QStringLiteral("Label"), QStringLiteral("Triggers=\"LNKSRC=1\" Default=\"hi\""))
                    + item(QStringLiteral("LABEL2"), QStringLiteral("Label"), QStringLiteral("Triggers=\"LNKEMP=1\""))
                    + item(QStringLiteral("IMAGE1"), QStringLiteral("IMAGE"), QStringLiteral("Triggers=\"LNKEMP=1;LNKSRC=1\""))
                    + item(QStringLiteral("IMAGE2"), QStringLiteral("IMAGE"), QStringLiteral("Triggers=\"NOSUCH=1\" Fixed=\"\"")))
        + group(QStringLiteral("Events"),
                item(QStringLiteral("CODENA"), QStringLiteral("SpinBox"), QStringLiteral("showEvent=\"EVT_ScanTimeout\""))
                    + item(QStringLiteral("CUSTOM"), QStringLiteral("SpinBox"), QStringLiteral("showEvent=\"EVT_Undefined\"")));
    Info info(parsePage(xml));
    QVERIFY(info);
    // A second page with nothing the device knows goes as a whole.
    Info second(parsePage(group(QStringLiteral("X"), unknown)));
    // parsePage always names its page P, so it is renamed to Q to be told apart in the tree.
    second->pages.first()->id = QStringLiteral("Q");
    // Moves the page pointers into info. Clearing second's list leaves each page listed by only
    // one of the two infos.
    info->appendPages(second->pages);
    second->pages.clear();

    ZDParamTree tree;
    QVERIFY(model()->fillPageValues(info.get(), &tree, nullptr));
    // Page Q had nothing the device knows, so only P remains.
    QCOMPARE(info->pages.size(), 1);
    const _tagZDPropertyPage *page = info->pages.first();
    QStringList groups;
    for (const _tagZDPropertyGroup *g : page->groups) {
        QStringList items;
        for (const _tagZDPropertyItem *i : g->items)
            items << i->id;
        groups << g->id + QLatin1Char(':') + items.join(QLatin1Char(','));
    }
    // Surviving groups and items keep their file order.
    QCOMPARE(groups, (QStringList{"Fixed:UNKNWN", "Plain:CODENA,UNKFIX", "Panel:PANEL1", "Bound:LABEL1,IMAGE1,IMAGE2",
                                  "Events:CUSTOM"}));
    // In the tree: the fixed and panel items with their file defaults, the bound label with its
    // default, the bound image with an empty value; the kept unbound image is not.
    const ZDParamGroups &values = tree.value(QStringLiteral("P"));
    QCOMPARE(values.value(QStringLiteral("Fixed")).value(QStringLiteral("UNKNWN")).value.toString(), QStringLiteral("3"));
    QVERIFY(values.value(QStringLiteral("Panel")).contains(QStringLiteral("PANEL1")));
    QCOMPARE(values.value(QStringLiteral("Bound")).value(QStringLiteral("LABEL1")).value.toString(), QStringLiteral("hi"));
    QVERIFY(values.value(QStringLiteral("Bound")).contains(QStringLiteral("IMAGE1")));
    QVERIFY(!values.value(QStringLiteral("Bound")).value(QStringLiteral("IMAGE1")).value.isValid());
    QVERIFY(!values.value(QStringLiteral("Bound")).contains(QStringLiteral("IMAGE2")));
    QVERIFY(!tree.contains(QStringLiteral("Q")));
    // A null info makes filling fail.
    QVERIFY(!model()->fillPageValues(nullptr, &tree, nullptr));
}

void TestDevicePages::hugeDeviceRangeFillsAndShows()
{
    Info info(parsePage(group(QStringLiteral("G"), item(QStringLiteral("BIGRNG"), QStringLiteral("ComboBox"),
                                                        QStringLiteral("StringList=\"0:Off|7:Seven\"")))));
    // The timer covers filling, building the widget and showing it, all bounded by kHangBoundMs.
    QElapsedTimer t;
    t.start();
    ZDParamTree tree;
    QVERIFY(model()->fillPageValues(info.get(), &tree, nullptr));
    const _tagZDPropertyItem *it = info->findItem(QStringLiteral("BIGRNG"));
    QCOMPARE(it->limit, QStringLiteral("0-4294967295"));
    // Despite the huge range, the ComboBox tip shows only the default 0 as its option text "Off".
    QCOMPARE(it->toolTip, QStringLiteral("BIGRNG  %1:Off").arg(translateText(QStringLiteral("#IDS_DefaultValue"))));
    ZDPropertyWidget panel;
    // release hands the parsed info to the panel, so the local Info no longer deletes it.
    panel.setProperty(info.release(), tree);
    panel.show();
    QVERIFY(panel.propertyInfo()->findItem(QStringLiteral("BIGRNG")));
    QVERIFY2(t.elapsed() < zdtest::kHangBoundMs, qPrintable(QString::number(t.elapsed())));
}

void TestDevicePages::subPagesNamingThemselves()
{
    // From here until the end of the test, pages are read only from the temporary folder.
    ProgramFolder folder;
    const QString codena = item(QStringLiteral("CODENA"), QStringLiteral("SpinBox"));
    // A page holding an item of its own name, and two pages naming each other.
    QVERIFY(folder.page(QStringLiteral("SELFRF"),
                        pageFile(QStringLiteral("S"), group(QStringLiteral("G"), item(QStringLiteral("SELFRF"), QStringLiteral("1D2DEdit")) + codena))));
    QVERIFY(folder.page(QStringLiteral("CIRCLA"),
                        pageFile(QStringLiteral("A"), group(QStringLiteral("G"), item(QStringLiteral("CIRCLB"), QStringLiteral("1D2DEdit")) + codena))));
    QVERIFY(folder.page(QStringLiteral("CIRCLB"),
                        pageFile(QStringLiteral("B"), group(QStringLiteral("G"), item(QStringLiteral("CIRCLA"), QStringLiteral("1D2DEdit"))))));
    // Each 1D2DEdit item's id names a page file to fill as a sub-page; NOPAGE has no such file.
    QVERIFY(folder.page(QStringLiteral("Top"),
                        pageFile(QStringLiteral("T"), group(QStringLiteral("G"), item(QStringLiteral("SELFRF"), QStringLiteral("1D2DEdit"))
                                                                               + item(QStringLiteral("CIRCLA"), QStringLiteral("1D2DEdit"))
                                                                               + item(QStringLiteral("NOPAGE"), QStringLiteral("1D2DEdit"))))));
    ZDParamTree tree;
    // Loads by file name; the result is owned here and the tree is filled alongside.
    Info info(model()->loadPage(QStringLiteral("Top"), &tree));
    QVERIFY(info);
    const _tagZDPropertyGroup *g = info->findGroup(QStringLiteral("G"));
    QCOMPARE(g->items.size(), 2); // NOPAGE: no page of its own, unknown
    // SELFRF: its sub-page keeps CODENA and drops its own item; its value is that page as JSON.
    ZDParamValue self;
    QVERIFY(findParam(tree, QStringLiteral("SELFRF"), self));
    QVERIFY2(self.value.toString().contains(QLatin1String("CODENA")), qPrintable(self.value.toString()));
    QVERIFY(!self.value.toString().contains(QLatin1String("SELFRF")));
    // CIRCLA -> CIRCLB -> CIRCLA stops: CIRCLB's page is left empty, so CIRCLA keeps only CODENA.
    ZDParamValue circle;
    QVERIFY(findParam(tree, QStringLiteral("CIRCLA"), circle));
    QVERIFY(circle.value.toString().contains(QLatin1String("CODENA")));
    QVERIFY(!circle.value.toString().contains(QLatin1String("CIRCLB")));
    // Nothing of the sub-pages is left marked as being filled.
    Info again(model()->loadPage(QStringLiteral("Top"), &tree));
    QVERIFY(again && again->findGroup(QStringLiteral("G"))->items.size() == 2);
}

void TestDevicePages::dataSetPagesFilled_data()
{
    QTest::addColumn<QString>("page");
    // One data row per page in the catalogue.
    for (const QString &page : ZDDeviceCommand::catalogPages())
        QTest::newRow(qPrintable(page)) << page;
}

void TestDevicePages::dataSetPagesFilled()
{
    QFETCH(QString, page);
    ZDParamTree tree;
    // loadPage keeps only what the device supports, while loadPageRaw reads the file unfiltered. A
    // null result from loadPage means everything was removed.
    Info info(model()->loadPage(page, &tree));
    Info raw(model()->loadPageRaw(page));
    QVERIFY(raw);
    if (!info) {
        // Nothing of the page is known to the device.
        for (const _tagZDPropertyPage *p : raw->pages)
            for (const _tagZDPropertyGroup *g : p->groups)
                for (const _tagZDPropertyItem *i : g->items)
                    QVERIFY2(!model()->isCmdSupported(i->id) || !i->attribute(QStringLiteral("showEvent")).toString().isEmpty(),
                             qPrintable(i->id));
        return;
    }
    for (const _tagZDPropertyPage *p : info->pages) {
        for (const _tagZDPropertyGroup *g : p->groups) {
            // No group survives with its items all removed.
            QVERIFY(!g->items.isEmpty());
            for (const _tagZDPropertyItem *i : g->items) {
                const QString type = i->controlType;
                // Display-only controls carry no device value to compare.
                if (type == QLatin1String("Panel") || type == QLatin1String("Label") || type == QLatin1String("IMAGE"))
                    continue;
                if (type == QLatin1String("1D2DEdit")) {
                    // Its own page filled, as JSON text.
                    QVERIFY2(i->value.toString().startsWith(QLatin1Char('{')), qPrintable(i->value.toString()));
                    continue;
                }
                // A fixed group keeps items the device does not know, with their defaults.
                if (!model()->isCmdSupported(i->id)
                    && (g->attributes.contains(QStringLiteral("Fixed")) || i->attributes.contains(QStringLiteral("Fixed"))))
                    continue;
                // Every other kept item is the device's, with its current value shown and stored.
                QVERIFY2(!model()->currentValue(i->id).isNull(), qPrintable(i->id));
                ZDParamValue v;
                QVERIFY(findParam(tree, i->id, v, g->id, p->id));
                QCOMPARE(v.value.toString(), model()->currentValueString(i->id));
                QCOMPARE(i->value.toString(), model()->currentValueString(i->id));
                QVERIFY(i->toolTip.startsWith(i->id));
            }
        }
    }
    // The scan time-out item hangs on a layout event that does not hold here.
    QVERIFY(!info->findItem(QStringLiteral("CSNTMO")));
}

void TestDevicePages::supportedCmds()
{
    QMap<QString, ZDPageItem> all, pageCmds;
    // With true, the first map gets every device code, including codes no page describes.
    QVERIFY(model()->supportedCmds(all, pageCmds, true));
    QStringList deviceCodes;
    // Device codes come from both current and range tags. Each code is the tag prefix plus the sub
    // name, kept once, and sorted to match QMap's key order.
    for (const DataStreamTagList &tags : {model()->currentTags(), model()->rangeTags()})
        for (const auto &pair : tags)
            for (const auto &sub : pair.second)
                if (!deviceCodes.contains(pair.first + sub.name))
                    deviceCodes << pair.first + sub.name;
    deviceCodes.sort();
    QCOMPARE(all.keys(), deviceCodes);
    QCOMPARE(all.value(QStringLiteral("INTERF")).page, QStringLiteral("Page Interface"));
    QCOMPARE(all.value(QStringLiteral("CODENA")).cmd, QStringLiteral("CODENA")); // described by no page
    QVERIFY(all.value(QStringLiteral("CODENA")).page.isEmpty());

    QMap<QString, ZDPageItem> described, pageCmds2;
    // With false, only described codes go in the first map; the undescribed ones go into the
    // second map with an empty page.
    QVERIFY(model()->supportedCmds(described, pageCmds2, false));
    QVERIFY(described.contains(QStringLiteral("INTERF")));
    QVERIFY(!described.contains(QStringLiteral("CODENA")));
    for (const QString &code : described.keys())
        QVERIFY(!described.value(code).page.isEmpty());
    // The device's undescribed commands join the page commands, bare.
    QVERIFY(pageCmds2.contains(QStringLiteral("CODENA")));
    QVERIFY(pageCmds2.value(QStringLiteral("CODENA")).page.isEmpty());
    // With true, undescribed codes are not copied into the page-command map.
    QVERIFY(!pageCmds.contains(QStringLiteral("CODENA")));
}

void TestDevicePages::supportedCmdsFailsWithoutCatalogue()
{
    ProgramFolder folder; // no page files at all
    // Both maps start with K so the test can show that failing leaves them untouched.
    QMap<QString, ZDPageItem> out{{QStringLiteral("K"), ZDPageItem()}}, pageCmds{{QStringLiteral("K"), ZDPageItem()}};
    QVERIFY(!model()->supportedCmds(out, pageCmds, true));
    QCOMPARE(out.keys(), QStringList{QStringLiteral("K")});
    QCOMPARE(pageCmds.keys(), QStringList{QStringLiteral("K")});
}

void TestDevicePages::cmdPageMapFilesPages()
{
    // Built from the real page catalogue, since no ProgramFolder is active here.
    const QMap<QString, ZDPageItem> &map = model()->cmdPageMap();
    QVERIFY(map.contains(QStringLiteral("OCRENA")));
    QCOMPARE(map.value(QStringLiteral("OCRENA")).page, QStringLiteral("Page Global Settings"));
    QCOMPARE(map.value(QStringLiteral("OCRENA")).pageKind, 0);
    QCOMPARE(map.value(QStringLiteral("OCRENA")).pageId, QStringLiteral("OCR"));
    QCOMPARE(map.value(QStringLiteral("INTERF")).page, QStringLiteral("Page Interface"));
    QCOMPARE(map.value(QStringLiteral("INTERF")).pageKind, 1);
    QCOMPARE(map.value(QStringLiteral("INTERF")).reboot, 1);
    // The display name comes out translated, not as a '#' key.
    QVERIFY(!map.value(QStringLiteral("INTERF")).displayName.startsWith(QLatin1Char('#')));
    QVERIFY(!map.contains(QStringLiteral("CSNTMO"))); // its layout event does not hold
    QVERIFY(!map.contains(QStringLiteral("CODENA"))); // on no page
}

void TestDevicePages::fillCmdDisplayInfo()
{
    ProgramFolder folder;
    // File names match real page names so the model finds them, but they hold only these test
    // items.
    QVERIFY(folder.page(QStringLiteral("Page Interface"),
                        pageFile(QStringLiteral("I"), group(QStringLiteral("G"),
                                                            item(QStringLiteral("UNKNWN"), QStringLiteral("SpinBox"))
                                                                + item(QStringLiteral("CODENA"), QStringLiteral("ComboBox"),
                                                                       QStringLiteral("StringList=\"0:Off|1:On\" Reboot=\"2\""))))));
    // A later page names CODENA again (never reached) and holds the address.
    QVERIFY(folder.page(QStringLiteral("OCR"),
                        pageFile(QStringLiteral("O"), group(QStringLiteral("G"),
                                                            item(QStringLiteral("CODENA"), QStringLiteral("SpinBox"))
                                                                + item(QStringLiteral("IPADDR"), QStringLiteral("Ipv4"))))));
    // Each entry lists the command, an empty name, the new value as bytes, an empty old value and
    // flag 0. The call fills in name, oldValue and flag.
    QVector<ChangedCmdInfo> cmds{{QStringLiteral("CODENA"), QString(), QVariant(QByteArray("1")), QVariant(), 0},
                                 {QStringLiteral("IPADDR"), QString(), QVariant(QByteArray("10.0.0.9")), QVariant(), 0},
                                 {QStringLiteral("UNKNWN"), QString(), QVariant(QByteArray("5")), QVariant(), 0}};
    QVERIFY(model()->fillCmdDisplayInfo(cmds));
    QCOMPARE(cmds[0].name, QStringLiteral("CODENA"));
    // The new value 1 is shown through the first page's StringList as "On", and flag takes the
    // item's Reboot="2".
    QCOMPARE(cmds[0].oldValue.toString(), QStringLiteral("On"));
    QCOMPARE(cmds[0].flag, 2);
    QCOMPARE(cmds[1].name, QStringLiteral("IPADDR"));
    // An Ipv4 item has no option list, so the value text passes through unchanged and flag stays
    // 0.
    QCOMPARE(cmds[1].oldValue.toString(), QStringLiteral("10.0.0.9"));
    QCOMPARE(cmds[1].flag, 0);
    // The call still succeeds even when one entry is left without a name.
    QVERIFY(cmds[2].name.isEmpty()); // the device does not know it
}

void TestDevicePages::isPageSupported()
{
    // Checked against the real catalogue before the folder is swapped.
    QVERIFY(model()->isPageSupported(QStringLiteral("Page Interface")));
    QVERIFY(!model()->isPageSupported(QStringLiteral("No Such Page")));
    ProgramFolder folder;
    QVERIFY(folder.page(QStringLiteral("Foreign"), pageFile(QStringLiteral("F"), group(QStringLiteral("G"), item(QStringLiteral("UNKNWN"), QStringLiteral("SpinBox"))))));
    // A page file holding nothing the device supports does not count as supported.
    QVERIFY(!model()->isPageSupported(QStringLiteral("Foreign")));
}

void TestDevicePages::withoutResource()
{
    // A model without a connection, and the tool page of a scanner (its package has no tool kit).
    ZDDeviceCommand lone{QPointer<ZDDeviceConnector>(), nullptr};
    ZDParamTree tree;
    QVERIFY(!lone.loadPage(QStringLiteral("Page Interface"), &tree));
    QVERIFY(!lone.loadPageRaw(QStringLiteral("Page Interface")));
    QVector<ChangedCmdInfo> cmds(1);
    QVERIFY(!lone.fillCmdDisplayInfo(cmds));
    QVERIFY(!lone.isPageSupported(QStringLiteral("Page Interface")));
    QVERIFY(!lone.loadToolPage(QStringLiteral("Tool"), &tree));
    QVERIFY(!model()->loadToolPage(QStringLiteral("Tool"), &tree));
    // None of the failed loads wrote into the tree.
    QVERIFY(tree.isEmpty());
}

// QTEST_MAIN creates the application object and runs the slots. The widget shown in
// hugeDeviceRangeFillsAndShows needs the widgets application it sets up when Qt Widgets is linked.
QTEST_MAIN(TestDevicePages)
#include "tst_device_pages.moc"
