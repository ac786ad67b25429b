/*
 * Builds a number box next to a set button; the box takes its range from the item before it takes
 * the item's value. A click sends the box's current number to the device being edited at that
 * moment and shows a toast when the device does not acknowledge. setWidgetValue is the only place
 * that changes the control's value; the box can show another number in between.
 */
#include "ZDVIBRAT.h"

#include "ActionCommands.h"

#include "base/ZDI18nUtil.h"
#include "device/ZDDeviceCommand.h"
#include "devicelist/CurrentEditDevice.h"
#include "widgets/MainFrameHandle.h"
#include "widgets/SpinSlider.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>

namespace {
const char kVibratButtonStyle[] = "QPushButton{background:rgb(204, 204, 204); color:#000000;}"
                                  "QPushButton:hover{background:rgba(204, 204, 204, 230);}";
} // namespace

bool ZDVIBRAT::createWidget(QWidget *parent)
{
    m_widget = new QWidget(parent);
    m_widget->setMaximumWidth(350);
    auto *layout = new QHBoxLayout(m_widget);
    layout->setContentsMargins(0, 0, 0, 0);
    m_box = new SpinBoxEx(m_widget);
    // Set before the range and value are applied below.
    m_box->clampToMaximum = true;
    applyWidthLimits(m_box, 100, 0);
    auto *set = new QPushButton(translateText(QStringLiteral("#ID_FRDTEXT_SET_VIBRAT")), m_widget);
    set->setObjectName(QStringLiteral("setButton"));
    set->setFixedWidth(100);
    set->setStyleSheet(QLatin1String(kVibratButtonStyle));
    layout->addWidget(m_box);
    layout->addWidget(set);
    connect(set, &QPushButton::clicked, this, &ZDVIBRAT::sendValue);
    // The range comes first because QSpinBox::setValue clamps to the range that is set: a value
    // 500 with Maximum 255 shows 255.
    applyActionNumberRange(m_item, m_box);
    setWidgetValue(m_item->value);
    return ZDControlBase::createWidget(parent);
}

void ZDVIBRAT::setWidgetValue(const QVariant &v)
{
    // The base call runs for every value; only a valid one reaches m_value and the box.
    ZDControlBase::setWidgetValue(v);
    if (!m_box || !v.isValid())
        return;
    m_value = v;
    m_box->setValue(v.toInt());
}

void ZDVIBRAT::sendValue()
{
    const QPointer<ZDDeviceConnector> device = currentEditDevice();
    const QPointer<ZDDeviceCommand> command = device ? device->deviceCommand() : nullptr;
    if (!command || !m_box)
        return;
    QByteArray reply;
    // The payload is the number as decimal text: 42 goes as "42".
    const EDataResult result = command->sendCmd(Protocol_7E01, QLatin1Char('@') + id(), reply,
                                                QByteArray::number(m_box->value()), nullptr, kActionCmdTimeoutMs);
    // Any answer other than an acknowledgement, a time-out included, shows the failure toast for
    // 3000 ms.
    if (result != DataResult_ACK)
        showToast(translateText(QStringLiteral("#IDS_CmdSave_Fail")), 3000, 12);
}
