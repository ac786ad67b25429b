// The annotation canvas to be looked at by eye: a fixture image with one region of each shape,
// drawn by mouse gestures on the view, one of them selected and some labelled, two regions of
// another node shown inherited (grey, and selected), the cross-hair of the rectangle tool, and
// the same canvas zoomed in.
//   annotation_viewer            opens it on the current display (for example under xvfb-run)
//   annotation_viewer --grab DIR writes canvas.png and canvas_zoom.png into DIR and exits

#include "app/widgets/WidgetTestEnv.h"

#include "annotation/ROIGraphicsStore.h"
#include "annotation/ZDGraphicsImageItem.h"
#include "annotation/ZDGraphicsROIKit.h"
#include "annotation/ZDGraphicsROIRect.h"
#include "annotation/ZDImageViewWidget.h"
#include "base/ZDConfig.h"
#include "training/project/TrainingContext.h"

#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace {

QImage fixtureImage()
{
    QImage image(800, 600, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 800, 600);
    gradient.setColorAt(0, QColor(70, 80, 95));
    gradient.setColorAt(1, QColor(150, 160, 170));
    painter.fillRect(image.rect(), gradient);
    painter.setPen(QColor(200, 200, 210));
    for (int x = 0; x < 800; x += 40)
        painter.drawLine(x, 0, x, 600);
    for (int y = 0; y < 600; y += 40)
        painter.drawLine(0, y, 800, y);
    painter.setPen(Qt::black);
    QFont font = painter.font();
    font.setPixelSize(48);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, 800, 600), Qt::AlignCenter, QStringLiteral("MORVANE 2026"));
    return image;
}

// Plays a gesture string on the view: "p x,y" press, "m x,y" move, "r x,y" release, "d x,y"
// double click, in image pixels.
void play(ZDImageViewWidget &canvas, const QString &gestures)
{
    QWidget *viewport = canvas.imageView()->viewport();
    for (const QString &step : gestures.split(' ', Qt::SkipEmptyParts)) {
        const QStringList xy = step.mid(1).split(',');
        const QPointF p(xy.value(0).toDouble(), xy.value(1).toDouble());
        const QPoint vp = canvas.imageView()->mapFromScene(canvas.imageItem()->mapToScene(p));
        auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons) {
            QMouseEvent event(type, vp, viewport->mapToGlobal(vp), button, buttons, Qt::NoModifier);
            QApplication::sendEvent(viewport, &event);
        };
        switch (step.at(0).toLatin1()) {
        case 'p': send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); break;
        case 'm': send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton); break;
        case 'h': send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton); break;
        case 'r': send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton); break;
        case 'd': send(QEvent::MouseButtonDblClick, Qt::LeftButton, Qt::LeftButton); break;
        default: break;
        }
    }
}

QVariantMap toolParams(const QString &shape, const QVariantMap &extra = {})
{
    QVariantMap p{{"changedId", "vxROI"}, {"roiType", "ROI"}, {"roiShape", shape},
                  {"roiText", ""},        {"maxCount", 0},    {"roiMutex", true}};
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        p.insert(it.key(), it.value());
    return p;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString grabDir = widgettest::startGallery(app);
    ZDConfig::instance()->setProgramFolderForTest(QCoreApplication::applicationDirPath());
    const QString node = QStringLiteral("OBJECT_DETECTION");
    TrainingContext::instance()->setTrainType(node);

    // Two regions of another node, stored for the image before it is shown.
    ROIGraphicsMap stored;
    QStringList inheritedKeys;
    for (const QRectF &r : {QRectF(560, 420, 200, 130), QRectF(40, 440, 160, 120)}) {
        auto *rect = new ZDGraphicsROIRect;
        rect->setFromPoints(QPolygonF({r.topLeft(), r.topRight(), r.bottomRight(), r.bottomLeft()}));
        rect->setRoiText(QStringLiteral("inherited"));
        stored["ROI"]["OTHER_NODE"] << rect;
        inheritedKeys << QStringLiteral("OTHER_NODE#") + rect->roiUUID();
    }
    ROIGraphicsStore::instance()->setHistory(QStringLiteral("fixture"), 0, {stored});
    deleteROIGraphicsMap(stored);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Annotation canvas"));
    window.resize(800, 600);
    auto *canvas = new ZDImageViewWidget(&window);
    canvas->setGeometry(0, 0, 800, 600);
    window.show();
    QCoreApplication::processEvents();

    canvas->setTaskType(node);
    canvas->setFileName(QStringLiteral("fixture"));
    canvas->loadROIs();
    canvas->setImage(fixtureImage());

    const QList<QPair<QString, QString>> shapes = {
        {"rect", "p40,40 m120,100 r220,150"},
        {"circle", "p380,95 m420,95 r440,95"},
        {"ring", "p640,95 m665,95 r640,160"},
        {"arc", "p110,300 r180,300"},
        {"line", "p300,240 r300,240 p480,330 m480,330 r480,330"},
        {"lines", "p560,230 r560,230 p760,240 r760,240 p560,330 r560,330 p760,350 r760,350"},
        {"pline", "p120,420 r120,420 p60,380 r60,380 p20,400 r60,430"},
        {"point", "p330,470 r330,470"},
        {"polygon", "p400,400 r400,400 p520,390 r520,390 p500,520 r500,520 p500,520 r500,520 d500,520 r500,520"},
    };
    for (const auto &shape : shapes) {
        canvas->setROIParams(toolParams(shape.first));
        play(*canvas, shape.second);
    }
    ZDGraphicsROIKit *kit = canvas->imageItem()->roiKit();
    const QList<ZDGraphicsROIBase *> drawn = kit->currentList();
    qInfo() << "regions drawn:" << drawn.size() << "of" << shapes.size();
    if (drawn.size() >= 2) {
        emit canvas->setROIGraphicsText(drawn.at(0)->roiUUID(), QStringLiteral("label"));
        emit canvas->setROIGraphicsText(drawn.at(1)->roiUUID(), QStringLiteral("cap"));
    }
    // The rectangle tool with the inherited regions: one shown grey, one selected.
    canvas->setROIParams(toolParams(QStringLiteral("rect"),
                                    {{"roiInherit", QVariantMap{{inheritedKeys.at(0), true}, {inheritedKeys.at(1), true}}},
                                     {"inheritVisible", true},
                                     {"roiSelected", QStringList{inheritedKeys.at(0)}}}));
    play(*canvas, QStringLiteral("p130,95 r130,95 h300,180")); // select the rectangle, hover for the cross-hair

    if (grabDir.isEmpty())
        return app.exec();

    QDir().mkpath(grabDir);
    QTimer::singleShot(300, &app, [&] {
        window.grab().save(grabDir + QStringLiteral("/canvas.png"));
        canvas->zoom(1);
        canvas->zoom(1);
        play(*canvas, QStringLiteral("h330,200"));
        QCoreApplication::processEvents();
        window.grab().save(grabDir + QStringLiteral("/canvas_zoom.png"));
        app.quit();
    });
    return app.exec();
}
