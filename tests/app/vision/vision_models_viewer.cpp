// Shows the vision managers of a simulated camera, to be looked at by eye: the camera runs in this
// process on loopback with three model groups, three template groups with thumbnails and three
// solutions (its toolkit allows three, so New is off), the program logs in and opens a manager.
//   vision_models_viewer [--select] [--solutions | --templates]
//                                   on the current display (for example under xvfb-run): the model
//                                   manager, or the solution or template manager
//   vision_models_viewer --grab DIR writes every manager (the solution manager in both orders, the
//                                   template manager's list and live-image pages) and the import
//                                   dialogs as PNGs into DIR and exits
// --select opens the model or template manager in selection mode (the hint line shows; a
// double-click picks).

#include "LoopbackInfo.h"
#include "SimDeviceThread.h"
#include "WidgetTestEnv.h"

#include "ZDDeviceKit.h"
#include "ZDZip.h"
#include "base/ZDConfig.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "device/Install.h"
#include "device/ZDLoginedDevicesManage.h"
#include "vision/ImportResDlg.h"
#include "vision/ImportTemplateDlg.h"
#include "vision/Install.h"
#include "vision/ResourceManageDlg.h"
#include "vision/SolutionManageDlg.h"
#include "vision/TemplateManageDlg.h"
#include "visioneditor/Install.h"
#include "visioneditor/frame/VisionEditFrame.h"
#include "visioneditor/solution/SolutionEditFrame.h"
#include "visioneditor/workflow/WFEditFrame.h"
#include "widgets/WaittingWidget.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

// Builds one simulated model entry whose path is "/data/models/" plus the uuid, so m1 lands at
// /data/models/m1, and whose payload is the fixed five bytes "model"; the op string is stored as
// given, including empty.
zdsim::SimResEntry viewerModel(const QString &uuid, const QString &name, const QString &op)
{
    zdsim::SimResEntry e;
    e.uuid = uuid;
    e.name = name;
    e.path = QStringLiteral("/data/models/") + uuid;
    e.op = op;
    e.bytes = "model";
    return e;
}

// Three model groups: g1 mixes three "det" entries with one "ocr" and one with an empty op, g2
// holds one entry and g3 stays empty so the manager also shows a group with nothing in it.
void viewerTrees(zdsim::SimVisionCamera &c)
{
    zdsim::SimResGroup parts{QStringLiteral("g1"), QStringLiteral("Parts inspection"), {}};
    parts.entries = {viewerModel("m1", "bolt_detector_V1.2", "det"), viewerModel("m2", "washer_V3.0.1", "det"),
                     viewerModel("m3", "surface_defect_segmentation_V2024.11", "det"),
                     viewerModel("m4", "ocr_line_v2", "ocr"), viewerModel("m5", "generic", "")};
    zdsim::SimResGroup labels{QStringLiteral("g2"), QStringLiteral("Label reading and verification line 2"), {}};
    labels.entries = {viewerModel("m6", "label_V1", "det")};
    zdsim::SimResGroup empty{QStringLiteral("g3"), QStringLiteral("New models"), {}};
    // Assigning replaces whatever model tree the camera held before, so calling this twice does
    // not duplicate groups.
    c.models = {parts, labels, empty};
}

// Draws a solid image with a white circle over its middle half and encodes it in memory; for
// 640x480 the circle's box is (160,120,320,240) and the pen is 640/20 = 32 pixels wide, while qMax
// keeps it at least 1 for images under 20 pixels wide.
QByteArray viewerPicture(int w, int h, QColor colour, const char *format)
{
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(colour);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, qMax(1, w / 20)));
    painter.drawEllipse(QRect(w / 4, h / 4, w / 2, h / 2));
    // The painter is ended before the image is encoded, so every stroke is in the image when it is
    // saved.
    painter.end();
    QByteArray out;
    QBuffer buffer(&out);
    // The buffer must be open for writing before QImage::save can write into the byte array it
    // wraps.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// Template entries start from a model entry and then take a path under /data/templates/, a 640x480
// BMP as their bytes and a 120x90 PNG thumbnail in the same colour.
zdsim::SimResEntry viewerTemplate(const QString &uuid, const QString &name, const QString &op, QColor colour)
{
    zdsim::SimResEntry e = viewerModel(uuid, name, op);
    e.path = QStringLiteral("/data/templates/") + uuid;
    e.bytes = viewerPicture(640, 480, colour, "BMP");
    e.thumbnail = viewerPicture(120, 90, colour, "PNG");
    return e;
}

