// The workflow editor against the simulated camera on loopback, opened over the solution editor
// of the vision edit frame: loading and saving the workflow element, the test documents (TSTONE,
// TSTSTX, TSTSTP) and the stop retries, the node page's rules, the node editor dispatch with the
// tool property panel, the workflow outputs, and one workflow edited end to end (golden TSTONE
// and SOLSAV documents compared through Python's xml.etree).

#include "DeepXml.h"
#include "DeviceTestFixture.h"
#include "NodeTestEnv.h"
#include "Oracle.h"
#include "WidgetTestEnv.h"

#include "ZDZip.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyText.h"
#include "controls/ZDPropertyWidget.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceEditClient.h"
#include "vision/ZDVisionSolution.h"
#include "visioneditor/Install.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/nodes/WFNodeBranch.h"
#include "visioneditor/nodes/AddWFNodeDlg.h"
#include "visioneditor/nodes/ConditionEditDlg.h"
#include "visioneditor/nodes/WFNodeCondition.h"
#include "visioneditor/nodes/WFNodeLoop.h"
#include "visioneditor/nodes/WFNodeListWidget.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/solution/WorkflowDialogs.h"
#include "visioneditor/solution/WorkflowListWidget.h"
#include "visioneditor/solution/WorkflowManage.h"
#include "visioneditor/view/VisionImageView.h"
#include "visioneditor/view/VisionImageWall.h"
#include "visioneditor/workflow/PropertySettingPanel.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "visioneditor/workflow/WFNodeEdit.h"
#include "visioneditor/workflow/WFOutputConfig.h"
#include "visionview/VisionImageWidget.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/SaveChangesDlg.h"
#include "widgets/ButtonsEx.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/ToastLabel.h"

#include <QDirIterator>
#include <QButtonGroup>
#include <QComboBox>
#include <QDomDocument>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextStream>
#include <QToolButton>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Drives the workflow editor against a simulated camera. Each test builds an Env: it zips the node
// fixture package, connects the simulated camera with an optional solution, and shows the device
// edit panel, whose vision frame holds the solution editor. Env::edit then pops a WFEditFrame over
// the workflow page and loads one WorkflowInfo into it. Tests act on the node page (key 10) and
// the output page (key 11), then check the commands the camera received, either counted by code or
// read back as payloads. init and cleanup install a fresh OverlayWindow as the global main frame
// around each test, so toasts and panel switches can be read from it.
constexpr char kNakByte = 0x15;
// The source directory given by the build; the Python comparison script and the fixtures/wfedit
// golden files are found under it.
const QString kSource = QStringLiteral(VISIONEDITOR_SOURCE);

// The stored workflow most tests open: camera, benchmark, blob and once, a region of the blob,
// and its outputs.
const QString kStoredWorkflow = QStringLiteral(
    R"(<Workflow Uuid="wfTest01">)"
    R"(<ROIs><ROI><Node Uuid="blob0001">r1#rect#10,10|60,60|0</Node></ROI></ROIs>)"
    R"(<Nodes Uuid="master">)"
    R"(<Node Uuid="cam00001" Method="vxCamera" DisplayName="Camera" Index="0" DisplayNo="0"><Property/></Node>)"
    R"(<Node Uuid="bench001" Method="vxBenchMarkMap" DisplayName="Benchmark" Index="1" DisplayNo="1"><Property/></Node>)"
    R"(<Node Uuid="blob0001" Method="vxBlob" DisplayName="Blob" Index="2" DisplayNo="2" Type="blob"><Property/></Node>)"
    R"(<Node Uuid="once0001" Method="vxOnce" DisplayName="Once" Index="3" DisplayNo="3"><Property/></Node>)"
    R"(</Nodes>)"
    R"(<Outputs><Config Id="WorkflowOutputs" Enable="1"><Property/></Config></Outputs>)"
    R"(</Workflow>)");

// A solution on the camera holding the workflows (Workflow elements).
QByteArray solutionOf(const QString &workflows)
{
    // Only the first %1 is replaced, and the inserted text is not scanned again, so workflow text
    // holding '%' stays as it is; the result is UTF-8 bytes, as the simulated camera is given
    // them.
    return QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?><Solution ZDVision="1.0"><Workflows>%1)"
                          R"(</Workflows></Solution>)")
        .arg(workflows)
        .toUtf8();
}

// kStoredWorkflow as a row of the solution's workflow list.
QString listedStoredWorkflow()
{
    // Only the opening tag changes: it gets the same name, trigger and NeedFullResult that
    // workflowOf sets, so a row opened from the list and a WorkflowInfo built directly describe
    // the same workflow.
    return QString(kStoredWorkflow)
        .replace(QStringLiteral(R"(<Workflow Uuid="wfTest01">)"),
                 QStringLiteral(R"(<Workflow Uuid="wfTest01" DisplayName="Inspect" TriggerId="3" NeedFullResult="0">)"));
}

// Two nodes named "twin0001" (a blob, then a loop with a body) and two named "twin0002" (a
// condition, then a condition in the loop's body, which the loop stops on and whose branch names
// it); "%1" and "%2" are the uuids of the second ones, "twin0001" and "twin0002" as stored.
const QString kRepeatedUuids = QStringLiteral(
    R"(<Nodes Uuid="master">)"
    R"(<Node Uuid="cam00001" Method="vxCamera" DisplayName="Camera" Index="1" DisplayNo="0"><Property/></Node>)"
    R"(<Node Uuid="bench001" Method="vxBenchMarkMap" DisplayName="Benchmark" Index="2" DisplayNo="1"><Property/></Node>)"
    R"(<Node Uuid="twin0001" Method="vxBlob" DisplayName="Blob" Index="3" DisplayNo="2" Type="blob"><Property/></Node>)"
    R"(<Node Uuid="twin0002" Method="vxConditionNode" DisplayName="Check" Index="4" DisplayNo="3"><Property>)"
    R"(<Page Id="ID_Page_Setting"><Group Id="vxKitInputs"><Param Id="conditions" Type="JSON">)"
    R"({"conditions":[{"id":"cmp00001","left_dep_value":"twin0001#count","name":"A","op":"&gt;",)"
    R"("right_dep_type":"FIXED","right_dep_value":"3","type":"int"}]}</Param></Group></Page></Property></Node>)"
    R"(<Node Uuid="%1" Method="vxLoopNode" DisplayName="Loop" Index="5" DisplayNo="4"><Property>)"
    R"(<Page Id="ID_Page_Setting"><Group Id="vxKitInputs"><Param Id="conditions" Type="JSON">)"
    R"({"conditions":{"condition":"%2#cmp00001","counter":3,"timer":0}}</Param></Group></Page></Property>)"
    R"(<Nodes Uuid="%1">)"
    R"(<Node Uuid="blob0002" Method="vxBlob" DisplayName="Blob" Index="6" DisplayNo="5" Type="blob"><Property/></Node>)"
    R"(<Node Uuid="%2" Method="vxConditionNode" DisplayName="Stop" Index="7" DisplayNo="6"><Property>)"
    R"(<Page Id="ID_Page_Setting"><Group Id="vxKitInputs"><Param Id="conditions" Type="JSON">)"
    R"({"conditions":[{"id":"cmp00001","left_dep_value":"blob0002#count","name":"B","op":"&gt;",)"
    R"("right_dep_type":"FIXED","right_dep_value":"5","type":"int"}]}</Param></Group></Page></Property>)"
    R"(<Nodes Uuid="br000001" Method="vxBranchNode" DisplayName="IF" Index="8" DisplayNo="7"><Property>)"
    R"(<Page Id="ID_Page_Setting"><Group Id="vxKitInputs"><Param Id="conditions" Type="JSON">)"
    R"({"conditions":{"id":"%2#cmp00001","name":"B"}}</Param></Group></Page></Property>)"
    R"(<Node Uuid="once0001" Method="vxOnce" DisplayName="Once" Index="9" DisplayNo="8"><Property/></Node>)"
    R"(</Nodes></Node></Nodes></Node></Nodes>)");

// The metadata is fixed and only the element text varies; testDocuments compares the attributes of
// the sent Workflow with these values, and openWorkflow expects the title to end with ": Inspect".
WorkflowInfo workflowOf(const QString &xml)
{
    WorkflowInfo w;
    w.uuid = QStringLiteral("wfTest01");
    w.displayName = QStringLiteral("Inspect");
    w.triggerId = QStringLiteral("3");
    // Sent as NeedFullResult="0" in the test documents.
    w.needFullResult = false;
    w.xml = xml;
    return w;
}

// The node fixture package, without the common descriptions when `outputs` is false and with
// the given tool limit.
QByteArray package(bool outputs, int maxTools)
{
    // Entry names are relative to this root: for root "/f/nodepackage" and file
    // "/f/nodepackage/common/a.xml", mid(size + 1) drops the root and its slash, giving
    // "common/a.xml".
    const QString root = QStringLiteral(NODE_FIXTURES "/nodepackage");
    QList<QPair<QString, QByteArray>> entries;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(root.size() + 1);
        // Dropping everything under common/ removes the workflow outputs description; the "no
        // outputs description" row of openWorkflow depends on this.
        if (!outputs && name.startsWith(QLatin1String("common/")))
            continue;
        QFile f(path);
        // One unreadable file makes the whole package empty rather than partial.
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray();
        QByteArray bytes = f.readAll();
        // The limit is replaced as text, and only where the toolkit holds exactly the value 32;
        // with maxTools 5 the line becomes <Param Id="max_tools">5</Param>, and with the default
        // 32 it stays unchanged.
        if (name == QLatin1String("toolkit/toolkit.xml"))
            bytes.replace("<Param Id=\"max_tools\">32</Param>",
                          "<Param Id=\"max_tools\">" + QByteArray::number(maxTools) + "</Param>");
        entries << qMakePair(name, bytes);
    }
    // compressToMemory fills zip; a failed compression also yields an empty package.
    QByteArray zip;
    return ZDZip::compressToMemory(entries, zip) ? zip : QByteArray();
}

// The main window: the overlay, and the panel switch the vision frame's main-page button asks
// for by name.
class OverlayWindow : public QWidget, public IMainFrameOverlay
{
    Q_OBJECT
public:
    // These do nothing, so no waiting dialog is shown over the tests.
    void showWaittingDlg(QString, QString, FunCancelClicked, QObject *) override {}
    void closeWaittingDlg() override {}
    // Q_INVOKABLE makes it callable by name through the meta-object system. It records each
    // requested panel as an int, which the leave tests compare with MainPanel.
    Q_INVOKABLE void showPanel(MainFramePanel panel, QString, QVariant) { shownPanels << int(panel); }
    // Every panel asked for since this window was created, in order; init builds a new window for
    // each test, so the list starts empty.
    QList<int> shownPanels;
};

