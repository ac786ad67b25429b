/*
 * Builds the main device page and drives the path from a selected device to its edit panel. First
 * the page builds its widget tree. It then wires the device list, the USB notifications and the
 * group editor to the page. A list click makes a connector through setCurrentDevice. An action
 * button or double-click calls connectToEdit, which records m_pendingMode and connects. The
 * connect report triggers the login in OnDeviceConnectChanged. The LoggedIn state report then
 * registers the connector and opens the edit panel. m_connector and m_pendingMode are shared by
 * every step. m_inUse, m_pageLinks and m_retired let a connector replaced during a blocking call
 * outlive that call.
 */
#include "shell/MainPageClient.h"

#include "ZDDeviceKit.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceInfoWidget.h"
#include "devicelist/DeviceListWidget.h"
#include "devicelist/groupEditWidget.h"
#include "shell/MainFrame.h"
#include "shell/USBDeviceManager.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/StyleConstants.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Shared by the left list panel and the device-info panel so both get the same grey rounded
// background.
constexpr char kGreyPanelStyle[] = ".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}";
// The account the device firmware ships with; a setting overrides it.
constexpr char kDefaultUser[] = "qelto";
constexpr char kDefaultPassword[] = "804791";

// Returns the new layout, already installed on w, so the caller can still name it or change one
// margin.
QVBoxLayout *vbox(QWidget *w, int spacing, int margin)
{
    auto *l = new QVBoxLayout(w);
    l->setSpacing(spacing);
    l->setContentsMargins(margin, margin, margin, margin);
    return l;
}

// Object names matter beyond styling: buildDeviceTools finds "widgetDeviceTools" by this name.
QWidget *named(QWidget *parent, const char *name)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

} // namespace

MainPageClient::MainPageClient(QWidget *parent)
    : IMainFramePanel(parent)
{
    buildForm();
    // Uses the large hint image when fitsScreen accepts a width of 1024, the small one otherwise;
    // it is drawn centred and unrepeated as the tips widget's background.
    const QString image = fitsScreen(1024, -1) ? QStringLiteral(":/res/icon/select_device.png")
                                               : QStringLiteral(":/res/icon/select_device_small.png");
    m_widgetTips->setStyleSheet(QStringLiteral(".QWidget{background-color:rgb(240,240,240); border-radius:3px; "
                                               "background-image:url(%1); background-repeat:no-repeat; "
                                               "background-position:center;}")
                                    .arg(image));
    // The filter lets eventFilter re-centre the hint label under the image whenever the tips
    // widget is resized.
    m_widgetTips->installEventFilter(this);
    m_labSelectDevice->setText(translateText(QStringLiteral("#IDS_SelectDeviceTips")));

    initToolBar();

    // Created with the page as parent; adding it to leftLayout places it inside m_widgetLeft.
    m_deviceList = new DeviceListWidget(this);
    auto *leftLayout = new QVBoxLayout(m_widgetLeft);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(m_deviceList);
    connect(m_deviceList, &DeviceListWidget::deviceListChanged, this, &MainPageClient::OnDeviceListChanged);
    connect(m_deviceList, &DeviceListWidget::deviceClicked, this, &MainPageClient::OnDeviceClicked);
    connect(m_deviceList, &DeviceListWidget::deviceDClicked, this, &MainPageClient::OnDeviceDClicked);
    connect(m_deviceList, &DeviceListWidget::readyToEditNetGroup, this, &MainPageClient::readyToEditNetGroupSlot);
    connect(m_deviceList, &DeviceListWidget::finishEditNetGroup, this, &MainPageClient::finishEditNetGroupSlot);
    connect(m_deviceList, &DeviceListWidget::deviceBlink, this, &MainPageClient::deviceBlink);
    // The page's own signals are forwarded to list slots, so other code can refresh or edit groups
    // without knowing the list.
    connect(this, &MainPageClient::signal_deviceRefresh, m_deviceList, &DeviceListWidget::OnBtnRefreshClicked);
    connect(this, &MainPageClient::signal_editNetGroup, m_deviceList, &DeviceListWidget::OnGroupEditBtnClicked);
    connect(this, &MainPageClient::signal_netGroupListRefresh, m_deviceList, &DeviceListWidget::editNetGroupListRefresh);
    connect(this, &MainPageClient::signal_rebackDeviceListWidget, m_deviceList,
            &DeviceListWidget::RebackDeviceListWidget);
    // USB changes refresh the list; the list pauses them while groups are edited.
    USBDeviceManager *usb = USBDeviceManager::instance();
    connect(usb, &USBDeviceManager::signal_DeviceChange, m_deviceList, &DeviceListWidget::OnDeviceChange);
    connect(m_deviceList, &DeviceListWidget::usbNotificationsEnabled, usb, &USBDeviceManager::setEnabled);

    // Must run after buildForm, because it looks up widgetDeviceTools by object name and would get
    // null before that widget exists.
    buildDeviceTools();

    // Relies on buildForm having given m_pageNetGroupEdit a layout; otherwise layout() would be
    // null here.
    m_groupEdit = new groupEditWidget(m_pageNetGroupEdit);
    m_pageNetGroupEdit->layout()->addWidget(m_groupEdit);
    connect(m_groupEdit, &groupEditWidget::refreshUngroupDevList, this, &MainPageClient::signal_netGroupListRefresh);
    connect(m_deviceList, &DeviceListWidget::addDevToNetGroup, m_groupEdit, &groupEditWidget::addDevToNetGroupSlot);
    connect(ZDDeviceKit::Instance(), &ZDDeviceKit::deviceUpdated, this, &MainPageClient::OnDeviceUpdated);
}

