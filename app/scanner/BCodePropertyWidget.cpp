/*
 * Shows a scanner's settings as a property panel and keeps its controls and the device in step.
 * Pages come from the device command object (`loadPage`), are trimmed to what the device supports,
 * and each panel named after a symbology page gets a `CodeSettingWidget` list. A user change goes
 * out one of two ways: a "@" send flag first settles the changed settings through the
 * `DoSaveChangedCmds` prompt and then queues a stored write, while any other flag writes the value
 * at once; the result callbacks restore the device's value on failure. Device reports
 * (`cmdChanged`, `cmdValueChanged`) flow back into the controls and rebuild pages whose trigger
 * links name the changed commands. `CommandPropertyWidget` and `ConfigLibPropertyWidget` differ
 * only in how they follow a change to the configuration libraries.
 */
#include "scanner/BCodePropertyWidget.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlBase.h"
#include "controls/ZDPropertyInfo.h"
#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "device/ZDDeviceConnector.h"
#include "scanner/CodeSettingWidget.h"
#include "scanner/DoSaveChangedCmds.h"
#include "widgets/MainFrameHandle.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Sixty seconds: how long the queued job's `sendCmd` waits for the device to answer a button
// command sent with sync "0".
constexpr int kButtonCmdTimeoutMs = 60000;
// The page `loadPropertyPage` trims with `pruneGlobalSettings` after loading it.
const QString kGlobalSettings = QStringLiteral("Page Global Settings");
// The page `showConfigLibPage` loads every time, with the library it found or with none.
const QString kExposureSettings = QStringLiteral("Page Exposure Settings");

// The group ids that hold symbology lists; without a library `showConfigLibPage` marks these
// groups not visible.
bool isLibraryGroup(const QString &id)
{
    return id == QLatin1String("1D") || id == QLatin1String("2D") || id == QLatin1String("OCR")
           || id == QLatin1String("Postal");
}

// Drops the last four characters, so "OCR.xml" gives "OCR"; callers pass only ids found in
// `symbologyPages()`.
QString pageNameOf(const QString &symbologyPage)
{
    QString name = symbologyPage;
    name.chop(4); // ".xml"
    return name;
}

} // namespace

// Trims a loaded page in place and deletes the items it drops; groups stay, even when emptied. 1D
// and 2D groups are kept whole, and OCR and Postal groups are kept whole when the device supports
// that page but are emptied otherwise. In any other group, only items whose command the device
// supports remain. A null info or command leaves everything as it is.
void pruneGlobalSettings(_tagZDPropertyInfo *info, ZDDeviceCommand *command)
{
    if (!info || !command)
        return;
    for (_tagZDPropertyPage *page : info->pages)
        for (_tagZDPropertyGroup *group : page->groups) {
            if (group->id == QLatin1String("1D") || group->id == QLatin1String("2D"))
                continue;
            const bool symbologyGroup = group->id == QLatin1String("Postal") || group->id == QLatin1String("OCR");
            if (symbologyGroup && command->isPageSupported(group->id))
                continue;
            // Walks backwards so that `remove(i)` never shifts an item that is still to be
            // visited.
            for (int i = group->items.size() - 1; i >= 0; --i) {
                _tagZDPropertyItem *item = group->items.at(i);
                // An unsupported OCR or Postal group loses every item; other groups lose only
                // unsupported commands.
                if (symbologyGroup || !command->isCmdSupported(item->id)) {
                    group->items.remove(i);
                    delete item;
                }
            }
        }
}

// Built once; these are the panel control ids that receive a symbology list and the item ids
// `hasNonSymbologyItems` ignores.
const QStringList &BCodePropertyWidget::symbologyPages()
{
    static const QStringList pages{QStringLiteral("1D.xml"), QStringLiteral("2D.xml"), QStringLiteral("OCR.xml"),
                                   QStringLiteral("Postal.xml")};
    return pages;
}

