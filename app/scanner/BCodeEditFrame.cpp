/*
 * Frame that edits one logged-in device: a tool bar of buttons over a stack of pages (quick
 * settings, advanced settings, configuration library), switched with leave and enter calls.
 * setParam binds the device's connector, opens its log port unless it is already open, rebuilds
 * the tool bar and shows the requested page. The last frame constructed is reachable through
 * instance(), and that pointer decides which frame holds a device's log port when a frame or log
 * window goes away. Menu actions open modal tools or call the shell; stream-mode reports from any
 * page set the library button's visibility and are passed on to the quick page.
 */
#include "scanner/BCodeEditFrame.h"

#include "base/ZDI18nUtil.h"
#include "device/LayoutConditions.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"
#include "scanner/AdvancedSettingsWidget.h"
#include "scanner/CompareWidget.h"
#include "scanner/ConfigLibSettingsWidget.h"
#include "scanner/DoSaveChangedCmds.h"
#include "scanner/QuickSettingsWidget.h"
#include "tools/settingcode/BarcodeProgramming.h"
#include "tools/devicelog/ZDDeviceLogConnectManager.h"
#include "tools/devicelog/ZDDeviceLogDisplayDlg.h"
#include "tools/sync/ZDSyncDlg.h"
#include "training/ZDTrainingIndexDlg.h"
#include "training/ZDTrainingMainDlg.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDebug>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Set by each frame's constructor and cleared only by that same frame's destructor, so destroying
// an older frame leaves a newer one registered.
BCodeEditFrame *s_instance = nullptr;

constexpr char kMenuStyle[] = "font-size:14px;";

// The training start dialog's results that open the training window.
constexpr int kTrainingNewProject = 100;
constexpr int kTrainingOpenProject = 101;

// One tool bar button: object name, which OnToolBarBtnClicked also uses to tell buttons apart,
// plus translation key, icon and checked icon.
struct ToolButtonSpec
{
    const char *name;
    const char *textKey;
    const char *icon;
    const char *checkedIcon;
};

const ToolButtonSpec kMainPage{"Id_Btn_MainPage", "#IDS_MainPage", ":/res/images/home.png", ":/res/images/home_checked.png"};
const ToolButtonSpec kSettings{"Id_Btn_Settings", "#IDS_Settings", ":/res/images/settings.png", ":/res/images/settings_checked.png"};
const ToolButtonSpec kTools{"Id_Btn_Tools", "#IDS_Tools", ":/res/images/tools.svg", ":/res/images/tools_checked.svg"};
// This spec has no text key because its text follows the library state; see configLibButtonText.
const ToolButtonSpec kConfigLib{"Id_Btn_ConfigLibSettings", nullptr, ":/res/images/configlibsettings.svg",
                                ":/res/images/configlibsettings_checked.svg"};
const ToolButtonSpec kQuick{"Id_Btn_QuickSettings", "#IDS_QuickSettings", ":/res/images/quicksettings.svg",
                            ":/res/images/quicksettings_checked.png"};
const ToolButtonSpec kAdvanced{"Id_Btn_AdvancedSettings", "#IDS_AdvancedSettings", ":/res/images/advancedsettings.svg",
                               ":/res/images/advancedsettings_checked.svg"};

// Replaces the button's menu; the old one is only scheduled for deletion through deleteLater.
// InstantPopup makes a press open the menu directly.
QMenu *freshMenu(QToolButton *button)
{
    if (QMenu *old = button->menu())
        old->deleteLater();
    auto *menu = new QMenu(button);
    menu->setStyleSheet(QString::fromLatin1(kMenuStyle));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return menu;
}

// Disconnects only a port that is open; a device without one is left as it is.
void closeLogPort(const QString &deviceId)
{
    ZDDeviceLogConnectManager *logs = ZDDeviceLogConnectManager::instance();
    if (logs->isConnected(deviceId))
        logs->disconnectDevice(deviceId);
}

// The open frame of the same device holds the port: it found the port open (a frame or a window
// of the device still going) and took it as its own, and closes it when it goes itself.
void closeLogPortUnlessHeld(const QString &deviceId)
{
    // With no frame, or a frame of another device, nothing holds this port, so it is closed.
    const BCodeEditFrame *frame = BCodeEditFrame::instance();
    if (!frame || frame->deviceId() != deviceId)
        closeLogPort(deviceId);
}

