/*
 * Shows a button with the setting's display name above a read-only text box, and queries the
 * setting's command when the button is clicked. The device is looked up once, while the widget is
 * built, and kept in a guarded pointer, so every later click goes to that device or does nothing
 * once it is gone. The send blocks the GUI thread, and the control is checked again afterwards
 * before the box is touched.
 */
#include "ZDButtonGetText.h"

#include "ActionCommands.h"

#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

bool ZDButtonGetText::createWidget(QWidget *parent)
{
    // The button carries the display name, so the usual label is not shown.
    if (m_label)
        m_label->hide();
    m_widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    m_button = new QPushButton(m_item->displayName, m_widget);
    m_button->setStyleSheet(PrimaryButtonStyle);
    m_button->setMinimumHeight(28);
    row->addWidget(m_button);
    layout->addLayout(row);
    m_text = new QPlainTextEdit(m_widget);
    m_text->setReadOnly(true);
    m_text->setStyleSheet(QStringLiteral("font-size:14px;"));
    QString editor;
    m_device = currentEditDevice(&editor);
    // The vision editor's pages are narrower.
    m_text->setFixedSize(editor == QLatin1String("VisionEdit") ? 590 : 645, 120);
    layout->addWidget(m_text);
    connect(m_button, &QPushButton::clicked, this, &ZDButtonGetText::queryText);
    return ZDControlBase::createWidget(parent);
}

void ZDButtonGetText::queryText()
{
    // Without a device or a command model, a click does nothing and the box keeps its old text.
    const QPointer<ZDDeviceCommand> command = m_device ? m_device->deviceCommand() : nullptr;
    if (!command)
        return;
    // Taken before the blocking send, so the check below can tell whether this control was deleted
    // during the wait.
    const QPointer<ZDButtonGetText> self(this);
    QByteArray reply;
    const EDataResult result =
        command->sendCmd(Protocol_7E01, id(), reply, QByteArray(), nullptr, kActionCmdTimeoutMs);
    // The page may have gone while the GUI thread waited.
    if (!self || !m_text)
        return;
    if (result == DataResult_ACK)
        m_text->setPlainText(QString::fromUtf8(reply));
    else
        m_text->clear();
}

ZD_REGISTER_CONTROL("BUTTONGETTEXT", ZDButtonGetText, "");
