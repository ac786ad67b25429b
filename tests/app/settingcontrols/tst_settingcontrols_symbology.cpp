// The symbology enable list against the simulated camera: logged in through the real connection
// object with its resource package (built here, holding the symbology page files), registered and
// opened in the vision editing frame of a real main window, as the program reaches it. The tiles,
// their enable values, select-all, the JSON value, and the popup that stays alive over a dialog
// of its own page.
#include "SettingControlsEnv.h"

#include "ZDZip.h"
#include "WidgetTestEnv.h"

#include "base/ZDConfig.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyWidget.h"
#include "settingcontrols/symbology/ZD1D2DEdit.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "widgets/RegExpDialog.h"

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using scannertest::OpenScanner;

namespace {

// Resource id carried in the simulated login reply; initTestCase deletes the models data directory
// of that name before the camera starts, so nothing left there by an earlier run is found under
// it.
const char kResId[] = "SYMRES64";

// Builds one page holding a single group whose Id is the page id plus "G", so the QR page's group
// is QRCENAG, the key the JSON in the data rows below uses; a false visible adds Visible="0" to
// that group, as for HIDENA.
QString symPage(const QString &id, const QString &name, const QString &items, bool visible = true)
{
    return QStringLiteral("<Page Id=\"%1\" DisplayName=\"%2\"><Group Id=\"%1G\" DisplayName=\"%2\"%3>%4</Group></Page>")
        .arg(id, name, visible ? QString() : QStringLiteral(" Visible=\"0\""), items);
}

// Every enable item gets the same three-entry combo list; which value a checked box writes is set
// by the tests (2 for D12ENA and D14ENA, 1 for QRCENA), and an unchecked box writes 0.
QString enableItem(const QString &id)
{
    return QStringLiteral("<Item Id=\"%1\" DisplayName=\"Enable\" ControlType=\"ComboBox\" StringList=\"0:Off|1:On|2:On (2)\"/>")
        .arg(id);
}

// A second, non-enable parameter on a page, so tests can follow a value such as D12MIN through the
// tile tree, the popup and the JSON value.
QString lengthItem(const QString &id)
{
    return QStringLiteral("<Item Id=\"%1\" DisplayName=\"Length\" ControlType=\"SpinBox\"/>").arg(id);
}

// Joins the pages under Root/Pages as UTF-8; a control with Xml="SymFour" shows the pages of
// barcodesetting/pages/SymFour.xml, as the tile lists in grid_data show.
QByteArray pageFile(const QStringList &pages)
{
    return QStringLiteral("<Root><Pages>%1</Pages></Root>").arg(pages.join(QString())).toUtf8();
}

// The camera's package: four shown symbologies (one whose enable command the camera lacks) and a
// hidden one; three; only hidden ones.
QByteArray package()
{
    // Holds five pages: index 2 is the Unsupported page, which selectAllSkipsTileWithoutBox
    // expects as its third tile, and index 4 is the hidden page that SymNone reuses alone.
    const QStringList four = {
        symPage("D12ENA", "Code 128", enableItem("D12ENA") + lengthItem("D12MIN")),
        symPage("QRCENA", "QR Code",
                enableItem("QRCENA") + "<Item Id=\"QRCRGX\" DisplayName=\"Pattern\" ControlType=\"RegExpEdit\"/>"),
        symPage("UNSENA", "Unsupported", enableItem("UNSENA") + lengthItem("UNSMIN")),
        symPage("D14ENA", "Code 39", enableItem("D14ENA") + lengthItem("D14MIN")),
        symPage("HIDENA", "Hidden", enableItem("HIDENA"), false),
    };
    // Indices 0, 1 and 3 (Code 128, QR Code, Code 39): every tile has a box, and QR Code sits at
    // index 1, where jsonNamingSomePages looks for it.
    const QStringList three = four.mid(0, 2) << four.at(3);
    QByteArray zip;
    // The three page files share the same page strings, so the same ids appear in each;
    // i18n/en.xml holds only an empty language element.
    ZDZip::compressToMemory({{"barcodesetting/pages/SymFour.xml", pageFile(four)},
                             {"barcodesetting/pages/SymThree.xml", pageFile(three)},
                             {"barcodesetting/pages/SymNone.xml", pageFile({four.at(4)})},
                             {"i18n/en.xml", "<language/>"}},
                            zip);
    return zip;
}

// Gives the simulated camera its parameter values and its model; UNSENA is never set here, which
// is the enable command the camera lacks, so that tile shows no box.
void prepareCamera(devtest::SimScanner &s)
{
    // Code 128 starts on, so its tile is checked and its first click in enableValues writes 0.
    s.set("D12ENA", "2", "0-2", "2");
    s.set("D12MIN", "4", "1-80", "1");
    // QR Code starts off, which keeps select-all clear for SymFour and SymThree until a test turns
    // it on.
    s.set("QRCENA", "0", "0-1", "1");
    s.set("QRCRGX", "a", "", "");
    // Only the length of the unsupported page exists on the camera; its page still appears in the
    // value JSON.
    s.set("UNSMIN", "3", "1-80", "1");
    s.set("D14ENA", "", "0-2", "2"); // an empty current value counts as on
    s.set("D14MIN", "5", "1-80", "1");
    // Set on the camera, but its group is hidden, so no tile shows it and SymNone yields an empty
    // list.
    s.set("HIDENA", "1", "0-1", "1");
    // The login account, the reply naming kResId, the resource package served on request and a
    // current solution are all set in one model change.
    s.device()->changeModel([](zdsim::SimDeviceModel &m) {
        m.account.user = QStringLiteral("u");
        m.account.password = QStringLiteral("p");
        m.account.loginReply = QByteArray(R"({"resId":")") + kResId + R"(","level":1})";
        m.answersResource = true;
        m.resourcePackage = package();
        // A current solution, so the editing frame opens without its empty-solution question.
        zdsim::SimSolution solution;
        solution.solId = QStringLiteral("S1");
        solution.solName = QStringLiteral("Symbologies");
        m.visionCamera.solutions << solution;
        m.visionCamera.currentId = solution.solId;
        // initTestCase checks isVisionDevice on the connector after the camera starts.
        m.identity.vision = true;
    });
}

QString paramText(const ZDParamTree &tree, const QString &id)
{
    ZDParamValue v;
    return findParam(tree, id, v) ? v.value.toString() : QStringLiteral("<none>");
}

// The look check: with MORVANE_LOOK_DIR set, the widgets the test shows are saved there as PNGs.
void lookGrab(QWidget *w, const QString &name)
{
    // With the variable unset or a null widget nothing is grabbed, so the normal run writes no
    // files.
    const QString dir = qEnvironmentVariable("MORVANE_LOOK_DIR");
    if (!dir.isEmpty() && w)
        w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Trees compared through their XML form (values and types).
QString treeText(const ZDParamTree &tree)
{
    // Whole trees are compared as one string: any change in a value or type shows up as unequal
    // text.
    QString xml;
    paramsToXml(tree, xml);
    return xml;
}

} // namespace

// QtTest runs the private slots in their declared order, so the order of the definitions below
// does not matter; the main window and camera are set up once in initTestCase, and each case
// builds its own panel through show, which cleanup deletes.
class TestSettingControlsSymbology : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void grid_data();
    void grid();
    void enableValues_data();
    void enableValues();
    void selectAllSkipsTileWithoutBox();
    void valueIsUnionAndReadsBack();
    void jsonNamingSomePages_data();
    void jsonNamingSomePages();
    void tileTreesEqualTheirOwnLoad();
    void tilesMadeAtShow_data();
    void tilesMadeAtShow();
    void popupWritesBackOnClose();
    void popupSurvivesItsDialog();
    // Last: it closes the vision editing frame.
    void withoutVisionFrameStaysEmpty();

private:
    // Replaces m_panel, which deletes the previous panel and every control in it; returns null
    // when the page text does not parse or the SYMS control is no ZD1D2DEdit.
    ZD1D2DEdit *show(const QString &xml, bool visible = true);

    // The main window for the whole run; its vision editing frame is what the tiles draw on.
    QScopedPointer<MainFrame> m_frame;
    // The started simulated camera: its connector, scanner id and model are used by the setup and
    // by tileTreesEqualTheirOwnLoad.
    OpenScanner m_camera;
    // Owns the panel under test, so resetting it deletes the control, its tiles and any popup they
    // hold.
    std::unique_ptr<ZDPropertyWidget> m_panel;
};

void TestSettingControlsSymbology::initTestCase()
{
    maintest::initShell();
    MainFrame::setPanelFactory(nullptr);
    m_frame.reset(new MainFrame);
    // Clears the models directory for kResId before login.
    QDir(ZDConfig::instance()->dataPath(QStringLiteral("models")) + QLatin1Char('/') + kResId).removeRecursively();
    // Starts the camera as SYMCAM1 with prepareCamera applied and VXI SUPPORT reported as 1; a
    // failure stops the whole test case.
    QVERIFY(m_camera.start(QStringLiteral("SYMCAM1"), {}, prepareCamera,
                           {{QStringLiteral("VXI SUPPORT"), QStringLiteral("1")}}));
    QVERIFY(m_camera.connector->isVisionDevice());
    // Opens the device panel in vision editing mode, which must create the VisionEditFrame
    // instance checked next.
    m_frame->showPanel(DeviceEditPanel, m_camera.scanner.id, VisionEdit);
    QVERIFY(VisionEditFrame::instance());
    // The frame must use the same connector as this camera, or the tiles would not read this
    // camera's package and values.
    QCOMPARE(VisionEditFrame::instance()->connector().data(), m_camera.connector.data());
}

void TestSettingControlsSymbology::cleanupTestCase()
{
    // The panel is deleted first, while the frame and the connection it reads from are still up.
    m_panel.reset();
    m_frame->showPanel(MainPanel);
    scannertest::logoutAll();
    m_frame.reset();
    // Runs pending deleteLater calls before the application ends.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestSettingControlsSymbology::init()
{
    // Each case needs the vision frame and its connector; withoutVisionFrameStaysEmpty closes the
    // frame, so it has to run last.
    QVERIFY(VisionEditFrame::instance() && VisionEditFrame::instance()->connector());
}

void TestSettingControlsSymbology::cleanup()
{
    m_panel.reset();
    // Deletes pending objects, such as a closed popup, so none carry over into the next case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A property page with one "1D2DEdit" item whose attributes are `xml`.
ZD1D2DEdit *TestSettingControlsSymbology::show(const QString &xml, bool visible)
{
    // The xml argument is pasted into the item's attributes, so an attribute can be tried in any
    // case of its name.
    QDomDocument doc;
    const QString page = QStringLiteral("<Root><Pages><Page Id=\"P\" DisplayName=\"P\"><Group Id=\"G\" DisplayName=\"G\">"
                                        "<Item Id=\"SYMS\" DisplayName=\"Symbologies\" ControlType=\"1D2DEdit\" %1/>"
                                        "</Group></Page></Pages></Root>")
                             .arg(xml);
    if (!doc.setContent(page))
        return nullptr;
    m_panel = std::make_unique<ZDPropertyWidget>();
    m_panel->setProperty(parsePropertyInfo(doc, {}));
    m_panel->resize(500, 400);
    // A hidden panel lets tilesMadeAtShow see the control before any tile widget is made.
    if (visible)
        m_panel->show();
    return qobject_cast<ZD1D2DEdit *>(m_panel->control(QStringLiteral("SYMS")));
}

void TestSettingControlsSymbology::grid_data()
{
    // height is the expected list height in pixels, and -1 marks a hidden list; selectAll is the
    // expected select-all state.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("tiles");
    QTest::addColumn<int>("height");
    QTest::addColumn<QStringList>("checked");
    QTest::addColumn<bool>("selectAll");
    // Two tiles start checked: D12ENA holds 2 and D14ENA holds an empty value, which counts as on.
    QTest::newRow("four tiles, two rows") << "Xml=\"SymFour\"" << QStringList{"D12ENA", "QRCENA", "UNSENA", "D14ENA"} << 146
                                          << QStringList{"D12ENA", "D14ENA"} << false;
    QTest::newRow("three tiles, one row; attribute name in any case")
        << "XML=\"SymThree\"" << QStringList{"D12ENA", "QRCENA", "D14ENA"} << 78 << QStringList{"D12ENA", "D14ENA"} << false;
    // SymNone's only group is hidden, so no tile exists and select-all stays checked over the
    // empty list.
    QTest::newRow("only hidden groups: an empty list leaves select-all checked")
        << "Xml=\"SymNone\"" << QStringList() << -1 << QStringList() << true;
    // A name with no file in the package gives no tiles, but select-all stays clear, unlike
    // SymNone.
    QTest::newRow("no such file") << "Xml=\"SymMissing\"" << QStringList() << -1 << QStringList() << false;
}

void TestSettingControlsSymbology::grid()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, tiles);
    QFETCH(int, height);
    QFETCH(QStringList, checked);
    QFETCH(bool, selectAll);
    ZD1D2DEdit *control = show(xml);
    QVERIFY(control);
    ZDCodeSettingWidget *codes = control->codeWidget();
    QStringList ids;
    QStringList on;
    // Collects every tile's id and checked state in order, and checks that each tile's name label
    // text equals its tooltip.
    for (ZDCodeItem *tile : codes->items()) {
        ids << tile->objectName();
        if (tile->enableBox()->isChecked())
            on << tile->objectName();
        QCOMPARE(tile->findChild<QLabel *>(QStringLiteral("ID_CodeName"))->text(), tile->toolTip());
    }
    QCOMPARE(ids, tiles);
    QCOMPARE(on, checked);
    // The list is shown only when it has tiles.
    QCOMPARE(codes->list()->isVisible(), height > 0);
    if (height > 0)
        QCOMPARE(codes->list()->height(), height);
    else
        QCOMPARE(control->value().toString(), QString()); // nothing contributes: the empty string
    // The unsupported tile hides its box and marks it not checkable through the "Checkable"
    // property.
    if (tiles.contains(QStringLiteral("UNSENA"))) {
        ZDCodeItem *unsupported = codes->items().at(tiles.indexOf(QStringLiteral("UNSENA")));
        QVERIFY(unsupported->enableBox()->isHidden());
        QCOMPARE(unsupported->enableBox()->property("Checkable"), QVariant(false));
    }
    // QR Code is off: select-all is clear.
    QCOMPARE(codes->selectAllBox()->isChecked(), selectAll);
}

void TestSettingControlsSymbology::enableValues_data()
{
    // on is the value a tile writes when its box becomes checked; unchecking writes 0.
    QTest::addColumn<QString>("tile");
    QTest::addColumn<QString>("on");
    QTest::newRow("D12ENA writes 2") << "D12ENA" << "2";
    QTest::newRow("D14ENA writes 2") << "D14ENA" << "2";
    QTest::newRow("any other writes 1") << "QRCENA" << "1";
}

void TestSettingControlsSymbology::enableValues()
{
    QFETCH(QString, tile);
    QFETCH(QString, on);
    ZD1D2DEdit *control = show(QStringLiteral("Xml=\"SymFour\""));
    QVERIFY(control);
    ZDCodeItem *item = nullptr;
    for (ZDCodeItem *t : control->codeWidget()->items())
        if (t->objectName() == tile)
            item = t;
    QVERIFY(item);
    QCheckBox *box = item->enableBox();
    // Two clicks from the start state: D12ENA, on at start, writes 0 then 2; QRCENA, off at start,
    // writes 1 then 0.
    for (int round = 0; round < 2; ++round) {
        const bool before = box->isChecked();
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(box->isChecked(), !before);
        QCOMPARE(paramText(item->values(), tile), before ? QStringLiteral("0") : on);
    }
    // The value carries what the tile's tree holds.
    const QJsonObject json = QJsonDocument::fromJson(control->value().toString().toUtf8()).object();
    ZDParamTree back;
    // paramsFromJson returns false when the object cannot be read into a tree.
    QVERIFY(paramsFromJson(json, back));
    QCOMPARE(paramText(back, tile), paramText(item->values(), tile));
}

void TestSettingControlsSymbology::selectAllSkipsTileWithoutBox()
{
    ZD1D2DEdit *control = show(QStringLiteral("Xml=\"SymFour\""));
    QVERIFY(control);
    ZDCodeSettingWidget *codes = control->codeWidget();
    const QList<ZDCodeItem *> tiles = codes->items();
    // Index 2 in SymFour is the unsupported page; the next line checks this before relying on it.
    ZDCodeItem *unsupported = tiles.at(2);
    QCOMPARE(unsupported->objectName(), QStringLiteral("UNSENA"));
    const QString untouched = treeText(unsupported->values());
    // Clear at start because QR Code is off.
    QVERIFY(!codes->selectAllBox()->isChecked());

    // Checks every boxed tile, each writing its own on value, and leaves the boxless tile's whole
    // tree as it was.
    codes->selectAllBox()->click();
    QVERIFY(codes->selectAllBox()->isChecked());
    QCOMPARE(paramText(tiles.at(0)->values(), "D12ENA"), QStringLiteral("2"));
    QCOMPARE(paramText(tiles.at(1)->values(), "QRCENA"), QStringLiteral("1"));
    QCOMPARE(paramText(tiles.at(3)->values(), "D14ENA"), QStringLiteral("2"));
    QCOMPARE(treeText(unsupported->values()), untouched);
    QVERIFY(!unsupported->enableBox()->isChecked());

    // One box cleared by hand clears select-all; checking it again sets it (the boxless tile is
    // not counted).
    QTest::mouseClick(tiles.at(1)->enableBox(), Qt::LeftButton);
    QVERIFY(!codes->selectAllBox()->isChecked());
    QTest::mouseClick(tiles.at(1)->enableBox(), Qt::LeftButton);
    QVERIFY(codes->selectAllBox()->isChecked());

    // Clearing select-all writes 0 into each boxed tile.
    codes->selectAllBox()->click();
    for (ZDCodeItem *t : tiles)
        if (t != unsupported)
            QCOMPARE(paramText(t->values(), t->objectName()), QStringLiteral("0"));
    QCOMPARE(treeText(unsupported->values()), untouched);
}

void TestSettingControlsSymbology::valueIsUnionAndReadsBack()
{
    // Registered with the value type of items that name no ReturnType.
    QCOMPARE(ZDControlsMnt::instance()->valueType(QStringLiteral("1D2DEdit")), QStringLiteral("1D2DJSON"));
    ZD1D2DEdit *control = show(QStringLiteral("Xml=\"SymFour\""));
    QVERIFY(control);
    QJsonObject expected;
    // Merges every tile's tree into one object, so the control's value must be their union in
    // compact JSON.
    for (ZDCodeItem *t : control->codeWidget()->items())
        QVERIFY(paramsToJson(t->values(), expected));
    const QString before = control->value().toString();
    QCOMPARE(before, QString::fromUtf8(QJsonDocument(expected).toJson(QJsonDocument::Compact)));
    // QJsonObject keeps its keys sorted; UNSENA appears despite having no box, and the hidden page
    // does not.
    QCOMPARE(expected.keys(), (QStringList{"D12ENA", "D14ENA", "QRCENA", "UNSENA"}));
    // The spin box value comes from the camera's D12MIN, not from the page file.
    QCOMPARE(paramText(control->codeWidget()->items().at(0)->values(), "D12MIN"), QStringLiteral("4"));

    control->codeWidget()->selectAllBox()->click();
    QVERIFY(control->value().toString() != before);
    // Writing the earlier JSON back restores both the tile trees and the box states derived from
    // them.
    control->setWidgetValue(before);
    QCOMPARE(control->value().toString(), before);
    QVERIFY(!control->codeWidget()->items().at(1)->enableBox()->isChecked()); // QR Code off again
    QVERIFY(!control->codeWidget()->selectAllBox()->isChecked());

    // Text that is no JSON object changes nothing.
    for (const QString &bad : {QStringLiteral("{"), QStringLiteral("[1,2]"), QStringLiteral("not json")}) {
        control->setWidgetValue(bad);
        QCOMPARE(control->value().toString(), before);
    }
}

// Keys are page id, then group id, then a list of Id and Param pairs.
void TestSettingControlsSymbology::jsonNamingSomePages_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("changed");
    // A page absent from SymThree must leave every tile untouched.
    QTest::newRow("a page the file lacks") << R"({"NOPAGE":{"G":[{"Id":"NOPAGE","Param":"1"}]}})" << QStringList();
    QTest::newRow("one of three pages")
        << R"({"QRCENA":{"QRCENAG":[{"Id":"QRCENA","Param":"1"},{"Id":"QRCRGX","Param":"b+"}]}})" << QStringList{"QRCENA"};
}

