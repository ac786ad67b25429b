// The vision edit frame to be looked at by eye, without a camera: stopped with an empty wall,
// the solution editor with three workflow rows and its changed bar, the three workflow dialogs,
// then running with four results on the wall (marks over the image, OK and NG icons), the result
// tab filled and the benchmark slot shown; then a property panel holding every vision tool
// parameter control, the focus dialog and the result display chooser; then a nested workflow
// node list (indents, expand glyphs, an OK and an NG badge) and the add-tool, branch and loop
// dialogs over the node fixture package's toolkit; then the tool property panel holding the same
// controls on two pages, a bare one, the condition set editor and its compare dialog.
//   visioneditor_gallery            on the current display (for example under xvfb-run)
//   visioneditor_gallery --grab DIR writes the states and dialogs as PNGs into DIR and exits

#include "WidgetTestEnv.h"

#include "visioneditor/frame/VisionEditFrame.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceResource.h"
#include "vision/Install.h"
#include "vision/ZDVisionTools.h"
#include "visioneditor/Install.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/solution/WorkflowDialogs.h"
#include "visioneditor/solution/WorkflowListWidget.h"
#include "visioneditor/solution/WorkflowManage.h"
#include "visioneditor/nodes/AddWFNodeDlg.h"
#include "visioneditor/nodes/ConditionEditDlg.h"
#include "visioneditor/nodes/VxKitInputWidget.h"
#include "visioneditor/workflow/PropertySettingPanel.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "base/ZDI18nUtil.h"
#include "visioneditor/workflow/WFNodeEdit.h"
#include "widgets/ComboBoxEx.h"
#include "visioneditor/nodes/WFNodeBranch.h"
#include "visioneditor/nodes/WFNodeListWidget.h"
#include "visioneditor/nodes/WFNodeLoop.h"
#include "visioneditor/view/VisionImageView.h"
#include "visioneditor/view/VisionImageWall.h"
#include "visioneditor/view/VisionResultOutput.h"
#include "widgets/ResultStaticsWidget.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "visioneditor/controls/VxAutoFocus.h"
#include "visioneditor/solution/ResultDisplayDlg.h"

#include <QDomDocument>
#include <QLineEdit>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// Builds a 640 x 480 grey test image with a dark 260 x 120 box labelled LOT-(1000+n) and returns
// it BMP-encoded. The box's left edge moves 20 px per step of n, so n = 2 puts the box at x
// 200..460 with the text LOT-1002. The same x is used by marks(n), so the overlay lands on the
// box.
QByteArray picture(int n)
{
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(QColor(150, 150, 150));
    QPainter p(&image);
    p.fillRect(QRect(160 + n * 20, 180, 260, 120), QColor(40, 40, 40));
    p.setPen(Qt::white);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 28));
    p.drawText(QRect(160 + n * 20, 180, 260, 120), Qt::AlignCenter, QStringLiteral("LOT-%1").arg(1000 + n));
    p.end();
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    return out;
}

// Builds the overlay JSON for picture(n): a rect from (x,180) to (x+260,300) that frames the dark
// box, and a text element 10 px above it at y 170. For n = 3, x = 220, the rect ends at 480 and
// the text reads LOT-1003.
QByteArray marks(int n)
{
    const int x = 160 + n * 20;
    return QStringLiteral(R"({"position":[{"elements":[{"type":"rect","points":[[%1,180],[%2,300]]},)"
                          R"({"type":"text","id":"T","points":[[%1,170]],"text":"LOT-%3"}]}]})")
        .arg(x)
        .arg(x + 260)
        .arg(1000 + n)
        .toUtf8();
}

// Fills only the method, display name and display number of a tool node. A number left at the
// default -1 is kept for ordinary rows, while the branch rows in fillNodes pass 0.
ZDToolNode record(const QString &method, const QString &name, int no = -1)
{
    ZDToolNode t;
    t.method = method;
    t.displayName = name;
    t.displayNo = no;
    return t;
}

