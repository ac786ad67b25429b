/*
 * Builds the editing frame for an RFID device as a vertical column. Its top strip holds a stacked
 * widget carrying the tool bar, and its body holds a second stacked widget that stays empty.
 * setParam must run first: it looks up the device's connector and only then builds the tool bar
 * buttons, so a frame whose device cannot be found keeps an empty bar. The main-page button asks
 * canLeave before closing the frame, then asks the shell to show the main panel by calling a slot
 * by name. The two settings menu actions forward to the shell the same way.
 */
#include "scanner/RFIDEditFrame.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceConnector.h"
#include "device/ZDLoginedDevicesManage.h"
#include "scanner/DoSaveChangedCmds.h"
#include "widgets/ButtonsEx.h"
#include "widgets/GuiHelpers.h"
#include "widgets/MainFrameHandle.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Gives the button a new menu that the button owns, and makes a click open it at once. An older
// menu is released with deleteLater rather than delete, so a menu still on screen or inside its
// own signal is not destroyed during the call. Calling this twice on one button leaves one menu.
QMenu *rfidMenu(QToolButton *button)
{
    if (QMenu *old = button->menu())
        old->deleteLater();
    auto *menu = new QMenu(button);
    menu->setStyleSheet(QStringLiteral("font-size:14px;"));
    button->setMenu(menu);
    button->setPopupMode(QToolButton::InstantPopup);
    return menu;
}

} // namespace

RFIDEditFrame::RFIDEditFrame(QWidget *parent)
    : IPluginWidget(parent)
{
    setObjectName(QStringLiteral("RFIDEditFrame"));
    resize(1230, 694);
    setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(217, 217, 217);}"));
    auto *column = new QVBoxLayout(this);
    column->setObjectName(QStringLiteral("verticalLayout"));
    column->setSpacing(1);
    column->setContentsMargins(0, 0, 0, 0);
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("widget"));
    top->setMaximumHeight(52);
    top->setStyleSheet(QStringLiteral(".QWidget{background-color: rgb(240, 240, 240);border-radius:3px;}"));
    auto *topRow = new QHBoxLayout(top);
    topRow->setObjectName(QStringLiteral("horizontalLayout"));
    topRow->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(top);
    m_stack->setObjectName(QStringLiteral("stackedWidget"));
    topRow->addWidget(m_stack);
    column->addWidget(top);
    auto *body = new QWidget(this);
    body->setObjectName(QStringLiteral("widget_2"));
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    bodyRow->setContentsMargins(0, 0, 0, 0);
    m_stack2 = new QStackedWidget(body);
    m_stack2->setObjectName(QStringLiteral("stackedWidget_2"));
    bodyRow->addWidget(m_stack2);
    column->addWidget(body);

    // Made without a parent: addWidget on the stack below reparents it, and the bar becomes the
    // stack's first page.
    m_toolBar = new QWidget;
    m_toolBar->setObjectName(QStringLiteral("toolBar"));
    auto *row = new QHBoxLayout(m_toolBar);
    row->setContentsMargins(24, 0, 24, 0);
    row->setSpacing(16);
    m_stack->addWidget(m_toolBar);
}

RFIDEditFrame::~RFIDEditFrame() = default;

bool RFIDEditFrame::setParam(QString deviceId, QVariant)
{
    // The connector is held through a QPointer, so it reads as null once the connector object is
    // deleted. OnToolBarBtnClicked checks it before acting.
    m_connector = ZDLoginedDevicesManage::instance()->connector(deviceId);
    if (!m_connector)
        return false;
    initToolBar();
    return true;
}