void TestSettingControlsSymbology::jsonNamingSomePages()
{
    QFETCH(QString, json);
    QFETCH(QStringList, changed);
    ZD1D2DEdit *control = show(QStringLiteral("Xml=\"SymThree\""));
    QVERIFY(control);
    // Snapshot of each tile's tree, keyed by tile name, to see which tiles the JSON changed.
    QMap<QString, QString> before;
    for (ZDCodeItem *t : control->codeWidget()->items())
        before.insert(t->objectName(), treeText(t->values()));
    control->setWidgetValue(json);
    for (ZDCodeItem *t : control->codeWidget()->items()) {
        // A tile changes exactly when its page is named in the JSON.
        QCOMPARE(treeText(t->values()) != before.value(t->objectName()), changed.contains(t->objectName()));
    }
    if (!changed.isEmpty()) {
        // In SymThree the QR tile is at index 1; once on, all three boxed tiles are on, so
        // select-all becomes checked.
        ZDCodeItem *qr = control->codeWidget()->items().at(1);
        QVERIFY(qr->enableBox()->isChecked());
        QCOMPARE(paramText(qr->values(), "QRCRGX"), QStringLiteral("b+"));
        QVERIFY(control->codeWidget()->selectAllBox()->isChecked());
    }
}

void TestSettingControlsSymbology::tileTreesEqualTheirOwnLoad()
{
    // The grid fills every tile from one load of the file; each tile's tree is what loading the
    // file for that page alone gives.
    ZD1D2DEdit *control = show(QStringLiteral("Xml=\"SymFour\""));
    QVERIFY(control);
    for (ZDCodeItem *t : control->codeWidget()->items()) {
        ZDParamTree own;
        // The tile's object name is its page id; the returned page info is owned and freed by the
        // unique_ptr.
        std::unique_ptr<_tagZDPropertyInfo> info(m_camera.model->loadPage(QStringLiteral("SymFour"), &own, t->objectName()));
        QVERIFY(info);
        QCOMPARE(treeText(t->values()), treeText(own));
        // A non-empty tree keeps the comparison above from passing on two empty trees.
        QVERIFY(!treeText(own).isEmpty());
    }
}