// The trace lines written while it lives.
struct TraceLines
{
    // A function-local static, so the list is shared by every TraceLines and outlives them; the
    // constructor clears it, so only lines written during the current instance count.
    static QStringList &lines()
    {
        static QStringList l;
        return l;
    }
    // The message type and context are ignored; every message, of any level, is appended whole.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &text) { lines() << text; }
    QtMessageHandler previous;
    TraceLines()
    {
        lines().clear();
        // The previous handler is kept, and the destructor installs it again, so tracing is
        // captured only while this object lives.
        previous = qInstallMessageHandler(&TraceLines::handler);
    }
    ~TraceLines() { qInstallMessageHandler(previous); }
    // Counts lines, not occurrences: a line holding the part twice adds one.
    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &l : lines())
            n += l.contains(part) ? 1 : 0;
        return n;
    }
};

// One simulated camera with its connector, the device edit panel and its vision frame. The
// QPointers become null when their objects are deleted, which later tests use to see that the
// frame went with the panel.
struct Env
{
    devtest::SimCamera camera;
    QPointer<ZDDeviceConnector> connector;
    QPointer<DeviceEditClient> panel;
    QPointer<VisionEditFrame> frame;

    // Returns false when the camera cannot be connected, when the panel's frame is not a
    // VisionEditFrame, or when that frame has no solution editor.
    bool open(const QString &id, const QByteArray &solution = QByteArray(), bool outputs = true, int maxTools = 32)
    {
        // The resource id names the package variant: outputs true with 32 tools gives "WFE1T32",
        // and no outputs with 5 gives "WFE0T5", so different packages get different ids.
        const QByteArray resId = "WFE" + QByteArray::number(outputs ? 1 : 0) + "T" + QByteArray::number(maxTools);
        // With no solution given, the camera is opened with an empty one.
        connector = camera.openWithCurrentSolution(id, resId, package(outputs, maxTools), solution);
        if (!connector)
            return false;
        panel = new DeviceEditClient;
        // The panel is really shown, so checks on isVisible, such as the hidden OK button in
        // openWorkflow, mean something.
        panel->resize(1400, 800);
        panel->show();
        panel->setParam(id, int(VisionEdit));
        frame = qobject_cast<VisionEditFrame *>(panel->frame());
        return frame && frame->solutionEditor();
    }
    ~Env()
    {
        // Deleting a null pointer does nothing, so this holds even when open failed early. The
        // devices are disconnected after the panel is gone.
        delete panel.data();
        ZDLoginedDevicesManage::instance()->disconnectAllDevicesEx();
    }
    SolutionEditFrame *solution() const { return frame->solutionEditor(); }
    // The editor as the workflow page opens it.
    WFEditFrame *edit(const WorkflowInfo &info)
    {
        // Parented to the workflow page, as the page itself does; if the solution editor refuses
        // to show it as a popup, the editor is deleted and null returned. The workflow is loaded
        // only after the editor is shown.
        auto *editor = new WFEditFrame(solution()->workflowPage());
        editor->setObjectName(QStringLiteral("WFEditFrame"));
        if (!solution()->showPopupPanel(editor)) {
            delete editor;
            return nullptr;
        }
        editor->setWorkflow(connector, info);
        return editor;
    }
    // Runs f on the simulated camera's vision state inside changeModel, for example to make it
    // refuse the next commands of one code.
    void change(const std::function<void(zdsim::SimVisionCamera &)> &f)
    {
        camera.sim.device()->changeModel([&](zdsim::SimDeviceModel &m) { f(m.visionCamera); });
    }
    // Takes a copy inside changeModel, so the caller can read the state after the call returns.
    zdsim::SimVisionCamera state() const
    {
        zdsim::SimVisionCamera copy;
        camera.sim.device()->changeModel([&](zdsim::SimDeviceModel &m) { copy = m.visionCamera; });
        return copy;
    }
    // The payloads of one command code from the camera's recorded list, in the order the camera
    // received them.
    QList<QByteArray> payloads(const QString &code) const
    {
        QList<QByteArray> out;
        for (const auto &r : state().recorded)
            if (r.first == code)
                out << r.second;
        return out;
    }
    // Reads the simulator's raw frames rather than the recorded list, comparing the six bytes
    // after the first with the code, so "TSTSTX" counts each frame whose bytes 1 to 6 spell it.
    int count(const char *code) const
    {
        int n = 0;
        for (const QByteArray &p : camera.sim.payloads())
            n += p.mid(1, 6) == code ? 1 : 0;
        return n;
    }
    VisionImageWidget *image() const { return frame->imageWidget(); }
    // Whether the benchmark template is displayed on the frame's image wall.
    bool templateShown() const { return frame->imageView()->imageWall()->isBenchMarkShown(); }
};

// Key 10 is the node page; the cast yields null when the page under that key is not a WFNodeEdit.
WFNodeEdit *nodePage(WFEditFrame *e)
{
    return qobject_cast<WFNodeEdit *>(e->pageByKey(10));
}

// Key 11 is the output page, null when missing; openWorkflow expects no output page when the
// package lacks the outputs description.
WFOutputConfig *outputPage(WFEditFrame *e)
{
    return qobject_cast<WFOutputConfig *>(e->pageByKey(11));
}

// Buttons are found by object name, the id they were created with, such as "ID_TEST_ONCE"; null
// when the box has none.
QPushButton *button(QWidget *box, const char *name)
{
    return box->findChild<QPushButton *>(QString::fromLatin1(name));
}

// Only direct child elements, in document order, so the comparison checks both which sections are
// present and their order.
QStringList childTags(const QDomElement &e)
{
    QStringList out;
    for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        out << c.tagName();
    return out;
}

// Only the direct Node children of the given element, so nodes nested in a loop or branch are not
// listed.
QStringList nodeUuids(const QDomElement &nodes)
{
    QStringList out;
    for (QDomElement c = nodes.firstChildElement(QStringLiteral("Node")); !c.isNull();
         c = c.nextSiblingElement(QStringLiteral("Node")))
        out << c.attribute(QStringLiteral("Uuid"));
    return out;
}

// The "Workflow" element of a test solution.
QDomElement testWorkflow(const QByteArray &payload, QDomDocument &doc)
{
    if (!doc.setContent(payload))
        return QDomElement();
    return doc.documentElement().firstChildElement(QStringLiteral("Workflows")).firstChildElement(QStringLiteral("Workflow"));
}

// Searches every descendant Param and returns the first one with the id, so it also finds
// parameters nested in pages and groups; empty when there is none.
QString paramText(const QDomElement &node, const QString &id)
{
    const QDomNodeList params = node.elementsByTagName(QStringLiteral("Param"));
    for (int i = 0; i < params.size(); ++i)
        if (params.at(i).toElement().attribute(QStringLiteral("Id")) == id)
            return params.at(i).toElement().text();
    return QString();
}

// All toast labels under the widget at any depth, whether or not they are still visible.
QStringList toastTexts(QWidget *w)
{
    QStringList out;
    for (ToastLabel *t : w->findChildren<ToastLabel *>())
        out << t->text();
    return out;
}

// Translated with the language loaded in initTestCase, so texts compare equal with what the
// widgets show.
QString idsText(const char *key)
{
    return translateText(QString::fromLatin1(key));
}

// Compares a document with a golden file through Python's xml.etree.
QString differsFromGolden(const QString &golden, const QString &actual)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("actual.xml"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write");
    f.write(actual.toUtf8());
    f.close();
    // When WFEDIT_DUMP names a directory, the actual document is also copied there under the
    // golden file's name, so it stays available after the temporary directory is gone.
    if (qEnvironmentVariableIsSet("WFEDIT_DUMP"))
        QFile::copy(path, QString::fromLocal8Bit(qgetenv("WFEDIT_DUMP")) + QLatin1Char('/') + QFileInfo(golden).fileName());
    const oracle::Result r = oracle::run(QStringLiteral("/usr/bin/python3"),
                                         {kSource + QStringLiteral("/same_xml.py"), golden, path});
    return r.exitCode == 0 ? QString() : QString::fromUtf8(r.out + r.err);
}

// Compares a document with an expected text through Python's xml.etree.
QString differsFromText(const QString &expected, const QString &actual)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("expected.xml")));
    if (!f.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write");
    f.write(expected.toUtf8());
    f.close();
    return differsFromGolden(f.fileName(), actual);
}

// A page that cannot write its element while `refuse` is set.
class RefusingPage : public EditNavPage
{
public:
    using EditNavPage::EditNavPage;
    // Starts true, so a freshly added page refuses until the test clears the flag.
    bool refuse = true;
    // Key 12, apart from the node page's 10 and the output page's 11.
    int pageKey() const override { return 12; }
    QString elementName() const override { return QStringLiteral("Refusing"); }
    void reserved() override {}
    bool loadXml(const QString &, const QVariant &) override { return true; }
    // The element is always written, but while refusing the call reports failure, and the editor
    // must not save.
    bool saveXml(QString &xml, const QVariant &) override
    {
        xml = QStringLiteral("<Refusing/>");
        return !refuse;
    }
    // Reported as changed while refusing, which lets checkWorkflowChanged enable Save.
    bool isChanged() override { return refuse; }
};

} // namespace

// QtTest runs each private slot as one test, fed by the matching _data slot row by row; init and
// cleanup run around every test and every row.
class TstVisionEditorWfEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void nodePageLoad_data();
    void nodePageLoad();
    void openWorkflow_data();
    void openWorkflow();
    void testDocuments_data();
    void testDocuments();
    void stopRetries_data();
    void stopRetries();
    void addRules();
    void toolLimit();
    void clearAndRemoveRegions();
    void outputImageSources();
    void outputButtons_data();
    void outputButtons();
    void ownerOperations_data();
    void ownerOperations();
    void saveRefusedPage();

    void dispatchOptions_data();
    void dispatchOptions();
    void benchmarkTemplate_data();
    void benchmarkTemplate();
    void storedToggle_data();
    void storedToggle();
    void containerEditors();
    void refusedPanel();
    void panelCloseStopsTest();
    void benchmarkCancelTemplate();
    void repeatedUuids();
    void leaveWithUnsavedEdits_data();
    void leaveWithUnsavedEdits();
    void leaveSavesRefusedSolution();
    void endToEnd();

