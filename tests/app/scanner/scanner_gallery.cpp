// Shows the scanner editor against a simulated scanner on loopback, to be looked at by eye:
//   scanner_gallery            opens the windows on the current display (for example under xvfb-run)
//   scanner_gallery --grab DIR writes each one as a PNG into DIR and exits
// Run it inside the test network (scripts/netns-run.sh scripts/test-env.sh …): the main page
// scans for devices. Only the simulated device is talked to.

#include "LibraryRecord.h"
#include "ScannerTestEnv.h"

#include "devicelist/DeviceEditClient.h"
#include "scanner/AdvancedSettingsWidget.h"
#include "scanner/BCodeEditFrame.h"
#include "scanner/BCodeToolsWidget.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString grabDir = widgettest::startGallery(app);
    maintest::initShell();
    qRegisterMetaType<ZDDeviceInfoMap>("ZDDeviceInfoMap");

    MainFrame frame;
    frame.resize(1600, 900);
    frame.show();
    scannertest::OpenScanner device;
    // Three libraries, two sharing an image group, for the library page.
    auto libraries = [](devtest::SimScanner &s) {
        const QByteArray params = "EXPFET300;IPPGAM2;ILLPOS3;IPPPRE1;C128EN1;";
        s.set(QStringLiteral("MPCADD"), devtest::libraryRecord(0, 3, '1', "Daylight", 1, 1, params) + "|"
                                            + devtest::libraryRecord(1, 3, '0', "Night", 1, 2, params) + "|"
                                            + devtest::libraryRecord(4, 5, '1', "Metal parts", 2, 1, params));
        s.set(QStringLiteral("MPCQL0"), "", "0");
    };
    if (!device.start(QStringLiteral("GALLERY1"), {"TSTAAA", "TSTBBB", "PREENA", "SUFENA"}, libraries,
                      {{"Product Name", "ZDS-H100"}, {"Serial Number", "SN000001"}})) {
        qCritical() << "scanner_gallery: the simulated scanner did not start";
        return 1;
    }
    device.model->addChangedCmd(scannertest::change("TSTAAA", "5", QStringLiteral("Plain setting"), QStringLiteral("Five")));
    device.model->addChangedCmd(scannertest::change(
        "TSTBBB", "6", QStringLiteral("A setting whose display name is far too wide for the name column of the list")));

    QList<QPair<QString, QWidget *>> shots;
    auto grabNow = [&](const QString &name, QWidget *w) {
        QCoreApplication::processEvents();
        if (!grabDir.isEmpty())
            w->grab().save(grabDir + QLatin1Char('/') + name + QStringLiteral(".png"));
    };
    if (!grabDir.isEmpty())
        QDir().mkpath(grabDir);

    frame.showPanel(DeviceEditPanel, device.scanner.id, 1);
    QTest::qWait(500);
    grabNow(QStringLiteral("mode1_quick"), &frame);
    auto *panel = frame.findChild<DeviceEditClient *>();
    panel->changeEditMode(BarcodeAdvancedSettings, device.scanner.id);
    QTest::qWait(500);
    grabNow(QStringLiteral("mode2_advanced"), &frame);
    if (BCodeEditFrame *editor = BCodeEditFrame::instance()) {
        editor->switchPage(BCodeEditFrame::ConfigLibPage);
        QTest::qWait(300);
        grabNow(QStringLiteral("library_table"), &frame);
        editor->switchPage(BCodeEditFrame::AdvancedPage);
    }

    auto *list = new ChangedCmdsListDlg(device.model, false, nullptr);
    list->show();
    QTest::qWait(200);
    grabNow(QStringLiteral("changed_list_wrapped"), list);
    auto *history = new ChangedCmdsListDlg(device.model, true, nullptr);
    history->show();
    QTest::qWait(200);
    grabNow(QStringLiteral("history"), history);

    auto *real = new BCodeToolsWidget;
    real->setDeviceCommand(device.model);
    real->resize(1200, 64);
    real->show();
    ZDDeviceInfoMap offlineInfo = device.scanner.info;
    offlineInfo.insert(QStringLiteral("offLine"), QStringLiteral("1"));
    ZDDeviceConnector offline;
    offline.setDeviceInfo(QStringLiteral("OFFLINE"), offlineInfo);
    QTest::qWait(200);
    grabNow(QStringLiteral("toolsbar_real"), real);
    // The offline set: the same model seen through an offline connection's answer.
    device.connector->setDeviceInfo(device.scanner.id, offlineInfo);
    auto *offlineBar = new BCodeToolsWidget;
    offlineBar->setDeviceCommand(device.model);
    offlineBar->resize(1200, 64);
    offlineBar->show();
    QTest::qWait(200);
    grabNow(QStringLiteral("toolsbar_offline"), offlineBar);

    if (grabDir.isEmpty())
        return app.exec();
    delete list;
    delete history;
    delete real;
    delete offlineBar;
    frame.showPanel(MainPanel);
    scannertest::logoutAll();
    return 0;
}
