// Not run by ctest: the vision image widget with a generated image, regions of every kind in
// edit (handles, a rotated rectangle, arrows, a ring, an SOI polygon, inherited shapes in grey and
// selected), result marks with styles and the judgment banner; beside it a property page with two
// region-of-interest controls (Draw and Inherit mode), an SOI and a TOI control (RowCount 2),
// attached to the widget. With --grab DIR it saves DIR/visionview_viewer.png and quits (offscreen
// or under Xvfb); without, it stays on the display.

#include "../widgets/WidgetTestEnv.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDCoreUiLibrary.h"
#include "controls/ZDPropertyReader.h"
#include "controls/ZDPropertyWidget.h"
#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionImageWidget.h"
#include "visionview/VisionROIKit.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

namespace {

QByteArray sceneImage()
{
    QImage image(1280, 960, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 1280, 960);
    g.setColorAt(0, QColor(70, 70, 70));
    g.setColorAt(1, QColor(140, 140, 140));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(200, 200, 200));
    p.drawEllipse(QPointF(900, 700), 120, 80);
    p.drawRect(150, 650, 220, 160);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

const char kRegions[] = R"(<ROIs>
 <ROI>
  <Node Uuid="n1">a1#rect#80,80|330,230|25;a2#circle#480,160|80;a3#ring#720,170|90|45|0|0;a4#line#860,80|1160,260|30;a5#point_line#120,330|20|200,420|420,330|20;a6#line_line#520,320|700,420|18|760,320|940,430|18;a7#point#1080,380|24</Node>
  <Node Uuid="n2">i1#rect#100,520|300,620|0;i2#circle#1100,560|60</Node>
 </ROI>
 <SOI>
  <Node Uuid="n1">s1#polygon#420,560|600,500|700,640|520,720|400,680</Node>
 </SOI>
</ROIs>)";

const char kResult[] = R"({"position":[{"elements":[
  {"type":"circle","id":"C1","points":[[900,700]],"radius":90,"style":{"color":"#00FFFF","filled":true,"alpha":0.3}},
  {"type":"rect","id":"R1","points":[[150,650],[370,810]],"style":{"color":"orange","thickness":3}},
  {"type":"text","id":"T","points":[[820,860]]},
  {"type":"points","id":"pts","points":[[1000,820],[1030,840]]}]},
  {"elements":[{"type":"judgment"}]}]})";

const char kPage[] = R"(<Doc><Pages><Page Id="P" DisplayName="Regions"><Group Id="G" DisplayName="Regions">
  <Item Id="roiDraw" DisplayName="Search area" ControlType="ROI" ShapeType="all" RowCount="6" MaxCount="3" Text="#Index#">
    <StringList><String UserData="n2#i1">Tool 2: rect</String><String UserData="n2#i2">Tool 2: circle</String></StringList></Item>
  <Item Id="roiInherit" DisplayName="Inherited area" ControlType="ROI" Default="n2#i1">
    <StringList><String UserData="n2#i1">Tool 2: rect</String><String UserData="n2#i2">Tool 2: circle</String></StringList></Item>
  <Item Id="soi" DisplayName="Mask" ControlType="SOI" ShapeType="all" RowCount="2"/>
  <Item Id="toi" DisplayName="Template" ControlType="TOI" RowCount="2"/>
</Group></Page></Pages></Doc>)";

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString grabDir = widgettest::startGallery(app);
    initCoreUiLibrary();

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vision image view"));
    auto *row = new QHBoxLayout(&window);
    auto *view = new VisionImageWidget(&window);
    view->setMinimumSize(800, 600);
    auto *panel = new ZDPropertyWidget(&window);
    panel->setObjectName(QStringLiteral("n1"));
    panel->setMinimumWidth(470);
    row->addWidget(view, 1);
    row->addWidget(panel);

    VisionResultMap results;
    ZDVisionResultParser(kResult, &results);
    view->setImageData(sceneImage(), results);
    view->setNodeROIs(QStringLiteral("wf"), QString::fromLatin1(kRegions));
    panel->setImageView(view);
    QDomDocument doc;
    doc.setContent(QString::fromLatin1(kPage));
    panel->setProperty(parsePropertyInfo(doc, {}));

    window.resize(1330, 680);
    window.show();
    VisionGraphicsItem *item = view->graphicsItem();
    VisionROIKit *kit = item->roiKit();
    kit->editROI(QVariantMap{{"changedId", "roiDraw"}, {"roiType", "ROI"}, {"roiShape", "polygon"}, {"roiMutex", false},
                             {"roiText", "#Index#"},
                             {"roiInherit", QVariantMap{{"n2#i1", "Tool 2: rect"}, {"n2#i2", "Tool 2: circle"}}},
                             {"roiSelected", QStringList{"n2#i2"}}, {"inheritVisible", true}});
    kit->hoverAt(QPointF(200, 150)); // the rotated rectangle highlighted with its handles
    auto drawPolygon = [kit] {
        for (const QPointF p : {QPointF(980, 420), QPointF(1180, 440), QPointF(1150, 520)}) {
            kit->pressAt(Qt::LeftButton, p);
            kit->releaseAt(Qt::LeftButton, p);
        }
        kit->hoverAt(QPointF(1000, 520));
    };
    if (grabDir.isEmpty()) {
        drawPolygon();
        return app.exec();
    }
    // The first picture with the hovered rectangle, the second with a polygon being drawn.
    QTimer::singleShot(300, &window, [&] {
        QDir().mkpath(grabDir);
        window.grab().save(QDir(grabDir).filePath(QStringLiteral("visionview_viewer.png")));
        drawPolygon();
        QTimer::singleShot(200, &window, [&] {
            window.grab().save(QDir(grabDir).filePath(QStringLiteral("visionview_viewer_polygon.png")));
            app.quit();
        });
    });
    return app.exec();
}
