// The solution editor in the vision edit frame against a simulated camera on loopback, logged in
// through the real connector and registry and opened by the device edit panel in mode 3, with a
// resource package of its own (toolkit settings, the solution output description): fixture
// solutions served through SOLDAT, loaded into the pages and saved, the SOLSAV document compared
// with its golden file parsed (Python's xml.etree); malformed solutions; export, restore and the
// save paths; the workflow page (limit, clear, delete, the workflow editor's finish) and the
// solution output element.

#include "DeepXml.h"
#include "DeviceTestFixture.h"
#include "Oracle.h"
#include "WidgetTestEnv.h"
#include "XmlCompare.h"

#include "ZDZip.h"
#include "base/IPluginWidget.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyWidget.h"
#include "device/DeviceHooks.h"
#include "device/ZDDeviceResource.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceEditClient.h"
#include "visioneditor/Install.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/solution/OutputConfig.h"
#include "visioneditor/solution/ResultDisplayDlg.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "visioneditor/solution/WorkflowDialogs.h"
#include "visioneditor/solution/WorkflowListWidget.h"
#include "visioneditor/solution/WorkflowManage.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/ButtonsEx.h"
#include "widgets/ComboBoxEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/ToastLabel.h"
#include "widgets/ToggleButton.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {

// Drives the solution editor end to end. Each test builds an Editor on the stack, which logs a
// simulated camera in with a generated resource package and a given solution, opens the device
// edit panel in vision-edit mode and reaches the editor's pages. Tests act through clicks, slots
// and handlers for modal dialogs. They then read back what reached the camera: request codes are
// counted in the simulator's payloads, and recorded SOLSAV requests are decoded. init installs a
// fresh OverlayWindow as the global main frame so the waiting dialog can be watched, and cleanup
// removes it and restores the standard file dialogs.
constexpr char kNakByte = 0x15;
// Both directories come from compile-time definitions. kFixtures holds the input solutions under
// solutions/ and their golden saved forms under saved/, with the same base name; kPackage holds
// the common descriptions that package() copies into every resource package.
const QString kFixtures = QStringLiteral(VISIONEDITOR_FIXTURES);
const QString kPackage = QStringLiteral(VISION_FIXTURES "/package");

// Stands in for the main frame's waiting-dialog overlay. It records each request to show the
// dialog and whether one is still open, so a test can check that a save showed the dialog and
// closed it again.
class OverlayWindow : public QWidget, public IMainFrameOverlay
{
public:
    int shown = 0;
    bool open = false;
    QStringList texts;
    // The cancel callback and its receiver are ignored; only the shown text is kept, in call
    // order.
    void showWaittingDlg(QString text, QString, FunCancelClicked, QObject *) override
    {
        ++shown;
        open = true;
        texts << text;
    }
    void closeWaittingDlg() override { open = false; }
};