// tg1 holds four templates (two "vxMatch", one "vxOcr", one with an empty op), tg2 one and tg3
// none; the live image size set here is the same 640x480 passed to the import dialog further down.
void viewerTemplates(zdsim::SimVisionCamera &c)
{
    zdsim::SimResGroup marks{QStringLiteral("tg1"), QStringLiteral("Logo marks"), {}};
    marks.entries = {viewerTemplate("t1", "logo_front", "vxMatch", QColor(40, 90, 160)),
                     viewerTemplate("t2", "logo_back_side_rotated_reference", "vxMatch", QColor(160, 80, 40)),
                     viewerTemplate("t3", "connector", "", QColor(60, 140, 60)),
                     viewerTemplate("t4", "ocr_font", "vxOcr", QColor(90, 90, 90))};
    zdsim::SimResGroup housings{QStringLiteral("tg2"), QStringLiteral("Housing variants for line 4 and 5"), {}};
    housings.entries = {viewerTemplate("t5", "housing_a", "vxMatch", QColor(120, 60, 140))};
    zdsim::SimResGroup empty{QStringLiteral("tg3"), QStringLiteral("New"), {}};
    c.templates = {marks, housings, empty};
    c.liveImageWidth = 640;
    c.liveImageHeight = 480;
}

// Each solution gets equal create and modify times that rise from s1 to s3, so ordering by either
// time gives s3, s2, s1 newest first and s1, s2, s3 oldest first; s2 is marked current.
void viewerSolutions(zdsim::SimVisionCamera &c)
{
    const auto solution = [](const char *id, const char *name, quint32 time) {
        zdsim::SimSolution s;
        s.solId = QLatin1String(id);
        s.solName = QLatin1String(name);
        s.createTime = s.modifyTime = time;
        return s;
    };
    c.solutions = {solution("s1", "Bolt inspection", 1733900000),
                   solution("s2", "Label reading and verification for the packaging line two", 1734000000),
                   solution("s3", "Connector presence", 1734100000)};
    c.currentId = QStringLiteral("s2");
}