private:
    // The main window of the current test, created in init and deleted in cleanup.
    OverlayWindow *m_main = nullptr;
};

// English is loaded before any test, so translated ids compare with what the widgets show; the
// vision editor is installed once for the whole run.
void TstVisionEditorWfEdit::initTestCase()
{
    devtest::initDeviceModelTest();
    widgettest::initEnvironment();
    initCoreUiLibrary();
    QVERIFY(ZDI18nUtil::instance()->load(QStringLiteral("en")));
    ZDSettings::instance()->setValue(QStringLiteral("language"), QStringLiteral("en"), QStringLiteral("default"));
    installVisionEditor();
}

// A fresh main window for each test, set as the global main frame, so toasts and panel switches
// from one test never show up in the next.
void TstVisionEditorWfEdit::init()
{
    m_main = new OverlayWindow;
    m_main->resize(1400, 800);
    ::mainFrame = m_main;
}

// The global is cleared before the window is deleted, so it never points at a freed window.
void TstVisionEditorWfEdit::cleanup()
{
    ::mainFrame = nullptr;
    delete m_main;
    m_main = nullptr;
}

// ---- loading

void TstVisionEditorWfEdit::nodePageLoad_data()
{
    // ok is the loadXml result, methods the rows' methods in list order, and changed whether
    // loading alone marks the page changed.
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("methods");
    QTest::addColumn<bool>("changed");
    // Empty, broken or childless Nodes fall back to the camera and benchmark rows, and that counts
    // as a change.
    const QStringList fixed{QStringLiteral("vxCamera"), QStringLiteral("vxBenchMarkMap")};
    QTest::newRow("empty") << QString() << true << fixed << true;
    QTest::newRow("unparsable") << QStringLiteral("<Nodes><Node") << true << fixed << true;
    // Refused as unparsable before a document is built: Qt's DOM builds and frees its tree
    // recursively.
    for (const int levels : {100000, 1000000})
        QTest::addRow("%d levels", levels)
            << QString::fromLatin1(deepxml::nested(levels, "<Nodes Uuid=\"master\">", "</Nodes>", "Node")) << true << fixed
            << true;
    QTest::newRow("no children") << QStringLiteral("<Nodes Uuid=\"master\"/>") << true << fixed << true;
    // A root other than Nodes fails the load and adds no rows, not even the fixed ones.
    QTest::newRow("other root") << QStringLiteral("<Outputs><Config/></Outputs>") << false << QStringList() << false;
    // A stored list is taken as it is: its rows only, with no fixed rows added, and unchanged.
    QTest::newRow("stored") << QStringLiteral(R"(<Nodes Uuid="master"><Node Uuid="b1" Method="vxBlob" DisplayName="Blob" )"
                                              R"(Index="0"><Property/></Node></Nodes>)")
                            << true << QStringList{QStringLiteral("vxBlob")} << false;
}

void TstVisionEditorWfEdit::nodePageLoad()
{
    QFETCH(QString, xml);
    QFETCH(bool, ok);
    QFETCH(QStringList, methods);
    QFETCH(bool, changed);
    // A page on its own, without an editor or a camera.
    WFNodeEdit page;
    // pageValueChanged must be emitted exactly when the load marks the page changed.
    QSignalSpy reported(&page, &EditNavPage::pageValueChanged);
    QCOMPARE(page.loadXml(xml, QVariant()), ok);
    QStringList got;
    for (WFNode *n : page.nodeList()->allNodes())
        got << n->toolNode().method;
    QCOMPARE(got, methods);
    QCOMPARE(page.isChanged(), changed);
    QCOMPARE(reported.count() > 0, changed);
    if (changed) {
        // The two fixed rows carry their numbers and translated names.
        QCOMPARE(page.nodeList()->nodeAt(0)->toolNode().displayNo, 0);
        QCOMPARE(page.nodeList()->nodeAt(1)->toolNode().displayNo, 1);
        QCOMPARE(page.nodeList()->nodeAt(1)->toolNode().displayName, idsText("#IDS_BenchMarkMap"));
    }
    // Loading again replaces the rows.
    if (ok) {
        // A second load of the same text gives as many rows as the first, so rows are replaced,
        // not appended.
        QVERIFY(page.loadXml(xml, QVariant()));
        QCOMPARE(page.nodeList()->count(), methods.size());
    }
}

void TstVisionEditorWfEdit::openWorkflow_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<bool>("outputs");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("fetches");
    QTest::addColumn<bool>("saveEnabled");
    QTest::addColumn<bool>("regions");
    // page is 10 when the node page opens first and -1 otherwise; fetches is the number of RUNQTR
    // sent while opening. A never-edited workflow starts with Save enabled, because its fixed rows
    // count as a change.
    QTest::newRow("never edited") << QString() << true << 10 << 1 << true << false;
    QTest::newRow("stored with regions") << kStoredWorkflow << true << 10 << 1 << false << true;
    // Without the toolkit's outputs description the output page refuses: no page, no image.
    QTest::newRow("no outputs description") << kStoredWorkflow << false << -1 << 0 << false << true;
}

void TstVisionEditorWfEdit::openWorkflow()
{
    QFETCH(QString, xml);
    QFETCH(bool, outputs);
    QFETCH(int, page);
    QFETCH(int, fetches);
    QFETCH(bool, saveEnabled);
    QFETCH(bool, regions);
    Env d;
    // The camera id comes from the data tag without spaces, such as "WFOPENneveredited", so each
    // row gets its own camera.
    QVERIFY(d.open(QStringLiteral("WFOPEN%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' ')), QByteArray(),
                   outputs));
    // Only the RUNQTR frames sent by opening the editor are counted.
    const int before = d.count("RUNQTR");
    WFEditFrame *e = d.edit(workflowOf(xml));
    QVERIFY(e);
    QCOMPARE(d.count("RUNQTR") - before, fetches);
    QCOMPARE(e->ui().btnSave->isEnabled(), saveEnabled);
    QVERIFY(e->ui().btnNodeEdit->isChecked() == (page == 10));
    QVERIFY(e->ui().labWFName->text().endsWith(QStringLiteral(": Inspect")));
    QVERIFY(!e->ui().btnOK->isVisible());
    QMap<QString, QString> ids;
    // nodeROIIds must both succeed and fill ids for the stored region of blob0001 to count as
    // drawn.
    QCOMPARE(d.image()->nodeROIIds(QStringLiteral("blob0001"), ids) && !ids.isEmpty(), regions);
    // The node page is loaded in every case: the camera node gives the live image its solution.
    QVERIFY(!e->cameraSolutionText().isEmpty());

    // The editor's end takes the workflow's regions out of the scene.
    delete e;
    QVERIFY(!(d.image()->nodeROIIds(QStringLiteral("blob0001"), ids) && !ids.isEmpty()));
}

// ---- the test documents

void TstVisionEditorWfEdit::testDocuments_data()
{
    QTest::addColumn<bool>("nodeTest");
    QTest::addColumn<QStringList>("children");
    QTest::addColumn<QStringList>("nodes");
    // A node test sends the nodes up to and including the tested one, so once0001 after the blob
    // is left out and no Outputs section is sent; an output test sends the whole workflow.
    QTest::newRow("node test") << true << QStringList{"ROIs", "Nodes"}
                               << QStringList{"cam00001", "bench001", "blob0001"};
    QTest::newRow("output test") << false << QStringList{"ROIs", "Nodes", "Outputs"}
                                 << QStringList{"cam00001", "bench001", "blob0001", "once0001"};
}

void TstVisionEditorWfEdit::testDocuments()
{
    QFETCH(bool, nodeTest);
    QFETCH(QStringList, children);
    QFETCH(QStringList, nodes);
    Env d;
    // WFDOC1 for the node test, WFDOC2 for the output test.
    QVERIFY(d.open(QStringLiteral("WFDOC%1").arg(nodeTest ? 1 : 2)));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    WFNodeEdit *page = nodePage(e);
    // minArea 77 sits in the vxKitInputs group of the ID_Page_Setting page, where the node's
    // stored value differs from it.
    ZDPropertyValue panelValues;
    setParam(panelValues, QStringLiteral("minArea"), ZDParamValue{QStringLiteral("77"), QString(), QString()},
             QStringLiteral("vxKitInputs"), QStringLiteral("ID_Page_Setting"));
    if (nodeTest) {
        // The panel's values, not stored in the node, are what is tested.
        QSignalSpy results(page, &WFNodeEdit::doTestResult);
        page->OnNodeOperationChanged(SOLOpTestOnce, page->nodeList()->findNode(QStringLiteral("blob0001"))->toolNode(),
                                     panelValues);
        QCOMPARE(results.count(), 1);
        // The second argument of doTestResult is expected true.
        QCOMPARE(results.first().at(1).toBool(), true);
    } else {
        QVERIFY(e->switchToPageByKey(11, false));
        button(outputPage(e)->buttonsWidget(), "ID_TEST_ONCE")->click();
    }
    // Both ways send exactly one TSTONE.
    const QList<QByteArray> sent = d.payloads(QStringLiteral("TSTONE"));
    QCOMPARE(sent.size(), 1);
    QDomDocument doc;
    const QDomElement w = testWorkflow(sent.first(), doc);
    QCOMPARE(w.attribute(QStringLiteral("Uuid")), QStringLiteral("wfTest01"));
    QCOMPARE(w.attribute(QStringLiteral("DisplayName")), QStringLiteral("Inspect"));
    QCOMPARE(w.attribute(QStringLiteral("TriggerId")), QStringLiteral("3"));
    QCOMPARE(w.attribute(QStringLiteral("NeedFullResult")), QStringLiteral("0"));
    QCOMPARE(childTags(w), children);
    QCOMPARE(nodeUuids(w.firstChildElement(QStringLiteral("Nodes"))), nodes);
    const QDomNodeList all = w.elementsByTagName(QStringLiteral("Node"));
    QString minArea;
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).toElement().attribute(QStringLiteral("Uuid")) == QLatin1String("blob0001"))
            minArea = paramText(all.at(i).toElement(), QStringLiteral("minArea"));
    // Only the node test carries 77; the output test sends the nodes' stored values.
    QCOMPARE(minArea == QLatin1String("77"), nodeTest);
    // The node keeps its stored values.
    ZDParamValue stored;
    page->nodeList()->findNode(QStringLiteral("blob0001"))->findProperty(QStringLiteral("minArea"), stored);
    QVERIFY(stored.value.toString() != QLatin1String("77"));
}