// A missing or unreadable file gives an empty array, which then reaches the camera or the package
// as empty content instead of failing here.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The camera's resource package: texts, the toolkit with the given settings, the common
// descriptions of the fixture package.
QByteArray package(const QString &settings)
{
    // The settings text is spliced in as raw XML, so it must itself be well formed. The single
    // Group with the vxCamera tool is what a workflow saved in the workflow editor is later
    // checked to contain.
    const QByteArray toolkit = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Toolkit><Settings>" + settings.toUtf8() +
                               "</Settings><Group Id=\"capture\" DisplayName=\"Capture\"><Tool Id=\"vxCamera\" "
                               "DisplayName=\"Camera\"/></Group></Toolkit>";
    const QList<QPair<QString, QByteArray>> entries{
        {QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")},
        {QStringLiteral("toolkit/toolkit.xml"), toolkit},
        {QStringLiteral("common/SolutionOutputs.xml"), readFile(kPackage + QStringLiteral("/common/SolutionOutputs.xml"))},
        {QStringLiteral("common/WorkflowOutputs.xml"), readFile(kPackage + QStringLiteral("/common/WorkflowOutputs.xml"))}};
    // Every entry is packed into one in-memory archive; if compression fails the package is empty,
    // and open() then passes that empty package on to the simulator.
    QByteArray zip;
    return ZDZip::compressToMemory(entries, zip) ? zip : QByteArray();
}

// Looks the key up in the language loaded in initTestCase, so expected texts follow the same
// translation the widgets use.
QString idsText(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

// Owns one opened editor session for the length of a test. The QPointers turn null when their
// objects are destroyed elsewhere, for example when a test deletes the panel from inside a dialog.
struct Editor
{
    devtest::SimCamera camera;
    QString id;
    QPointer<ZDDeviceConnector> connector;
    QPointer<DeviceEditClient> panel;
    QPointer<VisionEditFrame> frame;

    // `settings`: the toolkit's Param elements; each distinct text gets its own package.
    bool open(const QString &deviceId, const QByteArray &solution, const QString &solName = QStringLiteral("Alpha"),
              const QString &settings = QStringLiteral("<Param Id=\"max_workflows\">3</Param>"))
    {
        id = deviceId;
        // The resource id is "WF" followed by the hex hash of the settings text. Two calls with
        // the same settings therefore reuse one id, and different settings never share a package
        // under one id unless their hashes collide.
        const QByteArray resId = "WF" + QByteArray::number(qHash(settings), 16);
        connector = camera.openWithCurrentSolution(id, resId, package(settings), solution, solName);
        if (!connector)
            return false;
        // The panel is shown and sized before setParam so the frame is built in a visible window.
        // Mode VisionEdit selects the vision edit frame, checked by the cast below.
        panel = new DeviceEditClient;
        panel->resize(1400, 800);
        panel->show();
        panel->setParam(id, int(VisionEdit));
        frame = qobject_cast<VisionEditFrame *>(panel->frame());
        // Succeeds only when the panel built a VisionEditFrame and that frame already holds a
        // solution editor.
        return frame && editor();
    }
    // The panel is deleted before the devices are disconnected, while its connector is still
    // logged in. If a test already destroyed the panel, data() is null and the delete does
    // nothing.
    ~Editor()
    {
        delete panel.data();
        ZDLoginedDevicesManage::instance()->disconnectAllDevicesEx();
    }
    SolutionEditFrame *editor() const { return frame ? frame->solutionEditor() : nullptr; }
    // Dereferences editor() without a check, so it and the helpers built on it are only valid
    // after open() returned true.
    WorkflowManage *workflows() const { return editor()->workflowPage(); }
    WorkflowListWidget *list() const { return workflows()->list(); }
    CommonOutputSetting *outputs() const
    {
        // The output page is looked up by the Config Id the solution uses; a null result means
        // that description is missing from the package.
        return qobject_cast<CommonOutputSetting *>(editor()->outputPage()->item(QStringLiteral("SolutionOutputs")));
    }
    void change(const std::function<void(zdsim::SimVisionCamera &)> &f)
    {
        camera.sim.device()->changeModel([&](zdsim::SimDeviceModel &m) { f(m.visionCamera); });
    }
    // Reads by running changeModel with a lambda that only copies the model out, so callers get a
    // snapshot that later replies do not change.
    zdsim::SimVisionCamera state() const
    {
        zdsim::SimVisionCamera copy;
        camera.sim.device()->changeModel([&](zdsim::SimDeviceModel &m) { copy = m.visionCamera; });
        return copy;
    }
    void serve(const QByteArray &solution)
    {
        // Replaces what the first stored solution holds, so the next SOLDAT fetch, for example
        // through a restore, loads this text.
        change([&](zdsim::SimVisionCamera &v) { v.solutions[0].data = solution; });
    }
    // The solution documents the camera was sent (SOLSAV), in order.
    QStringList saved() const
    {
        QStringList out;
        for (const auto &r : state().recorded)
            if (r.first == QLatin1String("SOLSAV"))
                out << QString::fromUtf8(zdsim::SimVisionCamera::readNamedFields(r.second).value("solData"));
        return out;
    }
    int count(const char *code) const
    {
        int n = 0;
        for (const QByteArray &p : camera.sim.payloads())
            n += p.mid(1, 6) == code ? 1 : 0;
        return n;
    }
    QStringList toasts() const
    {
        QStringList out;
        for (ToastLabel *t : frame->findChildren<ToastLabel *>())
            out << t->text();
        return out;
    }
    // Deletes the toast widgets at once so the next toasts() check sees only toasts raised after
    // this call.
    void dropToasts() const { qDeleteAll(frame->findChildren<ToastLabel *>()); }
    QStringList rowNames() const
    {
        QStringList out;
        for (WorkflowListItem *r : list()->rows())
            out << r->workflowInfo().displayName;
        return out;
    }
};

// A page whose element text does not parse, or that cannot write it.
class BrokenPage : public EditNavPage
{
public:
    using EditNavPage::EditNavPage;
    // Starts true so the page first takes part in saves; pageElementFaults sets it false to make
    // saving fail.
    bool writes = true;
    // Key 5 is not one of the keys the tests switch to (0 and 1), so adding this page does not
    // change which page is current.
    int pageKey() const override { return 5; }
    QString elementName() const override { return QStringLiteral("Broken"); }
    void reserved() override {}
    bool loadXml(const QString &, const QVariant &) override { return true; }
    bool saveXml(QString &xml, const QVariant &) override
    {
        // The text is deliberately not well formed (an unclosed child), whatever writes says, so
        // the save path has to parse it before splicing it in.
        xml = QStringLiteral("<Broken><unclosed></Broken>");
        return writes;
    }
};

// Compares a document with a golden file through Python's xml.etree.
QString differsFromGolden(const QString &golden, const QString &actual)
{
    // The directory and the file in it are removed when the function returns, after the script has
    // finished with them.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("actual.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write");
    f.write(actual.toUtf8());
    f.close();
    // The script gets the golden path and the written path. Exit code 0 means equal; otherwise its
    // stdout and stderr, joined, are returned as the difference report.
    const oracle::Result r = oracle::run(QStringLiteral("/usr/bin/python3"),
                                         {QStringLiteral(VISIONEDITOR_SOURCE "/same_xml.py"), golden, path});
    return r.exitCode == 0 ? QString() : QString::fromUtf8(r.out + r.err);
}

} // namespace

class TstVisionEditorSolution : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formAndLooks();
    void fixtures_data();
    void fixtures();
    void malformed_data();
    void malformed();
    void exportSolution();
    void restoreRefetches();
    void savePaths();
    void refusedSwitchKeepsButton();
    void pageElementFaults();
    void resultDisplayChooser();

    void workflowLimit_data();
    void workflowLimit();
    void limitAfterEmptySolution();
    void addThroughDialog();
    void frameGoneDuringDialogs();
    void clearAndDelete();
    void workflowEditorFinish();
    void workflowEditorSaveRefused();
    void secondEditorRefused();

    void outputsElement_data();
    void outputsElement();
    void outputsToggleBack();
    void outputsEmptyPanel();

private:
    OverlayWindow *m_main = nullptr;
};

// Runs once: device and widget environments, the core UI controls the output panel needs, the
// English texts idsText relies on, and the vision editor's registration.
void TstVisionEditorSolution::initTestCase()
{
    devtest::initDeviceModelTest();
    widgettest::initEnvironment();
    initCoreUiLibrary(); // the property controls of the output panel
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    installVisionEditor();
}

void TstVisionEditorSolution::init()
{
    // A new overlay per test, so the shown count and the recorded texts start empty in each test.
    m_main = new OverlayWindow;
    ::mainFrame = m_main;
}

void TstVisionEditorSolution::cleanup()
{
    ::mainFrame = nullptr;
    delete m_main;
    m_main = nullptr;
    // Resets the file-dialog hooks, because tests install lambdas that capture their local
    // variables by reference and must not be called after the test returns.
    fileDialogCalls() = FileDialogCalls::standard();
}