// Processes events in slices of at most 20 ms until done() holds or ms elapse, then asks done()
// once more so a condition met right at the deadline still counts; with a condition that is always
// false it is a pause that keeps painting and timers running.
bool waitFor(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Saves the widget's rendering to file and prints the path on stdout, one line per written image.
void grabTo(QWidget *widget, const QString &file)
{
    widget->grab().save(file);
    std::printf("%s\n", qPrintable(file));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // An empty grabDir selects the interactive branch below; otherwise every screen is written
    // into that directory.
    const QString grabDir = widgettest::startGallery(app);
    const bool selectMode = app.arguments().contains(QStringLiteral("--select"));
    // Registered under the same name that Q_ARG uses when the device info is passed through
    // invokeMethod below.
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();
    installDevice();
    installVision();

    // The camera: the offline scanner's table, vision on, a tiny resource package.
    zdsim::SimDeviceThread sim;
    // Without a running simulated camera there is nothing to connect to, so the program exits with
    // 1.
    if (!sim.start())
        return 1;
    const QString folder = ZDConfig::instance()->barcodeSettingPath();
    sim.device()->loadTable(folder + QStringLiteral("/offline/ZDS-H100.xml"), folder + QStringLiteral("/offLineCfg.xml"));
    QByteArray package;
    // The package is a two-file zip built in memory: an empty English language file and a toolkit
    // whose max_solutions is 3, the same count as the solutions in viewerSolutions.
    ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")},
                             {QStringLiteral("toolkit/toolkit.xml"),
                              QByteArray("<?xml version=\"1.0\"?><Toolkit><Settings><Param Id=\"max_solutions\">3"
                                         "</Param></Settings></Toolkit>")}},
                            package);
    // Every answer the camera gives is configured inside this callback, before any connection is
    // made.
    sim.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        m.identity.vision = true;
        // The raw JSON the camera sends back when a login succeeds.
        m.account.loginReply = R"({"resId":"VIEWER02","level":1})";
        m.answersResource = true;
        m.resourcePackage = package;
        viewerTrees(m.visionCamera);
        viewerTemplates(m.visionCamera);
        viewerSolutions(m.visionCamera);
        // The live image takes a while, so that the waiting overlay can be seen.
        m.slowCodes.insert(QStringLiteral("RUNQTR"), 1500);
    });
    const QString id = QStringLiteral("VIEWCAM1");
    // Points the device info at the simulator's loopback port and flags VXI support.
    ZDDeviceInfoMap info = zdtest::loopbackInfo(sim.port(), -1, id);
    info.insert(QStringLiteral("VXI SUPPORT"), QStringLiteral("1"));
    // Feeds the device into the kit as if a broadcast had announced it, calling the private
    // object's slot through the meta-object system; DirectConnection runs it at once, before the
    // connector looks up the id.
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection, Q_ARG(QString, id),
                              Q_ARG(ZDDeviceInfoMap, info));

    auto connector = std::make_unique<ZDDeviceConnector>();
    connector->setDeviceInfo(id, info);
    // The && skips the wait when connectDevice fails; otherwise both sides must see the connection
    // within 5 seconds.
    const bool connected = connector->connectDevice(false)
        && waitFor([&] { return connector->isConnected() && sim.device()->connectionCount() > 0; }, 5000);
    // Login is tried only when connected, and -1 marks the unconnected case; any result other than
    // 0 ends the program with 1.
    const int login = connected ? connector->login(QStringLiteral("admin"), QStringLiteral("804791"), false) : -1;
    if (login != 0) {
        std::fprintf(stderr, "the simulated camera did not log in (%d)\n", login);
        return 1;
    }

    // The live-image page asks the open edit frame.
    installVisionEditor();
    // The registry gets the raw connector pointer while the unique_ptr keeps ownership, so the
    // connector has to stay alive as long as the registry may use it.
    ZDLoginedDevicesManage::instance()->addDevice(id, connector.get());
    VisionEditFrame frame;
    frame.setParam(id, QVariant());
    // A workflow editor with a camera node is open over the solution editor.
    if (SolutionEditFrame::instance()) {
        auto *editor = new WFEditFrame;
        editor->setObjectName(QStringLiteral("WFEditFrame"));
        SolutionEditFrame::instance()->showPopupPanel(editor);
        WorkflowInfo workflow;
        workflow.uuid = QStringLiteral("wfLive01");
        editor->setWorkflow(QPointer<ZDDeviceConnector>(connector.get()), workflow);
    }

    const QStringList args = app.arguments();
    // Each flag opens one dialog; --solutions is checked first, so giving both flags opens only
    // the solution manager.
    if (grabDir.isEmpty()) {
        if (args.contains(QStringLiteral("--solutions"))) {
            SolutionManageDlg solutions;
            solutions.exec(QPointer<ZDDeviceConnector>(connector.get()));
            return 0;
        }
        if (args.contains(QStringLiteral("--templates"))) {
            // A failed init ends the program with 1 before the dialog is shown.
            TemplateManageDlg templates(QStringLiteral("vxMatch"), nullptr);
            if (!templates.init(QPointer<ZDDeviceConnector>(connector.get()), selectMode))
                return 1;
            templates.exec();
            return 0;
        }
        // WA_DeleteOnClose frees the heap-allocated manager when its window closes, and app.exec
        // runs until then.
        auto *manager = new ResourceManageDlg(QStringLiteral("det"), nullptr);
        manager->setAttribute(Qt::WA_DeleteOnClose);
        if (!manager->init(QPointer<ZDDeviceConnector>(connector.get()), selectMode))
            return 1;
        manager->show();
        return app.exec();
    }

    auto *manager = new ResourceManageDlg(QStringLiteral("det"), nullptr);
    manager->setAttribute(Qt::WA_DeleteOnClose);
    if (!manager->init(QPointer<ZDDeviceConnector>(connector.get()), selectMode))
        return 1;
    manager->show();
    QDir().mkpath(grabDir);
    auto *groups = manager->findChild<QListWidget *>(QStringLiteral("listGroups"));
    auto *items = manager->findChild<QListWidget *>(QStringLiteral("listItems"));
    // Waits up to 5 seconds for three groups and at least one card; the results are ignored, so
    // the image is taken even if the list never fills.
    waitFor([&] { return groups->count() == 3 && items->count() > 0; }, 5000);
    // A fixed 300 ms pause during which events are still processed.
    waitFor([] { return false; }, 300); // let the cards lay out
    grabTo(manager, grabDir + QStringLiteral("/model_manager.png"));

    ImportResDlg import(nullptr);
    import.init({QStringLiteral("bolt_detector_V1.2")});
    import.findChild<QLineEdit *>(QStringLiteral("editName"))->setText(QStringLiteral("bolt_detector"));
    import.findChild<QLineEdit *>(QStringLiteral("editPath"))->setText(QStringLiteral("/home/user/models/bolt-V1.3.zip"));
    import.findChild<QLabel *>(QStringLiteral("labVersion"))->setText(QStringLiteral("V1.3"));
    import.show();
    waitFor([] { return false; }, 200);
    grabTo(&import, grabDir + QStringLiteral("/import_model.png"));
    import.close();
    // Closing deletes the manager through WA_DeleteOnClose, so groups and items must not be used
    // after this.
    manager->close();

    // The solution manager, newest first, then oldest first.
    {
        // exec blocks, so the grabbing is queued with a zero timer that runs once the dialog's
        // loop starts; reject then ends exec and the block's scope destroys the dialog.
        SolutionManageDlg solutions;
        QTimer::singleShot(0, &solutions, [&] {
            auto *list = solutions.findChild<QListWidget *>(QStringLiteral("listSolutions"));
            waitFor([&] { return list->count() == 3; }, 5000);
            waitFor([] { return false; }, 300);
            grabTo(&solutions, grabDir + QStringLiteral("/solution_manager.png"));
            // Clicking the sort button switches the list to oldest first for the second image.
            solutions.findChild<QPushButton *>(QStringLiteral("btnSort"))->click();
            waitFor([] { return false; }, 200);
            grabTo(&solutions, grabDir + QStringLiteral("/solution_manager_ascending.png"));
            solutions.reject();
        });
        solutions.exec(QPointer<ZDDeviceConnector>(connector.get()));
    }

    // The template manager's list with its thumbnails, then its live-image page while the image
    // is on its way (the overlay drawn in its place) and once it came.
    {
        TemplateManageDlg templates(QStringLiteral("vxMatch"), nullptr);
        // Unlike the interactive branch, a failed init is not checked here.
        templates.init(QPointer<ZDDeviceConnector>(connector.get()), false);
        QTimer::singleShot(0, &templates, [&] {
            auto *rows = templates.findChild<QListWidget *>(QStringLiteral("listItems"));
            // Up to 8 seconds for three rows whose TemplateItem children all report an image,
            // since each thumbnail comes from the camera separately.
            waitFor([&] {
                if (rows->count() != 3)
                    return false;
                for (TemplateItem *row : rows->findChildren<TemplateItem *>())
                    if (!row->hasImage())
                        return false;
                return true;
            }, 8000);
            waitFor([] { return false; }, 300);
            grabTo(&templates, grabDir + QStringLiteral("/template_manager.png"));
            // Scheduled with the dialog as context so it cannot fire once the dialog is gone; it
            // pastes the waiting overlay's own rendering onto the dialog's shot at the overlay's
            // position, mapped from global into dialog coordinates.
            QTimer::singleShot(700, &templates, [&] {
                QPixmap shot = templates.grab();
                if (auto *waiting = templates.findChild<WaittingWidget *>()) {
                    QPainter painter(&shot);
                    painter.drawPixmap(templates.mapFromGlobal(waiting->mapToGlobal(QPoint(0, 0))), waiting->grab());
                }
                shot.save(grabDir + QStringLiteral("/template_manager_live_waiting.png"));
                std::printf("%s\n", qPrintable(grabDir + QStringLiteral("/template_manager_live_waiting.png")));
            });
            // Requests the live image, which the camera answers only after the RUNQTR delay.
            templates.findChild<QPushButton *>(QStringLiteral("btnGetImage"))->click();
            waitFor([] { return false; }, 300);
            grabTo(&templates, grabDir + QStringLiteral("/template_manager_live.png"));
            templates.reject();
        });
        templates.exec();
    }

    // The template import dialog from the PC (with its file row) and for the live image.
    ImportTemplateDlg fromPc(nullptr);
    // true with 640x480 gives the dialog its file row; the second dialog passes false and 0x0 for
    // the live-image case.
    fromPc.setTemplateInfo({QStringLiteral("logo_front")}, true, 640, 480);
    fromPc.nameEdit()->setText(QStringLiteral("logo_side"));
    fromPc.pathEdit()->setText(QStringLiteral("/home/user/templates/logo_side.bmp"));
    fromPc.show();
    waitFor([] { return false; }, 200);
    grabTo(&fromPc, grabDir + QStringLiteral("/import_template_file.png"));
    fromPc.close();
    ImportTemplateDlg nameOnly(nullptr);
    nameOnly.setTemplateInfo({QStringLiteral("logo_front")}, false, 0, 0);
    nameOnly.show();
    waitFor([] { return false; }, 200);
    grabTo(&nameOnly, grabDir + QStringLiteral("/import_template_name.png"));
    nameOnly.close();
    // Destroys the connector now, ahead of the frame and dialogs declared after it that would
    // otherwise go first, while sim, declared earlier, still outlives it.
    connector.reset();
    return 0;
}
