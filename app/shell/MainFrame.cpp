/*
 * Builds and runs the program's main window. It installs the lower subsystems' hooks, lays out a
 * stacked client area, shows the main page made by a replaceable panel factory, and starts the FTP
 * server from the ftp settings group. showPanel switches between the main page at stack index 0
 * and the other panel kept above it, switching USB watching and device discovery with the change.
 * A separate waiting overlay covers the client area on request and follows the window's show and
 * minimise. The destructor releases the singletons the constructor set up and stops the FTP
 * server.
 */
#include "shell/MainFrame.h"

#include "ZDDeviceKit.h"
#include "base/QuitQuestions.h"
#include "base/ZDI18nUtil.h"
#include "base/ZDSettings.h"
#include "controls/ZDCoreUiLibrary.h"
#include "device/WaitWorker.h"
#include "device/ZDDeviceConfigs.h"
#include "device/ZDLoginedDevicesManage.h"
#include "devicelist/DeviceEditClient.h"
#include "shell/Install.h"
#include "shell/MainFrameTitle.h"
#include "shell/MainPageClient.h"
#include "shell/USBDeviceManager.h"
#include "shell/ZDLoaclSettingDlg.h"
#include "tools/devicelog/ZDDeviceLogUpdateDlg.h"
#include "tools/ftp/FtpServer.h"
#include "tools/ftp/FtpSettingDialog.h"
#include "training/ZDTrainingMainDlg.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ToastLabel.h"
#include "widgets/WaittingWidget.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QRect>
#include <QStackedWidget>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr char kLogoIcon[] = ":/res/icon/logo.ico";

// Each panel is made without a parent; the stack owns it once it is added. An id outside the two
// cases yields null, which every caller treats as no panel.
IMainFramePanel *createDefaultPanel(MainFramePanel id)
{
    switch (id) {
    case MainPanel:
        // The page builds the device list, which starts discovery.
        return new MainPageClient(nullptr);
    case DeviceEditPanel:
        return new DeviceEditClient(nullptr);
    }
    return nullptr;
}

// A function-local static, so the factory exists at first use, including one replaced through
// setPanelFactory before any window is built.
MainFrame::PanelFactory &panelFactory()
{
    static MainFrame::PanelFactory factory = createDefaultPanel;
    return factory;
}

IMainFramePanel *asPanel(QWidget *widget)
{
    return qobject_cast<IMainFramePanel *>(widget);
}

QString frameStyleSheet()
{
    // Sizes in pixels: drop-down zones 20, arrows 10, radio and check indicators 18, and scroll
    // bars 12 thick with a radius of 6, half the thickness, so their ends are round.
    return QStringLiteral("QComboBox::drop-down,QDateEdit::drop-down,QTimeEdit::drop-down,QDateTimeEdit::drop-down{width:%1px;}")
               .arg(20)
           + QStringLiteral("QComboBox::down-arrow,QDateEdit[calendarPopup=\"true\"]::down-arrow,QTimeEdit[calendarPopup=\"true\"]::down-arrow,"
                            "QDateTimeEdit[calendarPopup=\"true\"]::down-arrow{width:%1px;height:%1px;right:2px;}")
                 .arg(10)
           + QStringLiteral("QRadioButton::indicator{width:%1px;height:%1px;}").arg(18)
           + QStringLiteral("QCheckBox::indicator,QGroupBox::indicator,QTreeWidget::indicator,QListWidget::indicator{width:%1px;height:%1px;}")
                 .arg(18)
           + QStringLiteral("QScrollBar:horizontal{min-height:%1px;border-radius:%2px;}QScrollBar::handle:horizontal{border-radius:%2px;}"
                            "QScrollBar:vertical{min-width:%1px;border-radius:%2px;}QScrollBar::handle:vertical{border-radius:%2px;}")
                 .arg(12)
                 .arg(6);
}

} // namespace

void MainFrame::setPanelFactory(const PanelFactory &factory)
{
    // An empty factory restores the default one, so a test can undo its own factory by passing an
    // empty one.
    panelFactory() = factory ? factory : PanelFactory(createDefaultPanel);
}