void TstVisionEditorSolution::formAndLooks()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SEFORM1"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"))));
    SolutionEditFrame *e = d.editor();
    QCOMPARE(SolutionEditFrame::instance(), e);
    // 434 is the fixed width the editor frame is expected to have in a panel resized to 1400 by
    // 800.
    QCOMPARE(e->width(), 434);
    for (const char *name : {"stackedWidget", "pageEdit", "widgetEdit", "widgetTop", "widgetTitle", "btnWorkflowManage",
                             "btnOutputConfig", "widgetTools", "btnResultDisplay", "btnExport", "widgetCenter",
                             "stackedWidgetEdit", "widgetBottom", "btnRestore", "btnSave"})
        QVERIFY2(e->findChild<QWidget *>(QString::fromLatin1(name)), name);
    const SolutionEditFrameUi &ui = e->ui();
    QCOMPARE(ui.stackedWidget->currentWidget(), ui.pageEdit);
    QVERIFY(ui.btnResultDisplay->isHidden());
    QVERIFY(ui.widgetBottom->isHidden());
    QVERIFY(ui.btnWorkflowManage->isChecked());
    QCOMPARE(ui.btnWorkflowManage->text(), idsText("#IDS_Step_WorkflowManage"));
    QCOMPARE(ui.btnSave->text(), idsText("#IDS_SaveToDevice"));
    QCOMPARE(ui.btnExport->toolTip(), idsText("#IDS_ExportToLocal"));
    QCOMPARE(e->currentPage(), e->pageByKey(0));
    QCOMPARE(e->solutionName(), QStringLiteral("Alpha"));
    QCOMPARE(e->deviceResource().data(), d.connector->deviceResource().data());
    // The rows: badge, name, four buttons; the trigger ids reach the run panel.
    QCOMPARE(d.rowNames(), (QStringList{"Inspect", "Fresh"}));
    WorkflowListItem *row = d.list()->rows().first();
    QCOMPARE(row->triggerIdLabel()->text(), QStringLiteral("1"));
    // The run panel's trigger choice holds two entries here, matching the fixture's two rows.
    QCOMPARE(d.frame->ui().cbxTriggerId->count(), 2);
    // isVisibleTo the page is used rather than isVisible, so the check holds whatever the
    // visibility of the page's parents.
    QVERIFY(!d.workflows()->ui().btnCopy->isVisibleTo(d.workflows()));
    QCOMPARE(d.workflows()->ui().btnAdd->text().trimmed(), idsText("#IDS_NewWorkflow"));
    // The output page holds the description of the package, with the loaded values.
    CommonOutputSetting *out = d.outputs();
    QVERIFY(out);
    QVERIFY(!out->toggleButton()->isChecked());
    QVERIFY(out->panel()->control(QStringLiteral("out_prefix")));
    // "X:" is the prefix stored in this fixture; a solution without an Outputs element loads "R:"
    // instead, as outputsElement shows.
    QCOMPARE(out->panel()->control(QStringLiteral("out_prefix"))->value().toString(), QStringLiteral("X:"));
    QCOMPARE(out->titleLabel()->text(), idsText("#IDS_OutputConfig_ResultOutput"));
}

void TstVisionEditorSolution::fixtures_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("two workflows, one never edited") << "two_workflows" << QStringList{"Inspect", "Fresh"};
    QTest::newRow("condition nested in a loop") << "nested" << QStringList{"Loop"};
    QTest::newRow("regions") << "rois" << QStringList{"Regions"};
    QTest::newRow("duplicate top-level tags: the last") << "duplicates" << QStringList{"Second"};
}

void TstVisionEditorSolution::fixtures()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, rows);
    Editor d;
    // The input is solutions/<fixture>.xml; the golden file compared after saving is
    // saved/<fixture>.xml.
    QVERIFY(d.open(QStringLiteral("SEFIX1"), readFile(kFixtures + QStringLiteral("/solutions/%1.xml").arg(fixture))));
    QCOMPARE(d.rowNames(), rows);
    // A freshly loaded solution must not mark either page changed; otherwise opening alone would
    // show the save bar.
    QVERIFY(!d.editor()->workflowPage()->isChanged());
    QVERIFY(!d.editor()->outputPage()->isChanged());
    d.editor()->doSaveSolution();
    const QStringList sent = d.saved();
    QCOMPARE(sent.size(), 1);
    const QString diff = differsFromGolden(kFixtures + QStringLiteral("/saved/%1.xml").arg(fixture), sent.first());
    // The full diff goes to stderr because QVERIFY2 below only reports the fixture name.
    if (!diff.isEmpty())
        std::fprintf(stderr, "%s\n", qPrintable(diff));
    QVERIFY2(diff.isEmpty(), qPrintable(fixture));
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_SaveSolution_Success")});
}

void TstVisionEditorSolution::malformed_data()
{
    QTest::addColumn<QByteArray>("solution");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<bool>("outputOn");
    // One valid workflow element, wrapped in wrong roots or versions below so that only the
    // wrapper decides whether the row loads.
    const QByteArray one = R"(<Workflows><Workflow Uuid="k1" DisplayName="K"/></Workflows>)";
    QTest::newRow("empty") << QByteArray() << QStringList() << true;
    QTest::newRow("not xml") << QByteArray("<Solution ZDVision=\"1.0\"><Workflows>") << QStringList() << true;
    QTest::newRow("another root") << QByteArray("<Other ZDVision=\"1.0\">" + one + "</Other>") << QStringList() << true;
    QTest::newRow("another version") << QByteArray("<Solution ZDVision=\"2.0\">" + one + "</Solution>") << QStringList()
                                     << true;
    QTest::newRow("no version") << QByteArray("<Solution>" + one + "</Solution>") << QStringList() << true;
    // Both a missing Uuid and an empty one drop the workflow; only C, which has a uuid, becomes a
    // row.
    QTest::newRow("workflow without uuid")
        << QByteArray(R"(<Solution ZDVision="1.0"><Workflows><Workflow DisplayName="A"/><Workflow Uuid="" DisplayName="B"/>)"
                      R"(<Workflow Uuid="c1" DisplayName="C"/></Workflows></Solution>)")
        << QStringList{"C"} << true;
    // Refused before a document is built: Qt's DOM builds and frees its tree recursively.
    for (const int levels : {100000, 1000000})
        QTest::addRow("%d levels", levels)
            << deepxml::nested(levels, "<Solution ZDVision=\"1.0\"><Workflows><Workflow Uuid=\"d1\" DisplayName=\"D\">",
                               "</Workflow></Workflows></Solution>", "Nodes")
            << QStringList() << true;
    // The only row with output off: Workflows cannot be read as a list, yet the Outputs element is
    // still applied, with Enable="0".
    QTest::newRow("workflows not parsable as a list")
        << QByteArray(R"(<Solution ZDVision="1.0"><Workflows>text only</Workflows><Outputs><Config Id="SolutionOutputs" Enable="0"/></Outputs></Solution>)")
        << QStringList() << false;
}

void TstVisionEditorSolution::malformed()
{
    QFETCH(QByteArray, solution);
    QFETCH(QStringList, rows);
    QFETCH(bool, outputOn);
    Editor d;
    // Every case starts from a loaded row "Old", so an empty row list afterwards proves the bad
    // solution replaced it.
    QVERIFY(d.open(QStringLiteral("SEBAD1"), R"(<Solution ZDVision="1.0"><Workflows><Workflow Uuid="o1" DisplayName="Old"/></Workflows></Solution>)"));
    QCOMPARE(d.rowNames(), QStringList{"Old"});
    d.serve(solution);
    // A restore fetches the served text again and reloads both pages from it.
    d.editor()->doRestoreSolution();
    QCOMPARE(d.rowNames(), rows);
    QCOMPARE(d.outputs()->toggleButton()->isChecked(), outputOn);
    // A reload, even of bad input, does not count as an edit: no save bar and no toast.
    QVERIFY(!d.editor()->ui().widgetBottom->isVisible());
    QVERIFY(d.toasts().isEmpty());
}