// Camera, benchmark, a tool, a loop holding a condition with IF (two tools), ELSE IF and ELSE,
// and a collapsed top-level condition.
void fillNodes(WFNodeListWidget &list)
{
    // An empty parent string adds a top-level row, and a node's uuid nests the new row under that
    // node. Every call here passes true as the last argument.
    list.addNode(record(QStringLiteral("vxCamera"), QStringLiteral("Camera")), QString(), true);
    list.addNode(record(QStringLiteral("vxBenchMarkMap"), QStringLiteral("Benchmark")), QString(), true);
    WFNode *blob = list.addNode(record(QStringLiteral("vxBlob"), QStringLiteral("Blob")), QString(), true);
    WFNode *loop = list.addNode(record(QStringLiteral("vxLoopNode"), QStringLiteral("Loop")), QString(), true);
    WFNode *cond = list.addNode(record(QStringLiteral("vxConditionNode"), QStringLiteral("Condition")), loop->uuid(), true);
    // addNode returns a WFNode pointer, and the cast is what gives access to setCondition. It
    // relies on a vxBranchNode record producing a WFNodeBranch.
    auto *ifBranch = static_cast<WFNodeBranch *>(
        list.addNode(record(QStringLiteral("vxBranchNode"), QStringLiteral("IF"), 0), cond->uuid(), true));
    // The condition id is the owning condition node's uuid plus "#a", paired with the text shown
    // on the IF row.
    ifBranch->setCondition({cond->uuid() + QStringLiteral("#a"), QStringLiteral("Count > 3")});
    WFNode *t1 = list.addNode(record(QStringLiteral("vxBlob"), QStringLiteral("Blob")), ifBranch->uuid(), true);
    list.addNode(record(QStringLiteral("vxOcr"), QStringLiteral("Text reader")), ifBranch->uuid(), true);
    // The current row is moved between adds, to the IF branch here and to the loop further down.
    // The parents of the later rows are still given explicitly by uuid.
    list.setCurrentItem(ifBranch->item());
    list.addNode(record(QStringLiteral("vxBranchNode"), QStringLiteral("ELSE IF"), 0), cond->uuid(), true);
    list.addNode(record(QStringLiteral("vxBranchNode"), QStringLiteral("ELSE"), 0), cond->uuid(), true);
    list.setCurrentItem(loop->item());
    WFNode *outer = list.addNode(record(QStringLiteral("vxConditionNode"), QStringLiteral("Condition")), QString(), true);
    WFNode *outerIf = list.addNode(record(QStringLiteral("vxBranchNode"), QStringLiteral("IF"), 0), outer->uuid(), true);
    list.addNode(record(QStringLiteral("vxBlob"), QStringLiteral("Blob")), outerIf->uuid(), true);
    // The condition is collapsed only after its IF branch and Blob child exist, so the row has
    // hidden children and shows the collapsed glyph.
    outer->setExpanded(false);
    // Result states go on the top-level Blob and on the Blob inside the IF branch, giving one
    // badge of each kind.
    blob->setResultState(1);
    t1->setResultState(0);
}

