// The main page's tool bar and the tool dialogs it opens: settings and tools menus, the single
// and batch firmware upgrade, the command console, the setting-code sheet and the quick
// selection tool. Dialogs that connect devices themselves run with the current connection's
// automatic login cut.
#include "shell/MainPageClient.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "devicelist/SendCmdDlg.h"
#include "shell/MainFrame.h"
#include "shell/USBDeviceManager.h"
#include "tools/calculators/ZDQuickSelectionToolDialog.h"
#include "tools/firmware/BatchFirmwareUpgradeWidget.h"
#include "tools/firmware/FirmwareUpgradeWidget.h"
#include "tools/settingcode/SetCodeDialog.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"

#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>

namespace {

// One entry of a drop-down menu built by initToolBar: the translation key of its text, the object
// name given to its action, and the page slot that the action's triggered signal calls.
struct MenuEntry
{
    const char *textKey;
    const char *objectName;
    void (MainPageClient::*slot)();
};

} // namespace

// The call order of make fixes the order on screen: main page, settings, tools and batch setting
// on the left, then a stretch, then the setup button at the right edge. Every button sends its
// clicks to OnToolBarBtnClicked, but only home, settings and tools join the exclusive group. A
// check can therefore move only among those three, and home is made checkable and starts checked.
void MainPageClient::initToolBar()
{
    findChild<QWidget *>(QStringLiteral("widgetToolbar"))
        ->setStyleSheet(QStringLiteral(".QWidget{border-radius:0px; border-bottom-width:1px; "
                                       "border-bottom-style:solid; border-color:#d9d9d9;}"));
    auto *layout = new QHBoxLayout(m_toolbar);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(16);
    m_toolGroup = new QButtonGroup(m_toolbar);
    m_toolGroup->setExclusive(true);

    // Names the button, translates its text, and gives it the normal and checked icons. It then
    // parents the button to the tool bar and appends it to the layout.
    auto make = [this, layout](const char *name, const char *textKey, const char *icon, const char *checkedIcon) {
        ToolButtonEx *b = createToolButton(QLatin1String(name), translateText(QLatin1String(textKey)),
                                           QLatin1String(icon), QLatin1String(checkedIcon));
        b->setParent(m_toolbar);
        layout->addWidget(b);
        connect(b, &QAbstractButton::clicked, this, &MainPageClient::OnToolBarBtnClicked);
        return b;
    };
    ToolButtonEx *home = make("Id_Btn_MainPage", "#IDS_MainPage", ":/res/images/home.png", ":/res/images/home_checked.png");
    ToolButtonEx *settings = make("Id_Btn_Settings", "#IDS_Settings", ":/res/images/settings.png",
                                  ":/res/images/settings_checked.png");
    ToolButtonEx *toolsBtn = make("Id_Btn_Tools", "#IDS_Tools", ":/res/images/tools.svg", ":/res/images/tools_checked.svg");
    make("Id_Btn_BatchSetting", "#IDS_BatchSetting", ":/res/images/batchsetting.png",
         ":/res/images/batchsetting_checked.svg");
    layout->addStretch(1);
    make("Id_Btn_SETUP", "#IDS_SETUPSetting", ":/res/images/tools.svg", ":/res/images/tools_checked.svg");
    m_toolGroup->addButton(settings);
    m_toolGroup->addButton(toolsBtn);
    home->setCheckable(true);
    home->setChecked(true);
    m_toolGroup->addButton(home);

    // Any earlier menu of the button is deleted later, so calling this a second time does not
    // leave two menus. InstantPopup opens the menu on the click itself, not only on an arrow.
    auto addMenu = [this](QToolButton *button, const QList<MenuEntry> &entries) {
        if (button->menu())
            button->menu()->deleteLater();
        auto *menu = new QMenu(button);
        menu->setStyleSheet(QStringLiteral("font-size:14px;"));
        for (const MenuEntry &e : entries) {
            QAction *a = menu->addAction(translateText(QLatin1String(e.textKey)));
            a->setObjectName(QLatin1String(e.objectName));
            connect(a, &QAction::triggered, this, e.slot);
        }
        button->setMenu(menu);
        button->setPopupMode(QToolButton::InstantPopup);
    };
    addMenu(settings, {{"#IDS_Local_Settings", "menu_local_setting", &MainPageClient::OnMenuActionTriggered_LocalSetting},
                       {"#IDS_FTP_Settings", "menu_ftp", &MainPageClient::OnMenuActionTriggered_Ftp}});
    addMenu(toolsBtn,
            {{"#ID_TOOL_QUICK1", "menu_pActQuickSelectiontool", &MainPageClient::OnMenuActionTriggered_QuickSelectiontool},
             {"#IDS_Log_Update", "menu_log_update", &MainPageClient::OnMenuActionTriggered_LogUpdate},
             {"#IDS_CmdInteraction", "menu_cmd", &MainPageClient::OnMenuActionTriggered_Cmd}});
}