void TstVisionEditorSolution::exportSolution()
{
    Editor d;
    // An empty solution name, so the proposed file name checked below is the one used when no name
    // is set.
    QVERIFY(d.open(QStringLiteral("SEEXP1"), readFile(kFixtures + QStringLiteral("/solutions/nested.xml")), QString()));
    QTemporaryDir dir;
    QString proposed, filter;
    QString answer = dir.filePath(QStringLiteral("out"));
    // Records the proposed start path and the filter and answers with a path without extension;
    // the file is then expected at out.vx, so the editor appends the extension.
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &start, const QString &f) {
        proposed = start;
        filter = f;
        return answer;
    };
    d.editor()->ui().btnExport->click();
    QCOMPARE(QFileInfo(proposed).fileName(), QStringLiteral("VXision"));
    QCOMPARE(filter, QStringLiteral("Taluvo Vision (*.vx)"));
    const QByteArray written = readFile(dir.filePath(QStringLiteral("out.vx")));
    QString built;
    // buildSolutionXml returns 1 when it built the document; the exported file must match that
    // document in canonical form.
    QCOMPARE(d.editor()->buildSolutionXml(built), 1);
    QCOMPARE(xmltest::canonical(QString::fromUtf8(written)), xmltest::canonical(built));
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_ExportSolution_Success")});
    // Export writes only the local file; no SOLSAV reaches the camera.
    QCOMPARE(d.count("SOLSAV"), 0);

    // Cancelled: nothing.
    d.dropToasts();
    // An empty answer acts as a cancelled dialog: no file and no toast.
    answer.clear();
    d.editor()->doExportSolution();
    QVERIFY(d.toasts().isEmpty());

    // Without workflows: the page's tip only.
    d.list()->clear(true);
    proposed.clear();
    d.editor()->doExportSolution();
    QVERIFY(proposed.isEmpty());
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_AddWorkflow_Tips")});
}

void TstVisionEditorSolution::restoreRefetches()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SEREST1"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"))));
    // Counted after open, since opening already fetched the solution once.
    const int fetched = d.count("SOLDAT");
    // Deleting a row directly marks the solution changed, which shows the bottom bar that holds
    // Restore.
    d.list()->deleteWorkflow(QStringLiteral("wfNew001"));
    QVERIFY(d.editor()->ui().widgetBottom->isVisible());
    QTest::mouseClick(d.editor()->ui().btnRestore, Qt::LeftButton);
    QCOMPARE(d.count("SOLDAT"), fetched + 1);
    QCOMPARE(d.rowNames(), (QStringList{"Inspect", "Fresh"}));
    QVERIFY(!d.editor()->ui().widgetBottom->isVisible());
}

void TstVisionEditorSolution::savePaths()
{
    Editor d;
    // A solution element with no workflows, used to reach the no-workflow refusal first.
    QVERIFY(d.open(QStringLiteral("SESAVE1"), R"(<Solution ZDVision="1.0"/>)"));
    // No workflow: the page's tip, nothing sent, no waiting widget.
    d.editor()->doSaveSolution();
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_AddWorkflow_Tips")});
    QCOMPARE(d.count("SOLSAV"), 0);
    QVERIFY(!m_main->texts.contains(idsText("#IDS_SaveSolution_ing")));
    d.dropToasts();

    // A change shows the bar and turns the run controls off.
    d.list()->addWorkflow(QStringLiteral("A"), QStringLiteral("4"));
    QVERIFY(d.editor()->ui().widgetBottom->isVisible());
    QVERIFY(!d.frame->ui().widgetCtrl->isEnabled());

    // Refused by the camera: the failure toast, the bar stays.
    d.change([](zdsim::SimVisionCamera &v) { v.overrideReply(QStringLiteral("SOLSAV"), QByteArray(), kNakByte, 1); });
    QTest::mouseClick(d.editor()->ui().btnSave, Qt::LeftButton);
    // The request was sent and refused; the pages stay marked changed so the user can retry.
    QCOMPARE(d.count("SOLSAV"), 1);
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_SaveSolution_Failed")});
    QVERIFY(d.editor()->ui().widgetBottom->isVisible());
    QVERIFY(d.workflows()->isChanged());
    QVERIFY(m_main->texts.contains(idsText("#IDS_SaveSolution_ing")));
    // The waiting dialog was shown during the attempt and closed again even though the save
    // failed.
    QVERIFY(!m_main->open);
    d.dropToasts();

    // Saved: every page told, the bar hidden, the trigger ids of the run panel rebuilt.
    QCOMPARE(d.frame->ui().cbxTriggerId->count(), 0);
    QTest::mouseClick(d.editor()->ui().btnSave, Qt::LeftButton);
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_SaveSolution_Success")});
    QVERIFY(!d.editor()->ui().widgetBottom->isVisible());
    QVERIFY(!d.workflows()->isChanged());
    QVERIFY(!d.editor()->outputPage()->isChanged());
    QCOMPARE(d.frame->ui().cbxTriggerId->count(), 1);
    QCOMPARE(d.frame->ui().cbxTriggerId->itemText(0), QStringLiteral("4"));
    QVERIFY(d.frame->ui().widgetCtrl->isEnabled());
    // The camera now stores exactly the last document it was sent.
    QCOMPARE(d.state().solutions.at(0).data, d.saved().last().toUtf8());
}

void TstVisionEditorSolution::refusedSwitchKeepsButton()
{
    Editor d;
    // With no workflow the switch to the output page is refused, and the workflow button stays
    // checked.
    QVERIFY(d.open(QStringLiteral("SESW1"), R"(<Solution ZDVision="1.0"/>)"));
    const SolutionEditFrameUi &ui = d.editor()->ui();
    QTest::mouseClick(ui.btnOutputConfig, Qt::LeftButton);
    QVERIFY(ui.btnWorkflowManage->isChecked());
    QVERIFY(!ui.btnOutputConfig->isChecked());
    QCOMPARE(d.editor()->currentPage()->pageKey(), 0);
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_AddWorkflow_Tips")});

    // One row is enough for the switch to be allowed.
    d.list()->addWorkflow(QStringLiteral("A"), QStringLiteral("1"));
    QTest::mouseClick(ui.btnOutputConfig, Qt::LeftButton);
    QVERIFY(ui.btnOutputConfig->isChecked());
    QCOMPARE(d.editor()->currentPage()->pageKey(), 1);
    QTest::mouseClick(ui.btnWorkflowManage, Qt::LeftButton);
    QCOMPARE(d.editor()->currentPage()->pageKey(), 0);
}

