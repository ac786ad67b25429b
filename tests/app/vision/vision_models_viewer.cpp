// Shows the model manager of a simulated camera, to be looked at by eye: the camera runs in this
// process on loopback with three model groups, the program logs in and opens the manager.
//   vision_models_viewer [--select]            on the current display (for example under xvfb-run)
//   vision_models_viewer [--select] --grab DIR writes the manager and the import dialog as PNGs
//                                              into DIR and exits
// --select opens the manager in selection mode (the hint line shows; a double-click picks).

#include "LoopbackInfo.h"
#include "SimDeviceThread.h"
#include "WidgetTestEnv.h"

#include "ZDDeviceKit.h"
#include "ZDZip.h"
#include "base/ZDConfig.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "vision/ImportResDlg.h"
#include "vision/Install.h"
#include "vision/ResourceManageDlg.h"
#include "device/Install.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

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

void viewerTrees(zdsim::SimVisionCamera &c)
{
    zdsim::SimResGroup parts{QStringLiteral("g1"), QStringLiteral("Parts inspection"), {}};
    parts.entries = {viewerModel("m1", "bolt_detector_V1.2", "det"), viewerModel("m2", "washer_V3.0.1", "det"),
                     viewerModel("m3", "surface_defect_segmentation_V2024.11", "det"),
                     viewerModel("m4", "ocr_line_v2", "ocr"), viewerModel("m5", "generic", "")};
    zdsim::SimResGroup labels{QStringLiteral("g2"), QStringLiteral("Label reading and verification line 2"), {}};
    labels.entries = {viewerModel("m6", "label_V1", "det")};
    zdsim::SimResGroup empty{QStringLiteral("g3"), QStringLiteral("New models"), {}};
    c.models = {parts, labels, empty};
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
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
    const bool selectMode = app.arguments().contains(QStringLiteral("--select"));
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");
    ZDConfig::instance()->init();
    ZDDeviceConfigs::initInstance();
    installDevice();
    installVision();

    // The camera: the offline scanner's table, vision on, a tiny resource package.
    zdsim::SimDeviceThread sim;
    if (!sim.start())
        return 1;
    const QString folder = ZDConfig::instance()->barcodeSettingPath();
    sim.device()->loadTable(folder + QStringLiteral("/offline/ZDS-H100.xml"), folder + QStringLiteral("/offLineCfg.xml"));
    QByteArray package;
    ZDZip::compressToMemory({{QStringLiteral("i18n/en.xml"), QByteArray("<?xml version=\"1.0\"?><language/>")}}, package);
    sim.device()->changeModel([&](zdsim::SimDeviceModel &m) {
        m.identity.vision = true;
        m.account.loginReply = R"({"resId":"VIEWER01","level":1})";
        m.answersResource = true;
        m.resourcePackage = package;
        viewerTrees(m.visionCamera);
    });
    const QString id = QStringLiteral("VIEWCAM1");
    ZDDeviceInfoMap info = zdtest::loopbackInfo(sim.port(), -1, id);
    info.insert(QStringLiteral("VXI SUPPORT"), QStringLiteral("1"));
    QObject *priv = ZDDeviceKit::Instance()->findChild<QObject *>(QStringLiteral("ZDDeviceKitPrivate"));
    QMetaObject::invokeMethod(priv, "OnBroadcastDeviceUpdated", Qt::DirectConnection, Q_ARG(QString, id),
                              Q_ARG(ZDDeviceInfoMap, info));

    auto connector = std::make_unique<ZDDeviceConnector>();
    connector->setDeviceInfo(id, info);
    const bool connected = connector->connectDevice(false)
        && waitFor([&] { return connector->isConnected() && sim.device()->connectionCount() > 0; }, 5000);
    const int login = connected ? connector->login(QStringLiteral("admin"), QStringLiteral("804791"), false) : -1;
    if (login != 0) {
        std::fprintf(stderr, "the simulated camera did not log in (%d)\n", login);
        return 1;
    }

    auto *manager = new ResourceManageDlg(QStringLiteral("det"), nullptr);
    manager->setAttribute(Qt::WA_DeleteOnClose);
    if (!manager->init(QPointer<ZDDeviceConnector>(connector.get()), selectMode))
        return 1;
    manager->show();
    if (grabDir.isEmpty()) {
        const int code = app.exec();
        return code;
    }

    QDir().mkpath(grabDir);
    auto *groups = manager->findChild<QListWidget *>(QStringLiteral("listGroups"));
    auto *items = manager->findChild<QListWidget *>(QStringLiteral("listItems"));
    waitFor([&] { return groups->count() == 3 && items->count() > 0; }, 5000);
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
    manager->close();
    connector.reset();
    return 0;
}
