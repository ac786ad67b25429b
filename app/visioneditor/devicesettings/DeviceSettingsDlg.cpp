/*
 * Shows the camera's settings as a dialog with one navigation button per page listed in the vision
 * tools' "DeviceSettings" layout, each page being a DevSettingsPropertyWidget built lazily on
 * first click. Each page edits values through the connector's ZDDeviceCommand: a user edit becomes
 * a ChangedCmdInfo that is sent at once, and an asynchronous callback either confirms it or puts
 * the device's value back on screen. Device-side changes flow the other way through cmdChanged and
 * cmdValueChanged, and may rebuild pages whose visibility conditions depend on them. Save or
 * Cancel, or closing with pending changes, finally saves or restores every changed command on the
 * device, offering a retry on failure.
 */
#include "visioneditor/devicesettings/DeviceSettingsDlg.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "device/CommandTaskTypes.h"
#include "device/ZDDeviceResource.h"
#include "vision/ZDVisionTools.h"
#include "visioneditor/navigation/ToolNavButton.h"
#include "widgets/LayoutWidgets.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/NMessageBox.h"
#include "widgets/NavButton.h"
#include "widgets/StyleConstants.h"
#include "widgets/ToastLabel.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

QString settingsText(const char *key)
{
    // Every user-visible string goes through translateText, keyed by the "#IDS_..." resource id.
    return translateText(QString::fromLatin1(key));
}

// An attribute of the control's item by name, any case.
QVariant settingsAttribute(const ZDControlBase *control, const QString &name)
{
    // A control without an item has no attributes, so every lookup yields an invalid QVariant.
    const _tagZDPropertyItem *item = control->item();
    if (!item)
        return QVariant();
    // The first key that matches wins; an invalid QVariant means the attribute is absent.
    for (auto it = item->attributes.constBegin(); it != item->attributes.constEnd(); ++it) {
        if (textEquals(it.key(), name, true))
            return it.value();
    }
    return QVariant();
}

} // namespace

// --- DevSettingsPropertyWidget -------------------------------------------------------------------

DevSettingsPropertyWidget::DevSettingsPropertyWidget(QWidget *parent) : ZDPropertyWidget(parent)
{
    // Both signal connections made here are where each user edit enters the send path below.
    setChangedTips(true);
    connect(this, &ZDPropertyWidget::valueChanged, this, &DevSettingsPropertyWidget::OnPropertyValueChanged);
    connect(this, &ZDPropertyWidget::customChanged, this, &DevSettingsPropertyWidget::OnPropertyCustomChanged);
    setTabBarAutoHide(false);
    useUnderlineTabStyle();
}

bool DevSettingsPropertyWidget::setDeviceCommand(QPointer<ZDDeviceCommand> command)
{
    // A null command is refused and leaves the current one in place.
    if (!command)
        return false;
    if (command != m_command) {
        // Only the old command's connections to this page are dropped, so one command never drives
        // a page twice or drives a page it no longer belongs to.
        if (m_command)
            disconnect(m_command, nullptr, this, nullptr);
        m_command = command;
        connect(m_command, &ZDDeviceCommand::cmdChanged, this, &DevSettingsPropertyWidget::OnCmdChanged);
        connect(m_command, &ZDDeviceCommand::cmdValueChanged, this, &DevSettingsPropertyWidget::OnCmdValueChanged);
    }
    return true;
}

void DevSettingsPropertyWidget::setPageInfo(_tagZDPropertyInfo *info)
{
    // Null is ignored, so restoreCmd and OnCmdChanged keep using the previous page info.
    if (!info)
        return;
    m_pageInfo = info;
    setProperty(info);
}

QVariant DevSettingsPropertyWidget::value(const QString &controlId)
{
    // The device's value of the command takes precedence; the control's own value is only the
    // fallback when the device has none (an empty byte array).
    if (m_command) {
        const QByteArray v = m_command->cmdValue(controlId);
        if (!v.isEmpty())
            return QVariant(v);
    }
    return ZDPropertyWidget::value(controlId);
}