void TstVisionEditorSolution::pageElementFaults()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SEPAGE1"), readFile(kFixtures + QStringLiteral("/solutions/nested.xml"))));
    // Parented to the editor; addPage returns true when the page was accepted.
    auto *broken = new BrokenPage(d.editor());
    QVERIFY(d.editor()->addPage(broken));
    // Text that does not parse: left out, the rest saved.
    d.editor()->doSaveSolution();
    QCOMPARE(d.saved().size(), 1);
    QDomDocument sent;
    QVERIFY(sent.setContent(d.saved().first()));
    // The unparsable Broken text is dropped from the sent document while the Outputs element of
    // the regular page is still written.
    QVERIFY(sent.documentElement().firstChildElement(QStringLiteral("Broken")).isNull());
    QVERIFY(!sent.documentElement().firstChildElement(QStringLiteral("Outputs")).isNull());
    d.dropToasts();
    // A page that cannot write: nothing sent, the failure toasts.
    broken->writes = false;
    d.editor()->doSaveSolution();
    // Still one: the failing page stops the second save before anything is sent.
    QCOMPARE(d.saved().size(), 1);
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_SaveSolution_Failed")});
    d.dropToasts();
    QString path;
    // Records any call and answers as if cancelled; path staying empty proves the dialog was never
    // opened.
    fileDialogCalls().saveFile = [&](QWidget *, const QString &, const QString &start, const QString &) {
        path = start;
        return QString();
    };
    d.editor()->doExportSolution();
    QVERIFY(path.isEmpty());
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_ExportSolution_Failed")});
}

void TstVisionEditorSolution::resultDisplayChooser()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SERD1"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"))));
    // Hidden, but its slot opens the chooser with the edited workflows; rejected changes nothing.
    int shown = 0;
    int rows = 0;
    widgettest::whenModal<ResultDisplayDlg>([&](ResultDisplayDlg *dlg) {
        ++shown;
        // Counts top-level items while the dialog is modal, before reject() closes it.
        rows = dlg->tree()->topLevelItemCount();
        dlg->reject();
    });
    // Calls the slot directly, since the button itself is hidden.
    d.editor()->OnResultDisplayBtnClicked();
    QCOMPARE(shown, 1);
    QCOMPARE(rows, 1);
    // Two rows are loaded, yet only the workflow with content appears, with uuid wfA1b2C3 and a
    // first node holding two child nodes; the never-edited row is left out, matching the single
    // row in the chooser.
    const QVector<WorkflowInfo> w = d.workflows()->workflows();
    QCOMPARE(w.size(), 1);
    QCOMPARE(w.at(0).uuid, QStringLiteral("wfA1b2C3"));
    QCOMPARE(w.at(0).nodes.value(0).nodes.size(), 2);
}

// ---- the workflow page

void TstVisionEditorSolution::workflowLimit_data()
{
    QTest::addColumn<QString>("settings");
    // Each list gives the add button's enabled state at the fixture's two rows, after adding a
    // third, and after deleting one again.
    QTest::addColumn<QList<bool>>("enabled"); // at 2 rows, 3 rows, after a delete
    QTest::newRow("3") << "<Param Id=\"max_workflows\">3</Param>" << QList<bool>{true, false, true};
    // A value that is not a number keeps the button off at every count.
    QTest::newRow("not a number") << "<Param Id=\"max_workflows\">x</Param>" << QList<bool>{false, false, false};
    // Without max_workflows the count is never limited.
    QTest::newRow("no setting") << "<Param Id=\"max_tools\">3</Param>" << QList<bool>{true, true, true};
}

void TstVisionEditorSolution::workflowLimit()
{
    QFETCH(QString, settings);
    QFETCH(QList<bool>, enabled);
    Editor d;
    // The settings text reaches the toolkit of this test's package, so each row builds its own
    // package.
    QVERIFY(d.open(QStringLiteral("SELIM1"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml")),
                   QStringLiteral("Alpha"), settings));
    QAbstractButton *add = d.workflows()->ui().btnAdd;
    QCOMPARE(add->isEnabled(), enabled.at(0));
    d.list()->addWorkflow(QStringLiteral("Third"), QStringLiteral("3"));
    QCOMPARE(add->isEnabled(), enabled.at(1));
    d.list()->deleteWorkflow(QStringLiteral("wfNew001"));
    QCOMPARE(add->isEnabled(), enabled.at(2));
}

void TstVisionEditorSolution::limitAfterEmptySolution()
{
    // A full solution, then one without workflows: the new button comes back.
    Editor d;
    // A limit of 2 with the fixture's two rows, so the button starts disabled.
    QVERIFY(d.open(QStringLiteral("SELIM2"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml")),
                   QStringLiteral("Alpha"), QStringLiteral("<Param Id=\"max_workflows\">2</Param>")));
    QVERIFY(!d.workflows()->ui().btnAdd->isEnabled());
    d.serve(R"(<Solution ZDVision="1.0"/>)");
    d.editor()->doRestoreSolution();
    // The reload brings the count to 0, under the limit, so the button is enabled again.
    QCOMPARE(d.list()->count(), 0);
    QVERIFY(d.workflows()->ui().btnAdd->isEnabled());
}

void TstVisionEditorSolution::addThroughDialog()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SEADD1"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"))));
    QString proposed;
    // The handler runs when the add dialog becomes modal; it records the proposed trigger id,
    // names the workflow and confirms.
    widgettest::whenModal<AddWFDlg>([&](AddWFDlg *dlg) {
        proposed = dlg->triggerIdField()->text();
        dlg->nameField()->setText(QStringLiteral("Extra"));
        dlg->okButton()->click();
    });
    QTest::mouseClick(d.workflows()->ui().btnAdd, Qt::LeftButton);
    // With the fixture's two rows the dialog proposes trigger id "3".
    QCOMPARE(proposed, QStringLiteral("3"));
    QCOMPARE(d.rowNames(), (QStringList{"Inspect", "Fresh", "Extra"}));
    QVERIFY(d.editor()->ui().widgetBottom->isVisible());
    widgettest::whenModal<AddWFDlg>([](AddWFDlg *dlg) { dlg->cancelButton()->click(); });
    // Three rows now meet the default limit of 3, which disables the button. It is forced on so
    // the click reaches the dialog and the cancel path can be tested.
    d.workflows()->ui().btnAdd->setEnabled(true);
    QTest::mouseClick(d.workflows()->ui().btnAdd, Qt::LeftButton);
    // Cancelling leaves three rows.
    QCOMPARE(d.list()->count(), 3);
}

