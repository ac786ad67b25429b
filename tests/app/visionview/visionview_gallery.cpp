// Not run by ctest: paints every region shape (with handles) and a run result with every mark
// type over a grey 640 x 480 image and saves it as PNG, for a look at colours, labels and
// arrows. Usage: visionview_gallery OUT.png (offscreen).

#include "visionview/VisionGraphicsItem.h"
#include "visionview/VisionMarkKit.h"
#include "visionview/VisionROIBase.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <memory>

int main(int argc, char **argv)
{
    // Set before the application object is built, because the platform plugin is picked when it is
    // constructed; this lets the program run with no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Without an output path it returns 2, kept apart from the 1 of a failed save at the end.
    if (argc < 2)
        return 2;
    // The item is handed to each shape's fromText, and its boundingRect sizes the mark kit, so its
    // pixmap has the same 640 x 480 as the painted image.
    VisionGraphicsItem item;
    QPixmap background(640, 480);
    background.fill(QColor(90, 90, 90));
    item.setImage(background);
    QImage image(640, 480, QImage::Format_ARGB32);
    image.fill(QColor(90, 90, 90));
    QPainter painter(&image);
    // Each entry gives a shape code, its text form and the value passed to setRoiState; the states
    // 0, 1 and 2 are spread over the eight shapes.
    const struct { int code; const char *text; int state; } shapes[] = {
        {VisionShapeCircle, "80,80|50", 0},        {VisionShapeCircleCircle, "220,70|30|300,70|30", 0},
        {VisionShapePoint, "420,70|25", 2},        {VisionShapeLine, "30,200|180,200|25", 0},
        {VisionShapePointLine, "260,170|20|220,230|360,230|15", 1}, {VisionShapeRect, "420,160|560,240|30", 0},
        {VisionShapePolygon, "30,300|150,290|170,400|40,420", 1}, {VisionShapeRing, "260,360|60|30|0|0", 2},
    };
    for (const auto &s : shapes) {
        // The unique_ptr deletes each shape at the end of its pass.
        std::unique_ptr<VisionROIBase> shape(newVisionShape(s.code, nullptr));
        shape->setRoiState(s.state);
        shape->fromText(&item, QString::fromLatin1(s.text));
        shape->paint(&painter, true);
        shape->paintText(&painter, shape->shapeName());
    }
    VisionResultMap results;
    // Two position entries are parsed: the first holds the styled and unstyled marks, the second
    // only a judgment element.
    ZDVisionResultParser(R"({"position":[{"elements":[
        {"type":"circle","id":"C1","points":[[420,330]],"radius":30,"style":{"color":"#00FFFF","filled":true,"alpha":0.4}},
        {"type":"rect","id":"R1","points":[[480,300],[620,380]],"style":{"color":"orange","thickness":3}},
        {"type":"text","id":"text","points":[[380,450]]},
        {"type":"lines","points":[[470,400],[520,460],[540,400],[600,460]]},
        {"type":"points","id":"pts","points":[[560,420],[580,430]]}]},
        {"elements":[{"type":"judgment"}]}]})",
                         &results);
    VisionMarkKit kit(&item);
    // Results go in before paint.
    kit.setResults(item.boundingRect(), results);
    kit.paint(&painter);
    // Painting is ended before the image is saved, so nothing still draws into it.
    painter.end();
    return image.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
}
