// The vision edit frame to be looked at by eye, without a camera: stopped with an empty wall,
// then running with four results on the wall (marks over the image, OK and NG icons), the result
// tab filled and the benchmark slot shown; then a nested workflow node list (indents, expand
// glyphs, an OK and an NG badge) and the add-tool, branch and loop dialogs over the node fixture
// package's toolkit.
//   visioneditor_gallery            on the current display (for example under xvfb-run)
//   visioneditor_gallery --grab DIR writes the states as PNGs into DIR and exits

#include "WidgetTestEnv.h"

#include "visioneditor/frame/VisionEditFrame.h"
#include "base/ZDSettings.h"
#include "device/ZDDeviceResource.h"
#include "vision/Install.h"
#include "vision/ZDVisionTools.h"
#include "visioneditor/Install.h"
#include "visioneditor/nodes/AddWFNodeDlg.h"
#include "visioneditor/nodes/WFNodeBranch.h"
#include "visioneditor/nodes/WFNodeListWidget.h"
#include "visioneditor/nodes/WFNodeLoop.h"
#include "visioneditor/view/VisionImageView.h"
#include "visioneditor/view/VisionImageWall.h"
#include "visioneditor/view/VisionResultOutput.h"
#include "widgets/ResultStaticsWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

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
    list.addNode(record(QStringLiteral("vxCamera"), QStringLiteral("Camera")), QString(), true);
    list.addNode(record(QStringLiteral("vxBenchMarkMap"), QStringLiteral("Benchmark")), QString(), true);
    WFNode *blob = list.addNode(record(QStringLiteral("vxBlob"), QStringLiteral("Blob")), QString(), true);
    WFNode *loop = list.addNode(record(QStringLiteral("vxLoopNode"), QStringLiteral("Loop")), QString(), true);
    WFNode *cond = list.addNode(record(QStringLiteral("vxConditionNode"), QStringLiteral("Condition")), loop->uuid(), true);
    auto *ifBranch = static_cast<WFNodeBranch *>(
        list.addNode(record(QStringLiteral("vxBranchNode"), QStringLiteral("IF"), 0), cond->uuid(), true));
    ifBranch->setCondition({cond->uuid() + QStringLiteral("#a"), QStringLiteral("Count > 3")});
    WFNode *t1 = list.addNode(record(QStringLiteral("vxBlob"), QStringLiteral("Blob")), ifBranch->uuid(), true);
    list.addNode(record(QStringLiteral("vxOcr"), QStringLiteral("Text reader")), ifBranch->uuid(), true);
    list.setCurrentItem(ifBranch->item());
    list.addNode(record(QStringLiteral("vxBranchNode"), QStringLiteral("ELSE IF"), 0), cond->uuid(), true);
    list.addNode(record(QStringLiteral("vxBranchNode"), QStringLiteral("ELSE"), 0), cond->uuid(), true);
    list.setCurrentItem(loop->item());
    WFNode *outer = list.addNode(record(QStringLiteral("vxConditionNode"), QStringLiteral("Condition")), QString(), true);
    WFNode *outerIf = list.addNode(record(QStringLiteral("vxBranchNode"), QStringLiteral("IF"), 0), outer->uuid(), true);
    list.addNode(record(QStringLiteral("vxBlob"), QStringLiteral("Blob")), outerIf->uuid(), true);
    outer->setExpanded(false);
    blob->setResultState(1);
    t1->setResultState(0);
}

void grabTo(QWidget *widget, const QString &file)
{
    widget->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString grabDir = widgettest::startGallery(app);
    installVisionEditor();

    VisionEditFrame frame;
    frame.resize(1400, 860);
    frame.setTriggerIds({QStringLiteral("1"), QStringLiteral("2")});
    frame.ui().widgetResultStatics->setTitle(QStringLiteral("Inspection"));
    frame.show();
    QCoreApplication::processEvents();
    if (!grabDir.isEmpty())
        grabTo(&frame, QDir(grabDir).filePath(QStringLiteral("visioneditor_stopped.png")));

    QTemporaryDir dir;
    const QString bench = dir.filePath(QStringLiteral("template.bmp"));
    QFile file(bench);
    if (file.open(QIODevice::WriteOnly))
        file.write(picture(0));
    file.close();
    frame.setRunning(true);
    for (int i = 0; i < 4; ++i) {
        frame.imageView()->appendImage(QStringLiteral("1"), picture(i), marks(i), i == 2 ? 1 : 2);
        frame.resultOutput()->append(QStringLiteral(R"({"Barcode":"LOT-%1","Result":"%2","note":"a<b && c>d"})")
                                         .arg(1000 + i)
                                         .arg(i == 2 ? "NG" : "OK")
                                         .toUtf8());
    }
    frame.ui().widgetResultStatics->setResult(1, 4, 1);
    frame.imageView()->imageWall()->setBenchMarkImage(bench);
    frame.setTemplateShown(true);
    frame.imageView()->appendImage(QStringLiteral("1"), picture(3), marks(3), 2);
    QCoreApplication::processEvents();
    if (!grabDir.isEmpty())
        grabTo(&frame, QDir(grabDir).filePath(QStringLiteral("visioneditor_running.png")));

    WFNodeListWidget nodes;
    nodes.resize(466, 900);
    fillNodes(nodes);
    nodes.show();

    installVision(); // the toolkit factory behind a resource package
    ZDSettings::instance()->setValue(QStringLiteral("language"), QStringLiteral("en"), QStringLiteral("default"));
    ZDDeviceResource resource{QPointer<ZDDeviceConnector>(), nullptr};
    if (resource.visionTools())
        resource.visionTools()->init(QStringLiteral(NODE_FIXTURES "/nodepackage"));
    auto *addTool = new AddWFNodeDlg;
    addTool->init(QPointer<ZDDeviceResource>(&resource), {{QStringLiteral("vxCamera"), 1}}, QString());
    addTool->show();
    auto *branch = new AddBranchNodeDlg;
    branch->setData(ConditionSet{QStringLiteral("U"),
                                 {CompareOp{QStringLiteral("a"), QStringLiteral("Count > 3"), QStringLiteral("int"),
                                            QString(), QStringLiteral(">"), QStringLiteral("FIXED"), QStringLiteral("3")}},
                                 {LogicOp{QStringLiteral("b"), QStringLiteral("Both"), QStringLiteral("AND"), {}}}},
                    false);
    branch->show();
    auto *loopDlg = new LoopEditDlg;
    loopDlg->setData({}, LoopSetting{5, 30, QString()});
    loopDlg->show();
    QCoreApplication::processEvents();
    if (!grabDir.isEmpty()) {
        // Hover the first tile so that the tips panel's texts are filled.
        if (QListWidgetItem *first = addTool->toolList()->item(0)) {
            QEvent enter(QEvent::HoverEnter);
            QCoreApplication::sendEvent(addTool->toolList()->itemWidget(first), &enter);
        }
        QCoreApplication::processEvents();
        grabTo(&nodes, QDir(grabDir).filePath(QStringLiteral("visioneditor_nodes.png")));
        grabTo(addTool, QDir(grabDir).filePath(QStringLiteral("visioneditor_addtool.png")));
        grabTo(branch, QDir(grabDir).filePath(QStringLiteral("visioneditor_addbranch.png")));
        grabTo(loopDlg, QDir(grabDir).filePath(QStringLiteral("visioneditor_loop.png")));
        delete addTool;
        delete branch;
        delete loopDlg;
        return 0;
    }
    return app.exec();
}
