/*
 * Builds the reset button and, on click, walks the items of the button's own page group. Each item
 * with a Default that differs from its control's value goes either into the configuration library,
 * with onDefaultApplied showing the default afterwards, or into one batch that applyDefaults sends
 * as a queued function task. The "DFMDEF" button then queries the device's default format list,
 * sends a clear with that list and, on acknowledgement, passes the list to the page's DFMADD
 * control. Every step after a blocking send checks again that the button, the model and the page
 * are still there.
 */
#include "ZDDefaultButton.h"

#include "ActionCommands.h"

#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyInfo.h"
#include "controls/ZDPropertyWidget.h"
#include "device/ConfigLib.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "scanner/BCodePropertyWidget.h"
#include "settingcontrols/dataformat/ZDDataFormat.h"
#include "settingcontrols/dataformat/text/DataFormatList.h"
#include "widgets/StyleConstants.h"

#include "ZDDataStreamCodec.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVector>

namespace {
// Registers the type under its name during static initialisation, so it can travel inside a
// QVariant; the comma expression yields true to initialise the constant.
const bool kDefaultCmdInfoRegistered = (qRegisterMetaType<tagDefaultCmdInfo>("tagDefaultCmdInfo"), true);
} // namespace

QVariant ZDDefaultButton::saveValue()
{
    return m_button ? QVariant(m_button->text()) : QVariant();
}

bool ZDDefaultButton::createWidget(QWidget *parent)
{
    if (m_label)
        m_label->hide();
    m_button = createActionButton(m_item->displayName, parent, m_widget);
    applyWidthLimits(m_button, 72, 0);
    connect(m_button, &QPushButton::clicked, this, &ZDDefaultButton::restoreDefaults);
    return ZDControlBase::createWidget(parent);
}

void ZDDefaultButton::restoreDefaults()
{
    // Naming the constant keeps its initialiser referenced from this file.
    Q_UNUSED(kDefaultCmdInfoRegistered)
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    ZDPropertyWidget *panel = owner();
    _tagZDPropertyInfo *info = panel ? panel->propertyInfo() : nullptr;
    if (!command || !info)
        return;
    const QString pageId = property("PID").toString();
    const QString groupId = property("GID").toString();
    // The page id and group id are dynamic properties of this object; the page must exist before
    // the group is searched in it.
    _tagZDPropertyGroup *group = info->findPage(pageId) ? info->findGroupInPage(pageId, groupId) : nullptr;
    if (!group)
        return;
    auto *editor = qobject_cast<BCodePropertyWidget *>(panel);
    ConfigLib *lib = editor ? editor->configLib() : nullptr;

    QVector<ChangedCmdInfo> deviceDefaults;
    for (_tagZDPropertyItem *item : group->items) {
        ZDControlBase *control = panel->control(item->id);
        // Items without a control, and this button's own item, are skipped.
        if (!control || control == this)
            continue;
        // Only a real change is sent: a control whose value is 5 with Default 5, or an item
        // without a Default, sends nothing.
        if (!item->defaultValue.isValid() || item->defaultValue == control->value())
            continue;
        ChangedCmdInfo change{item->id, item->displayName, item->defaultValue,
                              item->displayText(item->defaultValue.toString()), 0};
        // Only a BCodePropertyWidget has a library; on any other panel every change goes into the
        // batch below.
        if (lib && lib->contains(item->id)) {
            _struResultUserDatas ud;
            // The user data names the default, the control to show it and the model, which
            // onDefaultApplied reads back once the result comes.
            ud.append(QPointer<QObject>(this), &ZDDefaultButton::onDefaultApplied,
                      QVariant::fromValue(tagDefaultCmdInfo{item->defaultValue, control, command}), false);
            command->setCmdValue(change, ud, lib);
        } else {
            deviceDefaults << change;
        }
    }
    // All collected defaults go as one task, so no task is queued when nothing differed.
    if (!deviceDefaults.isEmpty())
        command->queueFunctionTask(&ZDDefaultButton::applyDefaults, QVariant::fromValue(deviceDefaults), nullptr,
                                   nullptr, QVariant());
    if (id() == QLatin1String("DFMDEF"))
        restoreDataFormats(command, info);
}