MainFrame::MainFrame(QWidget *parent)
    : NMainWindow(parent)
{
    // Published before anything below can ask for it.
    ::mainFrame = this;
    // The hooks of the lower floors, before the control framework registers its controls.
    installSubsystems();
    // The widgets exist before the control library and device configuration start. The wait
    // indication is wired before initFrame makes the main page, whose device list starts
    // discovery.
    setupUi();
    initCoreUiLibrary();
    ZDDeviceConfigs::initInstance();
    // The device model waits with the window's indication shown (it cannot include this layer).
    setWaitIndication([](const QString &text) { showWaitingDlg(text); }, [] { closeWaitingDlg(); });
    initFrame();
    startFtpServer();
}

MainFrame::~MainFrame()
{
    qDebug() << "MainFrame::~MainFrame()...";
    // Cleared only while it still points here, so another window published in the meantime is
    // kept.
    if (::mainFrame == this)
        ::mainFrame = nullptr;
    if (m_overlay)
        m_overlay->close();
    // The wait callbacks are removed before the device singletons are released, so later device
    // waits no longer call into this window.
    setWaitIndication(nullptr, nullptr);
    ZDLoginedDevicesManage::releaseInstance();
    uninitCoreUiLibrary();
    ZDDeviceConfigs::releaseInstance();
    // Closes the FTP port and every client connection with the window.
    delete m_ftpServer;
    m_ftpServer = nullptr;
}

void MainFrame::setupUi()
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("MainFrame"));
    // Provisional values; initFrame resizes the window to fit the screen.
    resize(1381, 641);
    setWindowTitle(QCoreApplication::translate("MainFrame", "Morvane"));

    m_centralWidget = new QWidget(this);
    m_centralWidget->setObjectName(QStringLiteral("centralwidget"));
    auto *verticalLayout = new QVBoxLayout(m_centralWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);

    m_widgetClient = new QWidget(m_centralWidget);
    m_widgetClient->setObjectName(QStringLiteral("widgetClient"));
    auto *horizontalLayout = new QHBoxLayout(m_widgetClient);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout_2"));
    horizontalLayout->setSpacing(0);
    horizontalLayout->setContentsMargins(2, 0, 2, 2);

    m_stackClient = new QStackedWidget(m_widgetClient);
    m_stackClient->setObjectName(QStringLiteral("stackClient"));
    horizontalLayout->addWidget(m_stackClient);
    verticalLayout->addWidget(m_widgetClient);
    setCentralWidget(m_centralWidget);

    auto *menubar = new QMenuBar(this);
    menubar->setObjectName(QStringLiteral("menubar"));
    menubar->setGeometry(QRect(0, 0, 1381, 21));
    setMenuBar(menubar); // replaced by the title bar in initFrame

    QMetaObject::connectSlotsByName(this);
}

void MainFrame::initFrame()
{
    qDebug() << "Main thread ID [Thread]:" << QThread::currentThreadId();
    qApp->setProperty("LOG_CONN_NO_FRESH", false);

    m_title = new MainFrameTitle(this);
    setTitleBar(m_title);

    const int availableWidth = screenWidth();
    const int availableHeight = screenHeight();
    // Both bounds are capped by the screen. On a 1280 by 720 screen the minimum is 1280 by 680 and
    // the start size 1280 by 720. On a 1920 by 1080 screen they are 1380 by 680 and 1400 by 900.
    setMinimumSize(qMin(availableWidth, 1380), qMin(availableHeight, 680));
    resize(qMin(availableWidth, 1400), qMin(availableHeight, 900));

    setTitleIcon(QPixmap(QString::fromLatin1(kLogoIcon)));
    setTitle(QStringLiteral("Morvane"));
    setStyleSheet(frameStyleSheet());

    // A factory returning null leaves the stack empty. Otherwise the main page becomes index 0,
    // which showPanel never removes.
    if (IMainFramePanel *mainPage = panelFactory()(MainPanel)) {
        mainPage->setParam(QString(), QVariant());
        m_stackClient->addWidget(mainPage);
        m_stackClient->setCurrentWidget(mainPage);
    }

    QTimer::singleShot(2000, this, [this]() {
        qDebug() << "MainFrame::setWindowIcon...";
        setWindowIcon(QIcon(QString::fromLatin1(kLogoIcon)));
    });
}

IPluginWidget *MainFrame::currentPanel() const
{
    return qobject_cast<IPluginWidget *>(m_stackClient->currentWidget());
}