// A log window that stays open after its frame keeps the device's log port: closing the port
// under it would end its receive without a word (the kit ends a receive on a closed connection
// silently). The port closes when the window goes, unless a frame of the same device holds it then.
void closeLogPortWith(QObject *logWindow, const QString &deviceId)
{
    // The log manager is the connection's context, and the lambda copies deviceId, so it touches
    // nothing of the frame, which may be gone by then.
    QObject::connect(logWindow, &QObject::destroyed, ZDDeviceLogConnectManager::instance(),
                     [deviceId] { closeLogPortUnlessHeld(deviceId); });
}

} // namespace

// Registers itself as the instance before building anything.
BCodeEditFrame::BCodeEditFrame(QWidget *parent)
    : IPluginWidget(parent)
{
    s_instance = this;
    setupUi();
    // Created without a parent; addWidget on the tool stack gives it one.
    m_toolBar = new QWidget;
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    auto *row = new QHBoxLayout(m_toolBar);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(16);
    m_toolStack->addWidget(m_toolBar);
}

BCodeEditFrame::~BCodeEditFrame()
{
    clearInstance(this);
    // Every way out closes the log port, also a window closed without the main page's path; a log
    // window that stays open closes it when it goes. A frame deleted later than a newer frame of
    // the same device was made leaves the port to that frame.
    if (!m_deviceId.isEmpty()) {
        // qobject_cast on the guarded pointer yields null once the window has been deleted.
        auto *log = qobject_cast<ZDDeviceLogDisplayDlg *>(m_logDialog.data());
        if (log && !log->isStopped())
            closeLogPortWith(log, m_deviceId);
        else
            closeLogPortUnlessHeld(m_deviceId);
    }
    LayoutConditions::releaseInstance();
}

// Hand-built layout: a top strip 52 pixels high holding the tool bar stack, over a body holding
// the page stack.
void BCodeEditFrame::setupUi()
{
    setObjectName(QStringLiteral("BCodeEditFrame"));
    resize(1673, 672);
    setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(217, 217, 217);}"));
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout_4"));
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);

    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("widget_4"));
    top->setMinimumSize(0, 52);
    top->setMaximumSize(16777215, 52);
    QFont font = top->font();
    font.setPointSize(12);
    top->setFont(font);
    top->setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setObjectName(QStringLiteral("horizontalLayout_6"));
    topRow->setSpacing(6);
    topRow->setContentsMargins(0, 0, 0, 0);
    m_toolStack = new QStackedWidget(top);
    m_toolStack->setObjectName(QStringLiteral("stackToolbar"));
    topRow->addWidget(m_toolStack);
    column->addWidget(top);

    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget"));
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setObjectName(QStringLiteral("horizontalLayout"));
    bodyRow->setSpacing(6);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(body);
    m_pages->setObjectName(QStringLiteral("stackedWidget"));
    bodyRow->addWidget(m_pages);
    column->addWidget(body);
    setWindowTitle(QCoreApplication::translate("BCodeEditFrame", "Form"));
}

BCodeEditFrame *BCodeEditFrame::instance()
{
    return s_instance;
}

// Compares before clearing, so a frame can only unregister itself.
void BCodeEditFrame::clearInstance(BCodeEditFrame *frame)
{
    if (s_instance == frame)
        s_instance = nullptr;
}

void BCodeEditFrame::showMainPage()
{
    if (!::mainFrame)
        return;
    // The shell's slot, called by name: this library sits below the shell.
    QMetaObject::invokeMethod(::mainFrame, "showPanel", Qt::DirectConnection, Q_ARG(MainFramePanel, MainPanel),
                              Q_ARG(QString, QString()), Q_ARG(QVariant, QVariant()));
}