BCodePropertyWidget::BCodePropertyWidget(QWidget *parent)
    : ZDPropertyWidget(parent)
{
    setChangedTips(true);
    setStyleSheet(QStringLiteral(".QWidget{background-color:rgb(240, 240, 240); border-radius:3px;}"));
    // The panel listens to its own change signals: every control edit and custom action goes to
    // the device through these slots.
    connect(this, &ZDPropertyWidget::valueChanged, this, &BCodePropertyWidget::OnPropertyValueChanged);
    connect(this, &ZDPropertyWidget::customChanged, this, &BCodePropertyWidget::OnPropertyCustomChanged);
}

BCodePropertyWidget::~BCodePropertyWidget() = default;

// A null command is refused. The same command again changes nothing and still returns true. A new
// command first loses every connection it had to this panel, so the signals of only one command
// ever reach it.
bool BCodePropertyWidget::setDeviceCommand(QPointer<ZDDeviceCommand> command)
{
    if (!command)
        return false;
    if (command != m_devCommand) {
        if (m_devCommand)
            disconnect(m_devCommand, nullptr, this, nullptr);
        m_devCommand = command;
        connect(command, &ZDDeviceCommand::cmdChanged, this, &BCodePropertyWidget::OnCmdChanged);
        connect(command, &ZDDeviceCommand::cmdValueChanged, this, &BCodePropertyWidget::OnCmdValueChanged);
        connect(command, &ZDDeviceCommand::cmdValueChanged_ImportReboot, this,
                &BCodePropertyWidget::OnCmdValueChanged_ImportReboot);
    }
    return true;
}

bool BCodePropertyWidget::loadPropertyPage(QPointer<ZDDeviceCommand> command, const QString &page)
{
    if (!setDeviceCommand(command))
        return false;
    ZDParamTree values;
    // `loadPage` fills `values` and may return null; then `pruneGlobalSettings` does nothing and
    // `showInfo` returns false.
    _tagZDPropertyInfo *info = command->loadPage(page, &values, QString(), nullptr);
    if (page == kGlobalSettings)
        pruneGlobalSettings(info, command);
    return showInfo(info, values);
}

// Shows the exposure page for one library index. When `configLib` finds no library at that index,
// the page is shown without library groups rather than pruned.
bool BCodePropertyWidget::showConfigLibPage(QPointer<ZDDeviceCommand> command, int libraryIndex)
{
    if (!setDeviceCommand(command))
        return false;
    m_configLib = command->configLib(libraryIndex);
    m_configLibIndex = libraryIndex;
    // `Qt::UniqueConnection` keeps repeated calls from adding duplicate connections; only the
    // `ConfigLibPropertyWidget` subclass connects.
    if (m_configLib) {
        // This runs at every library change: each library is connected once.
        if (auto *self = qobject_cast<ConfigLibPropertyWidget *>(this))
            for (ConfigLib *lib : command->configLibs())
                connect(lib, &ConfigLib::configChanged, self, &ConfigLibPropertyWidget::slot_ConfigChanged,
                        Qt::UniqueConnection);
    }
    ZDParamTree values;
    _tagZDPropertyInfo *info = command->loadPage(kExposureSettings, &values, QString(), m_configLib);
    if (!info)
        return false;
    // With a library the page is trimmed like the global settings; without one the symbology
    // groups are only hidden.
    if (m_configLib) {
        pruneGlobalSettings(info, command);
    } else {
        for (_tagZDPropertyPage *page : info->pages)
            for (_tagZDPropertyGroup *group : page->groups)
                if (isLibraryGroup(group->id))
                    group->visible = false;
    }
    return showInfo(info, values);
}