void TstVisionEditorSolution::frameGoneDuringDialogs()
{
    // The edit panel closes while the page's dialog or box is open; answering it touches nothing.
    for (int which = 0; which < 3; ++which) {
        Editor d;
        QVERIFY(d.open(QStringLiteral("SEGONE%1").arg(which),
                       readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"))));
        // Kept as a QPointer so the check below can see whether the page was destroyed with the
        // panel.
        QPointer<WorkflowManage> page(d.workflows());
        if (which == 0) {
            widgettest::whenModal<AddWFDlg>([&d](AddWFDlg *dlg) {
                // The panel is destroyed while the dialog is still modal; answering afterwards
                // must not touch the destroyed page.
                delete d.panel.data();
                dlg->nameField()->setText(QStringLiteral("Late"));
                dlg->okButton()->click();
            });
            QTest::mouseClick(d.workflows()->ui().btnAdd, Qt::LeftButton);
        } else {
            widgettest::whenModal<NMessageBox>([&d](NMessageBox *box) {
                delete d.panel.data();
                box->accept();
            });
            if (which == 1)
                QTest::mouseClick(d.workflows()->ui().btnClear, Qt::LeftButton);
            else
                d.list()->findItem(QStringLiteral("wfNew001"))->deleteButton()->click();
        }
        // The page went with the panel, and the editor's instance pointer was cleared. The Editor
        // destructor then deletes a null panel.
        QVERIFY(!page);
        QVERIFY(!SolutionEditFrame::instance());
    }
}

void TstVisionEditorSolution::clearAndDelete()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SECLR1"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"))));
    QString text;
    int boxes = 0;
    // Installs a one-shot handler for the next message box. It joins the texts of all its labels
    // with "|" into text and accepts or rejects according to yes.
    auto answer = [&](bool yes) {
        widgettest::whenModal<NMessageBox>([&text, &boxes, yes](NMessageBox *box) {
            ++boxes;
            text.clear();
            for (QLabel *l : box->findChildren<QLabel *>())
                text += l->text() + QLatin1Char('|');
            yes ? box->accept() : box->reject();
        });
    };
    // Delete: the tip, the name in red and bold between braces, a question mark.
    answer(false);
    d.list()->findItem(QStringLiteral("wfNew001"))->deleteButton()->click();
    const QString expected =
        idsText("#IDS_DeleteWorkflow_Tips") + QStringLiteral("<font color=red><b>{Fresh}</b></font>?");
    QVERIFY2(text.contains(expected), qPrintable(text));
    QCOMPARE(d.list()->count(), 2);
    // A declined delete changes nothing, so no save bar.
    QVERIFY(!d.editor()->ui().widgetBottom->isVisible());
    answer(true);
    d.list()->findItem(QStringLiteral("wfNew001"))->deleteButton()->click();
    QCOMPARE(d.rowNames(), QStringList{"Inspect"});
    QVERIFY(d.editor()->ui().widgetBottom->isVisible());
    // A restore brings back both rows and clears the changed state before the clear tests.
    d.editor()->doRestoreSolution();
    QCOMPARE(d.list()->count(), 2);

    // Clear, declined: nothing changes, nothing marked.
    QPushButton *clear = d.workflows()->ui().btnClear;
    answer(false);
    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY2(text.contains(idsText("#IDS_ClearWorkflow_Tips")), qPrintable(text));
    QCOMPARE(d.list()->count(), 2);
    QVERIFY(!d.editor()->ui().widgetBottom->isVisible());
    // Accepted: empty and changed.
    answer(true);
    QTest::mouseClick(clear, Qt::LeftButton);
    QCOMPARE(d.list()->count(), 0);
    QVERIFY(d.editor()->ui().widgetBottom->isVisible());
    // An empty list asks nothing.
    const int before = boxes;
    // Any box that came up would be counted here; the returned timer is deleted after the click so
    // the handler cannot catch a box raised later.
    QTimer *late = widgettest::whenModal<NMessageBox>([&boxes](NMessageBox *box) {
        ++boxes;
        box->reject();
    });
    // The clear asks inside the click, as above: a box would have come up, and been counted,
    // before the click returned.
    QTest::mouseClick(clear, Qt::LeftButton);
    delete late;
    QCOMPARE(boxes, before);
}