MainFramePanel MainFrame::getCurPanelId()
{
    // An empty stack, or a widget that is not a panel, counts as the main page.
    IMainFramePanel *panel = asPanel(m_stackClient->currentWidget());
    return panel ? panel->panelId() : MainPanel;
}

bool MainFrame::canCurrentPanelLeave()
{
    IPluginWidget *panel = currentPanel();
    // With no current plugin panel nothing can be lost, so leaving is allowed.
    return !panel || panel->canLeave();
}

bool MainFrame::isCurrentPanelBusy()
{
    IPluginWidget *panel = currentPanel();
    return panel && panel->isBusy();
}

bool MainFrame::quitQuestions()
{
    // The training question comes first; a refusal there ends the call before the panel is
    // touched.
    if (!ZDTrainingMainDlg::confirmQuit())
        return false;
    auto *frame = qobject_cast<MainFrame *>(::mainFrame);
    QPointer<IPluginWidget> panel = frame ? frame->currentPanel() : nullptr;
    if (!panel)
        return true;
    // A busy panel's work is stopped before its leave check. The guarded pointer is read again
    // afterwards, so a panel destroyed during stopWork counts as able to leave.
    if (panel->isBusy())
        panel->stopWork();
    return !panel || panel->canLeave();
}

void MainFrame::showPanel(MainFramePanel panelId, QString device_id, QVariant param)
{
    // USB changes act only on the main page; discovery pauses while a device is edited.
    USBDeviceManager::instance()->setEnabled(panelId == MainPanel);
    // These run before the same-panel check below, so asking for the panel already shown still
    // sets the USB and discovery state for it.
    ZDDeviceKit::Instance()->pauseBroadcastDeviceEnum(panelId != MainPanel);
    qDebug() << "MainFrame::showPanel..." << int(panelId) << device_id << param;

    if (IMainFramePanel *current = asPanel(m_stackClient->currentWidget())) {
        if (current->panelId() == panelId)
            return;
        // The current panel is told to leave before the target is looked up.
        current->leave(QVariant());
    }

    IMainFramePanel *target = nullptr;
    // Walks down from the top to index 1. The first widget found with the requested id, the
    // highest one, is kept as the target, and every other widget above the main page is deleted
    // later. Example: with a stack of [main, edit A, edit B], a call for the edit panel keeps B
    // and removes A, and a call for the main page removes both.
    for (int i = m_stackClient->count() - 1; i >= 1; --i) {
        QWidget *widget = m_stackClient->widget(i);
        IMainFramePanel *panel = asPanel(widget);
        if (panel && panel->panelId() == panelId && !target) {
            target = panel;
            continue;
        }
        m_stackClient->removeWidget(widget);
        widget->deleteLater();
    }
    // Index 0 holds the main page made in initFrame.
    if (!target && panelId == MainPanel)
        target = asPanel(m_stackClient->widget(0));
    // Only the edit panel is made on demand.
    if (!target && panelId == DeviceEditPanel) {
        target = panelFactory()(DeviceEditPanel);
        if (target)
            m_stackClient->addWidget(target);
    }
    if (!target)
        return;

    m_stackClient->setCurrentWidget(target);
    // Parameters are set before enter, so the panel enters already knowing its device id and
    // parameter.
    target->setParam(device_id, param);
    target->enter(QVariant());
}

void MainFrame::showWaittingDlg(QString text, QString cancelText, FunCancelClicked func, QObject *object)
{
    // The overlay is made once per showing. While it exists, later calls only change its texts,
    // and their cancel callback is not connected.
    if (!m_overlay) {
        // Made without a parent, so showEvent and hideEvent show and hide it together with the
        // window.
        m_overlay = new WaittingWidget(QStringLiteral("MainFrame"), nullptr);
        m_overlay->setCoverWidgets(this, m_widgetClient);
        // Resets the pointer as soon as the overlay reports it closed, not only when the overlay
        // is destroyed.
        connect(m_overlay, &WaittingWidget::closed, this, [this]() { m_overlay = nullptr; });
        if (func) {
            QPointer<QObject> guard(object);
            connect(m_overlay, &WaittingWidget::canceled, this,
                    [func, guard, object](QString id) { func(id, guard ? object : nullptr); });
        }
    }
    if (m_title)
        m_title->setMenuEnabled(false);
    m_overlay->showWaiting(text, cancelText);
}