void TstVisionEditorWfEdit::stopRetries_data()
{
    // naks is how often the camera refuses TSTSTP, stops how many TSTSTP go out. One send plus at
    // most three retries: 0 refusals send 1, 1 sends 2, 3 send 4 and stop, 4 send 4 and leave the
    // test running.
    QTest::addColumn<int>("naks");
    QTest::addColumn<int>("stops");
    QTest::addColumn<bool>("stopped");
    QTest::newRow("0") << 0 << 1 << true;
    QTest::newRow("1") << 1 << 2 << true;
    QTest::newRow("3") << 3 << 4 << true;
    QTest::newRow("4") << 4 << 4 << false;
}

void TstVisionEditorWfEdit::stopRetries()
{
    QFETCH(int, naks);
    QFETCH(int, stops);
    QFETCH(bool, stopped);
    Env d;
    QVERIFY(d.open(QStringLiteral("WFSTOP%1").arg(naks)));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    WFNodeEdit *page = nodePage(e);
    // The blob is selected, so the buttons test that node.
    page->nodeList()->setCurrentItem(page->nodeList()->findNode(QStringLiteral("blob0001"))->item());
    QPushButton *run = button(page->ui().widgetBtns, "ID_TEST");
    QPushButton *once = button(page->ui().widgetBtns, "ID_TEST_ONCE");
    QVERIFY(run && once);

    // The first click starts a continuous test with one TSTSTX and locks the editing area, the
    // once button, the title and page switching.
    run->click();
    QCOMPARE(d.count("TSTSTX"), 1);
    QCOMPARE(run->text(), idsText("#IDS_Stop_Test"));
    QVERIFY(!page->ui().widgetEdit->isEnabled());
    QVERIFY(!once->isEnabled());
    QVERIFY(!e->ui().widgetTitle->isEnabled());
    QVERIFY(!page->canLeave());
    QVERIFY(!e->switchToPageByKey(11, false));

    // Only TSTSTP is refused, naks times in a row; with zero nothing changes.
    d.change([naks](zdsim::SimVisionCamera &v) {
        if (naks > 0)
            v.overrideReply(QStringLiteral("TSTSTP"), QByteArray(), kNakByte, naks);
    });
    // Installed just before the stop, so only the stop's retry lines are counted.
    TraceLines trace;
    run->click();
    QCOMPARE(d.count("TSTSTP"), stops);
    // One trace line per retry, never more than three: 4 refusals still give 3 lines.
    QCOMPARE(trace.count(QStringLiteral("WFEditFrame::doTest...retry...")), qMin(naks, 3));
    QCOMPARE(e->ui().widgetTitle->isEnabled(), stopped);
    QCOMPARE(page->canLeave(), stopped);
    QCOMPARE(page->ui().widgetEdit->isEnabled(), stopped);
    QCOMPARE(run->text(), idsText(stopped ? "#IDS_Run_Test" : "#IDS_Stop_Test"));
    // The failure toast appears on the main window only when the stop never got through.
    QCOMPARE(toastTexts(m_main).contains(idsText("#IDS_ExecuteCmd_Failed")), !stopped);
}

// ---- the node page's rules

void TstVisionEditorWfEdit::addRules()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFADD1")));
    WFEditFrame *e = d.edit(workflowOf(QString()));
    QVERIFY(e);
    WFNodeEdit *page = nodePage(e);
    WFNodeListWidget *list = page->nodeList();
    QWidget *add = page->ui().btnAdd;
    list->setCurrentRow(0); // camera, followed by the benchmark
    QVERIFY(!add->isEnabled());
    list->setCurrentRow(1); // benchmark, nothing after it
    QVERIFY(add->isEnabled());
    // A condition is added, then an IF branch under it, with the condition's uuid as parent.
    WFNode *cond = list->addNode(nodetest::toolOf(QStringLiteral("vxConditionNode")), QString(), true);
    ZDToolNode branch;
    branch.method = QStringLiteral("vxBranchNode");
    branch.displayName = QStringLiteral("IF");
    WFNode *ifBranch = list->addNode(branch, cond->uuid(), true);
    list->setCurrentRow(0);
    // A branch row refuses Add; its condition row allows it.
    list->setCurrentItem(ifBranch->item());
    QVERIFY(!add->isEnabled());
    list->setCurrentItem(cond->item());
    QVERIFY(add->isEnabled());

    // The fixed rows' image sources: none and the camera image.
    const QVariantList sources = page->imageSources();
    QCOMPARE(sources.size(), 2);
    QCOMPARE(sources.at(0).value<ZDFeatureInfo>().key, QStringLiteral("NULL"));
    QCOMPARE(sources.at(1).value<ZDFeatureInfo>().key,
             QStringLiteral("%1.VX_INPUT_IMAGE").arg(list->nodeAt(0)->uuid()));
    // The camera row's uuid is the only one found for vxCamera.
    QCOMPARE(page->nodeIdsByMethod(QStringLiteral("vxCamera")), QStringList{list->nodeAt(0)->uuid()});
}

void TstVisionEditorWfEdit::toolLimit()
{
    Env d;
    // The package's tool limit is set to 5.
    QVERIFY(d.open(QStringLiteral("WFMAX1"), QByteArray(), true, 5));
    WFEditFrame *e = d.edit(workflowOf(QString()));
    QVERIFY(e);
    WFNodeEdit *page = nodePage(e);
    WFNodeListWidget *list = page->nodeList();
    QWidget *add = page->ui().btnAdd;
    // Nodes are added with no row selected.
    list->setCurrentItem(nullptr);
    WFNode *cond = list->addNode(nodetest::toolOf(QStringLiteral("vxConditionNode")), QString(), false);
    ZDToolNode branch;
    branch.method = QStringLiteral("vxBranchNode");
    branch.displayName = QStringLiteral("IF");
    list->addNode(branch, cond->uuid(), false);
    QVERIFY(add->isEnabled()); // four rows, the fixed ones and a nested one counted
    // The fifth row reaches the limit of 5, so Add is disabled.
    WFNode *blob = list->addNode(nodetest::toolOf(QStringLiteral("vxBlob")), QString(), false);
    QCOMPARE(list->count(), 5);
    QVERIFY(!add->isEnabled());
    QSignalSpy changed(page, &WFNodeEdit::nodeChanged);
    // Removing one row brings the count back to 4: Add comes back, nodeChanged fires once and the
    // workflow counts as changed.
    page->OnNodeRemove(blob->uuid());
    QVERIFY(add->isEnabled());
    QCOMPARE(changed.count(), 1);
    QVERIFY(e->ui().btnSave->isEnabled());
}

void TstVisionEditorWfEdit::clearAndRemoveRegions()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFCLR1")));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    WFNodeEdit *page = nodePage(e);
    WFNodeListWidget *list = page->nodeList();

    // A condition whose branch holds a tool with a region: removing the condition takes it.
    list->setCurrentItem(nullptr);
    WFNode *cond = list->addNode(nodetest::toolOf(QStringLiteral("vxConditionNode")), QString(), false);
    ZDToolNode branch;
    branch.method = QStringLiteral("vxBranchNode");
    branch.displayName = QStringLiteral("IF");
    WFNode *ifBranch = list->addNode(branch, cond->uuid(), false);
    ZDToolNode nested = nodetest::toolOf(QStringLiteral("vxBlob"));
    nested.uuid = QStringLiteral("nested01");
    list->addNode(nested, ifBranch->uuid(), false);
    // Regions for the stored blob and the nested blob are put into the image scene for workflow
    // wfTest01.
    QVERIFY(d.image()->setNodeROIs(QStringLiteral("wfTest01"),
                                   QStringLiteral("<ROIs><ROI><Node Uuid=\"blob0001\">r1#rect#10,10|60,60|0</Node>"
                                                  "<Node Uuid=\"nested01\">r2#rect#5,5|20,20|0</Node></ROI></ROIs>")));
    QMap<QString, QString> ids;
    QVERIFY(d.image()->nodeROIIds(QStringLiteral("nested01"), ids) && !ids.isEmpty());
    // Removing the condition takes its branch, the nested blob and that blob's region, but leaves
    // blob0001's region.
    page->OnNodeRemove(cond->uuid());
    QVERIFY(!list->findNode(QStringLiteral("nested01")));
    ids.clear();
    QVERIFY(!(d.image()->nodeROIIds(QStringLiteral("nested01"), ids) && !ids.isEmpty()));
    QVERIFY(d.image()->nodeROIIds(QStringLiteral("blob0001"), ids) && !ids.isEmpty());

    // Clear keeps the two fixed rows and empties the scene, without asking.
    QSignalSpy changed(page, &WFNodeEdit::nodeChanged);
    page->ui().btnClear->click();
    QStringList methods;
    for (WFNode *n : list->allNodes())
        methods << n->toolNode().method;
    QCOMPARE(methods, (QStringList{QStringLiteral("vxCamera"), QStringLiteral("vxBenchMarkMap")}));
    ids.clear();
    QVERIFY(!(d.image()->nodeROIIds(QStringLiteral("blob0001"), ids) && !ids.isEmpty()));
    QCOMPARE(changed.count(), 1);
    QVERIFY(page->isChanged());
}

// ---- the workflow outputs