// The device's values of the linked commands, overwritten by the page's own visible controls
// (asked through values(), whose guard ends conditions that name each other).
QMap<QString, QVariant> DevSettingsPropertyWidget::triggerValues(const QStringList &links)
{
    QMap<QString, QVariant> map;
    // Without a command only the page's own values decide.
    if (m_command)
        map = m_command->cmdValues(links, nullptr);
    const QMap<QString, QVariant> own = values(links);
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool DevSettingsPropertyWidget::isGroupVisible(const _tagZDPropertyGroup *group)
{
    if (!group)
        return false;
    // A group marked visible with no trigger links skips gathering values; any other group is
    // judged on the combined device and page values.
    if (group->visible && group->triggerLinks().isEmpty())
        return true;
    return group->isVisible(triggerValues(group->triggerLinks()));
}

bool DevSettingsPropertyWidget::isItemVisible(const _tagZDPropertyItem *item)
{
    if (!item)
        return false;
    // Same rule as isGroupVisible, applied to a single item.
    if (item->visible && item->triggerLinks().isEmpty())
        return true;
    return item->isVisible(triggerValues(item->triggerLinks()));
}

ChangedCmdInfo DevSettingsPropertyWidget::changeOf(ZDControlBase *control) const
{
    ChangedCmdInfo info;
    info.cmd = control->id();
    info.name = control->item() ? control->item()->displayName : QString();
    // The "Reboot" attribute becomes the flag: for example "1" gives 1, while an absent or
    // non-numeric attribute gives 0.
    const QVariant reboot = settingsAttribute(control, QStringLiteral("Reboot"));
    info.flag = reboot.isValid() ? reboot.toString().toInt() : 0;
    return info;
}

void DevSettingsPropertyWidget::OnPropertyValueChanged(const QString &changedId)
{
    // A value the page shows (the camera's own, read back) is not written back.
    if (ZDControlBase *c = control(changedId); c && !c->isShowingValue())
        handlePropertyValueChanged(c);
}

void DevSettingsPropertyWidget::handlePropertyValueChanged(ZDControlBase *control)
{
    qDebug() << "DevSettingsPropertyWidget::OnPropertyValueChanged..." << objectName() << control->id();
    ChangedCmdInfo info = changeOf(control);
    // The old value is the control's saved value, which onSendResult shows in its failure toast.
    info.value = control->value();
    info.oldValue = control->saveValue();
    sendChangedCmd(info, settingsAttribute(control, QStringLiteral("SendFlag")).toString());
}

void DevSettingsPropertyWidget::OnPropertyCustomChanged(const QString &changedId, const QString &type,
                                                        const QVariant &params)
{
    if (ZDControlBase *c = control(changedId))
        handlePropertyCustomChanged(c, type, params);
}

void DevSettingsPropertyWidget::handlePropertyCustomChanged(ZDControlBase *control, const QString &type,
                                                            const QVariant &params)
{
    qDebug() << "DevSettingsPropertyWidget::OnPropertyCustomChanged..." << objectName() << control->id() << type
             << params;
    ChangedCmdInfo info = changeOf(control);
    // Custom changes carry no value by default; only a button click supplies one, taking the
    // button's id as value and its text as old value.
    info.value = QString();
    info.oldValue = QString();
    if (type == QLatin1String("ButtonClicked")) {
        const QVariantMap map = params.toMap();
        info.value = map.value(QStringLiteral("id"));
        info.oldValue = map.value(QStringLiteral("text"));
    }
    sendChangedCmd(info, settingsAttribute(control, QStringLiteral("SendFlag")).toString());
}

bool DevSettingsPropertyWidget::sendChangedCmd(const ChangedCmdInfo &info, const QString &sendFlag)
{
    qDebug() << "DevSettingsPropertyWidget::sendChangedCmd..." << info.cmd << info.name << info.value
             << info.oldValue << info.flag << sendFlag;
    // A SendFlag of "@" marks a control that is never written to the device; like a missing
    // command, it still counts as handled.
    if (sendFlag == QLatin1String("@") || !m_command)
        return true;
    _struResultUserDatas ud;
    // The info travels as user data so the answer, arriving later through sendResultCallback,
    // knows which command and texts it belongs to.
    ud.append(this, &DevSettingsPropertyWidget::sendResultCallback, QVariant::fromValue(info), false);
    // The write is asynchronous, so the true returned below only means the request was queued or
    // skipped, not that the device accepted it.
    m_command->setCmdValue(info, ud, nullptr);
    return true;
}

int DevSettingsPropertyWidget::sendResultCallback(bool ok, const QByteArray &, QPointer<QObject> receiver,
                                                  const QVariant &userData)
{
    // -1 tells the caller the page is gone, 0 that the receiver is not a page; otherwise the
    // page's result, true or false, is returned.
    if (!receiver)
        return -1;
    auto *page = qobject_cast<DevSettingsPropertyWidget *>(receiver.data());
    if (!page)
        return 0;
    return page->onSendResult(ok, userData);
}

bool DevSettingsPropertyWidget::onSendResult(bool ok, const QVariant &userData)
{
    const ChangedCmdInfo info = userData.value<ChangedCmdInfo>();
    if (ok) {
        // On success the accepted value is announced again for other listeners.
        emit valueChanged(info.cmd, info.value);
        return true;
    }
    // A newer value the user sent stays shown; its own answer decides.
    if (!m_command || !m_command->newerWriteQueued(info.cmd))
        restoreCmd(info.cmd);
    // The toast names the setting and the value it had before the failed write.
    ToastLabel::showToast(this, QStringLiteral("%1 %2 %3").arg(info.name, info.oldValue.toString(),
                                                               settingsText("#IDS_SendFail_Retry")),
                          3000, 12);
    return false;
}

void DevSettingsPropertyWidget::restoreCmd(const QString &cmd)
{
    if (!m_pageInfo || !m_command)
        return;
    // A command with no item or control on this page is left alone.
    _tagZDPropertyItem *item = m_pageInfo->findItem(cmd);
    ZDControlBase *c = item ? controlOfItem(item) : nullptr;
    if (!c)
        return;
    // The item takes the device's current value first so that restoreValue reinstates it, and then
    // the effective command value is shown on top.
    item->value = m_command->currentValue(cmd);
    const QByteArray effective = m_command->cmdValue(cmd);
    // Silence keeps restoreValue and showValue from emitting valueChanged, which would otherwise
    // send the restored value back to the device.
    c->setSilent(true);
    c->restoreValue(true);
    c->showValue(effective);
    c->setSilent(false);
    qDebug() << "DevSettingsPropertyWidget::restoreCmd..." << objectName() << cmd << item->value << effective;
}

void DevSettingsPropertyWidget::OnCmdChanged(QStringList cmds, bool)
{
    if (!m_pageInfo || !m_command)
        return;
    // restoreValue reports to listeners, which may destroy this page or the command, so both are
    // checked again before each command.
    const QPointer<DevSettingsPropertyWidget> self(this);
    for (const QString &cmd : qAsConst(cmds)) {
        if (!self || !m_command)
            return;
        // MPCADD is skipped and never refreshed on this page.
        if (cmd == QLatin1String("MPCADD"))
            continue;
        _tagZDPropertyItem *item = m_pageInfo->findItem(cmd);
        ZDControlBase *c = item ? controlOfItem(item) : nullptr;
        if (!c)
            continue;
        item->value = m_command->currentValue(cmd);
        qDebug() << "DevSettingsPropertyWidget::OnCmdChanged..." << objectName() << cmd << item->value;
        // Unlike restoreCmd this is not silenced, yet showing a value the page reads back is not
        // written back (see OnPropertyValueChanged).
        c->restoreValue(true); // shown, and reported once as shown
    }
}

void DevSettingsPropertyWidget::OnCmdValueChanged(QVariantMap changed_cmds, bool bBlockSignals)
{
    qDebug() << "DevSettingsPropertyWidget::OnCmdValueChanged..." << objectName() << changed_cmds;
    if (!m_pageInfo)
        return;
    // Showing or reporting a value can run handlers that delete this page, hence the guard on each
    // pass and again after the loop.
    const QPointer<DevSettingsPropertyWidget> self(this);
    for (auto it = changed_cmds.constBegin(); it != changed_cmds.constEnd(); ++it) {
        if (!self)
            return;
        ZDControlBase *c = control(it.key());
        if (!c)
            continue;
        // With bBlockSignals the value is only shown, with no signal; otherwise it is also
        // reported once.
        if (bBlockSignals) {
            c->setSilent(true);
            c->showValue(it.value());
            c->setSilent(false);
        } else {
            c->showAndReport(it.value()); // reported once as shown, never written back
        }
    }
    if (!self || !m_pageInfo)
        return;
    QStringList pageIds;
    for (const _tagZDPropertyPage *page : qAsConst(m_pageInfo->pages)) {
        // A page is rebuilt when any changed command is one of its trigger links; the break adds
        // each page id at most once, e.g. changes {A, B} with a page linked to both still rebuild
        // it once.
        for (auto it = changed_cmds.constBegin(); it != changed_cmds.constEnd(); ++it) {
            if (page->hasTriggerLink(it.key())) {
                pageIds.append(page->id);
                break;
            }
        }
    }
    for (const QString &id : qAsConst(pageIds))
        rebuildPage(id);
    // All affected pages are rebuilt first, then refreshed in a single pass.
    if (!pageIds.isEmpty())
        refreshPages();
}

// --- DeviceSettingsDlg ---------------------------------------------------------------------------

DeviceSettingsDlg::DeviceSettingsDlg(QWidget *parent) : NDialogEx(parent)
{
    setObjectName(QStringLiteral("DeviceSettingsDlg"));
    initFrame();
    // The Popup flag is cleared and Dialog set so the window behaves as an ordinary dialog.
    setWindowFlags((windowFlags() & ~Qt::Popup) | Qt::Dialog);
    initUi();
    // This must run after initUi, because it binds on_btnSave_clicked and on_btnCancel_clicked by
    // the object names of buttons that initUi creates.
    QMetaObject::connectSlotsByName(this);
}

DeviceSettingsDlg::~DeviceSettingsDlg() = default;

void DeviceSettingsDlg::initUi()
{
    setTitle(settingsText("#IDS_DeviceSettings"));
    setFixedSize(1021, 694);
    auto *main = new QWidget(contentWidget);
    main->setObjectName(QStringLiteral("widgetMain"));
    main->setStyleSheet(QStringLiteral("font-size:14px;"));
    auto *outer = new QVBoxLayout(contentWidget);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(main);
    auto *column = new QVBoxLayout(main);
    column->setSpacing(12);
    column->setContentsMargins(24, 24, 24, 24);

    auto *stack = new QStackedWidget(main);
    stack->setObjectName(QStringLiteral("stackedWidget"));
    stack->setStyleSheet(QStringLiteral("QStackedWidget#stackedWidget{border-radius:8px; border:1px solid #d5d5d5;}"));
    auto *pageSelect = new QWidget(stack);
    pageSelect->setObjectName(QStringLiteral("pageSelect"));
    auto *row = new QHBoxLayout(pageSelect);
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 0, 0);
    // The navigation column on the left has a fixed width of 300; the settings area beside it
    // takes all remaining width (stretch 1).
    m_nav = new ListingOptions(pageSelect);
    m_nav->setObjectName(QStringLiteral("navSettings"));
    m_nav->setFixedWidth(300);
    m_nav->setOrientation(1);
    m_nav->removeStretches();
    m_nav->setContentsMargins(16, 16, 16, 16);
    m_nav->setSpacing(6);
    row->addWidget(m_nav);
    auto *settings = new QWidget(pageSelect);
    settings->setObjectName(QStringLiteral("widgetSettings"));
    settings->setAttribute(Qt::WA_StyledBackground);
    settings->setStyleSheet(QStringLiteral(
        "QWidget#widgetSettings{background-color:#f9fafc; border-radius:1px;  border:0px solid #d5d5d5; "
        "border-left-width:1px;border-top-right-radius: 8px; border-bottom-right-radius: 8px;}"));
    auto *settingsLayout = new QVBoxLayout(settings);
    settingsLayout->setContentsMargins(6, 6, 0, 6);
    // m_pages holds one DevSettingsPropertyWidget per visited navigation entry, found again by its
    // object name.
    m_pages = new QStackedWidget(settings);
    m_pages->setObjectName(QStringLiteral("widgetPropertys"));
    settingsLayout->addWidget(m_pages);
    row->addWidget(settings, 1);
    stack->addWidget(pageSelect);
    column->addWidget(stack, 1);

    auto *bottom = new QWidget(main);
    bottom->setObjectName(QStringLiteral("widget"));
    bottom->setFixedHeight(35);
    auto *bottomRow = new QHBoxLayout(bottom);
    bottomRow->setSpacing(12);
    bottomRow->setContentsMargins(0, 0, 0, 0);
    m_labTips = new QLabel(settingsText("#IDS_DeviceSettings_Tips"), bottom);
    m_labTips->setObjectName(QStringLiteral("labTips"));
    bottomRow->addWidget(m_labTips);
    bottomRow->addSpacerItem(new QSpacerItem(552, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_btnCancel = new QPushButton(settingsText("#IDS_Cancel"), bottom);
    m_btnCancel->setObjectName(QStringLiteral("btnCancel"));
    m_btnCancel->setStyleSheet(GrayAbstractButtonStyle);
    m_btnSave = new QPushButton(settingsText("#IDS_Save"), bottom);
    m_btnSave->setObjectName(QStringLiteral("btnSave"));
    m_btnSave->setStyleSheet(PrimaryButtonStyle);
    for (QPushButton *b : {m_btnCancel, m_btnSave}) {
        b->setCursor(Qt::PointingHandCursor);
        b->setMinimumWidth(80);
        b->setMaximumHeight(32);
        bottomRow->addWidget(b);
    }
    column->addWidget(bottom);
}

ZDVisionTools *DeviceSettingsDlg::tools() const
{
    if (!m_connector)
        return nullptr;
    // Each link in the chain is checked; a vision-tools object of another type also yields null
    // through qobject_cast.
    QPointer<ZDDeviceResource> resource = m_connector->deviceResource();
    if (!resource)
        return nullptr;
    return qobject_cast<ZDVisionTools *>(resource->visionTools().data());
}

void DeviceSettingsDlg::setConnector(QPointer<ZDDeviceConnector> connector)
{
    // A null connector is ignored and leaves the dialog unchanged.
    if (!connector)
        return;
    m_connector = connector;
    ZDVisionTools *kit = tools();
    QVector<QMap<QString, QString>> entries;
    // Without vision tools or a "DeviceSettings" layout no buttons are added, not even the bottom
    // spacer.
    if (!kit || !kit->uiLayout(QStringLiteral("DeviceSettings"), entries))
        return;
    QList<NavButton *> added;
    for (const auto &entry : qAsConst(entries)) {
        const QString id = entry.value(QStringLiteral("id"));
        const QString text = entry.value(QStringLiteral("text"));
        // Entries lacking an id or a text are skipped.
        if (id.isEmpty() || text.isEmpty())
            continue;
        const QString propertyId = entry.value(QStringLiteral("property"));
        ZDParamTree values;
        // The page is loaded here only to test that it has pages; the unique_ptr frees it at the
        // end of the pass, and showSettingsPage loads it again on first click.
        std::unique_ptr<_tagZDPropertyInfo> info(kit->loadCommonPage(propertyId, values));
        if (!info || info->pages.isEmpty())
            continue;
        NavButton *button = makeToolNavButton(id, text, this);
        button->setProperty("propertyId", propertyId);
        connect(button, &QAbstractButton::clicked, this, &DeviceSettingsDlg::OnSettingsClicked);
        // The index counts only buttons actually added, so skipped entries leave no gaps.
        m_nav->addButton(button, added.size());
        added.append(button);
    }
    m_nav->addSpacerItem(new QSpacerItem(10, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Clicking the first button opens its page straight away through OnSettingsClicked.
    if (!added.isEmpty())
        added.first()->click();
}

void DeviceSettingsDlg::OnSettingsClicked()
{
    auto *button = qobject_cast<NavButton *>(sender());
    if (!button)
        return;
    // The button's object name serves as the page id that showSettingsPage looks up.
    showSettingsPage(button->objectName(), button->property("propertyId").toString());
}

void DeviceSettingsDlg::showSettingsPage(const QString &id, const QString &propertyId)
{
    // A page already built for this id is brought back with its state intact instead of being
    // loaded again.
    for (int i = 0; i < m_pages->count(); ++i) {
        auto *page = qobject_cast<DevSettingsPropertyWidget *>(m_pages->widget(i));
        if (page && page->objectName() == id) {
            m_pages->setCurrentWidget(page);
            return;
        }
    }
    auto *page = new DevSettingsPropertyWidget(this);
    page->setObjectName(id);
    // The command is set before the page info, so value() and triggerValues() already see the
    // device when the page is built from that info.
    if (m_connector)
        page->setDeviceCommand(m_connector->deviceCommand());
    // Without vision tools the page is still added, but empty.
    if (ZDVisionTools *kit = tools()) {
        ZDParamTree values;
        page->setPageInfo(kit->loadCommonPage(propertyId, values));
    }
    m_pages->addWidget(page);
    m_pages->setCurrentWidget(page);
}

bool DeviceSettingsDlg::doSaveChangedCmds(bool save)
{
    qDebug() << "doSaveChangedCmds::Step...start..." << save;
    // With no connector the result is false and the dialog stays open.
    if (!m_connector)
        return false;
    QPointer<ZDDeviceCommand> cmd = m_connector->deviceCommand();
    // Nothing pending means nothing to save or restore, so closing may go ahead.
    if (!cmd || cmd->changedCmds().isEmpty())
        return true;
    bool again = true;
    while (again) {
        qDebug() << "doSaveChangedCmds::Step...1...";
        QString message;
        bool ok = false;
        if (save) {
            showWaitingDlg(settingsText("#IDS_SaveChangedCmds_ing"));
            QString failed;
            // cmd is a QPointer and is checked again on each try, because the command can
            // disappear while a dialog is open.
            ok = cmd && cmd->saveChangedCmds(failed, true);
            // Commands that failed are listed to the user even when the overall save reports
            // success.
            if (!failed.isEmpty())
                NMessageBox::showMessage(settingsText("#IDS_Tips"), failed, settingsText("#IDS_MessageBox_OK"), 350);
            if (!ok)
                message = settingsText("#IDS_SaveChangedCmds_Failed");
        } else {
            showWaitingDlg(settingsText("#IDS_RestoreChangedCmds_ing"));
            QString text;
            ok = cmd && cmd->restoreChangedCmds(text, true);
            if (!ok)
                message = settingsText("#IDS_RestoreChangedCmds_Failed");
        }
        closeWaitingDlg();
        qDebug() << "doSaveChangedCmds::Step...2..." << ok << message;
        if (ok)
            break;
        // Answer 1 means retry; any other answer leaves the loop with the changes still unsaved or
        // unrestored.
        again = NMessageBox::showMessage(settingsText("#IDS_Tips"), message, settingsText("#IDS_Restry|Back"), 350) == 1;
        qDebug() << "doSaveChangedCmds::Step...3..." << again;
    }
    qDebug() << "doSaveChangedCmds::Step...end...";
    // The loop's outcome is not returned, so after the user chooses Back the dialog still closes.
    return true;
}

void DeviceSettingsDlg::on_btnSave_clicked()
{
    // Save writes every pending command to the device before the dialog is accepted.
    if (doSaveChangedCmds(true))
        accept();
}

void DeviceSettingsDlg::on_btnCancel_clicked()
{
    // Cancel rolls the pending commands back on the device before the dialog is rejected.
    if (doSaveChangedCmds(false))
        reject();
}

bool DeviceSettingsDlg::onClose()
{
    qDebug() << "DeviceSettingsDlg::onClose...start...";
    // Closing is allowed at once when there is no command or nothing pending.
    if (!m_connector || !m_connector->deviceCommand() || m_connector->deviceCommand()->changedCmds().isEmpty())
        return true;
    // Answer 1 (yes) saves the pending changes; any other answer restores them, and the result
    // decides whether the dialog closes.
    const bool save = NMessageBox::showMessage(settingsText("#IDS_Tips"), settingsText("#IDS_DeviceSettings_SaveTips"),
                                               settingsText("#IDS_YES|NO"), 350) == 1;
    return doSaveChangedCmds(save);
}