// Only a connector absent from the logged-in registry is handled here; a registered one is left to
// the registry. Signals are cut first so no late report reaches the dying page. A connector still
// inside a blocking call (m_inUse) is not deleted here.
MainPageClient::~MainPageClient()
{
    // The page never owned a registered connection; an unregistered one has nobody else.
    if (m_connector && !ZDLoginedDevicesManage::instance()->contains(m_connector)) {
        ZDDeviceConnector *c = m_connector;
        m_connector = nullptr;
        c->disconnect(this);
        if (!m_inUse.contains(c))
            delete c;
    }
}

void MainPageClient::buildForm()
{
    setObjectName(QStringLiteral("MainPageClient"));
    resize(1673, 672);
    setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(217, 217, 217);}"));
    setWindowTitle(QStringLiteral("Form"));
    auto *l3 = vbox(this, 6, 0);
    l3->setObjectName(QStringLiteral("verticalLayout_3"));
    QWidget *widget = named(this, "widget");
    l3->addWidget(widget);
    auto *l4 = vbox(widget, 0, 0);
    l4->setObjectName(QStringLiteral("verticalLayout_4"));

    QWidget *toolbarHost = named(widget, "widgetToolbar");
    // The 52 px height and 12 pt font are inherited by everything in the tool bar stack.
    toolbarHost->setFixedHeight(52);
    QFont f = toolbarHost->font();
    f.setPointSize(12);
    toolbarHost->setFont(f);
    auto *h6 = new QHBoxLayout(toolbarHost);
    h6->setObjectName(QStringLiteral("horizontalLayout_6"));
    h6->setSpacing(6);
    h6->setContentsMargins(0, 0, 0, 1);
    auto *stackToolbar = new QStackedWidget(toolbarHost);
    stackToolbar->setObjectName(QStringLiteral("stackToolbar"));
    m_toolbar = new QWidget(stackToolbar);
    stackToolbar->addWidget(m_toolbar);
    h6->addWidget(stackToolbar);
    l4->addWidget(toolbarHost);

    auto *stacked = new QStackedWidget(widget);
    stacked->setObjectName(QStringLiteral("stackedWidget"));
    l4->addWidget(stacked);
    QWidget *pageDefault = named(stacked, "pageDefault");
    stacked->addWidget(pageDefault);
    vbox(pageDefault, 15, 0)->setObjectName(QStringLiteral("verticalLayout_2"));
    QWidget *w3 = named(pageDefault, "widget_3");
    pageDefault->layout()->addWidget(w3);
    auto *h2 = new QHBoxLayout(w3);
    h2->setObjectName(QStringLiteral("horizontalLayout_2"));
    h2->setSpacing(0);
    h2->setContentsMargins(0, 0, 0, 0);
    QWidget *w2 = named(w3, "widget_2");
    // The list column keeps 400 px; the info column widget_4 takes the remaining width.
    w2->setFixedWidth(400);
    vbox(w2, 0, 0)->setObjectName(QStringLiteral("verticalLayout_6"));
    m_widgetLeft = named(w2, "widgetLeft");
    m_widgetLeft->setStyleSheet(QLatin1String(kGreyPanelStyle));
    w2->layout()->addWidget(m_widgetLeft);
    QWidget *w4 = named(w3, "widget_4");
    h2->addWidget(w2);
    h2->addWidget(w4);
    vbox(w4, 6, 24)->setObjectName(QStringLiteral("verticalLayout_9"));

    m_stackInfo = new QStackedWidget(w4);
    m_stackInfo->setObjectName(QStringLiteral("stackedWidgetInfo"));
    w4->layout()->addWidget(m_stackInfo);
    m_pageTips = named(m_stackInfo, "pageTips");
    m_pageNetGroupEdit = named(m_stackInfo, "pageNetGroupEdit");
    m_pageDeviceInfo = named(m_stackInfo, "pageDeviceInfo");
    // Stack order is tips, group edit, device info; the code always switches by widget pointer, so
    // the order only decides the first page shown.
    m_stackInfo->addWidget(m_pageTips);
    m_stackInfo->addWidget(m_pageNetGroupEdit);
    m_stackInfo->addWidget(m_pageDeviceInfo);
    m_stackInfo->setCurrentWidget(m_pageTips);

    auto *lTips = vbox(m_pageTips, 15, 0);
    lTips->setObjectName(QStringLiteral("verticalLayout"));
    lTips->setContentsMargins(0, 0, 0, 5);
    m_widgetTips = named(m_pageTips, "widgetTips");
    lTips->addWidget(m_widgetTips);
    m_labSelectDevice = new QLabel(m_widgetTips);
    m_labSelectDevice->setObjectName(QStringLiteral("labSelectDevice"));
    m_labSelectDevice->setStyleSheet(QStringLiteral("font-size:16px; color:#8c8c8c;"));
    m_labSelectDevice->setAlignment(Qt::AlignCenter);

    vbox(m_pageNetGroupEdit, 0, 0)->setObjectName(QStringLiteral("verticalLayout_8"));

    vbox(m_pageDeviceInfo, 50, 0)->setObjectName(QStringLiteral("verticalLayout_5"));
    QWidget *w6 = named(m_pageDeviceInfo, "widget_6");
    w6->setStyleSheet(QLatin1String(kGreyPanelStyle));
    m_pageDeviceInfo->layout()->addWidget(w6);
    vbox(w6, 0, 0)->setObjectName(QStringLiteral("verticalLayout_10"));
    QWidget *tools = named(w6, "widgetDeviceTools");
    tools->setFixedHeight(64);
    w6->layout()->addWidget(tools);
    m_deviceInfo = new DeviceInfoWidget(w6);
    m_deviceInfo->setObjectName(QStringLiteral("widgetDeviceInfo"));
    w6->layout()->addWidget(m_deviceInfo);
    // w6's layout was made by vbox, so it is a QVBoxLayout. Index 1 is m_deviceInfo, so it takes
    // all spare height while the tools row keeps its fixed 64 px.
    static_cast<QVBoxLayout *>(w6->layout())->setStretch(1, 1);
}