// Splits on '|' and then on '-': "1|3-5|x" gives 1, 3, 4, 5, x. A part without a dash is kept as
// it is, even an empty one; a reversed range such as 5-3 is dropped. A bound that does not parse
// reads as 0, so "a-2" gives 0, 1, 2, and "3-5-7" uses only 3 and 5.
QStringList BCodeEditFrame::expandLogLevels(const QString &text)
{
    QStringList levels;
    for (const QString &part : text.split(QLatin1Char('|'))) {
        const QStringList pieces = part.split(QLatin1Char('-'));
        if (pieces.size() < 2) {
            levels << part;
            continue;
        }
        // 64-bit bounds: the loop can neither wrap at the top of int nor run for billions of steps.
        const qint64 from = pieces.at(0).toInt();
        const qint64 to = pieces.at(1).toInt();
        if (from > to)
            continue;
        // The room left is counted against what has already been collected, so no range pushes the
        // list past kMaxLogLevels; a range that does not fit is skipped whole, not cut short.
        if (to - from + 1 > kMaxLogLevels - levels.size()) {
            qWarning() << "BCodeEditFrame::expandLogLevels... range too wide, skipped:" << part;
            continue;
        }
        for (qint64 v = from; v <= to; ++v)
            levels << QString::number(v);
    }
    return levels;
}

// Returns false for a device with no connector. The page defaults to quick settings when param is
// invalid. The layout conditions are loaded from the command's range tags before switchPage runs.
bool BCodeEditFrame::setParam(QString deviceId, QVariant param)
{
    // m_connector is overwritten first, so a failed call leaves the frame with no connector.
    m_connector = ZDLoginedDevicesManage::instance()->connector(deviceId);
    if (!m_connector)
        return false;
    m_deviceId = m_connector->deviceId();
    // A port still open (kept by a log window that outlived an earlier frame) stays as it is: a
    // second connect would replace the connection that window receives on.
    if (!ZDDeviceLogConnectManager::instance()->isConnected(m_deviceId))
        ZDDeviceLogConnectManager::instance()->connectDevice(m_deviceId);
    buildToolBar();
    const int page = param.isValid() ? param.toInt() : int(QuickPage);
    if (QPointer<ZDDeviceCommand> command = m_connector->deviceCommand())
        LayoutConditions::instance()->load(command->rangeTags());
    switchPage(page);
    return true;
}

void BCodeEditFrame::buildToolBar()
{
    // Rebuilt on every setParam, so the row and the earlier button group are emptied first.
    auto *row = qobject_cast<QHBoxLayout *>(m_toolBar->layout());
    if (!row)
        return;
    clearLayout(row);
    // The old group is a direct child of the tool bar; deleting it leaves the new group as the
    // only one holding the checkable buttons.
    delete m_toolBar->findChild<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
    auto *group = new QButtonGroup(m_toolBar);
    // Reset so that a device without library support keeps no pointer to an earlier device's
    // button.
    m_configLibButton = nullptr;

    // Each button is parented to the tool bar and sends its clicks to OnToolBarBtnClicked, which
    // tells buttons apart by object name.
    auto make = [this, row](const ToolButtonSpec &spec, const QString &text) {
        ToolButtonEx *button = createToolButton(QString::fromLatin1(spec.name), text, QString::fromLatin1(spec.icon),
                                                QString::fromLatin1(spec.checkedIcon));
        button->setParent(m_toolBar);
        connect(button, &QAbstractButton::clicked, this, &BCodeEditFrame::OnToolBarBtnClicked);
        row->addWidget(button);
        return button;
    };
    make(kMainPage, translateText(QString::fromLatin1(kMainPage.textKey)));
    ToolButtonEx *settings = make(kSettings, translateText(QString::fromLatin1(kSettings.textKey)));
    QMenu *settingsMenu = freshMenu(settings);
    QAction *local = settingsMenu->addAction(translateText(QStringLiteral("#IDS_Local_Settings")));
    local->setObjectName(QStringLiteral("menu_local_setting"));
    connect(local, &QAction::triggered, this, &BCodeEditFrame::OnMenuActionTriggered_localSetting);
    QAction *ftp = settingsMenu->addAction(translateText(QStringLiteral("#IDS_FTP_Settings")));
    ftp->setObjectName(QStringLiteral("menu_ftp"));
    connect(ftp, &QAction::triggered, this, &BCodeEditFrame::OnMenuActionTriggered_Ftp);
    buildToolsMenu(make(kTools, translateText(QString::fromLatin1(kTools.textKey))));

    QPointer<ZDDeviceCommand> command = m_connector ? m_connector->deviceCommand() : nullptr;
    // The library button shows only with at least two libraries and IPPOPM off;
    // OnSlotConfigLibStreamMode sets the same visibility later from the stream mode.
    if (command && command->isConfigLibSupported()) {
        ToolButtonEx *lib = make(kConfigLib, configLibButtonText());
        lib->setCheckable(true);
        lib->setMinimumWidth(140);
        group->addButton(lib);
        lib->setVisible(command->configLibCount() >= 2 && !command->isIPPOPMEnabled());
        m_configLibButton = lib;
    }
    // Only the library, quick and advanced buttons join the exclusive group; main page, settings
    // and tools are plain buttons.
    for (const ToolButtonSpec *spec : {&kQuick, &kAdvanced}) {
        ToolButtonEx *button = make(*spec, translateText(QString::fromLatin1(spec->textKey)));
        button->setCheckable(true);
        group->addButton(button);
    }
    row->addStretch(1);
}

