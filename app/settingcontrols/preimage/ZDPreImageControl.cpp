/*
 * Connects the PREIMAGE item to a ZDPreImageDlg. createWidget loads the method table from the
 * item's Limit, builds the editor on that table and seeds it with the item's value. The editor's
 * signal_change feeds m_value back, setWidgetValue pushes outside values into the editor, and
 * saveValue stores the table's readable description instead of the chain text.
 */
#include "settingcontrols/preimage/ZDPreImageControl.h"

#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "settingcontrols/preimage/ZDPreImageDlg.h"

#include <QPointer>
#include <QVBoxLayout>

void ZDPreImageControl::setWidgetValue(const QVariant &v)
{
    if (!v.isValid())
        return;
    const QString text = v.toString();
    if (text == m_value)
        return;
    m_value = text;
    // setValue on the editor emits nothing, so pushing the value here does not loop back into
    // notifyValueChanged.
    if (m_editor)
        m_editor->setValue(text);
    ZDControlBase::setWidgetValue(v);
}

QVariant ZDPreImageControl::saveValue()
{
    return m_table.describeValue(m_value);
}

bool ZDPreImageControl::createWidget(QWidget *parent)
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    if (!command)
        return false;
    m_widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    // The table is loaded before the editor is built because the editor's constructor fills its
    // method combo from the table only once.
    m_table.load(m_item->limit);
    m_editor = new ZDPreImageDlg(command, &m_table);
    layout->addWidget(m_editor);
    m_editor->setValue(m_item->value.toString());
    connect(m_editor, &ZDPreImageDlg::signal_change, this, [this](const QString &value) {
        m_value = value;
        notifyValueChanged(true);
    });
    return ZDControlBase::createWidget(parent);
}

ZD_REGISTER_CONTROL("PREIMAGE", ZDPreImageControl, "");