void TestSettingControlsSymbology::tilesMadeAtShow_data()
{
    QTest::addColumn<QString>("json");
    // An empty string means setWidgetValue is not called at all.
    QTest::newRow("the device's values") << QString();
    QTest::newRow("QR Code on, a page the file lacks")
        << R"({"QRCENA":{"QRCENAG":[{"Id":"QRCENA","Param":"1"},{"Id":"QRCRGX","Param":"b+"}]},"NOPAGE":{"G":[{"Id":"NOPAGE","Param":"1"}]}})";
    QTest::newRow("no JSON object") << QStringLiteral("[1,2]");
}

void TestSettingControlsSymbology::tilesMadeAtShow()
{
    // A page not shown yet has no tile widgets; its value and select-all box come from the tiles'
    // data, and the tiles made at the show are those a shown page has.
    QFETCH(QString, json);
    // The reference values come from a shown panel.
    ZD1D2DEdit *shown = show(QStringLiteral("Xml=\"SymThree\""));
    QVERIFY(shown);
    if (!json.isEmpty())
        shown->setWidgetValue(json);
    const QString value = shown->value().toString();
    const bool all = shown->codeWidget()->selectAllBox()->isChecked();
    QStringList on;
    for (ZDCodeItem *t : shown->codeWidget()->items())
        if (t->enableBox()->isChecked())
            on << t->objectName();

    // This show deletes the first panel, so shown is not touched after this point.
    ZD1D2DEdit *hidden = show(QStringLiteral("Xml=\"SymThree\""), false);
    QVERIFY(hidden);
    if (!json.isEmpty())
        hidden->setWidgetValue(json);
    // No tile widgets exist yet, but the value and select-all already match the shown reference.
    QCOMPARE(hidden->codeWidget()->list()->count(), 0);
    QCOMPARE(hidden->value().toString(), value);
    QCOMPARE(hidden->codeWidget()->selectAllBox()->isChecked(), all);
    // Showing the panel makes the three tiles, with the same checked boxes and value as before.
    m_panel->show();
    QCOMPARE(hidden->codeWidget()->list()->count(), 3);
    QStringList onAfter;
    for (ZDCodeItem *t : hidden->codeWidget()->items())
        if (t->enableBox()->isChecked())
            onAfter << t->objectName();
    QCOMPARE(onAfter, on);
    QCOMPARE(hidden->value().toString(), value);
    QCOMPARE(hidden->codeWidget()->selectAllBox()->isChecked(), all);
    QVERIFY(hidden->codeWidget()->list()->isVisible());
}