// Setting codes and compare are added first. Training appears only when the product name is in the
// application's Training_DevPNameList property, and sync only when the command supports WLSBAT.
// Without a connector, the menu stops after the first two.
void BCodeEditFrame::buildToolsMenu(QToolButton *button)
{
    QMenu *menu = freshMenu(button);
    auto add = [this, menu](const char *key, const char *name, void (BCodeEditFrame::*slot)()) {
        QAction *action = menu->addAction(translateText(QString::fromLatin1(key)));
        action->setObjectName(QString::fromLatin1(name));
        connect(action, &QAction::triggered, this, slot);
    };
    add("#IDS_SettingCode", "menu_barcode", &BCodeEditFrame::OnMenuActionTriggered_Barcode);
    add("#IDS_CompareConfig", "menu_compare", &BCodeEditFrame::OnMenuActionTriggered_Compare);
    if (!m_connector)
        return;
    const QStringList training = qApp->property("Training_DevPNameList").toStringList();
    if (training.contains(m_connector->infoValue(QStringLiteral("Product Name"))))
        add("#ID_TRAINING_INDEX_DLG_TITLE", "menu_training", &BCodeEditFrame::OnMenuActionTriggered_Training);
    QPointer<ZDDeviceCommand> command = m_connector->deviceCommand();
    if (command && command->isCmdSupported(QStringLiteral("WLSBAT")))
        add("#ID_SYNC1", "menu_sync", &BCodeEditFrame::OnMenuActionTriggered_Sync);
}

// With no connector or no command, the disabled text is shown.
QString BCodeEditFrame::configLibButtonText() const
{
    QPointer<ZDDeviceCommand> command = m_connector ? m_connector->deviceCommand() : nullptr;
    const bool enabled = command && command->anyConfigLibEnabled();
    return translateText(enabled ? QStringLiteral("#IDS_ConfigLib_Enable") : QStringLiteral("#IDS_ConfigLib_Disable"));
}

// Checks the matching tool button (the library page has none), leaves the current page if the
// target is a different one, then makes the target current, hands it the connector and enters it.
// Returns false without a connector or for an unknown page number.
bool BCodeEditFrame::switchPage(int page)
{
    if (!m_connector)
        return false;
    const char *toggled = page == QuickPage ? kQuick.name : page == AdvancedPage ? kAdvanced.name : nullptr;
    if (toggled)
        if (auto *button = m_toolBar->findChild<QAbstractButton *>(QString::fromLatin1(toggled)))
            button->setChecked(true);
    // Read before pageWidget, which may take a library page out of the stack; deleteLater keeps
    // that page alive for the leave call below.
    auto *current = qobject_cast<IPluginWidget *>(m_pages->currentWidget());
    IPluginWidget *target = pageWidget(page);
    if (!target)
        return false;
    if (current && current != target)
        current->leave(QVariant());
    m_pages->setCurrentWidget(target);
    target->setConnector(m_connector, QVariant());
    target->enter(QVariant());
    return true;
}