void TstVisionEditorWfEdit::outputImageSources()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFOUT1")));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    // The WorkflowOutputs item of the output page; the cast fails when the item has another type.
    auto *item = qobject_cast<WFCommonOutputSetting *>(outputPage(e)->item(QStringLiteral("WorkflowOutputs")));
    QVERIFY(item);
    // Keys of the output_image choices as the property info holds them; empty when the item is
    // missing.
    auto keys = [item] {
        QStringList out;
        _tagZDPropertyItem *p = item->panel()->propertyInfo()->findItem(QStringLiteral("output_image"));
        for (const QVariant &v : p ? p->children.value(QStringLiteral("StringList")).toList() : QVariantList())
            out << v.value<ZDFeatureInfo>().key;
        return out;
    };
    // At load: none, the camera image, the blob's image output.
    QCOMPARE(keys(), (QStringList{"NULL", "cam00001.VX_INPUT_IMAGE", "blob0001.image"}));
    QVERIFY(!outputPage(e)->isChanged());

    // Every node change reaches the open choice.
    WFNodeEdit *page = nodePage(e);
    // Keys as the live combo box holds them, whether the control's widget is the combo itself or
    // contains one.
    auto comboKeys = [item] {
        QStringList out;
        QWidget *w = item->panel()->control(QStringLiteral("output_image"))->widget();
        auto *box = qobject_cast<QComboBox *>(w);
        if (!box && w)
            box = w->findChild<QComboBox *>();
        for (int i = 0; box && i < box->count(); ++i)
            out << box->itemData(i).toString();
        return out;
    };
    QCOMPARE(comboKeys(), (QStringList{"NULL", "cam00001.VX_INPUT_IMAGE", "blob0001.image"}));
    ZDToolNode added = nodetest::toolOf(QStringLiteral("vxBlob"));
    added.uuid = QStringLiteral("blob0002");
    page->nodeList()->addNode(added, QString(), false);
    emit page->nodeChanged(); // as an add through the add-tool dialog ends
    QVERIFY(comboKeys().contains(QStringLiteral("blob0002.image")));
    // Removing through OnNodeRemove updates the choices without a separate nodeChanged, and the
    // camera image stays.
    page->OnNodeRemove(QStringLiteral("blob0001"));
    QVERIFY(!comboKeys().join(' ').contains(QStringLiteral("blob0001")));
    QVERIFY(comboKeys().join(' ').contains(QStringLiteral("cam00001.VX_INPUT_IMAGE")));
}

void TstVisionEditorWfEdit::outputButtons_data()
{
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("buttons");
    // Buttons appear for known ids only, in the order given; the match is case-sensitive, so
    // "id_test" gives none.
    QTest::newRow("constructor") << QStringList{"ID_TEST_ONCE", "ID_TEST"} << QStringList{"ID_TEST_ONCE", "ID_TEST"};
    QTest::newRow("one alone") << QStringList{"ID_TEST_ONE"} << QStringList{"ID_TEST_ONE"};
    QTest::newRow("unknown") << QStringList{"ID_OTHER", "id_test"} << QStringList();
}

void TstVisionEditorWfEdit::outputButtons()
{
    QFETCH(QStringList, ids);
    QFETCH(QStringList, buttons);
    // The same rule is checked on the output page (kind 0) and on the node page (kind 1).
    for (int kind = 0; kind < 2; ++kind) {
        WFOutputConfig outputs;
        WFNodeEdit nodes;
        QWidget *box = kind == 0 ? outputs.buttonsWidget() : nodes.ui().widgetBtns;
        if (kind == 0)
            outputs.setButtons(ids);
        else
            nodes.setButtons(ids);
        QStringList got;
        for (QPushButton *b : box->findChildren<QPushButton *>())
            got << b->objectName();
        QCOMPARE(got, buttons);
        // The continuous test button toggles and starts unchecked.
        if (QPushButton *run = button(box, "ID_TEST"))
            QVERIFY(run->isCheckable() && !run->isChecked());
    }
}

// ---- the mends

void TstVisionEditorWfEdit::ownerOperations_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("node test once") << QStringLiteral("nodeOnce");
    QTest::newRow("node run test") << QStringLiteral("nodeRun");
    QTest::newRow("panel operation") << QStringLiteral("panelOp");
    QTest::newRow("output test once") << QStringLiteral("outputOnce");
    QTest::newRow("output run test") << QStringLiteral("outputRun");
    QTest::newRow("output image sources") << QStringLiteral("outputSources");
}