void TestSettingControlsSymbology::withoutVisionFrameStaysEmpty()
{
    // Showing the main panel and running deferred deletes removes the vision frame; the following
    // check confirms it.
    m_frame->showPanel(MainPanel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!VisionEditFrame::instance());
    ZD1D2DEdit *control = show(QStringLiteral("Xml=\"SymFour\""));
    QVERIFY(control);
    // Without the frame no tiles are made, the list stays hidden and the value is the empty
    // string.
    QVERIFY(control->codeWidget()->items().isEmpty());
    QVERIFY(!control->codeWidget()->list()->isVisible());
    QCOMPARE(control->value().toString(), QString());
}

void TestSettingControlsSymbology::popupWritesBackOnClose()
{
    ZD1D2DEdit *control = show(QStringLiteral("Xml=\"SymFour\""));
    QVERIFY(control);
    QCOMPARE(control->codeWidget()->items().size(), 4);
    ZDCodeItem *code128 = control->codeWidget()->items().at(0);
    // A click on a tile's name label opens its popup, made as a child of that tile.
    QTest::mouseClick(code128->nameLabel(), Qt::LeftButton);
    // QPointer becomes null when the popup is deleted, which later checks use.
    QPointer<ZDCodePopupWidget> popup = code128->findChild<ZDCodePopupWidget *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    ZDPropertyWidget *props = popup->propertyWidget();
    lookGrab(m_panel.get(), QStringLiteral("symbology_grid"));
    lookGrab(popup, QStringLiteral("symbology_popup"));
    // The popup shows the tile's tree.
    QCOMPARE(props->control(QStringLiteral("D12MIN"))->value().toString(), QStringLiteral("4"));
    QCOMPARE(props->control(QStringLiteral("D12ENA"))->value().toString(), QStringLiteral("2"));

    // The enable setting reaches the box at once; other edits wait for the close.
    props->control(QStringLiteral("D12ENA"))->setValue(QStringLiteral("0"));
    // The box unchecks as soon as the enable setting changes, without closing the popup.
    QTRY_VERIFY(!code128->enableBox()->isChecked());
    props->control(QStringLiteral("D12MIN"))->setValue(9);
    // The length edit is not yet in the tile tree or the control's value.
    QCOMPARE(paramText(code128->values(), "D12MIN"), QStringLiteral("4"));
    QVERIFY(!control->value().toString().contains(QLatin1String("\"9\"")));
    // Closing deletes the popup once deferred deletes run, and only then are its edits in the tile
    // tree: D12MIN 9 and D12ENA 0.
    popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!popup);
    QCOMPARE(paramText(code128->values(), "D12MIN"), QStringLiteral("9"));
    QCOMPARE(paramText(code128->values(), "D12ENA"), QStringLiteral("0"));

    // Opened again it shows the earlier edits.
    QTest::mouseClick(code128->nameLabel(), Qt::LeftButton);
    // A new popup is built from the tile tree, so it shows the 9 written at the last close.
    popup = code128->findChild<ZDCodePopupWidget *>();
    QVERIFY(popup);
    QCOMPARE(popup->propertyWidget()->control(QStringLiteral("D12MIN"))->value().toString(), QStringLiteral("9"));
    // A tile deleted with its popup open: nothing is written into it.
    m_panel.reset();
    // The popup goes with its tile when the panel is deleted.
    QVERIFY(!popup);
}