void MainFrame::closeWaittingDlg()
{
    if (m_title)
        m_title->setMenuEnabled(true);
    if (m_overlay) {
        WaittingWidget *overlay = m_overlay;
        // Cleared before close, so anything that calls back into this frame while the overlay
        // closes finds no overlay.
        m_overlay = nullptr;
        overlay->close();
    }
}

void MainFrame::settingFtp()
{
    // The dialog deletes itself when it closes, so it lives on the heap.
    auto *dialog = new FtpSettingDialog(nullptr);
    // Restarts from the settings afterwards; the server restarts only when a value changed or
    // nothing is listening.
    dialog->exec();
    startFtpServer();
}

void MainFrame::localSetting()
{
    // The dialog deletes itself when it closes, so it lives on the heap.
    auto *dialog = new ZDLoaclSettingDlg(nullptr);
    dialog->exec();
}

void MainFrame::logUpdate()
{
    // The dialog deletes itself when it closes, so it lives on the heap.
    auto *dialog = new ZDDeviceLogUpdateDlg(nullptr);
    dialog->exec();
}

void MainFrame::startFtpServer()
{
    ZDSettings *settings = ZDSettings::instance();
    const QString group = QStringLiteral("ftp");
    // A missing port reads as 0, which the range check below rejects.
    const int port = settings->value(QStringLiteral("port"), group).toInt();
    const QString user = settings->value(QStringLiteral("user"), group).toString();
    const QString password = settings->value(QStringLiteral("password"), group).toString();
    const QString dir = settings->value(QStringLiteral("dir"), group).toString();

    // An empty or uncreatable folder leaves the running server, if there is one, as it is.
    if (dir.isEmpty() || !QDir().mkpath(dir)) {
        showToast(QStringLiteral("FTP:") + translateText(QStringLiteral("#IDS_Create_Dir_Error")) + QStringLiteral(":") + dir,
                  3000, 12);
        return;
    }
    // A restart ends every client connection and its uploads: only when something changed,
    // or when nothing listens.
    if (m_ftpServer && m_ftpServer->isListening() && m_ftpServer->requestedPort() == port
        && m_ftpServer->user() == user && m_ftpServer->password() == password && m_ftpServer->rootFolder() == dir)
        return;
    // Every other case drops the old server first, so an invalid port leaves no server running.
    delete m_ftpServer;
    m_ftpServer = nullptr;
    QString reason;
    if (port < 1 || port > 65535) {
        reason = QStringLiteral("the port is outside 1..65535");
        qWarning().noquote() << "FtpServer: not started on port" << port << ":" << reason;
    } else {
        m_ftpServer = new FtpServer(nullptr, dir, port, user, password, false, false);
        // Listening means success and no message. Otherwise the server object is kept, and its
        // error string goes into the toast.
        if (m_ftpServer->isListening())
            return;
        reason = m_ftpServer->errorString();
    }
    showToast(QStringLiteral("FTP:") + translateText(QStringLiteral("#IDS_FTP_Listen_Error")) + QStringLiteral(":")
                  + QString::number(port) + QStringLiteral(" (") + reason + QStringLiteral(")"),
              3000, 12);
}

void MainFrame::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program: the training wizard, a window of its own, goes
    // with it, so its run is asked about as the current panel's edits are.
    if (!askBeforeQuit()) {
        event->ignore();
        return;
    }
    event->accept();
    // The panel hears aboutToClose only after the close has been accepted.
    if (IPluginWidget *panel = currentPanel())
        panel->aboutToClose(QVariant());
    ZDTrainingMainDlg::closeOpenWindow();
}

void MainFrame::showEvent(QShowEvent *event)
{
    if (m_overlay) {
        // The overlay is a separate window, so it is shown again and placed over the client area.
        m_overlay->show();
        m_overlay->updateCoverGeometry();
    }
    NMainWindow::showEvent(event);
}

void MainFrame::hideEvent(QHideEvent *event)
{
    // Only minimising hides the overlay; any other hide leaves it as it is.
    if (isMinimized() && m_overlay)
        m_overlay->hide();
    NMainWindow::hideEvent(event);
}