// Cuts only the link from the current connector's connect changes to OnDeviceConnectChanged.
// Returns the connector that was cut, or null when the page has none; hand that value back to
// restoreAutoLogin.
QPointer<ZDDeviceConnector> MainPageClient::cutAutoLogin()
{
    if (!m_connector)
        return nullptr;
    disconnect(m_connector, &ZDDeviceConnector::deviceConnectChanged, this, &MainPageClient::OnDeviceConnectChanged);
    return m_connector;
}

// Reconnects only when the cut connector still exists and is still the page's current one, so a
// connector that was replaced meanwhile stays cut. UniqueConnection keeps a repeated restore from
// connecting the slot twice.
void MainPageClient::restoreAutoLogin(const QPointer<ZDDeviceConnector> &cut)
{
    if (!cut || cut != m_connector)
        return;
    connect(cut, &ZDDeviceConnector::deviceConnectChanged, this, &MainPageClient::OnDeviceConnectChanged,
            Qt::UniqueConnection);
}

// USB change reports, the broadcast offline check and the automatic login are all paused before
// the dialog opens and undone after it closes. The device list is refreshed only when an upgrade
// was actually started.
void MainPageClient::openFirmwareUpgrade()
{
    if (!m_connector)
        return;
    USBDeviceManager::instance()->setEnabled(false);
    ZDDeviceKit::Instance()->pauseBroadcastDeviceCheckOffLine(true);
    const QPointer<ZDDeviceConnector> cut = cutAutoLogin();
    ZDDeviceConnector *c = m_connector;
    bool started = false;
    // The dialog works on the connection: a replacement meanwhile waits for it to end.
    useConnector(
        c,
        [&] {
            // The dialog gets a guarded pointer, so it sees null rather than a dangling connector
            // if that connector is deleted while the dialog runs.
            FirmwareUpgradeWidget dialog(QPointer<ZDDeviceConnector>(c), false, nullptr);
            dialog.exec();
            started = dialog.bUpgradeStarted;
        },
        false);
    // Re-enabling emits one summary change if a device came or went while reports were off.
    USBDeviceManager::instance()->setEnabled(true);
    restoreAutoLogin(cut);
    ZDDeviceKit::Instance()->pauseBroadcastDeviceCheckOffLine(false);
    if (started)
        emit signal_deviceRefresh();
}

// exec runs a nested event loop. m_batchDialogClosed keeps a second click during that loop from
// opening another batch dialog, and the dialog is refused while the network-group editor is shown.
void MainPageClient::openBatchUpgrade()
{
    if (m_stackInfo->currentWidget() == m_pageNetGroupEdit) {
        showToast(translateText(QStringLiteral("#IDS_Disable_BatchSetting_Tips")), 3000, 12, -1, -1);
        return;
    }
    if (!m_batchDialogClosed)
        return;
    m_batchDialogClosed = false;
    const QPointer<ZDDeviceConnector> cut = cutAutoLogin();
    bool refresh = false;
    {
        BatchFirmwareUpgradeWidget dialog(nullptr);
        // The dialog's own refresh requests are passed on while it is still open.
        connect(&dialog, &BatchFirmwareUpgradeWidget::signal_deviceRefresh, this, &MainPageClient::signal_deviceRefresh);
        dialog.exec();
        refresh = dialog.bNeedRefresh;
    }
    restoreAutoLogin(cut);
    if (refresh)
        emit signal_deviceRefresh();
    m_batchDialogClosed = true;
}

void MainPageClient::openSetupCodes()
{
    SetCodeDialog dialog(nullptr);
    dialog.exec();
}

// The console pauses the same three things as the firmware upgrade and undoes them in reverse
// order, after the dialog is destroyed.
void MainPageClient::OnMenuActionTriggered_Cmd()
{
    USBDeviceManager::instance()->setEnabled(false);
    ZDDeviceKit::Instance()->pauseBroadcastDeviceCheckOffLine(true);
    const QPointer<ZDDeviceConnector> cut = cutAutoLogin();
    {
        SendCmdDlg dialog;
        dialog.exec();
    }
    restoreAutoLogin(cut);
    ZDDeviceKit::Instance()->pauseBroadcastDeviceCheckOffLine(false);
    USBDeviceManager::instance()->setEnabled(true);
}

void MainPageClient::OnMenuActionTriggered_QuickSelectiontool()
{
    ZDQuickSelectionToolDialog dialog(nullptr);
    dialog.exec();
}

void MainPageClient::OnMenuActionTriggered_LocalSetting()
{
    // qobject_cast gives null when the global main frame is unset or is not a MainFrame; the menu
    // item then does nothing.
    if (auto *frame = qobject_cast<MainFrame *>(::mainFrame))
        frame->localSetting();
}

void MainPageClient::OnMenuActionTriggered_Ftp()
{
    if (auto *frame = qobject_cast<MainFrame *>(::mainFrame))
        frame->settingFtp();
}

void MainPageClient::OnMenuActionTriggered_LogUpdate()
{
    if (auto *frame = qobject_cast<MainFrame *>(::mainFrame))
        frame->logUpdate();
}