void TstVisionEditorSolution::workflowEditorFinish()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SEWF1"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"))));
    SolutionEditFrame *e = d.editor();
    // Empty while no workflow editor is open.
    QVERIFY(d.workflows()->cameraSolutionText().isEmpty());
    d.list()->findItem(QStringLiteral("wfNew001"))->editButton()->click();
    // The workflow editor is a popup panel found by name and shown in the editor's stacked widget
    // in place of the page.
    auto *editor = qobject_cast<WFEditFrame *>(e->findPopupPanel(QStringLiteral("WFEditFrame")));
    QVERIFY(editor);
    QCOMPARE(e->ui().stackedWidget->currentWidget(), editor);
    QCOMPARE(editor->workflow().uuid, QStringLiteral("wfNew001"));
    QCOMPARE(editor->connector().data(), d.connector.data());
    // The run controls stay off while a workflow is being edited.
    QVERIFY(!d.frame->ui().widgetCtrl->isEnabled());
    // A never-edited workflow gets its camera node: the live image has a solution to run.
    QDomDocument camera;
    // The opened workflow had no content, so a camera node is added and a whole Solution document
    // is offered to the live image.
    QVERIFY(camera.setContent(e->cameraSolutionText()));
    QCOMPARE(camera.documentElement().tagName(), QStringLiteral("Solution"));

    // Saved in the editor: the row takes the element and the whole solution goes to the camera;
    // the editor stays.
    QVERIFY(editor->ui().btnSave->isEnabled());
    editor->ui().btnSave->click();
    const QString element = editor->workflow().xml;
    // vxCamera is the only tool in the test toolkit, so its presence shows the camera node was
    // written into the element.
    QVERIFY(element.contains(QStringLiteral("vxCamera")));
    QCOMPARE(d.list()->workflowInfo(QStringLiteral("wfNew001")).xml, element);
    QCOMPARE(d.saved().size(), 1);
    QDomDocument sent;
    QVERIFY(sent.setContent(d.saved().first()));
    // The edited workflow is the last one in the fixture, so the last child of Workflows is
    // checked; its Nodes hold two Node elements.
    QDomElement fresh = sent.documentElement().firstChildElement(QStringLiteral("Workflows")).lastChildElement();
    QCOMPARE(fresh.attribute(QStringLiteral("Uuid")), QStringLiteral("wfNew001"));
    QCOMPARE(fresh.firstChildElement(QStringLiteral("Nodes")).elementsByTagName(QStringLiteral("Node")).size(), 2);
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_SaveSolution_Success")});
    QCOMPARE(e->findPopupPanel(QStringLiteral("WFEditFrame")), editor);
    // After the save the editor's Save button is disabled until the next edit.
    QVERIFY(!editor->ui().btnSave->isEnabled());

    // Back: the popup goes, the frame leaves workflow editing, no further save.
    QPointer<WFEditFrame> gone(editor);
    editor->ui().btnBack->click();
    QVERIFY(!e->findPopupPanel(QStringLiteral("WFEditFrame")));
    // QTRY_VERIFY spins the event loop until the editor is actually destroyed, which happens only
    // after the click returns.
    QTRY_VERIFY(!gone);
    QCOMPARE(e->ui().stackedWidget->currentWidget(), e->ui().pageEdit);
    QVERIFY(d.frame->ui().widgetCtrl->isEnabled());
    QCOMPARE(d.saved().size(), 1);
    // The solution offered to the live image is cleared again on the way out.
    QVERIFY(d.workflows()->cameraSolutionText().isEmpty());
}

void TstVisionEditorSolution::workflowEditorSaveRefused()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SEWF2"), readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"))));
    // Opens the workflow that has content, so its element keeps the existing blob0001 node.
    d.workflows()->showWorkflowEdit(QStringLiteral("wfA1b2C3"));
    auto *editor = qobject_cast<WFEditFrame *>(d.editor()->findPopupPanel(QStringLiteral("WFEditFrame")));
    QVERIFY(editor);
    // Refuses one SOLSAV, the one sent by the editor's save.
    d.change([](zdsim::SimVisionCamera &v) { v.overrideReply(QStringLiteral("SOLSAV"), QByteArray(), kNakByte, 1); });
    editor->on_btnSave_clicked();
    const QString element = editor->workflow().xml;
    // The editor's save still updated the workflow's own element before the send failed.
    QVERIFY(element.contains(QStringLiteral("blob0001")));
    // Only the toast tells: the row keeps the new element, the list is not marked changed.
    QCOMPARE(d.toasts(), QStringList{idsText("#IDS_SaveSolution_Failed")});
    QCOMPARE(d.list()->workflowInfo(QStringLiteral("wfA1b2C3")).xml, element);
    QVERIFY(!d.workflows()->isChanged());
    QVERIFY(!d.editor()->ui().widgetBottom->isVisible());
    editor->on_btnBack_clicked();
    QVERIFY(!d.editor()->findPopupPanel(QStringLiteral("WFEditFrame")));
    // Out of the editor the refused save still counts as unsaved: the solution manager, which
    // would switch the edit away without a question, stays off, and Save is offered.
    auto *manage = d.frame->findChild<QToolButton *>(QStringLiteral("Id_Btn_SolutionManage"));
    QVERIFY(manage);
    // hasUnsavedEdits covers the refused save even though isChanged() above stayed false.
    QVERIFY(d.editor()->hasUnsavedEdits());
    QVERIFY(!manage->isEnabled());
    QVERIFY(d.editor()->ui().widgetBottom->isVisible());
    // Saved at last (the camera refused once), the manager is back.
    const int saves = d.saved().size();
    d.editor()->ui().btnSave->click();
    // Exactly one more request, this time accepted, and it carries the element saved in the
    // editor.
    QCOMPARE(d.saved().size(), saves + 1);
    QVERIFY(d.saved().last().contains(QStringLiteral("blob0001")));
    QVERIFY(!d.editor()->hasUnsavedEdits());
    QVERIFY(manage->isEnabled());
    QVERIFY(!d.editor()->ui().widgetBottom->isVisible());
}

// A second editor is refused before it is built: the open one stays, and so do its regions on
// the image view the editors share.
void TstVisionEditorSolution::secondEditorRefused()
{
    Editor d;
    // Two regions keyed by node uuids. They are inserted into the fixture right after its
    // NeedFullResult="1"> text; if that text were absent, replace would change nothing and the
    // region checks below would fail.
    const QString rois = QStringLiteral(R"(<ROIs><ROI><Node Uuid="blob0001">r1#rect#10,10|60,60|0</Node>)"
                                        R"(<Node Uuid="cam00001">r2#rect#5,5|20,20|0</Node></ROI></ROIs>)");
    QByteArray solution = readFile(kFixtures + QStringLiteral("/solutions/two_workflows.xml"));
    solution.replace("NeedFullResult=\"1\">", "NeedFullResult=\"1\">" + rois.toUtf8());
    QVERIFY(d.open(QStringLiteral("SEWF3"), solution));
    d.workflows()->showWorkflowEdit(QStringLiteral("wfA1b2C3"));
    auto *first = qobject_cast<WFEditFrame *>(d.editor()->findPopupPanel(QStringLiteral("WFEditFrame")));
    QVERIFY(first);
    // Exactly one editor exists before the second request.
    QCOMPARE(d.editor()->findChildren<WFEditFrame *>().size(), 1);
    VisionImageWidget *image = d.frame->imageWidget();
    QString shown;
    QVERIFY(image->roiXml(shown));
    QVERIFY(shown.contains(QStringLiteral("r1#rect")) && shown.contains(QStringLiteral("r2#rect")));
    // The request for the other workflow is refused: still one editor, still current, still
    // editing wfA1b2C3.
    d.workflows()->showWorkflowEdit(QStringLiteral("wfNew001"));
    QCOMPARE(d.editor()->findChildren<WFEditFrame *>().size(), 1);
    QCOMPARE(d.editor()->findPopupPanel(QStringLiteral("WFEditFrame")), first);
    QCOMPARE(d.editor()->popupStack()->currentWidget(), first);
    QCOMPARE(first->workflow().uuid, QStringLiteral("wfA1b2C3"));
    // Two widgets on the popup stack: the page and the single editor.
    QCOMPARE(d.editor()->popupStack()->count(), 2);
    QString after;
    QVERIFY(image->roiXml(after));
    // The image view's regions are exactly what they were before the refused request.
    QCOMPARE(after, shown);
}