void RFIDEditFrame::initToolBar()
{
    // Rebuilds the bar in place. The row's old items go through clearLayout, and the QButtonGroup
    // left by an earlier call is deleted (deleting a null pointer does nothing). So a second
    // setParam does not leave two groups on the bar.
    auto *row = qobject_cast<QHBoxLayout *>(m_toolBar->layout());
    if (!row)
        return;
    clearLayout(row);
    delete m_toolBar->findChild<QButtonGroup *>(QString(), Qt::FindDirectChildrenOnly);
    auto *group = new QButtonGroup(m_toolBar);
    // Every button made here is parented to the bar and wired to OnToolBarBtnClicked, which acts
    // only on the main-page button. The other buttons act through their menus or their checked
    // state.
    auto make = [this, row](const char *name, const char *key, const char *icon, const char *checkedIcon) {
        ToolButtonEx *button = createToolButton(QString::fromLatin1(name), translateText(QString::fromLatin1(key)),
                                                QString::fromLatin1(icon), QString::fromLatin1(checkedIcon));
        button->setParent(m_toolBar);
        connect(button, &QAbstractButton::clicked, this, &RFIDEditFrame::OnToolBarBtnClicked);
        row->addWidget(button);
        return button;
    };
    make("Id_Btn_MainPage", "#IDS_MainPage", ":/res/images/home.png", ":/res/images/home_checked.png");
    ToolButtonEx *settings =
        make("Id_Btn_Settings", "#IDS_Settings", ":/res/images/settings.png", ":/res/images/settings_checked.png");
    QMenu *menu = rfidMenu(settings);
    QAction *local = menu->addAction(translateText(QStringLiteral("#IDS_Local_Settings")));
    local->setObjectName(QStringLiteral("menu_local_setting"));
    connect(local, &QAction::triggered, this, &RFIDEditFrame::OnMenuActionTriggered_localSetting);
    QAction *ftp = menu->addAction(translateText(QStringLiteral("#IDS_FTP_Settings")));
    ftp->setObjectName(QStringLiteral("menu_ftp"));
    connect(ftp, &QAction::triggered, this, &RFIDEditFrame::OnMenuActionTriggered_Ftp);
    // The tools button gets a menu with no actions.
    rfidMenu(make("Id_Btn_Tools", "#IDS_Tools", ":/res/images/tools.svg", ":/res/images/tools_checked.svg"));
    ToolButtonEx *advanced = make("Id_Btn_AdvancedSettings", "#IDS_AdvancedSettings", ":/res/images/advancedsettings.svg",
                                  ":/res/images/advancedsettings_checked.svg");
    // Only this button is checkable and in the group, so it stays shown as checked; the other
    // buttons are plain push buttons.
    advanced->setCheckable(true);
    group->addButton(advanced);
    advanced->setChecked(true);
    row->addStretch(1);
}

bool RFIDEditFrame::canLeave()
{
    // Passes the flag by address, so leaveFrame can read and change it from one call to the next.
    return DoSaveChangedCmds::leaveFrame(this, m_connector, &m_leaveGuard);
}

void RFIDEditFrame::OnToolBarBtnClicked()
{
    if (!m_connector)
        return;
    auto *button = qobject_cast<QAbstractButton *>(sender());
    // sender() is null when the slot is called directly rather than through a signal, and then
    // nothing happens. Clicks on the other tool buttons also stop here.
    if (!button || button->objectName() != QLatin1String("Id_Btn_MainPage"))
        return;
    // When canLeave returns false, the frame stays open and the shell is not asked to switch
    // panels.
    if (!canLeave())
        return;
    aboutToClose(QVariant());
    // With DirectConnection the shell's slot runs before this call returns. A wrong slot name or
    // argument type shows up only at run time, when invokeMethod returns false and nothing
    // happens.
    if (::mainFrame)
        // The shell's slot, called by name: this library sits below the shell.
        QMetaObject::invokeMethod(::mainFrame, "showPanel", Qt::DirectConnection, Q_ARG(MainFramePanel, MainPanel),
                                  Q_ARG(QString, QString()), Q_ARG(QVariant, QVariant()));
}

void RFIDEditFrame::OnMenuActionTriggered_localSetting()
{
    if (::mainFrame)
        QMetaObject::invokeMethod(::mainFrame, "localSetting", Qt::DirectConnection);
}

void RFIDEditFrame::OnMenuActionTriggered_Ftp()
{
    if (::mainFrame)
        QMetaObject::invokeMethod(::mainFrame, "settingFtp", Qt::DirectConnection);
}