bool BCodePropertyWidget::showPage(QPointer<ZDDeviceCommand> command, const QString &page, const QString &subPage,
                                   ConfigLib *lib)
{
    if (!setDeviceCommand(command))
        return false;
    m_configLib = lib;
    // -1 marks "no library", which `ConfigLibPropertyWidget::onConfigLibsChanged` treats as
    // nothing to reload.
    m_configLibIndex = lib ? lib->index() : -1;
    ZDParamTree values;
    return showInfo(command->loadPage(page, &values, subPage, lib), values);
}

// Null info returns false and nothing is shown. After the controls are set up, a device that
// cannot adjust focus gets its FOCPOS control disabled (control and widget both). Each "Panel"
// control named after a symbology page then receives a list; a list that fails `init` is deleted
// and its whole group is hidden.
bool BCodePropertyWidget::showInfo(_tagZDPropertyInfo *info, const ZDParamTree &values)
{
    if (!info)
        return false;
    setProperty(info, values);
    if (m_devCommand && !m_devCommand->isFocusAdjustable())
        if (ZDControlBase *focus = control(QStringLiteral("FOCPOS"))) {
            focus->setEnabled(false);
            if (focus->widget())
                focus->widget()->setEnabled(false);
        }
    for (ZDControlBase *panel : controlsOfType(QStringLiteral("Panel"))) {
        QWidget *host = panel->widget();
        if (!host || !symbologyPages().contains(panel->id()))
            continue;
        auto *layout = new QVBoxLayout(host);
        layout->setContentsMargins(0, 0, 0, 0);
        const QVariant editableAttr = panel->attribute(QStringLiteral("Editable"));
        // Only an explicit "0" makes the list read-only; a missing attribute leaves it editable.
        const bool editable = !(editableAttr.isValid() && editableAttr.toString() == QLatin1String("0"));
        auto *list = new CodeSettingWidget(host);
        // `pageNameOf` turns the panel id "2D.xml" into the page name "2D".
        if (list->init(m_devCommand, pageNameOf(panel->id()), editable, m_configLib)) {
            layout->addWidget(list);
            continue;
        }
        // The group's title and separator are found through the `groupContextValue` property of
        // the host's parent, and then the group content itself is hidden.
        host->hide();
        if (QWidget *groupContent = host->parentWidget()) {
            const auto context = groupContent->property("groupContextValue").value<GroupContextValue>();
            if (context.titleWidget)
                context.titleWidget->hide();
            if (context.lineWidget)
                context.lineWidget->hide();
            groupContent->hide();
        }
        // The failed list is deleted; the host keeps its empty layout, so `symbologyLists` finds
        // no list there.
        delete list;
    }
    return true;
}

// Switches every shown symbology list to the library at `libraryIndex` without reloading the page;
// false only when no command is set.
bool BCodePropertyWidget::setConfigLib(int libraryIndex)
{
    if (!m_devCommand)
        return false;
    m_configLib = m_devCommand->configLib(libraryIndex);
    m_configLibIndex = libraryIndex;
    for (QWidget *list : symbologyLists())
        static_cast<CodeSettingWidget *>(list)->setConfigLib(m_configLib);
    return true;
}

// Looks only at direct children of each symbology panel's widget, which is where `showInfo` puts
// the list.
QList<QWidget *> BCodePropertyWidget::symbologyLists() const
{
    QList<QWidget *> out;
    for (ZDControlBase *panel : controlsOfType(QStringLiteral("Panel"))) {
        if (!panel->widget() || !symbologyPages().contains(panel->id()))
            continue;
        if (auto *list = panel->widget()->findChild<CodeSettingWidget *>(QString(), Qt::FindDirectChildrenOnly))
            out << list;
    }
    return out;
}

// True as soon as any item's id is not one of the four symbology page names; an empty or missing
// page gives false.
bool BCodePropertyWidget::hasNonSymbologyItems() const
{
    const _tagZDPropertyInfo *info = propertyInfo();
    if (!info)
        return false;
    for (const _tagZDPropertyPage *page : info->pages)
        for (const _tagZDPropertyGroup *group : page->groups)
            for (const _tagZDPropertyItem *item : group->items)
                if (!symbologyPages().contains(item->id))
                    return true;
    return false;
}