// Every page operation that needs the editor finds it, though the page stack is the pages' parent.
void TstVisionEditorWfEdit::ownerOperations()
{
    QFETCH(QString, operation);
    Env d;
    QVERIFY(d.open(QStringLiteral("WFOWN%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '))));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    WFNodeEdit *page = nodePage(e);
    WFOutputConfig *outputs = outputPage(e);
    // The pages sit in a page stack, not directly under the editor.
    QVERIFY(page->parentWidget() != e && outputs->parentWidget() != e);
    page->nodeList()->setCurrentItem(page->nodeList()->findNode(QStringLiteral("blob0001"))->item());
    // Each operation but the image sources sends exactly one test command, once or continuous.
    const int before = d.count("TSTONE") + d.count("TSTSTX");
    if (operation == QLatin1String("nodeOnce")) {
        button(page->ui().widgetBtns, "ID_TEST_ONCE")->click();
    } else if (operation == QLatin1String("nodeRun")) {
        button(page->ui().widgetBtns, "ID_TEST")->click();
        QVERIFY(!page->canLeave());
    } else if (operation == QLatin1String("panelOp")) {
        page->OnNodeOperationChanged(SOLOpTestOnce, page->nodeList()->findNode(QStringLiteral("blob0001"))->toolNode());
    } else if (operation == QLatin1String("outputOnce")) {
        QVERIFY(e->switchToPageByKey(11, false));
        button(outputs->buttonsWidget(), "ID_TEST_ONCE")->click();
    } else if (operation == QLatin1String("outputRun")) {
        QVERIFY(e->switchToPageByKey(11, false));
        button(outputs->buttonsWidget(), "ID_TEST")->click();
        QVERIFY(!outputs->canLeave());
        QVERIFY(!outputs->settingsArea()->isEnabled());
    } else {
        auto *item = qobject_cast<CommonOutputSetting *>(outputs->item(QStringLiteral("WorkflowOutputs")));
        _tagZDPropertyItem *p = item->panel()->propertyInfo()->findItem(QStringLiteral("output_image"));
        QVERIFY(p);
        // Three choices: none, the camera image and the blob's image, as outputImageSources finds
        // at load.
        QCOMPARE(p->children.value(QStringLiteral("StringList")).toList().size(), 3);
        return;
    }
    QCOMPARE(d.count("TSTONE") + d.count("TSTSTX"), before + 1);
}

// A page that cannot write its element: no editFinished(1), no SOLSAV, the toast on the editor
// and Save still offered.
void TstVisionEditorWfEdit::saveRefusedPage()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFSAV1")));
    WorkflowManage *workflows = d.solution()->workflowPage();
    // The new workflow becomes the list's last row; its generated uuid opens the editor.
    QVERIFY(workflows->list()->addWorkflow(QStringLiteral("Inspect"), QStringLiteral("3")));
    const QString uuid = workflows->list()->rows().last()->workflowInfo().uuid;
    workflows->showWorkflowEdit(uuid);
    auto *e = qobject_cast<WFEditFrame *>(d.solution()->findPopupPanel(QStringLiteral("WFEditFrame")));
    QVERIFY(e);
    // Parented to the editor and added as a fourth page, with key 12.
    auto *refusing = new RefusingPage(e);
    QVERIFY(e->addPage(refusing));
    // The refusing page reports a change, so Save becomes enabled.
    e->checkWorkflowChanged();
    QVERIFY(e->ui().btnSave->isEnabled());
    // The workflow's text before the save, which a refused save must keep.
    const QString before = e->workflow().xml;
    QSignalSpy finished(e, &WFEditFrame::editFinished);
    e->ui().btnSave->click();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(d.count("SOLSAV"), 0);
    QCOMPARE(toastTexts(e), QStringList{idsText("#IDS_SaveSolution_Failed")});
    QVERIFY(e->ui().btnSave->isEnabled());
    QCOMPARE(e->workflow().xml, before);
    QVERIFY(nodePage(e)->isChanged());

    // Once the page writes, the same save goes through.
    refusing->refuse = false;
    e->ui().btnSave->click();
    QCOMPARE(finished.count(), 1);
    // editFinished carries 1 once the save went through.
    QCOMPARE(finished.first().first().toInt(), 1);
    // The SOLSAV is sent after the click returns, so the count is waited for through the event
    // loop.
    QTRY_COMPARE(d.count("SOLSAV"), 1);
    QVERIFY(!e->ui().btnSave->isEnabled());
}

// ---- the node editor dispatch

namespace {

// Emits editNode just as the node list does, and returns the open property panel; null when the
// node is missing or no panel opened, as with the container editors' dialogs.
PropertySettingPanel *openPanel(WFEditFrame *e, const QString &uuid, const ZDPropertyValue &values)
{
    WFNode *node = nodePage(e)->nodeList()->findNode(uuid);
    if (!node)
        return nullptr;
    emit nodePage(e)->nodeList()->editNode(node->toolNode(), values);
    return qobject_cast<PropertySettingPanel *>(e->findPopupPanel(QStringLiteral("PropertySettingPanel")));
}

// The keys of an item's choices in the panel's property info; empty when the item is not there.
QStringList optionKeys(PropertySettingPanel *panel, const QString &item)
{
    QStringList out;
    _tagZDPropertyItem *p = panel->propertyWidget()->propertyInfo()->findItem(item);
    for (const QVariant &v : p ? p->children.value(QStringLiteral("StringList")).toList() : QVariantList())
        out << v.value<ZDFeatureInfo>().key;
    return out;
}

} // namespace

void TstVisionEditorWfEdit::dispatchOptions_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("keys");
    // The camera image, then the image outputs of the rows above, never of those below.
    QTest::newRow("blob image") << QStringLiteral("blob0001") << QStringLiteral("src")
                                << QStringList{"VX_INPUT_IMAGE", "cam00001#image"};
    QTest::newRow("once image") << QStringLiteral("once0001") << QStringLiteral("img")
                                << QStringList{"VX_INPUT_IMAGE", "cam00001#image", "blob0001#image"};
    QTest::newRow("once numbers") << QStringLiteral("once0001") << QStringLiteral("num")
                                  << QStringList{"cam00001#width", "blob0001#count", "blob0001#area"};
    // Regions drawn for the rows above.
    QTest::newRow("once regions") << QStringLiteral("once0001") << QStringLiteral("vxKitROI")
                                  << QStringList{"blob0001#r1"};
    // A node is not offered its own region: the blob gets none, while the node after it gets
    // "blob0001#r1".
    QTest::newRow("blob regions") << QStringLiteral("blob0001") << QStringLiteral("vxKitROI") << QStringList();
}

void TstVisionEditorWfEdit::dispatchOptions()
{
    QFETCH(QString, node);
    QFETCH(QString, item);
    QFETCH(QStringList, keys);
    Env d;
    QVERIFY(d.open(QStringLiteral("WFDSP%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '))));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    // Nothing counts as changed right after loading a stored workflow.
    QVERIFY(e->ui().btnSave->isEnabled() == false);
    PropertySettingPanel *panel = openPanel(e, node, ZDPropertyValue());
    QVERIFY(panel);
    // The new panel is the current page of the editor's popup stack.
    QCOMPARE(e->popupStack()->currentWidget(), panel);
    QCOMPARE(optionKeys(panel, item), keys);
    // Opening an editor counts as a change.
    QVERIFY(e->ui().btnSave->isEnabled());
}

void TstVisionEditorWfEdit::benchmarkTemplate_data()
{
    // how is the object name of the button to press, or empty to close the panel window.
    QTest::addColumn<QString>("how");
    QTest::newRow("OK") << QStringLiteral("ID_OK");
    QTest::newRow("Cancel") << QStringLiteral("ID_CLOSE");
    QTest::newRow("window close") << QString();
}

void TstVisionEditorWfEdit::benchmarkTemplate()
{
    QFETCH(QString, how);
    Env d;
    QVERIFY(d.open(QStringLiteral("WFBM%1").arg(QTest::currentDataTag()).remove(QLatin1Char(' '))));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    QVERIFY(!d.templateShown());
    // Opening the benchmark's panel turns the template display on.
    QPointer<PropertySettingPanel> panel = openPanel(e, QStringLiteral("bench001"), ZDPropertyValue());
    QVERIFY(panel);
    QVERIFY(d.templateShown());
    // Whatever way the panel is closed, it must disappear and take the template display with it.
    if (how.isEmpty())
        panel->close();
    else
        panel->findChild<QPushButton *>(how)->click();
    // Waits through the event loop until the panel has been destroyed.
    QTRY_VERIFY(!panel);
    QVERIFY(!d.templateShown());
    QVERIFY(!e->findPopupPanel(QStringLiteral("PropertySettingPanel")));
}

void TstVisionEditorWfEdit::storedToggle_data()
{
    // stored is the node's bm value, or null for none; before and after are the template display
    // before and after the panel opens. "1" turns it on, "0" turns it off, and none leaves it as
    // it was.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("after");
    QTest::newRow("1") << QStringLiteral("1") << false << true;
    QTest::newRow("0") << QStringLiteral("0") << true << false;
    QTest::newRow("none") << QString() << true << true;
}

void TstVisionEditorWfEdit::storedToggle()
{
    QFETCH(QString, stored);
    QFETCH(bool, before);
    QFETCH(bool, after);
    Env d;
    QVERIFY(d.open(QStringLiteral("WFTG%1").arg(QTest::currentDataTag())));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    // The display is set before the panel opens, so the change comes from the panel alone.
    d.frame->setTemplateShown(before);
    ZDPropertyValue values;
    // bm is only set when a value is given, so the "none" row opens the panel with no bm at all.
    if (!stored.isNull())
        setParam(values, QStringLiteral("bm"), ZDParamValue{stored, QString(), QString()}, QStringLiteral("vxKitInputs"),
                 QStringLiteral("ID_Page_Setting"));
    QVERIFY(openPanel(e, QStringLiteral("blob0001"), values));
    QCOMPARE(d.templateShown(), after);
}

void TstVisionEditorWfEdit::containerEditors()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFCONT1")));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    WFNodeListWidget *list = nodePage(e)->nodeList();
    // The condition and loop are added with no row selected.
    list->setCurrentItem(nullptr);
    auto *cond = qobject_cast<WFNodeCondition *>(
        list->addNode(nodetest::toolOf(QStringLiteral("vxConditionNode")), QString(), false));
    auto *loop = qobject_cast<WFNodeLoop *>(list->addNode(nodetest::toolOf(QStringLiteral("vxLoopNode")), QString(), false));
    QVERIFY(cond && loop);

    // The condition editor keeps what its lists hold when it closes; no panel opens.
    CompareOp op;
    op.id = QStringLiteral("cmp00001");
    op.name = QStringLiteral("A");
    op.type = QStringLiteral("int");
    op.left_dep_value = QStringLiteral("blob0001#count");
    op.op = QStringLiteral(">");
    op.right_dep_type = QStringLiteral("FIXED");
    op.right_dep_value = QStringLiteral("3");
    // Registers a handler run when the condition dialog shows modally: it adds one comparison and
    // closes. It must be set up before the edit that opens the dialog.
    widgettest::whenModal<ConditionEditDlg>([op](ConditionEditDlg *dlg) {
        dlg->addCompareItem(op);
        dlg->close();
    });
    // Editing the condition opens its dialog rather than a property panel; the comparison stays
    // with the condition after the dialog closes.
    emit list->editNode(cond->toolNode(), cond->properties());
    QCOMPARE(cond->conditionSet().compares.size(), 1);
    QCOMPARE(cond->conditionSet().compares.first().left_dep_value, QStringLiteral("blob0001#count"));
    QVERIFY(!e->findPopupPanel(QStringLiteral("PropertySettingPanel")));

    // The loop editor stores its setting.
    widgettest::whenModal<LoopEditDlg>([](LoopEditDlg *dlg) {
        dlg->counterBox()->setValue(7);
        dlg->close();
    });
    emit list->editNode(loop->toolNode(), loop->properties());
    QList<ConditionSet> candidates;
    LoopSetting setting;
    // loopData fills both out-parameters; only the counter is checked here.
    loop->loopData(candidates, setting);
    QCOMPARE(setting.counter, 7);
    QVERIFY(!e->findPopupPanel(QStringLiteral("PropertySettingPanel")));
}

// A second edit while a panel is open is refused before a panel is built: the open one stays
// current, and the template display it turned on stays on.
void TstVisionEditorWfEdit::refusedPanel()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFREF1")));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    // The benchmark's panel comes first and turns the template display on.
    QPointer<PropertySettingPanel> first = openPanel(e, QStringLiteral("bench001"), ZDPropertyValue());
    QVERIFY(first);
    QVERIFY(d.templateShown());
    // A second edit, for the blob, while the first panel is still open.
    emit nodePage(e)->nodeList()->editNode(nodePage(e)->nodeList()->findNode(QStringLiteral("blob0001"))->toolNode(),
                                           ZDPropertyValue());
    QCOMPARE(e->findPopupPanel(QStringLiteral("PropertySettingPanel")), first.data());
    // After the event loop has run, only one property panel is under the editor.
    QTRY_COMPARE(e->findChildren<PropertySettingPanel *>().size(), 1);
    // Counts property panels shown as top-level windows, so a refused panel left on its own would
    // be seen.
    auto panelWindows = [] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        return std::count_if(windows.cbegin(), windows.cend(),
                             [](QWidget *w) { return qobject_cast<PropertySettingPanel *>(w) != nullptr; });
    };
    QTRY_COMPARE(panelWindows(), 0L);
    QVERIFY(d.templateShown());
    QVERIFY(first);
    QCOMPARE(e->popupStack()->currentWidget(), first.data());
}

// Closing the panel while its continuous test runs stops the test once.
void TstVisionEditorWfEdit::panelCloseStopsTest()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFPCL1")));
    WFEditFrame *e = d.edit(workflowOf(kStoredWorkflow));
    QVERIFY(e);
    QPointer<PropertySettingPanel> panel = openPanel(e, QStringLiteral("blob0001"), ZDPropertyValue());
    QVERIFY(panel);
    // The panel's own continuous test sends one TSTSTX and locks the editor's title.
    panel->findChild<QPushButton *>(QStringLiteral("ID_TEST"))->click();
    QCOMPARE(d.count("TSTSTX"), 1);
    QVERIFY(!e->ui().widgetTitle->isEnabled());
    // Closing the panel sends one TSTSTP and unlocks the title.
    panel->close();
    QTRY_VERIFY(!panel);
    QCOMPARE(d.count("TSTSTP"), 1);
    QVERIFY(e->ui().widgetTitle->isEnabled());
}

// Cancel in the benchmark map's panel shows the template stored in the node again: the frame asks
// the camera for it as when the workflow was loaded.
void TstVisionEditorWfEdit::benchmarkCancelTemplate()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFTPL1")));
    // The benchmark node gets a stored template whose uuid, tplA0001, the requests to the camera
    // carry.
    const QString stored = QString(kStoredWorkflow).replace(
        QStringLiteral(R"(Index="1" DisplayNo="1"><Property/>)"),
        QStringLiteral(R"(Index="1" DisplayNo="1"><Property><Page Id="ID_Page_Setting"><Group Id="vxKitInputs">)"
                       R"(<Param Id="vxKitTmpl">{"uuid":"tplA0001","name":"T","group_uuid":"grpA0001"}</Param>)"
                       R"(</Group></Page></Property>)"));
    // Counts the frames to the camera that name the stored template.
    auto asked = [&d] {
        int n = 0;
        for (const QByteArray &p : d.camera.sim.payloads())
            n += p.contains("tplA0001") ? 1 : 0;
        return n;
    };
    WFEditFrame *e = d.edit(workflowOf(stored));
    QVERIFY(e);
    QTRY_VERIFY(asked() > 0);
    // Every fetch of the load has run: a marker task behind them on the resource object's thread.
    QVERIFY(visiontest::drainResourceTasks(d.connector->visionResource<ZDVisionResource>()));
    // Every request made by the load has run, so any later one comes from the Cancel.
    const int afterLoad = asked();
    QPointer<PropertySettingPanel> panel = openPanel(e, QStringLiteral("bench001"), ZDPropertyValue());
    QVERIFY(panel);
    // Cancel must ask the camera for the stored template once more.
    panel->findChild<QPushButton *>(QStringLiteral("ID_CLOSE"))->click();
    QTRY_VERIFY(asked() > afterLoad);
}

// ---- stored workflows whose uuids repeat

// The random ids of a document replaced by names, so that it can be compared with a golden file.
QString named(QString text, const QMap<QString, QString> &names)
{
    // Every occurrence of each key is replaced, one key after another in map order: with the
    // loop's uuid mapped to "LOOP", each place the loop is named reads "LOOP".
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        text.replace(it.key(), it.value());
    return text;
}


