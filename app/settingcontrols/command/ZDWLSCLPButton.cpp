#include "ZDWLSCLPButton.h"

#include "ActionCommands.h"

#include "base/IPluginWidget.h"
#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ModalGuard.h"
#include "widgets/NMessageBox.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

QVariant ZDWLSCLPButton::saveValue()
{
    return m_button ? QVariant(m_button->text()) : QVariant();
}

bool ZDWLSCLPButton::createWidget(QWidget *parent)
{
    if (m_label)
        m_label->hide();
    m_button = createActionButton(m_item->displayName, parent, m_widget);
    m_button->setMinimumWidth(72);
    connect(m_button, &QPushButton::clicked, this, &ZDWLSCLPButton::onClicked);
    return ZDControlBase::createWidget(parent);
}

void ZDWLSCLPButton::onClicked()
{
    // "Cancel" is no translation key: each part of the buttons text is translated on its own.
    const QString buttons = translateText(QStringLiteral("#IDS_OK")) + QStringLiteral("|Cancel");
    // Nothing is sent when the page, and this control, went while the box was open.
    if (runModalFor(this, [&buttons] {
            return NMessageBox::showMessage(translateText(QStringLiteral("#IDS_Tips")),
                                            translateText(QStringLiteral("#IDS_WLSCLP_Reboot")), buttons, 350, nullptr);
        })
        != 1)
        return;
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    if (!command)
        return;
    showWaitingDlg(QString(), QString(), nullptr);
    // The task works on its own copy of the code: this control may be gone when it runs.
    const QString code = id();
    command->addTask([code](ZDDeviceCommandPtr c) { return runCommand(code, c); },
                     [](ZDDeviceCommandPtr, QMap<QString, QByteArray>) { onFinished(); });
}

QMap<QString, QByteArray> ZDWLSCLPButton::runCommand(const QString &code, ZDDeviceCommandPtr command)
{
    QByteArray reply;
    if (command)
        command->sendCmd(Protocol_7E01, QLatin1Char('@') + code, reply, QByteArray(), nullptr, kActionCmdTimeoutMs);
    return {};
}

void ZDWLSCLPButton::onFinished()
{
    closeWaitingDlg();
    if (!::mainFrame)
        return;
    // The shell's slot, called by name: this library sits below the shell.
    QMetaObject::invokeMethod(::mainFrame, "showPanel", Qt::DirectConnection, Q_ARG(MainFramePanel, MainPanel),
                              Q_ARG(QString, QString()), Q_ARG(QVariant, QVariant()));
}

ZD_REGISTER_CONTROL("WLSCLP", ZDWLSCLPButton, "");