// Returns the first item with this id, searching pages, then groups, in order; null when there is
// no page or no match.
_tagZDPropertyItem *BCodePropertyWidget::findItem(const QString &id) const
{
    const _tagZDPropertyInfo *info = propertyInfo();
    if (!info)
        return nullptr;
    for (const _tagZDPropertyPage *page : info->pages)
        for (const _tagZDPropertyGroup *group : page->groups)
            for (_tagZDPropertyItem *item : group->items)
                if (item->id == id)
                    return item;
    return nullptr;
}

// ---- from a control to the device

void BCodePropertyWidget::OnPropertyValueChanged(QString controlId)
{
    // Looked up by id; an unknown id does nothing.
    ZDControlBase *c = control(controlId);
    // A value the panel shows (the device's own, after it was read back) is not written back.
    if (c && c->isShowingValue()) {
        qDebug() << "BCodePropertyWidget::OnPropertyValueChanged...shown, not sent" << objectName() << controlId;
        return;
    }
    if (c) {
        qDebug() << "BCodePropertyWidget::OnPropertyValueChanged";
        handlePropertyValueChanged(c);
    }
}

void BCodePropertyWidget::OnPropertyCustomChanged(QString controlId, QString type, QVariant params)
{
    if (ZDControlBase *c = control(controlId))
        handlePropertyCustomChanged(c, type, params);
}

// The current value is what is sent and the saved value is kept as the old one for the failure
// toast. A missing Reboot attribute gives flag 0, and the SendFlag attribute picks the path in
// `sendChangedCmd`.
void BCodePropertyWidget::handlePropertyValueChanged(ZDControlBase *c)
{
    qDebug() << "BCodePropertyWidget::OnPropertyValueChanged..." << objectName() << c->id();
    ChangedCmdInfo info;
    info.cmd = c->id();
    info.name = c->item() ? c->item()->displayName : QString();
    info.value = c->value();
    info.oldValue = c->saveValue();
    info.flag = c->attribute(QStringLiteral("Reboot")).toInt();
    const QString sendFlag = c->attribute(QStringLiteral("SendFlag")).toString();
    qDebug() << "BCodePropertyWidget::handlePropertyValueChanged";
    sendChangedCmd(info, sendFlag);
}

// A button with sync "0" bypasses the changed-command path: its text goes to the device as a
// queued job behind a waiting dialog. Any other custom change is sent like a value change, where a
// button's "id" is the value and its "text" the old value; other types carry neither.
void BCodePropertyWidget::handlePropertyCustomChanged(ZDControlBase *c, const QString &type, const QVariant &params)
{
    qDebug() << "BCodePropertyWidget::OnPropertyCustomChanged..." << objectName() << c->id() << type << params;
    const QVariantMap map = params.toMap();
    if (type == QLatin1String("ButtonClicked") && map.contains(QStringLiteral("sync"))
        && map.value(QStringLiteral("sync")).toString() == QLatin1String("0")) {
        if (!m_devCommand)
            return;
        // For a control "ABC" whose parameters hold id "1" the text is "@ABC1"; without an id it
        // is "@ABC".
        m_pendingCmd = QLatin1Char('@') + c->id();
        if (map.contains(QStringLiteral("id")))
            m_pendingCmd += map.value(QStringLiteral("id")).toString();
        showWaitingDlg(QString());
        // The job works on its own copy of the text: the panel may change or go meanwhile.
        const QString text = m_pendingCmd;
        m_devCommand->addTask(
            [text](ZDDeviceCommandPtr command) {
                // The job's result map says "1" only when the reply is an ACK.
                QMap<QString, QByteArray> result{{QStringLiteral("result"), QByteArray("0")}};
                QByteArray reply;
                if (command && command->sendCmd(Protocol_7E01, text, reply, QByteArray(), nullptr, kButtonCmdTimeoutMs)
                                   == DataResult_ACK)
                    result.insert(QStringLiteral("result"), QByteArray("1"));
                return result;
            },
            [](ZDDeviceCommandPtr, QMap<QString, QByteArray>) { closeWaitingDlg(); });
        return;
    }
    ChangedCmdInfo info;
    info.cmd = c->id();
    info.name = c->item() ? c->item()->displayName : QString();
    if (type == QLatin1String("ButtonClicked")) {
        if (map.contains(QStringLiteral("id")))
            info.value = map.value(QStringLiteral("id"));
        if (map.contains(QStringLiteral("text")))
            info.oldValue = map.value(QStringLiteral("text"));
    }
    info.flag = c->attribute(QStringLiteral("Reboot")).toInt();
    const QString sendFlag = c->attribute(QStringLiteral("SendFlag")).toString();
    qDebug() << "BCodePropertyWidget::handlePropertyCustomChanged";
    sendChangedCmd(info, sendFlag);
}