// The second node of a uuid gets a fresh one, and what it holds follows it: the loop keeps its
// body, the body's condition its branch, and the loop's stop condition and the branch name the
// condition's new uuid; the first nodes keep theirs. Saved, the document is the stored one with
// the two new uuids.
void TstVisionEditorWfEdit::repeatedUuids()
{
    // Both placeholders take the repeated uuids, so the second loop and the second condition
    // really share uuids with the first blob and the first condition.
    const QString stored = kRepeatedUuids.arg(QStringLiteral("twin0001"), QStringLiteral("twin0002"));
    Env d;
    // The workflow is stored in the camera's solution and opened from the list, as a saved
    // workflow would be.
    QVERIFY(d.open(QStringLiteral("WFDUP1"),
                   solutionOf(QStringLiteral(R"(<Workflow Uuid="wfDup001" DisplayName="Twins" TriggerId="3" )"
                                             R"(NeedFullResult="0">%1</Workflow>)")
                                  .arg(stored))));
    d.solution()->workflowPage()->showWorkflowEdit(QStringLiteral("wfDup001"));
    WFEditFrame *e = d.solution()->workflowEditor();
    QVERIFY(e);
    WFNodeListWidget *list = nodePage(e)->nodeList();
    // Nine rows: camera, benchmark, blob, Check, Loop, the body's blob, Stop, its IF branch and
    // Once.
    QCOMPARE(list->count(), 9);
    QVERIFY(nodetest::rowsFollowTree(*list));
    auto *loop = qobject_cast<WFNodeLoop *>(list->nodesByMethod(QStringLiteral("vxLoopNode")).value(0));
    QVERIFY(loop);
    QCOMPARE(list->findNode(QStringLiteral("twin0001"))->toolNode().method, QStringLiteral("vxBlob"));
    QVERIFY(list->findNode(QStringLiteral("twin0001"))->children().isEmpty());
    QCOMPARE(list->findNode(QStringLiteral("twin0002"))->displayText(false), QStringLiteral("Check"));
    // The loop, the second twin0001, gets a new uuid, while the blob keeps twin0001.
    QVERIFY(loop->uuid() != QLatin1String("twin0001"));
    QCOMPARE(loop->children().size(), 2);
    QCOMPARE(loop->children().at(0)->uuid(), QStringLiteral("blob0002"));
    auto *stop = qobject_cast<WFNodeCondition *>(loop->children().at(1));
    QVERIFY(stop);
    QVERIFY(stop->uuid() != QLatin1String("twin0002"));
    QCOMPARE(stop->children().size(), 1);
    auto *branch = qobject_cast<WFNodeBranch *>(stop->children().first());
    QVERIFY(branch);
    // The branch's condition id is the stop condition's new uuid followed by its comparison id,
    // "#cmp00001".
    QCOMPARE(branch->condition().id, stop->uuid() + QStringLiteral("#cmp00001"));
    QCOMPARE(branch->children().size(), 1);
    QList<ConditionSet> candidates;
    LoopSetting setting;
    loop->loopData(candidates, setting);
    QCOMPARE(setting.condition, stop->uuid() + QStringLiteral("#cmp00001"));

    // The page is marked changed so Save sends the workflow, though no edit was made.
    nodePage(e)->markChanged();
    e->ui().btnSave->click();
    // The SOLSAV is sent after the click, so its arrival is waited for.
    QTRY_COMPARE(d.payloads(QStringLiteral("SOLSAV")).size(), 1);
    QDomDocument saved;
    // The saved solution is the payload's solData field.
    QVERIFY(saved.setContent(
        zdsim::SimVisionCamera::readNamedFields(d.payloads(QStringLiteral("SOLSAV")).first()).value("solData")));
    const QDomElement nodes = saved.documentElement()
                                  .firstChildElement(QStringLiteral("Workflows"))
                                  .firstChildElement(QStringLiteral("Workflow"))
                                  .firstChildElement(QStringLiteral("Nodes"));
    QString text;
    QTextStream stream(&text);
    // Only the workflow's top Nodes element is written out, indented by one.
    nodes.save(stream, 1);
    stream.flush();
    // The expected text is the stored template with LOOP and STOP; the actual text has the new
    // uuids mapped to the same names, so any other difference fails.
    const QString diff = differsFromText(kRepeatedUuids.arg(QStringLiteral("LOOP"), QStringLiteral("STOP")),
                                         named(text, {{loop->uuid(), QStringLiteral("LOOP")},
                                                      {stop->uuid(), QStringLiteral("STOP")}}));
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
}

// ---- leaving the vision frame with unsaved edits

namespace {

// Opens the listed stored workflow through the workflow page and changes the blob's note in its
// property panel, stored with OK unless `keepPanel`.
WFEditFrame *editNote(Env &d, bool keepPanel)
{
    // Opens the workflow through the workflow page, as a user would, and returns null if any step
    // fails: no editor, no blob, no panel, or a note that cannot be set.
    d.solution()->workflowPage()->showWorkflowEdit(QStringLiteral("wfTest01"));
    WFEditFrame *e = d.solution()->workflowEditor();
    WFNode *blob = e ? nodePage(e)->nodeList()->findNode(QStringLiteral("blob0001")) : nullptr;
    PropertySettingPanel *panel = blob ? openPanel(e, blob->uuid(), blob->properties()) : nullptr;
    if (!panel || !panel->propertyWidget()->setValue(QStringLiteral("note"), QStringLiteral("edited"), false))
        return nullptr;
    if (!keepPanel)
        panel->findChild<QPushButton *>(QStringLiteral("ID_OK"))->click();
    return e;
}

QString noteOf(WFEditFrame *e)
{
    ZDParamValue v;
    // The blob's stored note, empty when it has none.
    nodePage(e)->nodeList()->findNode(QStringLiteral("blob0001"))->findProperty(QStringLiteral("note"), v);
    return v.value.toString();
}

QString solsavText(const QByteArray &payload)
{
    // The solution text of a SOLSAV payload, read from its solData field.
    return QString::fromUtf8(zdsim::SimVisionCamera::readNamedFields(payload).value("solData"));
}

} // namespace

void TstVisionEditorWfEdit::leaveWithUnsavedEdits_data()
{
    // leaves is whether the frame is left, and solsav how many SOLSAV the camera receives.
    QTest::addColumn<bool>("edit");
    QTest::addColumn<bool>("keepPanel");
    QTest::addColumn<bool>("windowClose"); // the main window's close asks the panel instead
    QTest::addColumn<QString>("answer");   // the button pressed; empty: no question expected
    QTest::addColumn<bool>("refuseSave");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("solsav");
    QTest::newRow("nothing changed") << false << false << false << QString() << false << true << 0;
    QTest::newRow("stay") << true << false << false << "IDS_Cancel" << false << false << 0;
    QTest::newRow("discard") << true << false << false << "IDS_NotSave" << false << true << 0;
    QTest::newRow("save") << true << false << false << "IDS_Save" << false << true << 1;
    QTest::newRow("save, panel open") << true << true << false << "IDS_Save" << false << true << 1;
    // The camera refuses the save, so one SOLSAV arrives and the frame is not left.
    QTest::newRow("save refused") << true << false << false << "IDS_Save" << true << false << 1;
    QTest::newRow("window close, stay") << true << true << true << "IDS_Cancel" << false << false << 0;
}

// The main-page button (and the main window's close, through the edit panel) asks first while
// the workflow editor holds edits: stay keeps the editor, the edit and an open panel; discard
// leaves without sending; save sends the SOLSAV the editor's save button sends and leaves, or
// stays when the camera refused it, and the next leave asks again.
void TstVisionEditorWfEdit::leaveWithUnsavedEdits()
{
    QFETCH(bool, edit);
    QFETCH(bool, keepPanel);
    QFETCH(bool, windowClose);
    QFETCH(QString, answer);
    QFETCH(bool, refuseSave);
    QFETCH(bool, leaves);
    QFETCH(int, solsav);
    const QByteArray solution = solutionOf(listedStoredWorkflow());
    // The data tag without spaces and commas, such as "savepanelopen" for "save, panel open", so
    // each row gets its own camera ids.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')).remove(QLatin1Char(','));

    // What the editor's own save button sends for the same edit.
    QString bySaveButton;
    // A separate camera gets the same edit saved with the editor's Save button; the leave's save
    // must send the same solution text.
    if (solsav > 0) {
        Env ref;
        QVERIFY(ref.open(QStringLiteral("WFLVR") + tag, solution));
        WFEditFrame *e = editNote(ref, false);
        QVERIFY(e);
        e->ui().btnSave->click();
        QTRY_COMPARE(ref.payloads(QStringLiteral("SOLSAV")).size(), 1);
        bySaveButton = solsavText(ref.payloads(QStringLiteral("SOLSAV")).first());
        QVERIFY(bySaveButton.contains(QStringLiteral("edited")));
    }

    Env d;
    QVERIFY(d.open(QStringLiteral("WFLV") + tag, solution));
    // Only the next SOLSAV is refused, so a second save goes through.
    if (refuseSave)
        d.change([](zdsim::SimVisionCamera &v) { v.overrideReply(QStringLiteral("SOLSAV"), QByteArray(), kNakByte, 1); });
    WFEditFrame *e = nullptr;
    if (edit) {
        e = editNote(d, keepPanel);
        QVERIFY(e);
    } else {
        d.solution()->workflowPage()->showWorkflowEdit(QStringLiteral("wfTest01"));
        e = d.solution()->workflowEditor();
        QVERIFY(e);
    }
    QPointer<WFEditFrame> editor(e);
    bool asked = false;
    // The handler presses the row's answer, found by object name, or Cancel when no question is
    // expected, and rejects the dialog if the button is missing. asked records whether the
    // question came.
    QPointer<QTimer> watch = widgettest::whenModal<SaveChangesDlg>([&](SaveChangesDlg *q) {
        asked = true;
        QAbstractButton *b = q->findChild<QAbstractButton *>(answer.isEmpty() ? QStringLiteral("IDS_Cancel") : answer);
        if (b)
            b->click();
        else
            q->reject();
    });
    bool left = false;
    if (windowClose) {
        // For a window close, the panel's canLeave asks the question.
        left = d.panel->canLeave();
    } else {
        d.frame->findChild<QToolButton *>(QStringLiteral("Id_Btn_MainPage"))->click();
        // The frame counts as left only when the main window was asked for MainPanel, and for
        // nothing else.
        left = m_main->shownPanels == QList<int>{int(MainPanel)};
    }
    // Read at once: nothing has run the event loop since the save, so no toast has timed out.
    const QStringList savedToasts = toastTexts(m_main);
    // The handler is removed, so a later dialog is not answered by it.
    delete watch.data();
    QCOMPARE(asked, !answer.isEmpty());
    QCOMPARE(left, leaves);

    // A later exchange shows that everything sent before it was handled.
    QVERIFY(!d.connector->visionSolution()->currentSolutionId(true).isEmpty());
    const QList<QByteArray> saves = d.payloads(QStringLiteral("SOLSAV"));
    QCOMPARE(saves.size(), solsav);
    // The leave's save sends exactly what the Save button sent.
    if (solsav > 0)
        QCOMPARE(solsavText(saves.first()), bySaveButton);
    if (!leaves) {
        // The editor, the edit and an open panel are all still there, and the next press asks again.
        QVERIFY(editor);
        QCOMPARE(d.solution()->workflowEditor(), editor.data());
        QVERIFY(d.solution()->hasUnsavedEdits());
        // With the panel kept open the edit is still only in the panel; otherwise it is in the
        // node.
        if (keepPanel && !refuseSave) {
            auto *panel = qobject_cast<PropertySettingPanel *>(editor->findPopupPanel(QStringLiteral("PropertySettingPanel")));
            QVERIFY(panel);
            QCOMPARE(panel->propertyWidget()->control(QStringLiteral("note"))->value().toString(), QStringLiteral("edited"));
        } else {
            QCOMPARE(noteOf(editor), QStringLiteral("edited"));
        }
        // A refused save is offered again (and this time taken); otherwise stay again.
        asked = false;
        // The second question takes Save after a refused save and Cancel otherwise; only the
        // accepted save lets canLeave return true.
        watch = widgettest::whenModal<SaveChangesDlg>([&](SaveChangesDlg *q) {
            asked = true;
            q->findChild<QAbstractButton *>(refuseSave ? QStringLiteral("IDS_Save") : QStringLiteral("IDS_Cancel"))
                ->click();
        });
        QCOMPARE(d.frame->canLeave(), refuseSave);
        delete watch.data();
        QVERIFY(asked);
        if (refuseSave) {
            // The repeated save sends a second SOLSAV with the same text.
            QTRY_COMPARE(d.payloads(QStringLiteral("SOLSAV")).size(), 2);
            QCOMPARE(solsavText(d.payloads(QStringLiteral("SOLSAV")).last()), bySaveButton);
        }
    } else if (solsav > 0) {
        // The shell deletes the panel it left: the save's success is told over the main window
        // (here a window apart from the panel), which outlives it.
        QCOMPARE(savedToasts, QStringList{idsText("#IDS_SaveSolution_Success")});
        delete d.panel.data();
        // The vision frame was destroyed with the panel.
        QVERIFY(!d.frame);
    }
}