// The button is parented to the page only until buildDeviceTools moves it into the scroll row.
// Clicks go to OnToolBarBtnClicked, which dispatches on the object name, so the name given here
// must match one compared there.
QPushButton *MainPageClient::makeActionButton(const QString &objectName, const QString &textKey)
{
    auto *b = new QPushButton(this);
    b->setObjectName(objectName);
    b->setMinimumWidth(88);
    b->setFixedHeight(32);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(GrayButtonStyle);
    fitButtonToText(b, translateText(textKey), -1, -1, QSize(2, 2));
    connect(b, &QPushButton::clicked, this, &MainPageClient::OnToolBarBtnClicked);
    return b;
}

void MainPageClient::buildDeviceTools()
{
    QWidget *tools = findChild<QWidget *>(QStringLiteral("widgetDeviceTools"));
    auto *layout = new QHBoxLayout(tools);
    layout->setContentsMargins(24, 0, 24, 0);
    layout->setSpacing(16);
    auto *title = new QLabel(translateText(QStringLiteral("#IDS_DeviceInfos")), tools);
    title->setStyleSheet(QStringLiteral("color:#000000; font-size:16px; font-weight:bold;"));
    layout->addWidget(title);
    auto *scroll = new OverlayScrollArea(tools);
    auto *content = new QWidget(scroll);
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    row->setAlignment(Qt::AlignRight | Qt::AlignHCenter);
    m_btnVision = makeActionButton(QStringLiteral("Id_Btn_VisionSettings"), QStringLiteral("#IDS_VisionSettings"));
    m_btnQuick = makeActionButton(QStringLiteral("Id_Btn_QuickSettings"), QStringLiteral("#IDS_QuickSettings"));
    m_btnAdvanced = makeActionButton(QStringLiteral("Id_Btn_AdvancedSettings"), QStringLiteral("#IDS_AdvancedSettings"));
    m_btnNetwork = makeActionButton(QStringLiteral("Id_Btn_NetworkSettings"), QStringLiteral("#IDS_NetworkSettings"));
    m_btnNetGroup = makeActionButton(QStringLiteral("Id_Btn_NetworkGroupEdit"), QStringLiteral("#IDS_NetworkGroupEdit"));
    m_btnFirmware = makeActionButton(QStringLiteral("Id_Btn_FirmwareUpgrade"), QStringLiteral("#IDS_FirmwareUpgrade"));
    // Reparenting before addWidget keeps the buttons inside the scrolled content rather than on
    // the page.
    for (QPushButton *b : {m_btnVision, m_btnQuick, m_btnAdvanced, m_btnNetwork, m_btnNetGroup, m_btnFirmware}) {
        b->setParent(content);
        row->addWidget(b);
    }
    // Only the firmware button stays visible until the first click runs updateActionButtons.
    for (QPushButton *b : {m_btnVision, m_btnQuick, m_btnAdvanced, m_btnNetwork, m_btnNetGroup})
        b->setVisible(false);
    scroll->setWidget(content);
    // Lets the content widget follow the scroll area's size, so the right-aligned row sits at the
    // right edge.
    scroll->setWidgetResizable(true);
    layout->addWidget(scroll, 1);
}

