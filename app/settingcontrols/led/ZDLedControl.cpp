/*
 * Builds the LED setting's editor for the device being edited. It reads the allowed option keys,
 * picks the model panel from the device's ILLTYP value range and product name, sizes the container
 * to the picture's aspect ratio and may add a select-all box. Panel reports reach slot_change,
 * which stores the value in decimal and notifies. setWidgetValue pushes a host value into the
 * panel and reads it back. After both, the select-all box is re-synced with its signals blocked.
 */
#include "settingcontrols/led/ZDLedControl.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "controls/ZDPropertyText.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "settingcontrols/led/LedBasePanel.h"

#include <QCheckBox>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

void ZDLedControl::setWidgetValue(const QVariant &v)
{
    if (v.isValid() && m_panel) {
        // The value is read back from the panel, so the stored value is the panel's own encoding
        // (an Ilvash panel given 17 stores 18). A string that is not a number becomes 0.
        m_panel->setValue(v.toString().toInt());
        m_value = QString::number(m_panel->value());
    }
    if (m_selectAll && m_panel) {
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(m_panel->isAllSelected());
    }
    ZDControlBase::setWidgetValue(v);
}

bool ZDLedControl::createWidget(QWidget *parent)
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    // Without a command for the edited device, no widget is built and m_widget stays null.
    if (!command)
        return false;
    QVariantList features;
    if (!m_item->stringList.isEmpty())
        parseFeatureList(m_item->stringList, features);
    // Asked on the Limit's ranges, so a device range such as 0-4294967295 still allows its keys.
    const QStringList allowed = allowedLedKeys(m_item->stringList, m_item->limit, false);

    m_widget = new QWidget(parent);
    auto *layout = new QVBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);

    // The value-range entry ("@^") of ILLTYP, not its current value, names the panel.
    bool ok = false;
    int panelType = command->defaultValueString(QStringLiteral("ILLTYP")).toInt(&ok, 10);
    if (!ok)
        panelType = -1;
    const QString model = device->productName().toLower();
    bool showSelectAll = true;
    m_panel = createLedPanel(panelType, model, &showSelectAll);
    m_panel->setLedOptions(features, allowed);
    m_panel->initPanel();
    layout->addWidget(m_panel);

    // The panel keeps its picture's aspect ratio; the select-all box takes 30 of the height.
    const int height = m_panel->panelHeight();
    m_widget->setFixedHeight(height);
    // Example: a panel height of 260 with a select-all box gives a width of scaleValue(230).
    m_widget->setFixedWidth(m_panel->scaleValue(showSelectAll ? height - 30 : height));
    connect(m_panel, &LedBasePanel::signal_change, this, &ZDLedControl::slot_change);

    if (showSelectAll) {
        m_selectAll = new QCheckBox(translateText(QStringLiteral("#IDS_SelectAll")), m_widget);
        m_selectAll->setObjectName(QStringLiteral("checkBoxSelectAll"));
        layout->addWidget(m_selectAll);
        connect(m_selectAll, &QCheckBox::clicked, m_panel, &LedBasePanel::selectAll);
    }
    return ZDControlBase::createWidget(parent);
}

void ZDLedControl::slot_change(int nValue)
{
    // Panels also report values that have not changed (such as an Ilvash click beside every LED);
    // those end here without notifying.
    if (nValue == m_value.toInt())
        return;
    m_value = QString::number(nValue);
    if (m_selectAll) {
        const QSignalBlocker block(m_selectAll);
        m_selectAll->setChecked(m_panel->isAllSelected());
    }
    notifyValueChanged(true);
}

ZD_REGISTER_CONTROL("LED", ZDLedControl, "");