void ZDDefaultButton::restoreDataFormats(ZDDeviceCommand *command, _tagZDPropertyInfo *info)
{
    const QPointer<ZDDefaultButton> self(this);
    const QPointer<ZDDeviceCommand> model(command);
    QByteArray reply;
    // A refused or failed query changes nothing, on the device or in the control.
    if (command->sendCmd(Protocol_7E01, QStringLiteral("DFMQFA"), reply, QByteArray(), nullptr, kActionCmdTimeoutMs)
        != DataResult_ACK)
        return;
    QString list;
    parseDataFormatList(QString::fromUtf8(reply), list);
    qDebug() << "dataDFMADD=" << list;
    // An empty list sends only the clear; a list L sends "@DFMCAL,ADD" followed by L, a clear and
    // an add in one message.
    const QString text = list.isEmpty() ? QStringLiteral("@DFMCAL") : QStringLiteral("@DFMCAL,ADD") + list;
    // The GUI thread waited: the page, the button or the model may be gone since.
    if (!model || !self)
        return;
    // The reply carries a status per command. The clear is judged by its own; with a list the
    // device holds it only when it also took the DFMADD, so the control follows only then.
    DataStreamTagList tags;
    if (!model->sendCmdTags(Protocol_7E01, text, tags, nullptr, kActionCmdTimeoutMs))
        return;
    if (ZDGetDataStreamResult(tags, QStringLiteral("DFMCAL"), reply) != DataResult_ACK) {
        qDebug() << "ZDDefaultButton::restoreDataFormats...DFMCAL not acknowledged";
        return;
    }
    if (!list.isEmpty() && ZDGetDataStreamResult(tags, QStringLiteral("DFMADD"), reply) != DataResult_ACK) {
        qDebug() << "ZDDefaultButton::restoreDataFormats...DFMADD not acknowledged";
        return;
    }
    ZDPropertyWidget *panel = self ? owner() : nullptr;
    // The panel must still show the property info the click started with; a page rebuilt during
    // the waits gets no list.
    if (!panel || panel->propertyInfo() != info)
        return;
    const QString pageId = property("PID").toString();
    _tagZDPropertyPage *page = info->findPage(pageId);
    if (!page)
        return;
    // Only the first DFMADD item is looked at: the return ends both loops whether or not its
    // control is a ZDDataFormat.
    for (_tagZDPropertyGroup *group : page->groups)
        for (_tagZDPropertyItem *item : group->items) {
            if (item->id != QLatin1String("DFMADD"))
                continue;
            ZDControlBase *control = panel->control(item->id);
            if (auto *formats = qobject_cast<ZDDataFormat *>(control == this ? nullptr : control))
                formats->setDataFormats(list);
            return;
        }
}

// Returns -1 when the receiver is gone, 0 when the receiver is no ZDDefaultButton, the user data
// is of another type or the control is gone, and 1 otherwise.
int ZDDefaultButton::onDefaultApplied(bool result, const QByteArray &reply, QPointer<QObject> receiver,
                                      const QVariant &userData)
{
    // The library took the value before the command went; the result is not looked at.
    Q_UNUSED(result)
    Q_UNUSED(reply)
    if (!receiver)
        return -1;
    if (!qobject_cast<ZDDefaultButton *>(receiver.data()) || !userData.canConvert<tagDefaultCmdInfo>())
        return 0;
    const tagDefaultCmdInfo info = userData.value<tagDefaultCmdInfo>();
    if (!info.control)
        return 0;
    // A value the user set since stays shown: its own answer decides.
    if (info.command && info.command->newerWriteQueued(info.control->id()))
        return 1;
    // Shown: the library holds the default already, and a reported change would send the
    // library's record once more.
    info.control->showValue(info.value);
    return 1;
}

bool ZDDefaultButton::applyDefaults(void *context, const QVariant &arg)
{
    auto *command = static_cast<ZDDeviceCommand *>(context);
    if (!command)
        return false;
    QStringList failed;
    // The names of failed commands are collected but not used further; only the overall result of
    // applyCmds is returned.
    return command->applyCmds(arg.value<QVector<ChangedCmdInfo>>(), failed);
}

ZD_REGISTER_CONTROL("DEFCMD", ZDDefaultButton, "");
