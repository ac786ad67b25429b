#include "ui/FirmwareUpgradeWidget.h"

#include "device/ZDDeviceConnector.h"

#include <QLabel>
#include <QVBoxLayout>

FirmwareUpgradeWidget::FirmwareUpgradeWidget(QPointer<ZDDeviceConnector> connection, bool connected,
                                             QWidget *parent)
    : NDialogEx(parent), m_connection(connection), m_connected(connected)
{
    initFrame();
    setObjectName(QStringLiteral("FirmwareUpgradeWidget"));
    setTitle(QStringLiteral("Firmware upgrade"));
    auto *layout = new QVBoxLayout(contentWidget);
    layout->addWidget(new QLabel(QStringLiteral("The firmware upgrade is not built yet."), contentWidget));
    resize(360, 160);
}

FirmwareUpgradeWidget::~FirmwareUpgradeWidget() = default;