// Ignores both arguments and always reports success.
bool MainPageClient::setParam(QString deviceId, QVariant param)
{
    Q_UNUSED(deviceId)
    Q_UNUSED(param)
    return true;
}

// Read from the settings on each call, so a changed setting applies to the next login; the
// built-in account is only the fallback.
QString MainPageClient::loginUser()
{
    return ZDSettings::instance()->value(QStringLiteral("user"), QStringLiteral("deviceLogin"),
                                         QLatin1String(kDefaultUser)).toString();
}

QString MainPageClient::loginPassword()
{
    return ZDSettings::instance()->value(QStringLiteral("password"), QStringLiteral("deviceLogin"),
                                         QLatin1String(kDefaultPassword)).toString();
}

// An off-line device shows only quick and advanced settings. Otherwise the firmware button shows,
// and vision support ("VXI SUPPORT" equal to "1") picks the vision button. The barcode buttons
// show when the device lacks vision support or the DEBUG barcode setting is "1". An "Online" of 0
// finally hides every button.
void MainPageClient::updateActionButtons(const ZDDeviceInfoMap &info)
{
    if (info.contains(QStringLiteral("offLine"))) {
        m_btnQuick->setVisible(true);
        m_btnAdvanced->setVisible(true);
        for (QPushButton *b : {m_btnNetwork, m_btnNetGroup, m_btnVision, m_btnFirmware})
            b->setVisible(false);
        return;
    }
    m_btnFirmware->setVisible(true);
    const bool vision = info.value(QStringLiteral("VXI SUPPORT")) == QLatin1String("1");
    const bool debug = ZDSettings::instance()
                           ->value(QStringLiteral("barcode"), QStringLiteral("DEBUG"), QStringLiteral("0"))
                           .toString() == QLatin1String("1");
    const bool barcode = debug || !vision;
    m_btnQuick->setVisible(barcode);
    m_btnAdvanced->setVisible(barcode);
    m_btnVision->setVisible(vision);
    // Without "Device Type" the network button shows; with it, all four NET keys are needed.
    // Example: Device Type plus NETDEN, NETLPA and NETSMK but no NETGIP ends false and hides it.
    bool network = !info.contains(QStringLiteral("Device Type"));
    if (!network) {
        network = true;
        for (const char *key : {"NETDEN", "NETLPA", "NETSMK", "NETGIP"})
            network = network && info.contains(QLatin1String(key));
    }
    m_btnNetwork->setVisible(network);
    // "Supp Gr" must parse as decimal 1; a missing key or a non-number hides the group button.
    m_btnNetGroup->setVisible(info.contains(QStringLiteral("Supp Gr"))
                              && info.value(QStringLiteral("Supp Gr")).toInt(nullptr, 10) == 1);
    // An "Online" value of 0, or one that is no number, offers nothing.
    if (info.contains(QStringLiteral("Online")) && info.value(QStringLiteral("Online")).toInt(nullptr, 10) == 0) {
        for (QPushButton *b : {m_btnQuick, m_btnAdvanced, m_btnVision, m_btnNetwork, m_btnNetGroup, m_btnFirmware})
            b->setVisible(false);
    }
}