// ---- the solution output element

void TstVisionEditorSolution::outputsElement_data()
{
    QTest::addColumn<QByteArray>("outputs");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("prefix");
    // With no Outputs element the output is on and the prefix is the description's default "R:".
    QTest::newRow("no Outputs") << QByteArray() << true << "R:";
    QTest::newRow("only a workflow Config")
        << QByteArray(R"(<Outputs><Config Id="WorkflowOutputs" Enable="0"/></Outputs>)") << true << "R:";
    // Only a numeric value can switch output on here; "true" reads as off.
    QTest::newRow("Enable true is off") << QByteArray(R"(<Outputs><Config Id="SolutionOutputs" Enable="true"/></Outputs>)")
                                        << false << "R:";
    // Of two Configs with the same Id the later one wins, giving on and prefix B. A Config without
    // an Id and an unknown element are ignored.
    QTest::newRow("two Configs of one Id: the later")
        << QByteArray(R"(<Outputs><Config Id="SolutionOutputs" Enable="0"><Property><Page Id="Output"><Group Id="result"><Param Id="out_prefix">A</Param></Group></Page></Property></Config>)"
                      R"(<Config Id="SolutionOutputs" Enable="1"><Property><Page Id="Output"><Group Id="result"><Param Id="out_prefix">B</Param></Group></Page></Property></Config><Config Enable="0"/><Other/></Outputs>)")
        << true << "B";
    // A root other than Outputs is ignored entirely, leaving the defaults.
    QTest::newRow("another root") << QByteArray(R"(<Output><Config Id="SolutionOutputs" Enable="0"/></Output>)") << true
                                  << "R:";
}

void TstVisionEditorSolution::outputsElement()
{
    QFETCH(QByteArray, outputs);
    QFETCH(bool, on);
    QFETCH(QString, prefix);
    Editor d;
    // One workflow with trigger id 1, with the case's Outputs text, possibly empty, placed after
    // Workflows.
    QVERIFY(d.open(QStringLiteral("SEOUT1"), R"(<Solution ZDVision="1.0"><Workflows><Workflow Uuid="w" DisplayName="W" TriggerId="1"/></Workflows>)" +
                                                 outputs + "</Solution>"));
    CommonOutputSetting *item = d.outputs();
    QCOMPARE(item->toggleButton()->isChecked(), on);
    // The property panel is shown only while the toggle is on.
    QCOMPARE(item->panel()->isVisibleTo(item), on);
    QCOMPARE(item->panel()->control(QStringLiteral("out_prefix"))->value().toString(), prefix);
    QVERIFY(!d.editor()->outputPage()->isChanged());
    QString xml;
    // The page writes its element on its own, without a full solution save.
    QVERIFY(d.editor()->outputPage()->saveXml(xml, QVariant()));
    QDomDocument doc;
    QVERIFY(doc.setContent(xml));
    const QDomElement config = doc.documentElement().firstChildElement(QStringLiteral("Config"));
    QCOMPARE(doc.documentElement().tagName(), QStringLiteral("Outputs"));
    QCOMPARE(config.attribute(QStringLiteral("Id")), QStringLiteral("SolutionOutputs"));
    // Enable is written as 1 or 0, whatever form was read; "true" from the data comes back as 0.
    QCOMPARE(config.attribute(QStringLiteral("Enable")), QString::number(on ? 1 : 0));
    QVERIFY(!config.firstChildElement(QStringLiteral("Property")).isNull());
    // The page writes only the SolutionOutputs Config; duplicates and unknown elements from the
    // input are not carried over.
    QVERIFY(config.nextSiblingElement().isNull());
}

void TstVisionEditorSolution::outputsToggleBack()
{
    Editor d;
    QVERIFY(d.open(QStringLiteral("SEOUT2"), readFile(kFixtures + QStringLiteral("/solutions/nested.xml"))));
    CommonOutputSetting *item = d.outputs();
    ToggleButton *toggle = item->toggleButton();
    // The nested fixture starts with output on.
    QVERIFY(toggle->isChecked());
    d.list()->addWorkflow(QStringLiteral("B"), QStringLiteral("8"));
    // The false argument is passed through unchanged; after the call the output button is checked
    // and the output page is current.
    d.editor()->switchToPageByKey(1, false);
    QVERIFY(d.editor()->ui().btnOutputConfig->isChecked());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(!toggle->isChecked());
    QVERIFY(item->panel()->isHidden());
    QVERIFY(d.editor()->outputPage()->isChanged());
    QTest::mouseClick(toggle, Qt::LeftButton);
    QVERIFY(toggle->isChecked());
    // Toggling back to the loaded state clears the changed mark, so changes are measured against
    // the loaded state, not flagged once set.
    QVERIFY(!d.editor()->outputPage()->isChanged());
    // Changed and saved: the switch state becomes the reference.
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Saves with the toggle off; that state then becomes the new reference, and the sent Config
    // has Enable "0".
    d.editor()->doSaveSolution();
    QVERIFY(!d.editor()->outputPage()->isChanged());
    QDomDocument sent;
    QVERIFY(sent.setContent(d.saved().last()));
    QCOMPARE(sent.documentElement()
                 .firstChildElement(QStringLiteral("Outputs"))
                 .firstChildElement(QStringLiteral("Config"))
                 .attribute(QStringLiteral("Enable")),
             QStringLiteral("0"));
}

void TstVisionEditorSolution::outputsEmptyPanel()
{
    // A panel without values still writes its Config with a Property child.
    Editor d;
    QVERIFY(d.open(QStringLiteral("SEOUT3"), readFile(kFixtures + QStringLiteral("/solutions/nested.xml"))));
    // Clears the panel's properties so it has no controls and no values left to write.
    d.outputs()->panel()->setProperty(nullptr, ZDParamTree());
    QString xml;
    QVERIFY(d.editor()->outputPage()->saveXml(xml, QVariant()));
    // The canonical form lists each element's name, then its sorted attributes in braces, then its
    // children in brackets: one enabled Config with an empty Property.
    QCOMPARE(xmltest::canonical(xml), QStringLiteral("Outputs{}[Config{Enable=1,Id=SolutionOutputs}[Property{}]]"));
}

QTEST_MAIN(TstVisionEditorSolution)
#include "tst_visioneditor_solution.moc"