// The solution's own save, refused by the camera, leaves the frame asking before it is left; the
// save on leaving then runs in the solution frame itself (no workflow editor is open), and its
// success is still seen, over the main window, once the shell has deleted the panel.
void TstVisionEditorWfEdit::leaveSavesRefusedSolution()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFLVSOL"), solutionOf(listedStoredWorkflow())));
    // Only the solution's first save is refused.
    d.change([](zdsim::SimVisionCamera &v) { v.overrideReply(QStringLiteral("SOLSAV"), QByteArray(), kNakByte, 1); });
    d.solution()->doSaveSolution();
    QCOMPARE(d.payloads(QStringLiteral("SOLSAV")).size(), 1);
    // The refusal is shown on the solution frame, and the solution still holds unsaved edits.
    QCOMPARE(toastTexts(d.solution()), QStringList{idsText("#IDS_SaveSolution_Failed")});
    QVERIFY(!d.solution()->workflowEditor());
    QVERIFY(d.solution()->hasUnsavedEdits());
    bool asked = false;
    QPointer<QTimer> watch = widgettest::whenModal<SaveChangesDlg>([&](SaveChangesDlg *q) {
        asked = true;
        // Save is taken, and this time the camera accepts it.
        q->findChild<QAbstractButton *>(QStringLiteral("IDS_Save"))->click();
    });
    d.frame->findChild<QToolButton *>(QStringLiteral("Id_Btn_MainPage"))->click();
    // Read at once: nothing has run the event loop since the save, so no toast has timed out.
    // The main window is a window apart from the panel here: what is over it outlives the panel.
    const QStringList savedToasts = toastTexts(m_main);
    delete watch.data();
    QVERIFY(asked);
    // The frame was left to the main panel after the save.
    QCOMPARE(m_main->shownPanels, QList<int>{int(MainPanel)});
    // The refused save and then the accepted one.
    QCOMPARE(d.payloads(QStringLiteral("SOLSAV")).size(), 2);
    QCOMPARE(savedToasts, QStringList{idsText("#IDS_SaveSolution_Success")});
    delete d.panel.data();
    QVERIFY(!d.frame);
}

// ---- end to end

void TstVisionEditorWfEdit::endToEnd()
{
    Env d;
    QVERIFY(d.open(QStringLiteral("WFE2E1")));
    SolutionEditFrame *s = d.solution();
    WorkflowManage *workflows = s->workflowPage();

    // A workflow added through its dialog and opened.
    widgettest::whenModal<AddWFDlg>([](AddWFDlg *dlg) {
        dlg->nameField()->setText(QStringLiteral("Inspect"));
        dlg->triggerIdField()->setText(QStringLiteral("3"));
        dlg->accept();
    });
    workflows->ui().btnAdd->click();
    QCOMPARE(workflows->list()->rows().size(), 1);
    const WorkflowInfo added = workflows->list()->rows().first()->workflowInfo();
    // The row's edit button opens the editor as a popup named WFEditFrame.
    workflows->list()->rows().first()->editButton()->click();
    auto *e = qobject_cast<WFEditFrame *>(s->findPopupPanel(QStringLiteral("WFEditFrame")));
    QVERIFY(e);
    // The vision frame's controls stay disabled while the workflow editor is open.
    QVERIFY(!d.frame->ui().widgetCtrl->isEnabled());
    WFNodeEdit *page = nodePage(e);
    WFNodeListWidget *list = page->nodeList();
    // A new workflow starts with the camera and benchmark rows only.
    QCOMPARE(list->count(), 2);

    // A blob tool after the benchmark, from the add-tool dialog.
    list->setCurrentRow(1);
    widgettest::whenModal<AddWFNodeDlg>([](AddWFNodeDlg *dlg) {
        // Picks the second tool group and double-clicks its first tile, which must be the blob
        // tool.
        dlg->groupColumn()->buttonGroup()->button(1)->click();
        auto *tile = dlg->toolList()->itemWidget(dlg->toolList()->item(0));
        QTest::mouseDClick(tile, Qt::LeftButton);
    });
    page->ui().btnAdd->click();
    QCOMPARE(list->count(), 3);
    WFNode *blob = list->nodeAt(2);
    QCOMPARE(blob->toolNode().method, QStringLiteral("vxBlob"));

    // Its image input bound to the camera image, OK.
    QPointer<PropertySettingPanel> panel = openPanel(e, blob->uuid(), blob->properties());
    QVERIFY(panel);
    QVERIFY(optionKeys(panel, QStringLiteral("src")).contains(QStringLiteral("VX_INPUT_IMAGE")));
    QString cameraText;
    // The display text of the camera image choice; the stored value is its key and this text
    // joined by a colon.
    for (const QVariant &v : panel->propertyWidget()->propertyInfo()->findItem(QStringLiteral("src"))->children.value(
             QStringLiteral("StringList")).toList())
        if (v.value<ZDFeatureInfo>().key == QLatin1String("VX_INPUT_IMAGE"))
            cameraText = v.value<ZDFeatureInfo>().value.toString();
    QVERIFY(!cameraText.isEmpty());
    // Set without the third argument's other behaviour; OK then stores the value in the node.
    QVERIFY(panel->propertyWidget()->setValue(QStringLiteral("src"), QStringLiteral("VX_INPUT_IMAGE:") + cameraText, false));
    panel->findChild<QPushButton *>(QStringLiteral("ID_OK"))->click();
    QTRY_VERIFY(!panel);
    ZDParamValue src;
    QVERIFY(blob->findProperty(QStringLiteral("src"), src));
    QCOMPARE(src.value.toString(), QStringLiteral("VX_INPUT_IMAGE:") + cameraText);

    // Test once: the golden TSTONE.
    const QMap<QString, QString> names{{added.uuid, QStringLiteral("WORKFLOW")},
                                       {list->nodeAt(0)->uuid(), QStringLiteral("CAMERA")},
                                       {list->nodeAt(1)->uuid(), QStringLiteral("BENCH")},
                                       {blob->uuid(), QStringLiteral("BLOB")}};
    list->setCurrentItem(blob->item());
    // Test once on the selected blob sends one TSTONE.
    button(page->ui().widgetBtns, "ID_TEST_ONCE")->click();
    const QList<QByteArray> tests = d.payloads(QStringLiteral("TSTONE"));
    QCOMPARE(tests.size(), 1);
    const QString goldenDir = kSource + QStringLiteral("/fixtures/wfedit");
    const QString testDiff =
        differsFromGolden(goldenDir + QStringLiteral("/tstone.xml"), named(QString::fromUtf8(tests.first()), names));
    QVERIFY2(testDiff.isEmpty(), qPrintable(testDiff));

    // Save: the golden SOLSAV.
    QVERIFY(e->ui().btnSave->isEnabled());
    e->ui().btnSave->click();
    QTRY_COMPARE(d.payloads(QStringLiteral("SOLSAV")).size(), 1);
    const QString saved = QString::fromUtf8(
        zdsim::SimVisionCamera::readNamedFields(d.payloads(QStringLiteral("SOLSAV")).first()).value("solData"));
    const QString saveDiff = differsFromGolden(goldenDir + QStringLiteral("/solsav.xml"), named(saved, names));
    QVERIFY2(saveDiff.isEmpty(), qPrintable(saveDiff));
    // A successful save disables Save.
    QVERIFY(!e->ui().btnSave->isEnabled());

    // Back, then the solution restored from the camera holds the edit.
    QPointer<WFEditFrame> gone(e);
    // Back destroys the editor and enables the vision frame's controls again.
    e->ui().btnBack->click();
    QTRY_VERIFY(!gone);
    QVERIFY(d.frame->ui().widgetCtrl->isEnabled());
    // Restores the solution from the camera; the listed workflow must then hold the camera image
    // binding.
    s->doRestoreSolution();
    QTRY_COMPARE(workflows->list()->rows().size(), 1);
    QVERIFY(workflows->list()->rows().first()->workflowInfo().xml.contains(QStringLiteral("VX_INPUT_IMAGE")));
}

// Creates the application and runs each test slot of the object.
QTEST_MAIN(TstVisionEditorWfEdit)
#include "tst_visioneditor_wfedit.moc"