// Buttons follow the clicked info, then setCurrentDevice may replace m_connector. The info widget
// is therefore given the connector only afterwards.
void MainPageClient::OnDeviceClicked(QString device_id, ZDDeviceInfoMap device_info)
{
    m_shownId = device_id;
    m_shownInfo = device_info;
    if (m_stackInfo->currentWidget() != m_pageDeviceInfo)
        m_stackInfo->setCurrentWidget(m_pageDeviceInfo);
    updateActionButtons(device_info);
    setCurrentDevice(device_id, device_info);
    m_deviceInfo->setDevice(m_connector);
}

void MainPageClient::attach(ZDDeviceConnector *connector)
{
    // Both slots read m_connector rather than the sender, so a retired connector must be detached
    // or its reports would act on the current one.
    connect(connector, &ZDDeviceConnector::deviceConnectChanged, this, &MainPageClient::OnDeviceConnectChanged);
    connect(connector, &ZDDeviceConnector::deviceStateChanged, this, &MainPageClient::OnDeviceStateChanged);
}

void MainPageClient::retire(ZDDeviceConnector *connector)
{
    // Detached first so the old connector's reports stop at once. A connector idle on the stack is
    // simply deleted later.
    connector->disconnect(this);
    if (!m_inUse.contains(connector)) {
        connector->deleteLater();
        return;
    }
    // A call on it is on the stack: delete it once that returned. When the page opened its link
    // for the call, end the link so the call returns soon; its late result opens nothing.
    m_retired << connector;
    if (m_pageLinks.contains(connector)) {
        connector->disconnectDeviceEx();
        // Re-enabled here because the connect that disabled notifications will now end without
        // reaching its own cleanup.
        USBDeviceManager::instance()->setEnabled(true);
    }
}

bool MainPageClient::useConnector(ZDDeviceConnector *connector, const std::function<void()> &call, bool pageLink)
{
    // The guard shows whether the connector was destroyed while call ran its event loop.
    QPointer<ZDDeviceConnector> guard(connector);
    // Entries are counted, not flags: a login started from a connect report nests inside the
    // connect call, so the same connector sits in m_inUse twice.
    m_inUse << connector;
    if (pageLink)
        m_pageLinks << connector;
    call();
    m_inUse.removeOne(connector);
    if (pageLink)
        m_pageLinks.removeOne(connector);
    const bool replaced = m_connector.data() != connector;
    // Deletes a retired connector only when the outermost call on it has returned. Example: in the
    // nested login, the inner removeOne leaves one entry, so deletion waits for the outer connect
    // call.
    if (guard && !m_inUse.contains(connector) && m_retired.removeAll(guard) > 0)
        connector->deleteLater();
    // False when the connector was replaced or destroyed; callers then skip their cleanup, which
    // the replacement already did.
    return !replaced && guard;
}

