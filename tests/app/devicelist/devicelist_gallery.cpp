// Shows the device dialogs filled with a simulated scanner's information, to be looked at by eye:
//   devicelist_gallery            opens them on the current display (for example under xvfb-run)
//   devicelist_gallery --grab DIR writes each one as a PNG into DIR and exits (works offscreen)
// Nothing is sent: the dialogs are only shown, never confirmed.

#include "AddDeviceDlg.h"
#include "ChangeNetworkSettingDlg.h"
#include "DeviceAliasEditDlg.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "widgets/IpEditWidget.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"
#include "widgets/WidgetResources.h"
#include "widgets/ZDAppInit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

namespace {

// What discovery reports for a simulated network scanner.
ZDDeviceInfoMap simulatedScanner()
{
    return {{QStringLiteral("Product Name"), QStringLiteral("SimScan 500")},
            {QStringLiteral("Serial Number"), QStringLiteral("SN000001")},
            {QStringLiteral("MAC Address"), QStringLiteral("02:5a:44:00:00:01")},
            {QStringLiteral("Ip Address"), QStringLiteral("198.18.0.1")},
            {QStringLiteral("SubNetmask"), QStringLiteral("255.255.255.0")},
            {QStringLiteral("Gateway Address"), QStringLiteral("198.18.0.254")},
            {QStringLiteral("Use DHCP"), QStringLiteral("0")},
            {QStringLiteral("Tcp Port Number"), QStringLiteral("36520")},
            {QStringLiteral("Firmware Version"), QStringLiteral("V1.2.3")},
            {QStringLiteral("P Alias"), QStringLiteral("Line 4 entry")}};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QString grabDir = widgettest::startGallery(app);

    const ZDDeviceInfoMap scanner = simulatedScanner();

    auto *add = new AddDeviceDlg;
    add->addressEditor()->setText(QStringLiteral("198.18.0.9"));
    add->move(20, 20);
    add->show();
    ToastLabel::showToast(add, translateText(QStringLiteral("#IDS_DeviceUnconnect")), 60000, 12);

    auto *network = new ChangeNetworkSettingDlg;
    network->setDeviceInfo(scanner, scanner.value(QStringLiteral("MAC Address")), scanner);
    network->move(440, 20);
    network->show();

    auto *alias = new DeviceAliasEditDlg;
    alias->setDeviceInfo(scanner);
    alias->move(20, 280);
    alias->show();

    if (grabDir.isEmpty())
        return app.exec();

    QDir().mkpath(grabDir);
    QTimer::singleShot(800, &app, [&] {
        add->grab().save(grabDir + QStringLiteral("/add_device.png"));
        network->grab().save(grabDir + QStringLiteral("/network_settings.png"));
        alias->grab().save(grabDir + QStringLiteral("/device_alias.png"));
        app.quit();
    });
    return app.exec();
}