// Renders the widget's current state with QWidget::grab and saves it, with the image format taken
// from the file suffix. It prints the path on stdout so a caller can collect the outputs; a failed
// save is not reported.
void grabTo(QWidget *widget, const QString &file)
{
    widget->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // An empty grab directory means interactive mode. Every capture below is guarded on it, and
    // with a directory the program returns before the event loop.
    const QString grabDir = widgettest::startGallery(app);
    installVisionEditor();

    VisionEditFrame frame;
    frame.resize(1400, 860);
    // These trigger ids match the TriggerId attributes in the solution XML below and the "1" that
    // every appended image uses.
    frame.setTriggerIds({QStringLiteral("1"), QStringLiteral("2")});
    frame.ui().widgetResultStatics->setTitle(QStringLiteral("Inspection"));
    frame.show();
    // Events are flushed before each grab so that layout and painting have happened; the same step
    // precedes every capture below.
    QCoreApplication::processEvents();
    if (!grabDir.isEmpty())
        grabTo(&frame, QDir(grabDir).filePath(QStringLiteral("visioneditor_stopped.png")));

    // The solution editor: two workflows loaded, a third added, so the changed bar shows.
    SolutionEditFrame *editor = frame.solutionEditor();
    editor->setEnabled(true);
    editor->loadSolution(QStringLiteral(
        R"(<Solution ZDVision="1.0"><Workflows><Workflow Uuid="wfA1b2C3" DisplayName="Inspect" TriggerId="1"/>)"
        R"(<Workflow Uuid="wfB1b2C3" DisplayName="Sort parts" TriggerId="2"/></Workflows></Solution>)"));
    // Page key 0 is shown before the third workflow is added to that page's list.
    editor->switchToPageByKey(0, true);
    // Adding a row after loadSolution makes the solution differ from what was loaded, which brings
    // up the changed bar in the next capture.
    editor->workflowPage()->list()->addWorkflow(QStringLiteral("Count"), QStringLiteral("12"));
    QCoreApplication::processEvents();
    if (!grabDir.isEmpty())
        grabTo(&frame, QDir(grabDir).filePath(QStringLiteral("visioneditor_solution.png")));

    // The three workflow dialogs, each with a refused or proposed entry.
    if (!grabDir.isEmpty()) {
        // These dialogs are built only when grabbing. Each is a local of this block and is
        // destroyed when the block ends.
        AddWFDlg add;
        // The dialog gets the page's trigger id map, so it sees the ids already used by the loaded
        // workflows.
        add.setTriggerIdMap(editor->workflowPage()->triggerIdMap());
        add.nameField()->setText(QStringLiteral("Measure"));
        add.show();
        QCoreApplication::processEvents();
        grabTo(&add, QDir(grabDir).filePath(QStringLiteral("workflow_add.png")));
        // Looks up the first loaded workflow by its uuid. The settings dialog gets a pointer to
        // this local, which is declared first and so outlives the dialog.
        WorkflowInfo record = editor->workflowPage()->list()->workflowInfo(QStringLiteral("wfA1b2C3"));
        ChangeWFSettingDlg settings;
        settings.setWorkflow(&record, editor->workflowPage()->triggerIdMap());
        settings.show();
        QCoreApplication::processEvents();
        grabTo(&settings, QDir(grabDir).filePath(QStringLiteral("workflow_settings.png")));
        RenameWFDlg rename;
        rename.show();
        QCoreApplication::processEvents();
        grabTo(&rename, QDir(grabDir).filePath(QStringLiteral("workflow_rename.png")));
    }

    // The workflow editor over the solution editor: the node page with a few rows, then the
    // output page (no camera: no outputs description, so the output panel is empty).
    if (!grabDir.isEmpty()) {
        // The frame is parented to the workflow page and shown as a popup panel. Its object name
        // is set because removePopupPanel later finds the panel by that name.
        auto *workflowEditor = new WFEditFrame(editor->workflowPage());
        workflowEditor->setObjectName(QStringLiteral("WFEditFrame"));
        editor->showPopupPanel(workflowEditor);
        workflowEditor->ui().labWFName->setText(
            QStringLiteral("<font color=#0c3484><b>%1</b></font>: Inspect").arg(translateText(QStringLiteral("#IDS_CurrentWorkflow"))));
        auto *nodes = qobject_cast<WFNodeEdit *>(workflowEditor->pageByKey(10));
        // Loading an empty document leaves the node list empty before the single Blob row is
        // added.
        nodes->loadXml(QString(), QVariant());
        ZDToolNode tool;
        tool.method = QStringLiteral("vxBlob");
        tool.displayName = QStringLiteral("Blob");
        tool.displayNo = 2;
        nodes->nodeList()->addNode(tool, QString(), true);
        workflowEditor->switchToPageByKey(10, true);
        // The change check runs after the add, so the frame reflects that the workflow was edited.
        workflowEditor->checkWorkflowChanged();
        QCoreApplication::processEvents();
        grabTo(&frame, QDir(grabDir).filePath(QStringLiteral("visioneditor_workflow.png")));
        // Key 11 is the output page; the comment above explains why it is empty without a camera.
        workflowEditor->switchToPageByKey(11, true);
        QCoreApplication::processEvents();
        grabTo(&frame, QDir(grabDir).filePath(QStringLiteral("visioneditor_workflow_outputs.png")));
        // The panel is taken out of the popup area by the name set earlier and only then deleted.
        editor->removePopupPanel(QStringLiteral("WFEditFrame"));
        delete workflowEditor;
    }

    // The temporary directory is deleted when main returns, so the benchmark file exists for the
    // whole run. If open fails, nothing is written and the wall is still given the path.
    QTemporaryDir dir;
    const QString bench = dir.filePath(QStringLiteral("template.bmp"));
    QFile file(bench);
    if (file.open(QIODevice::WriteOnly))
        file.write(picture(0));
    file.close();
    // Running mode is switched on before any image or result is appended.
    frame.setRunning(true);
    for (int i = 0; i < 4; ++i) {
        // Four images go to trigger "1". The last argument is 1 only for i == 2, the same image
        // whose result row below reads NG.
        frame.imageView()->appendImage(QStringLiteral("1"), picture(i), marks(i), i == 2 ? 1 : 2);
        // Each result's Barcode matches its image label, LOT-1000 to LOT-1003, and Result is NG
        // only for i == 2. The note field carries the characters <, > and && as raw JSON text.
        frame.resultOutput()->append(QStringLiteral(R"({"Barcode":"LOT-%1","Result":"%2","note":"a<b && c>d"})")
                                         .arg(1000 + i)
                                         .arg(i == 2 ? "NG" : "OK")
                                         .toUtf8());
    }
    frame.ui().widgetResultStatics->setResult(1, 4, 1);
    frame.imageView()->imageWall()->setBenchMarkImage(bench);
    // The template is shown after the benchmark image is set, and one more image from picture(3)
    // is appended afterwards, so the wall holds five appends in all.
    frame.setTemplateShown(true);
    frame.imageView()->appendImage(QStringLiteral("1"), picture(3), marks(3), 2);
    QCoreApplication::processEvents();
    if (!grabDir.isEmpty())
        grabTo(&frame, QDir(grabDir).filePath(QStringLiteral("visioneditor_running.png")));

    // Every vision tool parameter control in one panel.
    initCoreUiLibrary();
    QDomDocument document;
    // One page and one group hold one Item per control type, each with a Default in that type's
    // text form. The check list default "x|z" picks Text and Marks, and the rectangle default
    // 10,20,300,400 lies within its Maximum. The script default uses XML entities, which the
    // parser turns into "if a<b && c>d then".
    document.setContent(QStringLiteral(
        "<Doc><Pages><Page Id=\"P\" DisplayName=\"Tool\"><Group Id=\"G\" DisplayName=\"Parameters\">"
        "<Item Id=\"bg\" DisplayName=\"Mode\" ControlType=\"VxKitButtonGroup\" Checkable=\"1\" RowCount=\"3\" "
        "StringList=\"0:Fast|1:Normal|2:Fine|3:Custom\" Default=\"1\"/>"
        "<Item Id=\"cb\" DisplayName=\"Outputs\" ControlType=\"VxKitCheckBox\" StringList=\"x:Text|y:Image|z:Marks\" "
        "Default=\"x|z\"/>"
        "<Item Id=\"one\" DisplayName=\"Output\" ControlType=\"VxKitCheckBox\" Default=\"1\"/>"
        "<Item Id=\"tg\" DisplayName=\"Benchmark\" ControlType=\"VxKitBenchMarkToggle\" StringList=\"0:Off|1:On\" "
        "Default=\"1\"/>"
        "<Item Id=\"rc\" DisplayName=\"Region\" ControlType=\"VxRectangleBox\" Maximum=\"1920,1080,1920,1080\" "
        "Default=\"10,20,300,400\"/>"
        "<Item Id=\"in\" DisplayName=\"Input\" ControlType=\"VxKitInputEdit\" StringList=\"n1:Blob 1.Count\" "
        "Default=\":12:30\"/>"
        "<Item Id=\"mo\" DisplayName=\"Model\" ControlType=\"VxKitModel\" "
        "Default=\"{&quot;uuid&quot;:&quot;u&quot;,&quot;name&quot;:&quot;OCR set&quot;}\"/>"
        "<Item Id=\"tp\" DisplayName=\"Template\" ControlType=\"VxKitTmpl\"/>"
        "<Item Id=\"fo\" DisplayName=\"Focus\" ControlType=\"VxAutoFocus\" Limit=\"0-1000\" Default=\"420\"/>"
        "<Item Id=\"sc\" DisplayName=\"Script\" ControlType=\"VxScriptEdit\" MaxLength=\"200\" "
        "Default=\"if a&lt;b &amp;&amp; c&gt;d then\n  x = 1\nend\"/>"
        "</Group></Page></Pages></Doc>"));
    ZDPropertyWidget panel;
    panel.resize(560, 900);
    // The parsed description is handed straight to the panel with an empty second argument.
    panel.setProperty(parsePropertyInfo(document, {}));
    panel.show();
    QCoreApplication::processEvents();

    AutoFocusDlg focus;
    focus.show();
    QCoreApplication::processEvents();

    // The connector is default-constructed and not connected to anything; the chooser only
    // receives a pointer to it.
    ZDDeviceConnector connector;
    WorkflowInfo flow;
    flow.uuid = QStringLiteral("w1");
    flow.displayName = QStringLiteral("Inspection");
    // Three nodes with uuids n0 to n2 and display numbers 1 to 3 are inserted under keys 0 to 2.
    WorkflowNodeEntry nodes;
    for (int i = 0; i < 3; ++i) {
        ZDNodeData n;
        n.uuid = QStringLiteral("n%1").arg(i);
        n.displayName = QStringList{"Camera", "Blob", "Code reader"}.at(i);
        n.displayNo = i + 1;
        nodes.nodes.insert(i, n);
    }
    flow.nodes = {nodes};
    // The second workflow copies the nodes of the first and changes only its uuid and name.
    WorkflowInfo second = flow;
    second.uuid = QStringLiteral("w2");
    second.displayName = QStringLiteral("Second");
    ResultDisplayDlg chooser;
    // Passes both workflows and n1, the Blob node in each of them, as the third argument.
    chooser.setData(&connector, {flow, second}, {QStringLiteral("n1")});
    chooser.show();
    QCoreApplication::processEvents();

    WFNodeListWidget nodeList;
    nodeList.resize(466, 900);
    fillNodes(nodeList);
    nodeList.show();

    installVision(); // the toolkit factory behind a resource package
    // The language setting is written before the tool package is loaded.
    ZDSettings::instance()->setValue(QStringLiteral("language"), QStringLiteral("en"), QStringLiteral("default"));
    ZDDeviceResource resource{QPointer<ZDDeviceConnector>(), nullptr};
    // visionTools() can return null, so the package is loaded only when it is present.
    // NODE_FIXTURES is a path macro supplied by the build.
    if (resource.visionTools())
        resource.visionTools()->init(QStringLiteral(NODE_FIXTURES "/nodepackage"));
    // The three dialogs have no parent and are deleted only in the grab branch before return.
    auto *addTool = new AddWFNodeDlg;
    // The dialog gets a QPointer to the stack resource together with a map holding vxCamera with
    // the value 1.
    addTool->init(QPointer<ZDDeviceResource>(&resource), {{QStringLiteral("vxCamera"), 1}}, QString());
    addTool->show();
    auto *branch = new AddBranchNodeDlg;
    // The set has id U and one compare "a" that tests > against a FIXED 3 with an empty left
    // operand. It also has one AND logic "b" with no members.
    branch->setData(ConditionSet{QStringLiteral("U"),
                                 {CompareOp{QStringLiteral("a"), QStringLiteral("Count > 3"), QStringLiteral("int"),
                                            QString(), QStringLiteral(">"), QStringLiteral("FIXED"), QStringLiteral("3")}},
                                 {LogicOp{QStringLiteral("b"), QStringLiteral("Both"), QStringLiteral("AND"), {}}}},
                    false);
    branch->show();
    auto *loopDlg = new LoopEditDlg;
    // LoopSetting is built from the values 5 and 30 and an empty string.
    loopDlg->setData({}, LoopSetting{5, 30, QString()});
    loopDlg->show();
    QCoreApplication::processEvents();

    // The tool property panel around the same controls, on two pages, with both test buttons;
    // one without a description shows the base/advanced switch.
    QDomDocument toolDocument;
    // The tool document is built by string replacement on the first document. toString(-1) adds no
    // whitespace, so "<Doc>" and "</Page></Pages>" appear exactly as written. The Buttons element
    // goes in after <Doc>, and a second page holding one SpinBox is inserted before </Pages>.
    toolDocument.setContent(document.toString(-1).replace(QStringLiteral("<Doc>"),
                                                        QStringLiteral("<Doc><Buttons>ID_TEST_ONCE|ID_TEST</Buttons>"))
                                .replace(QStringLiteral("</Page></Pages>"),
                                         QStringLiteral("</Page><Page Id=\"P2\" DisplayName=\"Advanced\"><Group Id=\"G2\" "
                                                        "DisplayName=\"Limits\"><Item Id=\"sp\" DisplayName=\"Count\" "
                                                        "ControlType=\"SpinBox\" Limit=\"0-100\" Default=\"7\"/></Group>"
                                                        "</Page></Pages>")));
    ZDToolNode blob;
    blob.method = QStringLiteral("vxBlob");
    blob.uuid = QStringLiteral("Ab3dEf7h");
    blob.displayName = QStringLiteral("Blob 1");
    auto *toolPanel = new PropertySettingPanel;
    toolPanel->setParam(blob, parsePropertyInfo(toolDocument, {}), {});
    toolPanel->resize(480, 900);
    toolPanel->show();
    auto *barePanel = new PropertySettingPanel;
    // A null property description gives the bare panel.
    barePanel->setParam(blob, nullptr, {});
    barePanel->resize(480, 240);
    barePanel->show();

    // The condition set editor with three compares and two logics, and the compare dialog with
    // an int operand compared against a typed constant.
    const QVariantList operands{
        QVariant::fromValue(ZDFeatureInfo{QStringLiteral("int"), QStringLiteral("n1#count"), QStringLiteral("Blob 1.Count")}),
        QVariant::fromValue(ZDFeatureInfo{QStringLiteral("float"), QStringLiteral("n1#area"), QStringLiteral("Blob 1.Area")}),
        QVariant::fromValue(ZDFeatureInfo{QStringLiteral("char*"), QStringLiteral("n2#text"), QStringLiteral("Code.Text")})};
    // The compares point at the operand ids given above. Logic l2 includes logic l1 as well as
    // compare c2, so one logic nests inside another.
    auto *conditions = new ConditionEditDlg;
    conditions->setData(
        operands,
        {CompareOp{QStringLiteral("c1"), QStringLiteral("Enough blobs"), QStringLiteral("int"), QStringLiteral("n1#count"),
                   QStringLiteral(">="), QStringLiteral("FIXED"), QStringLiteral("3")},
         CompareOp{QStringLiteral("c2"), QStringLiteral("Small"), QStringLiteral("float"), QStringLiteral("n1#area"),
                   QStringLiteral("<"), QStringLiteral("FIXED"), QStringLiteral("120.5")},
         CompareOp{QStringLiteral("c3"), QStringLiteral("Right code"), QStringLiteral("char*"), QStringLiteral("n2#text"),
                   QStringLiteral("=="), QStringLiteral("FIXED"), QStringLiteral("AB-12")}},
        {LogicOp{QStringLiteral("l1"), QStringLiteral("Good part"), QStringLiteral("AND"), {QStringLiteral("c1"), QStringLiteral("c3")}},
         LogicOp{QStringLiteral("l2"), QStringLiteral("Any"), QStringLiteral("OR"), {QStringLiteral("l1"), QStringLiteral("c2")}}});
    conditions->show();
    auto *compare = new CompareOpEditDlg;
    compare->setCandidates(operands);
    // Picks the left operand by triggering the menu action whose text is the Blob count's display
    // text.
    for (QAction *a : compare->leftEdit()->button()->inputMenu()->actions()) {
        if (a->text() == QLatin1String("Blob 1.Count"))
            a->trigger();
    }
    // The right operand is chosen by triggering every action that has text but no object name.
    for (QAction *a : compare->rightEdit()->button()->inputMenu()->actions()) {
        if (a->objectName().isEmpty() && !a->text().isEmpty())
            a->trigger(); // the typed constant
    }
    compare->nameEdit()->setText(QStringLiteral("Enough blobs"));
    // Operator index 1 is chosen, and the right constant is typed afterwards, once the constant
    // input is active.
    compare->operatorBox()->setCurrentIndex(1);
    compare->rightEdit()->lineEdit()->setText(QStringLiteral("3"));
    compare->show();
    QCoreApplication::processEvents();
    // The tool panels and condition dialogs are grabbed and deleted first; the windows shown
    // earlier are grabbed afterwards.
    if (!grabDir.isEmpty()) {
        grabTo(toolPanel, QDir(grabDir).filePath(QStringLiteral("visioneditor_toolpanel.png")));
        grabTo(barePanel, QDir(grabDir).filePath(QStringLiteral("visioneditor_toolpanel_bare.png")));
        grabTo(conditions, QDir(grabDir).filePath(QStringLiteral("visioneditor_conditions.png")));
        grabTo(compare, QDir(grabDir).filePath(QStringLiteral("visioneditor_compare.png")));
        delete toolPanel;
        delete barePanel;
        delete conditions;
        delete compare;
        grabTo(&panel, QDir(grabDir).filePath(QStringLiteral("visioneditor_controls.png")));
        grabTo(&focus, QDir(grabDir).filePath(QStringLiteral("visioneditor_focus.png")));
        grabTo(&chooser, QDir(grabDir).filePath(QStringLiteral("visioneditor_chooser.png")));
        // Hover the first tile so that the tips panel's texts are filled.
        if (QListWidgetItem *first = addTool->toolList()->item(0)) {
            QEvent enter(QEvent::HoverEnter);
            QCoreApplication::sendEvent(addTool->toolList()->itemWidget(first), &enter);
        }
        QCoreApplication::processEvents();
        grabTo(&nodeList, QDir(grabDir).filePath(QStringLiteral("visioneditor_nodes.png")));
        grabTo(addTool, QDir(grabDir).filePath(QStringLiteral("visioneditor_addtool.png")));
        grabTo(branch, QDir(grabDir).filePath(QStringLiteral("visioneditor_addbranch.png")));
        grabTo(loopDlg, QDir(grabDir).filePath(QStringLiteral("visioneditor_loop.png")));
        delete addTool;
        delete branch;
        delete loopDlg;
        // In grab mode main returns here without entering the event loop.
        return 0;
    }
    return app.exec();
}