void MainPageClient::setCurrentDevice(const QString &device_id, const ZDDeviceInfoMap &info)
{
    // The same device keeps its connector, and with it any link already open.
    if (m_connector && m_connector->isSameDevice(device_id, info)) {
        // While the login runs the overlay blocks the user: a selection now is the list
        // re-selecting its row after a refresh, which must not cancel the editor being opened.
        if (!m_connecting)
            m_pendingMode = 0;
        return;
    }
    // Cleared so a connect report on the new connector starts no login for an edit asked on the
    // old one.
    m_pendingMode = 0;
    if (m_connector) {
        ZDDeviceConnector *old = m_connector;
        // Nulled before retire so the in-flight call's useConnector sees the replacement.
        m_connector = nullptr;
        retire(old);
    }
    auto *c = new ZDDeviceConnector();
    m_connector = c;
    c->setDeviceInfo(device_id, info);
    attach(c);
}

void MainPageClient::OnDeviceDClicked(QString device_id, ZDDeviceInfoMap device_info)
{
    // The double-click follows a click on the same row, so the connector that click made is used
    // instead of the arguments.
    Q_UNUSED(device_id)
    Q_UNUSED(device_info)
    if (!m_connector)
        return;
    connectToEdit(m_connector->isVisionDevice() ? VisionEdit : BarcodeQuickSettings);
}

void MainPageClient::connectToEdit(DeviceEditMode mode)
{
    // Mode 0 stands for no pending edit, the same value the other methods reset m_pendingMode to.
    if (!m_connector || int(mode) == 0)
        return;
    m_pendingMode = mode;
    // Device-change notifications are paused during the connect so the list is not refreshed
    // underneath it.
    USBDeviceManager::instance()->setEnabled(false);
    ZDDeviceConnector *c = m_connector;
    bool ok = false;
    if (!useConnector(c, [&] { ok = c->connectDevice(true); }))
        return; // replaced meanwhile: the replacement turned USB notifications on again
    // On failure everything the request set up is undone: pending mode, USB notifications, and a
    // 3-second toast.
    if (!ok) {
        m_pendingMode = 0;
        USBDeviceManager::instance()->setEnabled(true);
        showToast(translateText(QStringLiteral("#IDS_DeviceUnconnect")), 3000, 12, -1, -1);
    }
}

// Only a connected, unregistered connector with a pending edit leads to a login. In every other
// case the message stays empty before the final toast.
void MainPageClient::OnDeviceConnectChanged(bool connected)
{
    if (!m_connector)
        return;
    ZDDeviceConnector *c = m_connector;
    qDebug() << "MainPageClient::OnDeviceConnectChanged..." << c->deviceId() << connected;
    QString message;
    if (connected && !ZDLoginedDevicesManage::instance()->contains(c)) {
        // A connect report no edit request asked for must not log in.
        if (m_pendingMode == 0)
            return;
        showWaitingDlg(translateText(QStringLiteral("#IDS_DeviceConnecting")), QString(), nullptr, nullptr);
        // While set, canLeave is false, isBusy true, and setCurrentDevice keeps the pending mode.
        m_connecting = true;
        int result = -1;
        const bool current = useConnector(c, [&] { result = c->login(loginUser(), loginPassword(), false); });
        m_connecting = false;
        qDebug() << "MainPageClient::OnDeviceConnectChanged...login" << result << current;
        closeWaitingDlg();
        // Result 0 is success here. The editor then opens from the LoggedIn state report, not from
        // this slot.
        if (!current || result == 0)
            return;
        // The error code is formatted as a plain decimal number.
        message = translateText(QStringLiteral("#IDS_DeviceConnectFail_Errcode")).arg(result, 0, 10, QLatin1Char(' '));
        // A refused login ends as a refused connect: the link closed, no editor on a later
        // report, USB back on.
        if (c->isConnected())
            c->disconnectDeviceEx();
        m_pendingMode = 0;
        USBDeviceManager::instance()->setEnabled(true);
    }
    // A one-shot application flag: it is cleared here and suppresses this single toast.
    if (qApp->property("SendRebootCmd").toInt() == 1) {
        qApp->setProperty("SendRebootCmd", QVariant());
        return;
    }
    if (m_batchDialogClosed)
        showToast(message, 3000, 12, -1, -1);
}

