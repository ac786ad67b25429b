// The solution editor's document work, figures as ratios against baselines measured in the same
// run (median of 5), on a generated solution of 32 workflows x 50 nodes (about 2 MB):
//   (1) SolutionEditFrame::loadSolution against QDomDocument::setContent plus toString(1) of the
//       same text (goal: within 3 times);
//   (2) SolutionEditFrame::buildSolutionXml against the same baseline (goal: within 4 times; each
//       workflow element is parsed twice on its way);
//   (3) the SOLSAV payload size, and doSaveSolution against one raw SOLSAV exchange of the same
//       block through ZDDeviceConnector::sendCmd.
// The simulated camera runs in a process of its own (bench_simdevice_server) on loopback, so the
// save's exchange does not share this process's processor time with the camera. Run inside
// scripts/netns-run.sh with a private data root:
//   scripts/netns-run.sh scripts/test-env.sh build/bin/bench_solution_document

#include "BenchCamera.h"
#include "BenchTiming.h"
#include "base/NamedFieldBlock.h"
#include "base/ZDConfig.h"
#include "device/Install.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"
#include "vision/Install.h"
#include "visioneditor/Install.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "vision/ZDSolutionDocument.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/solution/WorkflowListWidget.h"
#include "visioneditor/solution/WorkflowManage.h"
#include "widgets/WidgetResources.h"

#include <QApplication>
#include <QDomDocument>
#include <QTemporaryDir>

#include <cstdio>

using namespace benchtiming;

namespace {

QByteArray generatedSolution(int workflows, int nodes)
{
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Solution ZDVision=\"1.0\">\n <Workflows>\n";
    for (int w = 0; w < workflows; ++w) {
        out += QStringLiteral("  <Workflow Uuid=\"wf%1\" DisplayName=\"Flow %1\" TriggerId=\"%2\" NeedFullResult=\"1\">\n"
                              "   <Nodes Uuid=\"master%1\">\n")
                   .arg(w, 5, 10, QLatin1Char('0'))
                   .arg(w + 1)
                   .toUtf8();
        for (int n = 0; n < nodes; ++n) {
            out += QStringLiteral("    <Node Uuid=\"n%1x%2\" Method=\"vxBlob\" DisplayName=\"Blob %2\" Index=\"%2\">"
                                  "<Property><Page Id=\"main\"><Group Id=\"params\">")
                       .arg(w)
                       .arg(n)
                       .toUtf8();
            for (int p = 0; p < 24; ++p)
                out += QStringLiteral("<Param Id=\"param_%1\">value %1 of node %2</Param>").arg(p).arg(n).toUtf8();
            out += "</Group></Page></Property></Node>\n";
        }
        out += "   </Nodes>\n   <Outputs><Config Id=\"WorkflowOutputs\" Enable=\"1\"><Property/></Config></Outputs>\n"
               "  </Workflow>\n";
    }
    out += " </Workflows>\n</Solution>\n";
    return out;
}

double medianOf5(const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        work();
        times.push_back(msSince(start));
    }
    return median(times);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();
    initWidgetResources();
    installDevice();
    installVision();
    installVisionEditor();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.warning=false"));

    const QByteArray solution = generatedSolution(32, 50);
    // The camera: the barcode models' settings table, a resource package of a language file and
    // the solution outputs' description, the generated solution as its current one.
    QTemporaryDir cameraFiles;
    benchcamera::CameraProcess camera;
    if (!camera.startWithSolution(cameraFiles.path(), QStringLiteral(R"({"resId":"BENCHSOL01","level":1})"), solution,
                                  {{QStringLiteral("common/SolutionOutputs.xml"),
                                    "<Root><Pages><Page Id=\"Output\"><Group Id=\"result\"><Item Id=\"out_format\" "
                                    "ControlType=\"LineEdit\" Default=\"1\"/></Group></Page></Pages></Root>"}}))
        return 1;
    const QString id = QStringLiteral("BENCHSOL");
    ZDDeviceConnector *connector = benchcamera::loginCamera(camera.port(), id);
    if (!connector)
        return 1;

    auto *frame = new VisionEditFrame;
    frame->resize(1400, 860);
    frame->show();
    frame->setParam(id, QVariant());
    SolutionEditFrame *editor = frame->solutionEditor();
    const QString text = QString::fromUtf8(solution);
    std::printf("solution: %d workflows x %d nodes, %.2f MB\n", 32, 50, solution.size() / 1048576.0);

    const double base = medianOf5([&] {
        QDomDocument doc;
        doc.setContent(text);
        const QString out = doc.toString(1);
        Q_UNUSED(out)
    });
    const double load = medianOf5([&] { editor->loadSolution(text); });
    QString built;
    const double build = medianOf5([&] { editor->buildSolutionXml(built); });
    std::printf("baseline setContent + toString(1): %.1f ms\n", base);
    {
        // Where the load goes: the workflow list's own parse, and its rows.
        QString workflowsText;
        ZDXml_GetChildElement(text, QStringLiteral("Workflows"), workflowsText);
        const double parse = medianOf5([&] {
            QVector<WorkflowInfo> w;
            ZDWorkflows_FromXml(workflowsText, w);
        });
        const double list = medianOf5([&] { editor->workflowPage()->list()->fromXml(workflowsText); });
        std::printf("  of which the list's parse %.1f ms, the list with its rows %.1f ms\n", parse, list);
    }
    std::printf("loadSolution:      %.1f ms  ratio %.2f (goal <= 3)\n", load, load / base);
    std::printf("buildSolutionXml:  %.1f ms  ratio %.2f (goal <= 4)\n", build, build / base);

    QByteArray payload;
    appendNamedTextField(payload, QStringLiteral("solId"), QStringLiteral("S1"));
    appendNamedTextField(payload, QStringLiteral("solData"), built);
    std::printf("SOLSAV payload: %d bytes (%.2f MB)\n", int(payload.size()), payload.size() / 1048576.0);
    const double raw = medianOf5([&] {
        QByteArray reply;
        connector->sendCmd(Protocol_7E07, QStringLiteral("SOLSAV"), reply, payload, nullptr, 60000);
    });
    const double save = medianOf5([&] { editor->doSaveSolution(); });
    std::printf("raw SOLSAV exchange: %.1f ms\n", raw);
    std::printf("doSaveSolution:      %.1f ms  ratio %.2f\n", save, save / raw);
    delete frame;
    ZDLoginedDevicesManage::instance()->disconnectAllDevicesEx();
    return 0;
}
