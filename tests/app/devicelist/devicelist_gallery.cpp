// Shows the device dialogs, the command console and the information table filled with a simulated scanner's information, to be looked at by eye:
//   devicelist_gallery            opens them on the current display (for example under xvfb-run)
//   devicelist_gallery --grab DIR writes each one as a PNG into DIR and exits (works offscreen)
// Nothing is sent: the dialogs are only shown, never confirmed.

#include "AddDeviceDlg.h"
#include "ChangeNetworkSettingDlg.h"
#include "DeviceAliasEditDlg.h"
#include "DeviceInfoWidget.h"
#include "SendCmdDlg.h"
#include "WidgetTestEnv.h"
#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "widgets/IpEditWidget.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"
#include "widgets/WidgetResources.h"
#include "widgets/ZDAppInit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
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

    // The information table of a simulated H100 scanner, as the kit reports a scanner's text.
    ZDDeviceConfigs::initInstance();
    ZDDeviceConnector connector;
    ZDDeviceInfoMap infoMap = scanner;
    infoMap.insert(QStringLiteral("Device Type"), QStringLiteral("1"));
    infoMap.insert(QStringLiteral("Product Name"), QStringLiteral("ZDS-H100"));
    infoMap.insert(QStringLiteral("AllInfos"),
                   QStringLiteral("Product Name:ZDS-H100\r\nSerial Number:SN000001\r\nFirmware Version:V1.2.3\r\n"
                                  "Hardware Version:B\r\nManufacturing Date:2026-01-15\r\nDecoder Version:4.1\r\n"));
    connector.setDeviceInfo(QStringLiteral("SN000001"), infoMap);
    auto *info = new DeviceInfoWidget;
    info->resize(900, 420);
    info->move(20, 480);
    info->show();
    info->setDevice(&connector);

    // The command console in port mode with a request, its reply and pushed data. Its port list
    // reads empty folders of its own, so no port of this machine is listed or probed.
    QTemporaryDir noPorts;
    for (const char *name : {"ZD_COM_DIR", "ZD_SYSFS_ROOT", "ZD_DEV_ROOT"})
        qputenv(name, QFile::encodeName(noPorts.path()));
    auto *console = new SendCmdDlg;
    console->appendRecord({CmdLogRecord::Request, "QRYPSN", QByteArray("\x7E\x01" "0000@QRYPSN;\x03")});
    console->appendRecord({CmdLogRecord::Reply, QByteArray(), QByteArray("\x02\x01" "0000@QRYPSNSN000001\x06;\x03")});
    console->appendRecord({CmdLogRecord::Pushed, QByteArray(), QByteArray("0123456789\r\n")});
    console->resize(1200, 720);
    console->move(960, 20);
    console->show();

    if (grabDir.isEmpty())
        return app.exec();

    QDir().mkpath(grabDir);
    QTimer::singleShot(800, &app, [&] {
        add->grab().save(grabDir + QStringLiteral("/add_device.png"));
        network->grab().save(grabDir + QStringLiteral("/network_settings.png"));
        alias->grab().save(grabDir + QStringLiteral("/device_alias.png"));
        info->grab().save(grabDir + QStringLiteral("/device_info.png"));
        console->grab().save(grabDir + QStringLiteral("/command_console.png"));
        app.quit();
    });
    return app.exec();
}