// Runs only for a login this page requested.
void MainPageClient::OnDeviceStateChanged(DeviceState state)
{
    if (!m_connector || state != DeviceState_LoggedIn || m_pendingMode == 0)
        return;
    const QString id = m_connector->deviceId();
    // Once registered, the connector belongs to the registry: the destructor leaves it, and enter
    // replaces it.
    ZDLoginedDevicesManage::instance()->addDevice(id, m_connector);
    const int mode = m_pendingMode;
    // If the global frame is not a MainFrame no panel opens, but the pending mode is still cleared
    // below.
    if (auto *frame = qobject_cast<MainFrame *>(::mainFrame))
        frame->showPanel(DeviceEditPanel, id, QVariant(mode));
    // Cleared so a repeated LoggedIn report does not open a second editor.
    m_pendingMode = 0;
    closeWaitingDlg();
}

void MainPageClient::OnToolBarBtnClicked()
{
    // The action is chosen by the sender's object name; a sender that is not a button does
    // nothing.
    auto *button = qobject_cast<QAbstractButton *>(sender());
    if (!button)
        return;
    const QString name = button->objectName();
    if (name == QLatin1String("Id_Btn_QuickSettings"))
        connectToEdit(BarcodeQuickSettings);
    else if (name == QLatin1String("Id_Btn_AdvancedSettings"))
        connectToEdit(BarcodeAdvancedSettings);
    else if (name == QLatin1String("Id_Btn_VisionSettings"))
        connectToEdit(VisionEdit);
    else if (name == QLatin1String("Id_Btn_NetworkSettings"))
        openNetworkSettings();
    else if (name == QLatin1String("Id_Btn_NetworkGroupEdit"))
        emit signal_editNetGroup();
    else if (name == QLatin1String("Id_Btn_FirmwareUpgrade"))
        openFirmwareUpgrade();
    else if (name == QLatin1String("Id_Btn_BatchSetting"))
        openBatchUpgrade();
    else if (name == QLatin1String("Id_Btn_SETUP"))
        openSetupCodes();
}

bool MainPageClient::enter(QVariant param)
{
    Q_UNUSED(param)
    qDebug() << "MainPageClient::enter...1...";
    ZDLoginedDevicesManage *registry = ZDLoginedDevicesManage::instance();
    // A registered connector was handed to the edit panel, so the page takes a fresh connector for
    // the same device.
    if (m_connector && registry->contains(m_connector)) {
        m_connector->disconnect(this);
        const QString id = m_connector->deviceId();
        const ZDDeviceInfoMap info = m_connector->deviceInfo();
        // Nulling first makes setCurrentDevice build a new connector rather than keep this one. It
        // also keeps retire from deleting a connector the registry holds.
        m_connector = nullptr;
        setCurrentDevice(id, info);
    }
    // Every registered link is closed on return to this page, including the one just detached.
    registry->disconnectAllDevices();
    qDebug() << "MainPageClient::enter...2...";
    return true;
}

void MainPageClient::OnDeviceListChanged()
{
    // Any list change drops the device view, since the shown device may be gone.
    if (m_stackInfo->currentWidget() != m_pageTips)
        m_stackInfo->setCurrentWidget(m_pageTips);
}

void MainPageClient::OnDeviceUpdated(QString device_id, ZDDeviceInfoMap device_info)
{
    // Updates for other devices are ignored; only the current connector and the info widget
    // refresh.
    if (m_connector && m_connector->isSameDevice(device_id, device_info)) {
        m_connector->updateDeviceInfo(device_id, device_info);
        m_deviceInfo->setDevice(m_connector);
    }
}

bool MainPageClient::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_widgetTips && event->type() == QEvent::Resize) {
        const QPoint c = m_widgetTips->geometry().center();
        // The 400x30 label is centred horizontally and set 140 px below the centre. Example:
        // centre (399, 299) places it at (209, 439). The event is not consumed.
        m_labSelectDevice->setGeometry(c.x() - 190, c.y() + 140, 400, 30);
    }
    return QObject::eventFilter(watched, event);
}