// Returns false only when nothing was queued: no command, a prompt already open, a declined
// prompt, or a panel or device that went away. The "@" path asks `DoSaveChangedCmds::Step` first
// and queues a stored write answered by `onSaveSendResult`. Every other flag writes the value for
// the current library at once, answered by `onTempSendResult`.
bool BCodePropertyWidget::sendChangedCmd(const ChangedCmdInfo &info, const QString &sendFlag)
{
    qDebug() << "BCodePropertyWidget::sendChangedCmd..." << info.cmd << info.name << info.value << info.oldValue
             << info.flag << sendFlag;
    if (!m_devCommand)
        return false;
    _struResultUserDatas ud;
    if (sendFlag == QLatin1String("@")) {
        // A control reporting again while the prompt is open (a line edit losing the focus to
        // it) opens no second prompt.
        if (m_settling)
            return false;
        QPointer<BCodePropertyWidget> self(this);
        QPointer<ZDDeviceCommand> command = m_devCommand;
        // Set before the modal prompt and cleared only when the panel still exists, since a
        // deleted panel's members must not be touched.
        m_settling = true;
        const bool goOn = DoSaveChangedCmds::Step(command->connector(), false, false);
        // The prompt is modal: the panel or the device may have gone while it was open.
        if (!self)
            return false;
        m_settling = false;
        if (!goOn || !command)
            return false;
        // DFMCAL gets a cleaning overlay, which `onSaveSendResult` closes whatever the outcome.
        if (info.cmd == QLatin1String("DFMCAL"))
            showWaitingDlg(translateText(QStringLiteral("#IDS_DataFormat_Cleaning")));
        // The command's info travels as user data, so the callback knows what was sent without the
        // panel.
        ud.append(this, &BCodePropertyWidget::onSaveSendResult, QVariant::fromValue(info), false);
        command->queueChangedCmd(info, ud, true, true, false);
        return true;
    }
    ud.append(this, &BCodePropertyWidget::onTempSendResult, QVariant::fromValue(info), false);
    m_devCommand->setCmdValue(info, ud, m_configLib);
    return true;
}

namespace {

// Joins the control's display name, its old value and the translated retry text with spaces.
void showSendFailure(const ChangedCmdInfo &info)
{
    showToast(QStringLiteral("%1 %2 %3").arg(info.name, info.oldValue.toString(),
                                             translateText(QStringLiteral("#IDS_SendFail_Retry"))),
              3000, 12);
}

} // namespace