// Quick and advanced pages are built once and kept along with their connections; a library page is
// built new on every request for it.
IPluginWidget *BCodeEditFrame::pageWidget(int page)
{
    // The configuration library page never outlives a page request.
    for (int i = m_pages->count() - 1; i >= 0; --i) {
        QWidget *widget = m_pages->widget(i);
        // Every IPluginWidget other than the two kept pages goes, including for an unknown page
        // number, which then returns null.
        if (widget == m_quickPage || widget == m_advancedPage || !qobject_cast<IPluginWidget *>(widget))
            continue;
        m_pages->removeWidget(widget);
        widget->deleteLater();
    }
    switch (page) {
    case QuickPage: {
        if (!m_quickPage) {
            auto *quick = new QuickSettingsWidget(this);
            m_quickPage = quick;
            m_pages->addWidget(quick);
            connect(quick, &QuickSettingsWidget::OnSignalConfigLibEnable, this, &BCodeEditFrame::OnSlotConfigLibEnable);
            connect(quick, &QuickSettingsWidget::OnSignalConfigLibStreamMode, this, &BCodeEditFrame::OnSlotConfigLibStreamMode);
            connect(quick, &QuickSettingsWidget::OnSignalBtnDeviceLogClick, this, &BCodeEditFrame::OnSignalBtnDeviceLogClicked);
            // The frame's own stream-mode signal reaches only the quick page; the advanced page is
            // not subscribed.
            connect(this, &BCodeEditFrame::OnSignalConfigLibStreamMode, quick, &QuickSettingsWidget::OnSlotConfigLibStreamMode);
        }
        return qobject_cast<IPluginWidget *>(m_quickPage);
    }
    case AdvancedPage: {
        if (!m_advancedPage) {
            auto *advanced = new AdvancedSettingsWidget(this);
            m_advancedPage = advanced;
            m_pages->addWidget(advanced);
            connect(advanced, &AdvancedSettingsWidget::OnSignalConfigLibStreamMode, this,
                    &BCodeEditFrame::OnSlotConfigLibStreamMode);
            connect(advanced, &AdvancedSettingsWidget::OnSignalBtnDeviceLogClick, this,
                    &BCodeEditFrame::OnSignalBtnDeviceLogClicked);
        }
        return qobject_cast<IPluginWidget *>(m_advancedPage);
    }
    case ConfigLibPage: {
        auto *lib = new ConfigLibSettingsWidget(this);
        connect(lib, &ConfigLibSettingsWidget::OnSignalConfigLibEnable, this, &BCodeEditFrame::OnSlotConfigLibEnable);
        connect(lib, &ConfigLibSettingsWidget::OnSignalConfigLibNameChange, this, &BCodeEditFrame::OnSlotConfigLibNameChange);
        connect(lib, &ConfigLibSettingsWidget::OnSignalBtnDeviceLogClick, this, &BCodeEditFrame::OnSignalBtnDeviceLogClicked);
        connect(lib, &ConfigLibSettingsWidget::OnSignalConfigLibStreamMode, this, &BCodeEditFrame::OnSlotConfigLibStreamMode);
        m_pages->addWidget(lib);
        return lib;
    }
    }
    return nullptr;
}

void BCodeEditFrame::setToolBarEnabled(bool enabled)
{
    m_toolBar->setEnabled(enabled);
}

// A pageKind other than 0 goes to the advanced page, 0 to the quick page. The item travels as a
// QVariant holding ZDPageItem for the page's locate.
void BCodeEditFrame::locateCmd(const ZDPageItem &item)
{
    const int page = item.pageKind != 0 ? AdvancedPage : QuickPage;
    switchPage(page);
    QWidget *target = page == AdvancedPage ? m_advancedPage : m_quickPage;
    if (auto *widget = qobject_cast<IPluginWidget *>(target))
        widget->locate(QVariant::fromValue(item));
}

bool BCodeEditFrame::canLeave()
{
    return DoSaveChangedCmds::leaveFrame(this, m_connector, &m_leaveGuard);
}

// Only the quick page is asked; if it has not been built, the frame reports idle.
bool BCodeEditFrame::isBusy()
{
    auto *quick = qobject_cast<IPluginWidget *>(m_quickPage);
    return quick ? quick->isBusy() : false;
}

// With no quick page there is nothing to stop, so it reports success.
bool BCodeEditFrame::stopWork()
{
    auto *quick = qobject_cast<IPluginWidget *>(m_quickPage);
    return quick ? quick->stopWork() : true;
}

