// The workflow editor, offscreen, figures as ratios against baselines measured in the same run
// (median of 5):
//  (1) from a row's edit signal until the tool property panel is laid out, for a tool description
//      of 100 items (20 of them typed inputs, "VxKitInputEdit") on the last row of a workflow of
//      200 nodes, against ZDPropertyWidget::setProperty of the same description and values
//      (typed-input choices filled as the editor fills them) laid out the same way. The camera is
//      the simulated one on loopback, logged in with a resource package of that tool; run inside
//      scripts/netns-run.sh with a private data root:
//        scripts/netns-run.sh scripts/test-env.sh build/bin/bench_visioneditor_wfedit
//  (2) saveNodeToSolution for the last of the 200 nodes, which writes the workflow element
//      through the pages and wraps it in the one-workflow solution, against a bare QDom build of
//      the same document (every element, attribute and text created afresh) and its
//      serialisation with the same indent.

#include "BenchCamera.h"
#include "BenchTiming.h"
#include "LoopbackInfo.h"
#include "SimDeviceThread.h"
#include "ZDDeviceKit.h"
#include "ZDZip.h"
#include "base/ZDConfig.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyWidget.h"
#include "device/Install.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDDeviceResource.h"
#include "device/ZDLoginedDevicesManage.h"
#include "vision/Install.h"
#include "vision/ZDVisionTools.h"
#include "visioneditor/Install.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/nodes/WFNodeListWidget.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/workflow/PropertySettingPanel.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "visioneditor/workflow/WFNodeEdit.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace benchtiming;

namespace {

constexpr int kRuns = 5;
constexpr int kNodes = 200;

double medianMs(const std::function<void()> &prepare, const std::function<void()> &f)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        f();
        times.push_back(t.nsecsElapsed() / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

QDomElement rebuild(QDomDocument &doc, const QDomElement &src)
{
    QDomElement e = doc.createElement(src.tagName());
    const QDomNamedNodeMap attrs = src.attributes();
    for (int i = 0; i < attrs.size(); ++i)
        e.setAttribute(attrs.item(i).nodeName(), attrs.item(i).nodeValue());
    for (QDomNode c = src.firstChild(); !c.isNull(); c = c.nextSibling()) {
        if (c.isElement())
            e.appendChild(rebuild(doc, c.toElement()));
        else if (c.isText())
            e.appendChild(doc.createTextNode(c.nodeValue()));
    }
    return e;
}

// The tool: 100 items in five groups, every fifth a typed input (images or numbers of the rows
// above), the rest spin boxes, line edits, combo boxes and check boxes.
QByteArray toolDescription()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Root Method=\"vxBig\"><HelpTips>Big.</HelpTips>"
                     "<Buttons>ID_TEST_ONCE|ID_TEST</Buttons><Pages><Page Id=\"ID_Page_Setting\" DisplayName=\"Settings\">";
    for (int g = 0; g < 5; ++g) {
        xml += "<Group Id=\"" + QByteArray(g == 0 ? "vxKitInputs" : "g") + QByteArray::number(g) + "\" DisplayName=\"G"
               + QByteArray::number(g) + "\">";
        for (int i = 0; i < 20; ++i) {
            const QByteArray id = "p" + QByteArray::number(g * 20 + i);
            if (i % 5 == 0) {
                xml += "<Item Id=\"" + id + "\" DisplayName=\"" + id
                       + "\" ControlType=\"VxKitInputEdit\"><vxKitInputs><Param Id=\"type\">"
                       + (i % 10 == 0 ? "VX_IMAGE_INFO" : "int|float") + "</Param><Param Id=\"type_enum\">"
                       + "VX_DEPENDENCY</Param></vxKitInputs></Item>";
            } else {
                static const char *const kinds[] = {"SpinBox", "LineEdit", "ComboBox", "CheckBox"};
                xml += "<Item Id=\"" + id + "\" DisplayName=\"" + id + "\" ControlType=\"" + kinds[i % 4] + "\""
                       + (i % 4 == 2 ? " StringList=\"a:A|b:B|c:C\" Default=\"a\"" : "") + "/>";
            }
        }
        xml += "</Group>";
    }
    return xml + "</Page></Pages></Root>";
}

QByteArray package()
{
    const QByteArray toolkit = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Toolkit><Settings><Param Id=\"max_tools\">"
                               "1000</Param></Settings><Group Id=\"g\" DisplayName=\"G\"><Tool Id=\"vxCamera\" "
                               "DisplayName=\"Camera\"/><Tool Id=\"vxBenchMarkMap\" DisplayName=\"Benchmark\"/><Tool "
                               "Id=\"vxBig\" DisplayName=\"Big\"/></Group></Toolkit>";
    const QByteArray params = R"({"vxBig": {"condition_dep_type": "", "id_map": "NULL", "input_params": [],)"
                              R"( "output_params": [{"type": "int", "id": "count", "name": "Count"},)"
                              R"( {"type": "float", "id": "area", "name": "Area"},)"
                              R"( {"type": "VX_IMAGE_INFO", "id": "image", "name": "Image"}]}})";
    QByteArray zip;
    ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")},
                             {QStringLiteral("toolkit/toolkit.xml"), toolkit},
                             {QStringLiteral("toolkit/vxBig/property.xml"), toolDescription()},
                             {QStringLiteral("vxkit/en/function_params.json"), params}},
                            zip);
    return zip;
}