// Returns -1 when the receiver is gone, 0 when it is not a panel, and otherwise 1 for success and
// 0 for failure. On failure the control gets the device's value back, unless a newer write of the
// same command is queued, and the failure toast is shown.
int BCodePropertyWidget::onTempSendResult(bool ok, const QByteArray &, QPointer<QObject> receiver,
                                          const QVariant &userData)
{
    if (!receiver)
        return -1;
    auto *panel = qobject_cast<BCodePropertyWidget *>(receiver.data());
    if (!panel)
        return 0;
    const ChangedCmdInfo info = userData.value<ChangedCmdInfo>();
    if (ok) {
        emit panel->valueChanged(info.cmd, info.value);
        return true;
    }
    // A newer value the user sent stays shown; its own answer decides.
    if (!panel->m_devCommand || !panel->m_devCommand->newerWriteQueued(info.cmd))
        panel->restoreCmd(info.cmd);
    showSendFailure(info);
    return false;
}

// Return values follow `onTempSendResult`: -1 with no receiver, 0 for a receiver that is not a
// panel, 1 on success, 0 on failure. On failure the control gets the device's value back and the
// failure toast is shown; on success a saved toast appears.
int BCodePropertyWidget::onSaveSendResult(bool sent, const QByteArray &reply, QPointer<QObject> receiver,
                                          const QVariant &userData)
{
    const ChangedCmdInfo info = userData.value<ChangedCmdInfo>();
    const bool clearing = info.cmd == QLatin1String("DFMCAL");
    // Sent is not stored: only a reply that acknowledges every command counts.
    QList<QString> refused;
    const bool ok = sent && ZDDataStreamParser(reply, DataType_Reply).checkAllCmdAck(refused);
    qDebug() << "BCodePropertyWidget::onSaveSendResult..." << info.cmd << ok;
    // The overlay closes whatever became of the panel.
    if (clearing)
        closeWaitingDlg();
    if (!receiver)
        return -1;
    auto *panel = qobject_cast<BCodePropertyWidget *>(receiver.data());
    if (!panel)
        return 0;
    // A refused clear leaves the device's formats in place: so does the list.
    if (clearing && ok)
        panel->clearDataFormatOfPage(info.cmd);
    if (ok) {
        showToast(translateText(QStringLiteral("#IDS_SaveChangedCmds_Success")), 3000, 12);
        return true;
    }
    panel->restoreCmd(info.cmd);
    showSendFailure(info);
    return false;
}

// Empties the DFMADD control on the first page that holds both `cmd` and a DFMADD item, then
// stops. A page with the command but no DFMADD item is passed over, and nothing happens when no
// page has both.
void BCodePropertyWidget::clearDataFormatOfPage(const QString &cmd)
{
    const _tagZDPropertyInfo *info = propertyInfo();
    if (!info)
        return;
    for (const _tagZDPropertyPage *page : info->pages) {
        bool holdsCmd = false;
        _tagZDPropertyItem *formats = nullptr;
        for (const _tagZDPropertyGroup *group : page->groups)
            for (_tagZDPropertyItem *item : group->items) {
                holdsCmd = holdsCmd || item->id == cmd;
                if (!formats && item->id == QLatin1String("DFMADD"))
                    formats = item;
            }
        if (!holdsCmd || !formats)
            continue;
        if (ZDControlBase *c = controlOfItem(formats)) {
            // The control is marked as showing a value and silenced while it is emptied, as with
            // other device values shown in this file, so the change is not sent back.
            ZDControlBase::ShowingValue showing(c);
            c->setSilent(true);
            c->setWidgetValue(QVariant(QString()));
            // Text controls keep their text for an empty value: empty the editor itself.
            if (QWidget *w = c->widget()) {
                auto *edit = qobject_cast<QLineEdit *>(w);
                if (!edit)
                    edit = w->findChild<QLineEdit *>();
                if (edit)
                    edit->clear();
            }
            c->setSilent(false);
        }
        return;
    }
}