// The quick page gets aboutToClose and the advanced page only leave; the result is true in every
// case.
bool BCodeEditFrame::aboutToClose(QVariant param)
{
    if (auto *quick = qobject_cast<IPluginWidget *>(m_quickPage))
        quick->aboutToClose(param);
    if (auto *advanced = qobject_cast<IPluginWidget *>(m_advancedPage))
        advanced->leave(param);
    return true;
}

// Stops and closes any held log window, then closes the port whether or not another frame of the
// device exists, unlike the destructor.
void BCodeEditFrame::closeDeviceLog()
{
    if (auto *log = qobject_cast<ZDDeviceLogDisplayDlg *>(m_logDialog.data())) {
        log->stopLog();
        log->close();
    }
    closeLogPort(m_deviceId);
}

// Does nothing without a connector. Names other than the four handled below, such as Settings and
// Tools, do nothing here.
void BCodeEditFrame::OnToolBarBtnClicked()
{
    if (!m_connector)
        return;
    auto *button = qobject_cast<QAbstractButton *>(sender());
    if (!button)
        return;
    const QString name = button->objectName();
    // Nothing closes unless canLeave agrees; after that come the log, the pages and then the
    // shell's main panel.
    if (name == QLatin1String(kMainPage.name)) {
        if (!canLeave())
            return;
        closeDeviceLog();
        aboutToClose(QVariant());
        showMainPage();
    } else if (name == QLatin1String(kQuick.name)) {
        switchPage(QuickPage);
    } else if (name == QLatin1String(kAdvanced.name)) {
        switchPage(AdvancedPage);
    } else if (name == QLatin1String(kConfigLib.name)) {
        switchPage(ConfigLibPage);
    }
}

void BCodeEditFrame::OnMenuActionTriggered_localSetting()
{
    if (::mainFrame)
        QMetaObject::invokeMethod(::mainFrame, "localSetting", Qt::DirectConnection);
}

void BCodeEditFrame::OnMenuActionTriggered_Ftp()
{
    if (::mainFrame)
        QMetaObject::invokeMethod(::mainFrame, "settingFtp", Qt::DirectConnection);
}

// exec blocks until the dialog closes, and WA_DeleteOnClose then frees the parentless dialog.
void BCodeEditFrame::OnMenuActionTriggered_Compare()
{
    auto *compare = new CompareWidget(nullptr);
    compare->setAttribute(Qt::WA_DeleteOnClose);
    compare->exec();
}

void BCodeEditFrame::OnMenuActionTriggered_Sync()
{
    auto *sync = new ZDSyncDlg(nullptr);
    sync->setAttribute(Qt::WA_DeleteOnClose);
    sync->exec();
}

void BCodeEditFrame::OnMenuActionTriggered_Barcode()
{
    openSettingCodes();
}