void TestSettingControlsSymbology::popupSurvivesItsDialog()
{
    ZD1D2DEdit *control = show(QStringLiteral("Xml=\"SymFour\""));
    QVERIFY(control);
    // The panel window is made active before the popup opens.
    m_panel->activateWindow();
    QCOMPARE(control->codeWidget()->items().size(), 4);
    ZDCodeItem *qr = control->codeWidget()->items().at(1);
    QTest::mouseClick(qr->nameLabel(), Qt::LeftButton);
    QPointer<ZDCodePopupWidget> popup = qr->findChild<ZDCodePopupWidget *>();
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible());
    ZDControlBase *pattern = popup->propertyWidget()->control(QStringLiteral("QRCRGX"));
    QVERIFY(pattern);
    // The pattern control's push button opens a RegExpDialog.
    auto *edit = pattern->widget()->findChild<QPushButton *>();
    QVERIFY(edit);

    bool aliveDuring = false;
    bool opened = false;
    // Registers a handler that runs while a RegExpDialog is modal; it has to be set before the
    // click that opens the dialog.
    widgettest::whenModal<RegExpDialog>([&](RegExpDialog *dialog) {
        opened = true;
        // The dialog holds the activation: whatever was to be deleted now is.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Records whether the popup outlived the flush of pending deletes while the dialog was
        // open.
        aliveDuring = !popup.isNull();
        // Sets the pattern on the dialog directly and accepts it, which ends the modal run and
        // returns from the click.
        dialog->regExp = QStringLiteral("ab+");
        dialog->accept();
    });
    edit->click();
    QVERIFY(opened);
    QVERIFY(aliveDuring);
    // A second flush after the dialog is gone: the popup must still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(popup);
    QTRY_VERIFY(popup->isVisible()); // back once the dialog is gone
    // The accepted pattern is shown in the popup's control.
    QCOMPARE(pattern->value().toString(), QStringLiteral("ab+"));
    // Closing the popup writes the pattern into the QR tile tree and from there into the control's
    // JSON value.
    popup->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!popup);
    QCOMPARE(paramText(qr->values(), "QRCRGX"), QStringLiteral("ab+"));
    QVERIFY(control->value().toString().contains(QLatin1String("ab+")));
}

// Builds the application and runs the slots in declared order.
QTEST_MAIN(TestSettingControlsSymbology)
#include "tst_settingcontrols_symbology.moc"