// The item's value becomes the device's current value and the control restores it; the effective
// value from `cmdValue` is then shown on top, all silently. Unknown commands, controls not shown,
// or no command object leave everything as it is.
void BCodePropertyWidget::restoreCmd(const QString &cmd)
{
    if (!m_devCommand)
        return;
    _tagZDPropertyItem *item = findItem(cmd);
    ZDControlBase *c = item ? controlOfItem(item) : nullptr;
    if (!c)
        return;
    item->value = m_devCommand->currentValue(cmd);
    const QByteArray effective = m_devCommand->cmdValue(cmd);
    c->setSilent(true);
    c->restoreValue(true);
    c->showValue(effective);
    c->setSilent(false);
    qDebug() << "BCodePropertyWidget::restoreCmd..." << objectName() << cmd << item->value << effective;
}

// ---- from the device to the controls

void BCodePropertyWidget::OnCmdChanged(QStringList commands, bool notify)
{
    // For each reported command, the item takes the device's current value and the control
    // restores it. MPCADD instead makes the panel follow the library list, and a library command
    // is skipped while no library is current. Pages with trigger links are rebuilt only when
    // `notify` is false.
    if (!propertyInfo() || !m_devCommand)
        return;
    qDebug() << "BCodePropertyWidget::OnCmdChanged" << " cmds=" << commands;
    QPointer<BCodePropertyWidget> self(this);
    for (const QString &cmd : commands) {
        // Restoring with `notify` reaches listeners that may delete the panel or drop the command;
        // the rest of the list is then skipped.
        if (!self || !m_devCommand)
            return;
        if (cmd == QLatin1String("MPCADD")) {
            onConfigLibsChanged();
            continue;
        }
        if (!m_devCommand->hasCurrentConfigLib() && m_devCommand->isConfigLibCmd(cmd))
            continue;
        _tagZDPropertyItem *item = findItem(cmd);
        ZDControlBase *c = item ? controlOfItem(item) : nullptr;
        if (!c)
            continue;
        item->value = m_devCommand->currentValue(cmd);
        qDebug() << "BCodePropertyWidget::OnCmdChanged..." << objectName() << cmd << item->value;
        // The device's value is shown; with notify it is reported once as shown, which the
        // panel's listeners follow and which is never written back.
        c->restoreValue(notify);
    }
    if (self && !notify)
        rebuildTriggeredPages(commands);
}

void BCodePropertyWidget::applyValues(const QVariantMap &values, bool silent, bool libraryRules)
{
    // `silent` shows values without reporting them. `libraryRules` applies the MPCADD and
    // no-current-library handling of `OnCmdChanged`, and only the import-reboot path turns it off.
    // Values go to controls found by id; item values are not updated here.
    if (!propertyInfo() || !m_devCommand)
        return;
    QStringList handled;
    // A report may close the panel (a listener's prompt): what is left is then not applied.
    QPointer<BCodePropertyWidget> self(this);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!self || !m_devCommand)
            return;
        const QString &cmd = it.key();
        if (libraryRules) {
            if (cmd == QLatin1String("MPCADD")) {
                onConfigLibsChanged();
                continue;
            }
            if (!m_devCommand->hasCurrentConfigLib() && m_devCommand->isConfigLibCmd(cmd))
                continue;
        }
        // Recorded before the control lookup, so a command without a control still rebuilds the
        // pages it triggers.
        handled << cmd;
        ZDControlBase *c = control(cmd);
        if (!c)
            continue;
        if (silent) {
            c->setSilent(true);
            c->showValue(it.value());
            c->setSilent(false);
        } else {
            // Shown, and reported once as shown, as a read-back is: the panel's listeners
            // follow it, and it is not written back.
            c->showAndReport(it.value());
        }
    }
    if (self)
        rebuildTriggeredPages(handled);
}

// Log text of a map in key order: {A: 1, B: x} for keys A and B. The reserve is only a size hint.
QString valuesLogText(const QVariantMap &values)
{
    QString text;
    text.reserve(2 + values.size() * 16);
    text += QLatin1Char('{');
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it != values.cbegin())
            text += QLatin1String(", ");
        text += it.key();
        text += QLatin1String(": ");
        text += it.value().toString();
    }
    text += QLatin1Char('}');
    return text;
}

