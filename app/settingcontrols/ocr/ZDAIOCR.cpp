/*
 * A settings button that opens the SOP configuration dialog for the current device and keeps the
 * text the dialog returns as the value. The device's SOP database is parsed once, when the widget
 * is built, and the dialog reads it while it is open. A change counts only when the dialog is
 * accepted with a different text.
 */
#include "settingcontrols/ocr/ZDAIOCR.h"

#include "base/ZDI18nUtil.h"
#include "controls/ZDControlsMnt.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "settingcontrols/ocr/ZDSOPCFG.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/ModalGuard.h"
#include "widgets/StyleConstants.h"

#include <QHBoxLayout>
#include <QPushButton>

bool ZDAIOCR::createWidget(QWidget *parent)
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    if (device) {
        m_command = device->deviceCommand();
        // The command model's defaultValue reads the value-range list.
        const QString database = m_command ? m_command->defaultValueString(QStringLiteral("SOPQDB")) : QString();
        // An undecodable database returns before any widget is made, so the device gets no
        // control. Without a device m_sopInfo stays empty.
        if (!m_sopInfo.parseSopDatabase(database))
            return false;
    }
    m_widget = new QWidget(parent);
    auto *layout = new QHBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *inner = new QHBoxLayout;
    // The inner layout pushes the button to the right edge of the row.
    inner->setAlignment(Qt::AlignRight);
    m_button = new QPushButton(translateText(QStringLiteral("#IDS_Setting")), m_widget);
    m_button->setObjectName(QStringLiteral("btnSetting"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(PrimaryButtonStyle);
    applyWidthLimits(m_button, 72, -1);
    inner->addWidget(m_button);
    layout->addLayout(inner);
    connect(m_button, &QPushButton::clicked, this, &ZDAIOCR::onSettingClicked);
    return ZDControlBase::createWidget(parent);
}

void ZDAIOCR::onSettingClicked()
{
    {
        // The dialog reads this control's descriptions while it is open: it closes when the
        // control goes (the panel rebuilt its page), and the answer is dropped.
        ZDSOPCFG dialog(&m_sopInfo, m_valueText);
        // The dialog's scope ends before the main frame is reactivated, so it is gone when focus
        // moves back.
        if (execModalFor(this, &dialog) == QDialog::Accepted && dialog.result() != m_valueText) {
            m_valueText = dialog.result();
            notifyValueChanged(true);
        }
    }
    if (mainFrame)
        mainFrame->activateWindow();
}

void ZDAIOCR::setWidgetValue(const QVariant &v)
{
    ZDControlBase::setWidgetValue(v);
    // An invalid variant leaves the last value text in place.
    if (v.isValid())
        m_valueText = v.toString();
}

QVariant ZDAIOCR::value()
{
    return m_valueText;
}

QVariant ZDAIOCR::saveValue()
{
    return value();
}

bool ZDAIOCR::isChanged(const QVariant &v)
{
    // Compares against the item's stored value. Without an item nothing counts as changed.
    return m_item && v.toString() != m_item->value.toString();
}

ZD_REGISTER_CONTROL("AIOCR", ZDAIOCR, "");