void layOut(QWidget *w)
{
    w->ensurePolished();
    if (QLayout *l = w->layout())
        l->activate();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();
    initWidgetResources();
    installDevice();
    installVision();
    installVisionEditor();
    initCoreUiLibrary();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));

    zdsim::SimDeviceThread sim;
    if (!sim.start())
        return 1;
    const QString folder = ZDConfig::instance()->barcodeSettingPath();
    sim.device()->loadTable(folder + QStringLiteral("/offline/ZDS-H100.xml"), folder + QStringLiteral("/offLineCfg.xml"));
    const QByteArray zip = package();
    sim.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        m.identity.vision = true;
        m.account.loginReply = R"({"resId":"BENCHWF1","level":1})";
        m.answersResource = true;
        m.resourcePackage = zip;
        zdsim::SimSolution s;
        s.solId = QStringLiteral("S1");
        s.solName = QStringLiteral("Bench");
        m.visionCamera.solutions << s;
        m.visionCamera.currentId = s.solId;
    });
    const QString id = QStringLiteral("BENCHWF");
    ZDDeviceConnector *connector = benchcamera::loginCamera(sim, id);
    if (!connector)
        return 1;
    auto *frame = new VisionEditFrame;
    frame->resize(1400, 860);
    frame->show();
    frame->setParam(id, QVariant());
    waitFor([] { return false; }, 200);
    SolutionEditFrame *solution = SolutionEditFrame::instance();
    ZDVisionTools *tools = solution && solution->deviceResource()
        ? qobject_cast<ZDVisionTools *>(solution->deviceResource()->visionTools().data())
        : nullptr;
    if (!tools) {
        std::fprintf(stderr, "no toolkit behind the solution editor\n");
        return 1;
    }

    // The workflow: camera, benchmark and 198 tools of 100 items.
    auto *editor = new WFEditFrame;
    editor->setObjectName(QStringLiteral("WFEditFrame"));
    solution->showPopupPanel(editor);
    WorkflowInfo workflow;
    workflow.uuid = QStringLiteral("wfBench01");
    workflow.displayName = QStringLiteral("Bench");
    workflow.triggerId = QStringLiteral("1");
    editor->setWorkflow(QPointer<ZDDeviceConnector>(connector), workflow);
    auto *page = qobject_cast<WFNodeEdit *>(editor->pageByKey(10));
    WFNodeListWidget *list = page->nodeList();
    page->loadXml(QString(), QVariant());
    list->setCurrentItem(nullptr);
    ZDToolNode big;
    for (const VisionToolGroup &g : tools->toolGroups())
        for (const ZDToolNode &t : g.tools)
            if (t.method == QLatin1String("vxBig"))
                big = t;
    for (int i = list->count(); i < kNodes; ++i) {
        ZDToolNode t = big;
        t.uuid.clear();
        t.displayNo = i;
        list->addNode(t, QString(), false);
    }
    WFNode *last = list->nodeAt(list->count() - 1);
    const ZDToolNode lastTool = last->toolNode();
    const ZDPropertyValue lastValues = last->properties();
    std::printf("workflow editor: %d nodes, the last one's description of 100 items, median of %d runs\n",
                list->count(), kRuns);

    // (1) The edit signal until the panel is laid out.
    QPointer<PropertySettingPanel> panel;
    const double open = medianMs(
        [&] {
            if (panel)
                panel->close();
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        },
        [&] {
            emit list->editNode(lastTool, lastValues);
            panel = qobject_cast<PropertySettingPanel *>(editor->findPopupPanel(QStringLiteral("PropertySettingPanel")));
            if (panel)
                layOut(panel);
        });
    if (!panel) {
        std::fprintf(stderr, "no panel opened\n");
        return 1;
    }
    // The same description with the choices the editor gives the typed inputs.
    auto filledDescription = [&] {
        _tagZDPropertyInfo *d = tools->toolProperty(QStringLiteral("vxBig"));
        for (_tagZDPropertyItem *item : d->findItemsByControlType(QStringLiteral("VxKitInputEdit"))) {
            QString types;
            for (const QVariant &v : item->children.value(QStringLiteral("vxKitInputs")).toList())
                if (v.value<ZDFeatureInfo>().key == QLatin1String("type"))
                    types = v.value<ZDFeatureInfo>().value.toString();
            item->setChildValue(QStringLiteral("StringList"), list->inputOptions(lastTool.uuid, types));
        }
        return d;
    };
    QWidget host;
    host.resize(420, 800);
    host.show();
    ZDPropertyWidget *bare = nullptr;
    _tagZDPropertyInfo *description = nullptr;
    const double bareOpen = medianMs(
        [&] {
            delete bare;
            bare = new ZDPropertyWidget(&host);
            description = filledDescription();
        },
        [&] {
            bare->setProperty(description, lastValues);
            bare->show();
            layOut(bare);
        });
    // What the editor does before the panel's own build: the description read from the package
    // and the typed inputs' choices.
    const double describe = medianMs([] {}, [&] { delete filledDescription(); });
    std::printf("(1) %14s %12s %8s %16s\n", "edit->panel ms", "bare ms", "ratio", "of it: describe");
    std::printf("    %14.2f %12.2f %8.2f %16.2f\n", open, bareOpen, open / bareOpen, describe);
    if (panel)
        panel->close();
    QCoreApplication::processEvents();

    // (2) The test solution of the last node.
    ZDNodeData lastNode;
    static_cast<ZDToolNode &>(lastNode) = lastTool;
    QString text;
    const double save = medianMs([] {}, [&] { text = editor->saveNodeToSolution(lastNode); });
    QDomDocument parsed;
    if (text.isEmpty() || !parsed.setContent(text)) {
        std::fprintf(stderr, "saveNodeToSolution gave no document\n");
        return 1;
    }
    QString bareText;
    const double bareSave = medianMs([] {}, [&] {
        QDomDocument doc;
        doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                        QStringLiteral("version=\"1.0\" encoding=\"UTF-8\"")));
        doc.appendChild(rebuild(doc, parsed.documentElement()));
        bareText = doc.toString(1);
    });
    std::printf("(2) %14s %12s %8s   (%d characters)\n", "save ms", "bare ms", "ratio", int(text.size()));
    std::printf("    %14.2f %12.2f %8.2f\n", save, bareSave, save / bareSave);

    delete frame;
    ZDLoginedDevicesManage::instance()->disconnectAllDevicesEx();
    return 0;
}