void BCodePropertyWidget::OnCmdValueChanged(QVariantMap values, bool silent)
{
    qDebug().noquote() << "BCodePropertyWidget::OnCmdValueChanged..." << objectName() << valuesLogText(values);
    applyValues(values, silent, true);
}

void BCodePropertyWidget::OnCmdValueChanged_ImportReboot(QVariantMap values, bool silent)
{
    qDebug().noquote() << "BCodePropertyWidget::OnCmdValueChanged_ImportReboot..." << objectName()
                       << valuesLogText(values);
    applyValues(values, silent, false);
}

// Each page with a trigger link to any of the commands is rebuilt once, even when several commands
// match. `refreshPages` then runs once, and only if some page was rebuilt.
void BCodePropertyWidget::rebuildTriggeredPages(const QStringList &commands)
{
    const _tagZDPropertyInfo *info = propertyInfo();
    if (commands.isEmpty() || !info)
        return;
    QStringList pages;
    for (const _tagZDPropertyPage *page : info->pages)
        for (const QString &cmd : commands)
            if (page->hasTriggerLink(cmd)) {
                pages << page->id;
                break;
            }
    for (const QString &id : pages)
        rebuildPage(id);
    if (!pages.isEmpty())
        refreshPages();
}

// ---- visibility and values

QVariant BCodePropertyWidget::value(const QString &controlId)
{
    // The device's value wins when it is not empty; otherwise the panel's own value is used.
    if (m_devCommand) {
        const QByteArray v = m_devCommand->cmdValue(controlId);
        if (!v.isEmpty())
            return QVariant(v);
    }
    return ZDPropertyWidget::value(controlId);
}

QMap<QString, QVariant> BCodePropertyWidget::triggerValues(const QStringList &ids)
{
    // Device values are taken first and then overwritten by the panel's own values for the same
    // ids, so what the controls hold decides visibility.
    QMap<QString, QVariant> map;
    if (m_devCommand)
        map = m_devCommand->cmdValues(ids, nullptr);
    const QMap<QString, QVariant> own = values(ids);
    for (auto it = own.cbegin(); it != own.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool BCodePropertyWidget::isGroupVisible(const _tagZDPropertyGroup *group)
{
    if (!group)
        return false;
    // A group marked visible with no trigger links needs no values. Any other group, including one
    // hidden by `showConfigLibPage`, is decided by its trigger values.
    if (group->visible && group->triggerLinks().isEmpty())
        return true;
    return group->isVisible(triggerValues(group->triggerLinks()));
}

bool BCodePropertyWidget::isItemVisible(const _tagZDPropertyItem *item)
{
    if (!item)
        return false;
    // Same rule as `isGroupVisible`, for a single item; null gives false.
    if (item->visible && item->triggerLinks().isEmpty())
        return true;
    return item->isVisible(triggerValues(item->triggerLinks()));
}

// ---- the two panels

void CommandPropertyWidget::onConfigLibsChanged()
{
    // Re-reads the shown symbology lists from the library, and only when both a command and a
    // library are set.
    if (!m_devCommand || !m_configLib)
        return;
    for (QWidget *list : symbologyLists())
        static_cast<CodeSettingWidget *>(list)->refreshFromConfigLib();
}

// Reloads the whole exposure page for the stored library index; -1 (no library) reloads nothing.
void ConfigLibPropertyWidget::onConfigLibsChanged()
{
    if (!m_devCommand || m_configLibIndex < 0)
        return;
    showConfigLibPage(m_devCommand, m_configLibIndex);
}

void ConfigLibPropertyWidget::slot_ConfigChanged(int libraryIndex, QString command, QString value)
{
    // Applies the value only when `libraryIndex` names the library this panel shows; changes to
    // other libraries are ignored.
    if (!m_configLib || !m_devCommand || m_devCommand->configLib(libraryIndex) != m_configLib)
        return;
    setValue(command, QVariant(value), true);
}