// Fills the sheet with the command's changed commands in order and then generates the codes;
// LUAADD and LUAQRY entries are first split into chunks by buildLuaCmds. Without a connector or a
// command, the sheet opens empty.
void BCodeEditFrame::openSettingCodes()
{
    auto *sheet = new BarcodeProgramming(nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    if (m_connector) {
        sheet->setProductName(m_connector->productName());
        if (QPointer<ZDDeviceCommand> command = m_connector->deviceCommand()) {
            const QVector<ChangedCmdInfo> history = command->changedCmds();
            sheet->clearCommands();
            for (const ChangedCmdInfo &e : history) {
                if (e.cmd == QLatin1String("LUAADD") || e.cmd == QLatin1String("LUAQRY")) {
                    QList<QPair<QString, QByteArray>> chunks;
                    command->buildLuaCmds(e, chunks, false);
                    for (const auto &chunk : chunks) {
                        // Each chunk is cut at its first NUL byte, so "AB\0C" becomes "AB"; a
                        // chunk without one is used whole.
                        const int end = chunk.second.indexOf('\0');
                        sheet->addCommand(chunk.first, QString::fromLatin1(end < 0 ? chunk.second : chunk.second.left(end)));
                    }
                } else {
                    sheet->addCommand(e.cmd, e.value.toString());
                }
            }
            sheet->makeCodes();
        }
    }
    sheet->exec();
}

void BCodeEditFrame::OnMenuActionTriggered_Training()
{
    if (!m_connector)
        return;
    // One wizard in the whole program, whichever frame opened it (it outlives its frame): the
    // project stores are process-wide, and a second project would be loaded over the first's.
    if (ZDTrainingMainDlg *open = ZDTrainingMainDlg::openWindow()) {
        bringToFront(open);
        return;
    }
    // Also stops when isOpen reports a wizard that openWindow did not return, so a second one is
    // not started.
    if (ZDTrainingMainDlg::isOpen())
        return;
    // The index dialog runs a nested event loop during which the frame may be deleted; self
    // detects that before members are touched again.
    QPointer<BCodeEditFrame> self(this);
    int result = 0;
    {
        // Scoped so the index dialog is destroyed before the main window is created.
        ZDTrainingIndexDlg index(nullptr);
        index.setDeviceName(m_connector->infoValue(QStringLiteral("Product Name")));
        result = index.exec();
    }
    // Only a new or an opened project goes on; cancel or any other result ends here.
    if (!self || (result != kTrainingNewProject && result != kTrainingOpenProject))
        return;
    auto *window = new ZDTrainingMainDlg(nullptr);
    // A parentless top-level window, so it does not go away with the frame.
    window->setParent(nullptr, Qt::Window);
    m_trainingWindow = window;
    // Bound to the window: at quit it closes and deletes itself, whether the frame is still there
    // or not. The frame's own pointer is guarded and forgets the window by itself.
    connect(qApp, &QCoreApplication::aboutToQuit, window, [window] {
        window->close();
        delete window;
    });
    window->show();
}

// One log window per frame: while m_logDialog still guards a window, another click does nothing;
// once that window closes and deletes itself, the guard is null again.
void BCodeEditFrame::OnSignalBtnDeviceLogClicked()
{
    if (m_logDialog)
        return;
    // The device's log window left open by an earlier frame is brought to the front and becomes
    // this frame's (closed when the frame is left): a second one would share its log connection.
    if (ZDDeviceLogDisplayDlg *open = ZDDeviceLogDisplayDlg::openView(m_deviceId)) {
        m_logDialog = open;
        bringToFront(open);
        return;
    }
    auto *log = new ZDDeviceLogDisplayDlg(m_deviceId, nullptr);
    log->setParent(nullptr, Qt::Window);
    log->setAttribute(Qt::WA_DeleteOnClose);
    m_logDialog = log;
    // Levels come from the DBGLVL default, expanded: a default of "0-3" offers 0, 1, 2 and 3. With
    // no command, the list holds one empty entry.
    QPointer<ZDDeviceCommand> command = m_connector ? m_connector->deviceCommand() : nullptr;
    const QString range = command ? command->defaultValueString(QStringLiteral("DBGLVL")) : QString();
    log->setLogLevels(expandLogLevels(range));
    log->show();
}

void BCodeEditFrame::OnSlotConfigLibEnable()
{
    if (m_configLibButton)
        m_configLibButton->setText(configLibButtonText());
}

// Only the quick page is told, and only if it has been built.
void BCodeEditFrame::OnSlotConfigLibNameChange(int nConfigLibID, QString strLibName)
{
    if (auto *quick = qobject_cast<QuickSettingsWidget *>(m_quickPage))
        quick->renameConfigLib(nConfigLibID, strLibName);
}

// Hides the library button while streaming or with fewer than two libraries, then passes the mode
// on to the quick page. A stream-on report from the library page also switches to quick settings.
void BCodeEditFrame::OnSlotConfigLibStreamMode(bool stream)
{
    QPointer<ZDDeviceCommand> command = m_connector ? m_connector->deviceCommand() : nullptr;
    if (!m_configLibButton || !command)
        return;
    // Saved before the emit below. Switching away from the library page only schedules its
    // deletion, which deleteLater holds off until after this slot returns.
    QObject *from = sender();
    m_configLibButton->setVisible(command->configLibCount() > 1 && !stream);
    emit OnSignalConfigLibStreamMode(stream);
    if (from && from != m_quickPage && from != m_advancedPage && from != this && stream)
        switchPage(QuickPage);
}
